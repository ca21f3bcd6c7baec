#include "engine/archive/BundleManifest.h"

#include <deque>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/archive/BundleFormat.h"

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// Every member is required and no other is allowed, so ToJson(Parse(x)) loses nothing.
std::string CheckMembers(const Json& object, std::initializer_list<const char*> names,
                         const std::string& where) {
    for (const char* member : names) {
        if (!object.contains(member)) {
            return fmt::format("{} has no \"{}\"", where, member);
        }
    }
    for (const auto& item : object.items()) {
        bool known = false;
        for (const char* member : names) {
            known = known || item.key() == member;
        }
        if (!known) {
            return fmt::format("{} has an unknown member \"{}\"", where, item.key());
        }
    }
    return {};
}

std::string ParseEntries(const Json& json, std::vector<BundleManifestEntry>& bundles,
                         std::vector<std::string>& variants) {
    if (!json.is_object()) {
        return "the top level must be a JSON object";
    }
    if (std::string reason = CheckMembers(json, {"bundles", "variants"}, "the top level");
        !reason.empty()) {
        return reason;
    }
    const Json& list = json["bundles"];
    if (!list.is_array()) {
        return "\"bundles\" must be an array";
    }
    std::unordered_set<std::string> names;
    std::unordered_set<std::string> folded;
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& item = list[i];
        const std::string where = fmt::format("bundle {}", i);
        if (!item.is_object()) {
            return fmt::format("{} must be an object", where);
        }
        if (std::string reason = CheckMembers(item, {"name", "hash", "dependencies"}, where);
            !reason.empty()) {
            return reason;
        }
        if (!item["name"].is_string() || item["name"].get_ref<const std::string&>().empty()) {
            return fmt::format("{}: \"name\" must be a non-empty string", where);
        }
        BundleManifestEntry entry;
        entry.name = item["name"].get<std::string>();
        const std::string named = fmt::format("bundle '{}'", entry.name);
        if (!names.insert(entry.name).second) {
            return fmt::format("{} is listed twice", named);
        }
        // Bundles become file names, and some file systems ignore letter case.
        if (!folded.insert(BundleFormat::LookupKey(entry.name)).second) {
            return fmt::format("{} differs from another bundle only in letter case", named);
        }
        if (item["hash"].is_string()) {
            entry.hash = Hash128::Parse(item["hash"].get_ref<const std::string&>());
        }
        if (!entry.hash.isValid()) {
            return fmt::format("{}: \"hash\" must be 32 hex digits, not all zero", named);
        }
        const Json& deps = item["dependencies"];
        if (!deps.is_array()) {
            return fmt::format("{}: \"dependencies\" must be an array", named);
        }
        for (const Json& dep : deps) {
            if (!dep.is_string()) {
                return fmt::format("{}: every dependency must be a string", named);
            }
            entry.directDependencies.push_back(dep.get<std::string>());
        }
        bundles.push_back(std::move(entry));
    }
    for (const BundleManifestEntry& entry : bundles) {
        std::unordered_set<std::string_view> seen;
        for (const std::string& dep : entry.directDependencies) {
            if (dep == entry.name) {
                return fmt::format("bundle '{}' depends on itself", entry.name);
            }
            if (names.count(dep) == 0) {
                return fmt::format("bundle '{}' depends on '{}', which is not listed", entry.name,
                                   dep);
            }
            if (!seen.insert(dep).second) {
                return fmt::format("bundle '{}' lists the dependency '{}' twice", entry.name, dep);
            }
        }
    }
    const Json& variantList = json["variants"];
    if (!variantList.is_array()) {
        return "\"variants\" must be an array";
    }
    std::unordered_set<std::string> seenVariants;
    for (const Json& variant : variantList) {
        if (!variant.is_string()) {
            return "every variant must be a string";
        }
        std::string value = variant.get<std::string>();
        if (names.count(value) == 0) {
            return fmt::format("variant '{}' is not a listed bundle", value);
        }
        if (!seenVariants.insert(value).second) {
            return fmt::format("variant '{}' is listed twice", value);
        }
        variants.push_back(std::move(value));
    }
    return {};
}

}  // namespace

std::shared_ptr<BundleManifest> BundleManifest::Parse(std::string_view text, std::string name,
                                                      std::string* error) {
    const Json json = Json::parse(text, nullptr, false);
    std::string reason;
    std::vector<BundleManifestEntry> bundles;
    std::vector<std::string> variants;
    if (json.is_discarded()) {
        reason = "not valid JSON";
    } else {
        reason = ParseEntries(json, bundles, variants);
    }
    if (!reason.empty()) {
        if (error != nullptr) {
            *error = fmt::format("manifest '{}': {}", name, reason);
        }
        return nullptr;
    }
    return std::make_shared<BundleManifest>(std::move(name), std::move(bundles),
                                            std::move(variants));
}

std::string BundleManifest::ToJson(const std::vector<BundleManifestEntry>& bundles,
                                   const std::vector<std::string>& bundlesWithVariant) {
    Json list = Json::array();
    for (const BundleManifestEntry& entry : bundles) {
        Json item = Json::object();
        item["name"] = entry.name;
        item["hash"] = entry.hash.ToString();
        item["dependencies"] = entry.directDependencies;
        list.push_back(std::move(item));
    }
    Json root = Json::object();
    root["bundles"] = std::move(list);
    root["variants"] = bundlesWithVariant;
    // Names from Parse are valid UTF-8 already; replacing keeps a hand-built name from throwing.
    return root.dump(2, ' ', false, Json::error_handler_t::replace);
}

BundleManifest::BundleManifest(std::string name, std::vector<BundleManifestEntry> bundles,
                               std::vector<std::string> bundlesWithVariant)
    : Asset(std::move(name), AssetType::Manifest),
      m_entries(std::move(bundles)),
      m_variants(std::move(bundlesWithVariant)) {
    m_allNames.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_allNames.push_back(m_entries[i].name);
        m_index.emplace(m_entries[i].name, i);
    }
}

const BundleManifestEntry* BundleManifest::Find(std::string_view bundleName) const {
    const auto it = m_index.find(std::string(bundleName));
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

Hash128 BundleManifest::GetAssetBundleHash(std::string_view bundleName) const {
    const BundleManifestEntry* entry = Find(bundleName);
    return entry != nullptr ? entry->hash : Hash128();
}

std::vector<std::string> BundleManifest::GetDirectDependencies(std::string_view bundleName) const {
    const BundleManifestEntry* entry = Find(bundleName);
    return entry != nullptr ? entry->directDependencies : std::vector<std::string>();
}

std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundleName) const {
    std::vector<std::string> all;
    const BundleManifestEntry* start = Find(bundleName);
    if (start == nullptr) {
        return all;
    }
    // The bundle itself counts as visited, so a cycle back to it does not list it.
    std::unordered_set<std::string_view> visited = {start->name};
    std::deque<const BundleManifestEntry*> queue = {start};
    while (!queue.empty()) {
        const BundleManifestEntry* entry = queue.front();
        queue.pop_front();
        for (const std::string& dep : entry->directDependencies) {
            if (!visited.insert(dep).second) {
                continue;
            }
            all.push_back(dep);
            if (const BundleManifestEntry* next = Find(dep); next != nullptr) {
                queue.push_back(next);
            }
        }
    }
    return all;
}

}  // namespace engine
