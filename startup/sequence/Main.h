#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/routine/Routine.h"

#include "startup/release/ReleaseFiles.h"
#include "startup/sequence/StartupStatus.h"
#include "util/MonoSingleton.h"

class AssetBundleFileInfo;

namespace engine {
class GameObject;
class WebRequest;
}  // namespace engine

/// The component the first scene carries: it sets the run-time options, tells the common
/// wrapper object about start-up milestones, and runs StartupLoading, which updates the
/// resources from the resource server and hands over to the Lua game through the
/// bootstrap chunk. Every failure on that road ends it with one error line and a message
/// box whose buttons quit or repair the cache. What it records (isScriptReady, status, the
/// last box's code) is its client's. Not visible to scripts. Main thread only.
class Main : public MonoSingleton<Main> {
    ENGINE_COMPONENT(Main)

public:
    // Build constants.
    static constexpr int MainVersion = 101;
    static constexpr int BuildVersion = 21042;
    static constexpr bool ShowCarrierDataWarn = false;
    static constexpr int fullRes = 0;
    static constexpr const char* TestByLocalUrl = "nil";
    static constexpr const char* ProjectFolder = "veldor2020";
    static constexpr const char* MsgTipTitle = "提示";
    static constexpr const char* DownloadNewVersionMsg = "游戏版本过低，是否前往下载最新版本？";
    static constexpr const char* VersionCheckFailedMsg = "版本检测失败，请检查网络连接是否正常";
    static constexpr const char* VersionMaintenanceMsg =
        "游戏维护中，预计<color=#ff0000>{0}</color>后开放";
    static constexpr const char* LoadingFailedMsg = "资源下载失败，请检查网络连接是否正常";
    static constexpr const char* InternalFileCorruptionMsg =
        "内部文件被修改或损坏，请卸载后重新安装";
    static constexpr const char* LoadingFileCorruptionMsg =
        "读取缓存文件出错，是否要修复？\n(将清除所有缓存文件，并重新下载补丁文件)";
    static constexpr const char* IOErrorMsg =
        "存储空间不足或无存储文件权限\n(请检查设备后再重启游戏)";
    static constexpr const char* RemoteHash128File = ReleaseFiles::RemoteHash128File;
    static constexpr const char* RemoteSizeConfigFile = ReleaseFiles::RemoteSizeConfigFile;
    static constexpr const char* PersistentHashFile = ReleaseFiles::PersistentHashFile;
    static constexpr const char* LocalHashFile = ReleaseFiles::LocalHashFile;
    static constexpr const char* BuiltinResEncryptFile = ReleaseFiles::BuiltinResEncryptFile;

    /// Host (and port) of the resource server, from the build settings.
    static std::string ResourceHost();
    /// The 16-byte key the shipped script files are enciphered with (a build setting).
    static const uint8_t* EncryptLuaKey();

    /// Every script bundle is registered; until then no service is made on demand.
    static bool isReady();
    /// The bootstrap chunk has run.
    static bool isScriptReady();

    /// What the start-up is doing, for a console or a tool to show.
    static const StartupStatus& status();

    /// The scene's common wrapper object; may be none.
    void SetCommonWrapper(engine::GameObject* wrapper);

    std::string GetVariantPlatformName() const;
    void InitCommonWrapper();
    void SendCommonWrapperEvent(std::string_view method, const std::any& args);
    engine::Routine StartupLoading(bool splashMovie);

    // Message-box callbacks; reserved is the box's callback parameter.
    static void Quit(bool bOK, const std::any& reserved);
    /// killAction: run instead of ending the process when given.
    static void QuitByKillProcess(const std::function<void()>& killAction);
    static void FixPatch(bool bOK, const std::any& reserved);
    static void FixPatchAndQuit(bool bOK, const std::any& reserved);

    /// false for a missing or empty error; otherwise the error line, the bar's sweep
    /// stopped and the error (or repair) box shown: the caller ends the routine.
    static bool CheckStartupError(const std::optional<std::string>& error, std::string_view msg,
                                  int errorCode, bool fixPatch);
    /// CheckStartupError with the records' last write error (503, 504): the storage box,
    /// or the repair box when a folder stood in the file's place.
    static bool CheckStartupWriteError(int errorCode);
    static bool CheckStartupBundleLoadError(const std::optional<std::string>& error,
                                            std::string_view assetBundleName, int errorCode);

    static void ShowErrorMsgbox(std::string_view msg, int errorCode);
    static void ShowMaintenanceMsgbox(std::string_view msg);
    static void ShowFixPatchMsgbox(std::string_view msg);
    static void ShowDownloadPatchMsgbox(std::string_view msg);
    static void ShowDownloadNewVersionMsgbox(std::string downloadUrl);
    static void ShowCarrierDataMsgbox(std::string_view msg);
    static void ShowQuitWithBroken(std::string_view msg);

    /// The key a script bundle is registered under with the script file loader: every
    /// "assets/script/" and ".unity3d" removed, "/" made "." ("assets/script/lua/common.unity3d"
    /// is "lua.common").
    static std::string ScriptSearchName(std::string_view assetBundleName);

    /// The process exit code a quit from a start-up message box gives: the code of the
    /// last error box that showed one, modulo 256 (the system keeps 8 bits; every start-up
    /// code stays distinct and none becomes 0, 1 or 124), else 1.
    static int StartupExitCode();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    struct Run;
    // The steps of StartupLoading; each sets run.stopped when the routine must end.
    engine::Routine ShowScreens(Run& run);
    engine::Routine CheckManifest(Run& run);
    engine::Routine WaitMaintenance(Run& run);
    engine::Routine WarnCarrierData(Run& run);
    engine::Routine SetUpResourceServer(Run& run);
    engine::Routine ReadHashFiles(Run& run);
    engine::Routine FetchVersionFile(Run& run);
    engine::Routine LoadManifestAndSizeFile(Run& run);
    engine::Routine DownloadBundles(Run& run);
    /// Checks and writes one downloaded bundle; false when the run stopped.
    bool StoreDownload(const std::string& name, AssetBundleFileInfo* info,
                       const engine::WebRequest& request);
    engine::Routine LoadScriptBundles(Run& run);
    engine::Routine LoadServiceBundles(Run& run, const std::vector<std::string>& names, float base,
                                       float span, int errorCode, bool audio);
    void StartScript(Run& run);

    static void Milestone(std::string_view stage);

    engine::Handle<engine::GameObject> _commonWrapper;
    bool m_firstEnabled = true;
};
