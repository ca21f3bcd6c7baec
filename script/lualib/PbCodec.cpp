/*
 * Moves data between Lua tables and protobuf messages through reflection, so the message types
 * need not be known at compile time. Encode walks a Lua table with an Encoder: FillMessage finds
 * the field for each key, and FillField treats the value as a map, an array or a single value,
 * coming back to FillMessage for nested tables. PushMessage and PushValue call each other in the
 * same way to build a table from a message. Encoding reports a problem by returning false with a
 * text, while decoding may raise a Lua error. Integers too large for a double travel as decimal
 * strings in both directions.
 */
#include "script/lualib/PbCodec.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/stubs/common.h>

namespace pb = google::protobuf;
using FieldDesc = pb::FieldDescriptor;

namespace {

// Integers beyond this magnitude are not all exact in a double.
constexpr int64_t kMaxExactInteger = int64_t{1} << 53;

// fmt writes "-nan" when the sign bit is set; this gives one text for both.
std::string NumberText(double number) {
    return std::isnan(number) ? std::string("nan") : fmt::format("{}", number);
}

// Two encoding rules depend on this: proto3 enum fields take unlisted numbers, and proto3 string
// fields must hold valid UTF-8.
bool IsProto3(const FieldDesc* field) {
    return field->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3;
}

// --- Lua table -> message -------------------------------------------------------------
//
// Only raw reads and stack traffic on the Lua side, so no Lua error can cross the C++ frames
// here. The path of a bad value is collected while returning, innermost segment first.

class Encoder {
public:
    // One Encoder serves one Encode call, since the problem and the path are never cleared. Both
    // pointers are borrowed.
    Encoder(lua_State* L, pb::MessageFactory* factory) : m_L(L), m_factory(factory) {}

    // Copies the table at `index` into the message. Like the other Fill methods it needs an
    // absolute index, because it pushes values while still using it. On success the stack is back
    // at its old height; on failure the current key and value may stay there.
    bool FillMessage(int index, pb::Message* message, int depth);
    std::string ErrorText() const;

private:
    bool FillField(int index, pb::Message* message, const FieldDesc* field, int depth);
    bool FillRepeated(int index, pb::Message* message, const FieldDesc* field, int depth);
    bool FillMap(int index, pb::Message* message, const FieldDesc* field, int depth);
    // `add` appends to a repeated field; otherwise the singular field is set. Reflection treats
    // the wrong call for a field as a fatal error, so FillRepeated passes true, and FillField and
    // FillMap pass false.
    bool FillValue(int index, pb::Message* message, const FieldDesc* field, bool add, int depth);
    bool FillEnum(int index, pb::Message* message, const FieldDesc* field, bool add);
    bool ReadSigned(int index, const FieldDesc* field, int64_t low, int64_t high, int64_t* out);
    bool ReadUnsigned(int index, const FieldDesc* field, uint64_t high, uint64_t* out);
    // Returns false so that callers can write `return Fail(...)`. The first failure ends the whole
    // walk; the outer levels then add path segments, and FillMap a prefix for a bad key.
    bool Fail(std::string problem) {
        m_problem = std::move(problem);
        return false;
    }
    std::string ValueText(int index) const;
    const char* TypeName(int index) const { return lua_typename(m_L, lua_type(m_L, index)); }

    lua_State* m_L;
    pb::MessageFactory* m_factory;
    std::string m_problem;
    std::vector<std::string> m_where;
};

std::string Encoder::ErrorText() const {
    if (m_where.empty()) {
        return m_problem;
    }
    std::string path;
    // Read backwards to start at the outermost segment. With "x", "[2]" and "items" collected in
    // that order, the path is "items[2].x": an index joins without a dot. Segments are field names
    // or bracketed text, so front() has a character to look at.
    for (auto it = m_where.rbegin(); it != m_where.rend(); ++it) {
        if (!path.empty() && it->front() != '[') {
            path += '.';
        }
        path += *it;
    }
    return fmt::format("field '{}': {}", path, m_problem);
}

// For error messages only; never converts the Lua value in place.
std::string Encoder::ValueText(int index) const {
    switch (lua_type(m_L, index)) {
        case LUA_TNUMBER:
            return NumberText(lua_tonumber(m_L, index));
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(m_L, index, &length);
            return std::string(text, std::min<size_t>(length, 40));
        }
        case LUA_TBOOLEAN:
            return lua_toboolean(m_L, index) ? "true" : "false";
        default:
            return TypeName(index);
    }
}

