/*
 * Turns byte strings into self-describing buffers and back, for C++ callers and for Lua scripts.
 * Sizes found in a buffer are used only after ParseHeader has returned Ok. CompressInto and
 * DecompressInto do the work in memory the caller supplies. The vector overloads and the Lua
 * functions wrap them and differ in who owns that memory and in how a failure is reported: an
 * empty optional with a text, or nil with a text. No state is kept between calls, so they may come
 * in any order.
 */
#include "script/lualib/QuickLZ.h"

#include <cstring>

#include <lua.hpp>
#include <lz4.h>

namespace {

// A valid LZ4 block never expands more than this: each extra match-length byte adds at
// most 255 output bytes, and every other input byte less. It rejects a tiny buffer that
// claims a huge size before anything is allocated.
constexpr uint64_t kMaxLz4Ratio = 255;

// Assembles the value byte by byte, so neither host byte order nor alignment matters: 10 01 00 00
// (hex) gives 0x110, that is 272. Each byte is widened before its shift, because a promoted int
// could be shifted into its sign bit. The caller must have checked that four bytes are there.
uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Keeps the low 32 bits, lowest byte first: 300 is written as 2C 01 00 00 (hex). CompressInto's
// size limit keeps both of its values within 32 bits.
void WriteLe32(uint8_t* p, size_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// T appears only in the return type, so callers have to name it.
template <typename T>
std::optional<T> Fail(QuickLZ::Result result, std::string* error) {
    if (error != nullptr) {
        *error = QuickLZ::ResultText(result);
    }
    return std::nullopt;
}

template <typename T>
std::optional<T> Succeed(T value, std::string* error) {
    // A caller may reuse one string for several calls; clearing it keeps an earlier failure's text
    // from being taken for this call's.
    if (error != nullptr) {
        error->clear();
    }
    return value;
}

// Only a view: the string behind it must outlive the span.
std::span<const uint8_t> AsBytes(std::string_view bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

const char* QuickLZ::ResultText(Result result) {
    switch (result) {
        case Result::Ok:
            return "ok";
        case Result::ShortHeader:
            return "buffer is shorter than the 9-byte header";
        case Result::BadMagic:
            return "not a compressed buffer (bad magic byte)";
        case Result::TooLarge:
            return "decompressed size exceeds the 256 MiB limit";
        case Result::SizeMismatch:
            return "sizes in the header disagree with the buffer";
        case Result::BadData:
            return "corrupt compressed data";
        case Result::BufferTooSmall:
            return "output buffer too small";
    }
    // Reached only by a value outside the enum. Without a default label the compiler can warn when
    // a new enumerator has no text.
    return "unknown error";
}

// Judges the header alone and does not compare compressedSize with bytes.size(), because the size
// queries accept a buffer's first nine bytes. Code that goes on to read the payload must make that
// comparison itself, as DecompressInto does.
QuickLZ::Result QuickLZ::ParseHeader(std::span<const uint8_t> bytes, Header* out) {
    *out = {};
    if (bytes.size() < kHeaderSize) {
        return Result::ShortHeader;
    }
    // Masking the flag lets both 0x5A and 0x5B through; the flag is read separately below.
    if ((bytes[0] & ~kFlagStored) != kMagic) {
        return Result::BadMagic;
    }
    Header header;
    header.stored = (bytes[0] & kFlagStored) != 0;
    header.compressedSize = ReadLe32(bytes.data() + 1);
    header.decompressedSize = ReadLe32(bytes.data() + 5);
    // Must come before the LZ4 bound below, whose argument is cast to int: 256 MiB fits in an int,
    // an arbitrary 32-bit size might not.
    if (header.decompressedSize > kMaxDecompressedSize) {
        return Result::TooLarge;
    }
    if (header.stored) {
        // Five stored bytes must give a recorded size of exactly 14.
        if (header.compressedSize != kHeaderSize + header.decompressedSize) {
            return Result::SizeMismatch;
        }
    } else {
        // Even an empty LZ4 block takes one byte, so a bare header is refused. This also keeps the
        // subtraction below from wrapping.
        if (header.compressedSize <= kHeaderSize) {
            return Result::SizeMismatch;
        }
        const size_t payload = header.compressedSize - kHeaderSize;
        const auto bound =
            static_cast<size_t>(LZ4_compressBound(static_cast<int>(header.decompressedSize)));
        // The payload may be neither larger than LZ4's worst case for this output nor too small to
        // produce it. A 10-byte payload can claim up to 2550 bytes; 2551 is a mismatch.
        if (payload > bound || header.decompressedSize > kMaxLz4Ratio * payload) {
            return Result::SizeMismatch;
        }
    }
    *out = header;
    return Result::Ok;
}

QuickLZ::Result QuickLZ::CompressInto(std::span<const uint8_t> src, std::span<uint8_t> out,
                                      size_t* written) {
    *written = 0;
    if (src.size() > kMaxDecompressedSize) {
        return Result::TooLarge;
    }
    // Asks for the stored form's size up front, since whether LZ4 saves anything is known only
    // afterwards. A span that would have held just the packed form is refused too.
    if (out.size() < CompressBound(src.size())) {
        return Result::BufferTooSmall;
    }
    // Room for one byte less than the input: LZ4 gives up (returns 0) unless it saves space.
    int packed = 0;
    // Inputs of zero or one byte go straight to the stored form: for one byte LZ4 would get no
    // room at all, and for none the subtraction would wrap.
    if (src.size() > 1) {
        packed =
            LZ4_compress_default(reinterpret_cast<const char*>(src.data()),
                                 reinterpret_cast<char*>(out.data() + kHeaderSize),
                                 static_cast<int>(src.size()), static_cast<int>(src.size() - 1));
    }
    size_t total = kHeaderSize;
    // If 1000 bytes pack into 400, the total is 409. If LZ4 cannot get them into 999, packed stays
    // 0 and the stored form takes 1009.
    if (packed > 0) {
        out[0] = kMagic;
        total += static_cast<size_t>(packed);
    } else {
        out[0] = kMagic | kFlagStored;
        // An empty span may have a null pointer, which memcpy must not get even for zero bytes.
        if (!src.empty()) {
            std::memcpy(out.data() + kHeaderSize, src.data(), src.size());
        }
        total += src.size();
    }
    // Offsets 1 and 5 are the ones ParseHeader reads; the first size counts the header, the second
    // does not.
    WriteLe32(out.data() + 1, total);
    WriteLe32(out.data() + 5, src.size());
    *written = total;
    return Result::Ok;
}

// Parses the header again instead of taking sizes from the caller, so it can be called directly.
// The source must end exactly where the header says, and trailing bytes are refused. After BadData
// the output may be partly written.
QuickLZ::Result QuickLZ::DecompressInto(std::span<const uint8_t> src, std::span<uint8_t> out) {
    Header header;
    const Result parsed = ParseHeader(src, &header);
    if (parsed != Result::Ok) {
        return parsed;
    }
    if (header.compressedSize != src.size()) {
        return Result::SizeMismatch;
    }
    if (out.size() < header.decompressedSize) {
        return Result::BufferTooSmall;
    }
    const uint8_t* payload = src.data() + kHeaderSize;
    if (header.stored) {
        if (header.decompressedSize != 0) {
            std::memcpy(out.data(), payload, header.decompressedSize);
        }
        return Result::Ok;
    }
    // LZ4 wants a real pointer even for an empty output.
    char empty = 0;
    // CompressInto stores empty input, so it never makes this form, but ParseHeader accepts an LZ4
    // block that claims zero bytes.
    char* dst = header.decompressedSize != 0 ? reinterpret_cast<char*>(out.data()) : &empty;
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(payload), dst,
                                            static_cast<int>(src.size() - kHeaderSize),
                                            static_cast<int>(header.decompressedSize));
    // A negative result is a malformed block. A block that decodes to 90 bytes where the header
    // says 100 is refused as well, or the unfilled tail would pass for data.
    if (decoded < 0 || static_cast<size_t>(decoded) != header.decompressedSize) {
        return Result::BadData;
    }
    return Result::Ok;
}

// A returned size says that the header is consistent, not that the payload will decode.
std::optional<size_t> QuickLZ::SizeDecompressed(std::span<const uint8_t> bytes,
                                                std::string* error) {
    Header header;
    const Result result = ParseHeader(bytes, &header);
    if (result != Result::Ok) {
        return Fail<size_t>(result, error);
    }
    return Succeed(header.decompressedSize, error);
}

// Lets a caller holding only the start of a buffer learn how long the whole is: 14 for five stored
// bytes.
std::optional<size_t> QuickLZ::SizeCompressed(std::span<const uint8_t> bytes, std::string* error) {
    Header header;
    const Result result = ParseHeader(bytes, &header);
    if (result != Result::Ok) {
        return Fail<size_t>(result, error);
    }
    return Succeed(header.compressedSize, error);
}

std::optional<std::vector<uint8_t>> QuickLZ::Compress(std::span<const uint8_t> bytes,
                                                      std::string* error) {
    // Tested before the vector is sized, so oversized input costs no allocation.
    if (bytes.size() > kMaxDecompressedSize) {
        return Fail<std::vector<uint8_t>>(Result::TooLarge, error);
    }
    std::vector<uint8_t> out(CompressBound(bytes.size()));
    size_t written = 0;
    const Result result = CompressInto(bytes, out, &written);
    if (result != Result::Ok) {
        return Fail<std::vector<uint8_t>>(result, error);
    }
    // Drops the unused tail of the worst-case allocation; the vector's capacity stays as it was.
    out.resize(written);
    return Succeed(std::move(out), error);
}

std::optional<std::vector<uint8_t>> QuickLZ::Decompress(std::span<const uint8_t> bytes,
                                                        std::string* error) {
    Header header;
    Result result = ParseHeader(bytes, &header);
    if (result != Result::Ok) {
        return Fail<std::vector<uint8_t>>(result, error);
    }
    // DecompressInto makes the same test, but here it comes before the allocation: a cut-off
    // buffer claiming 200 MiB is turned away for free.
    if (header.compressedSize != bytes.size()) {
        return Fail<std::vector<uint8_t>>(Result::SizeMismatch, error);
    }
    std::vector<uint8_t> out(header.decompressedSize);
    result = DecompressInto(bytes, out);
    if (result != Result::Ok) {
        return Fail<std::vector<uint8_t>>(result, error);
    }
    return Succeed(std::move(out), error);
}

std::optional<size_t> QuickLZ::SizeDecompressed(std::string_view bytes, std::string* error) {
    return SizeDecompressed(AsBytes(bytes), error);
}

std::optional<size_t> QuickLZ::SizeCompressed(std::string_view bytes, std::string* error) {
    return SizeCompressed(AsBytes(bytes), error);
}

std::optional<std::vector<uint8_t>> QuickLZ::Compress(std::string_view bytes, std::string* error) {
    return Compress(AsBytes(bytes), error);
}

std::optional<std::vector<uint8_t>> QuickLZ::Decompress(std::string_view bytes,
                                                        std::string* error) {
    return Decompress(AsBytes(bytes), error);
}

// The Lua functions hold no owning C++ object: every Lua call here may longjmp. Output goes
// into a userdata block that the collector frees, then into the result string.
namespace {

// Raises a Lua error for anything but a string or number. The span points into Lua's own string,
// so it holds only while the argument stays on the stack. Zero bytes inside it are kept, since the
// length comes from Lua.
std::span<const uint8_t> CheckBytes(lua_State* L, int arg) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, arg, &length);
    return {reinterpret_cast<const uint8_t*>(s), length};
}

// The 2 is the number of results Lua takes from the stack: nil, then the text.
int PushFailure(lua_State* L, QuickLZ::Result result) {
    lua_pushnil(L);
    lua_pushstring(L, QuickLZ::ResultText(result));
    return 2;
}

int LuaSizeDecompressed(lua_State* L) {
    QuickLZ::Header header;
    const QuickLZ::Result result = QuickLZ::ParseHeader(CheckBytes(L, 1), &header);
    if (result != QuickLZ::Result::Ok) {
        return PushFailure(L, result);
    }
    lua_pushnumber(L, static_cast<lua_Number>(header.decompressedSize));
    return 1;
}

int LuaSizeCompressed(lua_State* L) {
    QuickLZ::Header header;
    const QuickLZ::Result result = QuickLZ::ParseHeader(CheckBytes(L, 1), &header);
    if (result != QuickLZ::Result::Ok) {
        return PushFailure(L, result);
    }
    lua_pushnumber(L, static_cast<lua_Number>(header.compressedSize));
    return 1;
}

int LuaCompress(lua_State* L) {
    const std::span<const uint8_t> src = CheckBytes(L, 1);
    if (src.size() > QuickLZ::kMaxDecompressedSize) {
        return PushFailure(L, QuickLZ::Result::TooLarge);
    }
    const size_t capacity = QuickLZ::CompressBound(src.size());
    // The block stays on the stack beneath the result, which keeps the collector from freeing it
    // until lua_pushlstring has copied the bytes. Returning 1 hands over only the string on top.
    auto* out = static_cast<uint8_t*>(lua_newuserdata(L, capacity));
    size_t written = 0;
    const QuickLZ::Result result = QuickLZ::CompressInto(src, {out, capacity}, &written);
    if (result != QuickLZ::Result::Ok) {
        return PushFailure(L, result);
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(out), written);
    return 1;
}

int LuaDecompress(lua_State* L) {
    const std::span<const uint8_t> src = CheckBytes(L, 1);
    QuickLZ::Header header;
    QuickLZ::Result result = QuickLZ::ParseHeader(src, &header);
    // Compared only after a good parse, so that an earlier, more exact error is not replaced.
    // Doing it here avoids allocating for a buffer of the wrong length.
    if (result == QuickLZ::Result::Ok && header.compressedSize != src.size()) {
        result = QuickLZ::Result::SizeMismatch;
    }
    if (result != QuickLZ::Result::Ok) {
        return PushFailure(L, result);
    }
    const size_t size = header.decompressedSize;
    auto* out = static_cast<uint8_t*>(lua_newuserdata(L, size));
    result = QuickLZ::DecompressInto(src, {out, size});
    if (result != QuickLZ::Result::Ok) {
        return PushFailure(L, result);
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(out), size);
    return 1;
}

// luaL_register stops at the null pair, so it must stay last.
const luaL_Reg kQuickLZFunctions[] = {
    {"sizeDecompressed", LuaSizeDecompressed},
    {"sizeCompressed", LuaSizeCompressed},
    {"compress", LuaCompress},
    {"decompress", LuaDecompress},
    {nullptr, nullptr},
};

}  // namespace

// luaL_register leaves the module table on the stack, and returning 1 passes it to the caller.
extern "C" int luaopen_quicklz(lua_State* L) {
    luaL_register(L, "quicklz", kQuickLZFunctions);
    return 1;
}
