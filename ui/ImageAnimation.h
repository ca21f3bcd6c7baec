#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Image.h"

namespace engine {
class AssetBundle;
}  // namespace engine

class AssetBundleLoadOperation;

/// Plays a sequence of sprites on the image of its object, one frame every m_frameGap
/// seconds of real time, and loads its sprites from atlas bundles by name: "name" is one
/// sprite, "name_" the sprites "name_1" to "name_9" up to the first missing one, and either
/// form may start with "<Atlas>" to take the sprites from that atlas's bundle. The newest
/// request wins: a load a later one replaced never lands. Main thread only.
class ImageAnimation : public engine::Behaviour {
    ENGINE_COMPONENT(ImageAnimation)

public:
    /// The longest sequence a name can stand for.
    static constexpr int kMaxSequence = 9;
    static constexpr float kDefaultFrameGap = 0.25f;

    /// The animation of the image's object (added when missing) playing sprites; nullptr
    /// without an image.
    static ImageAnimation* Begin(engine::Image* image,
                                 std::span<const std::shared_ptr<engine::Sprite>> sprites,
                                 float frameGap, bool nativeSize);
    /// Keeps the current sprite and stops the animation and any pending load; nothing for an
    /// image without an animation.
    static void Stop(engine::Image* image);
    static void LoadSpritesAsync(engine::Image* image, std::string_view assetBundleName,
                                 std::string_view spriteNames, std::string_view spriteEditorFolder,
                                 bool nativeSize);
    static void LoadSpritesAsyncEx(ImageAnimation* ani, std::string_view assetBundleName,
                                   std::string_view spriteNames,
                                   std::string_view spriteEditorFolder, bool nativeSize);

    /// Sprites up to the first empty entry; none shows the built-in "empty" sprite. The
    /// current frame and its time stay. A frame gap of 0 or less steps once a frame.
    void SetSprites(std::span<const std::shared_ptr<engine::Sprite>> sprites, float frameGap,
                    bool nativeSize);

    /// The pending load's bundle; writing another name unloads the pending load and starts
    /// one for it (none for an empty name).
    const std::string& asyncSpriteBundleName() const { return m_asyncSpriteBundleName; }
    void SetAsyncSpriteBundleName(std::string_view name);
    std::string asyncSpriteNames;
    std::string asyncSpriteEditorFolder;
    bool asyncSpriteNativeSize = false;
    bool asyncDone = false;

    int curFrame() const { return m_curFrame; }
    int spriteCount() const { return m_spriteCount; }
    float frameGap() const { return m_frameGap; }
    const std::vector<std::shared_ptr<engine::Sprite>>& sprites() const { return m_sprites; }
    engine::Image* image() const;
    bool loadPending() const { return m_asyncAbOp != nullptr; }

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    /// Nothing without a bundle.
    void LoadSpritesInternal(engine::AssetBundle* bundle, const std::string& spriteNames,
                             bool nativeSize);
    void ShowFrame(int index);
    void CancelPendingLoad();

    float m_frameGap = kDefaultFrameGap;
    bool m_autoNativeSize = false;
    std::vector<std::shared_ptr<engine::Sprite>> m_sprites;
    int m_curFrame = 0;
    int m_spriteCount = 0;
    float m_lastTime = 0.0f;
    engine::Handle<engine::Image> m_cacheImage;
    std::shared_ptr<AssetBundleLoadOperation> m_asyncAbOp;
    std::string m_asyncSpriteBundleName;
};
