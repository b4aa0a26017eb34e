// The main menu process's update routine: the text box and main menu, the
// list B, fixed-list and list C menus, the way back to the main menu, the
// closing of every window and the finishing step that hands over to the
// next process, screen or notification; the list C item text and the two
// small queries the sequence asks.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
constexpr u32 kHelpFlagsPool = 0x02332518, kTextBoxTemplatePool = 0x0233250C;
constexpr u32 kMainTemplatePool = 0x02332510, kMainOptionPool = 0x02332514;
constexpr u32 kListBTemplatePool = 0x0233251C, kListBOptionPool = 0x02332520;
constexpr u32 kFixedOptionPool = 0x02332524, kFixedItemsPool = 0x02332528, kFixedHelpPool = 0x0233252C;
constexpr u32 kListCHalfPool = 0x02332530, kListCTemplatePool = 0x02332534, kListCOptionPool = 0x02332538,
              kListCTextRoutinePool = 0x0233253C, kListCHelpCurrentPool = 0x02332540;
constexpr u32 kListCHelpOther = 488, kListCWord = 16, kListCPageRows = 10;
constexpr u32 kBlockWordPool = 0x02332544, kDialogWordPool = 0x02332548;
constexpr u32 kMenuHintPool = 0x023375AC;

constexpr u32 kDelayFrames = 10, kListBHelpBase = 100, kHeldL = 0x200;
constexpr u32 kValueReturn = 33, kValueEnd = 1, kNoValue = ~0u;
constexpr u32 kSelNone = 0, kSelListC = 28, kSelListC2 = 29, kSelDirectListC = 32, kEntryListB = 25, kEntryFixed = 26,
              kEntryDefault = 22;

// The frame: two outgoing stack words, a menu parameter record, a halfword
// or byte the queries fill, and the 152-byte process parameter block.
constexpr u32 kFrRecord = 8, kFrLocal = kFrRecord + 104, kFrBlock = kFrLocal + 4, kFrame = kFrBlock + 152;
constexpr u32 kSavedRegs = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kBlockWord132 = 132, kBlockWord136 = 136;

constexpr u32 kStates = 14, kFinished = 14;

// Returns `value` from Ov1Sequence, its frame given back.
fen::Flow SeqReturn(u32* r, u32 value) {
    r[0] = value;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSavedRegs);
}

// Prints a help text in the text box under the menus (r4 = work block).
fen::Flow PrintHelp(fen::Frame& f, u32* r, u32 textId, u32 nth) {
    FEN_CYCLES(5);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwTextBox));
    r[1] = fen::Ld32(r, kHelpFlagsPool);
    r[2] = textId;
    r[3] = 0;
    FEN_CALL_NTH(TextBoxPrintId, nth);
    return fen::Flow::Next;
}

// A menu slot still open makes the routine return 1; a closed one is closed and emptied.
fen::Flow CloseRule(fen::Frame& f, u32* r, u32 slot, u32 nthMenuCIsOpen, u32 nthMenuAIsOpen, u32 nthMenuCClose,
                    u32 nthMenuAClose) {
    FEN_CYCLES(4);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + slot));
    if (r[0] == fen::Sext8(kNoWindow)) return fen::Flow::Next;
    if (slot == kMwListCMenu) {
        FEN_CALL_NTH(MenuCIsOpen, nthMenuCIsOpen);
    } else {
        FEN_CALL_NTH(MenuAIsOpen, nthMenuAIsOpen);
    }
    FEN_CYCLES(3);
    if (r[0] != 0) return SeqReturn(r, kProcContinue);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + slot));
    if (slot == kMwListCMenu) {
        FEN_CALL_NTH(MenuCClose, nthMenuCClose);
    } else {
        FEN_CALL_NTH(MenuAClose, nthMenuAClose);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + slot, kNoWindow);
    return fen::Flow::Next;
}

// The frame delay: while it runs the routine returns 1.
fen::Flow DelayRule(u32* r) {
    const u32 delay = fen::Ld32(r, r[4] + kMwDelay);
    if (static_cast<s32>(delay) > 0) {
        fen::St32(r, r[4] + kMwDelay, delay - 1);
        return SeqReturn(r, kProcContinue);
    }
    return fen::Flow::Next;
}

