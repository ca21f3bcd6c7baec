#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Texture;

/// PNG pictures of textures (rows top down in the file, as PNG has them).
class PngFile {
public:
    /// RGB, or RGBA with alpha; empty for a texture without texels.
    static std::vector<uint8_t> Encode(const Texture& texture, bool alpha = false);
    /// Written to a temporary name and renamed into place; false with the reason.
    static bool Write(const std::string& path, const Texture& texture, bool alpha = false,
                      std::string* error = nullptr);
};

}  // namespace engine
