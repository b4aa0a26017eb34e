// The rows of the scene controller's list (one description record per list
// position), the classification of an entry against area +0x100, the row-flag
// callbacks, and the two list-view records the menus take.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSceneAnchorPool) + kLiveWork); }

// The view words every row build leaves: cursor 0, 26 and 16.
void FinishView(u32* r, u32 work, bool cursor) {
    if (cursor) fen::St32(r, work + kWorkListView + kViewCursor, 0);
    fen::St32(r, work + kWorkListView + kViewWordC, 16);
    fen::St32(r, work + kWorkListView + kViewWord4, 26);
}
// Appends the stack row to the row table.
void AppendRow(u32* r, u32 row) {
    const u32 work = Work(r);
    const u32 n = fen::Ld32(r, work + kWorkRowCount);
    CopyWords(r, work + kWorkRows + n * kRowBytes, row, kRowBytes);
    fen::St32(r, work + kWorkRowCount, n + 1);
}
} // namespace

// Resets the second list view (the follow-up prompts') and its 4 item flags.
FEN_FUNC(SceneCtlListViewBReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    for (r[0] = 0; r[0] < kItemFlagBytes; r[0]++) fen::St8(r, r[4] + kWorkItemFlags + r[0], 0);
    r[0] = r[4] + kWorkPromptView;
    r[1] = kListViewBytes;
    FEN_CALL(MemZero8);
    r[4] = Work(r);
    fen::St32(r, r[4] + kWorkPromptView + kViewFlags, r[4] + kWorkItemFlags);
    FEN_POP_RETURN(kR4);
}

// Builds one row per list position from an array of state records.
FEN_FUNC(SceneCtlRowsFromStateRecs) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kRowBytes;
    r[4] = r[0];
    FEN_CALL(SceneCtlListViewReset);
    r[5] = Work(r);
    fen::St32(r, r[5] + kWorkListView + kViewCursor, 0);
    fen::St32(r, r[5] + kWorkListView + kViewWordC, 16);
    fen::St32(r, r[5] + kWorkRowCount, 0);
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, Work(r) + kWorkCount)); r[6]++) {
        FEN_CYCLES(30);
        r[7] = r[4] + fen::LdS8(r, Work(r) + kWorkList + 2 * r[6]) * kStateRecBytes;
        const u32 row = r[fen::SP];
        fen::St8(r, row + kViewKindLine, 0);
        fen::St8(r, row + kViewValue, 0);
        fen::St32(r, row + kViewKeyPart, r[7] + kRecPart);
        for (u32 i = 0; i < 4; i++) fen::St16(r, row + kViewS16s + 2 * i, 0);
        fen::St8(r, row + kViewDetailKind, 7);
        fen::St32(r, row + kViewEntry, 0);
        fen::St32(r, row + kViewObject, r[7]);
        FEN_CALL(TextGlobalByte1);
        FEN_CYCLES(20);
        const bool own = r[0] == fen::LdS8(r, r[7] + kRecPrinter);
        fen::St32(r, row + kViewName, own ? r[7] + kRecName : 0);
        fen::St32(r, row + kViewName16, own ? r[7] + kRecName16 : 0);
        fen::St32(r, row + kViewLines, own ? r[7] + kRecLines : 0);
        r[0] = fen::Ld32(r, row + kViewName16);
        fen::St8(r, row + kViewForm, r[0] != 0 && fen::Ld16(r, r[0]) != 0 ? 6 : 0);
        switch (fen::Ld8(r, r[7] + kRecKind)) {
        case 1:
        case 2: r[0] = 1; break;
        case 4: r[0] = 3; break;
        case 5:
        case 6: r[0] = 4; break;
        default: r[0] = 2; break;
        }
        fen::St8(r, row + kViewHeading, r[0]);
        AppendRow(r, row);
    }
    FinishView(r, Work(r), false);
    r[fen::SP] += kRowBytes;
    FEN_POP_RETURN(kR4ToR7);
}

