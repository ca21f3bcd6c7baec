// The version-file reader on arbitrary text: a text it accepts writes back to itself
// when its numbers are in their plain form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "startup/release/ResourceVersionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ResourceVersionFile file;
    if (ResourceVersionFile::Parse(text, &file) != ResourceVersionFile::Result::Ok) {
        return 0;
    }
    ResourceVersionFile again;
    if (ResourceVersionFile::Parse(file.ToString(), &again) != ResourceVersionFile::Result::Ok ||
        again.manifestHash != file.manifestHash || again.patchVersion != file.patchVersion ||
        again.manifestCrc != file.manifestCrc || again.sizeFileCrc != file.sizeFileCrc ||
        again.downloadWhenNeed != file.downloadWhenNeed) {
        std::abort();
    }
    return 0;
}
