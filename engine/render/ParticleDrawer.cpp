/*
 * Builds one camera-facing quad per live particle on the CPU and hands the lot to MeshDrawer as a
 * single list of world-space triangles. Draw first settles the settings, then moves the particle
 * centres into the world, sorts them by distance from the view, and last writes corners, uvs,
 * colours and indices in that order. The member buffers are scratch space refilled by each call,
 * so nothing in them carries meaning from one system to the next.
 */
#include "engine/render/ParticleDrawer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/core/StateStore.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleSystemRenderer.h"
#include "engine/render/MeshDrawer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

namespace engine {
namespace {

// The dot drawn for particles whose material has no texture, made once per client.
struct ParticleDot {
    std::shared_ptr<Texture2D> texture;
};

// The texture is made on the first call for the current StateStore and shared after that. Its
// colour is white throughout and only alpha varies, so the particle's own colour tints it.
const std::shared_ptr<Texture2D>& DotTexture() {
    ParticleDot& dot = StateStore::Current().Get<ParticleDot>();
    if (dot.texture == nullptr) {
        constexpr int kSize = 32;
        std::vector<uint8_t> rgba(static_cast<size_t>(kSize * kSize * 4), 255);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Measured at the pixel's centre and scaled to -1 to 1: column 0 gives -0.96875
                // and column 31 gives 0.96875, so the dot is symmetric.
                const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
                const float dy = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
                const float r = std::sqrt(dx * dx + dy * dy);
                // Solid in the middle, fading out to the rim.
                const float a = std::clamp((1.0f - r) * 2.0f, 0.0f, 1.0f);
                // Only the fourth byte changes. At r = 0.75 alpha is 0.5, stored as 128; up to r =
                // 0.5 it stays 255.
                rgba[static_cast<size_t>((y * kSize + x) * 4 + 3)] =
                    static_cast<uint8_t>(a * 255.0f + 0.5f);
            }
        }
        dot.texture = std::make_shared<Texture2D>("ParticleDot", kSize, kSize, std::move(rgba));
        dot.texture->SetWrapMode(TextureWrapMode::Clamp);
    }
    return dot.texture;
}

}  // namespace

void ParticleDrawer::Draw(const ParticleSystemRenderer& renderer, const Material* material,
                          DrawSettings settings, const ViewContext& view, MeshDrawer& drawer) {
    const ParticleSystem* system = renderer.system();
    if (system == nullptr || system->particles().empty()) {
        return;
    }
    // This replaces the whole state, so it has to come before the texture, cull and depth changes
    // below, which it would otherwise overwrite.
    if (material == nullptr) {
        settings.kind = ShadingKind::Transparent;
        settings.state = DrawSettings::StateFor(ShadingKind::Transparent);
    }
    if (settings.texture == nullptr) {
        // The settings copy holds the shared pointer while the state holds the bare one, so both
        // must be set together. The plain scale and offset make the quad's uvs span the dot
        // exactly once.
        settings.texture = DotTexture();
        settings.state.texture = settings.texture.get();
        settings.state.uvScaleOffset = {1.0f, 1.0f, 0.0f, 0.0f};
    }
    settings.state.cull = CullMode::Off;
    settings.state.depthWrite = false;

    const auto& particles = system->particles();
    const glm::mat4 model = renderer.transform()->localToWorldMatrix();
    // The view's own right and up axes, in the world.
    const glm::vec3 right(view.view[0][0], view.view[1][0], view.view[2][0]);
    // glm indexes by column first, so these three reads pick out a row of the view matrix.
    const glm::vec3 up(view.view[0][1], view.view[1][1], view.view[2][1]);
    // A quad has one size, so an uneven object scale is averaged: axis lengths 1, 2 and 3 give 2.
    const float scale = (glm::length(glm::vec3(model[0])) + glm::length(glm::vec3(model[1])) +
                         glm::length(glm::vec3(model[2]))) /
                        3.0f;
    const size_t n = particles.size();
    m_centres.resize(n);
    m_distance.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_centres[i] = glm::vec3(model * glm::vec4(particles[i].position, 1.0f));
        const glm::vec3 d = m_centres[i] - view.position;
        // The squared distance sorts the same way and saves a square root.
        m_distance[i] = glm::dot(d, d);
    }
    m_order.resize(n);
    std::iota(m_order.begin(), m_order.end(), 0);
    // Blending needs far quads drawn before near ones. The sort is stable, so particles at equal
    // distance keep their list order.
    std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) {
        return m_distance[static_cast<size_t>(a)] > m_distance[static_cast<size_t>(b)];
    });
    m_positions.clear();
    m_uv.clear();
    m_colors.clear();
    m_indices.clear();
    for (const int index : m_order) {
        const Particle& p = particles[static_cast<size_t>(index)];
        const glm::vec3 c = m_centres[static_cast<size_t>(index)];
        const float half = 0.5f * p.size * scale;
        const glm::vec3 r = right * half, u = up * half;
        // The second quad starts at corner 4, so its triangles are 4, 5, 6 and 4, 6, 7.
        const int base = static_cast<int>(m_positions.size());
        m_positions.insert(m_positions.end(), {c - r - u, c + r - u, c + r + u, c - r + u});
        m_uv.insert(m_uv.end(), {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}});
        m_colors.insert(m_colors.end(), 4, p.color);
        m_indices.insert(m_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    drawer.DrawWorldTriangles(m_positions, m_uv, m_colors, m_indices, settings, view);
}

}  // namespace engine
