#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/Application.h"
#include "engine/input/Input.h"
#include "engine/loop/Runtime.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/LuaState.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

#include "script/LuaManager.h"
#include "tests/support/LogCapture.h"
#include "tests/ui/UiScriptHost.h"
#include "ui/UIManager.h"
#include "util/MonoSingleton.h"

namespace canvastest {

/// A UI root with the script host and an overlay canvas (one canvas unit per pixel) on a
/// 1280 × 720 screen. Scroll views are centred on it; scripts find exposed objects in the
/// global `objects`.
class CanvasTest : public ::testing::Test {
protected:
    CanvasTest() {
        MonoSingletonHost::SetReady(true);
        engine::Screen::SetResolution(1280, 720);
        UIManager::CreateRoot();
        windowtest::UseUiBinders();
        m_lua = LuaManager::instance();
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        canvas->SetLayer(5);
        m_root = canvas->AddComponent<engine::RectTransform>();
        canvas->AddComponent<engine::Canvas>()->SetSortingOrder(100);
        canvas->AddComponent<engine::GraphicRaycaster>();
        m_lua->DoString("objects = {}; calls = {}", "setup");
    }

    /// A scroll view of that size with a content node and, in it, a cell template of
    /// cellSize with an image.
    engine::ScrollRect* MakeScrollView(glm::vec2 viewSize, glm::vec2 cellSize) {
        engine::RectTransform* view = engine::RectTransform::Create("View", m_root);
        view->SetSizeDelta(viewSize);
        auto* scroll = view->gameObject()->AddComponent<engine::ScrollRect>();
        engine::RectTransform* content = engine::RectTransform::Create("Content", view);
        scroll->SetContent(content);
        scroll->SetViewport(view);
        m_cell = engine::RectTransform::Create("Cell", content);
        m_cell->SetSizeDelta(cellSize);
        m_cell->gameObject()->AddComponent<engine::Image>();
        return scroll;
    }

    /// A 100 × 100 control placed by its lower-left corner (canvas units are screen pixels
    /// here), with an image to be hit.
    engine::GameObject* MakeControl(const std::string& name, glm::vec2 corner,
                                    engine::RectTransform* parent = nullptr) {
        engine::RectTransform* rt = engine::RectTransform::Create(name, parent ? parent : m_root);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({100, 100});
        rt->SetAnchoredPosition(corner);
        rt->gameObject()->AddComponent<engine::Image>();
        return rt->gameObject();
    }
    void Tap(glm::vec2 point) {
        engine::Input::TouchBegin(0, point);
        Frames(1);
        engine::Input::TouchEnd(0);
        Frames(1);
    }

    template <class T>
    void Expose(const std::string& name, T* object) {
        lua_State* L = m_lua->lua()->L();
        lua_getglobal(L, "objects");
        luabind::Push(L, object);
        lua_setfield(L, -2, name.c_str());
        lua_pop(L, 1);
    }
    bool Run(const std::string& chunk) { return m_lua->DoString(chunk, "test").has_value(); }
    std::string Calls() {
        auto values = m_lua->DoString("return table.concat(calls, ',')", "calls");
        return values && !values->empty() ? values->front().text : "<none>";
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            m_runtime.Tick();
        }
    }

    testsupport::LogCapture m_log;
    engine::Runtime m_runtime;
    LuaManager* m_lua = nullptr;
    engine::RectTransform* m_root = nullptr;
    engine::RectTransform* m_cell = nullptr;
};

}  // namespace canvastest
