// The pb module from Lua: loading descriptor sets, introspection, the decode rules and every
// error result. Peer-checked encodings are in PbInteropTest.cpp.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/lualib/LuaPb.h"
#include "tests/script/PbFixture.h"

namespace pbtest {
namespace {

using PbLoad = PbTest;
using PbIntrospection = PbTest;
using PbCodecRules = PbTest;
using PbErrors = PbTest;

// Loading is checked as a repeatable step: a file already known with the same content is accepted,
// and only unknown files add types. The empty file lists work because the suite's setup has
// already written the shared .proto files into this directory. The set names here must differ from
// all.pb, or they would overwrite the set that later tests in the suite load.
TEST_F(PbLoad, RepeatedAndOverlappingLoadsAddOnlyNewFiles) {
    std::string error;
    const std::string common = Protoc(s_dir->path(), {}, {"common.proto"}, true, "c.pb", &error);
    ASSERT_FALSE(common.empty()) << error;
    // Source info adds positions and comments to the descriptors, so this set's bytes differ from
    // all.pb although its types are the same. It shows that a plain byte comparison of files would
    // be too strict.
    const std::string withSources = Protoc(s_dir->path(), {}, {"types.proto", "legacy.proto"}, true,
                                           "s.pb", &error, "--include_source_info");
    ASSERT_FALSE(withSources.empty()) << error;
    // The import makes protoc put common.proto into this set again, next to the one file that is
    // really new.
    const std::string extraText = R"(syntax = "proto3";
package interop; import "common.proto"; message Extra { Point at = 1; })";
    const std::string extra =
        Protoc(s_dir->path(), {{"extra.proto", extraText}}, {"extra.proto"}, true, "e.pb", &error);
    ASSERT_FALSE(extra.empty()) << error;

