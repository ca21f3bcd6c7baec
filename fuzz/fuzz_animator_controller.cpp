// Animator controllers and clips from arbitrary text: what parses must run in an animator
// (transitions, events, cross-fades) without a fault; what does not must say why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/log/Log.h"
#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::Runtime* runtime = [] {
        engine::Log::SetConsoleEnabled(false);
        return new engine::Runtime();
    }();
    (void)runtime;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // Every clip name the controller asks for is the same input read as a clip, when it is one.
    auto clip = engine::AnimationClip::Parse(text, "fuzz.anim", &error);
    Check(clip != nullptr || !error.empty());
    const auto clips = [&clip](std::string_view) -> std::shared_ptr<const engine::AnimationClip> {
        return clip != nullptr ? clip
                               : std::make_shared<engine::AnimationClip>(
                                     "fallback", 0.5f, true, std::vector<engine::AnimationEvent>{});
    };
    auto controller = engine::AnimatorController::Parse(text, "fuzz.controller", clips, &error);
    if (controller == nullptr) {
        Check(!error.empty());
        return 0;
    }
    engine::GameObject* go = engine::GameObject::Create("fuzz");
    auto* animator = go->AddComponent<engine::Animator>();
    animator->SetController(controller);
    for (const engine::AnimatorParameter& p : controller->parameters()) {
        animator->SetInteger(p.nameHash, static_cast<int>(size));
        animator->SetTrigger(p.nameHash);
    }
    for (int i = 0; i < 8; ++i) {
        animator->Update(0.25f);
        const auto& states = controller->layers().front().states;
        animator->CrossFade(states[static_cast<size_t>(i) % states.size()].fullPathHash, 0.1f);
    }
    engine::DestroyImmediate(go);
    return 0;
}
