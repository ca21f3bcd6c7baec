#pragma once

#include <string>
#include <string_view>

/// The names of a release's own files, shared by the packer that writes them, the bundle
/// manager and the start-up that read them. None of them may be a bundle's name.
namespace ReleaseFiles {

/// The startup manifest under the project folder of the resource server.
inline constexpr const char* StartupManifest = "startup_manifest";
/// The version file under the release's platform folder.
inline constexpr const char* RemoteHash128File = "res_version";
/// The size-file bundle under the platform folder, and its one text asset.
inline constexpr const char* RemoteSizeConfigFile = "res_sizecfg";
/// In the persistent data folder.
inline constexpr const char* PersistentHashFile = "assets/res_persistent_hash";
/// In the built-in data folder (stored protected).
inline constexpr const char* LocalHashFile = "assets/res_local_hash";
/// In the built-in data folder: the protection seed.
inline constexpr const char* BuiltinResEncryptFile = "assets/res_protect_hash";

/// "" when a release may hold a bundle of this name, else why not: it must be a persistent
/// path (PersistentPath::Check: under "assets/", no "..", no backslash, not absolute), hold
/// no control byte and no "," (the hash and size files' separator), and must not be one of
/// the names above in any letter case. The packer and the client both ask this.
std::string CheckBundleName(std::string_view name);

}  // namespace ReleaseFiles
