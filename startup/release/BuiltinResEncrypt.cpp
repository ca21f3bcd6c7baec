/*
 * Scrambles and restores the paths and contents of built-in files with one key text. SetKey stores
 * the text and its bytes in the current client's state; the path methods use the text and the byte
 * methods the bytes. The methods that transform data depend on enable(), so the key has to be set
 * before scrambled files are looked up or read.
 */
#include "startup/release/BuiltinResEncrypt.h"

#include <algorithm>
#include <string_view>

#include "engine/archive/AssetBundle.h"
#include "engine/core/StateStore.h"
#include "engine/web/WWW.h"

#include "startup/release/BuildSettings.h"
#include "startup/release/EncryptTool.h"

namespace {

struct KeyState {
    std::optional<std::string> s_dynamicKeyString;
    std::vector<uint8_t> s_dynamicKeyBytes;
};

KeyState& Key() {
    return engine::StateStore::Current().Get<KeyState>();
}

}  // namespace

const std::optional<std::string>& BuiltinResEncrypt::dynamicKeyString() {
    return Key().s_dynamicKeyString;
}

const std::vector<uint8_t>& BuiltinResEncrypt::dynamicKeyBytes() {
    return Key().s_dynamicKeyBytes;
}

bool BuiltinResEncrypt::enable() {
    const std::optional<std::string>& key = dynamicKeyString();
    return key.has_value() && !key->empty();
}

// Text and bytes must change together: enable() looks at the text alone, while EncryptBytes passes
// on the bytes.
void BuiltinResEncrypt::SetKey(const std::string& key) {
    KeyState& state = Key();
    state.s_dynamicKeyString = key;
    state.s_dynamicKeyBytes = EncryptTool::ToUtf8Bytes(key);
}

void BuiltinResEncrypt::ClearKey() {
    KeyState& state = Key();
    state.s_dynamicKeyString.reset();
    state.s_dynamicKeyBytes.clear();
}

std::string BuiltinResEncrypt::EncryptPath(const std::string& path) {
    return MapPath(path, true);
}

std::string BuiltinResEncrypt::DecryptPath(const std::string& path) {
    return MapPath(path, false);
}

// A bare file name has no folder to keep, so it maps to the scrambled name alone rather
// than to "/" + name, which would read as an absolute path.
std::string BuiltinResEncrypt::MapPath(const std::string& path, bool encrypt) {
    if (!enable()) {
        return path;
    }
    std::string plain = path;
    std::replace(plain.begin(), plain.end(), '\\', '/');
    static constexpr std::string_view kAssets = "assets/";
    // keep counts the leading characters that stay readable. "data/assets/ui/a.ab" keeps the 12
    // characters of "data/assets/" and scrambles "ui/a.ab"; "data/a.ab" keeps "data/".
    size_t keep = plain.find(kAssets);
    if (keep != std::string::npos) {
        keep += kAssets.size();
    } else {
        const size_t slash = plain.rfind('/');
        keep = slash == std::string::npos ? 0 : slash + 1;
    }
    const std::string rest = plain.substr(keep);
    const std::string& key = *dynamicKeyString();
    plain.resize(keep);
    plain += encrypt ? EncryptTool::EncryptPath(rest, key) : EncryptTool::DecryptPath(rest, key);
    return plain;
}

std::vector<uint8_t>& BuiltinResEncrypt::EncryptBytes(std::vector<uint8_t>& bytes) {
    if (!enable()) {
        return bytes;
    }
    return EncryptTool::Encrypt(bytes, dynamicKeyBytes(), 0, static_cast<int64_t>(bytes.size()),
                                BuildSettings::current().scramblerCorrected);
}

// XOR with the same mask undoes itself. The array's length helps to choose that mask, so the whole
// array must be passed, not a part of it.
std::vector<uint8_t>& BuiltinResEncrypt::DecryptBytes(std::vector<uint8_t>& bytes) {
    return EncryptBytes(bytes);
}

std::unique_ptr<engine::AssetBundle> BuiltinResEncrypt::DecryptBundleFromWWW(engine::WWW& request) {
    if (!enable()) {
        return request.TakeAssetBundle();
    }
    // The bytes are unscrambled in place, so this is done on a local vector, which then moves into
    // the loader.
    std::vector<uint8_t> bytes = request.bytes();
    DecryptBytes(bytes);
    return engine::AssetBundle::LoadFromMemory(std::move(bytes), request.url());
}
