#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/archive/BundleFormat.h"

namespace engine {

class Asset;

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
    /// Finds the asset a field names ({"$asset": name}) when the template is made into
    /// objects; nullptr when there is none of that name and type.
    using AssetSource =
        std::function<std::shared_ptr<Asset>(std::string_view name, AssetType type)>;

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
    /// Where its asset references are looked up; none (they resolve to nullptr) by default.
    const AssetSource& assetSource() const { return m_assetSource; }
    void SetAssetSource(AssetSource source) { m_assetSource = std::move(source); }

private:
    Template() = default;
    std::string m_name;
    Json m_roots;
    AssetSource m_assetSource;
};

}  // namespace engine
