#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Handle.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/Transform.h"

namespace engine {
class Animator;
class Camera;
class Component;
class GameObject;
}  // namespace engine

/// Tolerant scene-graph operations for scripts and host code. Object paths start at an
/// object found by name anywhere in the loaded scenes and go down by "/"-separated child
/// names. Main thread only.
class ComponentTool {
public:
    ComponentTool() = delete;

    /// A node's local placement and parent as they were before a tree was taken apart.
    struct TransformInfo {
        glm::vec3 localPosition{0.0f};
        glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 localScale{1.0f};
        engine::Handle<engine::Transform> node;
        engine::Handle<engine::Transform> parent;
    };

    /// Reusable lists of the current client; empty between calls.
    static std::vector<engine::Animator*>& cacheAnimators();
    static std::vector<TransformInfo>& cacheTransInfos();

    /// Depth first, each node before its children, inactive nodes included: the component
    /// of comType on the first node named comName that has one. nullptr for a null root.
    static engine::Component* FindFromName(const engine::Transform* rootTrans,
                                           std::string_view comName,
                                           const engine::ComponentType& comType);
    /// As FindFromName, for the first node whose name starts with comNameStart.
    static engine::Component* FindFromNameStart(const engine::Transform* rootTrans,
                                                std::string_view comNameStart,
                                                const engine::ComponentType& comType);
    /// The component of comType on the node at the relative path comPath below rootTrans.
    static engine::Component* FindFromPath(const engine::Transform* rootTrans,
                                           std::string_view comPath,
                                           const engine::ComponentType& comType);

    template <typename T>
    static T* FindFromName(const engine::Transform* rootTrans, std::string_view comName) {
        return static_cast<T*>(FindFromName(rootTrans, comName, T::StaticType()));
    }
    template <typename T>
    static T* FindFromNameStart(const engine::Transform* rootTrans, std::string_view comNameStart) {
        return static_cast<T*>(FindFromNameStart(rootTrans, comNameStart, T::StaticType()));
    }
    template <typename T>
    static T* FindFromPath(const engine::Transform* rootTrans, std::string_view comPath) {
        return static_cast<T*>(FindFromPath(rootTrans, comPath, T::StaticType()));
    }

    /// The object at goPath: its first name through the global lookup of active objects,
    /// the rest below it (where inactive nodes are found too). nullptr when missing, with
    /// a warning when showLog.
    static engine::GameObject* SafeFindGo(std::string_view goPath, bool showLog = true);
    /// True when the object was found and its own active flag changed.
    static bool SafeSetActive(std::string_view goPath, bool active);
    /// The object's own active flag; false when missing.
    static bool SafeGetActive(std::string_view goPath);
    /// The object's position on screen in UI units from the screen centre (z = 0), culled
    /// behind the camera; zero when missing.
    static glm::vec3 SafeGoScreenPos(std::string_view goPath, const engine::Camera* camera);
    /// Local or world position; zero when missing.
    static glm::vec3 SafeGetPos(std::string_view goPath, bool local);
    /// False when missing.
    static bool SafeSetPos(std::string_view goPath, const glm::vec3& pos, bool local);
    /// nullptr when the object is missing or comType is null; warns when it lacks one.
    static engine::Component* SafeGetComponent(std::string_view goPath,
                                               const engine::ComponentType* comType);
    /// nullptr when the object is missing or comType is null.
    static engine::Component* SafeAddComponent(std::string_view goPath,
                                               const engine::ComponentType* comType);

    template <typename T>
    static T* SafeGetComponent(std::string_view goPath) {
        return static_cast<T*>(SafeGetComponent(goPath, &T::StaticType()));
    }
    template <typename T>
    static T* SafeAddComponent(std::string_view goPath) {
        return static_cast<T*>(SafeAddComponent(goPath, &T::StaticType()));
    }

    /// The names from go's top-level object down to go, joined by "/"; empty for null.
    static std::string GetGoPath(const engine::GameObject* go);

    /// Restarts every animator in root's active subtree, in the engine's order: each one's
    /// node is deactivated and lifted out of the tree, root's object is activated, then
    /// each node goes back under its parent, active, with its local placement restored.
    static void SetActiveForAnimatorTree(engine::Component* root);
    /// Every animator in root's active subtree except those on root's own object.
    static void SetAllChildAnimatorEnable(engine::Component* root, bool enable);
    /// root's object and every object below it. Layer 9 goes only to nodes tagged
    /// "PlayerWidget"; the other nodes of such a tree take layer 8.
    static void SetAllLayer(engine::Component* root, int layer);
};
