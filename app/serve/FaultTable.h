#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/serve/ResourceFault.h"

/// The resource server's fault rules. Any thread may add, remove, clear and take; a request
/// takes the first rule, in the order added, whose pattern matches its path.
class FaultTable {
public:
    /// Returns the rule's id for Remove; never 0. An empty pattern matches every path
    /// (Prefix and Suffix) or none (Exact).
    int Add(PathMatch match, std::string pattern, ResourceFault fault);
    /// false when no rule has this id (already removed, or a one-shot rule already used).
    bool Remove(int id);
    void Clear();
    /// The fault of the first matching rule; a one-shot rule is removed as it is taken.
    std::optional<ResourceFault> Take(std::string_view path);

private:
    struct Rule {
        int id = 0;
        PathMatch match = PathMatch::Exact;
        std::string pattern;
        ResourceFault fault;
    };

    std::mutex m_mutex;
    std::vector<Rule> m_rules;
    int m_nextId = 1;
};
