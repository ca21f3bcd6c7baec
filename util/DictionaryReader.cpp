/*
 * Reads typed values out of JSON objects. Every getter goes through Find, which turns a null dict,
 * a non-object and a missing key into the same null. The scalar getters then take the value's text
 * from GetString and parse that, so the number 12 and the text "12" read alike.
 */
#include "util/DictionaryReader.h"

#include "util/UtilityPrivate.h"

using nlohmann::ordered_json;

namespace {

const ordered_json* Find(const ordered_json* dict, std::string_view key) {
    if (dict == nullptr || !dict->is_object()) {
        return nullptr;
    }
    const auto it = dict->find(key);
    // Points at the stored element itself, not at a copy.
    return it == dict->end() ? nullptr : &*it;
}

}  // namespace

bool DictionaryReader::HasKey(const ordered_json* dict, std::string_view key) {
    // A key whose value is JSON null counts as present, although GetString gives an empty text for
    // it.
    return Find(dict, key) != nullptr;
}

std::string DictionaryReader::GetString(const ordered_json* dict, std::string_view key) {
    const ordered_json* value = Find(dict, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    // The writer's number text is locale-free, and replacing bad UTF-8 keeps dump from
    // throwing on a text nested inside a list or object.
    return value->dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

int64_t DictionaryReader::GetValue(const ordered_json* dict, std::string_view key) {
    int64_t value = 0;
    return utility_private::TryParseInt64(GetString(dict, key), value) ? value : 0;
}

bool DictionaryReader::GetBool(const ordered_json* dict, std::string_view key) {
    bool value = false;
    // A JSON true is written out as "true", so it passes the same word test as a text does.
    return utility_private::TryParseBoolWord(GetString(dict, key), value) && value;
}

float DictionaryReader::GetFloat(const ordered_json* dict, std::string_view key) {
    float value = 0.0f;
    return utility_private::TryParseFloat(GetString(dict, key), value) ? value : 0.0f;
}

const ordered_json* DictionaryReader::GetDict(const ordered_json* dict, std::string_view key) {
    const ordered_json* value = Find(dict, key);
    // Tests the stored type without parsing: a text that contains JSON for an object still gives
    // null.
    return value != nullptr && value->is_object() ? value : nullptr;
}

const ordered_json* DictionaryReader::GetList(const ordered_json* dict, std::string_view key) {
    const ordered_json* value = Find(dict, key);
    return value != nullptr && value->is_array() ? value : nullptr;
}
