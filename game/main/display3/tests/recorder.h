// Recording test doubles for the callees of the sprite layer and the text
// module: each logs its registers and first stack words and returns a planted
// result.
#pragma once

#include <map>
#include <vector>

#include "game/tests/fixture/game_test.h"

namespace display3test {

using fen::u32;

struct Call {
    u32 address;
    u32 r0, r1, r2, r3;
    u32 stack[3];
};

inline std::vector<Call> gCalls;
// r0 a double returns, by its address; absent means r0 is left as it came.
inline std::map<u32, u32> gResults;
// Runs after a double has logged its call, for doubles that must act.
inline std::map<u32, void (*)()> gActions;

template <u32 Address>
void Recorder() {
    u32* r = recomp.regs;
    Call c{Address, r[0], r[1], r[2], r[3], {}};
    for (u32 i = 0; i < 3; i++) c.stack[i] = RecompRead32(r[fen::SP] + 4 * i);
    gCalls.push_back(c);
    if (auto it = gActions.find(Address); it != gActions.end()) it->second();
    if (auto it = gResults.find(Address); it != gResults.end()) r[0] = it->second;
    recomp.nextPc = r[fen::LR];
}

// The calls logged to one address, in order.
inline std::vector<Call> CallsTo(u32 address) {
    std::vector<Call> out;
    for (const Call& c : gCalls)
        if (c.address == address) out.push_back(c);
    return out;
}
// The addresses called, in order.
inline std::vector<u32> CallOrder() {
    std::vector<u32> out;
    for (const Call& c : gCalls) out.push_back(c.address);
    return out;
}

class RecordingTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gCalls.clear();
        gResults.clear();
        gActions.clear();
    }
    template <u32 Address>
    void Record() {
        Double(Address, Recorder<Address>);
    }
};

} // namespace display3test
