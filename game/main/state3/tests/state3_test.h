// Fixture of the state3 tests: the GameState object and DefRec16 table of the
// state tests (so the real record, store and pair routines run), recording
// fakes by ARM address, a bump allocator behind MemAlloc, the division hook and
// the bit-stream routines written from their description.
#pragma once

#include "game/main/state/tests/state_fixture.h"
#include "game/main/state/tests/save_fakes.h"
#include "game/main/state3/state3.h"

namespace state3test {

using namespace statetest;
using state2test::BitPacker;
using state2test::CallRecord;
using namespace state3;

class State3Test : public state2test::SaveFakes<StateTest> {
protected:
    s32 PeekS16(u32 a) { return static_cast<s16>(Peek16(a)); }
};

} // namespace state3test
