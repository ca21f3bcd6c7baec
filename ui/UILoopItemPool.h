#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class GameObject;
}

/// Script callback of the recycling lists: the item's global index (or, for onCreate, the
/// creation count) and the item's scene object.
using UILoopCallBack = engine::Delegate<void(int globalIndex, engine::GameObject* go)>;

/// The item objects of a recycling list. Items are copies of the cell template, made on
/// demand, activated one per frame in creation order, and never deactivated or destroyed
/// afterwards: an item out of use waits in the pool, parked far outside every view. An item
/// a script destroyed reads as none and is skipped. Main thread only.
class UILoopItemPool {
public:
    using Item = engine::Handle<engine::RectTransform>;

    static constexpr glm::vec2 InvalidPos{99999.0f, 99999.0f};

    /// Set-up shared by the lists when created: hides the cell template, makes the content
    /// node grow right and down from its top-left corner and, with autoCollider, gives it a
    /// transparent image so drags anywhere on it reach the scroll view. The content node.
    static engine::RectTransform* SetUpList(engine::GameObject* content,
                                            engine::RectTransform* cell, bool autoCollider);
    /// The line a scroll position falls in (0 to the largest 32-bit line); a list whose lines
    /// take no room stays on its first.
    static int64_t LineAt(float position, float lineGap);
    /// A content position with 0.01 for an x of exactly 0 and -0.01 for a y of exactly 0, so
    /// the first layout after a scroll to the start still sees a move.
    static glm::vec2 AwayFromZero(glm::vec2 position);
    /// The size of a cell template (zero without one).
    static glm::vec2 CellSize(const engine::RectTransform* cell);
    /// The centre of the cell on that line (counted along the scroll axis) and that place
    /// across it, from the content's top-left corner; stride is the cell size plus the gap.
    static glm::vec2 CellPosition(glm::vec2 cellSize, glm::vec2 stride, int64_t line,
                                  int64_t across, bool vertical);
    /// Moves an item's centre to a point relative to the content's top-left corner.
    static void Place(const Item& item, glm::vec2 position);

    /// The last pooled item, else a new copy of cell under content (onCreate is told with the
    /// creation count). None when there is no cell template.
    Item Take(engine::RectTransform* cell, engine::RectTransform* content,
              const UILoopCallBack& onCreate);
    /// Appends the item to the pool and parks it.
    void Park(const Item& item);
    /// Activates the oldest waiting new item, if any.
    void ActivateNextDelayed();

    int createIndex() const { return m_createIndex; }
    size_t pooledCount() const { return m_poolItems.size(); }

private:
    Item CreateItem(engine::RectTransform* cell, engine::RectTransform* content,
                    const UILoopCallBack& onCreate);

    std::vector<Item> m_poolItems;
    std::vector<Item> m_delayShowItems;
    int m_createIndex = 0;
};
