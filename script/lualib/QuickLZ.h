#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

/// The script compressor: one LZ4 block behind a 9-byte header, or the bytes stored as
/// they are when compression would not make them smaller. The layout and its checks are
/// in docs/quicklz-format.md. A malformed buffer is never read past its end.
class QuickLZ {
public:
    enum class Result {
        Ok = 0,
        ShortHeader,     ///< fewer bytes than the header
        BadMagic,        ///< first byte is neither kMagic nor kMagic | kFlagStored
        TooLarge,        ///< decompressed size above kMaxDecompressedSize
        SizeMismatch,    ///< header sizes disagree with each other or with the buffer
        BadData,         ///< the LZ4 block does not decode to the recorded size
        BufferTooSmall,  ///< output span smaller than needed
    };

    struct Header {
        bool stored = false;          ///< payload is the original bytes
        size_t compressedSize = 0;    ///< whole buffer, header included, in bytes
        size_t decompressedSize = 0;  ///< bytes after decompression
    };

    static constexpr size_t kHeaderSize = 9;
    static constexpr uint8_t kMagic = 0x5A;
    static constexpr uint8_t kFlagStored = 0x01;
    static constexpr size_t kMaxDecompressedSize = size_t{256} << 20;

    /// The decompressed size in a buffer's header; `bytes` needs only the header. Empty and
    /// `*error` set on failure; `*error` cleared on success.
    static std::optional<size_t> SizeDecompressed(std::span<const uint8_t> bytes,
                                                  std::string* error = nullptr);
    /// The whole compressed buffer's size (header included) from its header.
    static std::optional<size_t> SizeCompressed(std::span<const uint8_t> bytes,
                                                std::string* error = nullptr);
    /// Fails only for input above kMaxDecompressedSize.
    static std::optional<std::vector<uint8_t>> Compress(std::span<const uint8_t> bytes,
                                                        std::string* error = nullptr);
    /// `bytes` must be exactly one compressed buffer.
    static std::optional<std::vector<uint8_t>> Decompress(std::span<const uint8_t> bytes,
                                                          std::string* error = nullptr);

    static std::optional<size_t> SizeDecompressed(std::string_view bytes,
                                                  std::string* error = nullptr);
    static std::optional<size_t> SizeCompressed(std::string_view bytes,
                                                std::string* error = nullptr);
    static std::optional<std::vector<uint8_t>> Compress(std::string_view bytes,
                                                        std::string* error = nullptr);
    static std::optional<std::vector<uint8_t>> Decompress(std::string_view bytes,
                                                          std::string* error = nullptr);

    // Allocation-free forms, for callers that must not own memory while they run (the Lua
    // binding, where an error is a longjmp).

    /// Reads and checks a header; `*out` is cleared on failure.
    static Result ParseHeader(std::span<const uint8_t> bytes, Header* out);
    /// Bytes that CompressInto may write for `size` input bytes.
    static size_t CompressBound(size_t size) { return kHeaderSize + size; }
    /// `out` needs CompressBound(src.size()) bytes; `*written` is 0 on failure.
    static Result CompressInto(std::span<const uint8_t> src, std::span<uint8_t> out,
                               size_t* written);
    /// `out` needs the header's decompressed size; exactly that many bytes are written.
    static Result DecompressInto(std::span<const uint8_t> src, std::span<uint8_t> out);
    /// A fixed English text for each result.
    static const char* ResultText(Result result);
};

/// Opens the Lua module: sets the global table `quicklz` (and package.loaded.quicklz) with
/// sizeDecompressed, sizeCompressed, compress and decompress on strings, and returns it.
/// A malformed buffer gives nil and the error text; a non-string argument raises an error.
extern "C" int luaopen_quicklz(lua_State* L);
