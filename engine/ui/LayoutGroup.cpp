/*
 * Gives layout groups their shared parts: choosing children, keeping totals per axis, turning
 * alignment into offsets, and noticing when children change. In a rebuild,
 * CalculateLayoutInputHorizontal fills the child list first; derived groups then store totals with
 * SetLayoutInputForAxis and place children with GetStartOffset and SetChildAlongAxis. Outside
 * rebuilds, OnEnable and OnDisable keep a list of enabled groups, which CheckChildrenOfAll walks
 * to compare each group's children with its last snapshot.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>

#include "engine/core/StateStore.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/LayoutRebuilder.h"

namespace engine {
namespace {

// The client's enabled layout groups, in enabling order.
struct LayoutGroupList {
    std::vector<ObjectId> ids;
};

// Returns a reference into the current StateStore, so adding and erasing act on the stored list
// itself.
std::vector<ObjectId>& EnabledLayoutGroups() {
    return StateStore::Current().Get<LayoutGroupList>().ids;
}

bool IgnoresLayout(const GameObject& go) {
    for (const auto& c : go.components()) {
        const auto* ignorer = dynamic_cast<const ILayoutIgnorer*>(c.get());
        // A disabled ignorer has no say; one enabled ignorer that answers true is enough.
        if (ignorer != nullptr && c->isActiveAndEnabled() && ignorer->ignoreLayout()) {
            return true;
        }
    }
    return false;
}

}  // namespace

ENGINE_DEFINE_ABSTRACT_COMPONENT(LayoutGroup, Behaviour)

void LayoutGroup::SetPadding(const RectOffset& padding) {
    if (!(padding == m_padding)) {
        m_padding = padding;
        SetDirty();
    }
}

void LayoutGroup::SetChildAlignment(TextAnchor alignment) {
    if (alignment != m_childAlignment) {
        m_childAlignment = alignment;
        SetDirty();
    }
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
    // Rebuilt from scratch here and not in a vertical pass, so the horizontal calculation must run
    // before rectChildren() is used for either axis.
    m_rectChildren.clear();
    for (Transform* child : transform()->children()) {
        RectTransform* rt = RectTransform::Of(child);
        if (rt != nullptr && child->gameObject()->activeInHierarchy() &&
            !child->gameObject()->isDestroying() && !IgnoresLayout(*child->gameObject())) {
            m_rectChildren.push_back(rt);
        }
    }
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible,
                                        int axis) {
    // Axis 0 is horizontal and 1 vertical, matching x and y of the vectors; other values are out
    // of range.
    m_totalMin[axis] = totalMin;
    m_totalPreferred[axis] = totalPreferred;
    m_totalFlexible[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    const int a = static_cast<int>(m_childAlignment);
    // TextAnchor counts row by row, three columns each: MiddleRight is 5, so 5 % 3 = 2 gives 1.0
    // across and 5 / 3 = 1 gives 0.5 down.
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required =
        requiredSpaceWithoutPadding + (axis == 0 ? m_padding.horizontal() : m_padding.vertical());
    const float available = rectTransform()->size()[axis];
    // Example: width 200, left padding 10, right 20 and content 100 leave 70 over; centred, the
    // content starts at 10 + 35 = 45. Content too large makes the surplus negative, so centred
    // content spills over both sides.
    const float surplus = available - required;
    return (axis == 0 ? m_padding.left : m_padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) const {
    if (child == nullptr) {
        return;
    }
    SetChildAlongAxis(child, axis, pos, child->sizeDelta()[axis]);
}

void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const {
    if (child == nullptr) {
        return;
    }
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? RectEdge::Left : RectEdge::Top, pos, size);
}

void LayoutGroup::SetDirty() {
    if (isActiveAndEnabled()) {
        LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    }
}

// Records sibling order, identity and own active flag, so adding, removing, reordering or toggling
// a child changes the result. A change to ignoreLayout does not show here; LayoutElement marks the
// layout for that itself.
std::vector<std::pair<ObjectId, bool>> LayoutGroup::ChildSignature() const {
    std::vector<std::pair<ObjectId, bool>> out;
    for (Transform* child : transform()->children()) {
        out.emplace_back(child->gameObject()->instanceId(), child->gameObject()->activeSelf());
    }
    return out;
}

void LayoutGroup::CheckChildrenOfAll() {
    // A copy, so groups enabled or disabled during the loop cannot invalidate the iteration.
    const std::vector<ObjectId> ids = EnabledLayoutGroups();
    for (ObjectId id : ids) {
        auto* group = dynamic_cast<LayoutGroup*>(ObjectDB::Find(id));
        if (group == nullptr || !group->isActiveAndEnabled()) {
            continue;
        }
        auto signature = group->ChildSignature();
        if (signature != group->m_lastChildren) {
            // The new snapshot is stored along with the mark, so one change marks the group once
            // and not on each later check.
            group->m_lastChildren = std::move(signature);
            group->SetDirty();
        }
    }
}

void LayoutGroup::OnEnable() {
    EnabledLayoutGroups().push_back(instanceId());
    // Taken now so that the next check does not report the same children as a change; SetDirty
    // below covers whatever changed while disabled.
    m_lastChildren = ChildSignature();
    SetDirty();
}

void LayoutGroup::OnDisable() {
    // Stops later checks from visiting this group. The rebuild is then requested directly, because
    // SetDirty acts only while the group is active and enabled.
    std::erase(EnabledLayoutGroups(), instanceId());
    // The layout that held this group loses its sizes.
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void LayoutGroup::ReadFields(const TemplateReader& reader) {
    const glm::vec4 p = reader.GetVec4(
        "padding", {m_padding.left, m_padding.right, m_padding.top, m_padding.bottom});
    // The vector's order is left, right, top, bottom, and WriteFields must keep to it.
    m_padding = {p.x, p.y, p.z, p.w};
    const int alignment = reader.GetInt("childAlignment", static_cast<int>(m_childAlignment));
    // Values outside the nine anchors keep the current alignment, so GetAlignmentOnAxis stays
    // within 0 to 1.
    if (alignment >= 0 && alignment <= 8) {
        m_childAlignment = static_cast<TextAnchor>(alignment);
    }
}

void LayoutGroup::WriteFields(TemplateWriter& writer) const {
    writer.SetVec4("padding", {m_padding.left, m_padding.right, m_padding.top, m_padding.bottom});
    writer.SetInt("childAlignment", static_cast<int>(m_childAlignment));
}

}  // namespace engine
