/*
 * Registers the engine's render classes with a Lua state, one class table after another, naming
 * the properties, methods and static functions scripts can use. Engine members that fit are bound
 * by address; elsewhere a small adapter converts types, looks up a name or fills in a default. The
 * adapters keep no state of their own and work on the object or name they are handed. The order of
 * the bindings counts, because a class copies its base's members at the moment it is finished.
 */
#include "engine/lua/EngineRenderLua.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/lua/LuaClass.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/Snapshot.h"
#include "engine/render/Texture2D.h"

namespace {

using engine::Camera;
using engine::Material;
using engine::Renderer;
using engine::Shader;

int CameraClearFlags(const Camera& c) {
    return static_cast<int>(c.clearFlags());
}
void SetCameraClearFlags(Camera& c, int flags) {
    // Checks the range before the cast: 0 or 5 throws and the camera keeps the flags it had, while
    // 1 and 4 pass.
    if (flags < 1 || flags > 4) {
        throw LuaScriptError(fmt::format("clearFlags {} is not 1 to 4", flags));
    }
    c.SetClearFlags(static_cast<engine::CameraClearFlags>(flags));
}
// Packs the rectangle so that z is the width and w the height, not the far corner. SetCameraRect
// unpacks in the same order: {0.5, 0, 0.5, 1} is x 0.5, y 0, width 0.5, height 1.
glm::vec4 CameraRect(const Camera& c) {
    const engine::Rect& r = c.rect();
    return {r.x, r.y, r.width, r.height};
}
void SetCameraRect(Camera& c, const glm::vec4& r) {
    c.SetRect({r.x, r.y, r.z, r.w});
}
void SetCameraTarget(Camera& c, std::shared_ptr<engine::RenderTexture> texture) {
    c.SetTargetTexture(std::move(texture));
}

std::shared_ptr<Material> SharedMaterial(const Renderer& r) {
    return r.sharedMaterial();
}
void SetSharedMaterial(Renderer& r, std::shared_ptr<Material> m) {
    r.SetSharedMaterial(std::move(m));
}
// The list is returned by value, so changing an entry in it leaves the renderer as it was until
// the script assigns the list to sharedMaterials.
std::vector<std::shared_ptr<Material>> SharedMaterials(const Renderer& r) {
    return r.sharedMaterials();
}
void SetSharedMaterials(Renderer& r, std::vector<std::shared_ptr<Material>> materials) {
    r.SetSharedMaterials(std::move(materials));
}
// Needs a renderer that is not const, unlike SharedMaterial, and is bound without a setter: a
// script that assigns to material gets an error and has to use sharedMaterial.
std::shared_ptr<Material> OwnMaterial(Renderer& r) {
    return r.material();
}
std::vector<std::shared_ptr<Material>> OwnMaterials(Renderer& r) {
    return r.materials();
}

std::string ShaderName(const Material& m) {
    return m.shaderName();
}
// Scripts see the shader as text both ways: ShaderName gives its name, and here the name is looked
// up before the result is set.
void SetShaderName(Material& m, std::string_view name) {
    m.SetShader(Shader::Find(name));
}
float GetFloat(const Material& m, std::string_view name) {
    return m.GetFloat(name);
}
void SetFloat(Material& m, std::string_view name, float value) {
    m.SetFloat(name, value);
}
// Serves GetColor too, as SetVector serves SetColor, so a colour passes through here as four plain
// numbers with no conversion.
glm::vec4 GetVector(const Material& m, std::string_view name) {
    return m.GetVector(name);
}
void SetVector(Material& m, std::string_view name, const glm::vec4& value) {
    m.SetVector(name, value);
}
bool HasProperty(const Material& m, std::string_view name) {
    return m.HasProperty(name);
}
std::shared_ptr<engine::Texture> GetTexture(const Material& m, std::string_view name) {
    return m.GetTexture(name);
}
void SetTexture(Material& m, std::string_view name, std::shared_ptr<engine::Texture> texture) {
    m.SetTexture(name, std::move(texture));
}
std::shared_ptr<Material> NewMaterial(std::string_view shader) {
    return std::make_shared<Material>(std::string(shader), Shader::Find(shader));
}
std::shared_ptr<Material> CopyMaterial(const Material& m) {
    return Material::Instantiate(m);
}

std::shared_ptr<engine::Mesh> SkinnedMesh(const engine::SkinnedMeshRenderer& r) {
    return r.sharedMesh();
}
void SetSkinnedMesh(engine::SkinnedMeshRenderer& r, std::shared_ptr<engine::Mesh> mesh) {
    r.SetSharedMesh(std::move(mesh));
}
std::shared_ptr<engine::Mesh> FilterMesh(const engine::MeshFilter& f) {
    return f.sharedMesh();
}
void SetFilterMesh(engine::MeshFilter& f, std::shared_ptr<engine::Mesh> mesh) {
    f.SetSharedMesh(std::move(mesh));
}

// The depth is optional and last, so RequiredCount lets a call stop after the height: (256, 128)
// asks for depth 0, (256, 128, 24) for 24, and (256) fails the argument count check.
std::shared_ptr<engine::RenderTexture> GetTemporary(int width, int height,
                                                    std::optional<int> depth) {
    return engine::RenderTexture::GetTemporary(width, height, depth.value_or(0));
}
void ReleaseTemporary(std::shared_ptr<engine::RenderTexture> texture) {
    engine::RenderTexture::ReleaseTemporary(texture);
}

// An empty path becomes an empty optional, so the caller tests for a value rather than for empty
// text. The path is tested before it is moved from.
std::optional<std::string> TakeSnapshot(std::optional<std::string> label) {
    std::string path = engine::Snapshot::Take(label.value_or(""));
    return path.empty() ? std::nullopt : std::optional<std::string>(std::move(path));
}
std::string SnapshotFolder() {
    return engine::Snapshot::folder();
}
std::vector<std::string> SnapshotsWritten() {
    return engine::Snapshot::written();
}
int PropertyToID(std::string_view name) {
    return Shader::PropertyToID(name);
}
// The global setters are keyed by id, so the name is turned into one on each call and a script
// need not call PropertyToID first.
void SetGlobalFloat(std::string_view name, float value) {
    Shader::SetGlobalFloat(Shader::PropertyToID(name), value);
}
void SetGlobalVector(std::string_view name, const glm::vec4& value) {
    Shader::SetGlobalVector(Shader::PropertyToID(name), value);
}

}  // namespace

