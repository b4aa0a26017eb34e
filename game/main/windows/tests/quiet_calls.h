// The quiet window steps a window kind calls from frame to frame (clear,
// rewind, furniture, cursor): how often depends on the frames, their arguments
// do not, so a test checks every call against the callee's contract.
#pragma once

#include <gtest/gtest.h>

#include "game/tests/fixture/call_log.h"
#include "runtime/kit.h"

namespace windowstest {

// There was a call to `callee`, and every one had `args`.
inline void ExpectEveryCallTo(const fen::Routine& callee, const fentest::ArgList& args) {
    const auto calls = fentest::callLog.To(callee.address);
    EXPECT_FALSE(calls.empty()) << "no call to 0x" << std::hex << callee.address;
    for (const auto& c : calls)
        for (size_t i = 0; i < args.size(); i++)
            EXPECT_EQ(c.Arg(i), args[i]) << "argument " << i << " of a call to 0x" << std::hex << callee.address;
}

} // namespace windowstest
