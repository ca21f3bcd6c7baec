#pragma once

#include <string>

#include "engine/core/Handle.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Text;

/// A line (or lines) of editable text. Selecting it (a press) starts editing; while
/// editing, the input layer's typed text is appended at the end (Input::inputString:
/// '\b' deletes the last character, '\n' ends a single-line edit or, for multi-line
/// fields, breaks the line or submits as lineType says); Escape ends editing with the text
/// it had when editing began. Characters that the content type refuses, and any past
/// characterLimit (in characters, 0 for none), are dropped. onValueChanged fires on every
/// change of text; onEndEdit when editing ends (deselected or submitted). textComponent
/// shows the text (stars for passwords); placeholder shows only while it is empty.
class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler {
    ENGINE_COMPONENT(InputField)

public:
    enum class ContentType {
        Standard = 0,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Password = 7,
    };
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };

    /// UTF-8.
    const std::string& text() const { return m_text; }
    /// Filtered and cut to the limit first.
    void SetText(const std::string& text) { Set(text, true); }
    void SetTextWithoutNotify(const std::string& text) { Set(text, false); }
    int characterLimit() const { return m_characterLimit; }
    /// Cuts the current text when it is longer.
    void SetCharacterLimit(int limit);
    ContentType contentType() const { return m_contentType; }
    void SetContentType(ContentType type);
    LineType lineType() const { return m_lineType; }
    void SetLineType(LineType type) { m_lineType = type; }
    Text* textComponent() const;
    void SetTextComponent(Text* text);
    Graphic* placeholder() const { return m_placeholder.Get(); }
    void SetPlaceholder(Graphic* placeholder);
    UIEvent<std::string>& onValueChanged() { return m_onValueChanged; }
    UIEvent<std::string>& onEndEdit() { return m_onEndEdit; }

    bool isFocused() const { return m_focused; }
    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& eventData) override;
    void OnUpdateSelected() override;
    void OnSelect() override;
    void OnDeselect() override;

    void ReadFields(const TemplateReader& reader) override;
    void WriteFields(TemplateWriter& writer) const override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(const std::string& text, bool sendCallback);
    /// The text kept of candidate: allowed characters, up to the limit.
    std::string Filter(const std::string& candidate) const;
    void UpdateLabel();
    void Type(const std::string& typed);

    std::string m_text;
    int m_characterLimit = 0;
    ContentType m_contentType = ContentType::Standard;
    LineType m_lineType = LineType::SingleLine;
    Handle<Component> m_textComponent;
    Handle<Graphic> m_placeholder;
    UIEvent<std::string> m_onValueChanged;
    UIEvent<std::string> m_onEndEdit;
    bool m_focused = false;
    std::string m_textAtStart;
};

}  // namespace engine
