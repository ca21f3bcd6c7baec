/*
 * Turns a glTF 2.0 model into engine assets: encoded textures, materials, meshes and JSON
 * templates, mirrored into the engine's left-handed space. Import loads the file with tinygltf and
 * gives the model to an Importer, which checks the node tree, then writes textures, materials and
 * objects in that order, because materials look up texture names and meshes look up material names
 * by glTF index. A model with a skinned mesh node becomes a skeleton and a set of parts; others
 * become one template. An Importer step that can fail returns nothing on success and the reason as
 * text on failure.
 */
#include "app/pack/GltfImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "engine/render/Mesh.h"

namespace {

using Json = nlohmann::ordered_json;

// Far more than a phone draws in one model; bounds what a damaged count can ask for.
constexpr size_t kMostElements = size_t{1} << 24;

// glTF is right-handed; the engine's space is left-handed (x right, y up, z forward). The
// model is mirrored in x: positions, normals and translations negate x, rotations negate y
// and z, matrices become S·M·S. A mirror turns every face inside out (the cross product of
// its edges now points inwards), so each triangle's last two corners swap to keep the
// outside the front.
glm::vec3 Mirror(const glm::vec3& v) {
    return {-v.x, v.y, v.z};
}
// S is its own inverse, so S·A·S times S·B·S is S·(A·B)·S: transforms mirrored one by one still
// chain like the unmirrored ones. A translation of (2, 3, 4) becomes (-2, 3, 4), and a plain scale
// is unchanged.
glm::mat4 Mirror(const glm::mat4& m) {
    const glm::mat4 s = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
    return s * m * s;
}

// Names of generated assets and objects: the characters the combine key and the bundle
// format give a meaning to are replaced.
std::string CleanName(std::string name, const std::string& fallback) {
    // "arm/left;a" becomes "arm_left_a". The fallback is returned as it is, without this
    // replacement.
    if (name.empty()) {
        return fallback;
    }
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == ';' || c == '@' || c == '\0' || c == '"') {
            c = '_';
        }
    }
    return name;
}

bool ImageAsIs(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
               const unsigned char* bytes, int size, void*) {
    // Images stay as the file has them: a texture asset is the encoded picture.
    image->image.assign(bytes, bytes + size);
    image->as_is = true;
    return true;
}

// A file the model names beside itself; data URIs are not files.
std::optional<std::string> FileUri(const std::string& uri, std::string* problem) {
    // Three outcomes: nothing for an empty or data URI, the name for "skin.png", and for
    // "tex/skin.png" the name together with *problem set. A caller must look at problem before it
    // uses the name.
    if (uri.empty() || uri.rfind("data:", 0) == 0) {
        return std::nullopt;
    }
    if (uri.find('/') != std::string::npos || uri.find('\\') != std::string::npos || uri == "." ||
        uri == "..") {
        *problem = fmt::format("'{}' is not a file beside the model", uri);
    }
    return uri;
}

// One import of one model. The name lists fill as Run goes on and are indexed like the model's own
// arrays, so the order of its steps matters. It keeps only references to the model and the output,
// which must outlive it.
class Importer {
public:
    Importer(const tinygltf::Model& model, std::string stem, GltfImport::Output& out)
        : m_model(model), m_stem(std::move(stem)), m_out(out) {}

