#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/RectTransform.h"

/// Reports touches that go down (onDown) or up (onUp) outside a set of rectangles, to close
/// pop-ups on a touch elsewhere. Its own rectangle counts when its object has a graphic.
/// Instances of one group (group above 0, unless ignoreGroup) report only a touch outside
/// all of the group's enabled instances.
class ImageExternalEvent : public engine::Behaviour {
    ENGINE_COMPONENT(ImageExternalEvent)

public:
    using Action = engine::Delegate<void()>;

    Action onDown;
    Action onUp;
    std::vector<engine::Handle<engine::RectTransform>> invalidRects;
    int group = 0;
    bool ignoreGroup = false;

    bool useGroup() const { return group > 0 && !ignoreGroup; }
    /// Appends rect unless it is listed already.
    void AddInvalidRect(engine::RectTransform* rect);
    /// Whether a point (top-canvas units about the screen centre) lies outside every listed
    /// rectangle that is shown; rectangles that have gone are dropped.
    bool IsOutside(glm::vec2 point);
    /// The same over every enabled instance of the group.
    static bool IsOutsideGroup(int group, glm::vec2 point);
    /// The current client's enabled instances.
    static const std::vector<engine::Handle<ImageExternalEvent>>& eventListeners();

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    bool ShouldReport(glm::vec2 point);
};
