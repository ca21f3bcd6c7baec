/*
 * Holds fixed layout wishes that a rebuild reads through ILayoutElement and ILayoutIgnorer.
 * Setters go through Set, which marks the layout for rebuild on a real change, and switching the
 * component on or off marks it as well.
 */
#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine {

class RectTransform;

/// Overrides the layout sizes of its node (canvas units; -1 leaves a size to the other
/// elements) with priority 1, or takes the node out of its parent's layout group.
class LayoutElement : public Behaviour, public ILayoutElement, public ILayoutIgnorer {
    ENGINE_COMPONENT(LayoutElement)

public:
    // LayoutGroup heeds this only while the component is active and enabled, so disabling it puts
    // the node back among the children placed.
    bool ignoreLayout() const override { return m_ignoreLayout; }
    void SetIgnoreLayout(bool value);
    float minWidth() const override { return m_minWidth; }
    void SetMinWidth(float value) { Set(m_minWidth, value); }
    float minHeight() const override { return m_minHeight; }
    void SetMinHeight(float value) { Set(m_minHeight, value); }
    float preferredWidth() const override { return m_preferredWidth; }
    void SetPreferredWidth(float value) { Set(m_preferredWidth, value); }
    float preferredHeight() const override { return m_preferredHeight; }
    void SetPreferredHeight(float value) { Set(m_preferredHeight, value); }
    float flexibleWidth() const override { return m_flexibleWidth; }
    void SetFlexibleWidth(float value) { Set(m_flexibleWidth, value); }
    float flexibleHeight() const override { return m_flexibleHeight; }
    void SetFlexibleHeight(float value) { Set(m_flexibleHeight, value); }
    int layoutPriority() const override { return m_layoutPriority; }
    void SetLayoutPriority(int value);

    // Nothing to compute in either pass: the sizes are stored values, not totals of children.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    // Marks on both transitions, because the node's wishes start or stop counting with the
    // component.
    void OnEnable() override { SetDirty(); }
    void OnDisable() override { SetDirty(); }

private:
    void Set(float& field, float value);
    void SetDirty();

    bool m_ignoreLayout = false;
    // Negative means no opinion, whereas 0 is a real request for no space.
    float m_minWidth = -1.0f;
    float m_minHeight = -1.0f;
    float m_preferredWidth = -1.0f;
    float m_preferredHeight = -1.0f;
    float m_flexibleWidth = -1.0f;
    float m_flexibleHeight = -1.0f;
    // One above the 0 that Image and LayoutGroup report, so by default these sizes win over theirs
    // on the same object.
    int m_layoutPriority = 1;
};

}  // namespace engine
