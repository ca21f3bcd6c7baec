/*
 * Draws a frame in software: RenderScreen runs the registered work, clears the screen, sorts the
 * cameras, renders each one and puts the overlay canvases on top. RenderCamera clears its target,
 * draws the opaque renderers, optionally publishes a depth texture, then draws the transparent
 * renderers mixed with canvases and runs the image effects. Command buffers run between these
 * steps through one CommandRunner per camera, which carries its active target and temporary
 * textures from event to event. The screen texture and the registered work live in the current
 * StateStore.
 */
#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/CanvasDrawer.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageEffects.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MaskClip.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleDrawer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManagerState.h"
#include "engine/ui/Canvas.h"

namespace engine {
namespace {

// Kept per StateStore. The list holds at most one entry per owner, in the order the owners first
// registered.
struct ScreenState {
    std::shared_ptr<RenderTexture> screen;
    std::vector<std::pair<ObjectId, std::function<void()>>> beforeCameras;
};

// Sub-mesh numbers of what is not a mesh.
constexpr int kLineItem = -1;
constexpr int kParticleItem = -2;

// One sub-mesh of one renderer, with what it is drawn with.
struct DrawItem {
    Renderer* renderer;
    // An index into the mesh's sub-meshes and the renderer's materials, or one of the negative
    // numbers above, which no real sub-mesh can have.
    int subMesh;
    const Material* material;
    int queue;
    // From the viewer to the centre of the renderer's bounds; only the transparent pass sorts by
    // it.
    float distance;
    // The item's index when it was collected, used as the last tie-break.
    size_t order;
};

// Walks depth first, parents before children, and this becomes the drawing order when nothing else
// decides. An inactive or dying object cuts off its whole subtree, so testing activeSelf at each
// level is enough here.
void CollectRenderers(GameObject& go, std::vector<Renderer*>& out) {
    if (!go.activeSelf() || go.isDestroying()) {
        return;
    }
    for (const auto& c : go.components()) {
        if (auto* r = dynamic_cast<Renderer*>(c.get());
            r != nullptr && r->enabled() && !r->isDestroying()) {
            out.push_back(r);
        }
    }
    for (Transform* child : go.transform()->children()) {
        CollectRenderers(*child->gameObject(), out);
    }
}

// Lists the enabled renderers of all loaded scenes, scene by scene and root by root; the list is
// empty when no runtime is current.
std::vector<Renderer*> AllRenderers() {
    std::vector<Renderer*> renderers;
    Runtime* rt = Runtime::Current();
    if (rt == nullptr) {
        return renderers;
    }
    for (const auto& scene : rt->scenes().scenes) {
        for (GameObject* root : scene->roots) {
            CollectRenderers(*root, renderers);
        }
    }
    return renderers;
}

// A destroyed (retired) mesh draws nothing.
const Mesh* MeshOf(const Renderer& r) {
    const Mesh* mesh = nullptr;
    if (const auto* skinned = dynamic_cast<const SkinnedMeshRenderer*>(&r)) {
        mesh = skinned->sharedMesh().get();
    } else if (const auto* plain = dynamic_cast<const MeshRenderer*>(&r)) {
        mesh = plain->mesh().get();  // the filter keeps it alive
    }
    return mesh != nullptr && !mesh->isRetired() ? mesh : nullptr;
}

// A line as a ribbon that faces the viewer: at each point, half its width to either side
// across the line and the view; width and colour run from start to end along its length.
void DrawLine(const LineRenderer& line, const Material* material, const Shader* replacement,
              const ViewContext& view, MeshDrawer& drawer) {
    const auto& points = line.positions();
    if (points.size() < 2) {
        return;
    }
    const glm::mat4 model = line.transform()->localToWorldMatrix();
    std::vector<glm::vec3> world;
    for (const glm::vec3& p : points) {
        world.push_back(line.useWorldSpace() ? p : glm::vec3(model * glm::vec4(p, 1.0f)));
    }
    // Distance travelled along the line up to each point. Segments of length 3 and 1 give 0, 3, 4,
    // so t below becomes 0, 0.75, 1 and width and colour follow length, not the number of points.
    std::vector<float> along(world.size(), 0.0f);
    for (size_t i = 1; i < world.size(); ++i) {
        along[i] = along[i - 1] + glm::length(world[i] - world[i - 1]);
    }
    // When all points coincide the length is 0; dividing by 1 instead keeps t at 0.
    const float total = along.back() > 0.0f ? along.back() : 1.0f;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> colors;
    std::vector<int> indices;
    for (size_t i = 0; i < world.size(); ++i) {
        // Runs from the previous point to the next, which smooths the ribbon at corners. At either
        // end the missing neighbour is replaced by the point itself, leaving the direction of the
        // single segment.
        const glm::vec3 tangent =
            world[std::min(i + 1, world.size() - 1)] - world[i > 0 ? i - 1 : 0];
        glm::vec3 side = glm::cross(tangent, world[i] - view.position);
        const float length = glm::length(side);
        // The cross product vanishes when the line runs straight at the viewer or the neighbouring
        // points coincide. World up then stands in, since dividing by a near-zero length would
        // give unusable positions.
        side = length > 1e-8f ? side / length : glm::vec3(0.0f, 1.0f, 0.0f);
        const float t = along[i] / total;
        const float half = 0.5f * glm::mix(line.startWidth(), line.endWidth(), t);
        const glm::vec4 color = glm::mix(line.startColor(), line.endColor(), t);
        positions.push_back(world[i] + side * half);
        positions.push_back(world[i] - side * half);
        uv.insert(uv.end(), {{t, 1.0f}, {t, 0.0f}});
        colors.insert(colors.end(), {color, color});
        if (i > 0) {
            // Point i owns vertices 2i and 2i + 1, so a is the first vertex of the previous point.
            // For i = 1 the segment's two triangles are 0, 2, 1 and 1, 2, 3.
            const int a = static_cast<int>(i * 2) - 2;
            indices.insert(indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
        }
    }
    DrawSettings settings = DrawSettings::Resolve(material, &line.propertyBlock(), replacement);
    // Without a material the line is drawn unlit, whatever Resolve chose. This has to come before
    // the cull mode is set, because it replaces the whole state.
    if (material == nullptr) {
        settings.kind = ShadingKind::Unlit;
        settings.state = DrawSettings::StateFor(ShadingKind::Unlit);
    }
    // Both faces are drawn, so the winding of the ribbon does not matter.
    settings.state.cull = CullMode::Off;
    drawer.DrawWorldTriangles(positions, uv, colors, indices, settings, view);
}

// Outside the camera's view volume: every corner of the box beyond one clip plane.
bool OutsideFrustum(const Bounds& b, const glm::mat4& viewProjection) {
    // The test works in clip space, before any division by w, so corners behind the viewer need no
    // special case. It errs towards drawing: a box that is off screen but not wholly beyond one
    // single plane still counts as inside.
    glm::vec4 corners[8];
    const glm::vec3 lo = b.min(), hi = b.max();
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 takes the high x, the low y and the high z.
        corners[i] = viewProjection * glm::vec4((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y,
                                                (i & 4) ? hi.z : lo.z, 1.0f);
    }
    for (int plane = 0; plane < 6; ++plane) {
        int out = 0;
        for (const glm::vec4& c : corners) {
            // Negative means beyond that plane. A corner with x = 3 and w = 2 gives w - x = -1 for
            // plane 1, so it lies off the right side.
            const float d = plane == 0   ? c.x + c.w
                            : plane == 1 ? c.w - c.x
                            : plane == 2 ? c.y + c.w
                            : plane == 3 ? c.w - c.y
                            : plane == 4 ? c.z + c.w
                                         : c.w - c.z;
            out += d < 0.0f ? 1 : 0;
        }
        if (out == 8) {
            return true;
        }
    }
    return false;
}

// Runs command buffers for one camera: its temporary textures and the target in use.
class CommandRunner {
public:
    // The active target starts as the camera's and stays as commands leave it, even from one event
    // to the next, because one runner serves the whole camera. It holds references, so the camera
    // and the target must outlive it.
    CommandRunner(Camera& camera, RenderTexture& cameraTarget)
        : m_camera(camera), m_cameraTarget(cameraTarget), m_active(&cameraTarget) {}
    // Returns the temporaries that the buffers did not release themselves; otherwise they would
    // stay on the pool's in-use list.
    ~CommandRunner() {
        for (auto& [id, texture] : m_temporaries) {
            RenderTexture::ReleaseTemporary(texture);
        }
    }

    void Run(CameraEvent event) {
        for (const auto& buffer : m_camera.GetCommandBuffers(event)) {
            for (const auto& command : buffer->commands()) {
                // The type held by the command picks the matching Do overload, so a new command
                // type needs an overload here to compile.
                std::visit([this](const auto& c) { Do(c); }, command);
            }
        }
    }

private:
    // An explicit texture wins over a built-in target, and that over a temporary's name. The
    // result is nullptr for a texture that can't be drawn into or a name that is not held now, so
    // callers must allow for it.
    RenderTexture* Resolve(const RenderTargetIdentifier& id) {
        if (id.texture != nullptr) {
            return dynamic_cast<RenderTexture*>(id.texture.get());
        }
        if (id.builtin == BuiltinRenderTextureType::CurrentActive) {
            return m_active;
        }
        if (id.builtin == BuiltinRenderTextureType::CameraTarget) {
            return &m_cameraTarget;
        }
        auto it = m_temporaries.find(id.nameID);
        return it != m_temporaries.end() ? it->second.get() : nullptr;
    }
    const Texture* ResolveSource(const RenderTargetIdentifier& id) {
        // Reading works from any texture, so an explicit one is returned as it is, without
        // Resolve's cast to RenderTexture.
        if (id.texture != nullptr) {
            return id.texture.get();
        }
        return Resolve(id);
    }

    void Do(const CommandBuffer::GetTemporaryRTCommand& c) {
        // A width or height of 0 or less stands for the camera's own size in pixels.
        const int w = c.width > 0 ? c.width : m_camera.pixelWidth();
        const int h = c.height > 0 ? c.height : m_camera.pixelHeight();
        auto texture = RenderTexture::GetTemporary(w, h, c.depthBuffer);
        texture->SetFilterMode(c.filter);
        // Taking a name again gives back the texture it held. The new one was fetched first, so it
        // cannot be the same object that is released here.
        if (auto old = m_temporaries.find(c.nameID); old != m_temporaries.end()) {
            RenderTexture::ReleaseTemporary(old->second);
        }
        m_temporaries[c.nameID] = texture;
    }
    void Do(const CommandBuffer::ReleaseTemporaryRTCommand& c) {
        auto it = m_temporaries.find(c.nameID);
        if (it != m_temporaries.end()) {
            RenderTexture::ReleaseTemporary(it->second);
            m_temporaries.erase(it);
        }
    }
    void Do(const CommandBuffer::BlitCommand& c) {
        Graphics::Blit(ResolveSource(c.source), Resolve(c.dest), c.material.get(), c.pass);
    }
    void Do(const CommandBuffer::SetRenderTargetCommand& c) {
        // A target that does not resolve leaves the active one in place, which is why m_active is
        // never null.
        if (RenderTexture* t = Resolve(c.target)) {
            m_active = t;
        }
    }
    void Do(const CommandBuffer::ClearRenderTargetCommand& c) {
        Rasterizer raster;
        // Clear fills only the viewport, so it is set to the whole active target and not to the
        // camera's part of it.
        raster.SetViewport(0, 0, m_active->width(), m_active->height());
        const RenderTarget target{
            m_active->width(), m_active->height(), m_active->EditableTexels().data(),
            m_active->depthBuffer().empty() ? nullptr : m_active->depthBuffer().data()};
        raster.Clear(target, c.clearColor, c.color, c.clearDepth);
    }
    void Do(const CommandBuffer::SetGlobalTextureCommand& c) {
        std::shared_ptr<Texture> texture = c.texture.texture;
        // The map is searched directly because the global needs a shared_ptr and Resolve gives
        // only a raw pointer. A name that is not held sets an empty texture.
        if (texture == nullptr) {
            if (auto it = m_temporaries.find(c.texture.nameID); it != m_temporaries.end()) {
                texture = it->second;
            }
        }
        Shader::SetGlobalTexture(c.nameID, std::move(texture));
    }
    void Do(const CommandBuffer::SetGlobalFloatCommand& c) {
        Shader::SetGlobalFloat(c.nameID, c.value);
    }
    void Do(const CommandBuffer::SetGlobalVectorCommand& c) {
        Shader::SetGlobalVector(c.nameID, c.value);
    }
    void Do(const CommandBuffer::SetGlobalMatrixCommand& c) {
        Shader::SetGlobalMatrix(c.nameID, c.value);
    }
    void Do(const CommandBuffer::DrawMeshCommand& c) {
        if (c.mesh == nullptr || c.material == nullptr) {
            return;
        }
        Rasterizer raster;
        raster.SetViewport(0, 0, m_active->width(), m_active->height());
        // Combines the camera's matrices with the active target, which may differ in size from the
        // camera's, so the mesh is stretched over the whole of that target.
        ViewContext view;
        view.view = m_camera.worldToCameraMatrix();
        view.viewProjection = m_camera.projectionMatrix() * view.view;
        view.nearPlane = m_camera.nearClipPlane();
        view.farPlane = m_camera.farClipPlane();
        view.target = {m_active->width(), m_active->height(), m_active->EditableTexels().data(),
                       m_active->depthBuffer().empty() ? nullptr : m_active->depthBuffer().data()};
        view.raster = &raster;
        MeshDrawer drawer;
        // Place comes first, as in DrawRenderers: it gives the drawer the mesh and matrix that
        // DrawSubMesh then draws from.
        drawer.Place(*c.mesh, c.matrix);
        drawer.DrawSubMesh(*c.mesh, c.subMesh, DrawSettings::Resolve(c.material.get(), nullptr),
                           view);
    }

    Camera& m_camera;
    RenderTexture& m_cameraTarget;
    RenderTexture* m_active;
    std::map<int, std::shared_ptr<RenderTexture>> m_temporaries;
};

// The sky behind everything when a camera clears to it: from the horizon's colour to the
// zenith's by how far up the view through each row looks.
void ClearToSky(Camera& camera, const RenderTarget& target, Rasterizer& raster, const Rect& px) {
    const glm::vec4 horizon{0.72f, 0.80f, 0.88f, 1.0f};
    const glm::vec4 zenith{0.30f, 0.47f, 0.70f, 1.0f};
    // World up as the camera sees it, so that each row's direction can stay in camera space.
    const glm::vec3 up = camera.transform()->InverseTransformDirection({0, 1, 0});
    // Half the height of the view at distance 1, so a field of view of 60 degrees gives about
    // 0.577. An orthographic camera has no such angle and uses 1.
    const float halfHeight =
        camera.orthographic() ? 1.0f : std::tan(glm::radians(camera.fieldOfView()) * 0.5f);
    // Limits the camera's rectangle to the target, since the loop below writes straight into its
    // memory.
    const int y0 = std::max(0, static_cast<int>(px.y));
    const int y1 = std::min(target.height, static_cast<int>(px.y + px.height));
    const int x0 = std::max(0, static_cast<int>(px.x));
    const int x1 = std::min(target.width, static_cast<int>(px.x + px.width));
    for (int y = y0; y < y1; ++y) {
        // Maps the row's centre to -1..1: in a rectangle 100 high, the bottom row gives 0.5 / 100
        // * 2 - 1 = -0.99. The lower limit of 1 avoids dividing by an empty height.
        const float ndcY =
            ((static_cast<float>(y) + 0.5f - px.y) / std::max(px.height, 1.0f)) * 2.0f - 1.0f;
        // The direction ignores the column, so each row needs only one colour.
        const glm::vec3 dir = glm::normalize(glm::vec3(0.0f, ndcY * halfHeight, 1.0f));
        // The dot product is the sine of the angle above the horizon. A level view gives t = 0.1,
        // the zenith's colour is reached at 0.6, and anything below about -0.07 has the plain
        // horizon colour.
        const float t = std::clamp(glm::dot(dir, up) * 1.5f + 0.1f, 0.0f, 1.0f);
        const glm::vec4 c = glm::mix(horizon, zenith, t);
        const uint8_t rgba[4] = {static_cast<uint8_t>(c.r * 255.0f + 0.5f),
                                 static_cast<uint8_t>(c.g * 255.0f + 0.5f),
                                 static_cast<uint8_t>(c.b * 255.0f + 0.5f), 255};
        for (int x = x0; x < x1; ++x) {
            std::copy(rgba, rgba + 4,
                      target.color + (static_cast<size_t>(y) * static_cast<size_t>(target.width) +
                                      static_cast<size_t>(x)) *
                                         4);
        }
    }
    // Colour is already written, so only depth is reset, to the far plane.
    raster.Clear(target, false, {}, true);
}

// Where a transparent renderer or a canvas goes: by sorting layer, then sorting order.
template <class T>
std::pair<int, int> SortKey(const T& drawn) {
    // Pairs compare by their first value, then their second: layer 1 with order 5 comes before
    // layer 2 with order 0.
    return {drawn.sortingLayerID(), drawn.sortingOrder()};
}

// Transparent renderers and camera-mode canvases share one order: a canvas draws before the
// first renderer of a higher sorting order.
void DrawRenderers(Camera& camera, const ViewContext& view, bool transparent,
                   const std::vector<Renderer*>& renderers,
                   const std::vector<Canvas*>& canvases = {}) {
    std::vector<DrawItem> items;
    const int mask = camera.cullingMask();
    for (Renderer* r : renderers) {
        // Each layer is one bit of the mask: layer 5 is drawn when the bit worth 32 is set.
        if (!r->gameObject()->activeInHierarchy() ||
            (mask & (1 << r->gameObject()->layer())) == 0) {
            continue;
        }
        if (auto* line = dynamic_cast<LineRenderer*>(r)) {
            const Material* m = line->sharedMaterial().get();
            // A replacement shader decides the queue for everything the camera draws. Without it
            // or a material, a line falls into the opaque pass, while particles below fall into
            // the transparent one.
            const int queue = camera.replacementShader() != nullptr
                                  ? camera.replacementShader()->renderQueue()
                                  : (m != nullptr ? m->renderQueue() : kRenderQueueGeometry);
            // Queues from 2500 up belong to the transparent pass and lower ones to the opaque
            // pass, so across the two calls an item is drawn in one pass only. Lines are not
            // tested against the view volume.
            if ((queue >= 2500) == transparent) {
                items.push_back({r, kLineItem, m, queue,
                                 glm::length(r->bounds().center - view.position), items.size()});
            }
            continue;
        }
        if (dynamic_cast<ParticleSystemRenderer*>(r) != nullptr) {
            const Material* m = r->sharedMaterial().get();
            const int queue = camera.replacementShader() != nullptr
                                  ? camera.replacementShader()->renderQueue()
                                  : (m != nullptr ? m->renderQueue() : kRenderQueueTransparent);
            const Bounds b = r->bounds();
            if ((queue >= 2500) == transparent && !OutsideFrustum(b, view.viewProjection)) {
                items.push_back({r, kParticleItem, m, queue, glm::length(b.center - view.position),
                                 items.size()});
            }
            continue;
        }
        const Mesh* mesh = MeshOf(*r);
        if (mesh == nullptr || mesh->vertexCount() == 0) {
            continue;
        }
        const Bounds b = r->bounds();
        // Skinned meshes skip the view test, since their bones and not this box decide where the
        // vertices land.
        if (dynamic_cast<SkinnedMeshRenderer*>(r) == nullptr &&
            OutsideFrustum(b, view.viewProjection)) {
            continue;
        }
        const auto& materials = r->sharedMaterials();
        const float distance = glm::length(b.center - view.position);
        for (int s = 0; s < mesh->subMeshCount() && s < static_cast<int>(materials.size()); ++s) {
            const Material* m = materials[static_cast<size_t>(s)].get();
            // An empty slot hides its sub-mesh, even under a replacement shader.
            if (m == nullptr) {
                continue;
            }
            const int queue = camera.replacementShader() != nullptr
                                  ? camera.replacementShader()->renderQueue()
                                  : m->renderQueue();
            if ((queue >= 2500) != transparent) {
                continue;
            }
            items.push_back({r, s, m, queue, distance, items.size()});
        }
    }
    // Among transparent renderers the sorting order decides first, as it does for canvases.
    std::stable_sort(items.begin(), items.end(),
                     [transparent](const DrawItem& a, const DrawItem& b) {
                         // The opaque pass skips this step, so sorting layers have no effect
                         // there; it goes by queue, then sorting order, then collection order. The
                         // transparent pass must sort by this key first, because the canvases are
                         // merged in by the same key below.
                         if (transparent && SortKey(*a.renderer) != SortKey(*b.renderer)) {
                             return SortKey(*a.renderer) < SortKey(*b.renderer);
                         }
                         if (a.queue != b.queue) {
                             return a.queue < b.queue;
                         }
                         if (a.renderer->sortingOrder() != b.renderer->sortingOrder()) {
                             return a.renderer->sortingOrder() < b.renderer->sortingOrder();
                         }
                         // Farther items go first, so nearer ones blend over them: distance 10 is
                         // drawn before distance 4. Sub-meshes of one renderer share a distance
                         // and fall through to their collection order.
                         if (transparent && a.distance != b.distance) {
                             return a.distance > b.distance;
                         }
                         return a.order < b.order;
                     });
    MeshDrawer drawer;
    ParticleDrawer particles;
    // The renderer whose mesh the drawer holds now. Consecutive sub-meshes of one renderer then
    // share a single Place, with its vertex and skinning work.
    const Renderer* placed = nullptr;
    std::vector<glm::mat4> skin;
    size_t canvas = 0;
    for (const DrawItem& item : items) {
        // Merges two lists that must both rise by SortKey. On equal keys the renderer goes first:
        // a canvas of order 1 comes after renderers of order 0 and 1 and before one of order 2.
        // The opaque pass passes no canvases.
        for (; canvas < canvases.size() && SortKey(*canvases[canvas]) < SortKey(*item.renderer);
             ++canvas) {
            CanvasDrawer::DrawCameraCanvas(*canvases[canvas], view);
        }
        if (item.subMesh == kParticleItem) {
            DrawSettings settings = DrawSettings::Resolve(
                item.material, &item.renderer->propertyBlock(), camera.replacementShader().get());
            // The mask may refuse the renderer, and then nothing is drawn. It works on this item's
            // own settings, so these are resolved afresh for each item.
            if (MaskClip::ForRenderer(*item.renderer->transform(), item.material, view,
                                      settings.state)) {
                particles.Draw(static_cast<const ParticleSystemRenderer&>(*item.renderer),
                               item.material, settings, view, drawer);
            }
            // Particles, like lines, draw through the same drawer, so what it holds is no longer
            // taken for granted and the next mesh is placed again.
            placed = nullptr;
            continue;
        }
        if (item.subMesh == kLineItem) {
            DrawLine(static_cast<const LineRenderer&>(*item.renderer), item.material,
                     camera.replacementShader().get(), view, drawer);
            placed = nullptr;
            continue;
        }
        // Only renderers with a mesh get an item with a sub-mesh number of 0 or more, hence no
        // null test.
        const Mesh& mesh = *MeshOf(*item.renderer);
        if (item.renderer != placed) {
            skin.clear();
            const glm::mat4 model = item.renderer->transform()->localToWorldMatrix();
            // One matrix per bind pose: the bind pose takes a vertex into the bone's space, and
            // the bone's matrix takes it to the world. A missing bone uses the object's own
            // matrix, so its vertices stay with the object. With no bones at all the list stays
            // empty.
            if (const auto* skinned = dynamic_cast<const SkinnedMeshRenderer*>(item.renderer)) {
                const auto& bindposes = mesh.bindposes();
                const auto bones = skinned->bones();
                if (!bones.empty()) {
                    for (size_t i = 0; i < bindposes.size(); ++i) {
                        const Transform* bone = i < bones.size() ? bones[i] : nullptr;
                        skin.push_back(bone != nullptr ? bone->localToWorldMatrix() * bindposes[i]
                                                       : model);
                    }
                }
            }
            drawer.Place(mesh, model, skin);
            placed = item.renderer;
        }
        DrawSettings settings = DrawSettings::Resolve(
            item.material, &item.renderer->propertyBlock(), camera.replacementShader().get());
        if (MaskClip::ForRenderer(*item.renderer->transform(), item.material, view,
                                  settings.state)) {
            drawer.DrawSubMesh(mesh, item.subMesh, settings, view);
        }
    }
    // Canvases that sort level with or above the last renderer are still waiting, and so are all
    // of them when there was no renderer.
    for (; canvas < canvases.size(); ++canvas) {
        CanvasDrawer::DrawCameraCanvas(*canvases[canvas], view);
    }
}

}  // namespace

// Made again whenever the screen's size changes. Holders of the earlier texture keep that one
// alive but no longer share the screen's, so ask for it anew instead of storing it.
std::shared_ptr<RenderTexture> SceneRenderer::ScreenTexture() {
    ScreenState& state = StateStore::Current().Get<ScreenState>();
    const int w = Screen::width(), h = Screen::height();
    if (state.screen == nullptr || state.screen->width() != w || state.screen->height() != h) {
        state.screen = std::make_shared<RenderTexture>(w, h, 24);
    }
    return state.screen;
}

// An owner that registers again has its work replaced and keeps its place in the order.
void SceneRenderer::SetBeforeCameras(ObjectId owner, std::function<void()> work) {
    auto& list = StateStore::Current().Get<ScreenState>().beforeCameras;
    for (auto& [id, entry] : list) {
        if (id == owner) {
            entry = std::move(work);
            return;
        }
    }
    list.emplace_back(owner, std::move(work));
}

// Does nothing for an owner without an entry, so it may be called more than once.
void SceneRenderer::RemoveBeforeCameras(ObjectId owner) {
    std::erase_if(StateStore::Current().Get<ScreenState>().beforeCameras,
                  [owner](const auto& entry) { return entry.first == owner; });
}

void SceneRenderer::RenderCamera(Camera& camera, RenderTexture& screen) {
    // Runs before the target is looked up, so a target texture changed during this call already
    // counts for this frame.
    ImageEffects::PreRender(camera);
    RenderTexture& target = camera.targetTexture() != nullptr ? *camera.targetTexture() : screen;
    // A target with a side of 0 has no texels to write to.
    if (target.texels().empty()) {
        return;
    }
    const Rect px = camera.pixelRect();
    Rasterizer raster;
    const int vx = static_cast<int>(std::lround(px.x)), vy = static_cast<int>(std::lround(px.y));
    raster.SetViewport(vx, vy, static_cast<int>(std::lround(px.width)),
                       static_cast<int>(std::lround(px.height)));
    ViewContext view;
    view.view = camera.worldToCameraMatrix();
    view.viewProjection = camera.projectionMatrix() * view.view;
    view.position = camera.transform()->position();
    view.nearPlane = camera.nearClipPlane();
    view.farPlane = camera.farClipPlane();
    std::vector<float> ownDepth;
    float* depth = target.depthBuffer().empty() ? nullptr : target.depthBuffer().data();
    if (depth == nullptr) {
        // A target without its own depth buffer still sorts its faces by depth.
        ownDepth.assign(static_cast<size_t>(target.width()) * static_cast<size_t>(target.height()),
                        1.0f);
        depth = ownDepth.data();
    }
    // Raw pointers into the target's vectors: these must not be resized until the camera is done.
    view.target = {target.width(), target.height(), target.EditableTexels().data(), depth};
    view.raster = &raster;

    // Depth keeps the colour that is there, which lets a camera draw over an earlier one. Nothing
    // also keeps the depth, so earlier surfaces can still hide new ones.
    switch (camera.clearFlags()) {
        case CameraClearFlags::Skybox:
            ClearToSky(camera, view.target, raster, px);
            break;
        case CameraClearFlags::SolidColor:
            raster.Clear(view.target, true, camera.backgroundColor(), true);
            break;
        case CameraClearFlags::Depth:
            raster.Clear(view.target, false, {}, true);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    // Lives to the end of the method, so a temporary made at one event can still be used at a
    // later one.
    CommandRunner commands(camera, target);
    // Collected once for both passes.
    const std::vector<Renderer*> renderers = AllRenderers();
    commands.Run(CameraEvent::BeforeForwardOpaque);
    DrawRenderers(camera, view, false, renderers);
    commands.Run(CameraEvent::AfterForwardOpaque);
    // Taken between the passes, so it holds the depth of what was drawn so far and no transparent
    // renderer of this camera.
    if ((camera.depthTextureMode() & kDepthTextureDepth) != 0) {
        commands.Run(CameraEvent::BeforeDepthTexture);
        // Depth as grey, and the depth values themselves for whoever compares depths.
        auto depthTexture = std::make_shared<RenderTexture>(target.width(), target.height(), 24);
        depthTexture->SetName("_CameraDepthTexture");
        std::vector<uint8_t>& grey = depthTexture->EditableTexels();
        for (size_t i = 0; i * 4 < grey.size(); ++i) {
            // The fraction is cut off: a depth of 0.5 becomes 127, and only 1 becomes 255.
            const auto d = static_cast<uint8_t>(std::clamp(depth[i], 0.0f, 1.0f) * 255.0f);
            grey[i * 4] = grey[i * 4 + 1] = grey[i * 4 + 2] = d;
            grey[i * 4 + 3] = 255;
        }
        // The depth texture has the target's size, so both buffers hold the same number of values;
        // a different size would read past the end of depth.
        std::copy(depth, depth + depthTexture->depthBuffer().size(),
                  depthTexture->depthBuffer().begin());
        Shader::SetGlobalTexture(Shader::PropertyToID("_CameraDepthTexture"), depthTexture);
        commands.Run(CameraEvent::AfterDepthTexture);
    }
    // The sky was already painted with the clear, so nothing is drawn between these two events.
    commands.Run(CameraEvent::BeforeSkybox);
    commands.Run(CameraEvent::AfterSkybox);
    commands.Run(CameraEvent::BeforeForwardAlpha);
    DrawRenderers(camera, view, true, renderers, CanvasDrawer::CameraCanvases(camera));
    commands.Run(CameraEvent::AfterForwardAlpha);
    commands.Run(CameraEvent::BeforeImageEffects);
    // Comes after both passes, so the effects also cover the transparent renderers and the
    // camera's canvases.
    ImageEffects::Run(camera, target);
    commands.Run(CameraEvent::AfterImageEffects);
    commands.Run(CameraEvent::AfterEverything);
}

// The registered work runs before the camera list is fetched and before the screen is cleared, so
// what it changes in the scene shows in the same frame.
void SceneRenderer::RenderScreen(RenderTexture& screen) {
    // A copy: the work may add or remove entries.
    const auto before = StateStore::Current().Get<ScreenState>().beforeCameras;
    for (const auto& [owner, work] : before) {
        if (work) {
            work();
        }
    }
    Rasterizer raster;
    raster.SetViewport(0, 0, screen.width(), screen.height());
    const RenderTarget whole{screen.width(), screen.height(), screen.EditableTexels().data(),
                             screen.depthBuffer().empty() ? nullptr : screen.depthBuffer().data()};
    // Covers the whole screen with opaque black, which remains wherever no camera draws.
    raster.Clear(whole, true, glm::vec4(0, 0, 0, 1), true);
    std::vector<Camera*> cameras = Camera::allCameras();
    // Cameras that draw into a texture go first, so those drawing to the screen can show the
    // result in the same frame. Within each group a lower depth goes first, and equal depths keep
    // the order of allCameras.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) {
        const bool at = a->targetTexture() != nullptr, bt = b->targetTexture() != nullptr;
        if (at != bt) {
            return at;
        }
        return a->depth() < b->depth();
    });
    for (Camera* camera : cameras) {
        RenderCamera(*camera, screen);
    }
    // Last, so that overlays lie above every camera's picture and its image effects.
    CanvasDrawer::DrawOverlayCanvases(screen);
}

}  // namespace engine
