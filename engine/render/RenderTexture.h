#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/Texture.h"

namespace engine {

/// Formats a render texture can be asked for. Every one is stored as 8-bit RGBA (with a
/// depth buffer beside it when asked): the format only says what the asker wants.
enum class RenderTextureFormat { ARGB32 = 0, Depth = 1, RGB565 = 4, Default = 7 };

/// A texture cameras, command buffers and blits draw into. Its colour starts transparent
/// black and its depth buffer (depth 16 or 24) at the far plane.
class RenderTexture : public Texture {
public:
    /// depth: 0 for no depth buffer, else 16 or 24 bits (stored as floats either way).
    RenderTexture(int width, int height, int depth = 0,
                  RenderTextureFormat format = RenderTextureFormat::Default);

    /// A texture of that size and kind from the client's pool of temporary textures: one
    /// released earlier when there is one, else a new one. Its content is undefined.
    static std::shared_ptr<RenderTexture> GetTemporary(
        int width, int height, int depth = 0,
        RenderTextureFormat format = RenderTextureFormat::Default);
    /// Gives a temporary texture back to the pool; nothing for others or none.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    /// Temporary textures out of the pool now, and waiting in it.
    static int temporaryInUseCount();
    static int temporaryFreeCount();

    int depth() const { return m_depth; }
    RenderTextureFormat format() const { return m_format; }
    bool isTemporary() const { return m_temporary; }

    std::vector<uint8_t>& EditableTexels() { return m_texels; }
    /// One value per texel, 0 at the near plane and 1 at the far one; empty without depth.
    std::vector<float>& depthBuffer() { return m_depthBuffer; }
    const std::vector<float>& depthBuffer() const { return m_depthBuffer; }

private:
    int m_depth;
    RenderTextureFormat m_format;
    bool m_temporary = false;
    std::vector<float> m_depthBuffer;
};

}  // namespace engine
