#pragma once

#include <string>

#include <glm/glm.hpp>

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include "tests/engine/EngineFixture.h"

namespace enginetest {

/// A runtime with a 1280 × 720 screen and helpers that build UI trees.
class UiTest : public EngineTest {
public:
    UiTest();

    /// A root canvas (overlay unless a camera is given) with a raycaster.
    engine::Canvas* MakeCanvas(const std::string& name, int sortingOrder = 0,
                               engine::Camera* camera = nullptr);
    /// A child rectangle anchored and pivoted at its parent's bottom-left corner, so its
    /// position is its lower-left corner in the parent's units.
    engine::RectTransform* MakeRect(const std::string& name, engine::RectTransform* parent,
                                    glm::vec2 position, glm::vec2 size);
    static engine::RectTransform* RectOf(engine::Component* c) {
        return engine::RectTransform::Of(c->gameObject());
    }
};

void ExpectVec2Near(glm::vec2 actual, glm::vec2 expected, float tolerance = 1e-3f);
void ExpectVec3Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-3f);

}  // namespace enginetest
