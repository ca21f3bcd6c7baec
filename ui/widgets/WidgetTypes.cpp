/*
 * Hands the widget component types to the engine's component registry, with one Add call per type
 * and no state of its own. Each type is a template argument, so its header has to be included
 * above. Registration here is separate from the Lua bindings: BindUiWidgetKit exposes PlayTween's
 * members to scripts, while this function makes the type known to the registry.
 */
#include "ui/widgets/WidgetTypes.h"

#include "engine/scene/ComponentType.h"

#include "ui/widgets/ButtonScale.h"
#include "ui/widgets/CircleImage.h"
#include "ui/widgets/ImageExternalEvent.h"
#include "ui/widgets/MaskHollow.h"
#include "ui/widgets/MeshEffects.h"
#include "ui/widgets/NoneImage.h"
#include "ui/widgets/PinchZoom.h"
#include "ui/widgets/PlayTween.h"
#include "ui/widgets/PressGapEvent.h"
#include "ui/widgets/RectSizeFitter.h"
#include "ui/widgets/RichText.h"
#include "ui/widgets/ScrollRectEdge.h"
#include "ui/widgets/SurroundImage.h"
#include "ui/widgets/ToggleTween.h"
#include "ui/widgets/TweenBezier.h"
#include "ui/widgets/TweenRect.h"
#include "ui/widgets/UILocalize.h"
#include "ui/widgets/UIPlaySound.h"
#include "ui/widgets/UISlider.h"
#include "ui/widgets/VariousFloatGroup.h"

// A new widget that templates should name needs both its include and a line here. Some headers
// supply several components, so types such as CircleRawImage, Mirror and SurroundImageGravity have
// no include bearing their own name.
void RegisterWidgetTypes() {
    engine::ComponentRegistry::Add<UIPlaySound>();
    engine::ComponentRegistry::Add<UILocalize>();
    engine::ComponentRegistry::Add<TweenBezier>();
    engine::ComponentRegistry::Add<TweenRect>();
    engine::ComponentRegistry::Add<PlayTween>();
    engine::ComponentRegistry::Add<ToggleTween>();
    engine::ComponentRegistry::Add<CircleImage>();
    engine::ComponentRegistry::Add<CircleRawImage>();
    engine::ComponentRegistry::Add<MaskHollow>();
    engine::ComponentRegistry::Add<NoneImage>();
    engine::ComponentRegistry::Add<Mirror>();
    engine::ComponentRegistry::Add<ColorScale>();
    engine::ComponentRegistry::Add<AlignmentTopFirstVertex>();
    engine::ComponentRegistry::Add<SurroundImage>();
    engine::ComponentRegistry::Add<SurroundImageGravity>();
    engine::ComponentRegistry::Add<VariousFloatGroup>();
    engine::ComponentRegistry::Add<ButtonScale>();
    engine::ComponentRegistry::Add<PressGapEvent>();
    engine::ComponentRegistry::Add<ImageExternalEvent>();
    engine::ComponentRegistry::Add<PinchZoom>();
    engine::ComponentRegistry::Add<ScrollRectEdge>();
    engine::ComponentRegistry::Add<RectSizeFitter>();
    engine::ComponentRegistry::Add<UISlider>();
    engine::ComponentRegistry::Add<RichText>();
}
