/*
 * Builds a two-level list from two template toggles: a column of categories with the entries of
 * the switched-on one beneath it. A caller starts with BeginAdd, adds names with AddFirst and
 * AddSecond, then calls ResetBound to lay them out, which also gives SelectIndex toggles to switch
 * on. Copies are made when first needed and reused by later fills. A copy's listener calls
 * OnToggleChanged, which may lay out again, and ResetBound may itself switch a toggle on, so the
 * two call each other until a selection is complete.
 */
#include "ui/widgets/UIToggleTree.h"

#include "engine/app/Trace.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

ENGINE_DEFINE_COMPONENT(UIToggleTree, engine::Behaviour)

namespace {

// Hidden before switched off: a hidden toggle is out of its group, so a group that must keep
// one on does not refuse.
void HideToggle(engine::Toggle* toggle) {
    toggle->gameObject()->SetActive(false);
    toggle->SetIsOnWithoutNotify(false);
}

// A second of -1 stands for a category without entries.
void Report(const UIToggleTree& tree, int first, int second) {
    if (engine::Trace::enabled()) {
        engine::Trace::Write(
            "toggle_tree_changed",
            {{"tree", tree.gameObject()->name()}, {"first", first}, {"second", second}});
    }
}

void WriteName(engine::Toggle* toggle, const std::string& name) {
    if (auto* text = toggle->gameObject()->GetComponentInChildren<engine::Text>(true)) {
        text->SetText(name);
    }
}

// Measured on the template, not the copies, so rows of one level share a height. A missing cell
// counts as 0.
float HeightOf(const engine::Handle<engine::Toggle>& cell) {
    const engine::Toggle* toggle = cell.Get();
    const engine::RectTransform* rt =
        toggle != nullptr ? engine::RectTransform::Of(toggle->gameObject()) : nullptr;
    return rt != nullptr ? rt->size().y : 0.0f;
}

}  // namespace

