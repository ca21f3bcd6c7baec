/*
 * Shows short-lived texts, speech bubbles and head-info panels on five canvases, with a pool for
 * each kind of item. Awake must run first, since it makes the canvases and pools that the other
 * operations use. A new text is taken from the pool or from the oldest one in flight, filled in by
 * NewFloatText and appended to m_listFloatText. Update then ages each listed text, animates it,
 * and returns it to the pool when its life is over. Bubbles and panels stay out until the caller
 * gives them back.
 */
#include "ui/UIFloatManager.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Font.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/tween/Easing.h"

#include "ui/UIManager.h"
#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(UIFloatManager, engine::Behaviour)

namespace {

// The class-wide settings and the published canvases, per client.
struct UIFloatState {
    // Read once, in Awake, so it has to be set before the manager wakes; a later change does not
    // resize the pools.
    int maxPoolSize = 32;
    // May stay null, in which case the numbers use the default font.
    std::shared_ptr<engine::Font> redFightFont;
    std::shared_ptr<engine::Font> greenFightFont;
    // Empty until Awake publishes the canvases.
    engine::Handle<engine::RectTransform> transCanvasTop;
    engine::Handle<engine::RectTransform> transCanvasHeadInfo;
    engine::Handle<engine::RectTransform> transCanvasFight;
};

UIFloatState& FloatState() {
    return engine::StateStore::Current().Get<UIFloatState>();
}

// The UI layer, and the layer the fight camera draws (the render layers' fight UI).
constexpr int kLayerUI = 5;
constexpr int kLayerFightUI = 14;

// Fight numbers: rise 30 units a second for 0.9 s.
constexpr glm::vec2 kFightSpeed{0.0f, -30.0f};
constexpr float kFightFadeIn = 0.1f;
constexpr float kFightFixed = 0.5f;
constexpr float kFightFadeOut = 0.3f;
// Top tips: rise 45 units a second for 4 s, from a fifth of the screen above its centre.
constexpr glm::vec2 kTipSpeed{0.0f, -45.0f};
constexpr float kTipFadeIn = 0.5f;
constexpr float kTipFixed = 3.0f;
constexpr float kTipFadeOut = 0.5f;
constexpr float kTipHeight = 0.2f;
// Groups are compared by number alone, whatever the canvas, so a fight number created with group 1
// joins the tips' pushing.
constexpr int kTipGroup = 1;
// A pushed text ends sooner by this share of its life.
constexpr float kPushShare = 0.2f;

// Idle items are moved away rather than deactivated, so reuse needs no activation.
void Park(engine::Transform* node) {
    node->SetLocalPosition({UIFloatManager::kParked, UIFloatManager::kParked, 0.0f});
}

// Under parent at (position, 0), unrotated, at scale 1.
void PlaceUnder(engine::Transform* node, engine::Transform* parent, glm::vec2 position) {
    // The local values are all set after the change of parent, since a reused node still carries
    // the position and scale of its last use.
    node->SetParent(parent, false);
    node->SetLocalPosition({position.x, position.y, 0.0f});
    node->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    node->SetLocalScale({1.0f, 1.0f, 1.0f});
}

// Opacity at age e. With fight-number times 0.1, 0.5 and 0.3, age 0.05 gives 0.5, age 0.3 gives 1,
// and age 0.75 gives 1 - 0.15 / 0.3 = 0.5. The caller must pass an age within the life, which is
// what keeps both divisions valid.
float Alpha(const FloatText& text, float e) {
    if (e < text.fFadeInTime) {
        return e / text.fFadeInTime;  // e ≥ 0, so the fade-in is above 0 here
    }
    const float held = text.fFadeInTime + text.fFixedTime;
    if (e < held) {
        return 1.0f;
    }
    return 1.0f - (e - held) / text.fFadeOutTime;  // e < allTime, so the fade-out is above 0
}

// Puts the text where its curves say at e seconds of its life T (0 ≤ e < T).
void Animate(FloatText& text, float e, float T) {
    const float f = e / T;
    // The curves run over 0 to T, so the result is eased seconds, ready to multiply by a speed per
    // second. On a linear curve it equals e.
    const float dx = engine::Easing::Evaluate(text.xEaseType, 0.0f, T, f);
    const float dy = engine::Easing::Evaluate(text.yEaseType, 0.0f, T, f);
    const float s = engine::Easing::Evaluate(text.sEaseType, 0.1f, 1.5f, f);
    engine::Text* label = text.label.Get();
    glm::vec4 color = label->color();
    color.a = std::clamp(Alpha(text, e), 0.0f, 1.0f);
    label->SetColor(color);
    engine::Transform* node = text.rectTrans->transform();
    // The y term is subtracted, so a negative speed rises: at -30, 0.5 eased seconds put the text
    // 15 units above its start.
    node->SetLocalPosition(
        {text.vStartPos.x + dx * text.vSpeed.x, text.vStartPos.y - dy * text.vSpeed.y, 0.0f});
    const float k = s * text.scaleLevel;
    // A product of zero or less falls back to 1, so the label is neither collapsed nor mirrored. A
    // scaleLevel of 0 therefore shows at plain size.
    const float scale = k > 0.0f ? k : 1.0f;
    node->SetLocalScale({scale, scale, 1.0f});
}

engine::Transform* NodeOf(const engine::Canvas* canvas) {
    return canvas != nullptr ? canvas->transform() : nullptr;
}

// Life T and age e of a text at now; false when its time is up (or its times make no life).
bool Age(const FloatText& text, float now, float& e, float& T) {
    T = text.allTime();
    // A start time in the future counts as age 0, so the text waits at the beginning of its
    // curves.
    e = std::max(0.0f, now - text.fStartTime);
    // T is tested as well because Animate divides by it.
    return T > 0.0f && e < T;
}

}  // namespace

