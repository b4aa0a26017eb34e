// The name-entry sequence: the character-entry dialog, then the confirmation of
// the entered text, back to editing or on to storing it by the dialog's mode;
// an opener and closer of the dialog's work object for the long codes, its
// release, and two windows that print a fixed text.
#include "game/declarations/ov11.h"
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::keyboard;

namespace {
constexpr u32 kOpenGlobals = 0x020376E0, kOpenTemplate = 0x020376E4, kOpenDraw = 0x020376E8;
constexpr u32 kCloseGlobals = 0x02037774;
constexpr u32 kUpdateGlobals = 0x02037C28, kCodeTemplate = 0x02037C30, kFieldDraw = 0x02037C34,
              kFieldTemplate = 0x02037C38, kThirdTemplate = 0x02037C3C, kThirdDraw = 0x02037C40,
              kKeysTemplate = 0x02037C44, kKeysDraw = 0x02037C48;
constexpr u32 kFreeGlobals = 0x02037C74, kTextIdA = 0x02037CA4, kTextIdB = 0x02037CD4;
constexpr u32 kNameVariable = 63, kCopyBound = 64, kEditKey = 6;
constexpr u32 kCloseFreeStep = 12, kWindowsSetStep = 3, kWindowsCloseStep = 4, kWindowsDoneStep = 5;
constexpr u32 kConfirmed = 0, kEditAgain = 1;

u32 WorkAt(u32* r, u32 globalsPool) { return fen::Ld32(r, fen::Ld32(r, globalsPool) + kOpenWork); }

// The whole body of the two draw routines: the text of the id in the pool word at (0, 0).
fen::Flow DrawFixedText(fen::Frame& f, u32* const r, u32 textIdPool) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 0;
    r[3] = fen::Ld32(r, textIdPool);
    FEN_CALL(TextDrawId);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_POP_RETURN(kR4);
}
} // namespace

// Opens the dialog's work object for a long code (variant 0: mode 5, 54
// characters; 1: mode 6, 34) with one kind-H window.
FEN_FUNC(NameEntryOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = r[0];
    r[6] = r[3];
    r[0] = kWorkBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kOpenGlobals) + kOpenWork, r[4]);
    r[1] = kWorkBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kNameEntryFlag, 1);
    if (r[5] == 0 || r[5] == 1) {
        fen::St32(r, r[4] + kMode, r[5] == 0 ? 5 : 6);
        fen::St8(r, r[4] + kMaxLength, r[5] == 0 ? 54 : 34);
        fen::St16(r, r[4] + kTitle, fen::InArg<u16>(r, f, 0));
    }
    fen::St32(r, r[4] + kSavedPtr, 0);
    fen::St32(r, r[4] + kTextPtr, r[4] + kText);
    for (u32 i = 0; i < kTextBytes; i++) fen::St8(r, r[4] + kText + i, 0);
    r[0] = r[4] + kText;
    r[1] = r[6];
    r[2] = fen::Ld8(r, r[4] + kMaxLength);
    FEN_CALL(MemCopy8);
    FEN_CYCLES(6);
    r[2] = fen::Ld8(r, r[4] + kMaxLength);
    for (r[1] = 0; S(r[1]) < S(r[2]) && fen::Ld8(r, r[4] + kText + r[1]) != 0; r[1]++) FEN_CYCLES(4);
    for (; S(r[1]) < S(r[2]); r[1]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kText + r[1], 0);
    }
    r[0] = fen::Ld32(r, kOpenTemplate);
    r[1] = fen::Ld32(r, kOpenDraw);
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kTextWindow, r[0]);
    fen::St32(r, r[4] + kSequenceState, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR6);
}

