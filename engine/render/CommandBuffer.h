/*
 * Records drawing work as plain data to be run later; nothing here draws. Each recording method
 * appends one struct to a single vector of variants, so call order is kept, and commands() exposes
 * that list to whoever runs it. Textures, meshes and materials are held by shared_ptr and so live
 * at least as long as their command, whereas temporary textures are only named by id.
 */
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Texture.h"

namespace engine {

class Material;
class Mesh;
class Renderer;
class Texture;

/// Points of a camera's drawing where its command buffers run.
enum class CameraEvent {
    // The values rise with gaps, so a std::map keyed by event, as in Camera, stays sorted by these
    // numbers.
    BeforeDepthTexture = 0,
    AfterDepthTexture = 1,
    BeforeForwardOpaque = 4,
    AfterForwardOpaque = 5,
    BeforeSkybox = 8,
    AfterSkybox = 9,
    BeforeForwardAlpha = 10,
    AfterForwardAlpha = 11,
    BeforeImageEffects = 12,
    AfterImageEffects = 13,
    AfterEverything = 14,
};

/// Textures a command can name without holding them.
enum class BuiltinRenderTextureType { None = 0, CurrentActive = 1, CameraTarget = 2 };

/// Where a command reads or draws: a built-in target, a temporary texture by property id
/// (GetTemporaryRT), or a texture.
struct RenderTargetIdentifier {
    // Each constructor sets one of these three fields and leaves the others at their defaults, so
    // a reader must check which one is set. An id of 0 looks the same as a default identifier.
    BuiltinRenderTextureType builtin = BuiltinRenderTextureType::None;
    int nameID = 0;
    std::shared_ptr<Texture> texture;

    RenderTargetIdentifier() = default;
    // These constructors are implicit so that calls such as Blit can take a built-in type or an id
    // directly.
    RenderTargetIdentifier(BuiltinRenderTextureType type) : builtin(type) {}       // NOLINT
    RenderTargetIdentifier(int id) : nameID(id) {}                                 // NOLINT
    // A shared_ptr to a derived texture class must be wrapped in RenderTargetIdentifier by the
    // caller, since C++ allows only one user-defined conversion in an implicit chain.
    RenderTargetIdentifier(std::shared_ptr<Texture> t) : texture(std::move(t)) {}  // NOLINT
};

/// Work recorded to run later, at a camera event or when executed: each call appends one
/// command, in order; Clear empties the list.
class CommandBuffer {
public:
    struct GetTemporaryRTCommand {
        int nameID;
        int width;   ///< -1: the camera's pixel width
        int height;  ///< -1: the camera's pixel height
        int depthBuffer;
        FilterMode filter;
    };
    struct ReleaseTemporaryRTCommand {
        int nameID;
    };
    struct BlitCommand {
        RenderTargetIdentifier source;
        RenderTargetIdentifier dest;
        std::shared_ptr<Material> material;  ///< none: a plain copy
        int pass;                            ///< -1: every pass
    };
    struct SetRenderTargetCommand {
        RenderTargetIdentifier target;
    };
    struct ClearRenderTargetCommand {
        bool clearDepth;
        bool clearColor;
        // Recorded even when clearColor is false.
        glm::vec4 color;
    };
    struct SetGlobalTextureCommand {
        int nameID;
        // Stored as an identifier, so a built-in target or temporary id is still unresolved at
        // this point.
        RenderTargetIdentifier texture;
    };
    struct SetGlobalFloatCommand {
        int nameID;
        float value;
    };
    struct SetGlobalVectorCommand {
        int nameID;
        glm::vec4 value;
    };
    struct SetGlobalMatrixCommand {
        int nameID;
        glm::mat4 value;
    };
    struct DrawMeshCommand {
        // Mesh and material are shared, not copied, so changes made to them after recording can
        // show when the command runs. The matrix is a copy.
        std::shared_ptr<Mesh> mesh;
        glm::mat4 matrix;
        std::shared_ptr<Material> material;
        int subMesh;
        int pass;
    };
    using Command = std::variant<GetTemporaryRTCommand, ReleaseTemporaryRTCommand, BlitCommand,
                                 SetRenderTargetCommand, ClearRenderTargetCommand,
                                 SetGlobalTextureCommand, SetGlobalFloatCommand,
                                 SetGlobalVectorCommand, SetGlobalMatrixCommand, DrawMeshCommand>;

    explicit CommandBuffer(std::string name = {}) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // A view of the live list: recording or clearing while iterating over it invalidates the
    // iterators.
    const std::vector<Command>& commands() const { return m_commands; }
    // Taking a temporary texture, blitting into it and releasing it counts as 3.
    int sizeInCommands() const { return static_cast<int>(m_commands.size()); }
    // Also drops the commands' hold on their textures, meshes and materials; the name stays.
    void Clear() { m_commands.clear(); }

    void GetTemporaryRT(int nameID, int width, int height, int depthBuffer = 0,
                        FilterMode filter = FilterMode::Point) {
        // The braces fill the struct by position, so the arguments must follow its field order;
        // two swapped ints would still compile. A size of -1 is stored as it is, not turned into
        // pixels here.
        m_commands.emplace_back(GetTemporaryRTCommand{nameID, width, height, depthBuffer, filter});
    }
    void ReleaseTemporaryRT(int nameID) {
        m_commands.emplace_back(ReleaseTemporaryRTCommand{nameID});
    }
    void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest,
              std::shared_ptr<Material> material = nullptr, int pass = -1) {
        m_commands.emplace_back(
            BlitCommand{std::move(source), std::move(dest), std::move(material), pass});
    }
    void SetRenderTarget(RenderTargetIdentifier target) {
        m_commands.emplace_back(SetRenderTargetCommand{std::move(target)});
    }
    void ClearRenderTarget(bool clearDepth, bool clearColor, const glm::vec4& color) {
        m_commands.emplace_back(ClearRenderTargetCommand{clearDepth, clearColor, color});
    }
    void SetGlobalTexture(int nameID, RenderTargetIdentifier texture) {
        m_commands.emplace_back(SetGlobalTextureCommand{nameID, std::move(texture)});
    }
    void SetGlobalFloat(int nameID, float value) {
        m_commands.emplace_back(SetGlobalFloatCommand{nameID, value});
    }
    void SetGlobalVector(int nameID, const glm::vec4& value) {
        m_commands.emplace_back(SetGlobalVectorCommand{nameID, value});
    }
    void SetGlobalMatrix(int nameID, const glm::mat4& value) {
        m_commands.emplace_back(SetGlobalMatrixCommand{nameID, value});
    }
    void DrawMesh(std::shared_ptr<Mesh> mesh, const glm::mat4& matrix,
                  std::shared_ptr<Material> material, int subMesh = 0, int pass = -1) {
        m_commands.emplace_back(
            DrawMeshCommand{std::move(mesh), matrix, std::move(material), subMesh, pass});
    }

private:
    std::string m_name;
    std::vector<Command> m_commands;
};

}  // namespace engine
