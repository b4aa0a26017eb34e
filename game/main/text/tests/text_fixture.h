// Fixture for the text module's tests: the game fixture with recording doubles
// that run a test's action (results in the registers, writes to guest memory).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/declarations/main.h"
#include "game/main/text/records.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"

namespace text_test {

using namespace fentest;
using fen::s32;
using fen::u32;

using Seen = fentest::Call;
using Action = DoubleAction;

inline std::vector<Seen>& Log() { return callLog.calls; }

inline constexpr auto& WriteGuestString = PutGuestString;

class TextTest : public GameTest {
protected:
    // A recording double at an address; the action runs after the record.
    void Stub(u32 address, Action action = {}) { Spy(address, std::move(action)); }
    void Stub(const fen::Routine& routine, Action action = {}) { Stub(routine.address, std::move(action)); }
    // A recording double that runs the linked routine: the call is seen with
    // its arguments, the work is the real routine's.
    using GameTest::Through;
    void Through(const fen::Routine& routine, void (*real)()) { Through(routine.address, real); }
    // A zero-terminated string planted at `a`, with its address in the pool word.
    void PlantPooled(u32 pool, u32 a, const std::string& s) {
        Plant32(pool, a);
        PlantString(a, s);
    }
};

} // namespace text_test
