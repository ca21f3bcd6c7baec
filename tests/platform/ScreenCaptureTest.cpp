/*
 * Tests the QR code compositing and the screenshot writing on small images whose pixels can be
 * worked out by hand. The blend and encoder tests run on bare textures with no client, while the
 * Capture tests start a 160 × 120 client, let ScreenCapture write its file and decode it again
 * from disk. Both capture functions write to the same path, so a picture has to be read before the
 * next capture replaces it. Row 0 of a texture is the bottom row throughout, which is why a
 * bottom-right corner has y 0.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Resources.h"

#include "platform/QRCodeImage.h"
#include "platform/ScreenCapture.h"
#include "tests/platform/NativeClient.h"

namespace {

// Four bytes per pixel without row padding, so a 6 × 4 picture gives 96 bytes.
std::vector<uint8_t> Filled(int width, int height, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> out;
    for (int i = 0; i < width * height; ++i) {
        out.insert(out.end(), rgba.begin(), rgba.end());
    }
    return out;
}

std::array<int, 4> PixelAt(const engine::Texture& texture, int x, int y) {
    // Four bytes per pixel, rows first: in a texture 6 wide, pixel (5, 1) starts at byte (1 * 6 +
    // 5) * 4 = 44. x and y must lie inside the texture.
    const uint8_t* p = texture.texels().data() + (static_cast<size_t>(y) * texture.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(ScreenCapture, TheQRCodeIsBlendedIntoTheBottomRightCornerByItsAlpha) {
    engine::Texture2D capture("capture", 6, 4, Filled(6, 4, {100, 100, 100, 255}));
    // Column 0 opaque black, column 1 half-transparent white.
    std::vector<uint8_t> qr;
    for (int y = 0; y < 2; ++y) {
        qr.insert(qr.end(), {0, 0, 0, 255, 255, 255, 255, 128});
    }
    const engine::Texture2D code("qr", 2, 2, qr);
    // The code is 2 wide in a capture 6 wide, so it covers columns 6 - 2 = 4 and 5 of rows 0 and
    // 1. The half-transparent column gives 128 + 49.8, rounded to 178, and for alpha 64.3 + 127,
    // rounded to 191.
    ASSERT_TRUE(ScreenCapture::BlendQRCodeToImage(capture, code));
    struct Case {
        int x, y;
        std::array<int, 4> rgba;
    };
    const Case cases[] = {
        {4, 0, {0, 0, 0, 255}},
        {4, 1, {0, 0, 0, 255}},
        // 255 × 128/255 + 100 × 127/255; alpha 128 × 128/255 + 255 × 127/255.
        {5, 0, {178, 178, 178, 191}},
        {5, 1, {178, 178, 178, 191}},
        // Outside the block.
        {3, 0, {100, 100, 100, 255}},
        {5, 2, {100, 100, 100, 255}},
        {0, 3, {100, 100, 100, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(PixelAt(capture, c.x, c.y), c.rgba);
    }
}

TEST(ScreenCapture, AQRCodeThatDoesNotFitLeavesTheCaptureAsItWas) {
    struct Case {
        const char* name;
        int width, height;
    };
    // Against the 6 × 4 capture, 7 exceeds only the width, 5 only the height, and 8 × 8 both, so
    // each limit is tried alone.
    const Case cases[] = {{"wider", 7, 2}, {"taller", 2, 5}, {"both", 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = Filled(6, 4, {10, 20, 30, 255});
        engine::Texture2D capture("capture", 6, 4, before);
        const engine::Texture2D code("qr", c.width, c.height,
                                     Filled(c.width, c.height, {0, 0, 0, 255}));
        EXPECT_FALSE(ScreenCapture::BlendQRCodeToImage(capture, code));
        // The whole buffer is compared, so a blend that wrote some pixels before refusing would
        // fail here.
        EXPECT_EQ(capture.texels(), before);
    }
    // Exactly the capture's size fits.
    engine::Texture2D capture("capture", 3, 3, Filled(3, 3, {10, 20, 30, 255}));
    const engine::Texture2D code("qr", 3, 3, Filled(3, 3, {0, 0, 0, 255}));
    EXPECT_TRUE(ScreenCapture::BlendQRCodeToImage(capture, code));
    EXPECT_EQ(capture.texels(), Filled(3, 3, {0, 0, 0, 255}));
}

TEST(QRCodeImage, ModulesAreDrawnWithAQuietZoneAndTheFinderTopLeft) {
    const auto code = QRCodeImage::Encode("https://veldor.example/invite?c=42", 3);
    ASSERT_NE(code, nullptr);
    const int side = code->width();
    EXPECT_EQ(side, code->height());
    // Version 2 or more: at least 25 modules and the quiet zone of 2 on each side.
    EXPECT_EQ(side % 3, 0);
    EXPECT_GE(side / 3, 25 + 4);
    // Takes module coordinates counted from the top left and reads the centre pixel of the 3-pixel
    // module, turning y over because texture rows count from the bottom. With a side of 87, module
    // (2, 2) is read at x 7 and y 86 - 7 = 79.
    const auto top = [&](int mx, int my) {
        return PixelAt(*code, mx * 3 + 1, side - 1 - (my * 3 + 1));
    };
    const std::array<int, 4> black{0, 0, 0, 255};
    const std::array<int, 4> white{255, 255, 255, 255};
    EXPECT_EQ(top(0, 0), white);
    // Modules 0 and 1 are the quiet zone, so the 7-module finder runs from module 2 to module 8.
    EXPECT_EQ(top(1, 1), white);
    // The finder pattern: a dark ring around a light ring around a dark 3 × 3 centre.
    EXPECT_EQ(top(2, 2), black);
    EXPECT_EQ(top(8, 2), black);
    EXPECT_EQ(top(3, 3), white);
    EXPECT_EQ(top(5, 5), black);
    EXPECT_EQ(QRCodeImage::Encode(""), nullptr);
}

// A client with a small screen and its folders in a temporary one.
class Capture : public NativeClient {
protected:
    void SetUp() override {
        engine::ApplicationSettings settings;
        settings.screenWidth = 160;
        settings.screenHeight = 120;
        StartClient(settings);
    }
    // Gives null when the file cannot be read, so callers check the pointer before using the
    // picture.
    std::shared_ptr<engine::Texture2D> Read(const std::string& path) {
        const auto bytes = engine::ReadFileBytes(path);
        return bytes ? engine::Texture2D::Decode(*bytes, "read") : nullptr;
    }
};

TEST_F(Capture, TheScreenIsWrittenWithTheBuiltInQRCodeInItsCorner) {
    const std::string plain = ScreenCapture::CaptureScreenshot();
    EXPECT_EQ(plain, ScreenCapture::Path());
    const auto screen = Read(plain);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width(), 160);
    EXPECT_EQ(screen->height(), 120);
    // Without the resource: a plain capture.
    EXPECT_EQ(ScreenCapture::CaptureScreenshotWithQRCode(), plain);
    EXPECT_LT(Read(plain)->GetTexel(159, 0).r, 0.2f);

    engine::Resources::AddText(QRCodeImage::kResourceName, "https://veldor.example\n");
    EXPECT_EQ(ScreenCapture::CaptureScreenshotWithQRCode(), plain);
    const auto shared = Read(plain);
    ASSERT_NE(shared, nullptr);
    // The quiet zone's white at the bottom-right corner, the cleared screen's black beside.
    EXPECT_GT(shared->GetTexel(159, 0).r, 0.8f);
    // Row 119 is the top row, far from the code's corner.
    EXPECT_LT(shared->GetTexel(2, 119).r, 0.2f);
}

TEST_F(Capture, ACaptureThatCannotBeWrittenGivesNoPathRatherThanAnOlderPicture) {
    // This capture has to succeed first, so that the empty path below cannot be mistaken for a
    // client that never wrote a picture.
    ASSERT_EQ(ScreenCapture::CaptureScreenshot(), ScreenCapture::Path());
    // The file's place taken by a folder that cannot be replaced.
    std::filesystem::remove(ScreenCapture::Path());
    // create_directories cannot pass through a regular file, hence the removal before it. The
    // child folder keeps the new folder from being empty, so it cannot be removed or renamed over
    // like an empty one.
    std::filesystem::create_directories(ScreenCapture::Path() + "/busy");
    EXPECT_EQ(ScreenCapture::CaptureScreenshot(), "");
    ASSERT_FALSE(m_log.lines().empty());
    EXPECT_EQ(
        m_log.lines().back().message.rfind("[MergeQRCodeToImage]Save image bytes failed: ", 0), 0u)
        << m_log.lines().back().message;
}

}  // namespace
