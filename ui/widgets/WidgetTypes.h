#pragma once

/// Adds the widget components (sounds, labels, images and mesh effects, interaction
/// widgets, tweens and their triggers) to the component registry, so templates name them.
void RegisterWidgetTypes();
