/*
 * Keeps track of UI windows by name: shows, hides and destroys them, and loads their prefabs,
 * widgets and sprites from resources or asset bundles. A show request first tries a window that
 * already exists, then a resource template, then a bundle load run as a coroutine on the UI root,
 * with a WaitForSignal telling the caller when it has ended. Windows marked as monopolizing form a
 * stack whose last entry is the current one, and showing or hiding one changes which others are
 * active. The shared state sits in one record from the StateStore, so the root must exist before a
 * load can be run. A hide or clear during a window load does not stop the load; its result is
 * thrown away on arrival.
 */
#include "ui/UIManager.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "engine/app/Trace.h"
#include "engine/archive/AssetBundle.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerInputModule.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include "bundles/AssetBundleLoadAssetOperation.h"
#include "bundles/AssetBundleManager.h"
#include "bundles/AssetBundleNameCache.h"
#include "bundles/AssetBundleReferenceBind.h"
#include "script/LuaManager.h"
#include "ui/UIEventTrigger.h"
#include "ui/UIFloatManager.h"
#include "ui/UIScriptGeneric.h"
#include "ui/UIWindowTypes.h"
#include "util/ComponentTool.h"
#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(UIManager, UIShare)

namespace {

// The window manager's records for one client.
struct UIManagerState {
    engine::Handle<UIManager> s_instance;
    engine::Handle<engine::Camera> s_uiCamera;
    engine::Handle<engine::Camera> s_fightCamera;
    engine::Handle<engine::Camera> s_topCamera;
    // Null until SetDefaultFont is called, and until then FixDynamicFont changes nothing.
    std::shared_ptr<engine::Font> s_defaultFont;
    bool blurEnable = false;
    // Generation number of window loads. Clear changes it, and a ShowRoutine that finds a
    // different value after its wait discards what it loaded.
    int s_curAsyncHash = 0;
    // Window name to the signal of its bundle load in flight. A second ShowAsync for the same name
    // gets the same signal instead of starting another load.
    std::unordered_map<std::string, std::shared_ptr<WaitForSignal>> s_dictShowSyncSignal;
    // Names whose load in flight must not end in a shown window. ShowAsync takes a name off again,
    // and ShowRoutine removes it when the load ends.
    std::vector<std::string> s_listHideSync;
    // The newest sprite request per image (by instance id) while its load is in flight.
    uint64_t s_spriteSerial = 0;
    // A missing entry means that no request is pending for that image, so a late load that finds
    // none counts as replaced.
    std::unordered_map<engine::ObjectId, uint64_t> s_spriteStamps;
};

UIManagerState& Windows() {
    return engine::StateStore::Current().Get<UIManagerState>();
}

void TraceWindow(const char* event, const std::string& name) {
    if (engine::Trace::enabled()) {
        engine::Trace::Write(event, {{"window", name}});
    }
}

}  // namespace

UIManager* UIManager::instance() {
    return Windows().s_instance.Get();
}

engine::Camera* UIManager::uiCamera() {
    return Windows().s_uiCamera.Get();
}

engine::Camera* UIManager::fightCamera() {
    return Windows().s_fightCamera.Get();
}

engine::Camera* UIManager::topCameraUI() {
    return Windows().s_topCamera.Get();
}

// Hands out a reference, so callers can write the flag through it. Clear sets it back to false.
bool& UIManager::blurEnable() {
    return Windows().blurEnable;
}

const std::shared_ptr<engine::Font>& UIManager::defaultFont() {
    return Windows().s_defaultFont;
}

