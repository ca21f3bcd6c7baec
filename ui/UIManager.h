#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/render/Camera.h"
#include "engine/routine/Routine.h"

#include "ui/UIBase.h"
#include "util/WaitForSignal.h"

namespace engine {
class Font;
class Component;
struct ComponentType;
class GameObject;
class Image;
class RectTransform;
class Template;
class Transform;
}  // namespace engine

class AssetBundleLoadOperation;

/// Shows, hides and finds windows by name, loads widgets and sprites, and keeps the
/// monopolising windows' layering. One instance per client, on its UI root object; the
/// window lists and loads in flight are the current client's. Main thread only.
class UIManager : public UIShare {
    ENGINE_COMPONENT(UIManager)

public:
    static UIManager* instance();
    static engine::Camera* uiCamera();
    static engine::Camera* fightCamera();
    static engine::Camera* topCameraUI();
    /// A flag scripts set and read; Clear clears it. The current client's.
    static bool& blurEnable();
    static const std::shared_ptr<engine::Font>& defaultFont();
    /// Stores the font and gives it to every managed window's texts that have none or "Arial".
    static void SetDefaultFont(std::shared_ptr<engine::Font> font);

    /// Builds the UI root (camera, event system and input module, "FightCamera" and
    /// "TopCamera" children) with its manager; returns the manager.
    static UIManager* CreateRoot();

    static std::shared_ptr<WaitForSignal> ShowAsync(std::string_view name);
    template <class T>
    static std::shared_ptr<WaitForSignal> ShowAsync() {
        return ShowAsync(T::StaticType().name);
    }
    static void Hide(std::string_view name);
    static UIBase* Find(std::string_view name);
    static bool IsShow(std::string_view name);
    static bool IsVisable(std::string_view name);
    static bool IsOpening(std::string_view name);
    static UIBase* GetCurrentMonopolize();
    static void HideAllMonopolizes();
    static void HideAndDestroyAll(bool keepMonopolizesList);
    static void Clear(bool keepMonopolizesList);
    static std::shared_ptr<WaitForSignal> LoadWidgetAsync(engine::RectTransform* parent,
                                                          std::string_view widgetName);
    static std::shared_ptr<WaitForSignal> SetSpriteAsync(engine::Image* image,
                                                         std::string_view atlasName,
                                                         std::string_view spriteName);
    static std::shared_ptr<WaitForSignal> SetNativeSpriteAsync(engine::Image* image,
                                                               std::string_view atlasName,
                                                               std::string_view spriteName);
    static bool IsSpriteExistForEditor(std::string_view, std::string_view) { return true; }
    static engine::Component* FindChildWidget(const engine::Transform* root,
                                              std::string_view widgetPath,
                                              const engine::ComponentType& type,
                                              bool showLog = true);
    template <class T>
    static T* FindChildWidget(const engine::Transform* root, std::string_view widgetPath,
                              bool showLog = true) {
        return static_cast<T*>(FindChildWidget(root, widgetPath, T::StaticType(), showLog));
    }
    /// Reports through the script host's error log with the script stack trace.
    static void LogError(const std::string& message);

    // Window bookkeeping, called by UIBase.
    static void NotifyShowInternal(UIBase* window);
    static void NotifyHideInternal(UIBase* window);
    static void RefreshMonopolizeInternal();
    static void FixDynamicFont(engine::GameObject* root);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static bool ShowInternal(const std::string& name,
                             const std::shared_ptr<AssetBundleLoadOperation>& op);
    static UIBase* FindInternal(std::string_view name);
    static engine::GameObject* InstantiateWindow(const engine::Template& source,
                                                 const std::string& name);
    static engine::Routine ShowRoutine(std::string name, std::shared_ptr<WaitForSignal> signal);
    static engine::Routine LoadWidgetRoutine(engine::Handle<engine::RectTransform> parent,
                                             std::string widgetName, std::string bundle,
                                             std::shared_ptr<WaitForSignal> signal);
    static std::shared_ptr<WaitForSignal> SetSpriteRequest(engine::Image* image,
                                                           std::string_view atlasName,
                                                           std::string_view spriteName,
                                                           bool nativeSize);
    static engine::Routine SetSpriteRoutine(engine::Handle<engine::Image> image,
                                            std::string spriteName, std::string bundle,
                                            bool nativeSize, uint64_t stamp,
                                            std::shared_ptr<WaitForSignal> signal);
    static bool TryLoadWidget(engine::RectTransform* parent, const std::string& widgetName,
                              const std::string& bundle,
                              const std::shared_ptr<AssetBundleLoadOperation>& op);
    static bool TrySetSprite(engine::Image* image, const std::string& spriteName,
                             const std::string& bundle, bool nativeSize,
                             const std::shared_ptr<AssetBundleLoadOperation>& op);
    static std::shared_ptr<WaitForSignal> StartSignalRoutine(engine::Routine routine,
                                                             std::shared_ptr<WaitForSignal> signal);
    static void ActivateQuietly(UIBase* window, bool active);
};
