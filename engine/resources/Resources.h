#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Material;
class Template;

/// Built-in resources: template objects and text assets that ship inside the
/// application. A name "a/b" is the file "a/b.json" (a template) or "a/b.txt" /
/// "a/b.bytes" (a text asset) under the resources folder; added resources come first.
class Resources {
public:
    static void SetFolder(std::string folder);
    static const std::string& folder();

    /// nullptr when there is none. A file that is not a template is logged as an error.
    static std::shared_ptr<Template> LoadTemplate(std::string_view name);
    /// std::nullopt when there is none.
    static std::optional<std::string> LoadText(std::string_view name);
    /// The material "name.mat" (docs/renderer.md: materials), the same one for the run;
    /// nullptr when there is none. A file that is not a material is logged as an error.
    static std::shared_ptr<Material> LoadMaterial(std::string_view name);

    static void AddTemplate(std::string name, std::shared_ptr<Template> content);
    static void AddText(std::string name, std::string content);
    /// Forgets what was read from files (added resources stay).
    static void UnloadUnusedAssets();
};

}  // namespace engine