// Returns the living root if there is one, so repeated calls do not build a second. The order
// below matters: component types are registered first, then the cameras are created, and UIManager
// is added last because its Awake looks the cameras up.
UIManager* UIManager::CreateRoot() {
    if (UIManager* existing = Windows().s_instance.Get()) {
        return existing;
    }
    engine::ComponentRegistry::Add<UIBase>();
    engine::ComponentRegistry::Add<UIManager>();
    RegisterUIWindowTypes();
    engine::ComponentRegistry::Add<UIScriptGeneric>();
    engine::ComponentRegistry::Add<UIEventTrigger>();
    engine::GameObject* root = engine::GameObject::Create("UIRoot");
    // Layer 5 matches the culling mask 32 that Awake gives the UI camera, since 1 << 5 is 32.
    // Change both together.
    root->SetLayer(5);
    root->AddComponent<engine::Camera>();
    root->AddComponent<engine::EventSystem>();
    root->AddComponent<engine::PointerInputModule>();
    // Awake finds these children by the same names, so a rename here needs one there too.
    for (const char* child : {"FightCamera", "TopCamera"}) {
        engine::GameObject* go = engine::GameObject::Create(child);
        go->transform()->SetParent(root->transform(), false);
        go->AddComponent<engine::Camera>();
    }
    return root->AddComponent<UIManager>();
}

// Publishes this object as the instance and sets up its cameras. The UI camera comes first because
// the fight camera copies its projection from it.
void UIManager::Awake() {
    UIManagerState& state = Windows();
    engine::GameObject* root = gameObject();
    engine::DontDestroyOnLoad(root);
    state.s_instance = this;
    state.s_uiCamera = root->GetComponent<engine::Camera>();
    ScreenTool::SetUiCamera(state.s_uiCamera.Get());
    state.s_fightCamera = FindChildWidget<engine::Camera>(root->transform(), "FightCamera");
    state.s_topCamera = FindChildWidget<engine::Camera>(root->transform(), "TopCamera");
    if (engine::Camera* ui = state.s_uiCamera.Get()) {
        // The UI draws over the world's cameras: after them, keeping their picture.
        ui->SetCullingMask(32);
        ui->SetOrthographic(true);
        ui->SetOrthographicSize(1.7777778f);
        ui->SetNearClipPlane(0.0f);
        ui->SetClearFlags(engine::CameraClearFlags::Depth);
        ui->SetDepth(10.0f);
        if (engine::Camera* fight = state.s_fightCamera.Get()) {
            // Copied after the UI camera has its final values, so that both cameras project alike.
            // The top camera does not get these settings here.
            fight->SetOrthographic(ui->orthographic());
            fight->SetOrthographicSize(ui->orthographicSize());
            fight->SetNearClipPlane(ui->nearClipPlane());
        }
    }
    // The overlay cameras draw nothing until the world gives them their layers.
    float overlayDepth = 11.0f;
    // With both cameras present, the fight camera gets depth 11 and the top camera 12, both above
    // the UI camera's 10. A missing camera uses up no depth, so the top camera alone would get 11.
    for (engine::Camera* overlay : {state.s_fightCamera.Get(), state.s_topCamera.Get()}) {
        if (overlay != nullptr) {
            overlay->SetClearFlags(engine::CameraClearFlags::Depth);
            overlay->SetCullingMask(0);
            overlay->SetDepth(overlayDepth++);
        }
    }
}

void UIManager::OnDestroy() {
    UIManagerState& state = Windows();
    // A manager that is no longer the registered one must not clear the handle of the one that
    // replaced it.
    if (state.s_instance.Get() == this) {
        state.s_instance = {};
    }
}

void UIManager::LogError(const std::string& message) {
    LuaManager::LogErrorTrace(message);
}

// Walks both lists from the end, so the entry added last wins among equal names, and a managed
// window wins over an alone one. Entries whose object is gone are skipped but left in place. The
// match is on the game object's name, which is why InstantiateWindow must set it.
UIBase* UIManager::FindInternal(std::string_view name) {
    for (WindowList* list : {&s_listManagedUI(), &s_listAloneUI()}) {
        for (int i = list->size - 1; i >= 0; --i) {
            UIBase* window = (*list)[i].Get();
            if (window != nullptr && window->gameObject()->name() == name) {
                return window;
            }
        }
    }
    return nullptr;
}

UIBase* UIManager::Find(std::string_view name) {
    return FindInternal(name);
}

bool UIManager::IsShow(std::string_view name) {
    UIBase* window = FindInternal(name);
    return window != nullptr && window->isShow();
}

bool UIManager::IsVisable(std::string_view name) {
    UIBase* window = FindInternal(name);
    return window != nullptr && window->IsVisable();
}

