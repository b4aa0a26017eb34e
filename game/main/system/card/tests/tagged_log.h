#pragma once
// The card tests' doubles note each call in a log as a tag and what they saw; the call log holds the
// same calls with their arguments. Each double's calls are compared whole against the log's rows of
// its tag, as many arguments as the callee takes (a double that notes more notes state).
#include <initializer_list>
#include <vector>

#include "game/tests/fixture/call_log.h"

namespace fentest {
struct TaggedDouble {
    char tag;
    u32 routine;
    size_t args;
};

inline void ExpectTaggedCalls(const std::vector<std::vector<u32>>& log, std::initializer_list<TaggedDouble> doubles,
                              size_t from) {
    for (const TaggedDouble& d : doubles) {
        std::vector<ArgList> rows;
        for (const auto& e : log) {
            if (e.empty() || e[0] != static_cast<u32>(d.tag)) continue;
            if (e.size() < 1 + d.args) {
                ADD_FAILURE() << "a '" << d.tag << "' row holds " << e.size() - 1 << " of its " << d.args
                              << " arguments";
                continue;
            }
            rows.push_back(ArgList(e.begin() + 1, e.begin() + 1 + d.args));
        }
        ExpectCallsTo(d.routine & ~1u, rows, from);
    }
}
} // namespace fentest
