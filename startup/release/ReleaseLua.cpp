/*
 * Registers the EncryptTool functions with Lua under fixed names. Most go straight to the class,
 * while those that change a buffer in place or take a span pass through small wrappers that deal
 * in whole byte vectors.
 */
#include "startup/release/ReleaseLua.h"

#include <cstdint>
#include <vector>

#include "engine/lua/LuaClass.h"

#include "startup/release/EncryptTool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lua strings cannot change, so the in-place operations give their result back instead.
Bytes TeaEncrypt(Bytes data, const Bytes& key) {
    // data is this function's own copy, so the caller's bytes stay as they were. With an empty key
    // the tool changes nothing and the copy returns equal to the input.
    EncryptTool::TeaEncrypt(data, key);
    return data;
}
Bytes TeaDecrypt(Bytes data, const Bytes& key) {
    EncryptTool::TeaDecrypt(data, key);
    return data;
}
uint32_t ReadFixedUInt32(const Bytes& input, size_t offset, size_t length) {
    return EncryptTool::ReadFixedUInt32(input, offset, length);
}
Bytes WriteFixedUInt32(uint32_t value, Bytes output, size_t offset, size_t length) {
    // The buffer does not grow: bytes of the word that fall past its end are dropped, so scripts
    // must pass an output that is already long enough.
    EncryptTool::WriteFixedUInt32(value, output, offset, length);
    return output;
}

}  // namespace

void BindRelease(lua_State* L) {
    // The quoted names are what scripts call, so changing one, even the spelling of
    // "FromeUriString", breaks them.
    LuaClass<EncryptTool>(L, "EncryptTool")
        .Static<&EncryptTool::EncodingConvert>("EncodingConvert")
        .Static<&EncryptTool::ToUtf8Bytes>("ToUtf8Bytes")
        .Static<&EncryptTool::FromUtf8Bytes>("FromUtf8Bytes")
        .Static<&EncryptTool::ToBase64>("ToBase64")
        .Static<&EncryptTool::FromBase64>("FromBase64")
        .Static<&EncryptTool::ToUriString>("ToUriString")
        .Static<&EncryptTool::FromeUriString>("FromeUriString")
        .Static<&EncryptTool::EncryptString>("EncryptString")
        .Static<&EncryptTool::DecryptString>("DecryptString")
        .Static<&EncryptTool::EncryptPath>("EncryptPath")
        .Static<&EncryptTool::DecryptPath>("DecryptPath")
        .Static<&EncryptTool::GenerateBytesMD5>("GenerateBytesMD5")
        .Static<&EncryptTool::GenerateStringMD5>("GenerateStringMD5")
        .Static<&EncryptTool::GenerateFileMD5>("GenerateFileMD5")
        .Static<&TeaEncrypt>("TeaEncrypt")
        .Static<&TeaDecrypt>("TeaDecrypt")
        .Static<&ReadFixedUInt32>("ReadFixedUInt32")
        .Static<&WriteFixedUInt32>("WriteFixedUInt32")
        .Static<&EncryptTool::IP2Long>("IP2Long")
        .Static<&EncryptTool::Long2IP>("Long2IP")
        .End();
}
