#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/archive/BundleFormat.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"

namespace engine {

class Asset;
class Component;
class GameObject;

/// Reads one component's template fields. A missing field or one of the wrong type
/// gives the fallback, so templates written for older code still load.
///
/// A reference to another object is {"$ref": "Root/Child"} (a path from a top-level
/// object of the same template), optionally with "component": type name; a reference to
/// an object outside the template is {"$id": instance id}.
///
/// An asset is {"$asset": name}, found through the template's asset source (the bundle the
/// template came from), or {"$assetId": instance id} for an asset that is alive already
/// (what copying a live object writes).
class TemplateReader {
public:
    using Json = nlohmann::ordered_json;
    using PathMap = std::unordered_map<std::string, GameObject*>;

    TemplateReader(const Json& fields, const PathMap& paths,
                   const Template::AssetSource* assets = nullptr)
        : m_fields(fields), m_paths(paths), m_assets(assets) {}

    const Json& fields() const { return m_fields; }
    /// For readers of nested fields (lists of references) that share this one's paths.
    const PathMap& paths() const { return m_paths; }
    const Template::AssetSource* assets() const { return m_assets; }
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
    /// A list of object references; entries that do not resolve are nullptr.
    std::vector<GameObject*> GetObjectList(std::string_view key) const;
    /// nullptr when the field is missing, the asset cannot be found or is of another type.
    std::shared_ptr<Asset> GetAsset(std::string_view key, AssetType type) const;
    /// A list of asset references; entries that do not resolve are nullptr.
    std::vector<std::shared_ptr<Asset>> GetAssetList(std::string_view key, AssetType type) const;
    Component* GetComponent(std::string_view key, const ComponentType& type) const;
    template <typename T>
    T* GetComponent(std::string_view key) const {
        return static_cast<T*>(GetComponent(key, T::StaticType()));
    }

private:
    const Json* Find(std::string_view key) const;
    GameObject* ResolveObject(const Json& ref) const;
    std::shared_ptr<Asset> ResolveAsset(const Json& ref, AssetType type) const;
    const Json& m_fields;
    const PathMap& m_paths;
    const Template::AssetSource* m_assets;
};

/// Writes one component's template fields (the other half of TemplateReader).
class TemplateWriter {
public:
    using Json = nlohmann::ordered_json;
    using ObjectPaths = std::unordered_map<const GameObject*, std::string>;

    TemplateWriter(Json& fields, const ObjectPaths& paths) : m_fields(fields), m_paths(paths) {}

    Json& fields() { return m_fields; }
    const ObjectPaths& paths() const { return m_paths; }
    // Out of line: every component writes fields, and the JSON code is compiled once.
    void SetBool(std::string_view key, bool v);
    void SetInt(std::string_view key, int v);
    void SetFloat(std::string_view key, float v);
    void SetString(std::string_view key, std::string v);
    void SetVec2(std::string_view key, glm::vec2 v);
    void SetVec3(std::string_view key, glm::vec3 v);
    void SetVec4(std::string_view key, glm::vec4 v);
    void SetQuat(std::string_view key, glm::quat q);
    /// Inside the tree being written: a path; outside: the instance id; null: nothing.
    void SetObject(std::string_view key, const GameObject* object);
    void SetComponent(std::string_view key, const Component* component);
    void SetObjectList(std::string_view key, const std::vector<const GameObject*>& objects);
    /// {"$asset": name, "$assetId": id}; nothing for none.
    void SetAsset(std::string_view key, const Asset* asset);
    void SetAssetList(std::string_view key, const std::vector<const Asset*>& assets);

private:
    Json ObjectRef(const GameObject* object) const;
    static Json AssetRef(const Asset* asset);
    Json& m_fields;
    const ObjectPaths& m_paths;
};

}  // namespace engine
