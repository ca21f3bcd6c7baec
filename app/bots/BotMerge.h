#pragma once

#include <string>
#include <vector>

/// Merges the reports of the shards of one run into one report, as if one machine had run
/// every client: written to outFile, or standard output when it is empty. A file that is not
/// a report, or a client id in two of them, stops the merge (exit code 2).
int MergeBotReports(const std::vector<std::string>& files, const std::string& outFile);
