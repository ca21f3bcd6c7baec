/*
 * Keeps the three window lists in one state record per client, so the accessors return references
 * into the current client's record. RemoveFrom works on whichever of these lists it is given.
 */
#include "ui/UIShare.h"

#include "engine/core/StateStore.h"

#include "ui/UIBase.h"

ENGINE_DEFINE_ABSTRACT_COMPONENT(UIShare, engine::Behaviour)

namespace {

struct WindowLists {
    UIShare::WindowList s_listManagedUI;
    UIShare::WindowList s_listAloneUI;
    UIShare::WindowList s_stackMonopolizeUI;
};

WindowLists& Lists() {
    return engine::StateStore::Current().Get<WindowLists>();
}

}  // namespace

UIShare::WindowList& UIShare::s_listManagedUI() {
    return Lists().s_listManagedUI;
}

UIShare::WindowList& UIShare::s_listAloneUI() {
    return Lists().s_listAloneUI;
}

UIShare::WindowList& UIShare::s_stackMonopolizeUI() {
    return Lists().s_stackMonopolizeUI;
}
void UIShare::RemoveFrom(WindowList& list, const UIBase* window) {
    // Going from the end down keeps the indices still to be visited valid after a removal.
    for (int i = list.size - 1; i >= 0; --i) {
        UIBase* entry = list[i].Get();
        if (entry == nullptr || entry == window) {
            list.RemoveAt(i);
        }
    }
}
