/*
 * Maps type names to descriptors behind a shared lock, so lookups can run side by side while an
 * Add has the map to itself.
 */
#include "engine/scene/ComponentType.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace engine {
namespace {

// The process's: component types never change, and every client names the same ones.
struct ComponentTypes {
    std::shared_mutex mutex;
    std::map<std::string, const ComponentType*, std::less<>> byName;
};

ComponentTypes& Types() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* s_types = new ComponentTypes();
    return *s_types;
}

}  // namespace

void ComponentRegistry::Add(const ComponentType& type) {
    ComponentTypes& types = Types();
    std::unique_lock lock(types.mutex);
    // Keeps only the address, so the descriptor must outlive the registry; adding a name again
    // replaces the earlier entry.
    types.byName[type.name] = &type;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
    ComponentTypes& types = Types();
    std::shared_lock lock(types.mutex);
    const auto it = types.byName.find(name);
    return it == types.byName.end() ? nullptr : it->second;
}

}  // namespace engine
