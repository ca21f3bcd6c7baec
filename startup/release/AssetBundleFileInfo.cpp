#include "startup/release/AssetBundleFileInfo.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/app/Application.h"
#include "engine/app/Files.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/log/Log.h"

#include "startup/release/PersistentPath.h"
#include "util/Utility.h"

namespace {

struct Registry {
    std::unordered_map<std::string, std::unique_ptr<AssetBundleFileInfo>> records;
    std::vector<std::string> order;
    std::optional<std::string> lastError;
};

Registry& registry() {
    static Registry s_registry;
    return s_registry;
}

// Splits at line feeds exactly: "a\n" gives "a" and "".
template <class Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (!fn(text.substr(start, end == std::string_view::npos ? end : end - start))) {
            return;
        }
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

// "name,value" with exactly one comma.
bool SplitPair(std::string_view line, std::string_view& name, std::string_view& value) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos) {
        return false;
    }
    name = line.substr(0, comma);
    value = line.substr(comma + 1);
    return true;
}

bool ParseInt64(std::string_view text, int64_t& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

const std::optional<std::string>& AssetBundleFileInfo::GetLastError() {
    return registry().lastError;
}

void AssetBundleFileInfo::SetError(std::string error) {
    engine::Log::Error("{}", error);
    if (!registry().lastError) {
        registry().lastError = std::move(error);
    }
}

void AssetBundleFileInfo::Reset() {
    registry() = Registry{};
}

const std::vector<std::string>& AssetBundleFileInfo::names() {
    return registry().order;
}

AssetBundleFileInfo& AssetBundleFileInfo::GetOrCreate(std::string_view name) {
    Registry& reg = registry();
    auto it = reg.records.find(std::string(name));
    if (it == reg.records.end()) {
        it = reg.records.emplace(std::string(name), std::make_unique<AssetBundleFileInfo>()).first;
        reg.order.emplace_back(name);
    }
    return *it->second;
}

AssetBundleFileInfo* AssetBundleFileInfo::GetFileInfo(std::string_view assetBundleName) {
    Registry& reg = registry();
    const auto it = reg.records.find(std::string(assetBundleName));
    if (it == reg.records.end()) {
        engine::Log::Error("Invalid asset bundle name: {}", assetBundleName);
        return nullptr;
    }
    return it->second.get();
}

bool AssetBundleFileInfo::IsNeedDownload(std::string_view assetBundleName) {
    const AssetBundleFileInfo* info = GetFileInfo(assetBundleName);
    if (info == nullptr || info->persistent == info->remote) {
        return false;
    }
    return info->local != info->remote;
}

void AssetBundleFileInfo::ParseLocalHashFile(std::string_view text) {
    ParseHashFile(text, false);
}

void AssetBundleFileInfo::ParsePersistentHashFile(std::string_view text) {
    ParseHashFile(text, true);
}

void AssetBundleFileInfo::ParseHashFile(std::string_view text, bool persistentFile) {
    const char* const kind = persistentFile ? "persistent" : "local";
    ForEachLine(text, [&](std::string_view line) {
        if (GetLastError()) {
            return false;
        }
        if (line.empty()) {
            return true;
        }
        std::string_view name;
        std::string_view hashText;
        if (!SplitPair(line, name, hashText)) {
            SetError(fmt::format("Invalid {} hash file: split error, line text={}", kind, line));
            return false;
        }
        const Hash128 hash = Hash128::Parse(hashText);
        if (!hash.isValid()) {
            SetError(fmt::format("Invalid {} hash file: parse error, line text={}", kind, line));
            return false;
        }
        AssetBundleFileInfo& info = GetOrCreate(name);
        (persistentFile ? info.persistent : info.local) = hash;
        return true;
    });
}

void AssetBundleFileInfo::ParseSizeFile(engine::AssetBundle* bundle) {
    if (GetLastError()) {
        return;
    }
    if (bundle == nullptr) {
        SetError("Invalid size file: no bundle");
        return;
    }
    const std::optional<std::string> text = bundle->LoadText(kSizeFileAsset);
    bundle->Unload(true);
    if (!text) {
        SetError(
            fmt::format("Invalid size file: the bundle has no text asset \"{}\"", kSizeFileAsset));
        return;
    }
    ForEachLine(*text, [&](std::string_view line) {
        if (GetLastError()) {
            return false;
        }
        if (line.empty()) {
            return true;
        }
        std::string_view name;
        std::string_view sizeText;
        if (!SplitPair(line, name, sizeText)) {
            SetError("Invalid size file: split error");
            return false;
        }
        int64_t size = 0;
        if (!ParseInt64(sizeText, size)) {
            SetError("Invalid size file: parse error");
            return false;
        }
        GetOrCreate(name).size = size;
        return true;
    });
}

AssetBundleFileInfo::FileInfoList AssetBundleFileInfo::CheckoutUndownloadFiles(
    const engine::BundleManifest* manifest) {
    FileInfoList result;
    if (manifest == nullptr) {
        SetError("Internal error, no bundle manifest to check out against");
        return result;
    }
    Registry& reg = registry();
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        const auto it = reg.records.find(name);
        if (it == reg.records.end()) {
            result.clear();
            SetError("Internal error, res_sizecfg is not match manifest: " + name);
            return result;
        }
        AssetBundleFileInfo& info = *it->second;
        info.remote = manifest->GetAssetBundleHash(name);
        if (info.persistent != info.remote &&
            (!info.local.isValid() || info.local != info.remote)) {
            result.emplace_back(name, &info);
        }
    }
    return result;
}

