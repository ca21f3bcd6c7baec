/*
 * Shows text with clickable links and inline pictures. SetText parses the tags into link and
 * picture records that hold vertex indices; OnPopulateMesh turns those indices into boxes and
 * positions and sets m_IsImageDirty; the next Update places child images from them. Underlines and
 * pictures share one pool of images, so whoever takes an image must set its sprite, colour and
 * scale. A click is tested against the boxes of the last mesh built.
 */
#include "ui/widgets/RichText.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/app/Trace.h"
#include "engine/core/StateStore.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransformUtility.h"

#include "bundles/AssetBundleNameCache.h"
#include "ui/ImageAnimation.h"
#include "ui/widgets/RichTextParser.h"
#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(RichText, engine::Text)

namespace {

// The handler shared by all rich texts lives in the current StateStore, not in a static variable,
// so it belongs to that store's state.
struct RichTextState {
    RichText::HyperlinkAction onHrefClickGlobal;
};

// A box counts once its diagonal is longer than this.
constexpr float kMinBox = 0.1f;

float Diagonal(const engine::Rect& r) {
    return glm::length(glm::vec2(r.width, r.height));
}

engine::Rect Extend(const engine::Rect& r, glm::vec2 p) {
    return engine::Rect::MinMaxRect(std::min(r.xMin(), p.x), std::min(r.yMin(), p.y),
                                    std::max(r.xMax(), p.x), std::max(r.yMax(), p.y));
}

bool Contains(const engine::Rect& r, glm::vec2 p) {
    // The right and top edges are left out, so a point on an edge shared by two boxes belongs to
    // just one of them.
    return p.x >= r.xMin() && p.x < r.xMax() && p.y >= r.yMin() && p.y < r.yMax();
}

}  // namespace

RichText::HyperlinkAction& RichText::onHrefClickGlobal() {
    return engine::StateStore::Current().Get<RichTextState>().onHrefClickGlobal;
}

void RichText::Awake() {
    Text::Awake();
    // The link and picture records address vertices by index, four to a character, so each
    // character must have its quad.
    SetQuadPerCharacter(true);
    // A template's text carries its tags.
    if (!text().empty() && m_textOriginal.empty()) {
        SetText(text());
    }
}

void RichText::SetText(std::string value) {
    if (value.empty()) {
        m_textOriginal.clear();
        richtext::ParseImages(richtext::ParseLinks(value, m_HrefInfos), m_ImageInfos);
        Text::SetText(std::move(value));
        return;
    }
    // Compared with the tagged original, since the base text holds the string with its links
    // already parsed. Setting the same text again keeps the records and images as they are.
    if (value == m_textOriginal) {
        return;
    }
    m_textOriginal = std::move(value);
    std::string shown = richtext::ParseLinks(m_textOriginal, m_HrefInfos);
    // The pictures are looked for in the string ParseLinks returned, the same one the base text
    // then draws, so their indices fit the mesh.
    richtext::ParseImages(shown, m_ImageInfos);
    Text::SetText(std::move(shown));
}

bool RichText::LinkInRange(const HrefInfo& info) const {
    // A link with no text (its end before its start) has no vertex to measure.
    return InRange(info.endIndex) && info.startIndex <= info.endIndex;
}

void RichText::OnPopulateMesh(engine::VertexHelper& vh) {
    Text::OnPopulateMesh(vh);
    m_currentVertCount = vh.currentVertCount();
    // Links come before pictures: MeasurePictures moves the placeholder corners to zero, which
    // would break the box of a link that contains a picture.
    MeasureLinks(vh.vertices());
    MeasurePictures(vh.vertices());
    // Giving images back only moves them, which is safe while the mesh is built.
    for (HrefInfo& info : m_HrefInfos) {
        // Only entries in range set the dirty flag. When none are left, Update would not run the
        // placing, so their images are given back here.
        if (!LinkInRange(info)) {
            GiveBackUnderlines(info, 0);
        }
    }
    for (ImageInfo& info : m_ImageInfos) {
        if (!InRange(info.endIndex)) {
            GiveBack(info.image.Get());
            info.image.Reset();
        }
    }
}

