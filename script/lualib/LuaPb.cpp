/*
 * Gives Lua a pb module that loads protobuf schemas at run time, turns tables into wire bytes and
 * back, and describes the loaded types. A module function finds the shared PbState through its
 * first upvalue and lets a noexcept worker use the registry, the codec and libprotobuf. Encoded
 * bytes, type names and error texts wait in that state until the binding copies them to the Lua
 * stack, so they hold only until a later call overwrites them. The state sits in the Lua registry,
 * so opening the module again on the same Lua state finds the schemas already loaded.
 */
#include "script/lualib/LuaPb.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/stubs/logging.h>
#include <lua.hpp>

#include "script/lualib/PbCodec.h"
#include "script/lualib/PbRegistry.h"

namespace pb = google::protobuf;

// A Lua error must never unwind a frame that holds a C++ object with a destructor. So each
// binding holds none: it checks its arguments (which may raise), calls one noexcept
// `...Work` function that does the C++ part and leaves its results in the Lua-owned PbState,
// then pushes those results. Decoded tables are built under lua_pcall.

namespace {

// One per Lua state. Read error only right after a worker has failed: a successful encode or
// decode does not clear the older text.
struct PbState {
    PbRegistry registry;
    std::string error;    // why the last call failed
    std::string output;   // the last encoding, until it is pushed
    std::string scratch;  // for PbCodec::PushMessage
    // Filled by TypesWork. Kept here because a Lua error raised while PbTypes pushes the names
    // would skip the destructor of a local vector.
    std::vector<std::string> names;
};

// Its address is the registry key of the shared state.
const char kStateKey = 0;

// Copying the text can itself run out of memory. The exception must end here, since leaving a
// noexcept function would terminate the process.
void SetError(PbState* state, std::string_view text) noexcept {
    try {
        state->error.assign(text);
    } catch (const std::exception&) {
        state->error.clear();  // pushed as "out of memory"
    }
}

// --- libprotobuf's log lines become part of the error result ---------------------------

thread_local std::string* t_protobufLog = nullptr;
// Gets the lines logged while no capture is open on the logging thread; when null, those lines are
// dropped.
pb::LogHandler* s_previousLogHandler = nullptr;

// With a capture open on this thread, the message is added to it without level, file or line: "a"
// and then "b" read "a; b".
void OnProtobufLog(pb::LogLevel level, const char* file, int line, const std::string& message) {
    if (!t_protobufLog) {
        if (s_previousLogHandler) {
            s_previousLogHandler(level, file, line, message);
        }
        return;
    }
    try {
        if (!t_protobufLog->empty()) {
            *t_protobufLog += "; ";
        }
        *t_protobufLog += message;
    } catch (const std::exception&) {
        // The line is lost; the call still fails or succeeds on its own terms.
    }
}

// Must run once per process, which the static in luaopen_pb sees to; the result exists to
// initialise that static. A second run would store OnProtobufLog as its own previous handler, and
// an uncaptured line would then recurse without end.
bool InstallLogHandler() noexcept {
    s_previousLogHandler = pb::SetLogHandler(&OnProtobufLog);
    return true;
}

// Collects this thread's libprotobuf log lines while it lives. Captures nest: the innermost gets
// the lines and its destructor puts the outer one back, so they must end in reverse order of
// creation. Copying is off because t_protobufLog points into the object.
class ProtobufLogCapture {
public:
    ProtobufLogCapture() : m_outer(t_protobufLog) { t_protobufLog = &m_text; }
    ~ProtobufLogCapture() { t_protobufLog = m_outer; }
    ProtobufLogCapture(const ProtobufLogCapture&) = delete;
    ProtobufLogCapture& operator=(const ProtobufLogCapture&) = delete;

