/*
 * Binds the message box, the two loading windows and the black fade to Lua. BindUiWindows is the
 * entry: it registers the message box's callback type once, names it in the given Lua state and
 * then binds the classes. Small wrappers stand between scripts and the windows where an argument
 * may be left out or a signal is handed back. Values for the loading bar come in through the Stack
 * specialisation, which sorts a Lua value into one of the processor's kinds. UIBase must be bound
 * before, since the window classes name it as their base.
 */
#include "ui/UIWindowsLua.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/lua/LuaAny.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaDelegate.h"
#include "engine/lua/LuaRef.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/web/WWW.h"

#include "bundles/AssetBundleLoadOperation.h"
#include "ui/UIBlackFade.h"
#include "ui/UILoading.h"
#include "ui/UIMsgbox.h"
#include "ui/UISmallLoading.h"
#include "ui/UiLuaHelpers.h"

namespace luabind {

// The loading bar's processor as scripts hand it over: a number, a bundle load operation,
// an asynchronous operation, a file request or a web request; anything else is kept as
// "other" so the screen logs it as it logs every processor it cannot read.
template <>
struct Stack<ProgressProcessor::Processor> {
    // Sorts by the Lua type first and, for what is neither nil, number nor string, by the class of
    // the host object. No branch raises an error for an unexpected type; such a value ends as
    // Other.
    static ProgressProcessor::Processor Get(lua_State* L, int index) {
        switch (lua_type(L, index)) {
            case LUA_TNONE:
            // An argument left out and an explicit nil both give the empty processor.
            case LUA_TNIL:
                return std::monostate{};
            case LUA_TNUMBER:
                return static_cast<double>(lua_tonumber(L, index));
            // lua_type reports the stored type, so the string "0.5" comes here and is left to
            // FromText, although lua_tonumber could convert it.
            case LUA_TSTRING:
                return ProgressProcessor::FromText(Stack<std::string>::Get(L, index));
            default:
                break;
        }
        if (const LuaHostBox* box = ToBox(L, index)) {
            // The box's class decides which pointer type is read, and the first match wins. The
            // processor gets a shared pointer, so the operation stays alive while the processor is
            // kept, even if the script drops its own reference.
            if (box->cls->IsA(&LuaClassOf<AssetBundleLoadOperation>())) {
                return Stack<std::shared_ptr<AssetBundleLoadOperation>>::Get(L, index);
            }
            if (box->cls->IsA(&LuaClassOf<engine::AsyncOperation>())) {
                return Stack<std::shared_ptr<engine::AsyncOperation>>::Get(L, index);
            }
            if (box->cls->IsA(&LuaClassOf<engine::WWW>())) {
                return Stack<std::shared_ptr<engine::WWW>>::Get(L, index);
            }
            // A host object of another class is described by its class name, in both fields.
            return ProgressProcessor::Other{box->cls->name(), box->cls->name()};
        }
        // Reached by values that are not host objects: a table gives "table" and a boolean gives
        // "boolean".
        const char* type = luaL_typename(L, index);
        return ProgressProcessor::Other{type, type};
    }
};

}  // namespace luabind

