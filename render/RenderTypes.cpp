/*
 * Adds the render components to the component registry; a new component class needs its own Add
 * line here before templates can name it through this call.
 */
#include "render/RenderTypes.h"

#include "engine/scene/ComponentType.h"

#include "render/CameraAdapt.h"
#include "render/ImageEffectOcclusion.h"
#include "render/LineRenderSetting.h"
#include "render/PostProcessingWrapper.h"
#include "render/SpinWithMouseCamera.h"
#include "render/WPShadow.h"

void RegisterRenderTypes() {
    engine::ComponentRegistry::Add<CameraAdapt>();
    engine::ComponentRegistry::Add<ImageEffectOcclusion>();
    engine::ComponentRegistry::Add<LineRenderSetting>();
    engine::ComponentRegistry::Add<PostProcessingWrapper>();
    engine::ComponentRegistry::Add<SpinWithMouseCamera>();
    engine::ComponentRegistry::Add<WPShadow>();
}