bool Encoder::FillMessage(int index, pb::Message* message, int depth) {
    // The outermost message has depth 0, so kMaxDepth levels below it are accepted. The limit
    // bounds the recursion here, and it also stops a table that contains itself.
    if (depth > PbCodec::kMaxDepth) {
        return Fail(fmt::format("messages nested more than {} deep", PbCodec::kMaxDepth));
    }
    const pb::Descriptor* type = message->GetDescriptor();
    // Table order is arbitrary, so two members of one oneof are refused rather than one
    // winning at random.
    std::vector<const FieldDesc*> oneofMember(static_cast<size_t>(type->oneof_decl_count()));
    lua_pushnil(m_L);
    // lua_next pops a key and pushes the next key with its value, ignoring metamethods. There must
    // be a table at `index`: FillValue checks that for nested messages, and the caller of Encode
    // has to ensure it for the outermost one.
    while (lua_next(m_L, index)) {
        const int value = lua_gettop(m_L);
        // Tested by type, because lua_isstring also accepts numbers, and lua_tolstring would
        // change a numeric key in place and confuse lua_next.
        if (lua_type(m_L, value - 1) != LUA_TSTRING) {
            return Fail(fmt::format("key {} in a table for {}: keys must be field names",
                                    ValueText(value - 1), type->full_name()));
        }
        size_t length = 0;
        const char* name = lua_tolstring(m_L, value - 1, &length);
        const FieldDesc* field = type->FindFieldByName(std::string(name, length));
        if (!field) {
            return Fail(fmt::format("unknown field '{}' in {}", std::string_view(name, length),
                                    type->full_name()));
        }
        // Null for a proto3 `optional` field, whose oneof exists only in the descriptor. The slot
        // remembers the member seen first, so the error can name both fields.
        if (const pb::OneofDescriptor* oneof = field->real_containing_oneof()) {
            const FieldDesc*& member = oneofMember[static_cast<size_t>(oneof->index())];
            if (member) {
                return Fail(fmt::format("fields '{}' and '{}' of oneof '{}' are both set",
                                        member->name(), field->name(), oneof->name()));
            }
            member = field;
        }
        if (!FillField(value, message, field, depth)) {
            // Added on the way back, after any inner segments. The failures above name the message
            // type in their own text instead.
            m_where.push_back(field->name());
            return false;
        }
        // Drops the value and keeps the key, which lua_next needs to find the next pair.
        lua_pop(m_L, 1);
    }
    return true;
}

bool Encoder::FillField(int index, pb::Message* message, const FieldDesc* field, int depth) {
    // Tested first because a map field is also a repeated field, one of entry messages.
    if (field->is_map()) {
        return FillMap(index, message, field, depth);
    }
    if (field->is_repeated()) {
        return FillRepeated(index, message, field, depth);
    }
    return FillValue(index, message, field, false, depth);
}

bool Encoder::FillRepeated(int index, pb::Message* message, const FieldDesc* field, int depth) {
    if (lua_type(m_L, index) != LUA_TTABLE) {
        return Fail(fmt::format("table expected for a repeated field, got {}", TypeName(index)));
    }
    // The length of a table with holes may be any of its borders, so it is verified by counting.
    // Keys are distinct, so `length` whole keys from 1 to length leave no position empty. {1, nil,
    // 3} fails either way: with length 3 the count is 2, and with length 1 the key 3 is out of
    // range.
    const size_t length = lua_objlen(m_L, index);
    size_t count = 0;
    lua_pushnil(m_L);
    while (lua_next(m_L, index)) {
        const int key = lua_gettop(m_L) - 1;
        // A key that is not a number becomes 0, which the range test refuses.
        const double position = lua_type(m_L, key) == LUA_TNUMBER ? lua_tonumber(m_L, key) : 0;
        if (!(position >= 1 && position <= static_cast<double>(length) &&
              position == std::floor(position))) {
            return Fail(
                fmt::format("array expected for a repeated field, got key {}", ValueText(key)));
        }
        ++count;
        lua_pop(m_L, 1);
    }
    if (count != length) {
        return Fail("array expected for a repeated field, got one with holes");
    }
    // A second pass by position, since lua_next promises no order and the elements must be
    // appended in theirs. An empty table passes both loops and adds nothing.
    for (size_t i = 1; i <= length; ++i) {
        lua_rawgeti(m_L, index, static_cast<int>(i));
        if (!FillValue(lua_gettop(m_L), message, field, true, depth)) {
            m_where.push_back(fmt::format("[{}]", i));
            return false;
        }
        lua_pop(m_L, 1);
    }
    return true;
}

