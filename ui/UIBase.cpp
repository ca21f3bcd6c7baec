/*
 * Runs a window's life cycle: it joins the managed list when it wakes, reports to UIManager as it
 * is enabled and disabled, and leaves both lists when destroyed. Awake caches the canvas
 * components, which may be null, and the later methods work from those pointers. Show activates
 * the object, then settles its distance from the camera, then calls Reset. A window can be active
 * and still out of view: its canvas is then set beyond the UI camera's far plane and its raycaster
 * is off.
 */
#include "ui/UIBase.h"

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"

#include "ui/UIManager.h"
#include "ui/UISound.h"
#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(UIBase, UIShare)

namespace {

constexpr const char* kClone = "(Clone)";

}  // namespace

void UIBase::ReadFields(const engine::TemplateReader& reader) {
    // The current value is passed as the fallback, so a field's initial value is the one to expect
    // when the template gives none.
    dontDestroyOnLoad = reader.GetBool("dontDestroyOnLoad", dontDestroyOnLoad);
    monopolizeShow = reader.GetBool("monopolizeShow", monopolizeShow);
    ignoreMonopolize = reader.GetBool("ignoreMonopolize", ignoreMonopolize);
    monopolizeShareGroup = reader.GetInt("monopolizeShareGroup", monopolizeShareGroup);
    keepWhenSceneLoad = reader.GetBool("keepWhenSceneLoad", keepWhenSceneLoad);
    m_showAudioClip = reader.GetString("showAudioClip", m_showAudioClip);
}

void UIBase::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetBool("dontDestroyOnLoad", dontDestroyOnLoad);
    writer.SetBool("monopolizeShow", monopolizeShow);
    writer.SetBool("ignoreMonopolize", ignoreMonopolize);
    writer.SetInt("monopolizeShareGroup", monopolizeShareGroup);
    writer.SetBool("keepWhenSceneLoad", keepWhenSceneLoad);
    writer.SetString("showAudioClip", m_showAudioClip);
}

void UIBase::Awake() {
    s_listManagedUI().Add(this);
    engine::GameObject* go = gameObject();
    if (dontDestroyOnLoad) {
        engine::DontDestroyOnLoad(go);
    }
    std::string name = go->name();
    // Searches again from the start after each cut, so a copy of a copy loses every suffix:
    // "Box(Clone)(Clone)" ends as "Box". Windows are known by this name.
    for (size_t at = name.find(kClone); at != std::string::npos; at = name.find(kClone)) {
        name.erase(at, std::char_traits<char>::length(kClone));
    }
    go->SetName(name);
    cacheTransform = engine::RectTransform::Of(go);
    cacheCanvas = go->GetComponent<engine::Canvas>();
    cacheCanvasScaler = go->GetComponent<engine::CanvasScaler>();
    cacheCanvasGroup = go->GetComponent<engine::CanvasGroup>();
    cacheGraphicRaycaster = go->GetComponent<engine::GraphicRaycaster>();
    engine::Camera* camera = UIManager::uiCamera();
    if (cacheCanvas != nullptr && camera != nullptr) {
        cacheCanvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
        cacheCanvas->SetWorldCamera(camera);
        // Half the far distance is the in-view position that EnablePanelDistance also restores.
        cacheCanvas->SetPlaneDistance(camera->farClipPlane() * 0.5f);
    }
    if (cacheCanvasScaler != nullptr) {
        cacheCanvasScaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
        cacheCanvasScaler->SetReferenceResolution({1280.0f, 720.0f});
        cacheCanvasScaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
        // Run before the canvas scale is read below, so that the settings just made come first.
        cacheCanvasScaler->Handle();
    }
    // The check keeps the division below from dividing by zero. A canvas scale of 1.5 stores about
    // 0.667, and each window that wakes overwrites the shared value.
    if (cacheCanvas != nullptr && cacheCanvas->scaleFactor() > 0.0f) {
        ScreenTool::scaleFactor() = 1.0f / cacheCanvas->scaleFactor();
    }
}

