// pb.decode on arbitrary bytes, under lua_pcall, against a schema built here in code. The
// first byte picks the message type. What decodes must encode again, and that encoding must
// survive another round unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include <google/protobuf/descriptor.pb.h>
#include <lua.hpp>

#include "script/lualib/LuaPb.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// Set where the compiler reports AddressSanitizer through __has_feature; otherwise the fallback
// below defines it as 0, so that #if can test it in either case.
#define VELDOR_HAS_LSAN 1
#endif
#endif
#ifndef VELDOR_HAS_LSAN
#define VELDOR_HAS_LSAN 0
#endif

namespace {

namespace pb = google::protobuf;
using Field = pb::FieldDescriptorProto;

// Appends one field to the message. Message, enum and group fields also need typeName, whose
// leading dot marks a fully qualified name. Callers that go on to adjust the field find it at the
// last index.
void AddField(pb::DescriptorProto* message, const char* name, int number, Field::Type type,
              Field::Label label = Field::LABEL_OPTIONAL, const char* typeName = nullptr) {
    Field* field = message->add_field();
    field->set_name(name);
    field->set_number(number);
    field->set_type(type);
    field->set_label(label);
    if (typeName) {
        field->set_type_name(typeName);
    }
}

// A map field and its entry type, named the way protoc names them.
void AddMap(pb::DescriptorProto* message, const std::string& messageName, const char* name,
            const char* entryName, int number, Field::Type keyType, Field::Type valueType,
            const char* valueTypeName = nullptr) {
    // On the wire a map is a repeated message with the key as field 1 and the value as field 2.
    // The map_entry option is what makes the nested type count as a map entry. For by_name the
    // field's type becomes ".fuzz.Node.ByNameEntry".
    pb::DescriptorProto* entry = message->add_nested_type();
    entry->set_name(entryName);
    entry->mutable_options()->set_map_entry(true);
    AddField(entry, "key", 1, keyType);
    AddField(entry, "value", 2, valueType, Field::LABEL_OPTIONAL, valueTypeName);
    AddField(message, name, number, Field::TYPE_MESSAGE, Field::LABEL_REPEATED,
             ("." + messageName + "." + entryName).c_str());
}

// Builds two files and returns them serialized, as pb.load takes them. Node is proto3; Old sets no
// syntax and is therefore proto2, which brings required fields, explicit defaults and groups. The
// node file goes first because the old one depends on it.
std::string DescriptorSet() {
    pb::FileDescriptorSet set;

    pb::FileDescriptorProto* node = set.add_file();
    node->set_name("fuzz/node.proto");
    node->set_package("fuzz");
    node->set_syntax("proto3");
    pb::EnumDescriptorProto* kind = node->add_enum_type();
    kind->set_name("Kind");
    // proto3 requires the first enum value to be zero. The negative value is sign-extended on the
    // wire and takes a ten-byte varint.
    const std::pair<const char*, int> kinds[] = {
        {"KIND_ZERO", 0}, {"KIND_ONE", 1}, {"KIND_NEG", -1}};
    for (const auto& [name, number] : kinds) {
        pb::EnumValueDescriptorProto* value = kind->add_value();
        value->set_name(name);
        value->set_number(number);
    }
    pb::DescriptorProto* m = node->add_message_type();
    m->set_name("Node");
    const std::pair<const char*, Field::Type> scalars[] = {
        {"i32", Field::TYPE_INT32},     {"i64", Field::TYPE_INT64},
        {"u32", Field::TYPE_UINT32},    {"u64", Field::TYPE_UINT64},
        {"s32", Field::TYPE_SINT32},    {"s64", Field::TYPE_SINT64},
        {"f32", Field::TYPE_FIXED32},   {"f64", Field::TYPE_FIXED64},
        {"sf32", Field::TYPE_SFIXED32}, {"sf64", Field::TYPE_SFIXED64},
        {"fl", Field::TYPE_FLOAT},      {"db", Field::TYPE_DOUBLE},
        {"b", Field::TYPE_BOOL},        {"s", Field::TYPE_STRING},
        {"by", Field::TYPE_BYTES},
    };
    // One counter numbers the whole message, so inserting a field shifts those after it and
    // changes what existing inputs mean. The 15 scalars take 1 to 15, their repeated forms 16 to
    // 30, and maybe ends up as 42.
    int number = 1;
    for (const auto& [name, type] : scalars) {
        AddField(m, name, number++, type);
    }
    // In proto3 the repeated numeric, bool and enum fields are packed by default, while strings
    // and bytes have one tag per element.
    for (const auto& [name, type] : scalars) {
        AddField(m, (std::string("r_") + name).c_str(), number++, type, Field::LABEL_REPEATED);
    }
    AddField(m, "kind", number++, Field::TYPE_ENUM, Field::LABEL_OPTIONAL, ".fuzz.Kind");
    AddField(m, "kinds", number++, Field::TYPE_ENUM, Field::LABEL_REPEATED, ".fuzz.Kind");
    // Node refers to itself here, in children, in by_name and in sub, so an input can nest
    // messages deeply.
    AddField(m, "child", number++, Field::TYPE_MESSAGE, Field::LABEL_OPTIONAL, ".fuzz.Node");
    AddField(m, "children", number++, Field::TYPE_MESSAGE, Field::LABEL_REPEATED, ".fuzz.Node");
    AddMap(m, "fuzz.Node", "by_name", "ByNameEntry", number++, Field::TYPE_STRING,
           Field::TYPE_MESSAGE, ".fuzz.Node");
    AddMap(m, "fuzz.Node", "by_id", "ByIdEntry", number++, Field::TYPE_SINT64, Field::TYPE_STRING);
    AddMap(m, "fuzz.Node", "kind_of", "KindOfEntry", number++, Field::TYPE_FIXED32,
           Field::TYPE_ENUM, ".fuzz.Kind");
    AddMap(m, "fuzz.Node", "flags", "FlagsEntry", number++, Field::TYPE_BOOL, Field::TYPE_BYTES);
    // This is oneof 0, the index its members are given below. It has to be declared before the one
    // made for maybe, since protobuf wants such synthetic oneofs last.
    m->add_oneof_decl()->set_name("choice");
    const std::tuple<const char*, Field::Type, const char*> members[] = {
        {"text", Field::TYPE_STRING, nullptr},
        {"sub", Field::TYPE_MESSAGE, ".fuzz.Node"},
        {"big", Field::TYPE_UINT64, nullptr},
    };
    for (const auto& [name, type, typeName] : members) {
        AddField(m, name, number++, type, Field::LABEL_OPTIONAL, typeName);
        // AddField has just appended the member, so it is the last field.
        m->mutable_field(m->field_size() - 1)->set_oneof_index(0);
    }
    // proto3 `optional`: a field in a oneof of its own.
    m->add_oneof_decl()->set_name("_maybe");
    AddField(m, "maybe", number++, Field::TYPE_INT32);
    m->mutable_field(m->field_size() - 1)->set_oneof_index(1);
    m->mutable_field(m->field_size() - 1)->set_proto3_optional(true);

    pb::FileDescriptorProto* old = set.add_file();
    old->set_name("fuzz/old.proto");
    old->set_package("fuzz");
    old->add_dependency("fuzz/node.proto");
    pb::EnumDescriptorProto* mode = old->add_enum_type();
    mode->set_name("Mode");
    // A proto2 enum may start at a value other than zero, so an unset field without a default
    // reads as MODE_A, 1.
    const std::pair<const char*, int> modes[] = {{"MODE_A", 1}, {"MODE_B", 5}};
    for (const auto& [name, value] : modes) {
        pb::EnumValueDescriptorProto* entry = mode->add_value();
        entry->set_name(name);
        entry->set_number(value);
    }
    pb::DescriptorProto* o = old->add_message_type();
    o->set_name("Old");
    AddField(o, "id", 1, Field::TYPE_INT32, Field::LABEL_REQUIRED);
    AddField(o, "label", 2, Field::TYPE_STRING);
    // mutable_field takes a position, not a field number: label is number 2 at position 1.
    o->mutable_field(1)->set_default_value("none");
    AddField(o, "big", 3, Field::TYPE_INT64);
    // This is -(2^53 + 1), which a double cannot hold exactly, so a default passed through a plain
    // Lua number would be rounded.
    o->mutable_field(2)->set_default_value("-9007199254740993");
    AddField(o, "mode", 4, Field::TYPE_ENUM, Field::LABEL_OPTIONAL, ".fuzz.Mode");
    // The default of an enum field is given by the value's name, not its number.
    o->mutable_field(3)->set_default_value("MODE_B");
    AddField(o, "unpacked", 5, Field::TYPE_INT32, Field::LABEL_REPEATED);
    AddField(o, "packed", 6, Field::TYPE_SINT32, Field::LABEL_REPEATED);
    // proto2 leaves repeated fields unpacked unless told otherwise, so this field and the one
    // before it cover both forms.
    o->mutable_field(5)->mutable_options()->set_packed(true);
    AddField(o, "node", 7, Field::TYPE_MESSAGE, Field::LABEL_OPTIONAL, ".fuzz.Node");
    AddField(o, "modes", 8, Field::TYPE_ENUM, Field::LABEL_REPEATED, ".fuzz.Mode");
    // A group is framed by start and end tags instead of a length. Its type is nested in Old, and
    // its field carries the type's name in lower case.
    pb::DescriptorProto* group = o->add_nested_type();
    group->set_name("Grp");
    AddField(group, "g", 1, Field::TYPE_INT32, Field::LABEL_REQUIRED);
    AddField(o, "grp", 9, Field::TYPE_GROUP, Field::LABEL_OPTIONAL, ".fuzz.Old.Grp");
    AddField(o, "raw", 10, Field::TYPE_STRING);  // proto2 strings take any bytes
    AddField(o, "self", 11, Field::TYPE_MESSAGE, Field::LABEL_REPEATED, ".fuzz.Old");

    return set.SerializeAsString();
}

// A nil from the first decode means the input was refused, and the script returns quietly. From
// there on, a failure raises an error. The two encodings are compared with each other and not with
// the input, which may spell the same values differently, for example with overlong varints.
const char kCheck[] = R"(
local pb = require("pb")
return function(type, data)
  local t = pb.decode(type, data)
  if not t then return end
  local again = assert(pb.encode(type, t))
  local t2 = assert(pb.decode(type, again))
  local third = assert(pb.encode(type, t2))
  if third ~= again then error("encoding is not stable") end
end
)";

