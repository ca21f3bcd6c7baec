/*
 * Stores texts and 64-bit integers in a JSON object, a new key going last.
 */
#include "util/DictionaryWriter.h"

#include <utility>

using nlohmann::ordered_json;

bool DictionaryWriter::SetString(ordered_json* dict, std::string_view key, std::string value) {
    // Checked first because operator[] would turn a JSON null into an object and throw on other
    // types.
    if (dict == nullptr || !dict->is_object()) {
        return false;
    }
    (*dict)[std::string(key)] = std::move(value);
    return true;
}

bool DictionaryWriter::SetValue(ordered_json* dict, std::string_view key, int64_t value) {
    if (dict == nullptr || !dict->is_object()) {
        return false;
    }
    (*dict)[std::string(key)] = value;
    return true;
}