int UIFloatManager::maxPoolSize() {
    return FloatState().maxPoolSize;
}
// Stored as given, even when negative; Awake raises it to 0 for use and logs a warning.
void UIFloatManager::SetMaxPoolSize(int size) {
    FloatState().maxPoolSize = size;
}
const std::shared_ptr<engine::Font>& UIFloatManager::redFightFont() {
    return FloatState().redFightFont;
}
// Affects numbers created afterwards; those in flight keep the face they were given.
void UIFloatManager::SetRedFightFont(std::shared_ptr<engine::Font> font) {
    FloatState().redFightFont = std::move(font);
}
const std::shared_ptr<engine::Font>& UIFloatManager::greenFightFont() {
    return FloatState().greenFightFont;
}
void UIFloatManager::SetGreenFightFont(std::shared_ptr<engine::Font> font) {
    FloatState().greenFightFont = std::move(font);
}
// Returns null before the manager has woken.
engine::RectTransform* UIFloatManager::transCanvasTop() {
    return FloatState().transCanvasTop.Get();
}
engine::RectTransform* UIFloatManager::transCanvasHeadInfo() {
    return FloatState().transCanvasHeadInfo.Get();
}
engine::RectTransform* UIFloatManager::transCanvasFight() {
    return FloatState().transCanvasFight.Get();
}

// Canvases the template leaves empty are filled in by Awake. A missing item template is not
// replaced: it is logged when a copy is first needed.
void UIFloatManager::ReadFields(const engine::TemplateReader& reader) {
    m_floatTextTemplate = reader.GetObject("floatTextTemplate");
    m_talkTemplate = reader.GetObject("talkTemplate");
    m_headInfoTemplate = reader.GetObject("headInfoTemplate");
    m_canvasTop = reader.GetComponent<engine::Canvas>("canvasTop");
    m_canvasTalk = reader.GetComponent<engine::Canvas>("canvasTalk");
    m_canvasNum = reader.GetComponent<engine::Canvas>("canvasNum");
    m_canvasHeadInfo = reader.GetComponent<engine::Canvas>("canvasHeadInfo");
    m_canvasFight = reader.GetComponent<engine::Canvas>("canvasFight");
}

void UIFloatManager::WriteFields(engine::TemplateWriter& writer) const {
    writer.SetObject("floatTextTemplate", m_floatTextTemplate.Get());
    writer.SetObject("talkTemplate", m_talkTemplate.Get());
    writer.SetObject("headInfoTemplate", m_headInfoTemplate.Get());
    writer.SetComponent("canvasTop", m_canvasTop.Get());
    writer.SetComponent("canvasTalk", m_canvasTalk.Get());
    writer.SetComponent("canvasNum", m_canvasNum.Get());
    writer.SetComponent("canvasHeadInfo", m_canvasHeadInfo.Get());
    writer.SetComponent("canvasFight", m_canvasFight.Get());
}

