#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"

/// Ties scene objects to a texture loaded from a file (a downloaded picture), keeping it
/// and the sprite made from it alive while any of them exists. Released only in
/// UnloadUnusedAssets. The registries are the current client's. Main thread only.
class Texture2DReferenceBind {
public:
    struct ReferenceBind {
        std::shared_ptr<engine::Texture2D> texture2d;
        std::vector<engine::Handle<engine::GameObject>> referenceGos;
    };

    static std::shared_ptr<engine::Texture2D> GetTexture2D(std::string_view fileName);
    /// With texture2d, it replaces (destroying) another texture bound under the name and the
    /// sprite made from it. Records go and returns the texture; without any bound texture
    /// returns nullptr and records nothing.
    static std::shared_ptr<engine::Texture2D> Check(
        engine::GameObject* go, std::string_view fileName,
        std::shared_ptr<engine::Texture2D> texture2d = nullptr);
    /// The sprite of the whole texture (pivot at the lower-left corner), made once per name.
    static std::shared_ptr<engine::Sprite> GetSprite(std::string_view fileName);
    /// Drops users that no longer exist; an entry left without users destroys its texture
    /// and sprite.
    static void UnloadUnusedAssets();

private:
    static void DestroySprite(const std::string& fileName);
};