AssetBundleFileInfo::FileInfoList AssetBundleFileInfo::CheckoutUnzipFiles() {
    FileInfoList result;
    Registry& reg = registry();
    for (const std::string& name : reg.order) {
        AssetBundleFileInfo& info = *reg.records.at(name);
        if (info.remote.isValid() && info.remote == info.local && info.persistent != info.remote) {
            result.emplace_back(name, &info);
        }
    }
    return result;
}

bool AssetBundleFileInfo::WriteBytesToPersistent(std::string_view relativePath,
                                                 std::span<const uint8_t> bytes) {
    std::string error;
    const std::optional<std::string> path = PersistentPath::Resolve(relativePath, &error);
    if (!path) {
        SetError(error);
        return false;
    }
    if (!Utility::CheckFolder(*path, false) || !engine::WriteFileAtomic(*path, bytes, &error)) {
        SetError(error.empty() ? fmt::format("Cannot create the folder of {}", *path) : error);
        return false;
    }
    return true;
}

void AssetBundleFileInfo::WritePersistentHashFile(std::string_view relativePath) {
    std::string error;
    const std::optional<std::string> path = PersistentPath::Resolve(relativePath, &error);
    if (!path) {
        SetError(error);
        return;
    }
    std::string text;
    Registry& reg = registry();
    for (const std::string& name : reg.order) {
        const AssetBundleFileInfo& info = *reg.records.at(name);
        if (info.persistent.isValid()) {
            text += fmt::format("{},{}\n", name, info.persistent.ToString());
        }
    }
    if (!Utility::CheckFolder(*path, false) || !engine::WriteFileAtomic(*path, text, &error)) {
        SetError(error.empty() ? fmt::format("Cannot create the folder of {}", *path) : error);
    }
}

std::optional<std::string> AssetBundleFileInfo::ReadPersistentHashFile(
    std::string_view relativePath) {
    std::string error;
    const std::optional<std::string> path = PersistentPath::Resolve(relativePath, &error);
    if (!path) {
        engine::Log::Error("{}", error);
        return std::nullopt;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) {
        return std::nullopt;
    }
    std::optional<std::string> text = engine::ReadFileText(*path, &error);
    if (!text) {
        engine::Log::Error("{}", error);
    }
    return text;
}

bool AssetBundleFileInfo::DeletePersistentFile(std::string_view relativePath) {
    std::string error;
    const std::optional<std::string> path = PersistentPath::Resolve(relativePath, &error);
    if (!path) {
        engine::Log::Error("{}", error);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) {
        return false;
    }
    const bool removed = std::filesystem::remove(*path, ec);
    if (ec) {
        engine::Log::Error("Cannot delete {}: {}", *path, ec.message());
        return false;
    }
    return removed;
}

bool AssetBundleFileInfo::CheckAssetBundleHeader(std::span<const uint8_t> bytes) {
    return engine::AssetBundle::CheckHeader(bytes.data(), bytes.size());
}
