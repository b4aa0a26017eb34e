// The storage-list screen's work object and its list window: creation and
// tear-down, the item-draw routine and key handler the menu calls, the marks,
// the selection and the remembered position, rebuilds and mode queries.
#include "game/main/base/input/keys.h"
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
using namespace keys;
// G01Globals through the creator's and the destroyer's own literal words; the
// other routines here have no word of their own given and read the creator's.
constexpr u32 kGlobalsCreate = 0x02042f88, kGlobalsDestroy = 0x02043214, kGlobals = kGlobalsCreate;
constexpr u32 kListHalfPool = 0x02042f8c, kListRoutineBPool = 0x02042f90, kListRoutineAPool = 0x02042f94,
              kKeyHandlerPool = 0x02042f98, kListTemplatePool = 0x02042f9c, kListFlagsPool = 0x02042fa0,
              kItemDrawPool = 0x02042fa4, kRoutine396Pool = 0x02042fa8, kRoutine424Pool = 0x02042fac,
              kMarkPanelTemplatePool = 0x02042fb0, kMarkPanelDrawPool = 0x02042fb4;
constexpr u32 kEntryFormatPool = 0x0204331c, kForwardPool = 0x020433dc;
// Modes 2, 3, 5 and 7 (bits of mode - 2) show the list without a key handler.
constexpr u32 kNoHandlerModes = 0x2b;
constexpr u32 kListWord4 = 13, kListWord12 = 16;

u32 Globals(u32* r, u32 pool) { return fen::Ld32(r, pool); }
u32 Work(u32* r, u32 pool) { return fen::Ld32(r, Globals(r, pool) + kG01Work); }
} // namespace

// Creates the storage-list screen: the work object, its slot list, the list
// window and the mode's panels; returns the list window id.
FEN_FUNC(G01WorkCreate) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0]; // mode
    r[5] = r[2]; // list parameter
    r[6] = Globals(r, kGlobalsCreate);
    r[0] = kWorkBytes, r[1] = kWorkHeapKind;
    FEN_CALL_NTH(MemAlloc, 1);
    FEN_CYCLES(10);
    r[7] = r[0];
    fen::St32(r, r[6] + kG01Work, r[7]);
    fen::St32(r, r[7] + kWorkMode, r[4]);
    for (u32 id = kWorkPanelH; id <= kWorkKindMenu; id++) fen::St8(r, r[7] + id, kNoWindow);
    fen::St32(r, r[7] + kWorkState, 0);
    fen::St16(r, r[7] + kWorkCount, 0);
    r[0] = fen::Ld32(r, r[6] + kG01Order), r[1] = 0;
    FEN_CALL_NTH(G01ListBuild, 1);
    FEN_CYCLES(6);
    fen::St16(r, r[7] + kWorkCount, r[0]);
    if (S(fen::LdS16(r, r[7] + kWorkCount)) > 0 && fen::Ld32(r, r[6] + kG01Order) == kOrderByKind &&
        fen::LdS16(r, r[6] + kG01Kind) != 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[6] + kG01Kind);
        FEN_CALL(G01ListBuildKind);
        FEN_CYCLES(2);
        fen::St16(r, r[7] + kWorkCount, r[0]);
    }
    FEN_CYCLES(3);
    if (S(fen::LdS16(r, r[7] + kWorkCount)) < 1) {
        FEN_CYCLES(3);
        r[0] = kOrderAll, r[1] = 0;
        FEN_CALL_NTH(G01ListBuild, 2);
        FEN_CYCLES(3);
        fen::St16(r, r[7] + kWorkCount, r[0]);
        fen::St32(r, r[6] + kG01Order, kOrderAll);
    }
    // The heap block is not cleared: clear the record so that the fields left
    // unset hold no routine for the menu to call.
    FEN_CYCLES(4 + kParamsBytes / 4);
    fen::St32(r, r[7] + kWorkListParam, r[5]);
    r[8] = r[7] + kWorkListParams;
    for (u32 i = 0; i < kParamsBytes; i += 4) fen::St32(r, r[8] + i, 0);
    fen::St32(r, r[8] + kParamsPosition, fen::LdS16(r, r[6] + kG01Position));
    fen::St32(r, r[8] + kParamsWord4, kListWord4);
    fen::St16(r, r[8] + kParamsHalf8, fen::Ld32(r, kListHalfPool));
    fen::St32(r, r[8] + kParamsWord12, kListWord12);
    fen::St32(r, r[8] + kParamsRoutineA, fen::Ld32(r, kListRoutineAPool));
    fen::St32(r, r[8] + kParamsRoutineB, fen::Ld32(r, kListRoutineBPool));

    FEN_CYCLES(12);
    r[1] = r[4] - 2;
    r[0] = r[1] <= 5 && (kNoHandlerModes >> r[1] & 1) ? 0 : fen::Ld32(r, kKeyHandlerPool);
    fen::OutArg(r, 0, r[0]);
    fen::OutArg(r, 1, fen::LdS16(r, r[7] + kWorkCount));
    fen::OutArg(r, 2, r[5]);
    r[0] = fen::Ld32(r, kListTemplatePool);
    r[1] = fen::Ld32(r, kListFlagsPool);
    r[2] = r[8];
    r[3] = fen::Ld32(r, kItemDrawPool);
    FEN_CALL(MenuDCreate);
    FEN_CYCLES(4);
    fen::St8(r, r[7] + kWorkListWindow, r[0]);
    r[0] = fen::LdS8(r, r[7] + kWorkListWindow), r[1] = fen::Ld32(r, kRoutine396Pool);
    FEN_CALL(MenuDSetSelectRoutine);
    FEN_CYCLES(4);
    r[0] = fen::LdS8(r, r[7] + kWorkListWindow), r[1] = fen::Ld32(r, kRoutine424Pool);
    FEN_CALL(MenuDSetIndexRoutine);
    FEN_CYCLES(4);

    switch (r[4]) {
    case 1:
    case 2:
    case 4:
        r[0] = 0;
        FEN_CALL_NTH(G01PanelValueOpen, 1);
        FEN_CYCLES(2);
        r[0] = 2;
        FEN_CALL_NTH(G01PanelInfoOpen, 1);
        break;
    case 3:
        r[0] = 0;
        FEN_CALL_NTH(G01PanelValueOpen, 2);
        break;
    case 5:
    case 7:
        r[0] = 0;
        FEN_CALL_NTH(G01PanelValueOpen, 3);
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_CALL_NTH(G01PanelInfoOpen, 2);
        break;
    case 6:
        r[0] = fen::Ld32(r, kMarkPanelTemplatePool), r[1] = fen::Ld32(r, kMarkPanelDrawPool);
        FEN_CALL(WinKindHOpen);
        FEN_CYCLES(3);
        fen::St8(r, r[7] + kWorkPanelH, r[0]);
        r[0] = 1;
        FEN_CALL_NTH(G01PanelInfoOpen, 3);
        break;
    default: break;
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[7] + kWorkListWindow);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4ToR8);
}

