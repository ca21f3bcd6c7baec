/*
 * Decodes a whole Ogg Vorbis file held in memory to interleaved 16-bit samples. DecodeOgg hands
 * libvorbisfile a set of callbacks that read from a MemoryStream, checks the stream's shape, then
 * pulls blocks until the end and appends them to one vector. Any failure drops what was decoded so
 * far and returns nullopt, with the reason in *error if the caller gave one.
 */
#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <vorbis/vorbisfile.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecoders.h"

namespace engine::audio {
namespace {

// A read position over bytes the caller owns. Read and Seek keep at within [0, bytes.size()],
// which their own subtractions depend on.
struct MemoryStream {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

size_t Read(void* out, size_t size, size_t count, void* source) {
    auto* stream = static_cast<MemoryStream*>(source);
    if (size == 0) {
        return 0;
    }
    // Follows fread and hands out whole items only: with 10 bytes left, a request for 5 items of 4
    // bytes gets 2 items and leaves 2 bytes unread.
    const size_t items = std::min(count, (stream->bytes.size() - stream->at) / size);
    std::memcpy(out, stream->bytes.data() + stream->at, items * size);
    stream->at += items * size;
    return items;
}

int Seek(void* source, ogg_int64_t offset, int whence) {
    auto* stream = static_cast<MemoryStream*>(source);
    const auto size = static_cast<ogg_int64_t>(stream->bytes.size());
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<ogg_int64_t>(stream->at);
    } else if (whence == SEEK_END) {
        base = size;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    // Compares the offset with the room on either side of base, because base + offset could
    // overflow for a huge offset. Seeking exactly to the end is allowed.
    if (offset < -base || offset > size - base) {
        return -1;
    }
    stream->at = static_cast<size_t>(base + offset);
    return 0;
}

long Tell(void* source) {
    return static_cast<long>(static_cast<MemoryStream*>(source)->at);
}

const char* VorbisError(long code) {
    switch (code) {
        case OV_EREAD:
            return "read error";
        case OV_ENOTVORBIS:
            return "not Vorbis data";
        case OV_EVERSION:
            return "unsupported Vorbis version";
        case OV_EBADHEADER:
            return "damaged Vorbis header";
        case OV_EFAULT:
            return "decoder fault";
        case OV_HOLE:
            return "damaged or missing pages";
        case OV_EBADLINK:
            return "damaged stream link";
        default:
            return "damaged stream";
    }
}

std::optional<DecodedPcm> OggFail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = "Ogg Vorbis: " + std::move(why);
    }
    return std::nullopt;
}

// Closes the decoder on every path.
struct VorbisFile {
    OggVorbis_File file{};
    bool open = false;
    ~VorbisFile() {
        // ov_clear is due only after a successful open; a failed ov_open_callbacks leaves nothing
        // for the caller to release.
        if (open) {
            ov_clear(&file);
        }
    }
};

}  // namespace

bool LooksLikeOgg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
}

std::optional<DecodedPcm> DecodeOgg(std::span<const uint8_t> bytes, std::string* error) {
    if (!LooksLikeOgg(bytes)) {
        return OggFail(error, "no Ogg page header");
    }
    MemoryStream stream{bytes, 0};
    // There is no close callback, since the stream owns nothing. It is declared before vorbis so
    // that it outlives the decoder that points to it.
    const ov_callbacks callbacks{Read, Seek, nullptr, Tell};
    VorbisFile vorbis;
    if (const int code = ov_open_callbacks(&stream, &vorbis.file, nullptr, 0, callbacks);
        code != 0) {
        return OggFail(error, VorbisError(code));
    }
    vorbis.open = true;
    const vorbis_info* info = ov_info(&vorbis.file, -1);
    if (info == nullptr) {
        return OggFail(error, "no stream information");
    }
    // Holding the channels to 1 or 2 also keeps the products and remainders below well defined.
    if (const std::string why = CheckPcmShape(info->channels, info->rate); !why.empty()) {
        return OggFail(error, why);
    }
    DecodedPcm pcm;
    pcm.channels = info->channels;
    pcm.frequency = static_cast<int>(info->rate);
    const ogg_int64_t total = ov_pcm_total(&vorbis.file, -1);
    // The total only sizes the reservation. An error code (negative) or an oversized total is
    // skipped here, and the loop enforces the limit on what is really decoded.
    if (total > 0 && static_cast<uint64_t>(total) * pcm.channels <= AudioClip::kMaxSamples) {
        pcm.samples.reserve(static_cast<size_t>(total) * pcm.channels);
    }
    char buffer[8192];
    int section = 0;
    for (;;) {
        // Asks for little-endian, 2-byte, signed samples. The result is a byte count, 0 at the end
        // or a negative code, and section receives the index of the chained stream the block came
        // from.
        const long got = ov_read(&vorbis.file, buffer, sizeof buffer, 0, 2, 1, &section);
        if (got == 0) {
            break;
        }
        // Even OV_HOLE, after which decoding could go on, rejects the file, so a clip has no
        // silent gaps in its timing.
        if (got < 0) {
            return OggFail(error, VorbisError(got));
        }
        // A chained stream that changes its shape midway is not one clip.
        const vorbis_info* link = ov_info(&vorbis.file, section);
        if (link == nullptr || link->channels != pcm.channels || link->rate != pcm.frequency) {
            return OggFail(error, "a chained stream changes its channels or sample rate");
        }
        // Counts samples over all channels: 4096 bytes are 2048 samples, or 1024 stereo frames.
        const size_t count = static_cast<size_t>(got) / 2;
        if (pcm.samples.size() + count > AudioClip::kMaxSamples) {
            return OggFail(error, "longer than a clip may be");
        }
        const size_t old = pcm.samples.size();
        pcm.samples.resize(old + count);
        std::memcpy(pcm.samples.data() + old, buffer, count * 2);
    }
    // Keeps whole frames only: 7 stereo samples would be cut to 6.
    if (pcm.samples.size() % pcm.channels != 0) {
        pcm.samples.resize(pcm.samples.size() - pcm.samples.size() % pcm.channels);
    }
    return pcm;
}

}  // namespace engine::audio