    // CheckNodes has to come first, since the later steps follow child, mesh and skin indices
    // without checking them again and recurse through the children.
    std::optional<std::string> Run() {
        if (m_model.scenes.empty() && m_model.nodes.empty()) {
            return "it has no scene and no nodes";
        }
        if (auto error = CheckNodes()) {
            return error;
        }
        if (auto error = Textures()) {
            return error;
        }
        if (auto error = Materials()) {
            return error;
        }
        std::vector<int> roots = SceneRoots();
        bool skinned = false;
        // Looks at all nodes, not just the chosen scene's: one skinned mesh node makes the whole
        // model a skinned one.
        for (size_t n = 0; n < m_model.nodes.size(); ++n) {
            skinned = skinned || IsSkinnedMesh(static_cast<int>(n));
        }
        return skinned ? SkinnedModel(roots) : StaticModel(roots);
    }

private:
    std::optional<std::string> CheckNodes() {
        // Each node once, under at most one parent, and no cycles: a tree to walk.
        std::vector<int> parents(m_model.nodes.size(), -1);
        // Fills parents from the child lists. A child that already has a parent is refused, so a
        // node listed under both 1 and 3, or twice under 1, ends the import.
        for (size_t n = 0; n < m_model.nodes.size(); ++n) {
            for (int child : m_model.nodes[n].children) {
                if (child < 0 || static_cast<size_t>(child) >= m_model.nodes.size()) {
                    return fmt::format("node {} has child {}, which does not exist", n, child);
                }
                if (parents[static_cast<size_t>(child)] != -1 || static_cast<size_t>(child) == n) {
                    return fmt::format("node {} has two parents or is its own", child);
                }
                parents[static_cast<size_t>(child)] = static_cast<int>(n);
            }
        }
        // Follows the parents up from each node. A chain without a cycle is shorter than the node
        // count, so more steps than nodes prove a cycle: two nodes that are each other's child
        // reach 3 steps and fail.
        for (size_t n = 0; n < m_model.nodes.size(); ++n) {
            int steps = 0;
            for (int p = parents[n]; p != -1; p = parents[static_cast<size_t>(p)]) {
                if (++steps > static_cast<int>(m_model.nodes.size())) {
                    return fmt::format("node {} is in a cycle", n);
                }
            }
            const auto& node = m_model.nodes[n];
            if (node.mesh >= static_cast<int>(m_model.meshes.size()) ||
                node.skin >= static_cast<int>(m_model.skins.size())) {
                return fmt::format("node {} names a mesh or skin that does not exist", n);
            }
        }
        m_parents = std::move(parents);
        return std::nullopt;
    }

    // The nodes the templates start from: those of the default scene, of scene 0 when no valid
    // default is named, or every node without a parent when there are no scenes. It reads
    // m_parents, so CheckNodes must have run.
    std::vector<int> SceneRoots() const {
        if (!m_model.scenes.empty()) {
            const int scene =
                m_model.defaultScene >= 0 &&
                        static_cast<size_t>(m_model.defaultScene) < m_model.scenes.size()
                    ? m_model.defaultScene
                    : 0;
            std::vector<int> roots;
            for (int n : m_model.scenes[static_cast<size_t>(scene)].nodes) {
                // A scene node that has a parent is left out, since it belongs below that parent
                // and could otherwise appear twice.
                if (n >= 0 && static_cast<size_t>(n) < m_model.nodes.size() &&
                    m_parents[static_cast<size_t>(n)] == -1) {
                    roots.push_back(n);
                }
            }
            return roots;
        }
        std::vector<int> roots;
        for (size_t n = 0; n < m_model.nodes.size(); ++n) {
            if (m_parents[n] == -1) {
                roots.push_back(static_cast<int>(n));
            }
        }
        return roots;
    }

    bool IsSkinnedMesh(int n) const {
        const auto& node = m_model.nodes[static_cast<size_t>(n)];
        return node.mesh >= 0 && node.skin >= 0;
    }

    // The one source of names for template objects, parts and bones, so a joint's entry in the
    // bone list matches its object in the skeleton. An unnamed node 7 is "node7".
    std::string NodeName(int n) const {
        return CleanName(m_model.nodes[static_cast<size_t>(n)].name, fmt::format("node{}", n));
    }

