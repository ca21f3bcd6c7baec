#pragma once

namespace engine {

/// The UI toolkit's start-up: registers every UI component type (so templates can name
/// them) and clears the UI and input state left by an earlier runtime. The runtime calls
/// it when it starts.
class UiModule {
public:
    UiModule() = delete;
    static void Install();
};

}  // namespace engine
