/*
 * Builds the shared ground for the pb tests: protoc turns the .proto texts into a descriptor set
 * on disk, and a Lua state with the pb module loads it. The set is compiled once per test suite
 * and kept in static members, while each test gets its own Lua state, so types loaded or cleared
 * by one test don't reach the next. Test code then runs as Lua source through Run, which reports
 * an error as text; Lua and Eval turn that text into a test failure.
 */
#include "tests/script/PbFixture.h"

#include <cstdlib>
#include <fstream>

#include "script/lualib/LuaPb.h"

namespace pbtest {

// The tests depend on the exact contents: a new message or enum changes the list pb.types() is
// compared with, and a new field in Containers changes its expected count of 16. The default
// 9007199254740993 is 2^53 + 1, which a Lua number can't hold, so it must show up as text.
const std::vector<std::pair<std::string, std::string>> kProtoFiles = {
    {"common.proto", R"(syntax = "proto3";
package interop;
enum Color { COLOR_UNSPECIFIED = 0; RED = 1; GREEN = 2; BLUE = -1; }
message Point { int32 x = 1; int32 y = 2; }
)"},
    {"types.proto", R"(syntax = "proto3";
package interop;
import "common.proto";
message Scalars {
  int32 i32 = 1; int64 i64 = 2; uint32 u32 = 3; uint64 u64 = 4;
  sint32 s32 = 5; sint64 s64 = 6; fixed32 f32 = 7; fixed64 f64 = 8;
  sfixed32 sf32 = 9; sfixed64 sf64 = 10; float fl = 11; double db = 12;
  bool b = 13; string s = 14; bytes by = 15; Color color = 16;
}
message Containers {
  repeated int32 packed = 1;
  repeated int32 unpacked = 2 [packed = false];
  repeated sint64 zigzag = 3;
  repeated string names = 4;
  repeated Point points = 5;
  map<string, int32> counts = 6;
  map<int64, Point> by_id = 7;
  repeated Color colors = 8;
  oneof choice { string text = 9; Point where = 10; int64 big = 11; }
  optional int32 maybe = 12;
  Point origin = 13;
  repeated double doubles = 14;
  repeated fixed64 fixeds = 15;
  map<bool, string> flags = 16;
}
message Tree { string name = 1; repeated Tree children = 2; }
)"},
    {"legacy.proto", R"(syntax = "proto2";
package interop;
enum Mode { MODE_A = 1; MODE_B = 2; }
message Legacy {
  message Inner { required string key = 1; optional uint64 n = 2; }
  required int32 id = 1;
  optional string label = 2 [default = "none"];
  optional int32 level = 3 [default = 7];
  optional Mode mode = 4 [default = MODE_B];
  optional bool on = 5 [default = true];
  optional double ratio = 6 [default = -1.5];
  optional int64 big = 7 [default = 9007199254740993];
  optional bytes raw = 8 [default = "a\000b"];
  optional int32 plain = 9;
  repeated int32 packed = 10 [packed = true];
  repeated int32 unpacked = 11;
  optional Inner inner = 12;
  optional group Grp = 13 { optional int32 g = 14; }
  oneof pick { int32 first = 15 [default = 3]; string second = 16; }
  optional Mode mode_plain = 17;
}
)"},
};

// An empty `files` reuses what an earlier call wrote into `dir`. `error` must not be null, as a
// failed run writes to it. `setName` also names the log, so two sets in one directory need
// different names.
std::string Protoc(const std::filesystem::path& dir,
                   const std::vector<std::pair<std::string, std::string>>& files,
                   const std::vector<std::string>& compile, bool includeImports,
                   const std::string& setName, std::string* error,
                   const std::string& extraArguments) {
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before protoc starts.
    for (const auto& [name, text] : files) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    const std::filesystem::path set = dir / setName;
    const std::filesystem::path log = dir / (setName + ".log");
    std::string command = "protoc --descriptor_set_out='" + set.string() + "'";
    if (includeImports) {
        command += " --include_imports";
    }
    // The extra arguments go in unquoted so that the shell can split them into several options;
    // paths are quoted to keep their spaces.
    command += " " + extraArguments + " -I '" + dir.string() + "'";
    for (const std::string& name : compile) {
        command += " '" + (dir / name).string() + "'";
    }
    command += " 2> '" + log.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::ifstream in(log);
        error->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return {};
    }
    return set.string();
}

