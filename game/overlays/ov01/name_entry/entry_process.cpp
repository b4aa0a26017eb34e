// The entry process: dialog A on a working text, then the text-entry dialog
// on dialog A's result, back and forth until the text entry is finished;
// then the hand-over to the next process.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
constexpr u32 kStartPool = 0x0233720C, kExitPool = 0x02337238, kUpdatePool = 0x02337550;
constexpr u32 kFlagUpdatePool = 0x02337554, kFlagLeavePool = 0x02337588, kBlockWordPool = 0x02337558;
// Ov1EntryProcWork (76 bytes).
constexpr u32 kWorkBytes = 76;
constexpr u32 kEpState = 0, kEpAfterEntry = 4, kEpChanged = 8, kEpText = 9, kEpResult = 25, kEpEntryText = 41,
              kEpBefore = 57;
constexpr u32 kCompared = 10, kEntryTextBytes = 16;
constexpr u32 kDialogMode = 1, kDialogDone = 3;
constexpr u32 kBlockBytes = 152, kBlockWord132 = 132, kBlockWord136 = 136;

u32 FlagWord(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// Opens dialog A in its mode 1 on text `text`, with the text before editing.
fen::Flow OpenDialog(fen::Frame& f, u32* r, u32 text, u32 nth) {
    FEN_CYCLES(5);
    r[0] = kDialogMode;
    r[1] = r[4] + text;
    r[2] = 1;
    r[3] = r[4] + kEpBefore;
    FEN_CALL_NTH(DlgA488Open, nth);
    return fen::Flow::Next;
}

// The main menu process again: selection 0 with the flag word set, else 8.
fen::Flow BackToMenu(fen::Frame& f, u32* r, u32 flagPool) {
    FEN_CYCLES(4);
    r[0] = FlagWord(r, flagPool) != 0 ? 0 : 8;
    FEN_CALL(Ov1SeqRequest);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(Ov1EntryProcStart) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = kWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kStartPool), r[0]);
    fen::St8(r, r[0] + kEpChanged, 0);
    fen::St32(r, r[0] + kEpState, 0);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

FEN_FUNC(Ov1EntryProcExit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kExitPool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// One step of the two dialogs; 4 once the process hands over.
FEN_FUNC(Ov1EntryProcUpdate) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kBlockBytes;
    r[4] = fen::Ld32(r, fen::Ld32(r, kUpdatePool));
    r[6] = FlagWord(r, kFlagUpdatePool);
    auto done = [&](u32 result) -> fen::Flow {
        r[0] = result;
        r[fen::SP] += kBlockBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    };
    auto next = [&](u32 state) { fen::St32(r, r[4] + kEpState, state); };
    switch (fen::Ld32(r, r[4] + kEpState)) {
    case 0:
        if (r[6] == 0) FEN_CALL_NTH(Ov1PanelDVeneer, 1);
        next(1);
        break;
    case 1:
        FEN_CALL_NTH(Ov1PanelRegistryBusy, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        if (r[6] == 0) {
            r[0] = r[4] + kEpText;
            FEN_CALL_NTH(TextNameOrDefaultCopy, 1);
            r[0] = r[4] + kEpBefore;
            r[1] = r[4] + kEpText;
            FEN_CALL_NTH(TextCopy, 1);
            FEN_DO(OpenDialog(f, r, kEpText, 1));
        }
        next(2);
        break;
    case 2:
        FEN_CALL_NTH(Ov1PanelRegistryBusy, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        FEN_CALL(DlgA488Update);
        FEN_CYCLES(2);
        if (r[0] != kDialogDone) break;
        if (r[6] == 0) {
            FEN_CALL(Ov1PanelBVeneer1);
            FEN_CALL_NTH(DlgA488Result, 1);
            FEN_CYCLES(4);
            r[1] = r[4] + kEpText;
            r[2] = kCompared;
            FEN_CALL_NTH(TextCompareN, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                FEN_CALL_NTH(DlgA488Result, 2);
                FEN_CALL(NameBufferSet);
                r[0] = r[4] + kEpText;
                FEN_CALL_NTH(TextNameOrDefaultCopy, 2);
            }
            FEN_CYCLES(4);
            r[0] = r[4] + kEpBefore;
            r[1] = r[4] + kEpText;
            r[2] = kCompared;
            FEN_CALL_NTH(TextCompareN, 2);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kEpChanged, r[0] != 0 ? 1 : 0);
        }
        FEN_CALL_NTH(DlgA488Result, 3);
        FEN_CYCLES(4);
        r[5] = r[0];
        r[1] = r[0];
        r[0] = r[4] + kEpEntryText;
        r[2] = kEntryTextBytes;
        FEN_CALL(TextCopyBounded);
        FEN_CYCLES(3);
        r[0] = r[4] + kEpResult;
        r[1] = r[5];
        FEN_CALL_NTH(TextCopy, 2);
        next(3);
        break;
    case 3:
        FEN_CALL(DlgA488Close);
        FEN_CYCLES(2);
        if (r[0] != 0) next(9);
        break;
    case 6:
        FEN_CALL_NTH(Ov1PanelDVeneer, 2);
        FEN_DO(OpenDialog(f, r, kEpResult, 2));
        next(2);
        break;
    case 7:
        FEN_CALL(TextEntryClose);
        FEN_CYCLES(2);
        if (r[0] != 0) next(fen::Ld32(r, r[4] + kEpAfterEntry));
        break;
    case 9:
        r[0] = r[4] + kEpEntryText;
        FEN_CALL(TextEntryOpen);
        FEN_CALL(TextEntrySetAltFormat);
        next(10);
        break;
    case 10:
        FEN_CALL(TextEntryUpdate);
        FEN_CYCLES(3);
        if (r[0] == 0 || r[0] == 1) {
            fen::St32(r, r[4] + kEpAfterEntry, r[0] == 0 ? 11 : 6);
            next(7);
        }
        break;
    case 11:
        if (fen::Ld8(r, r[4] + kEpChanged) != 0) {
            FEN_CYCLES(8);
            fen::St32(r, r[fen::SP] + kBlockWord132, fen::Ld32(r, kBlockWordPool));
            fen::St32(r, r[fen::SP] + kBlockWord136, 0);
            r[0] = 2;
            r[1] = 1;
            r[2] = r[fen::SP];
            r[3] = 0;
            FEN_CALL(ProcParamSetDefault);
        } else {
            FEN_DO(BackToMenu(f, r, kFlagUpdatePool));
        }
        return done(kProcEnd);
    default: break; // 4, 5, 8 and above 11
    }
    return done(kProcContinue);
}

// Back to overlay 1's main process.
FEN_FUNC(Ov1EntryProcLeave) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(BackToMenu(f, r, kFlagLeavePool));
    FEN_POP_RETURN(0);
}
