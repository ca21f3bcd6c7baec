/*
 * Reads and writes the alpha behind a fade. value and SetValue look the component up on each call
 * in the same order, CanvasGroup before Graphic, so Begin captures its start from the same kind of
 * target that OnUpdate changes.
 */
#include "engine/ui/tween/TweenAlpha.h"

#include "engine/scene/TemplateFields.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(TweenAlpha, Tweener)

float TweenAlpha::value() const {
    if (const auto* group = gameObject()->GetComponent<CanvasGroup>()) {
        return group->alpha();
    }
    if (const auto* graphic = gameObject()->GetComponent<Graphic>()) {
        return graphic->color().a;
    }
    return 0.0f;
}

void TweenAlpha::SetValue(float alpha) {
    if (auto* group = gameObject()->GetComponent<CanvasGroup>()) {
        group->SetAlpha(alpha);
    } else if (auto* graphic = gameObject()->GetComponent<Graphic>()) {
        // The colour is set as a whole, so the current one is copied to keep its red, green and
        // blue.
        glm::vec4 c = graphic->color();
        c.a = alpha;
        graphic->SetColor(c);
    }
}

TweenAlpha* TweenAlpha::Begin(GameObject* object, float duration, float alpha) {
    return Tweener::Begin<TweenAlpha>(object, duration, [&](TweenAlpha& t) {
        t.from = t.value();
        t.to = alpha;
    });
}

void TweenAlpha::OnUpdate(float factor, bool /*isFinished*/) {
    // The factor is not clamped here: 0.25 from 1 to 0 gives 0.75, and an overshooting 1.1 from 0
    // to 1 passes on 1.1.
    SetValue(from + (to - from) * factor);
}

void TweenAlpha::ReadFields(const TemplateReader& reader) {
    Tweener::ReadFields(reader);
    from = reader.GetFloat("from", from);
    to = reader.GetFloat("to", to);
}

void TweenAlpha::WriteFields(TemplateWriter& writer) const {
    Tweener::WriteFields(writer);
    writer.SetFloat("from", from);
    writer.SetFloat("to", to);
}

}  // namespace engine
