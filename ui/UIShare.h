#pragma once

#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"

#include "util/BetterList.h"

class UIBase;

/// What the window manager and every window share: the managed and alone window lists and
/// the stack of monopolising windows (top = last), the current client's. Entries are
/// handles, so a window that was destroyed reads as none and is dropped wherever a list is
/// walked.
class UIShare : public engine::Behaviour {
    ENGINE_COMPONENT(UIShare)

public:
    using WindowList = BetterList<engine::Handle<UIBase>>;

    bool hideOtherShareMonopolizes = false;

    static WindowList& s_listManagedUI();
    static WindowList& s_listAloneUI();
    static WindowList& s_stackMonopolizeUI();

    /// Removes every entry of window from list (and every destroyed entry).
    static void RemoveFrom(WindowList& list, const UIBase* window);
};