engine::Canvas* UIFloatManager::EnsureCanvas(engine::Handle<engine::Canvas>& canvas,
                                             const char* name, int layer, int sortingOrder) {
    // A canvas assigned by the template is kept with its own layer and order. Only an empty handle
    // gets a new child canvas, and the handle is updated for later use.
    if (canvas.Get() == nullptr) {
        engine::RectTransform* node = engine::RectTransform::Create(name);
        node->transform()->SetParent(transform(), false);
        node->gameObject()->SetLayer(layer);
        engine::Canvas* made = node->gameObject()->AddComponent<engine::Canvas>();
        made->SetSortingOrder(sortingOrder);
        node->gameObject()->AddComponent<engine::CanvasScaler>();
        canvas = made;
    }
    return canvas.Get();
}

void UIFloatManager::Awake() {
    MonoSingleton::Awake();
    // Beneath the windows' boxes, above the windows themselves: head info lowest, tips on top.
    EnsureCanvas(m_canvasHeadInfo, "CanvasHeadInfo", kLayerUI, 100);
    // Shares order 100 with head info but sits on the layer of the fight camera, which
    // SetUpCanvases assigns to it.
    EnsureCanvas(m_canvasFight, "CanvasFight", kLayerFightUI, 100);
    EnsureCanvas(m_canvasTalk, "CanvasTalk", kLayerUI, 110);
    EnsureCanvas(m_canvasNum, "CanvasNum", kLayerUI, 120);
    EnsureCanvas(m_canvasTop, "CanvasTop", kLayerUI, 130);

    const int size = maxPoolSize();
    // One limit serves three purposes: the texts in flight and the size given to each of the
    // pools. It must be set before the pools are built below.
    m_inFlightLimit = std::max(0, size);
    if (m_inFlightLimit == 0) {
        engine::Log::Warning("UIFloatManager: maxPoolSize is {}, no floating text is shown", size);
    }
    // The pool takes the limit, a maker, an action on taking and an action on returning. Texts
    // need nothing on taking, because NewFloatText places and fills them.
    m_poolFloatText = std::make_unique<ObjectPool<std::shared_ptr<FloatText>>>(
        m_inFlightLimit, [this] { return MakeFloatText(); }, nullptr,
        [](std::shared_ptr<FloatText>& text, bool kept) {
            if (kept) {
                Park(text->rectTrans->transform());
            } else {
                // Not kept by the pool, so the copy would otherwise remain in the scene with
                // nothing using it.
                engine::Destroy(text->label->gameObject());
            }
        });
    // With no action on taking, a reused bubble comes out where Park left it, so the caller has to
    // position it.
    m_poolTalk = std::make_unique<ObjectPool<engine::Handle<engine::RectTransform>>>(
        m_inFlightLimit, [this] { return MakeTalk(); }, nullptr,
        [](engine::Handle<engine::RectTransform>& node, bool kept) {
            if (kept) {
                Park(node->transform());
            } else {
                engine::Destroy(node->gameObject());
            }
        });
    m_poolHeadInfo = MakeHeadInfoPool();

    // Published after the EnsureCanvas calls, which guarantee that the canvases dereferenced here
    // exist.
    UIFloatState& state = FloatState();
    state.transCanvasTop = engine::RectTransform::Of(m_canvasTop->gameObject());
    state.transCanvasHeadInfo = engine::RectTransform::Of(m_canvasHeadInfo->gameObject());
    state.transCanvasFight = engine::RectTransform::Of(m_canvasFight->gameObject());
}

void UIFloatManager::OnEnable() {
    // The set-up runs on the first enable alone, so disabling and enabling the manager does not
    // overwrite canvas settings changed in between.
    if (!m_canvasesSetUp) {
        m_canvasesSetUp = true;
        SetUpCanvases();
    }
}

