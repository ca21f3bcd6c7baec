/*
 * Reads manifest JSON into a checked list of bundles, answers hash and dependency questions from
 * it, and writes such a list back as JSON. Parse calls ParseText, which chooses a JSON reader and
 * passes its root to ParseEntries, one template that serves both readers through their views. The
 * checks report by string: empty means success, and the first reason found ends the work, so no
 * manifest object is made from partly read lists. Once built, a manifest answers its queries
 * through Find, which maps a name to a position in the entry list.
 */
#include "engine/archive/BundleManifest.h"

#include <deque>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/archive/BundleFormat.h"
#include "engine/archive/BundleManifestPrivate.h"

namespace engine {
namespace {

using OrderedJson = nlohmann::ordered_json;

// Every member is required and no other is allowed, so ToJson(Parse(x)) loses nothing.
// where() names the object in the reason; it is only asked for when there is one.
template <class View, class Where>
std::string CheckMembers(const View& object, std::initializer_list<const char*> names,
                         const Where& where) {
    // Missing members are looked for before unknown ones, so a misspelt required member is
    // reported as missing.
    for (const char* member : names) {
        if (!object.Has(member)) {
            return fmt::format("{} has no \"{}\"", where(), member);
        }
    }
    return object.FindKey([&](std::string_view key) -> std::string {
        for (const char* member : names) {
            if (key == member) {
                return {};
            }
        }
        return fmt::format("{} has an unknown member \"{}\"", where(), key);
    });
}

// Works in two passes, because a dependency may name a bundle that appears later in the list: the
// first collects the entries and their names, the second checks dependencies against the full set.
// On failure the output vectors may already hold some entries, and the caller must discard them.
template <class View>
std::string ParseEntries(const View& json, std::vector<BundleManifestEntry>& bundles,
                         std::vector<std::string>& variants) {
    if (!json.IsObject()) {
        return "the top level must be a JSON object";
    }
    if (std::string reason = CheckMembers(json, {"bundles", "variants"},
                                          [] { return std::string("the top level"); });
        !reason.empty()) {
        return reason;
    }
    const View list = json.Member("bundles");
    if (!list.IsArray()) {
        return "\"bundles\" must be an array";
    }
    std::unordered_set<std::string> names;
    std::unordered_set<std::string> folded;
    // The callback's empty string lets the walk go on to the next element; a reason stops it and
    // becomes the result.
    std::string reason = list.FindElement([&](size_t i, const View& item) -> std::string {
        const auto where = [i] { return fmt::format("bundle {}", i); };
        if (!item.IsObject()) {
            return fmt::format("{} must be an object", where());
        }
        if (std::string why = CheckMembers(item, {"name", "hash", "dependencies"}, where);
            !why.empty()) {
            return why;
        }
        const View nameValue = item.Member("name");
        if (!nameValue.IsString() || nameValue.String().empty()) {
            return fmt::format("{}: \"name\" must be a non-empty string", where());
        }
        BundleManifestEntry entry;
        entry.name = std::string(nameValue.String());
        const auto named = [&entry] { return fmt::format("bundle '{}'", entry.name); };
        // The exact name is tested before the folded one, since an exact duplicate would fail both
        // tests and deserves the clearer message. With "UI" already listed, a second "UI" is
        // listed twice, while "ui" passes here and is refused by the folded set.
        if (!names.insert(entry.name).second) {
            return fmt::format("{} is listed twice", named());
        }
        // Bundles become file names, and some file systems ignore letter case.
        if (!folded.insert(BundleFormat::LookupKey(entry.name)).second) {
            return fmt::format("{} differs from another bundle only in letter case", named());
        }
        // A value that is not a string leaves the entry's default hash in place, so the single
        // validity test below covers a wrong type, malformed text and all zeros.
        if (const View hash = item.Member("hash"); hash.IsString()) {
            entry.hash = Hash128::Parse(hash.String());
        }
        if (!entry.hash.isValid()) {
            return fmt::format("{}: \"hash\" must be 32 hex digits, not all zero", named());
        }
        const View deps = item.Member("dependencies");
        if (!deps.IsArray()) {
            return fmt::format("{}: \"dependencies\" must be an array", named());
        }
        std::string why = deps.FindElement([&](size_t, const View& dep) -> std::string {
            if (!dep.IsString()) {
                return fmt::format("{}: every dependency must be a string", named());
            }
            // Copied into the entry, which outlives the JSON reader.
            entry.directDependencies.emplace_back(dep.String());
            return {};
        });
        if (!why.empty()) {
            return why;
        }
        bundles.push_back(std::move(entry));
        return {};
    });
    if (!reason.empty()) {
        return reason;
    }
    for (const BundleManifestEntry& entry : bundles) {
        // Holds views into the entry's own strings, which stay put because this pass changes no
        // entry.
        std::unordered_set<std::string_view> seen;
        for (const std::string& dep : entry.directDependencies) {
            // Needed as its own test: a bundle's own name is in the listed set, so the next check
            // would accept it. Longer cycles, such as a to b and back to a, are not refused here;
            // GetAllDependencies copes with them.
            if (dep == entry.name) {
                return fmt::format("bundle '{}' depends on itself", entry.name);
            }
            // Compared exactly, letter case included: a dependency on "ui" does not match a bundle
            // listed as "UI".
            if (names.count(dep) == 0) {
                return fmt::format("bundle '{}' depends on '{}', which is not listed", entry.name,
                                   dep);
            }
            if (!seen.insert(dep).second) {
                return fmt::format("bundle '{}' lists the dependency '{}' twice", entry.name, dep);
            }
        }
    }
    const View variantList = json.Member("variants");
    if (!variantList.IsArray()) {
        return "\"variants\" must be an array";
    }
    std::unordered_set<std::string> seenVariants;
    return variantList.FindElement([&](size_t, const View& variant) -> std::string {
        if (!variant.IsString()) {
            return "every variant must be a string";
        }
        std::string value(variant.String());
        // The name set is complete by now, so a variant may refer to a bundle at any position in
        // the list.
        if (names.count(value) == 0) {
            return fmt::format("variant '{}' is not a listed bundle", value);
        }
        if (!seenVariants.insert(value).second) {
            return fmt::format("variant '{}' is listed twice", value);
        }
        variants.push_back(std::move(value));
        return {};
    });
}

// The fast reader reads almost every manifest; what it refuses (a byte-order mark, integers
// past 64 bits, nesting past its depth limit, and text that is not JSON at all) goes to the
// ordered reader, which has the last word on what is JSON, so the verdict on any text stays
// that of the ordered reader.
std::string ParseText(std::string_view text, std::vector<BundleManifestEntry>& bundles,
                      std::vector<std::string>& variants) {
    {
        // The parser owns the memory that root points into, so both must live until ParseEntries
        // returns. The inner block frees it before the second reader starts.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
            // Returned even when it holds a reason: text that is valid JSON but breaks the
            // manifest rules is not tried again with the other reader.
            return ParseEntries(SimdJsonView(root), bundles, variants);
        }
    }
    // The arguments mean no callback and no exceptions, so bad text comes back as a discarded
    // value, tested next.
    const OrderedJson json = OrderedJson::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return "not valid JSON";
    }
    return ParseEntries(NlohmannJsonView(json), bundles, variants);
}

}  // namespace

