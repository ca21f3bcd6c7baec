#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/archive/Asset.h"

namespace engine {

/// A material: a shader name and its properties. Stored in bundles as JSON:
///     {"shader": "Unlit/Texture", "properties": {"_Color": [1, 1, 1, 1]}}
class Material : public Asset {
public:
    using Json = nlohmann::ordered_json;

    Material(std::string name, std::string shader, Json properties = Json::object());
    /// nullptr, with the reason in *error, for text that is not a material.
    static std::shared_ptr<Material> Parse(std::string_view text, std::string name,
                                           std::string* error = nullptr);

    const std::string& shader() const { return m_shader; }
    const Json& properties() const { return m_properties; }

private:
    std::string m_shader;
    Json m_properties;
};

}  // namespace engine
