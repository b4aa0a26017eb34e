// Recording test doubles for the callees of the sprite layer and the text
// module: each logs its registers and first stack words and returns a planted
// result.
#pragma once

#include <map>
#include <vector>

#include "game/tests/fixture/game_test.h"

namespace recordertest {

using fen::u32;

using Call = fentest::Call;

inline std::vector<Call>& gCalls = fentest::callLog.calls;
// r0 a double returns, by its address; absent means r0 is left as it came.
inline std::map<u32, u32> gResults;
// Runs after a double has logged its call, for doubles that must act.
inline std::map<u32, void (*)()> gActions;

class RecordingTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gResults.clear();
        gActions.clear();
    }
    template <u32 Address>
    void Record() {
        Spy(Address, [](u32* r) {
            if (auto it = gActions.find(Address); it != gActions.end()) it->second();
            if (auto it = gResults.find(Address); it != gResults.end()) r[0] = it->second;
        });
    }
};

} // namespace recordertest