// Back to the hub after a menu was left, with the main-menu entry to resume at.
void BackToHub(u32* r, u32 pending) {
    fen::St32(r, r[4] + kMwState, 2);
    fen::St32(r, r[4] + kMwDelay, kDelayFrames);
    fen::St32(r, r[4] + kMwPending, pending);
}

// Records the exit action and starts closing (r5 = Ov1SeqGlobal).
fen::Flow Leave(u32* r, u32 action) {
    fen::St32(r, r[5] + kSgExitAction, action);
    fen::St32(r, r[4] + kMwState, 10);
    return SeqReturn(r, kProcContinue);
}

// The list C help line: whether the entry under the cursor is the current one.
fen::Flow PrintListCHelp(fen::Frame& f, u32* r, u32 nth) {
    const u32 id =
        fen::Ld8(r, r[4] + kMwSelCurrent) != 0 ? fen::Ld32(r, kListCHelpCurrentPool) & 0xFFFF : kListCHelpOther;
    return PrintHelp(f, r, id, nth);
}

// The finishing step: hands over by the exit action and ends the process.
fen::Flow Finish(fen::Frame& f, u32* r, u32 nthOv1HandoverA, u32 nthGameVar4AGet, u32 nthOv1InfoStart,
                 u32 nthOv1HandoverB, u32 nthValueByteDlgOpen, u32 nthOv1ExitVeneerB, u32 nthOv1ExitVeneerD,
                 u32 nthOv1ExitVeneerA, u32 nthOv1ExitVeneerE, u32 nthOv1ExitVeneerC, u32 nth0x022BE0B4,
                 u32 nthOv1HandoverC, u32 nth0x022BE094, u32 nthOv1HandoverD, u32 nthOvl0GameCall23) {
    FEN_CYCLES(8);
    r[6] = r[fen::SP] + kFrBlock;
    fen::St32(r, r[6] + kBlockWord132, fen::Ld32(r, kBlockWordPool));
    fen::St32(r, r[6] + kBlockWord136, 0);
    fen::St32(r, r[4] + kMwState, kFinished);
    r[7] = 0; // the notification code
    const u32 action = fen::Ld32(r, r[5] + kSgExitAction);
    auto info = [&](u32 mode, u32 nth) -> fen::Flow {
        r[0] = mode;
        FEN_CALL_NTH(Ov1InfoStart, nth);
        return fen::Flow::Next;
    };
    FEN_CYCLES(3);
    switch (action) {
    case 2: FEN_CALL_NTH(Ov1HandoverA, nthOv1HandoverA); break;
    case 3: r[7] = 4; break;
    case 4:
        FEN_CALL_NTH(GameVar4AGet, nthGameVar4AGet);
        FEN_CYCLES(2);
        if (r[0] == kNoValue)
            r[7] = 5;
        else
            FEN_DO(info(4, nthOv1InfoStart));
        break;
    case 5: FEN_DO(info(0, nthOv1InfoStart + 1)); break;
    case 6: FEN_DO(info(1, nthOv1InfoStart + 2)); break;
    case 7: FEN_DO(info(3, nthOv1InfoStart + 3)); break;
    case 8:
        r[0] = 0;
        FEN_CALL_NTH(Ov1HandoverB, nthOv1HandoverB);
        break;
    case 9:
        FEN_CYCLES(5);
        r[3] = fen::Ld32(r, kDialogWordPool);
        fen::St32(r, r[6] + kBlockWord132, r[3]);
        r[0] = 1;
        r[1] = 0x100;
        r[2] = r[6];
        FEN_CALL_NTH(ValueByteDlgOpen, nthValueByteDlgOpen);
        break;
    case 10: FEN_DO(info(0, nthOv1InfoStart + 4)); break;
    case 11: FEN_DO(info(5, nthOv1InfoStart + 5)); break;
    case 12: r[7] = 11; break;
    case 13: FEN_DO(info(2, nthOv1InfoStart + 6)); break;
    case 14: r[7] = 13; break;
    case 15: FEN_CALL_NTH(Ov1ExitVeneerB, nthOv1ExitVeneerB); break;
    case 16: FEN_CALL_NTH(Ov1ExitVeneerD, nthOv1ExitVeneerD); break;
    case 17: FEN_CALL_NTH(Ov1ExitVeneerA, nthOv1ExitVeneerA); break;
    case 18: FEN_CALL_NTH(Ov1ExitVeneerE, nthOv1ExitVeneerE); break;
    case 19: FEN_CALL_NTH(Ov1ExitVeneerC, nthOv1ExitVeneerC); break;
    case 20: FEN_CALL_AT_NTH(0x022BE0B4, nth0x022BE0B4); break;
    case 23: FEN_CALL_NTH(Ov1HandoverC, nthOv1HandoverC); break;
    case 24: FEN_CALL_AT_NTH(0x022BE094, nth0x022BE094); break;
    default: FEN_CALL_NTH(Ov1HandoverD, nthOv1HandoverD); break; // 0, 1, 21, 22 and above 24
    }
    FEN_CYCLES(3);
    if (r[7] != 0) {
        r[0] = r[7];
        FEN_CALL_OVERLAY_NTH(Ovl0GameCall23, nthOvl0GameCall23);
    }
    return SeqReturn(r, kProcEnd);
}
} // namespace

