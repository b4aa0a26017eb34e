// The roster screen's fixture: GameTest with overlay 17 loaded in the screen
// overlays' area (its signature words planted) and overlay 11 beside it, the
// state block behind the step finish's pool word, the window slot table with
// an object per window, the roster block with its current-team slots and
// the routines its forwarders jump to, the global mode byte, dialog D's list
// and the sound manager's start behind its veneer as recording doubles. The
// screen's head has no translation: a recording double at its address.
#pragma once

#include <vector>

#include "game/main/windows/layout.h"
#include "game/overlays/ov17/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov17test {
using namespace ov17;

constexpr u32 kStatePointer = 0x02100000, kState = 0x02100100, kStateBytesUsed = 0x270;
constexpr u32 kSlots = 0x02110000, kObjects = 0x02120000, kObjectStride = 0x1800;
constexpr u32 kRosterCell = 0x0214F000, kRoster = 0x02150000, kCurrentSlots = 0x0215A000, kTeam = 2;
constexpr u32 kModeRecord = 0x0215B000, kListCell = 0x0215B100, kList = 0x0215B200;
constexpr u32 kSoundStart = 0x02190060, kTeamIndexTarget = 0x02190070, kTeamIndexTargetC = 0x02190080;

// The windows of a running screen.
constexpr u32 kSlot2MenuId = 2, kSlot3MenuId = 3, kSlot4MenuId = 4, kSummaryId = 5, kEntryMenuId = 6,
              kSlot8MenuId = 8, kDialogDId = 9;
// Kind-B menu states that end it (MenuBIsOpen answers 0).
constexpr u32 kMenuChosenState = 7, kMenuRunningState = 4;

// The sub-state and next step a step finds before it runs.
constexpr u32 kSubBefore = 0x11, kNextBefore = 0x99;

class RosterScreenTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(11);
        PlantOverlaySignature(17);
        RecompForgetLoadedOverlays();
        Plant32(0x0238B044, kStatePointer);
        Plant32(kStatePointer, kState);
        Fill(kState, kStateBytesUsed, 0);
        const u32 ids[] = {0, 1, kSlot2MenuId, kSlot3MenuId, kSlot4MenuId, kSummaryId, kEntryMenuId, 7, kSlot8MenuId};
        for (u32 slot = 0; slot < 9; slot++) Put8(kState + slot, ids[slot]);
        Plant32(0x02028350, kSlots);
        for (u32 id = 0; id < windows::kSlotCount; id++) {
            Fill(Object(id), kObjectStride, 0);
            Plant32(kSlots + windows::kSlotSize * id + windows::kSlotObject, Object(id));
        }
        // The roster block: the current team's four slots, empty.
        for (u32 pool : {0x020565F0u, 0x0205745Cu, 0x02057304u}) Plant32(pool, kRosterCell);
        Plant32(kRosterCell, kRoster);
        Plant32(kRoster + 0x9870, kCurrentSlots);
        Put8(kRoster + 0x9877, kTeam);
        for (u32 i = 0; i < 4; i++) Put16(kCurrentSlots + 2 * i, 0xFFFF);
        Plant32(0x02057308, kTeamIndexTarget);
        Plant32(0x02057460, kTeamIndexTargetC);
        Spy(kTeamIndexTarget);
        Spy(kTeamIndexTargetC);
        Plant32(0x0204AFCC, kModeRecord);
        Plant32(0x02041A3C, kListCell);
        Plant32(kListCell, kList);
        Put8(kList, kDialogDId);
        Plant32(0x02017C58, kSoundStart);
        Spy(kSoundStart);
        Ov17Double(Ov17Head_routine.address);
    }

    static u32 Object(u32 id) { return kObjects + kObjectStride * id; }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }

    // A recording double at an address of overlay 17 (a test row of the
    // overlay, answering while it is loaded).
    void Ov17Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(17, address, std::move(action)); }

    void SetMenuState(u32 id, u32 state) { Plant32(Object(id) + 412, state); }
    void SetMember(u32 member) { Put16(kState + kStMember, member); }
    // The screen state's words, halfwords and window bytes: a small step over a small one
    // shows its width only here.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a < kState) return 0;
            const u32 at = a - kState;
            for (u32 word : {kStParamMember, kStParamNumber, kStMain, kStSub, kStNextStep, kStRecordTable})
                if (at == word) return 4;
            if (at == kStKeepMask || at == kStMember || at == kStRecordIndex) return 2;
            return at <= kStPanelFlag ? 1 : 0;
        });
    }
    // A step's state before it runs: known sub-state, next step and keep mask
    // to see what it changed, no member in the message, the given member chosen.
    void ResetStepState(u32 member) {
        ForgetCalls();
        Plant32(kState + kStSub, kSubBefore);
        Plant32(kState + kStNextStep, kNextBefore);
        Put16(kState + kStKeepMask, 0xABCD);
        Plant32(kState + kStParamMember, 0);
        SetMember(member);
    }
    u32 Sub() { return Peek32(kState + kStSub); }
    u32 Next() { return Peek32(kState + kStNextStep); }
    u32 KeepMask() { return Peek16(kState + kStKeepMask); }
};

} // namespace ov17test
