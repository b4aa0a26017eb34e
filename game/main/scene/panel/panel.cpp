// The detail panel beside the list: its 20-byte record behind a global word,
// a kind-H panel window that draws the page of the entry or state record
// under the cursor, and the two page draw routines.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
// SceneCtlPanel fields.
constexpr u32 kPanelRec = 0x00, kPanelEntry = 0x04, kPanelValue = 0x08, kPanelWindow = 0x0C, kPanelFlag = 0x10,
              kPanelBytes = 20;
// StateRec176 fields of the record page.
constexpr u32 kRecHalfA = 0x9E, kRecHalfB = 0xA0, kRecHalfC = 0xA2, kRecFlagsMode = 0xAE;
// EntryView fields only the record page writes.
constexpr u32 kViewForm2 = 0x45, kViewHalves = 0x28, kViewPanelValue = 0x3C;

u32 Panel(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSceneAnchorPool) + kLiveWork); }
// Whether a text field of the view names text whose first halfword is not 0.
bool HasText(u32* r, u32 view, u32 field) {
    const u32 text = fen::Ld32(r, view + field);
    return text != 0 && fen::Ld16(r, text) != 0;
}
} // namespace

// Opens the panel on a state record.
FEN_FUNC(SceneCtlPanelCreateRec) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[0] = kPanelBytes;
    r[1] = kWorkHeap;
    FEN_CALL(MemAlloc);
    r[5] = fen::Ld32(r, 0x020697F4);
    fen::St32(r, r[5], r[0]);
    r[1] = kPanelBytes;
    FEN_CALL(MemZero8);
    r[0] = fen::Ld32(r, r[5]);
    fen::St32(r, r[0] + kPanelRec, r[4]);
    fen::St16(r, r[0] + kPanelValue, 0);
    r[0] += kPanelWindow;
    r[1] = fen::Ld32(r, 0x020697F8);
    r[2] = fen::Ld32(r, 0x020697FC);
    FEN_CALL(WinHPanelOpen);
    r[0] = fen::Ld32(r, r[5]);
    fen::St8(r, r[0] + kPanelFlag, 0);
    FEN_POP_RETURN(kR4ToR5);
}

// Opens the panel on an entry, with its classification flag.
FEN_FUNC(SceneCtlPanelCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0], r[6] = r[1];
    r[0] = kPanelBytes;
    r[1] = kWorkHeap;
    FEN_CALL(MemAlloc);
    r[5] = fen::Ld32(r, 0x02069864);
    fen::St32(r, r[5], r[0]);
    r[1] = kPanelBytes;
    FEN_CALL(MemZero8);
    r[0] = fen::Ld32(r, r[5]);
    fen::St32(r, r[0] + kPanelEntry, r[4]);
    fen::St16(r, r[0] + kPanelValue, 0);
    r[0] += kPanelWindow;
    r[1] = fen::Ld32(r, 0x02069868);
    r[2] = fen::Ld32(r, 0x0206986C);
    FEN_CALL(WinHPanelOpen);
    r[0] = fen::Ld32(r, r[5]);
    fen::St8(r, r[0] + kPanelFlag, r[6]);
    FEN_POP_RETURN(kR4ToR6);
}

// Points the panel at another state record and redraws it.
FEN_FUNC(SceneCtlPanelSetRec) {
    FEN_CYCLES(6);
    r[1] = Panel(r, 0x0206988C);
    fen::St32(r, r[1] + kPanelRec, r[0]);
    r[0] = r[1] + kPanelWindow;
    FEN_JUMP(fen::Ld32(r, 0x02069890));
}

// Points the panel at another entry and redraws it.
FEN_FUNC(SceneCtlPanelSetEntry) {
    FEN_CYCLES(6);
    r[1] = Panel(r, 0x020698B0);
    fen::St32(r, r[1] + kPanelEntry, r[0]);
    r[0] = r[1] + kPanelWindow;
    FEN_JUMP(fen::Ld32(r, 0x020698B4));
}

// One frame of the panel: 1 when its window reports -1.
FEN_FUNC(SceneCtlPanelUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x02069900);
    if (fen::Ld32(r, r[4]) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kPanelWindow);
    FEN_CALL(WinHPanelUpdate);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kPanelWindow);
    FEN_CALL(WinHPanelResult);
    r[0] = r[0] == ~0u ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Closes and frees the panel when there is one.
FEN_FUNC(SceneCtlPanelFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x0206993C);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    r[0] = fen::Ld32(r, r[4]) + kPanelWindow;
    FEN_CALL(WinHPanelClose);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// The value a record page of kinds 5 and 7 shows.
FEN_FUNC(SceneCtlPanelSetValue) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x02069954));
    if (r[1] != 0) fen::St16(r, r[1] + kPanelValue, r[0]);
    FEN_RETURN_LR();
}

// Opens the panel on the record under the cursor, by mode.
FEN_FUNC(SceneCtlPanelOpenForMode) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, Work(r) + kWorkMode);
    if (r[4] - 10 <= 7 || r[4] - 20 <= 1) {
        FEN_CALL(SceneCtlCurrentEntry32);
        r[1] = r[4] - 14 <= 3 ? 1 : 0;
        FEN_CALL(SceneCtlPanelCreate);
    } else if (r[4] == 19) {
        FEN_CALL(SceneCtlCurrentWorkRec);
        FEN_CALL_NTH(SceneCtlPanelCreateRec, 1);
    } else {
        FEN_CALL(SceneCtlCurrentStateRec);
        FEN_CALL_NTH(SceneCtlPanelCreateRec, 2);
    }
    FEN_POP_RETURN(kR4);
}

