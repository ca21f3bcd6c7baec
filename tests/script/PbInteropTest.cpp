// The pb module against the reference protobuf runtime (python3-protobuf): the same messages
// both ways, byte for byte where the encoding is canonical.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/script/PbFixture.h"

namespace pbtest {
namespace {

using PbInterop = PbTest;
using nlohmann::json;

// Runs the peer on `cases`; one answer per case.
json AskPeer(const std::filesystem::path& dir, const std::string& setPath, const json& cases) {
    // The peer script is found next to this source file, by the path the compiler was given, so
    // that path must still be valid when the test runs.
    const std::filesystem::path peer = std::filesystem::path(__FILE__).parent_path() / "pb_peer.py";
    const std::filesystem::path request = dir / "request.json";
    const std::filesystem::path response = dir / "response.json";
    // Each inner pair starts with a string, so the braces make a JSON object, not an array. The
    // temporary stream closes here, before the peer reads the request.
    std::ofstream(request) << json{{"descriptor_set", setPath}, {"cases", cases}}.dump();
    const std::string command = "/usr/bin/python3 '" + peer.string() + "' '" + request.string() +
                                "' '" + response.string() + "'";
    // An empty array makes the caller's check on the number of answers fail, which ends the test
    // before any answer is indexed.
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "peer failed: " << command;
        return json::array();
    }
    std::ifstream in(response);
    return json::parse(in);
}

// `lua` is pasted into Lua source, so a 64-bit value beyond 2^53 must be written as a string to
// keep its digits. Where `decoded` is null, `lua` is also the expected result and must use the
// forms the decoder returns, such as enum names instead of listed numbers.
struct Case {
    const char* type;
    const char* lua;      // the table the Lua side encodes
    const char* text;     // the same message in text format, for the peer
    const char* decoded;  // what decoding gives back, when not `lua` itself
};

// Lua escapes are decimal and text format escapes are octal, so "\195\169" on the Lua side and
// "\303\251" on the peer's are the same two bytes. The fractions in float fields, 1.5 and -0.25,
// are exact in binary, so they survive the narrowing and compare equal after decoding. The Legacy
// rows need `decoded` because absent fields come back with their declared defaults: {id = 1}
// returns with seven more fields.
const Case kCases[] = {
    {"interop.Scalars",
     R"({i32 = 2147483647, i64 = "9223372036854775807", u32 = 4294967295,
         u64 = "18446744073709551615", s32 = 2147483647, s64 = "9223372036854775807",
         f32 = 4294967295, f64 = "18446744073709551615", sf32 = 2147483647,
         sf64 = "9223372036854775807", fl = 1.5, db = 1e300, b = true,
         s = "h\195\169llo\0w\195\182rld \240\159\152\128", by = "\0\1\255", color = "BLUE"})",
     R"(i32: 2147483647 i64: 9223372036854775807 u32: 4294967295 u64: 18446744073709551615
        s32: 2147483647 s64: 9223372036854775807 f32: 4294967295 f64: 18446744073709551615
        sf32: 2147483647 sf64: 9223372036854775807 fl: 1.5 db: 1e300 b: true
        s: "h\303\251llo\000w\303\266rld \360\237\230\200" by: "\000\001\377" color: BLUE)",
     nullptr},
    {"interop.Scalars",
     R"({i32 = -2147483648, i64 = "-9223372036854775808", s32 = -2147483648,
         s64 = "-9223372036854775808", sf32 = -2147483648, sf64 = "-9223372036854775808",
         f32 = 1, f64 = 1, u64 = 1, fl = -0.25, db = -2.5e-300, color = "RED"})",
     R"(i32: -2147483648 i64: -9223372036854775808 s32: -2147483648 s64: -9223372036854775808
        sf32: -2147483648 sf64: -9223372036854775808 f32: 1 f64: 1 u64: 1 fl: -0.25
        db: -2.5e-300 color: RED)",
     nullptr},
    {"interop.Scalars", R"({i32 = -1, i64 = -1, s32 = -1, s64 = -1, sf32 = -1, sf64 = -1})",
     R"(i32: -1 i64: -1 s32: -1 s64: -1 sf32: -1 sf64: -1)", nullptr},
    {"interop.Scalars",
     R"({i64 = 9007199254740992, u64 = "9007199254740993", s64 = "-9007199254740993",
         f64 = "9007199254740993", sf64 = -9007199254740992})",
     R"(i64: 9007199254740992 u64: 9007199254740993 s64: -9007199254740993
        f64: 9007199254740993 sf64: -9007199254740992)",
     nullptr},
    // Enums by number; an open enum keeps numbers it does not list.
    {"interop.Scalars", R"({color = 2})", R"(color: GREEN)", R"({color = "GREEN"})"},
    {"interop.Scalars", R"({color = 99})", R"(color: 99)", nullptr},
    // Implicit presence: zeros are not sent.
    {"interop.Scalars", R"({i32 = 0, s = "", b = false, db = 0, color = "COLOR_UNSPECIFIED"})", "",
     "{}"},
    {"interop.Containers",
     R"({packed = {1, -1, 300}, unpacked = {5, 6}, zigzag = {-1, "-9223372036854775808"},
         names = {"a", "", "\195\188"}, points = {{x = 1, y = 2}, {}},
         colors = {"RED", "BLUE"}, doubles = {0.5, -1e-10}, fixeds = {"18446744073709551615", 1}})",
     R"(packed: [1, -1, 300] unpacked: 5 unpacked: 6 zigzag: [-1, -9223372036854775808]
        names: "a" names: "" names: "\303\274" points { x: 1 y: 2 } points { }
        colors: [RED, BLUE] doubles: [0.5, -1e-10] fixeds: [18446744073709551615, 1])",
     nullptr},
    {"interop.Containers",
     R"({counts = {a = 1, b = 2, ["z z"] = -3, ["\195\169"] = 4},
         by_id = {[5] = {x = 1}, ["-9223372036854775808"] = {y = 2}, [-1] = {}},
         flags = {[true] = "yes"}})",
     R"(counts { key: "a" value: 1 } counts { key: "b" value: 2 }
        counts { key: "z z" value: -3 } counts { key: "\303\251" value: 4 }
        by_id { key: 5 value { x: 1 } } by_id { key: -9223372036854775808 value { y: 2 } }
        by_id { key: -1 value { } } flags { key: true value: "yes" })",
     nullptr},
    {"interop.Containers", R"({text = "hi"})", R"(text: "hi")", nullptr},
    {"interop.Containers", R"({where = {x = 3}})", R"(where { x: 3 })", nullptr},
    {"interop.Containers", R"({big = "-9007199254740993", maybe = 0, origin = {}})",
     R"(big: -9007199254740993 maybe: 0 origin { })", nullptr},
    {"interop.Legacy", R"({id = 1})", R"(id: 1)",
     R"({id = 1, label = "none", level = 7, mode = "MODE_B", on = true, ratio = -1.5,
         big = "9007199254740993", raw = "a\0b"})"},
    // Explicit presence: a value equal to the default is still sent.
    {"interop.Legacy", R"({id = -2, level = 7, label = "none", plain = 0, on = false})",
     R"(id: -2 label: "none" level: 7 plain: 0 on: false)",
     R"({id = -2, label = "none", level = 7, mode = "MODE_B", on = false, ratio = -1.5,
         big = "9007199254740993", raw = "a\0b", plain = 0})"},
    {"interop.Legacy",
     R"({id = 3, packed = {1, 2}, unpacked = {3, 4}, inner = {key = "k", n = "18446744073709551615"},
         grp = {g = 5}, second = "s", mode_plain = "MODE_A", raw = "\255"})",
     R"(id: 3 packed: [1, 2] unpacked: [3, 4] inner { key: "k" n: 18446744073709551615 }
        Grp { g: 5 } second: "s" mode_plain: MODE_A raw: "\377")",
     R"({id = 3, packed = {1, 2}, unpacked = {3, 4}, inner = {key = "k", n = "18446744073709551615"},
         grp = {g = 5}, second = "s", mode_plain = "MODE_A", raw = "\255", label = "none",
         level = 7, mode = "MODE_B", on = true, ratio = -1.5, big = "9007199254740993"})"},
    {"interop.Tree",
     R"({name = "root", children = {{name = "a", children = {{name = "a1"}}}, {name = "b"}}})",
     R"(name: "root" children { name: "a" children { name: "a1" } } children { name: "b" })",
     nullptr},
};

