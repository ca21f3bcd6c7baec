#include "ui/UIShare.h"

#include "ui/UIBase.h"

ENGINE_DEFINE_ABSTRACT_COMPONENT(UIShare, engine::Behaviour)

UIShare::WindowList& UIShare::s_listManagedUI() {
    static auto* s_list = new WindowList();
    return *s_list;
}

UIShare::WindowList& UIShare::s_listAloneUI() {
    static auto* s_list = new WindowList();
    return *s_list;
}

UIShare::WindowList& UIShare::s_stackMonopolizeUI() {
    static auto* s_list = new WindowList();
    return *s_list;
}

void UIShare::RemoveFrom(WindowList& list, const UIBase* window) {
    for (int i = list.size - 1; i >= 0; --i) {
        UIBase* entry = list[i].Get();
        if (entry == nullptr || entry == window) {
            list.RemoveAt(i);
        }
    }
}
