/*
 * Shows a long list with a small number of recycled cells. Each Update turns the content's
 * position into the first visible line; when that line changes, Layout parks cells that left the
 * range and takes others from the pool for the items that entered it. The shown cells stay
 * consecutive: entry i of m_showItems stands for item m_showIndexStart + i, and the lookups rely
 * on this. UpdateAll discards the shown set and rebuilds it. Callbacks may change the list during
 * a layout, which m_layoutGeneration detects.
 */
#include "ui/UILoop.h"

#include <algorithm>
#include <limits>

#include "engine/app/Trace.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/ScrollRect.h"

ENGINE_DEFINE_COMPONENT(UILoop, engine::Behaviour)

namespace {

// Content that is never shorter than one line less than the visible lines.
float ContentLength(int64_t lines, float stride, float gap) {
    // The last line has no gap after it: 5 lines at stride 110 with gap 10 give 540. The floor
    // covers zero lines, which would give a negative length.
    return std::max(0.0f, stride * static_cast<float>(lines) - gap);
}

}  // namespace

// Rebuilds even when the count is unchanged, so visible items get onUpdate again.
void UILoop::SetItemsCount(int count) {
    m_ItemsCount = std::max(0, count);
    UpdateAll();
}

glm::vec2 UILoop::CellSize() const {
    return UILoopItemPool::CellSize(m_Cell.Get());
}

glm::vec2 UILoop::Stride() const {
    return CellSize() + m_CellGap;
}

// Cells side by side in one line, across the scroll direction. At least 1, because it is used as a
// divisor.
int UILoop::LineCapacity() const {
    return std::max(1, vertical() ? m_column : m_row);
}

int UILoop::PageLine() const {
    return std::max(1, vertical() ? m_row : m_column);
}

int64_t UILoop::CurrentLineStart() const {
    const engine::RectTransform* content = mRect.Get();
    if (content == nullptr) {
        return 0;
    }
    const glm::vec2 p = content->anchoredPosition();
    const glm::vec2 stride = Stride();
    // The horizontal offset is negated because the content moves towards negative x as the list
    // scrolls forward.
    return vertical() ? UILoopItemPool::LineAt(p.y, stride.y)
                      : UILoopItemPool::LineAt(-p.x, stride.x);
}

glm::vec2 UILoop::GetPosByGlobalIndex(int globalIndex) const {
    const int64_t g = std::max(0, globalIndex);
    const int64_t capacity = LineCapacity();
    return UILoopItemPool::CellPosition(CellSize(), Stride(), g / capacity, g % capacity,
                                        vertical());
}

void UILoop::EnsureCreated() {
    if (m_created) {
        return;
    }
    // Set before the work, because ScrollToGlobalIndex below calls EnsureCreated again and would
    // otherwise recurse without end.
    m_created = true;
    mRect = UILoopItemPool::SetUpList(gameObject(), m_Cell.Get(), autoCollider);
    m_scrollRect = gameObject()->GetComponentInParent<engine::ScrollRect>();
    ResetBound();
    ScrollToGlobalIndex(0);
}

void UILoop::ResetBound() {
    engine::RectTransform* content = mRect.Get();
    if (content == nullptr) {
        return;
    }
    const int64_t capacity = LineCapacity();
    // Rounds up so a partly filled line counts: 10 items at 3 per line make (10 + 2) / 3 = 4
    // lines.
    const int64_t lines =
        std::max<int64_t>((m_ItemsCount + capacity - 1) / capacity, PageLine() - 1);
    const glm::vec2 stride = Stride();
    const auto across = static_cast<int64_t>(capacity);
    glm::vec2 size;
    if (vertical()) {
        size = {ContentLength(across, stride.x, m_CellGap.x),
                ContentLength(lines, stride.y, m_CellGap.y)};
    } else {
        size = {ContentLength(lines, stride.x, m_CellGap.x),
                ContentLength(across, stride.y, m_CellGap.y)};
    }
    content->SetSizeDelta(size);
}

void UILoop::Start() {
    EnsureCreated();
}

void UILoop::Update() {
    EnsureCreated();
    Step();
}

