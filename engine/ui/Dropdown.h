#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Image;
class Text;

/// A choice among options: value is the chosen option's index (0 when there are no
/// options), shown in the caption. A click opens the list: a copy of the template (an
/// inactive node, usually a child) with one copy of its item (the first toggle in it)
/// per option, the chosen one switched on; the template's own layout (a layout group)
/// places them. Clicking an item chooses it and closes the list; clicking the dropdown
/// again closes it. onValueChanged fires when value changes.
class Dropdown : public Selectable, public IPointerClickHandler {
    ENGINE_COMPONENT(Dropdown)

public:
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
    };

    const std::vector<OptionData>& options() const { return m_options; }
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();
    int value() const { return m_value; }
    /// Clamped to the options.
    void SetValue(int value) { Set(value, true); }
    void SetValueWithoutNotify(int value) { Set(value, false); }
    Text* captionText() const;
    void SetCaptionText(Text* text);
    Image* captionImage() const;
    void SetCaptionImage(Image* image);
    RectTransform* templateRect() const { return m_template.Get(); }
    void SetTemplate(RectTransform* rect) { m_template = rect; }
    /// The text inside the item that shows each option's text.
    Text* itemText() const;
    void SetItemText(Text* text);
    UIEvent<int>& onValueChanged() { return m_onValueChanged; }

    bool isExpanded() const { return m_list.Get() != nullptr; }
    /// The open list, or nullptr.
    GameObject* list() const { return m_list.Get(); }
    void Show();
    void Hide();
    /// Writes the chosen option into the caption.
    void RefreshShownValue();

    void OnPointerClick(PointerEventData& eventData) override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(int value, bool sendCallback);

    std::vector<OptionData> m_options;
    int m_value = 0;
    Handle<Component> m_captionText;
    Handle<Component> m_captionImage;
    Handle<Component> m_itemText;
    Handle<RectTransform> m_template;
    Handle<GameObject> m_list;
    UIEvent<int> m_onValueChanged;
};

}  // namespace engine
