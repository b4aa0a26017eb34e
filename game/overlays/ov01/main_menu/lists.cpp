// The main menu process: its request, its start routine that builds the three
// menu lists from the game's progress, the list routines and the exit routine.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
// Ov1MenuRow: the action code, its text id (0 ends the table) and its help text id.
constexpr u32 kRowBytes = 8, kRowValue = 0, kRowText = 4, kRowHelp = 6;
constexpr u32 kListARowsPool = 0x023315EC, kListBRowsPool = 0x023316C4;
constexpr u32 kListCLastTextPool = 0x02331550, kListCClosingTextPool = 0x02331554;
constexpr u32 kListCFirstText = 370, kListCSlots = 5;
constexpr u32 kSelectionFromTable = 32;
constexpr u32 kAttrEnabled = 0, kAttrDisabled = 3;
constexpr u32 kListAPickDefault = 2;

// A list of the work block: where its count, entries, attribute bytes and help ids are.
struct SeqList {
    u32 count, entries, attrs, help;
};
constexpr SeqList kListA{kMwListACount, kMwListA, kMwListAAttrs, kMwListAHelp};
constexpr SeqList kListB{kMwListBCount, kMwListB, kMwListBAttrs, kMwListBHelp};

// Appends the row of `code` from the list's row table (r0 = code, r1 = enabled).
fen::Flow ListAdd(u32* r, u32 rowsPool, u32 globalPool, const SeqList& list) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, rowsPool);
    for (;; r[2] += kRowBytes) {
        FEN_CYCLES(5);
        r[3] = fen::Ld16(r, r[2] + kRowText);
        if (r[3] == 0) FEN_RETURN_LR();
        if (fen::Ld32(r, r[2] + kRowValue) == r[0]) break;
    }
    FEN_CYCLES(14);
    r[12] = fen::Ld32(r, fen::Ld32(r, globalPool) + kSgWork);
    const u32 n = fen::Ld32(r, r[12] + list.count);
    fen::St32(r, r[12] + list.entries + kItemBytes * n + kItemValue, fen::Ld32(r, r[2] + kRowValue));
    fen::St16(r, r[12] + list.entries + kItemBytes * n + kItemText, r[3]);
    fen::St8(r, r[12] + list.attrs + n, r[1] != 0 ? kAttrEnabled : kAttrDisabled);
    fen::St16(r, r[12] + list.help + 2 * n, fen::Ld16(r, r[2] + kRowHelp));
    fen::St32(r, r[12] + list.count, n + 1);
    FEN_RETURN_LR();
}
} // namespace

// Asks the sequencer for the main menu process; the selection tells it where to resume.
FEN_FUNC(Ov1SeqRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kSeqDescriptorPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[1] = fen::Ld32(r, kSeqRequestPool);
        fen::St32(r, r[1] + kSgExitAction, 0);
        fen::St32(r, r[1] + kSgSelection, r[4]);
    }
    FEN_POP_RETURN(kR4);
}

