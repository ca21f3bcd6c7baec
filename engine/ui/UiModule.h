#pragma once

namespace engine {

/// The UI toolkit's start-up: registers every UI component type, so templates can name
/// them. The runtime calls it when it starts; the registry is the process's, so only the
/// first call registers. The UI's and input's state is each runtime's own: nothing to clear.
class UiModule {
public:
    UiModule() = delete;
    static void Install();

private:
    static void RegisterTypes();
};

}  // namespace engine
