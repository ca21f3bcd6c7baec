#pragma once

#include "engine/app/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include "ui/UIManager.h"
#include "util/MonoSingleton.h"

namespace bench {

/// A started client's UI on a 1280 × 720 screen and an overlay canvas to build on; services
/// may be made until it goes.
class BenchCanvas {
public:
    BenchCanvas() {
        MonoSingletonHost::SetReady(true);
        engine::Screen::SetResolution(1280, 720);
        UIManager::CreateRoot();
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        m_root = canvas->AddComponent<engine::RectTransform>();
        canvas->AddComponent<engine::Canvas>();
    }
    ~BenchCanvas() { MonoSingletonHost::SetReady(false); }
    BenchCanvas(const BenchCanvas&) = delete;
    BenchCanvas& operator=(const BenchCanvas&) = delete;

    engine::RectTransform* root() const { return m_root; }

private:
    engine::RectTransform* m_root = nullptr;
};

}  // namespace bench
