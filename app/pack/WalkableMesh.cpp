/*
 * Turns an OBJ or glTF file into one flat list of vertices, triangle indices and area numbers, and
 * reads the JSON settings for baking it. The OBJ path copies shapes as they stand; the glTF path
 * walks the scene's node tree, multiplies matrices on the way down and appends each mesh in world
 * space to the same geometry. Both paths add three indices and one area per triangle, so entry t
 * of the areas belongs to indices 3t to 3t + 2. A failure travels up as text and drops the partly
 * filled geometry. The settings are needed before the mesh, because their area names are an input
 * to it.
 */
#include "app/pack/WalkableMesh.h"

#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>
#include <tiny_obj_loader.h>

#include "engine/app/Files.h"
#include "engine/core/Fail.h"

namespace fs = std::filesystem;

namespace {

using engine::Fail;

// The first name wins over the second, and a name found in neither lookup gives area 0. Names
// match exactly, including case.
int AreaOf(const std::map<std::string, int>& areas, const std::string& a, const std::string& b) {
    if (const auto it = areas.find(a); it != areas.end()) {
        return it->second;
    }
    if (const auto it = areas.find(b); it != areas.end()) {
        return it->second;
    }
    return 0;
}

std::optional<engine::WalkableGeometry> ReadObj(const fs::path& file,
                                                const std::map<std::string, int>& areas,
                                                std::string* error) {
    tinyobj::ObjReaderConfig config;
    // Polygons are split on load, so the loop below can take the indices in threes: a quad arrives
    // as two triangles, six indices.
    config.triangulate = true;
    config.vertex_color = false;
    config.mtl_search_path = file.parent_path().string();
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(file.string(), config)) {
        return Fail(error,
                    fmt::format("{}: not a readable OBJ file: {}", file.string(), reader.Error()));
    }
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    engine::WalkableGeometry g;
    const size_t vertices = attrib.vertices.size() / 3;
    for (size_t i = 0; i < vertices; ++i) {
        // The coordinates are one flat array, x, y, z per vertex, so vertex 2 starts at element 6.
        g.vertices.emplace_back(attrib.vertices[i * 3], attrib.vertices[i * 3 + 1],
                                attrib.vertices[i * 3 + 2]);
    }
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        const int area = AreaOf(areas, shape.name, shape.name);
        const auto& indices = shape.mesh.indices;
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            for (size_t k = 0; k < 3; ++k) {
                const int v = indices[i + k].vertex_index;
                // The sign is tested before the cast, which would turn -1 into a huge size. The
                // message adds 1 because OBJ files count vertices from 1: index 7 is reported as
                // vertex 8.
                if (v < 0 || static_cast<size_t>(v) >= vertices) {
                    return Fail(error,
                                fmt::format("{}: a face names vertex {}", file.string(), v + 1));
                }
                g.indices.push_back(v);
            }
            g.areas.push_back(area);
        }
    }
    return g;
}

// The node's matrix: its own, or translation × rotation × scale.
glm::mat4 NodeMatrix(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        glm::mat4 m(1.0f);
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // glTF stores matrices by column, as glm does, so elements 12 to 14 land in m[3],
                // the translation.
                m[c][r] = static_cast<float>(node.matrix[static_cast<size_t>(c * 4 + r)]);
            }
        }
        return m;
    }
    // Each part is multiplied on the right, so a point is scaled first, then rotated, then moved.
    // A part the file leaves out keeps its identity.
    glm::mat4 m(1.0f);
    if (node.translation.size() == 3) {
        m = glm::translate(
            m, glm::vec3(node.translation[0], node.translation[1], node.translation[2]));
    }
    if (node.rotation.size() == 4) {
        // glTF stores a quaternion as x, y, z, w while this glm constructor takes w first, hence
        // element 3 in front.
        const glm::quat q(
            static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
            static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
        m *= glm::mat4_cast(q);
    }
    if (node.scale.size() == 3) {
        m = glm::scale(m, glm::vec3(node.scale[0], node.scale[1], node.scale[2]));
    }
    return m;
}