// Encodes every row in Lua first, then asks the peer once for the whole table, so only one Python
// process is started. Bytes travel as hex because JSON strings can't carry arbitrary bytes.
TEST_F(PbInterop, LuaAndPeerEncodeTheSameBytesAndReadEachOther) {
    json cases = json::array();
    std::vector<std::string> luaHex;
    for (const Case& c : kCases) {
        luaHex.push_back(
            Eval("return hex(assert(pb.encode('" + std::string(c.type) + "', " + c.lua + ")))"));
        cases.push_back({{"type", c.type}, {"text", c.text}, {"hex", luaHex.back()}});
    }
    const json answers = AskPeer(s_dir->path(), s_setPath, cases);
    // Answers are matched to rows by index, so the counts must agree before the loop.
    ASSERT_EQ(answers.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        const json& answer = answers[i];
        SCOPED_TRACE(c.lua);
        // Stops before "hex" and "equal" are read from an answer that reports an error.
        ASSERT_FALSE(answer.contains("error")) << answer.dump();
        EXPECT_EQ(luaHex[i], answer["hex"].get<std::string>());
        EXPECT_TRUE(answer["equal"].get<bool>()) << answer.dump();
        // Decodes the peer's bytes, not Lua's own, so a mistake made alike by Lua's encoder and
        // decoder can't hide. For {color = 2} the bytes are 800102: tag 16 * 8 + 0 = 128 as a
        // varint, then 2, which decodes to "GREEN".
        Lua("check_same(assert(pb.decode('" + std::string(c.type) + "', unhex('" +
            answer["hex"].get<std::string>() + "'))), " + (c.decoded ? c.decoded : c.lua) + ")");
    }
}