// The order protobuf's deterministic output uses, so peers produce the same bytes.
bool MapKeyLess(const pb::Message& a, const pb::Message& b, const FieldDesc* key) {
    // Each entry carries its key as an ordinary singular field. Map keys are integers, booleans or
    // strings, so the default case is a string, compared byte by byte. Numbers compare by value,
    // so -1 comes before 2, and false comes before true.
    const pb::Reflection* ra = a.GetReflection();
    const pb::Reflection* rb = b.GetReflection();
    switch (key->cpp_type()) {
        case FieldDesc::CPPTYPE_INT32:
            return ra->GetInt32(a, key) < rb->GetInt32(b, key);
        case FieldDesc::CPPTYPE_INT64:
            return ra->GetInt64(a, key) < rb->GetInt64(b, key);
        case FieldDesc::CPPTYPE_UINT32:
            return ra->GetUInt32(a, key) < rb->GetUInt32(b, key);
        case FieldDesc::CPPTYPE_UINT64:
            return ra->GetUInt64(a, key) < rb->GetUInt64(b, key);
        case FieldDesc::CPPTYPE_BOOL:
            return ra->GetBool(a, key) < rb->GetBool(b, key);
        default:
            return ra->GetString(a, key) < rb->GetString(b, key);
    }
}

std::string MapKeyText(const pb::Message& entry, const FieldDesc* key) {
    const pb::Reflection* r = entry.GetReflection();
    switch (key->cpp_type()) {
        case FieldDesc::CPPTYPE_INT32:
            return fmt::format("{}", r->GetInt32(entry, key));
        case FieldDesc::CPPTYPE_INT64:
            return fmt::format("{}", r->GetInt64(entry, key));
        case FieldDesc::CPPTYPE_UINT32:
            return fmt::format("{}", r->GetUInt32(entry, key));
        case FieldDesc::CPPTYPE_UINT64:
            return fmt::format("{}", r->GetUInt64(entry, key));
        case FieldDesc::CPPTYPE_BOOL:
            return r->GetBool(entry, key) ? "true" : "false";
        default:
            return fmt::format("'{}'", r->GetString(entry, key));
    }
}

bool Encoder::FillMap(int index, pb::Message* message, const FieldDesc* field, int depth) {
    if (lua_type(m_L, index) != LUA_TTABLE) {
        return Fail(fmt::format("table expected for a map field, got {}", TypeName(index)));
    }
    const pb::Descriptor* entryType = field->message_type();
    const FieldDesc* keyField = entryType->map_key();
    const FieldDesc* valueField = entryType->map_value();
    // The prototype belongs to the factory, while New gives an entry that belongs to the caller.
    // Entries stay in unique_ptrs until the whole map has been checked, so an early return frees
    // them and adds no part of this map to the message.
    const pb::Message* prototype = m_factory->GetPrototype(entryType);
    std::vector<std::unique_ptr<pb::Message>> entries;
    lua_pushnil(m_L);
    while (lua_next(m_L, index)) {
        const int value = lua_gettop(m_L);
        std::unique_ptr<pb::Message> entry(prototype->New());
        // A key follows the same conversion rules as a value, so a 64-bit key may be a number or a
        // decimal string.
        if (!FillValue(value - 1, entry.get(), keyField, false, depth)) {
            // The path ends in the same key whether the key or its value was wrong; the prefix
            // tells the two apart.
            m_problem = "bad key: " + m_problem;
            m_where.push_back(fmt::format("[{}]", ValueText(value - 1)));
            return false;
        }
        // One level more for the entry, itself a message. FillValue adds another for a message
        // value, which is thus filled at depth + 2.
        if (!FillValue(value, entry.get(), valueField, false, depth + 1)) {
            m_where.push_back(fmt::format("[{}]", ValueText(value - 1)));
            return false;
        }
        entries.push_back(std::move(entry));
        lua_pop(m_L, 1);
    }
    std::sort(entries.begin(), entries.end(),
              [&](const auto& a, const auto& b) { return MapKeyLess(*a, *b, keyField); });
    for (size_t i = 1; i < entries.size(); ++i) {
        // Sorting makes equal keys neighbours, and in ascending order "not less" means equal.
        // Different Lua keys can meet here: for an int64 key, 5, "5" and "05" become the same 5.
        if (!MapKeyLess(*entries[i - 1], *entries[i], keyField)) {
            return Fail(
                fmt::format("key {} appears twice in a map", MapKeyText(*entries[i], keyField)));
        }
    }
    const pb::Reflection* reflection = message->GetReflection();
    for (auto& entry : entries) {
        // release gives up ownership, and the message takes it over.
        reflection->AddAllocatedMessage(message, field, entry.release());
    }
    return true;
}

