// The calls the routine under test made itself, told from its callees' by
// their SP: the routine makes its calls at one SP, the first logged call's,
// and a callee's calls come at a lower one. For routines that call with no
// stacked arguments (a call with some comes at a lower SP too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game/tests/fixture/call_log.h"

namespace ov29own {
using u32 = std::uint32_t;

// Every call at the first logged call's SP, in order, or those to `addresses`.
inline std::vector<fentest::Call> OwnCalls(std::initializer_list<u32> addresses = {}) {
    std::vector<fentest::Call> out;
    const auto& calls = fentest::callLog.calls;
    for (const auto& c : calls) {
        if (c.sp != calls[0].sp) continue;
        bool wanted = addresses.size() == 0;
        for (u32 a : addresses) wanted = wanted || c.address == a;
        if (wanted) out.push_back(c);
    }
    return out;
}
// Their callees, in order.
inline std::vector<u32> OwnCallees(std::initializer_list<u32> addresses = {}) {
    std::vector<u32> out;
    for (const auto& c : OwnCalls(addresses)) out.push_back(c.address);
    return out;
}

} // namespace ov29own