    // The fixture loaded all.pb; loading it again, the same files with source positions, or
    // a set whose import is already known with the same content, is fine.
    Lua("assert(pb.loadfile('" + s_setPath + "'))");
    Lua("assert(pb.loadfile('" + common + "'))");
    Lua("assert(pb.loadfile('" + withSources + "'))");
    Lua("assert(pb.loadfile('" + extra + "'))");
    // The round trip shows that Extra, loaded later, is linked to the Point that was already
    // known. The second half feeds the same set to pb.load as a string; the file is opened in
    // binary mode so that its bytes arrive unchanged.
    Lua(R"(
        check_same(pb.decode("interop.Extra", pb.encode("interop.Extra", {at = {x = 4}})),
                   {at = {x = 4}})
        local f = assert(io.open(')" +
        s_setPath + R"(', 'rb'))
        local bytes = f:read('*a') f:close()
        assert(pb.load(bytes) == true)
    )");
}

// A load takes all of a set's files or none. Each failure is therefore followed by a look at a
// type that must not have appeared, and the test ends by using Point, which must still have its
// old fields.
TEST_F(PbLoad, FailedLoadsLeaveTheKnownTypesAsTheyWere) {
    std::string error;
    // The fixture's state already knows common.proto, so a missing import could not be seen there.
    // This state starts with no types loaded.
    PbLua fresh;
    // Without the imports the set holds types.proto alone. protoc still succeeds, since it finds
    // common.proto in the directory.
    const std::string alone =
        Protoc(s_dir->path(), {}, {"types.proto"}, false, "noimports.pb", &error);
    ASSERT_FALSE(alone.empty()) << error;
    EXPECT_EQ(fresh.Run(R"(
        local ok, err = pb.loadfile(')" +
                        alone + R"(')
        assert(ok == false)
        assert(err == "file 'types.proto' imports 'common.proto', which is not loaded", err)
        assert(pb.type("interop.Scalars") == nil)
    )"),
              "");

    // A set with a good new file and a clash: neither file is taken.
    const std::string good =
        R"(syntax = "proto3"; package interop; message Fresh { int32 a = 1; })";
    // This file doesn't import common.proto, so protoc sees a single interop.Point and accepts it.
    // The clash arises only when the set meets the Point already loaded in the Lua state.
    const std::string clash =
        R"(syntax = "proto3"; package interop; message Point { int32 z = 1; })";
    const std::string changed = R"(syntax = "proto3"; package interop; message Changed {})";
    // The good file is named first, so a loader that added files one by one would already have
    // taken Fresh by the time it met the clash.
    const std::string clashSet =
        Protoc(s_dir->path(), {{"fresh.proto", good}, {"clash.proto", clash}},
               {"fresh.proto", "clash.proto"}, true, "clash.pb", &error);
    ASSERT_FALSE(clashSet.empty()) << error;
    // The changed text must keep the name common.proto. Writing it into the suite's directory
    // would replace the shared file, and later protoc runs there would compile the wrong one.
    testsupport::TempDir other;
    const std::string changedSet = Protoc(other.path(), {{"common.proto", changed}},
                                          {"common.proto"}, true, "changed.pb", &error);
    ASSERT_FALSE(changedSet.empty()) << error;
    // The byte strings fail at different depths. "\255\255\255" is a varint that never ends. In
    // "\10\3\18\5a" the outer length of 3 is right, but the entry inside announces a 5-byte string
    // and holds one byte. "\10\0" is well formed, an empty file entry, and fails only because a
    // file needs a name. Loading the directory "/" covers a path that exists but can't be read as
    // a file.
    Lua(R"(
        local ok, err = pb.loadfile(')" +
        clashSet + R"(')
        assert(ok == false and err:find("file 'clash.proto'", 1, true), err)
        assert(err:find('"interop.Point" is already defined', 1, true), err)
        assert(pb.type("interop.Fresh") == nil)

        ok, err = pb.loadfile(')" +
        changedSet + R"(')
        assert(ok == false)
        assert(err == "file 'common.proto' is already loaded with different content", err)
        assert(pb.type("interop.Changed") == nil)

        local cases = {
          {"\255\255\255", "invalid descriptor set"},
          {"\10\3\18\5a", "invalid descriptor set"},  -- a file entry cut short
          {"\10\0", "invalid descriptor set: a file has no name"},
        }
        for _, case in ipairs(cases) do
          local ok, err = pb.load(case[1])
          assert(ok == false and err == case[2], hex(case[1]) .. ": " .. tostring(err))
        end
        assert(pb.load("") == true)
        ok, err = pb.loadfile("/nonexistent/set.pb")
        assert(ok == false and err == "cannot read file '/nonexistent/set.pb'", err)
        ok, err = pb.loadfile("/")
        assert(ok == false and err == "cannot read file '/'", err)

        check_same(pb.decode("interop.Point", pb.encode("interop.Point", {x = 1})), {x = 1})
    )");
}

// After clear, lookups return nil and encode reports an unknown type instead of raising an error,
// and the same set can be loaded again. The second half shows that the types belong to the Lua
// state and not to one module table.
TEST_F(PbLoad, ClearForgetsEverythingAndSharedOpeningsSeeOneRegistry) {
    Lua(R"(
        pb.clear()
        assert(pb.type("interop.Point") == nil)
        assert(#pb.types() == 0)
        local bytes, err = pb.encode("interop.Point", {})
        assert(bytes == nil and err == "unknown message type 'interop.Point'", err)
        assert(pb.loadfile(')" +
        s_setPath + R"('))
        assert(pb.type("interop.Point"))
    )");
    // A second opening in the same state shares the types; closing the state frees them.
    Lua("first = pb");
    // luaopen_pb is called directly because require would hand back the cached table and never
    // open the module again. The call is unprotected, so an error in it would not be reported as a
    // test failure. `first` and `second` have to be globals: each Lua() call is a separate chunk,
    // and locals end with it.
    lua_State* L = m_lua->L();
    lua_pushcfunction(L, luaopen_pb);
    lua_call(L, 0, 1);
    lua_setglobal(L, "second");
    // The second opening returns a new table and also replaces the global `pb` and the cached
    // module, yet clearing through it empties what `first` sees.
    Lua(R"(
        assert(second ~= first and pb == second and package.loaded.pb == second)
        assert(second.type("interop.Point") == "interop.Point")
        second.clear()
        assert(first.type("interop.Point") == nil)
    )");
}

// Names are accepted with or without the leading dot and returned without it. The type list is
// sorted and includes the entry messages protoc generates for map fields, such as ByIdEntry for
// by_id.
TEST_F(PbIntrospection, TypesFieldsAndEnums) {
    // check_same also fails on extra keys, so a flag that doesn't apply must be absent, not false:
    // `unpacked` has no `packed` key at all. `maybe` must show no oneof, although protoc
    // represents a proto3 optional field with a hidden one. `colors` is packed without saying so,
    // as proto3 packs repeated numeric and enum fields by default. pb.enum works both ways, name
    // to number and number to name, and gives nil for 1.5 or 2^40 instead of rounding or
    // truncating them.
    Lua(R"(
        local name, kind, file = pb.type(".interop.Legacy.Inner")
        assert(name == "interop.Legacy.Inner" and kind == "message" and file == "legacy.proto")
        name, kind = pb.type("interop.Color")
        assert(name == "interop.Color" and kind == "enum")
        assert(pb.type("interop.Nope") == nil and pb.type("") == nil and pb.type(".") == nil)

        check_same(pb.types(), {
          "interop.Color", "interop.Containers", "interop.Containers.ByIdEntry",
          "interop.Containers.CountsEntry", "interop.Containers.FlagsEntry", "interop.Legacy",
          "interop.Legacy.Grp", "interop.Legacy.Inner", "interop.Mode", "interop.Point",
          "interop.Scalars", "interop.Tree"})

        local fields = pb.fields("interop.Containers")
        assert(#fields == 16)
        check_same(fields[1], {name = "packed", number = 1, type = "int32", label = "repeated",
                               packed = true})
        check_same(fields[2], {name = "unpacked", number = 2, type = "int32", label = "repeated"})
        check_same(fields[7], {name = "by_id", number = 7, type = "message", label = "repeated",
                               type_name = "interop.Containers.ByIdEntry", map = true})
        check_same(fields[8], {name = "colors", number = 8, type = "enum", label = "repeated",
                               type_name = "interop.Color", packed = true})
        check_same(fields[10], {name = "where", number = 10, type = "message", label = "optional",
                                type_name = "interop.Point", oneof = "choice"})
        check_same(fields[12], {name = "maybe", number = 12, type = "int32", label = "optional"})

        local legacy = {}
        for _, f in ipairs(pb.fields("interop.Legacy")) do legacy[f.name] = f end
        assert(legacy.id.label == "required" and legacy.id.default == nil)
        assert(legacy.label.default == "none" and legacy.mode.default == "MODE_B")
        assert(legacy.big.default == "9007199254740993" and legacy.raw.default == "a\0b")
        assert(legacy.grp.type == "group" and legacy.grp.type_name == "interop.Legacy.Grp")
        assert(legacy.first.default == 3 and legacy.first.oneof == "pick")
        assert(legacy.unpacked.packed == nil and legacy.packed.packed == true)

        check_same(pb.fields("interop.Color"), {
          {name = "COLOR_UNSPECIFIED", number = 0}, {name = "RED", number = 1},
          {name = "GREEN", number = 2}, {name = "BLUE", number = -1}})
        assert(pb.fields("interop.Nope") == nil)

        assert(pb.enum("interop.Color", "BLUE") == -1)
        assert(pb.enum(".interop.Color", -1) == "BLUE")
        assert(pb.enum("interop.Color", 0) == "COLOR_UNSPECIFIED")
        assert(pb.enum("interop.Color", "PURPLE") == nil)
        assert(pb.enum("interop.Color", 7) == nil and pb.enum("interop.Color", 1.5) == nil)
        assert(pb.enum("interop.Color", 2^40) == nil)
        assert(pb.enum("interop.Nope", "RED") == nil)
        assert(pb.enum("interop.Point", "x") == nil)
    )");
}

// Decoding shows what was on the wire, plus declared proto2 defaults. An empty list or map leaves
// nothing on the wire, so `packed` and `counts` don't come back, while `maybe`, `origin` and `big`
// do. The oneof member `first` declares default 3, yet it stays out when unset, since showing it
// would suggest that the oneof had been chosen.
TEST_F(PbCodecRules, PresenceAndDefaultsFollowOneRule) {
    // `with` builds a fresh table from the defaults and lets `extra` override them, so no check
    // changes the table the next one uses. Each Legacy table sets `id` because encoding fails
    // without required fields. In 08011807, 08 01 is id = 1, and 18 is the tag of field 3 (3 * 8 +
    // 0 = 24), followed by level 7.
    Lua(R"(
        -- proto3: zero scalars are absent on the wire and in the table; explicit presence
        -- ('optional', messages, oneof members) keeps zeros.
        assert(pb.encode("interop.Scalars", {i32 = 0, s = "", b = false, color = 0}) == "")
        check_same(pb.decode("interop.Scalars", ""), {})
        local t = pb.decode("interop.Containers", pb.encode("interop.Containers",
            {maybe = 0, origin = {}, big = 0, packed = {}, counts = {}}))
        check_same(t, {maybe = 0, origin = {}, big = 0})

        -- proto2: present fields appear; absent ones with a declared default show it,
        -- those without one (and oneof members) are left out.
        local defaults = {label = "none", level = 7, mode = "MODE_B", on = true, ratio = -1.5,
                          big = "9007199254740993", raw = "a\0b"}
        local function with(extra)
          local r = {}
          for k, v in pairs(defaults) do r[k] = v end
          for k, v in pairs(extra) do r[k] = v end
          return r
        end
        check_same(pb.decode("interop.Legacy", pb.encode("interop.Legacy", {id = 0})),
                   with({id = 0}))
        check_same(pb.decode("interop.Legacy", pb.encode("interop.Legacy",
                                                         {id = 1, plain = 0, second = ""})),
                   with({id = 1, plain = 0, second = ""}))
        -- Setting a field to its default still puts it on the wire.
        assert(hex(pb.encode("interop.Legacy", {id = 1, level = 7})) == "08011807")
    )");
}

// A 64-bit value from -2^53 to 2^53 decodes to a number and anything beyond to decimal text. Range
// decides, not whether a double could hold the value: 2^53 + 2 is exact as a double and still
// comes back as "9007199254740994". The form given doesn't matter, so "12" returns as 12 and "007"
// as 7. "-0" is accepted as zero, which proto3 doesn't send, so the field is absent and nil is
// expected.
TEST_F(PbCodecRules, SixtyFourBitValuesKeepEveryDigit) {
    Lua(R"(
        local cases = {
          -- field, value given, value decoded
          {"i64", 2^53, 2^53}, {"i64", -2^53, -2^53},
          {"i64", 2^53 + 2, "9007199254740994"}, {"i64", "9007199254740993", "9007199254740993"},
          {"i64", "-9007199254740993", "-9007199254740993"}, {"i64", "12", 12},
          {"i64", "-9223372036854775808", "-9223372036854775808"},
          {"u64", "18446744073709551615", "18446744073709551615"}, {"u64", 2^63, "9223372036854775808"},
          {"s64", "-9223372036854775807", "-9223372036854775807"}, {"f64", 2^60, "1152921504606846976"},
          {"sf64", "-9007199254740993", "-9007199254740993"}, {"u32", 4294967295, 4294967295},
          {"u64", "-0", nil}, {"i64", "-0", nil}, {"u64", "007", 7},
        }
        for _, case in ipairs(cases) do
          local field, given, want = case[1], case[2], case[3]
          local bytes = assert(pb.encode("interop.Scalars", {[field] = given}))
          local got = pb.decode("interop.Scalars", bytes)[field]
          assert(type(got) == type(want) and got == want,
                 field .. " " .. tostring(given) .. " -> " .. type(got) .. " " .. tostring(got))
        end
        -- The map key of a big int64 comes back as its decimal text too.
        local t = pb.decode("interop.Containers", pb.encode("interop.Containers",
            {by_id = {["-9007199254740993"] = {x = 1}, [7] = {}}}))
        check_same(t, {by_id = {["-9007199254740993"] = {x = 1}, [7] = {}}})
    )");
}

// Each tag is the field number times 8 plus the wire type. In the map row, 32 is field 6 with a
// length; the entry 0a0161 1001 is key "a" with value 1, the next sets "a" to 2, and the empty
// entry 3200 stands for key "" with value 0. In the group row, 6b and 6c open and close field 13,
// and 7005 between them is g = 5. Rows with nil need only decode in the loop; the asserts after it
// check the one field that matters, so the defaults need not be listed.
TEST_F(PbCodecRules, WireFormsTheParserMustAccept) {
    // Hand-made bytes: each must decode to the table given; the peer agrees in
    // PbInterop.ReencodingAgreesWithThePeer.
    Lua(R"(
        local cases = {
          -- packed field sent unpacked, unpacked field sent packed
          {"interop.Containers", "0801 0802 1202 0506", {packed = {1, 2}, unpacked = {5, 6}}},
          -- unknown fields of every wire type, and a known number with the wrong wire type
          {"interop.Point", "0805 4807 5202 6162 5d01020304 610102030405060708 6b08016c 1501000000",
           {x = 5}},
          -- the last of a repeated singular field wins; messages merge
          {"interop.Point", "0801 0802", {x = 2}},
          {"interop.Containers", "6a020801 6a021002", {origin = {x = 1, y = 2}}},
          -- a later oneof member replaces the earlier one
          {"interop.Containers", "4a0161 52020803", {where = {x = 3}}},
          -- the last entry for a map key wins; an entry without key or value has the zeros
          {"interop.Containers", "3205 0a01611001 3205 0a01611002 3200", {counts = {a = 2, [""] = 0}}},
          -- an unknown number of a closed enum is skipped, so the default shows
          {"interop.Legacy", "0801 2003", nil},
          -- group in the proto2 message
          {"interop.Legacy", "0801 6b7005 6c", nil},
        }
        for i, case in ipairs(cases) do
          local t, err = pb.decode(case[1], unhex(case[2]))
          assert(t, i .. ": " .. tostring(err))
          if case[3] then check_same(t, case[3]) end
        end
        assert(pb.decode("interop.Legacy", unhex("0801 2003")).mode == "MODE_B")
        assert(pb.decode("interop.Legacy", unhex("0801 6b7005 6c")).grp.g == 5)
        -- an unknown number of an open enum is kept as a number
        check_same(pb.decode("interop.Scalars", unhex("8001 63")), {color = 99})
    )");
}

// Both directions allow the top message plus 100 levels, so whatever encode accepts can be decoded
// again. 101 passes and 102 fails on each side, which pins the limit exactly. The self-containing
// table relies on the same limit: it is what ends the encoder's descent.
TEST_F(PbCodecRules, NestingLimitIsTheSameBothWays) {
    // The encoder refuses 102 levels, so bytes that deep are built by hand. `nested` starts from
    // an empty message and wraps it levels - 1 times with tag 18 (field 2, children) and a length.
    // The first 64 wraps add two bytes each, reaching 128 bytes, and from then on a length needs
    // two bytes, which is why `varint` is there. For 300 it gives 44 + 128 = 172, then 2.
    Lua(R"(
        local function tree(depth)
          local root = {name = "1"}
          local node = root
          for i = 2, depth do
            local child = {name = tostring(i)}
            node.children = {child}
            node = child
          end
          return root
        end
        -- the top message and 100 levels below it
        local bytes = assert(pb.encode("interop.Tree", tree(101)))
        local t = assert(pb.decode("interop.Tree", bytes))
        check_same(t, tree(101))
        local none, err = pb.encode("interop.Tree", tree(102))
        assert(none == nil and err:find("messages nested more than 100 deep", 1, true), err)

        local function varint(n)
          local out = ""
          repeat
            local b = n % 128
            n = (n - b) / 128
            out = out .. string.char(n > 0 and b + 128 or b)
          until n == 0
          return out
        end
        local function nested(levels)
          local bytes = ""
          for i = 1, levels - 1 do bytes = "\18" .. varint(#bytes) .. bytes end
          return bytes
        end
        assert(pb.decode("interop.Tree", nested(101)))
        none, err = pb.decode("interop.Tree", nested(102))
        assert(none == nil and err == "cannot decode interop.Tree: invalid wire data", err)

        -- a table that holds itself
        local loop = {name = "x"}
        loop.children = {loop}
        none, err = pb.encode("interop.Tree", loop)
        assert(none == nil and err:find("nested more than 100 deep", 1, true), err)
    )");
}

// Bad content in a table gives nil and a message, not a Lua error. Messages are compared whole, so
// a row should hold a single mistake; with two, table order would decide which is reported. The
// path leads to the exact value, with list positions counted from 1: points[2].x is x in the
// second point. For the keys "1" and 1 in by_id the order doesn't matter, as either one coming
// second is the duplicate.
TEST_F(PbErrors, BadTablesAreRefusedWithTheFieldAndTheReason) {
    // The raw string needs the delimiter `lua` because some messages end in a parenthesis followed
    // by a quote, which would close a plain one. Many rows sit just past a limit: 2^31 is one more
    // than int32 holds, and -2^31 - 1 is one less than sfixed32 does. Syntax is judged before
    // range, so twenty nines followed by x is reported as not a decimal integer although the
    // digits alone would overflow. The closed enum Mode refuses 3, unlike the open enum Color,
    // which takes unlisted numbers.
    Lua(R"lua(
        local cases = {
          {"interop.Scalars", {i32 = "1"}, "field 'i32': integer expected for int32, got string"},
          {"interop.Scalars", {i32 = 1.5}, "field 'i32': integer expected for int32, got 1.5"},
          {"interop.Scalars", {i32 = 0/0}, "field 'i32': integer expected for int32, got nan"},
          {"interop.Scalars", {s32 = 1/0}, "field 's32': integer expected for sint32, got inf"},
          {"interop.Scalars", {i32 = 2^31}, "field 'i32': 2147483648 is out of range for int32"},
          {"interop.Scalars", {sf32 = -2^31 - 1}, "field 'sf32': -2147483649 is out of range for sfixed32"},
          {"interop.Scalars", {u32 = -1}, "field 'u32': -1 is out of range for uint32"},
          {"interop.Scalars", {u32 = 2^32}, "field 'u32': 4294967296 is out of range for uint32"},
          {"interop.Scalars", {i64 = "12x"}, "field 'i64': decimal integer expected for int64, got '12x'"},
          {"interop.Scalars", {i64 = " 12"}, "field 'i64': decimal integer expected for int64, got ' 12'"},
          {"interop.Scalars", {i64 = ""}, "field 'i64': decimal integer expected for int64, got ''"},
          {"interop.Scalars", {i64 = "+1"}, "field 'i64': decimal integer expected for int64, got '+1'"},
          {"interop.Scalars", {i64 = "9223372036854775808"},
           "field 'i64': 9223372036854775808 is out of range for int64"},
          {"interop.Scalars", {i64 = 2^63}, "field 'i64': 9.223372036854776e+18 is out of range for int64"},
          {"interop.Scalars", {u64 = "-1"}, "field 'u64': -1 is out of range for uint64"},
          {"interop.Scalars", {u64 = "-"}, "field 'u64': decimal integer expected for uint64, got '-'"},
          {"interop.Scalars", {u64 = "--1"}, "field 'u64': decimal integer expected for uint64, got '--1'"},
          {"interop.Scalars", {i64 = "99999999999999999999x"},
           "field 'i64': decimal integer expected for int64, got '99999999999999999999x'"},
          {"interop.Scalars", {u64 = 2^64}, "field 'u64': 1.8446744073709552e+19 is out of range for uint64"},
          {"interop.Scalars", {i64 = true}, "field 'i64': integer or decimal string expected for int64, got boolean"},
          {"interop.Scalars", {b = 1}, "field 'b': boolean expected, got number"},
          {"interop.Scalars", {db = "1"}, "field 'db': number expected, got string"},
          {"interop.Scalars", {fl = 1e39}, "field 'fl': 1e+39 is out of range for float"},
          {"interop.Scalars", {s = 5}, "field 's': string expected, got number"},
          {"interop.Scalars", {s = "\255"}, "field 's': invalid UTF-8 in a string field (bytes fields take any data)"},
          {"interop.Scalars", {by = {}}, "field 'by': string expected, got table"},
          {"interop.Scalars", {color = "PURPLE"}, "field 'color': 'PURPLE' is not a value of enum interop.Color"},
          {"interop.Scalars", {color = true}, "field 'color': enum name or number expected, got boolean"},
          {"interop.Scalars", {color = 2^31}, "field 'color': 2147483648 is out of range for enum"},
          {"interop.Legacy", {id = 1, mode = 3}, "field 'mode': 3 is not a value of enum interop.Mode"},
          {"interop.Scalars", {nope = 1}, "unknown field 'nope' in interop.Scalars"},
          {"interop.Scalars", {[1] = 2}, "key 1 in a table for interop.Scalars: keys must be field names"},
          {"interop.Scalars", {[true] = 2}, "key true in a table for interop.Scalars: keys must be field names"},
          {"interop.Containers", {origin = 5}, "field 'origin': table expected for interop.Point, got number"},
          {"interop.Containers", {packed = 5}, "field 'packed': table expected for a repeated field, got number"},
          {"interop.Containers", {packed = {1, 2, x = 3}}, "field 'packed': array expected for a repeated field, got key x"},
          {"interop.Containers", {packed = {1, 2, [2.5] = 3}}, "field 'packed': array expected for a repeated field, got key 2.5"},
          {"interop.Containers", {points = {{x = 1}, {x = "a"}}}, "field 'points[2].x': integer expected for int32, got string"},
          {"interop.Containers", {points = {{z = 1}}}, "field 'points[1]': unknown field 'z' in interop.Point"},
          {"interop.Containers", {counts = {[1] = 2}}, "field 'counts[1]': bad key: string expected, got number"},
          {"interop.Containers", {counts = {a = "x"}}, "field 'counts[a]': integer expected for int32, got string"},
          {"interop.Containers", {by_id = {[1.5] = {}}}, "field 'by_id[1.5]': bad key: integer expected for int64, got 1.5"},
          {"interop.Containers", {by_id = {[1] = {x = {}}}}, "field 'by_id[1].x': integer expected for int32, got table"},
          {"interop.Containers", {by_id = {["1"] = {}, [1] = {}}}, "field 'by_id': key 1 appears twice in a map"},
          {"interop.Containers", {flags = {yes = "x"}}, "field 'flags[yes]': bad key: boolean expected, got string"},
          {"interop.Containers", {counts = 1}, "field 'counts': table expected for a map field, got number"},
          {"interop.Legacy", {}, "missing required fields: id"},
          {"interop.Legacy", {id = 1, inner = {}}, "missing required fields: inner.key"},
          {"interop.Nope", {}, "unknown message type 'interop.Nope'"},
          {"interop.Color", {}, "unknown message type 'interop.Color'"},
          {"", {}, "unknown message type ''"},
}
        for _, case in ipairs(cases) do
          local bytes, err = pb.encode(case[1], case[2])
          assert(bytes == nil and err == case[3], case[3] .. "\n   got: " .. tostring(err))
        end
        -- Holes: the length operator may see either border, both are refused.
        local bytes, err = pb.encode("interop.Containers", {packed = {[1] = 1, [3] = 3}})
        assert(bytes == nil and err:find("^field 'packed': array expected for a repeated field"), err)
        -- Two members of a oneof: which one the message names depends on table order.
        bytes, err = pb.encode("interop.Containers", {text = "a", big = 1})
        assert(bytes == nil and err:find("of oneof 'choice' are both set", 1, true), err)
    )lua");
}

// Any defect makes the whole decode fail with nil, so the caller never gets a partly filled table.
// Framing errors share one message, while missing required fields are named by path: in 08016200,
// 0801 is the id and 6200 an empty `inner`, hence inner.key.
TEST_F(PbErrors, MalformedBytesAreRefused) {
    // The lengths are chosen against the bytes that follow: 72056162 promises five bytes for `s`
    // and has two, and 0a03ffffff has the right length, but its last varint never ends. The final
    // input, 7201ff, is framed correctly and fails only because ff is not valid UTF-8 in a string
    // field. Its message is matched by pattern, as part of the wording comes from the protobuf
    // library; %- stands for a plain hyphen.
    Lua(R"(
        local cases = {
          {"interop.Scalars", "08ff", "cannot decode interop.Scalars: invalid wire data"},  -- truncated varint
          {"interop.Scalars", "08ffffffffffffffffffff01", "cannot decode interop.Scalars: invalid wire data"},  -- 11-byte varint
          {"interop.Scalars", "0f", "cannot decode interop.Scalars: invalid wire data"},  -- wire type 7
          {"interop.Scalars", "0e", "cannot decode interop.Scalars: invalid wire data"},  -- wire type 6
          {"interop.Scalars", "72056162", "cannot decode interop.Scalars: invalid wire data"},  -- length past the end
          {"interop.Scalars", "72ffffffff0f", "cannot decode interop.Scalars: invalid wire data"},  -- huge length
          {"interop.Scalars", "00", "cannot decode interop.Scalars: invalid wire data"},  -- field number 0
          {"interop.Scalars", "0c", "cannot decode interop.Scalars: invalid wire data"},  -- end of a group never begun
          {"interop.Scalars", "0b", "cannot decode interop.Scalars: invalid wire data"},  -- group never ended
          {"interop.Point", "0d0102", "cannot decode interop.Point: invalid wire data"},  -- short fixed32
          {"interop.Scalars", "4101", "cannot decode interop.Scalars: invalid wire data"},  -- short fixed64
          {"interop.Containers", "2a050801", "cannot decode interop.Containers: invalid wire data"},  -- nested length past end
          {"interop.Containers", "0a03ffffff", "cannot decode interop.Containers: invalid wire data"},  -- packed varints cut off
          {"interop.Legacy", "", "cannot decode interop.Legacy: missing required fields: id"},
          {"interop.Legacy", "08016200", "cannot decode interop.Legacy: missing required fields: inner.key"},
          {"interop.Nope", "", "unknown message type 'interop.Nope'"},
        }
        for _, case in ipairs(cases) do
          local t, err = pb.decode(case[1], unhex(case[2]))
          assert(t == nil and err == case[3], case[2] .. ": " .. tostring(err))
        end
        -- libprotobuf's own reason comes with the result instead of going to the console.
        local t, err = pb.decode("interop.Scalars", unhex("7201ff"))
        assert(t == nil and err:find("^cannot decode interop.Scalars: .*UTF%-8"), err)
    )");
}

// An argument of the wrong type is a mistake in the calling code and raises an error, whereas bad
// table contents or bytes come back as nil and a message. Numbers are refused where a string is
// expected, although Lua's usual string conversion would accept them.
TEST_F(PbErrors, WrongArgumentsRaiseLuaErrors) {
    // The second entry in each row is the argument count, passed to unpack because the length of a
    // table such as {nil, {}} is not reliable. It also separates an explicit nil ("got nil") from
    // a missing argument ("got no value"). The messages show '?' because a function called through
    // pcall has no name to report.
    Lua(R"lua(
        local cases = {
          {pb.encode, 2, {"interop.Point", "x"}, "bad argument #2 to '?' (table expected, got string)"},
          {pb.encode, 2, {nil, {}}, "bad argument #1 to '?' (string expected, got nil)"},
          {pb.encode, 2, {1, {}}, "bad argument #1 to '?' (string expected, got number)"},
          {pb.decode, 2, {"interop.Point", {}}, "bad argument #2 to '?' (string expected, got table)"},
          {pb.decode, 2, {"interop.Point", 1}, "bad argument #2 to '?' (string expected, got number)"},
          {pb.load, 1, {nil}, "bad argument #1 to '?' (string expected, got nil)"},
          {pb.loadfile, 1, {{}}, "bad argument #1 to '?' (string expected, got table)"},
          {pb.enum, 2, {"interop.Color", {}}, "bad argument #2 to '?' (string or number expected, got table)"},
          {pb.type, 0, {}, "bad argument #1 to '?' (string expected, got no value)"},
          {pb.fields, 1, {false}, "bad argument #1 to '?' (string expected, got boolean)"},
}
        for i, case in ipairs(cases) do
          local ok, err = pcall(case[1], unpack(case[3], 1, case[2]))
          assert(not ok and err == case[4], i .. ": " .. tostring(err))
        end
    )lua");
}

}  // namespace
}  // namespace pbtest
