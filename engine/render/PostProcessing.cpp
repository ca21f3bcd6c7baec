/*
 * Registers the post-processing behaviour and implements its profile.
 */
#include "engine/render/PostProcessing.h"

namespace engine {

ENGINE_DEFINE_COMPONENT(PostProcessingBehaviour, Behaviour)

PostProcessingProfile::PostProcessingProfile(std::string name)
    : Asset(std::move(name), AssetType::Data) {}

// The three models are copied by value, so later changes to either profile leave the other alone.
std::shared_ptr<PostProcessingProfile> PostProcessingProfile::Copy() const {
    auto copy = std::make_shared<PostProcessingProfile>(name());
    copy->antialiasing = antialiasing;
    copy->bloom = bloom;
    copy->colorGrading = colorGrading;
    return copy;
}

}  // namespace engine
