/*
 * Holds one JSON document with four object members and answers lookups and edits on it.
 * Deserialize or CreateEmpty fills the shared Document; the getters, adders and removers then
 * reach their member through Member, which gives null when it is absent. On null, getters return 0
 * or empty text and edits do nothing, so no call needs a check first. Serialize writes out
 * whatever the document holds at that moment.
 */
#include "startup/release/StartupManifest.h"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "engine/core/AsciiText.h"
#include "engine/core/StateStore.h"

namespace {

using Json = StartupManifest::Json;

struct Document {
    std::optional<Json> root;
    // Which members were found; the member objects themselves live in root.
    bool maintenance = false;
    bool upgrade = false;
    bool resource = false;
    bool define = false;
};

// The client's own document: each client fetches its manifest for itself.
Document& Doc() {
    return engine::StateStore::Current().Get<Document>();
}

// Needs both the found flag and an actual object under the key. The pointer leads into the stored
// root, so it must not be kept across Clear, Deserialize or CreateEmpty, which replace that root.
Json* Member(bool present, const char* key) {
    Document& d = Doc();
    if (!present || !d.root) {
        return nullptr;
    }
    auto it = d.root->find(key);
    return it != d.root->end() && it->is_object() ? &*it : nullptr;
}

Json* Maintenance() {
    return Member(Doc().maintenance, StartupManifest::KeyMaintenance);
}
Json* Upgrade() {
    return Member(Doc().upgrade, StartupManifest::KeyUpgrade);
}
Json* Resource() {
    return Member(Doc().resource, StartupManifest::KeyResource);
}
Json* Define() {
    return Member(Doc().define, StartupManifest::KeyDefine);
}

// Resource and define entries share this key form. Getters, adders and removers must all build it
// here, or an entry written by one would not be found by another.
std::string Key(std::string_view platform, int version) {
    return fmt::format("{}{}{}", platform, StartupManifest::KeySep, version);
}

const Json* Find(const Json* map, std::string_view key) {
    if (map == nullptr) {
        return nullptr;
    }
    auto it = map->find(key);
    return it == map->end() ? nullptr : &*it;
}

// The integer a value's text form spells, or 0. Numbers print as the JSON writer would,
// so 101.5 stays a fraction and reads as 0, and the string "102" reads as 102.
int64_t ReadInt(const Json* value) {
    if (value == nullptr) {
        return 0;
    }
    std::string text;
    if (value->is_string()) {
        text = value->get<std::string>();
    } else if (value->is_number()) {
        text = value->dump();
    } else {
        return 0;
    }
    // The platform parser allows surrounding white space and a leading sign.
    std::string_view digits = engine::AsciiText::Trim(text, " \t\r\n");
    if (digits.empty()) {
        return 0;
    }
    // std::from_chars accepts a minus but no plus, so the plus is removed by hand. The second sign
    // test stops "+-5" from reading as -5.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            return 0;
        }
    }
    int64_t result = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // Trailing characters and values beyond 64 bits also give 0, so callers cannot tell an
    // unreadable value from a missing one or a real 0.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
        return 0;
    }
    return result;
}

// Out-of-range values saturate rather than wrap: a negative time must not become a
// maintenance window until 2106, nor a huge minimum version wrap to a small one.
uint32_t ToU32(int64_t v) {
    if (v < 0) {
        return 0;
    }
    return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(v);
}

// Saturates at both ends: 3000000000 becomes 2147483647 instead of turning negative.
int ToI32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    if (v > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int>(v);
}

std::string ReadText(const Json* value) {
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::vector<std::string> Keys(const Json* map) {
    std::vector<std::string> keys;
    if (map != nullptr) {
        for (auto it = map->begin(); it != map->end(); ++it) {
            keys.push_back(it.key());
        }
    }
    return keys;
}

}  // namespace

bool StartupManifest::Deserialize(std::string_view text) {
    // Clearing first means a refused text leaves no document behind from an earlier call.
    Clear();
    // The JSON reader takes a zero byte for the end of the text, which would let anything
    // after one through; no JSON text holds one.
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    // The false argument turns parse exceptions off; bad text comes back as a discarded value
    // instead.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return false;
    }
    Document& d = Doc();
    // The root is stored before its members are checked. If one is missing the result is false,
    // yet IsValid reports true and the members found before it stay readable. Checking stops
    // there, so later members count as absent even when the text has them.
    d.root = std::move(root);
    auto has = [&](const char* key) {
        auto it = d.root->find(key);
        return it != d.root->end() && it->is_object();
    };
    if (!(d.maintenance = has(KeyMaintenance))) {
        return false;
    }
    if (!(d.upgrade = has(KeyUpgrade))) {
        return false;
    }
    if (!(d.resource = has(KeyResource))) {
        return false;
    }
    return d.define = has(KeyDefine);
}

bool StartupManifest::IsValid() {
    return Doc().root.has_value();
}

void StartupManifest::Clear() {
    Doc() = Document{};
}

uint32_t StartupManifest::GetMaintenance(int version, bool fallbackDefault) {
    uint32_t value = ToU32(ReadInt(Find(Maintenance(), std::to_string(version))));
    // An entry of 0 counts as no entry, so it cannot exempt one version from the "0" default. With
    // entries "0": 500 and "7": 0, version 7 gets 500.
    if (value == 0 && fallbackDefault && version > 0) {
        value = ToU32(ReadInt(Find(Maintenance(), "0")));
    }
    return value;
}

