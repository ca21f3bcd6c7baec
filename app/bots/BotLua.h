#pragma once

#include <map>
#include <string>
#include <vector>

struct lua_State;

/// What one bot client's script measured: counters and named timings.
struct BotMeasures {
    std::map<std::string, long long> counters;
    /// Seconds of each completed pair (Bot.Begin / Bot.End) or Bot.Time, by name.
    std::map<std::string, std::vector<double>> timings;
};

/// One bot client's own record, in its runtime's state store: who it is, the script it runs
/// and what that script reported.
struct BotState {
    int id = 0;
    int total = 0;
    std::string scriptFile;
    /// Seconds the script is asked to stay in game once its work is done (Bot.hold).
    double holdSeconds = 0.0;
    BotMeasures measures;
    /// Bot.Begin's start times, by name (steady clock seconds).
    std::map<std::string, double> open;

    /// The current client's record.
    static BotState& Current();
};

/// The script-visible "Bot" table: Bot.id, Bot.total, Bot.hold, Bot.Load(), Bot.Count(name[, n]),
/// Bot.Begin(name), Bot.End(name), Bot.Time(name, seconds).
void BindBot(lua_State* L);
