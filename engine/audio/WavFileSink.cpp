/*
 * Streams 16-bit samples into a WAV file whose length is not known until the end. Open writes a
 * header with zero data bytes to the ".part" file, Write appends samples and counts them, and
 * Close goes back to fill in the real sizes and renames the file. A failure is latched in
 * m_failed: later writes are refused, and Close then reports an error instead of renaming.
 */
#include "engine/audio/WavFileSink.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "engine/audio/AudioMixer.h"

namespace engine {
namespace {

// Stores the lowest byte first whatever the host's order: 44100 (0xAC44) in 4 bytes becomes 44 AC
// 00 00.
void PutLe(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The 44-byte header of 16-bit PCM at the mixer's rate and channels.
void Header(uint8_t* h, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8-byte start, so it is the 44 header bytes less 8, plus the
    // data.
    PutLe(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe(h + 16, 16, 4);
    PutLe(h + 20, 1, 2);
    PutLe(h + 22, AudioMixer::kOutputChannels, 2);
    PutLe(h + 24, AudioMixer::kOutputRate, 4);
    // Bytes per second: 44100 * 2 channels * 2 bytes = 176400.
    PutLe(h + 28, AudioMixer::kOutputRate * AudioMixer::kOutputChannels * 2, 4);
    PutLe(h + 32, AudioMixer::kOutputChannels * 2, 2);
    PutLe(h + 34, 16, 2);
    std::memcpy(h + 36, "data", 4);
    PutLe(h + 40, dataBytes, 4);
}

// A RIFF file cannot say more than this many data bytes.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

std::unique_ptr<WavFileSink> WavFileSink::Open(const std::string& path, std::string* error) {
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) {
        if (error != nullptr) {
            *error = fmt::format("{}: {}", part, std::strerror(errno));
        }
        return nullptr;
    }
    uint8_t header[44];
    // Reserves the header's 44 bytes so that samples land behind it; Close overwrites it in place.
    Header(header, 0);
    std::fwrite(header, 1, sizeof header, file);
    return std::unique_ptr<WavFileSink>(new WavFileSink(path, file));
}

// A sink dropped without Close still gets its sizes and final name; the error text has no one to
// go to.
WavFileSink::~WavFileSink() {
    if (m_file != nullptr) {
        std::string ignored;
        Close(&ignored);
    }
}

bool WavFileSink::Write(std::span<const int16_t> interleaved) {
    if (m_file == nullptr || m_failed) {
        return false;
    }
    const uint64_t bytes = interleaved.size() * 2;
    // Checked before anything is written, so a block that would pass the limit is refused whole.
    // The limit also lets Close narrow the count to 32 bits without loss.
    if (m_dataBytes + bytes > kMaxDataBytes) {
        m_failed = true;
        return false;
    }
    uint8_t buffer[8192];
    size_t done = 0;
    while (done < interleaved.size()) {
        // Converts at most 4096 samples at a time, which bounds the stack buffer for a span of any
        // length.
        const size_t n = std::min(interleaved.size() - done, sizeof buffer / 2);
        for (size_t i = 0; i < n; ++i) {
            const auto v = static_cast<uint16_t>(interleaved[done + i]);
            buffer[2 * i] = static_cast<uint8_t>(v);
            buffer[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        if (std::fwrite(buffer, 2, n, m_file) != n) {
            m_failed = true;
            return false;
        }
        done += n;
    }
    // Counted only once the whole block is written.
    m_dataBytes += bytes;
    return true;
}

bool WavFileSink::Close(std::string* error) {
    // A repeated Close does no more work and returns the first one's outcome.
    if (m_file == nullptr) {
        return !m_failed;
    }
    uint8_t header[44];
    Header(header, static_cast<uint32_t>(m_dataBytes));
    const bool written = std::fseek(m_file, 0, SEEK_SET) == 0 &&
                         std::fwrite(header, 1, sizeof header, m_file) == sizeof header;
    // fclose flushes buffered data, so a full disk may show only here; its result counts as much
    // as the header's. It runs even if the header failed.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    const std::string part = m_path + ".part";
    // On failure the ".part" file stays on disk and a file already at m_path is left untouched.
    if (m_failed || !written || !closed) {
        if (error != nullptr) {
            *error = m_failed && m_dataBytes + 2 > kMaxDataBytes
                         ? fmt::format("{}: longer than a WAV file can hold", m_path)
                         : fmt::format("{}: could not be written", part);
        }
        m_failed = true;
        return false;
    }
    std::error_code ec;
    // Renames only after the file is closed and complete, so m_path does not name a half-written
    // recording. The error_code form reports failure without throwing, which matters because the
    // destructor comes through here.
    std::filesystem::rename(part, m_path, ec);
    if (ec) {
        if (error != nullptr) {
            *error = fmt::format("{}: {}", m_path, ec.message());
        }
        m_failed = true;
        return false;
    }
    return true;
}

}  // namespace engine
