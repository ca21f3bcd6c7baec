/*
 * Steps an image through a list of sprites on real time and fills that list either directly or
 * from a bundle. When the object's bundle check already yields the bundle, its sprites are shown
 * at once; otherwise a load is started and Update polls it, then goes through the same loading
 * step. Both ways end in SetSprites, which sets the number of playable frames and shows the first.
 * At most one load is pending, and replacing it unloads the old one first.
 */
#include "ui/ImageAnimation.h"

#include <array>
#include <regex>

#include "engine/app/Application.h"
#include "engine/core/StateStore.h"
#include "engine/loop/Time.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "bundles/AssetBundleNameCache.h"
#include "bundles/AssetBundleReferenceBind.h"
#include "ui/UIManager.h"

ENGINE_DEFINE_COMPONENT(ImageAnimation, engine::Behaviour)

namespace {

/// The built-in "empty" sprite: one clear pixel, made once per client.
struct EmptySpriteState {
    std::shared_ptr<engine::Sprite> sprite;
};

// The sprite lives in the current StateStore, not in a function static, so it belongs to that
// store and is made on the first call there. The four zero bytes are its single pixel.
const std::shared_ptr<engine::Sprite>& EmptySprite() {
    auto& state = engine::StateStore::Current().Get<EmptySpriteState>();
    if (!state.sprite) {
        auto texture =
            std::make_shared<engine::Texture2D>("empty", 1, 1, std::vector<uint8_t>(4, 0));
        state.sprite = std::make_shared<engine::Sprite>(
            "empty", std::move(texture), engine::Sprite::Rect{0, 0, 1, 1}, 0.5f, 0.5f);
    }
    return state.sprite;
}

// Counts up to the first null, so {a, b, null, c} gives 2 and c is not played.
int LeadingSprites(std::span<const std::shared_ptr<engine::Sprite>> sprites) {
    int count = 0;
    while (count < static_cast<int>(sprites.size()) && sprites[count]) {
        ++count;
    }
    return count;
}

/// "<Atlas>rest" names the atlas's bundle and the sprite name; the pattern's match runs
/// across line breaks.
bool SplitInlineAtlas(std::string_view names, std::string& bundle, std::string& rest) {
    // The first group is lazy and ends at the first '>' that follows at least one character:
    // "<Common>icon_" gives the atlas "Common" and the rest "icon_". The search is not anchored,
    // so text before the '<' is dropped.
    static const std::regex pattern("<([\\s\\S]+?)>([\\s\\S]+)");
    std::match_results<std::string_view::const_iterator> match;
    // Without a match both outputs keep their values; LoadSpritesAsyncEx relies on this and
    // presets them with its own arguments.
    if (!std::regex_search(names.begin(), names.end(), match, pattern)) {
        return false;
    }
    bundle = AssetBundleNameCache::GetUguiAtlas(match[1].str());
    rest = match[2].str();
    return true;
}

ImageAnimation* FindOrAdd(engine::Image& image) {
    auto* ani = image.gameObject()->GetComponent<ImageAnimation>();
    return ani != nullptr ? ani : image.gameObject()->AddComponent<ImageAnimation>();
}

}  // namespace

engine::Image* ImageAnimation::image() const {
    return m_cacheImage.Get();
}

void ImageAnimation::Awake() {
    m_cacheImage = engine::Handle<engine::Image>(gameObject()->GetComponent<engine::Image>());
    // Sprites set before this point could not be shown, because the image handle was still empty,
    // so their first frame is shown now. Without sprites the image keeps what it has.
    m_spriteCount = LeadingSprites(m_sprites);
    if (m_spriteCount > 0) {
        ShowFrame(0);
    }
}

void ImageAnimation::OnDestroy() {
    // While the client ends its bundles close with it.
    if (engine::Application::isPlaying()) {
        CancelPendingLoad();
    }
    m_asyncAbOp.reset();
}

