/*
 * Computes vertices on the CPU and hands them to the rasteriser as coloured clip-space triangles.
 * Place fills the world positions, normals, texture coordinates and colours once per mesh, and
 * each DrawSubMesh then shades those shared buffers again with its own settings, so Place has to
 * come first. DrawWorldTriangles overwrites the same buffers with its own data, after which a mesh
 * has to be placed again. Both drawing paths end in Emit, which picks the shading and builds the
 * raster vertices.
 */
#include "engine/render/MeshDrawer.h"

#include <algorithm>

#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/ShadowPass.h"
#include "engine/scene/Transform.h"

namespace engine {

void MeshDrawer::Place(const Mesh& mesh, const glm::mat4& model, std::span<const glm::mat4> skin) {
    const auto& vertices = mesh.vertices();
    const auto& normals = mesh.normals();
    const auto& weights = mesh.boneWeights();
    const size_t n = vertices.size();
    const bool hasNormals = normals.size() == n;
    // Unless there is one weight entry per vertex, the skin matrices are ignored and the whole
    // mesh follows model.
    const bool skinned = !skin.empty() && weights.size() == n;
    m_positions.resize(n);
    m_normals.resize(hasNormals ? n : 0);
    const glm::mat3 modelNormal(model);
    for (size_t i = 0; i < n; ++i) {
        glm::mat4 m = model;
        if (skinned) {
            const BoneWeight& w = weights[i];
            float total = 0.0f;
            glm::mat4 sum(0.0f);
            for (int k = 0; k < 4; ++k) {
                const float weight = w.weight[static_cast<size_t>(k)];
                if (weight <= 0.0f) {
                    continue;
                }
                const int bone = w.boneIndex[static_cast<size_t>(k)];
                const glm::mat4& bm = bone >= 0 && static_cast<size_t>(bone) < skin.size()
                                          ? skin[static_cast<size_t>(bone)]
                                          : model;
                sum += bm * weight;
                total += weight;
            }
            // Dividing by the total makes weights that do not add up to 1 still give a full
            // transform: 0.5 and 0.25 sum to 0.75, so the blend is scaled by 1 / 0.75. With no
            // positive weight, m stays at model.
            if (total > 1e-6f) {
                m = sum * (1.0f / total);
            }
        }
        m_positions[i] = glm::vec3(m * glm::vec4(vertices[i], 1.0f));
        if (hasNormals) {
            const glm::vec3 nrm = (skinned ? glm::mat3(m) : modelNormal) * normals[i];
            const float len = glm::length(nrm);
            // Scale in the matrix changes a normal's length, and the diffuse term in Emit needs
            // length 1. A normal of almost no length cannot be divided by it and becomes straight
            // up.
            m_normals[i] = len > 1e-12f ? nrm / len : glm::vec3(0.0f, 1.0f, 0.0f);
        }
    }
    // Emit reads a texture coordinate and a colour for each vertex without checking, so absent
    // ones are filled in here; white leaves the settings' colour unchanged.
    m_uv = mesh.uv().size() == n ? mesh.uv() : std::vector<glm::vec2>(n, glm::vec2(0.0f));
    m_colors =
        mesh.colors().size() == n ? mesh.colors() : std::vector<glm::vec4>(n, glm::vec4(1.0f));
}

void MeshDrawer::DrawSubMesh(const Mesh& mesh, int subMesh, const DrawSettings& settings,
                             const ViewContext& view) {
    // A different count means the buffers hold something else, and the sub-mesh's indices could
    // then reach past their end.
    if (m_positions.size() != mesh.vertices().size()) {
        return;
    }
    Emit(mesh.GetTriangles(subMesh), settings, view);
}

void MeshDrawer::DrawWorldTriangles(std::span<const glm::vec3> positions,
                                    std::span<const glm::vec2> uv,
                                    std::span<const glm::vec4> colors, std::span<const int> indices,
                                    const DrawSettings& settings, const ViewContext& view) {
    const size_t n = positions.size();
    m_positions.assign(positions.begin(), positions.end());
    // Clearing the normals makes Emit treat the lit kind as unlit here, instead of using normals
    // left from the last placed mesh.
    m_normals.clear();
    m_uv = uv.size() == n ? std::vector<glm::vec2>(uv.begin(), uv.end())
                          : std::vector<glm::vec2>(n, glm::vec2(0.0f));
    m_colors = colors.size() == n ? std::vector<glm::vec4>(colors.begin(), colors.end())
                                  : std::vector<glm::vec4>(n, glm::vec4(1.0f));
    Emit(indices, settings, view);
}

void MeshDrawer::Emit(std::span<const int> indices, const DrawSettings& settings,
                      const ViewContext& view) {
    const size_t n = m_positions.size();
    glm::vec3 light(1.0f);
    glm::vec3 ambient(1.0f);
    glm::vec3 toLight(0.0f, 1.0f, 0.0f);
    const bool lit = settings.kind == ShadingKind::Lit && m_normals.size() == n;
    if (lit) {
        ambient = glm::vec3(RenderSettings::ambientLight());
        // Without a main directional light the direct part stays black and ambient alone lights
        // the surface.
        light = glm::vec3(0.0f);
        if (const Light* main = Light::GetMainDirectional()) {
            light = glm::vec3(main->color()) * main->intensity();
            toLight = -main->transform()->forward();
        }
    }
    // Lit surfaces lose part of their direct light where the shadow map says so.
    const ShadowReceiver shadow = lit ? ShadowReceiver::FromGlobals() : ShadowReceiver{};
    const bool depthOnly = settings.kind == ShadingKind::DepthOnly;
    const float depthRange = std::max(view.farPlane - view.nearPlane, 1e-6f);
    m_raster.resize(n);
    for (size_t i = 0; i < n; ++i) {
        RasterVertex& r = m_raster[i];
        r.clip = view.viewProjection * glm::vec4(m_positions[i], 1.0f);
        r.uv = m_uv[i];
        if (settings.kind == ShadingKind::ShadowDepth) {
            continue;  // the rasteriser writes the fragment's own depth
        }
        if (depthOnly) {
            const float z = (view.view * glm::vec4(m_positions[i], 1.0f)).z;
            // View depth grows away from the camera and is mapped to 0 at the near plane and 1 at
            // the far plane: with 0.3 and 1000, z = 500.15 gives 499.85 / 999.7 = 0.5.
            const float d = std::clamp((z - view.nearPlane) / depthRange, 0.0f, 1.0f);
            r.color = glm::vec4(d, d, d, 1.0f);
            continue;
        }
        glm::vec4 c = m_colors[i] * settings.color;
        if (lit) {
            const float diffuse = std::max(0.0f, glm::dot(m_normals[i], toLight));
            const glm::vec3 direct = light * diffuse;
            c = glm::vec4(glm::vec3(c) * (ambient + direct), c.a);
            if (shadow.map != nullptr) {
                const float total =
                    direct.x + direct.y + direct.z + ambient.x + ambient.y + ambient.z;
                // The share is the part of the light a shadow can take away, since ambient stays
                // in shadow. With direct 0.6 and ambient 0.2 in each channel it is 1.8 / 2.4 =
                // 0.75.
                const float share = total > 1e-6f ? (direct.x + direct.y + direct.z) / total : 0.0f;
                r.shadow = shadow.Coordinates(m_positions[i], share);
            }
        }
        r.color = c;
    }
    if (shadow.map == nullptr) {
        view.raster->DrawTriangles(view.target, m_raster, indices, settings.state);
        return;
    }
    // The settings are const and may serve other draws, so the shadow map goes into a copy of the
    // state.
    RasterState state = settings.state;
    state.shadowMap = shadow.map;
    state.shadowFilterSide = shadow.filterSide;
    state.shadowBias = shadow.bias;
    view.raster->DrawTriangles(view.target, m_raster, indices, state);
}

}  // namespace engine
