#pragma once

/// Registers the render extras' components with the component registry, so that templates
/// can name them. Harmless twice.
void RegisterRenderTypes();
