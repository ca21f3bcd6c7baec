#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/archive/BundleFile.h"
#include "engine/web/WebJob.h"

namespace engine {

/// Reads a whole file as the worker does for file:// URLs: 200 with the bytes, 404 with
/// "file not found: PATH" when it is missing, code 0 with the reason when it cannot be read.
/// Any thread.
WebOutcome ReadLocalFile(const std::string& path);
/// As above, with the bytes read into a buffer that is not cleared first; the outcome's
/// body stays empty.
WebOutcome ReadLocalFile(const std::string& path, FileBytes& into);

/// The file a URL names, when it is file:// or one of the built-in data folder's forms;
/// std::nullopt for anything the network should fetch.
std::optional<std::string> LocalPathOfUrl(std::string_view url);

/// Reads the file of a job (job.localPath; with its readFile hook when it has one) and
/// appends its events: the head and, for a streaming job, the bytes as one piece when it was
/// read, then its outcome after the finish hook. Any thread.
void ReadLocalJob(WebJob& job, std::vector<WebEvent>& events);

}  // namespace engine
