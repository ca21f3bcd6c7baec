/*
 * Exposes the render components, layer constants and math helpers to Lua. BindRender registers the
 * component types, then binds the classes one after another; the small free functions above it
 * adapt static methods and public fields to the function pointers the binding templates take. The
 * smoothing functions work on the Lua stack directly, because they hand back two results.
 */
#include "render/RenderLua.h"

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaStackGuard.h"

#include "render/ImageEffectOcclusion.h"
#include "render/Layer.h"
#include "render/LineRenderSetting.h"
#include "render/MathTool.h"
#include "render/PostProcessingWrapper.h"
#include "render/RenderTypes.h"
#include "render/SpinWithMouseCamera.h"
#include "render/WPShadowLua.h"

namespace {

struct LayerValue {
    const char* name;
    int value;
};

// Copied by name into the Lua table Layer by BindRender; a constant added to Layer needs a row
// here to reach scripts this way.
constexpr LayerValue kLayers[] = {
    {"sNone", Layer::sNone},
    {"sDefault", Layer::sDefault},
    {"sTransparent", Layer::sTransparent},
    {"sGui", Layer::sGui},
    {"sUnit", Layer::sUnit},
    {"sPlayer", Layer::sPlayer},
    {"sWalkable", Layer::sWalkable},
    {"sUIModel", Layer::sUIModel},
    {"sUIModel2", Layer::sUIModel2},
    {"sTopCam", Layer::sTopCam},
    {"sFightUI", Layer::sFightUI},
    {"sFightUnit", Layer::sFightUnit},
    {"mkNone", Layer::mkNone},
    {"mkDefault", Layer::mkDefault},
    {"mkTransparent", Layer::mkTransparent},
    {"mkGUI", Layer::mkGUI},
    {"mkUnit", Layer::mkUnit},
    {"mkPlayer", Layer::mkPlayer},
    {"mkWalkable", Layer::mkWalkable},
    {"mkUIModel", Layer::mkUIModel},
    {"mkUIModel2", Layer::mkUIModel2},
    {"mkTopCam", Layer::mkTopCam},
    {"mkFightUI", Layer::mkFightUI},
    {"mkFightUnit", Layer::mkFightUnit},
};

// MathTool.SafeSmoothDamp(current, target, velocity, smoothTime) -> value, velocity: the
// velocity goes back as a second result, since a Lua number cannot be passed by reference.
template <float (*Smooth)(float, float, float&, float)>
int SmoothDamp(lua_State* L) {
    // luaL_checknumber raises a Lua error when the argument is neither a number nor a string that
    // converts to one, so Smooth runs only with four numbers.
    const float current = static_cast<float>(luaL_checknumber(L, 1));
    const float target = static_cast<float>(luaL_checknumber(L, 2));
    float velocity = static_cast<float>(luaL_checknumber(L, 3));
    const float smoothTime = static_cast<float>(luaL_checknumber(L, 4));
    const float value = Smooth(current, target, velocity, smoothTime);
    // Pushed in the order the script receives them; the script passes the second result into its
    // next call.
    lua_pushnumber(L, value);
    lua_pushnumber(L, velocity);
    return 2;
}

// The body works on a local copy of the velocity, so a script has to keep the second result to
// carry the motion on. It is reached through SmoothDampVec3, which runs it under
// luabind::Protected.
int SmoothDampVec3Body(lua_State* L) {
    const glm::vec3 current = luabind::Get<glm::vec3>(L, 1);
    const glm::vec3 target = luabind::Get<glm::vec3>(L, 2);
    glm::vec3 velocity = luabind::Get<glm::vec3>(L, 3);
    const float smoothTime = luabind::Get<float>(L, 4);
    const glm::vec3 value = MathTool::SafeSmoothDampVec3(current, target, velocity, smoothTime);
    luabind::Push(L, value);
    luabind::Push(L, velocity);
    return 2;
}

int SmoothDampVec3(lua_State* L) {
    return luabind::Protected(L, &SmoothDampVec3Body);
}

glm::vec3 BuildPos(float yaw, float pitch, float dis) {
    return MathTool::BuildPosByYawPitchDis(yaw, pitch, dis);
}
int DecimalBit(int value, int index) {
    return MathTool::GetDecimalBitValue(value, index);
}
int BinaryBit(int value) {
    return MathTool::GetBinaryBitIndex(value);
}
bool Segments(const glm::vec2& aa, const glm::vec2& bb, const glm::vec2& cc, const glm::vec2& dd) {
    return MathTool::SegmentIntersect2D(aa, bb, cc, dd);
}
void SetAllLayer(engine::Transform* root, int layer) {
    Layer::SetAllLayer(root, layer);
}
// speed is a public field, so this getter and the setter below supply the two functions its
// Property is bound with.
float GetSpeed(const SpinWithMouseCamera& spin) {
    return spin.speed;
}
void SetSpeed(SpinWithMouseCamera& spin, float speed) {
    spin.speed = speed;
}
std::shared_ptr<engine::Material> OcclusionMaterial(const ImageEffectOcclusion& e) {
    return e.occlusionMaterial;
}
// Takes the pointer by value and moves it into the field, so the component shares ownership of the
// material; a null pointer clears the field.
void SetOcclusionMaterial(ImageEffectOcclusion& e, std::shared_ptr<engine::Material> material) {
    e.occlusionMaterial = std::move(material);
}
std::shared_ptr<engine::Shader> DepthOnlyShader(const ImageEffectOcclusion& e) {
    return e.depthOnlyShader;
}
void SetDepthOnlyShader(ImageEffectOcclusion& e, std::shared_ptr<engine::Shader> shader) {
    e.depthOnlyShader = std::move(shader);
}
int OcclusionMask(const ImageEffectOcclusion& e) {
    return e.cullingMask;
}
void SetOcclusionMask(ImageEffectOcclusion& e, int mask) {
    e.cullingMask = mask;
}

}  // namespace

