#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/archive/BundleWriter.h"
#include "engine/lua/LuaStack.h"
#include "engine/render/PngFile.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include "script/LuaManager.h"
#include "tests/ui/UiScriptHost.h"
#include "tests/ui/WindowFixture.h"
#include "util/MonoSingleton.h"

namespace atlastest {

/// One sprite of an atlas: its name and its size in pixels (what tells sprites apart).
struct AtlasSprite {
    std::string name;
    int width;
    int height;
};

/// Atlas bundles of real PNG sprites on the loopback resource server, with the script
/// host for the UI's bindings.
class SpriteAtlasTest : public windowtest::WindowTest {
protected:
    SpriteAtlasTest() {
        MonoSingletonHost::SetReady(true);
        windowtest::UseUiBinders();
        m_lua = LuaManager::instance();
    }

    static std::vector<uint8_t> Atlas(const std::vector<AtlasSprite>& sprites) {
        engine::BundleWriter writer;
        for (const AtlasSprite& sprite : sprites) {
            const engine::Texture2D texture(
                sprite.name, sprite.width, sprite.height,
                std::vector<uint8_t>(static_cast<size_t>(sprite.width * sprite.height) * 4, 255));
            EXPECT_TRUE(writer.Add(sprite.name, engine::AssetType::Texture,
                                   engine::PngFile::Encode(texture, true)));
        }
        return writer.Finish();
    }

    /// An image of that size under a fresh UI node.
    static engine::Image* MakeImage(const std::string& name, glm::vec2 size = {40, 40}) {
        engine::RectTransform* rt = engine::RectTransform::Create(name);
        rt->SetSizeDelta(size);
        return rt->gameObject()->AddComponent<engine::Image>();
    }

    template <class T>
    void Expose(const std::string& name, T* object) {
        lua_State* L = m_lua->lua()->L();
        luabind::Push(L, object);
        lua_setglobal(L, name.c_str());
    }
    /// The chunk's first result as text, or "<error>".
    std::string Eval(const std::string& chunk) {
        auto values = m_lua->DoString(chunk, "test");
        return values && !values->empty() ? values->front().text : "<error>";
    }

    LuaManager* m_lua = nullptr;
};

}  // namespace atlastest
