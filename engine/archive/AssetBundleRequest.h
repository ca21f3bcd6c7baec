#pragma once

#include <memory>

#include "engine/archive/Asset.h"
#include "engine/loop/Time.h"
#include "engine/routine/Enumerator.h"

namespace engine {

/// An asynchronous asset load. Headless loads finish at once, but the request reports done
/// only from the next frame on, as a real background load would.
class AssetBundleRequest : public Enumerator {
public:
    explicit AssetBundleRequest(std::shared_ptr<Asset> asset)
        : m_asset(std::move(asset)), m_startFrame(Time::frameCount()) {}

    bool isDone() const { return Time::frameCount() > m_startFrame; }
    float progress() const { return isDone() ? 1.0f : 0.0f; }
    /// The loaded object once done (nullptr when it could not be loaded).
    std::shared_ptr<Asset> asset() const { return isDone() ? m_asset : nullptr; }
    bool MoveNext() override { return !isDone(); }

private:
    std::shared_ptr<Asset> m_asset;
    int m_startFrame;
};

}  // namespace engine
