/*
 * Keeps a list of options with one chosen index and builds a pop-up list of them on demand. Show
 * copies the template, then copies its item once per option and wires each copy's toggle back to
 * SetValue and Hide. Set clamps a new index, updates the caption and then notifies, while
 * ClearOptions and ReadFields write the index directly. Other objects are held through handles,
 * and the list handle alone decides whether the dropdown counts as expanded.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>
#include <optional>

#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine {
namespace {

// The path of names from just below top down to node: empty for top itself, none when
// node is not under top.
std::optional<std::string> PathBelow(const Transform* node, const Transform* top) {
    std::string path;
    for (const Transform* t = node; t != nullptr; t = t->parent()) {
        if (t == top) {
            return path;
        }
        // Names are put in front while climbing: for Label inside Row inside top, the path grows
        // from Label to Row/Label.
        path = path.empty() ? t->gameObject()->name() : t->gameObject()->name() + "/" + path;
    }
    return std::nullopt;
}

Transform* FindBelow(Transform* top, const std::string& path) {
    return path.empty() ? top : top->Find(path);
}

}  // namespace

ENGINE_DEFINE_COMPONENT(Dropdown, Selectable)

Text* Dropdown::captionText() const {
    return dynamic_cast<Text*>(m_captionText.Get());
}
void Dropdown::SetCaptionText(Text* text) {
    m_captionText = text;
    RefreshShownValue();
}
Image* Dropdown::captionImage() const {
    return dynamic_cast<Image*>(m_captionImage.Get());
}
void Dropdown::SetCaptionImage(Image* image) {
    m_captionImage = image;
    RefreshShownValue();
}
Text* Dropdown::itemText() const {
    return dynamic_cast<Text*>(m_itemText.Get());
}
void Dropdown::SetItemText(Text* text) {
    m_itemText = text;
}

void Dropdown::SetOptions(std::vector<OptionData> options) {
    m_options = std::move(options);
    // Set clamps the old index, so value 4 with three new options becomes 2 and listeners hear of
    // it. When the index still fits, Set returns early, and the refresh below is what shows the
    // new text.
    Set(m_value, true);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
        m_options.push_back({t, nullptr});
    }
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    m_options.clear();
    m_value = 0;
    RefreshShownValue();
}

void Dropdown::Set(int value, bool sendCallback) {
    // With no options last is -1, an invalid upper bound for std::clamp, so the index is pinned to
    // 0.
    const int last = static_cast<int>(m_options.size()) - 1;
    const int v = last < 0 ? 0 : std::clamp(value, 0, last);
    if (v == m_value) {
        return;
    }
    // Stored before the callback, so a listener reads the new value, and setting that same value
    // again ends at the check above.
    m_value = v;
    RefreshShownValue();
    if (sendCallback) {
        m_onValueChanged.Invoke(v);
    }
}

void Dropdown::RefreshShownValue() {
    const OptionData* option = m_value >= 0 && m_value < static_cast<int>(m_options.size())
                                   ? &m_options[static_cast<size_t>(m_value)]
                                   : nullptr;
    if (Text* caption = captionText()) {
        caption->SetText(option != nullptr ? option->text : std::string());
    }
    if (Image* image = captionImage()) {
        image->SetSprite(option != nullptr ? option->image : nullptr);
        image->SetEnabled(image->sprite() != nullptr);
    }
}

void Dropdown::Show() {
    RectTransform* tmpl = m_template.Get();
    if (isExpanded() || !isActiveAndEnabled() || !IsInteractable() || tmpl == nullptr) {
        return;
    }
    GameObject* source = tmpl->gameObject();
    auto* sourceItem = source->GetComponentInChildren<Toggle>(true);
    if (sourceItem == nullptr) {
        Log::Error("Dropdown '{}': the template has no item toggle", gameObject()->name());
        return;
    }
    // Positions are kept as name paths because each copy has its own nodes. The label's path
    // starts at the item, so it can be looked up in every item copy; without a path the items keep
    // the text they were copied with.
    const std::optional<std::string> labelPath =
        itemText() != nullptr ? PathBelow(itemText()->transform(), sourceItem->transform())
                              : std::nullopt;
    const std::optional<std::string> itemPath =
        PathBelow(sourceItem->transform(), source->transform());

    GameObject* listObject = Instantiate(*source, source->transform()->parent());
    if (listObject == nullptr) {
        return;
    }
    listObject->SetName("Dropdown List");
    // Stored at once, so that Hide can destroy the unfinished copy if the item isn't found in it.
    m_list = listObject;
    Transform* protoNode = itemPath ? FindBelow(listObject->transform(), *itemPath) : nullptr;
    GameObject* proto = protoNode != nullptr ? protoNode->gameObject() : nullptr;
    if (proto == nullptr) {
        Hide();
        return;
    }
    Transform* itemParent = proto->transform()->parent();
    for (size_t i = 0; i < m_options.size(); ++i) {
        GameObject* item = Instantiate(*proto, itemParent);
        if (item == nullptr) {
            continue;
        }
        item->SetName("Item " + std::to_string(i) + ": " + m_options[i].text);
        item->SetActive(true);
        Transform* label = labelPath ? FindBelow(item->transform(), *labelPath) : nullptr;
        if (Text* text = label != nullptr ? label->gameObject()->GetComponent<Text>() : nullptr) {
            text->SetText(m_options[i].text);
        }
        if (auto* toggle = item->GetComponent<Toggle>()) {
            // Taken out of its group first, so that switching one item can't change others and set
            // off their listeners.
            toggle->SetGroup(nullptr);
            // Set silently and before the listener is attached, so building the list chooses
            // nothing.
            toggle->SetIsOnWithoutNotify(static_cast<int>(i) == m_value);
            const int index = static_cast<int>(i);
            Handle<Dropdown> self(this);
            // The new state is ignored: clicking the chosen item switches it off, which still
            // closes the list, while SetValue sees no change and fires nothing. The handle makes
            // the call do nothing once the dropdown is gone.
            toggle->onValueChanged().AddListener([self, index](bool) {
                if (Dropdown* d = self.Get()) {
                    d->SetValue(index);
                    d->Hide();
                }
            });
        }
    }
    // The copied item only served as a pattern; it is hidden after the last copy is made, and the
    // list is shown once complete.
    proto->SetActive(false);
    listObject->SetActive(true);
}

void Dropdown::Hide() {
    if (GameObject* listObject = m_list.Get()) {
        Destroy(listObject);
    }
    // Makes isExpanded false at once, whenever Destroy takes effect.
    m_list.Reset();
}

void Dropdown::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) {
        return;
    }
    if (isExpanded()) {
        Hide();
    } else {
        Show();
    }
}

void Dropdown::OnEnable() {
    Selectable::OnEnable();
    RefreshShownValue();
}

void Dropdown::OnDisable() {
    Hide();
    Selectable::OnDisable();
}

void Dropdown::ReadFields(const TemplateReader& reader) {
    Selectable::ReadFields(reader);
    if (reader.Has("options") && reader.fields()["options"].is_array()) {
        m_options.clear();
        for (const auto& entry : reader.fields()["options"]) {
            // Entries of other kinds are skipped and take no index: "A", 5, "B" gives B index 1.
            if (entry.is_string()) {
                m_options.push_back({entry.get<std::string>(), nullptr});
            } else if (entry.is_object() && entry.contains("text") && entry["text"].is_string()) {
                m_options.push_back({entry["text"].get<std::string>(), nullptr});
            }
        }
    }
    const int last = static_cast<int>(m_options.size()) - 1;
    // Read after the options, whose count limits it. No callback is sent, and the caption waits
    // for the refresh in OnEnable.
    m_value = last < 0 ? 0 : std::clamp(reader.GetInt("value", m_value), 0, last);
    if (reader.Has("captionText")) {
        m_captionText = reader.GetComponent<Text>("captionText");
    }
    if (reader.Has("captionImage")) {
        m_captionImage = reader.GetComponent<Image>("captionImage");
    }
    if (reader.Has("itemText")) {
        m_itemText = reader.GetComponent<Text>("itemText");
    }
    if (reader.Has("template")) {
        m_template = reader.GetComponent<RectTransform>("template");
    }
    m_onValueChanged.Read(reader, "onValueChanged");
}

void Dropdown::WriteFields(TemplateWriter& writer) const {
    Selectable::WriteFields(writer);
    auto options = TemplateWriter::Json::array();
    for (const OptionData& o : m_options) {
        options.push_back(o.text);
    }
    writer.fields()["options"] = std::move(options);
    writer.SetInt("value", m_value);
    writer.SetComponent("captionText", m_captionText.Get());
    writer.SetComponent("captionImage", m_captionImage.Get());
    writer.SetComponent("itemText", m_itemText.Get());
    writer.SetComponent("template", m_template.Get());
    m_onValueChanged.Write(writer, "onValueChanged");
}

}  // namespace engine
