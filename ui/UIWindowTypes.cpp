#include "ui/UIWindowTypes.h"

#include "engine/scene/ComponentType.h"

#include "ui/UIBlackFade.h"
#include "ui/UILoading.h"
#include "ui/UIMsgbox.h"
#include "ui/UISmallLoading.h"
#include "ui/UISplash.h"

void RegisterUIWindowTypes() {
    engine::ComponentRegistry::Add<UIMsgbox>();
    engine::ComponentRegistry::Add<UILoading>();
    engine::ComponentRegistry::Add<UISmallLoading>();
    engine::ComponentRegistry::Add<UISplash>();
    engine::ComponentRegistry::Add<UIBlackFade>();
}
