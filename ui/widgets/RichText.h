#pragma once

#include <deque>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/core/Delegate.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/Text.h"

#include "ui/widgets/RichTextInfo.h"

/// A text with clickable links and inline pictures (RichTextParser.h for the tags). The
/// link tags are stripped before layout; after the text's mesh is built the links' boxes
/// (one a line) and the pictures' places are measured from it, and the placeholders drawn
/// empty. The next frame puts an underline under every box and a picture image (which may
/// play a sprite sequence) over every placeholder, taken from a pool of image objects under
/// the text. A click in a box calls onHrefClick (or else the client's onHrefClickGlobal)
/// with the link's name; a click elsewhere calls onNormalClick. Main thread only.
class RichText : public engine::Text, public engine::IPointerClickHandler {
    ENGINE_COMPONENT(RichText)

public:
    /// The text's node, the link's name, and the clicked box as x, y, width, height in the
    /// top canvas's units from its centre.
    using HyperlinkAction = engine::Delegate<void(engine::RectTransform* transSource,
                                                  std::string strParams, glm::vec4 leftBottomRect)>;
    using NormalClickAction = engine::Delegate<void(engine::GameObject* source)>;

    HyperlinkAction onHrefClick;
    NormalClickAction onNormalClick;
    /// Called for a link click when the text has no onHrefClick of its own; the client's.
    static HyperlinkAction& onHrefClickGlobal();
    /// Off: no underline is placed; those placed stay until their links go out of use.
    bool showUnderline = true;

    /// Parses the tags: text() is then the text without link tags.
    void SetText(std::string text) override;
    /// The text as last set, with its tags.
    const std::string& textOriginal() const { return m_textOriginal; }

    const std::vector<HrefInfo>& hrefInfos() const { return m_HrefInfos; }
    const std::vector<ImageInfo>& imageInfos() const { return m_ImageInfos; }
    size_t spareImages() const { return m_ImagesPool.size(); }
    bool isImageDirty() const { return m_IsImageDirty; }

    void OnPointerClick(engine::PointerEventData& eventData) override;

protected:
    void Awake() override;
    void Update() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    void MeasureLinks(const std::vector<engine::UIVertex>& vertices);
    void MeasurePictures(std::vector<engine::UIVertex>& vertices);
    bool InRange(int endIndex) const { return endIndex > 0 && endIndex < m_currentVertCount; }
    bool LinkInRange(const HrefInfo& info) const;
    void PlaceUnderlines();
    void PlacePictures();
    /// The mesh position p as a position under the text's centre, on whole units.
    glm::vec2 ChildPosition(glm::vec2 p) const;
    engine::Image* TakeImage();
    void GiveBack(engine::Image* image);
    void GiveBackUnderlines(HrefInfo& info, size_t keep);

    std::vector<ImageInfo> m_ImageInfos;
    std::vector<HrefInfo> m_HrefInfos;
    std::deque<engine::Handle<engine::Image>> m_ImagesPool;
    bool m_IsImageDirty = false;
    std::string m_textOriginal;
    int m_currentVertCount = 0;
};
