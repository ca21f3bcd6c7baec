#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

/// Typed reads from the text-keyed dictionaries (JSON objects) the JSON reader produces.
/// Never fails: a null dict, a dict that is not an object or a missing key give the
/// empty value. Returned pointers point into dict and live as long as it does.
class DictionaryReader {
public:
    DictionaryReader() = delete;

    static bool HasKey(const nlohmann::ordered_json* dict, std::string_view key);
    /// A text as it is; any other value in its JSON text form (12, 12.5, true, [1,2]);
    /// empty for a missing key or a JSON null.
    static std::string GetString(const nlohmann::ordered_json* dict, std::string_view key);
    /// GetString read as a 64-bit integer, else 0: the number 12 gives 12, 12.5 gives 0.
    static int64_t GetValue(const nlohmann::ordered_json* dict, std::string_view key);
    /// GetString is "true" in any letter case; "1" is false.
    static bool GetBool(const nlohmann::ordered_json* dict, std::string_view key);
    /// GetString read as a float, else 0.
    static float GetFloat(const nlohmann::ordered_json* dict, std::string_view key);
    /// The value when it is an object, else null.
    static const nlohmann::ordered_json* GetDict(const nlohmann::ordered_json* dict,
                                                 std::string_view key);
    /// The value when it is an array, else null.
    static const nlohmann::ordered_json* GetList(const nlohmann::ordered_json* dict,
                                                 std::string_view key);
};
