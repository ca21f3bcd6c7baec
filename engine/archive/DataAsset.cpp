/*
 * Turns JSON text into a data asset by checking its shape, looking up the maker registered for its
 * class and handing it the fields. The registry is one process-wide map behind a mutex, and a
 * class must be registered before its text is parsed for its maker to be used.
 */
#include "engine/archive/DataAsset.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

namespace engine {
namespace {

struct Makers {
    std::mutex lock;
    std::map<std::string, DataAsset::Maker, std::less<>> makers;
};

Makers& Registry() {
    static Makers makers;
    return makers;
}

}  // namespace

DataAsset::DataAsset(std::string name, std::string className, Json fields)
    : Asset(std::move(name), AssetType::Data),
      m_className(std::move(className)),
      m_fields(std::move(fields)) {}

void DataAsset::Register(std::string className, Maker maker) {
    Makers& registry = Registry();
    std::lock_guard lock(registry.lock);
    // Registering a name again replaces the earlier maker.
    registry.makers[std::move(className)] = std::move(maker);
}

std::shared_ptr<DataAsset> DataAsset::Parse(std::string_view text, std::string name,
                                            std::string* error) {
    const auto fail = [&](std::string why) -> std::shared_ptr<DataAsset> {
        if (error != nullptr) {
            *error = fmt::format("data asset {}: {}", name, why);
        }
        return nullptr;
    };
    // With exceptions turned off, malformed text comes back as a discarded value.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return fail("not a JSON object");
    }
    if (!json.contains("type") || !json["type"].is_string() ||
        json["type"].get_ref<const std::string&>().empty()) {
        return fail("\"type\" must name its class");
    }
    if (json.contains("fields") && !json["fields"].is_object()) {
        return fail("\"fields\" must be an object");
    }
    const std::string className = json["type"].get<std::string>();
    // Missing fields become an empty object, so a maker gets an object either way.
    Json fields = json.contains("fields") ? std::move(json["fields"]) : Json::object();
    // Copied under the lock but called after its release, so a maker can itself parse or register
    // without deadlocking.
    Maker maker;
    {
        Makers& registry = Registry();
        std::lock_guard lock(registry.lock);
        if (auto it = registry.makers.find(className); it != registry.makers.end()) {
            maker = it->second;
        }
    }
    if (!maker) {
        return std::make_shared<DataAsset>(std::move(name), className, std::move(fields));
    }
    std::string why;
    // The name is passed as a copy because the failure message below still needs it.
    auto asset = maker(name, fields, &why);
    return asset != nullptr ? asset : fail(why);
}

}  // namespace engine
