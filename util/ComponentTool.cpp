/*
 * Finds, reads and changes scene objects by name or path, answering null, false or zero for a
 * missing one. The two searches by name share one recursive walk and differ only in their name
 * test, while the operations that take a full path resolve it through SafeFindGo first. The
 * animator operations collect their targets in lists kept in the current StateStore and take what
 * they need out of them before engine hooks can run, because such hooks may destroy objects or
 * call back in here.
 */
#include "util/ComponentTool.h"

#include <utility>

#include "engine/anim/Animator.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

#include "util/ScreenTool.h"

namespace {

using engine::Component;
using engine::ComponentType;
using engine::GameObject;
using engine::Transform;

// Visits node, then each child's whole subtree in order, and stops at the first hit. node must not
// be null; the callers check the root. Recursion goes as deep as the tree.
template <typename Match>
Component* FindDepthFirst(const Transform* node, const ComponentType& comType, const Match& match) {
    const GameObject* go = node->gameObject();
    if (match(go->name())) {
        // A node with the name but not the component does not end the search.
        if (Component* found = go->GetComponent(comType)) {
            return found;
        }
    }
    for (const Transform* child : node->children()) {
        if (Component* found = FindDepthFirst(child, comType, match)) {
            return found;
        }
    }
    return nullptr;
}

void SetLayerBelow(Transform* node, int layer) {
    GameObject* go = node->gameObject();
    // Layer 9 is swapped for 8 on an untagged node.
    go->SetLayer(layer == 9 && !go->CompareTag("PlayerWidget") ? 8 : layer);
    for (Transform* child : node->children()) {
        // Passes on the requested layer, not the one just set: with 9, a tagged node still gets 9
        // beneath an untagged parent that got 8.
        SetLayerBelow(child, layer);
    }
}

struct ComponentToolCaches {
    std::vector<engine::Animator*> animators;
    std::vector<ComponentTool::TransformInfo> transInfos;
};

// Asks for the current store at each call, so no client's lists are held on to here.
ComponentToolCaches& Caches() {
    return engine::StateStore::Current().Get<ComponentToolCaches>();
}

}  // namespace

std::vector<engine::Animator*>& ComponentTool::cacheAnimators() {
    return Caches().animators;
}

std::vector<ComponentTool::TransformInfo>& ComponentTool::cacheTransInfos() {
    return Caches().transInfos;
}

Component* ComponentTool::FindFromName(const Transform* rootTrans, std::string_view comName,
                                       const ComponentType& comType) {
    if (rootTrans == nullptr) {
        return nullptr;
    }
    // Compares the whole name, case included. The captured view is used only during this call.
    return FindDepthFirst(rootTrans, comType,
                          [comName](const std::string& name) { return name == comName; });
}

Component* ComponentTool::FindFromNameStart(const Transform* rootTrans,
                                            std::string_view comNameStart,
                                            const ComponentType& comType) {
    if (rootTrans == nullptr) {
        return nullptr;
    }
    return FindDepthFirst(rootTrans, comType, [comNameStart](const std::string& name) {
        // An empty prefix matches every name, so the search then gives the first component of
        // comType in the tree.
        return std::string_view(name).starts_with(comNameStart);
    });
}

Component* ComponentTool::FindFromPath(const Transform* rootTrans, std::string_view comPath,
                                       const ComponentType& comType) {
    if (rootTrans == nullptr) {
        return nullptr;
    }
    // The path leads to one node at most; if that node lacks the component, the search does not go
    // on elsewhere as it does in FindFromName.
    const Transform* node = rootTrans->Find(comPath);
    return node != nullptr ? node->gameObject()->GetComponent(comType) : nullptr;
}