void ImageAnimation::ShowFrame(int index) {
    engine::Image* target = image();
    if (target == nullptr) {
        return;
    }
    // An index past the count falls back to the empty sprite, which is how frame 0 of an empty
    // sequence clears the image.
    target->SetSprite(index < m_spriteCount ? m_sprites[index] : EmptySprite());
    if (m_autoNativeSize) {
        target->SetNativeSize();
    }
}

void ImageAnimation::SetSprites(std::span<const std::shared_ptr<engine::Sprite>> sprites,
                                float frameGap, bool nativeSize) {
    const int count = LeadingSprites(sprites);
    // The list grows but does not shrink; m_spriteCount, not its size, tells how many frames play.
    // Two sprites set over five leave a size of 5 with the last three entries null, which releases
    // the old sprites.
    if (static_cast<int>(m_sprites.size()) < count) {
        m_sprites.resize(count);
    }
    std::copy(sprites.begin(), sprites.begin() + count, m_sprites.begin());
    std::fill(m_sprites.begin() + count, m_sprites.end(), nullptr);
    m_spriteCount = count;
    m_autoNativeSize = nativeSize;
    m_frameGap = frameGap;
    // m_curFrame is left alone: if it was 3 and five sprites arrive, frame 0 shows now and the
    // next step goes to 4. If it lies past the new count, that step wraps to 0.
    ShowFrame(0);
}

void ImageAnimation::Update() {
    if (m_asyncAbOp) {
        if (!m_asyncAbOp->isDone()) {
            // A pending load also holds the running sequence on its current frame.
            return;
        }
        asyncDone = true;
        // Moved out first, so loadPending() is already false while the result is handled and the
        // operation is not polled again.
        std::shared_ptr<AssetBundleLoadOperation> op = std::move(m_asyncAbOp);
        if (op->downloadingError()) {
            UIManager::LogError("ImageAnimation load asset bundle failed: " +
                                m_asyncSpriteBundleName + " error: " + *op->downloadingError());
            // On failure the sprites already set stay and go on playing.
            op->Unload();
        } else {
            LoadSpritesInternal(
                AssetBundleReferenceBind::Check(gameObject(), m_asyncSpriteBundleName, op),
                asyncSpriteNames, asyncSpriteNativeSize);
        }
    }
    // Stop relies on this test: it lowers the count to 1 and thereby ends the stepping.
    if (m_spriteCount < 2) {
        return;
    }
    const float now = engine::Time::realtimeSinceStartup();
    // A late update moves one frame and drops the excess time. With a gap of 0.25 and a last step
    // at 1.00, an update at 1.20 does nothing, one at 1.30 steps, and the next step waits until
    // after 1.55.
    if (now - m_lastTime > m_frameGap) {
        m_lastTime = now;
        m_curFrame = m_curFrame + 1 < m_spriteCount ? m_curFrame + 1 : 0;
        ShowFrame(m_curFrame);
    }
}

void ImageAnimation::LoadSpritesInternal(engine::AssetBundle* bundle,
                                         const std::string& spriteNames, bool nativeSize) {
    if (bundle == nullptr) {
        return;
    }
    std::array<std::shared_ptr<engine::Sprite>, kMaxSequence> frames;
    // The empty test must come first, as back() on an empty string is undefined. For "icon_" with
    // "icon_3" missing, frames 0 and 1 are filled and the loop ends.
    if (spriteNames.empty() || spriteNames.back() != '_') {
        frames[0] = engine::Sprite::FromBundle(*bundle, spriteNames);
    } else {
        for (int i = 0; i < kMaxSequence; ++i) {
            frames[i] = engine::Sprite::FromBundle(*bundle, spriteNames + std::to_string(i + 1));
            if (!frames[i]) {
                break;
            }
        }
    }
    // The whole array is passed, and SetSprites cuts it at the first null; if nothing was found,
    // the empty sprite shows. The frame gap goes back to the default, whatever was set before.
    SetSprites(frames, kDefaultFrameGap, nativeSize);
}