// Zero keys and values of proto3 maps: each side may leave them out of the entry or not,
// so only the meaning is compared.
TEST_F(PbInterop, MapEntriesWithZerosMeanTheSame) {
    // Used both as the input and as the expected table. The hex strings are not compared here: the
    // entry for a = 0 may be 32030a0161, or 32050a01611000 with the zero written out, and both
    // mean the same.
    const char* lua = R"({counts = {[""] = 0, a = 0}, by_id = {[0] = {}}, flags = {[false] = ""}})";
    const json cases = json::array(
        {{{"type", "interop.Containers"},
          {"text",
           R"(counts { key: "" value: 0 } counts { key: "a" value: 0 } by_id { key: 0 value { } }
              flags { key: false value: "" })"},
          {"hex", Eval(std::string("return hex(assert(pb.encode('interop.Containers', ") + lua +
                       ")))")}}});
    const json answers = AskPeer(s_dir->path(), s_setPath, cases);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0]["equal"].get<bool>()) << answers[0].dump();
    Lua("check_same(assert(pb.decode('interop.Containers', unhex('" +
        answers[0]["hex"].get<std::string>() + "'))), " + lua + ")");
}

// Each side decodes the input and encodes the result again, and the outputs must match byte for
// byte. In the first input, `packed` arrives as single elements and `unpacked` as one block; the
// canonical form swaps that, giving 0a020102 and 10051006. The second carries unknown fields,
// which the Lua table doesn't hold, so Lua writes back just 0805 and the peer has to agree. In the
// last, the five-byte -1 becomes the usual ten-byte varint.
TEST_F(PbInterop, ReencodingAgreesWithThePeer) {
    // Non-canonical input: both sides must read it to the same message.
    const std::pair<const char*, const char*> inputs[] = {
        {"interop.Containers", "0801080212020506"},
        {"interop.Point",
         "08054807520261625d01020304610102030405060708"
         "6b08016c1501000000"},
        {"interop.Point", "08010802"},
        {"interop.Containers", "6a0208016a021002"},
        {"interop.Containers", "4a016152020803"},
        {"interop.Containers",
         "1a03010203"
         "1a0104"},
        {"interop.Scalars", "08ffffffff0f"},  // int32 -1 sent in five bytes
    };
    json cases = json::array();
    std::vector<std::string> luaHex;
    for (const auto& [type, hex] : inputs) {
        // The inner assert reports a failed decode with its own reason, before encode is handed
        // nil.
        luaHex.push_back(Eval(std::string("return hex(assert(pb.encode('") + type +
                              "', assert(pb.decode('" + type + "', unhex('" + hex + "'))))))"));
        // The peer gets the original input, not Lua's output, so its reading of the odd bytes is
        // independent.
        cases.push_back({{"type", type}, {"hex", hex}});
    }
    const json answers = AskPeer(s_dir->path(), s_setPath, cases);
    ASSERT_EQ(answers.size(), std::size(inputs));
    for (size_t i = 0; i < std::size(inputs); ++i) {
        SCOPED_TRACE(inputs[i].second);
        // An answer without this key would make the access below invalid, so the whole answer is
        // printed and the test ends.
        ASSERT_TRUE(answers[i].contains("reencoded")) << answers[i].dump();
        EXPECT_EQ(luaHex[i], answers[i]["reencoded"].get<std::string>());
    }
}

}  // namespace
}  // namespace pbtest
