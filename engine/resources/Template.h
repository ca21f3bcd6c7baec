#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

/// A template object: a JSON tree of scene objects with their components and fields,
/// made into live objects by Instantiate. Format (docs/templates.md):
///
///     {"name": "Panel", "active": true, "layer": 5, "tag": "Untagged",
///      "transform": {"position": [0,0,0], "rotation": [0,0,0,1], "scale": [1,1,1]},
///      "components": [{"type": "Image", "enabled": true, "fields": {...}}],
///      "children": [ ...objects... ]}
///
/// A scene's content is {"objects": [ ...objects... ]}.
class Template {
public:
    using Json = nlohmann::ordered_json;

    /// nullptr, with the reason in *error, when the text is not a template.
    static std::shared_ptr<Template> Parse(std::string_view text, std::string name,
                                           std::string* error = nullptr);
    static std::shared_ptr<Template> FromJson(Json json, std::string name,
                                              std::string* error = nullptr);

    const std::string& name() const { return m_name; }
    /// The top-level object nodes, at least one.
    const Json& roots() const { return m_roots; }
    /// The first top-level object's active flag; instances copy it.
    bool isActive() const;
    void SetActive(bool active);

private:
    Template() = default;
    std::string m_name;
    Json m_roots;
};

}  // namespace engine
