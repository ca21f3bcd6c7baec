#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/archive/Asset.h"
#include "engine/core/Hash128.h"

namespace engine {

/// One bundle as the manifest lists it.
struct BundleManifestEntry {
    std::string name;
    Hash128 hash;
    std::vector<std::string> directDependencies;
};

/// The manifest asset of a release: every bundle in order with its content hash and
/// dependencies, and which bundles are variants ("name.variant" forms).
/// Stored as JSON (docs/bundle-format.md); all dependencies are derived from the direct ones.
class BundleManifest : public Asset {
public:
    /// The asset name under which the manifest bundle stores it.
    static constexpr std::string_view kAssetName = "AssetBundleManifest";

    /// nullptr, with the reason in *error, for text that is not a manifest: bad JSON, a
    /// missing or malformed field, a duplicate bundle name, a dependency on a bundle that
    /// is not listed, or a bundle that depends on itself.
    static std::shared_ptr<BundleManifest> Parse(std::string_view text, std::string name,
                                                 std::string* error = nullptr);
    /// Builds the stored JSON text; ToJson(Parse(x)) keeps every field of x.
    static std::string ToJson(const std::vector<BundleManifestEntry>& bundles,
                              const std::vector<std::string>& bundlesWithVariant);

    BundleManifest(std::string name, std::vector<BundleManifestEntry> bundles,
                   std::vector<std::string> bundlesWithVariant);

    const std::vector<std::string>& GetAllAssetBundles() const { return m_allNames; }
    const std::vector<std::string>& GetAllAssetBundlesWithVariant() const { return m_variants; }
    /// All zero for a name the manifest does not list.
    Hash128 GetAssetBundleHash(std::string_view bundleName) const;
    /// Empty for an unknown name.
    std::vector<std::string> GetDirectDependencies(std::string_view bundleName) const;
    /// Direct and indirect dependencies, each once, nearest first (breadth-first in the
    /// order of the direct lists); a cycle among dependencies is followed only once.
    std::vector<std::string> GetAllDependencies(std::string_view bundleName) const;
    const std::vector<BundleManifestEntry>& entries() const { return m_entries; }

private:
    const BundleManifestEntry* Find(std::string_view bundleName) const;

    std::vector<BundleManifestEntry> m_entries;
    std::vector<std::string> m_allNames;
    std::vector<std::string> m_variants;
    /// Looked up by views: every bundle load asks for its dependencies.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> m_index;
};

}  // namespace engine