// Gives -1 when none is on; slots whose toggle is gone are passed over.
int UIToggleTree::FirstOn(const Toggles& toggles) {
    for (size_t i = 0; i < toggles.size(); ++i) {
        const engine::Toggle* t = toggles[i].Get();
        if (t != nullptr && t->isOn()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Can be null for a valid index too, when the copy in that slot has been destroyed.
engine::Toggle* UIToggleTree::firstToggle(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_firstToggles.size()
               ? m_firstToggles[static_cast<size_t>(index)].Get()
               : nullptr;
}

engine::Toggle* UIToggleTree::secondToggle(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_secondToggles.size()
               ? m_secondToggles[static_cast<size_t>(index)].Get()
               : nullptr;
}

// Read from the template cell, which SetUp put in the group and whose group CopyAt gives to the
// copies.
engine::ToggleGroup* UIToggleTree::FirstGroup() const {
    const engine::Toggle* cell = m_CellFirst.Get();
    return cell != nullptr ? cell->group() : nullptr;
}

// Runs once, from whichever of BeginAdd, ResetBound or SelectIndex comes first. It takes the
// template cells as they are then, so they must be set before that.
void UIToggleTree::SetUp() {
    if (m_init) {
        return;
    }
    m_init = true;
    engine::RectTransform* rect = engine::RectTransform::Ensure(gameObject());
    mRect = rect;
    rect->SetAnchoredPosition({0.0f, 0.0f});
    const engine::Handle<engine::Toggle>* cells[] = {&m_CellFirst, &m_CellSecond};
    const char* groups[] = {"FirstGroup", "SecondGroup"};
    // One group per level, so switching an entry on does not switch its category off.
    for (int i = 0; i < 2; ++i) {
        engine::RectTransform* node = engine::RectTransform::Create(groups[i], rect);
        auto* group = node->gameObject()->AddComponent<engine::ToggleGroup>();
        if (engine::Toggle* cell = cells[i]->Get()) {
            // The templates stay hidden and off; only their copies are shown.
            HideToggle(cell);
            cell->SetGroup(group);
        }
    }
    // Alpha 0 keeps the added image invisible. An Image already on the object is left as it is.
    if (autoCollider && gameObject()->GetComponent<engine::Image>() == nullptr) {
        gameObject()->AddComponent<engine::Image>()->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
    }
}

// Drops the names but keeps the toggles for reuse. They are also switched off without notice, so
// the old selection is forgotten and the next ResetBound starts from none.
void UIToggleTree::BeginAdd() {
    SetUp();
    m_firstNames.clear();
    for (auto& names : m_secondNames) {
        names.clear();
    }
    for (Toggles* list : {&m_firstToggles, &m_secondToggles}) {
        for (const auto& handle : *list) {
            if (engine::Toggle* t = handle.Get()) {
                HideToggle(t);
            }
        }
    }
}

void UIToggleTree::AddFirst(const std::string& name) {
    m_firstNames.push_back(name);
    // Keeps at least one entry list per category, which AddSecond, ResetBound and SelectIndex rely
    // on when they index by category. The outer list does not shrink, as BeginAdd only empties the
    // inner ones.
    if (m_secondNames.size() < m_firstNames.size()) {
        m_secondNames.resize(m_firstNames.size());
    }
}

// The entry goes to the category added last; one added before any category is dropped.
void UIToggleTree::AddSecond(const std::string& name) {
    if (!m_firstNames.empty()) {
        m_secondNames[m_firstNames.size() - 1].push_back(name);
    }
}

// Returns the copy in the slot, or makes one if the slot is new or its toggle was destroyed. Null
// means the template or the tree's rectangle is gone, and callers stop there.
engine::Toggle* UIToggleTree::CopyAt(Toggles& toggles, size_t index, bool firstLevel) {
    if (index < toggles.size()) {
        if (engine::Toggle* existing = toggles[index].Get()) {
            return existing;
        }
    }
    const engine::Toggle* cell = (firstLevel ? m_CellFirst : m_CellSecond).Get();
    engine::RectTransform* rect = mRect.Get();
    if (cell == nullptr || rect == nullptr) {
        return nullptr;
    }
    engine::GameObject* go = engine::Instantiate(*cell->gameObject(), rect->transform());
    engine::RectTransform* rt = engine::RectTransform::Ensure(go);
    // Anchor and pivot both sit at the top centre, so an anchored y of -65 puts the row's top edge
    // 65 below the tree's top.
    rt->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
    rt->SetPivot({0.5f, 1.0f});
    rt->SetAnchoredPosition3D({0.0f, 0.0f, 0.0f});
    go->transform()->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    go->transform()->SetLocalScale({1.0f, 1.0f, 1.0f});
    auto* toggle = go->GetComponent<engine::Toggle>();
    toggle->SetGroup(cell->group());
    // The listener holds handles, not pointers, since the tree or the toggle may be gone when it
    // is called; it then does nothing.
    const engine::Handle<UIToggleTree> self(this);
    const engine::Handle<engine::Toggle> handle(toggle);
    toggle->onValueChanged().AddListener([self, handle, firstLevel](bool isOn) {
        UIToggleTree* tree = self.Get();
        engine::Toggle* t = handle.Get();
        if (tree != nullptr && t != nullptr) {
            tree->OnToggleChanged(t, firstLevel, isOn);
        }
    });
    // Slots skipped by the resize hold empty handles, which the loops over the lists pass over.
    if (toggles.size() <= index) {
        toggles.resize(index + 1);
    }
    toggles[index] = toggle;
    return toggle;
}

// Walks the names from top to bottom with y as the depth used so far. With rows of 60 and 40, a
// gap of 5 and two categories, the first on with two entries, the rows go to 0, -65, -110 and -155
// and the height ends at 220 - 5 = 215. It finishes by switching on a default where a selection is
// needed, which comes back here through the listener.
void UIToggleTree::ResetBound() {
    SetUp();
    engine::RectTransform* rect = mRect.Get();
    if (rect == nullptr) {
        return;
    }
    // The selection as it was on entry; the clean-up and the default choice at the end go by
    // these, not by later changes.
    const int f = selectedFirst();
    const int s = selectedSecond();
    const float h1 = HeightOf(m_CellFirst);
    const float h2 = HeightOf(m_CellSecond);
    const engine::Toggle* firstCell = m_CellFirst.Get();
    const engine::RectTransform* firstRect =
        firstCell != nullptr ? engine::RectTransform::Of(firstCell->gameObject()) : nullptr;
    const float w = firstRect != nullptr ? firstRect->size().x : 0.0f;
    float y = 0.0f;
    for (size_t i = 0; i < m_firstNames.size(); ++i) {
        engine::Toggle* category = CopyAt(m_firstToggles, i, true);
        if (category == nullptr) {
            break;
        }
        const auto first = static_cast<int>(i);
        category->gameObject()->SetActive(true);
        WriteName(category, m_firstNames[i]);
        // Called after the name is written, so the callback can replace it; -1 marks a category
        // row.
        if (onUpdate) {
            onUpdate(first, -1, category);
        }
        engine::RectTransform::Of(category->gameObject())->SetAnchoredPosition({0.0f, -y});
        y += h1 + m_CellGap;
        const std::vector<std::string>& entries = m_secondNames[i];
        if (category->isOn()) {
            if (engine::ToggleGroup* group = category->group()) {
                // Pressing the open category again may fold it only if it has entries and folding
                // is allowed; one without entries has to stay on.
                group->SetAllowSwitchOff(!entries.empty() && allowFirstSwitchOff);
            }
            for (size_t j = 0; j < entries.size(); ++j) {
                // The entry copies are shared by the categories: slot j shows entry j of whichever
                // one is open.
                engine::Toggle* entry = CopyAt(m_secondToggles, j, false);
                if (entry == nullptr) {
                    break;
                }
                entry->gameObject()->SetActive(true);
                WriteName(entry, entries[j]);
                if (onUpdate) {
                    onUpdate(first, static_cast<int>(j), entry);
                }
                engine::RectTransform::Of(entry->gameObject())->SetAnchoredPosition({0.0f, -y});
                y += h2 + m_CellGap;
            }
        }
        // Looks at direct children only and stops at the first "Arrow", which is shown just for
        // categories that have entries.
        for (engine::Transform* child : category->transform()->children()) {
            if (child->gameObject()->name() == "Arrow") {
                child->gameObject()->SetActive(!entries.empty());
                break;
            }
        }
    }
    // Copies left from a longer fill: with 3 names and 5 copies, slots 3 and 4 are hidden.
    for (size_t i = m_firstNames.size(); i < m_firstToggles.size(); ++i) {
        if (engine::Toggle* t = m_firstToggles[i].Get()) {
            HideToggle(t);
        }
    }
    // With no valid category selected this is 0, and the loop below hides every entry copy.
    const size_t shownEntries = f >= 0 && static_cast<size_t>(f) < m_firstNames.size()
                                    ? m_secondNames[static_cast<size_t>(f)].size()
                                    : 0;
    for (size_t j = shownEntries; j < m_secondToggles.size(); ++j) {
        if (engine::Toggle* t = m_secondToggles[j].Get()) {
            HideToggle(t);
        }
    }
    // Takes off the gap after the last row; an empty tree stays at 0.
    if (y > 0.0f) {
        y -= m_CellGap;
    }
    rect->SetSizeWithCurrentAnchors(engine::RectAxis::Horizontal, w);
    rect->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, y);

    // Nothing is on: the first category is chosen unless its group accepts that. The listener then
    // runs a nested ResetBound, which finds the category on and moves to the branch below.
    if (f < 0) {
        const engine::ToggleGroup* group = FirstGroup();
        if (!m_firstNames.empty() && (group == nullptr || !group->allowSwitchOff())) {
            if (engine::Toggle* t = firstToggle(0)) {
                t->SetIsOn(true);
            }
        }
    } else if (shownEntries > 0 && s < 0) {
        // The first entry's listener is what reports the selection, through the entry branch of
        // OnToggleChanged.
        if (engine::Toggle* t = secondToggle(0)) {
            t->SetIsOn(true);
        }
    }
}

// Switches the entries off without notice, so the ResetBound that follows finds none on and picks
// the new category's first instead of keeping the old index.
void UIToggleTree::HideEntries() {
    for (size_t j = m_secondToggles.size(); j-- > 0;) {
        if (engine::Toggle* t = m_secondToggles[j].Get()) {
            HideToggle(t);
        }
    }
}

// An entry switched on is reported at once. A category with entries is not reported itself: laying
// it out switches on its first entry, and that one reports. A category without entries is reported
// with -1.
void UIToggleTree::OnToggleChanged(engine::Toggle* toggle, bool firstLevel, bool isOn) {
    if (isOn) {
        const int f = selectedFirst();
        if (!firstLevel) {
            Report(*this, f, selectedSecond());
            if (onChanged) {
                onChanged(f, selectedSecond(), toggle);
            }
            return;
        }
        const bool hasEntries = f >= 0 && static_cast<size_t>(f) < m_firstNames.size() &&
                                !m_secondNames[static_cast<size_t>(f)].empty();
        if (hasEntries) {
            HideEntries();
            ResetBound();
        } else {
            // Laid out before reporting, so the callback sees the finished tree.
            ResetBound();
            Report(*this, f, -1);
            if (onChanged) {
                onChanged(f, -1, toggle);
            }
        }
        return;
    }
    // When another toggle takes over, its own switch-on does the layout. Only a group left with
    // nothing on, a folded category, needs one here.
    const engine::ToggleGroup* group = toggle->group();
    if (group != nullptr && group->allowSwitchOff() && !group->AnyTogglesOn()) {
        ResetBound();
    }
}

// Works on toggles already made, so ResetBound must have run since the names were added. Indices
// out of range are ignored: a bad category ends the call, a bad entry selects the category alone.
void UIToggleTree::SelectIndex(int firstIndex, int secondIndex) {
    SetUp();
    if (firstIndex < 0 || static_cast<size_t>(firstIndex) >= m_firstNames.size()) {
        return;
    }
    engine::Toggle* category = firstToggle(firstIndex);
    if (category == nullptr) {
        return;
    }
    // If this changes the toggle, its listener lays out the category's entries before the next
    // lines look one up.
    category->SetIsOn(true);
    // Moves the tree by the rows passed over: with rows of 60 and 40 and a gap of 5, index (2, 3)
    // gives 65 × 2 + 45 × 3 = 265.
    float y = (HeightOf(m_CellFirst) + m_CellGap) * static_cast<float>(firstIndex);
    const auto& entries = m_secondNames[static_cast<size_t>(firstIndex)];
    if (secondIndex >= 0 && static_cast<size_t>(secondIndex) < entries.size()) {
        if (engine::Toggle* entry = secondToggle(secondIndex)) {
            entry->SetIsOn(true);
        }
        y += (HeightOf(m_CellSecond) + m_CellGap) * static_cast<float>(secondIndex);
    }
    if (engine::RectTransform* rect = mRect.Get()) {
        rect->SetAnchoredPosition({rect->anchoredPosition().x, y});
    }
}

// Fields the template lacks keep their present values. The cells must be read before SetUp runs,
// as it prepares them only once.
void UIToggleTree::ReadFields(const engine::TemplateReader& reader) {
    if (reader.Has("m_CellFirst")) {
        m_CellFirst = reader.GetComponent<engine::Toggle>("m_CellFirst");
    }
    if (reader.Has("m_CellSecond")) {
        m_CellSecond = reader.GetComponent<engine::Toggle>("m_CellSecond");
    }
    m_CellGap = reader.GetFloat("m_CellGap", m_CellGap);
    autoCollider = reader.GetBool("autoCollider", autoCollider);
    allowFirstSwitchOff = reader.GetBool("allowFirstSwitchOff", allowFirstSwitchOff);
}

// The names must match those in ReadFields, or a saved tree loses the setting.
void UIToggleTree::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetComponent("m_CellFirst", m_CellFirst.Get());
    writer.SetComponent("m_CellSecond", m_CellSecond.Get());
    writer.SetFloat("m_CellGap", m_CellGap);
    writer.SetBool("autoCollider", autoCollider);
    writer.SetBool("allowFirstSwitchOff", allowFirstSwitchOff);
}
