/*
 * Fills a head-info panel with buff icons and logo sprites from asset bundles, and moves the
 * panel's part references to and from its template. LoadBuffs either lays the icons out at once,
 * when the atlas bundle is already loaded, or starts a routine that waits for the bundle; both
 * paths end in LoadBuffsDone. That method reuses the icons in m_buffImages by index, makes those
 * it lacks and parks the surplus. The m_buffRequest counter ties the paths together, so a slow
 * load cannot overwrite the icons of a later call.
 */
#include "ui/UIHeadInfo.h"

#include <algorithm>

#include "engine/archive/AssetBundle.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "bundles/LoadedAssetBundle.h"
#include "ui/ImageAnimation.h"
#include "ui/UIManager.h"

ENGINE_DEFINE_COMPONENT(UIHeadInfo, engine::Behaviour)

namespace {

// Empty pieces are kept: "a;;b" gives "a", "" and "b", "a;" gives "a" and "", and empty text gives
// one empty name. The views point into text, so they must not outlive it.
std::vector<std::string_view> SplitNames(std::string_view text) {
    std::vector<std::string_view> names;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(';', start);
        // When no separator is left, a count of npos makes substr take the whole rest. After a
        // trailing ";" start equals the text's size, which substr accepts and answers with an
        // empty view.
        names.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return names;
        }
        start = end + 1;
    }
}

}  // namespace

// Uses only the panel's constants, so ani need not be one of this panel's own parts. Unlike buff
// loads, these calls are not stamped with m_buffRequest.
void UIHeadInfo::LoadImageAnimations(std::string_view imgs, ImageAnimation* ani) {
    ImageAnimation::LoadSpritesAsyncEx(ani, LogoAbName, imgs, HeadInfoEditorFolder, true);
}

void UIHeadInfo::LoadBuffs(std::string_view buffs) {
    // Raised before the path is chosen, so an immediate layout also outdates a routine still
    // waiting for the bundle.
    const uint64_t request = ++m_buffRequest;
    std::optional<std::string> error;
    float process = 0.0f;
    if (LoadedAssetBundle* loaded =
            AssetBundleManager::GetLoadedAssetBundle(BuffAbName, error, process)) {
        if (engine::AssetBundle* bundle = loaded->assetBundle()) {
            LoadBuffsDone(*bundle, buffs);
        }
        return;
    }
    // The names are copied because the routine outlives this call and the caller's view may not.
    // The panel goes in as a handle since it can be destroyed during the wait.
    StartRoutine(LoadBuffsRoutine(engine::Handle<UIHeadInfo>(this), std::string(buffs), request));
}

engine::Routine UIHeadInfo::LoadBuffsRoutine(engine::Handle<UIHeadInfo> self, std::string buffs,
                                             uint64_t request) {
    std::shared_ptr<AssetBundleLoadOperation> op = AssetBundleManager::LoadBundleAsync(BuffAbName);
    co_await op;
    // Checked before the panel, so a failed load is logged even if the panel is gone or the
    // request outdated. The icons already shown stay as they were.
    if (op->downloadingError()) {
        UIManager::LogError(std::string("UIHeadInfo.LoadBuffs load asset bundle failed: ") +
                            BuffAbName + " error: " + *op->downloadingError());
        co_return;
    }
    // The handle is resolved only after the wait; a pointer taken before co_await could dangle by
    // now.
    UIHeadInfo* panel = self.Get();
    // A newer call has laid its icons out, or will: this one must not replace them.
    if (panel == nullptr || panel->m_buffRequest != request) {
        co_return;
    }
    if (engine::AssetBundle* bundle = op->assetBundle()) {
        panel->LoadBuffsDone(*bundle, buffs);
    }
}

engine::Image* UIHeadInfo::MakeBuffImage(engine::RectTransform& parent) {
    engine::RectTransform* rt = engine::RectTransform::Create("buff", &parent);
    rt->gameObject()->SetLayer(parent.gameObject()->layer());
    rt->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    rt->transform()->SetLocalScale({1, 1, 1});
    auto* image = rt->gameObject()->AddComponent<engine::Image>();
    image->SetRaycastTarget(false);
    // Appending keeps list order equal to grid order: LoadBuffsDone calls this just when its index
    // equals the list's size.
    m_buffImages.emplace_back(image);
    return image;
}

