#pragma once

#include <cstdint>
#include <string_view>

/// One range of a file's bytes, both ends inclusive.
struct ByteRange {
    int64_t first = 0;
    int64_t last = -1;

    int64_t length() const { return last - first + 1; }

    enum class Answer { Whole, Partial, Unsatisfiable };

    /// Reads a Range header for a file of size bytes. Whole: no header, another unit, a
    /// list of several ranges or a malformed one (all of which a server may ignore);
    /// Partial: range is set, its end clamped to the file; Unsatisfiable: it starts at or
    /// past the end, or asks for a suffix of 0 bytes or of an empty file.
    static Answer Parse(std::string_view header, int64_t size, ByteRange& range);
};
