// Bundle files and manifests from arbitrary bytes. Each input is opened three ways: as it
// is; with its size field and CRC made to agree with it, so that the table checks, LZ4
// decompression and the loaders are reached without guessing a CRC; and as a list of assets
// for the writer, whose output must open, verify and read back exactly.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/AssetBundle.h"
#include "engine/archive/BundleManifest.h"
#include "engine/archive/BundleWriter.h"
#include "engine/log/Log.h"

using namespace engine;

namespace {

// Aborting, unlike assert, also works in builds with NDEBUG, and the fuzzer records the input as a
// crash.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Takes its own copy of the bytes, so the caller can still patch and reopen its buffer. A refused
// bundle must leave an error text.
void OpenAndReadAll(std::vector<uint8_t> bytes) {
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(std::move(bytes), "fuzz", &error);
    if (bundle == nullptr) {
        Check(!error.empty());
        return;
    }
    // The result is not checked: content that fails verification is still read below, which must
    // not fault either.
    bundle->VerifyContent(&error);
    for (const BundleAssetInfo& info : bundle->assets()) {
        // Compares addresses, so the lookup must return this very table entry; two entries sharing
        // a name would fail here for one of them.
        Check(bundle->FindAsset(info.name) == &info);
        const auto data = bundle->ReadAssetBytes(info.name, &error);
        // A failed read is accepted, but one that succeeds must have the size the table states.
        Check(!data || data->size() == info.size);
        const auto asset = bundle->LoadAsset(info.name, info.type);
        // While the first result is held, a second load must give the same object, not another
        // copy.
        Check(asset == nullptr || bundle->LoadAsset(info.name, info.type) == asset);
    }
    bundle->Unload(true);
}

void Manifest(std::string_view text) {
    std::string error;
    const auto manifest = BundleManifest::Parse(text, "fuzz", &error);
    if (manifest == nullptr) {
        Check(!error.empty());
        return;
    }
    // The JSON is compared with its own second round, not with the input, which may be spaced or
    // ordered differently.
    const std::string json =
        BundleManifest::ToJson(manifest->entries(), manifest->GetAllAssetBundlesWithVariant());
    const auto again = BundleManifest::Parse(json, "fuzz", &error);
    Check(again != nullptr);
    Check(BundleManifest::ToJson(again->entries(), again->GetAllAssetBundlesWithVariant()) == json);
    for (const std::string& name : manifest->GetAllAssetBundles()) {
        for (const std::string& dep : manifest->GetAllDependencies(name)) {
            Check(dep != name);
        }
    }
}

// Records of [type][name length, high bit: compress][data length], name, data.
void WriteAndReadBack(const uint8_t* data, size_t size) {
    static constexpr AssetType kTypes[] = {
        AssetType::Text,     AssetType::Binary,    AssetType::Template,
        AssetType::Manifest, AssetType::Scene,     AssetType::Mesh,
        AssetType::Texture,  AssetType::AudioClip, AssetType::Material};
    BundleWriter writer;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> added;
    size_t pos = 0;
    // The subtraction cannot wrap, because pos moves past a record's body only after the check
    // below has found it inside the input.
    while (size - pos >= 3) {
        // Nine types, so a byte of 10 gives index 1, Binary.
        const AssetType type = kTypes[data[pos] % std::size(kTypes)];
        const bool compress = (data[pos + 1] & 0x80) != 0;
        // A byte of 0x83 asks for compression and a name of 3 bytes.
        const size_t nameLength = data[pos + 1] & 0x7f;
        const size_t dataLength = data[pos + 2];
        pos += 3;
        // A cut-off last record ends the list; the two lengths add up to at most 127 + 255 = 382.
        if (size - pos < nameLength + dataLength) {
            break;
        }
        const std::string name(reinterpret_cast<const char*>(data + pos), nameLength);
        const std::vector<uint8_t> bytes(data + pos + nameLength,
                                         data + pos + nameLength + dataLength);
        pos += nameLength + dataLength;
        // Entries the writer refuses are not recorded, so the count and contents below cover just
        // the accepted ones.
        if (writer.Add(name, type, bytes, compress)) {
            added.emplace_back(name, bytes);
        }
    }
    std::string error;
    auto bundle =
        AssetBundle::LoadFromMemory(writer.Finish(), "written", writer.ContentHash(), &error);
    Check(bundle != nullptr);
    Check(bundle->assets().size() == added.size());
    for (const auto& [name, bytes] : added) {
        Check(bundle->ReadAssetBytes(name) == bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_quiet = (Log::SetConsoleEnabled(false), true);
    (void)s_quiet;

    std::vector<uint8_t> bytes(data, data + size);
    OpenAndReadAll(bytes);
    if (size >= BundleFormat::kHeaderSize) {
        BundleFormat::WriteU64(bytes.data() + BundleFormat::kFileSizeOffset, size);
        // Computed after the size is written, so that the CRC agrees with the patched header.
        BundleFormat::WriteU32(bytes.data() + BundleFormat::kCrcOffset,
                               BundleFormat::ComputeCrc(bytes.data(), size));
        OpenAndReadAll(std::move(bytes));
    }
    Manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    WriteAndReadBack(data, size);
    return 0;
}
