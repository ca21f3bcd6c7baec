/*
 * Builds the named, typed asset objects and takes them out of the engine's registry when they are
 * retired.
 */
#include "engine/archive/Asset.h"

#include "engine/resources/Template.h"

namespace engine {

Asset::Asset(std::string name, AssetType type) : m_type(type) {
    SetName(std::move(name));
}

// Frees nothing: shared holders keep the object and its data.
void Asset::Retire() {
    m_retired = true;
    Unregister();
}

TextAsset::TextAsset(std::string name, AssetType type, std::vector<uint8_t> bytes)
    : Asset(std::move(name), type), m_bytes(std::move(bytes)) {}

TemplateAsset::TemplateAsset(std::string name, AssetType type, std::shared_ptr<Template> tree)
    : Asset(std::move(name), type), m_tree(std::move(tree)) {}

}  // namespace engine
