/*
 * Fills the process-wide component registry with the UI types: layout, graphics, controls and
 * tweens. Install is the only public way in and runs RegisterTypes through a once flag, so
 * repeated calls, from one thread or several, add nothing more.
 */
#include "engine/ui/UiModule.h"

#include <mutex>

#include "engine/scene/ComponentType.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/Mask.h"
#include "engine/ui/PointerInputModule.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/tween/TweenAlpha.h"
#include "engine/ui/tween/TweenScale.h"
#include "engine/ui/tween/TweenShake.h"

namespace engine {

void UiModule::Install() {
    // A caller that arrives while another thread is registering waits for it, so the types are
    // present whenever Install returns. If RegisterTypes threw, the flag would stay unset and the
    // next Install would run the whole list again.
    static std::once_flag s_once;
    std::call_once(s_once, [] { RegisterTypes(); });
}

// A new UI component needs an entry here as well as its header above. Tweener, the base of the
// three tweens, has no entry of its own, whereas Selectable, the base of Toggle, has one.
void UiModule::RegisterTypes() {
    ComponentRegistry::Add<RectTransform>();
    ComponentRegistry::Add<Canvas>();
    ComponentRegistry::Add<CanvasScaler>();
    ComponentRegistry::Add<CanvasGroup>();
    ComponentRegistry::Add<Mask>();
    ComponentRegistry::Add<GraphicRaycaster>();
    ComponentRegistry::Add<EventSystem>();
    ComponentRegistry::Add<PointerInputModule>();
    ComponentRegistry::Add<LayoutElement>();
    ComponentRegistry::Add<HorizontalLayoutGroup>();
    ComponentRegistry::Add<VerticalLayoutGroup>();
    ComponentRegistry::Add<GridLayoutGroup>();
    ComponentRegistry::Add<ContentSizeFitter>();
    ComponentRegistry::Add<Image>();
    ComponentRegistry::Add<RawImage>();
    ComponentRegistry::Add<Text>();
    ComponentRegistry::Add<Shadow>();
    ComponentRegistry::Add<Outline>();
    ComponentRegistry::Add<Selectable>();
    ComponentRegistry::Add<Button>();
    ComponentRegistry::Add<Toggle>();
    // Needs no include of its own: Toggle.h declares both Toggle and ToggleGroup.
    ComponentRegistry::Add<ToggleGroup>();
    ComponentRegistry::Add<Slider>();
    ComponentRegistry::Add<Scrollbar>();
    ComponentRegistry::Add<ScrollRect>();
    ComponentRegistry::Add<Dropdown>();
    ComponentRegistry::Add<InputField>();
    ComponentRegistry::Add<TweenScale>();
    ComponentRegistry::Add<TweenAlpha>();
    ComponentRegistry::Add<TweenShake>();
}

}  // namespace engine
