#pragma once

#include "engine/scene/Behaviour.h"

namespace engine {

/// Alpha and input switches for a whole subtree. Nested groups combine: alphas multiply,
/// interactable and blocksRaycasts must hold in every group up to the first one that
/// ignores its parents (that one still counts). Disabled groups count for nothing.
class CanvasGroup : public Behaviour {
    ENGINE_COMPONENT(CanvasGroup)

public:
    /// 0 to 1.
    float alpha() const { return m_alpha; }
    void SetAlpha(float alpha);
    bool interactable() const { return m_interactable; }
    void SetInteractable(bool value) { m_interactable = value; }
    /// Off: graphics below are not hit by pointer raycasts (what lies beneath is).
    bool blocksRaycasts() const { return m_blocksRaycasts; }
    void SetBlocksRaycasts(bool value) { m_blocksRaycasts = value; }
    bool ignoreParentGroups() const { return m_ignoreParentGroups; }
    void SetIgnoreParentGroups(bool value) { m_ignoreParentGroups = value; }

    /// The product of the alphas of the groups over this node (1 with none).
    static float InheritedAlpha(const Transform* node);
    static bool AllowsInteraction(const Transform* node);
    static bool AllowsRaycasts(const Transform* node);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

private:
    float m_alpha = 1.0f;
    bool m_interactable = true;
    bool m_blocksRaycasts = true;
    bool m_ignoreParentGroups = false;
};

}  // namespace engine
