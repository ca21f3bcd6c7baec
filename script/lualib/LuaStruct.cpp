/*
 * Converts between Lua values and packed binary strings as directed by a format string. Pack,
 * Unpack and Size run the same loop: NextItem yields one item and updates the byte order and
 * maximum alignment in a Header, Padding works out the gap before the item, and the loop writes,
 * reads or counts its bytes. Alignment counts from the start of the operation, so the three agree
 * on the layout of a format. Pack and Unpack also remember an integer item, which gives a "c0"
 * right after it its length. Bad formats, arguments or data end in a Lua error.
 */
#include "script/lualib/LuaStruct.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

// Every function here may raise a Lua error (a longjmp) at almost any point, so the frames
// hold only trivially destructible values: no std::string, no std::vector.

namespace {

constexpr size_t kDefaultIntSize = 4;
// AddUnsigned and ReadUnsigned carry an integer in a uint64_t, so a larger size would not fit.
constexpr size_t kMaxIntSize = 8;
// "!" without a number: the natural alignment of double and 64-bit integers here.
constexpr size_t kDefaultMaxAlign = 8;
// The widest aligned item has 8 bytes, so "!16" is accepted but pads just as "!8" does.
constexpr size_t kMaxAlign = 16;
// Bounds every count so that sizes and positions stay exact in a lua_Number.
constexpr size_t kMaxCount = 0x7fffffff;

// A mark in the format affects the items after it and lasts until another replaces it. With
// maxAlign 1 nothing is padded, so a format without "!" is tightly packed.
struct Header {
    bool little = std::endian::native == std::endian::little;
    size_t maxAlign = 1;
};

// One item of the format: its option letter (0 at the end) and its size in bytes;
// "c" carries its count, 0 for "c0"; "s" has size 0.
struct Item {
    char option = 0;
    size_t size = 0;
};

// The unread part of the format. The explicit end lets a zero byte reach InvalidOption instead of
// passing for the end.
struct FormatReader {
    const char* p;
    const char* end;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads an optional decimal number; returns false when there is none.
bool ReadNumber(lua_State* L, FormatReader* r, size_t* out) {
    if (r->p == r->end || !IsDigit(*r->p)) {
        return false;
    }
    size_t value = 0;
    while (r->p != r->end && IsDigit(*r->p)) {
        value = value * 10 + static_cast<size_t>(*r->p - '0');
        // Checked at each digit, so value is at most kMaxCount before the next multiplication and
        // cannot wrap, however many digits follow. The limit also lets NextItem cast the number to
        // int for its messages.
        if (value > kMaxCount) {
            luaL_argerror(L, 1, "number in format is too large");
        }
        ++r->p;
    }
    *out = value;
    return true;
}

// Does not return: luaL_argerror leaves by longjmp, so NextItem never goes on after an unknown
// letter.
void InvalidOption(lua_State* L, char option) {
    const auto byte = static_cast<unsigned char>(option);
    if (byte >= 0x20 && byte < 0x7f) {
        luaL_argerror(L, 1, lua_pushfstring(L, "invalid format option '%c'", option));
    }
    luaL_argerror(L, 1, lua_pushfstring(L, "invalid format option (byte %d)", int{byte}));
}

// Consumes endianness and alignment marks and white space; returns the next item.
Item NextItem(lua_State* L, FormatReader* r, Header* h) {
    while (r->p != r->end) {
        const char option = *r->p++;
        size_t n = 0;
        switch (option) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case '\f':
            case '\v':
                break;
            case '<':
                h->little = true;
                break;
            case '>':
                h->little = false;
                break;
            case '=':
                h->little = std::endian::native == std::endian::little;
                break;
            case '!':
                if (!ReadNumber(L, r, &n)) {
                    n = kDefaultMaxAlign;
                }
                // Zero needs its own test, since it would pass the power-of-two check and then be
                // a divisor in Padding. For 6, 6 & 5 is 4, so it is refused; for 8, 8 & 7 is 0.
                if (n == 0 || n > kMaxAlign || (n & (n - 1)) != 0) {
                    luaL_argerror(
                        L, 1,
                        lua_pushfstring(L, "alignment %d is not a power of 2 from 1 to %d",
                                        static_cast<int>(n), static_cast<int>(kMaxAlign)));
                }
                h->maxAlign = n;
                break;
            case 'x':
            case 'b':
            case 'B':
                return {option, 1};
            case 'h':
            case 'H':
                return {option, 2};
            // Fixed at 8 bytes whatever the host's long is, whereas "T" follows the host's size_t.
            case 'l':
            case 'L':
                return {option, 8};
            case 'T':
                return {option, sizeof(size_t)};
            case 'f':
                return {option, sizeof(float)};
            case 'd':
                return {option, sizeof(double)};
            case 's':
                return {option, 0};
            case 'i':
            case 'I':
                if (!ReadNumber(L, r, &n)) {
                    n = kDefaultIntSize;
                }
                if (n < 1 || n > kMaxIntSize) {
                    luaL_argerror(
                        L, 1,
                        lua_pushfstring(L, "integral size %d is out of limits [1,%d]",
                                        static_cast<int>(n), static_cast<int>(kMaxIntSize)));
                }
                return {option, n};
            case 'c':
                // The result tells "c", one byte, from "c0", whose zero size makes Pack and Unpack
                // take the length from the item before.
                if (!ReadNumber(L, r, &n)) {
                    n = 1;
                }
                return {option, n};
            default:
                InvalidOption(L, option);
        }
    }
    return {};
}

// strchr also matches the terminating zero, so option 0 would count as an integer; the loops stop
// at that item before calling Padding.
bool IsInteger(char option) {
    return std::strchr("bBhHiIlLT", option) != nullptr;
}

bool IsSigned(char option) {
    return option == 'b' || option == 'h' || option == 'i' || option == 'l';
}

// Numbers are aligned to their size rounded up to a power of two, at most the maximum
// alignment; strings and padding are never aligned. Offsets count from where the
// packing or unpacking starts.
size_t Padding(size_t offset, const Header& h, const Item& item) {
    if (!IsInteger(item.option) && item.option != 'f' && item.option != 'd') {
        return 0;
    }
    // "i3" aligns to 4 if the maximum allows. With maximum 8, a 4-byte item at offset 5 gets (4 -
    // 1) % 4 = 3 bytes; at offset 8 the outer modulo turns 4 into 0.
    size_t align = std::bit_ceil(item.size);
    if (align > h.maxAlign) {
        align = h.maxAlign;
    }
    return (align - offset % align) % align;
}

bool IsIntegral(lua_Number v) {
    return std::isfinite(v) && std::floor(v) == v;
}

// The range of an integer of `size` bytes as [low, high), exact in a double.
void IntegerRange(size_t size, bool isSigned, lua_Number* low, lua_Number* high) {
    // One byte gives [-128, 128) signed and [0, 256) unsigned. The upper end is open because 2^63
    // - 1 and 2^64 - 1 have no exact double, while the powers of two do.
    const int bits = static_cast<int>(size * 8);
    *low = isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
    *high = std::ldexp(1.0, isSigned ? bits - 1 : bits);
}

void AddZeros(luaL_Buffer* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        luaL_addchar(b, '\0');
    }
}

