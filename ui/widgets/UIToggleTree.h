#pragma once

#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/core/Handle.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Toggle.h"

/// A two-level accordion on the content node of a scrolling column: a column of category
/// toggles; the open category shows its entry toggles directly beneath it and the rest of the
/// column moves down. Toggles are copies of two templates, kept and reused; the entry copies
/// are shared by whichever category is open. Scripts fill it with names between BeginAdd and
/// EndAdd and hear the chosen entry (or a category without entries) through onChanged.
/// Main thread only.
class UIToggleTree : public engine::Behaviour {
    ENGINE_COMPONENT(UIToggleTree)

public:
    /// firstIndex, secondIndex (-1: none) and the toggle concerned.
    using UIToggleTreeCallBack =
        engine::Delegate<void(int firstIndex, int secondIndex, engine::Toggle* toggle)>;

    engine::Handle<engine::Toggle> m_CellFirst;
    engine::Handle<engine::Toggle> m_CellSecond;
    /// Vertical gap between rows.
    float m_CellGap = 0.0f;
    bool autoCollider = true;
    /// Whether an open category with entries closes again when clicked.
    bool allowFirstSwitchOff = true;
    UIToggleTreeCallBack onChanged;
    UIToggleTreeCallBack onUpdate;

    /// Empties the names (the lists themselves stay) and hides and switches off every copy.
    void BeginAdd();
    void AddFirst(const std::string& name);
    /// Appends an entry to the last category; nothing before the first category.
    void AddSecond(const std::string& name);
    void EndAdd() { ResetBound(); }
    void UpdateAll() { ResetBound(); }
    /// Opens the category (and chooses the entry, when it is one of the category's) and
    /// scrolls the chosen row to the top; nothing for a category out of range.
    void SelectIndex(int firstIndex, int secondIndex);

    /// The switched-on category and entry, -1 when none.
    int selectedFirst() const { return FirstOn(m_firstToggles); }
    int selectedSecond() const { return FirstOn(m_secondToggles); }
    engine::Toggle* firstToggle(int index) const;
    engine::Toggle* secondToggle(int index) const;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void Start() override { SetUp(); }

private:
    using Toggles = std::vector<engine::Handle<engine::Toggle>>;

    static int FirstOn(const Toggles& toggles);
    void SetUp();
    void ResetBound();
    /// Copy index of the list, made when missing; nullptr without a template.
    engine::Toggle* CopyAt(Toggles& toggles, size_t index, bool firstLevel);
    void OnToggleChanged(engine::Toggle* toggle, bool firstLevel, bool isOn);
    void HideEntries();
    engine::ToggleGroup* FirstGroup() const;

    engine::Handle<engine::RectTransform> mRect;
    std::vector<std::string> m_firstNames;
    std::vector<std::vector<std::string>> m_secondNames;
    Toggles m_firstToggles;
    Toggles m_secondToggles;
    bool m_init = false;
};