void ImageAnimation::CancelPendingLoad() {
    if (m_asyncAbOp) {
        m_asyncAbOp->Unload();
        m_asyncAbOp.reset();
    }
}

void ImageAnimation::SetAsyncSpriteBundleName(std::string_view name) {
    // Asking again for the bundle being loaded keeps that load; the caller's new sprite names
    // still apply, since Update reads them when it finishes.
    if (m_asyncAbOp && name == m_asyncSpriteBundleName) {
        return;
    }
    CancelPendingLoad();
    m_asyncSpriteBundleName = name;
    if (!name.empty()) {
        m_asyncAbOp = AssetBundleManager::LoadBundleAsync(name);
    }
    asyncDone = false;
}

ImageAnimation* ImageAnimation::Begin(engine::Image* image,
                                      std::span<const std::shared_ptr<engine::Sprite>> sprites,
                                      float frameGap, bool nativeSize) {
    if (image == nullptr) {
        return nullptr;
    }
    ImageAnimation* ani = FindOrAdd(*image);
    ani->SetSprites(sprites, frameGap, nativeSize);
    return ani;
}

void ImageAnimation::Stop(engine::Image* image) {
    if (image == nullptr) {
        return;
    }
    auto* ani = image->gameObject()->GetComponent<ImageAnimation>();
    if (ani == nullptr) {
        return;
    }
    ani->SetAsyncSpriteBundleName("");
    // The list and the shown sprite are untouched, and a count of 0 stays 0.
    ani->m_spriteCount = std::min(ani->m_spriteCount, 1);
}

void ImageAnimation::LoadSpritesAsync(engine::Image* image, std::string_view assetBundleName,
                                      std::string_view spriteNames,
                                      std::string_view spriteEditorFolder, bool nativeSize) {
    if (image == nullptr) {
        UIManager::LogError("ImageAnimation.LoadSpritesAsync: the image is none");
        return;
    }
    LoadSpritesAsyncEx(FindOrAdd(*image), assetBundleName, spriteNames, spriteEditorFolder,
                       nativeSize);
}

void ImageAnimation::LoadSpritesAsyncEx(ImageAnimation* ani, std::string_view assetBundleName,
                                        std::string_view spriteNames,
                                        std::string_view spriteEditorFolder, bool nativeSize) {
    if (ani == nullptr) {
        UIManager::LogError("ImageAnimation.LoadSpritesAsyncEx: the animation is none");
        return;
    }
    std::string bundle(assetBundleName);
    std::string names(spriteNames);
    SplitInlineAtlas(spriteNames, bundle, names);
    if (engine::AssetBundle* loaded = AssetBundleReferenceBind::Check(ani->gameObject(), bundle)) {
        // This request is the newest: a load still pending for an older one must not land.
        if (ani->loadPending()) {
            ani->SetAsyncSpriteBundleName("");
            // Must follow the call above, which sets asyncDone to false even for an empty name.
            ani->asyncDone = true;
        }
        ani->LoadSpritesInternal(loaded, names, nativeSize);
        return;
    }
    ani->SetAsyncSpriteBundleName(bundle);
    ani->asyncSpriteNames = std::move(names);
    ani->asyncSpriteEditorFolder = spriteEditorFolder;
    ani->asyncSpriteNativeSize = nativeSize;
}

void ImageAnimation::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    // The current values serve as fallbacks for missing fields. The sprites themselves are neither
    // read nor written here.
    m_frameGap = reader.GetFloat("frameGap", m_frameGap);
    m_autoNativeSize = reader.GetBool("autoNativeSize", m_autoNativeSize);
}

void ImageAnimation::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetFloat("frameGap", m_frameGap);
    writer.SetBool("autoNativeSize", m_autoNativeSize);
}
