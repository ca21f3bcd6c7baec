/*
 * Keeps the client's Java bridge in the state store and passes native messages on to scene
 * objects.
 */
#include "platform/JavaBridge.h"

#include <any>

#include "engine/app/Trace.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"

#include "platform/SecretMask.h"

namespace {

struct BridgeState {
    std::unique_ptr<JavaBridge> bridge;
};

}  // namespace

JavaBridge* JavaBridge::current() {
    // Find can give null, so a client for which Set never ran simply has no bridge.
    const BridgeState* state = engine::StateStore::Current().Find<BridgeState>();
    return state != nullptr ? state->bridge.get() : nullptr;
}

void JavaBridge::Set(std::unique_ptr<JavaBridge> bridge) {
    // Takes ownership; a bridge set earlier is destroyed here, so a pointer from current() must
    // not be kept across a Set.
    engine::StateStore::Current().Get<BridgeState>().bridge = std::move(bridge);
}

void JavaBridge::SendMessage(const std::string& object, const std::string& method,
                             const std::string& text) {
    engine::GameObject* target = engine::GameObject::Find(object);
    // Written before the dispatch, so the trace shows the message ahead of whatever its handler
    // does. Only the traced text is masked; the object receives the original.
    engine::Trace::Write("native_message", {{"object", object},
                                            {"method", method},
                                            {"text", MaskSecrets(text)},
                                            {"delivered", target != nullptr}});
    if (target == nullptr) {
        engine::Log::Warning("Native message {} for a missing object {} dropped", method, object);
        return;
    }
    target->SendMessage(method, std::any(text));
}
