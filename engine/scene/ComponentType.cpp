#include "engine/scene/ComponentType.h"

#include <map>
#include <string>

namespace engine {
namespace {

std::map<std::string, const ComponentType*, std::less<>>& types() {
    static std::map<std::string, const ComponentType*, std::less<>> map;
    return map;
}

}  // namespace

void ComponentRegistry::Add(const ComponentType& type) {
    types()[type.name] = &type;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
    auto& map = types();
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace engine
