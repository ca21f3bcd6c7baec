/*
 * Keeps the scene list of the current runtime and changes it in two steps. Load and unload calls
 * check the request, queue it and hand back an operation; ApplyPending later destroys the roots of
 * outgoing scenes, creates the new scenes and completes the operations. Scenes are known by
 * integer handles that are looked up at use, so a Scene kept after its unload turns invalid
 * instead of dangling. The list also holds one permanent scene, made first, which counting, name
 * lookup and Single loads pass over.
 */
#include "engine/scene/SceneManager.h"

#include <algorithm>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/resources/Template.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManagerState.h"

namespace engine {
namespace {

SceneManagerState* Scenes() {
    Runtime* rt = Runtime::Current();
    return rt != nullptr ? &rt->scenes() : nullptr;
}

// name() returns a reference, so the case without a scene needs a string that outlives the call.
const std::string kNoName;

// A registered template wins over the source. The source is tested before the call because calling
// an empty std::function throws.
std::shared_ptr<const Template> FindContent(SceneManagerState& s, std::string_view name) {
    if (auto it = s.registered.find(name); it != s.registered.end()) {
        return it->second;
    }
    return s.source ? s.source(name) : nullptr;
}

}  // namespace

// The surviving scene takes handle 1, where nextHandle starts, which leaves 0 free to mean none.
SceneManagerState::SceneManagerState() {
    SceneData& ddol = Create("DontDestroyOnLoad");
    dontDestroyHandle = ddol.handle;
}

SceneManagerState::SceneData* SceneManagerState::Find(int handle) {
    for (auto& s : scenes) {
        if (s->handle == handle) {
            return s.get();
        }
    }
    return nullptr;
}

// Handles only go up, so an old one does not match a newer scene. Each SceneData sits behind a
// unique_ptr, so the returned reference stays good when the vector grows. Duplicate names are
// accepted.
SceneManagerState::SceneData& SceneManagerState::Create(std::string name) {
    auto data = std::make_unique<SceneData>();
    data->handle = nextHandle++;
    data->name = std::move(name);
    scenes.push_back(std::move(data));
    return *scenes.back();
}

void SceneManagerState::AddRoot(int handle, GameObject* go) {
    if (SceneData* s = Find(handle)) {
        s->roots.push_back(go);
    }
}

void SceneManagerState::RemoveRoot(int handle, GameObject* go) {
    if (SceneData* s = Find(handle)) {
        std::erase(s->roots, go);
    }
}

// A getter that may add a scene: when nothing is active, as after the active scene was unloaded,
// it makes "Untitled", and sceneCount goes up by one.
int SceneManagerState::ActiveHandle() {
    if (activeHandle == 0 || Find(activeHandle) == nullptr) {
        activeHandle = Create("Untitled").handle;
    }
    return activeHandle;
}

bool Scene::IsValid() const {
    SceneManagerState* s = Scenes();
    return s != nullptr && s->Find(m_handle) != nullptr;
}

const std::string& Scene::name() const {
    SceneManagerState* s = Scenes();
    auto* data = s != nullptr ? s->Find(m_handle) : nullptr;
    return data != nullptr ? data->name : kNoName;
}

// Unloading erases the scene's entry, so being found in the list is the same as being loaded.
bool Scene::isLoaded() const {
    return IsValid();
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    SceneManagerState* s = Scenes();
    auto* data = s != nullptr ? s->Find(m_handle) : nullptr;
    if (data != nullptr) {
        for (GameObject* go : data->roots) {
            if (!go->isDestroying()) {
                out.push_back(go);
            }
        }
    }
    return out;
}

void SceneManager::RegisterScene(std::string name, std::shared_ptr<const Template> content) {
    if (SceneManagerState* s = Scenes()) {
        s->registered[std::move(name)] = std::move(content);
    }
}

void SceneManager::SetSceneSource(Source source) {
    if (SceneManagerState* s = Scenes()) {
        s->source = std::move(source);
    }
}

Scene SceneManager::CreateScene(std::string name) {
    SceneManagerState* s = Scenes();
    ENGINE_FAIL_IF(s == nullptr, Scene{}, "CreateScene: no runtime");
    const int handle = s->Create(std::move(name)).handle;
    if (s->activeHandle == 0) {
        s->activeHandle = handle;
    }
    return Scene(handle);
}

Scene SceneManager::GetActiveScene() {
    SceneManagerState* s = Scenes();
    return s != nullptr ? Scene(s->ActiveHandle()) : Scene{};
}

bool SceneManager::SetActiveScene(Scene scene) {
    SceneManagerState* s = Scenes();
    if (s == nullptr || s->Find(scene.handle()) == nullptr ||
        scene.handle() == s->dontDestroyHandle) {
        return false;
    }
    s->activeHandle = scene.handle();
    return true;
}

Scene SceneManager::dontDestroyOnLoadScene() {
    SceneManagerState* s = Scenes();
    return s != nullptr ? Scene(s->dontDestroyHandle) : Scene{};
}

// When several scenes share a name, the one loaded first is returned.
Scene SceneManager::GetSceneByName(std::string_view name) {
    SceneManagerState* s = Scenes();
    if (s != nullptr) {
        for (auto& data : s->scenes) {
            if (data->name == name && data->handle != s->dontDestroyHandle) {
                return Scene(data->handle);
            }
        }
    }
    return Scene{};
}

int SceneManager::sceneCount() {
    SceneManagerState* s = Scenes();
    return s != nullptr ? static_cast<int>(s->scenes.size()) - 1 : 0;
}

Scene SceneManager::GetSceneAt(int index) {
    SceneManagerState* s = Scenes();
    if (s == nullptr || index < 0) {
        return Scene{};
    }
    for (auto& data : s->scenes) {
        if (data->handle == s->dontDestroyHandle) {
            continue;
        }
        // The index counts down over the scenes that are not skipped: with the surviving scene, A
        // and B in the list, index 1 drops to 0 at A and matches at B.
        if (index-- == 0) {
            return Scene(data->handle);
        }
    }
    return Scene{};
}

// A result of true means the request was queued; the scene itself appears when ApplyPending runs.
bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    return LoadSceneAsync(name, mode) != nullptr;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name,
                                                             LoadSceneMode mode) {
    SceneManagerState* s = Scenes();
    ENGINE_FAIL_IF(s == nullptr, nullptr, "LoadScene: no runtime");
    // Content is looked up now, so an unknown name fails at the call, and the queued shared_ptr
    // keeps the template alive until it is applied.
    std::shared_ptr<const Template> content = FindContent(*s, name);
    ENGINE_FAIL_IF(content == nullptr, nullptr, "Scene '{}' couldn't be loaded: no such scene",
                   name);
    auto op = std::make_shared<AsyncOperation>();
    // Progress rests at 0.9 until Complete sets it to 1.
    op->SetProgress(0.9f);
    s->pending.push_back({std::string(name), mode, std::move(content), op, false});
    return op;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    SceneManagerState* s = Scenes();
    ENGINE_FAIL_IF(s == nullptr, nullptr, "UnloadScene: no runtime");
    ENGINE_FAIL_IF(!GetSceneByName(name).IsValid(), nullptr,
                   "Scene '{}' couldn't be unloaded: not loaded", name);
    auto op = std::make_shared<AsyncOperation>();
    s->pending.push_back({std::string(name), LoadSceneMode::Additive, nullptr, op, true});
    return op;
}