// Relies on Awake having filled every canvas handle, since the canvases are used without a null
// check.
void UIFloatManager::SetUpCanvases() {
    engine::Camera* ui = UIManager::uiCamera();
    engine::Camera* fight = UIManager::fightCamera();
    const auto setUp = [](engine::Canvas* canvas, engine::Camera* camera) {
        canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->SetWorldCamera(camera);
        // Without a camera there is no far plane to measure from, so the distance stays as it was.
        // With a far plane of 1000 the canvas goes to 500.
        if (camera != nullptr) {
            canvas->SetPlaneDistance(camera->farClipPlane() * 0.5f);
        }
        if (auto* scaler = canvas->gameObject()->GetComponent<engine::CanvasScaler>()) {
            scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
            scaler->SetReferenceResolution({1280.0f, 720.0f});
            scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
        }
    };
    // These four are drawn by the UI camera. The fight canvas is set up separately, so that its
    // contents are drawn by the fight camera.
    for (engine::Canvas* canvas : {canvasTop(), canvasTalk(), canvasNum(), canvasHeadInfo()}) {
        setUp(canvas, ui);
    }
    setUp(canvasFight(), fight);
}

// Makes one text for the pool. The template must carry a Text on its own object; otherwise the
// error is logged and null travels through TakeFloatText to the caller of NewFloatText.
std::shared_ptr<FloatText> UIFloatManager::MakeFloatText() {
    engine::GameObject* source = m_floatTextTemplate.Get();
    engine::Text* sourceLabel = source != nullptr ? source->GetComponent<engine::Text>() : nullptr;
    if (sourceLabel == nullptr) {
        UIManager::LogError("UIFloatManager: no floating text template (a text) to copy");
        return nullptr;
    }
    // The manager is a temporary parent; NewFloatText moves the text under its canvas.
    engine::GameObject* copy = engine::Instantiate(*source, transform());
    auto text = std::make_shared<FloatText>();
    text->label = copy->GetComponent<engine::Text>();
    text->rectTrans = engine::RectTransform::Ensure(copy);
    // Lets the template itself be kept inactive in the scene.
    copy->SetActive(true);
    return text;
}

engine::Handle<engine::RectTransform> UIFloatManager::MakeTalk() {
    engine::GameObject* source = m_talkTemplate.Get();
    if (source == nullptr) {
        UIManager::LogError("UIFloatManager: no speech bubble template to copy");
        return {};
    }
    engine::GameObject* copy = engine::Instantiate(*source, transform());
    engine::RectTransform* node = engine::RectTransform::Ensure(copy);
    // Placed on its canvas here, because NewTalk hands the bubble out without choosing a parent.
    PlaceUnder(node->transform(), NodeOf(canvasTalk()), {0.0f, 0.0f});
    copy->SetActive(true);
    return node;
}

// Finds a text to fill without exceeding the limit. With a limit of 32, the 33rd text reuses entry
// 0, which is the oldest because new texts are appended. That text skips the pool and leaves the
// list, and NewFloatText adds it again at the end. If the oldest has been destroyed, its removal
// makes room for one from the pool.
std::shared_ptr<FloatText> UIFloatManager::TakeFloatText() {
    if (m_listFloatText.size >= m_inFlightLimit && m_listFloatText.size > 0) {
        // The limit is reached: the oldest text starts again as the newest.
        std::shared_ptr<FloatText> oldest = m_listFloatText[0];
        m_listFloatText.RemoveAt(0);
        if (oldest->alive()) {
            return oldest;
        }
    }
    if (m_listFloatText.size >= m_inFlightLimit) {
        return nullptr;  // a limit of 0: nothing in flight
    }
    std::shared_ptr<FloatText> text = m_poolFloatText->Take();
    // The pool may yield null when there is no template, or a text whose object is gone; both
    // count as none.
    return text != nullptr && text->alive() ? text : nullptr;
}

