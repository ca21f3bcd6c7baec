#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Delegate.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/PointerEventData.h"

#include "ui/UIBase.h"

namespace engine {
class Camera;
class GameObject;
struct Ray;
}  // namespace engine

/// The window that turns touches on the world into picks: a press, release, tap or drag on
/// the screen not covered by other windows casts a ray from the main scene camera (the
/// enabled camera tagged "MainCamera") and reports the object hit on the pick layers, or the
/// walkable navigation-mesh point under the finger. While the finger stays down it keeps
/// reporting drag picks, each with zero movement, so a held finger steers without moving
/// what it drags. Settings and callbacks are the client's, static for scripts. Main thread.
class UIScenePick : public UIBase,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler,
                    public engine::IPointerClickHandler,
                    public engine::IDragHandler {
    ENGINE_COMPONENT(UIScenePick)

public:
    /// hitGo (or none), navPos (zero when nothing applies) and the pointer's movement since
    /// the last event (screen pixels).
    using PickCallBack =
        engine::Delegate<void(engine::GameObject* hitGo, glm::vec3 navPos, glm::vec2 delta)>;

    static float& pickMaxDis();         ///< length of the physics ray (100)
    static int& pickLayerMask();        ///< layers the physics ray tests (256: layer 8)
    static float& pickNavMeshMaxDis();  ///< length of the navigation-mesh ray (30)
    static int& pickNavAreaMask();      ///< areas the mesh ray accepts (17: areas 0 and 4)
    static float& pickNavDragGap();     ///< seconds between repeated drag picks (0.1)
    static float& pickDownDragGap();    ///< seconds held after a press before they start (0.5)
    static PickCallBack& callbackDown();
    static PickCallBack& callbackUp();
    static PickCallBack& callbackClick();
    static PickCallBack& callbackDrag();
    /// The settings above at their values and no callbacks.
    static void ResetInput();

    /// The enabled camera tagged "MainCamera", also one kept across scene loads, or nullptr.
    static engine::Camera* MainCamera();

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;

protected:
    void OnEnable() override;
    void Update() override;

private:
    /// The physics part: the object hit, looking past the player's own character.
    static bool RaycastIgnorePlayer(const engine::Ray& ray, engine::GameObject*& hitGo,
                                    glm::vec3& point);
    static glm::vec3 NavPoint(const engine::Ray& ray);
    /// Press, release and click: the physics hit (with its point when withPoint), else the
    /// navigation-mesh point.
    static void Pick(const char* kind, const PickCallBack& callback,
                     const engine::PointerEventData& eventData, bool withPoint);
    void DragPick(const engine::PointerEventData& eventData);

    bool m_isDraging = false;
    float m_nextDragDelay = 0.0f;
    engine::PointerEventData m_lastPointEventData;
};