// Reads a whole number into *out, which is written only on success. Strings are accepted just for
// 64-bit fields, because a double cannot hold every integer beyond 2^53. PushInt64 produces such
// strings, so decoded values can be encoded again.
bool Encoder::ReadSigned(int index, const FieldDesc* field, int64_t low, int64_t high,
                         int64_t* out) {
    const bool wide = field->cpp_type() == FieldDesc::CPPTYPE_INT64;
    int64_t value = 0;
    if (lua_type(m_L, index) == LUA_TNUMBER) {
        const double number = lua_tonumber(m_L, index);
        if (!std::isfinite(number) || number != std::trunc(number)) {
            return Fail(fmt::format("integer expected for {}, got {}", field->type_name(),
                                    NumberText(number)));
        }
        // The bounds are -2^63 and 2^63, both exact as doubles. The upper test is >= because
        // INT64_MAX would itself round up to 2^63. This must come before the cast, which is
        // undefined for a value out of range.
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            return Fail(
                fmt::format("{} is out of range for {}", NumberText(number), field->type_name()));
        }
        value = static_cast<int64_t>(number);
    } else if (wide && lua_type(m_L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(m_L, index, &length);
        // from_chars takes a minus sign but no plus sign or spaces, and needs no terminator. For
        // "12x" it stops at "x", short of the end; an empty string gives invalid_argument.
        const auto [end, status] = std::from_chars(text, text + length, value);
        // On overflow from_chars still consumes all the digits, so "99999999999999999999" is
        // reported as out of range, but the same text with an "x" after it as not a decimal
        // integer.
        const bool outOfRange = status == std::errc::result_out_of_range;
        if (end != text + length || (status != std::errc() && !outOfRange)) {
            return Fail(fmt::format("decimal integer expected for {}, got '{}'", field->type_name(),
                                    ValueText(index)));
        }
        if (outOfRange) {
            return Fail(
                fmt::format("{} is out of range for {}", ValueText(index), field->type_name()));
        }
    } else {
        return Fail(fmt::format("{} expected for {}, got {}",
                                wide ? "integer or decimal string" : "integer", field->type_name(),
                                TypeName(index)));
    }
    // Applies the field's own limits: 3000000000 passes the 64-bit test above but exceeds
    // INT32_MAX. With the full 64-bit limits this cannot fail.
    if (value < low || value > high) {
        return Fail(fmt::format("{} is out of range for {}", value, field->type_name()));
    }
    *out = value;
    return true;
}