// Returns 0 alike for an unknown platform, an entry that is not an object and an unreadable
// number.
int StartupManifest::GetUpgradeMinVersion(std::string_view platform) {
    const Json* entry = Find(Upgrade(), platform);
    if (entry == nullptr || !entry->is_object()) {
        return 0;
    }
    return ToI32(ReadInt(Find(entry, KeyMinVer)));
}

std::string StartupManifest::GetUpgradeUrl(std::string_view platform) {
    const Json* entry = Find(Upgrade(), platform);
    if (entry == nullptr || !entry->is_object()) {
        return {};
    }
    return ReadText(Find(entry, KeyUrl));
}

// With fallback, a result of 0 moves the search on: platform with version 7, then platform with
// version 0, then KeyAll with version 0. The last step passes false, which ends the recursion.
int StartupManifest::GetResourceVersion(std::string_view platform, int gameVersion,
                                        bool fallbackDefault) {
    const int value = ToI32(ReadInt(Find(Resource(), Key(platform, gameVersion))));
    if (value != 0 || !fallbackDefault) {
        return value;
    }
    return gameVersion > 0 ? GetResourceVersion(platform, 0, true)
                           : GetResourceVersion(KeyAll, 0, false);
}

// Follows the same steps as GetResourceVersion, with empty text as the miss. A define stored as ""
// is therefore passed over in favour of a more general one.
std::string StartupManifest::GetDefine(std::string_view platform, int gameVersion,
                                       bool fallbackDefault) {
    std::string value = ReadText(Find(Define(), Key(platform, gameVersion)));
    if (!value.empty() || !fallbackDefault) {
        return value;
    }
    return gameVersion > 0 ? GetDefine(platform, 0, true) : GetDefine(KeyAll, 0, false);
}

// The list is a copy of the keys, so entries may be added or removed while walking it.
std::vector<std::string> StartupManifest::GetMaintenanceEnumerator() {
    return Keys(Maintenance());
}
std::vector<std::string> StartupManifest::GetUpgradeEnumerator() {
    return Keys(Upgrade());
}
std::vector<std::string> StartupManifest::GetResourceEnumerator() {
    return Keys(Resource());
}
std::vector<std::string> StartupManifest::GetDefineEnumerator() {
    return Keys(Define());
}

void StartupManifest::CreateEmpty() {
    Document& d = Doc();
    d.root = Json::object();
    for (const char* key : {KeyMaintenance, KeyUpgrade, KeyResource, KeyDefine}) {
        (*d.root)[key] = Json::object();
    }
    // The flags must be set before the two adds below, because Member gives null for an unflagged
    // member and the adds would be lost. Those entries are the ones the fallback lookups end on.
    d.maintenance = d.upgrade = d.resource = d.define = true;
    AddResource(KeyAll, 0, 0);
    AddDefine(KeyAll, 0, "");
}

std::string StartupManifest::Serialize() {
    const Document& d = Doc();
    return d.root ? d.root->dump(2) : std::string();
}

// Replaces the time already stored for this version, if there is one.
void StartupManifest::AddMaintenance(int version, int64_t timestamp) {
    if (Json* map = Maintenance()) {
        (*map)[std::to_string(version)] = timestamp;
    }
}

void StartupManifest::RemoveMaintenance(int version) {
    if (Json* map = Maintenance()) {
        map->erase(std::to_string(version));
    }
}

void StartupManifest::AddUpgrade(std::string_view platform, int minVersion, std::string_view url) {
    Json* map = Upgrade();
    if (map == nullptr) {
        return;
    }
    // Indexing creates a null entry for a new platform, which the next test turns into an object.
    // An existing object is kept, so its fields other than the two set below survive.
    Json& entry = (*map)[std::string(platform)];
    if (!entry.is_object()) {
        entry = Json::object();
    }
    entry[KeyMinVer] = minVersion;
    entry[KeyUrl] = std::string(url);
}

void StartupManifest::RemoveUpgrade(std::string_view platform) {
    if (Json* map = Upgrade()) {
        map->erase(std::string(platform));
    }
}

// Stores the full 64-bit number, but GetResourceVersion reads it back clamped to 32 bits.
void StartupManifest::AddResource(std::string_view platform, int gameVersion, int64_t resVersion) {
    if (Json* map = Resource()) {
        (*map)[Key(platform, gameVersion)] = resVersion;
    }
}

// Erases just this exact key; a lookup with fallback may still find a version through the more
// general entries.
void StartupManifest::RemoveResource(std::string_view platform, int gameVersion) {
    if (Json* map = Resource()) {
        map->erase(Key(platform, gameVersion));
    }
}

void StartupManifest::AddDefine(std::string_view platform, int gameVersion,
                                std::string_view define) {
    if (Json* map = Define()) {
        (*map)[Key(platform, gameVersion)] = std::string(define);
    }
}

// Removing a key that is not there changes nothing.
void StartupManifest::RemoveDefine(std::string_view platform, int gameVersion) {
    if (Json* map = Define()) {
        map->erase(Key(platform, gameVersion));
    }
}