void UIBase::OnEnable() {
    // Reported from here rather than from Show, so activation by other means is reported too.
    UIManager::NotifyShowInternal(this);
}

void UIBase::OnDisable() {
    UIManager::NotifyHideInternal(this);
}

void UIBase::OnDestroy() {
    // MakeAlone may have moved the window, so both lists are cleared; otherwise one would keep a
    // dangling pointer.
    RemoveFrom(s_listManagedUI(), this);
    RemoveFrom(s_listAloneUI(), this);
}

bool UIBase::isShow() const {
    return gameObject()->activeSelf();
}

// Calling this on a window that is already active still plays the sound, refreshes the distance
// and calls Reset, so it doubles as a restart.
void UIBase::Show() {
    engine::GameObject* go = gameObject();
    if (!go->activeSelf()) {
        go->SetActive(true);
    }
    if (!m_showAudioClip.empty() && !hideOtherShareMonopolizes) {
        UISound::PlayUISE(m_showAudioClip);
    }
    RefreshPanelDistance();
    // Last, so an override starts from an active window whose distance is settled.
    Reset();
}

void UIBase::Hide() {
    gameObject()->SetActive(false);
}

bool UIBase::IsVisable() const {
    if (!gameObject()->activeInHierarchy()) {
        return false;
    }
    engine::Camera* camera = UIManager::uiCamera();
    return cacheCanvas == nullptr || camera == nullptr ||
           cacheCanvas->planeDistance() <= camera->farClipPlane();
}

void UIBase::MakeAlone() {
    RemoveFrom(s_listManagedUI(), this);
    // Removed before being added, so repeated calls leave a single entry.
    RemoveFrom(s_listAloneUI(), this);
    s_listAloneUI().Add(this);
}

void UIBase::RefreshPanelDistance() {
    // A monopolising window is not measured against the current one; its distance stays as it is.
    if (monopolizeShow) {
        return;
    }
    UIBase* current = UIManager::GetCurrentMonopolize();
    const int order = cacheCanvas != nullptr ? cacheCanvas->sortingOrder() : 0;
    const int currentOrder = current != nullptr && current->cacheCanvas != nullptr
                                 ? current->cacheCanvas->sortingOrder()
                                 : 0;
    // Strictly lower orders are pushed out: 5 against 10 goes, 10 against 10 stays. A missing
    // canvas counts as order 0.
    if (current != nullptr && order < currentOrder) {
        DisablePanelDistance();
    } else {
        EnablePanelDistance();
    }
}

void UIBase::EnablePanelDistance() {
    engine::Camera* camera = UIManager::uiCamera();
    if (camera == nullptr || cacheCanvas == nullptr) {
        return;
    }
    // Acts only at or beyond the far plane, so a nearer custom distance survives. With a far plane
    // of 1000, 1500 becomes 500.
    if (cacheCanvas->planeDistance() >= camera->farClipPlane()) {
        cacheCanvas->SetPlaneDistance(0.5f * camera->farClipPlane());
    }
    if (cacheGraphicRaycaster != nullptr && !cacheGraphicRaycaster->enabled()) {
        cacheGraphicRaycaster->SetEnabled(true);
    }
}

void UIBase::DisablePanelDistance() {
    engine::Camera* camera = UIManager::uiCamera();
    if (camera == nullptr || cacheCanvas == nullptr) {
        return;
    }
    if (cacheCanvas->planeDistance() <= camera->farClipPlane()) {
        // Half as far again as the far plane, 1500 for 1000, so IsVisable turns false while the
        // object stays active.
        cacheCanvas->SetPlaneDistance(1.5f * camera->farClipPlane());
    }
    // Without this the window would still take pointer events while out of view.
    if (cacheGraphicRaycaster != nullptr && cacheGraphicRaycaster->enabled()) {
        cacheGraphicRaycaster->SetEnabled(false);
    }
}
