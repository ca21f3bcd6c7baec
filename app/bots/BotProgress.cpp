/*
 * Keeps running tallies of the clients and formats them as text. Started, Stage and Ended move a
 * client forward and feed the tallies; Line counts clients by phase, and View adds outcomes, error
 * codes and slow milestones below it. A milestone is timed from the same client's previous event,
 * so the times passed in must come from one clock.
 */
#include "app/bots/BotProgress.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/bots/BotReport.h"

namespace {

constexpr size_t kSlowest = 3;

// A stage not named here counts as Starting. Stage takes the larger of old and new phase, so this
// cannot move a client back.
BotProgress::Phase PhaseOfStage(const std::string& stage) {
    if (stage == "script_start") {
        return BotProgress::Phase::InGame;
    }
    if (stage == "downloads" || stage == "bundle_loading") {
        return BotProgress::Phase::Updating;
    }
    return BotProgress::Phase::Starting;
}

}  // namespace

BotProgress::BotProgress(int clients) : m_clients(static_cast<size_t>(std::max(0, clients))) {}

void BotProgress::Started(int index, double now) {
    // at() throws for an index outside the run.
    Client& c = m_clients.at(static_cast<size_t>(index));
    c.phase = std::max(c.phase, Phase::Starting);
    c.last = now;
}

void BotProgress::Stage(int index, const std::string& stage, double now) {
    Client& c = m_clients.at(static_cast<size_t>(index));
    c.phase = std::max(c.phase, PhaseOfStage(stage));
    // Started at 2.0 s, with downloads at 5.0 s and script_start at 9.0 s, a client records 3.0
    // and then 4.0.
    m_stageSeconds[stage].push_back(now - c.last);
    c.last = now;
}

void BotProgress::Ended(int index, const BotClientResult& result) {
    m_clients.at(static_cast<size_t>(index)).phase = Phase::Ended;
    // Call this once per client: Line subtracts the ok outcomes from the clients in the Ended
    // phase.
    ++m_outcomes[result.outcome];
    if (result.errorCode != 0) {
        ++m_errorCodes[result.errorCode];
    }
}

std::string BotProgress::Line(double elapsed) const {
    // One slot for each Phase value, in the order of the enum.
    std::array<int, 5> phases{};
    for (const Client& c : m_clients) {
        ++phases[static_cast<size_t>(c.phase)];
    }
    const auto ok = m_outcomes.find("ok");
    const int okCount = ok != m_outcomes.end() ? ok->second : 0;
    return fmt::format(
        "bots: {:.0f} s: waiting {}, starting {}, updating {}, in game {}, ended {} (ok {}, not "
        "ok {})",
        elapsed, phases[0], phases[1], phases[2], phases[3], phases[4], okCount,
        phases[4] - okCount);
}

std::vector<std::string> BotProgress::View(double elapsed) const {
    std::vector<std::string> lines{Line(elapsed)};
    std::string ends = "  ended:";
    for (const auto& [outcome, n] : m_outcomes) {
        ends += fmt::format(" {} {}", outcome, n);
    }
    lines.push_back(m_outcomes.empty() ? "  ended: none yet" : ends);
    std::string codes = "  start-up errors:";
    for (const auto& [code, n] : m_errorCodes) {
        codes += fmt::format(" {} ×{}", code, n);
    }
    lines.push_back(m_errorCodes.empty() ? "  start-up errors: none" : codes);
    std::vector<std::pair<double, std::string>> slow;
    for (const auto& [stage, seconds] : m_stageSeconds) {
        slow.emplace_back(Percentiles(seconds)["p95"].get<double>(), stage);
    }
    // Sorting through reverse iterators puts the largest p95 first.
    std::sort(slow.rbegin(), slow.rend());
    std::string slowest = "  slowest milestones (p95 after the one before):";
    for (size_t i = 0; i < std::min(kSlowest, slow.size()); ++i) {
        slowest += fmt::format(" {} {:.2f} s", slow[i].second, slow[i].first);
    }
    lines.push_back(slowest);
    return lines;
}
