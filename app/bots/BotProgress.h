#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/bots/BotClient.h"

/// What the supervisor knows of its clients while they run, for the progress lines and the
/// live view: each client's phase, the ends by outcome and error code, and how long each
/// start-up milestone took after the one before.
class BotProgress {
public:
    enum class Phase { Waiting, Starting, Updating, InGame, Ended };

    explicit BotProgress(int clients);

    /// index: the client's place in this run (0 to clients − 1); now: seconds on any clock.
    void Started(int index, double now);
    void Stage(int index, const std::string& stage, double now);
    void Ended(int index, const BotClientResult& result);

    /// The plain progress line.
    std::string Line(double elapsed) const;
    /// The live view: the line, the ends by outcome and by start-up error code, and the
    /// slowest milestones (p95 of the seconds after the milestone before).
    std::vector<std::string> View(double elapsed) const;

private:
    struct Client {
        Phase phase = Phase::Waiting;
        double last = 0.0;
    };
    std::vector<Client> m_clients;
    std::map<std::string, std::vector<double>> m_stageSeconds;
    std::map<std::string, int> m_outcomes;
    std::map<int, int> m_errorCodes;
};
