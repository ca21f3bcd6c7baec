/*
 * Turns the text of a Range header into a first and last byte of a file. Parse handles
 * "first-last", "first-" and "-suffix", and checks the form before the file size, so malformed
 * text gives Whole and only a well-formed range can be Unsatisfiable.
 */
#include "app/serve/ByteRange.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "engine/core/AsciiText.h"

namespace {

// Digits only; a number too large for 64 bits saturates, which still compares correctly
// with any file size.
std::optional<int64_t> Number(std::string_view text) {
    // all_of accepts an empty text, hence the separate test. The digit check also keeps out a
    // minus sign, which from_chars would take.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        return std::numeric_limits<int64_t>::max();
    }
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The optional white space around the parts of a header field.
std::string_view Blank(std::string_view text) {
    return engine::AsciiText::Trim(text, engine::AsciiText::kBlank);
}

}  // namespace

ByteRange::Answer ByteRange::Parse(std::string_view header, int64_t size, ByteRange& range) {
    // The caller's range is emptied first, so its length is 0 unless the answer is Partial.
    range = {};
    const size_t equals = header.find('=');
    if (equals == std::string_view::npos ||
        !engine::AsciiText::EqualsIgnoreCase(Blank(header.substr(0, equals)), "bytes")) {
        return Answer::Whole;
    }
    const std::string_view spec = Blank(header.substr(equals + 1));
    const size_t dash = spec.find('-');
    if (spec.find(',') != std::string_view::npos || dash == std::string_view::npos) {
        return Answer::Whole;
    }
    const std::string_view firstText = Blank(spec.substr(0, dash));
    const std::string_view lastText = Blank(spec.substr(dash + 1));
    if (firstText.empty()) {
        const std::optional<int64_t> suffix = Number(lastText);
        if (!suffix) {
            return Answer::Whole;
        }
        if (*suffix == 0 || size == 0) {
            return Answer::Unsatisfiable;
        }
        // "-500" gives 500 to 999 for a file of 1000 bytes, and 0 to 199, the whole file, for one
        // of 200.
        range = {size - std::min(*suffix, size), size - 1};
        return Answer::Partial;
    }
    const std::optional<int64_t> first = Number(firstText);
    const std::optional<int64_t> last =
        lastText.empty() ? std::optional<int64_t>(size - 1) : Number(lastText);
    // The order check applies only to a written end. For "1500-" on 1000 bytes the implied end is
    // 999, and that must reach the size check below instead of counting as malformed.
    if (!first || !last || (!lastText.empty() && *last < *first)) {
        return Answer::Whole;
    }
    if (*first >= size) {
        return Answer::Unsatisfiable;
    }
    // "900-5000" on 1000 bytes becomes 900 to 999.
    range = {*first, std::min(*last, size - 1)};
    return Answer::Partial;
}
