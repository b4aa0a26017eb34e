// The amount screen's fixture: GameTest with overlay 15 loaded in the screen
// overlays' area (its signature words planted) and overlay 11 beside it, the
// state block behind the pool words that reach the state pointer word, the
// window slot table with an object per window (so the real getters and state
// steps of the window kinds run), the GameState object with its slot and
// stored words (so the real counter routines run), and the sound manager's
// entry behind the veneer as a recording double. The enter-state routine has
// no translation: it is a recording double at its address.
#pragma once

#include <vector>

#include "game/main/windows/layout.h"
#include "game/overlays/ov15/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov15test {
using namespace ov15;

constexpr u32 kStatePointer = 0x02100000, kState = 0x02100100;
constexpr u32 kSlots = 0x02110000, kObjects = 0x02120000, kObjectStride = 0x800;
constexpr u32 kGameStateCell = 0x0212F000, kGameState = 0x02130000;
constexpr u32 kSoundEntry = 0x02190040; // the sound manager's start, behind SndVeneer17c80
constexpr u32 kTransferSound = 0x0123;

// The windows of a running screen.
constexpr u32 kTextBoxId = 3, kPictureId = 4, kAmountsId = 5, kMenuId = 6, kEntryWindowId = 7;

// GameState words the counter routines keep.
constexpr u32 kGsCurrentIndex = 904, kGsSlotWords = 5012, kGsStored = 5024;
constexpr u32 kSlotWordMax = 9999999, kStoredMax = 99999999;

class AmountScreenTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(11);
        PlantOverlaySignature(15);
        RecompForgetLoadedOverlays();
        for (u32 pool : {0x0238AD10u, 0x0238A4DCu, 0x0238ADBCu, 0x0238AE80u}) Plant32(pool, kStatePointer);
        Plant32(kStatePointer, kState);
        Fill(kState, kStateBytes, 0);
        Put8(kState + kStTextBox, kTextBoxId);
        Put8(kState + kStPictureWindow, kPictureId);
        Put8(kState + kStAmountsWindow, kAmountsId);
        Put8(kState + kStMenu, kMenuId);
        Put8(kState + kStEntryWindow, kEntryWindowId);
        // Window slots and their kind objects, as SlotObjectById reads them.
        Plant32(0x02028350, kSlots);
        for (u32 id = 0; id < windows::kSlotCount; id++) {
            Fill(Object(id), kObjectStride, 0);
            Plant32(kSlots + windows::kSlotSize * id + windows::kSlotObject, Object(id));
        }
        // The GameState object and the stores the counters' adders end in.
        Plant32(0x0200D30C, kGameStateCell);
        Plant32(kGameStateCell, kGameState);
        Fill(kGameState, 0x1400, 0);
        Plant32(0x0200ED50, kSlotWordMax);
        Plant32(0x0200ED80, GameSlotWordSet_routine.address);
        Plant32(0x02010750, kStoredMax);
        Plant32(0x02010778, GameWord5024Set_routine.address);
        Plant32(0x02017C8C, kSoundEntry);
        Spy(kSoundEntry);
        Ov15Double(Ov15EnterState_routine.address);
    }

    static u32 Object(u32 id) { return kObjects + kObjectStride * id; }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }

    // A recording double at an address of overlay 15 (a test row of the
    // overlay, answering while it is loaded).
    void Ov15Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(15, address, std::move(action)); }

    void SetBoxBusy(bool busy) { Put8(Object(kTextBoxId) + windows::kBoxBusy, busy ? 1 : 0); }
    void SetCounters(u32 slot, u32 stored) {
        Plant32(kGameState + kGsSlotWords + 4 * Peek8(kGameState + kGsCurrentIndex), slot);
        Plant32(kGameState + kGsStored, stored);
    }
    u32 SlotWord() { return Peek32(kGameState + kGsSlotWords + 4 * Peek8(kGameState + kGsCurrentIndex)); }
    u32 StoredWord() { return Peek32(kGameState + kGsStored); }

    // The states the screen asked the enter-state routine for, in order.
    static std::vector<u32> EnteredStates() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(Ov15EnterState_routine.address)) out.push_back(c.r0);
        return out;
    }
};

} // namespace ov15test
