#pragma once

/// Registers the world's components with the component registry, so that scenes and
/// templates (the first scene's InputManager, the services' built-in templates) can name
/// them. Harmless twice.
void RegisterWorldTypes();
