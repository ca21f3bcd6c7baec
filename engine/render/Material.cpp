#include "engine/render/Material.h"

#include <fmt/format.h>

namespace engine {

Material::Material(std::string name, std::string shader, Json properties)
    : Asset(std::move(name), AssetType::Material),
      m_shader(std::move(shader)),
      m_properties(std::move(properties)) {}

std::shared_ptr<Material> Material::Parse(std::string_view text, std::string name,
                                          std::string* error) {
    Json json = Json::parse(text, nullptr, false);
    const char* problem = nullptr;
    if (json.is_discarded() || !json.is_object()) {
        problem = "not a JSON object";
    } else if (!json.contains("shader") || !json["shader"].is_string()) {
        problem = "\"shader\" must be a text";
    } else if (json.contains("properties") && !json["properties"].is_object()) {
        problem = "\"properties\" must be an object";
    }
    if (problem != nullptr) {
        if (error != nullptr) {
            *error = fmt::format("material {}: {}", name, problem);
        }
        return nullptr;
    }
    Json properties = json.contains("properties") ? json["properties"] : Json::object();
    return std::make_shared<Material>(std::move(name), json["shader"].get<std::string>(),
                                      std::move(properties));
}

}  // namespace engine
