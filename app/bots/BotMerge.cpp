/*
 * Reads the clients, workers and supervisor record out of each report and builds one new report
 * from them. Totals and percentiles are worked out again from the single clients, since
 * percentiles of parts cannot be combined. The result is written only after every file has passed,
 * so a bad file leaves no partial report.
 */
#include "app/bots/BotMerge.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include <fmt/format.h>

#include "app/bots/BotReport.h"

using nlohmann::json;

int MergeBotReports(const std::vector<std::string>& files, const std::string& outFile) {
    std::vector<BotClientResult> clients;
    std::vector<BotWorkerRecord> workers;
    json supervisors = json::array();
    std::set<int> ids;
    for (const std::string& file : files) {
        std::ifstream in(file);
        // With exceptions turned off, a file that cannot be opened or parsed gives a discarded
        // value, which fails the object test below.
        const json report = json::parse(in, nullptr, false);
        if (!report.is_object() || !report.contains("each") || !report["each"].is_array()) {
            fmt::print(stderr, "veldor bots merge: {} is not a bots report\n", file);
            return 2;
        }
        for (const json& each : report["each"]) {
            BotClientResult client = BotResultFromJson(each);
            // insert gives false for an id already seen, also when both are in the same file.
            if (!ids.insert(client.id).second) {
                fmt::print(stderr, "veldor bots merge: client {} is in two reports ({})\n",
                           client.id, file);
                return 2;
            }
            clients.push_back(std::move(client));
        }
        for (const json& worker : report.value("workers", json::array())) {
            workers.push_back(BotWorkerFromJson(worker));
        }
        json supervisor = report.value("supervisor", json::object());
        supervisor["report"] = file;
        supervisors.push_back(supervisor);
    }
    // Puts clients in id order, whatever order the files were named in.
    std::sort(clients.begin(), clients.end(),
              [](const BotClientResult& a, const BotClientResult& b) { return a.id < b.id; });
    const std::string text =
        BuildBotReport(clients, workers, {{"merged", supervisors}}).dump(2) + "\n";
    if (outFile.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::ofstream out(outFile);
    out << text;
    if (!out) {
        fmt::print(stderr, "veldor bots merge: cannot write {}\n", outFile);
        return 2;
    }
    return 0;
}
