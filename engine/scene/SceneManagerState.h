#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/SceneManager.h"

namespace engine {

/// Scene bookkeeping of one runtime. Internal to the scene code.
class SceneManagerState {
public:
    struct SceneData {
        int handle = 0;
        std::string name;
        bool loaded = true;
        std::vector<GameObject*> roots;
    };
    struct PendingLoad {
        std::string name;
        LoadSceneMode mode;
        std::shared_ptr<const Template> content;
        std::shared_ptr<AsyncOperation> operation;
        bool unload = false;
    };

    SceneManagerState();

    SceneData* Find(int handle);
    SceneData& Create(std::string name);
    void AddRoot(int handle, GameObject* go);
    void RemoveRoot(int handle, GameObject* go);
    /// The active scene's handle, making a first scene when there is none.
    int ActiveHandle();

    std::vector<std::unique_ptr<SceneData>> scenes;  // loaded scenes, in load order
    std::map<std::string, std::shared_ptr<const Template>, std::less<>> registered;
    SceneManager::Source source;
    std::vector<PendingLoad> pending;
    int activeHandle = 0;
    int dontDestroyHandle = 0;
    int nextHandle = 1;
};

}  // namespace engine
