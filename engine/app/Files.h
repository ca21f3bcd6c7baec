#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

/// The whole file; std::nullopt (with the reason in *error) when it cannot be read.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path,
                                                  std::string* error = nullptr);
std::optional<std::string> ReadFileText(const std::string& path, std::string* error = nullptr);

/// Writes to a temporary file beside the target and renames it into place, so the file
/// under its real name is always either the old one or the whole new one. Creates the
/// folder when missing. false (with the reason in *error) on any failure; the temporary
/// file does not stay behind.
bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes,
                     std::string* error = nullptr);
bool WriteFileAtomic(const std::string& path, const std::string& text,
                     std::string* error = nullptr);

}  // namespace engine
