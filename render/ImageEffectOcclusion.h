#pragma once

#include <memory>

#include "engine/core/Handle.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/ImageEffects.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/Behaviour.h"

#include "render/Layer.h"

/// Lets chosen layers (characters) show through the scenery in front of them. Before its
/// camera draws, a hidden companion camera renders those layers depth only into "_DepthMap";
/// after the camera's image effects, a command buffer copies the picture and draws it back
/// through occlusionMaterial, whose shader decides how the hidden parts look (the renderer's
/// occlusion kind tints them). Only while the camera makes a scene depth texture.
class ImageEffectOcclusion : public engine::Behaviour, public engine::PreRenderListener {
    ENGINE_COMPONENT(ImageEffectOcclusion)

public:
    static constexpr const char* kCommandBufferName = "ImageEffectOcclusion";
    static constexpr const char* kCameraName = "Image Occlusion Camera";
    static constexpr const char* kScreenCopyName = "_ImageEffectOcclusionScreenCopyTexture";

    /// The final full-screen pass; it receives the depth texture as "_DepthMap".
    std::shared_ptr<engine::Material> occlusionMaterial;
    /// What the companion camera renders with instead of the layers' own materials.
    std::shared_ptr<engine::Shader> depthOnlyShader;
    /// The layers whose depth is rendered; the units' and the player's by default.
    int cullingMask = Layer::mkUnit | Layer::mkPlayer;

    /// The camera's depth-texture mode includes depth.
    bool enableDepthTexture() const;
    /// The depth texture, the companion camera and the command buffer, while they exist.
    const std::shared_ptr<engine::RenderTexture>& depthMap() const { return m_depthMap; }
    engine::Camera* occlusionCamera() const { return m_OcclusionCamera.Get(); }
    const std::shared_ptr<engine::CommandBuffer>& commandBuffer() const { return m_commandBuffer; }

    void OnPreRender() override;

    void ReadFields(const engine::TemplateReader& reader) override;
    void WriteFields(engine::TemplateWriter& writer) const override;

protected:
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Camera* OwnCamera();
    engine::Camera* MakeOcclusionCamera(engine::Camera& camera);
    void Release();
    void DropCommandBuffer();

    engine::Handle<engine::Camera> m_OcclusionCamera;
    engine::Handle<engine::Camera> m_camera;
    std::shared_ptr<engine::RenderTexture> m_depthMap;
    std::shared_ptr<engine::CommandBuffer> m_commandBuffer;
    /// The material the command buffer draws with.
    std::shared_ptr<engine::Material> m_bufferMaterial;
};
