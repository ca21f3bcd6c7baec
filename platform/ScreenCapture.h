#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Texture2D;
}  // namespace engine

/// Captures of the whole screen for sharing, written as one JPEG file in the
/// temporary-cache folder that each capture replaces. Main thread, at the end of a frame.
class ScreenCapture {
public:
    static constexpr const char* kFileName = "temp_capture_screenshot.jpg";
    using Modifier =
        std::function<void(engine::Texture2D& image, const std::shared_ptr<engine::Texture2D>&)>;

    /// The capture's path; empty when it could not be written (the last capture is then
    /// removed too, so nothing shares an older picture as this one).
    static std::string CaptureScreenshot(const Modifier& modifier = {},
                                         const std::shared_ptr<engine::Texture2D>& extraTex = {});
    /// With the built-in QR code blended into its bottom-right corner; a plain capture when
    /// there is no QR code.
    static std::string CaptureScreenshotWithQRCode();
    /// Blends qrTex over the bottom-right corner of sourceTex by the QR image's alpha; false,
    /// leaving sourceTex as it was, when the QR image is wider or taller than it.
    static bool BlendQRCodeToImage(engine::Texture2D& sourceTex, const engine::Texture2D& qrTex);
    /// The path captures are written to.
    static std::string Path();
};
