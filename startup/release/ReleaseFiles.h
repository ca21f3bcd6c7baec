#pragma once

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

}  // namespace ReleaseFiles
