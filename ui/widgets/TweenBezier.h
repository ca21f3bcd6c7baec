#pragma once

#include <glm/glm.hpp>

#include "engine/core/Handle.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/tween/Tweener.h"

/// Moves its node along a cubic Bezier curve p0 → p3 (p1 and p2 pull it): the anchored
/// position of a UI node, the local position of any other node. The eased factor runs the
/// curve's parameter from `from` to `to`, kept within 0 to 1.
class TweenBezier : public engine::Tweener {
    ENGINE_COMPONENT(TweenBezier)

public:
    glm::vec3 p0{0.0f};
    glm::vec3 p1{0.0f};
    glm::vec3 p2{0.0f};
    glm::vec3 p3{0.0f};
    float from = 0.0f;
    float to = 1.0f;

    /// B(t) = (1 − t)³ p0 + 3(1 − t)² t p1 + 3(1 − t) t² p2 + t³ p3.
    static glm::vec3 Point(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                           const glm::vec3& p3, float t);

    float tValue() const { return mTValue; }
    /// Stores t and puts the node at B(t).
    void SetTValue(float t);

    /// Starts the tween on object along those points; a duration of 0 or less puts the
    /// node at p3 at once. nullptr for no object.
    static TweenBezier* Begin(engine::GameObject* object, const glm::vec3& p0, const glm::vec3& p1,
                              const glm::vec3& p2, const glm::vec3& p3, float duration,
                              float delay);

    void SetStartToCurrentValue() override { from = mTValue; }
    void SetEndToCurrentValue() override { to = mTValue; }
    void SetCurrentValueToStart() override { SetTValue(from); }
    void SetCurrentValueToEnd() override { SetTValue(to); }

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void OnUpdate(float factor, bool isFinished) override;

private:
    void FindNodes();

    bool mCached = false;
    bool mIs3D = false;
    engine::Handle<engine::RectTransform> mRectTrans;
    float mTValue = 0.0f;
};
