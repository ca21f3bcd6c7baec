/*
 * OnPreRender keeps three things in step with the camera each time it is about to draw: a pooled
 * depth texture, a command buffer and a companion camera. Each is made on first need and reused
 * afterwards; the texture is replaced when the picture size changes, the buffer when the material
 * changes. The texture has to be settled first, because both the material and the companion are
 * then pointed at it. Release undoes all of it when the depth mode is off or the component is
 * disabled or destroyed, and the next OnPreRender can build it again.
 */
#include "render/ImageEffectOcclusion.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/TemplateFields.h"
#include "engine/scene/Transform.h"

ENGINE_DEFINE_COMPONENT(ImageEffectOcclusion, engine::Behaviour)

using engine::Camera;

namespace {

int DepthMapId() {
    static const int id = engine::Shader::PropertyToID("_DepthMap");
    return id;
}

}  // namespace

// Looks the camera up again whenever the handle is empty. OnPreRender calls this first, which also
// gives DropCommandBuffer the camera it later detaches from.
Camera* ImageEffectOcclusion::OwnCamera() {
    if (m_camera.Get() == nullptr) {
        m_camera = gameObject()->GetComponent<Camera>();
    }
    return m_camera.Get();
}

// Being const, it cannot store the camera it finds, so it does its own lookup while the handle is
// still empty. Only the depth bit is tested; other mode bits may be set beside it.
bool ImageEffectOcclusion::enableDepthTexture() const {
    const Camera* camera = m_camera.Get();
    if (camera == nullptr) {
        camera = gameObject()->GetComponent<Camera>();
    }
    return camera != nullptr && (camera->depthTextureMode() & engine::kDepthTextureDepth) != 0;
}

Camera* ImageEffectOcclusion::MakeOcclusionCamera(Camera& camera) {
    engine::GameObject* go = engine::GameObject::Create(kCameraName);
    engine::Transform* t = go->transform();
    // As a child with an identity local transform the companion follows the camera's position and
    // rotation by itself, so OnPreRender copies only the lens settings. The quaternion takes w
    // first, so (1, 0, 0, 0) is no rotation.
    t->SetParent(camera.transform());
    t->SetLocalPosition(glm::vec3(0.0f));
    t->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t->SetLocalScale(glm::vec3(1.0f));
    Camera* companion = go->AddComponent<Camera>();
    companion->SetEnabled(false);  // rendered on demand only
    companion->SetClearFlags(engine::CameraClearFlags::SolidColor);
    companion->SetBackgroundColor(glm::vec4(0.0f));
    companion->SetAllowHDR(false);
    m_OcclusionCamera = companion;
    return companion;
}

void ImageEffectOcclusion::OnPreRender() {
    Camera* camera = OwnCamera();
    if (camera == nullptr || !enableDepthTexture()) {
        Release();
        return;
    }
    const int width = camera->pixelWidth(), height = camera->pixelHeight();
    // A camera whose picture changed size needs a depth texture of the new size.
    if (m_depthMap != nullptr && (m_depthMap->width() != width || m_depthMap->height() != height)) {
        engine::RenderTexture::ReleaseTemporary(m_depthMap);
        m_depthMap.reset();
    }
    if (m_depthMap == nullptr) {
        m_depthMap = engine::RenderTexture::GetTemporary(width, height, 16,
                                                         engine::RenderTextureFormat::Depth);
    }
    // Catches both a new texture and a new material. After a resize from 1280x720 to 1920x1080 the
    // material still holds the released texture, and this comparison is what replaces it.
    if (occlusionMaterial != nullptr && occlusionMaterial->GetTexture(DepthMapId()) != m_depthMap) {
        occlusionMaterial->SetTexture(DepthMapId(), m_depthMap);
    }
    // A material given since the buffer was recorded is drawn with from now on.
    if (m_commandBuffer != nullptr && m_bufferMaterial != occlusionMaterial) {
        DropCommandBuffer();
    }
    if (m_commandBuffer == nullptr) {
        // Remembered because the recorded blit uses this material; assigning another to the public
        // field is noticed only by comparing the two.
        m_bufferMaterial = occlusionMaterial;
        m_commandBuffer = std::make_shared<engine::CommandBuffer>(kCommandBufferName);
        const int copy = engine::Shader::PropertyToID(kScreenCopyName);
        m_commandBuffer->GetTemporaryRT(copy, -1, -1, 0, engine::FilterMode::Bilinear);
        // The picture goes through a temporary copy because the second blit reads it while writing
        // to that same target.
        m_commandBuffer->Blit(engine::BuiltinRenderTextureType::CurrentActive, copy);
        m_commandBuffer->Blit(copy, engine::BuiltinRenderTextureType::CurrentActive,
                              occlusionMaterial);
        m_commandBuffer->ReleaseTemporaryRT(copy);
        // Attached once and left on the camera; attaching it every frame would run the pass
        // several times over.
        camera->AddCommandBuffer(engine::CameraEvent::AfterImageEffects, m_commandBuffer);
    }
    Camera* companion = m_OcclusionCamera.Get();
    if (companion == nullptr) {
        companion = MakeOcclusionCamera(*camera);
    }
    // Copied every time, since a zoom or clip plane change on the camera would otherwise leave the
    // depth out of line with the picture.
    companion->SetFieldOfView(camera->fieldOfView());
    companion->SetOrthographic(camera->orthographic());
    companion->SetOrthographicSize(camera->orthographicSize());
    companion->SetNearClipPlane(camera->nearClipPlane());
    companion->SetFarClipPlane(camera->farClipPlane());
    companion->SetCullingMask(cullingMask);
    companion->SetTargetTexture(m_depthMap);
    // Drawn here, before the camera's own picture, so the depth is ready when the command buffer's
    // final blit samples it.
    companion->RenderWithShader(depthOnlyShader, "RenderType");
}

