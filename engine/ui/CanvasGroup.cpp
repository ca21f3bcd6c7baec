/*
 * Works out the combined effect of the groups over a node. The three static queries share
 * ForEachGroup, which climbs from the node through its parents and skips groups that are inactive,
 * disabled or being destroyed. Nothing is cached, so a changed setting shows in the next query.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"

namespace engine {
namespace {

// Calls visit(group) for every counting group from node upwards; visit returns false to
// stop early.
template <typename Visit>
void ForEachGroup(const Transform* node, Visit visit) {
    for (const Transform* t = node; t != nullptr; t = t->parent()) {
        bool last = false;
        for (const auto& c : t->gameObject()->components()) {
            auto* group = dynamic_cast<const CanvasGroup*>(c.get());
            if (group == nullptr || !group->isActiveAndEnabled() || group->isDestroying()) {
                continue;
            }
            if (!visit(*group)) {
                return;
            }
            // Only noted here and acted on after the loop, so the other groups on the same node
            // still count, whatever their component order.
            last = last || group->ignoreParentGroups();
        }
        if (last) {
            return;
        }
    }
}

}  // namespace

ENGINE_DEFINE_COMPONENT(CanvasGroup, Behaviour)

void CanvasGroup::SetAlpha(float alpha) {
    m_alpha = std::clamp(alpha, 0.0f, 1.0f);
}

float CanvasGroup::InheritedAlpha(const Transform* node) {
    float alpha = 1.0f;
    // Groups of 0.5 and 0.4 give 0.2; if the lower one, at 0.5, ignores its parents, the result is
    // 0.5.
    ForEachGroup(node, [&](const CanvasGroup& g) {
        alpha *= g.alpha();
        return true;
    });
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const Transform* node) {
    bool allowed = true;
    ForEachGroup(node, [&](const CanvasGroup& g) {
        // The first group that forbids ends the climb, so true remains only if every visited group
        // allows it.
        allowed = g.interactable();
        return allowed;
    });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const Transform* node) {
    bool allowed = true;
    ForEachGroup(node, [&](const CanvasGroup& g) {
        allowed = g.blocksRaycasts();
        return allowed;
    });
    return allowed;
}

void CanvasGroup::ReadFields(const TemplateReader& reader) {
    // Goes through the setter so that a stored value is clamped to 0..1 as well.
    SetAlpha(reader.GetFloat("alpha", m_alpha));
    m_interactable = reader.GetBool("interactable", m_interactable);
    m_blocksRaycasts = reader.GetBool("blocksRaycasts", m_blocksRaycasts);
    m_ignoreParentGroups = reader.GetBool("ignoreParentGroups", m_ignoreParentGroups);
}

void CanvasGroup::WriteFields(TemplateWriter& writer) const {
    writer.SetFloat("alpha", m_alpha);
    writer.SetBool("interactable", m_interactable);
    writer.SetBool("blocksRaycasts", m_blocksRaycasts);
    writer.SetBool("ignoreParentGroups", m_ignoreParentGroups);
}

}  // namespace engine
