/*
 * Implements scene objects: their components, active state, lookup and by-name messages. An object
 * owns its components, the first of which is the transform made in the constructor, and the parent
 * and child links between objects run through those transforms. Active state and scene are worked
 * out by walking up these links, while the searches walk down them from each scene's roots.
 * Changes that components must hear about are passed to Lifecycle after the object's own state is
 * updated.
 */
#include "engine/scene/GameObject.h"

#include <exception>
#include <functional>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManagerState.h"

namespace engine {
namespace {

// Depth first, testing an object before its children. An inactive or dying object hides its whole
// subtree, so a match below it is not found.
template <typename Match>
GameObject* FindActiveBelow(GameObject& go, const Match& match) {
    if (!go.activeInHierarchy() || go.isDestroying()) {
        return nullptr;
    }
    if (match(go)) {
        return &go;
    }
    for (Transform* child : go.transform()->children()) {
        if (GameObject* found = FindActiveBelow(*child->gameObject(), match)) {
            return found;
        }
    }
    return nullptr;
}

// Visits roots scene by scene and stops at the first result that is not null.
template <typename Visit>
GameObject* ForEachRoot(Visit visit) {
    Runtime* rt = Runtime::Current();
    if (rt == nullptr) {
        return nullptr;
    }
    for (auto& scene : rt->scenes().scenes) {
        // A copy, so the loop stays valid if the visitor changes the scene's root list.
        const std::vector<GameObject*> roots = scene->roots;
        for (GameObject* root : roots) {
            if (GameObject* found = visit(*root)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace

GameObject::GameObject(std::string name) {
    SetName(std::move(name));
    auto t = std::make_unique<Transform>();
    m_transform = t.get();
    m_transform->m_gameObject = this;
    // Added first, so the destructor, which removes from the back, destroys the transform last.
    m_components.push_back(std::move(t));
}

GameObject::~GameObject() {
    Unregister();
    // Components go last to first, so later ones never outlive what they were added to.
    while (!m_components.empty()) {
        m_components.pop_back();
    }
}

GameObject* GameObject::Create(std::string name) {
    Runtime* rt = Runtime::Current();
    ENGINE_FAIL_IF(rt == nullptr, nullptr, "GameObject::Create: no runtime");
    auto* go = new GameObject(std::move(name));
    go->m_scene = rt->scenes().ActiveHandle();
    // New objects start without a parent, as roots of the active scene.
    rt->scenes().AddRoot(go->m_scene, go);
    return go;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    const size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        return ForEachRoot([&](GameObject& root) {
            return FindActiveBelow(root,
                                   [&](const GameObject& go) { return go.name() == nameOrPath; });
        });
    }
    // For "Door/Frame/Handle" the head is "Door" and the rest "Frame/Handle", which the transform
    // of each "Door" looks up.
    const std::string_view head = nameOrPath.substr(0, slash);
    const std::string_view rest = nameOrPath.substr(slash + 1);
    // Every active object named like the head is tried, depth first, until the rest fits.
    std::function<GameObject*(GameObject&)> search = [&](GameObject& go) -> GameObject* {
        if (!go.activeInHierarchy() || go.isDestroying()) {
            return nullptr;
        }
        if (go.name() == head) {
            Transform* t = go.transform()->Find(rest);
            if (t != nullptr && t->gameObject()->activeInHierarchy()) {
                return t->gameObject();
            }
        }
        // Also reached when the name fits but the rest does not, so a second "Door" deeper down
        // still gets its turn.
        for (Transform* child : go.transform()->children()) {
            if (GameObject* found = search(*child->gameObject())) {
                return found;
            }
        }
        return nullptr;
    };
    return ForEachRoot(search);
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    return ForEachRoot([&](GameObject& root) {
        return FindActiveBelow(root, [&](const GameObject& go) { return go.CompareTag(tag); });
    });
}

// Not cached: each call walks to the root, and one inactive ancestor is enough for false.
bool GameObject::activeInHierarchy() const {
    for (const Transform* t = m_transform; t != nullptr; t = t->parent()) {
        if (!t->gameObject()->m_activeSelf) {
            return false;
        }
    }
    return true;
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) {
        return;
    }
    const Transform* parent = m_transform->parent();
    const bool parentActive = parent == nullptr || parent->gameObject()->activeInHierarchy();
    // Set before the lifecycle call, so hooks that ask activeInHierarchy() get the new state.
    m_activeSelf = active;
    // Under an inactive parent the object stays inactive in the hierarchy either way, so no
    // component needs to be told.
    if (!parentActive || Runtime::Current() == nullptr) {
        return;
    }
    if (active) {
        Lifecycle::Get().OnBecameActive(*this);
    } else {
        Lifecycle::Get().OnBecomingInactive(*this);
    }
}

void GameObject::SetLayer(int layer) {
    ENGINE_FAIL_IF(layer < 0 || layer > 31, , "SetLayer: layer {} is outside 0..31", layer);
    m_layer = layer;
}

// Only the root's m_scene counts, so a child is in whatever scene its topmost ancestor is in.
int GameObject::sceneHandle() const {
    const Transform* t = m_transform;
    while (t->parent() != nullptr) {
        t = t->parent();
    }
    return t->gameObject()->m_scene;
}

// Refuses abstract types and a second transform. The object owns the new component; the returned
// pointer is only borrowed.
Component* GameObject::AddComponent(const ComponentType& type) {
    ENGINE_FAIL_IF(type.create == nullptr, nullptr, "AddComponent: '{}' cannot be added",
                   type.name);
    ENGINE_FAIL_IF(type.IsA(Transform::StaticType()), nullptr,
                   "AddComponent: '{}' already has a transform", name());
    std::unique_ptr<Component> c = type.create();
    Component* raw = c.get();
    // Linked and stored before OnAdded, so lifecycle code can already reach the object and find
    // the component on it.
    raw->m_gameObject = this;
    m_components.push_back(std::move(c));
    if (Runtime::Current() != nullptr) {
        Lifecycle::Get().OnAdded(*raw);
    }
    return raw;
}

// Returns the first match in the order added. Derived types match too, so asking for Behaviour
// finds any component derived from it.
Component* GameObject::GetComponent(const ComponentType& type) const {
    for (const auto& c : m_components) {
        if (c->GetType().IsA(type) && !c->isDestroying()) {
            return c.get();
        }
    }
    return nullptr;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
    const ComponentType* type = ComponentRegistry::Find(typeName);
    return type != nullptr ? GetComponent(*type) : nullptr;
}

void GameObject::SendMessage(std::string_view method, const std::any& arg) const {
    if (!activeInHierarchy()) {
        return;
    }
    // A receiver may add or remove components: walk by index over ids.
    std::vector<ObjectId> ids;
    ids.reserve(m_components.size());
    for (const auto& c : m_components) {
        ids.push_back(c->instanceId());
    }
    // Each id is looked up again just before its call, so a component destroyed by an earlier
    // receiver is skipped. One added during the send is not in the list and does not get this
    // message.
    for (ObjectId id : ids) {
        auto* c = static_cast<Component*>(ObjectDB::Find(id));
        if (c == nullptr || c->isDestroying()) {
            continue;
        }
        try {
            c->ReceiveMessage(method, arg);
        } catch (const std::exception& e) {
            Log::Write(LogType::Exception,
                       fmt::format("{}.{}: {}", c->GetType().name, method, e.what()));
        }
    }
}

}  // namespace engine
