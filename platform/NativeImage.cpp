/*
 * Turns an image file from the native side into a scaled texture and a JPEG copy on disk.
 * LoadImageFromFile runs the whole path: read, decode, LimitedSize for the target, Resize,
 * EncodeJpeg, then an atomic write; a failure at one step ends it with an empty result. Texels are
 * four bytes each with the bottom row first, an order Resize keeps and EncodeJpeg reverses.
 */
#include "platform/NativeImage.h"

#include <algorithm>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/log/Log.h"
#include "engine/render/Texture2D.h"

#include "platform/SDKBase.h"

namespace {

// stb may call this several times for one image, so the bytes are added to the end of the vector
// that context points to.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::optional<NativeImage::Size> NativeImage::LimitedSize(Size image, int32_t widthMax,
                                                          int32_t heightMax) {
    double factor = 1.0;
    // One side sets the factor for both, which keeps the aspect ratio. With limits of 1000 x 1000,
    // a 2000 x 1000 image is scaled by 0.5 to 1000 x 500. A landscape image within the width limit
    // is still tested against the height.
    if (image.width > image.height && image.width > widthMax) {
        factor = static_cast<double>(widthMax) / image.width;
    } else if (image.height > heightMax) {
        factor = static_cast<double>(heightMax) / image.height;
    }
    // The factor is still 1 when no limit was exceeded, so an image is never enlarged.
    if (!(factor < 1.0)) {
        return std::nullopt;
    }
    // Truncated, but never to nothing: a limit of 0 or less still leaves one pixel.
    const Size size{std::max(1, static_cast<int>(factor * image.width)),
                    std::max(1, static_cast<int>(factor * image.height))};
    return size;
}

// Bilinear by hand: the installed stb resizer's triangle filter aborts on an assertion for
// common ratios (600 x 500 to 512 x 426 among them).
std::shared_ptr<engine::Texture2D> NativeImage::Resize(const engine::Texture& source, Size size) {
    const int w = source.width();
    const int h = source.height();
    const std::vector<uint8_t>& in = source.texels();
    // Exactly four bytes per texel are required, since the loops below index the buffer without
    // checks.
    if (w <= 0 || h <= 0 || size.width <= 0 || size.height <= 0 ||
        in.size() != static_cast<size_t>(w) * h * 4) {
        return nullptr;
    }
    // The source position of an output pixel's centre, and its two neighbours' weights.
    struct Tap {
        int low, high;
        float high_weight;
    };
    const auto taps = [](int from, int to) {
        std::vector<Tap> out(static_cast<size_t>(to));
        for (int i = 0; i < to; ++i) {
            // Maps pixel centres and clamps at the edges. From 4 to 2 pixels, i = 0 gives 0.5 * 4
            // / 2 - 0.5 = 0.5, so pixels 0 and 1 weigh half each; from 2 to 4, i = 3 gives 1.25,
            // clamped to 1, the last pixel alone.
            const float at = std::clamp((i + 0.5f) * from / to - 0.5f, 0.0f, from - 1.0f);
            const int low = static_cast<int>(at);
            out[i] = {low, std::min(low + 1, from - 1), at - low};
        }
        return out;
    };
    const std::vector<Tap> columns = taps(w, size.width);
    const std::vector<Tap> rows = taps(h, size.height);
    std::vector<uint8_t> out(static_cast<size_t>(size.width) * size.height * 4);
    uint8_t* pixel = out.data();
    // Blends along the columns within two rows, then between those rows; adding 0.5 rounds to
    // nearest, as the cast truncates. The source's alpha is not read.
    for (const Tap& row : rows) {
        const uint8_t* low = in.data() + static_cast<size_t>(row.low) * w * 4;
        const uint8_t* high = in.data() + static_cast<size_t>(row.high) * w * 4;
        for (const Tap& column : columns) {
            for (int c = 0; c < 3; ++c) {
                const float bottom =
                    low[column.low * 4 + c] +
                    (low[column.high * 4 + c] - low[column.low * 4 + c]) * column.high_weight;
                const float top =
                    high[column.low * 4 + c] +
                    (high[column.high * 4 + c] - high[column.low * 4 + c]) * column.high_weight;
                *pixel++ = static_cast<uint8_t>(bottom + (top - bottom) * row.high_weight + 0.5f);
            }
            *pixel++ = 255;
        }
    }
    return std::make_shared<engine::Texture2D>(source.name(), size.width, size.height,
                                               std::move(out));
}

