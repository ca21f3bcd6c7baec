// The start-up routine, step by step. Each step is a nested routine that sets run.stopped
// when the sequence must end there (a stop with a code, a prompt that quits, a restart).
#include <cstdint>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Trace.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/routine/Wait.h"
#include "engine/web/WWW.h"
#include "engine/web/WebRequest.h"

#include "bundles/AssetBundleLoadAssetOperation.h"
#include "bundles/AssetBundleLoadOperation.h"
#include "bundles/AssetBundleManager.h"
#include "net/ByteStream.h"
#include "net/Http.h"
#include "platform/DebugTool.h"
#include "script/LuaFileLoader.h"
#include "script/LuaManager.h"
#include "startup/release/AssetBundleFileInfo.h"
#include "startup/release/BuildSettings.h"
#include "startup/release/BuiltinResEncrypt.h"
#include "startup/release/ResourceVersionFile.h"
#include "startup/release/StartupManifest.h"
#include "startup/release/TimeSync.h"
#include "startup/sequence/BootstrapChunk.h"
#include "startup/sequence/Main.h"
#include "startup/sequence/MainState.h"
#include "ui/UILoading.h"
#include "ui/UIManager.h"
#include "ui/UIMsgbox.h"
#include "ui/UISplash.h"
#include "util/Utility.h"
#include "world/AudioManager.h"
#include "world/EffectManager.h"
#include "world/InputManager.h"

namespace {

// A hostile or broken server must end in an error box, never in an endless loading screen
// or a client that holds whatever it is sent: the small files have a time-out
// (BuildSettings::fetchTimeoutSeconds) and a cap on their size, the bundles may take as long
// as they need while bytes keep coming (BuildSettings::bundleStallSeconds) and are never
// bigger than the size file says.
constexpr uint64_t kStartupManifestMaxBytes = 1 << 20;
constexpr uint64_t kVersionFileMaxBytes = 64 << 10;
constexpr uint64_t kBundleManifestMaxBytes = 64 << 20;
constexpr uint64_t kSizeFileMaxBytes = 16 << 20;
constexpr int kScriptSlots = 15;
constexpr double kMinSecondsPerDownload = 0.1;
constexpr double kHashFileWriteGap = 1.0;
constexpr int kSkipCodeFrameGap = 120;

// A web request or a file request, until it is done.
template <class Request>
engine::Routine WaitFor(std::shared_ptr<Request> request) {
    while (!request->isDone()) {
        co_await engine::NextFrame{};
    }
}

engine::WebLimits SmallFile(uint64_t maxBytes) {
    engine::WebLimits limits;
    limits.timeoutSeconds = BuildSettings::current().fetchTimeoutSeconds;
    limits.maxBytes = maxBytes;
    return limits;
}

std::shared_ptr<engine::WebRequest> Get(std::string url, const engine::WebLimits& limits) {
    engine::WebRequestOptions options;
    options.limits = limits;
    engine::Trace::Write("request", {{"url", url}});
    return engine::WebRequest::Send(std::move(url), std::move(options));
}

std::optional<std::string> Prefixed(std::string_view prefix,
                                    const std::optional<std::string>& error) {
    // No error has to stay no error: a prefix put on an empty optional would turn a good request
    // into a failure at CheckStartupError.
    if (!error) {
        return std::nullopt;
    }
    return fmt::format("{}{}", prefix, *error);
}

// Finds the second newline and returns what lies between it and the next one, or the rest of the
// text if there is no third. For "a\nb\nc\nd" the newlines are at 1, 3 and 5, so one character
// from position 4 is taken: "c". Text with fewer than two newlines gives an empty string.
std::string ThirdLine(std::string_view text) {
    const size_t first = text.find('\n');
    const size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    if (second == std::string_view::npos) {
        return {};
    }
    const size_t third = text.find('\n', second + 1);
    return std::string(text.substr(
        second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1));
}

double Now() {
    return engine::Time::realtimeSinceStartupAsDouble();
}

}  // namespace

