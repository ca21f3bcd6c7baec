/*
 * Keeps one record per asset bundle name, with local, persistent and remote hashes and a size, and
 * works out from them which bundles to download. The hash and size files fill the records first;
 * CheckoutUndownloadFiles then takes the remote hashes from a manifest, and CheckoutUnzipFiles and
 * IsNeedDownload depend on those. All of this lives in the FileInfoState that State() returns. The
 * first error stays there and makes later hash and size parsing return at once. The remaining
 * methods write, read and delete files at paths resolved by PersistentPath.
 */
#include "startup/release/AssetBundleFileInfo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/app/Files.h"
#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleFormat.h"
#include "engine/archive/BundleManifest.h"
#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

#include "startup/release/PersistentPath.h"

namespace {

namespace fs = std::filesystem;

// A name with its hash computed once: a new record is looked up and then inserted under
// the same hash, and a lookup from a parsed line makes no string.
struct NameKey {
    // A view, so a key kept in the index must refer to bytes in the NameStore, not to the text
    // being parsed.
    std::string_view name;
    size_t hash;

    explicit NameKey(std::string_view text)
        : name(text), hash(std::hash<std::string_view>{}(text)) {}
    // textHash must be the hash of the same text, or lookups will miss the record.
    NameKey(std::string_view text, size_t textHash) : name(text), hash(textHash) {}
    // Compares the text, since two different names can share a hash.
    bool operator==(const NameKey& other) const { return name == other.name; }
};

struct NameKeyHash {
    // Returns the stored value, so growing the index does not hash the names again.
    size_t operator()(const NameKey& key) const { return key.hash; }
};

// The names' bytes, one after another in large blocks that never move: a record costs no
// allocation of its own for its name.
class NameStore {
public:
    // Copies the name and returns a view of the copy. It does not look for duplicates; GetOrCreate
    // calls it once for each new name. A name that does not fit starts a new block and the old
    // remainder stays unused: with 10 bytes left, a 30-byte name wastes those 10. A name longer
    // than 64 KiB gets a block of its own size.
    std::string_view Keep(std::string_view name) {
        if (name.size() > m_left) {
            const size_t size = std::max(kBlockSize, name.size());
            m_blocks.emplace_back(new char[size]);
            m_next = m_blocks.back().get();
            m_left = size;
        }
        // An empty name can arrive before there is a block, while m_next is still null.
        if (!name.empty()) {
            std::memcpy(m_next, name.data(), name.size());
        }
        const std::string_view kept(m_next, name.size());
        m_next += name.size();
        m_left -= name.size();
        return kept;
    }

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    // When the vector grows, only the pointers move; the characters stay put, and so the views of
    // them stay valid.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
};

struct Entry {
    explicit Entry(std::string_view keptName) : name(keptName) {}
    std::string_view name;  // in the state's NameStore
    AssetBundleFileInfo info;
    bool inManifest = false;  // named by the last checkout's manifest
};

// One client's records. The deque keeps every entry where it is, so the index's keys (views
// of the stored names) and the records handed out stay valid as records are added.
struct FileInfoState {
    NameStore names;
    std::deque<Entry> entries;
    // Points into both names and entries. Entries are only added, so no pointer here is left
    // dangling.
    std::unordered_map<NameKey, Entry*, NameKeyHash> index;
    // The first error since the state was made; later ones are logged but do not replace it.
    std::optional<std::string> lastError;
    // True only if the error kept in lastError came from a folder standing where a file belongs.
    bool lastErrorRepairable = false;
    // Set once a checkout has found a record for every bundle in the manifest; from then on
    // inManifest decides what the hash file lists.
    bool checkedOut = false;
    std::vector<std::string> foldersInTheWay;  // full paths
};

// Looked up on each call, so it follows whichever store is current.
FileInfoState& State() {
    return engine::StateStore::Current().Get<FileInfoState>();
}

// Neither creates nor logs; an unknown name gives null.
Entry* Find(FileInfoState& state, std::string_view name) {
    const auto it = state.index.find(NameKey(name));
    return it == state.index.end() ? nullptr : it->second;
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
    // Either side may be empty: ",x" splits into "" and "x". On failure the outputs are left
    // untouched.
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos || line.find(',', comma + 1) != std::string_view::npos) {
        return false;
    }
    name = line.substr(0, comma);
    value = line.substr(comma + 1);
    return true;
}

