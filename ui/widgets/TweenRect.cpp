/*
 * Resizes a UI node over time. OnUpdate blends the two sizes and SetValue stores the result before
 * applying it to each axis, so the stored value changes even on a node without a RectTransform.
 */
#include "ui/widgets/TweenRect.h"

#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(TweenRect, engine::Tweener)

void TweenRect::SetValue(const glm::vec2& size) {
    mValue = size;
    if (engine::RectTransform* rect = engine::RectTransform::Of(gameObject())) {
        rect->SetSizeWithCurrentAnchors(engine::RectAxis::Horizontal, size.x);
        rect->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, size.y);
    }
}

void TweenRect::OnUpdate(float factor, bool /*isFinished*/) {
    // The factor is not clamped here: from 100 to 200, a factor of 1.1 gives 210.
    SetValue(from + (to - from) * factor);
}

TweenRect* TweenRect::Begin(engine::RectTransform* node, const glm::vec2& from, const glm::vec2& to,
                            float duration, float delay) {
    if (node == nullptr) {
        return nullptr;
    }
    return Tweener::Begin<TweenRect>(node->gameObject(), duration, [&](TweenRect& t) {
        // Sizing the node during setup, not at the first sample, keeps it from showing its old
        // size while a delay runs.
        t.SetValue(from);
        t.from = from;
        t.to = to;
        t.SetDelay(delay);
    });
}

void TweenRect::ReadFields(const engine::TemplateReader& reader) {
    Tweener::ReadFields(reader);
    from = reader.GetVec2("from", from);
    to = reader.GetVec2("to", to);
}

void TweenRect::WriteFields(engine::TemplateWriter& writer) const {
    Tweener::WriteFields(writer);
    writer.SetVec2("from", from);
    writer.SetVec2("to", to);
}
