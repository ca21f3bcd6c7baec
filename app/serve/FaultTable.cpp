/*
 * Keeps fault rules in the order they were added and hands out the first that matches a request
 * path; one mutex covers each operation, so rules can change while requests are being answered.
 */
#include "app/serve/FaultTable.h"

#include <algorithm>

namespace {

bool Matches(PathMatch match, std::string_view pattern, std::string_view path) {
    switch (match) {
        case PathMatch::Exact:
            return path == pattern;
        case PathMatch::Prefix:
            return path.starts_with(pattern);
        case PathMatch::Suffix:
            return path.ends_with(pattern);
    }
    return false;
}

}  // namespace

int FaultTable::Add(PathMatch match, std::string pattern, ResourceFault fault) {
    std::lock_guard lock(m_mutex);
    const int id = m_nextId++;
    m_rules.push_back({id, match, std::move(pattern), std::move(fault)});
    return id;
}

bool FaultTable::Remove(int id) {
    std::lock_guard lock(m_mutex);
    return std::erase_if(m_rules, [id](const Rule& rule) { return rule.id == id; }) > 0;
}

void FaultTable::Clear() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::optional<ResourceFault> FaultTable::Take(std::string_view path) {
    std::lock_guard lock(m_mutex);
    const auto rule = std::find_if(m_rules.begin(), m_rules.end(), [path](const Rule& r) {
        return Matches(r.match, r.pattern, path);
    });
    if (rule == m_rules.end()) {
        return std::nullopt;
    }
    // A copy, because erasing a one-shot rule destroys the stored one. Finding and erasing under
    // the same lock keeps two simultaneous requests from both getting it.
    ResourceFault fault = rule->fault;
    if (fault.once) {
        m_rules.erase(rule);
    }
    return fault;
}