// Reads accessor element i as a number (indices) or a vec3 (positions), checked against
// the buffer's size.
class AccessorView {
public:
    // Each early return leaves m_base null, which makes both IsIndices and IsPositions false.
    // Callers must ask one of these before reading an element, since the readers do not check
    // again.
    AccessorView(const tinygltf::Model& model, int index) {
        if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) {
            return;
        }
        const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
        if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model.bufferViews.size()) {
            return;
        }
        const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(a.bufferView)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
            return;
        }
        const std::vector<unsigned char>& data =
            model.buffers[static_cast<size_t>(view.buffer)].data;
        const int component =
            tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        const int count = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
        if (component <= 0 || count <= 0) {
            return;
        }
        const size_t element = static_cast<size_t>(component) * static_cast<size_t>(count);
        // A stride of 0 means tightly packed elements, so the step is the element's own size: 12
        // bytes for a float vec3.
        const size_t stride = view.byteStride > 0 ? view.byteStride : element;
        const size_t start = view.byteOffset + a.byteOffset;
        // The last element needs only its own bytes, not a full stride: 3 positions of 12 bytes at
        // stride 32 take 2 * 32 + 12 = 76. The tests for a zero count and for a start past the end
        // come first because the subtractions after them are unsigned and would wrap. The range
        // must fit both the buffer and the view's declared length.
        if (a.count == 0 || start > data.size() ||
            (a.count - 1) * stride + element > data.size() - start ||
            a.byteOffset + (a.count - 1) * stride + element > view.byteLength) {
            return;
        }
        // Points into the model's own buffer, so the view must not outlive the model.
        m_base = data.data() + start;
        m_stride = stride;
        m_count = a.count;
        m_componentType = a.componentType;
        m_type = a.type;
    }

    bool IsIndices() const {
        return m_base != nullptr && m_type == TINYGLTF_TYPE_SCALAR &&
               (m_componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                m_componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                m_componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
    }
    bool IsPositions() const {
        return m_base != nullptr && m_type == TINYGLTF_TYPE_VEC3 &&
               m_componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
    }
    size_t count() const { return m_count; }
    // Needs IsIndices to be true and i below count(). The default case therefore means 32-bit
    // indices. Copying with memcpy avoids reading through a pointer that may not be aligned for
    // the type.
    uint32_t Index(size_t i) const {
        const unsigned char* p = m_base + i * m_stride;
        switch (m_componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return *p;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t v = 0;
                std::memcpy(&v, p, 2);
                return v;
            }
            default: {
                uint32_t v = 0;
                std::memcpy(&v, p, 4);
                return v;
            }
        }
    }
    // Needs IsPositions to be true and i below count(), as that is what makes twelve bytes of
    // float data available here.
    glm::vec3 Position(size_t i) const {
        float v[3];
        std::memcpy(v, m_base + i * m_stride, sizeof v);
        return {v[0], v[1], v[2]};
    }

private:
    const unsigned char* m_base = nullptr;
    size_t m_stride = 0;
    size_t m_count = 0;
    int m_componentType = 0;
    int m_type = 0;
};

// Appends the node's triangles to g, moved by `world`. On false, `why` holds the reason and g may
// already hold part of the mesh, so the caller must give g up.
bool AddMesh(const tinygltf::Model& model, const tinygltf::Node& node, const glm::mat4& world,
             const std::map<std::string, int>& areas, engine::WalkableGeometry& g,
             std::string& why) {
    // A node without a mesh may just group or place its children, so it counts as success and the
    // walk goes on.
    if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= model.meshes.size()) {
        return true;
    }
    const tinygltf::Mesh& mesh = model.meshes[static_cast<size_t>(node.mesh)];
    // The node's name is looked up before the mesh's, so one mesh used by two nodes can have a
    // different area in each.
    const int area = AreaOf(areas, node.name, mesh.name);
    for (const tinygltf::Primitive& p : mesh.primitives) {
        // Lines, points, strips and fans are passed over without an error; only plain triangle
        // lists are read.
        if (p.mode != TINYGLTF_MODE_TRIANGLES) {
            continue;
        }
        const auto position = p.attributes.find("POSITION");
        if (position == p.attributes.end()) {
            continue;
        }
        const AccessorView positions(model, position->second);
        if (!positions.IsPositions()) {
            why = fmt::format("mesh \"{}\" has positions that cannot be read", mesh.name);
            return false;
        }
        // Indices in the file start at 0 for each primitive, while g holds all of them in one
        // list. With 100 vertices already in g, this primitive's index 2 becomes 102.
        const int base = static_cast<int>(g.vertices.size());
        for (size_t i = 0; i < positions.count(); ++i) {
            g.vertices.push_back(glm::vec3(world * glm::vec4(positions.Position(i), 1.0f)));
        }
        std::vector<uint32_t> indices;
        if (p.indices >= 0) {
            const AccessorView view(model, p.indices);
            if (!view.IsIndices()) {
                why = fmt::format("mesh \"{}\" has indices that cannot be read", mesh.name);
                return false;
            }
            for (size_t i = 0; i < view.count(); ++i) {
                indices.push_back(view.Index(i));
            }
        } else {
            // Without an index list the vertices are used in order: 0, 1, 2 form the first
            // triangle, 3, 4, 5 the second.
            for (uint32_t i = 0; i < positions.count(); ++i) {
                indices.push_back(i);
            }
        }
        // Stops before an incomplete triangle: 7 indices give two triangles and the last index is
        // left out.
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            for (size_t k = 0; k < 3; ++k) {
                // Checked before the base is added, against this primitive's own vertices, so the
                // message gives the numbers as the file has them.
                if (indices[i + k] >= positions.count()) {
                    why = fmt::format("mesh \"{}\" names vertex {} of {}", mesh.name,
                                      indices[i + k], positions.count());
                    return false;
                }
                g.indices.push_back(base + static_cast<int>(indices[i + k]));
            }
            g.areas.push_back(area);
        }
    }
    return true;
}