    void Add(std::string name, engine::AssetType type, std::vector<uint8_t> data) {
        m_out.assets.push_back({std::move(name), type, std::move(data)});
    }
    void AddText(std::string name, engine::AssetType type, const Json& json) {
        const std::string text = json.dump(2);
        Add(std::move(name), type, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Adds one name to m_imageNames for each image, in order, so a texture's source can index it.
    // A file beside the model keeps its name and is noted in usedFiles; embedded image 2 of "hero"
    // becomes "hero_image2.png", or ".jpg" for JPEG.
    std::optional<std::string> Textures() {
        for (size_t i = 0; i < m_model.images.size(); ++i) {
            const auto& image = m_model.images[i];
            std::string problem;
            const auto file = FileUri(image.uri, &problem);
            if (!problem.empty()) {
                return fmt::format("image {}: {}", i, problem);
            }
            if (image.image.empty()) {
                return fmt::format("image {} has no data", i);
            }
            std::string name;
            if (file) {
                m_out.usedFiles.insert(*file);
                name = *file;
            } else {
                const bool jpeg = image.mimeType == "image/jpeg";
                name = fmt::format("{}_image{}.{}", m_stem, i, jpeg ? "jpg" : "png");
            }
            m_imageNames.push_back(name);
            Add(name, engine::AssetType::Texture, image.image);
        }
        return std::nullopt;
    }

    // An absent texture, index below 0, is a success that leaves name untouched; Materials relies
    // on that and passes an empty string.
    std::optional<std::string> TextureName(int texture, std::string& name) const {
        if (texture < 0) {
            return std::nullopt;
        }
        if (static_cast<size_t>(texture) >= m_model.textures.size()) {
            return fmt::format("texture {} does not exist", texture);
        }
        const int source = m_model.textures[static_cast<size_t>(texture)].source;
        if (source < 0 || static_cast<size_t>(source) >= m_imageNames.size()) {
            return fmt::format("texture {} has no image", texture);
        }
        name = m_imageNames[static_cast<size_t>(source)];
        return std::nullopt;
    }

    // Adds one .mat asset and one entry of m_materialNames for each material, in glTF order,
    // because primitives refer to materials by index.
    std::optional<std::string> Materials() {
        for (size_t i = 0; i < m_model.materials.size(); ++i) {
            const auto& m = m_model.materials[i];
            const std::string name = CleanName(m.name, fmt::format("{}_material{}", m_stem, i));
            const char* shader = m.extensions.count("KHR_materials_unlit") != 0 ? "Unlit" : "Lit";
            // Blending wins over the unlit extension: an unlit material with BLEND gets
            // "Transparent".
            if (m.alphaMode == "BLEND") {
                shader = "Transparent";
            }
            Json properties = Json::object();
            const auto& f = m.pbrMetallicRoughness.baseColorFactor;
            if (f.size() == 4) {
                properties["_Color"] = {f[0], f[1], f[2], f[3]};
            }
            std::string texture;
            if (auto error = TextureName(m.pbrMetallicRoughness.baseColorTexture.index, texture)) {
                return fmt::format("material {}: {}", i, *error);
            }
            if (!texture.empty()) {
                properties["_MainTex"] = texture;
            }
            m_materialNames.push_back(name + ".mat");
            AddText(name + ".mat", engine::AssetType::Material,
                    Json{{"shader", shader}, {"properties", std::move(properties)}});
        }
        return std::nullopt;
    }

    // Reads an accessor as floats, components per element; false with the reason.
    std::optional<std::string> ReadFloats(int index, int type, std::vector<float>& out) const {
        // On success out holds count times components floats, element after element: 10 VEC3
        // elements give 30. The type must match exactly, so callers can divide by a fixed number
        // to get the count.
        out.clear();
        if (index < 0 || static_cast<size_t>(index) >= m_model.accessors.size()) {
            return fmt::format("accessor {} does not exist", index);
        }
        const auto& a = m_model.accessors[static_cast<size_t>(index)];
        if (a.type != type) {
            return fmt::format("accessor {} has the wrong type", index);
        }
        const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        if (components <= 0 || size <= 0) {
            return fmt::format("accessor {} has an unknown component type", index);
        }
        if (a.sparse.isSparse) {
            return fmt::format("accessor {} is sparse, which is not imported", index);
        }
        // A count is checked against its buffer before anything is made that large.
        if (a.count > kMostElements) {
            return fmt::format("accessor {} has more than {} elements", index, kMostElements);
        }
        const uint8_t* data = nullptr;
        size_t stride = 0;
        if (a.bufferView >= 0) {
            if (auto error = Locate(a, components * size, data, stride)) {
                return fmt::format("accessor {}: {}", index, *error);
            }
        }
        out.assign(a.count * static_cast<size_t>(components), 0.0f);
        if (data == nullptr) {
            return std::nullopt;  // all zeros, as glTF says
        }
        // Elements are stride bytes apart, which lets attributes share an interleaved view: with a
        // stride of 32, the 12 bytes of position 2 begin at byte 64.
        for (size_t e = 0; e < a.count; ++e) {
            const uint8_t* element = data + e * stride;
            for (int c = 0; c < components; ++c) {
                out[e * static_cast<size_t>(components) + static_cast<size_t>(c)] =
                    Component(element + c * size, a.componentType, a.normalized);
            }
        }
        // Later checks count on this: a NaN weight would pass both comparisons in BuildMesh's
        // range test.
        for (float v : out) {
            if (!std::isfinite(v)) {
                return fmt::format("accessor {} holds a number that is not finite", index);
            }
        }
        return std::nullopt;
    }

    // Indices travel through floats, which hold whole numbers exactly up to 2^24. That equals
    // kMostElements, so an index that fits the largest accepted vertex list keeps its value;
    // raising the limit would break this.
    std::optional<std::string> ReadIndices(int index, std::vector<int>& out) const {
        std::vector<float> values;
        // A bad index gets an empty accessor here, so that ReadFloats is the one to report it.
        const auto& a = index >= 0 && static_cast<size_t>(index) < m_model.accessors.size()
                            ? m_model.accessors[static_cast<size_t>(index)]
                            : tinygltf::Accessor{};
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
            return fmt::format("accessor {}: indices must be whole numbers", index);
        }
        if (auto error = ReadFloats(index, TINYGLTF_TYPE_SCALAR, values)) {
            return error;
        }
        out.assign(values.begin(), values.end());
        return std::nullopt;
    }

    // Finds an accessor's first byte and the distance between its elements, after checking that
    // the last element ends inside the view and the view inside its buffer. data points into the
    // model's memory; nothing is copied.
    std::optional<std::string> Locate(const tinygltf::Accessor& a, int elementSize,
                                      const uint8_t*& data, size_t& stride) const {
        if (static_cast<size_t>(a.bufferView) >= m_model.bufferViews.size()) {
            return std::string("its buffer view does not exist");
        }
        const auto& view = m_model.bufferViews[static_cast<size_t>(a.bufferView)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= m_model.buffers.size()) {
            return std::string("its buffer does not exist");
        }
        const auto& buffer = m_model.buffers[static_cast<size_t>(view.buffer)].data;
        stride = view.byteStride > 0 ? view.byteStride : static_cast<size_t>(elementSize);
        if (stride < static_cast<size_t>(elementSize)) {
            return std::string("its stride is shorter than an element");
        }
        const uint64_t viewEnd = uint64_t{view.byteOffset} + view.byteLength;
        const uint64_t first = uint64_t{view.byteOffset} + a.byteOffset;
        // The last element needs only its own size, not a full stride: 3 elements of 12 bytes at
        // stride 16 need 16 * 2 + 12 = 44 bytes. An empty accessor is set apart because count - 1
        // would wrap around.
        const uint64_t need = a.count == 0 ? 0 : uint64_t{stride} * (a.count - 1) + elementSize;
        if (viewEnd > buffer.size() || first + need > viewEnd) {
            return std::string("it reaches past its buffer");
        }
        data = buffer.data() + first;
        return std::nullopt;
    }

    // One component as a float; Locate has already made sure the bytes are there. Wider values are
    // copied with memcpy since p may not be aligned for their type.
    static float Component(const uint8_t* p, int type, bool normalized) {
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f = 0.0f;
                std::memcpy(&f, p, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return normalized ? static_cast<float>(*p) / 255.0f : static_cast<float>(*p);
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const auto v = static_cast<int8_t>(*p);
                // Signed values have one more step below zero: -128 / 127 is about -1.008, so it
                // is held at -1.
                return normalized ? std::max(static_cast<float>(v) / 127.0f, -1.0f)
                                  : static_cast<float>(v);
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t v = 0;
                std::memcpy(&v, p, 2);
                return normalized ? static_cast<float>(v) / 65535.0f : static_cast<float>(v);
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t v = 0;
                std::memcpy(&v, p, 2);
                return normalized ? std::max(static_cast<float>(v) / 32767.0f, -1.0f)
                                  : static_cast<float>(v);
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t v = 0;
                std::memcpy(&v, p, 4);
                return static_cast<float>(v);
            }
            default:
                return 0.0f;
        }
    }

