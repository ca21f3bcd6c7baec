// Combining a character of four skinned parts (20,000 vertices in all) into one mesh against
// copying the same vertex, weight and index data into one set of lists: the ratio is what
// the merge costs beyond moving the bytes (sub-mesh bookkeeping, bone index remapping,
// bounds).

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/render/Mesh.h"

namespace {

// 4 × 5000 gives the 20,000 vertices both benchmarks report.
constexpr int kParts = 4;
constexpr int kVerticesPerPart = 5000;
constexpr int kBonesPerPart = 12;

// Builds one part with every list the baseline copies. Parts differ only in the y of their
// vertices, which is the part number.
std::shared_ptr<engine::Mesh> Part(int part) {
    auto mesh = std::make_shared<engine::Mesh>("part");
    std::vector<glm::vec3> vertices, normals;
    std::vector<glm::vec2> uv;
    std::vector<engine::BoneWeight> weights;
    for (int v = 0; v < kVerticesPerPart; ++v) {
        const float f = static_cast<float>(v);
        vertices.push_back({f * 0.001f, static_cast<float>(part), f * 0.002f});
        normals.push_back({0, 1, 0});
        uv.push_back({f / kVerticesPerPart, 0.5f});
        engine::BoneWeight w;
        // The modulo keeps indices below kBonesPerPart, matching the bind poses set below: vertex
        // 11 uses bones 11 and 0. The two weights add up to 1, and the unused slots weigh 0.
        w.boneIndex = {v % kBonesPerPart, (v + 1) % kBonesPerPart, 0, 0};
        w.weight = {0.75f, 0.25f, 0, 0};
        weights.push_back(w);
    }
    std::vector<int> triangles;
    // No vertex is shared between triangles. The last one starts at 4995, since 4998 + 2 is not
    // below 5000, which makes 1666 triangles or 4998 indices and leaves the last two vertices
    // unused.
    for (int v = 0; v + 2 < kVerticesPerPart; v += 3) {
        triangles.insert(triangles.end(), {v, v + 1, v + 2});
    }
    // The lists are moved into the mesh, so they must not be read after these calls.
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetUV(std::move(uv));
    mesh->SetBoneWeights(std::move(weights));
    mesh->SetTriangles(std::move(triangles), 0);
    // One identity matrix for each bone that the weights can name.
    mesh->SetBindposes(std::vector<glm::mat4>(kBonesPerPart, glm::mat4(1.0f)));
    return mesh;
}

// The input of both benchmarks, built once before timing starts and only read inside the loops.
// Each instance names sub-mesh 0, the only one Part fills.
struct Character {
    std::vector<engine::CombineInstance> instances;
    Character() {
        for (int p = 0; p < kParts; ++p) {
            instances.push_back({Part(p), 0});
        }
    }
};

void CopyPartData(benchmark::State& state) {
    const Character c;
    for (auto _ : state) {
        // Declared inside the loop, so allocating, growing and freeing the lists is timed, as the
        // making and dropping of the mesh is in CombineParts.
        std::vector<glm::vec3> vertices, normals;
        std::vector<glm::vec2> uv;
        std::vector<engine::BoneWeight> weights;
        std::vector<glm::mat4> bindposes;
        std::vector<std::vector<int>> subMeshes;
        for (const engine::CombineInstance& i : c.instances) {
            const engine::Mesh& m = *i.mesh;
            vertices.insert(vertices.end(), m.vertices().begin(), m.vertices().end());
            normals.insert(normals.end(), m.normals().begin(), m.normals().end());
            uv.insert(uv.end(), m.uv().begin(), m.uv().end());
            weights.insert(weights.end(), m.boneWeights().begin(), m.boneWeights().end());
            bindposes.insert(bindposes.end(), m.bindposes().begin(), m.bindposes().end());
            // Indices are copied as they are: the second part's still start at 0 rather than 5000.
            // The same goes for bone indices, so this measures moved bytes and does not yield a
            // usable mesh.
            subMeshes.push_back(m.GetTriangles(0));
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(subMeshes.data());
    }
    // A plain figure, neither summed over the iterations nor turned into a rate.
    state.counters["vertices"] = kParts * kVerticesPerPart;
}

void CombineParts(benchmark::State& state) {
    const Character c;
    for (auto _ : state) {
        // A new mesh for each pass, so no pass finds storage left by the one before.
        engine::Mesh combined("dynamic_combine");
        combined.CombineMeshes(c.instances, false, false);
        benchmark::DoNotOptimize(combined.vertices().data());
    }
    state.counters["vertices"] = kParts * kVerticesPerPart;
}

}  // namespace

BENCHMARK(CopyPartData)->Name("Combine4Parts.base_copy")->Unit(benchmark::kMicrosecond);
BENCHMARK(CombineParts)->Name("Combine4Parts.combine")->Unit(benchmark::kMicrosecond);
