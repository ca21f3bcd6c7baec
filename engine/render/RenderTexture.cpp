/*
 * Builds textures that can be drawn into and lends out temporary ones from a pool. The pool lives
 * in the current StateStore, so temporaries are shared only within one store. GetTemporary moves a
 * matching texture from the free list to the in-use list or makes a new one, and ReleaseTemporary
 * moves it back.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/StateStore.h"
#include "engine/log/Log.h"

namespace engine {
namespace {

// Larger textures are refused: a script's size could otherwise ask for gigabytes.
constexpr int kMaxSide = 8192;

// The client's temporary textures: those handed out and those waiting to be reused.
struct RenderTexturePool {
    std::vector<std::shared_ptr<RenderTexture>> inUse;
    std::vector<std::shared_ptr<RenderTexture>> free;
};

RenderTexturePool& Pool() {
    return StateStore::Current().Get<RenderTexturePool>();
}

size_t TexelCount(int width, int height) {
    return static_cast<size_t>(std::clamp(width, 0, kMaxSide)) *
           static_cast<size_t>(std::clamp(height, 0, kMaxSide));
}

}  // namespace

// Sides are clamped to 0..8192, so a request for 10000 by -5 becomes 8192 by 0 and has no texels.
// A depth of 1 to 16 becomes 16, a larger one 24, and 0 or less means no depth buffer.
RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture(fmt::format("RenderTexture {}x{}", width, height), AssetType::Texture,
              std::clamp(width, 0, kMaxSide), std::clamp(height, 0, kMaxSide),
              std::vector<uint8_t>(TexelCount(width, height) * 4, 0)),
      m_depth(depth > 0 ? (depth <= 16 ? 16 : 24) : 0),
      m_format(format) {
    if (width > kMaxSide || height > kMaxSide) {
        Log::Warning("RenderTexture: {}x{} is larger than {} on a side; clamped", width, height,
                     kMaxSide);
    }
    if (m_depth > 0) {
        m_depthBuffer.assign(TexelCount(width, height), 1.0f);
    }
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth,
                                                           RenderTextureFormat format) {
    RenderTexturePool& pool = Pool();
    const int wantDepth = depth > 0 ? (depth <= 16 ? 16 : 24) : 0;
    // Compares with the clamped size and the rounded depth, because that is what the constructor
    // stores: a raw width of 10000 would never match the pooled texture that is 8192 wide.
    const auto match = std::find_if(pool.free.begin(), pool.free.end(), [&](const auto& rt) {
        return rt->width() == std::clamp(width, 0, kMaxSide) &&
               rt->height() == std::clamp(height, 0, kMaxSide) && rt->depth() == wantDepth &&
               rt->format() == format;
    });
    std::shared_ptr<RenderTexture> texture;
    if (match != pool.free.end()) {
        texture = *match;
        pool.free.erase(match);
    } else {
        texture = std::make_shared<RenderTexture>(width, height, depth, format);
        texture->m_temporary = true;
    }
    pool.inUse.push_back(texture);
    return texture;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    if (texture == nullptr) {
        return;
    }
    RenderTexturePool& pool = Pool();
    // A texture that is not in use, such as one released already, is left alone, so it cannot
    // enter the free list twice.
    const auto it = std::find(pool.inUse.begin(), pool.inUse.end(), texture);
    if (it == pool.inUse.end()) {
        return;
    }
    pool.inUse.erase(it);
    pool.free.push_back(texture);
}

int RenderTexture::temporaryInUseCount() {
    return static_cast<int>(Pool().inUse.size());
}

int RenderTexture::temporaryFreeCount() {
    return static_cast<int>(Pool().free.size());
}

}  // namespace engine