// The list's key handler: X marks or unmarks the slot under the cursor in the
// modes that mark; the list window's flag follows whether any slot is marked.
FEN_FUNC(G01ListKeyHandler) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = 0; // result
    r[5] = Work(r, kGlobals);
    r[6] = fen::Ld32(r, r[5] + kWorkMode);
    if ((r[0] & kKeyX) != 0 && (r[6] == 1 || r[6] == 4 || r[6] == 6)) {
        FEN_CYCLES(3);
        FEN_CALL(G01MenuDSelection);
        FEN_CYCLES(4);
        r[7] = fen::Ld32(r, Globals(r, kGlobals) + kG01Marks) + fen::Sext16(r[0]); // the slot's mark byte
        r[8] = 1;                                                                  // allowed
        if ((fen::Ld8(r, r[7]) & 1) == 0 && r[6] == 1) {
            FEN_CYCLES(2);
            FEN_CALL(GameRecCountUsed);
            FEN_CYCLES(2);
            r[8] = r[0];
            FEN_CALL_NTH(G01MarkCount, 1);
            FEN_CYCLES(2);
            r[8] += r[0];
            FEN_CALL(GameRecCapacity);
            FEN_CYCLES(3);
            r[8] = S(r[8]) < S(r[0]) ? 1 : 0;
        }
        FEN_CYCLES(2);
        if (r[8] != 0) {
            FEN_CYCLES(2);
            r[0] = kSoundMark;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
            FEN_CYCLES(5);
            fen::St8(r, r[7], fen::Ld8(r, r[7]) ^ 1);
            r[0] = fen::LdS8(r, r[5] + kWorkPanelH2);
            if (r[0] != kNoWindowWord) {
                FEN_CALL_NTH(WinKindHSetB, 1);
                FEN_CYCLES(2);
            }
            if (r[6] == 6) {
                FEN_CYCLES(2);
                r[0] = fen::LdS8(r, r[5] + kWorkPanelH);
                FEN_CALL_NTH(WinKindHSetB, 2);
            }
            r[4] = 1;
        } else {
            FEN_CYCLES(2);
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 2);
        }
    }
    FEN_CYCLES(3);
    FEN_CALL_NTH(G01MarkCount, 2);
    FEN_CYCLES(4);
    r[1] = S(r[0]) >= 1 ? 1 : 0;
    r[0] = fen::LdS8(r, r[5] + kWorkListWindow);
    FEN_CALL(MenuDConfirmEnable);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR8);
}