void UILoop::Step() {
    m_pool.ActivateNextDelayed();
    Layout();
}

void UILoop::Layout() {
    const int64_t lineStart = CurrentLineStart();
    // Scrolling within one line changes no cells. UpdateAll stores -1 to get past this test.
    if (lineStart == m_lastLineStartIndex) {
        return;
    }
    m_lastLineStartIndex = lineStart;
    const int64_t capacity = LineCapacity();
    const int64_t maxLine = std::max<int64_t>(0, (m_ItemsCount - 1) / capacity);
    const int64_t lineEnd = std::min(lineStart + PageLine(), maxLine);
    const int64_t start = lineStart * capacity;
    const int64_t end =
        std::min(capacity * (lineEnd + 1) - 1, static_cast<int64_t>(m_ItemsCount) - 1);
    // Reached for an empty list, where end is -1, or when scrolled past the last item; cells still
    // shown are left as they are.
    if (end - start + 1 <= 0) {
        return;
    }
    // A callback that calls UpdateAll raises the counter. This pass then stops, since m_showItems
    // has been rebuilt underneath it.
    const uint32_t generation = ++m_layoutGeneration;

    int64_t keepFirst = std::numeric_limits<int64_t>::max();
    int64_t keepLast = -1;
    // Goes backwards so that erasing an entry does not shift those still to be visited. Moving
    // from items 6–20 to 9–23 parks 6 to 8 and keeps 9 to 20.
    for (size_t i = m_showItems.size(); i-- > 0;) {
        const int64_t g = m_showIndexStart + static_cast<int64_t>(i);
        if (g < start || g > end) {
            m_pool.Park(m_showItems[i]);
            m_showItems.erase(m_showItems.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            keepFirst = std::min(keepFirst, g);
            keepLast = std::max(keepLast, g);
        }
    }
    // Changed only after the loop above, which needs the old start to number the entries.
    m_showIndexStart = start;

    if (engine::Trace::enabled()) {
        engine::Trace::Write("list_layout",
                             {{"list", gameObject()->name()}, {"first", start}, {"last", end}});
    }
    engine::RectTransform* cell = m_Cell.Get();
    for (int64_t g = start; g <= end; ++g) {
        const auto i = static_cast<size_t>(g - start);
        const glm::vec2 position = GetPosByGlobalIndex(static_cast<int>(g));
        // Entry i is the right cell here because items before the kept range have already been
        // inserted in front. Kept cells are placed again but get no onUpdate.
        if (g >= keepFirst && g <= keepLast) {
            UILoopItemPool::Place(m_showItems[i], position);
            continue;
        }
        const UILoopItemPool::Item item = m_pool.Take(cell, mRect.Get(), onCreate);
        if (generation != m_layoutGeneration) {
            return;
        }
        if (item.Get() == nullptr) {
            engine::Log::Warning("UILoop {}: no cell template to make items from",
                                 gameObject()->name());
            return;
        }
        UILoopItemPool::Place(item, position);
        // Items before the kept range go in at their own offset, later ones at the end, which
        // keeps the entries in item order.
        const size_t at = g < keepFirst ? std::min(i, m_showItems.size()) : m_showItems.size();
        m_showItems.insert(m_showItems.begin() + static_cast<std::ptrdiff_t>(at), item);
        // The cell is already placed and listed, so GetItemGlobalIndex finds it when called from
        // the callback.
        if (onUpdate) {
            const engine::RectTransform* rt = item.Get();
            onUpdate(static_cast<int>(g), rt != nullptr ? rt->gameObject() : nullptr);
            if (generation != m_layoutGeneration) {
                return;
            }
        }
    }
}

// Raising the generation first stops a layout that is waiting on a callback further up the stack.
// The content is resized before Step, and its scroll position is not set here.
void UILoop::UpdateAll() {
    EnsureCreated();
    ++m_layoutGeneration;
    m_lastLineStartIndex = -1;
    for (size_t i = m_showItems.size(); i-- > 0;) {
        m_pool.Park(m_showItems[i]);
    }
    m_showItems.clear();
    ResetBound();
    Step();
}

// Moves the content alone; cells follow at the next Step.
void UILoop::ScrollToGlobalIndex(int globalIndex) {
    EnsureCreated();
    engine::RectTransform* content = mRect.Get();
    if (content == nullptr) {
        return;
    }
    const glm::vec2 p = GetPosByGlobalIndex(globalIndex);
    const glm::vec2 cellSize = CellSize();
    glm::vec2 position = content->anchoredPosition();
    const engine::ScrollRect* scroll = m_scrollRect.Get();
    const engine::RectTransform* view =
        scroll != nullptr ? engine::RectTransform::Of(scroll->gameObject()) : nullptr;
    if (vertical()) {
        // Half a cell is added to get from p to the leading edge: p.y of -380 with height 100
        // gives 330.
        position.y = -(p.y + cellSize.y / 2);
        if (view != nullptr) {
            // The distance the content can travel: 1000 in a view of 400 stops at 600. Content
            // shorter than the view goes back to 0.
            const float e = content->size().y - view->size().y;
            if (e > 0 && position.y > e) {
                position.y = e;
            } else if (e < 0) {
                position.y = 0;
            }
        }
    } else {
        const float a = p.x - cellSize.x / 2;
        position.x = -a;
        if (view != nullptr) {
            const float e = content->size().x - view->size().x;
            if (e > 0 && a > e) {
                position.x = -e;
            } else if (e < 0) {
                position.x = 0;
            }
        }
    }
    content->SetAnchoredPosition(UILoopItemPool::AwayFromZero(position));
}

// Searches shown cells only, so a parked cell gives -1, as null does.
int UILoop::GetItemGlobalIndex(engine::GameObject* go) const {
    if (go == nullptr) {
        return -1;
    }
    for (size_t i = m_showItems.size(); i-- > 0;) {
        const engine::RectTransform* rt = m_showItems[i].Get();
        if (rt != nullptr && rt->gameObject() == go) {
            return static_cast<int>(m_showIndexStart + static_cast<int64_t>(i));
        }
    }
    return -1;
}

engine::GameObject* UILoop::GetItemByLocalIndex(int localIndex) const {
    if (localIndex < 0 || static_cast<size_t>(localIndex) >= m_showItems.size()) {
        return nullptr;
    }
    const engine::RectTransform* rt = m_showItems[static_cast<size_t>(localIndex)].Get();
    return rt != nullptr ? rt->gameObject() : nullptr;
}

engine::GameObject* UILoop::GetItemByGlobalIndex(int globalIndex) const {
    // Subtracts in 64 bits, and the range test protects the cast below. With the first shown item
    // at 6, item 9 is entry 3; items not shown give null.
    const int64_t local = static_cast<int64_t>(globalIndex) - m_showIndexStart;
    if (local < 0 || local > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    return GetItemByLocalIndex(static_cast<int>(local));
}

// Current values serve as defaults, so absent keys change nothing. The count is stored without a
// rebuild, unlike in SetItemsCount.
void UILoop::ReadFields(const engine::TemplateReader& reader) {
    if (reader.Has("m_Cell")) {
        m_Cell = reader.GetComponent<engine::RectTransform>("m_Cell");
    }
    m_CellGap = reader.GetVec2("m_CellGap", m_CellGap);
    m_row = reader.GetInt("m_row", m_row);
    m_column = reader.GetInt("m_column", m_column);
    direction = static_cast<Direction>(reader.GetInt("direction", static_cast<int>(direction)));
    autoCollider = reader.GetBool("autoCollider", autoCollider);
    m_ItemsCount = std::max(0, reader.GetInt("m_ItemsCount", m_ItemsCount));
}

void UILoop::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetComponent("m_Cell", m_Cell.Get());
    writer.SetVec2("m_CellGap", m_CellGap);
    writer.SetInt("m_row", m_row);
    writer.SetInt("m_column", m_column);
    writer.SetInt("direction", static_cast<int>(direction));
    writer.SetBool("autoCollider", autoCollider);
    writer.SetInt("m_ItemsCount", m_ItemsCount);
}