GameObject* ComponentTool::SafeFindGo(std::string_view goPath, bool showLog) {
    GameObject* found = nullptr;
    const size_t slash = goPath.find('/');
    // "Canvas/Panel/Button" is split at its first slash: "Canvas" goes to the global lookup and
    // "Panel/Button" is resolved below it. A path without a slash needs only the global lookup.
    if (slash == std::string_view::npos) {
        found = GameObject::Find(goPath);
    } else if (GameObject* top = GameObject::Find(goPath.substr(0, slash))) {
        // Only the first name needs an active object; a node below may be inactive, so
        // that SafeSetActive can turn it on.
        if (Transform* node = top->transform()->Find(goPath.substr(slash + 1))) {
            found = node->gameObject();
        }
    }
    if (found == nullptr && showLog) {
        engine::Log::Warning("safeFindGo failed: {}", goPath);
    }
    return found;
}

bool ComponentTool::SafeSetActive(std::string_view goPath, bool active) {
    GameObject* go = SafeFindGo(goPath, true);
    // False therefore means either a missing object or one already in the wanted state; only the
    // missing one is logged.
    if (go == nullptr || go->activeSelf() == active) {
        return false;
    }
    go->SetActive(active);
    return true;
}

bool ComponentTool::SafeGetActive(std::string_view goPath) {
    const GameObject* go = SafeFindGo(goPath, true);
    // An object switched on beneath an inactive parent still answers true, since only its own flag
    // is read.
    return go != nullptr && go->activeSelf();
}

glm::vec3 ComponentTool::SafeGoScreenPos(std::string_view goPath, const engine::Camera* camera) {
    const GameObject* go = SafeFindGo(goPath, true);
    if (go == nullptr) {
        return glm::vec3(0.0f);
    }
    const glm::vec2 screen =
        ScreenTool::WorldToScreenPos(go->transform()->position(), camera, true);
    // Moves the origin from the screen's corner to its centre: with a scaled width of 1280, x =
    // 960 becomes 320 and x = 640 becomes 0.
    return {screen.x - ScreenTool::scaleWidth() * 0.5f, screen.y - ScreenTool::scaleHeight() * 0.5f,
            0.0f};
}

glm::vec3 ComponentTool::SafeGetPos(std::string_view goPath, bool local) {
    const GameObject* go = SafeFindGo(goPath, true);
    if (go == nullptr) {
        return glm::vec3(0.0f);
    }
    return local ? go->transform()->localPosition() : go->transform()->position();
}

bool ComponentTool::SafeSetPos(std::string_view goPath, const glm::vec3& pos, bool local) {
    GameObject* go = SafeFindGo(goPath, true);
    if (go == nullptr) {
        return false;
    }
    if (local) {
        go->transform()->SetLocalPosition(pos);
    } else {
        go->transform()->SetPosition(pos);
    }
    return true;
}

Component* ComponentTool::SafeGetComponent(std::string_view goPath, const ComponentType* comType) {
    const GameObject* go = SafeFindGo(goPath, true);
    // The path is resolved before comType is looked at, so a missing object is logged even when
    // comType is null. The null check must precede the lookup and the warning below, which both
    // dereference comType.
    if (go == nullptr || comType == nullptr) {
        return nullptr;
    }
    Component* found = go->GetComponent(*comType);
    if (found == nullptr) {
        engine::Log::Warning("safeGetComponent failed: {} com: {}", goPath, comType->name);
    }
    return found;
}

Component* ComponentTool::SafeAddComponent(std::string_view goPath, const ComponentType* comType) {
    GameObject* go = SafeFindGo(goPath, true);
    if (go == nullptr || comType == nullptr) {
        return nullptr;
    }
    return go->AddComponent(*comType);
}

std::string ComponentTool::GetGoPath(const GameObject* go) {
    if (go == nullptr) {
        return {};
    }
    // Parents can only be walked upwards, so the chain is gathered from go to the top and then
    // read backwards. Button under Panel under Canvas gives "Canvas/Panel/Button". Siblings of the
    // same name give equal paths.
    std::vector<const Transform*> chain;
    for (const Transform* t = go->transform(); t != nullptr; t = t->parent()) {
        chain.push_back(t);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) {
            path += '/';
        }
        path += (*it)->gameObject()->name();
    }
    return path;
}

