#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include "ui/ImageAnimation.h"

namespace engine {
class AssetBundle;
}  // namespace engine

/// The panel over a unit's head: name and title, health and mana bars, logo and status
/// animations and a grid of buff icons. Panels are lent out by the floating-text manager's
/// pool; a part is hidden by moving it far off screen. Main thread only.
class UIHeadInfo : public engine::Behaviour {
    ENGINE_COMPONENT(UIHeadInfo)

public:
    static constexpr const char* LogoAbName = "assets/ugui/atlas/headinfo.unity3d";
    static constexpr const char* BuffAbName = "assets/ugui/atlas/skillicon.unity3d";
    static constexpr const char* HeadInfoEditorFolder = "assets/ugui/atlas/headinfo/";
    /// Where a hidden part or a spare buff icon waits.
    static constexpr float kParked = 99999.0f;
    /// Icons per row of the buff grid and the space between icons.
    static constexpr int kBuffsPerRow = 5;
    static constexpr float kBuffSpacing = 5.0f;

    // The parts, from the template; each reads as none once its object is gone.
    engine::Handle<engine::Text> textNameTitle;
    engine::Handle<engine::Image> imageHp;
    engine::Handle<engine::Image> imageHp2;
    engine::Handle<engine::Image> imageMp;
    engine::Handle<ImageAnimation> aniLogos;
    engine::Handle<ImageAnimation> aniStatus;
    engine::Handle<engine::RectTransform> transRoot;
    engine::Handle<engine::RectTransform> transName;
    engine::Handle<engine::RectTransform> transLogos;
    engine::Handle<engine::RectTransform> transHpBg;
    engine::Handle<engine::RectTransform> transHpFront;
    engine::Handle<engine::RectTransform> transHpFront2;
    engine::Handle<engine::RectTransform> transMpBg;
    engine::Handle<engine::RectTransform> transMpFront;
    engine::Handle<engine::RectTransform> transBuffs;
    engine::Handle<engine::RectTransform> transStatus;

    /// The logo icons named imgs, at their native size, on ani.
    void LoadImageAnimations(std::string_view imgs, ImageAnimation* ani);
    /// The icons named in buffs (separated by ";") from the skill-icon atlas, in rows of
    /// five under transBuffs; spare icons of earlier calls are parked, not destroyed. Only
    /// the newest call lays out.
    void LoadBuffs(std::string_view buffs);

    const std::vector<engine::Handle<engine::Image>>& buffImages() const { return m_buffImages; }

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

private:
    void LoadBuffsDone(engine::AssetBundle& bundle, std::string_view buffs);
    static engine::Routine LoadBuffsRoutine(engine::Handle<UIHeadInfo> self, std::string buffs,
                                            uint64_t request);
    engine::Image* MakeBuffImage(engine::RectTransform& parent);

    std::vector<engine::Handle<engine::Image>> m_buffImages;
    /// Stamps the newest LoadBuffs call; a load that finishes for an older one is dropped.
    uint64_t m_buffRequest = 0;
};
