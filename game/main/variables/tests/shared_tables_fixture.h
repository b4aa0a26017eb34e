// The fixture of the small shared services' tests: the state tests' bump
// allocator and division fake, the game's own bit-stream routines, and the
// game variables held on the host behind fakes of the game-variable routines.
#pragma once

#include <map>
#include <utility>

#include "game/main/state/tests/save_fakes.h"
#include "game/main/variables/shared_layout.h"

namespace tablestest {

using namespace fentest;
using state2test::BitPacker;
using Tessarin::s16;
using Tessarin::s32;
using Tessarin::s8;
using Tessarin::u16;
using Tessarin::u8;

class TablesTest : public state2test::SaveFakes<GameTest> {
protected:
    void SetUp() override {
        SaveFakes::SetUp();
        // The game's own bit-stream routines unrecorded: these tests compare the calls to the variables.
        for (const fen::Routine* r : {&BitStreamInit_routine, &BitStreamInitClear_routine,
                                      &BitStreamWriteBits_routine, &BitStreamReadBits_routine, &BitStreamEnd_routine})
            RemoveRow(r->address);
        vars.clear();
        // The game's own variables are record 0; any other record holds nothing the tests planted.
        Fake<GameVarGet_routine.address>([this](u32* r) { return r[0] == 0 ? Var(r[1]) : 0xDEADu; });
        Fake<GameVarGetAt_routine.address>([this](u32* r) { return r[0] == 0 ? Var(r[1], r[2]) : 0xDEADu; });
        Fake<GameVarSet_routine.address>([this](u32* r) { vars[{r[1], 0}] = r[2]; });
        Fake<GameVarSetAt_routine.address>([this](u32* r) { vars[{r[1], r[2]}] = r[3]; });
    }
    u32 Var(u32 id, u32 element = 0) const {
        auto it = vars.find({id, element});
        return it == vars.end() ? 0 : it->second;
    }
    void SetVar(u32 id, u32 value, u32 element = 0) { vars[{id, element}] = value; }
    // A bit stream record over a cleared buffer, planted from the test.
    void OpenStream(u32 stream, u32 buffer, u32 size, bool clear = true) {
        Plant32(stream + 0, buffer), Plant32(stream + 4, buffer + size), Plant32(stream + 8, 0);
        Plant32(stream + 12, 0);
        if (clear) Fill(buffer, size, 0);
    }
    u32 Count(const fen::Routine& routine) const { return callLog.Count(routine.address); }
    s32 S(u32 v) const { return static_cast<s32>(v); }

    // Game variables by (id, element); whole variables are element 0.
    std::map<std::pair<u32, u32>, u32> vars;
};

} // namespace tablestest
