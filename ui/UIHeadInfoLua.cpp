#include "ui/UIHeadInfoLua.h"

#include "engine/lua/LuaClass.h"
#include "engine/ui/Image.h"

#include "ui/ImageAnimation.h"
#include "ui/UiLuaHelpers.h"

namespace {

std::string AsyncBundleName(const ImageAnimation& ani) {
    return ani.asyncSpriteBundleName();
}
void SetAsyncBundleName(ImageAnimation& ani, std::string_view name) {
    ani.SetAsyncSpriteBundleName(name);
}
std::string ImageSpriteName(const engine::Image& image) {
    return image.spriteName();
}

}  // namespace

void BindUiHeadInfo(lua_State* L) {
    LuaClass<engine::Image>(L, "Image")
        .Base<engine::Behaviour>()
        .Property<&ImageSpriteName>("spriteName")
        .Method<&engine::Image::SetNativeSize>("SetNativeSize")
        .End();
    LuaClass<ImageAnimation>(L, "ImageAnimation")
        .Base<engine::Behaviour>()
        .Static<&ImageAnimation::Stop>("Stop")
        .Static<&ImageAnimation::LoadSpritesAsync>("LoadSpritesAsync")
        .Static<&ImageAnimation::LoadSpritesAsyncEx>("LoadSpritesAsyncEx")
        .Property<&AsyncBundleName, &SetAsyncBundleName>("asyncSpriteBundleName")
        .Property<&GetMember<&ImageAnimation::asyncSpriteNames>,
                  &SetMember<&ImageAnimation::asyncSpriteNames>>("asyncSpriteNames")
        .Property<&GetMember<&ImageAnimation::asyncSpriteEditorFolder>,
                  &SetMember<&ImageAnimation::asyncSpriteEditorFolder>>("asyncSpriteEditorFolder")
        .Property<&GetMember<&ImageAnimation::asyncSpriteNativeSize>,
                  &SetMember<&ImageAnimation::asyncSpriteNativeSize>>("asyncSpriteNativeSize")
        .Property<&GetMember<&ImageAnimation::asyncDone>, &SetMember<&ImageAnimation::asyncDone>>(
            "asyncDone")
        .Property<&ImageAnimation::curFrame>("curFrame")
        .Property<&ImageAnimation::spriteCount>("spriteCount")
        .End();
}
