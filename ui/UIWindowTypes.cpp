/*
 * Adds the window components and a few widgets to the component registry by type, then lets
 * RegisterWidgetTypes add its own. The order of the calls carries no data from one to the next.
 */
#include "ui/UIWindowTypes.h"

#include "engine/scene/ComponentType.h"

#include "ui/ImageAnimation.h"
#include "ui/UIBlackFade.h"
#include "ui/UIFloatManager.h"
#include "ui/UIHeadInfo.h"
#include "ui/UILoading.h"
#include "ui/UILoop.h"
#include "ui/UILoopPage.h"
#include "ui/UIMsgbox.h"
#include "ui/UISmallLoading.h"
#include "ui/UISplash.h"
#include "ui/widgets/UIDragDropObject.h"
#include "ui/widgets/UIPainter.h"
#include "ui/widgets/UIToggleTree.h"
#include "ui/widgets/WidgetTypes.h"

void RegisterUIWindowTypes() {
    // This has to run before a template that names one of these types is read; a new window type
    // needs its own line here.
    engine::ComponentRegistry::Add<UIMsgbox>();
    engine::ComponentRegistry::Add<UILoading>();
    engine::ComponentRegistry::Add<UISmallLoading>();
    engine::ComponentRegistry::Add<UISplash>();
    engine::ComponentRegistry::Add<UIBlackFade>();
    engine::ComponentRegistry::Add<UILoop>();
    engine::ComponentRegistry::Add<UILoopPage>();
    engine::ComponentRegistry::Add<UIFloatManager>();
    engine::ComponentRegistry::Add<UIToggleTree>();
    engine::ComponentRegistry::Add<UIDragDropObject>();
    engine::ComponentRegistry::Add<UIPainter>();
    engine::ComponentRegistry::Add<ImageAnimation>();
    engine::ComponentRegistry::Add<UIHeadInfo>();
    RegisterWidgetTypes();
}
