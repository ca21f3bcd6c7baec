/*
 * Turns template JSON into live object trees, and live trees back into that JSON. Both template
 * entry points drive one Instantiator in a fixed order: Build, a scene entry for root objects,
 * ReadAllFields, then activation, where lifecycle hooks first run. Build fills the path map and
 * the pending list that ReadAllFields works from, so the fields may be read only after the last
 * Build. Copying a live object uses both directions: Serialize writes it, and the resulting
 * template is instantiated like any other.
 */
#include "engine/scene/Instantiate.h"

#include <algorithm>

#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManagerState.h"
#include "engine/scene/TemplateFields.h"

namespace engine {

/// Builds objects from template nodes in three steps, so that references between
/// objects of one template resolve and no hook sees a half-built tree: make every object
/// and component, then read every component's fields, then run the lifecycle.
class Instantiator {
public:
    using Json = Template::Json;

    // Only references into the template are kept, and m_pending later points into its JSON, so the
    // template must outlive the builder.
    explicit Instantiator(const Template& source)
        : m_templateName(source.name()), m_assets(source.assetSource()) {}

    // Recursive, parents before children. Runs no hooks and reads no fields; a root comes back
    // without a scene, and the caller must pass it to AddRoot.
    GameObject* Build(const Json& node, Transform* parent, const std::string& parentPath) {
        auto* go = new GameObject(node.value("name", std::string("GameObject")));
        go->m_activeSelf = node.value("active", true);
        // Forces the layer into range: 40 becomes 31 and -3 becomes 0.
        go->m_layer = std::clamp(node.value("layer", 0), 0, 31);
        go->m_tag = node.value("tag", std::string("Untagged"));
        const std::string path = parentPath.empty() ? go->name() : parentPath + "/" + go->name();
        // A child "Wheel" of "Car" is stored as "Car/Wheel". When siblings share a name, the first
        // one built keeps the path.
        m_paths.try_emplace(path, go);
        if (parent != nullptr) {
            go->m_transform->m_parent = parent;
            parent->m_children.push_back(go->m_transform);
        }
        // Static because m_pending keeps its address after Build has returned.
        static const Json kEmpty = Json::object();
        m_pending.push_back(
            {go->m_transform, node.contains("transform") ? &node["transform"] : &kEmpty});
        if (auto it = node.find("components"); it != node.end()) {
            for (const Json& entry : *it) {
                const std::string typeName = entry["type"].get<std::string>();
                const ComponentType* type = ComponentRegistry::Find(typeName);
                if (type == nullptr || type->create == nullptr ||
                    type->IsA(Transform::StaticType())) {
                    Log::Error("template '{}': unknown component type '{}' on '{}' left out",
                               m_templateName, typeName, path);
                    continue;
                }
                std::unique_ptr<Component> c = type->create();
                // Wired by hand rather than through Lifecycle::OnAdded, so Awake can't run before
                // the fields are read.
                c->m_gameObject = go;
                c->m_enabled = entry.value("enabled", true);
                // The raw pointer stays valid when the unique_ptr moves into m_components below.
                m_pending.push_back(
                    {c.get(), entry.contains("fields") ? &entry["fields"] : &kEmpty});
                go->m_components.push_back(std::move(c));
            }
        }
        if (auto it = node.find("children"); it != node.end()) {
            for (const Json& child : *it) {
                Build(child, go->m_transform, path);
            }
        }
        return go;
    }

    static void AddRoot(GameObject* root, int sceneHandle) {
        root->m_scene = sceneHandle;
        Runtime::Current()->scenes().AddRoot(sceneHandle, root);
    }