    // One glTF mesh as an engine mesh: each primitive a sub-mesh.
    std::optional<std::string> BuildMesh(int meshIndex, const std::string& name, int boneCount,
                                         engine::Mesh& result, std::vector<int>& materials) const {
        // A mesh is built for each primitive, checked and mirrored, and then all are combined into
        // result. materials gets one glTF material index for each primitive in the same order,
        // negative where there is none. boneCount is the number of joints a weight may name.
        const auto& gm = m_model.meshes[static_cast<size_t>(meshIndex)];
        if (gm.primitives.empty()) {
            return fmt::format("mesh {} has no primitives", meshIndex);
        }
        std::vector<std::shared_ptr<engine::Mesh>> parts;
        std::vector<engine::CombineInstance> instances;
        materials.clear();
        for (size_t p = 0; p < gm.primitives.size(); ++p) {
            const auto& prim = gm.primitives[p];
            const auto where = [&](const std::string& what) {
                return fmt::format("mesh {} primitive {}: {}", meshIndex, p, what);
            };
            if (prim.mode != TINYGLTF_MODE_TRIANGLES) {
                return where("only triangle lists are imported");
            }
            const auto attribute = [&](const char* key) {
                auto it = prim.attributes.find(key);
                return it != prim.attributes.end() ? it->second : -1;
            };
            const int position = attribute("POSITION");
            if (position < 0) {
                return where("no POSITION");
            }
            std::vector<float> values;
            if (auto error = ReadFloats(position, TINYGLTF_TYPE_VEC3, values)) {
                return where(*error);
            }
            // POSITION sets the vertex count; the other attributes have to match it, since the
            // loops below index them all by vertex.
            const size_t n = values.size() / 3;
            auto mesh = std::make_shared<engine::Mesh>(name);
            std::vector<glm::vec3> positions(n);
            for (size_t i = 0; i < n; ++i) {
                positions[i] =
                    Mirror(glm::vec3(values[i * 3], values[i * 3 + 1], values[i * 3 + 2]));
            }
            mesh->SetVertices(std::move(positions));
            if (const int normal = attribute("NORMAL"); normal >= 0) {
                if (auto error = ReadFloats(normal, TINYGLTF_TYPE_VEC3, values)) {
                    return where(*error);
                }
                if (values.size() != n * 3) {
                    return where("NORMAL and POSITION differ in count");
                }
                std::vector<glm::vec3> normals(n);
                for (size_t i = 0; i < n; ++i) {
                    normals[i] =
                        Mirror(glm::vec3(values[i * 3], values[i * 3 + 1], values[i * 3 + 2]));
                }
                mesh->SetNormals(std::move(normals));
            }
            if (const int uv = attribute("TEXCOORD_0"); uv >= 0) {
                if (auto error = ReadFloats(uv, TINYGLTF_TYPE_VEC2, values)) {
                    return where(*error);
                }
                if (values.size() != n * 2) {
                    return where("TEXCOORD_0 and POSITION differ in count");
                }
                std::vector<glm::vec2> coords(n);
                for (size_t i = 0; i < n; ++i) {
                    coords[i] = {values[i * 2], 1.0f - values[i * 2 + 1]};  // glTF's v runs down
                }
                mesh->SetUV(std::move(coords));
            }
            if (const int color = attribute("COLOR_0"); color >= 0) {
                // Colours come with three or four components, so the accessor's own type decides
                // which to ask for; a bad index falls to VEC4 and is refused by ReadFloats.
                // Without alpha a vertex is opaque.
                const int type = m_model.accessors.size() > static_cast<size_t>(color)
                                     ? m_model.accessors[static_cast<size_t>(color)].type
                                     : TINYGLTF_TYPE_VEC4;
                const int k = type == TINYGLTF_TYPE_VEC3 ? 3 : 4;
                if (auto error = ReadFloats(color, k == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC4,
                                            values)) {
                    return where(*error);
                }
                if (values.size() != n * static_cast<size_t>(k)) {
                    return where("COLOR_0 and POSITION differ in count");
                }
                std::vector<glm::vec4> colors(n);
                for (size_t i = 0; i < n; ++i) {
                    colors[i] = {values[i * k], values[i * k + 1], values[i * k + 2],
                                 k == 4 ? values[i * k + 3] : 1.0f};
                }
                mesh->SetColors(std::move(colors));
            }
            const int joints = attribute("JOINTS_0");
            const int weights = attribute("WEIGHTS_0");
            if ((joints >= 0) != (weights >= 0)) {
                return where("JOINTS_0 and WEIGHTS_0 come together");
            }
            if (joints >= 0) {
                std::vector<float> jointValues;
                if (auto error = ReadFloats(joints, TINYGLTF_TYPE_VEC4, jointValues)) {
                    return where(*error);
                }
                if (auto error = ReadFloats(weights, TINYGLTF_TYPE_VEC4, values)) {
                    return where(*error);
                }
                if (jointValues.size() != n * 4 || values.size() != n * 4) {
                    return where("JOINTS_0, WEIGHTS_0 and POSITION differ in count");
                }
                std::vector<engine::BoneWeight> boneWeights(n);
                // i runs over influences, four to a vertex: i = 9 is slot 1 of vertex 2.
                for (size_t i = 0; i < n * 4; ++i) {
                    const float w = values[i];
                    const float j = jointValues[i];
                    // The small margin lets through a weight that rounding has put just above 1.
                    if (w < 0.0f || w > 1.0001f) {
                        return where("a weight is outside 0 to 1");
                    }
                    // The joint is checked only where the weight counts, so an unused slot may
                    // name a joint past the bones. A static mesh comes with boneCount 0, which
                    // refuses it as soon as one weight is above 0.
                    if (w > 0.0f && (j < 0.0f || j >= static_cast<float>(boneCount))) {
                        return where(fmt::format("a vertex names joint {} of {}", j, boneCount));
                    }
                    boneWeights[i / 4].boneIndex[i % 4] = static_cast<int>(j);
                    boneWeights[i / 4].weight[i % 4] = w;
                }
                mesh->SetBoneWeights(std::move(boneWeights));
            }
            std::vector<int> indices;
            if (prim.indices >= 0) {
                if (auto error = ReadIndices(prim.indices, indices)) {
                    return where(*error);
                }
            } else {
                indices.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    indices[i] = static_cast<int>(i);
                }
            }
            if (indices.size() % 3 != 0) {
                return where("its indices are not whole triangles");
            }
            // Done before the swap and SetTriangles, so the mesh only gets indices that name a
            // vertex of this primitive.
            for (int i : indices) {
                if (i < 0 || static_cast<size_t>(i) >= n) {
                    return where(fmt::format("index {} is outside the {} vertices", i, n));
                }
            }
            // Triangle (4, 5, 6) becomes (4, 6, 5), making up for the mirrored positions.
            for (size_t i = 0; i + 2 < indices.size(); i += 3) {
                std::swap(indices[i + 1], indices[i + 2]);
            }
            mesh->SetTriangles(std::move(indices), 0);
            // Only too large an index is an error; a negative one goes on to MaterialList and gets
            // the default material.
            if (prim.material >= static_cast<int>(m_materialNames.size())) {
                return where("its material does not exist");
            }
            materials.push_back(prim.material);
            // The instance takes the mesh before it is moved into parts, which holds it until the
            // combining is done.
            instances.push_back({mesh, 0});
            parts.push_back(std::move(mesh));
        }
        result.CombineMeshes(instances, false, false);
        return std::nullopt;
    }

    // One reference for each sub-mesh, in the order BuildMesh gave. It is not const because a
    // primitive without a material may add the default asset.
    Json MaterialList(const std::vector<int>& materials) {
        Json list = Json::array();
        for (int m : materials) {
            if (m >= 0) {
                list.push_back({{"$asset", m_materialNames[static_cast<size_t>(m)]}});
            } else {
                list.push_back({{"$asset", DefaultMaterial()}});
            }
        }
        return list;
    }

    // Primitives without a material get a plain lit one.
    std::string DefaultMaterial() {
        const std::string name = m_stem + "_default.mat";
        // The asset is added on first use and once for the model; later calls only return the
        // name.
        if (!m_defaultMaterialAdded) {
            m_defaultMaterialAdded = true;
            AddText(name, engine::AssetType::Material,
                    Json{{"shader", "Lit"}, {"properties", Json::object()}});
        }
        return name;
    }

    // A node's local transform, mirrored. glTF gives either a matrix or separate parts; a missing
    // part keeps its identity value.
    Json Transform(int n) const {
        const auto& node = m_model.nodes[static_cast<size_t>(n)];
        glm::vec3 t(0.0f), s(1.0f);
        glm::quat r(1.0f, 0.0f, 0.0f, 0.0f);
        if (node.matrix.size() == 16) {
            glm::mat4 m(1.0f);
            for (int i = 0; i < 16; ++i) {
                // Both glTF and glm store columns first, so entry 12 is column 3, row 0, the x of
                // the translation.
                m[i / 4][i % 4] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
            }
            glm::vec3 skew;
            glm::vec4 perspective;
            // Mirrored as a matrix first and then split. Skew and perspective are dropped, since
            // the template transform written below has no field for them.
            glm::decompose(Mirror(m), s, r, t, skew, perspective);
        } else {
            if (node.translation.size() == 3) {
                t = Mirror(
                    glm::vec3(node.translation[0], node.translation[1], node.translation[2]));
            }
            if (node.rotation.size() == 4) {
                // glTF stores x, y, z, w and glm's constructor takes w first. A half turn about y,
                // (0, 1, 0, 0), comes out as (0, -1, 0, 0), the negated y and z being the
                // mirror's.
                r = glm::quat(
                    static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                    -static_cast<float>(node.rotation[1]), -static_cast<float>(node.rotation[2]));
            }
            if (node.scale.size() == 3) {
                s = glm::vec3(node.scale[0], node.scale[1], node.scale[2]);
            }
        }
        return Json{{"position", {t.x, t.y, t.z}},
                    {"rotation", {r.x, r.y, r.z, r.w}},
                    {"scale", {s.x, s.y, s.z}}};
    }

    // A node and the nodes below it as template objects; skinned mesh nodes are left out
    // (they become parts).
    std::optional<std::string> Object(int n, Json& out) {
        // Recurses through the children and ends because CheckNodes has ruled out cycles. On an
        // error out is left half filled, and the whole import stops.
        out = Json{{"name", NodeName(n)}, {"transform", Transform(n)}};
        const auto& node = m_model.nodes[static_cast<size_t>(n)];
        if (node.mesh >= 0 && node.skin < 0) {
            std::string meshName;
            std::vector<int> materials;
            if (auto error = StaticMesh(node.mesh, meshName, materials)) {
                return error;
            }
            out["components"] = Json::array(
                {Json{{"type", "MeshFilter"}, {"fields", {{"mesh", {{"$asset", meshName}}}}}},
                 Json{{"type", "MeshRenderer"},
                      {"fields", {{"materials", MaterialList(materials)}}}}});
        }
        Json children = Json::array();
        for (int child : node.children) {
            if (IsSkinnedMesh(child)) {
                continue;
            }
            Json c;
            if (auto error = Object(child, c)) {
                return error;
            }
            children.push_back(std::move(c));
        }
        if (!children.empty()) {
            out["children"] = std::move(children);
        }
        return std::nullopt;
    }

    std::optional<std::string> StaticMesh(int meshIndex, std::string& name,
                                          std::vector<int>& materials) {
        // Nodes that share a mesh share its asset: only the first builds and adds it, the rest
        // take name and materials from the cache.
        if (auto it = m_staticMeshes.find(meshIndex); it != m_staticMeshes.end()) {
            name = it->second.first;
            materials = it->second.second;
            return std::nullopt;
        }
        name = CleanName(m_model.meshes[static_cast<size_t>(meshIndex)].name,
                         fmt::format("{}_mesh{}", m_stem, meshIndex)) +
               ".mesh";
        engine::Mesh mesh(name);
        if (auto error = BuildMesh(meshIndex, name, 0, mesh, materials)) {
            return error;
        }
        Add(name, engine::AssetType::Mesh, mesh.Encode());
        m_staticMeshes[meshIndex] = {name, materials};
        return std::nullopt;
    }

    // Scene roots hang under one object named after the file, even when there is just one, so the
    // template has a single top. A root's own transform stays on its object.
    std::optional<std::string> StaticModel(const std::vector<int>& roots) {
        Json root{{"name", m_stem}};
        Json children = Json::array();
        for (int n : roots) {
            Json c;
            if (auto error = Object(n, c)) {
                return error;
            }
            children.push_back(std::move(c));
        }
        root["children"] = std::move(children);
        AddText(m_stem + ".json", engine::AssetType::Template, root);
        return std::nullopt;
    }

    // Writes the skeleton first, then a part for each skinned mesh node. The skeleton is an object
    // named "#root" that holds the nodes without skinned meshes; the skinned meshes arrive as
    // separate assets.
    std::optional<std::string> SkinnedModel(const std::vector<int>& roots) {
        Json skeleton{{"name", "#root"},
                      {"components", Json::array({Json{{"type", "SkinnedMeshRenderer"}}})}};
        Json children = Json::array();
        bool hasRootBone = false;
        for (int n : roots) {
            if (IsSkinnedMesh(n)) {
                continue;
            }
            // The name has to belong to a root itself; a Bip001 deeper in the tree does not count.
            hasRootBone = hasRootBone || NodeName(n) == "Bip001";
            Json c;
            if (auto error = Object(n, c)) {
                return error;
            }
            children.push_back(std::move(c));
        }
        if (!hasRootBone) {
            return std::string(
                "a skinned model's skeleton must start at a root node named \"Bip001\"");
        }
        skeleton["children"] = std::move(children);
        AddText("#root.json", engine::AssetType::Template, skeleton);
        std::set<std::string> parts;
        for (size_t n = 0; n < m_model.nodes.size(); ++n) {
            if (!IsSkinnedMesh(static_cast<int>(n))) {
                continue;
            }
            const std::string part = NodeName(static_cast<int>(n));
            // A part's name makes its asset names, so two alike would collide, and "#root" would
            // collide with the skeleton's own "#root.json".
            if (!parts.insert(part).second || part == "#root") {
                return fmt::format("two parts are named '{}'", part);
            }
            if (auto error = Part(static_cast<int>(n), part)) {
                return fmt::format("part '{}': {}", part, *error);
            }
        }
        return std::nullopt;
    }

    // Adds three assets of its own for one skinned mesh node: for "body" these are "body.mesh",
    // "body.json" and "body_bonenames.asset".
    std::optional<std::string> Part(int n, const std::string& part) {
        const auto& node = m_model.nodes[static_cast<size_t>(n)];
        const auto& skin = m_model.skins[static_cast<size_t>(node.skin)];
        std::vector<std::string> boneNames;
        std::set<std::string> seen;
        // JOINTS_0 values index skin.joints, so boneNames and bindposes keep that order: joint 3
        // of a vertex is boneNames[3] and bindposes[3]. The asset lists bones by name alone, so a
        // repeated name could not be told apart and is refused.
        for (int joint : skin.joints) {
            if (joint < 0 || static_cast<size_t>(joint) >= m_model.nodes.size()) {
                return fmt::format("joint {} does not exist", joint);
            }
            boneNames.push_back(NodeName(joint));
            if (!seen.insert(boneNames.back()).second) {
                return fmt::format("two of its joints are named '{}'", boneNames.back());
            }
        }
        // Identity stands where the skin gives no inverse bind matrices, as glTF has it.
        std::vector<glm::mat4> bindposes(skin.joints.size(), glm::mat4(1.0f));
        if (skin.inverseBindMatrices >= 0) {
            std::vector<float> values;
            if (auto error = ReadFloats(skin.inverseBindMatrices, TINYGLTF_TYPE_MAT4, values)) {
                return error;
            }
            if (values.size() != skin.joints.size() * 16) {
                return std::string("its inverse bind matrices and joints differ in count");
            }
            for (size_t j = 0; j < bindposes.size(); ++j) {
                glm::mat4 m(1.0f);
                for (int i = 0; i < 16; ++i) {
                    m[i / 4][i % 4] = values[j * 16 + static_cast<size_t>(i)];
                }
                // The vertices are mirrored as well, and S·B·S applied to S·v is S·(B·v), the
                // unmirrored result seen in the mirror.
                bindposes[j] = Mirror(m);
            }
        }
        engine::Mesh mesh(part + ".mesh");
        std::vector<int> materials;
        if (auto error = BuildMesh(node.mesh, part + ".mesh", static_cast<int>(skin.joints.size()),
                                   mesh, materials)) {
            return error;
        }
        mesh.SetBindposes(std::move(bindposes));
        Add(part + ".mesh", engine::AssetType::Mesh, mesh.Encode());
        AddText(
            part + ".json", engine::AssetType::Template,
            Json{{"name", part},
                 {"components", Json::array({Json{{"type", "SkinnedMeshRenderer"},
                                                  {"fields",
                                                   {{"mesh", {{"$asset", part + ".mesh"}}},
                                                    {"materials", MaterialList(materials)}}}}})}});
        AddText(part + "_bonenames.asset", engine::AssetType::Data,
                Json{{"type", "StringHolder"}, {"fields", {{"content", boneNames}}}});
        return std::nullopt;
    }

    const tinygltf::Model& m_model;
    std::string m_stem;
    GltfImport::Output& m_out;
    std::vector<int> m_parents;
    std::vector<std::string> m_imageNames;
    std::vector<std::string> m_materialNames;
    // By glTF mesh index: the asset name and the material index of each sub-mesh.
    std::map<int, std::pair<std::string, std::vector<int>>> m_staticMeshes;
    bool m_defaultMaterialAdded = false;
};

}  // namespace

