#include "engine/scene/TemplateFields.h"

#include "engine/core/Object.h"
#include "engine/scene/GameObject.h"

namespace engine {
namespace {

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

int TemplateReader::GetInt(std::string_view key, int fallback) const {
    const Json* j = Find(key);
    return j != nullptr && j->is_number_integer() ? j->get<int>() : fallback;
}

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

glm::quat TemplateReader::GetQuat(std::string_view key, glm::quat fallback) const {
    float v[4];
    return ReadFloats(Find(key), v) ? glm::quat(v[3], v[0], v[1], v[2]) : fallback;
}

GameObject* TemplateReader::GetObject(std::string_view key) const {
    const Json* j = Find(key);
    if (j == nullptr || !j->is_object()) {
        return nullptr;
    }
    if (auto ref = j->find("$ref"); ref != j->end() && ref->is_string()) {
        auto it = m_paths.find(ref->get<std::string>());
        return it == m_paths.end() ? nullptr : it->second;
    }
    if (auto id = j->find("$id"); id != j->end() && id->is_number_unsigned()) {
        return dynamic_cast<GameObject*>(ObjectDB::Find(id->get<ObjectId>()));
    }
    return nullptr;
}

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

void TemplateWriter::SetVec2(std::string_view key, glm::vec2 v) {
    m_fields[std::string(key)] = Json::array({v.x, v.y});
}

void TemplateWriter::SetVec3(std::string_view key, glm::vec3 v) {
    m_fields[std::string(key)] = Json::array({v.x, v.y, v.z});
}

void TemplateWriter::SetVec4(std::string_view key, glm::vec4 v) {
    m_fields[std::string(key)] = Json::array({v.x, v.y, v.z, v.w});
}

void TemplateWriter::SetQuat(std::string_view key, glm::quat q) {
    m_fields[std::string(key)] = Json::array({q.x, q.y, q.z, q.w});
}

void TemplateWriter::SetObject(std::string_view key, const GameObject* object) {
    if (object == nullptr) {
        return;
    }
    auto it = m_paths.find(object);
    if (it != m_paths.end()) {
        m_fields[std::string(key)] = Json{{"$ref", it->second}};
    } else {
        m_fields[std::string(key)] = Json{{"$id", object->instanceId()}};
    }
}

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
