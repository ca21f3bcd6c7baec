// Mesh assets from arbitrary bytes. Each input is decoded as it is (anything it accepts must
// hold together and encode back to the same bytes), and read as the recipe of a mesh that is
// encoded, decoded back exactly, then damaged one byte and decoded again.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/log/Log.h"
#include "engine/render/Mesh.h"

using namespace engine;

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckConsistent(const Mesh& mesh) {
    const size_t n = mesh.vertices().size();
    Check(mesh.normals().empty() || mesh.normals().size() == n);
    Check(mesh.uv().empty() || mesh.uv().size() == n);
    Check(mesh.colors().empty() || mesh.colors().size() == n);
    Check(mesh.boneWeights().empty() || mesh.boneWeights().size() == n);
    Check(mesh.subMeshCount() >= 1);
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        const auto& tris = mesh.GetTriangles(s);
        Check(tris.size() % 3 == 0);
        for (int i : tris) {
            Check(i >= 0 && static_cast<size_t>(i) < n);
        }
    }
    for (const BoneWeight& w : mesh.boneWeights()) {
        for (int k = 0; k < 4; ++k) {
            Check(w.weight[static_cast<size_t>(k)] >= 0.0f);
            Check(w.weight[static_cast<size_t>(k)] == 0.0f ||
                  static_cast<size_t>(w.boneIndex[static_cast<size_t>(k)]) <
                      mesh.bindposes().size());
        }
    }
    for (const auto& v : mesh.vertices()) {
        Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

void DecodeAsIs(const uint8_t* data, size_t size) {
    std::string error;
    auto mesh = Mesh::Decode({data, size}, "fuzz", &error);
    if (mesh == nullptr) {
        Check(!error.empty());
        return;
    }
    CheckConsistent(*mesh);
    // Without vertices attribute flags mean nothing, and are not written back.
    if (mesh->vertexCount() > 0) {
        const std::vector<uint8_t> again = mesh->Encode();
        Check(again.size() == size && std::memcmp(again.data(), data, size) == 0);
    }
}

// The input as a small mesh: a vertex count, then floats for the attributes, then indices.
void Recipe(const uint8_t* data, size_t size) {
    if (size < 4) {
        return;
    }
    const size_t n = 1 + data[0] % 24;
    const size_t bones = data[1] % 5;
    const uint8_t flags = data[2];
    size_t at = 3;
    const auto next = [&]() -> float {
        return at < size ? static_cast<float>(data[at++]) / 16.0f - 8.0f : 0.0f;
    };
    Mesh mesh("recipe");
    std::vector<glm::vec3> v(n);
    for (auto& p : v) {
        p = {next(), next(), next()};
    }
    mesh.SetVertices(v);
    if (flags & 1) {
        std::vector<glm::vec3> normals(n, glm::vec3(0, 1, 0));
        mesh.SetNormals(normals);
    }
    if (flags & 2) {
        std::vector<glm::vec2> uv(n);
        for (auto& t : uv) {
            t = {next(), next()};
        }
        mesh.SetUV(uv);
    }
    if ((flags & 4) && bones > 0) {
        std::vector<BoneWeight> weights(n);
        for (auto& w : weights) {
            w.boneIndex[0] = at < size ? data[at++] % static_cast<int>(bones) : 0;
            w.weight[0] = 1.0f;
        }
        mesh.SetBoneWeights(weights);
        mesh.SetBindposes(std::vector<glm::mat4>(bones, glm::mat4(1.0f)));
    }
    std::vector<int> tris;
    while (at + 2 < size && tris.size() < 300) {
        for (int k = 0; k < 3; ++k) {
            tris.push_back(static_cast<int>(data[at++] % n));
        }
    }
    mesh.SetTriangles(tris, 0);
    std::vector<uint8_t> bytes = mesh.Encode();
    std::string error;
    auto back = Mesh::Decode(bytes, "recipe", &error);
    Check(back != nullptr);
    CheckConsistent(*back);
    Check(back->Encode() == bytes);
    // One byte damaged: refused or still consistent, never anything else.
    const size_t where = (static_cast<size_t>(data[3]) * 131u) % bytes.size();
    bytes[where] ^= static_cast<uint8_t>(1u << (data[3] % 8));
    if (auto damaged = Mesh::Decode(bytes, "damaged", &error)) {
        CheckConsistent(*damaged);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    DecodeAsIs(data, size);
    Recipe(data, size);
    return 0;
}