// False sets *error, when given, to the file and the reason. out may hold assets from the steps
// that went through before the failure, so it is complete only on true.
bool GltfImport::Import(const std::filesystem::path& file, Output& out, std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = fmt::format("{}: {}", file.generic_string(), why);
        }
        return false;
    };
    tinygltf::TinyGLTF loader;
    // Set before loading, because tinygltf hands over the images while it reads the file.
    loader.SetImageLoader(&ImageAsIs, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    const bool binary = file.extension() == ".glb";
    const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, file.string())
                               : loader.LoadASCIIFromFile(&model, &err, &warn, file.string());
    if (!loaded) {
        return fail(err.empty() ? "not a glTF 2.0 model" : err);
    }
    // Buffer files beside the model are added to usedFiles, as image files are in Textures. A
    // buffer inside a .glb has no URI and is passed over.
    for (const auto& buffer : model.buffers) {
        std::string problem;
        if (const auto used = FileUri(buffer.uri, &problem)) {
            if (!problem.empty()) {
                return fail("buffer " + problem);
            }
            out.usedFiles.insert(*used);
        }
    }
    // The file's name without its extension prefixes generated names: "hero.glb" gives
    // "hero_material0" and "hero.json".
    Importer importer(model, CleanName(file.stem().string(), "model"), out);
    if (auto why = importer.Run()) {
        return fail(*why);
    }
    return true;
}
