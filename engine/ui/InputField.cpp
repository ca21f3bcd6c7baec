/*
 * Edits a UTF-8 string along one path: a change from SetText, typing, Escape, or a new limit or
 * content type goes to Set, which filters the whole candidate, stores it, refreshes the label and,
 * if asked to, fires onValueChanged. ReadFields stands apart, filtering and storing with neither
 * label nor event. Focus brackets an edit: ActivateInputField remembers the text, OnUpdateSelected
 * feeds in typed characters while focused, and DeactivateInputField fires onEndEdit.
 */
#include "engine/ui/InputField.h"

#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

// Byte length of the UTF-8 sequence that starts with b (1 for a stray byte).
size_t SequenceLength(unsigned char b) {
    if (b >= 0xF0 && b < 0xF8) {
        return 4;
    }
    // Bytes from 0xF8 up also land here and count as 1, so a caller stepping by this length always
    // moves forward.
    if (b >= 0xE0) {
        return b < 0xF0 ? 3 : 1;
    }
    return b >= 0xC0 ? 2 : 1;
}

bool IsDigit(const std::string& c) {
    return c.size() == 1 && c[0] >= '0' && c[0] <= '9';
}

bool IsAlnum(const std::string& c) {
    return c.size() == 1 && ((c[0] >= '0' && c[0] <= '9') || (c[0] >= 'a' && c[0] <= 'z') ||
                             (c[0] >= 'A' && c[0] <= 'Z'));
}

}  // namespace

ENGINE_DEFINE_COMPONENT(InputField, Selectable)

Text* InputField::textComponent() const {
    // The handle holds a plain Component, so the cast yields null when it is not a Text; callers
    // must check.
    return dynamic_cast<Text*>(m_textComponent.Get());
}

void InputField::SetTextComponent(Text* text) {
    m_textComponent = text;
    UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* placeholder) {
    m_placeholder = placeholder;
    UpdateLabel();
}

void InputField::SetCharacterLimit(int limit) {
    m_characterLimit = std::max(0, limit);
    // Runs the current text through the filter again, so a tighter limit cuts it at once and fires
    // onValueChanged if anything was lost.
    Set(m_text, true);
}

void InputField::SetContentType(ContentType type) {
    m_contentType = type;
    Set(m_text, true);
}

// Walks whole characters, not bytes. Refused characters are skipped without counting towards the
// limit: for an integer field with limit 3, "1a2b34" gives "123". Filtering already filtered text
// under the same settings returns it unchanged.
std::string InputField::Filter(const std::string& candidate) const {
    std::string out;
    int count = 0;
    bool hasPoint = false;
    for (size_t i = 0; i < candidate.size();) {
        // Clamped to the bytes left, so a sequence cut off at the end of the string is taken as it
        // is.
        const size_t n = std::min(SequenceLength(static_cast<unsigned char>(candidate[i])),
                                  candidate.size() - i);
        const std::string c = candidate.substr(i, n);
        i += n;
        bool keep = true;
        switch (m_contentType) {
            case ContentType::IntegerNumber:
                // A minus is kept only as the first character kept, not the first typed: "a-5"
                // gives "-5", while "5-" gives "5".
                keep = IsDigit(c) || (c == "-" && out.empty());
                break;
            case ContentType::DecimalNumber:
                // Only the first point survives: "1.2.3" becomes "1.23".
                keep = IsDigit(c) || (c == "-" && out.empty()) || (c == "." && !hasPoint);
                hasPoint = hasPoint || c == ".";
                break;
            case ContentType::Alphanumeric:
                keep = IsAlnum(c);
                break;
            case ContentType::Standard:
            case ContentType::Password:
                keep = c != "\n" || m_lineType != LineType::SingleLine;
                break;
        }
        if (!keep) {
            continue;
        }
        if (m_characterLimit > 0 && count >= m_characterLimit) {
            break;
        }
        out += c;
        ++count;
    }
    return out;
}

void InputField::Set(const std::string& text, bool sendCallback) {
    const std::string filtered = Filter(text);
    // A refused or over-limit character leaves the filtered text equal to the old one, so no event
    // fires. The label is still refreshed, which SetContentType relies on when switching to or
    // from Password with the same text.
    if (filtered == m_text) {
        UpdateLabel();
        return;
    }
    m_text = filtered;
    UpdateLabel();
    if (sendCallback) {
        // Comes last, so handlers see the new text already stored and shown.
        m_onValueChanged.Invoke(m_text);
    }
}

void InputField::UpdateLabel() {
    if (Text* label = textComponent()) {
        if (m_contentType == ContentType::Password) {
            // One star per character rather than per byte: a two-byte letter shows a single star.
            size_t count = 0;
            for (size_t i = 0; i < m_text.size();
                 i += SequenceLength(static_cast<unsigned char>(m_text[i]))) {
                ++count;
            }
            label->SetText(std::string(count, '*'));
        } else {
            label->SetText(m_text);
        }
    }
    if (Graphic* placeholder = m_placeholder.Get()) {
        placeholder->SetEnabled(m_text.empty());
    }
}

