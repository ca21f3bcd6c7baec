#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/BundleFormat.h"
#include "engine/core/Object.h"

namespace engine {

class Template;

/// An object loaded from a bundle. Shared: whoever loaded it may keep it after the bundle
/// is unloaded without its objects. Unloading a bundle with its objects retires them:
/// handles to them then read as none, while the memory stays valid for any holder.
class Asset : public Object, public std::enable_shared_from_this<Asset> {
public:
    AssetType assetType() const { return m_type; }
    bool isRetired() const { return m_retired; }
    /// Destroys the asset as far as the engine is concerned: handles read none from now on.
    void Retire();

protected:
    Asset(std::string name, AssetType type);

private:
    AssetType m_type;
    bool m_retired = false;
};

/// Text and binary assets: the stored bytes; text() reads them as they are (UTF-8).
class TextAsset : public Asset {
public:
    TextAsset(std::string name, AssetType type, std::vector<uint8_t> bytes);
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::string text() const { return std::string(m_bytes.begin(), m_bytes.end()); }

private:
    std::vector<uint8_t> m_bytes;
};

/// Template objects and scenes: the parsed JSON tree, ready for Instantiate or a scene load.
class TemplateAsset : public Asset {
public:
    TemplateAsset(std::string name, AssetType type, std::shared_ptr<Template> tree);
    const std::shared_ptr<Template>& tree() const { return m_tree; }

private:
    std::shared_ptr<Template> m_tree;
};

}  // namespace engine
