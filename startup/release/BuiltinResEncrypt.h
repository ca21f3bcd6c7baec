#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Hides the names and contents of files in the built-in data folder behind a key text (the
/// whole content of the built-in file "assets/res_protect_hash", loaded by the start-up
/// sequence). With no key, or an empty one, every operation passes names and bytes through
/// unchanged. Bytes are scrambled with EncryptTool::Encrypt over the whole array, the key's
/// UTF-8 bytes and the build's fixed addend (BuildSettings::scramblerCorrected). The key is
/// the current client's, set on its main thread before the readers use it; nothing here
/// logs the key.
namespace engine {
class AssetBundle;
class WWW;
}  // namespace engine

class BuiltinResEncrypt {
public:
    BuiltinResEncrypt() = delete;

    /// Protection is on: a key text is set and not empty.
    static bool enable();
    /// The key text as set; std::nullopt when none is.
    static const std::optional<std::string>& dynamicKeyString();
    /// The UTF-8 bytes of the key text; empty when none is set.
    static const std::vector<uint8_t>& dynamicKeyBytes();

    /// Stores the key text as given (no trimming) and its bytes. An empty text turns
    /// protection off.
    static void SetKey(const std::string& key);
    /// Back to no key text at all (protection off).
    static void ClearKey();

    /// A plain relative path to its stored form. "\" becomes "/"; everything after the first
    /// "assets/" becomes one scrambled file name directly under that folder; without
    /// "assets/", only the part after the last "/" (the whole path when there is none) is
    /// scrambled. Unchanged when protection is off.
    static std::string EncryptPath(const std::string& path);
    /// The inverse of EncryptPath for paths with "/" separators; a stored name that does not
    /// decode becomes empty (the folder part stays).
    static std::string DecryptPath(const std::string& path);

    /// Scrambles the whole array in place and returns it; untouched when protection is off.
    /// The two are the same operation.
    static std::vector<uint8_t>& EncryptBytes(std::vector<uint8_t>& bytes);
    static std::vector<uint8_t>& DecryptBytes(std::vector<uint8_t>& bytes);

    /// For a finished file request: its own bundle with protection off, otherwise a bundle
    /// opened from the unscrambled bytes. nullptr when there is none; the caller owns it.
    static std::unique_ptr<engine::AssetBundle> DecryptBundleFromWWW(engine::WWW& request);

private:
    static std::string MapPath(const std::string& path, bool encrypt);
};