// Rebuilds the list in the current order, re-packing the storage, and lays
// the list window out again.
FEN_FUNC(G01ListRebuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = Globals(r, kGlobals);
    r[5] = fen::Ld32(r, r[4] + kG01Work);
    r[0] = fen::Ld32(r, r[4] + kG01Order), r[1] = 1;
    FEN_CALL(G01ListBuild);
    FEN_CYCLES(6);
    fen::St16(r, r[5] + kWorkCount, r[0]);
    r[0] = fen::LdS8(r, r[5] + kWorkListWindow);
    r[1] = fen::LdS16(r, r[5] + kWorkCount);
    r[2] = fen::Ld32(r, r[5] + kWorkListParam);
    r[3] = 0;
    FEN_CALL(MenuDRelist);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelInfoRefresh);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR5);
}

// Shows the storage value of the listed slot under the cursor.
FEN_FUNC(G01ListEntryShow) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[1] = Work(r, kGlobals);
    r[0] = fen::LdS16(r, r[1] + kWorkList + 2 * r[0]);
    FEN_CALL(GameStoreGetId);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelValueSet);
    FEN_CYCLES(2);
    FEN_POP_RETURN(0);
}

// The screen mode for the overlays' callers: 5 with the flag, else 7.
FEN_FUNC(G01ModeForFlag) {
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 5 : 7;
    FEN_RETURN_LR();
}

// Closes the screen's panels and list window and frees the work object.
FEN_FUNC(G01WorkDestroy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = Globals(r, kGlobalsDestroy);
    r[5] = fen::Ld32(r, r[4] + kG01Work);
    if (r[5] == 0) FEN_POP_RETURN(kR4ToR5);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelValueClose);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelInfoClose);
    FEN_CYCLES(2);
    FEN_CALL(G01PanelExtraClose);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[5] + kWorkMode) == 6) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[5] + kWorkPanelH);
        FEN_CALL_NTH(WinKindHClose, 1);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[5] + kWorkPanelH2);
    if (r[0] != kNoWindowWord) {
        FEN_CALL_NTH(WinKindHClose, 2);
        FEN_CYCLES(2);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kG01LastMode, fen::Ld32(r, r[5] + kWorkMode));
    r[0] = fen::LdS8(r, r[5] + kWorkListWindow);
    FEN_CALL(MenuDClose);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kG01Work, 0);
    FEN_POP_RETURN(kR4ToR5);
}

// Forgets the remembered list position.
FEN_FUNC(HalfPairClear) {
    FEN_CYCLES(4);
    fen::St16(r, Globals(r, kGlobals) + kG01Position, 0);
    FEN_RETURN_LR();
}

// Remembers a list position.
FEN_FUNC(G01PositionSet) {
    FEN_CYCLES(4);
    fen::St16(r, Globals(r, kGlobals) + kG01Position, r[0]);
    FEN_RETURN_LR();
}

// Remembers the list position of a slot.
FEN_FUNC(G01PositionSetBySlot) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(G01ListIndexOfSlot);
    FEN_CYCLES(4);
    fen::St16(r, Globals(r, kGlobals) + kG01Position, r[0]);
    FEN_POP_RETURN(0);
}

