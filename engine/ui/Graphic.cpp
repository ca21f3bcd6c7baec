/*
 * Keeps a canvas element's colour, material and mesh, and decides whether a pointer may hit it.
 * Setters mark parts dirty; while the graphic is enabled, that queues a mesh rebuild with
 * CanvasUpdateRegistry or a layout pass with LayoutRebuilder. Rebuild then fills a fresh mesh
 * through OnPopulateMesh, lets the object's mesh modifiers edit it and stores the result.
 * BaseMeshEffect feeds the same path by dirtying the graphic beside it.
 */
#include "engine/ui/Graphic.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/LayoutRebuilder.h"

namespace engine {

ENGINE_DEFINE_ABSTRACT_COMPONENT(Graphic, Behaviour)
ENGINE_DEFINE_ABSTRACT_COMPONENT(BaseMeshEffect, Behaviour)

void Graphic::SetColor(const glm::vec4& color) {
    if (color != m_color) {
        m_color = color;
        SetVerticesDirty();
    }
}

RectTransform* Graphic::rectTransform() const {
    return RectTransform::Of(gameObject());
}

Canvas* Graphic::canvas() const {
    return Canvas::FindFor(transform());
}

glm::vec4 Graphic::drawnColor() const {
    // A colour alpha of 0.5, a tint alpha of 0.8 and inherited group alpha of 0.5 give 0.2.
    glm::vec4 c = m_color * m_tint;
    c.a *= CanvasGroup::InheritedAlpha(transform());
    return c;
}

void Graphic::CrossFadeColor(const glm::vec4& tint) {
    // drawnColor reads the tint on demand, so the mesh need not be rebuilt.
    m_tint = tint;
}

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

void Graphic::SetLayoutDirty() {
    if (isActiveAndEnabled()) {
        LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    }
}

void Graphic::SetVerticesDirty() {
    // The flag is raised even while disabled, when nothing is queued; OnEnable marks everything
    // again and queues it then.
    m_verticesDirty = true;
    if (isActiveAndEnabled()) {
        CanvasUpdateRegistry::QueueGraphicRebuild(this);
    }
}

void Graphic::SetMaterialDirty() {}

void Graphic::SetMaterial(std::shared_ptr<Material> material) {
    if (material != m_material) {
        m_material = std::move(material);
        SetMaterialDirty();
    }
}

void Graphic::Rebuild() {
    VertexHelper vh;
    if (rectTransform() != nullptr) {
        OnPopulateMesh(vh);
    }
    // Ids are collected first because a modifier may add or destroy components while it runs,
    // which would upset a walk over the live list. Each id is looked up again just before use.
    std::vector<ObjectId> modifiers;
    for (const auto& c : gameObject()->components()) {
        if (dynamic_cast<IMeshModifier*>(c.get()) != nullptr) {
            modifiers.push_back(c->instanceId());
        }
    }
    for (ObjectId id : modifiers) {
        auto* c = static_cast<Component*>(ObjectDB::Find(id));
        if (c != nullptr && c->isActiveAndEnabled() && !c->isDestroying()) {
            dynamic_cast<IMeshModifier*>(c)->ModifyMesh(vh);
        }
    }
    // Stored after the modifiers have run, so until then vertices() still gives the previous mesh.
    m_mesh = std::move(vh);
    m_verticesDirty = false;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    const Rect r = rectTransform()->rect();
    // Corners run clockwise from the bottom left, with texture coordinates from 0 to 1 across the
    // rectangle.
    const UIVertex quad[4] = {
        {{r.xMin(), r.yMin(), 0.0f}, m_color, {0.0f, 0.0f}},
        {{r.xMin(), r.yMax(), 0.0f}, m_color, {0.0f, 1.0f}},
        {{r.xMax(), r.yMax(), 0.0f}, m_color, {1.0f, 1.0f}},
        {{r.xMax(), r.yMin(), 0.0f}, m_color, {1.0f, 0.0f}},
    };
    vh.AddUIVertexQuad(quad);
}

bool Graphic::Raycast(glm::vec2 screenPoint, const Camera* eventCamera) const {
    if (!CanvasGroup::AllowsRaycasts(transform())) {
        return false;
    }
    // Climbs from this node to the root; one enabled filter that refuses the point is enough to
    // reject the hit.
    for (const Transform* t = transform(); t != nullptr; t = t->parent()) {
        for (const auto& c : t->gameObject()->components()) {
            const auto* filter = dynamic_cast<const ICanvasRaycastFilter*>(c.get());
            if (filter != nullptr && c->isActiveAndEnabled() && !c->isDestroying() &&
                !filter->IsRaycastLocationValid(screenPoint, eventCamera)) {
                return false;
            }
        }
    }
    return true;
}

void Graphic::Awake() {
    RectTransform::Ensure(gameObject());
}

void Graphic::OnEnable() {
    // Dirty calls made while disabled queued nothing, so everything is marked afresh.
    SetAllDirty();
}

void Graphic::OnDisable() {
    // The layout this graphic sat in loses a child's sizes.
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void Graphic::ReadFields(const TemplateReader& reader) {
    // The current values serve as fallbacks for fields the template lacks.
    m_color = reader.GetVec4("color", m_color);
    m_raycastTarget = reader.GetBool("raycastTarget", m_raycastTarget);
    m_verticesDirty = true;
}

void Graphic::WriteFields(TemplateWriter& writer) const {
    writer.SetVec4("color", m_color);
    writer.SetBool("raycastTarget", m_raycastTarget);
}

Graphic* BaseMeshEffect::graphic() const {
    return gameObject() != nullptr ? gameObject()->GetComponent<Graphic>() : nullptr;
}

void BaseMeshEffect::Refresh() const {
    if (Graphic* g = graphic()) {
        g->SetVerticesDirty();
    }
}

}  // namespace engine
