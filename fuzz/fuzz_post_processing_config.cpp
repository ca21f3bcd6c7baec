// The post-processing configuration reader on arbitrary text, and the stack's passes with
// whatever settings it accepted, on a small picture.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/log/Log.h"
#include "engine/render/PostProcessingPasses.h"
#include "engine/render/RenderTexture.h"

#include "render/PostProcessingConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_quiet = (engine::Log::SetConsoleEnabled(false), true);
    (void)s_quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::PostProcessingProfile profile;
    PostProcessingSwitches switches;
    std::string error;
    if (PostProcessingConfig::Apply(text, profile, &switches, &error)) {
        engine::RenderTexture picture(12, 9);
        auto& texels = picture.EditableTexels();
        for (size_t i = 0; i < texels.size(); ++i) {
            texels[i] = static_cast<uint8_t>(i * 37);
        }
        engine::PostProcessingPasses::Apply(profile, picture, {1, 1, 10, 7});
    }
    return 0;
}