// Shifts instead of copying memory, so the host's byte order does not matter. 0x0102 in two bytes
// gives 02 01 in little order and 01 02 in big.
void AddUnsigned(luaL_Buffer* b, uint64_t value, size_t size, bool little) {
    for (size_t i = 0; i < size; ++i) {
        const size_t shift = 8 * (little ? i : size - 1 - i);
        luaL_addchar(b, static_cast<char>((value >> shift) & 0xff));
    }
}

// Takes the most significant byte first, which is the last one in little order. The caller must
// have checked that `size` bytes are there. The upper bytes of the result are zero, so signed
// items need sign extension afterwards.
uint64_t ReadUnsigned(const char* p, size_t size, bool little) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(p[little ? size - 1 - i : i]);
        value = (value << 8) | byte;
    }
    return value;
}

// Narrows with IEEE rounding: a double beyond the float range by at least half a unit in
// the last place becomes an infinity, as the hardware conversion would give.
float ToFloat(lua_Number v) {
    // FLT_MAX is 2^128 - 2^104 and its last place is worth 2^104, so half a unit more is 2^128 -
    // 2^103, which a double holds exactly.
    const double overflow = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    if (std::isfinite(v) && std::fabs(v) >= overflow) {
        return v > 0 ? INFINITY : -INFINITY;
    }
    return static_cast<float>(v);
}

// Packs one integer argument; returns its value for a following "c0".
lua_Number PackInteger(lua_State* L, luaL_Buffer* b, int arg, const Item& item, bool little) {
    const lua_Number v = luaL_checknumber(L, arg);
    if (!IsIntegral(v)) {
        luaL_argerror(L, arg, "number has no integer representation");
    }
    const bool isSigned = IsSigned(item.option);
    lua_Number low = 0;
    lua_Number high = 0;
    IntegerRange(item.size, isSigned, &low, &high);
    // Tested before the conversion, which is undefined out of range. With "b", 127 passes and 128
    // fails, being equal to `high`.
    if (v < low || v >= high) {
        luaL_argerror(
            L, arg,
            lua_pushfstring(L, "integer does not fit in %d %s byte(s)", static_cast<int>(item.size),
                            isSigned ? "signed" : "unsigned"));
    }
    // In range, so both conversions are exact; the signed one wraps to two's complement.
    const uint64_t bits =
        isSigned ? static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
    // Only the low bytes are written: -1 with "h" has all 64 bits set and gives FF FF.
    AddUnsigned(b, bits, item.size, little);
    return v;
}