// Can run repeatedly, such as every frame while the depth mode is off or in OnDisable and then
// OnDestroy, so each step first checks what is still held.
void ImageEffectOcclusion::Release() {
    if (m_depthMap != nullptr) {
        engine::RenderTexture::ReleaseTemporary(m_depthMap);
        m_depthMap.reset();
        // The pooled texture may be handed to someone else next.
        if (occlusionMaterial != nullptr) {
            occlusionMaterial->SetTexture(DepthMapId(), nullptr);
        }
    }
    DropCommandBuffer();
    if (Camera* companion = m_OcclusionCamera.Get()) {
        // The texture is already back in the pool, so the companion must let go of it before it is
        // destroyed.
        companion->SetTargetTexture(nullptr);
        engine::Destroy(companion->gameObject());
    }
    m_OcclusionCamera.Reset();
}

void ImageEffectOcclusion::DropCommandBuffer() {
    if (m_commandBuffer == nullptr) {
        return;
    }
    // Uses the stored handle without a new lookup: the buffer can only be attached to that camera,
    // and if it is gone there is nothing to detach from.
    if (Camera* camera = m_camera.Get()) {
        camera->RemoveCommandBuffer(engine::CameraEvent::AfterImageEffects, m_commandBuffer);
    }
    m_commandBuffer->Clear();
    m_commandBuffer.reset();
    m_bufferMaterial.reset();
}

void ImageEffectOcclusion::OnDisable() {
    Release();
}

void ImageEffectOcclusion::OnDestroy() {
    Release();
}

void ImageEffectOcclusion::ReadFields(const engine::TemplateReader& reader) {
    Behaviour::ReadFields(reader);
    // Fields the template leaves out keep their present values. The cast is unchecked and relies
    // on asking for a Material asset.
    if (reader.Has("occlusionMaterial")) {
        occlusionMaterial = std::static_pointer_cast<engine::Material>(
            reader.GetAsset("occlusionMaterial", engine::AssetType::Material));
    }
    if (reader.Has("depthOnlyShader")) {
        depthOnlyShader = engine::Shader::Find(reader.GetString("depthOnlyShader"));
    }
    cullingMask = reader.GetInt("cullingMask", cullingMask);
}

void ImageEffectOcclusion::WriteFields(engine::TemplateWriter& writer) const {
    Behaviour::WriteFields(writer);
    if (occlusionMaterial != nullptr) {
        writer.SetAsset("occlusionMaterial", occlusionMaterial.get());
    }
    if (depthOnlyShader != nullptr) {
        // Stored by name, which ReadFields turns back into a shader with Find.
        writer.SetString("depthOnlyShader", depthOnlyShader->name());
    }
    writer.SetInt("cullingMask", cullingMask);
}
