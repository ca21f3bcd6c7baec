// QuickLZ decompression of arbitrary bytes, and a compress-decompress round trip of them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "script/lualib/QuickLZ.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    if (const auto out = QuickLZ::Decompress(input)) {
        // The sizes read from the header must match the real output and the whole input, so
        // accepted data with trailing bytes would abort.
        if (QuickLZ::SizeDecompressed(input) != out->size() ||
            QuickLZ::SizeCompressed(input) != size) {
            std::abort();
        }
    }
    const auto packed = QuickLZ::Compress(input);
    // Compression must succeed for any input, the empty one included.
    if (!packed || packed->size() > QuickLZ::CompressBound(size)) {
        std::abort();
    }
    const auto back = QuickLZ::Decompress(*packed);
    // With both end iterators given, std::equal also compares the lengths.
    if (!back || !std::equal(back->begin(), back->end(), input.begin(), input.end())) {
        std::abort();
    }
    return 0;
}
