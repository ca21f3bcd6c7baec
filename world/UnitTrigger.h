#pragma once

#include <cstdint>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/core/Delegate.h"
#include "engine/core/Object.h"
#include "engine/scene/Behaviour.h"

class Unit;

/// A script's answer to a unit entering (1), staying in (2) or leaving (3) a trigger
/// volume. The result asks for an action on the volume: 0 none, 1 disable its collider,
/// 2 deactivate its object, 3 destroy its object; other values do nothing.
using UnitEvent = engine::Delegate<int32_t(Unit*, int32_t)>;

/// Makes a unit's own body collider a trigger volume that reports other units to a script
/// callback: each entry, at most one stay a second of real time while inside, and each exit.
/// A remembered unit that is destroyed inside is reported as leaving while it still exists.
/// Main thread.
class UnitTrigger : public engine::Behaviour {
    ENGINE_COMPONENT(UnitTrigger)

public:
    static constexpr int32_t kEnter = 1;
    static constexpr int32_t kStay = 2;
    static constexpr int32_t kExit = 3;
    /// Stays of one unit are reported at most this often (real seconds).
    static constexpr float kStayInterval = 1.0f;

    /// Installs the volume on unit's object: a box of size when size.x and size.y exceed
    /// 0.01, else a sphere of radius size.y; a collider of the other shape goes. Without a
    /// callback it warns and changes nothing.
    static void SetTrigger(Unit* unit, UnitEvent callback, const glm::vec3& size);

    const UnitEvent& triggerCallback() const { return m_triggerCallback; }
    /// Whether the volume counts the unit inside now.
    bool Remembers(const Unit* unit) const;
    /// The unit is going: a remembered one is reported as leaving.
    void ForgetLeaving(Unit* unit);

    bool ReceiveMessage(std::string_view method, const std::any& arg) override;

protected:
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Entered(Unit* other);
    void Stays(Unit* other);
    void Left(Unit* other);
    /// Calls the script and carries out its answer, unless the volume went meanwhile.
    void Report(Unit* other, int32_t flag);
    bool sensing() const;

    UnitEvent m_triggerCallback;
    /// Other unit's identity → real time of its last report.
    std::unordered_map<engine::ObjectId, float> m_triggerMaps;
    bool m_gone = false;  // destroyed by an answer: nothing more is heard
};
