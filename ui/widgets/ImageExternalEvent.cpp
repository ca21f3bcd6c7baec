/*
 * Watches for touches each frame and calls onDown or onUp when one falls outside the rectangles
 * that count. Update takes the touch point from InputTool, and ShouldReport tests it against this
 * instance's own list or against those of its whole group. For the group test, OnEnable and
 * OnDisable keep a list of enabled instances per client, so a disabled instance no longer holds
 * back the others. Rectangles are held by handle and dropped during the test once their node has
 * gone.
 */
#include "ui/widgets/ImageExternalEvent.h"

#include <algorithm>

#include "engine/core/StateStore.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Graphic.h"

#include "ui/widgets/UnshrunkRect.h"
#include "util/InputTool.h"
#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(ImageExternalEvent, engine::Behaviour)

namespace {

// Each client has its own listeners.
struct ListenerState {
    std::vector<engine::Handle<ImageExternalEvent>> listeners;
};

std::vector<engine::Handle<ImageExternalEvent>>& Listeners() {
    // The state is looked up on each call, so the list is always that of the client current at
    // that moment; do not keep the reference across a change of client.
    return engine::StateStore::Current().Get<ListenerState>().listeners;
}

}  // namespace

const std::vector<engine::Handle<ImageExternalEvent>>& ImageExternalEvent::eventListeners() {
    return Listeners();
}

void ImageExternalEvent::Awake() {
    // An object without a graphic does not list its own rectangle, so a touch over it can still
    // count as outside.
    if (gameObject()->GetComponent<engine::Graphic>() != nullptr) {
        AddInvalidRect(engine::RectTransform::Of(gameObject()));
    }
}

void ImageExternalEvent::OnEnable() {
    Listeners().emplace_back(this);
}

void ImageExternalEvent::OnDisable() {
    auto& listeners = Listeners();
    std::erase_if(listeners, [this](const engine::Handle<ImageExternalEvent>& h) {
        // Handles whose instance has gone are removed along with this one, so they do not pile up.
        return h.Get() == this || h.Get() == nullptr;
    });
}

void ImageExternalEvent::AddInvalidRect(engine::RectTransform* rect) {
    if (rect == nullptr) {
        return;
    }
    const bool listed = std::any_of(invalidRects.begin(), invalidRects.end(),
                                    [rect](const auto& h) { return h.Get() == rect; });
    if (!listed) {
        invalidRects.emplace_back(rect);
    }
}

bool ImageExternalEvent::IsOutside(glm::vec2 point) {
    // Walking backwards keeps the indices still to be visited valid when an entry is erased. An
    // empty list makes every point outside.
    for (size_t i = invalidRects.size(); i-- > 0;) {
        engine::RectTransform* rect = invalidRects[i].Get();
        if (rect == nullptr || rect->gameObject()->isDestroying()) {
            invalidRects.erase(invalidRects.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A hidden rectangle is skipped but stays listed, so it counts again once it is shown.
        if (rect->gameObject()->activeInHierarchy() &&
            RectContains(ScreenTool::ToTopUguiCenterRect(rect), point)) {
            return false;
        }
    }
    return true;
}

bool ImageExternalEvent::IsOutsideGroup(int group, glm::vec2 point) {
    // A copy: nothing here changes the list, but an instance's rectangles may go.
    const auto listeners = Listeners();
    for (const engine::Handle<ImageExternalEvent>& handle : listeners) {
        ImageExternalEvent* listener = handle.Get();
        // With two pop-ups in group 1, a touch inside either one silences both. Only the group
        // number is compared, so an instance with ignoreGroup set still holds back the others with
        // its rectangles.
        if (listener != nullptr && listener->group == group && !listener->IsOutside(point)) {
            return false;
        }
    }
    return true;
}

bool ImageExternalEvent::ShouldReport(glm::vec2 point) {
    return useGroup() ? IsOutsideGroup(group, point) : IsOutside(point);
}

void ImageExternalEvent::Update() {
    glm::vec2 point;
    // The order matters: without a handler no touch is queried, and point has a value only after
    // the check has found a touch.
    if (onDown && InputTool::CheckAnyTouchDown(point) && ShouldReport(point)) {
        onDown();
    }
    if (onUp && InputTool::CheckAnyTouchUp(point) && ShouldReport(point)) {
        onUp();
    }
}

void ImageExternalEvent::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    if (reader.Has("invalidRects")) {
        // Going through AddInvalidRect adds to what is already listed and skips nulls and
        // duplicates, such as the object's own rectangle.
        for (engine::GameObject* go : reader.GetObjectList("invalidRects")) {
            AddInvalidRect(engine::RectTransform::Of(go));
        }
    }
    group = reader.GetInt("group", group);
    ignoreGroup = reader.GetBool("ignoreGroup", ignoreGroup);
}

void ImageExternalEvent::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    std::vector<const engine::GameObject*> rects;
    for (const auto& handle : invalidRects) {
        // Rectangles that have gone are left out of the saved list.
        if (const engine::RectTransform* rect = handle.Get()) {
            rects.push_back(rect->gameObject());
        }
    }
    writer.SetObjectList("invalidRects", rects);
    writer.SetInt("group", group);
    writer.SetBool("ignoreGroup", ignoreGroup);
}
