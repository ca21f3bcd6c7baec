#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/RectTransform.h"

#include "ui/UILoopItemPool.h"

namespace engine {
class GameObject;
class ScrollRect;
}  // namespace engine

/// A virtualised grid list on the content node of a scroll view: a list of any length is
/// shown with only the items of the visible lines plus one, and items that scroll out are
/// pooled and reused for those that scroll in. Scripts fill an item in onUpdate, which runs
/// only when an item newly enters the shown range (or for every shown item after UpdateAll).
/// Vertical lists fill rows left to right, rows top to bottom; horizontal lists fill columns
/// top to bottom, columns left to right. Positions are in the content's units, from its
/// top-left corner. Main thread only.
class UILoop : public engine::Behaviour {
    ENGINE_COMPONENT(UILoop)

public:
    enum class Direction { Horizontal = 0, Vertical = 1 };
    using UILoopCallBack = ::UILoopCallBack;

    static constexpr glm::vec2 InvalidPos = UILoopItemPool::InvalidPos;

    engine::Handle<engine::RectTransform> m_Cell;
    glm::vec2 m_CellGap{0.0f};
    /// Below 1 counts as 1.
    int m_row = 5;
    int m_column = 5;
    /// Every value other than Horizontal lays out vertically.
    Direction direction = Direction::Horizontal;
    bool autoCollider = true;
    UILoopCallBack onCreate;
    UILoopCallBack onUpdate;

    int ItemsCount() const { return m_ItemsCount; }
    /// Stores the count (a negative one as 0) and relays out every item.
    void SetItemsCount(int count);

    /// Scrolls so that the item's line is first in view (as far as the content allows); the
    /// layout follows on the next frame.
    void ScrollToGlobalIndex(int globalIndex);
    /// The shown item's global index, or -1 for an object that is not a shown item.
    int GetItemGlobalIndex(engine::GameObject* go) const;
    engine::GameObject* GetItemByLocalIndex(int localIndex) const;
    /// None for an index that is not shown.
    engine::GameObject* GetItemByGlobalIndex(int globalIndex) const;
    /// Pools every shown item, resizes the content and lays out again at once.
    void UpdateAll();

    /// Where the item of that global index is centred (below 0 counts as 0).
    glm::vec2 GetPosByGlobalIndex(int globalIndex) const;
    /// Items made so far (pooled ones included).
    int createdCount() const { return m_pool.createIndex(); }
    int shownCount() const { return static_cast<int>(m_showItems.size()); }

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
    void Update() override;

private:
    bool vertical() const { return direction != Direction::Horizontal; }
    glm::vec2 CellSize() const;
    glm::vec2 Stride() const;
    int LineCapacity() const;
    int PageLine() const;
    int64_t CurrentLineStart() const;
    void EnsureCreated();
    void ResetBound();
    void Step();
    void Layout();

    int m_ItemsCount = 0;
    int64_t m_lastLineStartIndex = -1;
    std::vector<UILoopItemPool::Item> m_showItems;
    int64_t m_showIndexStart = 0;
    UILoopItemPool m_pool;
    engine::Handle<engine::RectTransform> mRect;
    engine::Handle<engine::ScrollRect> m_scrollRect;
    bool m_created = false;
    // Counts layouts, so one that a callback started inside another ends the outer one.
    uint32_t m_layoutGeneration = 0;
};