// Adds a node and then its children, depth first. A mesh reached through several nodes is added
// once for each, at each node's place.
bool AddNode(const tinygltf::Model& model, int index, const glm::mat4& parent, int depth,
             const std::map<std::string, int>& areas, engine::WalkableGeometry& g,
             std::string& why) {
    // The depth limit also ends the recursion when a broken file makes a node its own descendant.
    // The root has depth 0, so 65 levels pass.
    if (index < 0 || static_cast<size_t>(index) >= model.nodes.size() || depth > 64) {
        why = "a node that does not exist, or nodes nested too deep";
        return false;
    }
    const tinygltf::Node& node = model.nodes[static_cast<size_t>(index)];
    // The parent stands on the left: a point goes through the node's own matrix first and its
    // ancestors' after that.
    const glm::mat4 world = parent * NodeMatrix(node);
    if (!AddMesh(model, node, world, areas, g, why)) {
        return false;
    }
    for (int child : node.children) {
        if (!AddNode(model, child, world, depth + 1, areas, g, why)) {
            return false;
        }
    }
    return true;
}

// Images play no part in walkable geometry.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
    // Reports success without decoding, since a false return would make the loader reject the
    // whole file over a picture.
    return true;
}

std::optional<engine::WalkableGeometry> ReadGltf(const fs::path& file,
                                                 const std::map<std::string, int>& areas,
                                                 std::string* error) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    tinygltf::Model model;
    std::string err;
    std::string warn;
    const bool binary = file.extension() == ".glb";
    const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &err, &warn, file.string())
                               : loader.LoadASCIIFromFile(&model, &err, &warn, file.string());
    if (!loaded) {
        return Fail(error, fmt::format("{}: not a readable glTF file: {}", file.string(), err));
    }
    engine::WalkableGeometry g;
    std::string why;
    // The loader leaves defaultScene at -1 when the file names none; the first scene is taken
    // then.
    const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    // A file without scenes adds nothing, and the empty result is turned down by ReadWalkableMesh.
    if (static_cast<size_t>(scene) < model.scenes.size()) {
        for (int node : model.scenes[static_cast<size_t>(scene)].nodes) {
            if (!AddNode(model, node, glm::mat4(1.0f), 0, areas, g, why)) {
                return Fail(error, fmt::format("{}: {}", file.string(), why));
            }
        }
    }
    return g;
}

}  // namespace

std::optional<engine::WalkableGeometry> ReadWalkableMesh(const fs::path& file,
                                                         const std::map<std::string, int>& areas,
                                                         std::string* error) {
    const std::string ext = file.extension().string();
    std::optional<engine::WalkableGeometry> g =
        ext == ".obj" ? ReadObj(file, areas, error) : ReadGltf(file, areas, error);
    // Tested here for both formats: a file can load well and still hold only lines, or nodes
    // without meshes.
    if (g && g->indices.empty()) {
        return Fail(error, fmt::format("{}: no triangles to walk on", file.string()));
    }
    return g;
}

std::optional<WalkableBake> ReadWalkableBake(const fs::path& file, std::string* error) {
    WalkableBake bake;
    std::error_code ec;
    // An empty path ends here as well, which is how AddWorldAssets asks for the defaults.
    if (!fs::exists(file, ec)) {
        return bake;
    }
    std::string readError;
    const auto text = engine::ReadFileText(file.string(), &readError);
    if (!text) {
        return Fail(error, readError);
    }
    // With exceptions turned off, a syntax error comes back as a discarded value and is tested
    // below.
    nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return Fail(error, fmt::format("{}: not a JSON object", file.string()));
    }
    if (const auto it = json.find("areas"); it != json.end()) {
        if (!it->is_object()) {
            return Fail(error, fmt::format("{}: \"areas\" is not an object", file.string()));
        }
        for (const auto& [name, area] : it->items()) {
            // The type is tested before the value is converted, so 2.5 or "3" is refused with the
            // same message as 16.
            if (!area.is_number_integer() || area.get<int>() < 0 || area.get<int>() > 15) {
                return Fail(error,
                            fmt::format("{}: area of \"{}\" must be 0 to 15", file.string(), name));
            }
            bake.areas[name] = area.get<int>();
        }
        // The areas are taken out once read, so the settings parser gets only the remaining keys.
        // This has to follow the loop, which still reads through `it`.
        json.erase(it);
    }
    std::string why;
    auto settings = engine::NavMeshBakeSettings::Parse(json.dump(), &why);
    if (!settings) {
        return Fail(error, fmt::format("{}: {}", file.string(), why));
    }
    bake.settings = *settings;
    return bake;
}
