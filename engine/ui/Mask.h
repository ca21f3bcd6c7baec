#pragma once

#include "engine/scene/Behaviour.h"

namespace engine {

class Graphic;
class RectTransform;

/// Clips what is drawn under its object to its rectangle: the graphics below it, and the
/// renderers below it whose material tests the mask (see MaskClip). Its own graphic is the
/// mask's shape; it is drawn too unless showMaskGraphic is off. Only while enabled.
class Mask : public Behaviour {
    ENGINE_COMPONENT(Mask)

public:
    bool showMaskGraphic() const { return m_showMaskGraphic; }
    void SetShowMaskGraphic(bool value) { m_showMaskGraphic = value; }
    /// The graphic on the same object, or nullptr.
    Graphic* graphic() const;
    /// The object's rect transform, or nullptr.
    RectTransform* rectTransform() const;

    /// The nearest enabled mask on node or above it, or nullptr.
    static Mask* Find(const Transform* node);

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    bool takesFrameCalls() const override { return false; }

private:
    bool m_showMaskGraphic = true;
};

}  // namespace engine
