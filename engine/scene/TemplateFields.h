#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/scene/ComponentType.h"

namespace engine {

class Component;
class GameObject;

/// Reads one component's template fields. A missing field or one of the wrong type
/// gives the fallback, so templates written for older code still load.
///
/// A reference to another object is {"$ref": "Root/Child"} (a path from a top-level
/// object of the same template), optionally with "component": type name; a reference to
/// an object outside the template is {"$id": instance id}.
class TemplateReader {
public:
    using Json = nlohmann::ordered_json;
    using PathMap = std::unordered_map<std::string, GameObject*>;

    TemplateReader(const Json& fields, const PathMap& paths) : m_fields(fields), m_paths(paths) {}

    const Json& fields() const { return m_fields; }
    /// For readers of nested fields (lists of references) that share this one's paths.
    const PathMap& paths() const { return m_paths; }
    bool Has(std::string_view key) const;

    bool GetBool(std::string_view key, bool fallback) const;
    int GetInt(std::string_view key, int fallback) const;
    float GetFloat(std::string_view key, float fallback) const;
    std::string GetString(std::string_view key, std::string fallback = {}) const;
    glm::vec2 GetVec2(std::string_view key, glm::vec2 fallback) const;
    glm::vec3 GetVec3(std::string_view key, glm::vec3 fallback) const;
    glm::vec4 GetVec4(std::string_view key, glm::vec4 fallback) const;
    /// [x, y, z, w].
    glm::quat GetQuat(std::string_view key, glm::quat fallback) const;
    GameObject* GetObject(std::string_view key) const;
    Component* GetComponent(std::string_view key, const ComponentType& type) const;
    template <typename T>
    T* GetComponent(std::string_view key) const {
        return static_cast<T*>(GetComponent(key, T::StaticType()));
    }

private:
    const Json* Find(std::string_view key) const;
    const Json& m_fields;
    const PathMap& m_paths;
};

/// Writes one component's template fields (the other half of TemplateReader).
class TemplateWriter {
public:
    using Json = nlohmann::ordered_json;
    using ObjectPaths = std::unordered_map<const GameObject*, std::string>;

    TemplateWriter(Json& fields, const ObjectPaths& paths) : m_fields(fields), m_paths(paths) {}

    Json& fields() { return m_fields; }
    const ObjectPaths& paths() const { return m_paths; }
    void SetBool(std::string_view key, bool v) { m_fields[std::string(key)] = v; }
    void SetInt(std::string_view key, int v) { m_fields[std::string(key)] = v; }
    void SetFloat(std::string_view key, float v) { m_fields[std::string(key)] = v; }
    void SetString(std::string_view key, std::string v) {
        m_fields[std::string(key)] = std::move(v);
    }
    void SetVec2(std::string_view key, glm::vec2 v);
    void SetVec3(std::string_view key, glm::vec3 v);
    void SetVec4(std::string_view key, glm::vec4 v);
    void SetQuat(std::string_view key, glm::quat q);
    /// Inside the tree being written: a path; outside: the instance id; null: nothing.
    void SetObject(std::string_view key, const GameObject* object);
    void SetComponent(std::string_view key, const Component* component);

private:
    Json& m_fields;
    const ObjectPaths& m_paths;
};

}  // namespace engine
