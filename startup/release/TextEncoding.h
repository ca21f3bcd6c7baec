#pragma once

#include <cstdint>
#include <vector>

/// Text bytes converted between numeric code pages (65001 UTF-8, 936 GBK, 54936 GB18030,
/// 950 Big5, 932 Shift-JIS, 949 Korean, 1200/1201 UTF-16LE/BE, 12000/12001 UTF-32LE/BE,
/// 1250-1258, 20127 US-ASCII, 28591 ISO-8859-1, …; the table is in the source). Any thread.
class TextEncoding {
public:
    TextEncoding() = delete;

    /// An unknown code page logs "EncodingConvert failed: …" and returns the source
    /// unchanged. Otherwise the conversion always succeeds: an invalid source sequence
    /// becomes U+FFFD and a character the target cannot hold becomes "?". No byte order
    /// mark is read or written.
    static std::vector<uint8_t> Convert(const std::vector<uint8_t>& source, int sourceCodePage,
                                        int destCodePage);
};