// Points the panel at the record under the cursor, by mode.
FEN_FUNC(SceneCtlPanelShowCurrent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, Work(r) + kWorkMode);
    if (r[4] - 10 <= 7 || r[4] - 20 <= 1) {
        FEN_CALL(SceneCtlCurrentEntry32);
        FEN_CALL(SceneCtlPanelSetEntry);
    } else if (r[4] == 19) {
        FEN_CALL(SceneCtlCurrentWorkRec);
        FEN_CALL_NTH(SceneCtlPanelSetRec, 1);
    } else {
        FEN_CALL(SceneCtlCurrentStateRec);
        FEN_CALL_NTH(SceneCtlPanelSetRec, 2);
    }
    FEN_POP_RETURN(kR4);
}

// Draws the page of the panel's state record.
FEN_FUNC(SceneCtlPanelDrawRec) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kRowBytes;
    r[4] = r[0];
    r[7] = Panel(r, 0x02069CBC);
    r[5] = fen::Ld32(r, r[7] + kPanelRec);
    r[6] = r[fen::SP]; // the view
    fen::St8(r, r[6] + kViewKindLine, 0);
    for (u32 i = 0; i < 4; i++) fen::St16(r, r[6] + kViewS16s + 2 * i, 0);
    fen::St32(r, r[6] + kViewEntry, 0);
    fen::St32(r, r[6] + kViewObject, r[5]);
    fen::St32(r, r[6] + kViewKeyPart, r[5] + kRecPart);
    if (fen::Ld16(r, r[5] + kRecHalfC) == 0) {
        fen::St8(r, r[6] + kViewDetailKind, 7);
    } else {
        fen::St8(r, r[6] + kViewDetailKind, 2);
        fen::St16(r, r[6] + kViewHalves + 0, fen::Ld16(r, r[5] + kRecHalfA));
        fen::St16(r, r[6] + kViewHalves + 2, fen::Ld16(r, r[5] + kRecHalfB));
        fen::St16(r, r[6] + kViewHalves + 4, fen::Ld16(r, r[5] + kRecHalfC));
    }
    FEN_CALL(TextGlobalByte1);
    FEN_CYCLES(12);
    const bool own = r[0] == fen::LdS8(r, r[5] + kRecPrinter);
    fen::St32(r, r[6] + kViewName, own ? r[5] + kRecName : 0);
    fen::St32(r, r[6] + kViewName16, own ? r[5] + kRecName16 : 0);
    fen::St32(r, r[6] + kViewLines, own ? r[5] + kRecLines : 0);
    r[0] = fen::Ld8(r, r[5] + kRecKind);
    if (r[0] == 5 || r[0] == 7) {
        r[1] = fen::LdS16(r, r[7] + kPanelValue);
        if (r[1] != 0) {
            fen::St8(r, r[6] + kViewDetailKind, 6);
            fen::St16(r, r[6] + kViewPanelValue, r[1]);
        }
        fen::St8(r, r[6] + kViewValue, 0);
    } else if (r[0] == 6) {
        fen::St8(r, r[6] + kViewValue, 0);
    } else {
        r[0] = fen::Ld8(r, r[5] + kRecFlagsMode);
        FEN_CALL(ModeToFlagsMap);
        fen::St8(r, r[6] + kViewValue, r[0] == 0 ? 6 : r[0] == 1 ? 4 : r[0] == 2 ? 5 : 0);
    }
    fen::St8(r, r[6] + kViewForm, HasText(r, r[6], kViewName16) ? 6 : 0);
    fen::St8(r, r[6] + kViewForm2, HasText(r, r[6], kViewLines) ? 9 : 0);
    r[0] = r[6];
    r[1] = r[4];
    FEN_CALL(EntryViewDrawPage);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kRowBytes;
    FEN_POP_RETURN(kR4ToR7);
}

// Draws the page of the panel's entry: a code page for kind 14 variant 2.
FEN_FUNC(SceneCtlPanelDrawEntry) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kRowBytes;
    r[4] = r[0];
    r[6] = Panel(r, 0x02069D3C);
    r[5] = fen::Ld32(r, r[6] + kPanelEntry);
    r[0] = r[5];
    FEN_CALL(Entry32IsKind14Var2);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(EntryCodePageDraw);
    } else {
        r[0] = r[5];
        r[1] = r[fen::SP];
        FEN_CALL(EntryViewFill);
        r[0] = r[5];
        r[1] = r[fen::SP] + kViewHeading;
        r[2] = r[fen::SP] + kViewValue;
        r[3] = fen::Ld8(r, Panel(r, 0x02069D3C) + kPanelFlag);
        FEN_CALL(SceneCtlEntryMatchArea);
        fen::St32(r, r[fen::SP] + kViewEntry, r[5]);
        r[0] = r[fen::SP];
        r[1] = r[4];
        FEN_CALL(EntryViewDrawPage);
    }
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kRowBytes;
    FEN_POP_RETURN(kR4ToR6);
}