// The list index of a slot; 0 when the slot is not found before a -1 entry.
FEN_FUNC(G01ListIndexOfSlot) {
    FEN_CYCLES(5);
    r[2] = Work(r, kGlobals) + kWorkList;
    for (r[1] = 0; r[1] < kSlots; r[1]++) {
        FEN_CYCLES(5);
        r[3] = fen::LdS16(r, r[2] + 2 * r[1]);
        if (r[3] == 0xFFFFFFFF) break;
        if (r[3] == r[0]) {
            r[0] = r[1];
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// The slot listed at an index.
FEN_FUNC(G01ListSlotAt) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, Work(r, kGlobals) + kWorkList + 2 * r[0]);
    FEN_RETURN_LR();
}

// Formats the listed slot's entry and reports its mark.
FEN_FUNC(G01ListItemDraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8; // the instance record
    r[4] = r[0], r[6] = r[2];
    r[5] = fen::LdS16(r, Work(r, kGlobals) + kWorkList + 2 * r[1]);
    r[0] = r[5], r[1] = r[fen::SP];
    FEN_CALL(GameStoreGetRec);
    FEN_CYCLES(4);
    r[0] = r[4], r[1] = r[fen::SP], r[2] = fen::Ld32(r, kEntryFormatPool);
    FEN_CALL(GameRecFormatNameA);
    FEN_CYCLES(6);
    r[7] = fen::Ld8(r, fen::Ld32(r, Globals(r, kGlobals) + kG01Marks) + r[5]);
    fen::St32(r, r[6], r[7] & 1);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// 1 when the mode has no storage entry to list.
FEN_FUNC(G01ModeApply) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if (r[0] == 7) {
        FEN_CALL(GameStoreCountTestCFlag2);
    } else if (r[0] == 5 || r[0] == 6) {
        FEN_CALL(GameStoreCountTestC);
    } else {
        FEN_CALL(GameStoreCountUsed);
    }
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// 0 for mode 8; otherwise whether the storage is full.
FEN_FUNC(G01ModeApplyB) {
    FEN_CYCLES(3);
    if (r[0] == 8) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(1);
    FEN_TAIL(GameStoreIsFull);
}

// Ends the list window as chosen, when a screen exists.
FEN_FUNC(G01MenuDFinish) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = Work(r, kGlobals);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[1] + kWorkListWindow);
        FEN_CALL(MenuDFinish);
    }
    FEN_POP_RETURN(0);
}

// Continues in a routine named by a literal word with the list window id.
FEN_FUNC(G01ForwardWindowId) {
    FEN_CYCLES(5);
    r[0] = fen::LdS8(r, Work(r, kGlobals) + kWorkListWindow);
    FEN_JUMP(fen::Ld32(r, kForwardPool));
}

// Whether a storage-list screen exists.
FEN_FUNC(G01WorkExists) {
    FEN_CYCLES(4);
    r[0] = Work(r, kGlobals) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Whether the list window still runs; 0 without a screen or window.
FEN_FUNC(G01MenuDIsOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = Work(r, kGlobals);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[1] + kWorkListWindow);
        if (r[0] != kNoWindowWord) {
            FEN_CALL(MenuDIsOpen);
            FEN_POP_RETURN(0);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(0);
}

// Whether the list window waits for input; 0 without a screen or window.
FEN_FUNC(G01WindowOpB) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = Work(r, kGlobals);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[1] + kWorkListWindow);
        if (r[0] != kNoWindowWord) {
            FEN_CALL(MenuDIsInputState);
            FEN_POP_RETURN(0);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(0);
}

// The slot under the cursor while the list runs, else the chosen one; -1 for
// none.
FEN_FUNC(G01MenuDSelection) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r, kGlobals);
    r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
    FEN_CALL(MenuDIsOpen);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::LdS8(r, r[4] + kWorkListWindow);
    if (r[1] != 0) {
        FEN_CALL(MenuDSelectedIndex);
    } else {
        FEN_CALL(MenuDSelectedItem);
    }
    FEN_CYCLES(3);
    r[0] = S(r[0]) < 0 ? 0xFFFFFFFF : fen::LdS16(r, r[4] + kWorkList + 2 * r[0]);
    FEN_POP_RETURN(kR4);
}

// Unmarks every storage slot.
FEN_FUNC(G01MarksClear) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, Globals(r, kGlobals) + kG01Marks);
    for (r[0] = 0; r[0] < kSlots; r[0]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[1] + r[0], 0);
    }
    FEN_RETURN_LR();
}

// The number of marked storage slots.
FEN_FUNC(G01MarkCount) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, Globals(r, kGlobals) + kG01Marks);
    r[0] = 0;
    for (r[2] = 0; r[2] < kSlots; r[2]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[1] + r[2]) & 1) r[0]++;
    }
    FEN_RETURN_LR();
}

// The lowest marked slot, or -1.
FEN_FUNC(G01MarkFirst) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, Globals(r, kGlobals) + kG01Marks);
    for (r[0] = 0; r[0] < kSlots; r[0]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[1] + r[0]) & 1) FEN_RETURN_LR();
    }
    r[0] = 0xFFFFFFFF;
    FEN_RETURN_LR();
}

// The mark byte of a slot.
FEN_FUNC(G01MarkGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, Globals(r, kGlobals) + kG01Marks) + r[0]);
    FEN_RETURN_LR();
}
