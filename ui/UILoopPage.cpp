/*
 * Lays out a paged grid from recycled items and settles the scroll position on whole pages. Each
 * Update activates one waiting item, works out the first visible line and, if that changed, parks
 * the items that left and fills the cells that came in; while no drag is on, Glide then moves the
 * content towards a page. Drag events are passed on to the scroll view, while their deltas are
 * summed for Glide's choice of page. m_showItems and m_showItemIndexs run in parallel and must
 * change together, and m_layoutGeneration tells a running layout that a callback has started
 * another.
 */
#include "ui/UILoopPage.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Trace.h"
#include "engine/core/SmoothDamp.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/ScrollRect.h"

ENGINE_DEFINE_COMPONENT(UILoopPage, engine::Behaviour)

int UILoopPage::Rows() const {
    // At least 1, here and in Columns, which keeps the divisions in CellOf and GlobalOf away from
    // zero.
    return std::max(1, m_row);
}

int UILoopPage::Columns() const {
    return std::max(1, m_column);
}

int UILoopPage::PageLine() const {
    // Lines are counted along the scroll axis. A page of 3 rows and 4 columns has 3 lines when
    // vertical and 4 when horizontal.
    return vertical() ? Rows() : Columns();
}

glm::vec2 UILoopPage::CellSize() const {
    return UILoopItemPool::CellSize(m_cell.Get());
}

glm::vec2 UILoopPage::Stride() const {
    return CellSize() + m_cellGap;
}

glm::vec2 UILoopPage::pageSize() const {
    const glm::vec2 stride = Stride();
    // The gap after the last cell is taken off again: 3 columns of width 100 with a gap of 10 give
    // 330 - 10 = 320.
    return {stride.x * static_cast<float>(Columns()) - m_cellGap.x,
            stride.y * static_cast<float>(Rows()) - m_cellGap.y};
}

float UILoopPage::PageGap() const {
    const glm::vec2 size = pageSize();
    // Adding the gap back gives the distance between the starts of neighbouring pages, 330 for a
    // page 320 wide. It equals PageLine strides, so lines stay evenly spaced across page borders.
    return vertical() ? size.y + m_cellGap.y : size.x + m_cellGap.x;
}

float UILoopPage::StartPosition() const {
    const engine::RectTransform* content = mRect.Get();
    if (content == nullptr) {
        return 0.0f;
    }
    const glm::vec2 p = content->anchoredPosition();
    // Scrolling forward moves the content up (y grows) or left (x falls), so x is negated to make
    // both directions count upwards from 0.
    return vertical() ? p.y : -p.x;
}

int64_t UILoopPage::ItemCount() const {
    // Widened before the multiplication, so large row, column and page counts do not overflow an
    // int.
    return static_cast<int64_t>(Rows()) * Columns() * m_pageCount;
}

int UILoopPage::currentPageIndex() const {
    const float gap = PageGap();
    if (!(gap > 0.0f)) {
        return 0;
    }
    // With a gap of 330, position 200 gives 0.61 and so page 1. The clamp is done on the double,
    // so the cast stays in range however far the content was dragged.
    const double page = std::nearbyint(static_cast<double>(StartPosition()) / gap);
    return static_cast<int>(std::clamp(page, 0.0, static_cast<double>(m_pageCount - 1)));
}

UILoopPage::Cell UILoopPage::CellOf(int64_t g) const {
    const int64_t rows = Rows();
    const int64_t columns = Columns();
    const int64_t page = g / (rows * columns);
    const int64_t rest = g % (rows * columns);
    if (vertical()) {
        return {rest / columns + rows * page, rest % columns};
    }
    return {rest % columns + columns * page, rest / columns};
}

int64_t UILoopPage::GlobalOf(Cell cell) const {
    const int64_t rows = Rows();
    const int64_t columns = Columns();
    const int64_t page = cell.line / PageLine();
    const int64_t m = cell.line % PageLine();
    if (vertical()) {
        return cell.across + columns * (m + rows * page);
    }
    return m + columns * (cell.across + rows * page);
}

glm::vec2 UILoopPage::GetPosByGlobalIndex(int globalIndex) const {
    const Cell cell = CellOf(std::max(0, globalIndex));
    return UILoopItemPool::CellPosition(CellSize(), Stride(), cell.line, cell.across, vertical());
}

