/*
 * Exposes the engine to Lua scripts. BindEngine registers the script classes on a Lua state, and
 * the small functions before it adapt C++ calls whose defaults, overloads, argument order or null
 * handling need a fixed script form. A script call goes through such an adapter, or straight to
 * the bound member, into the engine; nothing is stored here. Classes are registered base first, so
 * Object comes before GameObject and Component, and Asset before the asset kinds.
 */
#include "engine/lua/EngineLua.h"

#include <string>

#include "engine/app/Application.h"
#include "engine/archive/Asset.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/input/SimulatedTouches.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/lua/LuaClass.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/web/WWW.h"

namespace {

using engine::Component;
using engine::GameObject;
using engine::Transform;

// Members that take defaults or overloads in C++ get one script form each.
Component* GetComponentByName(GameObject& go, std::string_view typeName) {
    return go.GetComponent(typeName);
}
Component* AddComponentByName(GameObject& go, std::string_view typeName) {
    // Only types already in the registry can be added by name; the Runtime constructor puts the
    // engine's own there. An unknown name raises a script error, as AddComponent needs a type to
    // refer to and there is none.
    const engine::ComponentType* type = engine::ComponentRegistry::Find(typeName);
    if (type == nullptr) {
        throw LuaScriptError(fmt::format("no component type named {}", typeName));
    }
    return go.AddComponent(*type);
}
void SendMessageTo(GameObject& go, std::string_view method) {
    go.SendMessage(method);
}
// The original is a reference and must exist; the parent is a pointer and is passed on unchecked,
// null included.
GameObject* InstantiateCopy(GameObject& original, Transform* parent) {
    return engine::Instantiate(original, parent);
}
void DestroyObject(engine::Object* object) {
    // Destroying null does nothing, so a script need not test first.
    if (object != nullptr) {
        engine::Destroy(object);
    }
}
void DontDestroy(GameObject& go) {
    engine::DontDestroyOnLoad(&go);
}
// A flag left out becomes false, so a script has to pass true to ask for world space. Rotate does
// the same, but SetParent defaults its flag to true.
void Translate(Transform& t, const glm::vec3& delta, std::optional<bool> world) {
    t.Translate(delta, world.value_or(false));
}
void Rotate(Transform& t, const glm::vec3& euler, std::optional<bool> world) {
    t.Rotate(euler, world.value_or(false));
}
void SetParent(Transform& t, Transform* parent, std::optional<bool> worldPositionStays) {
    t.SetParent(parent, worldPositionStays.value_or(true));
}
void LookAt(Transform& t, const glm::vec3& target) {
    t.LookAt(target);
}
Transform* FindChild(Transform& t, std::string_view path) {
    return t.Find(path);
}
// A component answers with the name of the object it sits on, not one of its own. With no object
// the result is an empty string instead of a null dereference.
std::string ComponentName(const Component& c) {
    return c.gameObject() != nullptr ? c.gameObject()->name() : std::string();
}

// Uses Write because the text is final: the formatting helpers would read braces in a script's
// message as placeholders. The engine:: prefix is needed, as plain Log here is this function.
void Log(std::string_view message) {
    engine::Log::Write(engine::LogType::Info, std::string(message));
}
void LogWarning(std::string_view message) {
    engine::Log::Write(engine::LogType::Warning, std::string(message));
}
void LogError(std::string_view message) {
    engine::Log::Write(engine::LogType::Error, std::string(message));
}
// With no argument the exit code is 0. Runtime::Run tests for a quit request after Tick returns,
// so the rest of the frame still runs.
void Quit(std::optional<int> exitCode) {
    engine::Application::Quit(exitCode.value_or(0));
}
// Joins two engine calls so that scripts read the platform as text and not as an enum value.
std::string PlatformName() {
    return engine::Application::PlatformName(engine::Application::platform());
}
// Returns by value, so the result does not refer into the asset.
std::string TextOf(const engine::TextAsset& asset) {
    return asset.text();
}

// The finger may be left out: finger 0.
bool TouchDown(float x, float y, std::optional<int> finger) {
    // Scripts put the finger last so that it can be omitted, while the engine takes it first:
    // Down(3, 4) becomes Down(0, {3, 4}).
    return engine::SimulatedTouches::Down(finger.value_or(0), {x, y});
}
bool TouchMove(float x, float y, std::optional<int> finger) {
    return engine::SimulatedTouches::Move(finger.value_or(0), {x, y});
}
bool TouchUp(std::optional<int> finger) {
    return engine::SimulatedTouches::Up(finger.value_or(0));
}
bool TouchHold(int frames, std::optional<int> finger) {
    // Both arguments are whole numbers, so a swap would go unnoticed: Hold(5, 1) from a script
    // holds finger 1 for 5 frames.
    return engine::SimulatedTouches::Hold(finger.value_or(0), frames);
}
bool TouchTap(float x, float y, std::optional<int> finger) {
    return engine::SimulatedTouches::Tap(finger.value_or(0), {x, y});
}
bool TouchDrag(float fromX, float fromY, float toX, float toY, int frames,
               std::optional<int> finger) {
    // The four leading numbers are two points: Drag(0, 0, 100, 50, 10) drags finger 0 from {0, 0}
    // to {100, 50} with a frame count of 10.
    return engine::SimulatedTouches::Drag(finger.value_or(0), {fromX, fromY}, {toX, toY}, frames);
}

}  // namespace

