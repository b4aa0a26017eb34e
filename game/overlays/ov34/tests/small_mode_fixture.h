// The small mode's fixture: GameTest with overlay 34 loaded (its signature
// words planted), its state block, start flag, fade records, fade request
// record and menu slots behind the pool words of the routines that read them,
// the display settings and the fade service's start levels behind the main
// program's pool words, the process sequencer's block behind ProcRequest's
// cell, and recording doubles at overlay-34 addresses for the routines of the
// overlay that have no translation.
#pragma once

#include "game/overlays/ov34/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov34test {
using namespace ov34;

class SmallModeTest : public fentest::GameTest {
protected:
    static constexpr u32 kState = 0x02100000, kStartFlag = 0x02100020, kRequest = 0x02100040;
    static constexpr u32 kChannel0 = 0x02100100, kChannel1 = 0x02100140; // fade records, 64 bytes each
    static constexpr u32 kSlotA = 0x02100200, kSlotB = 0x02100208;
    static constexpr u32 kSettings = 0x02100300; // clear mask, then the display-settings words
    static constexpr u32 kStartLevels = 0x02100340;
    static constexpr u32 kSequencerCell = 0x02100380, kSequencer = 0x02100400; // 220 bytes
    static constexpr u32 kDescriptorA = 0x02100500, kDescriptorB = 0x02100510;
    static constexpr s16 kStartLevel[3] = {0x11, -0x100, 0x100};

    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(34);
        Fill(kState, 0x400, 0);
        for (u32 pool : {0x022DC59Cu, 0x022DC714u, 0x022DC734u}) Plant32(pool, kState);
        for (u32 pool : {0x022DC5A0u, 0x022DC710u}) Plant32(pool, kStartFlag);
        Plant32(0x022DC9B0, kRequest);
        // Fade records: channel 0 first where a pair of words names both.
        Plant32(0x022DC770, kChannel0), Plant32(0x022DC774, kChannel1);
        Plant32(0x022DC790, kChannel0), Plant32(0x022DC794, kChannel1);
        for (u32 pool : {0x022DC96Cu, 0x022DC988u, 0x022DC9C8u}) Plant32(pool, kChannel1);
        for (u32 pool : {0x022DCBF0u, 0x022DCC84u, 0x022DCCDCu, 0x022DCDC8u}) Plant32(pool, kSlotA);
        for (u32 pool : {0x022DCDF0u, 0x022DCE7Cu, 0x022DCED4u, 0x022DCFF0u}) Plant32(pool, kSlotB);
        Plant32(0x022DCBEC, kDescriptorA), Plant32(0x022DCDEC, kDescriptorB);
        for (u32 i = 0; i < 4; i++) {
            Plant32(kDescriptorA + 4 * i, 0x0A000000 + i);
            Plant32(kDescriptorB + 4 * i, 0x0B000000 + i);
        }
        // DispSettingSetWord, DispSettingGetWord, DispSettingSetMaskBit.
        Plant32(0x02008F48, kSettings + 4), Plant32(0x02008F60, kSettings + 4), Plant32(0x02008F80, kSettings);
        Plant32(0x0200B904, kStartLevels);
        for (u32 i = 0; i < 3; i++) Put16(kStartLevels + 2 * i, static_cast<u16>(kStartLevel[i]));
        // ProcRequest's sequencer block, idle: current and pending descriptors 0.
        Plant32(0x02034970, kSequencerCell), Plant32(kSequencerCell, kSequencer);
        Fill(kSequencer, 220, 0);
    }

    u32 Setting(u32 word) { return Peek32(kSettings + 4 + 4 * word); }

    // A recording double at an address of overlay 34 (a test row of the
    // overlay, so that it answers before a linked routine there).
    void Ov34Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(34, address, std::move(action)); }
    template <class Body>
    void Ov34Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            Ov34Double(address, fentest::DoubleAction(std::move(body)));
        else
            Ov34Double(address, fentest::ResultOf(std::move(body)));
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
};

} // namespace ov34test
