/*
 * Paints by turning pointer movement into a queue of points and stamping them on a temporary
 * render texture that the image itself shows. The drag handlers move the brush pointer; Update
 * compares its place with m_prevBrushPos, queues the path between them and stamps a limited number
 * of points from the front of the queue. Awake has to make the material before OnEnable can take a
 * texture, and Update does nothing unless both are there. The texture is held from enable to
 * disable, so a painting does not outlast a disable.
 */
#include "ui/widgets/UIPainter.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Application.h"
#include "engine/render/Graphics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/PointerEventData.h"

#include "util/ScreenTool.h"

ENGINE_DEFINE_COMPONENT(UIPainter, engine::RawImage)

namespace {

// Pass indices into the brush shader; they must follow the order of its passes.
constexpr int kClearPass = 0;
constexpr int kStampPass = 1;
// What the stamping rate assumes when no target frame rate is set.
constexpr int kPainterFallbackFrameRate = 30;

}  // namespace

// Whole-number division: 1200 at 60 frames per second gives 20 stamps, 100 at 30 gives 3. A
// negative rate counts as 0.
int UIPainter::stampsPerFrame() const {
    const int fps = engine::Application::targetFrameRate();
    return std::max(0, brushSmoothRate) / (fps > 0 ? fps : kPainterFallbackFrameRate);
}

void UIPainter::Awake() {
    engine::RawImage::Awake();
    // No shader means no material, and without that OnEnable takes no texture, so the component
    // switches itself off.
    if (brushShader == nullptr) {
        SetEnabled(false);
        return;
    }
    if (m_brushMaterial == nullptr) {
        m_brushMaterial = std::make_shared<engine::Material>("UIPainter brush", brushShader);
    }
}

void UIPainter::OnDestroy() {
    m_brushMaterial.reset();
    engine::RawImage::OnDestroy();
}

void UIPainter::OnEnable() {
    engine::RawImage::OnEnable();
    if (m_brushMaterial == nullptr) {
        return;
    }
    // A texture still held goes back before its pointer is overwritten below.
    ReleaseTexture();
    // With accuracy 0.5 a 1920 × 1080 screen gives 960 × 540. The floor of 1 below keeps a tiny
    // accuracy from asking for an empty texture.
    const auto width = static_cast<int>(accuracy * static_cast<float>(engine::Screen::width()));
    const auto height = static_cast<int>(accuracy * static_cast<float>(engine::Screen::height()));
    m_tempRT = engine::RenderTexture::GetTemporary(std::max(1, width), std::max(1, height), 0,
                                                   engine::RenderTextureFormat::ARGB32);
    SetTexture(m_tempRT);
    // Starting from the pointer's present place keeps the first Update from painting a line from
    // wherever it was before.
    m_prevBrushPos = PointerPosition();
    // OnDisable leaves the queue alone, so points from before it would otherwise land on the new
    // texture.
    Clear();
}

void UIPainter::OnDisable() {
    ReleaseTexture();
    engine::RawImage::OnDisable();
}

// The image lets go of the texture too, so it does not go on showing one that has been given back.
// A second call does nothing.
void UIPainter::ReleaseTexture() {
    if (m_tempRT != nullptr) {
        engine::RenderTexture::ReleaseTemporary(m_tempRT);
        m_tempRT.reset();
        SetTexture(nullptr);
    }
}

void UIPainter::Clear() {
    m_queuePoints.clear();
    if (m_tempRT != nullptr && m_brushMaterial != nullptr) {
        engine::Graphics::Blit(m_tempRT.get(), m_tempRT.get(), m_brushMaterial.get(), kClearPass);
    }
}

void UIPainter::ResetBrushPosition() {
    m_prevBrushPos = PointerPosition();
}

// Without a brush pointer the position reads as the centre, (0, 0).
glm::vec2 UIPainter::PointerPosition() const {
    const engine::RectTransform* pointer = brushPointer.Get();
    return pointer != nullptr ? pointer->anchoredPosition() : glm::vec2(0.0f);
}

void UIPainter::MovePointer(glm::vec2 position) {
    if (engine::RectTransform* pointer = brushPointer.Get()) {
        pointer->SetAnchoredPosition(position);
    }
}

void UIPainter::OnBeginDrag(engine::PointerEventData& eventData) {
    const glm::vec2 p = ScreenTool::ToTopUguiCenterPosByPoint(eventData.position);
    // Moved together with the pointer, so the jump from the last stroke to this one is not
    // painted.
    m_prevBrushPos = p;
    MovePointer(p);
    m_isDraging = true;
}

void UIPainter::OnDrag(engine::PointerEventData& eventData) {
    MovePointer(ScreenTool::ToTopUguiCenterPosByPoint(eventData.position));
}

// A tap queues its single point here, because setting m_prevBrushPos to the same place leaves
// Update no movement to see. A click that ends a drag queues nothing and only clears the flag.
void UIPainter::OnPointerClick(engine::PointerEventData& eventData) {
    const glm::vec2 p = ScreenTool::ToTopUguiCenterPosByPoint(eventData.position);
    m_prevBrushPos = p;
    MovePointer(p);
    if (!m_isDraging) {
        m_queuePoints.push_back(p);
    }
    m_isDraging = false;
}