// Resets the first list view (the list menu's) and its 32 row flags.
FEN_FUNC(SceneCtlListViewReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    for (r[0] = 0; r[0] < kRowFlagBytes; r[0]++) fen::St8(r, r[4] + kWorkRowFlags + r[0], 0);
    r[0] = r[4] + kWorkListView;
    r[1] = kListViewBytes;
    FEN_CALL(MemZero8);
    r[4] = Work(r);
    fen::St32(r, r[4] + kWorkListView + kViewFlags, r[4] + kWorkRowFlags);
    FEN_POP_RETURN(kR4);
}

// Row flag: 3 when an equal entry is in area +0x100; bit 0 too when that area is full.
FEN_FUNC(SceneCtlFlagHeldOrFull) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(Area256AnyEqual);
    if (r[0] != 0) fen::St8(r, r[4], 3);
    FEN_CALL(ForwardArea24D);
    if (static_cast<s32>(r[0]) >= 8) fen::St8(r, r[4], fen::Ld8(r, r[4]) | 1);
    FEN_POP_RETURN(kR4);
}

// Row flag: 3 when an equal entry is in area +0x100 or in the history.
FEN_FUNC(SceneCtlFlagHeldOrSeen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(Area256AnyEqual);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(EntryHistoryContains);
    }
    if (r[0] != 0) fen::St8(r, r[5], 3);
    FEN_POP_RETURN(kR4ToR5);
}

// Builds one row per list position from an array of entries, with an optional
// row-flag callback and the classification flag.
FEN_FUNC(SceneCtlRowsFromEntries) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kRowBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(SceneCtlListViewReset);
    fen::St32(r, Work(r) + kWorkRowCount, 0);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, Work(r) + kWorkCount)); r[7]++) {
        FEN_CYCLES(10);
        r[8] = r[4] + fen::Lsl(fen::LdS16(r, Work(r) + kWorkList + 2 * r[7]), 5);
        r[0] = r[8];
        r[1] = r[fen::SP];
        FEN_CALL(EntryViewFill);
        r[0] = r[8];
        r[1] = r[fen::SP] + kViewHeading;
        r[2] = r[fen::SP] + kViewValue;
        r[3] = r[6];
        FEN_CALL(SceneCtlEntryMatchArea);
        if (r[5] != 0) {
            r[0] = r[8];
            r[1] = Work(r) + kWorkRowFlags + r[7];
            FEN_CALL_ADDRESS(r[5]);
        }
        AppendRow(r, r[fen::SP]);
    }
    FinishView(r, Work(r), true);
    r[fen::SP] += kRowBytes;
    FEN_POP_RETURN(kR4ToR8);
}

// Classifies an entry against area +0x100: heading and value index by the
// state of the first equal used entry there (2, 0 when none).
FEN_FUNC(SceneCtlEntryMatchArea) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    for (r[8] = 0; r[8] < kAreaEntries; r[8]++) {
        FEN_CYCLES(20);
        r[0] = r[8];
        FEN_CALL(Area256Entry32At);
        r[9] = r[0];
        if (fen::Ld8(r, r[9] + kEntryState) == 0 || !EntryFieldsEqual(r, r[9], r[4])) continue;
        r[0] = fen::Ld8(r, r[4] + kEntryParamKind);
        r[1] = r[4] + kEntryParam;
        r[2] = r[9] + kEntryParam;
        FEN_CALL(Entry32ParamEqual);
        if (r[0] == 0) continue;
        r[0] = r[4] + kEntryExtra;
        r[1] = r[9] + kEntryExtra;
        FEN_CALL(Entry32ExtraEqual);
        if (r[0] == 0) continue;
        FEN_CYCLES(8);
        u32 a, b;
        switch (fen::Ld8(r, r[9] + kEntryState)) {
        case 4: a = 1, b = 1; break;
        case 5:
        case 7:
        case 8: a = r[7] ? 3 : 1, b = 2; break;
        case 6: a = r[7] ? 0 : 1, b = 3; break;
        default: a = r[7] ? 0 : 1, b = 0; break;
        }
        fen::St8(r, r[5], a);
        fen::St8(r, r[6], r[7] ? b : 0);
        FEN_POP_RETURN(kR4ToR9);
    }
    fen::St8(r, r[5], 2);
    fen::St8(r, r[6], 0);
    FEN_POP_RETURN(kR4ToR9);
}
