#include "ui/FloatText.h"

#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Text.h"

namespace {

// The component of exactly that type: an outline is a shadow too, and must not stand for one.
template <class T>
T* FindExact(const engine::Text* label) {
    std::vector<T*> found;
    label->gameObject()->GetComponents(found);
    for (T* effect : found) {
        if (&effect->GetType() == &T::StaticType()) {
            return effect;
        }
    }
    return nullptr;
}

// The effect's handle, looked up (and with add, added) when it has none yet.
template <class T>
T* Effect(engine::Handle<T>& cache, const FloatText& text, bool add) {
    if (cache.Get() == nullptr && text.alive()) {
        T* effect = FindExact<T>(text.label.Get());
        if (effect == nullptr && add) {
            effect = text.label->gameObject()->template AddComponent<T>();
        }
        cache = effect;
    }
    return cache.Get();
}

// Touching an effect rebuilds the label's mesh, so only on a change; switching off an
// effect the label does not have adds none.
template <class T>
void Switch(engine::Handle<T>& cache, const FloatText& text, bool enable) {
    T* effect = Effect(cache, text, enable);
    if (effect != nullptr && effect->enabled() != enable) {
        effect->SetEnabled(enable);
    }
}

}  // namespace

bool FloatText::alive() const {
    const engine::Text* text = label.Get();
    return text != nullptr && !text->gameObject()->isDestroying();
}

engine::Shadow* FloatText::shadow() {
    return Effect(_shadow, *this, true);
}

engine::Outline* FloatText::outline() {
    return Effect(_outline, *this, true);
}

bool FloatText::shadowEnable() {
    const engine::Shadow* effect = Effect(_shadow, *this, false);
    return effect != nullptr && effect->enabled();
}

void FloatText::SetShadowEnable(bool enable) {
    Switch(_shadow, *this, enable);
}

bool FloatText::outlineEnable() {
    const engine::Outline* effect = Effect(_outline, *this, false);
    return effect != nullptr && effect->enabled();
}

void FloatText::SetOutlineEnable(bool enable) {
    Switch(_outline, *this, enable);
}
