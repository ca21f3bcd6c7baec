/*
 * Turns an outline of points into a triangle index list and hands both to a mesh collider on the
 * same object. NavMeshBuilder::Refresh drops dead handles, then has each polygon clear its old
 * mesh, move its node's local position into the vertices and triangulate. The shape tests use x
 * and z alone, so differing heights do not change which triangles come out. Neither ReadFields nor
 * Awake triangulates, so the index list stays empty until a Refresh, and later edits to the
 * vertices need another one.
 */
#include "world/NavMeshPoly.h"

#include <algorithm>

#include "engine/collision/Colliders.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(NavMeshPoly, engine::Behaviour)
ENGINE_DEFINE_COMPONENT(NavMeshBuilder, engine::Behaviour)

namespace {

// Twice the signed area in the horizontal plane, positive when the turn a→b→c is
// counter-clockwise seen from above (x right, z up the page): that triangle faces up.
float Cross(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    // For a (0,0,0), b (0,0,1), c (1,0,0) this gives 1; swapping b and c gives −1. It equals the y
    // of (b − a) × (c − b), so its sign agrees with FacesUp.
    return (b.z - a.z) * (c.x - b.x) - (b.x - a.x) * (c.z - b.z);
}

// The upward normal's sign of a → b → c as the fan writes it (y of (b − a) × (c − b)).
bool FacesUp(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 n = glm::cross(b - a, c - b);
    const float length = glm::length(n);
    // The length is tested first, so a triangle without area yields false instead of a division by
    // zero.
    return length > 0.0f && n.y / length > 0.0f;
}

void AddUp(std::vector<int>& out, const std::vector<glm::vec3>& v, int a, int b, int c) {
    if (FacesUp(v[static_cast<size_t>(a)], v[static_cast<size_t>(b)], v[static_cast<size_t>(c)])) {
        out.insert(out.end(), {a, b, c});
    } else {
        out.insert(out.end(), {c, b, a});
    }
}

bool Convex(const std::vector<glm::vec3>& v) {
    const size_t n = v.size();
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const float c = Cross(v[i], v[(i + 1) % n], v[(i + 2) % n]);
        // A nearly straight corner has no reliable sign and is skipped, so an outline whose points
        // all lie on one line counts as convex.
        if (std::abs(c) < 1e-9f) {
            continue;
        }
        const int s = c > 0.0f ? 1 : -1;
        if (sign != 0 && s != sign) {
            return false;
        }
        sign = s;
    }
    return true;
}

bool InTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const float d1 = Cross(a, b, p);
    const float d2 = Cross(b, c, p);
    const float d3 = Cross(c, a, p);
    const bool negative = d1 < 0.0f || d2 < 0.0f || d3 < 0.0f;
    const bool positive = d1 > 0.0f || d2 > 0.0f || d3 > 0.0f;
    // Zero counts as neither sign: a point on an edge is inside, and the test works for either
    // winding.
    return !(negative && positive);
}

}  // namespace

std::vector<int> NavMeshPoly::Triangulate(const std::vector<glm::vec3>& v) {
    std::vector<int> out;
    const int n = static_cast<int>(v.size());
    if (n < 3) {
        return out;
    }
    if (Convex(v)) {
        // The fan gives n − 2 triangles; a square yields 0,1,2 and 0,2,3, each reversed by AddUp
        // if it would face down.
        for (int i = 2; i < n; ++i) {
            AddUp(out, v, 0, i - 1, i);
        }
        return out;
    }
    // Ear clipping, in the polygon's own winding.
    float area = 0.0f;
    for (int i = 0; i < n; ++i) {
        const glm::vec3& a = v[static_cast<size_t>(i)];
        const glm::vec3& b = v[static_cast<size_t>((i + 1) % n)];
        area += a.x * b.z - b.x * a.z;
    }
    // For the square (0,0), (1,0), (1,1), (0,1) in x,z the sum is 2, so winding is −1; Cross at
    // its corners is −1 too, and the product is positive at convex corners.
    const float winding = area > 0.0f ? -1.0f : 1.0f;  // the sign Cross has at convex corners
    std::vector<int> left(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        left[static_cast<size_t>(i)] = i;
    }
    size_t guard = 0;
    // Each pass removes one vertex or breaks out, so n − 3 passes are enough; guard caps the loop
    // independently of that.
    while (left.size() > 3 && guard++ < v.size() * v.size()) {
        bool clipped = false;
        const size_t m = left.size();
        // The scan must stop after a clip, because m and the neighbour indices describe the list
        // before the erase.
        for (size_t i = 0; i < m && !clipped; ++i) {
            const int ia = left[(i + m - 1) % m];
            const int ib = left[i];
            const int ic = left[(i + 1) % m];
            const glm::vec3& a = v[static_cast<size_t>(ia)];
            const glm::vec3& b = v[static_cast<size_t>(ib)];
            const glm::vec3& c = v[static_cast<size_t>(ic)];
            if (Cross(a, b, c) * winding <= 0.0f) {
                continue;  // a reflex corner is no ear
            }
            bool empty = true;
            for (int other : left) {
                if (other != ia && other != ib && other != ic &&
                    InTriangle(v[static_cast<size_t>(other)], a, b, c)) {
                    empty = false;
                    break;
                }
            }
            if (empty) {
                AddUp(out, v, ia, ib, ic);
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
            }
        }
        if (!clipped) {
            break;  // not a simple polygon: what is left is not triangulated
        }
    }
    // After an early break more than three vertices remain, so this adds nothing and the ears
    // already clipped are returned.
    if (left.size() == 3) {
        AddUp(out, v, left[0], left[1], left[2]);
    }
    return out;
}