// The state of one pass through the sequence. It lives in the frame of StartupLoading and the
// steps get it by reference, which holds because each step is awaited before the next begins; a
// step started without waiting could outlive it. A restart makes a new Run, so nothing in it
// carries over.
struct Main::Run {
    bool splashMovie = false;
    bool stopped = false;
    std::string platform;
    ResourceVersionFile version;
    AssetBundleFileInfo::FileInfoList undownloads;
    std::vector<std::string> scriptBundles;
    std::vector<std::string> audioBundles;
    std::vector<std::string> effectBundles;
};

engine::Routine Main::StartupLoading(bool splashMovie) {
    Run run;
    run.splashMovie = splashMovie;
    Milestone("start");
    co_await ShowScreens(run);
    using Step = engine::Routine (Main::*)(Run&);
    // The order is a chain of needs: CheckManifest sets the platform, the resource server is set
    // up before bundles are loaded through AssetBundleManager, the version file gives the hash and
    // CRCs for the bundle manifest, and that manifest gives the lists the later steps load. A step
    // moved forward would work on empty or default values.
    static constexpr Step kSteps[] = {
        &Main::CheckManifest,           &Main::WaitMaintenance, &Main::WarnCarrierData,
        &Main::SetUpResourceServer,     &Main::ReadHashFiles,   &Main::FetchVersionFile,
        &Main::LoadManifestAndSizeFile, &Main::DownloadBundles, &Main::LoadScriptBundles,
    };
    for (const Step step : kSteps) {
        co_await (this->*step)(run);
        if (run.stopped) {
            co_return;
        }
    }
    // Comes before the two service stages, which use the AudioManager and EffectManager instances
    // without a null check.
    MonoSingletonHost::SetReady(true);
    // These numbers split the loading bar: scripts end at 0.3, audio runs from 0.3 to 0.6 and
    // effects from 0.6 to 1.0. The base of a stage has to match the end of the one before, or the
    // bar would jump.
    co_await LoadServiceBundles(run, run.audioBundles, 0.3f, 0.3f, 1101, true);
    if (run.stopped) {
        co_return;
    }
    co_await LoadServiceBundles(run, run.effectBundles, 0.6f, 0.4f, 1201, false);
    if (run.stopped) {
        co_return;
    }
    StartScript(run);
}

engine::Routine Main::ShowScreens(Run& run) {
    UILoading::ResetInput();
    UILoading::inputTip() = "正在读取游戏资源，请稍后...";
    if (!run.splashMovie) {
        co_await UIManager::ShowAsync<UISplash>();
    }
    co_await UIManager::ShowAsync<UILoading>();
    if (!run.splashMovie) {
        co_await UISplash::WaitDone();
    }
    Milestone("screens");
}

engine::Routine Main::CheckManifest(Run& run) {
    UILoading::StartProcessor(0.0f, 0.7f);
    // The seconds value changes the address from one second to the next, so a cache between client
    // and server is unlikely to answer with an old manifest.
    const std::string suffix = fmt::format("?t={}", TimeSync::LocalSecondsSinceYearOne());
    run.platform = GetVariantPlatformName();
    auto request = Get(fmt::format("http://{}/{}/{}{}", ResourceHost(), ProjectFolder,
                                   StartupManifest::ManifestFile, suffix),
                       SmallFile(kStartupManifestMaxBytes));
    co_await WaitFor(request);
    if (CheckStartupError(
            Prefixed("wrong startup_manifest file: ", GameNet::Http::GetWebRequestError(*request)),
            VersionCheckFailedMsg, 91, false)) {
        run.stopped = true;
        co_return;
    }
    const std::string body = request->text();
    if (!StartupManifest::Deserialize(body) &&
        CheckStartupError("wrong startup_manifest file: " + body, VersionCheckFailedMsg, 92,
                          false)) {
        run.stopped = true;
        co_return;
    }
    Milestone("manifest");
    // Strictly greater: a client at exactly the minimum version goes on. For an older one the
    // box's callback ends the program, while stopped keeps the rest of the sequence from running
    // behind the box.
    if (StartupManifest::GetUpgradeMinVersion(run.platform) > MainVersion) {
        Milestone("upgrade");
        ShowDownloadNewVersionMsgbox(StartupManifest::GetUpgradeUrl(run.platform));
        run.stopped = true;
    }
}