// "c0" takes its length from the integer item just before it.
size_t LengthFromPrevious(lua_State* L, bool havePrevious, lua_Number previous) {
    // A flag is needed because `previous` may rightly be 0, which gives an empty string.
    if (!havePrevious) {
        luaL_argerror(L, 1, "option 'c0' needs an integer item right before it");
    }
    if (previous < 0) {
        luaL_error(L, "length for 'c0' is negative");
    }
    if (previous > static_cast<lua_Number>(kMaxCount)) {
        luaL_error(L, "length for 'c0' is too large");
    }
    return static_cast<size_t>(previous);
}

int Pack(lua_State* L) {
    size_t formatLength = 0;
    const char* format = luaL_checklstring(L, 1, &formatLength);
    FormatReader reader{format, format + formatLength};
    Header h;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    // Arguments are read by absolute index, since an open luaL_Buffer may keep pieces on the stack
    // and the top is then not predictable.
    int arg = 2;
    size_t offset = 0;
    bool havePrevious = false;
    lua_Number previous = 0;
    for (;;) {
        const Item item = NextItem(L, &reader, &h);
        if (item.option == 0) {
            break;
        }
        const size_t pad = Padding(offset, h, item);
        AddZeros(&b, pad);
        offset += pad;
        bool isInteger = false;
        size_t written = item.size;
        switch (item.option) {
            case 'x':
                luaL_addchar(&b, '\0');
                break;
            case 'f': {
                const float f = ToFloat(luaL_checknumber(L, arg++));
                AddUnsigned(&b, std::bit_cast<uint32_t>(f), sizeof f, h.little);
                break;
            }
            case 'd': {
                const double d = luaL_checknumber(L, arg++);
                AddUnsigned(&b, std::bit_cast<uint64_t>(d), sizeof d, h.little);
                break;
            }
            case 's': {
                size_t length = 0;
                const char* s = luaL_checklstring(L, arg, &length);
                // Unpack ends an "s" item at the first zero, so a zero inside would cut the string
                // short and shift the items after it.
                if (std::memchr(s, 0, length) != nullptr) {
                    luaL_argerror(L, arg, "string contains zeros");
                }
                ++arg;
                luaL_addlstring(&b, s, length);
                luaL_addchar(&b, '\0');
                written = length + 1;
                break;
            }
            case 'c': {
                size_t length = 0;
                const char* s = luaL_checklstring(L, arg, &length);
                // A longer string is cut to the length and a shorter one is an error, so no filler
                // is added. pack("Bc0", 3, "hello") writes 03 and then "hel".
                written =
                    item.size == 0 ? LengthFromPrevious(L, havePrevious, previous) : item.size;
                if (length < written) {
                    luaL_argerror(L, arg, "string too short");
                }
                ++arg;
                luaL_addlstring(&b, s, written);
                break;
            }
            default:
                previous = PackInteger(L, &b, arg++, item, h.little);
                isInteger = true;
                break;
        }
        // Marks and spaces are consumed inside NextItem and do not clear the flag, but an "x" or a
        // string between the integer and "c0" does.
        havePrevious = isInteger;
        offset += written;
    }
    luaL_pushresult(&b);
    return 1;
}

// Callers pass dataLength - position, which cannot wrap: position moves only after this check or
// past a zero found within the data.
void CheckAvailable(lua_State* L, size_t available, size_t needed) {
    if (available < needed) {
        luaL_argerror(L, 2, "data string too short");
    }
}

// The optional start position: 1-based, negative counts from the end, #s + 1 is the end.
size_t StartPosition(lua_State* L, size_t dataLength) {
    lua_Number position = luaL_optnumber(L, 3, 1);
    if (!IsIntegral(position)) {
        luaL_argerror(L, 3, "position has no integer representation");
    }
    const auto length = static_cast<lua_Number>(dataLength);
    // With 5 bytes of data, -1 becomes 5, the last byte, and -6 becomes 0, which the range test
    // refuses like a literal 0.
    if (position < 0) {
        position += length + 1;
    }
    if (position < 1 || position > length + 1) {
        luaL_argerror(L, 3, "position out of range");
    }
    return static_cast<size_t>(position) - 1;
}