// One frame of the main menu; a state that sets the next one to run at once loops.
FEN_FUNC(Ov1Sequence) {
    FEN_CYCLES(8);
    fen::Push(r, kSavedRegs | kLr);
    r[fen::SP] -= kFrame;
    r[5] = fen::Ld32(r, kSequencePool);
    r[4] = fen::Ld32(r, r[5] + kSgWork);
    r[8] = r[fen::SP] + kFrRecord;
    for (;;) {
        FEN_CYCLES(4);
        const u32 state = fen::Ld32(r, r[4] + kMwState);
        if (state >= kStates) return SeqReturn(r, kProcContinue);
        switch (state) {
        case 0:
            FEN_CALL_NTH(Ov1PanelRegistryBusy, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) return SeqReturn(r, kProcContinue);
            fen::St32(r, r[4] + kMwState, 1);
            FEN_CALL(Ov1PanelCActive);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                FEN_CALL_NTH(Ov1PanelVeneerW, 1);
                return SeqReturn(r, kProcContinue);
            }
            [[fallthrough]];
        case 1:
            FEN_CALL_NTH(Ov1PanelRegistryBusy, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) return SeqReturn(r, kProcContinue);
            FEN_CALL(Ov1PanelCVeneer);
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, kTextBoxTemplatePool);
            FEN_CALL(TextBoxCreate);
            FEN_CYCLES(4);
            fen::St8(r, r[4] + kMwTextBox, r[0]);
            fen::St32(r, r[4] + kMwState, 2);
            fen::St32(r, r[4] + kMwDelay, 0);
            [[fallthrough]];
        case 2: {
            FEN_DO(CloseRule(f, r, kMwListBMenu, 1, 1, 1, 1));
            FEN_DO(CloseRule(f, r, kMwFixedMenu, 2, 2, 2, 2));
            FEN_DO(CloseRule(f, r, kMwListCMenu, 3, 3, 3, 3));
            FEN_DO(DelayRule(r));
            FEN_CYCLES(3);
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwMainMenu));
            if (r[0] != fen::Sext8(kNoWindow)) {
                FEN_CALL(MenuAReset);
                fen::St32(r, r[4] + kMwState, 3);
                return SeqReturn(r, kProcContinue);
            }
            // r6 = the value to pre-select in the main menu.
            const u32 pending = fen::Ld32(r, r[4] + kMwPending);
            if (pending == kSelNone) {
                r[6] = kEntryDefault;
                FEN_CALL(Ov1MenuHintGet);
                FEN_CYCLES(3);
                if (r[0] == 1) {
                    r[0] = 12;
                    FEN_CALL_NTH(Ov1SeqListAPick, 1);
                    r[6] = r[0];
                } else if (r[0] == 2) {
                    r[0] = 10;
                    FEN_CALL_NTH(Ov1SeqListAPick, 2);
                    r[6] = r[0];
                }
            } else if (pending == kSelListC || pending == kSelListC2 || pending == kSelDirectListC) {
                r[0] = kSelListC;
                FEN_CALL_NTH(Ov1SeqListAPick, 3);
                FEN_CYCLES(3);
                r[6] = r[0] == kSelListC ? kSelListC : kSelListC2;
                if (pending != kSelDirectListC) fen::St32(r, r[4] + kMwPending, 0);
            } else {
                FEN_CYCLES(4);
                const u32 n = fen::Ld32(r, r[4] + kMwListBCount);
                bool found = false;
                for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(n); i++) {
                    FEN_CYCLES(4);
                    if (fen::Ld32(r, r[4] + kMwListB + kItemBytes * i + kItemValue) == pending) {
                        found = true;
                        break;
                    }
                }
                if (found) {
                    r[6] = kEntryListB;
                } else {
                    r[6] = pending;
                    fen::St32(r, r[4] + kMwPending, 0);
                }
            }
            FEN_CYCLES(3);
            const u32 w = fen::Ld32(r, r[4] + kMwPending);
            if (w == kSelNone) {
                FEN_CYCLES(8);
                fen::St32(r, r[8] + kMpSelect, r[6]);
                fen::St32(r, r[8] + kMpAttrs, r[4] + kMwListAAttrs);
                r[0] = fen::Ld32(r, kMainTemplatePool);
                r[1] = fen::Ld32(r, kMainOptionPool);
                r[2] = r[8];
                r[3] = r[4] + kMwListA;
                FEN_CALL_NTH(MenuAOpenTextIds, 1);
                FEN_CYCLES(3);
                fen::St8(r, r[4] + kMwMainMenu, r[0]);
                fen::St32(r, r[4] + kMwState, 3);
                return SeqReturn(r, kProcContinue);
            }
            fen::St32(r, r[4] + kMwState, w == kSelDirectListC ? 8 : 4);
            fen::St32(r, r[4] + kMwDelay, 0);
            continue;
        }
        case 3: {
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwMainMenu));
            FEN_CALL_NTH(MenuACursor, 1);
            FEN_CYCLES(3);
            if (r[0] != fen::Ld32(r, r[4] + kMwHelpIndex)) {
                fen::St32(r, r[4] + kMwHelpIndex, r[0]);
                FEN_DO(PrintHelp(f, r, fen::Ld16(r, r[4] + kMwListAHelp + 2 * r[0]), 1));
            }
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwMainMenu));
            FEN_CALL_NTH(MenuAResult, 1);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[0] = 0;
                r[1] = r[fen::SP] + kFrLocal;
                FEN_CALL(InputGetHeld);
                FEN_CYCLES(3);
                // L shows three cells of the display table while it is held.
                if ((fen::Ld16(r, r[fen::SP] + kFrLocal) & kHeldL) != 0) {
                    r[0] = 0;
                    r[1] = 0;
                    FEN_CALL_NTH(DispGridSet5, 1);
                    r[0] = 1;
                    r[1] = 0;
                    FEN_CALL_NTH(DispGridSet5, 2);
                    r[0] = 4;
                    r[1] = 0;
                    FEN_CALL_NTH(DispGridSet5, 3);
                    r[1] = 1;
                } else {
                    r[0] = 0;
                    r[1] = 0;
                    FEN_CALL_NTH(DispGridClear5, 1);
                    r[0] = 1;
                    r[1] = 0;
                    FEN_CALL_NTH(DispGridClear5, 2);
                    r[0] = 4;
                    r[1] = 0;
                    FEN_CALL_NTH(DispGridClear5, 3);
                    r[1] = 0;
                }
                FEN_CYCLES(3);
                r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwMainMenu));
                FEN_CALL(MenuBSetPassive);
                return SeqReturn(r, kProcContinue);
            }
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwMainMenu));
            FEN_CALL_NTH(MenuASelectedItem, 1);
            FEN_CYCLES(4);
            const u32 s = r[0];
            if (s == kEntryListB) {
                fen::St32(r, r[4] + kMwState, 4);
                fen::St32(r, r[4] + kMwDelay, kDelayFrames);
                continue;
            }
            if (s == kEntryFixed) {
                if (fen::Ld8(r, r[4] + kMwNoCurrent) != 0) return Leave(r, 5);
                fen::St32(r, r[4] + kMwState, 6);
                fen::St32(r, r[4] + kMwFixedValue, 5);
                fen::St32(r, r[4] + kMwDelay, kDelayFrames);
                continue;
            }
            if (s == 27) {
                r[0] = r[fen::SP] + kFrLocal;
                FEN_CALL(GameVarSlotCode);
                FEN_CYCLES(3);
                return Leave(r, fen::Ld8(r, r[fen::SP] + kFrLocal) == 3 ? 6 : 5);
            }
            if (s == kSelListC || s == kSelListC2) {
                fen::St32(r, r[4] + kMwState, 8);
                fen::St32(r, r[4] + kMwDelay, kDelayFrames);
                continue;
            }
            return Leave(r, s);
        }
        case 4:
            FEN_DO(CloseRule(f, r, kMwMainMenu, 4, 4, 4, 4));
            FEN_DO(DelayRule(r));
            FEN_CYCLES(10);
            fen::St32(r, r[8] + kMpSelect, fen::Ld32(r, r[4] + kMwPending));
            fen::St32(r, r[4] + kMwPending, 0);
            fen::St32(r, r[8] + kMpAttrs, r[4] + kMwListBAttrs);
            r[0] = fen::Ld32(r, kListBTemplatePool);
            r[1] = fen::Ld32(r, kListBOptionPool);
            r[2] = r[8];
            r[3] = r[4] + kMwListB;
            FEN_CALL_NTH(MenuAOpenTextIds, 2);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kMwListBMenu, r[0]);
            fen::St32(r, r[4] + kMwState, 5);
            return SeqReturn(r, kProcContinue);
        case 5: {
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwListBMenu));
            FEN_CALL_NTH(MenuACursor, 2);
            FEN_CYCLES(3);
            if (r[0] + kListBHelpBase != fen::Ld32(r, r[4] + kMwHelpIndex)) {
                fen::St32(r, r[4] + kMwHelpIndex, r[0] + kListBHelpBase);
                FEN_DO(PrintHelp(f, r, fen::Ld16(r, r[4] + kMwListBHelp + 2 * r[0]), 2));
            }
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwListBMenu));
            FEN_CALL_NTH(MenuAResult, 2);
            FEN_CYCLES(2);
            if (r[0] != 0) return SeqReturn(r, kProcContinue);
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwListBMenu));
            FEN_CALL_NTH(MenuASelectedItem, 2);
            FEN_CYCLES(3);
            if (r[0] == kValueReturn || r[0] == kValueEnd) {
                BackToHub(r, kEntryListB);
                continue;
            }
            return Leave(r, r[0]);
        }
        case 6:
            FEN_DO(CloseRule(f, r, kMwMainMenu, 5, 5, 5, 5));
            FEN_DO(DelayRule(r));
            FEN_CYCLES(8);
            fen::St32(r, r[8] + kMpSelect, fen::Ld32(r, r[4] + kMwFixedValue));
            r[0] = 0;
            r[1] = fen::Ld32(r, kFixedOptionPool);
            r[2] = r[8];
            r[3] = fen::Ld32(r, kFixedItemsPool);
            FEN_CALL_NTH(MenuAOpenTextIds, 3);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kMwFixedMenu, r[0]);
            FEN_DO(PrintHelp(f, r, fen::Ld32(r, kFixedHelpPool), 3));
            fen::St32(r, r[4] + kMwHelpIndex, ~0u);
            fen::St32(r, r[4] + kMwState, 7);
            return SeqReturn(r, kProcContinue);
        case 7:
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwFixedMenu));
            FEN_CALL_NTH(MenuAResult, 3);
            FEN_CYCLES(2);
            if (r[0] != 0) return SeqReturn(r, kProcContinue);
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwFixedMenu));
            FEN_CALL_NTH(MenuASelectedItem, 3);
            FEN_CYCLES(3);
            if (r[0] == kValueReturn || r[0] == kValueEnd) {
                BackToHub(r, kEntryFixed);
                continue;
            }
            fen::St32(r, r[4] + kMwFixedValue, r[0]);
            return Leave(r, r[0]);
        case 8:
            FEN_DO(CloseRule(f, r, kMwMainMenu, 6, 6, 6, 6));
            FEN_DO(DelayRule(r));
            FEN_CYCLES(14);
            fen::St32(r, r[8] + kMpSelect, fen::Ld32(r, r[4] + kMwListCCursor));
            fen::St16(r, r[8] + kMpHalf, fen::Ld32(r, kListCHalfPool));
            fen::St32(r, r[8] + kMpWord, kListCWord);
            fen::St32(r, r[8] + kMpAttrs, r[4] + kMwListCAttrs);
            fen::OutArg(r, 0, fen::Ld32(r, r[4] + kMwListCCount));
            fen::OutArg(r, 1, kListCPageRows);
            r[0] = fen::Ld32(r, kListCTemplatePool);
            r[1] = fen::Ld32(r, kListCOptionPool);
            r[2] = r[8];
            r[3] = fen::Ld32(r, kListCTextRoutinePool);
            FEN_CALL(MenuCCreate);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kMwListCMenu, r[0]);
            FEN_CALL_NTH(Ov1SeqSelIsCurrent, 1);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kMwSelCurrent, r[0]);
            FEN_DO(PrintListCHelp(f, r, 4));
            fen::St32(r, r[4] + kMwHelpIndex, ~0u);
            fen::St32(r, r[4] + kMwState, 9);
            return SeqReturn(r, kProcContinue);
        case 9: {
            FEN_CALL_NTH(Ov1SeqSelIsCurrent, 2);
            FEN_CYCLES(3);
            if ((r[0] & 0xFF) != fen::Ld8(r, r[4] + kMwSelCurrent)) {
                fen::St8(r, r[4] + kMwSelCurrent, r[0]);
                FEN_DO(PrintListCHelp(f, r, 5));
            }
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwListCMenu));
            FEN_CALL(MenuCResult);
            FEN_CYCLES(2);
            if (r[0] != 0) return SeqReturn(r, kProcContinue);
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwListCMenu));
            FEN_CALL(MenuCSelectedItem);
            FEN_CYCLES(4);
            const u32 v =
                r[0] == kNoValue ? kNoValue : fen::Ld32(r, r[4] + kMwListC + kItemBytes * r[0] + kItemValue);
            if (v == kNoValue) {
                BackToHub(r, kSelListC);
                continue;
            }
            r[0] = v;
            FEN_CALL(GameVar49WordSet);
            return Leave(r, 4);
        }
        case 10: {
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwTextBox));
            if (r[0] != fen::Sext8(kNoWindow)) {
                FEN_CALL_NTH(TextBoxBusy, 1);
                FEN_CYCLES(2);
                if (r[0] != 0) return SeqReturn(r, kProcContinue);
            }
            r[6] = 1; // every menu closed
            for (u32 slot = kMwMainMenu; slot <= kMwListCMenu; slot++) {
                FEN_CYCLES(4);
                r[0] = fen::Sext8(fen::Ld8(r, r[4] + slot));
                if (r[0] == fen::Sext8(kNoWindow)) continue;
                if (slot == kMwListCMenu) {
                    FEN_CALL_NTH(MenuCIsOpen, 7);
                } else {
                    FEN_CALL_NTH(MenuAIsOpen, 7);
                }
                FEN_CYCLES(3);
                if (r[0] != 0) {
                    r[6] = 0;
                    continue;
                }
                r[0] = fen::Sext8(fen::Ld8(r, r[4] + slot));
                if (slot == kMwListCMenu) {
                    FEN_CALL_NTH(MenuCClose, 7);
                } else {
                    FEN_CALL_NTH(MenuAClose, 7);
                }
                fen::St8(r, r[4] + slot, kNoWindow);
            }
            FEN_CYCLES(3);
            r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwTextBox));
            if (r[6] != 0 && r[0] != fen::Sext8(kNoWindow)) {
                FEN_CALL_NTH(TextBoxBusy, 2);
                FEN_CYCLES(3);
                if (r[0] != 0) {
                    r[6] = 0;
                } else {
                    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwTextBox));
                    FEN_CALL(TextBoxClose);
                    fen::St8(r, r[4] + kMwTextBox, kNoWindow);
                }
            }
            if (r[6] != 0) fen::St32(r, r[4] + kMwState, 11);
            return SeqReturn(r, kProcContinue);
        }
        case 11: {
            FEN_CALL_NTH(Ov1PanelRegistryBusy, 3);
            FEN_CYCLES(3);
            if (r[0] != 0) return SeqReturn(r, kProcContinue);
            const u32 action = fen::Ld32(r, r[5] + kSgExitAction);
            if ((action >= 15 && action <= 19) || action == 23) {
                FEN_CALL_NTH(Ov1PanelVeneerW, 2);
                fen::St32(r, r[4] + kMwState, 13);
            } else {
                fen::St32(r, r[4] + kMwState, 12);
            }
            return SeqReturn(r, kProcContinue);
        }
        case 12: return Finish(f, r, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
        default: // 13
            FEN_CALL_NTH(Ov1PanelRegistryBusy, 4);
            FEN_CYCLES(2);
            if (r[0] != 0) return SeqReturn(r, kProcContinue);
            return Finish(f, r, 2, 2, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2);
        }
    }
}