// True while a bundle load is in flight and has not been cancelled by Hide or HideAndDestroyAll. A
// cancelled load still has its signal in the map, so both containers must be checked.
bool UIManager::IsOpening(std::string_view name) {
    UIManagerState& state = Windows();
    return state.s_dictShowSyncSignal.contains(std::string(name)) &&
           std::find(state.s_listHideSync.begin(), state.s_listHideSync.end(), name) ==
               state.s_listHideSync.end();
}

// Shows a window that is already in the lists; false means that none has this name. ShowAsync uses
// it both as the quick path and, after instantiating, as the test that the prefab really produced
// a window.
bool UIManager::ShowInternal(const std::string& name,
                             const std::shared_ptr<AssetBundleLoadOperation>& op) {
    UIBase* window = FindInternal(name);
    if (window == nullptr) {
        return false;
    }
    // The result is not used, so a window that came from resources is shown whether or not a
    // bundle is found. Only ShowRoutine passes an operation here.
    AssetBundleReferenceBind::Check(window->gameObject(), AssetBundleNameCache::GetUguiPrefab(name),
                                    op);
    window->Show();
    TraceWindow("window_shown", name);
    return true;
}

engine::GameObject* UIManager::InstantiateWindow(const engine::Template& source,
                                                 const std::string& name) {
    engine::GameObject* copy = engine::Instantiate(source);
    if (copy == nullptr) {
        return nullptr;
    }
    // FindInternal compares this name, so without it ShowInternal would not find the new copy
    // under the requested name.
    copy->SetName(name);
    // A prefab may be stored inactive; the copy is switched on before ShowInternal looks for it.
    if (!copy->activeSelf()) {
        copy->SetActive(true);
    }
    return copy;
}

// Runs the routine on the UI root and ties it to the signal. Without a root the routine cannot
// run, so the signal is completed at once and a waiting caller is not left hanging.
std::shared_ptr<WaitForSignal> UIManager::StartSignalRoutine(
    engine::Routine routine, std::shared_ptr<WaitForSignal> signal) {
    UIManager* manager = instance();
    if (manager == nullptr) {
        LogError("UIManager: there is no UI root to run the load on");
        signal->SetIsDone(true);
        return signal;
    }
    signal->SetCurrent(manager->StartRoutine(std::move(routine)));
    return signal;
}

// Tries the cheapest source first: a load in flight, an existing window, a resource template, then
// a bundle. The first case returns the shared signal, the next two a finished one, and the last a
// new signal that completes when ShowRoutine ends.
std::shared_ptr<WaitForSignal> UIManager::ShowAsync(std::string_view nameView) {
    UIManagerState& state = Windows();
    const std::string name(nameView);
    // Withdraws an earlier Hide for this name. It has to come before the early return below, which
    // joins a load that the Hide may have marked.
    std::erase(state.s_listHideSync, name);
    if (const auto it = state.s_dictShowSyncSignal.find(name);
        it != state.s_dictShowSyncSignal.end()) {
        return it->second;
    }
    if (ShowInternal(name, nullptr)) {
        return WaitForSignal::done();
    }
    if (std::shared_ptr<engine::Template> source = engine::Resources::LoadTemplate(name)) {
        engine::GameObject* copy = InstantiateWindow(*source, name);
        if (copy != nullptr) {
            FixDynamicFont(copy);
        }
        if (!ShowInternal(name, nullptr)) {
            LogError("UIManager.ShowAsync resource internal prefab is wrong: " + name);
            // A copy that is not a window would linger unmanaged: it goes.
            if (copy != nullptr) {
                engine::Destroy(copy);
            }
        }
        return WaitForSignal::done();
    }
    auto signal = std::make_shared<WaitForSignal>();
    // Stored before the routine is started, because ShowRoutine erases the entry at its end and a
    // load that finished at once would otherwise leave it behind.
    state.s_dictShowSyncSignal[name] = signal;
    return StartSignalRoutine(ShowRoutine(name, signal), signal);
}

