/*
 * Walks a node tree, parent before children, putting each object on a layer.
 */
#include "render/Layer.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

void Layer::SetAllLayer(engine::Transform* root, int layer) {
    if (root == nullptr) {
        return;
    }
    engine::GameObject* go = root->gameObject();
    if (layer == sPlayer) {
        go->SetLayer(go->CompareTag(kPlayerWidgetTag) ? sPlayer : sUnit);
    } else {
        go->SetLayer(layer);
    }
    for (engine::Transform* child : root->children()) {
        // Passes on the requested layer, not the one this node received, so tagged nodes below
        // untagged ones still get the player layer.
        SetAllLayer(child, layer);
    }
}
