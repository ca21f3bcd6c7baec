#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routine/Enumerator.h"

namespace engine {

class GameObject;
class Template;

/// A loaded scene, by handle; 0 is none.
class Scene {
public:
    Scene() = default;
    explicit Scene(int handle) : m_handle(handle) {}
    int handle() const { return m_handle; }
    bool IsValid() const;
    const std::string& name() const;
    bool isLoaded() const;
    /// Root objects in order, without those being destroyed.
    std::vector<GameObject*> GetRootGameObjects() const;
    friend bool operator==(Scene a, Scene b) { return a.m_handle == b.m_handle; }

private:
    int m_handle = 0;
};

/// Progress of a scene load or unload: done at the end of the frame that applies it.
class AsyncOperation : public Enumerator {
public:
    bool isDone() const { return m_isDone; }
    /// 0 to 1.
    float progress() const { return m_progress; }
    bool MoveNext() override { return !m_isDone; }

    void Complete() {
        m_progress = 1.0f;
        m_isDone = true;
    }
    void SetProgress(float p) { m_progress = p; }

private:
    bool m_isDone = false;
    float m_progress = 0.0f;
};

enum class LoadSceneMode { Single, Additive };

/// Scene content comes from templates registered by name, or from a source (the bundle
/// layer) asked by name. Loads and unloads are applied at the end of the frame, so no
/// object is torn down under a running frame call.
class SceneManager {
public:
    using Source = std::function<std::shared_ptr<const Template>(std::string_view name)>;

    static void RegisterScene(std::string name, std::shared_ptr<const Template> content);
    /// Asked for names that were not registered; nullptr when it has none.
    static void SetSceneSource(Source source);

    /// An empty loaded scene, made active when there is none yet.
    static Scene CreateScene(std::string name);
    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    /// The scene whose objects survive scene loads.
    static Scene dontDestroyOnLoadScene();
    static Scene GetSceneByName(std::string_view name);
    /// Loaded scenes, the survive-loads scene not counted.
    static int sceneCount();
    static Scene GetSceneAt(int index);

    /// false (with an error line) when no scene of that name can be found.
    static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    /// nullptr (with an error line) when no scene of that name can be found.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(
        std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    /// nullptr (with an error line) when no loaded scene has that name.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view name);

    /// Applies pending loads and unloads; the frame loop calls it at the end of a frame.
    static void ApplyPending();
};

}  // namespace engine
