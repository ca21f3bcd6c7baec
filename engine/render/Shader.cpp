/*
 * Keeps one shared object per shader name, hands out numbers for property names, and stores the
 * global values under those numbers. The two kinds of state live apart: the id table is one static
 * for the process, guarded by its mutex, while shaders and globals sit in a ShaderState that each
 * call fetches from StateStore::Current() and uses without a lock here. Callers turn a name into
 * an id first, then pass that id to the setters and getters.
 */
#include "engine/render/Shader.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/StateStore.h"

namespace engine {
namespace {

// Property names are interned once for the whole process, so an id cached by one client
// means the same name in every other. Shared on purpose: ids are never taken back, and
// the table is behind its lock.
struct PropertyIds {
    std::mutex lock;
    std::unordered_map<std::string, int> ids;
    // Slot 0 is taken from the start, so the first name interned gets id 1.
    std::vector<std::string> names{""};
};

PropertyIds& ShaderIds() {
    static PropertyIds ids;
    return ids;
}

// What one client knows of shaders: the shader of each name and the global values.
struct ShaderState {
    std::unordered_map<std::string, std::shared_ptr<Shader>> shaders;
    PropertySheet globals;
};

ShaderState& Shaders() {
    return StateStore::Current().Get<ShaderState>();
}

bool Contains(const std::string& lower, std::string_view word) {
    return lower.find(word) != std::string::npos;
}

}  // namespace

// The kind is read from the name in the initialiser, before the body moves the string away.
Shader::Shader(std::string name) : m_kind(KindForName(name)) {
    SetName(std::move(name));
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    auto& shaders = Shaders().shaders;
    auto it = shaders.find(std::string(name));
    if (it == shaders.end()) {
        // The map's own reference keeps a shader alive after its callers drop theirs. Keys keep
        // their case, so "Unlit/A" and "unlit/a" are two objects of the same kind.
        it = shaders.emplace(std::string(name), std::make_shared<Shader>(std::string(name))).first;
    }
    return it->second;
}

ShadingKind Shader::KindForName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The order of the tests settles names that fit several: "Unlit/Transparent" is Transparent,
    // and "ShadowMapDepth" is ShadowDepth.
    if (lower.starts_with("ui/")) {
        return ShadingKind::UI;
    }
    if (Contains(lower, "brush")) {
        return ShadingKind::Brush;
    }
    if (Contains(lower, "shadowmap")) {
        return ShadingKind::ShadowDepth;
    }
    if (Contains(lower, "occlusion")) {
        return ShadingKind::Occlusion;
    }
    if (Contains(lower, "depth")) {
        return ShadingKind::DepthOnly;
    }
    if (Contains(lower, "blit")) {
        return ShadingKind::Blit;
    }
    if (Contains(lower, "additive")) {
        return ShadingKind::Additive;
    }
    if (Contains(lower, "transparent") || Contains(lower, "alpha") || Contains(lower, "fade")) {
        return ShadingKind::Transparent;
    }
    if (Contains(lower, "unlit")) {
        return ShadingKind::Unlit;
    }
    return ShadingKind::Lit;
}

int Shader::renderQueue() const {
    switch (m_kind) {
        case ShadingKind::Transparent:
        case ShadingKind::Additive:
        case ShadingKind::UI:
            return kRenderQueueTransparent;
        default:
            return kRenderQueueGeometry;
    }
}

int Shader::PropertyToID(std::string_view name) {
    PropertyIds& table = ShaderIds();
    std::lock_guard lock(table.lock);
    // One lookup finds the name or reserves its entry; a new id is the length of names before the
    // push, so names[id] is always the name itself.
    auto [it, added] = table.ids.try_emplace(std::string(name), 0);
    if (added) {
        it->second = static_cast<int>(table.names.size());
        table.names.emplace_back(name);
    }
    return it->second;
}

std::string Shader::PropertyName(int id) {
    PropertyIds& table = ShaderIds();
    std::lock_guard lock(table.lock);
    // Returned as a copy, since a later PropertyToID may reallocate names once the lock is
    // released.
    return id > 0 && static_cast<size_t>(id) < table.names.size()
               ? table.names[static_cast<size_t>(id)]
               : std::string();
}

void Shader::SetGlobalFloat(int id, float value) {
    Shaders().globals.Set(id, value);
}
void Shader::SetGlobalVector(int id, const glm::vec4& value) {
    Shaders().globals.Set(id, value);
}
void Shader::SetGlobalMatrix(int id, const glm::mat4& value) {
    Shaders().globals.Set(id, value);
}
void Shader::SetGlobalTexture(int id, std::shared_ptr<Texture> texture) {
    Shaders().globals.Set(id, std::move(texture));
}
float Shader::GetGlobalFloat(int id) {
    return Shaders().globals.GetFloat(id);
}
glm::vec4 Shader::GetGlobalVector(int id) {
    return Shaders().globals.GetVector(id);
}
glm::mat4 Shader::GetGlobalMatrix(int id) {
    return Shaders().globals.GetMatrix(id);
}
std::shared_ptr<Texture> Shader::GetGlobalTexture(int id) {
    return Shaders().globals.GetTexture(id);
}
const PropertySheet& Shader::globals() {
    return Shaders().globals;
}

}  // namespace engine