bool Encoder::ReadUnsigned(int index, const FieldDesc* field, uint64_t high, uint64_t* out) {
    const bool wide = field->cpp_type() == FieldDesc::CPPTYPE_UINT64;
    uint64_t value = 0;
    if (lua_type(m_L, index) == LUA_TNUMBER) {
        const double number = lua_tonumber(m_L, index);
        if (!std::isfinite(number) || number != std::trunc(number)) {
            return Fail(fmt::format("integer expected for {}, got {}", field->type_name(),
                                    NumberText(number)));
        }
        // The upper bound is 2^64, exact as a double; UINT64_MAX is not, so the test is >= here as
        // well. `high` later lowers the limit for 32-bit fields.
        if (number < 0 || number >= 18446744073709551616.0) {
            return Fail(
                fmt::format("{} is out of range for {}", NumberText(number), field->type_name()));
        }
        value = static_cast<uint64_t>(number);
    } else if (wide && lua_type(m_L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(m_L, index, &length);
        // The sign is read here: from_chars takes none for unsigned types.
        const bool negative = length > 0 && text[0] == '-';
        // With one sign skipped, "-" leaves no digits and "--5" leaves "-5", and from_chars
        // refuses both.
        const char* digits = negative ? text + 1 : text;
        const auto [end, status] = std::from_chars(digits, text + length, value);
        const bool outOfRange = status == std::errc::result_out_of_range;
        if (end != text + length || (status != std::errc() && !outOfRange)) {
            return Fail(fmt::format("decimal integer expected for {}, got '{}'", field->type_name(),
                                    ValueText(index)));
        }
        // "-0" counts as 0. "-5" is well formed but below the range, so it gets the range error
        // and not the format error.
        if (outOfRange || (negative && value != 0)) {
            return Fail(
                fmt::format("{} is out of range for {}", ValueText(index), field->type_name()));
        }
    } else {
        return Fail(fmt::format("{} expected for {}, got {}",
                                wide ? "integer or decimal string" : "integer", field->type_name(),
                                TypeName(index)));
    }
    if (value > high) {
        return Fail(fmt::format("{} is out of range for {}", value, field->type_name()));
    }
    *out = value;
    return true;
}

// A string is taken as a value's exact name, so "1" is refused. A number goes through ReadSigned,
// which checks that it is whole and fits in 32 bits.
bool Encoder::FillEnum(int index, pb::Message* message, const FieldDesc* field, bool add) {
    const pb::EnumDescriptor* type = field->enum_type();
    int number = 0;
    if (lua_type(m_L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* name = lua_tolstring(m_L, index, &length);
        const pb::EnumValueDescriptor* value = type->FindValueByName(std::string(name, length));
        if (!value) {
            return Fail(
                fmt::format("'{}' is not a value of enum {}", ValueText(index), type->full_name()));
        }
        number = value->number();
    } else if (lua_type(m_L, index) == LUA_TNUMBER) {
        int64_t value = 0;
        if (!ReadSigned(index, field, INT32_MIN, INT32_MAX, &value)) {
            return false;
        }
        number = static_cast<int>(value);
        // Closed enums would keep an unlisted number aside as an unknown field.
        if (!IsProto3(field) && !type->FindValueByNumber(number)) {
            return Fail(fmt::format("{} is not a value of enum {}", number, type->full_name()));
        }
    } else {
        return Fail(fmt::format("enum name or number expected, got {}", TypeName(index)));
    }
    const pb::Reflection* r = message->GetReflection();
    // These calls take a plain number, so a proto3 field can keep one that the enum does not list;
    // PushEnum later gives it back as a number.
    add ? r->AddEnumValue(message, field, number) : r->SetEnumValue(message, field, number);
    return true;
}

bool Encoder::FillValue(int index, pb::Message* message, const FieldDesc* field, bool add,
                        int depth) {
    const pb::Reflection* r = message->GetReflection();
    // The cases below compare the exact Lua type, so nothing is coerced: a number is refused for a
    // string field, and the string "1.5" for a double.
    const int luaType = lua_type(m_L, index);
    switch (field->cpp_type()) {
        case FieldDesc::CPPTYPE_INT32: {
            int64_t value = 0;
            if (!ReadSigned(index, field, INT32_MIN, INT32_MAX, &value)) {
                return false;
            }
            // Loses nothing, as ReadSigned has already held the value within 32 bits.
            const auto narrow = static_cast<int32_t>(value);
            add ? r->AddInt32(message, field, narrow) : r->SetInt32(message, field, narrow);
            return true;
        }
        case FieldDesc::CPPTYPE_INT64: {
            int64_t value = 0;
            if (!ReadSigned(index, field, INT64_MIN, INT64_MAX, &value)) {
                return false;
            }
            add ? r->AddInt64(message, field, value) : r->SetInt64(message, field, value);
            return true;
        }
        case FieldDesc::CPPTYPE_UINT32: {
            uint64_t value = 0;
            if (!ReadUnsigned(index, field, UINT32_MAX, &value)) {
                return false;
            }
            const auto narrow = static_cast<uint32_t>(value);
            add ? r->AddUInt32(message, field, narrow) : r->SetUInt32(message, field, narrow);
            return true;
        }
        case FieldDesc::CPPTYPE_UINT64: {
            uint64_t value = 0;
            if (!ReadUnsigned(index, field, UINT64_MAX, &value)) {
                return false;
            }
            add ? r->AddUInt64(message, field, value) : r->SetUInt64(message, field, value);
            return true;
        }
        case FieldDesc::CPPTYPE_DOUBLE: {
            if (luaType != LUA_TNUMBER) {
                return Fail(fmt::format("number expected, got {}", TypeName(index)));
            }
            const double value = lua_tonumber(m_L, index);
            add ? r->AddDouble(message, field, value) : r->SetDouble(message, field, value);
            return true;
        }
        case FieldDesc::CPPTYPE_FLOAT: {
            if (luaType != LUA_TNUMBER) {
                return Fail(fmt::format("number expected, got {}", TypeName(index)));
            }
            const double value = lua_tonumber(m_L, index);
            // Narrowing a finite double beyond the float range is undefined.
            if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
                return Fail(fmt::format("{} is out of range for float", value));
            }
            // Infinity and NaN are let through, since a float can represent them.
            const auto narrow = static_cast<float>(value);
            add ? r->AddFloat(message, field, narrow) : r->SetFloat(message, field, narrow);
            return true;
        }
        case FieldDesc::CPPTYPE_BOOL: {
            if (luaType != LUA_TBOOLEAN) {
                return Fail(fmt::format("boolean expected, got {}", TypeName(index)));
            }
            const bool value = lua_toboolean(m_L, index) != 0;
            add ? r->AddBool(message, field, value) : r->SetBool(message, field, value);
            return true;
        }
        case FieldDesc::CPPTYPE_ENUM:
            return FillEnum(index, message, field, add);
        case FieldDesc::CPPTYPE_STRING: {
            if (luaType != LUA_TSTRING) {
                return Fail(fmt::format("string expected, got {}", TypeName(index)));
            }
            // String and bytes fields share this case. The UTF-8 check is for proto3 strings only,
            // and its length test comes first to keep the cast to int in range.
            size_t length = 0;
            const char* data = lua_tolstring(m_L, index, &length);
            // The same check the parser applies, so a peer can always read what we write.
            if (field->type() == FieldDesc::TYPE_STRING && IsProto3(field) &&
                (length > static_cast<size_t>(INT_MAX) ||
                 !pb::internal::IsStructurallyValidUTF8(data, static_cast<int>(length)))) {
                return Fail("invalid UTF-8 in a string field (bytes fields take any data)");
            }
            // Built with its length, so zero bytes inside the value are kept.
            std::string value(data, length);
            add ? r->AddString(message, field, std::move(value))
                : r->SetString(message, field, std::move(value));
            return true;
        }
        case FieldDesc::CPPTYPE_MESSAGE: {
            if (luaType != LUA_TTABLE) {
                return Fail(fmt::format("table expected for {}, got {}",
                                        field->message_type()->full_name(), TypeName(index)));
            }
            // The child belongs to `message`. Asking for it already marks a singular field as
            // present, so an empty table encodes as an empty message and not as an absent one.
            pb::Message* child = add ? r->AddMessage(message, field, m_factory)
                                     : r->MutableMessage(message, field, m_factory);
            return FillMessage(index, child, depth + 1);
        }
    }
    // Reached only for a cpp_type that the cases above do not list; each of them returns.
    return Fail("unsupported field type");
}

// --- message -> Lua table --------------------------------------------------------------
//
// These run under lua_pcall and may raise: they keep no C++ object that needs destroying.

void PushInt64(lua_State* L, int64_t value) {
    // The limits are included, as 2^53 is exact. 9007199254740993, which is 2^53 + 1, has no
    // double of its own and becomes a string, so Lua code can meet either type in one field.
    if (value >= -kMaxExactInteger && value <= kMaxExactInteger) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return;
    }
    // The longest text, "-9223372036854775808", has 20 characters. to_chars adds no terminator, so
    // the length comes from its end pointer.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    lua_pushlstring(L, text, static_cast<size_t>(result.ptr - text));
}

