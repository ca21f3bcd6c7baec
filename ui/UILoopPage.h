#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/RectTransform.h"

#include "ui/UILoopItemPool.h"

namespace engine {
class GameObject;
class ScrollRect;
}  // namespace engine

/// The paged recycling list: pages of m_row × m_column cells side by side along the scroll
/// axis (every page full), only the items of the visible lines plus one made, and after a
/// drag the content glides to a whole page. A drag of more than m_dragThreshold of a page in
/// one direction turns the page even when the nearest page is still the current one. It sits
/// on the content node of a scroll view and takes over that view's drags. Inside a page,
/// cells run row by row. Main thread only.
class UILoopPage : public engine::Behaviour,
                   public engine::IInitializePotentialDragHandler,
                   public engine::IBeginDragHandler,
                   public engine::IDragHandler,
                   public engine::IEndDragHandler {
    ENGINE_COMPONENT(UILoopPage)

public:
    enum class Direction { Horizontal = 0, Vertical = 1 };
    using UILoopCallBack = ::UILoopCallBack;

    static constexpr glm::vec2 InvalidPos = UILoopItemPool::InvalidPos;
    /// Seconds the glide to a page takes, roughly.
    static constexpr float kGlideTime = 0.1f;

    engine::Handle<engine::RectTransform> m_cell;
    glm::vec2 m_cellGap{0.0f};
    /// Below 1 counts as 1.
    int m_row = 5;
    int m_column = 5;
    Direction m_direction = Direction::Horizontal;
    bool m_autoCollider = true;
    bool m_autoScrollRectSize = true;
    float m_dragThreshold = 0.2f;
    UILoopCallBack onCreate;
    UILoopCallBack onUpdate;

    int pageCount() const { return m_pageCount; }
    /// Stores at least 1 and relays out every item.
    void SetPageCount(int count);
    /// The page nearest to the scroll position (halves to the even page).
    int currentPageIndex() const;

    void ScrollToPage(int pageIndex);
    void ScrollToGlobalIndex(int globalIndex);
    /// The shown item's global index, or -1.
    int GetItemGlobalIndex(engine::GameObject* go) const;
    /// None for an index that is not shown.
    engine::GameObject* GetItemByGlobalIndex(int globalIndex) const;
    void UpdateAll();

    glm::vec2 GetPosByGlobalIndex(int globalIndex) const;
    glm::vec2 pageSize() const;
    int createdCount() const { return m_pool.createIndex(); }
    int shownCount() const { return static_cast<int>(m_showItems.size()); }

    void OnInitializePotentialDrag(engine::PointerEventData& eventData) override;
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override;
    void Update() override;

private:
    struct Cell {
        int64_t line = 0;
        int64_t across = 0;
    };

    bool vertical() const { return m_direction != Direction::Horizontal; }
    int Rows() const;
    int Columns() const;
    int PageLine() const;
    glm::vec2 CellSize() const;
    glm::vec2 Stride() const;
    float PageGap() const;
    float StartPosition() const;
    int64_t ItemCount() const;
    Cell CellOf(int64_t globalIndex) const;
    int64_t GlobalOf(Cell cell) const;
    void EnsureCreated();
    void ResetBound();
    void Step();
    void Layout();
    /// False when a callback relaid the list out meanwhile.
    bool ShowCell(Cell cell, uint32_t generation);
    void Glide();

    int m_pageCount = 1;
    std::vector<UILoopItemPool::Item> m_showItems;
    std::vector<int> m_showItemIndexs;
    UILoopItemPool m_pool;
    engine::Handle<engine::RectTransform> mRect;
    int64_t m_lastStartLineIndex = -1;
    engine::Handle<engine::ScrollRect> m_scrollRect;
    bool m_isDragging = false;
    float m_velocity = 0.0f;
    glm::vec2 m_lastDragTotal{0.0f};
    bool m_created = false;
    bool m_gliding = false;  // moving towards a page, reported once it rests there
    uint32_t m_layoutGeneration = 0;
};
