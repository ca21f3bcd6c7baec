/*
 * Keeps, per file name, a texture with the scene objects using it, and a sprite made from that
 * texture on demand. Check binds a texture and records users, GetSprite builds from what Check has
 * bound, and UnloadUnusedAssets retires textures whose users are gone. Texture and sprite sit in
 * two maps under the same name, so dropping or replacing a texture must go with DestroySprite, or
 * GetSprite would go on returning a sprite of the old picture.
 */
#include "bundles/Texture2DReferenceBind.h"

#include <algorithm>

#include "engine/core/StateStore.h"

namespace {

struct TextureBinds {
    std::unordered_map<std::string, Texture2DReferenceBind::ReferenceBind> s_dictRefBind;
    std::unordered_map<std::string, std::shared_ptr<engine::Sprite>> s_dictSprite;
};

TextureBinds& ClientTextureBinds() {
    return engine::StateStore::Current().Get<TextureBinds>();
}

}  // namespace

std::shared_ptr<engine::Texture2D> Texture2DReferenceBind::GetTexture2D(std::string_view fileName) {
    const auto& binds = ClientTextureBinds().s_dictRefBind;
    const auto it = binds.find(std::string(fileName));
    return it == binds.end() ? nullptr : it->second.texture2d;
}

void Texture2DReferenceBind::DestroySprite(const std::string& fileName) {
    auto& sprites = ClientTextureBinds().s_dictSprite;
    const auto sprite = sprites.find(fileName);
    if (sprite != sprites.end()) {
        sprite->second->Retire();
        sprites.erase(sprite);
    }
}

std::shared_ptr<engine::Texture2D> Texture2DReferenceBind::Check(
    engine::GameObject* go, std::string_view fileName,
    std::shared_ptr<engine::Texture2D> texture2d) {
    const std::string name(fileName);
    ReferenceBind& bind = ClientTextureBinds().s_dictRefBind[name];
    // Passing no texture, or the one already bound, leaves texture and sprite alone. On a
    // replacement the recorded objects stay and count as users of the new texture.
    if (texture2d && bind.texture2d != texture2d) {
        if (bind.texture2d) {
            DestroySprite(name);
            bind.texture2d->Retire();
        }
        bind.texture2d = std::move(texture2d);
    }
    if (!bind.texture2d) {
        return nullptr;
    }
    const engine::Handle<engine::GameObject> handle(go);
    // An object is recorded once however often it asks. A null go still gets the texture but
    // doesn't hold it: with no other user, the next UnloadUnusedAssets retires it.
    if (go != nullptr && std::find(bind.referenceGos.begin(), bind.referenceGos.end(), handle) ==
                             bind.referenceGos.end()) {
        bind.referenceGos.push_back(handle);
    }
    return bind.texture2d;
}

std::shared_ptr<engine::Sprite> Texture2DReferenceBind::GetSprite(std::string_view fileName) {
    const std::string name(fileName);
    auto& sprites = ClientTextureBinds().s_dictSprite;
    if (const auto it = sprites.find(name); it != sprites.end()) {
        return it->second;
    }
    const std::shared_ptr<engine::Texture2D> texture = GetTexture2D(name);
    if (!texture) {
        return nullptr;
    }
    const engine::Sprite::Rect whole{0, 0, static_cast<float>(texture->width()),
                                     static_cast<float>(texture->height())};
    auto sprite = std::make_shared<engine::Sprite>(name, texture, whole, 0.0f, 0.0f);
    sprites.emplace(name, sprite);
    return sprite;
}

void Texture2DReferenceBind::UnloadUnusedAssets() {
    for (auto& [name, bind] : ClientTextureBinds().s_dictRefBind) {
        std::erase_if(bind.referenceGos,
                      [](const auto& handle) { return handle.Get() == nullptr; });
        if (bind.referenceGos.empty() && bind.texture2d) {
            DestroySprite(name);
            bind.texture2d->Retire();
            // The entry itself stays in the map, and DestroySprite erases from the sprite map
            // alone, so the loop's iteration remains valid.
            bind.texture2d.reset();
        }
    }
}