void NavMeshPoly::Awake() {
    if (auto* renderer = gameObject()->GetComponent<engine::Renderer>()) {
        renderer->SetEnabled(false);
    }
}

void NavMeshPoly::Update() {
    engine::Transform* t = transform();
    // Refresh bakes in only the position; a rotation or scale on the node would never reach the
    // vertices.
    t->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t->SetLocalScale(glm::vec3(1.0f));
}

void NavMeshPoly::OnDestroy() {
    ClearMesh();
}

void NavMeshPoly::ClearMesh() {
    m_triangles.clear();
    if (auto* collider = gameObject()->GetComponent<engine::MeshCollider>()) {
        collider->SetMesh({}, {});
    }
}

void NavMeshPoly::Refresh() {
    ClearMesh();
    engine::Transform* t = transform();
    const glm::vec3 offset = t->localPosition();
    // With the node at (5,0,0), vertex (1,0,0) becomes (6,0,0). Zeroing the position afterwards
    // keeps a second Refresh from adding the offset again.
    for (glm::vec3& vertex : vertices) {
        vertex += offset;
    }
    t->SetLocalPosition(glm::vec3(0.0f));
    if (vertices.size() < 3) {
        return;
    }
    m_triangles = Triangulate(vertices);
    if (auto* collider = gameObject()->GetComponent<engine::MeshCollider>()) {
        collider->SetMesh(vertices, m_triangles);
    }
}

void NavMeshPoly::ReadFields(const engine::TemplateReader& reader) {
    engine::Behaviour::ReadFields(reader);
    color = reader.GetVec4("color", color);
    const auto& fields = reader.fields();
    if (const auto it = fields.find("vertices"); it != fields.end() && it->is_array()) {
        vertices.clear();
        for (const auto& v : *it) {
            // An entry that is not exactly three numbers is dropped, which shifts the indices of
            // the vertices after it.
            if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() &&
                v[2].is_number()) {
                vertices.emplace_back(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
            }
        }
    }
}

void NavMeshPoly::WriteFields(engine::TemplateWriter& writer) const {
    engine::Behaviour::WriteFields(writer);
    writer.SetVec4("color", color);
    auto list = engine::TemplateWriter::Json::array();
    for (const glm::vec3& v : vertices) {
        list.push_back({v.x, v.y, v.z});
    }
    writer.fields()["vertices"] = std::move(list);
}

void NavMeshBuilder::Awake() {
    gameObject()->SetName("NavMeshBuilder");
    gameObject()->SetTag("EditorOnly");
    ResetNode();
}

void NavMeshBuilder::Update() {
    ResetNode();
}

void NavMeshBuilder::ResetNode() {
    engine::Transform* t = transform();
    // Polygons bake only their own local position, so an offset on this parent would be missing
    // from their vertices.
    t->SetLocalPosition(glm::vec3(0.0f));
    t->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t->SetLocalScale(glm::vec3(1.0f));
}

void NavMeshBuilder::Refresh() {
    // Dead handles must go first, since the loop below dereferences each one unchecked.
    std::erase_if(polys, [](const engine::Handle<NavMeshPoly>& p) { return p.Get() == nullptr; });
    for (const engine::Handle<NavMeshPoly>& p : polys) {
        p->Refresh();
    }
}
