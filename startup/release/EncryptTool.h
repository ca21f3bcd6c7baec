#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

/// The toolbox under built-in file protection, also offered to scripts (all but Encrypt and
/// GenerateStreamMD5): the single-byte scrambler, path scrambling, a TEA block cipher
/// (script files), MD5 digests, Base64, URI escaping and IPv4 text conversions, and the
/// text encodings of TextEncoding and Utf8 under the names scripts know.
/// Texts are UTF-8. Nothing throws: a refused call logs one error line and returns the value
/// its description names. Keys and the scrambler's addend are never logged. Any thread.
class EncryptTool {
public:
    EncryptTool() = delete;

    /// TextEncoding::Convert, offered to scripts under this name.
    static std::vector<uint8_t> EncodingConvert(const std::vector<uint8_t>& source,
                                                int sourceCodePage, int destCodePage);

    static std::vector<uint8_t> ToUtf8Bytes(const std::string& source);
    /// Invalid UTF-8 becomes U+FFFD, one per maximal invalid subsequence (Utf8::ToValid).
    static std::string FromUtf8Bytes(const std::vector<uint8_t>& source);

    static std::string ToBase64(const std::string& source);
    /// Accepts the standard alphabet with padding (the length, without white space, a
    /// multiple of 4); spaces, tabs and line breaks are skipped. Bad Base64 logs an error
    /// and gives the empty text.
    static std::string FromBase64(const std::string& source);

    /// Percent-escapes (upper-case hex) of UTF-8 bytes. ignoreSlash false escapes all but
    /// the unreserved "A-Z a-z 0-9 - . _ ~"; ignoreSlash true also keeps the reserved
    /// ": / ? # [ ] @ ! $ & ' ( ) * + , ; =". "%" is always escaped.
    static std::string ToUriString(const std::string& source, bool ignoreSlash);
    /// Undoes percent-escapes (either case of hex). Malformed escapes, and escaped bytes
    /// that do not form UTF-8, stay as written; "+" stays "+".
    static std::string FromeUriString(const std::string& source);

    /// The single-byte scrambler, in place; its own inverse. count <= 0 does nothing. The
    /// key index is ((count mod L) + corrected)² mod L in wrapping 32-bit signed arithmetic
    /// (L = key length). An empty key, a range [offset, offset + count) outside data, or a
    /// negative key index (from a wrapped square) logs an error and leaves data unchanged;
    /// the range is not clamped, since that would change the key index.
    static std::vector<uint8_t>& Encrypt(std::vector<uint8_t>& data, std::span<const uint8_t> key,
                                         int64_t offset, int64_t count, int corrected);

    /// UTF-8 scrambled with the key and the build's fixed addend
    /// (BuildSettings::scramblerCorrected), then Base64; the empty text on any failure (an
    /// empty key with a non-empty source logs an error).
    static std::string EncryptString(const std::string& source, const std::string& key);
    /// The empty text on any failure, bad Base64 included (not logged).
    static std::string DecryptString(const std::string& source, const std::string& key);
    /// EncryptString with "/" written as "_", so the result is one file name.
    static std::string EncryptPath(const std::string& source, const std::string& key);
    static std::string DecryptPath(const std::string& source, const std::string& key);

    /// MD5 as 32 lower-case hex digits; the empty text (and an error line) when reading
    /// fails. The stream is read to its end.
    static std::string GenerateStreamMD5(std::istream& stream);
    static std::string GenerateBytesMD5(const std::vector<uint8_t>& bytes);
    static std::string GenerateStringMD5(const std::string& str);
    static std::string GenerateFileMD5(const std::string& path);

    /// TEA with 16 cycles and big-endian words, in place; the length never changes. A last
    /// partial block is XORed with 9E 37 79 B9 9E 37 79 instead. Keys shorter than 16 bytes
    /// are zero-padded, longer ones cut. An empty key logs an error and leaves data
    /// unchanged.
    static std::vector<uint8_t>& TeaEncrypt(std::vector<uint8_t>& data,
                                            std::span<const uint8_t> key);
    static std::vector<uint8_t>& TeaDecrypt(std::vector<uint8_t>& data,
                                            std::span<const uint8_t> key);

    /// Big-endian word at offset; positions at or beyond length, or beyond the input, read 0.
    static uint32_t ReadFixedUInt32(std::span<const uint8_t> input, size_t offset, size_t length);
    /// Big-endian word at offset; positions at or beyond length, or beyond the output, are
    /// skipped.
    static void WriteFixedUInt32(uint32_t value, std::vector<uint8_t>& output, size_t offset,
                                 size_t length);

    /// "a.b.c.d" (exactly four parts of decimal digits, each 0 to 255) to its value as
    /// decimal text. Malformed input logs an error and gives the empty text.
    static std::string IP2Long(const std::string& ipv4, bool bigEndian);
    /// A signed 64-bit decimal (optional sign, digits only) to "a.b.c.d" of its low 32
    /// bits. Malformed input logs an error and gives the empty text.
    static std::string Long2IP(const std::string& val, bool bigEndian);
};
