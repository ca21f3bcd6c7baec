#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bots/BotClient.h"

/// One client's result as the worker sends it and the report keeps it.
nlohmann::json BotResultToJson(const BotClientResult& result);
BotClientResult BotResultFromJson(const nlohmann::json& json);

/// p50, p95, p99, the largest and the count of a list of seconds.
nlohmann::json Percentiles(std::vector<double> values);

/// A worker process as the supervisor saw it end.
struct BotWorkerRecord {
    int index = 0;
    int firstClient = 0;
    int clients = 0;
    long peakRssKb = 0;
    double cpuSeconds = 0.0;
    /// "exit N" or "signal N".
    std::string end;
};

nlohmann::json BotWorkerToJson(const BotWorkerRecord& worker);
BotWorkerRecord BotWorkerFromJson(const nlohmann::json& json);

/// The run's report: counts by outcome and error code, stage times, the scripts' measures,
/// every client's end, the workers' and the supervisor's own use.
nlohmann::json BuildBotReport(const std::vector<BotClientResult>& clients,
                              const std::vector<BotWorkerRecord>& workers,
                              const nlohmann::json& supervisor);
