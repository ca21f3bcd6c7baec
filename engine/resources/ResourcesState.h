#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class Material;
class Template;

/// Built-in resources of one runtime: what was added in memory, and what was read from
/// the resources folder (cached for the run). Internal to Resources.
class ResourcesState {
public:
    explicit ResourcesState(std::string folder) : folder(std::move(folder)) {}

    std::string folder;
    std::map<std::string, std::shared_ptr<Template>, std::less<>> templates;
    std::map<std::string, std::string, std::less<>> texts;
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
    std::map<std::string, bool, std::less<>> missingTemplates;
};

}  // namespace engine