void PushUInt64(lua_State* L, uint64_t value) {
    if (value <= static_cast<uint64_t>(kMaxExactInteger)) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
        return;
    }
    // The largest value, 18446744073709551615, also has 20 characters.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    lua_pushlstring(L, text, static_cast<size_t>(result.ptr - text));
}

// Gives the two forms that FillEnum takes: the name of a listed value, or else the bare number.
void PushEnum(lua_State* L, const FieldDesc* field, int number) {
    const pb::EnumValueDescriptor* value = field->enum_type()->FindValueByNumber(number);
    if (value) {
        lua_pushlstring(L, value->name().data(), value->name().size());
    } else {
        lua_pushnumber(L, number);
    }
}

void PushString(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

// One value of `field`: the singular value when `element` is negative, else that element.
void PushValue(lua_State* L, const pb::Message& message, const FieldDesc* field, int element,
               std::string* scratch) {
    // Pushes exactly one value whatever the type, which the lua_rawset and lua_rawseti calls in
    // PushMessage count on.
    const pb::Reflection* r = message.GetReflection();
    const bool one = element < 0;
    switch (field->cpp_type()) {
        case FieldDesc::CPPTYPE_INT32:
            lua_pushnumber(L, one ? r->GetInt32(message, field)
                                  : r->GetRepeatedInt32(message, field, element));
            return;
        case FieldDesc::CPPTYPE_INT64:
            PushInt64(L, one ? r->GetInt64(message, field)
                             : r->GetRepeatedInt64(message, field, element));
            return;
        case FieldDesc::CPPTYPE_UINT32:
            lua_pushnumber(L, one ? r->GetUInt32(message, field)
                                  : r->GetRepeatedUInt32(message, field, element));
            return;
        case FieldDesc::CPPTYPE_UINT64:
            PushUInt64(L, one ? r->GetUInt64(message, field)
                              : r->GetRepeatedUInt64(message, field, element));
            return;
        case FieldDesc::CPPTYPE_DOUBLE:
            lua_pushnumber(L, one ? r->GetDouble(message, field)
                                  : r->GetRepeatedDouble(message, field, element));
            return;
        case FieldDesc::CPPTYPE_FLOAT:
            lua_pushnumber(L, one ? r->GetFloat(message, field)
                                  : r->GetRepeatedFloat(message, field, element));
            return;
        case FieldDesc::CPPTYPE_BOOL:
            lua_pushboolean(
                L, one ? r->GetBool(message, field) : r->GetRepeatedBool(message, field, element));
            return;
        case FieldDesc::CPPTYPE_ENUM:
            PushEnum(L, field,
                     one ? r->GetEnumValue(message, field)
                         : r->GetRepeatedEnumValue(message, field, element));
            return;
        case FieldDesc::CPPTYPE_STRING:
            // The reference leads into the message or to `scratch`, so this frame holds no
            // temporary std::string whose destructor a Lua error would skip. One scratch can serve
            // the whole walk because lua_pushlstring copies the bytes at once.
            PushString(L, one ? r->GetStringReference(message, field, scratch)
                              : r->GetRepeatedStringReference(message, field, element, scratch));
            return;
        case FieldDesc::CPPTYPE_MESSAGE:
            PbCodec::PushMessage(L,
                                 one ? r->GetMessage(message, field)
                                     : r->GetRepeatedMessage(message, field, element),
                                 scratch);
            return;
    }
    lua_pushnil(L);
}

}  // namespace

