/*
 * Turns canvases into triangles for the rasteriser. CanvasesOf picks and sorts the canvases of one
 * camera, or of no camera for the overlay; a CanvasBatch then walks each canvas's object tree and
 * hands every visible graphic to MeshDrawer. The clip state travels down the walk by value, so a
 * mask narrows its own descendants and nothing else. Camera canvases use the caller's view, while
 * overlay canvases get an identity view built here and positions already mapped to clip space.
 */
#include "engine/render/CanvasDrawer.h"

#include <algorithm>
#include <vector>

#include "engine/render/DrawSettings.h"
#include "engine/render/MaskClip.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"

namespace engine {
namespace {

// A canvas is drawn on its own when it is a root or overrides the sorting; other nested
// canvases are drawn with the one above them.
bool DrawnOnItsOwn(const Canvas& canvas) {
    return canvas.isRootCanvas() || canvas.overrideSorting();
}

// A null camera selects the canvases whose drawingCamera is null, which is how the overlay pass
// finds its own.
std::vector<Canvas*> CanvasesOf(const Camera* camera) {
    std::vector<Canvas*> canvases;
    for (Canvas* canvas : Canvas::EnabledCanvases()) {
        if (canvas->isDrawn() && DrawnOnItsOwn(*canvas) && canvas->drawingCamera() == camera) {
            canvases.push_back(canvas);
        }
    }
    // The layer outranks the order: order 100 on layer 0 is drawn before order -5 on layer 1.
    // Canvases equal in all three keys keep their EnabledCanvases order.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingLayerID() != b->sortingLayerID()) {
            return a->sortingLayerID() < b->sortingLayerID();
        }
        if (a->sortingOrder() != b->sortingOrder()) {
            return a->sortingOrder() < b->sortingOrder();
        }
        return a->renderOrder() < b->renderOrder();
    });
    return canvases;
}

class CanvasBatch {
public:
    // Keeps a reference to the view, so the view must outlive the batch. The sizes matter for
    // overlays only, where they must not be zero.
    CanvasBatch(const ViewContext& view, bool overlay, float screenWidth, float screenHeight)
        : m_view(view), m_overlay(overlay), m_width(screenWidth), m_height(screenHeight) {
        // Overlay world coordinates are screen pixels from the bottom-left corner.
        m_worldToClip = overlay ? glm::mat4(2.0f / screenWidth, 0, 0, 0, 0, 2.0f / screenHeight, 0,
                                            0, 0, 0, 1, 0, -1, -1, 0, 1)
                                : view.viewProjection;
    }

    void Draw(const Canvas& canvas) { Walk(*canvas.gameObject(), canvas, RasterState{}); }

private:
    // Draws this object's graphics, then its children over them. An inactive object hides its
    // whole subtree.
    void Walk(const GameObject& go, const Canvas& owner, RasterState clip) {
        if (!go.activeSelf()) {
            return;
        }
        // Such a canvas has its own entry in CanvasesOf, so going on would draw it twice. The test
        // against owner lets a walk start at a nested canvas that overrides the sorting.
        if (const auto* nested = go.GetComponent<Canvas>(); nested != nullptr && nested != &owner &&
                                                            nested->isActiveAndEnabled() &&
                                                            DrawnOnItsOwn(*nested)) {
            return;
        }
        const auto* mask = go.GetComponent<Mask>();
        const bool masking = mask != nullptr && mask->isActiveAndEnabled();
        // The mask's own graphic is drawn before the clip is narrowed. If the mask hides it, it is
        // skipped here but still clips the children.
        for (const auto& c : go.components()) {
            if (auto* graphic = dynamic_cast<Graphic*>(c.get());
                graphic != nullptr && graphic->isActiveAndEnabled() && !graphic->isDestroying() &&
                !(masking && !mask->showMaskGraphic() && graphic == mask->graphic())) {
                DrawGraphic(*graphic, clip);
            }
        }
        if (masking) {
            MaskClip::Narrow(*mask, m_worldToClip, *m_view.raster, clip);
            // An empty scissor leaves no pixel for any descendant, so the subtree is dropped.
            if (clip.scissorX0 >= clip.scissorX1 || clip.scissorY0 >= clip.scissorY1) {
                return;
            }
        }
        for (Transform* child : go.transform()->children()) {
            Walk(*child->gameObject(), owner, clip);
        }
    }