// The hooks that run while nodes are deactivated and re-activated may destroy objects or
// call back in here, so every node is held by a handle and looked up again after each
// step, and this call works on its own list of records. All records are taken before the
// first hook runs: a node is then never recorded after it was already lifted out.
void ComponentTool::SetActiveForAnimatorTree(Component* root) {
    if (root == nullptr) {
        return;
    }
    GameObject* rootGo = root->gameObject();
    const engine::Handle<GameObject> rootHandle(rootGo);
    // Takes the shared list away and leaves an empty one, so a nested call made from a hook cannot
    // touch these records.
    std::vector<TransformInfo> infos = std::exchange(cacheTransInfos(), {});
    rootGo->GetComponentsInChildren(cacheAnimators(), false);
    for (engine::Animator* animator : cacheAnimators()) {
        Transform* node = animator->transform();
        infos.push_back({node->localPosition(), node->localRotation(), node->localScale(), node,
                         node->parent()});
    }
    // Emptied before any hook runs: these are raw pointers, and a hook may destroy what they point
    // to or fill the list again.
    cacheAnimators().clear();

    for (const TransformInfo& info : infos) {
        // A node with two animators is recorded twice; the second time it is already inactive and
        // is skipped.
        if (Transform* node = info.node.Get();
            node != nullptr && node->gameObject()->activeSelf()) {
            node->gameObject()->SetActive(false);
        }
        // Looked up again because the deactivation above may have destroyed the node.
        if (Transform* node = info.node.Get()) {
            node->SetParent(nullptr, false);
        }
    }

    // If root's own object carries an animator, it was switched off and lifted out above and comes
    // back on here, before it returns to its parent.
    if (GameObject* go = rootHandle.Get()) {
        go->SetActive(true);
    }

    for (const TransformInfo& info : infos) {
        if (Transform* node = info.node.Get()) {
            // A parent that died meanwhile is null here: the node stays at the top level.
            node->SetParent(info.parent.Get(), false);
        }
        // Skips nodes that are already on, such as root's own or the second record of one node.
        if (Transform* node = info.node.Get();
            node != nullptr && !node->gameObject()->activeSelf()) {
            node->gameObject()->SetActive(true);
        }
        // The placement is written last, so it overrides changes made by the hooks during
        // re-parenting and activation.
        if (Transform* node = info.node.Get()) {
            node->SetLocalPosition(info.localPosition);
            node->SetLocalRotation(info.localRotation);
            node->SetLocalScale(info.localScale);
        }
    }

    infos.clear();
    cacheTransInfos() = std::move(infos);  // keeps the capacity for the next call
}

void ComponentTool::SetAllChildAnimatorEnable(Component* root, bool enable) {
    if (root == nullptr) {
        return;
    }
    GameObject* rootGo = root->gameObject();
    // Kept as a value because a hook may destroy root's object during the loop; comparing ids
    // never touches rootGo again.
    const engine::ObjectId rootId = rootGo->instanceId();
    rootGo->GetComponentsInChildren(cacheAnimators(), false);
    // Enable hooks may destroy animators further down the list.
    const std::vector<engine::Handle<engine::Animator>> animators(cacheAnimators().begin(),
                                                                  cacheAnimators().end());
    cacheAnimators().clear();
    for (const auto& handle : animators) {
        engine::Animator* animator = handle.Get();
        // The gathered list includes animators on root's own object, and this test leaves them as
        // they are.
        if (animator != nullptr && animator->gameObject()->instanceId() != rootId) {
            animator->SetEnabled(enable);
        }
    }
}

void ComponentTool::SetAllLayer(Component* root, int layer) {
    if (root == nullptr) {
        return;
    }
    // Checked once before the walk, so a bad number leaves the whole tree unchanged.
    if (layer < 0 || layer > 31) {
        engine::Log::Error("SetAllLayer: layer {} is outside 0..31", layer);
        return;
    }
    SetLayerBelow(root->transform(), layer);
}