// Waits for the bundle asset, then builds and shows the window, unless the load failed or was
// cancelled meanwhile. The name is taken by value because the caller's string view need not
// outlive the wait. The operation is unloaded on the paths that end without a shown window; on
// success it has been passed on through ShowInternal.
engine::Routine UIManager::ShowRoutine(std::string name, std::shared_ptr<WaitForSignal> signal) {
    UIManagerState& state = Windows();
    const std::string bundle = AssetBundleNameCache::GetUguiPrefab(name);
    // Remembered before the wait, to be compared with the current generation after it.
    const int stamp = state.s_curAsyncHash;
    std::shared_ptr<AssetBundleLoadAssetOperation> op =
        AssetBundleManager::LoadAssetAsync(bundle, name, engine::AssetType::Template);
    co_await op;
    if (op->downloadingError()) {
        LogError(fmt::format("UIManager.ShowAsync load asset bundle failed: {} error: {}",
                             op->assetBundleName(), *op->downloadingError()));
        op->Unload();
    } else if (state.s_curAsyncHash != stamp ||
               std::find(state.s_listHideSync.begin(), state.s_listHideSync.end(), name) !=
                   state.s_listHideSync.end()) {
        op->Unload();
    } else {
        // The cast gives null both for a missing asset and for one of another type, so one test
        // covers the two.
        const auto asset = std::dynamic_pointer_cast<engine::TemplateAsset>(op->GetAsset());
        if (!asset || !asset->tree()) {
            LogError("UIManager.ShowAsync load asset bundle prefab failed: " + bundle);
            op->Unload();
        } else {
            engine::GameObject* copy = InstantiateWindow(*asset->tree(), name);
            if (!ShowInternal(name, op)) {
                LogError("UIManager.ShowAsync asset bundle prefab is wrong: " + bundle);
                op->Unload();
                if (copy != nullptr) {
                    engine::Destroy(copy);
                }
            }
        }
    }
    // Both records are cleared before the signal completes, so code woken by it no longer sees the
    // window as opening and can start a fresh load.
    state.s_dictShowSyncSignal.erase(name);
    std::erase(state.s_listHideSync, name);
    signal->SetIsDone(true);
}

// Covers both stages of a window's life: one that is shown is hidden now, and one still loading is
// marked so that ShowRoutine drops it. An unknown name has no window to hide and no load to mark.
void UIManager::Hide(std::string_view nameView) {
    const std::string name(nameView);
    UIBase* window = FindInternal(name);
    if (window != nullptr && window->isShow()) {
        window->Hide();
        TraceWindow("window_hidden", name);
    }
    RemoveFrom(s_stackMonopolizeUI(), window);
    // IsOpening is already false for a name on the hide list, so calling Hide twice does not add
    // it twice.
    if (IsOpening(name)) {
        Windows().s_listHideSync.push_back(name);
    }
}

void UIManager::Clear(bool keepMonopolizesList) {
    UIManagerState& state = Windows();
    // A new generation: every load in flight is discarded when it completes.
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    int stamp = static_cast<int>(std::hash<long long>{}(static_cast<long long>(now)));
    // The value must differ from the old one even if the clock gives the same hash: with 42 stored
    // and 42 computed, 43 is used. An equal value would let old loads pass the check in
    // ShowRoutine.
    state.s_curAsyncHash = stamp != state.s_curAsyncHash ? stamp : stamp + 1;
    state.blurEnable = false;
    HideAndDestroyAll(keepMonopolizesList);
    if (UIManager* manager = state.s_instance.Get()) {
        if (auto* input = manager->gameObject()->GetComponent<engine::PointerInputModule>()) {
            input->ClearPointers();
        }
    }
}

