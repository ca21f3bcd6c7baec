/*
 * Supplies and recycles the item objects of the scrolling lists and holds the position arithmetic
 * they share. Take hands out the most recently parked item that still exists and copies the cell
 * template only when the pool runs dry; Park puts an item back. A fresh copy also joins a waiting
 * list that ActivateNextDelayed shortens, so the owning list has to keep calling it or new copies
 * stay inactive.
 */
#include "ui/UILoopItemPool.h"

#include <cmath>
#include <limits>

#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/ui/Image.h"

engine::RectTransform* UILoopItemPool::SetUpList(engine::GameObject* content,
                                                 engine::RectTransform* cell, bool autoCollider) {
    if (cell != nullptr && cell->gameObject()->activeSelf()) {
        cell->gameObject()->SetActive(false);
    }
    engine::RectTransform* rect = engine::RectTransform::Ensure(content);
    // With anchors and pivot all on the top-left corner, position (0, 0) lays the content's corner
    // on its parent's corner, and anything below that corner has a negative y.
    rect->SetAnchors({0.0f, 1.0f}, {0.0f, 1.0f});
    rect->SetPivot({0.0f, 1.0f});
    rect->SetAnchoredPosition({0.0f, 0.0f});
    if (autoCollider && content->GetComponent<engine::Image>() == nullptr) {
        content->AddComponent<engine::Image>()->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
    }
    return rect;
}

int64_t UILoopItemPool::LineAt(float position, float lineGap) {
    if (!(lineGap > 0.0f) || !(position > 0.0f)) {
        return 0;
    }
    const double line = std::floor(static_cast<double>(position) / lineGap);
    constexpr auto kLast = static_cast<double>(std::numeric_limits<int32_t>::max());
    // Limited while still a double, because casting an infinite or oversized value to an integer
    // is undefined.
    return line >= kLast ? std::numeric_limits<int32_t>::max() : static_cast<int64_t>(line);
}

glm::vec2 UILoopItemPool::AwayFromZero(glm::vec2 position) {
    if (position.x == 0.0f) {
        position.x = 0.01f;
    }
    if (position.y == 0.0f) {
        position.y = -0.01f;
    }
    return position;
}

glm::vec2 UILoopItemPool::CellSize(const engine::RectTransform* cell) {
    return cell != nullptr ? cell->size() : glm::vec2(0.0f);
}

glm::vec2 UILoopItemPool::CellPosition(glm::vec2 cellSize, glm::vec2 stride, int64_t line,
                                       int64_t across, bool vertical) {
    const auto along = static_cast<float>(line);
    const auto place = static_cast<float>(across);
    if (vertical) {
        return {cellSize.x / 2 + stride.x * place, -(cellSize.y / 2 + stride.y * along)};
    }
    return {cellSize.x / 2 + stride.x * along, -(cellSize.y / 2 + stride.y * place)};
}

void UILoopItemPool::Place(const Item& item, glm::vec2 position) {
    if (engine::RectTransform* rt = item.Get()) {
        rt->SetAnchoredPosition(position);
    }
}

UILoopItemPool::Item UILoopItemPool::Take(engine::RectTransform* cell,
                                          engine::RectTransform* content,
                                          const UILoopCallBack& onCreate) {
    while (!m_poolItems.empty()) {
        Item item = m_poolItems.back();
        m_poolItems.pop_back();
        // A handle whose object is gone has already been popped, so it is dropped for good and the
        // search goes on.
        if (item.Get() != nullptr) {
            return item;
        }
    }
    return CreateItem(cell, content, onCreate);
}

UILoopItemPool::Item UILoopItemPool::CreateItem(engine::RectTransform* cell,
                                                engine::RectTransform* content,
                                                const UILoopCallBack& onCreate) {
    if (cell == nullptr || content == nullptr) {
        return {};
    }
    // The copy is inactive, as the template is, until its turn in the delayed list.
    engine::GameObject* go = engine::Instantiate(*cell->gameObject(), content->transform());
    engine::RectTransform* rt = engine::RectTransform::Ensure(go);
    rt->SetAnchors({0.0f, 1.0f}, {0.0f, 1.0f});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetAnchoredPosition3D({0.0f, 0.0f, 0.0f});
    Item item(rt);
    m_delayShowItems.push_back(item);
    // The item is queued and the counter advanced before the script runs, so a callback that
    // causes more items to be made gets fresh indexes for them.
    const int index = m_createIndex++;
    if (onCreate) {
        onCreate(index, go);
    }
    return item;
}

void UILoopItemPool::Park(const Item& item) {
    // Duplicates are not checked: an item parked twice would be handed out twice, so the caller
    // must drop it from its shown items.
    m_poolItems.push_back(item);
    Place(item, InvalidPos);
}

void UILoopItemPool::ActivateNextDelayed() {
    while (!m_delayShowItems.empty()) {
        const Item item = m_delayShowItems.front();
        m_delayShowItems.erase(m_delayShowItems.begin());
        if (engine::RectTransform* rt = item.Get()) {
            rt->gameObject()->SetActive(true);
            // Only a live item uses up the call; destroyed ones are skipped within the same call.
            return;
        }
    }
}