// Add a new class after the one it names in Base, and close its chain with End(). A property given
// one function has a getter only; a second function is its setter.
void BindEngine(lua_State* L) {
    // Destroy takes an Object pointer, so this one registration serves game objects and components
    // alike.
    LuaClass<engine::Object>(L, "Object")
        .Property<&engine::Object::name, &engine::Object::SetName>("name")
        .Property<&engine::Object::instanceId>("instanceId")
        .Static<&DestroyObject>("Destroy")
        .End();
    // Method binds a member function as it is; Extension binds a free function whose first
    // parameter is the object. Instantiate and DontDestroyOnLoad are statics, so a script hands
    // them the object as an ordinary argument.
    LuaClass<GameObject>(L, "GameObject")
        .Base<engine::Object>()
        .Static<&GameObject::Create>("New")
        .Static<&GameObject::Find>("Find")
        .Static<&InstantiateCopy>("Instantiate")
        .Static<&DontDestroy>("DontDestroyOnLoad")
        .Method<&GameObject::SetActive>("SetActive")
        .Method<&GameObject::CompareTag>("CompareTag")
        .Extension<&GetComponentByName>("GetComponent")
        .Extension<&AddComponentByName>("AddComponent")
        .Extension<&SendMessageTo>("SendMessage")
        .Property<&GameObject::transform>("transform")
        .Property<&GameObject::activeSelf>("activeSelf")
        .Property<&GameObject::activeInHierarchy>("activeInHierarchy")
        .Property<&GameObject::layer, &GameObject::SetLayer>("layer")
        .Property<&GameObject::tag, &GameObject::SetTag>("tag")
        .End();
    // The name registered here has a getter alone, whereas Object registers name with a setter
    // too.
    LuaClass<Component>(L, "Component")
        .Base<engine::Object>()
        .Property<&Component::gameObject>("gameObject")
        .Property<&Component::transform>("transform")
        .Property<&Component::enabled, &Component::SetEnabled>("enabled")
        .Property<&Component::isActiveAndEnabled>("isActiveAndEnabled")
        .Property<&ComponentName>("name")
        .End();
    LuaClass<engine::Behaviour>(L, "Behaviour").Base<Component>().End();
    // The parent has no setter because reparenting also needs the worldPositionStays choice, which
    // SetParent takes. The direction vectors, lossyScale and childCount are likewise for reading
    // only.
    LuaClass<Transform>(L, "Transform")
        .Base<Component>()
        .Property<&Transform::position, &Transform::SetPosition>("position")
        .Property<&Transform::localPosition, &Transform::SetLocalPosition>("localPosition")
        .Property<&Transform::rotation, &Transform::SetRotation>("rotation")
        .Property<&Transform::localRotation, &Transform::SetLocalRotation>("localRotation")
        .Property<&Transform::eulerAngles, &Transform::SetEulerAngles>("eulerAngles")
        .Property<&Transform::localEulerAngles, &Transform::SetLocalEulerAngles>("localEulerAngles")
        .Property<&Transform::localScale, &Transform::SetLocalScale>("localScale")
        .Property<&Transform::lossyScale>("lossyScale")
        .Property<&Transform::forward>("forward")
        .Property<&Transform::right>("right")
        .Property<&Transform::up>("up")
        .Property<&Transform::parent>("parent")
        .Property<&Transform::childCount>("childCount")
        .Method<&Transform::GetChild>("GetChild")
        .Method<&Transform::TransformPoint>("TransformPoint")
        .Method<&Transform::InverseTransformPoint>("InverseTransformPoint")
        .Method<&Transform::GetSiblingIndex>("GetSiblingIndex")
        .Method<&Transform::SetSiblingIndex>("SetSiblingIndex")
        .Extension<&FindChild>("Find")
        .Extension<&Translate>("Translate")
        .Extension<&Rotate>("Rotate")
        .Extension<&SetParent>("SetParent")
        .Extension<&LookAt>("LookAt")
        .End();
    LuaClass<engine::Asset>(L, "Asset")
        .Base<engine::Object>()
        .Property<&engine::Asset::isRetired>("isRetired")
        .End();
    LuaClass<engine::TextAsset>(L, "TextAsset")
        .Base<engine::Asset>()
        .Property<&TextOf>("text")
        .Property<&engine::TextAsset::bytes>("bytes")
        .End();
    // Adds no members of its own; the registration ties the type to Asset.
    LuaClass<engine::TemplateAsset>(L, "TemplateAsset").Base<engine::Asset>().End();
    // The script name differs from the C++ class name, so search for both when changing either.
    LuaClass<engine::BundleManifest>(L, "AssetBundleManifest")
        .Base<engine::Asset>()
        .Method<&engine::BundleManifest::GetAllAssetBundles>("GetAllAssetBundles")
        .Method<&engine::BundleManifest::GetAllAssetBundlesWithVariant>(
            "GetAllAssetBundlesWithVariant")
        .Method<&engine::BundleManifest::GetAllDependencies>("GetAllDependencies")
        .Method<&engine::BundleManifest::GetDirectDependencies>("GetDirectDependencies")
        .End();
    // Derives from Object and not from Asset, so isRetired is not registered for bundles.
    LuaClass<engine::AssetBundle>(L, "AssetBundle")
        .Base<engine::Object>()
        .Method<&engine::AssetBundle::Contains>("Contains")
        .Method<&engine::AssetBundle::GetAllAssetNames>("GetAllAssetNames")
        .Method<&engine::AssetBundle::LoadText>("LoadText")
        .Method<&engine::AssetBundle::Unload>("Unload")
        .End();

    // Only timeScale can be set from a script. A refused value is logged and the old one stays:
    // timeScale = -1 leaves a scale of 1 at 1.
    LuaClass<engine::Time>(L, "Time")
        .StaticProperty<&engine::Time::deltaTime>("deltaTime")
        .StaticProperty<&engine::Time::unscaledDeltaTime>("unscaledDeltaTime")
        .StaticProperty<&engine::Time::time>("time")
        .StaticProperty<&engine::Time::unscaledTime>("unscaledTime")
        .StaticProperty<&engine::Time::fixedDeltaTime>("fixedDeltaTime")
        .StaticProperty<&engine::Time::realtimeSinceStartup>("realtimeSinceStartup")
        .StaticProperty<&engine::Time::frameCount>("frameCount")
        .StaticProperty<&engine::Time::timeScale, &engine::Time::SetTimeScale>("timeScale")
        .End();
    // The frame loop turns a positive targetFrameRate into a frame length, 30 giving 1/30 s; 0 or
    // less means no target.
    LuaClass<engine::Application>(L, "Application")
        .StaticProperty<&engine::Application::persistentDataPath>("persistentDataPath")
        .StaticProperty<&engine::Application::isPlaying>("isPlaying")
        .StaticProperty<&PlatformName>("platform")
        .StaticProperty<&engine::Application::targetFrameRate,
                        &engine::Application::SetTargetFrameRate>("targetFrameRate")
        .StaticProperty<&engine::Application::runInBackground,
                        &engine::Application::SetRunInBackground>("runInBackground")
        .Static<&engine::Application::OpenURL>("OpenURL")
        .Static<&Quit>("Quit")
        .End();
    // Unlike the class chains, this one has no End() call.
    LuaEnum(L, "RuntimePlatform")
        .Value("LinuxPlayer", engine::RuntimePlatform::LinuxPlayer)
        .Value("Android", engine::RuntimePlatform::Android)
        .Value("IPhonePlayer", engine::RuntimePlatform::IPhonePlayer)
        .Value("WindowsPlayer", engine::RuntimePlatform::WindowsPlayer)
        .Value("OSXPlayer", engine::RuntimePlatform::OSXPlayer);
    LuaClass<engine::AsyncOperation>(L, "AsyncOperation")
        .Property<&engine::AsyncOperation::isDone>("isDone")
        .Property<&engine::AsyncOperation::progress>("progress")
        .End();
    // No constructor or static is registered, so this class offers no way to start a request;
    // scripts read one they were given and may dispose of it.
    LuaClass<engine::WWW>(L, "WWW")
        .Property<&engine::WWW::url>("url")
        .Property<&engine::WWW::isDone>("isDone")
        .Property<&engine::WWW::progress>("progress")
        .Property<&engine::WWW::error>("error")
        .Property<&engine::WWW::bytes>("bytes")
        .Property<&engine::WWW::text>("text")
        .Property<&engine::WWW::assetBundle>("assetBundle")
        .Method<&engine::WWW::Dispose>("Dispose")
        .End();
    LuaClass<engine::Screen>(L, "Screen")
        .StaticProperty<&engine::Screen::width>("width")
        .StaticProperty<&engine::Screen::height>("height")
        .End();
    // Tick delivers queued touches at its start, so a touch queued during Update waits for a later
    // frame. Clear and pending need no finger and are bound directly.
    LuaClass<engine::SimulatedTouches>(L, "SimulatedTouches")
        .Static<&TouchDown>("Down")
        .Static<&TouchMove>("Move")
        .Static<&TouchUp>("Up")
        .Static<&TouchHold>("Hold")
        .Static<&TouchTap>("Tap")
        .Static<&TouchDrag>("Drag")
        .Static<&engine::SimulatedTouches::Clear>("Clear")
        .StaticProperty<&engine::SimulatedTouches::pending>("pending")
        .End();
    // LuaClass needs a C++ type to register under, and Debug has only free functions behind it, so
    // an empty local struct fills that place.
    struct DebugTag {};
    LuaClass<DebugTag>(L, "Debug")
        .Static<&Log>("Log")
        .Static<&LogWarning>("LogWarning")
        .Static<&LogError>("LogError")
        .End();
}