// Hides the managed windows and destroys those not marked to survive, then cancels window loads in
// flight. The alone list is not walked. Going from the end keeps the remaining indexes valid when
// the current entry is removed.
void UIManager::HideAndDestroyAll(bool keepMonopolizesList) {
    UIManagerState& state = Windows();
    WindowList& managed = s_listManagedUI();
    for (int i = managed.size - 1; i >= 0; --i) {
        if (i >= managed.size) {
            continue;  // a hide above removed entries
        }
        UIBase* window = managed[i].Get();
        if (window == nullptr) {
            managed.RemoveAt(i);
            continue;
        }
        bool inStack = false;
        for (const auto& entry : s_stackMonopolizeUI()) {
            inStack = inStack || entry.Get() == window;
        }
        // With the flag set, two kinds of window stay untouched: a shown one with
        // keepWhenSceneLoad, and a monopolizing one that is in the stack, even if it is inactive
        // beneath another. With the flag false no window is kept by this rule.
        const bool keep = keepMonopolizesList && ((window->keepWhenSceneLoad && window->isShow()) ||
                                                  (window->monopolizeShow && inStack));
        if (keep) {
            engine::DontDestroyOnLoad(window->gameObject());
            continue;
        }
        if (window->isShow()) {
            window->Hide();
            TraceWindow("window_hidden", window->gameObject()->name());
        }
        // A window with dontDestroyOnLoad is hidden but stays in the managed list, so a later
        // ShowAsync can find and reuse it.
        if (!window->dontDestroyOnLoad) {
            // Taken off the list before the destroy, so FindInternal cannot return a window that
            // is on its way out.
            RemoveFrom(managed, window);
            engine::Destroy(window->gameObject());
        }
    }
    // Loads in flight have no window to hide yet, so their names go on the hide list. The search
    // avoids a duplicate when Hide has already marked one.
    for (const auto& [name, signal] : state.s_dictShowSyncSignal) {
        if (std::find(state.s_listHideSync.begin(), state.s_listHideSync.end(), name) ==
            state.s_listHideSync.end()) {
            state.s_listHideSync.push_back(name);
        }
    }
}

// The last stack entry is the current window. This lookup also changes the stack: dead or dying
// entries at the end are popped until a living one is found, so stack sizes and indexes taken
// before the call may be stale.
UIBase* UIManager::GetCurrentMonopolize() {
    WindowList& stack = s_stackMonopolizeUI();
    while (stack.size > 0) {
        UIBase* top = stack[stack.size - 1].Get();
        if (top != nullptr && !top->isDestroying()) {
            return top;
        }
        stack.RemoveAt(stack.size - 1);
    }
    return nullptr;
}

void UIManager::HideAllMonopolizes() {
    // Every pass removes the top (hidden windows leave the stack), so this ends.
    while (UIBase* current = GetCurrentMonopolize()) {
        const int before = s_stackMonopolizeUI().size;
        current->Hide();
        // A hide may leave the stack as it was, for example when monopolizeShow is off and
        // NotifyHideInternal returns early. Removing the entry here keeps the loop from meeting
        // the same window for ever.
        if (s_stackMonopolizeUI().size >= before) {
            RemoveFrom(s_stackMonopolizeUI(), current);
        }
    }
}

// Switches a window on or off with monopolizeShow cleared, which makes NotifyShowInternal and
// NotifyHideInternal return at once for it. The flag is restored afterwards, so the window keeps
// its role.
void UIManager::ActivateQuietly(UIBase* window, bool active) {
    // Its own enable/disable handling must not touch the stack during this call.
    const bool monopolize = window->monopolizeShow;
    window->monopolizeShow = false;
    window->gameObject()->SetActive(active);
    window->monopolizeShow = monopolize;
}

// Puts a monopolizing window on top of the stack, deactivates the one it covers and hides others
// of its share group. Example: the stack holds A (group 1) and B (group 0), and C (group 1) is
// shown. B is deactivated, A is removed and hidden, and the stack ends as B, C.
void UIManager::NotifyShowInternal(UIBase* window) {
    if (!window->monopolizeShow) {
        return;
    }
    WindowList& stack = s_stackMonopolizeUI();
    // Removing the window first prevents a double entry when it is shown again, and makes the
    // lookup of the previous window return another one instead of itself.
    RemoveFrom(stack, window);
    UIBase* previous = GetCurrentMonopolize();
    stack.Add(window);
    if (previous != nullptr) {
        // The covered window stays in the stack, so NotifyHideInternal can bring it back.
        ActivateQuietly(previous, false);
    }
    // Group 0 and below means no group, so such windows never push each other out here.
    if (window->monopolizeShareGroup > 0) {
        window->hideOtherShareMonopolizes = false;
        for (int i = stack.size - 1; i >= 0; --i) {
            // The Hide call below may shrink the stack further, so the index is checked again
            // before use.
            if (i >= stack.size) {
                continue;
            }
            UIBase* other = stack[i].Get();
            if (other == nullptr) {
                stack.RemoveAt(i);
                continue;
            }
            if (other != window && other->monopolizeShareGroup == window->monopolizeShareGroup) {
                // Removed before its Hide, so that if the hide reports back through
                // NotifyHideInternal, the stack already has the new window on top and that one is
                // activated.
                stack.RemoveAt(i);
                window->hideOtherShareMonopolizes = true;
                other->Hide();
            }
        }
    }
    RefreshMonopolizeInternal();
}