    // Goes in build order, an object's transform before its other components. A component that
    // throws is logged and stays on its object, and the rest still get their fields.
    void ReadAllFields() {
        for (auto& [component, fields] : m_pending) {
            TemplateReader reader(*fields, m_paths, &m_assets);
            try {
                component->ReadFields(reader);
            } catch (const std::exception& e) {
                Log::Write(LogType::Exception,
                           fmt::format("template '{}': {} fields: {}", m_templateName,
                                       component->GetType().name, e.what()));
            }
        }
        m_pending.clear();
    }

private:
    const std::string& m_templateName;
    const Template::AssetSource& m_assets;
    TemplateReader::PathMap m_paths;
    std::vector<std::pair<Component*, const Json*>> m_pending;
};

namespace {

// Null is accepted because InstantiateAll passes the result of a lookup that may fail.
void Activate(GameObject* root) {
    if (root != nullptr && root->activeInHierarchy()) {
        Lifecycle::Get().OnBecameActive(*root);
    }
}

}  // namespace

GameObject* Instantiate(const Template& source, Transform* parent) {
    Runtime* rt = Runtime::Current();
    ENGINE_FAIL_IF(rt == nullptr, nullptr, "Instantiate: no runtime");
    Instantiator builder(source);
    GameObject* root = builder.Build(source.roots()[0], parent, {});
    // Renamed only after Build, so the paths in the map start with the template's own name.
    root->SetName(root->name() + "(Clone)");
    // Entered into the scene before activation, so hooks already find the copy there.
    if (parent == nullptr) {
        Instantiator::AddRoot(root, rt->scenes().ActiveHandle());
    }
    builder.ReadAllFields();
    const ObjectId id = root->instanceId();
    Activate(root);
    // A hook may have destroyed the copy at once.
    return dynamic_cast<GameObject*>(ObjectDB::Find(id));
}

std::vector<GameObject*> InstantiateAll(const Template& source, int sceneHandle) {
    std::vector<GameObject*> roots;
    Runtime* rt = Runtime::Current();
    ENGINE_FAIL_IF(rt == nullptr, roots, "Instantiate: no runtime");
    Instantiator builder(source);
    for (const auto& node : source.roots()) {
        GameObject* root = builder.Build(node, nullptr, {});
        Instantiator::AddRoot(root, sceneHandle);
        roots.push_back(root);
    }
    builder.ReadAllFields();
    // Ids are taken before the first Activate, because a hook on one root may destroy another. The
    // result can therefore hold fewer roots than the template.
    std::vector<ObjectId> ids;
    for (GameObject* root : roots) {
        ids.push_back(root->instanceId());
    }
    for (ObjectId id : ids) {
        Activate(dynamic_cast<GameObject*>(ObjectDB::Find(id)));
    }
    roots.clear();
    for (ObjectId id : ids) {
        if (auto* go = dynamic_cast<GameObject*>(ObjectDB::Find(id))) {
            roots.push_back(go);
        }
    }
    return roots;
}

namespace {

// Fills the map for the whole tree before anything is written, so a reference to an object further
// on already has its path. Paths take the same form as in Build.
void CollectPaths(const GameObject& go, const std::string& parentPath,
                  TemplateWriter::ObjectPaths& paths) {
    const std::string path = parentPath.empty() ? go.name() : parentPath + "/" + go.name();
    paths.try_emplace(&go, path);
    for (Transform* child : go.transform()->children()) {
        CollectPaths(*child->gameObject(), path, paths);
    }
}

Template::Json Write(const GameObject& go, const TemplateWriter::ObjectPaths& paths) {
    Template::Json node = Template::Json::object();
    node["name"] = go.name();
    node["active"] = go.activeSelf();
    node["layer"] = go.layer();
    node["tag"] = go.tag();
    Template::Json transform = Template::Json::object();
    TemplateWriter tw(transform, paths);
    go.transform()->WriteFields(tw);
    node["transform"] = std::move(transform);
    Template::Json components = Template::Json::array();
    for (const auto& c : go.components()) {
        // The transform is written under its own key above, and Build refuses one in the
        // components list.
        if (c.get() == go.transform() || c->isDestroying()) {
            continue;
        }
        Template::Json fields = Template::Json::object();
        TemplateWriter writer(fields, paths);
        c->WriteFields(writer);
        components.push_back({{"type", c->GetType().name},
                              {"enabled", c->enabled()},
                              {"fields", std::move(fields)}});
    }
    node["components"] = std::move(components);
    Template::Json children = Template::Json::array();
    for (Transform* child : go.transform()->children()) {
        if (!child->gameObject()->isDestroying()) {
            children.push_back(Write(*child->gameObject(), paths));
        }
    }
    node["children"] = std::move(children);
    return node;
}

}  // namespace

Template::Json Serialize(const GameObject& root) {
    TemplateWriter::ObjectPaths paths;
    CollectPaths(root, {}, paths);
    return Write(root, paths);
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    std::string error;
    auto t = Template::FromJson(Serialize(original), original.name(), &error);
    ENGINE_FAIL_IF(t == nullptr, nullptr, "Instantiate: {}", error);
    // The temporary template lives until the inner call returns, which the builder's references
    // need.
    return Instantiate(*t, parent);
}

}  // namespace engine
