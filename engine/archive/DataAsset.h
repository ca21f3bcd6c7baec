#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/archive/Asset.h"

namespace engine {

/// A data asset: an object of a named class whose fields a bundle stores as JSON
///     {"type": "StringHolder", "fields": {"content": ["Bip001", "Bip001 Pelvis"]}}
/// Classes register a maker by name (DataAsset::Register, once at start-up); a class
/// nobody registered loads as a plain DataAsset that keeps its fields.
class DataAsset : public Asset {
public:
    using Json = nlohmann::ordered_json;
    /// Makes an object of the class from its fields; nullptr with the reason in *error.
    using Maker = std::function<std::shared_ptr<DataAsset>(std::string name, const Json& fields,
                                                           std::string* error)>;

    DataAsset(std::string name, std::string className, Json fields = Json::object());

    /// The registry is shared by every client in the process, like the component types:
    /// fill it at start-up only.
    static void Register(std::string className, Maker maker);
    /// nullptr, with the reason in *error, for text that is not a data asset or fields its
    /// class refuses.
    static std::shared_ptr<DataAsset> Parse(std::string_view text, std::string name,
                                            std::string* error = nullptr);

    const std::string& className() const { return m_className; }
    const Json& fields() const { return m_fields; }

private:
    std::string m_className;
    Json m_fields;
};

}  // namespace engine
