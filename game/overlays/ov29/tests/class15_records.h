// The player's class-15 records behind the real search of the main program
// (GameRecsFindKind15Copy and the definition readers under it): the game
// state's current record array, the definition table with its high table,
// the copy search's group table, and the usable-record count taken from game
// variable 0x49 (the variable read behind its pool word answers the count's
// row, the row table gives the count).
#pragma once

#include "game/tests/fixture/grid_mode_state.h"

namespace class15_records {
using fen::u32;

template <class Self>
class WithClass15 {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kGsCell = 0x022C0000, kGsState = 0x022C0010, kGsRecords = 0x022C1000;
    static constexpr u32 kDefBlock = 0x022C2000, kDefTable = 0x022C2100, kHighTable = 0x022D0000;
    static constexpr u32 kHighTableCell = 0x022C2010, kGroupTable = 0x022D1000, kVarGet = 0x022D2000,
                         kCapacityRows = 0x022D2100;
    static constexpr u32 kDefCount = 0x600, kHighFirst = 444;

    void UseClass15() {
        self().Plant32(0x0200D30C, kGsCell);
        self().Plant32(kGsCell, kGsState);
        self().Plant32(kGsState + 900, kGsRecords);
        self().Fill(kGsRecords, 6 * 50, 0);
        for (u32 pool : {0x0200E7E4u, 0x0200E824u}) self().Plant32(pool, kDefBlock);
        self().Plant32(kDefBlock + 4, kDefTable);
        self().Plant32(0x0200E860, kDefCount);
        self().Plant32(0x0200E7BC, kDefCount);
        self().Fill(kDefTable, kDefCount * 16, 0);
        for (u32 pool : {0x0200E778u, 0x0200E804u}) self().Plant32(pool, kHighTableCell);
        self().Plant32(kHighTableCell, kHighTable);
        self().Fill(kHighTable, (kDefCount - kHighFirst) * 4, 0);
        self().Plant32(0x0201121C, kGroupTable);
        self().Fill(kGroupTable, (kDefCount - kHighFirst) * 2, 0xFF);
        // Game variable 0x49 names row 0 of the count table.
        self().Plant32(0x0204C948, kVarGet);
        self().Returns(kVarGet, 0);
        self().Plant32(0x020517F0, kCapacityRows);
        Capacity(50);
    }
    void Capacity(u32 n) { self().Plant32(kCapacityRows, n); }
    // Id `id` (444 or more) of class 15 in group `group`, fitting any kind
    // whose kind bytes hold `kindByte`.
    void Class15Id(u32 id, u32 group, u32 kindByte) {
        self().Put8(kDefTable + 16 * id + 4, 15);
        self().Put8(kDefTable + 16 * id + 14, 1);
        self().Put8(kHighTable + 4 * (id - kHighFirst), 1);
        self().Put16(kHighTable + 4 * (id - kHighFirst) + 2, kindByte);
        self().Put8(kGroupTable + 2 * (id - kHighFirst), group);
    }
    // Record i of the current array.
    void Record(u32 i, u32 flags, u32 holder, u32 value, u32 id) {
        const u32 at = kGsRecords + 6 * i;
        self().Put8(at, flags);
        self().Put8(at + 1, holder);
        self().Put16(at + 2, value);
        self().Put16(at + 4, id);
    }
};

} // namespace class15_records