void BindRender(lua_State* L) {
    RegisterRenderTypes();
    // Layer has to exist as a global before the block below fetches it to add the constants.
    LuaClass<Layer>(L, "Layer").Static<&SetAllLayer>("SetAllLayer").End();
    {
        const LuaStackGuard guard(L);
        lua_getglobal(L, "Layer");
        // The table sits at -3 under each key and value. lua_rawset pops those two, so each pass
        // begins with the table on top again, and a raw write bypasses any __newindex metamethod.
        for (const LayerValue& v : kLayers) {
            lua_pushstring(L, v.name);
            lua_pushnumber(L, v.value);
            lua_rawset(L, -3);
        }
    }
    LuaClass<LineRenderSetting>(L, "LineRenderSetting")
        .Base<engine::Behaviour>()
        .Property<&LineRenderSetting::from, &LineRenderSetting::SetFrom>("from")
        .Property<&LineRenderSetting::to, &LineRenderSetting::SetTo>("to")
        .Method<&LineRenderSetting::Show>("Show")
        .Method<&LineRenderSetting::Hide>("Hide")
        .End();
    LuaClass<SpinWithMouseCamera>(L, "SpinWithMouseCamera")
        .Base<engine::Behaviour>()
        .Property<&GetSpeed, &SetSpeed>("speed")
        .End();
    LuaClass<ImageEffectOcclusion>(L, "ImageEffectOcclusion")
        .Base<engine::Behaviour>()
        .Property<&OcclusionMaterial, &SetOcclusionMaterial>("occlusionMaterial")
        .Property<&DepthOnlyShader, &SetDepthOnlyShader>("depthOnlyShader")
        .Property<&OcclusionMask, &SetOcclusionMask>("cullingMask")
        .Property<&ImageEffectOcclusion::enableDepthTexture>("enableDepthTexture")
        .End();
    // Both switches are bound with a getter alone; a script changes them by giving SetConfig a
    // text that sets "enable" in the "global" or "hdr" group.
    LuaClass<PostProcessingWrapper>(L, "PostProcessingWrapper")
        .Base<engine::Behaviour>()
        .Method<&PostProcessingWrapper::SetConfig>("SetConfig")
        .Property<&PostProcessingWrapper::postProcessingEnable>("postProcessingEnable")
        .Property<&PostProcessingWrapper::hdrEnable>("hdrEnable")
        .End();
    // SafeSmoothDamp and SafeSmoothDampAngle are overloaded. The type of SmoothDamp's template
    // parameter picks the four-argument forms, so scripts smooth over the frame time and cannot
    // pass a time step.
    LuaClass<MathTool>(L, "MathTool")
        .Static<&BuildPos>("BuildPosByYawPitchDis")
        .StaticRaw("SafeSmoothDamp", &SmoothDamp<&MathTool::SafeSmoothDamp>)
        .StaticRaw("SafeSmoothDampAngle", &SmoothDamp<&MathTool::SafeSmoothDampAngle>)
        .StaticRaw("SafeSmoothDampVec3", &SmoothDampVec3)
        .Static<&DecimalBit>("GetDecimalBitValue")
        .Static<&BinaryBit>("GetBinaryBitIndex")
        .Static<&Segments>("SegmentIntersect2D")
        .End();
    BindWPShadow(L);
}