// Sets up and starts one text, or returns null when there is no canvas or no text to be had. The
// returned object belongs to this text only until its life ends or the limit recycles it; after
// that the same object may show something else. Times are in real seconds.
std::shared_ptr<FloatText> UIFloatManager::NewFloatText(
    const std::string& strText, int size, engine::Transform* ownerCanvas, glm::vec2 vPos,
    glm::vec2 vSpeed, float fFadeInTime, float fFixedTime, float fFadeOutTime, int sameGroup,
    engine::Text::FontStyle fontStyle, int xEaseType, int yEaseType, int sEaseType, bool shadow,
    bool outline, std::shared_ptr<engine::Font> font, float scaleLevel) {
    // Checked before taking, so a failed call does not use up a text.
    if (ownerCanvas == nullptr) {
        UIManager::LogError("UIFloatManager.NewFloatText: no canvas for \"" + strText + "\"");
        return nullptr;
    }
    std::shared_ptr<FloatText> text = TakeFloatText();
    if (text == nullptr) {
        return nullptr;
    }
    engine::Text* label = text->label.Get();
    PlaceUnder(text->rectTrans->transform(), ownerCanvas, vPos);
    label->SetText(strText);
    const std::shared_ptr<engine::Font>& defaultFont = UIManager::defaultFont();
    // A null font and the default font passed explicitly are treated alike; both let the requested
    // size and style apply.
    const bool defaultFace = font == nullptr || font == defaultFont;
    std::shared_ptr<engine::Font> face =
        font != nullptr ? font
                        : (defaultFont != nullptr ? defaultFont : engine::Font::GetDefault());
    if (label->font() != face) {
        label->SetFont(face);
    }
    // Picture fonts are drawn at their own size and style.
    if (defaultFace) {
        // Fight numbers pass 0, which leaves the label's size alone.
        if (size > 0) {
            label->SetFontSize(size);
        }
        label->SetFontStyle(fontStyle);
    }
    text->SetShadowEnable(shadow);
    text->SetOutlineEnable(outline);
    text->vStartPos = vPos;
    text->fFadeInTime = fFadeInTime;
    text->fFixedTime = fFixedTime;
    text->fFadeOutTime = fFadeOutTime;
    text->sameGroup = sameGroup;
    text->scaleLevel = scaleLevel;
    text->vSpeed = vSpeed;
    text->xEaseType = xEaseType;
    text->yEaseType = yEaseType;
    text->sEaseType = sEaseType;
    // The same clock that Update passes to Step, so the ages computed there agree with this start.
    text->fStartTime = engine::Time::realtimeSinceStartup();
    // Added before the push, because PushGroupUp expects the newest text to be the last entry.
    m_listFloatText.Add(text);
    if (sameGroup != 0) {
        PushGroupUp(*text);
    }
    // Drawn as it starts, not as the text it was last.
    float e = 0.0f;
    float T = 0.0f;
    if (Age(*text, text->fStartTime, e, T)) {
        Animate(*text, e, T);
    }
    return text;
}

// Keeps the texts of one group from overlapping by lifting the older ones. It works on start
// positions, so each text keeps its own motion on top of the lift.
void UIFloatManager::PushGroupUp(const FloatText& newest) {
    // The newest text's font size is the spacing for the whole group, whatever sizes the older
    // ones have.
    const float fs = static_cast<float>(newest.label->fontSize());
    float y = newest.vStartPos.y;
    // Runs from the entry before the newest towards the oldest, so each lift can carry on to the
    // next text.
    for (int i = m_listFloatText.size - 2; i >= 0; --i) {
        FloatText& older = *m_listFloatText[i];
        if (older.sameGroup != newest.sameGroup) {
            continue;
        }
        // With spacing 20 and the newest at 0, older texts at 10, 25 and 100 go to 20, 40 and 100:
        // the last has room and stays. One that started below the newest is raised as well.
        if (older.vStartPos.y - y < fs) {
            older.vStartPos.y = y + fs;
            // Ages the text by a fifth of its life: 0.18 s for a fight number, 0.8 s for a tip.
            // About five such pushes use up a whole life.
            older.fStartTime -= kPushShare * older.allTime();
        }
        // Updated even without a lift, so the next older text is measured against its nearest
        // neighbour in the group.
        y = older.vStartPos.y;
    }
}

void UIFloatManager::Step(float now) {
    // Goes backwards so that removing entry i does not make the loop skip one. The local shared
    // pointer keeps the text alive after its entry has gone.
    for (int i = m_listFloatText.size - 1; i >= 0; --i) {
        std::shared_ptr<FloatText> text = m_listFloatText[i];
        if (!text->alive()) {
            m_listFloatText.RemoveAt(i);  // destroyed with its canvas: nothing to give back
            continue;
        }
        float e = 0.0f;
        float T = 0.0f;
        if (!Age(*text, now, e, T)) {
            // Handed back before its entry is dropped; the pool's return action parks or destroys
            // it.
            m_poolFloatText->Return(text);
            m_listFloatText.RemoveAt(i);
            continue;
        }
        Animate(*text, e, T);
    }
}

void UIFloatManager::Update() {
    Step(engine::Time::realtimeSinceStartup());
}

