/*
 * Covers the way of a photo from the phone's camera or gallery to a scaled texture and a saved
 * JPEG. The first tests take the steps singly on textures made in memory: working out the limited
 * size, resizing and encoding. The Camera tests then run the whole path: SDKImpl calls the
 * simulated native side, whose answer arrives as a message some frames later, and the callback
 * receives a texture and a path, or neither. They also check which files are left behind, since a
 * camera's copy is removed and a gallery's is kept.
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
#include "engine/render/PngFile.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"

#include "platform/NativeImage.h"
#include "platform/SDKImpl.h"
#include "platform/SimulatedNative.h"
#include "tests/platform/NativeClient.h"

using engine::LogType;
using Size = NativeImage::Size;

namespace {

TEST(NativeImage, SizesFollowTheLimits) {
    struct Case {
        Size image;
        int widthMax;
        int heightMax;
        // No value means that the image already fits and is to be left at its size.
        std::optional<Size> expected;
    };
    // The side that decides is set to its limit and the other follows the proportions: 2000x1000
    // under 512 gives 512 * 1000 / 2000 = 256, and 600x500 gives 426.67, cut to 426. An image
    // exactly at the limit, 512x512, is not scaled.
    const Case cases[] = {
        {{2000, 1000}, 512, 512, Size{512, 256}},
        {{1000, 2000}, 512, 512, Size{256, 512}},
        {{400, 300}, 512, 512, std::nullopt},
        // The width limit, the height truncated.
        {{600, 500}, 512, 512, Size{512, 426}},
        // Square: the height decides.
        {{1024, 1024}, 512, 256, Size{256, 256}},
        // Wider than high but within the width: the height limit still applies.
        {{500, 400}, 512, 200, Size{250, 200}},
        {{512, 512}, 512, 512, std::nullopt},
        // A limit of nothing still leaves a pixel.
        {{300, 200}, 0, 0, Size{1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width << "x" << c.image.height << " under "
                                        << c.widthMax << "x" << c.heightMax);
        EXPECT_EQ(NativeImage::LimitedSize(c.image, c.widthMax, c.heightMax), c.expected);
    }
}

TEST(NativeImage, ResizeFiltersBilinearlyAndMakesTheImageOpaque) {
    // Two columns, black and white, with alpha 0: halved to one column they average.
    const engine::Texture2D source("two", 2, 1, {0, 0, 0, 0, 255, 255, 255, 0});
    const auto one = NativeImage::Resize(source, {1, 1});
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->texels().size(), 4u);
    // The mean of 0 and 255 is 127.5, so the tolerance lets it round either way.
    EXPECT_NEAR(one->texels()[0], 128, 1);
    EXPECT_EQ(one->texels()[3], 255);
    // A ramp keeps its ends' neighbourhood and is linear between: 0, 85, 170, 255 to two.
    const engine::Texture2D ramp("ramp", 4, 1,
                                 {0, 0, 0, 255, 85, 0, 0, 255, 170, 0, 0, 255, 255, 0, 0, 255});
    const auto two = NativeImage::Resize(ramp, {2, 1});
    ASSERT_NE(two, nullptr);
    // Each new pixel sits midway between two old columns: (0 + 85) / 2 = 42.5 and (170 + 255) / 2
    // = 212.5. With four bytes to a pixel, index 4 is the red of the second one.
    EXPECT_NEAR(two->texels()[0], 43, 1);
    EXPECT_NEAR(two->texels()[4], 213, 1);
    // The ratios every limit meets, down and up, stay whole.
    for (const Size size : {Size{512, 426}, Size{100, 83}, Size{1, 1}, Size{1300, 700}}) {
        // A photo of one flat value must keep it at whatever size, so weights that do not add up
        // to one, or a read past the edge, would show as something other than 90.
        const engine::Texture2D photo("photo", 600, 500, std::vector<uint8_t>(600 * 500 * 4, 90));
        const auto scaled = NativeImage::Resize(photo, size);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->width(), size.width);
        // Two from the end is the blue of the last pixel. The very last byte is alpha, which
        // Resize sets to 255 whatever the source holds.
        EXPECT_EQ(scaled->texels()[scaled->texels().size() - 2], 90);
    }
    // A texture made with a size but no texels has nothing to scale, and the answer is null.
    const engine::Texture2D empty("empty", 2, 2);
    EXPECT_EQ(NativeImage::Resize(empty, {1, 1}), nullptr);
}

TEST(NativeImage, JpegKeepsRowsTopDown) {
    // Bottom row red, top row blue (rows bottom up in the texture).
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Row 0 is the bottom one, so rows 0 to 7 are red and 8 to 15 blue.
            const bool top = y >= 8;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(top ? 0 : 255), 0,
                                     static_cast<uint8_t>(top ? 255 : 0), 255});
        }
    }
    const engine::Texture2D image("rows", 16, 16, rgba);
    const std::vector<uint8_t> jpeg = NativeImage::EncodeJpeg(image, 90);
    ASSERT_FALSE(jpeg.empty());
    const auto back = engine::Texture2D::Decode(jpeg, "back");
    ASSERT_NE(back, nullptr);
    // Rows 2 and 13 lie well inside their halves, away from the edge where JPEG blurs the colours.
    // The loose bounds of 0.8 and 0.2 allow for the loss. An encoder that wrote the rows bottom up
    // would swap the two colours.
    const glm::vec4 bottom = back->GetTexel(4, 2);
    const glm::vec4 top = back->GetTexel(4, 13);
    EXPECT_GT(bottom.r, 0.8f);
    EXPECT_LT(bottom.b, 0.2f);
    EXPECT_GT(top.b, 0.8f);
    EXPECT_LT(top.r, 0.2f);
}

// A client whose native side's camera and gallery hand over the photo in its folder.
class Camera : public NativeClient {
protected:
    // The answers of TakeCameraShot are used up in turn, one for each call: the photo, a cancelled
    // shot, an empty path and a file that does not exist. Tests therefore depend on how many shots
    // they have taken before. The photo is twice as wide as high, so a limit of 512 gives 512x256
    // and one of 300 gives 300x150. Image names are looked up in the test's folder, which is
    // handed to Parse.
    void SetUp() override {
        StartClient();
        WritePhoto("photo.png", 1200, 600);
        std::string error;
        auto native = SimulatedNative::Parse(R"({"calls": {
            "TakeCameraShot": [
              {"messages": [{"method": "OnCameraShotFinished", "image": "photo.png"}]},
              {"messages": [{"method": "OnCameraShotFinished", "json": "Cancelled"}]},
              {"messages": [{"method": "OnCameraShotFinished", "json": ""}]},
              {"messages": [{"method": "OnCameraShotFinished", "image": "missing.png"}]}
            ],
            "PickImageFromGallery": {"messages": [{"method": "OnPickImageFinished",
                                                   "image": "photo.png"}]}
        }})",
                                             &error, m_dir.path().string());
        ASSERT_NE(native, nullptr) << error;
        JavaBridge::Set(std::move(native));
        m_sdk = SDKImpl::instance();
    }
    void WritePhoto(const std::string& name, int width, int height) {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 200);
        const engine::Texture2D photo("photo", width, height, rgba);
        ASSERT_TRUE(engine::PngFile::Write((m_dir.path() / name).string(), photo));
    }
    // The callback runs later, while frames are ticked, and writes to the fixture through the
    // captured pointer. A result without a path is stored with an empty one, so the pairing of
    // texture and path has to be checked here, before that difference is lost.
    SDKBase::CallBackNativeCamera Keep() {
        return [this](const std::shared_ptr<engine::Texture2D>& texture,
                      const std::optional<std::string>& path) {
            // Both or neither.
            EXPECT_EQ(texture != nullptr, path.has_value());
            m_results.push_back({texture, path.value_or("")});
        };
    }
    SDKImpl* m_sdk = nullptr;
    std::vector<NativeImage::Loaded> m_results;
};

TEST_F(Camera, APhotoComesScaledAsAJpegAndTheCamerasFileGoes) {
    m_sdk->TakeCameraShot(Keep(), 512, 512, 80);
    Frames(2);
    ASSERT_EQ(m_results.size(), 1u);
    const NativeImage::Loaded& shot = m_results[0];
    ASSERT_NE(shot.texture, nullptr);
    EXPECT_EQ(shot.texture->width(), 512);
    EXPECT_EQ(shot.texture->height(), 256);
    const std::string folder = engine::Application::temporaryCachePath();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the path begins with the folder.
    EXPECT_EQ(shot.path.rfind(folder + "/", 0), 0u) << shot.path;
    EXPECT_TRUE(shot.path.ends_with("_tmpTexture.jpg")) << shot.path;
    const auto bytes = engine::ReadFileBytes(shot.path);
    ASSERT_TRUE(bytes);
    // The file is decoded again from disk, which shows that the saved JPEG was scaled too and not
    // just the texture given to the callback.
    const auto saved = engine::Texture2D::Decode(*bytes, "saved");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->width(), 512);
    EXPECT_EQ(saved->height(), 256);
    EXPECT_TRUE(m_log.Contains(LogType::Info,
                               "[SDK_NativeCamera]Image saved to " + shot.path + " (512x256)"));
    // The copy the camera handed over is gone; the photo it was made from stays.
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir.path() / "photo.png"));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(folder) / "native"));
}

TEST_F(Camera, CancelledEmptyAndMissingShotsGiveNothingAndRemoveNothing) {
    // A file of the player's that happens to bear the cancelled name, where a relative
    // path would find it.
    const auto cwd = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back before the first ASSERT
    // below, because a fatal failure would leave the test at once and later tests would run in the
    // wrong folder.
    std::filesystem::current_path(m_dir.path());
    { std::ofstream("Cancelled") << "keep me"; }
    m_sdk->TakeCameraShot(Keep(), 512, 512, 75);  // answered with the photo
    Frames(2);
    // That shot only used up the first scripted answer; its result is dropped so that the three
    // that follow are counted alone.
    m_results.clear();
    for (int i = 0; i < 3; ++i) {
        m_sdk->TakeCameraShot(Keep(), 512, 512, 75);
        Frames(2);
    }
    const bool kept = std::filesystem::is_regular_file(m_dir.path() / "Cancelled");
    std::filesystem::current_path(cwd);
    ASSERT_EQ(m_results.size(), 3u);
    for (const NativeImage::Loaded& result : m_results) {
        EXPECT_EQ(result.texture, nullptr);
        EXPECT_EQ(result.path, "");
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(m_log.Contains(LogType::Info, "[SDK_NativeCamera]The camera was cancelled"));
    EXPECT_TRUE(
        m_log.Contains(LogType::Warning, "[SDK_NativeCamera]LoadImageFromFile path is empty"));
    // The cancelled shot logs at Info and the empty path at Warning, which leaves the one error to
    // missing.png.
    EXPECT_EQ(m_log.Count(LogType::Error), 1u);
}

TEST_F(Camera, TheGalleryKeepsItsFileAndTheCallbackStaysForLaterResults) {
    m_sdk->PickImageFromGallery(Keep(), 300, 300, 60);
    Frames(2);
    ASSERT_EQ(m_results.size(), 1u);
    ASSERT_NE(m_results[0].texture, nullptr);
    EXPECT_EQ(m_results[0].texture->width(), 300);
    EXPECT_EQ(m_results[0].texture->height(), 150);
    // The gallery's file is the player's own.
    const auto copies = std::filesystem::path(engine::Application::temporaryCachePath()) / "native";
    EXPECT_FALSE(std::filesystem::is_empty(copies));
    // Sent by hand, with no new pick before it: the callback given to the first pick must still be
    // in place to receive this second result.
    m_sdk->gameObject()->SendMessage("OnPickImageFinished", std::any(std::string("Cancelled")));
    ASSERT_EQ(m_results.size(), 2u);
    EXPECT_EQ(m_results[1].texture, nullptr);
}

TEST_F(Camera, AFileThatIsNoImageIsReported) {
    const std::string junk = (m_dir.path() / "junk.jpg").string();
    { std::ofstream(junk) << "not a picture"; }
    // Sets the callback and calls the handler directly, so no native call and no frame is needed
    // before the result is there.
    m_sdk->cameraShotFinished = Keep();
    m_sdk->OnCameraShotFinished(junk);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].texture, nullptr);
    EXPECT_EQ(m_log.Count(LogType::Error), 1u);
    ASSERT_FALSE(m_log.lines().empty());
    EXPECT_EQ(m_log.lines().back().message.rfind("Load image bytes failed: ", 0), 0u);
}

}  // namespace
