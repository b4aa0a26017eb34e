// The calls the grid mode's two message routines took, with the entities each
// call names: LogMessageIfSeen (entity, id) and LogMessageIfSeen2 (user,
// entity, id), from the recording doubles' call log; both routines are
// recorded through.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/declarations/ov29.h"
#include "game/tests/fixture/call_log.h"

namespace ov29log {
using fen::u32;

// Message pool words planted as their own low halfword (the id) under this
// high halfword: the text lookup keeps 16 bits, so only the log call's
// argument shows a halfword read of the pool word.
constexpr u32 kIdHigh = 0x00010000;

// Whether `text` is the id held by one of the pool words.
template <size_t N>
bool InPools(const u32 (&pools)[N], u32 text) {
    for (u32 p : pools)
        if ((p & 0xFFFF) == text) return true;
    return false;
}

// The ids logged through the two in call order, every call's entities
// checked: `single` for LogMessageIfSeen, (`user`, `entity`) for the other.
inline std::vector<u32> LoggedIds(u32 single, u32 user, u32 entity) {
    const u32 one = LogMessageIfSeen_routine.address, two = LogMessageIfSeen2_routine.address;
    const auto ones = fentest::callLog.To(one), twos = fentest::callLog.To(two);
    size_t i1 = 0, i2 = 0;
    std::vector<u32> seen;
    for (u32 a : fentest::callLog.Order()) {
        if (a == one && i1 < ones.size()) {
            EXPECT_EQ(ones[i1].r0, single) << "LogMessageIfSeen's entity";
            seen.push_back(ones[i1++].r1);
        } else if (a == two && i2 < twos.size()) {
            EXPECT_EQ(twos[i2].r0, user) << "LogMessageIfSeen2's user";
            EXPECT_EQ(twos[i2].r1, entity) << "LogMessageIfSeen2's entity";
            seen.push_back(twos[i2++].r2);
        }
    }
    return seen;
}

// Exactly `ids` went through the two, in order, about `entity` (and `user`).
inline void ExpectLogCalls(const std::vector<u32>& ids, u32 user, u32 entity) {
    EXPECT_EQ(LoggedIds(entity, user, entity), ids) << "the ids logged through the two";
}

// The ids that went through the two sit in the order of `ids`, the texts
// logged, of which other routines log the rest.
inline void ExpectLogCallsAmong(const std::vector<u32>& ids, u32 single, u32 user, u32 entity) {
    const std::vector<u32> seen = LoggedIds(single, user, entity);
    size_t at = 0;
    for (u32 id : ids)
        if (at < seen.size() && seen[at] == id) at++;
    EXPECT_EQ(at, seen.size()) << "an id logged through the two that is not in its place among the texts";
}

// Every id went through LogMessageIfSeen2 for (`user`, `entity`), in order.
inline void ExpectLog2Calls(const std::vector<u32>& ids, u32 user, u32 entity) {
    std::vector<fentest::ArgList> rows;
    for (u32 id : ids) rows.push_back({user, entity, id});
    fentest::ExpectCallsTo(LogMessageIfSeen2_routine.address, rows);
}

} // namespace ov29log