    // Skips a graphic without a mesh or with no opacity before any vertex is transformed.
    void DrawGraphic(Graphic& graphic, const RasterState& clip) {
        // Must come before the dirty test, so that vertices it marks dirty are rebuilt in this
        // same draw.
        graphic.PrepareToDraw();
        if (graphic.isVerticesDirty()) {
            graphic.Rebuild();
        }
        const auto& vertices = graphic.vertices();
        const auto& indices = graphic.indices();
        if (vertices.empty() || indices.empty()) {
            return;
        }
        glm::vec4 tint = graphic.tintColor();
        // Only alpha is inherited: a tint alpha of 0.5 under an inherited alpha of 0.5 draws at
        // 0.25, with its red, green and blue unchanged.
        tint.a *= CanvasGroup::InheritedAlpha(graphic.transform());
        if (tint.a <= 0.0f) {
            return;
        }
        const glm::mat4 model = graphic.transform()->localToWorldMatrix();
        m_positions.resize(vertices.size());
        m_uv.resize(vertices.size());
        m_colors.resize(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            m_positions[i] = glm::vec3(model * glm::vec4(vertices[i].position, 1.0f));
            m_uv[i] = vertices[i].uv0;
            m_colors[i] = vertices[i].color * tint;
        }
        DrawSettings settings;
        settings.kind = ShadingKind::UI;
        settings.state = DrawSettings::StateFor(ShadingKind::UI);
        // Camera canvases can be hidden by the scene's depth; overlays cover whatever is there.
        settings.state.depthTest = !m_overlay;
        settings.texture = graphic.mainTexture();
        settings.state.texture = settings.texture.get();
        // Only the scissor is taken from the walk's state; blending and culling come from the UI
        // kind.
        settings.state.scissorX0 = clip.scissorX0;
        settings.state.scissorY0 = clip.scissorY0;
        settings.state.scissorX1 = clip.scissorX1;
        settings.state.scissorY1 = clip.scissorY1;
        if (m_overlay) {
            // Overlay world coordinates are screen pixels from the bottom-left corner.
            for (glm::vec3& p : m_positions) {
                // The same mapping as m_worldToClip, needed here because the overlay view is
                // identity: x 480 on a 1920 wide screen becomes -0.5. Setting z to 0 flattens
                // graphics that are tilted in depth.
                p = {p.x / m_width * 2.0f - 1.0f, p.y / m_height * 2.0f - 1.0f, 0.0f};
            }
        }
        m_drawer.DrawWorldTriangles(m_positions, m_uv, m_colors, indices, settings, m_view);
    }

    const ViewContext& m_view;
    bool m_overlay;
    float m_width, m_height;
    // Used for narrowing masks; the vertices do not pass through it.
    glm::mat4 m_worldToClip;
    MeshDrawer m_drawer;
    // Scratch arrays, overwritten for each graphic and kept as members so their storage is reused.
    std::vector<glm::vec3> m_positions;
    std::vector<glm::vec2> m_uv;
    std::vector<glm::vec4> m_colors;
};

}  // namespace

std::vector<Canvas*> CanvasDrawer::CameraCanvases(const Camera& camera) {
    return CanvasesOf(&camera);
}

void CanvasDrawer::DrawCameraCanvas(const Canvas& canvas, const ViewContext& view) {
    CanvasBatch batch(view, false, 1.0f, 1.0f);
    batch.Draw(canvas);
}

void CanvasDrawer::DrawCameraCanvases(Camera& camera, const ViewContext& view) {
    const auto canvases = CanvasesOf(&camera);
    if (canvases.empty()) {
        return;
    }
    CanvasBatch batch(view, false, 1.0f, 1.0f);
    for (const Canvas* canvas : canvases) {
        batch.Draw(*canvas);
    }
}

void CanvasDrawer::DrawOverlayCanvases(RenderTexture& screen) {
    const auto canvases = CanvasesOf(nullptr);
    if (canvases.empty()) {
        return;
    }
    Rasterizer raster;
    raster.SetViewport(0, 0, screen.width(), screen.height());
    ViewContext view;  // identity: positions are given in clip space already
    view.target = {screen.width(), screen.height(), screen.EditableTexels().data(), nullptr};
    view.raster = &raster;
    CanvasBatch batch(view, true, static_cast<float>(screen.width()),
                      static_cast<float>(screen.height()));
    for (const Canvas* canvas : canvases) {
        batch.Draw(*canvas);
    }
}

}  // namespace engine