// Runs its body once, from whichever of Start, Update, ScrollToPage or UpdateAll comes first, so
// scripts may use the list before Start.
void UILoopPage::EnsureCreated() {
    if (m_created) {
        return;
    }
    // Set before the work, because ScrollToPage below calls EnsureCreated again and would
    // otherwise recurse without end.
    m_created = true;
    mRect = UILoopItemPool::SetUpList(gameObject(), m_cell.Get(), m_autoCollider);
    engine::ScrollRect* scroll = gameObject()->GetComponentInParent<engine::ScrollRect>();
    m_scrollRect = scroll;
    if (scroll != nullptr) {
        // Leaves settling to Glide: inertia or a movement limit in the scroll view would move the
        // content at the same time. The axes are set only here, so m_direction must be chosen
        // before the list is created.
        scroll->SetMovementType(engine::ScrollRect::MovementType::Unrestricted);
        scroll->SetInertia(false);
        scroll->SetHorizontal(!vertical());
        scroll->SetVertical(vertical());
    }
    ResetBound();
    ScrollToPage(0);
}

void UILoopPage::ResetBound() {
    engine::RectTransform* content = mRect.Get();
    if (content == nullptr) {
        return;
    }
    const glm::vec2 page = pageSize();
    const auto pages = static_cast<float>(m_pageCount);
    // Gaps lie only between pages: 3 pages of 320 with a gap of 10 take 960 + 20 = 980.
    const glm::vec2 total = vertical()
                                ? glm::vec2(page.x, page.y * pages + m_cellGap.y * (pages - 1))
                                : glm::vec2(page.x * pages + m_cellGap.x * (pages - 1), page.y);
    content->SetSizeDelta(glm::max(total, glm::vec2(0.0f)));
    engine::ScrollRect* scroll = m_scrollRect.Get();
    if (m_autoScrollRectSize && scroll != nullptr) {
        engine::RectTransform* view = engine::RectTransform::Ensure(scroll->gameObject());
        view->SetSizeWithCurrentAnchors(engine::RectAxis::Horizontal, std::max(0.0f, page.x));
        view->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, std::max(0.0f, page.y));
    }
}

void UILoopPage::SetPageCount(int count) {
    // At least one page, since m_pageCount - 1 is the upper bound of several clamps and must not
    // fall below 0.
    m_pageCount = std::max(1, count);
    UpdateAll();
}

// Moves only the content, and only along the scroll axis; the items follow in the next Step. The
// 0.01 that AwayFromZero may add lies within Glide's tolerance, so it starts no glide.
void UILoopPage::ScrollToPage(int pageIndex) {
    EnsureCreated();
    engine::RectTransform* content = mRect.Get();
    if (content == nullptr) {
        return;
    }
    const int page = std::clamp(pageIndex, 0, m_pageCount - 1);
    glm::vec2 position = content->anchoredPosition();
    const float offset = PageGap() * static_cast<float>(page);
    if (vertical()) {
        position.y = offset;
    } else {
        position.x = -offset;
    }
    content->SetAnchoredPosition(UILoopItemPool::AwayFromZero(position));
}

void UILoopPage::ScrollToGlobalIndex(int globalIndex) {
    ScrollToPage(std::max(globalIndex, 0) / (Rows() * Columns()));
}

void UILoopPage::Start() {
    EnsureCreated();
}

void UILoopPage::Update() {
    EnsureCreated();
    Step();
}

// Activation comes before Layout, so an item made in this step stays inactive until a later one.
// Glide comes last, so its movement is laid out by the next step.
void UILoopPage::Step() {
    m_pool.ActivateNextDelayed();
    Layout();
    if (!m_isDragging) {
        Glide();
    }
}

