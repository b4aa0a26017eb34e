// The trading screen as a process of the process sequencer: the start
// routine (the work block, its text box and kind-G window, the pick-list
// copy of the screen's mode, sub-state 0), the exit routine, and the small
// routines the update and the set-ups share.
#include "game/main/state/layout.h"
#include "game/overlays/ov22/layout.h"

using namespace ov22;

namespace {
constexpr u32 kStartModePool = 0x0238D7A0, kStartWorkPool = 0x0238D7A4, kStartGameStatePool = 0x0238D7A8,
              kStartIdValuePool = 0x0238D7AC;
constexpr u32 kExitWorkPool = 0x0238D7FC, kStoredCountWorkPool = 0x0238D550, kCountRecordsWorkPool = 0x0238D5F0,
              kPanelMarkWorkPool = 0x0238D63C, kMenuCloseWorkPool = 0x0238E818;
constexpr u32 kIdValueModeB = 0x180;
constexpr u32 kPanelScreen = 0, kPanelValue = 3, kPanelFlag = 1;
constexpr u32 kMarkShown = 3;

u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

// The process's start: the block with its windows, the mode's pick list and
// the kind-G descriptor, then sub-state 0. r0 = 1.
FEN_FUNC(Ov22Start) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kStartModePool));
    r[0] = kWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kStartWorkPool), r[0]);
    r[0] += kWkParams;
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(TextBoxCreate);
    FEN_CYCLES(4);
    fen::St8(r, Work(r, kStartWorkPool) + kWkTextBox, r[0]);
    r[0] = kPanelScreen, r[1] = kPanelValue, r[2] = kPanelFlag;
    FEN_CALL(WinKindGCreate);
    FEN_CYCLES(4);
    fen::St8(r, Work(r, kStartWorkPool) + kWkPanelG, r[0]);
    FEN_CALL(G01RecListMarksAlloc);
    FEN_CYCLES(16);
    r[1] = Work(r, kStartWorkPool);
    fen::St32(r, r[1] + kWkLastItem, 0);
    fen::St32(r, r[1] + kWkZeroA, 0);
    fen::St32(r, r[1] + kWkZeroB, 0);
    fen::St32(r, r[1] + kWkMode, r[4]);
    fen::St32(r, r[1] + kWkState, 0);
    fen::St8(r, r[1] + kWkPickMenu, kNoWindow);
    fen::St8(r, r[1] + kWkRecordMenu, kNoWindow);
    fen::St8(r, r[1] + kWkQuestion, kNoWindow);
    fen::St32(r, r[1] + kWkGameState, fen::Ld32(r, fen::Ld32(r, kStartGameStatePool)));
    fen::St32(r, r[1] + kWkParamSpeaker, fen::Ld32(r, kStartIdValuePool));
    if (r[4] == 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[1] + kWkCopyA, 1);
        FEN_CALL(Ov22PickCreateA);
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, kStartIdValuePool);
        fen::St32(r, Work(r, kStartWorkPool) + kWkParamWord, r[4]);
    } else if (r[4] == 1) {
        FEN_CYCLES(3);
        fen::St8(r, r[1] + kWkCopyA, 0);
        FEN_CALL(Ov22PickCreateB);
        FEN_CYCLES(4);
        r[4] = kIdValueModeB;
        fen::St32(r, Work(r, kStartWorkPool) + kWkParamWord, r[4]);
    } else {
        r[4] = 0;
    }
    FEN_CYCLES(4);
    r[0] = Work(r, kStartWorkPool) + kWkDescriptor;
    r[1] = r[4];
    FEN_CALL(Rec16InitId);
    FEN_CYCLES(4);
    r[0] = Work(r, kStartWorkPool) + kWkDescriptor;
    r[1] = 0;
    FEN_CALL(Rec16SetEntry);
    FEN_CYCLES(4);
    r[0] = Work(r, kStartWorkPool) + kWkDescriptor;
    r[1] = 0;
    FEN_CALL(Rec16SetByte2);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov22SubStateEnter);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// The process's exit: the pick list, the record list's marks and the block
// freed. The windows were closed by the update's last state.
FEN_FUNC(Ov22Exit) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = Work(r, kExitWorkPool);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    if (fen::Ld8(r, r[0] + kWkCopyA) == 0) {
        FEN_CALL(Ov22PickFreeB);
    } else {
        FEN_CALL(Ov22PickFreeA);
    }
    FEN_CALL(G01RecListMarksFree);
    FEN_CYCLES(3);
    r[0] = Work(r, kExitWorkPool);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kExitWorkPool), 0);
    FEN_POP_RETURN(kR3);
}

// The used pairs of the screen's stored table.
FEN_FUNC(Ov22StoredCount) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld8(r, Work(r, kStoredCountWorkPool) + kWkCopyA) != 0) {
        FEN_CALL(GamePick8Count);
    } else {
        FEN_CALL(GameStateTable4976CountUsed);
    }
    FEN_POP_RETURN(kR3);
}

// The held records that can be sold, and their summed sale worth.
FEN_FUNC(Ov22CountRecords) {
    FEN_CYCLES(7);
    fen::Push(r, kR3ToR9 | kLr);
    r[4] = Work(r, kCountRecordsWorkPool);
    fen::St32(r, r[4] + kWkRecordCount, 0);
    fen::St32(r, r[4] + kWkWorthSum, 0);
    for (r[5] = 0; r[5] < kArrayRecords; r[5]++) {
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, fen::Ld32(r, r[4] + kWkGameState) + gamestate::kCurrentArray) + r[5] * kGameRecBytes;
        if ((fen::Ld8(r, r[6] + kGameRecFlags) & kRecUsed) == 0) continue;
        r[0] = fen::LdS16(r, r[6] + kGameRecId);
        FEN_CALL(IdHasBothValues);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[6];
        FEN_CALL(GameRecValueUsableB);
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kWkWorthSum, fen::Ld32(r, r[4] + kWkWorthSum) + r[0]);
        fen::St32(r, r[4] + kWkRecordCount, fen::Ld32(r, r[4] + kWkRecordCount) + 1);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR3ToR9);
}

// The kind-G window's mark: shown for 1, cleared for anything else; redrawn.
FEN_FUNC(Ov22PanelGSetMark) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[1] = r[0] == 1 ? kMarkShown : 0;
    r[0] = Work(r, kPanelMarkWorkPool) + kWkDescriptor;
    FEN_CALL(Rec16SetByte2);
    FEN_CYCLES(5);
    r[1] = Work(r, kPanelMarkWorkPool);
    r[0] = S8(r, r[1] + kWkPanelG);
    r[1] += kWkDescriptor;
    FEN_CALL(WinKindGUpdate);
    FEN_POP_RETURN(kR3);
}

// Closes the question menu when there is one.
FEN_FUNC(Ov22MenuBClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = S8(r, Work(r, kMenuCloseWorkPool) + kWkQuestion);
    if (r[0] == kNoWindowS) FEN_POP_RETURN(kR3);
    FEN_CALL(MenuBClose);
    FEN_CYCLES(3);
    fen::St8(r, Work(r, kMenuCloseWorkPool) + kWkQuestion, kNoWindow);
    FEN_POP_RETURN(kR3);
}