// Finds the manager for operations that create something, and logs a warning naming the operation
// when there is none. The others call existing() and do nothing if it is null.
UIFloatManager* UIFloatManager::Instance(const char* operation) {
    UIFloatManager* manager = instance();
    if (manager == nullptr) {
        engine::Log::Warning("UIFloatManager.{}: no floating-text manager", operation);
    }
    return manager;
}

std::shared_ptr<FloatText> UIFloatManager::NewRedFightNum(const std::string& strText,
                                                          glm::vec2 vPos, float scaleLevel,
                                                          int group) {
    // The font is looked up at the moment of the call. If no manager is found, the warning names
    // NewFightNum, where the check is made.
    return NewFightNum(strText, vPos, redFightFont(), scaleLevel, group);
}

std::shared_ptr<FloatText> UIFloatManager::NewGreenFightNum(const std::string& strText,
                                                            glm::vec2 vPos, float scaleLevel,
                                                            int group) {
    return NewFightNum(strText, vPos, greenFightFont(), scaleLevel, group);
}

std::shared_ptr<FloatText> UIFloatManager::NewFightNum(const std::string& strText, glm::vec2 vPos,
                                                       std::shared_ptr<engine::Font> font,
                                                       float scaleLevel, int group) {
    UIFloatManager* manager = Instance("NewFightNum");
    if (manager == nullptr) {
        return nullptr;
    }
    // Size 0 keeps the label's font size, and the italic style takes effect only with the default
    // face. Movement is linear while the scale follows an elastic curve.
    return manager->NewFloatText(strText, 0, NodeOf(manager->canvasNum()), vPos, kFightSpeed,
                                 kFightFadeIn, kFightFixed, kFightFadeOut, group,
                                 engine::Text::FontStyle::Italic, kEaseLinear, kEaseLinear,
                                 kEaseOutElastic, false, false, std::move(font), scaleLevel);
}

std::shared_ptr<FloatText> UIFloatManager::NewTopTip(const std::string& strText, int size) {
    UIFloatManager* manager = Instance("NewTopTip");
    if (manager == nullptr) {
        return nullptr;
    }
    // Tips share a non-zero group, so each new one pushes up those still showing. A scaleHeight of
    // 720 starts them at 0.2 * 720 = 144 above the centre.
    return manager->NewFloatText(
        strText, size, NodeOf(manager->canvasTop()), {0.0f, kTipHeight * ScreenTool::scaleHeight()},
        kTipSpeed, kTipFadeIn, kTipFixed, kTipFadeOut, kTipGroup, engine::Text::FontStyle::Normal,
        kEaseLinear, kEaseLinear, -1, false, false, UIManager::defaultFont(), 1.0f);
}

// Returns null without a manager or a usable template. The caller positions the bubble and gives
// it back through PoolTalk.
engine::RectTransform* UIFloatManager::NewTalk() {
    UIFloatManager* manager = existing();
    return manager != nullptr ? manager->m_poolTalk->Take().Get() : nullptr;
}

void UIFloatManager::PoolTalk(engine::RectTransform* talkTrans) {
    UIFloatManager* manager = existing();
    if (manager != nullptr && talkTrans != nullptr) {
        manager->m_poolTalk->Return(talkTrans);
    }
}

// Switches the canvas components, not their objects, so texts on a disabled canvas go on ageing
// and return to the pool on time.
void UIFloatManager::SetCanvasEnable(bool top, bool talk, bool num, bool headInfo, bool fight) {
    UIFloatManager* manager = existing();
    if (manager == nullptr) {
        return;
    }
    const std::pair<engine::Canvas*, bool> switches[] = {{manager->canvasTop(), top},
                                                         {manager->canvasTalk(), talk},
                                                         {manager->canvasNum(), num},
                                                         {manager->canvasHeadInfo(), headInfo},
                                                         {manager->canvasFight(), fight}};
    for (const auto& [canvas, enable] : switches) {
        if (canvas != nullptr) {
            canvas->SetEnabled(enable);
        }
    }
}

// Head-info panels: copies of the template under the head-info canvas, parked when idle.
std::unique_ptr<ObjectPool<engine::Handle<UIHeadInfo>>> UIFloatManager::MakeHeadInfoPool() {
    // Called from Awake once the limit is set, since the size is fixed at construction. Taking
    // brings the root back to the origin and returning parks it, so a reused panel does not appear
    // at its former place.
    return std::make_unique<ObjectPool<engine::Handle<UIHeadInfo>>>(
        m_inFlightLimit, [this] { return MakeHeadInfo(); },
        [](engine::Handle<UIHeadInfo>& panel) {
            if (engine::RectTransform* root = panel->transRoot.Get()) {
                root->transform()->SetLocalPosition({0.0f, 0.0f, 0.0f});
            }
        },
        [](engine::Handle<UIHeadInfo>& panel, bool kept) {
            if (!kept) {
                engine::Destroy(panel->gameObject());
            } else if (engine::RectTransform* root = panel->transRoot.Get()) {
                Park(root->transform());
            }
        });
}

