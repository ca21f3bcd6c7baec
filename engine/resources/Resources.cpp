/*
 * Finds templates, materials and texts by name for the current runtime, first among those held in
 * memory and then as files under the resources folder. All state lives in the runtime's
 * ResourcesState; without a current runtime, loads return nothing and changes are ignored.
 * Templates and materials read from files are cached, and so are their failures, while texts read
 * from files are not cached. SetFolder and UnloadUnusedAssets drop the remembered failures so that
 * those names are tried again.
 */
#include "engine/resources/Resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/render/Material.h"
#include "engine/resources/ResourcesState.h"
#include "engine/resources/Template.h"

namespace engine {
namespace {

ResourcesState* ResourcesOfClient() {
    Runtime* rt = Runtime::Current();
    return rt != nullptr ? &rt->resources() : nullptr;
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    // Turns away directories as well as missing paths, using the error code form so that a file
    // system error does not throw.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    // Binary mode keeps the bytes as they are on disk, with no newline translation. An empty file
    // gives an empty string, which callers can tell apart from std::nullopt.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

// Resource names are relative; nothing outside the folder is ever read.
bool SafeName(std::string_view name) {
    // A leading '/' matters because joining an absolute path to the folder would discard the
    // folder. A null character would end the name early in system calls.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return false;
    }
    // Compares whole path parts, so "a/../b" is refused while "a..b" is accepted.
    for (const auto& part : std::filesystem::path(name)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

}  // namespace

void Resources::SetFolder(std::string folder) {
    if (ResourcesState* s = ResourcesOfClient()) {
        s->folder = std::move(folder);
        s->missingTemplates.clear();
        // A null entry records a failed load. Materials that did load are kept, so their holders
        // and later callers still share one object.
        std::erase_if(s->materials, [](const auto& entry) { return entry.second == nullptr; });
    }
}

const std::string& Resources::folder() {
    static const std::string none;
    ResourcesState* s = ResourcesOfClient();
    return s != nullptr ? s->folder : none;
}

std::shared_ptr<Template> Resources::LoadTemplate(std::string_view name) {
    ResourcesState* s = ResourcesOfClient();
    if (s == nullptr) {
        return nullptr;
    }
    if (auto it = s->templates.find(name); it != s->templates.end()) {
        return it->second;
    }
    // Checked after the map, so added templates are found even with no folder set. Names refused
    // here are not recorded as missing.
    if (s->folder.empty() || !SafeName(name) || s->missingTemplates.count(name) != 0) {
        return nullptr;
    }
    const auto path = std::filesystem::path(s->folder) / (std::string(name) + ".json");
    std::optional<std::string> text = ReadFile(path);
    if (!text) {
        // Remembered so that repeated asks neither touch the disk nor, for a broken file, log the
        // same error again.
        s->missingTemplates.emplace(std::string(name), true);
        return nullptr;
    }
    std::string error;
    std::shared_ptr<Template> t = Template::Parse(*text, std::string(name), &error);
    if (t == nullptr) {
        Log::Error("built-in resource {}: {}", path.string(), error);
        s->missingTemplates.emplace(std::string(name), true);
        return nullptr;
    }
    s->templates.emplace(std::string(name), t);
    return t;
}

std::shared_ptr<Material> Resources::LoadMaterial(std::string_view name) {
    ResourcesState* s = ResourcesOfClient();
    if (s == nullptr) {
        return nullptr;
    }
    // A hit may be nullptr: unlike templates, failed materials are kept in the same map as loaded
    // ones.
    if (auto it = s->materials.find(name); it != s->materials.end()) {
        return it->second;
    }
    if (s->folder.empty() || !SafeName(name)) {
        return nullptr;
    }
    const auto path = std::filesystem::path(s->folder) / (std::string(name) + ".mat");
    std::shared_ptr<Material> material;
    if (std::optional<std::string> text = ReadFile(path)) {
        std::string error;
        material = Material::Parse(*text, std::string(name), &error);
        if (material == nullptr) {
            Log::Error("built-in resource {}: {}", path.string(), error);
        }
    }
    // A missing or broken file is not read again.
    s->materials.emplace(std::string(name), material);
    return material;
}

std::optional<std::string> Resources::LoadText(std::string_view name) {
    ResourcesState* s = ResourcesOfClient();
    if (s == nullptr) {
        return std::nullopt;
    }
    if (auto it = s->texts.find(name); it != s->texts.end()) {
        return it->second;
    }
    if (s->folder.empty() || !SafeName(name)) {
        return std::nullopt;
    }
    // The order decides which wins: when both "a.txt" and "a.bytes" exist, the first is returned.
    for (const char* ext : {".txt", ".bytes"}) {
        if (auto text = ReadFile(std::filesystem::path(s->folder) / (std::string(name) + ext))) {
            return text;
        }
    }
    return std::nullopt;
}

void Resources::AddTemplate(std::string name, std::shared_ptr<Template> content) {
    if (ResourcesState* s = ResourcesOfClient()) {
        // Must come before the next line, which moves name away. Assigning through [] replaces a
        // template already held under that name.
        s->missingTemplates.erase(name);
        s->templates[std::move(name)] = std::move(content);
    }
}

void Resources::AddText(std::string name, std::string content) {
    if (ResourcesState* s = ResourcesOfClient()) {
        s->texts[std::move(name)] = std::move(content);
    }
}

void Resources::UnloadUnusedAssets() {
    if (ResourcesState* s = ResourcesOfClient()) {
        s->missingTemplates.clear();
        std::erase_if(s->materials, [](const auto& entry) { return entry.second == nullptr; });
    }
}

}  // namespace engine