std::shared_ptr<BundleManifest> BundleManifest::Parse(std::string_view text, std::string name,
                                                      std::string* error) {
    std::vector<BundleManifestEntry> bundles;
    std::vector<std::string> variants;
    const std::string reason = ParseText(text, bundles, variants);
    if (!reason.empty()) {
        // *error is written only on failure; on success it keeps whatever the caller had in it.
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
    // The ordered JSON type keeps members in insertion order, so each bundle is written as name,
    // hash, dependencies and equal input gives equal text. An empty dependency list becomes [],
    // which Parse requires, as it refuses a missing member. Nothing is validated here: a list that
    // breaks the rules of Parse is still written.
    OrderedJson list = OrderedJson::array();
    for (const BundleManifestEntry& entry : bundles) {
        OrderedJson item = OrderedJson::object();
        item["name"] = entry.name;
        item["hash"] = entry.hash.ToString();
        item["dependencies"] = entry.directDependencies;
        list.push_back(std::move(item));
    }
    OrderedJson root = OrderedJson::object();
    root["bundles"] = std::move(list);
    root["variants"] = bundlesWithVariant;
    // Names from Parse are valid UTF-8 already; replacing keeps a hand-built name from throwing.
    return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

// Runs none of the checks of Parse, so a manifest built directly may hold duplicate names or
// unlisted dependencies.
BundleManifest::BundleManifest(std::string name, std::vector<BundleManifestEntry> bundles,
                               std::vector<std::string> bundlesWithVariant)
    : Asset(std::move(name), AssetType::Manifest),
      m_entries(std::move(bundles)),
      m_variants(std::move(bundlesWithVariant)) {
    m_allNames.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_allNames.push_back(m_entries[i].name);
        // The index stores positions in m_entries, so that vector must not be reordered
        // afterwards. For a repeated name emplace keeps the first position.
        m_index.emplace(m_entries[i].name, i);
    }
}

// Matches letter case exactly and builds no temporary string for the lookup. The result points
// into m_entries and must not outlive the manifest.
const BundleManifestEntry* BundleManifest::Find(std::string_view bundleName) const {
    const auto it = m_index.find(bundleName);
    return it == m_index.end() ? nullptr : &m_entries[it->second];
}

Hash128 BundleManifest::GetAssetBundleHash(std::string_view bundleName) const {
    const BundleManifestEntry* entry = Find(bundleName);
    // An all-zero hash cannot be mistaken for a listed bundle's in a parsed manifest, since Parse
    // refuses it.
    return entry != nullptr ? entry->hash : Hash128();
}

std::vector<std::string> BundleManifest::GetDirectDependencies(std::string_view bundleName) const {
    const BundleManifestEntry* entry = Find(bundleName);
    // An empty result may mean either an unknown bundle or one without dependencies.
    return entry != nullptr ? entry->directDependencies : std::vector<std::string>();
}

// Walks breadth-first with a queue. If A depends on B and C, B on D, and C on D and A, then A
// yields B and C, B yields D, and C yields nothing new, so the result is B, C, D.
std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundleName) const {
    std::vector<std::string> all;
    const BundleManifestEntry* start = Find(bundleName);
    if (start == nullptr || start->directDependencies.empty()) {
        return all;
    }
    // The bundle itself counts as visited, so a cycle back to it does not list it.
    std::unordered_set<std::string_view> visited = {start->name};
    std::deque<const BundleManifestEntry*> queue = {start};
    while (!queue.empty()) {
        const BundleManifestEntry* entry = queue.front();
        queue.pop_front();
        for (const std::string& dep : entry->directDependencies) {
            // Names are marked when first met, not when taken from the queue, so a bundle reached
            // by two paths is queued and listed once.
            if (!visited.insert(dep).second) {
                continue;
            }
            all.push_back(dep);
            // A dependency that is not listed, possible when the manifest was built directly,
            // still appears in the result but leads no further.
            if (const BundleManifestEntry* next = Find(dep); next != nullptr) {
                queue.push_back(next);
            }
        }
    }
    return all;
}

}  // namespace engine