engine::Handle<UIHeadInfo> UIFloatManager::MakeHeadInfo() {
    engine::GameObject* source = m_headInfoTemplate.Get();
    if (source == nullptr) {
        UIManager::LogError("UIFloatManager: no head-info template to copy");
        return {};
    }
    engine::GameObject* copy = engine::Instantiate(*source, transform());
    auto* panel = copy->GetComponent<UIHeadInfo>();
    // Both are needed: the component is what the pool hands out, and the root is what gets placed
    // and parked. An unusable copy is destroyed so it does not linger in the scene.
    if (panel == nullptr || panel->transRoot.Get() == nullptr) {
        UIManager::LogError(
            "UIFloatManager: the head-info template has no UIHeadInfo with its root");
        engine::Destroy(copy);
        return {};
    }
    // Moves the root, not necessarily the panel's own object, under the head-info canvas.
    PlaceUnder(panel->transRoot->transform(), NodeOf(canvasHeadInfo()), {0.0f, 0.0f});
    copy->SetActive(true);
    return panel;
}

namespace {

// Falls back to the panel's own transform if the root is gone, so the name part still has
// somewhere to return to.
engine::Transform* RootOf(const UIHeadInfo& panel) {
    engine::RectTransform* root = panel.transRoot.Get();
    return root != nullptr ? root->transform() : panel.transform();
}

// The panel's name part under parent on that layer, at its origin and scale 1.
void MoveNamePart(engine::RectTransform& name, engine::Transform* parent, int layer) {
    name.gameObject()->SetLayer(layer);
    PlaceUnder(name.transform(), parent, {0.0f, 0.0f});
}

}  // namespace

// Serves both to obtain a panel and to switch an existing one between modes: pass null for a new
// one, or the current panel to move its name part. In fight mode that part lives under the fight
// canvas, otherwise under the panel's root. Without a manager, old comes back unchanged.
UIHeadInfo* UIFloatManager::NewHeadInfo(UIHeadInfo* old, bool fightMode) {
    UIFloatManager* manager = Instance("NewHeadInfo");
    if (manager == nullptr) {
        return old;
    }
    UIHeadInfo* panel = old != nullptr ? old : manager->m_poolHeadInfo->Take().Get();
    engine::RectTransform* name = panel != nullptr ? panel->transName.Get() : nullptr;
    // Covers two cases: no panel could be had, and a panel without a name part. Either way there
    // is nothing to move.
    if (name == nullptr) {
        return panel;
    }
    engine::Canvas* fight = manager->canvasFight();
    if (fightMode && fight != nullptr) {
        const int layer = fight->gameObject()->layer();
        // The layer records where the name part is now, so a repeated call in the same mode leaves
        // its position alone. This depends on the fight canvas and the panel having different
        // layers.
        if (name->gameObject()->layer() != layer) {
            MoveNamePart(*name, fight->transform(), layer);
        }
    } else if (!fightMode) {
        // The panel object's own layer is never changed here, so it tells which layer the name
        // part came from.
        const int layer = panel->gameObject()->layer();
        if (name->gameObject()->layer() != layer) {
            MoveNamePart(*name, RootOf(*panel), layer);
        }
    }
    return panel;
}

void UIFloatManager::PoolHeadInfo(UIHeadInfo* headInfo) {
    UIFloatManager* manager = existing();
    if (manager == nullptr || headInfo == nullptr) {
        return;
    }
    engine::RectTransform* name = headInfo->transName.Get();
    const int layer = headInfo->gameObject()->layer();
    // Brings the name part home first. Parking moves only the root, so a name left under the fight
    // canvas would stay in view after the panel was returned.
    if (name != nullptr && name->gameObject()->layer() != layer) {
        MoveNamePart(*name, RootOf(*headInfo), layer);
    }
    manager->m_poolHeadInfo->Return(headInfo);
}