// Takes the window off the stack and reactivates whichever is now on top. With B, C in the stack,
// hiding C leaves B, which is switched on again.
void UIManager::NotifyHideInternal(UIBase* window) {
    if (!window->monopolizeShow) {
        return;
    }
    RemoveFrom(s_stackMonopolizeUI(), window);
    if (UIBase* current = GetCurrentMonopolize()) {
        ActivateQuietly(current, true);
    }
    RefreshMonopolizeInternal();
}

// Decides which managed windows keep their panel distance beside the current monopolizing one.
// With none on the stack, they all get it back. Otherwise a shown window keeps it only if it has
// ignoreMonopolize and sorts no lower than the current one: at current order 10, a flagged window
// at 12 keeps it, while an unflagged one at 12 or a flagged one at 5 loses it.
void UIManager::RefreshMonopolizeInternal() {
    if (Windows().s_uiCamera.Get() == nullptr) {
        return;
    }
    WindowList& managed = s_listManagedUI();
    UIBase* current = GetCurrentMonopolize();
    if (current == nullptr) {
        for (int i = managed.size - 1; i >= 0; --i) {
            if (UIBase* window = managed[i].Get()) {
                window->EnablePanelDistance();
            }
        }
        return;
    }
    current->EnablePanelDistance();
    // A window without a cached canvas counts as order 0, here and in the loop below.
    const int order = current->cacheCanvas != nullptr ? current->cacheCanvas->sortingOrder() : 0;
    for (int i = managed.size - 1; i >= 0; --i) {
        UIBase* window = managed[i].Get();
        if (window == nullptr || window == current || !window->isShow()) {
            continue;
        }
        const int windowOrder =
            window->cacheCanvas != nullptr ? window->cacheCanvas->sortingOrder() : 0;
        if (windowOrder >= order && window->ignoreMonopolize) {
            window->EnablePanelDistance();
        } else {
            window->DisablePanelDistance();
        }
    }
}

// Stores the font, then applies it to windows that already exist. The float manager's object is
// handled separately, and windows whose type is exactly UIScriptGeneric are left out.
void UIManager::SetDefaultFont(std::shared_ptr<engine::Font> font) {
    Windows().s_defaultFont = std::move(font);
    if (UIFloatManager* floats = UIFloatManager::existing()) {
        FixDynamicFont(floats->gameObject());
    }
    WindowList& managed = s_listManagedUI();
    for (int i = managed.size - 1; i >= 0; --i) {
        UIBase* window = managed[i].Get();
        if (window != nullptr && window->GetType().name != std::string_view("UIScriptGeneric")) {
            FixDynamicFont(window->gameObject());
        }
    }
}

void UIManager::FixDynamicFont(engine::GameObject* root) {
    UIManagerState& state = Windows();
    if (!state.s_defaultFont || root == nullptr) {
        return;
    }
    std::vector<engine::Text*> texts;
    root->GetComponentsInChildren(texts, true);
    for (engine::Text* text : texts) {
        // Replaces only a missing font or Arial, so a text with its own font keeps it and a
        // repeated call does no harm.
        if (!text->font() || text->font()->name() == "Arial") {
            text->SetFont(state.s_defaultFont);
        }
    }
}

// Returns null when nothing matches; showLog decides whether that is logged, so optional children
// can be looked up quietly.
engine::Component* UIManager::FindChildWidget(const engine::Transform* root,
                                              std::string_view widgetPath,
                                              const engine::ComponentType& type, bool showLog) {
    engine::Component* component = ComponentTool::FindFromPath(root, widgetPath, type);
    if (component == nullptr && showLog) {
        engine::Log::Warning(
            "FindChildWidget failed: root=[{}] path=[{}] type={}",
            ComponentTool::GetGoPath(root != nullptr ? root->gameObject() : nullptr), widgetPath,
            type.name);
    }
    return component;
}