// Builds one box per line a link covers. With characters at x 10 to 20 and 20 to 30, then one at 0
// to 10 on the next line, the box grows from 10 to 30; the corner at x 0 closes it and opens
// another.
void RichText::MeasureLinks(const std::vector<engine::UIVertex>& vertices) {
    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        if (!LinkInRange(info)) {
            continue;
        }
        const auto at = [&](int i) { return glm::vec2(vertices[static_cast<size_t>(i)].position); };
        engine::Rect box(at(info.startIndex).x, at(info.startIndex).y, 0.0f, 0.0f);
        bool colored = false;
        for (int i = info.startIndex + 1; i <= info.endIndex; ++i) {
            // The bottom-left corner of a character adds nothing its other corners do not.
            if ((i - info.startIndex) % 4 == 3) {
                continue;
            }
            const glm::vec2 p = at(i);
            if (p.x <= box.xMin()) {
                // Back at or before the box's left edge: the link goes on in the next line.
                if (Diagonal(box) > kMinBox) {
                    info.boxes.push_back(box);
                }
                box = engine::Rect(p.x, p.y, 0.0f, 0.0f);
                continue;
            }
            box = Extend(box, p);
            // The first vertex that gives the box a real size sets the colour for all the link's
            // underlines, even if later characters differ.
            if (!colored && Diagonal(box) > kMinBox) {
                info.color = vertices[static_cast<size_t>(i)].color;
                colored = true;
            }
        }
        if (Diagonal(box) > kMinBox) {
            info.boxes.push_back(box);
        }
        m_IsImageDirty = true;
    }
}

void RichText::MeasurePictures(std::vector<engine::UIVertex>& vertices) {
    for (ImageInfo& info : m_ImageInfos) {
        if (!InRange(info.endIndex)) {
            continue;
        }
        const glm::vec3 corner = vertices[static_cast<size_t>(info.endIndex)].position;
        // The picture's centre, from the bottom-left corner of its placeholder: size 20,
        // widthScale 1.5 and a corner at (100, 50) give (115, 56).
        info.pos = {corner.x + info.size * info.widthScale * 0.5f, corner.y + 0.3f * info.size};
        // The placeholder draws nothing: the picture covers it.
        const engine::UIVertex empty{glm::vec3(0.0f), glm::vec4(0.0f), glm::vec2(0.0f)};
        for (int i = info.endIndex - 3; i <= info.endIndex; ++i) {
            vertices[static_cast<size_t>(i)] = empty;
        }
        m_IsImageDirty = true;
    }
}

void RichText::Update() {
    if (!m_IsImageDirty) {
        return;
    }
    // Cleared before the placing, so a mesh built meanwhile can ask for another round.
    m_IsImageDirty = false;
    PlaceUnderlines();
    PlacePictures();
}

// Turns a point measured from this text's pivot into one measured from its centre, where the child
// images are anchored, rounded to whole units. With size 200 by 100 and pivot (0, 1), the point
// (10, -20) becomes (-90, 30).
glm::vec2 RichText::ChildPosition(glm::vec2 p) const {
    const engine::RectTransform* rt = rectTransform();
    const glm::vec2 size = rt->size();
    const glm::vec2 pivot = rt->pivot();
    const glm::vec2 centred = p + size * (pivot - glm::vec2(0.5f));
    return {std::round(centred.x), std::round(centred.y)};
}

void RichText::PlaceUnderlines() {
    for (HrefInfo& info : m_HrefInfos) {
        if (!LinkInRange(info)) {
            GiveBackUnderlines(info, 0);
            continue;
        }
        if (!showUnderline) {
            continue;
        }
        for (size_t j = 0; j < info.boxes.size(); ++j) {
            if (j == info.underlines.size()) {
                info.underlines.emplace_back();
            }
            engine::Image* line = info.underlines[j].Get();
            // Empty for a slot just added, and also when the image has been destroyed since.
            if (line == nullptr) {
                line = TakeImage();
                info.underlines[j] = line;
            }
            const engine::Rect& box = info.boxes[j];
            engine::RectTransform* rt = line->rectTransform();
            // The images are one unit in size, so the scale is the size: as wide as the box and
            // 1.5 units high.
            rt->transform()->SetLocalScale({box.width, 1.5f, 1.0f});
            rt->SetAnchoredPosition(ChildPosition({box.x + box.width * 0.5f, box.y}));
            // An image from the pool may still show a picture's sprite; the underline needs a
            // plain fill.
            line->SetSprite(nullptr);
            line->SetColor(info.color);
        }
        // Text that now needs fewer lines frees the rest: going from three boxes to one returns
        // two images.
        GiveBackUnderlines(info, info.boxes.size());
    }
}

void RichText::PlacePictures() {
    for (ImageInfo& info : m_ImageInfos) {
        if (!InRange(info.endIndex)) {
            GiveBack(info.image.Get());
            info.image.Reset();
            continue;
        }
        engine::Image* picture = info.image.Get();
        if (picture == nullptr) {
            picture = TakeImage();
            info.image = picture;
        }
        engine::RectTransform* rt = picture->rectTransform();
        rt->transform()->SetLocalScale({info.size * info.widthScale, info.size, 1.0f});
        rt->SetAnchoredPosition(ChildPosition(info.pos));
        // An image from the pool may still have the colour of an underline.
        picture->SetColor(glm::vec4(1.0f));
        // A name ending in "_" plays as a sequence.
        ImageAnimation::LoadSpritesAsync(picture,
                                         AssetBundleNameCache::GetUguiAtlas(info.spriteAtlas),
                                         info.spriteName, {}, false);
    }
}

