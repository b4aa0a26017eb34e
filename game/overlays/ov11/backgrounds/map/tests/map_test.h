// The fixture of overlay 11's map layers: GameTest with overlay 11 loaded (its
// signature words planted), recording doubles for the heap and a poisoned layer
// record in guest memory.
#pragma once

#include "game/overlays/ov11/backgrounds/map/map_records.h"
#include "game/overlays/ov11/tests/call_checks.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace maptest {
using namespace ov11map;
using ov11test::At16, ov11test::At32, ov11test::At8, ov11test::ChangedBytes, ov11test::MemoryDiff, ov11test::ZerosAt;

class MapTest : public ov11test::WithCallChecks<fentest::GameTest> {
protected:
    static constexpr u32 kLayer = 0x02100000;

    void SetUp() override {
        GameTest::SetUp();
        PoisonTestAreas();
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
    void Ov11Double(u32 address, fentest::DoubleAction action = {}) {
        RecompNative native = fentest::callLog.Recorder(address, std::move(action));
        ASSERT_NE(native, nullptr);
        AddRows({RegistryEntry{address, 0, 11, 0, 0, native}});
        recomp.directCallsViaRegistry = true;
    }

    std::vector<u32> FreedBlocks() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(MemFree_routine.address)) out.push_back(c.r0);
        return out;
    }
    s32 PeekS32(u32 address) { return static_cast<s32>(Peek32(address)); }
};

} // namespace maptest