// A byte count: decimal digits (an optional "+"), 0 to 2^63 - 1.
bool ParseSize(std::string_view text, int64_t& value) {
    // std::from_chars does not accept a leading plus sign, so it is removed here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // Tested after the plus is gone, so "+-5" is refused along with "-5"; from_chars would read
    // the minus sign.
    if (text.empty() || text.front() == '-') {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters: "12k" stops at the k. A number above the range
    // sets ec.
    return ec == std::errc() && end == text.data() + text.size();
}

// Why the file at path is not the bundle of that hash, judged by its header alone; "" when
// it is.
std::string HeaderMismatch(const std::string& path, const engine::Hash128& hash) {
    // A folder can also be opened read-only, hence the regular-file test further down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    // Zeroed so that a failed fstat leaves st_mode at 0, which then reads as "not a file".
    struct stat info {};
    std::array<uint8_t, engine::BundleFormat::kHeaderSize> header{};
    ssize_t got = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        got = ::pread(fd, header.data(), header.size(), 0);
    }
    ::close(fd);
    if (!S_ISREG(info.st_mode)) {
        return "not a file";
    }
    // Covers a read error (-1) and a file shorter than the header, before any field is taken from
    // it.
    if (got != static_cast<ssize_t>(header.size()) ||
        !engine::AssetBundle::CheckHeader(header.data(), header.size())) {
        return "not a bundle file";
    }
    using engine::BundleFormat;
    // Catches a cut-off copy: a header that gives 5000 bytes on a file of 4096 is refused.
    if (BundleFormat::ReadU64(header.data() + BundleFormat::kFileSizeOffset) !=
        static_cast<uint64_t>(info.st_size)) {
        return "its size is not the one its header gives";
    }
    const engine::Hash128 stored =
        BundleFormat::ReadHash(header.data() + BundleFormat::kContentHashOffset);
    if (stored != hash) {
        return "its header names version " + stored.ToString();
    }
    return {};
}

}  // namespace

const std::optional<std::string>& AssetBundleFileInfo::GetLastError() {
    return State().lastError;
}

// Tells a caller whether RemoveFoldersInTheWay addresses the recorded error.
bool AssetBundleFileInfo::IsLastErrorRepairable() {
    return State().lastErrorRepairable;
}

// Logs before the text is moved into the state. Every error reaches the log, while callers of
// GetLastError see the first, which is usually the cause of the rest.
void AssetBundleFileInfo::SetError(std::string error) {
    engine::Log::Error("{}", error);
    FileInfoState& state = State();
    if (!state.lastError) {
        state.lastError = std::move(error);
    }
}

// Names come in the order their records were created; the views point into the state's NameStore.
std::vector<std::string_view> AssetBundleFileInfo::names() {
    const FileInfoState& state = State();
    std::vector<std::string_view> result;
    result.reserve(state.entries.size());
    for (const Entry& entry : state.entries) {
        result.emplace_back(entry.name);
    }
    return result;
}

AssetBundleFileInfo& AssetBundleFileInfo::GetOrCreate(std::string_view name) {
    FileInfoState& state = State();
    const NameKey key(name);
    const auto it = state.index.find(key);
    if (it != state.index.end()) {
        return it->second->info;
    }
    // The text is copied first because the index key must outlive the caller's view, often a line
    // of a file about to be freed. The hash computed above is reused, since the bytes are the
    // same.
    Entry& entry = state.entries.emplace_back(state.names.Keep(name));
    state.index.emplace(NameKey(entry.name, key.hash), &entry);
    return entry.info;
}

// An unknown name is logged but not recorded through SetError, so it does not block later parsing.
AssetBundleFileInfo* AssetBundleFileInfo::GetFileInfo(std::string_view assetBundleName) {
    Entry* entry = Find(State(), assetBundleName);
    if (entry == nullptr) {
        engine::Log::Error("Invalid asset bundle name: {}", assetBundleName);
        return nullptr;
    }
    return &entry->info;
}

// False when either copy already has the remote version. With remote B and persistent A, a local B
// gives false and a local A gives true. An unknown name also gives false, after GetFileInfo has
// logged it.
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

