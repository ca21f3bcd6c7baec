#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/routine/Enumerator.h"

namespace engine {
class AssetBundle;
}

/// The awaitable handle of an asynchronous bundle load; also the plain bundle operation.
/// A routine that yields it resumes once it is done. Main thread only.
class AssetBundleLoadOperation : public engine::Enumerator {
public:
    explicit AssetBundleLoadOperation(std::string assetBundleName);
    ~AssetBundleLoadOperation() override = default;

    bool MoveNext() override { return !isDone(); }
    std::nullptr_t Current() const { return nullptr; }
    void Reset() override {}
    /// 0 to 1.
    virtual float process();
    /// Asked every frame by waiting routines; with a known error it writes the error line
    /// each time it is asked.
    virtual bool isDone();
    /// The manager's per-frame call: true to be called again next frame.
    virtual bool Update();
    /// Releases the references once: false when already unloaded.
    virtual bool Unload();

    const std::string& assetBundleName() const { return m_assetBundleName; }
    const std::optional<std::string>& downloadingError() const { return m_downloadingError; }
    /// The open bundle with all its dependencies, or nullptr; refreshes the error and the
    /// bundle progress.
    engine::AssetBundle* assetBundle();

protected:
    /// The manager's look-up: the bundle once it and all its dependencies are open.
    engine::AssetBundle* LookUp();

    std::string m_assetBundleName;
    std::optional<std::string> m_downloadingError;
    bool m_isUnloaded = false;
    float m_wwwProcess = 0.0f;
};
