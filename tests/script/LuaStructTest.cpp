/*
 * Checks the Lua struct module, which packs values into byte strings and unpacks them again, from
 * inside a real Lua state. Most tests are Lua chunks full of assert calls; Run returns the error
 * text, so an empty string means that every assertion in the chunk held. Two tests are tables of
 * cases on the C++ side, one comparing exact bytes and one matching error messages. The others
 * cover round trips, integer limits, rounding past 2^53, start positions and strings whose length
 * is stored in the data.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "script/lualib/LuaStruct.h"
#include "tests/script/LuaLibState.h"

namespace {

using namespace std::string_literals;
using testsupport::LuaLibState;

// Googletest builds a new fixture object for each test, so each test starts with a fresh Lua state
// and no globals left over from another.
class LuaStructTest : public ::testing::Test {
protected:
    // Runs `code` with FMT and BYTES bound to the given strings as globals.
    std::string RunWith(const std::string& format, const std::string& bytes,
                        const std::string& code, std::string* result = nullptr) {
        // Pushed with an explicit length, because formats and data may contain zero bytes that
        // would end a C string early.
        lua_pushlstring(m_lua.L(), format.data(), format.size());
        lua_setglobal(m_lua.L(), "FMT");
        lua_pushlstring(m_lua.L(), bytes.data(), bytes.size());
        lua_setglobal(m_lua.L(), "BYTES");
        return m_lua.Run(code, result);
    }

    // The opener runs in this constructor, so the global struct table exists before any test body
    // starts.
    LuaLibState m_lua{luaopen_struct};
};

TEST_F(LuaStructTest, OpenerSetsTheGlobalTableAndReturnsIt) {
    lua_State* L = m_lua.L();
    // The fixture discarded the opener's result, so it is called once more here to look at the
    // table it returns.
    lua_pushcfunction(L, luaopen_struct);
    lua_call(L, 0, 1);
    lua_getglobal(L, "struct");
    EXPECT_TRUE(lua_istable(L, -1));
    // The returned table is at -2 and the global at -1. A raw comparison asks whether they are the
    // same table and ignores any metamethod.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
    EXPECT_EQ(m_lua.Run(R"(
        assert(package.loaded.struct == struct)
        assert(require("struct") == struct)
        for _, name in ipairs{"pack", "unpack", "size"} do
            assert(type(struct[name]) == "function", name)
        end)"),
              "");
}

// Each format packs its arguments to exactly these bytes, unpacks them back to the same
// values ending at #bytes + 1, and has that size when it has a fixed size.
TEST_F(LuaStructTest, FormatsPackToKnownBytesAndBack) {
    struct Case {
        std::string format;
        // Lua source text, not a value. It is pasted both after FMT in the pack call and between
        // the braces of the table of expected values, so it must be valid in both places.
        std::string args;
        std::string bytes;
    };
    // The eight bytes of the double 0, kept apart so the padding in front of them stays easy to
    // see.
    const std::string zeros8(8, '\0');
    // Each literal needs the s suffix, or it would end at its first zero byte. Some are split
    // because a hex escape takes in every hex digit that follows: "\x01" directly before "a" would
    // read as one escape. An example of padding: in "<!4 b i" the b fills offset 0, and the
    // four-byte i moves up to offset 4, leaving three zeros between. In "<!4 b d" the limit of 4
    // puts the eight-byte d at offset 4, not 8.
    const std::vector<Case> cases = {
        {">I2", "258", "\x01\x02"s},
        {"<I2", "258", "\x02\x01"s},
        {"=I2", "258", "\x02\x01"s},  // x86-64 is little-endian
        {"b", "-1", "\xff"s},
        {"B", "255", "\xff"s},
        {">h", "-2", "\xff\xfe"s},
        {"<H", "65535", "\xff\xff"s},
        {">i", "-2147483648", "\x80\0\0\0"s},
        {"<I", "4294967295", "\xff\xff\xff\xff"s},
        {">i1", "-128", "\x80"s},
        {">i3", "-8388608", "\x80\0\0"s},
        {"<I3", "0x123456", "\x56\x34\x12"s},
        {"<i5", "-2", "\xfe\xff\xff\xff\xff"s},
        {">l", "-1", "\xff\xff\xff\xff\xff\xff\xff\xff"s},
        {"<L", "2^53", "\0\0\0\0\0\0\x20\0"s},
        {">I8", "2^63 + 2^11", "\x80\0\0\0\0\0\x08\0"s},
        {">i8", "-2^63", "\x80\0\0\0\0\0\0\0"s},
        {">T", "1", "\0\0\0\0\0\0\0\x01"s},
        {">f", "1.5", "\x3f\xc0\0\0"s},
        {"<f", "-0.25", "\0\0\x80\xbe"s},
        {">d", "-2", "\xc0\0\0\0\0\0\0\0"s},
        {"<d", "1/0", "\0\0\0\0\0\0\xf0\x7f"s},
        {"x", "", "\0"s},
        {">bxh", "1, 2", "\x01\0\0\x02"s},
        {"s", "'ab'", "ab\0"s},
        {"s", "''", "\0"s},
        {"c3", "'abc'", "abc"s},
        {"c", "'z'", "z"s},
        {" > I2\t\nb ", "300, 7", "\x01\x2c\x07"s},
        {"", "", ""},
        // Alignment: "!" alone is 8; i3 aligns as 4; strings and "x" are never aligned.
        {"<!4 b i", "1, 2", "\x01\0\0\0\x02\0\0\0"s},
        {"<!2 b i", "1, 2", "\x01\0\x02\0\0\0"s},
        {"<! b d", "1, 0", "\x01\0\0\0\0\0\0\0"s + zeros8},
        {"<!4 b d", "1, 0", "\x01\0\0\0"s + zeros8},
        {"<! b i", "1, 2", "\x01\0\0\0\x02\0\0\0"s},
        {"<!8 b i3", "1, 2", "\x01\0\0\0\x02\0\0"s},
        {"<! b s h", "1, 'a', 2", "\x01"s + "a\0"s + "\0\x02\0"s},
        {"<!4 b c2 h", "1, 'xy', 2", "\x01"s + "xy"s + "\0\x02\0"s},
        {"<! b x h", "1, 2", "\x01\0\x02\0"s},
        {"<!4 b !1 i", "1, 2", "\x01\x02\0\0\0"s},
        {">!4 h f", "-1, 1.5", "\xff\xff\0\0\x3f\xc0\0\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format \"" + c.format + "\" with " + c.args);
        std::string packed;
        // The comma is added only when there are arguments, since "pack(FMT, )" would not compile.
        const std::string packArgs = c.args.empty() ? "" : ", " + c.args;
        // Unpacking reads the expected BYTES, not what pack just produced, so matching mistakes in
        // the two directions cannot cancel out. The results are the values followed by the next
        // position, hence #want + 1 entries: ">I2" gives 258 and then 3. Size is called through
        // pcall because it raises an error for a format containing s, whose length depends on the
        // value.
        const std::string code = R"(
            local s = struct.pack(FMT)" +
                                 packArgs + R"()
            local want = {)" + c.args +
                                 R"(}
            local got = {struct.unpack(FMT, BYTES)}
            assert(#got == #want + 1, "result count " .. #got)
            for i = 1, #want do
                assert(got[i] == want[i], "value " .. i .. " is " .. tostring(got[i]))
            end
            assert(got[#got] == #BYTES + 1, "next position " .. tostring(got[#got]))
            local ok, size = pcall(struct.size, FMT)
            if FMT:find("s") then
                assert(not ok, "size of a format with s")
            else
                assert(ok and size == #BYTES, "size " .. tostring(size))
            end
            return s)";
        // A failure here ends the whole test; the trace above names the format and arguments that
        // caused it.
        ASSERT_EQ(RunWith(c.format, c.bytes, code, &packed), "");
        // The only check of the packed bytes themselves, as the chunk hands its string back
        // without comparing it.
        EXPECT_EQ(packed, c.bytes);
    }
}

// Complements the table of known bytes: no bytes are written out here, and each value only has to
// survive packing and unpacking under seven prefixes that mix byte order and alignment.
TEST_F(LuaStructTest, EveryOptionRoundTripsItsExtremesInEveryByteOrder) {
    // Comparing reciprocals tells 0 from -0, which == treats as equal, and NaN is matched by being
    // unequal to itself. below(k) steps down by the spacing of doubles: below(7) is 127, while
    // below(64) is 2^64 - 2^11, because 2^64 - 1 is not a double. A leading b moves the value to
    // offset 1, so the prefixes with "!" have to insert padding for the wider options. The values
    // listed for f are exact in four bytes, otherwise they would come back rounded.
    EXPECT_EQ(m_lua.Run(R"(
        local function same(a, b)
            if type(a) ~= "number" then return a == b end
            if a ~= a then return b ~= b end
            return a == b and 1 / a == 1 / b  -- keeps the sign of zero
        end
        local function check(fmt, ...)
            local want = {...}
            local s = struct.pack(fmt, ...)
            if not fmt:find("s") then
                assert(#s == struct.size(fmt), fmt .. ": size")
            end
            local got = {struct.unpack(fmt, s)}
            assert(#got == #want + 1 and got[#got] == #s + 1, fmt .. ": results")
            for i = 1, #want do
                assert(same(got[i], want[i]),
                       fmt .. ": " .. tostring(want[i]) .. " came back as " .. tostring(got[i]))
            end
        end
        -- The largest double below 2^k.
        local function below(k) return 2^k - 2^math.max(0, k - 53) end
        local numbers = {
            f = {0, -0.0, 1.5, -2^100, 2^-149, 3.4028234663852886e38, 1/0, -1/0, 0/0},
            d = {0, -0.0, -1/3, 2^-1074, 1.7976931348623157e308, 1/0, -1/0, 0/0},
        }
        for _, order in ipairs{"<", ">", "=", "!", "!2", "<!4", ">!8"} do
            for n = 1, 8 do
                local k = 8 * n
                for _, v in ipairs{0, 1, -1, -2^(k - 1), below(k - 1)} do
                    check(order .. "i" .. n, v)
                    check(order .. "b i" .. n, 7, v)
                end
                for _, v in ipairs{0, 1, below(k)} do
                    check(order .. "I" .. n, v)
                    check(order .. "b I" .. n, 7, v)
                end
            end
            for letter, n in pairs{b = 1, h = 2, i = 4, l = 8} do
                local k = 8 * n
                check(order .. letter, -2^(k - 1))
                check(order .. "b" .. letter, 7, below(k - 1))
                check(order .. letter:upper(), below(k))
                check(order .. "b" .. letter:upper(), 7, 0)
            end
            check(order .. "T", below(64))
            check(order .. "b T", 1, 2^40)
            for letter, values in pairs(numbers) do
                for _, v in ipairs(values) do
                    check(order .. letter, v)
                    check(order .. "b" .. letter, -1, v)
                end
            end
            check(order .. "s b s", "", 1, "hello")
            check(order .. "c5 b c1", "hello", 1, "\0")
            check(order .. "b B h H i I l L T f d s c3 x i3 I7 i1",
                  -1, 2, -3, 4, -5, 6, -7, 8, 9, 1.5, -2.5, "str", "abc", -4, 5, 6)
        end)"),
              "");
}

// The counterpart of the round trips: the first values past each limit must raise an error instead
// of being cut down to the low bytes.
TEST_F(LuaStructTest, IntegersOutsideTheirSizeAreRejected) {
    // For n = 1 the rejected values are 128 and -129 for i1, and 256 and -1 for I1. For n = 8 the
    // step below -2^63 is 2^11, since subtracting 1 would round back to -2^63, which fits. The
    // error text is searched for as plain text, so none of its characters act as a Lua pattern.
    EXPECT_EQ(m_lua.Run(R"(
        local function rejects(fmt, v)
            local ok, err = pcall(struct.pack, fmt, v)
            assert(not ok, fmt .. " took " .. tostring(v))
            assert(err:find("does not fit", 1, true), err)
        end
        for n = 1, 8 do
            local k = 8 * n
            -- The nearest doubles outside [-2^(k-1), 2^(k-1)) and [0, 2^k).
            rejects("i" .. n, 2^(k - 1))
            rejects("i" .. n, -2^(k - 1) - 2^math.max(0, k - 53))
            rejects("I" .. n, 2^k)
            rejects("I" .. n, -1)
        end
        rejects("b", 128)
        rejects("B", 256)
        rejects("h", -32769)
        rejects("H", 65536)
        rejects("l", 2^63)
        rejects("L", 2^64)
        rejects("T", -1))"),
              "");
}

// Past 2^53 an unpacked 64-bit value is the nearest double, which may not pack again.
TEST_F(LuaStructTest, SixtyFourBitValuesBeyondDoublePrecisionRound) {
    // Byte 32 in second place is 2^53, and the last byte adds 1; that sum lies halfway between two
    // doubles and rounds to 2^53. Eight bytes of 255 read as unsigned are 2^64 - 1, which rounds
    // up to 2^64 and is then one step too large for I8 to pack. Read as signed, the same bytes are
    // exactly -1.
    EXPECT_EQ(m_lua.Run(R"(
        local v = struct.unpack(">i8", "\0\32\0\0\0\0\0\1")  -- 2^53 + 1
        assert(v == 2^53, string.format("%.17g", v))
        local top = struct.unpack("<I8", ("\255"):rep(8))
        assert(top == 2^64, string.format("%.17g", top))
        assert(not pcall(struct.pack, "<I8", top))
        assert(struct.unpack("<i8", ("\255"):rep(8)) == -1))"),
              "");
}

// The returned position is what lets a caller walk through a buffer: passing it back as the third
// argument continues after the item just read.
TEST_F(LuaStructTest, UnpackStartsAtTheGivenPositionAndReturnsTheNext) {
    // Positions count from 1, and negative ones from the end: -1 in a three-byte string reads byte
    // 3 and returns 4. One past the end is a valid start if the format reads nothing. In the loop
    // the first record takes 4 bytes and the second 5, so pos goes 1, 5, 10 and stops past the 9
    // bytes of data. In the last case the record starts at position 3, and its i lies four bytes
    // further on, at 7; padding counted from the start of the whole string would look elsewhere.
    EXPECT_EQ(m_lua.Run(R"(
        local function results(...) return {...} end
        local r = results(struct.unpack("b", "\1\2\3", 2))
        assert(r[1] == 2 and r[2] == 3 and #r == 2)
        r = results(struct.unpack("b", "\1\2\3", -1))
        assert(r[1] == 3 and r[2] == 4)
        r = results(struct.unpack("b", "\1\2\3"))
        assert(r[1] == 1 and r[2] == 2, "trailing bytes are left alone")
        assert(struct.unpack("", "abc", 4) == 4)
        assert(struct.unpack("", "") == 1)

        -- Records one after another.
        local data = struct.pack(">I2 s", 1, "a") .. struct.pack(">I2 s", 2, "bc")
        local pos, ids, names = 1, {}, {}
        while pos <= #data do
            local id, name
            id, name, pos = struct.unpack(">I2 s", data, pos)
            ids[#ids + 1], names[#names + 1] = id, name
        end
        assert(table.concat(ids, ",") == "1,2" and table.concat(names, ",") == "a,bc")
        assert(pos == #data + 1)

        -- Alignment counts from the start position, as it did when packing.
        local record = struct.pack("<!4 b i", 1, 2)
        r = results(struct.unpack("<!4 b i", "zz" .. record, 3))
        assert(r[1] == 1 and r[2] == 2 and r[3] == 3 + #record, tostring(r[3])))"),
              "");
}

// Covers the three ways a string's end is found: a count in the format, a count stored in the
// data, and a closing zero.
TEST_F(LuaStructTest, CountedAndZeroTerminatedStrings) {
    // In "\2ab\1c\9" the bytes 2 and 1 are used up as lengths, so the results are ab, c, 9 and the
    // next position 7. When packing, the count is an ordinary argument that limits the string: 2
    // with "xyz" writes a 2 and then "xy". A change of byte order between the integer and c0 does
    // not separate them, as "<I2 > c0" shows. With a count of 0 the string is empty and adds no
    // bytes.
    EXPECT_EQ(m_lua.Run(R"(
        local function results(...) return {...} end
        -- "c0" takes its length from the integer just before it; unpack consumes that integer.
        assert(struct.pack(">I2 c0", 3, "abcdef") == "\0\3abc")
        local r = results(struct.unpack(">I2 c0", "\0\3abcdef"))
        assert(r[1] == "abc" and r[2] == 6 and #r == 2)
        r = results(struct.unpack(">b c0 b c0 b", "\2ab\1c\9"))
        assert(r[1] == "ab" and r[2] == "c" and r[3] == 9 and r[4] == 7 and #r == 4)
        r = results(struct.unpack("<I2 > c0", "\0\0"))
        assert(r[1] == "" and r[2] == 3)
        assert(struct.pack("<I2c0", 0, "x") == "\0\0")
        assert(struct.pack("b c0 b", 2, "xyz", 5) == "\2xy\5")

        r = results(struct.unpack("s s", "ab\0cd\0"))
        assert(r[1] == "ab" and r[2] == "cd" and r[3] == 7)
        r = results(struct.unpack("s", "\0"))
        assert(r[1] == "" and r[2] == 2)
        -- A fixed count takes the first bytes of a longer string; zeros are kept.
        assert(struct.pack("c2", "abc") == "ab")
        assert(struct.unpack("c3", "a\0b") == "a\0b"))"),
              "");
}

// Every rejected call has to surface as a Lua error that pcall can catch, naming the argument at
// fault where the message gives one.
TEST_F(LuaStructTest, BadFormatsArgumentsAndShortDataRaiseErrors) {
    struct Case {
        std::string call;
        // Needs to be only a part of the error, so a case can leave out the argument number or the
        // remaining text.
        std::string message;
    };
    // Argument numbers include the format, so the second value missing from 'b b' is argument 3.
    // For unpack, position 4 of 'abc' is allowed but leaves nothing to read, hence "data string
    // too short", while position 3 of 'a' is out of range. A length byte of 255 read by the signed
    // b is -1 and therefore negative; eight such bytes read by I8 are too large instead. Padding
    // counts as data too: '<!4 b i' with three bytes ends before its i begins. Backslashes are
    // doubled so that Lua, not C++, interprets the escape.
    const std::vector<Case> cases = {
        // The format itself.
        {"struct.pack('z', 1)", "bad argument #1 to 'pack' (invalid format option 'z')"},
        {"struct.unpack('\\0', 'a')", "invalid format option (byte 0)"},
        {"struct.size('i9')", "integral size 9 is out of limits [1,8]"},
        {"struct.size('I0')", "integral size 0 is out of limits"},
        {"struct.size('!3')", "alignment 3 is not a power of 2 from 1 to 16"},
        {"struct.size('!32')", "alignment 32 is not"},
        {"struct.size('!0')", "alignment 0 is not"},
        {"struct.size('c99999999999')", "number in format is too large"},
        {"struct.size('s')", "option 's' has no fixed size"},
        {"struct.size('I2 c0')", "option 'c0' has no fixed size"},
        {"struct.size(nil)", "string expected"},
        // Values to pack.
        {"struct.pack('i', 1.5)", "bad argument #2 to 'pack' (number has no integer"},
        {"struct.pack('i', 0/0)", "number has no integer representation"},
        {"struct.pack('L', 1/0)", "number has no integer representation"},
        {"struct.pack('i', 'x')", "number expected"},
        {"struct.pack('b b', 1)", "bad argument #3 to 'pack'"},
        {"struct.pack('d', {})", "number expected"},
        {"struct.pack('s', 'a\\0b')", "string contains zeros"},
        {"struct.pack('s', nil)", "string expected"},
        {"struct.pack('c4', 'abc')", "string too short"},
        {"struct.pack('c0', 'abc')", "option 'c0' needs an integer item right before it"},
        {"struct.pack('d c0', 1, 'a')", "needs an integer item"},
        {"struct.pack('b x c0', 1, 'a')", "needs an integer item"},
        {"struct.pack('b c0', -1, 'a')", "length for 'c0' is negative"},
        {"struct.pack('b c0', 5, 'abc')", "string too short"},
        // Data to unpack: never read past its end.
        {"struct.unpack('>I4', '\\1\\2\\3')",
         "bad argument #2 to 'unpack' (data string too short)"},
        {"struct.unpack('x', '')", "data string too short"},
        {"struct.unpack('d', '1234567')", "data string too short"},
        {"struct.unpack('f', '123')", "data string too short"},
        {"struct.unpack('<!4 b i', '\\1\\0\\0')", "data string too short"},
        {"struct.unpack('c5', 'abcd')", "data string too short"},
        {"struct.unpack('s', 'abc')", "unfinished string in data"},
        {"struct.unpack('b s', 'a')", "unfinished string in data"},
        {"struct.unpack('b c0', '\\5abcd')", "data string too short"},
        {"struct.unpack('b c0', '\\255abc')", "length for 'c0' is negative"},
        {"struct.unpack('I8 c0', ('\\255'):rep(8))", "length for 'c0' is too large"},
        {"struct.unpack('c0', 'abc')", "needs an integer item"},
        {"struct.unpack('b', 'abc', 4)", "data string too short"},
        {"struct.unpack('b', 'a', 3)", "bad argument #3 to 'unpack' (position out of range)"},
        {"struct.unpack('b', 'a', 0)", "position out of range"},
        {"struct.unpack('b', 'a', -3)", "position out of range"},
        {"struct.unpack('b', 'a', 1.5)", "position has no integer representation"},
        {"struct.unpack('b')", "string expected"},
        {"struct.unpack(('b'):rep(9000), ('\\0'):rep(9000))", "too many results to unpack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A bare struct.size call would compile as a statement as well; the assignment lets any
        // expression stand in a case. If the call wrongly succeeds, Run returns an empty string,
        // which contains no expected message, so the case fails.
        const std::string error = m_lua.Run("local _ = " + c.call);
        // Matched as a substring because Lua puts the chunk name and line in front of the message.
        EXPECT_THAT(error, testing::HasSubstr(c.message));
    }
    // The state is still usable after the errors.
    EXPECT_EQ(m_lua.Run("assert(struct.pack('b', 1) == '\\1')"), "");
}

}  // namespace
