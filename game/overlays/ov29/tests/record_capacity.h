// The usable-record count of the game records as the real GameRecCapacity
// finds it: game variable 0x49, read behind its pool word, names row 0 of the
// count table, whose word the test sets. The variable's read stands behind a
// word no routine here names (the ROM's), so it answers as planted; it is not
// recorded, so that call orders show only the tested routine's callees.
#pragma once

#include "game/tests/fixture/grid_mode_state.h"

namespace ov29capacity {
using fen::u32;

// Variable 0x49 is set: its row 0.
inline void VariableRow0() {
    recomp.regs[0] = 0;
    fen::ReturnToLr();
}

template <class Self>
class WithRecordCapacity {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kCapacityVarGet = 0x022D3000, kCapacityRows = 0x022D3010;

    void UseRecordCapacity(u32 n = 50) {
        self().Plant32(0x0204C948, kCapacityVarGet);
        self().Double(kCapacityVarGet, &VariableRow0);
        self().Plant32(0x020517F0, kCapacityRows);
        Capacity(n);
    }
    void Capacity(u32 n) { self().Plant32(kCapacityRows, n); }
};

} // namespace ov29capacity