// Makes a copy of a widget under the parent if its bundle can be had. LoadWidgetAsync first calls
// it with no operation, as a test that avoids a load, and LoadWidgetRoutine calls it again with
// the finished one. False means that no copy was made.
bool UIManager::TryLoadWidget(engine::RectTransform* parent, const std::string& widgetName,
                              const std::string& bundleName,
                              const std::shared_ptr<AssetBundleLoadOperation>& op) {
    engine::AssetBundle* bundle =
        AssetBundleReferenceBind::Check(parent->gameObject(), bundleName, op);
    if (bundle == nullptr) {
        return false;
    }
    auto asset = bundle->LoadAsset<engine::TemplateAsset>(widgetName, engine::AssetType::Template);
    if (!asset || !asset->tree()) {
        return false;
    }
    // The template itself is switched off before copying, so the copy starts inactive. Nothing in
    // this function switches it on.
    if (asset->tree()->isActive()) {
        asset->tree()->SetActive(false);
    }
    engine::GameObject* copy = engine::Instantiate(*asset->tree(), parent->transform());
    if (copy == nullptr) {
        return false;
    }
    copy->SetName(widgetName);
    if (auto* rect = engine::RectTransform::Of(copy)) {
        rect->SetAnchoredPosition({0.0f, 0.0f});
    }
    // Only z is cleared. The x and y values follow from the anchored position set above and must
    // be kept.
    copy->transform()->SetLocalPosition(glm::vec3(copy->transform()->localPosition().x,
                                                  copy->transform()->localPosition().y, 0.0f));
    copy->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    copy->transform()->SetLocalScale(glm::vec3(1.0f));
    copy->transform()->SetAsFirstSibling();
    return true;
}

std::shared_ptr<WaitForSignal> UIManager::LoadWidgetAsync(engine::RectTransform* parent,
                                                          std::string_view widgetName) {
    const std::string name(widgetName);
    const std::string bundle = AssetBundleNameCache::GetUguiPrefab(name);
    if (parent != nullptr && TryLoadWidget(parent, name, bundle, nullptr)) {
        return WaitForSignal::done();
    }
    auto signal = std::make_shared<WaitForSignal>();
    return StartSignalRoutine(LoadWidgetRoutine(parent, name, bundle, signal), signal);
}

// The parent is held by handle because it may be destroyed during the wait; then the bundle is
// unloaded without an error. The signal completes on failure too, so its completion does not prove
// that the widget exists.
engine::Routine UIManager::LoadWidgetRoutine(engine::Handle<engine::RectTransform> parent,
                                             std::string widgetName, std::string bundle,
                                             std::shared_ptr<WaitForSignal> signal) {
    std::shared_ptr<AssetBundleLoadOperation> op = AssetBundleManager::LoadBundleAsync(bundle);
    co_await op;
    if (op->downloadingError()) {
        LogError(fmt::format("UIManager.LoadWidgetAsync load asset failed: {} error: {}", bundle,
                             *op->downloadingError()));
        op->Unload();
    } else if (parent.Get() == nullptr) {
        op->Unload();
    } else if (!TryLoadWidget(parent.Get(), widgetName, bundle, op)) {
        LogError(
            fmt::format("UIManager.LoadWidgetAsync load asset bundle widget failed: {} widget: {}",
                        bundle, widgetName));
        op->Unload();
    }
    signal->SetIsDone(true);
}

// Sets the sprite if the bundle and the sprite in it can both be found; otherwise the image keeps
// what it shows. The bundle is checked against the canvas's object, or the image's own when it has
// no canvas.
bool UIManager::TrySetSprite(engine::Image* image, const std::string& spriteName,
                             const std::string& bundleName, bool nativeSize,
                             const std::shared_ptr<AssetBundleLoadOperation>& op) {
    engine::Canvas* canvas = engine::Canvas::FindFor(image->transform());
    engine::GameObject* holder = canvas != nullptr ? canvas->gameObject() : image->gameObject();
    engine::AssetBundle* bundle = AssetBundleReferenceBind::Check(holder, bundleName, op);
    if (bundle == nullptr) {
        return false;
    }
    std::shared_ptr<engine::Sprite> sprite = engine::Sprite::FromBundle(*bundle, spriteName);
    if (!sprite) {
        return false;
    }
    image->SetSprite(sprite);
    if (nativeSize) {
        // Must follow SetSprite, as the native size comes from the sprite now on the image.
        image->SetNativeSize();
    }
    return true;
}

