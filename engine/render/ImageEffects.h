#pragma once

namespace engine {

class Camera;
class Material;
class RenderTexture;
class Texture;

/// A component on a camera's object that acts just before that camera draws (a companion
/// camera rendering first, values the drawing will read).
class PreRenderListener {
public:
    virtual void OnPreRender() = 0;

protected:
    ~PreRenderListener() = default;
};

/// What a camera does to its picture besides drawing the scene.
class ImageEffects {
public:
    /// The pre-render steps of the enabled listeners on the camera's object, in their order.
    static void PreRender(Camera& camera);
    /// The camera's image effects: the enabled post-processing stack on its object, within
    /// its viewport of target.
    static void Run(Camera& camera, RenderTexture& target);
    /// The occlusion kind's blit (docs/renderer.md): source onto dest, tinted by the
    /// material's "_Color" where its "_DepthMap" lies behind the scene's depth.
    static void BlitOcclusion(const Texture* source, RenderTexture& dest, const Material& material);
};

}  // namespace engine
