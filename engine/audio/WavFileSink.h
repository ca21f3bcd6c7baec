#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "engine/audio/AudioSink.h"

namespace engine {

/// A 16-bit stereo WAV file written as it goes: "<path>.part" until Close renames it.
class WavFileSink final : public AudioSink {
public:
    /// nullptr with the reason when the file cannot be made.
    static std::unique_ptr<WavFileSink> Open(const std::string& path, std::string* error);
    ~WavFileSink() override;

    bool Write(std::span<const int16_t> interleaved) override;
    bool Close(std::string* error) override;

private:
    WavFileSink(std::string path, std::FILE* file) : m_path(std::move(path)), m_file(file) {}

    std::string m_path;
    std::FILE* m_file;
    uint64_t m_dataBytes = 0;
    bool m_failed = false;
};

}  // namespace engine