// Start routine: the work block and the three lists from the game's progress.
FEN_FUNC(Ov1SeqStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[7] = fen::Ld32(r, kSeqStartPool);
    r[0] = kSeqWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(6);
    r[4] = r[0];
    fen::St32(r, r[7] + kSgWork, r[4]);
    fen::St32(r, r[4] + kMwListACount, 0);
    fen::St32(r, r[4] + kMwListBCount, 0);
    fen::St32(r, r[4] + kMwListCCount, 0);

    // List C: the slots the game has, the current one marked, then the last entry.
    for (r[5] = 0; r[5] < kListCSlots; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[5];
        FEN_CALL(GameVar4BTest);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CALL_NTH(GameVar4AGet, 1);
        FEN_CYCLES(12);
        r[1] = fen::Ld32(r, r[4] + kMwListCCount);
        fen::St16(r, r[4] + kMwListC + kItemBytes * r[1] + kItemText, kListCFirstText + r[5]);
        fen::St32(r, r[4] + kMwListC + kItemBytes * r[1] + kItemValue, r[5]);
        fen::St8(r, r[4] + kMwListCAttrs + r[1], r[0] == r[5] ? 1 : 0);
        fen::St32(r, r[4] + kMwListCCount, r[1] + 1);
    }
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, r[4] + kMwListCCount);
    fen::St16(r, r[4] + kMwListC + kItemBytes * r[1] + kItemText, fen::Ld32(r, kListCLastTextPool));
    fen::St32(r, r[4] + kMwListC + kItemBytes * r[1] + kItemValue, ~0u);
    fen::St8(r, r[4] + kMwListCAttrs + r[1], 0);
    fen::St32(r, r[4] + kMwListCCount, r[1] + 1);

    // The current list C value, and the cursor on its entry.
    if (fen::Ld32(r, r[7] + kSgSelection) == kSelectionFromTable) {
        FEN_CALL(GameVar49WordGet);
    } else {
        FEN_CALL_NTH(GameVar4AGet, 2);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kMwListCCursor, 0);
    if (r[0] == ~0u) {
        fen::St8(r, r[4] + kMwNoCurrent, 1);
    } else {
        fen::St8(r, r[4] + kMwNoCurrent, 0);
        const u32 n = fen::Ld32(r, r[4] + kMwListCCount);
        for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(n); r[1]++) {
            FEN_CYCLES(4);
            if (fen::Ld32(r, r[4] + kMwListC + kItemBytes * r[1] + kItemValue) == r[0]) {
                fen::St32(r, r[4] + kMwListCCursor, r[1]);
                break;
            }
        }
    }

    // Lists A and B. r6 = 1 while the game has a save whose mode allows the last entries.
    auto addA = [&](u32 code, u32 enabled, u32 nth) -> fen::Flow {
        r[0] = code;
        r[1] = enabled;
        FEN_CALL_NTH(Ov1SeqListAAdd, nth);
        return fen::Flow::Next;
    };
    auto addB = [&](u32 code, u32 enabled, u32 nth) -> fen::Flow {
        r[0] = code;
        r[1] = enabled;
        FEN_CALL_NTH(Ov1SeqListBAdd, nth);
        return fen::Flow::Next;
    };
    FEN_CYCLES(2);
    r[6] = 0;
    FEN_CALL(FlagBitsAny128);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_DO(addB(2, 1, 1));
    FEN_CALL(GameIdIsSet);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        FEN_DO(addB(24, 1, 2));
        FEN_DO(addA(3, 1, 1));
    } else {
        r[6] = 1;
        FEN_CALL(SaveModeCheckE);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_DO(addA(11, 1, 2));
            FEN_DO(addA(14, 1, 3));
        } else {
            FEN_CALL(SaveModeSelect);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                FEN_DO(addA(10, 1, 4));
            } else {
                FEN_CALL(GameVarMode50);
                FEN_CYCLES(3);
                if (r[0] == 2) {
                    FEN_DO(addA(13, 1, 5));
                } else if (r[0] == ~0u) {
                    FEN_DO(addA(26, 1, 6));
                    r[6] = 0;
                    FEN_CALL(ModeOneCheckC);
                    FEN_CYCLES(2);
                    if (r[0] != 0) FEN_DO(addA(12, 1, 7));
                } else {
                    FEN_DO(addA(27, 1, 8));
                }
            }
        }
        // Progress queries, each asked where its entry goes.
        const struct {
            u32 query, code;
            bool listB;
        } progress[] = {{4, 15, false}, {3, 18, false}, {4, 17, false}, {8, 19, false}, {26, 20, true}};
        for (const auto& p : progress) {
            FEN_CYCLES(3);
            r[0] = p.query;
            FEN_CALL_NTH(GameVarQuery8, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            if (p.listB)
                FEN_DO(addB(p.code, 1, 3));
            else
                FEN_DO(addA(p.code, 1, 9));
        }
        FEN_CYCLES(3);
        r[0] = 1;
        FEN_CALL_NTH(GameVarQuery8, 2);
        FEN_DO(addB(8, r[0], 4));
        FEN_DO(addB(9, 1, 5));
        FEN_DO(addB(24, 1, 6));
        FEN_DO(addB(7, 1, 7));
    }
    FEN_DO(addA(25, 1, 10));
    FEN_DO(addB(16, 1, 8));
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::Ld32(r, r[4] + kMwListCCount)) > 1) {
        FEN_CALL(GameVar4B4CDiffer);
        FEN_CYCLES(3);
        if (r[0] == 0)
            FEN_DO(r[6] == 0 ? addA(28, 1, 11) : addA(30, 0, 12));
        else
            FEN_DO(r[6] == 0 ? addA(29, 1, 13) : addA(31, 0, 14));
    }
    FEN_DO(addB(33, 1, 9));

    // Closing entries, not counted.
    FEN_CYCLES(20);
    r[1] = fen::Ld32(r, r[4] + kMwListACount);
    fen::St16(r, r[4] + kMwListA + kItemBytes * r[1] + kItemText, 0);
    fen::St32(r, r[4] + kMwListA + kItemBytes * r[1] + kItemValue, 1);
    r[1] = fen::Ld32(r, r[4] + kMwListBCount);
    fen::St16(r, r[4] + kMwListB + kItemBytes * r[1] + kItemText, 0);
    fen::St32(r, r[4] + kMwListB + kItemBytes * r[1] + kItemValue, 1);
    r[1] = fen::Ld32(r, r[4] + kMwListCCount);
    fen::St16(r, r[4] + kMwListC + kItemBytes * r[1] + kItemText, fen::Ld32(r, kListCClosingTextPool));
    fen::St32(r, r[4] + kMwListC + kItemBytes * r[1] + kItemValue, ~0u);
    fen::St16(r, r[4] + kMwListC + kItemBytes * (r[1] + 1) + kItemText, 0);
    fen::St32(r, r[4] + kMwListC + kItemBytes * (r[1] + 1) + kItemValue, ~0u);

    for (u32 slot = kMwMainMenu; slot <= kMwTextBox; slot++) fen::St8(r, r[4] + slot, kNoWindow);
    fen::St32(r, r[4] + kMwHelpIndex, ~0u);
    fen::St32(r, r[4] + kMwState, 0);
    fen::St32(r, r[4] + kMwPending, fen::Ld32(r, r[7] + kSgSelection));
    fen::St32(r, r[7] + kSgExitAction, 0);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(Ov1SeqListAAdd) { return ListAdd(r, kListARowsPool, kSeqListAAddPool, kListA); }

