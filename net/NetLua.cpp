/*
 * Makes the TCP client and the HTTP helper available to Lua scripts. BindNet is the entry point:
 * it makes sure the delegate types are registered for the process, then puts their names and the
 * two classes into the given Lua state. The free functions in between are what scripts reach for
 * most calls. They adapt script values to the C++ signatures, turning a byte string into a vector
 * and an absent timeout into 0, and they check host and port before a connection is tried.
 */
#include "net/NetLua.h"

#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaDelegate.h"
#include "engine/lua/LuaTypes.h"
#include "engine/render/Texture2D.h"

#include "net/Http.h"
#include "net/TcpClient.h"

// Received messages reach scripts as one Lua string each; a script calling the delegate
// passes a string. Only this file makes script delegates of that signature.
namespace luabind {
// Has to be declared before anything here instantiates Stack for this type, since C++ does not
// allow a specialization after its first implicit use.
template <>
struct Stack<std::span<const uint8_t>> {
    static void Push(lua_State* L, std::span<const uint8_t> value) {
        // The explicit length keeps zero bytes inside a message. Lua makes its own copy, so the
        // span need not outlive the call.
        lua_pushlstring(L, reinterpret_cast<const char*>(value.data()), value.size());
    }
    /// Valid while the value stays on the stack.
    static std::span<const uint8_t> Get(lua_State* L, int index) {
        const std::string_view s = Stack<std::string_view>::Get(L, index);
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }
};
}  // namespace luabind

