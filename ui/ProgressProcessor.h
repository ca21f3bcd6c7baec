#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace engine {
class AsyncOperation;
class WebRequest;
class WWW;
}  // namespace engine

class AssetBundleLoadOperation;

/// Reads a progress value (0 to 1) from whatever a caller hands the loading screen: a fixed
/// number, a web download, an asynchronous operation (a scene load or a web request in
/// flight) or a bundle load operation.
class ProgressProcessor {
public:
    /// Something SetProcessor does not take, known by its text and its type's name.
    struct Other {
        std::string text;
        std::string typeName;
    };
    /// What SetProcessor is given; std::monostate (or a null pointer) is none.
    using Processor =
        std::variant<std::monostate, float, double, int32_t, uint32_t, int64_t, uint64_t,
                     std::shared_ptr<engine::WWW>, std::shared_ptr<engine::AsyncOperation>,
                     std::shared_ptr<engine::WebRequest>, std::shared_ptr<AssetBundleLoadOperation>,
                     Other>;
    /// A text, which SetProcessor refuses as it refuses anything else it does not read.
    static Processor FromText(std::string text) { return Other{std::move(text), "String"}; }

    /// Clears everything, then keeps the processor; anything it cannot read (none
    /// included) leaves it cleared and logs the warning "Unknown processor: {0}({1})".
    void SetProcessor(const Processor& processor);
    void Clear();
    /// The web download's, else the asynchronous operation's, else the load operation's,
    /// else the fixed value.
    float progress() const;

private:
    float m_floatProcessor = 0.0f;
    std::shared_ptr<engine::WWW> m_wwwProcessor;
    /// An engine asynchronous operation: scene loads and web requests in flight.
    std::variant<std::monostate, std::shared_ptr<engine::AsyncOperation>,
                 std::shared_ptr<engine::WebRequest>>
        m_asyncOpProcessor;
    std::shared_ptr<AssetBundleLoadOperation> m_assetBundleProcessor;
};