// r0 = the code when list A holds it, else the default entry's code.
FEN_FUNC(Ov1SeqListAPick) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSeqListAPickPool) + kSgWork);
    r[2] = fen::Ld32(r, r[1] + kMwListACount);
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[2]); r[3]++) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[1] + kMwListA + kItemBytes * r[3] + kItemValue) == r[0]) FEN_RETURN_LR();
    }
    r[0] = kListAPickDefault;
    FEN_RETURN_LR();
}

FEN_FUNC(Ov1SeqListBAdd) { return ListAdd(r, kListBRowsPool, kSeqListBAddPool, kListB); }

// Exit routine: closes what is still open and frees the work block.
FEN_FUNC(Ov1SeqExit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kSeqExitPool);
    r[4] = fen::Ld32(r, r[5] + kSgWork);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5);
    for (u32 slot = kMwMainMenu; slot <= kMwFixedMenu; slot++) {
        FEN_CYCLES(4);
        r[0] = fen::Sext8(fen::Ld8(r, r[4] + slot));
        if (r[0] == fen::Sext8(kNoWindow)) continue;
        switch (slot) {
        case kMwMainMenu: FEN_CALL_NTH(MenuAClose, 1); break;
        case kMwListBMenu: FEN_CALL_NTH(MenuAClose, 2); break;
        default: FEN_CALL_NTH(MenuAClose, 3); break;
        }
    }
    FEN_CYCLES(4);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwListCMenu));
    if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(MenuCClose);
    FEN_CYCLES(4);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kMwTextBox));
    if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL(TextBoxClose);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[5] + kSgWork);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[5] + kSgWork, 0);
    FEN_POP_RETURN(kR4 | kR5);
}
