#pragma once

namespace engine {

/// The render layer's part of starting a runtime: its component types by name.
class RenderModule {
public:
    static void Install();
};

}  // namespace engine
