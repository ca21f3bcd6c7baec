/*
 * Turns a texture's RGBA bytes into PNG data in memory, and optionally into a file. Encode repacks
 * the rows and lets stb_image_write compress them through Append; Write passes the result to
 * WriteFileAtomic.
 */
#include "engine/render/PngFile.h"

#include <stb_image_write.h>

#include "engine/app/Files.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// The encoder may deliver its output in several pieces, so each is added at the end.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> PngFile::Encode(const Texture& texture, bool alpha) {
    const int w = texture.width(), h = texture.height();
    const auto& texels = texture.texels();
    if (texels.empty() || w <= 0 || h <= 0) {
        return {};
    }
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) *
                              static_cast<size_t>(channels));
    uint8_t* out = rows.data();
    // Texel rows run bottom up, so the last one is copied first.
    for (int y = h - 1; y >= 0; --y) {
        const uint8_t* in = texels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        // The source always steps four bytes; without alpha the fourth is skipped.
        for (int x = 0; x < w; ++x, in += 4) {
            for (int c = 0; c < channels; ++c) {
                *out++ = in[c];
            }
        }
    }
    std::vector<uint8_t> png;
    if (stbi_write_png_to_func(&Append, &png, w, h, channels, rows.data(), w * channels) == 0) {
        return {};
    }
    return png;
}

bool PngFile::Write(const std::string& path, const Texture& texture, bool alpha,
                    std::string* error) {
    const std::vector<uint8_t> png = Encode(texture, alpha);
    if (png.empty()) {
        // Callers may pass no error string.
        if (error != nullptr) {
            *error = "the picture has no pixels";
        }
        return false;
    }
    return WriteFileAtomic(path, png, error);
}

}  // namespace engine