void UIHeadInfo::LoadBuffsDone(engine::AssetBundle& bundle, std::string_view buffs) {
    engine::RectTransform* parent = transBuffs.Get();
    if (parent == nullptr) {
        UIManager::LogError("UIHeadInfo.LoadBuffs: the panel has no transBuffs");
        return;
    }
    // Icons made earlier may have been destroyed with their objects; they are made anew.
    std::erase_if(m_buffImages, [](const auto& image) { return image.Get() == nullptr; });
    // Without the empty check, SplitNames would yield one empty name and an icon would be placed
    // for it. With no names, the loop below just parks what exists.
    const std::vector<std::string_view> names =
        buffs.empty() ? std::vector<std::string_view>{} : SplitNames(buffs);
    // Taken after the dead handles are erased and before new icons are added. Every index below
    // made therefore has a live icon, which is why the parking branch can use image unchecked.
    const size_t made = m_buffImages.size();
    const engine::Rect area = parent->rect();
    const float h = area.height;
    const float w = area.width;
    for (size_t i = 0; i < std::max(names.size(), made); ++i) {
        engine::Image* image = i < m_buffImages.size() ? m_buffImages[i].Get() : nullptr;
        if (i >= names.size()) {
            // A parked icon keeps its place in m_buffImages, so a later, longer list picks it up
            // again.
            image->transform()->SetLocalPosition({kParked, kParked, 0});
            continue;
        }
        if (image == nullptr) {
            image = MakeBuffImage(*parent);
        }
        // Icons are squares as high as transBuffs. The size is set on reused icons too, because
        // that height may have changed since the last call.
        image->rectTransform()->SetSizeDelta({h, h});
        image->SetSprite(engine::Sprite::FromBundle(bundle, names[i]));
        const int column = static_cast<int>(i) % kBuffsPerRow;
        const int row = static_cast<int>(i) / kBuffsPerRow;
        // With w = 200 and h = 30, the first icon is at x = 30 - 100 = -70 and each column adds
        // 35. The seventh (i = 6) has column 1 and row 1, so it lands at (-35, -35).
        image->transform()->SetLocalPosition(
            {h - w / 2 + (h + kBuffSpacing) * column, -(h + kBuffSpacing) * row, 0});
    }
}

// The keys here must stay the same as those in WriteFields, or a part written to a template is not
// found when read back.
void UIHeadInfo::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    textNameTitle = reader.GetComponent<engine::Text>("textNameTitle");
    imageHp = reader.GetComponent<engine::Image>("imageHp");
    imageHp2 = reader.GetComponent<engine::Image>("imageHp2");
    imageMp = reader.GetComponent<engine::Image>("imageMp");
    aniLogos = reader.GetComponent<ImageAnimation>("aniLogos");
    aniStatus = reader.GetComponent<ImageAnimation>("aniStatus");
    transRoot = reader.GetComponent<engine::RectTransform>("transRoot");
    transName = reader.GetComponent<engine::RectTransform>("transName");
    transLogos = reader.GetComponent<engine::RectTransform>("transLogos");
    transHpBg = reader.GetComponent<engine::RectTransform>("transHpBg");
    transHpFront = reader.GetComponent<engine::RectTransform>("transHpFront");
    transHpFront2 = reader.GetComponent<engine::RectTransform>("transHpFront2");
    transMpBg = reader.GetComponent<engine::RectTransform>("transMpBg");
    transMpFront = reader.GetComponent<engine::RectTransform>("transMpFront");
    transBuffs = reader.GetComponent<engine::RectTransform>("transBuffs");
    transStatus = reader.GetComponent<engine::RectTransform>("transStatus");
}

void UIHeadInfo::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetComponent("textNameTitle", textNameTitle.Get());
    writer.SetComponent("imageHp", imageHp.Get());
    writer.SetComponent("imageHp2", imageHp2.Get());
    writer.SetComponent("imageMp", imageMp.Get());
    writer.SetComponent("aniLogos", aniLogos.Get());
    writer.SetComponent("aniStatus", aniStatus.Get());
    writer.SetComponent("transRoot", transRoot.Get());
    writer.SetComponent("transName", transName.Get());
    writer.SetComponent("transLogos", transLogos.Get());
    writer.SetComponent("transHpBg", transHpBg.Get());
    writer.SetComponent("transHpFront", transHpFront.Get());
    writer.SetComponent("transHpFront2", transHpFront2.Get());
    writer.SetComponent("transMpBg", transMpBg.Get());
    writer.SetComponent("transMpFront", transMpFront.Get());
    writer.SetComponent("transBuffs", transBuffs.Get());
    writer.SetComponent("transStatus", transStatus.Get());
}
