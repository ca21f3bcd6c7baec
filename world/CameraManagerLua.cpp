/*
 * Exposes the camera manager to Lua, so that scripts reach the singleton, call its methods and
 * read or write selected properties. Accessors are passed as template arguments: member functions
 * go in directly, while public fields and a few getters pass through the small wrappers in the
 * unnamed namespace. Nothing is cached here; each wrapper works on the manager it is given or asks
 * for the instance anew.
 */
#include "world/CameraManagerLua.h"

#include <string>

#include "engine/lua/LuaClass.h"

#include "world/CameraManager.h"

namespace {

template <auto Field>
struct Member;
// Deduces T from the member pointer, so shakerMinDis yields float accessors and cloudTransEnable
// bool ones. The primary template has no body, so anything but a CameraManager data member fails
// to compile.
template <class T, T CameraManager::*Field>
struct Member<Field> {
    static T Get(const CameraManager& m) { return m.*Field; }
    static void Set(CameraManager& m, T v) { m.*Field = v; }
};

CameraManager* Instance() {
    return CameraManager::instance();
}
engine::Transform* CachedTransform(CameraManager& m) {
    return m.cachedTransform();
}
// Returns a copy, so the result stays valid when the manager's own string changes.
std::string AniName(const CameraManager& m) {
    return m.aniName();
}

}  // namespace

// The quoted names are what scripts use, so renaming one breaks them. Properties given one
// accessor have no setter here, topCamera among them, although C++ can set it.
void BindCameraManager(lua_State* L) {
    LuaClass<CameraManager>(L, "CameraManager")
        .Base<engine::Behaviour>()
        .StaticProperty<&Instance>("instance")
        .Method<&CameraManager::Clear>("Clear")
        .Method<&CameraManager::ShakeScreen>("ShakeScreen")
        .Method<&CameraManager::ShakeScreen3D>("ShakeScreen3D")
        .Method<&CameraManager::SetZoomFactors>("SetZoomFactors")
        .Method<&CameraManager::InitializeFromAssetBundle>("InitializeFromAssetBundle")
        .Method<&CameraManager::PlayAnimation>("PlayAnimation")
        .Method<&CameraManager::PlayCameraPath>("PlayCameraPath")
        .Property<&CameraManager::currentCamera>("currentCamera")
        .Property<&CameraManager::topCamera>("topCamera")
        .Property<&CameraManager::fightCamera>("fightCamera")
        .Property<&CachedTransform>("cachedTransform")
        .Property<&CameraManager::attachUnit, &CameraManager::SetAttachUnit>("attachUnit")
        .Property<&CameraManager::isDone>("isDone")
        .Property<&AniName>("aniName")
        .Property<&CameraManager::fov, &CameraManager::SetFov>("fov")
        .Property<&Member<&CameraManager::disableKeepDisMode>::Get,
                  &Member<&CameraManager::disableKeepDisMode>::Set>("disableKeepDisMode")
        .Property<&Member<&CameraManager::shakerMinDis>::Get,
                  &Member<&CameraManager::shakerMinDis>::Set>("shakerMinDis")
        .Property<&Member<&CameraManager::shakerMaxDis>::Get,
                  &Member<&CameraManager::shakerMaxDis>::Set>("shakerMaxDis")
        .Property<&Member<&CameraManager::cloudTransEnable>::Get,
                  &Member<&CameraManager::cloudTransEnable>::Set>("cloudTransEnable")
        .End();
}
