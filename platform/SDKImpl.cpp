#include "platform/SDKImpl.h"

#include "engine/app/Application.h"

namespace {

bool IsAndroid() {
    return engine::Application::platform() == engine::RuntimePlatform::Android;
}

}  // namespace

std::string SDKImpl::GetPlatformName() {
    return IsAndroid() ? "Android_brask_qelm" : "EditorTest";
}

std::string SDKImpl::GetChannelID() {
    // There is no native layer to ask in this host, on Android either. No channel is the
    // honest answer, and start-up then keys its look-ups on the platform name instead.
    return {};
}