// `index` must be absolute and hold a table. On failure *error gets the path and the problem, the
// message keeps what was filled up to then, and values may be left on the Lua stack, so the caller
// has to restore its top.
bool PbCodec::Encode(lua_State* L, int index, pb::Message* message, pb::MessageFactory* factory,
                     std::string* error) {
    Encoder encoder(L, factory);
    if (!encoder.FillMessage(index, message, 0)) {
        *error = encoder.ErrorText();
        return false;
    }
    return true;
}

// Leaves one new table on the stack. It walks the fields that the type itself declares, so
// extensions and unknown fields do not appear.
void PbCodec::PushMessage(lua_State* L, const pb::Message& message, std::string* scratch) {
    // One level uses at most five slots: its table, a field name, the inner table, and a map key
    // and value. A nested message makes this check again for itself.
    luaL_checkstack(L, 8, "message nested too deep");
    const pb::Descriptor* type = message.GetDescriptor();
    const pb::Reflection* r = message.GetReflection();
    lua_createtable(L, 0, 0);
    const int table = lua_gettop(L);
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDesc* field = type->field(i);
        if (field->is_repeated()) {
            const int size = r->FieldSize(message, field);
            // An empty list or map is left out, so Lua reads nil for it and not an empty table.
            if (size == 0) {
                continue;
            }
            PushString(L, field->name());
            if (field->is_map()) {
                const FieldDesc* keyField = field->message_type()->map_key();
                const FieldDesc* valueField = field->message_type()->map_value();
                lua_createtable(L, 0, size);
                for (int j = 0; j < size; ++j) {
                    // Reflection shows a map as repeated entries, whose key and value are singular
                    // fields; hence the element -1 below.
                    const pb::Message& entry = r->GetRepeatedMessage(message, field, j);
                    PushValue(L, entry, keyField, -1, scratch);
                    PushValue(L, entry, valueField, -1, scratch);
                    // The map's table lies at -3, below the key and the value. A 64-bit key beyond
                    // 2^53 is a string here, a form FillMap reads back.
                    lua_rawset(L, -3);
                }
            } else {
                lua_createtable(L, size, 0);
                for (int j = 0; j < size; ++j) {
                    PushValue(L, message, field, j, scratch);
                    // Protobuf counts elements from 0 and Lua from 1.
                    lua_rawseti(L, -2, j + 1);
                }
            }
            lua_rawset(L, table);
            continue;
        }
        // Absent fields are left out, except that a declared default stands in for an
        // absent proto2 field outside a oneof.
        if (!r->HasField(message, field) &&
            !(field->has_default_value() && !field->real_containing_oneof())) {
            // HasField is false for a proto3 scalar without `optional` that holds its zero value,
            // and proto3 has no declared defaults, so such a field is nil in Lua.
            continue;
        }
        PushString(L, field->name());
        // For an absent field that gets this far, the getter returns the declared default.
        PushValue(L, message, field, -1, scratch);
        lua_rawset(L, table);
    }
}