// The item text of list C: the entry's name with a tag for its state, in
// the current entry's own format.
FEN_FUNC(Ov1SeqListCText) {
    constexpr u32 kBlockBytes = 80, kSlotTag = 56, kSlotName = 60;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4 + kBlockBytes + 4;
    r[4] = r[0];
    r[7] = fen::Ld32(r, fen::Ld32(r, kSequencePool) + kSgWork) + kMwListC + kItemBytes * r[1]; // the entry
    r[5] = fen::Ld32(r, 0x02332630);                                                           // tag word
    r[6] = fen::Ld32(r, 0x02332634);                                                           // format
    const u32 v = fen::Ld32(r, r[7] + kItemValue);
    if (v != kNoValue) {
        FEN_CYCLES(3);
        r[0] = v;
        FEN_CALL(GameVar4DTest);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            r[5] = fen::Ld32(r, 0x02332638);
        } else {
            r[0] = v;
            FEN_CALL(GameVar4CTest);
            FEN_CYCLES(2);
            if (r[0] == 0) r[5] = fen::Ld32(r, 0x0233263C);
        }
        FEN_CALL(GameVar4AGet);
        FEN_CYCLES(2);
        if (r[0] == fen::Ld32(r, r[7] + kItemValue)) r[6] = fen::Ld32(r, 0x02332640);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + 4 + kSlotTag, r[5]);
    r[0] = fen::Ld16(r, r[7] + kItemText);
    FEN_CALL(TextByIdToScratch);
    FEN_CYCLES(7);
    fen::St32(r, r[fen::SP] + 4 + kSlotName, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + 4);
    r[0] = r[4];
    r[1] = 1024;
    r[2] = r[6];
    r[3] = fen::Ld32(r, 0x02332644);
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += 4 + kBlockBytes + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Whether the list C entry under the cursor is the current one (its value is not -1).
FEN_FUNC(Ov1SeqSelIsCurrent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSequencePool) + kSgWork);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwListCMenu));
    FEN_CALL(MenuCSelectedIndex);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, r[4] + kMwListC + kItemBytes * r[0] + kItemValue);
    if (r[4] == kNoValue) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GameVar4AGet);
    FEN_CYCLES(3);
    r[0] = r[0] == r[4] ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov1MenuHintGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kMenuHintPool));
    FEN_RETURN_LR();
}