void InputField::ActivateInputField() {
    // The focus check also protects m_textAtStart: a click during an edit must not replace the
    // text that Escape restores.
    if (m_focused || !isActiveAndEnabled() || !IsInteractable()) {
        return;
    }
    m_focused = true;
    m_textAtStart = m_text;
}

void InputField::DeactivateInputField() {
    if (!m_focused) {
        return;
    }
    // Cleared before the event, so a handler that calls DeactivateInputField again returns at once
    // and onEndEdit fires once per edit.
    m_focused = false;
    m_onEndEdit.Invoke(m_text);
}

void InputField::Type(const std::string& typed) {
    // Focus is tested for each character, because a newline or an event handler can end the edit
    // midway. In a single-line field "ab\ncd" adds "ab", submits, and drops "cd".
    for (size_t i = 0; i < typed.size() && m_focused;) {
        const size_t n =
            std::min(SequenceLength(static_cast<unsigned char>(typed[i])), typed.size() - i);
        const std::string c = typed.substr(i, n);
        i += n;
        if (c == "\b") {
            if (!m_text.empty()) {
                size_t cut = m_text.size() - 1;
                // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so one
                // backspace removes a whole character: for bytes C3 A9, cut goes from 1 to 0.
                while (cut > 0 && (static_cast<unsigned char>(m_text[cut]) & 0xC0) == 0x80) {
                    --cut;
                }
                Set(m_text.substr(0, cut), true);
            }
        } else if (c == "\n" || c == "\r") {
            if (m_lineType == LineType::MultiLineNewline) {
                // A carriage return is stored as "\n" too. The result still passes the filter, so
                // number and alphanumeric fields drop it.
                Set(m_text + "\n", true);
            } else {
                DeactivateInputField();
            }
        } else {
            Set(m_text + c, true);
        }
    }
}

void InputField::OnUpdateSelected() {
    if (!m_focused) {
        return;
    }
    if (Input::GetKeyDown(KeyCode::Escape)) {
        // Restored before the edit ends, so onEndEdit carries the starting text. The early return
        // leaves this update's typed input unused.
        Set(m_textAtStart, true);
        DeactivateInputField();
        return;
    }
    Type(Input::inputString());
}

void InputField::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button == PointerButton::Left) {
        ActivateInputField();
    }
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    ActivateInputField();
}

void InputField::OnDeselect() {
    DeactivateInputField();
    Selectable::OnDeselect();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    // ReadFields leaves the label and placeholder alone, so enabling brings them in line with the
    // stored text.
    UpdateLabel();
}

void InputField::OnDisable() {
    // A field disabled in the middle of an edit still reports onEndEdit.
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::ReadFields(const TemplateReader& reader) {
    Selectable::ReadFields(reader);
    // The limit, content type and line type must be read before the text, since Filter depends on
    // all three.
    m_characterLimit = std::max(0, reader.GetInt("characterLimit", m_characterLimit));
    const int type = reader.GetInt("contentType", static_cast<int>(m_contentType));
    // Accepts just the values that ContentType declares; others, such as 1 or 5, keep the current
    // type.
    if (type == 0 || type == 2 || type == 3 || type == 4 || type == 7) {
        m_contentType = static_cast<ContentType>(type);
    }
    const int line = reader.GetInt("lineType", static_cast<int>(m_lineType));
    m_lineType = line >= 0 && line <= 2 ? static_cast<LineType>(line) : m_lineType;
    // A template without this key keeps the present reference instead of clearing it.
    if (reader.Has("textComponent")) {
        m_textComponent = reader.GetComponent<Text>("textComponent");
    }
    if (reader.Has("placeholder")) {
        m_placeholder = reader.GetComponent<Graphic>("placeholder");
    }
    m_text = Filter(reader.GetString("text", m_text));
    m_onValueChanged.Read(reader, "onValueChanged");
    m_onEndEdit.Read(reader, "onEndEdit");
}

void InputField::WriteFields(TemplateWriter& writer) const {
    Selectable::WriteFields(writer);
    writer.SetString("text", m_text);
    writer.SetInt("characterLimit", m_characterLimit);
    writer.SetInt("contentType", static_cast<int>(m_contentType));
    writer.SetInt("lineType", static_cast<int>(m_lineType));
    writer.SetComponent("textComponent", m_textComponent.Get());
    writer.SetComponent("placeholder", m_placeholder.Get());
    m_onValueChanged.Write(writer, "onValueChanged");
    m_onEndEdit.Write(writer, "onEndEdit");
}

}  // namespace engine