void RichText::GiveBackUnderlines(HrefInfo& info, size_t keep) {
    // Taken from the end, so underline j keeps belonging to box j.
    while (info.underlines.size() > keep) {
        GiveBack(info.underlines.back().Get());
        info.underlines.pop_back();
    }
}

engine::Image* RichText::TakeImage() {
    // Pooled handles may have outlived their images; the dead ones are dropped on the way to a
    // usable one.
    while (!m_ImagesPool.empty()) {
        engine::Image* spare = m_ImagesPool.front().Get();
        m_ImagesPool.pop_front();
        if (spare != nullptr) {
            spare->rectTransform()->transform()->SetLocalScale(glm::vec3(1.0f));
            return spare;
        }
    }
    engine::RectTransform* rt = engine::RectTransform::Create("img", rectTransform());
    rt->gameObject()->SetLayer(gameObject()->layer());
    // ChildPosition counts on the centred anchors and pivot, and the placing code on the size of
    // one unit.
    rt->SetAnchors(glm::vec2(0.5f), glm::vec2(0.5f));
    rt->SetPivot(glm::vec2(0.5f));
    rt->SetSizeDelta(glm::vec2(1.0f));
    rt->SetAnchoredPosition3D(glm::vec3(0.0f));
    rt->transform()->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    rt->transform()->SetLocalScale(glm::vec3(1.0f));
    auto* image = rt->gameObject()->AddComponent<engine::Image>();
    // Lets clicks on an underline or picture go through to the text, which does the link test.
    image->SetRaycastTarget(false);
    // Shows the built-in "empty" sprite until a picture's sprites arrive.
    ImageAnimation::Begin(image, {}, ImageAnimation::kDefaultFrameGap, false);
    return image;
}

// Hides the image by a zero scale and keeps it as a child for reuse. The caller must drop its own
// handle, or the same image could be handed out twice.
void RichText::GiveBack(engine::Image* image) {
    if (image == nullptr) {
        return;
    }
    engine::RectTransform* rt = image->rectTransform();
    rt->transform()->SetLocalScale(glm::vec3(0.0f));
    rt->SetAnchoredPosition({0.0f, 0.0f});
    // A sequence still playing would go on changing the sprite of an image that may next serve as
    // an underline.
    ImageAnimation::Stop(image);
    m_ImagesPool.emplace_back(image);
}

void RichText::OnPointerClick(engine::PointerEventData& eventData) {
    engine::RectTransform* rt = rectTransform();
    glm::vec2 local(0.0f);
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        rt, eventData.position, eventData.pressEventCamera(), local);
    for (const HrefInfo& info : m_HrefInfos) {
        for (const engine::Rect& box : info.boxes) {
            if (!Contains(box, local)) {
                continue;
            }
            const engine::Rect top = ScreenTool::ToTopUguiCenterRect(rt);
            const glm::vec2 c(top.x + top.width * 0.5f, top.y + top.height * 0.5f);
            // Boxes are measured from the pivot, the handler's rectangle from the centre c. With c
            // (300, 200), size 200 by 100 and pivot (0, 1), the offset is (-100, 50), and a box at
            // (10, -20) is reported at (210, 230).
            const glm::vec2 offset = rt->size() * (rt->pivot() - glm::vec2(0.5f));
            const glm::vec4 leftBottomRect(c.x + box.x + offset.x, c.y + box.y + offset.y,
                                           box.width, box.height);
            if (engine::Trace::enabled()) {
                engine::Trace::Write(
                    "rich_text_link",
                    {{"text", gameObject()->name()},
                     {"name", info.name},
                     {"rect",
                      {leftBottomRect.x, leftBottomRect.y, leftBottomRect.z, leftBottomRect.w}}});
            }
            // The text's own handler replaces the shared one; the two are not both called.
            if (onHrefClick) {
                onHrefClick(rt, info.name, leftBottomRect);
            } else if (const HyperlinkAction global = onHrefClickGlobal()) {
                // Called through a copy, so a handler that replaces the shared one does not
                // destroy itself while running.
                global(rt, info.name, leftBottomRect);
            }
            // A link click ends here even with no handler set, so onNormalClick is for clicks
            // outside the links. Leaving at once also matters because a handler may set new text
            // and change the lists being walked.
            return;
        }
    }
    if (onNormalClick) {
        onNormalClick(gameObject());
    }
}