// One step of its 13-call close; 1 once the work object is freed (or none exists).
FEN_FUNC(NameEntryClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kCloseGlobals);
    r[4] = fen::Ld32(r, r[5] + kOpenWork);
    if (r[4] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[1] = fen::LdS16(r, r[4] + kCloseStep);
    if (r[1] == 0) {
        r[0] = fen::LdS8(r, r[4] + kTextWindow);
        FEN_CALL(WinKindHSetA);
    } else if (r[1] == 1) {
        r[0] = fen::LdS8(r, r[4] + kTextWindow);
        FEN_CALL(WinKindHClose);
    } else if (r[1] == kCloseFreeStep) {
        r[0] = r[4];
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kOpenWork, 0);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kCloseStep, fen::Ld16(r, r[4] + kCloseStep) + 1);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// One frame of the sequence: 1 while it runs, 4 once the text is stored.
FEN_FUNC(NameEntryUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kCopyBound;
    r[4] = WorkAt(r, kUpdateGlobals);
    r[5] = fen::Ld32(r, r[4] + kMode);
    switch (fen::Ld32(r, r[4] + kSequenceState)) {
    case 0: fen::St32(r, r[4] + kSequenceState, 1); break;
    case 1:
        FEN_CALL(DlgA488Update);
        FEN_CYCLES(2);
        if (r[0] == 3) fen::St32(r, r[4] + kSequenceState, 2);
        break;
    case 2: {
        // The dialog's windows close over six frames.
        FEN_CYCLES(3);
        r[6] = 0; // finished
        if (r[4] == 0) {
            r[6] = 1;
        } else {
            r[1] = fen::LdS16(r, r[4] + kCloseStep);
            if (r[1] == kWindowsSetStep) {
                r[0] = fen::LdS8(r, r[4] + kTextWindow);
                FEN_CALL_NTH(WinKindHSetA, 1);
                r[0] = fen::LdS8(r, r[4] + kKeysWindow);
                FEN_CALL_NTH(WinKindHSetA, 2);
                FEN_CYCLES(2);
                r[0] = fen::LdS8(r, r[4] + kThirdWindow);
                if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL_NTH(WinKindHSetA, 3);
            } else if (r[1] == kWindowsCloseStep) {
                r[0] = fen::LdS8(r, r[4] + kTextWindow);
                FEN_CALL_NTH(WinKindHClose, 1);
                r[0] = fen::LdS8(r, r[4] + kKeysWindow);
                FEN_CALL_NTH(WinKindHClose, 2);
                FEN_CYCLES(2);
                r[0] = fen::LdS8(r, r[4] + kThirdWindow);
                if (r[0] != fen::Sext8(kNoWindow)) FEN_CALL_NTH(WinKindHClose, 3);
                FEN_CYCLES(1);
                fen::St8(r, r[4] + kThirdWindow, kNoWindow);
            } else if (r[1] == kWindowsDoneStep) {
                r[6] = 1;
            }
            if (r[6] == 0) fen::St16(r, r[4] + kCloseStep, fen::Ld16(r, r[4] + kCloseStep) + 1);
        }
        FEN_CYCLES(3);
        if (r[6] != 0) fen::St32(r, r[4] + kSequenceState, r[5] == 8 || r[5] > 9 ? 4 : 5);
        break;
    }
    case 3:
        // Stores the confirmed text by mode and stays here.
        FEN_CYCLES(3);
        if (r[5] == 0) {
            FEN_CALL(RosterModeAdjustA);
            FEN_CYCLES(2);
            if (r[0] != kNone) {
                r[6] = r[0];
                FEN_CALL(StateBlockEntryAt);
                r[7] = r[0];
                r[0] = r[6];
                FEN_CALL(RosterSlotIndex);
                FEN_CALL(StateRecord104At);
                r[6] = r[0];
                r[0] = r[7] + kRec68Name;
                r[1] = r[4] + kText;
                r[2] = kNameBytes;
                FEN_CALL_NTH(TextCopyPadded, 1);
                r[0] = kNameVariable;
                r[1] = r[7] + kRec68Name;
                r[2] = kNameBytes;
                FEN_CALL(GameVarWriteBytes);
                FEN_CYCLES(2);
                if (r[6] != 0) {
                    r[0] = r[6] + kRec104Name;
                    r[1] = r[4] + kText;
                    r[2] = kNameBytes;
                    FEN_CALL_NTH(TextCopyPadded, 2);
                }
            }
        } else if (r[5] == 1) {
            FEN_CALL_OVERLAY(SceneTaskDefaultKindOther);
            r[0] = r[4] + kText;
            FEN_CALL(NameBufferSet);
        }
        r[0] = proc::kUpdateExit;
        r[fen::SP] += kCopyBound;
        FEN_POP_RETURN(kR4ToR7);
    case 5:
        r[0] = r[fen::SP];
        r[1] = r[4] + kText;
        r[2] = kCopyBound;
        FEN_CALL(TextCopyBounded);
        r[0] = r[fen::SP];
        FEN_CALL(TextEntryOpen);
        FEN_CYCLES(2);
        if (r[5] == 1) FEN_CALL(TextEntrySetAltFormat);
        FEN_CYCLES(1);
        fen::St32(r, r[4] + kSequenceState, 6);
        break;
    case 6:
        FEN_CALL(TextEntryUpdate);
        FEN_CYCLES(3);
        if (r[0] == kConfirmed) {
            fen::St32(r, r[4] + kSequenceState, 8);
        } else if (r[0] == kEditAgain) {
            fen::St32(r, r[4] + kSequenceState, 9);
            fen::St16(r, r[4] + kCloseStep, 0);
        }
        break;
    case 8:
        FEN_CALL_NTH(TextEntryClose, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            if (fen::Ld8(r, r[4] + kFlagA) == 0) FEN_CALL_OVERLAY(ScriptObjDeliverZero);
            FEN_CYCLES(1);
            fen::St32(r, r[4] + kSequenceState, 3);
        }
        break;
    case 9:
        // Back to editing: the dialog's windows again.
        FEN_CALL_NTH(TextEntryClose, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        if (r[5] == 5 || r[5] == 6) {
            r[0] = fen::Ld32(r, kCodeTemplate);
            r[1] = fen::Ld32(r, kFieldDraw);
            FEN_CALL_NTH(WinKindHOpen, 1);
            FEN_CYCLES(1);
            fen::St8(r, r[4] + kTextWindow, r[0]);
        } else {
            FEN_CYCLES(6);
            fen::St8(r, r[4] + kLayout, fen::Ld8(r, r[4] + kLayoutAtOpen));
            fen::St8(r, r[4] + kSelectedKey, kEditKey);
            fen::St8(r, r[4] + kInsert, 0);
            r[0] = fen::Ld32(r, kFieldTemplate);
            r[1] = fen::Ld32(r, kFieldDraw);
            FEN_CALL_NTH(WinKindHOpen, 2);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kTextWindow, r[0]);
            if (r[5] == 4 || r[5] == 9) {
                fen::St8(r, r[4] + kThirdWindow, kNoWindow);
            } else {
                r[0] = fen::Ld32(r, kThirdTemplate);
                r[1] = fen::Ld32(r, kThirdDraw);
                FEN_CALL_NTH(WinKindHOpen, 3);
                FEN_CYCLES(1);
                fen::St8(r, r[4] + kThirdWindow, r[0]);
            }
            FEN_CALL(DlgA488TextLength);
            FEN_CYCLES(3);
            r[1] = fen::Ld8(r, r[4] + kMaxLength);
            fen::St8(r, r[4] + kCursor, r[0] == r[1] ? r[1] - 1 : r[0]);
        }
        r[0] = fen::Ld32(r, kKeysTemplate);
        r[1] = fen::Ld32(r, kKeysDraw);
        FEN_CALL_NTH(WinKindHOpen, 4);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kKeysWindow, r[0]);
        fen::St32(r, r[4] + kSequenceState, 0);
        break;
    default: break; // 4, 7 and above: rest
    }
    r[0] = proc::kUpdateGoOn;
    r[fen::SP] += kCopyBound;
    FEN_POP_RETURN(kR4ToR7);
}

// Frees the dialog's work object, if any.
FEN_FUNC(NameEntryFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFreeGlobals);
    r[0] = fen::Ld32(r, r[4] + kOpenWork);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(1);
        fen::St32(r, r[4] + kOpenWork, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Draw routine of a kind-H window: a fixed text.
FEN_FUNC(NameEntryDrawA) { return DrawFixedText(f, r, kTextIdA); }

// The same with the second text.
FEN_FUNC(NameEntryDrawB) { return DrawFixedText(f, r, kTextIdB); }