void SceneManager::ApplyPending() {
    SceneManagerState* s = Scenes();
    if (s == nullptr) {
        return;
    }
    std::vector<SceneManagerState::PendingLoad> pending;
    // Requests made while this batch runs go into the emptied queue and wait for the next call, so
    // they cannot disturb the loop over the batch.
    pending.swap(s->pending);
    Lifecycle& lifecycle = Lifecycle::Get();
    auto unload = [&](int handle) {
        SceneManagerState::SceneData* data = s->Find(handle);
        if (data == nullptr) {
            return;
        }
        // A copy, since destroying an object may change the scene's root list during the walk.
        const std::vector<GameObject*> roots = data->roots;
        for (GameObject* go : roots) {
            lifecycle.DestroyNow(*go);
        }
        std::erase_if(s->scenes, [&](const auto& d) { return d->handle == handle; });
        if (s->activeHandle == handle) {
            s->activeHandle = 0;
        }
    };
    for (auto& load : pending) {
        if (load.unload) {
            // Looked up again because an earlier entry of the batch may already have unloaded it.
            // The operation completes either way, so a routine waiting on it ends.
            Scene scene = GetSceneByName(load.name);
            if (scene.IsValid()) {
                unload(scene.handle());
            }
            load.operation->Complete();
            continue;
        }
        if (load.mode == LoadSceneMode::Single) {
            // Handles are gathered first because unload erases from the list being walked.
            std::vector<int> handles;
            for (auto& data : s->scenes) {
                if (data->handle != s->dontDestroyHandle) {
                    handles.push_back(data->handle);
                }
            }
            for (int h : handles) {
                unload(h);
            }
        }
        const int handle = s->Create(load.name).handle;
        // Set before the content is created, so code that runs during instantiation sees the new
        // scene as active. An additive load takes over only when nothing is active.
        if (load.mode == LoadSceneMode::Single || s->activeHandle == 0) {
            s->activeHandle = handle;
        }
        InstantiateAll(*load.content, handle);
        load.operation->Complete();
    }
    lifecycle.ProcessDestroys();
}

}  // namespace engine
