#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// The bytes of a font file (TrueType, OpenType or a collection of them), read once per
/// process and shared by every client: they never change, and the cache is behind its lock.
struct FontFile {
    std::string path;
    std::vector<uint8_t> bytes;

    /// The file at path; nullptr with the reason in *error.
    static std::shared_ptr<const FontFile> Load(const std::string& path,
                                                std::string* error = nullptr);
    /// A font that covers Chinese: the file VELDOR_FONT names, else the first of the Debian
    /// packages' fonts that is installed (fonts-wqy-microhei, fonts-wqy-zenhei,
    /// fonts-noto-cjk, fonts-arphic-uming). nullptr with kMissingSystemFont (or why the
    /// named file cannot be used) in *error.
    static std::shared_ptr<const FontFile> FindSystemCjk(std::string* error = nullptr);

    static constexpr const char* kMissingSystemFont =
        "no font that covers Chinese is installed: install fonts-wqy-microhei (or "
        "fonts-noto-cjk), or name a font file in VELDOR_FONT";
};

}  // namespace engine
