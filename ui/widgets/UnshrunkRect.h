#pragma once

#include <glm/glm.hpp>

#include "engine/core/Rect.h"
#include "engine/ui/RectTransform.h"

/// Whether the rectangle holds the point: left and bottom edges in, right and top out.
bool RectContains(const engine::Rect& rect, glm::vec2 point);

/// Whether a screen point falls on a control at its full size: its rectangle in the top
/// canvas (origin bottom left), kept centred and grown by ownScaleX ÷ its current x scale,
/// so a control shrunk while pressed still counts with its whole area. A control whose
/// current x scale is 0 has no size to grow back from and is never hit.
bool UnshrunkRectContains(const engine::RectTransform* rect, float ownScaleX,
                          glm::vec2 screenPoint);
