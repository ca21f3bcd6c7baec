/*
 * Converts between a component's fields and JSON. The reader looks a key up, checks its JSON type
 * and gives the fallback or null when it does not fit; the writer stores values in shapes the
 * reader accepts. References take two forms: a path for objects within the template, which leads
 * to the object the path map holds for it, and an instance id for objects that are already alive,
 * looked up in ObjectDB. Both classes hold references to the JSON and the path map, which must
 * outlive them.
 */
#include "engine/scene/TemplateFields.h"

#include "engine/archive/Asset.h"
#include "engine/core/Object.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

// Demands an array of exactly N numbers. On failure out may be partly filled: [1, "a", 3] writes 1
// before it stops, so callers use it only after true.
template <int N>
bool ReadFloats(const nlohmann::ordered_json* j, float (&out)[N]) {
    if (j == nullptr || !j->is_array() || j->size() != N) {
        return false;
    }
    for (int i = 0; i < N; ++i) {
        if (!(*j)[i].is_number()) {
            return false;
        }
        out[i] = (*j)[i].get<float>();
    }
    return true;
}

}  // namespace

// The pointer leads into m_fields. A key that holds JSON null is found, so Has is true for it
// while the typed getters fall back.
const TemplateReader::Json* TemplateReader::Find(std::string_view key) const {
    if (!m_fields.is_object()) {
        return nullptr;
    }
    auto it = m_fields.find(key);
    return it == m_fields.end() ? nullptr : &*it;
}

bool TemplateReader::Has(std::string_view key) const {
    return Find(key) != nullptr;
}

bool TemplateReader::GetBool(std::string_view key, bool fallback) const {
    const Json* j = Find(key);
    return j != nullptr && j->is_boolean() ? j->get<bool>() : fallback;
}

// The JSON number must be stored as an integer: 2 is read, 2.0 gives the fallback.
int TemplateReader::GetInt(std::string_view key, int fallback) const {
    const Json* j = Find(key);
    return j != nullptr && j->is_number_integer() ? j->get<int>() : fallback;
}

// Integers pass too, so 3 reads as 3.0f.
float TemplateReader::GetFloat(std::string_view key, float fallback) const {
    const Json* j = Find(key);
    return j != nullptr && j->is_number() ? j->get<float>() : fallback;
}

std::string TemplateReader::GetString(std::string_view key, std::string fallback) const {
    const Json* j = Find(key);
    return j != nullptr && j->is_string() ? j->get<std::string>() : fallback;
}

glm::vec2 TemplateReader::GetVec2(std::string_view key, glm::vec2 fallback) const {
    float v[2];
    return ReadFloats(Find(key), v) ? glm::vec2(v[0], v[1]) : fallback;
}

glm::vec3 TemplateReader::GetVec3(std::string_view key, glm::vec3 fallback) const {
    float v[3];
    return ReadFloats(Find(key), v) ? glm::vec3(v[0], v[1], v[2]) : fallback;
}

glm::vec4 TemplateReader::GetVec4(std::string_view key, glm::vec4 fallback) const {
    float v[4];
    return ReadFloats(Find(key), v) ? glm::vec4(v[0], v[1], v[2], v[3]) : fallback;
}

// The JSON order is x, y, z, w but the constructor is given w first, so [0, 0, 0, 1] becomes
// quat(1, 0, 0, 0), the identity.
glm::quat TemplateReader::GetQuat(std::string_view key, glm::quat fallback) const {
    float v[4];
    return ReadFloats(Find(key), v) ? glm::quat(v[3], v[0], v[1], v[2]) : fallback;
}

// A string "$ref" decides alone: a path that is not in the map gives nullptr without a look at
// "$id".
GameObject* TemplateReader::ResolveObject(const Json& j) const {
    if (!j.is_object()) {
        return nullptr;
    }
    if (auto ref = j.find("$ref"); ref != j.end() && ref->is_string()) {
        auto it = m_paths.find(ref->get<std::string>());
        return it == m_paths.end() ? nullptr : it->second;
    }
    if (auto id = j.find("$id"); id != j.end() && id->is_number_unsigned()) {
        // ObjectDB also holds assets and components, so the cast turns an id of the wrong kind
        // into nullptr.
        return dynamic_cast<GameObject*>(ObjectDB::Find(id->get<ObjectId>()));
    }
    return nullptr;
}

GameObject* TemplateReader::GetObject(std::string_view key) const {
    const Json* j = Find(key);
    return j != nullptr ? ResolveObject(*j) : nullptr;
}

std::vector<GameObject*> TemplateReader::GetObjectList(std::string_view key) const {
    std::vector<GameObject*> objects;
    const Json* j = Find(key);
    if (j != nullptr && j->is_array()) {
        for (const Json& entry : *j) {
            // Pushing unresolved entries too keeps each index in step with the JSON array.
            objects.push_back(ResolveObject(entry));
        }
    }
    return objects;
}

// An unsigned "$assetId" is taken before the name and settles the lookup; the name serves
// references without one. Either way the type is checked at the end.
std::shared_ptr<Asset> TemplateReader::ResolveAsset(const Json& j, AssetType type) const {
    if (!j.is_object()) {
        return nullptr;
    }
    std::shared_ptr<Asset> asset;
    if (auto id = j.find("$assetId"); id != j.end() && id->is_number_unsigned()) {
        if (auto* live = dynamic_cast<Asset*>(ObjectDB::Find(id->get<ObjectId>()))) {
            // ObjectDB gives a raw pointer. Locking the weak pointer joins the existing ownership,
            // and gives null when no shared_ptr owns the asset.
            asset = live->weak_from_this().lock();
        }
    } else if (auto name = j.find("$asset");
               name != j.end() && name->is_string() && m_assets != nullptr && *m_assets) {
        // The source is optional in two ways, a null pointer or an empty function, and both are
        // ruled out by the condition above.
        asset = (*m_assets)(name->get_ref<const std::string&>(), type);
    }
    return asset != nullptr && asset->assetType() == type ? asset : nullptr;
}

