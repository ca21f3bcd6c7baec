#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Texture;
class Texture2D;
}  // namespace engine

/// Images for the native camera, the gallery and sharing: size limits, bilinear scaling,
/// JPEG files in the temporary-cache folder. Main thread.
class NativeImage {
public:
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };
    /// A gallery or camera result: both null when loading failed or was cancelled.
    struct Loaded {
        std::shared_ptr<engine::Texture2D> texture;
        std::string path;
    };

    /// The size an image of that size is scaled to under the limits; nullopt when it stays.
    static std::optional<Size> LimitedSize(Size image, int32_t widthMax, int32_t heightMax);
    /// A new opaque RGB image (alpha 255) of that size, scaled with bilinear filtering;
    /// nullptr when the source has no texels.
    static std::shared_ptr<engine::Texture2D> Resize(const engine::Texture& source, Size size);
    /// JPEG of the texture's colour (rows top down in the file); empty on failure.
    static std::vector<uint8_t> EncodeJpeg(const engine::Texture& texture, int32_t quality);

    /// Reads the native side's image file, scales it to the SDK's limits and writes it as
    /// "{folder}/{stamp}_tmpTexture.jpg" in the temporary-cache folder; every failure and a
    /// cancellation is logged and gives (null, null).
    static Loaded LoadImageFromFile(const std::string& path);
};
