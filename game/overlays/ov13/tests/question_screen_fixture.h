// The question screen's fixture: GameTest with overlays 11 and 13 loaded
// (their signature words planted), the real heap, texts by id and window
// slots of the main services, the state-pointer word behind its pool word,
// the script host's mailbox behind overlay 11's pool words, the process
// sequencer's block behind the main program's cells and the graphics
// parameter pool that the head and the exit release. Doubles stand only for
// the overlay's routines that have no translation.
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "game/main/dialogs/layout.h"
#include "game/main/objects/layout.h"
#include "game/overlays/ov13/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov13test {
using namespace ov13;
namespace proc = dialogs::proc;

class QuestionScreenTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    static constexpr u32 kStatics = 0x02200000;                     // the state-pointer word, then the statics
    static constexpr u32 kReady = 0x02200100, kPosted = 0x02200104; // the script host's mailbox
    static constexpr u32 kSequencer = 0x02200200, kIdleProcess = 0x02200300, kDescriptor = 0x02200310;
    static constexpr u32 kSequencerCell = 0x022002F0;
    static constexpr u32 kGfxPool = 0x02201000, kGfxPoolCell = 0x022002F8;
    static constexpr u32 kStateSize = 0x430;

    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(11);
        PlantOverlaySignature(13);
        UseGameHeap();
        Plant32(kStatePointerPool, kStatics);
        Fill(kStatics, 0x40, 0);
        Plant32(0x0238A184, kStateSize);
        Plant32(0x0238A18C, kDescriptor);
        // This screen's process: group 0 (always loaded), no start routine.
        Plant32(kDescriptor + proc::kGroup, 0);
        Plant32(kDescriptor + proc::kStart, 0);
        Plant32(kDescriptor + proc::kExit, Ov13ProcExit_routine.address);
        Plant32(kDescriptor + proc::kUpdate, Ov13ProcUpdate_routine.address);
        // The mailbox: ScriptObjDeliverZero's, ScriptObjHelperA's and ScriptObjHelperB's words.
        for (u32 pool : {0x022E6E60u, 0x022E6E84u, 0x022E6EC4u}) Plant32(pool, kReady);
        for (u32 pool : {0x022E6E64u, 0x022E6E88u}) Plant32(pool, kPosted);
        Put8(kReady, 0);
        Plant32(kPosted, 0xDEAD);
        // The sequencer, idle: every cell of its routines names one block.
        Fill(kSequencer, proc::kMgrBytes, 0);
        Fill(kIdleProcess, proc::kDescBytes, 0);
        Plant32(kSequencerCell, kSequencer);
        for (u32 cell : {0x02034970u, 0x02034A34u, 0x02034A7Cu, 0x02034C9Cu, 0x0203483Cu, 0x020348DCu})
            Plant32(cell, kSequencerCell);
        for (u32 idle : {0x020347ECu, 0x02034CA0u, 0x020348E0u}) Plant32(idle, kIdleProcess);
        // The graphics parameter pool, every entry in use.
        Plant32(0x0201F244, kGfxPoolCell);
        Plant32(kGfxPoolCell, kGfxPool);
        Fill(kGfxPool, objects::kPoolCursor + 4, 0x11);
    }

    u32 Block() { return Peek32(kStatics); }

    // A block as the head leaves it, with the bytes the head does not set at 0xA5.
    u32 MakeBlock() {
        Call(Ov13Head_routine, {0});
        return Block();
    }

    // A recording row that runs the real routine: the call shows in the log,
    // `before` sees the arguments while they stand, `after` the results.
    void OverlayThrough(u8 overlay, u32 address, void (*real)(), std::function<void(u32*)> before = {},
                        std::function<void(u32*)> after = {}) {
        ASSERT_NE(real, nullptr) << "not translated";
        MarkPassThrough(address);
        OverlayDouble(overlay, address, [real, before = std::move(before), after = std::move(after)](u32* r) {
            if (before) before(r);
            fentest::RunReal(real);
            if (after) after(r);
        });
    }
    void MainThrough(u32 address, void (*real)(), std::function<void(u32*)> before = {},
                     std::function<void(u32*)> after = {}) {
        OverlayThrough(kMainProgram, address, real, std::move(before), std::move(after));
    }
    // Window slot `id` with a content buffer, as the window routines find it.
    void UseWindow(u32 id) {
        UseWindowSlots();
        HiddenWindow(id, 0x40);
        Plant32(0x02027B18, ov29services::kWindowSlots);
        Plant32(0x02027B50, ov29services::kWindowSlots + windows::kSlotContent);
        Plant32(0x02027B54, ov29services::kWindowSlots + windows::kSlotContentSize);
        const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * id;
        Plant32(slot + windows::kSlotContentSize, 2 * 64);
        Fill(Peek32(slot + windows::kSlotContent), 2 * 64, 0x33);
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
};

} // namespace ov13test