int Unpack(lua_State* L) {
    size_t formatLength = 0;
    const char* format = luaL_checklstring(L, 1, &formatLength);
    size_t dataLength = 0;
    const char* data = luaL_checklstring(L, 2, &dataLength);
    const size_t start = StartPosition(L, dataLength);
    FormatReader reader{format, format + formatLength};
    Header h;
    size_t position = start;
    int results = 0;
    bool havePrevious = false;
    lua_Number previous = 0;
    for (;;) {
        const Item item = NextItem(L, &reader, &h);
        if (item.option == 0) {
            break;
        }
        // Measured from `start`, so a record packed on its own can be read from the middle of a
        // longer string with the same gaps.
        const size_t pad = Padding(position - start, h, item);
        CheckAvailable(L, dataLength - position, pad);
        position += pad;
        // One slot for this item's result and one for the position pushed after the loop.
        luaL_checkstack(L, 2, "too many results to unpack");
        bool isInteger = false;
        switch (item.option) {
            case 'x':
                CheckAvailable(L, dataLength - position, 1);
                ++position;
                break;
            case 'f': {
                CheckAvailable(L, dataLength - position, sizeof(float));
                const auto bits =
                    static_cast<uint32_t>(ReadUnsigned(data + position, sizeof(float), h.little));
                lua_pushnumber(L, std::bit_cast<float>(bits));
                ++results;
                position += sizeof(float);
                break;
            }
            case 'd': {
                CheckAvailable(L, dataLength - position, sizeof(double));
                const uint64_t bits = ReadUnsigned(data + position, sizeof(double), h.little);
                lua_pushnumber(L, std::bit_cast<double>(bits));
                ++results;
                position += sizeof(double);
                break;
            }
            case 's': {
                const void* zero = std::memchr(data + position, 0, dataLength - position);
                if (zero == nullptr) {
                    luaL_argerror(L, 2, "unfinished string in data");
                }
                const auto length =
                    static_cast<size_t>(static_cast<const char*>(zero) - (data + position));
                lua_pushlstring(L, data + position, length);
                ++results;
                position += length + 1;
                break;
            }
            case 'c': {
                size_t length = item.size;
                if (length == 0) {
                    // For "Bc0" on the bytes 03 61 62 63, "B" pushes 3, which is replaced here, so
                    // the results are "abc" and 5.
                    length = LengthFromPrevious(L, havePrevious, previous);
                    // The length is consumed: the string takes its place among the results.
                    lua_pop(L, 1);
                    --results;
                }
                CheckAvailable(L, dataLength - position, length);
                lua_pushlstring(L, data + position, length);
                ++results;
                position += length;
                break;
            }
            default: {
                CheckAvailable(L, dataLength - position, item.size);
                uint64_t bits = ReadUnsigned(data + position, item.size, h.little);
                if (IsSigned(item.option)) {
                    // Sign-extends from the item's top bit.
                    const uint64_t sign = uint64_t{1} << (item.size * 8 - 1);
                    // For the byte FF, FF ^ 80 is 7F, and 7F - 80 wraps to -1 in 64 bits; 05
                    // becomes 85 and then 05 again.
                    bits = (bits ^ sign) - sign;
                    previous = static_cast<lua_Number>(static_cast<int64_t>(bits));
                } else {
                    previous = static_cast<lua_Number>(bits);
                }
                lua_pushnumber(L, previous);
                ++results;
                position += item.size;
                isInteger = true;
                break;
            }
        }
        havePrevious = isInteger;
    }
    // The 1-based position of the first unread byte, usable as the third argument of the next
    // call. At the end of the data it is #s + 1, which StartPosition accepts.
    lua_pushnumber(L, static_cast<lua_Number>(position + 1));
    return results + 1;
}

// Items whose length depends on an argument are refused. "!4Bi" gives 1 + 3 + 4 = 8, and "Bi",
// without alignment, gives 5.
int Size(lua_State* L) {
    size_t formatLength = 0;
    const char* format = luaL_checklstring(L, 1, &formatLength);
    FormatReader reader{format, format + formatLength};
    Header h;
    size_t total = 0;
    for (;;) {
        const Item item = NextItem(L, &reader, &h);
        if (item.option == 0) {
            break;
        }
        if (item.option == 's') {
            luaL_argerror(L, 1, "option 's' has no fixed size");
        }
        if (item.option == 'c' && item.size == 0) {
            luaL_argerror(L, 1, "option 'c0' has no fixed size");
        }
        total += Padding(total, h, item) + item.size;
        // Tested after each item: one item adds at most kMaxCount and a little padding, so total
        // cannot wrap before the limit is noticed.
        if (total > (size_t{1} << 53)) {
            luaL_argerror(L, 1, "format size too large");
        }
    }
    lua_pushnumber(L, static_cast<lua_Number>(total));
    return 1;
}

const luaL_Reg kStructFunctions[] = {
    {"pack", Pack},
    {"unpack", Unpack},
    {"size", Size},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_struct(lua_State* L) {
    // luaL_register stops at the null pair and leaves the module table on the stack, which becomes
    // the one result.
    luaL_register(L, "struct", kStructFunctions);
    return 1;
}