std::shared_ptr<Asset> TemplateReader::GetAsset(std::string_view key, AssetType type) const {
    const Json* j = Find(key);
    return j != nullptr ? ResolveAsset(*j, type) : nullptr;
}

std::vector<std::shared_ptr<Asset>> TemplateReader::GetAssetList(std::string_view key,
                                                                 AssetType type) const {
    std::vector<std::shared_ptr<Asset>> assets;
    const Json* j = Find(key);
    if (j != nullptr && j->is_array()) {
        for (const Json& entry : *j) {
            assets.push_back(ResolveAsset(entry, type));
        }
    }
    return assets;
}

// A "$component" id must lead to a component that passes IsA, which the static_cast in the typed
// overload relies on. Without such an id the field is read as an object reference, and the
// requested type picks the component on that object.
Component* TemplateReader::GetComponent(std::string_view key, const ComponentType& type) const {
    const Json* j = Find(key);
    if (j != nullptr && j->is_object()) {
        if (auto id = j->find("$component"); id != j->end() && id->is_number_unsigned()) {
            auto* c = dynamic_cast<Component*>(ObjectDB::Find(id->get<ObjectId>()));
            return c != nullptr && c->GetType().IsA(type) ? c : nullptr;
        }
    }
    GameObject* go = GetObject(key);
    return go != nullptr ? go->GetComponent(type) : nullptr;
}

void TemplateWriter::SetBool(std::string_view key, bool v) {
    m_fields[std::string(key)] = v;
}

void TemplateWriter::SetInt(std::string_view key, int v) {
    m_fields[std::string(key)] = v;
}

void TemplateWriter::SetFloat(std::string_view key, float v) {
    m_fields[std::string(key)] = v;
}

void TemplateWriter::SetString(std::string_view key, std::string v) {
    m_fields[std::string(key)] = std::move(v);
}

void TemplateWriter::SetVec2(std::string_view key, glm::vec2 v) {
    m_fields[std::string(key)] = Json::array({v.x, v.y});
}

void TemplateWriter::SetVec3(std::string_view key, glm::vec3 v) {
    m_fields[std::string(key)] = Json::array({v.x, v.y, v.z});
}

void TemplateWriter::SetVec4(std::string_view key, glm::vec4 v) {
    m_fields[std::string(key)] = Json::array({v.x, v.y, v.z, v.w});
}

// Same x, y, z, w order that GetQuat expects.
void TemplateWriter::SetQuat(std::string_view key, glm::quat q) {
    m_fields[std::string(key)] = Json::array({q.x, q.y, q.z, q.w});
}

// A null object becomes JSON null. The path comes first because an id would lead a copy back to
// the original object instead of to its own counterpart.
TemplateWriter::Json TemplateWriter::ObjectRef(const GameObject* object) const {
    if (object == nullptr) {
        return nullptr;
    }
    auto it = m_paths.find(object);
    if (it != m_paths.end()) {
        // A braced list of pairs that start with a string becomes a JSON object, such as {"$ref":
        // "Root/Child"}.
        return Json{{"$ref", it->second}};
    }
    return Json{{"$id", object->instanceId()}};
}

void TemplateWriter::SetObject(std::string_view key, const GameObject* object) {
    if (object != nullptr) {
        m_fields[std::string(key)] = ObjectRef(object);
    }
}

void TemplateWriter::SetObjectList(std::string_view key,
                                   const std::vector<const GameObject*>& objects) {
    // Unlike SetObject, which leaves the key out for null, the list writes JSON null, so it keeps
    // its length and reads back as nullptr at the same position.
    Json list = Json::array();
    for (const GameObject* object : objects) {
        list.push_back(ObjectRef(object));
    }
    m_fields[std::string(key)] = std::move(list);
}

TemplateWriter::Json TemplateWriter::AssetRef(const Asset* asset) {
    if (asset == nullptr) {
        return nullptr;
    }
    return Json{{"$asset", asset->name()}, {"$assetId", asset->instanceId()}};
}

void TemplateWriter::SetAsset(std::string_view key, const Asset* asset) {
    if (asset != nullptr) {
        m_fields[std::string(key)] = AssetRef(asset);
    }
}

void TemplateWriter::SetAssetList(std::string_view key, const std::vector<const Asset*>& assets) {
    Json list = Json::array();
    for (const Asset* asset : assets) {
        list.push_back(AssetRef(asset));
    }
    m_fields[std::string(key)] = std::move(list);
}

// Inside the tree the path is that of the owning object, with the type name beside it. Outside,
// the component's own id is written rather than its object's, so the reader finds that exact
// component.
void TemplateWriter::SetComponent(std::string_view key, const Component* component) {
    if (component == nullptr) {
        return;
    }
    const GameObject* go = component->gameObject();
    auto it = m_paths.find(go);
    if (it != m_paths.end()) {
        m_fields[std::string(key)] =
            Json{{"$ref", it->second}, {"component", component->GetType().name}};
    } else {
        m_fields[std::string(key)] = Json{{"$component", component->instanceId()}};
    }
}

}  // namespace engine
