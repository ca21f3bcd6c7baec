#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace engine {

/// A node of the scene: a name, an active flag, a layer, a tag, a transform and an
/// ordered list of components. Created through Create or Instantiate, destroyed through
/// Destroy (at the end of the frame) and owned by its scene until then.
class GameObject final : public Object {
public:
    /// A new active root object in the active scene, with a transform only.
    static GameObject* Create(std::string name);
    /// An active object with that name in a loaded scene; a path with "/" names a root
    /// object first, then the nodes below it. nullptr when none.
    static GameObject* Find(std::string_view nameOrPath);
    /// The first active object in a loaded scene carrying the tag, or nullptr.
    static GameObject* FindWithTag(std::string_view tag);

    Transform* transform() const { return m_transform; }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    int layer() const { return m_layer; }
    /// 0 to 31; other values are refused with an error line.
    void SetLayer(int layer);
    const std::string& tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return m_tag == tag; }

    /// The handle of the scene this object (or its root) belongs to.
    int sceneHandle() const;
    bool isDestroying() const { return m_destroyRequested; }

    template <typename T>
    T* AddComponent() {
        return static_cast<T*>(AddComponent(T::StaticType()));
    }
    /// nullptr (with an error line) for an abstract type or a second transform.
    Component* AddComponent(const ComponentType& type);

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->isDestroying()) {
                return t;
            }
        }
        return nullptr;
    }
    Component* GetComponent(const ComponentType& type) const;
    Component* GetComponent(std::string_view typeName) const;

    template <typename T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !c->isDestroying()) {
                out.push_back(t);
            }
        }
    }

    /// Depth first, this object first, children in order. Inactive objects are skipped
    /// (with their subtrees) unless includeInactive.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](const GameObject& go) {
            found = go.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <typename T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        VisitSubtree(includeInactive, [&](const GameObject& go) {
            go.GetComponents(out);
            return true;
        });
    }
    /// This object first, then its parents up to the root.
    template <typename T>
    T* GetComponentInParent() const {
        for (Transform* t = m_transform; t != nullptr; t = t->parent()) {
            if (T* found = t->gameObject()->GetComponent<T>()) {
                return found;
            }
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    /// Calls the method on every component of this object that has it. A missing
    /// receiver is not an error. Inactive objects receive nothing.
    void SendMessage(std::string_view method, const std::any& arg = {}) const;

    ~GameObject() override;

private:
    friend class Lifecycle;
    friend class SceneManager;
    friend class Transform;
    friend class Instantiator;
    friend void DontDestroyOnLoad(GameObject* object);

    explicit GameObject(std::string name);

    /// visit returns false to stop the walk.
    template <typename F>
    bool VisitSubtree(bool includeInactive, F&& visit) const {
        if (!includeInactive && !activeInHierarchy()) {
            return true;
        }
        if (!visit(*this)) {
            return false;
        }
        for (Transform* child : m_transform->children()) {
            const GameObject* go = child->gameObject();
            if (!includeInactive && !go->m_activeSelf) {
                continue;
            }
            if (!go->VisitSubtree(includeInactive, visit)) {
                return false;
            }
        }
        return true;
    }

    std::vector<std::unique_ptr<Component>> m_components;
    Transform* m_transform = nullptr;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    int m_scene = 0;  // for roots: the owning scene's handle
    bool m_activeSelf = true;
    bool m_destroyRequested = false;
};

}  // namespace engine