// Reads "name,hash" lines into one of two fields of each record. It stops at the first bad line,
// but records set by earlier lines remain. If a name appears twice, the later line wins.
void AssetBundleFileInfo::ParseHashFile(std::string_view text, bool persistentFile) {
    FileInfoState& state = State();
    if (state.lastError) {
        return;
    }
    // One record a line at most: the index grows once instead of step by step.
    state.index.reserve(state.index.size() +
                        static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    const char* const kind = persistentFile ? "persistent" : "local";
    ForEachLine(text, [&](std::string_view line) {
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
    // The text is a string of its own, so the bundle can go before parsing starts; a missing asset
    // also passes through here.
    bundle->Unload(true);
    if (!text) {
        SetError(
            fmt::format("Invalid size file: the bundle has no text asset \"{}\"", kSizeFileAsset));
        return;
    }
    ForEachLine(*text, [&](std::string_view line) {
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
        if (!ParseSize(sizeText, size)) {
            SetError("Invalid size file: parse error");
            return false;
        }
        // May create a record for a name that no hash file listed. CheckoutUndownloadFiles needs
        // that, as it treats a manifest bundle without a record as an error.
        GetOrCreate(name).size = size;
        return true;
    });
}

int64_t AssetBundleFileInfo::TotalSize(const FileInfoList& files) {
    int64_t total = 0;
    for (const auto& [name, info] : files) {
        // A negative size counts as zero and so cannot lower the total.
        const int64_t size = std::max<int64_t>(info->size, 0);
        // Compares with the room left, because adding first could overflow. With 10 left, a size
        // of 20 pins the total at the maximum.
        total = size > std::numeric_limits<int64_t>::max() - total
                    ? std::numeric_limits<int64_t>::max()
                    : total + size;
    }
    return total;
}

// The first refused name ends the check, and its reason becomes the error. A null manifest passes
// here; CheckoutUndownloadFiles is the one that reports it.
bool AssetBundleFileInfo::CheckBundleNames(const engine::BundleManifest* manifest) {
    if (manifest == nullptr) {
        return true;
    }
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        if (std::string why = ReleaseFiles::CheckBundleName(name); !why.empty()) {
            SetError(std::move(why));
            return false;
        }
    }
    return true;
}

// Sets each manifest bundle's remote hash, verifies the cached files that claim to be current, and
// lists the bundles for which neither copy matches. The info pointers in the list refer to the
// state's own records.
AssetBundleFileInfo::FileInfoList AssetBundleFileInfo::CheckoutUndownloadFiles(
    const engine::BundleManifest* manifest) {
    FileInfoList result;
    if (manifest == nullptr) {
        SetError("Internal error, no bundle manifest to check out against");
        return result;
    }
    FileInfoState& state = State();
    // Marks from an earlier checkout are cleared, or bundles dropped from the manifest would still
    // be written to the hash file.
    for (Entry& entry : state.entries) {
        entry.inManifest = false;
    }
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        Entry* entry = Find(state, name);
        if (entry == nullptr) {
            // Emptied so that the caller does not start on a partial list. checkedOut is not set
            // on this path.
            result.clear();
            SetError("Internal error, res_sizecfg is not match manifest: " + name);
            return result;
        }
        entry->inManifest = true;
        AssetBundleFileInfo& info = entry->info;
        info.remote = manifest->GetAssetBundleHash(name);
        // Only files recorded as current are opened; for the others the hashes already settle the
        // answer.
        if (info.persistent.isValid() && info.persistent == info.remote) {
            // The hash file says current; the file itself must agree, or a damaged or
            // swapped copy would be opened as this version.
            const std::optional<std::string> path = PersistentPath::Resolve(name);
            const std::string why =
                path ? HeaderMismatch(*path, info.remote) : std::string("no persistent path");
            if (!why.empty()) {
                engine::Log::Warning(
                    "cached bundle {} is not version {} ({}): it counts as "
                    "not downloaded",
                    name, info.remote.ToString(), why);
                // Clearing the hash lets the test below list the bundle, unless the local copy
                // matches, and keeps it out of the next persistent hash file.
                info.persistent = {};
            }
        }
        // With no persistent copy and remote B, a local A is listed. A local B is not;
        // CheckoutUnzipFiles picks that one up.
        if (info.persistent != info.remote &&
            (!info.local.isValid() || info.local != info.remote)) {
            result.emplace_back(name, &info);
        }
    }
    state.checkedOut = true;
    return result;
}

// Lists bundles whose local copy is the remote version while the persistent one is not. It needs
// the remote hashes from a checkout, and for the same hashes it never overlaps the download list.
AssetBundleFileInfo::FileInfoList AssetBundleFileInfo::CheckoutUnzipFiles() {
    FileInfoList result;
    for (Entry& entry : State().entries) {
        AssetBundleFileInfo& info = entry.info;
        if (info.remote.isValid() && info.remote == info.local && info.persistent != info.remote) {
            result.emplace_back(entry.name, &info);
        }
    }
    return result;
}

// Returns true when the write must not go ahead. A path that does not exist is no obstacle.
bool AssetBundleFileInfo::RefuseFolderInTheWay(std::string_view relativePath,
                                               const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        return false;
    }
    FileInfoState& state = State();
    // Has to run before SetError, which fills lastError. If an older error is already held, the
    // flag is left alone because it describes that one.
    if (!state.lastError) {
        state.lastErrorRepairable = true;
    }
    state.foldersInTheWay.push_back(path);
    SetError(fmt::format("Cannot write {}: a folder stands where the file {} belongs", path,
                         relativePath));
    return true;
}