    const std::string& text() const { return m_text; }

private:
    std::string* m_outer;
    std::string m_text;
};

// --- the C++ side of each binding -------------------------------------------------------

std::string_view ArgString(lua_State* L, int index) {
    size_t length = 0;
    // The view points into Lua's own string, so it is valid while that value stays on the stack.
    // The bindings have already checked for a real string; a number would be converted in place,
    // which allocates and can raise.
    const char* text = lua_tolstring(L, index, &length);
    return {text, length};
}

bool LoadWork(PbState* state, std::string_view bytes) noexcept {
    try {
        // While this lives, log lines go into it and not to the previous handler. The error text
        // itself comes from the registry.
        ProtobufLogCapture log;
        return state->registry.Load(bytes, &state->error);
    } catch (const std::exception& e) {
        SetError(state, e.what());
        return false;
    }
}

bool LoadFileWork(PbState* state, std::string_view path) noexcept {
    try {
        std::error_code error;
        std::ifstream in;
        // A directory or a missing path leaves the stream closed, which the is_open test below
        // reports. The overload with an error_code answers false on trouble and does not throw.
        if (std::filesystem::is_regular_file(path, error)) {
            in.open(std::string(path), std::ios::binary);
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty file passes this test and reaches the registry as zero bytes.
        if (!in.is_open() || in.bad()) {
            SetError(state, fmt::format("cannot read file '{}'", path));
            return false;
        }
        ProtobufLogCapture log;
        return state->registry.Load(bytes, &state->error);
    } catch (const std::exception& e) {
        SetError(state, e.what());
        return false;
    }
}

const pb::Message* FindPrototype(PbState* state, std::string_view name) {
    // FindMessage's answer goes on unchecked, so this relies on Prototype taking a null descriptor
    // and answering null for it.
    const pb::Message* prototype = state->registry.Prototype(state->registry.FindMessage(name));
    if (!prototype) {
        SetError(state, fmt::format("unknown message type '{}'", name));
    }
    return prototype;
}

// Arguments: type name at 1, table at 2.
bool EncodeWork(lua_State* L, PbState* state) noexcept {
    try {
        const pb::Message* prototype = FindPrototype(state, ArgString(L, 1));
        if (!prototype) {
            return false;
        }
        std::unique_ptr<pb::Message> message(prototype->New());
        ProtobufLogCapture log;
        std::string error;
        if (!PbCodec::Encode(L, 2, message.get(), state->registry.factory(), &error)) {
            state->error = std::move(error);
            return false;
        }
        // Needed because the partial serialization below writes a message even when proto2
        // required fields are unset.
        if (!message->IsInitialized()) {
            SetError(state, "missing required fields: " + message->InitializationErrorString());
            return false;
        }
        // libprotobuf counts message sizes in int, so 2147483647 bytes is the upper limit.
        if (message->ByteSizeLong() > static_cast<size_t>(INT_MAX)) {
            SetError(state, "message too large to encode");
            return false;
        }
        state->output.clear();
        // The order of these two matters: coded is destroyed first and gives back the unused end
        // of its buffer. The output has its exact length once this block is left, which is before
        // PbEncode reads it.
        pb::io::StringOutputStream stream(&state->output);
        pb::io::CodedOutputStream coded(&stream);
        // Writes map entries in sorted key order, so equal messages give equal bytes within one
        // build of the program.
        coded.SetSerializationDeterministic(true);
        message->SerializePartialToCodedStream(&coded);
        return true;
    } catch (const std::exception& e) {
        SetError(state, e.what());
        return false;
    }
}

// Called once the bytes are on the Lua stack. A buffer of up to 1 << 20 = 1048576 bytes is kept
// for the next encoding; a larger one is freed by the swap, because clear() alone keeps the
// memory.
void ReleaseOutput(PbState* state) noexcept {
    state->output.clear();
    if (state->output.capacity() > (size_t{1} << 20)) {
        std::string().swap(state->output);
    }
}

// Borrowed pointers, passed through lua_pcall as light userdata. The job lives in DecodeWork's
// frame, which outlasts that call.
struct DecodeJob {
    const pb::Message* message;
    std::string* scratch;
};

// Runs under DecodeWork's lua_pcall, so a Lua error while the table is built stops there and the
// parsed message is still destroyed.
int BuildDecoded(lua_State* L) {
    const auto* job = static_cast<const DecodeJob*>(lua_touserdata(L, 1));
    PbCodec::PushMessage(L, *job->message, job->scratch);
    return 1;
}

// Arguments: type name at 1, bytes at 2, BuildDecoded at 3. Leaves the table on top.
bool DecodeWork(lua_State* L, PbState* state) noexcept {
    try {
        const pb::Message* prototype = FindPrototype(state, ArgString(L, 1));
        if (!prototype) {
            return false;
        }
        const std::string_view bytes = ArgString(L, 2);
        const std::string& typeName = prototype->GetDescriptor()->full_name();
        std::unique_ptr<pb::Message> message(prototype->New());
        ProtobufLogCapture log;
        // The parser takes an int length, so the size is tested before the cast. Parsing partially
        // leaves missing required fields to the next check, which can name them.
        if (bytes.size() > static_cast<size_t>(INT_MAX) ||
            !message->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
            SetError(state, fmt::format("cannot decode {}: {}", typeName,
                                        log.text().empty() ? "invalid wire data" : log.text()));
            return false;
        }
        if (!message->IsInitialized()) {
            SetError(state, fmt::format("cannot decode {}: missing required fields: {}", typeName,
                                        message->InitializationErrorString()));
            return false;
        }
        DecodeJob job{message.get(), &state->scratch};
        // PbDecode pushed the function beforehand, because lua_pushcfunction allocates and could
        // raise while this frame owns the message. Copying it and pushing a light userdata
        // allocate nothing.
        lua_pushvalue(L, 3);
        lua_pushlightuserdata(L, &job);
        if (lua_pcall(L, 1, 1, 0) != 0) {
            // An error value may be a table, for which lua_tostring answers null, so other types
            // get a fixed text.
            SetError(state, lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1)
                                                           : "cannot build the table");
            lua_pop(L, 1);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        SetError(state, e.what());
        return false;
    }
}

// An exception is reported as null, like an unknown name, so PbType and PbFields go on to the enum
// lookup.
const pb::Descriptor* FindMessageWork(PbState* state, std::string_view name) noexcept {
    try {
        return state->registry.FindMessage(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

const pb::EnumDescriptor* FindEnumWork(PbState* state, std::string_view name) noexcept {
    try {
        return state->registry.FindEnum(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Arguments: enum type name at 1, value name or number at 2.
const pb::EnumValueDescriptor* EnumValueWork(lua_State* L, PbState* state) noexcept {
    try {
        const pb::EnumDescriptor* type = state->registry.FindEnum(ArgString(L, 1));
        if (!type) {
            return nullptr;
        }
        // Tests the exact type, since lua_isstring also accepts numbers and would send 1 to the
        // lookup by name.
        if (lua_type(L, 2) == LUA_TSTRING) {
            return type->FindValueByName(std::string(ArgString(L, 2)));
        }
        const double number = lua_tonumber(L, 2);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // 2.5 and 2147483648 give null, while -1 passes. Outside this range the cast below would
        // be undefined.
        if (!(number >= INT32_MIN && number <= INT32_MAX) || number != std::floor(number)) {
            return nullptr;
        }
        // When several names share the number, libprotobuf answers with the one defined first.
        return type->FindValueByNumber(static_cast<int>(number));
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool TypesWork(PbState* state) noexcept {
    try {
        state->names = state->registry.TypeNames();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ClearWork(PbState* state) noexcept {
    try {
        state->registry.Clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Turns a failed allocation into null, so luaopen_pb can raise a Lua error and no C++ exception
// crosses Lua's C frames.
PbState* NewState() noexcept {
    try {
        return new PbState();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// --- bindings: Lua calls only -------------------------------------------------------------

PbState* CheckState(lua_State* L) {
    auto** slot = static_cast<PbState**>(lua_touserdata(L, lua_upvalueindex(1)));
    // PbStateGc empties the slot. While the Lua state closes, another finalizer may still call a
    // pb function after that. luaL_error does not return, so the line below it has a live state.
    if (!slot || !*slot) {
        luaL_error(L, "pb: the module's state is gone");
    }
    return *slot;
}

void PushText(lua_State* L, const std::string& text) {
    // The explicit length keeps zero bytes inside encoded data.
    lua_pushlstring(L, text.data(), text.size());
}

// nil (or false), message
int PushFailure(lua_State* L, const PbState* state, bool asFalse) {
    // load and loadfile answer false, to match their true on success; encode and decode answer
    // nil.
    asFalse ? lua_pushboolean(L, 0) : lua_pushnil(L);
    if (state->error.empty()) {
        lua_pushliteral(L, "out of memory");
    } else {
        PushText(L, state->error);
    }
    return 2;
}

int PbLoad(lua_State* L) {
    PbState* state = CheckState(L);
    // Unlike luaL_checkstring, this refuses numbers, which ArgString counts on.
    luaL_checktype(L, 1, LUA_TSTRING);
    if (!LoadWork(state, ArgString(L, 1))) {
        return PushFailure(L, state, true);
    }
    lua_pushboolean(L, 1);
    return 1;
}

int PbLoadFile(lua_State* L) {
    PbState* state = CheckState(L);
    luaL_checktype(L, 1, LUA_TSTRING);
    if (!LoadFileWork(state, ArgString(L, 1))) {
        return PushFailure(L, state, true);
    }
    lua_pushboolean(L, 1);
    return 1;
}

int PbEncode(lua_State* L) {
    PbState* state = CheckState(L);
    luaL_checktype(L, 1, LUA_TSTRING);
    luaL_checktype(L, 2, LUA_TTABLE);
    // Drops extra arguments, so the worker starts from a known stack with the type name at 1 and
    // the table at 2.
    lua_settop(L, 2);
    // Reserved now because growing the stack can raise, and EncodeWork holds C++ objects by the
    // time the slots are used.
    luaL_checkstack(L, PbCodec::kEncodeStackSlots, "pb.encode");
    if (!EncodeWork(L, state)) {
        lua_settop(L, 2);
        return PushFailure(L, state, false);
    }
    // If this push raises for lack of memory, the bytes still belong to the state, and the next
    // encoding clears them.
    PushText(L, state->output);
    ReleaseOutput(state);
    return 1;
}

int PbDecode(lua_State* L) {
    PbState* state = CheckState(L);
    luaL_checktype(L, 1, LUA_TSTRING);
    luaL_checktype(L, 2, LUA_TSTRING);
    lua_settop(L, 2);
    luaL_checkstack(L, 8, "pb.decode");
    // Lands at index 3, where DecodeWork looks for it.
    lua_pushcfunction(L, BuildDecoded);
    if (!DecodeWork(L, state)) {
        lua_settop(L, 2);
        return PushFailure(L, state, false);
    }
    // The table lies above the arguments and BuildDecoded; returning 1 hands over just the top
    // value.
    return 1;
}

// Works both ways: for a value RED = 2, the key "RED" gives 2 and the key 2 gives "RED". An
// unknown type and an unknown value both give nil.
int PbEnum(lua_State* L) {
    PbState* state = CheckState(L);
    luaL_checktype(L, 1, LUA_TSTRING);
    const int keyType = lua_type(L, 2);
    if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) {
        return luaL_typerror(L, 2, "string or number");
    }
    const pb::EnumValueDescriptor* value = EnumValueWork(L, state);
    if (!value) {
        lua_pushnil(L);
    } else if (keyType == LUA_TSTRING) {
        lua_pushinteger(L, value->number());
    } else {
        PushText(L, value->name());
    }
    return 1;
}

// Tries messages first, then enums. A hit returns three values (full name, kind, schema file), a
// miss a single nil.
int PbType(lua_State* L) {
    PbState* state = CheckState(L);
    luaL_checktype(L, 1, LUA_TSTRING);
    if (const pb::Descriptor* type = FindMessageWork(state, ArgString(L, 1))) {
        PushText(L, type->full_name());
        lua_pushliteral(L, "message");
        PushText(L, type->file()->name());
        return 3;
    }
    if (const pb::EnumDescriptor* type = FindEnumWork(state, ArgString(L, 1))) {
        PushText(L, type->full_name());
        lua_pushliteral(L, "enum");
        PushText(L, type->file()->name());
        return 3;
    }
    lua_pushnil(L);
    return 1;
}

int PbTypes(lua_State* L) {
    PbState* state = CheckState(L);
    if (!TypesWork(state)) {
        return luaL_error(L, "pb.types: out of memory");
    }
    lua_createtable(L, static_cast<int>(state->names.size()), 0);
    for (size_t i = 0; i < state->names.size(); ++i) {
        PushText(L, state->names[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

const char* LabelName(const pb::FieldDescriptor* field) {
    if (field->is_repeated()) {
        return "repeated";
    }
    return field->is_required() ? "required" : "optional";
}

// Leaves one new table on the stack. type_name, oneof, packed, map and default are set just where
// they apply, so scripts must expect nil for them.
void PushFieldInfo(lua_State* L, const pb::FieldDescriptor* field) {
    lua_createtable(L, 0, 8);
    PushText(L, field->name());
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, field->number());
    lua_setfield(L, -2, "number");
    lua_pushstring(L, field->type_name());
    lua_setfield(L, -2, "type");
    lua_pushstring(L, LabelName(field));
    lua_setfield(L, -2, "label");
    if (field->message_type()) {
        PushText(L, field->message_type()->full_name());
        lua_setfield(L, -2, "type_name");
    } else if (field->enum_type()) {
        PushText(L, field->enum_type()->full_name());
        lua_setfield(L, -2, "type_name");
    }
    // Leaves out the synthetic oneof that protobuf creates for a proto3 optional field.
    if (const pb::OneofDescriptor* oneof = field->real_containing_oneof()) {
        PushText(L, oneof->name());
        lua_setfield(L, -2, "oneof");
    }
    if (field->is_packed()) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "packed");
    }
    // A map field is also labelled "repeated", because protobuf models it as repeated entry
    // messages; this flag tells the two apart.
    if (field->is_map()) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "map");
    }
    // True just for a default written in the schema, not for the implicit zero or empty value.
    if (field->has_default_value()) {
        PbCodec::PushDefault(L, field);
        lua_setfield(L, -2, "default");
    }
}

int PbFields(lua_State* L) {
    PbState* state = CheckState(L);
    luaL_checktype(L, 1, LUA_TSTRING);
    if (const pb::Descriptor* type = FindMessageWork(state, ArgString(L, 1))) {
        lua_createtable(L, type->field_count(), 0);
        for (int i = 0; i < type->field_count(); ++i) {
            PushFieldInfo(L, type->field(i));
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    }
    // An enum yields a shorter record, name and number, for each value in declaration order.
    if (const pb::EnumDescriptor* type = FindEnumWork(state, ArgString(L, 1))) {
        lua_createtable(L, type->value_count(), 0);
        for (int i = 0; i < type->value_count(); ++i) {
            lua_createtable(L, 0, 2);
            PushText(L, type->value(i)->name());
            lua_setfield(L, -2, "name");
            lua_pushinteger(L, type->value(i)->number());
            lua_setfield(L, -2, "number");
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int PbClear(lua_State* L) {
    PbState* state = CheckState(L);
    if (!ClearWork(state)) {
        return luaL_error(L, "pb.clear: out of memory");
    }
    return 0;
}

// Clearing the slot after the delete makes a second call do nothing and lets CheckState notice the
// loss. The slot is also null when NewState failed.
int PbStateGc(lua_State* L) {
    auto** slot = static_cast<PbState**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"load", PbLoad},     {"loadfile", PbLoadFile}, {"encode", PbEncode},
    {"decode", PbDecode}, {"enum", PbEnum},         {"type", PbType},
    {"types", PbTypes},   {"fields", PbFields},     {"clear", PbClear},
};

}  // namespace

extern "C" int luaopen_pb(lua_State* L) {
    static const bool s_logHandlerInstalled = InstallLogHandler();
    (void)s_logHandlerInstalled;

    lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        // The finalizer is attached while the slot is still null, and the PbState is created last.
        // The Lua calls in between can raise, and a state made before them would have nothing to
        // free it.
        auto** slot = static_cast<PbState**>(lua_newuserdata(L, sizeof(PbState*)));
        *slot = nullptr;
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, PbStateGc);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        *slot = NewState();
        if (!*slot) {
            return luaL_error(L, "pb: out of memory");
        }
        // This entry keeps the PbState alive until the Lua state closes, even if scripts drop the
        // module table.
        lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // On both paths the userdata is now on top, either found in the registry or just created.
    const int state = lua_gettop(L);
    lua_createtable(L, 0, static_cast<int>(std::size(kFunctions)));
    for (const luaL_Reg& function : kFunctions) {
        // The closures share this one userdata, so a schema loaded through pb.load is there for
        // pb.encode.
        lua_pushvalue(L, state);
        lua_pushcclosure(L, function.func, 1);
        lua_setfield(L, -2, function.name);
    }
    // As luaL_register does: package.loaded.pb and the global pb.
    const int module = lua_gettop(L);
    // require looks here first, so a later require of "pb" gets this table without opening the
    // module again. Without a _LOADED table just the global is set.
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, module);
        lua_setfield(L, -2, "pb");
    }
    lua_pop(L, 1);
    lua_pushvalue(L, module);
    lua_setglobal(L, "pb");
    return 1;
}
