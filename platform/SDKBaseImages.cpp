#include <filesystem>

#include "engine/log/Log.h"
#include "engine/render/Texture2D.h"

#include "platform/NativeImage.h"
#include "platform/SDKBase.h"

namespace {

// An empty path or "Cancelled" names no file of the native side's.
bool NamesAFile(const std::string& path) {
    return !path.empty() && path != "Cancelled";
}

std::optional<std::string> PathOrNull(const NativeImage::Loaded& loaded) {
    return loaded.texture ? std::optional<std::string>(loaded.path) : std::nullopt;
}

}  // namespace

void SDKBase::OnPickImageFinished(const std::string& path) {
    if (pickImageFinished) {
        const NativeImage::Loaded loaded = NativeImage::LoadImageFromFile(path);
        pickImageFinished(loaded.texture, PathOrNull(loaded));
    }
}

void SDKBase::OnCameraShotFinished(const std::string& path) {
    if (cameraShotFinished) {
        const NativeImage::Loaded loaded = NativeImage::LoadImageFromFile(path);
        cameraShotFinished(loaded.texture, PathOrNull(loaded));
    }
    // The camera's own file is only a hand-over; a cancelled shot left none to remove.
    if (NamesAFile(path)) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) {
            engine::Log::Warning("[SDK_NativeCamera]Cannot remove {}: {}", path, ec.message());
        }
    }
}
