/*
 * Turns JSON into a Template after checking its whole object tree. Parse handles the text and
 * passes the result to FromJson, which brings both accepted layouts to one list of roots and runs
 * CheckNode on each root and, through recursion, on its children. A Template is built only when
 * every node passes, so later code can rely on the shape of the keys checked here. The active flag
 * is read from and written to the first root directly.
 */
#include "engine/resources/Template.h"

#include <fmt/format.h>

#include "engine/core/Fail.h"

namespace engine {
namespace {

// Keys are optional, but one that is present must have the right type, and an explicit null counts
// as present. The first problem ends the check and is reported with its place in the tree.
// Component type names and the contents of "fields" are not looked into.
bool CheckNode(const Template::Json& node, const std::string& where, std::string* error) {
    if (!node.is_object()) {
        return Fail(error, fmt::format("{}: an object node must be a JSON object", where));
    }
    if (node.contains("name") && !node["name"].is_string()) {
        return Fail(error, fmt::format("{}: \"name\" must be a string", where));
    }
    for (const char* key : {"active"}) {
        if (node.contains(key) && !node[key].is_boolean()) {
            return Fail(error, fmt::format("{}: \"{}\" must be true or false", where, key));
        }
    }
    // A number written with a fraction is refused even when it is whole: 5 passes, 5.0 does not.
    if (node.contains("layer") && !node["layer"].is_number_integer()) {
        return Fail(error, fmt::format("{}: \"layer\" must be an integer", where));
    }
    if (node.contains("tag") && !node["tag"].is_string()) {
        return Fail(error, fmt::format("{}: \"tag\" must be a string", where));
    }
    if (node.contains("transform") && !node["transform"].is_object()) {
        return Fail(error, fmt::format("{}: \"transform\" must be an object", where));
    }
    if (node.contains("components")) {
        const auto& list = node["components"];
        if (!list.is_array()) {
            return Fail(error, fmt::format("{}: \"components\" must be an array", where));
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& c = list[i];
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                return Fail(error,
                            fmt::format("{}: component {} needs a \"type\" string", where, i));
            }
            if (c.contains("fields") && !c["fields"].is_object()) {
                return Fail(error,
                            fmt::format("{}: component {} \"fields\" must be an object", where, i));
            }
            if (c.contains("enabled") && !c["enabled"].is_boolean()) {
                return Fail(error, fmt::format("{}: component {} \"enabled\" must be true or false",
                                               where, i));
            }
        }
    }
    if (node.contains("children")) {
        const auto& children = node["children"];
        if (!children.is_array()) {
            return Fail(error, fmt::format("{}: \"children\" must be an array", where));
        }
        for (size_t i = 0; i < children.size(); ++i) {
            // The place grows by one index per level, counted from 0: the second child of the
            // first child of root 2 in "hud" is "template 'hud' object 2/0/1".
            if (!CheckNode(children[i], fmt::format("{}/{}", where, i), error)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<Template> Template::Parse(std::string_view text, std::string name,
                                          std::string* error) {
    // With exceptions turned off, bad text yields a discarded value instead of a throw, which the
    // next test picks up.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        Fail(error, fmt::format("template '{}' is not valid JSON", name));
        return nullptr;
    }
    return FromJson(std::move(json), std::move(name), error);
}

std::shared_ptr<Template> Template::FromJson(Json json, std::string name, std::string* error) {
    Json roots;
    if (json.is_object() && json.contains("objects")) {
        roots = std::move(json["objects"]);
    } else {
        // A single object becomes a list of one. A bare top-level array is wrapped too, and
        // CheckNode then rejects it because its node is not an object.
        roots = Json::array({std::move(json)});
    }
    if (!roots.is_array() || roots.empty()) {
        Fail(error, fmt::format("template '{}' has no objects", name));
        return nullptr;
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        if (!CheckNode(roots[i], fmt::format("template '{}' object {}", name, i), error)) {
            return nullptr;
        }
    }
    // The constructor is private, so std::make_shared cannot reach it. The name is moved only now
    // because the error messages above still use it.
    auto t = std::shared_ptr<Template>(new Template());
    t->m_name = std::move(name);
    t->m_roots = std::move(roots);
    return t;
}

bool Template::isActive() const {
    // FromJson guarantees a first root that is an object, with "active" boolean if present;
    // value() would throw on another type. A missing flag means active.
    return m_roots[0].value("active", true);
}

void Template::SetActive(bool active) {
    // Adds the key when it is missing; other roots keep their own flags.
    m_roots[0]["active"] = active;
}

}  // namespace engine