std::vector<uint8_t> NativeImage::EncodeJpeg(const engine::Texture& texture, int32_t quality) {
    const int w = texture.width();
    const int h = texture.height();
    const std::vector<uint8_t>& rgba = texture.texels();
    if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * h * 4) {
        return {};
    }
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // The file's top row comes from the last texel row: with h = 3, y = 0 reads row 2.
        const uint8_t* from = rgba.data() + static_cast<size_t>(h - 1 - y) * w * 4;
        uint8_t* to = rows.data() + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            to[x * 3 + 0] = from[x * 4 + 0];
            to[x * 3 + 1] = from[x * 4 + 1];
            to[x * 3 + 2] = from[x * 4 + 2];
        }
    }
    std::vector<uint8_t> jpeg;
    // Settings out of range are pulled in: 0 becomes 1 and 250 becomes 100.
    const int clamped = std::clamp(quality, 1, 100);
    if (stbi_write_jpg_to_func(&AppendBytes, &jpeg, w, h, 3, rows.data(), clamped) == 0) {
        return {};
    }
    return jpeg;
}

NativeImage::Loaded NativeImage::LoadImageFromFile(const std::string& path) {
    if (path.empty()) {
        engine::Log::Warning("[SDK_NativeCamera]LoadImageFromFile path is empty");
        return {};
    }
    // This exact text in place of a path marks a cancellation, so it is logged as information and
    // not as an error.
    if (path == "Cancelled") {
        engine::Log::Info("[SDK_NativeCamera]The camera was cancelled");
        return {};
    }
    std::string error;
    const std::optional<std::vector<uint8_t>> bytes = engine::ReadFileBytes(path, &error);
    if (!bytes) {
        engine::Log::Error("Load image bytes failed: {}", error);
        return {};
    }
    std::shared_ptr<engine::Texture2D> image = engine::Texture2D::Decode(*bytes, path, &error);
    if (!image) {
        engine::Log::Error("Load image bytes failed: {}", error);
        return {};
    }
    const Size original{image->width(), image->height()};
    const Size size =
        LimitedSize(original, SDKBase::s_WidthMax(), SDKBase::s_HeightMax()).value_or(original);
    // Runs even when the size stays the same, so the result is a new texture with alpha 255 either
    // way.
    image = Resize(*image, size);
    if (!image) {
        engine::Log::Error("Load image bytes failed: cannot scale {}x{} to {}x{}", original.width,
                           original.height, size.width, size.height);
        return {};
    }
    const std::string saved =
        fmt::format("{0}/{1}_tmpTexture.jpg", engine::Application::temporaryCachePath(),
                    SDKBase::GetTimeStamp());
    const std::vector<uint8_t> jpeg = EncodeJpeg(*image, SDKBase::s_Quality());
    // EncodeJpeg gives no reason for a failure, so one is set for the shared message below; the
    // empty check there also skips the write.
    if (jpeg.empty()) {
        error = "cannot encode the image as JPEG";
    }
    if (jpeg.empty() || !engine::WriteFileAtomic(saved, jpeg, &error)) {
        engine::Log::Error("Save image bytes failed: {}", error);
        return {};
    }
    engine::Log::Info("[SDK_NativeCamera]Image saved to {} ({}x{})", saved, image->width(),
                      image->height());
    // Both parts are set or neither is. The texture is the scaled image from memory, not the JPEG
    // read back.
    return {std::move(image), saved};
}