void UILoopPage::Layout() {
    const glm::vec2 stride = Stride();
    const int64_t start = UILoopItemPool::LineAt(StartPosition(), vertical() ? stride.y : stride.x);
    // LineAt is never negative, so a stored -1 always forces a layout. Otherwise nothing is done
    // until the first line changes.
    if (start == m_lastStartLineIndex) {
        return;
    }
    m_lastStartLineIndex = start;
    // Inclusive, hence one line more than a page holds: between two lines, both the first and the
    // last are partly in view.
    const int64_t end = start + PageLine();
    const uint32_t generation = ++m_layoutGeneration;
    // Parking comes before filling, so the items that left can be reused for the new cells. Going
    // backwards keeps an erase from shifting entries not yet visited.
    for (size_t i = m_showItems.size(); i-- > 0;) {
        const int64_t line = CellOf(m_showItemIndexs[i]).line;
        if (line < start || line > end) {
            m_pool.Park(m_showItems[i]);
            m_showItems.erase(m_showItems.begin() + static_cast<std::ptrdiff_t>(i));
            m_showItemIndexs.erase(m_showItemIndexs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (vertical()) {
        for (int64_t line = start; line <= end; ++line) {
            for (int64_t across = 0; across < Columns(); ++across) {
                if (GlobalOf({line, across}) >= ItemCount()) {
                    break;
                }
                if (!ShowCell({line, across}, generation)) {
                    return;
                }
            }
        }
        return;
    }
    // Here the rows are the outer loop. Along a row the index rises with the line, so the first
    // one past the end finishes that row only, and the next row may still have cells to fill.
    for (int64_t across = 0; across < Rows(); ++across) {
        for (int64_t line = start; line <= end; ++line) {
            if (GlobalOf({line, across}) >= ItemCount()) {
                break;
            }
            if (!ShowCell({line, across}, generation)) {
                return;
            }
        }
    }
}

bool UILoopPage::ShowCell(Cell cell, uint32_t generation) {
    const auto g = static_cast<int>(GlobalOf(cell));
    const glm::vec2 position = GetPosByGlobalIndex(g);
    const auto shown = std::find(m_showItemIndexs.begin(), m_showItemIndexs.end(), g);
    // An item already shown is only put back in its place, without another onUpdate.
    if (shown != m_showItemIndexs.end()) {
        UILoopItemPool::Place(m_showItems[static_cast<size_t>(shown - m_showItemIndexs.begin())],
                              position);
        return true;
    }
    const UILoopItemPool::Item item = m_pool.Take(m_cell.Get(), mRect.Get(), onCreate);
    // onCreate may have called UpdateAll, whose own layout has then filled the cells; going on
    // here could show the same index twice.
    if (generation != m_layoutGeneration) {
        return false;
    }
    if (item.Get() == nullptr) {
        engine::Log::Warning("UILoopPage {}: no cell template to make items from",
                             gameObject()->name());
        // Ends the whole layout after one warning. The start line is already stored, so the
        // warning does not return on every frame.
        return false;
    }
    UILoopItemPool::Place(item, position);
    // Both lists are extended before onUpdate runs, so the callback can already look the item up
    // by object or by index.
    m_showItems.push_back(item);
    m_showItemIndexs.push_back(g);
    if (onUpdate) {
        const engine::RectTransform* rt = item.Get();
        onUpdate(g, rt != nullptr ? rt->gameObject() : nullptr);
    }
    return generation == m_layoutGeneration;
}

void UILoopPage::Glide() {
    engine::RectTransform* content = mRect.Get();
    const float gap = PageGap();
    if (content == nullptr || !(gap > 0.0f)) {
        return;
    }
    int page = currentPageIndex();
    glm::vec2 position = content->anchoredPosition();
    // A reference into the local copy: changes to v reach the content only through
    // SetAnchoredPosition at the end.
    float& v = vertical() ? position.y : position.x;
    auto targetOf = [&](int p) {
        return vertical() ? gap * static_cast<float>(p) : -gap * static_cast<float>(p);
    };
    float target = targetOf(page);
    // At rest. m_gliding is cleared here, so the trace is written once per glide and not on every
    // idle frame.
    if (std::abs(v - target) <= 0.01f) {
        if (m_gliding && engine::Trace::enabled()) {
            engine::Trace::Write("list_page", {{"list", gameObject()->name()}, {"page", page}});
        }
        m_gliding = false;
        return;
    }
    m_gliding = true;
    // Turns the page early when the content's offset and the drag agree in direction. With a gap
    // of 330 and a threshold of 0.2, a vertical drag to 80 is nearest to page 0 but more than 66
    // away, so page 1 becomes the target. Past the halfway point page 1 is the nearest; the
    // content is then on its near side, so the same drag does not turn another page.
    if (std::abs(v - target) > gap * m_dragThreshold) {
        if (vertical()) {
            if (v < target && m_lastDragTotal.y < 0) {
                --page;
            } else if (v > target && m_lastDragTotal.y > 0) {
                ++page;
            }
        } else {
            if (v > target && m_lastDragTotal.x > 0) {
                --page;
            } else if (v < target && m_lastDragTotal.x < 0) {
                ++page;
            }
        }
        page = std::clamp(page, 0, m_pageCount - 1);
        target = targetOf(page);
    }
    // m_velocity carries the speed from one frame to the next. Unscaled time keeps the glide
    // running when the game's time scale is 0.
    v = engine::SmoothDamp(v, target, m_velocity, kGlideTime, engine::Time::unscaledDeltaTime());
    content->SetAnchoredPosition(position);
}

// Needed after a change to the cell, gap, rows or columns, as the content size is worked out only
// here and on creation. Parking from last to first leaves the first shown item on top of the pool,
// so Take hands it out first.
void UILoopPage::UpdateAll() {
    EnsureCreated();
    ++m_layoutGeneration;
    m_velocity = 0.0f;
    m_lastStartLineIndex = -1;
    for (size_t i = m_showItems.size(); i-- > 0;) {
        m_pool.Park(m_showItems[i]);
    }
    m_showItems.clear();
    m_showItemIndexs.clear();
    ResetBound();
    Step();
}

int UILoopPage::GetItemGlobalIndex(engine::GameObject* go) const {
    if (go == nullptr) {
        return -1;
    }
    for (size_t i = m_showItems.size(); i-- > 0;) {
        const engine::RectTransform* rt = m_showItems[i].Get();
        if (rt != nullptr && rt->gameObject() == go) {
            return m_showItemIndexs[i];
        }
    }
    return -1;
}

engine::GameObject* UILoopPage::GetItemByGlobalIndex(int globalIndex) const {
    const auto found = std::find(m_showItemIndexs.begin(), m_showItemIndexs.end(), globalIndex);
    if (found == m_showItemIndexs.end()) {
        return nullptr;
    }
    // A script may have destroyed the item while its index is still listed, so a shown index can
    // also give null.
    const engine::RectTransform* rt =
        m_showItems[static_cast<size_t>(found - m_showItemIndexs.begin())].Get();
    return rt != nullptr ? rt->gameObject() : nullptr;
}

// The scroll view may be gone (destroyed with its window while the list lives on): the list
// then keeps its own drag state and passes nothing on.
void UILoopPage::OnInitializePotentialDrag(engine::PointerEventData& eventData) {
    if (engine::ScrollRect* scroll = m_scrollRect.Get()) {
        scroll->OnInitializePotentialDrag(eventData);
    }
}

void UILoopPage::OnBeginDrag(engine::PointerEventData& eventData) {
    m_isDragging = true;
    // Assigned, not added, so the previous drag has no say in the next page turn.
    m_lastDragTotal = eventData.delta;
    if (engine::ScrollRect* scroll = m_scrollRect.Get()) {
        scroll->OnBeginDrag(eventData);
    }
}

void UILoopPage::OnDrag(engine::PointerEventData& eventData) {
    m_lastDragTotal += eventData.delta;
    if (engine::ScrollRect* scroll = m_scrollRect.Get()) {
        // Elastic only during this call, so that dragging past the ends meets resistance. Left on,
        // it would let the scroll view pull the content back while Glide moves it.
        scroll->SetMovementType(engine::ScrollRect::MovementType::Elastic);
        scroll->OnDrag(eventData);
        scroll->SetMovementType(engine::ScrollRect::MovementType::Unrestricted);
    }
}

void UILoopPage::OnEndDrag(engine::PointerEventData& eventData) {
    // From the next Step on, Glide takes over, using the total that includes this last delta.
    m_isDragging = false;
    m_lastDragTotal += eventData.delta;
    if (engine::ScrollRect* scroll = m_scrollRect.Get()) {
        scroll->OnEndDrag(eventData);
    }
}

void UILoopPage::ReadFields(const engine::TemplateReader& reader) {
    // A key that is absent leaves its field as it was; the other reads get the same effect by
    // passing the current value as the default.
    if (reader.Has("m_cell")) {
        m_cell = reader.GetComponent<engine::RectTransform>("m_cell");
    }
    m_cellGap = reader.GetVec2("m_cellGap", m_cellGap);
    m_row = reader.GetInt("m_row", m_row);
    m_column = reader.GetInt("m_column", m_column);
    m_direction =
        static_cast<Direction>(reader.GetInt("m_direction", static_cast<int>(m_direction)));
    m_autoCollider = reader.GetBool("m_autoCollider", m_autoCollider);
    m_autoScrollRectSize = reader.GetBool("m_autoScrollRectSize", m_autoScrollRectSize);
    m_dragThreshold = reader.GetFloat("m_dragThreshold", m_dragThreshold);
    // Stored without a new layout, so on a list already created the content size follows only with
    // the next UpdateAll.
    m_pageCount = std::max(1, reader.GetInt("m_pageCount", m_pageCount));
}

// The keys must match those in ReadFields, or a saved field would not be read back.
void UILoopPage::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetComponent("m_cell", m_cell.Get());
    writer.SetVec2("m_cellGap", m_cellGap);
    writer.SetInt("m_row", m_row);
    writer.SetInt("m_column", m_column);
    writer.SetInt("m_direction", static_cast<int>(m_direction));
    writer.SetBool("m_autoCollider", m_autoCollider);
    writer.SetBool("m_autoScrollRectSize", m_autoScrollRectSize);
    writer.SetFloat("m_dragThreshold", m_dragThreshold);
    writer.SetInt("m_pageCount", m_pageCount);
}
