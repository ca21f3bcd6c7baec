#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Runtime.h"

#include "platform/SDKImpl.h"

using engine::RuntimePlatform;

namespace {

TEST(SDKImpl, AnswersFollowTheRunningPlatform) {
    struct Case {
        RuntimePlatform platform;
        const char* platformName;
    };
    const Case cases[] = {
        {RuntimePlatform::Android, "Android_brask_qelm"},
        {RuntimePlatform::LinuxPlayer, "EditorTest"},
        {RuntimePlatform::WindowsPlayer, "EditorTest"},
        {RuntimePlatform::OSXPlayer, "EditorTest"},
        {RuntimePlatform::IPhonePlayer, "EditorTest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::Application::PlatformName(c.platform));
        engine::ApplicationSettings settings;
        settings.platform = c.platform;
        engine::Runtime runtime(std::make_unique<engine::SimulatedClock>(), settings);
        EXPECT_EQ(SDKImpl::GetPlatformName(), c.platformName);
        // No native layer answers here, so there is never a channel.
        EXPECT_EQ(SDKImpl::GetChannelID(), "");
    }
}

}  // namespace