// One malloc block per Lua object, so AddressSanitizer sees the end of every string. The state
// lives across inputs and LuaJIT tags its pointers, which the leak checker cannot follow: its
// blocks are not leak candidates.
void* Allocate(void*, void* block, size_t, size_t size) {
    // Lua's allocator contract: a size of zero frees the block and returns null.
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    // If this fails, the old block stays valid and the null result tells Lua that memory ran out.
    void* grown = std::realloc(block, size);
#if VELDOR_HAS_LSAN
    if (grown) {
        // realloc may return a different block, so the mark is set again on every successful call.
        __lsan_ignore_object(grown);
    }
#endif
    return grown;
}

// Reads the message from the top of the stack, so it must be called before anything else is
// pushed.
[[noreturn]] void Die(lua_State* L, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, lua_tostring(L, -1));
    std::abort();
}

// The Lua state, with the checking function at stack index 1.
lua_State* State() {
    // Runs once, on the first input that needs it; later inputs share the loaded schema and the
    // compiled script.
    static lua_State* s_L = [] {
        lua_State* L = lua_newstate(Allocate, nullptr);
        luaL_openlibs(L);
        // The call keeps no results; the module is fetched below through the global pb.
        lua_pushcfunction(L, luaopen_pb);
        lua_call(L, 0, 0);
        const std::string set = DescriptorSet();
        lua_getglobal(L, "pb");
        lua_getfield(L, -1, "load");
        lua_pushlstring(L, set.data(), set.size());
        lua_call(L, 1, 2);
        // Two results were asked for, so -2 is the success value and -1 the message that Die
        // prints.
        if (!lua_toboolean(L, -2)) {
            Die(L, "schema");
        }
        // Empties the stack so that the function returned by the script lands at index 1.
        lua_settop(L, 0);
        if (luaL_loadstring(L, kCheck) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            Die(L, "check");
        }
        return L;
    }();
    return s_L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is no message type to pick.
    if (size == 0) {
        return 0;
    }
    lua_State* L = State();
    lua_settop(L, 1);
    // lua_pcall consumes the function it calls, so a copy is pushed and the original stays at
    // index 1 for the next input.
    lua_pushvalue(L, 1);
    // An odd byte picks Old and an even one Node. One name has the leading dot and the other does
    // not, so both spellings are looked up.
    lua_pushstring(L, data[0] % 2 ? "fuzz.Old" : ".fuzz.Node");
    // The length is passed explicitly, so zero bytes survive; an input of one byte gives an empty
    // message.
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    if (lua_pcall(L, 2, 0, 0) != 0) {
        Die(L, "round trip");
    }
    return 0;
}
