/*
 * Moves a node along a cubic curve. OnUpdate turns the tween's factor into a curve parameter, and
 * SetTValue stores it, evaluates Point and writes the position; the header's jumps to start and
 * end take the same path. The kind of node is settled on first use and decides which position is
 * written.
 */
#include "ui/widgets/TweenBezier.h"

#include <algorithm>

#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(TweenBezier, engine::Tweener)

glm::vec3 TweenBezier::Point(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                             const glm::vec3& p3, float t) {
    // The four weights add up to 1: t = 0 gives p0, t = 1 gives p3, and t = 0.5 weighs the points
    // 0.125, 0.375, 0.375 and 0.125.
    const float u = 1.0f - t;
    return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
}

void TweenBezier::FindNodes() {
    // The search runs once, so a node that gains a RectTransform later is still moved by its local
    // position.
    if (mCached) {
        return;
    }
    mCached = true;
    mRectTrans = engine::RectTransform::Of(gameObject());
    mIs3D = mRectTrans.Get() == nullptr;
}

void TweenBezier::SetTValue(float t) {
    FindNodes();
    mTValue = t;
    const glm::vec3 point = Point(p0, p1, p2, p3, t);
    engine::RectTransform* rect = mRectTrans.Get();
    if (mIs3D || rect == nullptr) {
        transform()->SetLocalPosition(point);
    } else {
        rect->SetAnchoredPosition3D(point);
    }
}

void TweenBezier::OnUpdate(float factor, bool /*isFinished*/) {
    // The clamp keeps the node between the curve's ends: from 0.2 to 0.8, a factor of 1.5 would
    // give 1.1 and is held at 1.
    SetTValue(std::clamp(from + (to - from) * factor, 0.0f, 1.0f));
}

TweenBezier* TweenBezier::Begin(engine::GameObject* object, const glm::vec3& p0,
                                const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3,
                                float duration, float delay) {
    // The points are set before the tween's first sample, so it starts on the curve.
    return Tweener::Begin<TweenBezier>(object, duration, [&](TweenBezier& t) {
        t.p0 = p0;
        t.p1 = p1;
        t.p2 = p2;
        t.p3 = p3;
        t.SetDelay(delay);
    });
}

void TweenBezier::ReadFields(const engine::TemplateReader& reader) {
    Tweener::ReadFields(reader);
    p0 = reader.GetVec3("p0", p0);
    p1 = reader.GetVec3("p1", p1);
    p2 = reader.GetVec3("p2", p2);
    p3 = reader.GetVec3("p3", p3);
    from = reader.GetFloat("from", from);
    to = reader.GetFloat("to", to);
}

void TweenBezier::WriteFields(engine::TemplateWriter& writer) const {
    Tweener::WriteFields(writer);
    writer.SetVec3("p0", p0);
    writer.SetVec3("p1", p1);
    writer.SetVec3("p2", p2);
    writer.SetVec3("p3", p3);
    writer.SetFloat("from", from);
    writer.SetFloat("to", to);
}
