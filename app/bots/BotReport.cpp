/*
 * Converts client results and worker records to JSON and back, and sums them up in one report.
 * BuildBotReport walks the clients once, adding up counts and pooling seconds by name, then puts
 * each pool through Percentiles. The full client and worker entries are stored beside the summary,
 * so that a merge can read them back and compute a new one. The reading functions must therefore
 * use the same keys as the writing ones.
 */
#include "app/bots/BotReport.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;

json BotResultToJson(const BotClientResult& r) {
    json j = {{"id", r.id},
              {"outcome", r.outcome},
              {"exitCode", r.exitCode},
              {"errorCode", r.errorCode},
              {"stages", r.stages},
              {"counters", r.measures.counters},
              {"timings", r.measures.timings},
              {"cpuSeconds", r.cpuSeconds},
              {"frames", r.frames},
              {"lateFrames", r.lateFrames}};
    // Left out when empty; reading it back then gives an empty list again.
    if (!r.lastLines.empty()) {
        j["lastLines"] = r.lastLines;
    }
    return j;
}

BotClientResult BotResultFromJson(const json& j) {
    BotClientResult r;
    r.id = j.value("id", 0);
    // A missing key falls back to a default, so an entry without an outcome is counted as
    // "unreadable" and not as ok.
    r.outcome = j.value("outcome", std::string("unreadable"));
    r.exitCode = j.value("exitCode", 0);
    r.errorCode = j.value("errorCode", 0);
    r.stages = j.value("stages", std::map<std::string, double>{});
    r.measures.counters = j.value("counters", std::map<std::string, long long>{});
    r.measures.timings = j.value("timings", std::map<std::string, std::vector<double>>{});
    r.cpuSeconds = j.value("cpuSeconds", 0.0);
    r.frames = j.value("frames", 0LL);
    r.lateFrames = j.value("lateFrames", 0LL);
    r.lastLines = j.value("lastLines", std::vector<std::string>{});
    return r;
}

json BotWorkerToJson(const BotWorkerRecord& w) {
    // The share per client is in whole kilobytes: 1000 for 3 clients gives 333, and no clients
    // give 0. It is derived, so BotWorkerFromJson does not read it.
    return {{"index", w.index},
            {"firstClient", w.firstClient},
            {"clients", w.clients},
            {"peakRssKb", w.peakRssKb},
            {"peakRssKbPerClient", w.clients > 0 ? w.peakRssKb / w.clients : 0},
            {"cpuSeconds", w.cpuSeconds},
            {"end", w.end}};
}

BotWorkerRecord BotWorkerFromJson(const json& j) {
    BotWorkerRecord w;
    w.index = j.value("index", 0);
    w.firstClient = j.value("firstClient", 0);
    w.clients = j.value("clients", 0);
    w.peakRssKb = j.value("peakRssKb", 0L);
    w.cpuSeconds = j.value("cpuSeconds", 0.0);
    w.end = j.value("end", std::string());
    return w;
}

// Takes a copy because it sorts. An empty list gives 0 for each figure.
json Percentiles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least p of the values at or below it.
    const auto rank = [&values](double p) {
        if (values.empty()) {
            return 0.0;
        }
        const auto n = static_cast<double>(values.size());
        // With 10 values, p50 gives ceil(5) - 1 = 4, the fifth value, and p95 gives ceil(9.5) - 1
        // = 9, the tenth.
        const auto index = static_cast<size_t>(std::max(0.0, std::ceil(p * n) - 1));
        return values[std::min(index, values.size() - 1)];
    };
    return {{"count", values.size()},
            {"p50", rank(0.50)},
            {"p95", rank(0.95)},
            {"p99", rank(0.99)},
            {"max", values.empty() ? 0.0 : values.back()}};
}

json BuildBotReport(const std::vector<BotClientResult>& clients,
                    const std::vector<BotWorkerRecord>& workers, const json& supervisor) {
    std::map<std::string, int> outcomes;
    // Text keys make this a JSON object; the library would write a map with int keys as an array
    // of pairs.
    std::map<std::string, int> errorCodes;
    std::map<std::string, std::vector<double>> stages;
    std::map<std::string, long long> counters;
    std::map<std::string, std::vector<double>> timings;
    std::vector<double> cpu;
    long long frames = 0;
    long long late = 0;
    // Made an array from the start, so a report with no clients holds [] and not null, which a
    // merge would refuse.
    json each = json::array();
    for (const BotClientResult& c : clients) {
        ++outcomes[c.outcome];
        if (c.errorCode != 0) {
            ++errorCodes[std::to_string(c.errorCode)];
        }
        for (const auto& [name, seconds] : c.stages) {
            // A client that did not reach a stage adds nothing, so the count of a stage is the
            // number of clients that did.
            stages[name].push_back(seconds);
        }
        for (const auto& [name, n] : c.measures.counters) {
            counters[name] += n;
        }
        for (const auto& [name, list] : c.measures.timings) {
            auto& all = timings[name];
            // Each sample counts alone, so a client that recorded more of them weighs more in the
            // percentiles.
            all.insert(all.end(), list.begin(), list.end());
        }
        cpu.push_back(c.cpuSeconds);
        frames += c.frames;
        late += c.lateFrames;
        each.push_back(BotResultToJson(c));
    }
    // lateShare is a fraction: 3 late frames of 600 give 0.005. With no frames it is 0, which
    // avoids dividing by zero.
    json report = {{"clients", clients.size()},
                   {"outcomes", outcomes},
                   {"errorCodes", errorCodes},
                   {"counters", counters},
                   {"stages", json::object()},
                   {"timings", json::object()},
                   {"clientCpuSeconds", Percentiles(cpu)},
                   {"frames",
                    {{"total", frames},
                     {"late", late},
                     {"lateShare", frames > 0 ? static_cast<double>(late) / frames : 0.0}}}};
    for (const auto& [name, list] : stages) {
        report["stages"][name] = Percentiles(list);
    }
    for (const auto& [name, list] : timings) {
        report["timings"][name] = Percentiles(list);
    }
    json workerList = json::array();
    for (const BotWorkerRecord& w : workers) {
        workerList.push_back(BotWorkerToJson(w));
    }
    report["workers"] = workerList;
    report["supervisor"] = supervisor;
    report["each"] = each;
    return report;
}
