/*
 * Registers ScreenTool, WaitForSignal and FileTool with a Lua state. Most entries bind the C++
 * functions directly; the small wrappers here are for what can't be bound as it stands, such as a
 * property returned by reference or arguments a script may leave out. WaitForSignal's Current
 * holds a std::any, so it travels as ScriptAny, whose Stack specialization converts it in both
 * directions.
 */
#include "util/UtilLua.h"

#include <any>
#include <memory>
#include <string>

#include "engine/log/Log.h"
#include "engine/lua/LuaAny.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaRef.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

#include "util/FileTool.h"
#include "util/ScreenTool.h"
#include "util/WaitForSignal.h"

namespace {

// WaitForSignal.Current as scripts see it: whatever the owner put there.
struct ScriptAny {
    // A type of its own, so that the conversion below applies to Current alone and not to every
    // std::any that is bound.
    std::any value;
};

std::shared_ptr<WaitForSignal> DoneSignal() {
    return WaitForSignal::done();
}
ScriptAny CurrentOf(const WaitForSignal& signal) {
    return {signal.Current()};
}
void SetCurrentOf(WaitForSignal& signal, ScriptAny current) {
    signal.SetCurrent(std::move(current.value));
}

}  // namespace

namespace luabind {

// Has to stand before BindUtil, whose Current property uses it: a specialization must be declared
// before the first use that would instantiate the template.
template <>
struct Stack<ScriptAny> {
    // Host values by their own class (awaitables included, so a host routine can wait on
    // them); script values come back as they were set; anything else reads as nil.
    static void Push(lua_State* L, const ScriptAny& current) {
        PushAny<WaitForSignal>(L, current.value);
    }
    static ScriptAny Get(lua_State* L, int index) {
        // Nil gives an empty any, so a script clears Current by assigning nil.
        if (lua_isnoneornil(L, index)) {
            return {};
        }
        const LuaHostBox* box = ToBox(L, index);
        // Only a box that holds a shared signal is unpacked, so host code finds a shared_ptr to
        // WaitForSignal in the any and shares ownership with the script.
        if (box != nullptr && box->shared && box->cls->IsA(&LuaClassOf<WaitForSignal>())) {
            return {Stack<std::shared_ptr<WaitForSignal>>::Get(L, index)};
        }
        // All other values, including host objects that failed the test above, are kept as Lua
        // references. std::any needs copyable contents; the shared_ptr provides that, and its
        // copies share one LuaRef.
        return {std::make_shared<LuaRef>(L, index)};
    }
};

}  // namespace luabind

namespace {

float GetScaleFactor() {
    return ScreenTool::scaleFactor();
}
void SetScaleFactor(float value) {
    ScreenTool::scaleFactor() = value;
}
// A script that leaves out cullBack gets culling, so points behind the camera come back as
// kBehindCamera.
glm::vec2 WorldToScreenPos(const glm::vec3& worldPos, const engine::Camera* camera,
                           std::optional<bool> cullBack) {
    return ScreenTool::WorldToScreenPos(worldPos, camera, cullBack.value_or(true));
}
// Leaving out relative means UI units, not fractions of the screen.
glm::vec2 ToTopUguiLeftBottomPos(const engine::RectTransform* rt, std::optional<bool> relative) {
    return ScreenTool::ToTopUguiLeftBottomPos(rt, relative.value_or(false));
}
glm::vec4 ToTopUguiLeftBottomVec4(const engine::RectTransform* rt, std::optional<bool> relative) {
    return ScreenTool::ToTopUguiLeftBottomVec4(rt, relative.value_or(false));
}

}  // namespace

// The quoted names are what scripts call, so changing one breaks the scripts that use it. Entries
// without a class prefix are the wrappers above.
void BindUtil(lua_State* L) {
    LuaClass<ScreenTool>(L, "ScreenTool")
        .StaticProperty<&GetScaleFactor, &SetScaleFactor>("scaleFactor")
        .StaticProperty<&ScreenTool::scaleWidth>("scaleWidth")
        .StaticProperty<&ScreenTool::scaleHeight>("scaleHeight")
        .StaticProperty<&ScreenTool::clipScaleWidth>("clipScaleWidth")
        .StaticProperty<&ScreenTool::clipScaleHeight>("clipScaleHeight")
        .Static<&WorldToScreenPos>("WorldToScreenPos")
        .Static<&ScreenTool::ScreenToWorldPos>("ScreenToWorldPos")
        .Static<&ScreenTool::ToTopUguiCenterPosByPoint>("ToTopUguiCenterPosByPoint")
        .Static<&ScreenTool::ToTopUguiCenterPos>("ToTopUguiCenterPos")
        .Static<&ToTopUguiLeftBottomPos>("ToTopUguiLeftBottomPos")
        .Static<&ScreenTool::ToTopUguiCenterVec4>("ToTopUguiCenterVec4")
        .Static<&ToTopUguiLeftBottomVec4>("ToTopUguiLeftBottomVec4")
        .Static<&ScreenTool::ToSmallMapUguiPos>("ToSmallMapUguiPos")
        .Static<&ScreenTool::ToSmallMapUguiDir>("ToSmallMapUguiDir")
        .End();
    // done has a getter only, while isDone, Current and error can also be set from scripts.
    LuaClass<WaitForSignal>(L, "WaitForSignal")
        .Constructor<>()
        .StaticProperty<&DoneSignal>("done")
        .Method<&WaitForSignal::MoveNext>("MoveNext")
        .Method<&WaitForSignal::Reset>("Reset")
        .Property<&WaitForSignal::isDone, &WaitForSignal::SetIsDone>("isDone")
        .Property<&CurrentOf, &SetCurrentOf>("Current")
        .Property<&WaitForSignal::error, &WaitForSignal::SetError>("error")
        .End();
    LuaClass<FileTool>(L, "FileTool")
        .Static<&FileTool::IsFile>("IsFile")
        .Static<&FileTool::IsFolder>("IsFolder")
        .Static<&FileTool::CheckFolder>("CheckFolder")
        .End();
}
