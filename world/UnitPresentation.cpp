// What a unit shows besides its animation: whether a camera sees it, its layer, its point on
// screen, effects on its body, its trigger volume and the clean-up of a combined mesh.
#include <array>

#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

#include "util/ScreenTool.h"
#include "world/EffectManager.h"
#include "world/Unit.h"

namespace {

// Whether box lies at least partly inside the camera's view (clip-space test of its corners).
bool InView(const engine::Camera& camera, const engine::Bounds& box) {
    // One matrix takes a world point straight to clip space, so it is built once for all eight
    // corners.
    const glm::mat4 clip = camera.projectionMatrix() * camera.worldToCameraMatrix();
    std::array<int, 6> outside{};
    // The three low bits of i choose the signs on x, y and z: i = 5, binary 101, gives +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner =
            box.center + box.extents * glm::vec3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                                 (i & 4) ? 1.0f : -1.0f);
        const glm::vec4 p = clip * glm::vec4(corner, 1.0f);
        // Each plane counts the corners beyond it. Comparing with w avoids the perspective
        // division: with w = 2, a corner at x = 3 lies past the right plane and one at x = 1 does
        // not.
        outside[0] += p.x < -p.w;
        outside[1] += p.x > p.w;
        outside[2] += p.y < -p.w;
        outside[3] += p.y > p.w;
        outside[4] += p.z < -p.w;
        outside[5] += p.z > p.w;
    }
    // The box is rejected only when one single plane has all eight corners beyond it. A large box
    // with every corner outside, but past different planes, still counts as in view.
    for (const int n : outside) {
        if (n == 8) {
            return false;
        }
    }
    return true;
}

// Sets the layer on node and everything under it, so a child that had a layer of its own loses it.
void SetLayerBelow(engine::Transform* node, int layer) {
    node->gameObject()->SetLayer(layer);
    for (engine::Transform* child : node->children()) {
        SetLayerBelow(child, layer);
    }
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.starts_with(prefix);
}

}  // namespace

// Sends a message only when the answer differs from m_isVisible, a flag this method reads but does
// not write.
void Unit::UpdateVisibility() {
    // The engine tells no one when a renderer comes into view, so the unit looks itself:
    // its own object's renderer, else its first skinned mesh, in any camera that draws it.
    const engine::Renderer* renderer = gameObject()->GetComponent<engine::Renderer>();
    if (renderer == nullptr) {
        renderer = dynamic_cast<const engine::Renderer*>(m_smRender.Get());
    }
    bool seen = false;
    if (renderer != nullptr && renderer->enabled() && renderer->gameObject()->activeInHierarchy()) {
        const int layer = renderer->gameObject()->layer();
        const engine::Bounds box = renderer->bounds();
        for (const engine::Camera* camera : engine::Camera::allCameras()) {
            // The mask test is the cheaper one and comes first: layer 3 is looked up as bit value
            // 8. Unsigned operands keep layer 31 a plain bit.
            if ((static_cast<uint32_t>(camera->cullingMask()) & (1u << layer)) != 0 &&
                InView(*camera, box)) {
                seen = true;
                break;
            }
        }
    }
    if (seen != m_isVisible) {
        ReceiveMessage(seen ? "OnBecameVisible" : "OnBecameInvisible", {});
    }
}

int Unit::layer() const {
    return gameObject()->layer();
}

void Unit::SetLayer(int layer) {
    if (layer != gameObject()->layer()) {
        SetLayerBelow(transform(), layer);
    }
}

// pivot runs along the unit's height: 0 is the base, 0.5 the middle and 1 the top. The result is
// measured from the centre of the screen.
glm::vec2 Unit::GetScreenPos(float pivot) {
    glm::vec3 base = position();
    if (const Unit* mount = m_horse.Get()) {
        base = mount->transform()->TransformPoint(m_horseOffset);
    }
    base.y += (boundSizeScaled().y + m_fixHeight) * pivot;
    const glm::vec2 screen = ScreenTool::WorldToScreenPos(base, engine::Camera::main(), true);
    // Moves the origin to the centre: with a scaled width of 1000 and height of 500, (700, 250)
    // becomes (200, 0).
    return screen - glm::vec2(ScreenTool::scaleWidth(), ScreenTool::scaleHeight()) * 0.5f;
}

// An empty bone name spawns the effect under the unit's parent, so it does not follow the unit.
// The three prefixes attach it to the unit at a share of its height, and they win over a bone
// whose name begins the same way. Any other name is taken as a bone.
engine::Transform* Unit::PlayEffect(const std::string& effect, const std::string& bindBone) {
    EffectManager* effects = EffectManager::instance();
    if (effects == nullptr) {
        return nullptr;
    }
    engine::Transform* node = transform();
    engine::Transform* fx = nullptr;
    const auto onBody = [&](float share) {
        const float scaleY = node->localScale().y;
        // The offset is local to the unit, so the world height is divided by the scale: a scaled
        // height of 4 at scale 2 gives 2, which the parent's scale turns back into 4.
        const float top = scaleY != 0.0f ? (boundSizeScaled().y + m_fixHeight) / scaleY : 0.0f;
        return effects->Spawn(effect, {0.0f, top * share, 0.0f}, glm::quat(1, 0, 0, 0), node, 0.0f);
    };
    if (bindBone.empty()) {
        fx = effects->Spawn(effect, node->localPosition(), node->localRotation(), node->parent(),
                            0.0f);
    } else if (StartsWith(bindBone, "head")) {
        fx = onBody(1.0f);
    } else if (StartsWith(bindBone, "body")) {
        fx = onBody(0.5f);
    } else if (StartsWith(bindBone, "foot")) {
        fx = onBody(0.0f);
    } else {
        fx = effects->SpawnToBone(effect, node, bindBone, 0.0f);
    }
    if (fx != nullptr && fx->gameObject()->layer() != gameObject()->layer()) {
        SetLayerBelow(fx, gameObject()->layer());
    }
    return fx;
}

void Unit::SetTrigger(UnitEvent callback, const glm::vec3& size) {
    UnitTrigger::SetTrigger(this, std::move(callback), size);
}

void Unit::ClearRender() {
    // The mesh name is the only mark of a combined mesh, so whatever builds one must name it
    // exactly this; meshes with other names stay in place.
    auto* skinned = dynamic_cast<engine::SkinnedMeshRenderer*>(m_smRender.Get());
    if (skinned == nullptr || skinned->sharedMesh() == nullptr ||
        skinned->sharedMesh()->name() != "dynamic") {
        return;
    }
    // A mesh combined at load time belongs to this unit alone.
    skinned->SetSharedMesh(nullptr);
}