void AssetBundleFileInfo::RemoveFoldersInTheWay() {
    FileInfoState& state = State();
    for (const std::string& path : state.foldersInTheWay) {
        std::error_code ec;
        // Checked again because the folder may be gone by now, or the same path may have been
        // recorded twice.
        if (fs::is_directory(path, ec)) {
            fs::remove_all(path, ec);
            // A failed deletion is only logged, and the list is cleared all the same. lastError
            // also stays as it was.
            if (ec) {
                engine::Log::Error("Cannot delete the folder {}: {}", path, ec.message());
            }
        }
    }
    state.foldersInTheWay.clear();
}

// A failure goes through SetError, so it also stops hash and size parsing that comes later.
bool AssetBundleFileInfo::WriteBytesToPersistent(std::string_view relativePath,
                                                 std::span<const uint8_t> bytes) {
    std::string error;
    const std::optional<std::string> path = PersistentPath::Resolve(relativePath, &error);
    if (!path) {
        SetError(error);
        return false;
    }
    if (RefuseFolderInTheWay(relativePath, *path)) {
        return false;
    }
    // The write makes the missing folders itself, and its error says why one could not be.
    if (!engine::WriteFileAtomic(*path, bytes, &error)) {
        SetError(error);
        return false;
    }
    return true;
}

// Writes the "name,hash" lines that ParsePersistentHashFile reads back, in the order the records
// were made.
void AssetBundleFileInfo::WritePersistentHashFile(std::string_view relativePath) {
    std::string error;
    const std::optional<std::string> path = PersistentPath::Resolve(relativePath, &error);
    if (!path) {
        SetError(error);
        return;
    }
    if (RefuseFolderInTheWay(relativePath, *path)) {
        return;
    }
    const FileInfoState& state = State();
    std::string text;
    for (const Entry& entry : state.entries) {
        // Before a completed checkout every valid persistent hash is written. Afterwards bundles
        // missing from the manifest are left out.
        if (entry.info.persistent.isValid() && (!state.checkedOut || entry.inManifest)) {
            text.append(entry.name);
            text += ',';
            text += entry.info.persistent.ToString();
            text += '\n';
        }
    }
    if (!engine::WriteFileAtomic(*path, text, &error)) {
        SetError(error);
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
    // A missing file gives an empty result without a log entry; a path or read failure is logged.
    // Neither one sets the last error.
    if (!fs::is_regular_file(*path, ec)) {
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
    // Does not follow links: a symbolic link is neither a regular file nor a folder here, so it is
    // left in place and false is returned.
    const fs::file_status status = fs::symlink_status(*path, ec);
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
        return false;
    }
    // On failure remove_all returns the largest unsigned value, which also passes the > 0 test, so
    // ec has to be looked at before removed is returned.
    const bool removed =
        fs::is_directory(status) ? fs::remove_all(*path, ec) > 0 : fs::remove(*path, ec);
    if (ec) {
        engine::Log::Error("Cannot delete {}: {}", *path, ec.message());
        return false;
    }
    return removed;
}

// Uses the same header check as HeaderMismatch, but without its comparisons of file size and
// content hash.
bool AssetBundleFileInfo::CheckAssetBundleHeader(std::span<const uint8_t> bytes) {
    return engine::AssetBundle::CheckHeader(bytes.data(), bytes.size());
}
