/*
 * Checks the pictures that the engine saves while frames run. Configure sets folder, interval and
 * size; after that pictures come by the clock and through Take, which hands back the file's path
 * before the file is listed as written. The tests step frames by hand and compare the file names,
 * one decoded picture and the trace line with what was asked.
 */
#include <filesystem>

#include <gmock/gmock.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/app/Trace.h"
#include "engine/render/Snapshot.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"

#include "tests/engine/ui/UiFixture.h"
#include "tests/support/TempDir.h"

using namespace engine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using SnapshotTest = enginetest::UiTest;

// Drops the folder, which differs from run to run with the temporary directory.
std::vector<std::string> FileNames(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& p : paths) {
        names.push_back(std::filesystem::path(p).filename().string());
    }
    return names;
}

}  // namespace

TEST_F(SnapshotTest, PicturesComeEverySoOftenAndWhenAsked) {
    testsupport::TempDir dir;
    ASSERT_TRUE(Trace::Open((dir.path() / "trace.jsonl").string()));
    std::string error;
    // The interval is 0.25 s and frames are 0.1 s apart. After the picture at 0.1 the next is due
    // at 0.35, so it comes with the frame at 0.4.
    ASSERT_TRUE(Snapshot::Configure({(dir.path() / "shots").string(), 0.25, 64, 36}, &error))
        << error;
    EXPECT_EQ(Screen::width(), 64);
    Canvas* canvas = MakeCanvas("Canvas");
    MakeRect("Panel", RectOf(canvas), {0, 0}, {32, 36})
        ->gameObject()
        ->AddComponent<Image>()
        ->SetColor({0, 1, 0, 1});
    Frames(3);  // at 10 frames a second: the first frame, then 0.3 s later
    // Asked between frames 3 and 4: named when asked, drawn at the end of frame 4.
    const std::string asked = Snapshot::Take("the window/1");
    // The same label twice in one frame must not overwrite the first file, so the second name gets
    // the suffix -2. In both, the space and the slash become underscores.
    const std::string again = Snapshot::Take("the window/1");
    // Only the timed picture of frame 1 is written so far; both requests are still waiting.
    EXPECT_TRUE(Snapshot::written().size() == 1u);
    Frames(1);
    EXPECT_THAT(
        FileNames(Snapshot::written()),
        ElementsAre("frame-000001-t00000.100.png", "frame-000003-t00000.300-the_window_1.png",
                    "frame-000003-t00000.300-the_window_1-2.png", "frame-000004-t00000.400.png"));
    EXPECT_EQ(asked, Snapshot::written()[1]);
    EXPECT_EQ(again, Snapshot::written()[2]);
    const auto bytes = ReadFileBytes(asked);
    ASSERT_TRUE(bytes);
    const auto picture = Texture2D::Decode(*bytes, "shot");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 64);
    EXPECT_EQ(picture->height(), 36);
    // The panel fills the left 32 of 64 columns, so column 10 is inside and column 50 outside.
    EXPECT_EQ(picture->GetTexel(10, 10), glm::vec4(0, 1, 0, 1)) << "the panel";
    EXPECT_EQ(picture->GetTexel(50, 10), glm::vec4(0, 0, 0, 1)) << "the black screen";
    // The trace is closed before its file is read back, so that its lines are complete.
    Trace::Close();
    const auto trace = ReadFileText((dir.path() / "trace.jsonl").string());
    ASSERT_TRUE(trace);
    // The trace keeps the label as it was asked for, without the file name's underscores.
    EXPECT_THAT(*trace,
                HasSubstr(R"("event":"snapshot","file":")" + asked +
                          R"(","width":64,"height":36,"reason":"asked","label":"the window/1"})"));
}

TEST_F(SnapshotTest, WithoutAFolderNothingIsTaken) {
    EXPECT_FALSE(Snapshot::enabled());
    EXPECT_EQ(Snapshot::Take("x"), "");
    EXPECT_TRUE(
        m_log.Contains(LogType::Warning, "Snapshot.Take: snapshots are off (no snapshot folder)"));
    Frames(2);
    EXPECT_TRUE(Snapshot::written().empty());
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "plain").string();
    // A plain file now stands where the folder should go, so making the folder has to fail.
    ASSERT_TRUE(WriteFileAtomic(file, std::string("not a folder")));
    std::string error;
    EXPECT_FALSE(Snapshot::Configure({file, 0, 0, 0}, &error));
    EXPECT_THAT(error, HasSubstr("cannot make the snapshot folder"));
}