namespace {

// Only an absent title is replaced; an empty string counts as a title and is kept.
std::string TitleOr(const std::optional<std::string>& title) {
    return title.value_or(UIMsgbox::kDefaultTitle);
}

// A function bound by its address loses its default arguments, so this wrapper and those below
// take the title as an optional and fill in the default themselves.
void ShowTip(const std::string& content, std::optional<std::string> title) {
    UIMsgbox::ShowTip(content, TitleOr(title));
}
// The param travels as std::any, so this layer passes it on without knowing its type. Both it and
// the callback are moved, as they are not needed here afterwards.
void ShowTipCallback(const std::string& content, UIMsgbox::MsgboxCallback callback, std::any param,
                     std::optional<std::string> title) {
    UIMsgbox::ShowTipCallback(content, std::move(callback), std::move(param), TitleOr(title));
}
// countDown is a plain float and so has no fallback here; only the title after it may be left out.
void ShowTipCountDown(const std::string& content, UIMsgbox::MsgboxCallback callback, std::any param,
                      float countDown, std::optional<std::string> title) {
    UIMsgbox::ShowTipCountDown(content, std::move(callback), std::move(param), countDown,
                               TitleOr(title));
}
void ShowChoose(const std::string& content, UIMsgbox::MsgboxCallback callback, std::any param,
                std::optional<std::string> title) {
    UIMsgbox::ShowChoose(content, std::move(callback), std::move(param), TitleOr(title));
}
void ShowChooseCountDown(const std::string& content, UIMsgbox::MsgboxCallback callback,
                         std::any param, float countDown, std::optional<std::string> title) {
    UIMsgbox::ShowChooseCountDown(content, std::move(callback), std::move(param), countDown,
                                  TitleOr(title));
}
// Two trailing arguments are optional. An absent key is passed on as an empty string, while an
// absent title becomes the default one.
void ShowChooseWithNotShow(const std::string& content, UIMsgbox::MsgboxCallback callback,
                           std::any param, std::optional<std::string> title,
                           std::optional<std::string> key) {
    UIMsgbox::ShowChooseWithNotShow(content, std::move(callback), std::move(param), TitleOr(title),
                                    key.value_or(std::string()));
}

// Returns the shared pointer by value, so a script that waits on this signal keeps it alive even
// when the message box moves on to another.
std::shared_ptr<WaitForSignal> ClickSignal() {
    return UIMsgbox::clickSignal();
}
// By value for the same reason as ClickSignal.
std::shared_ptr<WaitForSignal> FadeSignal() {
    return UIBlackFade::outputSignal();
}

// Gives the binding one plain function with a fixed signature and no result, which is what a
// template argument in BindLoadings needs.
void SetTip(const std::string& tip) {
    UILoading::SetTip(tip);
}
std::shared_ptr<WaitForSignal> SetBackground(const std::string& atlas, const std::string& sprite) {
    return UILoading::SetBackground(atlas, sprite);
}

void BindMsgbox(lua_State* L) {
    // Scripts use the names, and each value is taken from the enumerator, so reordering the C++
    // enum does not break a script that uses the names.
    LuaEnum(L, "UIMsgbox.Style")
        .Value("Tip", UIMsgbox::Style::Tip)
        .Value("TipOK", UIMsgbox::Style::TipOK)
        .Value("TipCancel", UIMsgbox::Style::TipCancel)
        .Value("ChooseOK", UIMsgbox::Style::ChooseOK)
        .Value("ChooseCancel", UIMsgbox::Style::ChooseCancel);
    // GetAt and SetAt wrap the same accessor, so a script reads and writes the very value the C++
    // side uses. clickSignal is the one property here without a setter. The Show functions are
    // bound to the wrappers above, which share their names, while ResetInput, IsNeedShow and Clear
    // are bound directly. A new Show function with a default argument needs a wrapper too.
    LuaClass<UIMsgbox>(L, "UIMsgbox")
        .Base<UIBase>()
        .StaticProperty<&GetAt<&UIMsgbox::style>, &SetAt<&UIMsgbox::style>>("style")
        .StaticProperty<&GetAt<&UIMsgbox::strContent>, &SetAt<&UIMsgbox::strContent>>("strContent")
        .StaticProperty<&GetAt<&UIMsgbox::countdown>, &SetAt<&UIMsgbox::countdown>>("countdown")
        .StaticProperty<&GetAt<&UIMsgbox::callbackFun>, &SetAt<&UIMsgbox::callbackFun>>(
            "callbackFun")
        .StaticProperty<&GetAt<&UIMsgbox::callbackParam>, &SetAt<&UIMsgbox::callbackParam>>(
            "callbackParam")
        .StaticProperty<&GetAt<&UIMsgbox::strBtnOK>, &SetAt<&UIMsgbox::strBtnOK>>("strBtnOK")
        .StaticProperty<&GetAt<&UIMsgbox::strBtnCancel>, &SetAt<&UIMsgbox::strBtnCancel>>(
            "strBtnCancel")
        .StaticProperty<&GetAt<&UIMsgbox::hideWhenLoading>, &SetAt<&UIMsgbox::hideWhenLoading>>(
            "hideWhenLoading")
        .StaticProperty<&GetAt<&UIMsgbox::contentLeft>, &SetAt<&UIMsgbox::contentLeft>>(
            "contentLeft")
        .StaticProperty<&GetAt<&UIMsgbox::contentFontSize>, &SetAt<&UIMsgbox::contentFontSize>>(
            "contentFontSize")
        .StaticProperty<&GetAt<&UIMsgbox::delayHide>, &SetAt<&UIMsgbox::delayHide>>("delayHide")
        .StaticProperty<&GetAt<&UIMsgbox::showMask>, &SetAt<&UIMsgbox::showMask>>("showMask")
        .StaticProperty<&GetAt<&UIMsgbox::maskClickIgnore>, &SetAt<&UIMsgbox::maskClickIgnore>>(
            "maskClickIgnore")
        .StaticProperty<&GetAt<&UIMsgbox::maskClickClose>, &SetAt<&UIMsgbox::maskClickClose>>(
            "maskClickClose")
        .StaticProperty<&GetAt<&UIMsgbox::strTitle>, &SetAt<&UIMsgbox::strTitle>>("strTitle")
        .StaticProperty<&GetAt<&UIMsgbox::needTweenAni>, &SetAt<&UIMsgbox::needTweenAni>>(
            "needTweenAni")
        .StaticProperty<&GetAt<&UIMsgbox::withNotShowKey>, &SetAt<&UIMsgbox::withNotShowKey>>(
            "withNotShowKey")
        .StaticProperty<&GetAt<&UIMsgbox::withNotShowCancel>, &SetAt<&UIMsgbox::withNotShowCancel>>(
            "withNotShowCancel")
        .StaticProperty<&GetAt<&UIMsgbox::owner>, &SetAt<&UIMsgbox::owner>>("owner")
        .StaticProperty<&ClickSignal>("clickSignal")
        .StaticProperty<&GetAt<&UIMsgbox::clickRet>, &SetAt<&UIMsgbox::clickRet>>("clickRet")
        .Static<&UIMsgbox::ResetInput>("ResetInput")
        .Static<&ShowTip>("ShowTip")
        .Static<&ShowTipCallback>("ShowTipCallback")
        .Static<&ShowTipCountDown>("ShowTipCountDown")
        .Static<&ShowChoose>("ShowChoose")
        .Static<&ShowChooseCountDown>("ShowChooseCountDown")
        .Static<&ShowChooseWithNotShow>("ShowChooseWithNotShow")
        .Static<&UIMsgbox::IsNeedShow>("IsNeedShow")
        .Static<&UIMsgbox::Clear>("Clear")
        .End();
}

void BindLoadings(lua_State* L) {
    // Processor arguments are read by the Stack specialisation at the top, which must stay
    // declared before this code makes use of it. instance has a getter only, so scripts cannot
    // replace the window.
    LuaClass<UILoading>(L, "UILoading")
        .Base<UIBase>()
        .StaticProperty<&GetAt<&UILoading::inputTip>, &SetAt<&UILoading::inputTip>>("inputTip")
        .StaticProperty<&GetAt<&UILoading::inputResetProcess>,
                        &SetAt<&UILoading::inputResetProcess>>("inputResetProcess")
        .StaticProperty<&GetAt<&UILoading::inputRandomTipGap>,
                        &SetAt<&UILoading::inputRandomTipGap>>("inputRandomTipGap")
        .StaticProperty<&UILoading::instance>("instance")
        .Static<&UILoading::ResetInput>("ResetInput")
        .Static<&UILoading::StartProcessor>("StartProcessor")
        .Static<&UILoading::SetProcessor>("SetProcessor")
        .Static<&UILoading::SetSubProcessor>("SetSubProcessor")
        .Static<&SetBackground>("SetBackground")
        .Static<&SetTip>("SetTip")
        .Static<&UILoading::WaitForEndAsync>("WaitForEndAsync")
        .Static<&UILoading::MakeAloneFromManager>("MakeAloneFromManager")
        .Static<&UILoading::IsShowStatic>("IsShowStatic")
        .Static<&UILoading::ResetProcessor>("ResetProcessor")
        .Static<&UILoading::ShowBarAnimation>("ShowBarAnimation")
        .End();
    // onFinished and showTime are not properties here; a script sets them together through
    // BeginWithAction, or gets no action and 25 seconds through Begin.
    LuaClass<UISmallLoading>(L, "UISmallLoading")
        .Base<UIBase>()
        .Static<&UISmallLoading::Begin>("Begin")
        .Static<&UISmallLoading::BeginWithAction>("BeginWithAction")
        .Static<&UISmallLoading::End>("End")
        .End();
    // The three inputs can be read and written, but outputSignal can only be read, so a script
    // cannot swap the signal that others wait on.
    LuaClass<UIBlackFade>(L, "UIBlackFade")
        .Base<UIBase>()
        .StaticProperty<&GetAt<&UIBlackFade::inputDurationTime>,
                        &SetAt<&UIBlackFade::inputDurationTime>>("inputDurationTime")
        .StaticProperty<&GetAt<&UIBlackFade::inputFadeOut>, &SetAt<&UIBlackFade::inputFadeOut>>(
            "inputFadeOut")
        .StaticProperty<&GetAt<&UIBlackFade::inputCallback>, &SetAt<&UIBlackFade::inputCallback>>(
            "inputCallback")
        .StaticProperty<&FadeSignal>("outputSignal")
        .Static<&UIBlackFade::ResetInput>("ResetInput")
        .Static<&UIBlackFade::Play>("Play")
        .End();
}

}  // namespace

void BindUiWindows(lua_State* L) {
    // The delegate type registry is the process's, filled once by the first script host.
    static const bool s_registered = [] {
        // A local static is initialised once and other threads wait for it, so script hosts
        // starting at the same moment still register the type a single time.
        luabind::RegisterDelegateType<UIMsgbox::MsgboxCallback>("UIMsgbox.MsgboxCallback");
        return true;
    }();
    (void)s_registered;
    // Outside the static on purpose: the registry is shared by the process, but the name has to be
    // put into each Lua state.
    luabind::PutDelegateTypeName(L, "UIMsgbox.MsgboxCallback");
    BindMsgbox(L);
    BindLoadings(L);
}
