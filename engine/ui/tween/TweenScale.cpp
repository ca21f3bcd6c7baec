/*
 * Drives a node's local scale through its transform. Begin captures the current scale as the
 * start, and OnUpdate then sets each step from the two stored ends, so rounding does not build up
 * between updates.
 */
#include "engine/ui/tween/TweenScale.h"

#include "engine/scene/TemplateFields.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(TweenScale, Tweener)

glm::vec3 TweenScale::value() const {
    return transform()->localScale();
}

void TweenScale::SetValue(const glm::vec3& scale) {
    transform()->SetLocalScale(scale);
}

TweenScale* TweenScale::Begin(GameObject* object, float duration, const glm::vec3& scale) {
    return Tweener::Begin<TweenScale>(object, duration, [&](TweenScale& t) {
        t.from = t.value();
        t.to = scale;
    });
}

void TweenScale::OnUpdate(float factor, bool /*isFinished*/) {
    // Works per axis, and a factor above 1 goes past the end: from 1 to 2, 1.1 gives 2.1.
    SetValue(from + (to - from) * factor);
}

void TweenScale::ReadFields(const TemplateReader& reader) {
    Tweener::ReadFields(reader);
    from = reader.GetVec3("from", from);
    to = reader.GetVec3("to", to);
}

void TweenScale::WriteFields(TemplateWriter& writer) const {
    Tweener::WriteFields(writer);
    writer.SetVec3("from", from);
    writer.SetVec3("to", to);
}

}  // namespace engine
