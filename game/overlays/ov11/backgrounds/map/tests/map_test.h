// The fixture of overlay 11's map layers: GameTest with overlay 11 loaded (its
// signature words planted), recording doubles for the heap and a poisoned layer
// record in guest memory.
#pragma once

#include "game/overlays/ov11/backgrounds/map/map_records.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace maptest {
using namespace ov11map;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::Convention, fentest::MemoryWatch,
    fentest::ZerosAt;

class MapTest : public fentest::GameTest {
protected:
    static constexpr u32 kLayer = 0x02100000;

    void SetUp() override {
        GameTest::SetUp();
        LoadOverlay(11);
        Spy(MemFree_routine.address);
        Poison(kLayer, 0x300);
    }

    // Plants an overlay's signature words, as if it were loaded.
    void LoadOverlay(int overlay) {
        const OverlaySignatureRow& row = kOverlaySignatures[overlay];
        for (int i = 0; i < row.count; i++)
            Plant32(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
    }

    // A recording double in place of an overlay-11 routine.
    void Ov11Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(11, address, std::move(action)); }

    // Puts the console's poison back over [address, address + n).
    void Poison(u32 address, u32 n) {
        for (u32 i = 0; i < n; i++) nds->ARM9Write8(address + i, fentest::PoisonByte(address + i));
    }

    // Every block freed since the calls were last forgotten, in order: (block).
    static void ExpectFreed(const std::vector<u32>& blocks) {
        std::vector<fentest::ArgList> rows;
        for (u32 block : blocks) rows.push_back({block});
        ExpectCallsTo(MemFree_routine, rows);
    }
    s32 PeekS32(u32 address) { return static_cast<s32>(Peek32(address)); }
};

} // namespace maptest
