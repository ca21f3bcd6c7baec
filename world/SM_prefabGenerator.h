#pragma once

#include <vector>

#include "engine/core/Handle.h"
#include "engine/scene/GameObject.h"

#include "world/SM_base.h"

/// Spawns thisManyTimes copies of random templates of createThis over overThisTime
/// seconds (at most one a frame) at random points of a box around its node, each turned by
/// random offsets about its own axes. With no template to copy it spawns nothing.
class SM_prefabGenerator : public SM_base {
    ENGINE_COMPONENT(SM_prefabGenerator)

public:
    std::vector<engine::Handle<engine::GameObject>> createThis;
    int thisManyTimes = 3;
    float overThisTime = 1.0f;
    float xWidth = 0.0f, yWidth = 0.0f, zWidth = 0.0f;
    float xRotMax = 0.0f, yRotMax = 180.0f, zRotMax = 0.0f;
    bool allUseSameRotation = false;
    bool allRotationDecided = false;
    bool detachToWorld = true;

    float x_cur = 0.0f, y_cur = 0.0f, z_cur = 0.0f;
    float xRotCur = 0.0f, yRotCur = 0.0f, zRotCur = 0.0f;
    float timeCounter = 0.0f;
    int effectCounter = 0;
    float trigger = 0.0f;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void UpdateLogic() override;
};
