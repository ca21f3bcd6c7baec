#pragma once

#include <memory>
#include <string>

namespace engine {
class Texture2D;
}  // namespace engine

/// The QR code that share pictures carry in their corner. Main thread.
class QRCodeImage {
public:
    /// The built-in resource that gives it: a PNG image, or the text to encode.
    static constexpr const char* kResourceName = "ShareQRCode";

    /// The text as a QR code (black modules on white, a quiet zone of two modules), each
    /// module moduleSize pixels; nullptr for an empty text or one too long to encode.
    static std::shared_ptr<engine::Texture2D> Encode(const std::string& text, int moduleSize = 4);
    /// The QR code of the built-in resources; nullptr when there is none.
    static std::shared_ptr<engine::Texture2D> Load();
};
