#pragma once

#include <optional>
#include <string>

#include "engine/render/Snapshot.h"

/// What a client shows a person headless: texts drawn from the font that covers Chinese,
/// and, when asked, snapshots of its screen. Call in the client's runtime, before its first
/// scene. Without the font, texts measure with fixed metrics and a warning says why; with
/// snapshots asked for, a missing font is an error (false, with the reason).
bool SetUpClientDisplay(const std::optional<engine::Snapshot::Settings>& snapshots,
                        std::string* error);