std::shared_ptr<WaitForSignal> UIManager::SetSpriteAsync(engine::Image* image,
                                                         std::string_view atlasName,
                                                         std::string_view spriteName) {
    return SetSpriteRequest(image, atlasName, spriteName, false);
}

std::shared_ptr<WaitForSignal> UIManager::SetNativeSpriteAsync(engine::Image* image,
                                                               std::string_view atlasName,
                                                               std::string_view spriteName) {
    return SetSpriteRequest(image, atlasName, spriteName, true);
}

std::shared_ptr<WaitForSignal> UIManager::SetSpriteRequest(engine::Image* image,
                                                           std::string_view atlasName,
                                                           std::string_view spriteName,
                                                           bool nativeSize) {
    // An empty sprite name does not clear the image: it returns before a new stamp is taken, so an
    // earlier request still counts.
    if (spriteName.empty() || image == nullptr) {
        return WaitForSignal::done();
    }
    // Each request replaces the image's earlier ones: a slower load that finishes after a
    // newer request must not put its sprite over the newer one.
    UIManagerState& state = Windows();
    // Example: a request gets stamp 7, then a newer one for the same image gets 8. When the first
    // load ends it finds 8, not 7, and unloads; the second finds its own 8 and sets the sprite.
    const uint64_t stamp = ++state.s_spriteSerial;
    state.s_spriteStamps[image->instanceId()] = stamp;
    const std::string bundle = AssetBundleNameCache::GetUguiAtlas(atlasName);
    if (TrySetSprite(image, std::string(spriteName), bundle, nativeSize, nullptr)) {
        // The sprite is already set, so the entry goes. An older load still in flight then finds
        // no entry and gives up.
        state.s_spriteStamps.erase(image->instanceId());
        return WaitForSignal::done();
    }
    auto signal = std::make_shared<WaitForSignal>();
    return StartSignalRoutine(
        SetSpriteRoutine(image, std::string(spriteName), bundle, nativeSize, stamp, signal),
        signal);
}

engine::Routine UIManager::SetSpriteRoutine(engine::Handle<engine::Image> image,
                                            std::string spriteName, std::string bundle,
                                            bool nativeSize, uint64_t stamp,
                                            std::shared_ptr<WaitForSignal> signal) {
    std::shared_ptr<AssetBundleLoadOperation> op = AssetBundleManager::LoadBundleAsync(bundle);
    // A finished operation is not waited for, so the sprite can be set without suspending.
    if (!op->isDone()) {
        co_await op;
    }
    auto& stamps = Windows().s_spriteStamps;
    // Looked up by the id in the handle, so the entry can be removed even when the image has been
    // destroyed.
    const auto newest = stamps.find(image.id());
    const bool replaced = newest == stamps.end() || newest->second != stamp;
    if (!replaced) {
        // Erased before the outcome is examined, so failed loads and destroyed images leave no
        // entry behind. A replaced request must leave the entry alone, since it belongs to the
        // newer one.
        stamps.erase(newest);
    }
    if (replaced) {
        op->Unload();  // a newer request decides the image's sprite
    } else if (op->downloadingError()) {
        LogError(fmt::format("UIManager.SetSpriteAsync load asset bundle failed: {} error: {}",
                             bundle, *op->downloadingError()));
        op->Unload();
    } else if (image.Get() == nullptr) {
        op->Unload();
    } else if (!TrySetSprite(image.Get(), spriteName, bundle, nativeSize, op)) {
        LogError(
            fmt::format("UIManager.SetSpriteAsync load asset bundle sprite failed: {} sprite: {}",
                        bundle, spriteName));
        op->Unload();
    }
    // Reached on every path, including a replaced or failed request, so waiting code resumes
    // either way.
    signal->SetIsDone(true);
}
