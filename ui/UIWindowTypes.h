#pragma once

/// Registers the host's window components with the component registry, so that window
/// templates can name them. Harmless twice.
void RegisterUIWindowTypes();