engine::Routine Main::WaitMaintenance(Run& run) {
    const uint32_t maintenance = StartupManifest::GetMaintenance(MainVersion, true);
    uint32_t now = TimeSync::GetClientTimestamp();
    const int skipCode = Utility::TryPraseVal(BuildSettings::current().maintenanceSkipCode, 0);
    if (now < maintenance) {
        Milestone("maintenance");
    }
    // Each pass shows the box again with the time left, then sleeps one second. With an end at
    // 1000 and a clock at 940 the first box is given 60 seconds, the next 59. The loop has two
    // ways out: a matching touch code, which lets this run carry on, and the end of maintenance,
    // which starts a new one.
    while (now < maintenance) {
        const int64_t remaining = static_cast<int64_t>(maintenance) - now;
        ShowMaintenanceMsgbox(Utility::ReplaceAll(VersionMaintenanceMsg, "{0}",
                                                  Utility::FormatSimpleTime(remaining)));
        co_await engine::WaitForSeconds{1.0f};
        now = TimeSync::GetClientTimestamp();
        InputManager* input = InputManager::instance();
        if (input != nullptr && input->MatchPasswordFromTouchDowns(skipCode, kSkipCodeFrameGap)) {
            engine::Log::Warning("##### Match PIN success for skip maintenance waitting #####");
            break;
        }
        if (now >= maintenance) {
            UIManager::Hide(UIMsgbox::StaticType().name);
            Milestone("restart");
            // A new run reads the startup manifest again, which may have changed during the wait,
            // instead of going on with the old one. It is a routine of its own, so this one must
            // set stopped, or two sequences would continue side by side.
            StartRoutine(StartupLoading(false));
            run.stopped = true;
            co_return;
        }
    }
    UIManager::Hide(UIMsgbox::StaticType().name);
}

engine::Routine Main::WarnCarrierData(Run& /*run*/) {
    if (!ShowCarrierDataWarn || engine::Application::internetReachability() !=
                                    engine::NetworkReachability::ReachableViaCarrierDataNetwork) {
        co_return;
    }
    ShowCarrierDataMsgbox("4G网络下，游戏过程中需要消耗流量\n下载资源，是否继续游戏?");
    co_await UIMsgbox::clickSignal();
}

engine::Routine Main::SetUpResourceServer(Run& run) {
    UILoading::ShowBarAnimation(1);
    const int resourceVersion =
        StartupManifest::GetResourceVersion(run.platform, MainVersion, true);
    // A platform without a folder has no resources on the server: the not-supported error
    // ("GetPlatformFolder: " and its name, logged by the look-up) ends the run here.
    const std::optional<std::string> folder =
        AssetBundleManager::GetPlatformFolder(engine::Application::platform());
    if (!folder) {
        run.stopped = true;
        co_return;
    }
    // The resource version is part of the base address, so a release with a new number is read
    // from a different folder. The later steps get their addresses through AssetBundleManager and
    // so depend on this call.
    AssetBundleManager::Initialize(
        fmt::format("http://{}/{}/{}/{}/", ResourceHost(), ProjectFolder, resourceVersion, *folder),
        AssetBundleManager::GetAppDataPath(true));
    co_return;
}