// Component, Object and Asset have to be bound in this state first. EndClass skips the copying
// without an error when the base has no metatable, so a class bound too early would simply lack
// its inherited members.
void BindEngineRender(lua_State* L) {
    // A name given a getter alone is read-only: assigning pixelWidth raises an error, and so does
    // assigning the static allCamerasCount.
    LuaClass<Camera>(L, "Camera")
        .Base<engine::Component>()
        .StaticProperty<&Camera::main>("main")
        .StaticProperty<&Camera::allCameras>("allCameras")
        .StaticProperty<&Camera::allCamerasCount>("allCamerasCount")
        .Property<&Camera::orthographic, &Camera::SetOrthographic>("orthographic")
        .Property<&Camera::orthographicSize, &Camera::SetOrthographicSize>("orthographicSize")
        .Property<&Camera::fieldOfView, &Camera::SetFieldOfView>("fieldOfView")
        .Property<&Camera::nearClipPlane, &Camera::SetNearClipPlane>("nearClipPlane")
        .Property<&Camera::farClipPlane, &Camera::SetFarClipPlane>("farClipPlane")
        .Property<&Camera::cullingMask, &Camera::SetCullingMask>("cullingMask")
        .Property<&Camera::depth, &Camera::SetDepth>("depth")
        .Property<&CameraClearFlags, &SetCameraClearFlags>("clearFlags")
        .Property<&Camera::backgroundColor, &Camera::SetBackgroundColor>("backgroundColor")
        .Property<&CameraRect, &SetCameraRect>("rect")
        .Property<&Camera::aspect, &Camera::SetAspect>("aspect")
        .Property<&Camera::targetTexture, &SetCameraTarget>("targetTexture")
        .Property<&Camera::depthTextureMode, &Camera::SetDepthTextureMode>("depthTextureMode")
        .Property<&Camera::allowHDR, &Camera::SetAllowHDR>("allowHDR")
        .Property<&Camera::pixelWidth>("pixelWidth")
        .Property<&Camera::pixelHeight>("pixelHeight")
        .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
        .Method<&Camera::ScreenToWorldPoint>("ScreenToWorldPoint")
        .Method<&Camera::WorldToViewportPoint>("WorldToViewportPoint")
        .Method<&Camera::ViewportToWorldPoint>("ViewportToWorldPoint")
        .Method<&Camera::Render>("Render")
        .Method<&Camera::ResetAspect>("ResetAspect")
        .End();
    // The values are the numbers CameraClearFlags casts to, so a script can compare
    // camera.clearFlags with them directly. The LuaEnum is a temporary, and its destructor
    // restores the stack top at the semicolon, before the next binding starts.
    LuaEnum(L, "CameraClearFlags")
        .Value("Skybox", engine::CameraClearFlags::Skybox)
        .Value("SolidColor", engine::CameraClearFlags::SolidColor)
        .Value("Depth", engine::CameraClearFlags::Depth)
        .Value("Nothing", engine::CameraClearFlags::Nothing);
    LuaEnum(L, "DepthTextureMode")
        .Value("None", engine::kDepthTextureNone)
        .Value("Depth", engine::kDepthTextureDepth)
        .Value("DepthNormals", engine::kDepthTextureDepthNormals);
    // Has to come before the three renderer classes below, which copy these members when they end;
    // a later addition to Renderer would not reach them.
    LuaClass<Renderer>(L, "Renderer")
        .Base<engine::Component>()
        .Property<&SharedMaterial, &SetSharedMaterial>("sharedMaterial")
        .Property<&SharedMaterials, &SetSharedMaterials>("sharedMaterials")
        .Property<&OwnMaterial>("material")
        .Property<&OwnMaterials>("materials")
        .Property<&Renderer::sortingOrder, &Renderer::SetSortingOrder>("sortingOrder")
        .Property<&Renderer::sortingLayerID, &Renderer::SetSortingLayerID>("sortingLayerID")
        .End();
    LuaClass<engine::ParticleSystemRenderer>(L, "ParticleSystemRenderer").Base<Renderer>().End();
    LuaClass<engine::MeshRenderer>(L, "MeshRenderer").Base<Renderer>().End();
    LuaClass<engine::SkinnedMeshRenderer>(L, "SkinnedMeshRenderer")
        .Base<Renderer>()
        .Property<&SkinnedMesh, &SetSkinnedMesh>("sharedMesh")
        .Property<&engine::SkinnedMeshRenderer::bones, &engine::SkinnedMeshRenderer::SetBones>(
            "bones")
        .Property<&engine::SkinnedMeshRenderer::rootBone,
                  &engine::SkinnedMeshRenderer::SetRootBone>("rootBone")
        .End();
    LuaClass<engine::MeshFilter>(L, "MeshFilter")
        .Base<engine::Component>()
        .Property<&FilterMesh, &SetFilterMesh>("sharedMesh")
        .End();
    LuaClass<engine::Light>(L, "Light")
        .Base<engine::Component>()
        .Property<&engine::Light::color, &engine::Light::SetColor>("color")
        .Property<&engine::Light::intensity, &engine::Light::SetIntensity>("intensity")
        .End();

    LuaClass<Shader>(L, "Shader")
        .Base<engine::Object>()
        .Static<&Shader::Find>("Find")
        .Static<&PropertyToID>("PropertyToID")
        .Static<&SetGlobalFloat>("SetGlobalFloat")
        .Static<&SetGlobalVector>("SetGlobalVector")
        .Property<&Shader::renderQueue>("renderQueue")
        .End();
    // New and Copy are static and return a material, while the extensions take the material as
    // their first parameter and are called on one, as in m:SetFloat(name, 0.5).
    LuaClass<Material>(L, "Material")
        .Base<engine::Asset>()
        .Static<&NewMaterial>("New")
        .Static<&CopyMaterial>("Copy")
        .Property<&ShaderName, &SetShaderName>("shader")
        .Property<&Material::color, &Material::SetColor>("color")
        .Property<&Material::mainTexture, &Material::SetMainTexture>("mainTexture")
        .Property<&Material::renderQueue, &Material::SetRenderQueue>("renderQueue")
        .Extension<&HasProperty>("HasProperty")
        .Extension<&GetFloat>("GetFloat")
        .Extension<&SetFloat>("SetFloat")
        .Extension<&GetVector>("GetVector")
        .Extension<&SetVector>("SetVector")
        .Extension<&GetVector>("GetColor")
        .Extension<&SetVector>("SetColor")
        .Extension<&GetTexture>("GetTexture")
        .Extension<&SetTexture>("SetTexture")
        .End();
    LuaClass<engine::Mesh>(L, "Mesh")
        .Base<engine::Asset>()
        .Property<&engine::Mesh::vertexCount>("vertexCount")
        .Property<&engine::Mesh::subMeshCount>("subMeshCount")
        .Property<&engine::Mesh::triangleCount>("triangleCount")
        .End();
    // Bound ahead of Texture2D and RenderTexture, which copy width and height from it.
    LuaClass<engine::Texture>(L, "Texture")
        .Base<engine::Asset>()
        .Property<&engine::Texture::width>("width")
        .Property<&engine::Texture::height>("height")
        .End();
    LuaClass<engine::Texture2D>(L, "Texture2D").Base<engine::Texture>().End();
    LuaClass<engine::RenderTexture>(L, "RenderTexture")
        .Base<engine::Texture>()
        .Static<&GetTemporary>("GetTemporary")
        .Static<&ReleaseTemporary>("ReleaseTemporary")
        .End();
    LuaClass<engine::Sprite>(L, "Sprite")
        .Base<engine::Asset>()
        .Property<&engine::Sprite::texture>("texture")
        .End();

    // Gives the table a type of its own to be registered under. Its entries are all static, so no
    // SnapshotTag object is needed.
    struct SnapshotTag {};
    LuaClass<SnapshotTag>(L, "Snapshot")
        .Static<&TakeSnapshot>("Take")
        .StaticProperty<&engine::Snapshot::enabled>("enabled")
        .StaticProperty<&SnapshotFolder>("folder")
        .StaticProperty<&SnapshotsWritten>("written")
        .End();
}