// Pushes the declared default or, without one, the type's own: zero, false, an empty string or the
// first enum value. Its form is the one PushValue would give, with large integers as strings and
// enums as names.
void PbCodec::PushDefault(lua_State* L, const FieldDesc* field) {
    switch (field->cpp_type()) {
        case FieldDesc::CPPTYPE_INT32:
            lua_pushnumber(L, field->default_value_int32());
            return;
        case FieldDesc::CPPTYPE_INT64:
            PushInt64(L, field->default_value_int64());
            return;
        case FieldDesc::CPPTYPE_UINT32:
            lua_pushnumber(L, field->default_value_uint32());
            return;
        case FieldDesc::CPPTYPE_UINT64:
            PushUInt64(L, field->default_value_uint64());
            return;
        case FieldDesc::CPPTYPE_DOUBLE:
            lua_pushnumber(L, field->default_value_double());
            return;
        case FieldDesc::CPPTYPE_FLOAT:
            lua_pushnumber(L, field->default_value_float());
            return;
        case FieldDesc::CPPTYPE_BOOL:
            lua_pushboolean(L, field->default_value_bool());
            return;
        case FieldDesc::CPPTYPE_ENUM:
            PushEnum(L, field, field->default_value_enum()->number());
            return;
        case FieldDesc::CPPTYPE_STRING:
            PushString(L, field->default_value_string());
            return;
        case FieldDesc::CPPTYPE_MESSAGE:
            // A message field has no default value to show, so the result is nil; one value is
            // pushed in this case too.
            lua_pushnil(L);
            return;
    }
    lua_pushnil(L);
}