engine::Routine Main::ReadHashFiles(Run& run) {
    auto seed = AssetBundleManager::LoadLocalFileAsync(BuiltinResEncryptFile);
    co_await WaitFor(seed);
    // A seed file that cannot be read is not fatal: the key is left as it was and the sequence
    // goes on. The key has to be set before the next load, as both the path of the local hash file
    // and its contents go through BuiltinResEncrypt.
    if (seed->error().empty()) {
        BuiltinResEncrypt::SetKey(seed->text());
    } else {
        engine::Log::Info("read res protect hash file failed: {}", seed->error());
    }
    seed.reset();

    auto local =
        AssetBundleManager::LoadLocalFileAsync(BuiltinResEncrypt::EncryptPath(LocalHashFile));
    co_await WaitFor(local);
    if (local->error().empty()) {
        std::vector<uint8_t> bytes = local->bytes();
        BuiltinResEncrypt::DecryptBytes(bytes);
        AssetBundleFileInfo::ParseLocalHashFile(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (CheckStartupError(AssetBundleFileInfo::GetLastError(), InternalFileCorruptionMsg, 101,
                              false)) {
            run.stopped = true;
            co_return;
        }
    } else {
        engine::Log::Info("read local hash file failed: {}", local->error());
    }
    local.reset();

    if (const auto text = AssetBundleFileInfo::ReadPersistentHashFile(PersistentHashFile)) {
        AssetBundleFileInfo::ParsePersistentHashFile(*text);
        if (CheckStartupError(AssetBundleFileInfo::GetLastError(), LoadingFileCorruptionMsg, 102,
                              true)) {
            run.stopped = true;
            co_return;
        }
    }
    Milestone("hash_files");
}

engine::Routine Main::FetchVersionFile(Run& run) {
    auto request = Get(AssetBundleManager::GetRemoteDownloadUrlRealtime(RemoteHash128File),
                       SmallFile(kVersionFileMaxBytes));
    UILoading::SetProcessor(request, 0.02f);
    co_await WaitFor(request);
    if (CheckStartupError(GameNet::Http::GetWebRequestError(*request), VersionCheckFailedMsg, 103,
                          false)) {
        run.stopped = true;
        co_return;
    }
    const std::string body = request->text();
    const ResourceVersionFile::Result result = ResourceVersionFile::Parse(body, &run.version);
    if (result == ResourceVersionFile::Result::Ok ||
        result == ResourceVersionFile::Result::BadManifestCrc ||
        result == ResourceVersionFile::Result::BadSizeFileCrc) {
        // Line 3 names the build to the crash reporter before the CRC lines are checked.
        DebugTool::CrashReportSetUserID(ThirdLine(body));
    }
    if (result != ResourceVersionFile::Result::Ok) {
        // The numeric value of the parse result is passed as the error code, so renumbering the
        // enumerators changes the codes. The return value is not needed, since a bad version file
        // stops the run in any case.
        CheckStartupError("wrong version file: " + body, VersionCheckFailedMsg,
                          static_cast<int>(result), false);
        run.stopped = true;
        co_return;
    }
    Milestone("version_file");
}

engine::Routine Main::LoadManifestAndSizeFile(Run& run) {
    auto op = AssetBundleManager::LoadManifestAsync(
        run.version.manifestHash, run.version.manifestCrc, SmallFile(kBundleManifestMaxBytes));
    UILoading::SetProcessor(std::static_pointer_cast<AssetBundleLoadOperation>(op), 0.08f);
    co_await op;
    if (CheckStartupError(op->downloadingError(), LoadingFailedMsg, 301, false)) {
        run.stopped = true;
        co_return;
    }
    op->Unload();
    op.reset();
    // A name no release may hold stops here in either download mode, before anything of
    // it is fetched or written.
    if (!AssetBundleFileInfo::CheckBundleNames(
            AssetBundleManager::curAssetBundleManifest().get()) &&
        CheckStartupError(AssetBundleFileInfo::GetLastError(), IOErrorMsg, 503, false)) {
        run.stopped = true;
        co_return;
    }

    // Requested under the manifest's hash but with a CRC of its own: a new manifest thus also
    // means a new size file, and the cache entry of an older release is not picked up.
    auto sizeFile = AssetBundleManager::LoadFromCacheOrDownloadAsync(
        RemoteSizeConfigFile, run.version.manifestHash, run.version.sizeFileCrc,
        SmallFile(kSizeFileMaxBytes));
    co_await WaitFor(sizeFile);
    if (CheckStartupError(GameNet::Http::GetLegacyRequestError(*sizeFile), LoadingFailedMsg, 401,
                          false)) {
        run.stopped = true;
        co_return;
    }
    AssetBundleFileInfo::ParseSizeFile(sizeFile->assetBundle());
    if (CheckStartupError(AssetBundleFileInfo::GetLastError(), LoadingFileCorruptionMsg, 402,
                          true)) {
        run.stopped = true;
        co_return;
    }
    sizeFile.reset();
    // Has to come after the size file is parsed, because the entries carry the sizes that
    // DownloadBundles uses for its total, its prompt and its limits.
    run.undownloads = AssetBundleFileInfo::CheckoutUndownloadFiles(
        AssetBundleManager::curAssetBundleManifest().get());
    if (CheckStartupError(AssetBundleFileInfo::GetLastError(), LoadingFileCorruptionMsg, 500,
                          true)) {
        run.stopped = true;
        co_return;
    }
    Milestone("bundle_manifest");
}

engine::Routine Main::DownloadBundles(Run& run) {
    // The empty case must leave here, since the weight of one bundle is later found by dividing by
    // the size of the list.
    if (run.version.downloadWhenNeed || run.undownloads.empty()) {
        co_return;
    }
    SendCommonWrapperEvent("OnFullResLoadStart", {});
    const int64_t totalSize = AssetBundleFileInfo::TotalSize(run.undownloads);
    MainState::Current().s_status.downloadTotalCount = static_cast<int>(run.undownloads.size());
    MainState::Current().s_status.downloadTotalBytes = totalSize;
    UILoading::ShowBarAnimation(0);
    ShowDownloadPatchMsgbox(Utility::ReplaceAll(
        "本次更新需要下载<color=#ff0000>{0}</color>资源\n(推荐在wifi环境下进行更新)", "{0}",
        Utility::FormatSimpleByteCount(totalSize)));
    Milestone("download_prompt");
    co_await UIMsgbox::clickSignal();
    UILoading::ShowBarAnimation(1);
    if (!UIMsgbox::clickRet()) {
        Milestone("download_refused");
        engine::Application::Quit(StartupExitCode());
        run.stopped = true;
        co_return;
    }
    Milestone("downloads");
    // The list is taken over before the loop and the member cleared, as a move alone promises a
    // valid state, not an empty one.
    const auto list = std::move(run.undownloads);
    run.undownloads.clear();
    const int total = static_cast<int>(list.size());
    const float singleWeight = 1.0f / static_cast<float>(total);
    int done = 0;
    double lastWrite = Now();
    for (const auto& [name, info] : list) {
        const double start = Now();
        // With four bundles each weighs 0.25; the third starts at 2 / 4 = 0.5 and ends at 0.75.
        // Only finished bundles are counted here, so the tip for the first one reads 0/4.
        const float totalProgress = static_cast<float>(done) / static_cast<float>(total);
        const std::string currentTip = fmt::format("正在加载：{}", info->remote.ToString());
        const std::string totalTip = fmt::format("正在努力加载：{}/{}", done, total);
        MainState::Current().s_status.currentFile = name;
        MainState::Current().s_status.currentFileSize = info->size;
        engine::WebLimits limits;
        limits.stallSeconds = BuildSettings::current().bundleStallSeconds;
        // A negative size becomes 0 before the cast; without that, -1 would turn into
        // 18,446,744,073,709,551,615 as an unsigned limit.
        limits.maxBytes = static_cast<uint64_t>(std::max<int64_t>(info->size, 0));
        auto request = Get(AssetBundleManager::GetRemoteDownloadUrl(name, info->remote), limits);
        UILoading::SetSubProcessor(request, totalProgress, singleWeight, currentTip, totalTip);
        while (!request->isDone()) {
            MainState::Current().s_status.currentFileBytes =
                static_cast<int64_t>(request->downloadedBytes());
            co_await engine::NextFrame{};
        }
        // Read once more after the loop, since bytes may have come in between the last poll and
        // the end of the request.
        MainState::Current().s_status.currentFileBytes =
            static_cast<int64_t>(request->downloadedBytes());
        if (!StoreDownload(name, info, *request)) {
            run.stopped = true;
            co_return;
        }
        const double spent = Now() - start;
        // Keeps each stored bundle's progress up for at least about 0.1 second: one finished after
        // 0.03 second waits another 0.07. The measured time includes the checks and the write in
        // StoreDownload, not the transfer alone.
        if (spent < kMinSecondsPerDownload) {
            co_await engine::WaitForSecondsRealtime{
                static_cast<float>(kMinSecondsPerDownload - spent)};
        }
        MainState::Current().s_status.downloads.push_back(
            {name, static_cast<int64_t>(request->bytes().size()), Now() - start});
        int64_t& doneBytes = MainState::Current().s_status.downloadDoneBytes;
        // A saturating sum: a negative size adds nothing, and near the top only the room that is
        // left is added, so the counter cannot wrap. With 5 left below INT64_MAX, a size of 8 adds
        // 5.
        doneBytes += std::min(std::max<int64_t>(info->size, 0), INT64_MAX - doneBytes);
        request.reset();
        ++done;
        MainState::Current().s_status.downloadDoneCount = done;
        UILoading::SetSubProcessor(1.0f, totalProgress, singleWeight, currentTip, totalTip);
        // Saves a file write per bundle: the hash file is written when more than a second has
        // passed since the last write, and in any case after the final bundle. With bundles
        // finished 0.4, 0.9 and 1.3 seconds into the loop, the third one triggers it.
        if (Now() - lastWrite > kHashFileWriteGap || done == total) {
            lastWrite = Now();
            AssetBundleFileInfo::WritePersistentHashFile(PersistentHashFile);
            engine::Trace::Write("hash_file_written", {{"downloaded", done}});
            if (CheckStartupWriteError(504)) {
                run.stopped = true;
                co_return;
            }
        }
    }
    MainState::Current().s_status.currentFile.clear();
    MainState::Current().s_status.currentFileSize = 0;
    SendCommonWrapperEvent("OnFullResLoadFinish", {});
}

// A downloaded bundle must be the version the manifest names: its header, its CRC and its
// content hash are checked before a byte of it is written.
bool Main::StoreDownload(const std::string& name, AssetBundleFileInfo* info,
                         const engine::WebRequest& request) {
    if (CheckStartupError(GameNet::Http::GetWebRequestError(request), LoadingFailedMsg, 501,
                          false)) {
        return false;
    }
    const std::vector<uint8_t>& bytes = request.bytes();
    bool current = AssetBundleFileInfo::CheckAssetBundleHeader(bytes);
    if (current) {
        std::string why;
        // The bundle is loaded only as a check: the result is compared with null and dropped, and
        // the reason for a failure goes to the log.
        current = engine::AssetBundle::LoadFromMemory(bytes, name, info->remote, &why) != nullptr;
        if (!current) {
            engine::Log::Warning("downloaded bundle {} is not version {}: {}", name,
                                 info->remote.ToString(), why);
        }
    }
    if (!current) {
        CheckStartupError("wrong download bundle file: " + name, LoadingFailedMsg, 502, false);
        return false;
    }
    if (AssetBundleFileInfo::WriteBytesToPersistent(name, bytes)) {
        // The record of the stored version changes only once the write has succeeded, so a failed
        // write does not count the bundle as present.
        info->persistent = info->remote;
        engine::Trace::Write(
            "bundle_written",
            {{"name", name}, {"hash", info->remote.ToString()}, {"bytes", bytes.size()}});
    }
    return !CheckStartupWriteError(503);
}

engine::Routine Main::LoadScriptBundles(Run& run) {
    UILoading::ShowBarAnimation(1);
    SendCommonWrapperEvent("OnFirstSceneLoadStart", {});
    UILoading::SetProcessor(1.0f, 0.08f);
    UILoading::ShowBarAnimation(1);
    Milestone("bundle_loading");
    // Sorts the manifest's names by folder into the three lists of run; a name outside these
    // folders is not loaded by this sequence. LoadServiceBundles uses the audio and effect lists
    // later, so this has to run even when there are no script bundles.
    if (const auto& manifest = AssetBundleManager::curAssetBundleManifest()) {
        for (const std::string& name : manifest->GetAllAssetBundles()) {
            if (name.starts_with("assets/script/")) {
                run.scriptBundles.push_back(name);
            } else if (name.starts_with("assets/audios/")) {
                run.audioBundles.push_back(name);
            } else if (name.starts_with("assets/effects/")) {
                run.effectBundles.push_back(name);
            }
        }
    }
    const size_t count = run.scriptBundles.size();
    if (count == 0) {
        UILoading::SetProcessor(1.0f, 0.2f);
        co_return;
    }
    // The script bundles' files are enciphered under this component's key.
    LuaFileLoader::Instance().SetScriptKey(EncryptLuaKey());
    // The count cannot be 0 here because of the return above. With four bundles the weight is 0.05
    // and the bar goes to 0.15, 0.2, 0.25 and 0.3, where the audio stage takes over.
    const float weight = 0.2f / static_cast<float>(count);
    size_t next = 0;
    size_t completed = 0;
    std::shared_ptr<AssetBundleLoadOperation> slots[kScriptSlots];
    while (completed < count) {
        // One pass per frame collects finished loads and refills their slots at once. With 20
        // bundles the first pass starts 15, and the other five begin as slots come free. Bundles
        // are therefore registered in the order they finish, by slot within one frame, and not in
        // the manifest's order.
        for (auto& slot : slots) {
            if (slot && slot->isDone()) {
                if (CheckStartupBundleLoadError(slot->downloadingError(), slot->assetBundleName(),
                                                1001)) {
                    run.stopped = true;
                    co_return;
                }
                LuaFileLoader::Instance().AddSearchBundle(ScriptSearchName(slot->assetBundleName()),
                                                          slot->assetBundle());
                slot.reset();
                ++completed;
                UILoading::SetProcessor(1.0f, weight * static_cast<float>(completed) + 0.1f);
            }
            if (!slot && next < count) {
                slot = AssetBundleManager::LoadBundleAsync(run.scriptBundles[next]);
                ++next;
            }
        }
        co_await engine::NextFrame{};
    }
    Milestone("script_bundles");
}

engine::Routine Main::LoadServiceBundles(Run& run, const std::vector<std::string>& names,
                                         float base, float span, int errorCode, bool audio) {
    if (names.empty()) {
        // With none, the stage reaches the end of its own share (audio) or of the bar.
        UILoading::SetProcessor(1.0f, audio ? base : base + span);
        co_return;
    }
    const float count = static_cast<float>(names.size());
    // Loads one bundle at a time, so they are registered in the order of the list. The bar target
    // moves by an equal part for each: three audio bundles with base 0.3 and span 0.3 give 0.4,
    // 0.5 and 0.6.
    for (size_t i = 0; i < names.size(); ++i) {
        auto op = AssetBundleManager::LoadBundleAsync(names[i]);
        UILoading::SetProcessor(op, span / count * static_cast<float>(i + 1) + base);
        co_await op;
        if (CheckStartupBundleLoadError(op->downloadingError(), names[i], errorCode)) {
            run.stopped = true;
            co_return;
        }
        if (audio) {
            AudioManager::instance()->AddSearchBundle(op->assetBundle());
        } else if (!EffectManager::instance()->AddSearchBundle(op->assetBundle()) &&
                   CheckStartupBundleLoadError(
                       fmt::format("effect bundle {} names an effect that is already known",
                                   names[i]),
                       names[i], errorCode)) {
            run.stopped = true;
            co_return;
        }
    }
    Milestone(audio ? "audio_bundles" : "effect_bundles");
}

// Hands the results of the earlier steps to the script: the patch version from the version file,
// the defines from the startup manifest, and the host and byte order of this client.
void Main::StartScript(Run& run) {
    UILoading::SetTip({});
    BootstrapChunk chunk;
    chunk.patchVersion = run.version.patchVersion;
    chunk.resourceHost = ResourceHost();
    chunk.startupDefines = StartupManifest::GetDefine(run.platform, MainVersion, true);
    chunk.isBigEndian = GameNet::ByteStream::IsBigEndian();
    Milestone("script_start");
    if (LuaManager* lua = LuaManager::instance()) {
        lua->DoString(chunk.Build(), "Main");
    } else {
        engine::Log::Error("the script host did not start: the game cannot run");
    }
    MainState::Current().s_isScriptReady = true;
    // Comes after the chunk is built, because GetDefine still reads the manifest.
    StartupManifest::Clear();
}
