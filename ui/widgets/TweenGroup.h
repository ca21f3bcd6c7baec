#pragma once

#include <vector>

#include "engine/core/Handle.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/tween/Tweener.h"

/// The tweens under a node (inactive ones included), looked up once, for the tween
/// triggers: each visit reaches those of one tween group that still exist.
class TweenGroup {
public:
    template <typename F>
    void ForEach(const engine::Transform* node, int group, F&& visit) {
        if (!m_found && node != nullptr) {
            m_found = true;
            std::vector<engine::Tweener*> found;
            node->gameObject()->GetComponentsInChildren(found, true);
            m_tweens.assign(found.begin(), found.end());
        }
        for (const engine::Handle<engine::Tweener>& handle : m_tweens) {
            engine::Tweener* tween = handle.Get();
            if (tween != nullptr && tween->tweenGroup() == group) {
                visit(*tween);
            }
        }
    }

private:
    bool m_found = false;
    std::vector<engine::Handle<engine::Tweener>> m_tweens;
};
