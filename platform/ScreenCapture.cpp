/*
 * Renders the screen, copies its texels into a new picture, lets an optional callback change that
 * picture, and saves it as a JPEG under one fixed path in the temporary cache. The QR variant runs
 * the same capture with a callback that blends the code into the picture before it is encoded. The
 * path is returned only after a successful write; a failure removes the file there and gives an
 * empty string.
 */
#include "platform/ScreenCapture.h"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/render/PngFile.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/Snapshot.h"
#include "engine/render/Texture2D.h"

#include "platform/NativeImage.h"
#include "platform/QRCodeImage.h"

namespace {

constexpr int kCaptureQuality = 75;

}  // namespace

std::string ScreenCapture::Path() {
    return engine::Application::temporaryCachePath() + "/" + kFileName;
}

std::string ScreenCapture::CaptureScreenshot(const Modifier& modifier,
                                             const std::shared_ptr<engine::Texture2D>& extraTex) {
    const auto screen = engine::SceneRenderer::ScreenTexture();
    engine::SceneRenderer::RenderScreen(*screen);
    // A copy of the texels, so the opaque alpha and the modifier's changes below stay out of the
    // screen texture.
    std::vector<uint8_t> rgba = screen->EditableTexels();
    // Byte 3 of each four-byte texel is its alpha: indices 3, 7, 11 and so on become opaque,
    // whatever alpha the rendering left.
    for (size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    engine::Texture2D image("Screenshot", screen->width(), screen->height(), std::move(rgba));
    if (modifier) {
        modifier(image, extraTex);
    }
    if (engine::Snapshot::enabled()) {
        // A headless run shows what it would share beside its snapshots.
        const std::string picture =
            fmt::format("{}/frame-{:06d}-share-capture.png", engine::Snapshot::folder(),
                        engine::Time::frameCount());
        std::string why;
        if (!engine::PngFile::Write(picture, image, false, &why)) {
            engine::Log::Warning("Screen capture: cannot write {}: {}", picture, why);
        }
    }
    const std::string path = Path();
    const std::vector<uint8_t> jpeg = NativeImage::EncodeJpeg(image, kCaptureQuality);
    // The encoding error is set in advance, because with no JPEG the write that would fill in a
    // reason is skipped.
    std::string error = jpeg.empty() ? "cannot encode the capture as JPEG" : "";
    if (!jpeg.empty() && engine::WriteFileAtomic(path, jpeg, &error)) {
        return path;
    }
    engine::Log::Warning("[MergeQRCodeToImage]Save image bytes failed: {}", error);
    // The last capture must not stand in for this one.
    std::error_code ec;
    // The error_code overload does not throw, so a missing or locked file still ends in the empty
    // return.
    std::filesystem::remove(path, ec);
    return {};
}

std::string ScreenCapture::CaptureScreenshotWithQRCode() {
    std::shared_ptr<engine::Texture2D> qr = QRCodeImage::Load();
    if (!qr) {
        return CaptureScreenshot();
    }
    return CaptureScreenshot(
        [](engine::Texture2D& image, const std::shared_ptr<engine::Texture2D>& code) {
            BlendQRCodeToImage(image, *code);
        },
        qr);
}

bool ScreenCapture::BlendQRCodeToImage(engine::Texture2D& sourceTex,
                                       const engine::Texture2D& qrTex) {
    const int qw = qrTex.width();
    const int qh = qrTex.height();
    const int w = sourceTex.width();
    const int h = sourceTex.height();
    std::vector<uint8_t>& capture = sourceTex.EditableTexels();
    const std::vector<uint8_t>& qr = qrTex.texels();
    // A block that does not fit would be written outside the picture.
    if (qw > w || qh > h || capture.size() != static_cast<size_t>(w) * h * 4 ||
        qr.size() != static_cast<size_t>(qw) * qh * 4) {
        return false;
    }
    // Only the columns are shifted, as row 0 is the picture's bottom row. With w = 1000 and qw =
    // 200 the code covers columns 800 to 999.
    const int left = w - qw;
    for (int y = 0; y < qh; ++y) {
        for (int x = 0; x < qw; ++x) {
            const uint8_t* q = qr.data() + (static_cast<size_t>(y) * qw + x) * 4;
            uint8_t* c = capture.data() + (static_cast<size_t>(y) * w + left + x) * 4;
            const float alpha = q[3] / 255.0f;
            for (int channel = 0; channel < 4; ++channel) {
                // A QR value of 200 with alpha 51 over a capture value of 100 gives 200 * 0.2 +
                // 100 * 0.8 = 120.
                const float mixed = q[channel] * alpha + c[channel] * (1.0f - alpha);
                c[channel] = static_cast<uint8_t>(std::lround(std::clamp(mixed, 0.0f, 255.0f)));
            }
        }
    }
    sourceTex.Apply(true);
    return true;
}