// Points from the end back towards the start every brushSmoothStep; the start itself was
// painted as the end of the stroke before. A step that does not move on (0, negative or not a
// number) would never end the walk: such a stroke queues its end alone.
void UIPainter::QueueStroke(glm::vec2 from, glm::vec2 to) {
    const glm::vec2 span = to - from;
    float d = std::sqrt(span.x * span.x + span.y * span.y);
    // Written as a negation so that a length that is not a number returns here as well as 0, which
    // the division below could not take.
    if (!(d > 0.0f)) {
        return;
    }
    const glm::vec2 dir = span / d;
    if (!(brushSmoothStep > 0.0f)) {
        m_queuePoints.push_back(to);
        return;
    }
    // From (0, 0) to (12, 0) with a step of 5 this queues x = 12, 7 and 2, then stops at -3. The
    // body runs before the test, so the end is queued even when the stroke is shorter than a step.
    do {
        m_queuePoints.push_back(from + dir * d);
        d -= brushSmoothStep;
    } while (d > 0.0f);
}

// Gives the shader the brush settings as ratios of the pad's size and the point as 0 to 1 across
// it: on a pad 800 wide, x = -200 becomes (400 - 200) / 800 = 0.25. Callers make sure the texture
// and material exist.
void UIPainter::Stamp(glm::vec2 point) {
    const engine::RectTransform* rt = engine::RectTransform::Of(gameObject());
    const glm::vec2 size = rt != nullptr ? rt->size() : glm::vec2(0.0f);
    // The size is a divisor below, so a missing or collapsed rectangle stamps nothing.
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) {
        return;
    }
    engine::Material& m = *m_brushMaterial;
    m.SetFloat("_CanvasAspect", size.x / size.y);
    // Brushes per pad width: 900 wide with a brush of 180 gives 5. A size of 0 or less sends 0
    // instead of dividing by it, as hardness does below.
    m.SetFloat("_BrushInvSize", brushSize > 0.0f ? size.x / brushSize : 0.0f);
    m.SetFloat("_BrushHardness", brushHardness > 0.0f ? 1.0f / brushHardness : 0.0f);
    m.SetFloat("_BrushFlow", brushFlow);
    m.SetVector("_BrushColor", brushColor);
    // Texture rows here count from the bottom, as the pad's y does: the point is not flipped.
    m.SetVector("_Point",
                {(size.x / 2 + point.x) / size.x, (size.y / 2 + point.y) / size.y, 0.0f, 0.0f});
    engine::Graphics::Blit(m_tempRT.get(), m_tempRT.get(), &m, kStampPass);
}

void UIPainter::Update() {
    if (m_tempRT == nullptr || m_brushMaterial == nullptr) {
        return;
    }
    const glm::vec2 p = PointerPosition();
    const glm::vec2 moved = p - m_prevBrushPos;
    // Squared distance, so the limit is 0.01 units. A smaller move leaves m_prevBrushPos as it
    // was, and slow creeping adds up until it counts.
    if (moved.x * moved.x + moved.y * moved.y > 0.0001f) {
        QueueStroke(m_prevBrushPos, p);
        m_prevBrushPos = p;
    }
    // Points over the limit wait for later frames. Strokes come out in the order they were queued,
    // each from its end back.
    for (int n = stampsPerFrame(); n > 0 && !m_queuePoints.empty(); --n) {
        Stamp(m_queuePoints.front());
        m_queuePoints.pop_front();
    }
}

void UIPainter::ReadFields(const engine::TemplateReader& reader) {
    engine::RawImage::ReadFields(reader);
    accuracy = reader.GetFloat("accuracy", accuracy);
    // A template that does not name a pointer leaves the present one in place; the shader below
    // works the same way.
    if (reader.Has("brushPointer")) {
        brushPointer = reader.GetComponent<engine::RectTransform>("brushPointer");
    }
    brushColor = reader.GetVec4("brushColor", brushColor);
    brushSize = reader.GetFloat("brushSize", brushSize);
    brushHardness = reader.GetFloat("brushHardness", brushHardness);
    brushFlow = reader.GetFloat("brushFlow", brushFlow);
    brushSmoothStep = reader.GetFloat("brushSmoothStep", brushSmoothStep);
    brushSmoothRate = reader.GetInt("brushSmoothRate", brushSmoothRate);
    if (reader.Has("brushShader")) {
        brushShader = engine::Shader::Find(reader.GetString("brushShader"));
    }
}

void UIPainter::WriteFields(engine::TemplateWriter& writer) const {
    engine::RawImage::WriteFields(writer);
    writer.SetFloat("accuracy", accuracy);
    writer.SetComponent("brushPointer", brushPointer.Get());
    writer.SetVec4("brushColor", brushColor);
    writer.SetFloat("brushSize", brushSize);
    writer.SetFloat("brushHardness", brushHardness);
    writer.SetFloat("brushFlow", brushFlow);
    writer.SetFloat("brushSmoothStep", brushSmoothStep);
    writer.SetInt("brushSmoothRate", brushSmoothRate);
    // The shader is stored by name, which ReadFields looks up again; with none set the field is
    // left out.
    if (brushShader != nullptr) {
        writer.SetString("brushShader", brushShader->name());
    }
}
