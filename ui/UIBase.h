#pragma once

#include <string>

#include "ui/UIShare.h"

namespace engine {
class Canvas;
class CanvasGroup;
class CanvasScaler;
class GraphicRaycaster;
class RectTransform;
}  // namespace engine

/// A window: a scene object with its own canvas, controlled by a UIBase-derived component
/// and known by its object's name. Template fields: dontDestroyOnLoad, monopolizeShow,
/// ignoreMonopolize, monopolizeShareGroup, keepWhenSceneLoad.
class UIBase : public UIShare {
    ENGINE_COMPONENT(UIBase)

public:
    bool dontDestroyOnLoad = false;
    bool monopolizeShow = false;
    bool ignoreMonopolize = false;
    int monopolizeShareGroup = 0;
    bool keepWhenSceneLoad = false;
    std::string m_showAudioClip;  ///< sound played on show; empty for none

    engine::RectTransform* cacheTransform = nullptr;
    engine::Canvas* cacheCanvas = nullptr;
    engine::CanvasScaler* cacheCanvasScaler = nullptr;
    engine::CanvasGroup* cacheCanvasGroup = nullptr;
    engine::GraphicRaycaster* cacheGraphicRaycaster = nullptr;

    /// The window's own active flag, whatever its parents are.
    bool isShow() const;
    virtual void Show();
    virtual void Reset() {}
    virtual void Hide();
    /// Active in the hierarchy and its canvas not pushed beyond the UI camera's far plane.
    virtual bool IsVisable() const;
    /// Takes the window out of the manager's bulk operations.
    void MakeAlone();

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

    /// Places the window in or out of view against the current monopoliser.
    void RefreshPanelDistance();
    void EnablePanelDistance();
    void DisablePanelDistance();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override {}
    void Update() override {}
};
