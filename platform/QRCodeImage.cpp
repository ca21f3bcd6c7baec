/*
 * Turns a text into a black-on-white texture, or supplies the ready texture for the built-in
 * resource. Load inspects the resource's first bytes: a PNG is decoded as it is, and anything else
 * is taken as text whose first line goes to Encode. Both functions signal failure with a null
 * pointer, and no state is kept between calls, so each call builds a new texture.
 */
#include "platform/QRCodeImage.h"

#include <span>
#include <vector>

#include <qrencode.h>

#include "engine/log/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Resources.h"

namespace {

constexpr int kQuietModules = 2;
constexpr std::string_view kPngSignature = "\x89PNG";

}  // namespace

std::shared_ptr<engine::Texture2D> QRCodeImage::Encode(const std::string& text, int moduleSize) {
    if (text.empty() || moduleSize <= 0) {
        return nullptr;
    }
    // Version 0 lets the library pick the smallest symbol that holds the text at error correction
    // level M.
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (code == nullptr) {
        engine::Log::Warning("QR code: cannot encode a text of {} bytes", text.size());
        return nullptr;
    }
    // The quiet zone lies on both sides: a symbol of 21 modules becomes 25, which at 4 pixels each
    // makes a side of 100.
    const int modules = code->width + 2 * kQuietModules;
    const int side = modules * moduleSize;
    // Everything starts as opaque white, so the loops touch only dark modules and never the alpha
    // byte.
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 255);
    for (int my = 0; my < code->width; ++my) {
        for (int mx = 0; mx < code->width; ++mx) {
            // Bit 0 of each module is its colour: 1 dark.
            if ((code->data[my * code->width + mx] & 1) == 0) {
                continue;
            }
            // Module rows count from the top; texture rows from the bottom.
            const int top = (my + kQuietModules) * moduleSize;
            const int left = (mx + kQuietModules) * moduleSize;
            for (int py = 0; py < moduleSize; ++py) {
                // With a side of 100 and 4 pixels per module, the first module row has top 8 and
                // fills texture rows 91 down to 88.
                const int row = side - 1 - (top + py);
                uint8_t* pixel = rgba.data() + (static_cast<size_t>(row) * side + left) * 4;
                for (int px = 0; px < moduleSize; ++px, pixel += 4) {
                    pixel[0] = pixel[1] = pixel[2] = 0;
                }
            }
        }
    }
    QRcode_free(code);
    return std::make_shared<engine::Texture2D>("QRCode", side, side, std::move(rgba));
}

std::shared_ptr<engine::Texture2D> QRCodeImage::Load() {
    const std::optional<std::string> resource = engine::Resources::LoadText(kResourceName);
    if (!resource || resource->empty()) {
        return nullptr;
    }
    // A resource with this signature is never tried as text: if decoding fails, the result is
    // null.
    if (resource->starts_with(kPngSignature)) {
        std::string error;
        auto image = engine::Texture2D::Decode(
            std::span(reinterpret_cast<const uint8_t*>(resource->data()), resource->size()),
            kResourceName, &error);
        if (!image) {
            engine::Log::Warning("QR code: the image {} cannot be read: {}", kResourceName, error);
        }
        return image;
    }
    // A text resource: its first line is what the code says.
    return Encode(resource->substr(0, resource->find_first_of("\r\n")));
}