namespace {

// Each Lua object its own malloc block, so AddressSanitizer sees the end of every string.
void* Allocate(void*, void* block, size_t, size_t size) {
    // Lua frees a block by asking for size zero and expects null back; a null block with a size
    // makes realloc act as malloc.
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

// `same` compares types first, so 7 and "7" differ, counts NaN equal to NaN, and walks both tables
// so that an extra key on either side is found. It follows nested tables without a limit, so
// neither may contain itself. `unhex` drops whitespace, which lets tests group bytes as in "0801
// 0802".
const char kPrelude[] = R"(
pb = require("pb")
function hex(s)
  return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end))
end
function unhex(h)
  local digits = h:gsub("%s", "")
  return (digits:gsub("..", function(b) return string.char(tonumber(b, 16)) end))
end
local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end
function same(a, b, path)
  path = path or "value"
  if type(a) ~= type(b) then
    return false, path .. ": " .. type(a) .. " " .. show(a) .. " vs " .. type(b) .. " " .. show(b)
  end
  if type(a) ~= "table" then
    if a == b or (a ~= a and b ~= b) then return true end
    return false, path .. ": " .. show(a) .. " vs " .. show(b)
  end
  for k, v in pairs(a) do
    local ok, why = same(v, b[k], path .. "." .. tostring(k))
    if not ok then return false, why end
  end
  for k, v in pairs(b) do
    if a[k] == nil then return false, path .. "." .. tostring(k) .. ": nil vs " .. show(v) end
  end
  return true
end
function check_same(a, b)
  local ok, why = same(a, b)
  if not ok then error(why, 2) end
end
)";

}  // namespace

PbLua::PbLua() : m_L(lua_newstate(Allocate, nullptr)) {
    luaL_openlibs(m_L);
    lua_getglobal(m_L, "package");
    lua_getfield(m_L, -1, "preload");
    // This must come before the prelude runs, since its first line calls require("pb").
    lua_pushcfunction(m_L, luaopen_pb);
    lua_setfield(m_L, -2, "pb");
    lua_settop(m_L, 0);
    const std::string error = Run(kPrelude);
    if (!error.empty()) {
        ADD_FAILURE() << error;
    }
}

PbLua::~PbLua() {
    lua_close(m_L);
}

std::string PbLua::Run(const std::string& code, std::vector<std::string>* results) {
    // Drops what a failed run left behind, so that the traceback function ends up at index 1,
    // where lua_pcall is told to find its error handler.
    lua_settop(m_L, 0);
    lua_getglobal(m_L, "debug");
    lua_getfield(m_L, -1, "traceback");
    lua_remove(m_L, 1);
    if (luaL_loadbuffer(m_L, code.data(), code.size(), "=test") != 0 ||
        lua_pcall(m_L, 0, LUA_MULTRET, 1) != 0) {
        const char* message = lua_tostring(m_L, -1);
        return message ? message : "(error that is not a string)";
    }
    if (results) {
        results->clear();
        // Index 1 still holds the traceback function, so results begin at 2. The explicit length
        // keeps zero bytes inside a string.
        for (int i = 2; i <= lua_gettop(m_L); ++i) {
            size_t length = 0;
            const char* text = lua_tolstring(m_L, i, &length);
            results->push_back(text ? std::string(text, length) : std::string("(not a string)"));
        }
    }
    lua_settop(m_L, 0);
    return {};
}

std::unique_ptr<testsupport::TempDir> PbTest::s_dir;
std::string PbTest::s_setPath;

// Suites that alias PbTest share these statics; each suite's setup replaces the directory and path
// with its own.
void PbTest::SetUpTestSuite() {
    s_dir = std::make_unique<testsupport::TempDir>();
    std::string error;
    // common.proto is not named here and gets into the set as an import of types.proto.
    s_setPath =
        Protoc(s_dir->path(), kProtoFiles, {"types.proto", "legacy.proto"}, true, "all.pb", &error);
    ASSERT_FALSE(s_setPath.empty()) << error;
}

void PbTest::TearDownTestSuite() {
    s_dir.reset();
}

void PbTest::SetUp() {
    ASSERT_FALSE(s_setPath.empty());
    m_lua = std::make_unique<PbLua>();
    Lua("assert(pb.loadfile('" + s_setPath + "'))");
}

void PbTest::Lua(const std::string& code) {
    const std::string error = m_lua->Run(code);
    EXPECT_EQ(error, "") << code;
}

std::string PbTest::Eval(const std::string& code) {
    std::vector<std::string> results;
    const std::string error = m_lua->Run(code, &results);
    EXPECT_EQ(error, "") << code;
    return results.empty() ? std::string() : results.front();
}

}  // namespace pbtest