namespace {

using GameNet::Http;
using GameNet::TcpClient;

// Messages travel as one Lua string each way.
void Send(TcpClient& client, std::string_view bytes) {
    // The copy gives the client bytes of its own, because the view points into memory that the
    // script side holds.
    client.Send(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
// A script's host and port as they are: a zero byte would cut the host short at the name
// service, and a number that is not a whole port must not become one by conversion.
int32_t Connect(TcpClient& client, std::string_view host, double port) {
    if (host.find('\0') != std::string_view::npos) {
        throw LuaScriptError("TcpClient:Connect: the host holds a zero byte");
    }
    // Written as a negated range so that NaN is refused: both comparisons are false for it. 65536
    // fails the range and 80.5 fails the floor test, while 0 and 65535 pass. The check comes
    // before the cast because converting a double that does not fit into int32_t is undefined.
    if (!(port >= 0.0 && port <= 65535.0) || std::floor(port) != port) {
        throw LuaScriptError(fmt::format(
            "TcpClient:Connect: the port must be a whole number from 0 to 65535, not {}", port));
    }
    return client.Connect(std::string(host), static_cast<int32_t>(port));
}
// A function bound by its pointer carries no default arguments, so the optional is how a script
// can leave the timeout out. The other wrappers below handle it in the same way.
bool Get(std::string url, Http::CallbackHttp callback, std::optional<int> timeout) {
    return Http::Get(std::move(url), std::move(callback), timeout.value_or(0));
}
bool Post(std::string url, std::string_view jsonData, Http::CallbackHttp callback,
          std::optional<int> timeout) {
    return Http::Post(std::move(url), jsonData, std::move(callback), timeout.value_or(0));
}
// The body is taken by value and moved on, so a large upload is not copied again in this step.
bool PostMultipartFormData(std::string url, std::string_view jsonData, std::vector<uint8_t> body,
                           Http::CallbackHttp callback, std::optional<int> timeout) {
    return Http::PostMultipartFormData(std::move(url), jsonData, std::move(body),
                                       std::move(callback), timeout.value_or(0));
}
bool PostRawData(std::string url, std::string_view jsonData, std::vector<uint8_t> body,
                 Http::CallbackHttp callback, std::optional<int> timeout) {
    return Http::PostRawData(std::move(url), jsonData, std::move(body), std::move(callback),
                             timeout.value_or(0));
}
bool DownloadTexture(std::string url, bool nonReadable, Http::CallbackTextureHttp callback,
                     std::optional<int> timeout) {
    return Http::DownloadTexture(std::move(url), nonReadable, std::move(callback),
                                 timeout.value_or(0));
}
// This form and those after it take no callback. They return a shared WaitForSignal, which stays
// alive for as long as someone holds a reference to it.
std::shared_ptr<WaitForSignal> GetWaitForSignal(std::string url, std::optional<int> timeout) {
    return Http::GetWaitForSignal(std::move(url), timeout.value_or(0));
}
std::shared_ptr<WaitForSignal> PostWaitForSignal(std::string url, std::string_view jsonData,
                                                 std::optional<int> timeout) {
    return Http::PostWaitForSignal(std::move(url), jsonData, timeout.value_or(0));
}
std::shared_ptr<WaitForSignal> PostMultipartFormDataWaitForSignal(std::string url,
                                                                  std::string_view jsonData,
                                                                  std::vector<uint8_t> body,
                                                                  std::optional<int> timeout) {
    return Http::PostMultipartFormDataWaitForSignal(std::move(url), jsonData, std::move(body),
                                                    timeout.value_or(0));
}
std::shared_ptr<WaitForSignal> PostRawDataWaitForSignal(std::string url, std::string_view jsonData,
                                                        std::vector<uint8_t> body,
                                                        std::optional<int> timeout) {
    return Http::PostRawDataWaitForSignal(std::move(url), jsonData, std::move(body),
                                          timeout.value_or(0));
}
std::shared_ptr<WaitForSignal> DownloadTextureWaitForSignal(std::string url, bool nonReadable,
                                                            std::optional<int> timeout) {
    return Http::DownloadTextureWaitForSignal(std::move(url), nonReadable, timeout.value_or(0));
}

// The delegate types are one registry for the whole process, which never changes once
// filled: the first script host to start fills it. The short names first: they name the
// boxes in messages.
void RegisterDelegateTypes() {
    // The static's initializer does the registering, so it runs once. If two script hosts start on
    // different threads, the second waits here until the registry is filled, and later calls pass
    // straight through.
    static const bool s_registered = [] {
        luabind::RegisterDelegateType<TcpClient::PostReceiveBytes>("TcpClient.PostReceiveBytes");
        luabind::RegisterDelegateType<Http::CallbackHttp>("Http.CallbackHttp");
        luabind::RegisterDelegateType<Http::CallbackTextureHttp>("Http.CallbackTextureHttp");
        luabind::RegisterDelegateType<TcpClient::PostReceiveBytes>(
            "GameNet.TcpClient.PostReceiveBytes");
        luabind::RegisterDelegateType<Http::CallbackHttp>("GameNet.Http.CallbackHttp");
        luabind::RegisterDelegateType<Http::CallbackTextureHttp>(
            "GameNet.Http.CallbackTextureHttp");
        return true;
    }();
    (void)s_registered;
}

}  // namespace

// Runs for each Lua state that needs these classes. The registry is shared by the process, but the
// names and classes below are put into the state L, so that part is repeated for every state.
void BindNet(lua_State* L) {
    RegisterDelegateTypes();
    // Scripts find the full names beside the classes.
    luabind::PutDelegateTypeName(L, "GameNet.TcpClient.PostReceiveBytes");
    luabind::PutDelegateTypeName(L, "GameNet.Http.CallbackHttp");
    luabind::PutDelegateTypeName(L, "GameNet.Http.CallbackTextureHttp");
    // Connect and Send are bound to the free functions above, with the client as their first
    // parameter. Binding the members directly would skip the host and port checks and the
    // conversion from a Lua string. Close and ToString need no adapting and are bound as members.
    LuaClass<TcpClient>(L, "GameNet.TcpClient")
        .Base<engine::Behaviour>()
        .Static<&TcpClient::Create>("Create")
        .Extension<&Connect>("Connect")
        .Method<&TcpClient::Close>("Close")
        .Extension<&Send>("Send")
        .Method<&TcpClient::ToString>("ToString")
        .Property<&TcpClient::socketHashCode>("socketHashCode")
        .End();
    // Unqualified names such as &Get mean the wrappers in this file, not the members of Http.
    // Writing &Http::Get here would bypass the optional timeout. A new request function needs a
    // wrapper above as well as an entry in this list if its timeout is to be optional for scripts.
    LuaClass<Http>(L, "GameNet.Http")
        .Base<engine::Behaviour>()
        .Static<&Get>("Get")
        .Static<&Post>("Post")
        .Static<&PostMultipartFormData>("PostMultipartFormData")
        .Static<&PostRawData>("PostRawData")
        .Static<&DownloadTexture>("DownloadTexture")
        .Static<&GetWaitForSignal>("GetWaitForSignal")
        .Static<&PostWaitForSignal>("PostWaitForSignal")
        .Static<&PostMultipartFormDataWaitForSignal>("PostMultipartFormDataWaitForSignal")
        .Static<&PostRawDataWaitForSignal>("PostRawDataWaitForSignal")
        .Static<&DownloadTextureWaitForSignal>("DownloadTextureWaitForSignal")
        .End();
}
