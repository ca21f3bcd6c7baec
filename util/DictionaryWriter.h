#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

/// Typed writes into text-keyed dictionaries (JSON objects): adds the entry or replaces
/// its value. False, changing nothing, when dict is null or not an object.
class DictionaryWriter {
public:
    DictionaryWriter() = delete;

    static bool SetString(nlohmann::ordered_json* dict, std::string_view key, std::string value);
    static bool SetValue(nlohmann::ordered_json* dict, std::string_view key, int64_t value);
};
