// Hash128::Parse on arbitrary text: a valid result must be the text itself in lower case,
// and every hash must survive its own text form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/AsciiText.h"
#include "engine/core/Hash128.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const engine::Hash128 hash = engine::Hash128::Parse(text);
    const std::string written = hash.ToString();
    Check(written.size() == 32);
    Check(engine::Hash128::Parse(written) == hash);
    if (hash.isValid()) {
        Check(written == engine::AsciiText::Lower(text));
    } else {
        Check(hash == engine::Hash128());
    }
    return 0;
}
