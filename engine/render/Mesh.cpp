/*
 * Holds mesh geometry as parallel per-vertex lists plus one index list per sub-mesh, and derives
 * bounds, normals and combined meshes from them. Vertices come first: replacing them drops
 * attribute lists of another length and refreshes the bounds, and the attribute and triangle
 * setters check against the current vertex count. An attribute list is either empty or one entry
 * per vertex, and at least one sub-mesh exists. Combining relies on both rules when it joins lists
 * and shifts indices.
 */
#include "engine/render/Mesh.h"

#include <algorithm>

#include "engine/log/Log.h"

namespace engine {

Mesh::Mesh(std::string name) : Asset(std::move(name), AssetType::Mesh), m_subMeshes(1) {}

// Goes by length alone: from 4 to 6 vertices, a list of 4 normals is dropped, while a change to 4
// other vertices keeps the old normals.
void Mesh::DropMismatchedAttributes() {
    const size_t n = m_vertices.size();
    if (m_normals.size() != n) {
        m_normals.clear();
    }
    if (m_uv.size() != n) {
        m_uv.clear();
    }
    if (m_colors.size() != n) {
        m_colors.clear();
    }
    if (m_boneWeights.size() != n) {
        m_boneWeights.clear();
    }
}

void Mesh::SetVertices(std::vector<glm::vec3> vertices) {
    m_vertices = std::move(vertices);
    DropMismatchedAttributes();
    RecalculateBounds();
}

void Mesh::SetNormals(std::vector<glm::vec3> normals) {
    ENGINE_WARN_IF(!normals.empty() && normals.size() != m_vertices.size(), ,
                   "Mesh {}: {} normals for {} vertices", name(), normals.size(),
                   m_vertices.size());
    m_normals = std::move(normals);
}

void Mesh::SetUV(std::vector<glm::vec2> uv) {
    ENGINE_WARN_IF(!uv.empty() && uv.size() != m_vertices.size(), ,
                   "Mesh {}: {} texture coordinates for {} vertices", name(), uv.size(),
                   m_vertices.size());
    m_uv = std::move(uv);
}

void Mesh::SetColors(std::vector<glm::vec4> colors) {
    ENGINE_WARN_IF(!colors.empty() && colors.size() != m_vertices.size(), ,
                   "Mesh {}: {} colours for {} vertices", name(), colors.size(), m_vertices.size());
    m_colors = std::move(colors);
}

void Mesh::SetBoneWeights(std::vector<BoneWeight> weights) {
    ENGINE_WARN_IF(!weights.empty() && weights.size() != m_vertices.size(), ,
                   "Mesh {}: {} bone weights for {} vertices", name(), weights.size(),
                   m_vertices.size());
    m_boneWeights = std::move(weights);
}

void Mesh::SetSubMeshCount(int count) {
    // Existing sub-meshes keep their triangles, new ones start empty, and a count of 0 or less
    // still leaves one.
    m_subMeshes.resize(static_cast<size_t>(std::max(1, count)));
}

const std::vector<int>& Mesh::GetTriangles(int subMesh) const {
    // The function returns a reference, so a bad index needs an empty list that outlives the call.
    static const std::vector<int> kNone;
    return subMesh >= 0 && subMesh < subMeshCount() ? m_subMeshes[static_cast<size_t>(subMesh)]
                                                    : kNone;
}

bool Mesh::SetTriangles(std::vector<int> triangles, int subMesh) {
    ENGINE_WARN_IF(subMesh < 0 || subMesh >= subMeshCount(), false,
                   "Mesh {}: no sub-mesh {} (it has {})", name(), subMesh, subMeshCount());
    // Zero indices pass, so an empty list clears the sub-mesh.
    ENGINE_WARN_IF(triangles.size() % 3 != 0, false, "Mesh {}: {} indices are not whole triangles",
                   name(), triangles.size());
    const int n = vertexCount();
    // Indices are checked here because RecalculateNormals uses them on the vertex list without a
    // check of its own.
    ENGINE_WARN_IF(
        std::any_of(triangles.begin(), triangles.end(), [n](int i) { return i < 0 || i >= n; }),
        false, "Mesh {}: a triangle index is outside the {} vertices", name(), n);
    m_subMeshes[static_cast<size_t>(subMesh)] = std::move(triangles);
    return true;
}

std::vector<int> Mesh::triangles() const {
    std::vector<int> all;
    for (const auto& sub : m_subMeshes) {
        all.insert(all.end(), sub.begin(), sub.end());
    }
    return all;
}

int Mesh::triangleCount() const {
    size_t count = 0;
    for (const auto& sub : m_subMeshes) {
        count += sub.size() / 3;
    }
    return static_cast<int>(count);
}

void Mesh::RecalculateBounds() {
    // front() on an empty list is undefined, so an empty mesh gets default bounds instead.
    if (m_vertices.empty()) {
        m_bounds = {};
        return;
    }
    glm::vec3 lo = m_vertices.front();
    glm::vec3 hi = lo;
    for (const glm::vec3& v : m_vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    m_bounds = Bounds::FromMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    std::vector<glm::vec3> normals(m_vertices.size(), glm::vec3(0.0f));
    for (const auto& sub : m_subMeshes) {
        for (size_t t = 0; t + 2 < sub.size(); t += 3) {
            const auto a = static_cast<size_t>(sub[t]);
            const auto b = static_cast<size_t>(sub[t + 1]);
            const auto c = static_cast<size_t>(sub[t + 2]);
            // A triangle whose corners run clockwise as seen faces the viewer.
            const glm::vec3 n =
                glm::cross(m_vertices[b] - m_vertices[a], m_vertices[c] - m_vertices[a]);
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
    }
    for (glm::vec3& n : normals) {
        const float len = glm::length(n);
        // Vertices in no triangle, or only in ones without area, have a sum near zero; they point
        // up rather than being divided by it.
        n = len > 1e-12f ? n / len : glm::vec3(0.0f, 1.0f, 0.0f);
    }
    m_normals = std::move(normals);
}

void Mesh::Clear() {
    m_vertices.clear();
    m_normals.clear();
    m_uv.clear();
    m_colors.clear();
    m_boneWeights.clear();
    m_bindposes.clear();
    // One empty sub-mesh stays, as after construction, so sub-mesh 0 can be filled right away.
    m_subMeshes.assign(1, {});
    m_bounds = {};
}

// Works in three steps: group the instances into vertex blocks, append each block's vertex data,
// then append the triangles with shifted indices. Everything is built in local lists and moved in
// at the end, so this mesh may itself be one of the sources.
void Mesh::CombineMeshes(std::span<const CombineInstance> instances, bool mergeSubMeshes,
                         bool useMatrices) {
    struct Block {
        const Mesh* mesh;
        glm::mat4 transform;
        size_t vertexBase;
        size_t bindposeBase;
    };
    std::vector<Block> blocks;
    std::vector<std::pair<size_t, int>> parts;  // block, sub-mesh
    bool anyNormals = false, anyUv = false, anyColors = false, anyWeights = false;
    size_t vertexTotal = 0, bindposeTotal = 0;
    const CombineInstance* previous = nullptr;
    for (const CombineInstance& instance : instances) {
        const Mesh* mesh = instance.mesh.get();
        if (mesh == nullptr || instance.subMeshIndex < 0 ||
            instance.subMeshIndex >= mesh->subMeshCount()) {
            Log::Warning("Mesh {}: combine instance without {} left out", name(),
                         mesh == nullptr ? "a mesh" : "that sub-mesh");
            continue;
        }
        // A run of rising sub-meshes of one mesh shares a single copy of its vertices: sub-meshes
        // 0 and 1 of a 100-vertex mesh add 100 vertices, not 200. A repeated or lower index starts
        // a new block. Instances left out above do not update previous, so they do not break a
        // run.
        const bool sameBlock = previous != nullptr && previous->mesh.get() == mesh &&
                               instance.subMeshIndex > previous->subMeshIndex;
        if (!sameBlock) {
            // The running totals are stored before they grow, so each block records where its own
            // vertices and bind poses begin; the first gets 0 for both.
            blocks.push_back({mesh, instance.transform, vertexTotal, bindposeTotal});
            vertexTotal += mesh->m_vertices.size();
            bindposeTotal += mesh->m_bindposes.size();
            anyNormals |= !mesh->m_normals.empty();
            anyUv |= !mesh->m_uv.empty();
            anyColors |= !mesh->m_colors.empty();
            anyWeights |= !mesh->m_boneWeights.empty();
        }
        parts.emplace_back(blocks.size() - 1, instance.subMeshIndex);
        previous = &instance;
    }

    std::vector<glm::vec3> vertices, normals;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> colors;
    std::vector<BoneWeight> weights;
    std::vector<glm::mat4> bindposes;
    vertices.reserve(vertexTotal);
    // An attribute that no block has stays empty in the result instead of being filled with
    // defaults.
    normals.reserve(anyNormals ? vertexTotal : 0);
    uv.reserve(anyUv ? vertexTotal : 0);
    colors.reserve(anyColors ? vertexTotal : 0);
    weights.reserve(anyWeights ? vertexTotal : 0);
    bindposes.reserve(bindposeTotal);
    // Attributes a part has are appended whole (a copy of the bytes); one it lacks gets
    // defaults, so every list stays one entry per vertex.
    const auto append = [](auto& out, const auto& in, size_t n, const auto& fallback) {
        if (in.empty()) {
            out.insert(out.end(), n, fallback);
        } else {
            out.insert(out.end(), in.begin(), in.end());
        }
    };
    for (const Block& block : blocks) {
        const Mesh& m = *block.mesh;
        const size_t n = m.m_vertices.size();
        if (useMatrices) {
            for (size_t i = 0; i < n; ++i) {
                vertices.push_back(glm::vec3(block.transform * glm::vec4(m.m_vertices[i], 1.0f)));
            }
        } else {
            vertices.insert(vertices.end(), m.m_vertices.begin(), m.m_vertices.end());
        }
        if (anyNormals) {
            // Marks where this block's entries begin, so the loop below does not transform earlier
            // blocks' normals again.
            const size_t first = normals.size();
            append(normals, m.m_normals, n, glm::vec3(0.0f, 1.0f, 0.0f));
            if (useMatrices) {
                // The inverse transpose keeps normals at right angles to surfaces under uneven
                // scaling, where the plain matrix would tilt them. Their length changes, hence the
                // normalising.
                const glm::mat3 normalMatrix =
                    glm::transpose(glm::inverse(glm::mat3(block.transform)));
                for (size_t i = first; i < normals.size(); ++i) {
                    normals[i] = glm::normalize(normalMatrix * normals[i]);
                }
            }
        }
        if (anyUv) {
            append(uv, m.m_uv, n, glm::vec2(0.0f));
        }
        if (anyColors) {
            append(colors, m.m_colors, n, glm::vec4(1.0f));
        }
        if (anyWeights) {
            const size_t first = weights.size();
            append(weights, m.m_boneWeights, n, BoneWeight{});
            // Onto the combined bone list: this part's bones follow the earlier parts'.
            const int base = static_cast<int>(block.bindposeBase);
            for (size_t i = first; i < weights.size(); ++i) {
                for (int& index : weights[i].boneIndex) {
                    // If the earlier blocks hold 20 bind poses, this block's bone 3 becomes 23.
                    // Default weights are shifted as well.
                    index += base;
                }
            }
        }
        // Appended for each block even when it has no weights, which keeps the list in step with
        // bindposeBase.
        bindposes.insert(bindposes.end(), m.m_bindposes.begin(), m.m_bindposes.end());
    }

    std::vector<std::vector<int>> subMeshes;
    for (const auto& [blockIndex, subMesh] : parts) {
        const Block& block = blocks[blockIndex];
        // When merging, only the first part opens a list and the rest join it; otherwise each part
        // gets its own, in instance order.
        if (subMeshes.empty() || !mergeSubMeshes) {
            subMeshes.emplace_back();
        }
        const std::vector<int>& indices = block.mesh->m_subMeshes[static_cast<size_t>(subMesh)];
        std::vector<int>& out = subMeshes.back();
        const size_t first = out.size();
        out.insert(out.end(), indices.begin(), indices.end());
        // Indices count from the start of their own mesh: in a block that begins at vertex 100,
        // index 5 becomes 105.
        const int base = static_cast<int>(block.vertexBase);
        for (size_t i = first; i < out.size(); ++i) {
            out[i] += base;
        }
    }
    // With no usable instance the mesh ends up without vertices but still keeps its one sub-mesh.
    if (subMeshes.empty()) {
        subMeshes.emplace_back();
    }
    m_vertices = std::move(vertices);
    m_normals = std::move(normals);
    m_uv = std::move(uv);
    m_colors = std::move(colors);
    m_boneWeights = std::move(weights);
    m_bindposes = std::move(bindposes);
    m_subMeshes = std::move(subMeshes);
    // Must follow the move of the vertices, since the bounds are read from m_vertices.
    RecalculateBounds();
}

}  // namespace engine
