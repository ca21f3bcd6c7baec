/*
 * Registers the head-info panel and the two image classes it works with as Lua classes. Small
 * adapter functions turn getters, setters and handle fields into the form the property templates
 * take, and BindUiHeadInfo chains them onto each class. A property given one function is
 * read-only; one given two can also be assigned from script.
 */
#include "ui/UIHeadInfoLua.h"

#include "engine/lua/LuaClass.h"
#include "engine/ui/Image.h"

#include "ui/ImageAnimation.h"
#include "ui/UIHeadInfo.h"
#include "ui/UiLuaHelpers.h"

namespace {

// Returns a string by value, so the script side holds no reference into the animation. Paired with
// SetAsyncBundleName below to form one read-write property.
std::string AsyncBundleName(const ImageAnimation& ani) {
    return ani.asyncSpriteBundleName();
}
void SetAsyncBundleName(ImageAnimation& ani, std::string_view name) {
    ani.SetAsyncSpriteBundleName(name);
}
std::string ImageSpriteName(const engine::Image& image) {
    return image.spriteName();
}

/// A part of the panel as a script property: nil once its object is gone.
template <auto Part>
auto PartOf(const UIHeadInfo& panel) {
    // Part is a pointer to a handle member, fixed at compile time, so one template serves parts of
    // different types. The handle is resolved on each read; a script that stores the result no
    // longer has that check.
    return (panel.*Part).Get();
}

}  // namespace

void BindUiHeadInfo(lua_State* L) {
    LuaClass<engine::Image>(L, "Image")
        .Base<engine::Behaviour>()
        .Property<&ImageSpriteName>("spriteName")
        .Method<&engine::Image::SetNativeSize>("SetNativeSize")
        .End();
    // Stop and the two loaders are static: a script passes the animation as an argument, as
    // UIHeadInfo::LoadImageAnimations does in C++. Properties built on GetMember and SetMember
    // reach the fields directly, so assigning asyncDone, for example, runs no other code of the
    // class.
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
    // The parts have no setter, so a script can change a part's object but cannot point the panel
    // at another one. LoadBuffs may be called again before an earlier load ends, as the request
    // stamp drops the older result. A part added to UIHeadInfo needs its own line here as well as
    // in ReadFields and WriteFields.
    LuaClass<UIHeadInfo>(L, "UIHeadInfo")
        .Base<engine::Behaviour>()
        .Method<&UIHeadInfo::LoadImageAnimations>("LoadImageAnimations")
        .Method<&UIHeadInfo::LoadBuffs>("LoadBuffs")
        .Property<&PartOf<&UIHeadInfo::textNameTitle>>("textNameTitle")
        .Property<&PartOf<&UIHeadInfo::imageHp>>("imageHp")
        .Property<&PartOf<&UIHeadInfo::imageHp2>>("imageHp2")
        .Property<&PartOf<&UIHeadInfo::imageMp>>("imageMp")
        .Property<&PartOf<&UIHeadInfo::aniLogos>>("aniLogos")
        .Property<&PartOf<&UIHeadInfo::aniStatus>>("aniStatus")
        .Property<&PartOf<&UIHeadInfo::transRoot>>("transRoot")
        .Property<&PartOf<&UIHeadInfo::transName>>("transName")
        .Property<&PartOf<&UIHeadInfo::transLogos>>("transLogos")
        .Property<&PartOf<&UIHeadInfo::transHpBg>>("transHpBg")
        .Property<&PartOf<&UIHeadInfo::transHpFront>>("transHpFront")
        .Property<&PartOf<&UIHeadInfo::transHpFront2>>("transHpFront2")
        .Property<&PartOf<&UIHeadInfo::transMpBg>>("transMpBg")
        .Property<&PartOf<&UIHeadInfo::transMpFront>>("transMpFront")
        .Property<&PartOf<&UIHeadInfo::transBuffs>>("transBuffs")
        .Property<&PartOf<&UIHeadInfo::transStatus>>("transStatus")
        .End();
}
