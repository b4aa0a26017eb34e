// The side panels beside the storage and record lists: the info panel (used
// records and storage entries against their limits), the value panel (a
// caption by number), the extra panel (the current slot word), and the draw
// routine of the marked-slot count.
#include "game/main/prompts/layout.h"
#include "game/main/text/records.h"

using namespace prompts;

namespace {
using text::kParamBlockSize;
constexpr u32 kMarkCountTextPool = 0x02044268;
constexpr u32 kInfoOpenPool = 0x020442c0, kInfoTemplatesPool = 0x020442c4, kInfoDrawPool = 0x020442c8,
              kInfoClosePool = 0x02044304, kInfoRefreshPool = 0x02044334, kInfoDrawRecordPool = 0x02044404,
              kInfoStorageTextPool = 0x02044408;
constexpr u32 kValueOpenPool = 0x02044468, kValueTemplatePool = 0x0204446c, kValueDrawPool = 0x02044470,
              kValueClosePool = 0x020444ac, kValueSetPool = 0x020444ec, kValueDrawRecordPool = 0x02044564;
constexpr u32 kExtraOpenPool = 0x020445bc, kExtraTemplatesPool = 0x020445c0, kExtraDrawPool = 0x020445c4,
              kExtraClosePool = 0x02044600, kExtraDrawRecordPool = 0x02044680, kExtraNumberTextPool = 0x02044684;
constexpr u32 kPanelBytes = 8;
constexpr u32 kArgA = 36, kArgB = 40;
constexpr u32 kTextMarked = 768, kTextRecords = 818, kTextSlotWord = 820, kCaptionBase = 12105;
constexpr u32 kSlotWordDigits = 24;
} // namespace

// Draws how many storage slots are marked.
FEN_FUNC(G01MarkCountDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8 + kParamBlockSize; // outgoing word, then the block
    r[4] = r[0];
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(4);
    r[0] = r[4], r[1] = 10, r[2] = 2, r[3] = kTextMarked;
    FEN_CALL(TextDrawId);
    FEN_CYCLES(2);
    FEN_CALL(G01MarkCount);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + 8 + kArgA, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    r[0] = r[4], r[1] = 102, r[2] = 2, r[3] = fen::Ld32(r, kMarkCountTextPool);
    FEN_CALL(TextDrawIdB);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(2);
    r[fen::SP] += 8 + kParamBlockSize;
    FEN_POP_RETURN(kR4);
}

// Opens the info panel in a variant: 0 the record line, 1 the storage line,
// 2 both.
FEN_FUNC(G01PanelInfoOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[0] = kPanelBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(6);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kInfoOpenPool), r[5]);
    fen::St32(r, r[5] + kPanelVariant, r[4]);
    fen::St8(r, r[5] + kPanelDirty, 1);
    r[0] = fen::Ld32(r, kInfoTemplatesPool) + kTemplateBytes * r[4];
    r[1] = fen::Ld32(r, kInfoDrawPool);
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(2);
    fen::St8(r, r[5] + kPanelWindow, r[0]);
    FEN_POP_RETURN(kR4ToR5);
}

// Closes the info panel.
FEN_FUNC(G01PanelInfoClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kInfoClosePool);
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kPanelWindow);
        FEN_CALL(WinKindHCloseRedraw);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Asks the info panel to draw its counts again.
FEN_FUNC(G01PanelInfoRefresh) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = fen::Ld32(r, fen::Ld32(r, kInfoRefreshPool));
    if (r[1] != 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[1] + kPanelDirty, 1);
        r[0] = fen::LdS8(r, r[1] + kPanelWindow);
        FEN_CALL(WinKindHSetB);
    }
    FEN_POP_RETURN(0);
}

// Draws the info panel: used records against their limit, storage entries
// against the capacity.
FEN_FUNC(G01PanelInfoDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8 + kParamBlockSize;
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kInfoDrawRecordPool));
    if (fen::Ld8(r, r[5] + kPanelDirty) == 0) {
        r[fen::SP] += 8 + kParamBlockSize;
        FEN_POP_RETURN(kR4ToR7);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kPanelDirty, 0);
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(4);
    r[6] = 2; // y
    r[7] = fen::Ld32(r, r[5] + kPanelVariant);
    if (r[7] == 0 || r[7] == 2) {
        FEN_CALL(GameRecCountUsed);
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + 8 + kArgA, r[0]);
        FEN_CALL(GameRecCapacity);
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + 8 + kArgB, r[0]);
        fen::OutArg(r, 0, r[fen::SP] + 8);
        r[0] = r[4], r[1] = 0, r[2] = 2, r[3] = kTextRecords;
        FEN_CALL_NTH(TextDrawIdB, 1);
        FEN_CYCLES(2);
        r[6] = 18;
    }
    if (r[7] == 1 || r[7] == 2) {
        FEN_CALL(GameStoreCountUsed);
        FEN_CYCLES(2);
        fen::St32(r, r[fen::SP] + 8 + kArgA, r[0]);
        FEN_CALL(GameStateVeneerE);
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + 8 + kArgB, r[0]);
        fen::OutArg(r, 0, r[fen::SP] + 8);
        r[0] = r[4], r[1] = 0, r[2] = r[6], r[3] = fen::Ld32(r, kInfoStorageTextPool);
        FEN_CALL_NTH(TextDrawIdB, 2);
        FEN_CYCLES(2);
    }
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(2);
    r[fen::SP] += 8 + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR7);
}

// Opens the value panel, showing nothing yet.
FEN_FUNC(G01PanelValueOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[0] = kValuePanelBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(8);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kValueOpenPool), r[5]);
    fen::St32(r, r[5] + kPanelVariant, r[4]);
    fen::St16(r, r[5] + kValueRequested, 0);
    fen::St16(r, r[5] + kValueShown, 0);
    fen::St8(r, r[5] + kPanelDirty, 1);
    r[0] = fen::Ld32(r, kValueTemplatePool);
    r[1] = fen::Ld32(r, kValueDrawPool);
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(2);
    fen::St8(r, r[5] + kValueWindow, r[0]);
    FEN_POP_RETURN(kR4ToR5);
}

// Closes the value panel.
FEN_FUNC(G01PanelValueClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kValueClosePool);
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kValueWindow);
        FEN_CALL(WinKindHCloseRedraw);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Requests a new value for the value panel; the same value draws nothing.
FEN_FUNC(G01PanelValueSet) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[1] = fen::Ld32(r, fen::Ld32(r, kValueSetPool));
    if (r[1] != 0 && fen::LdS16(r, r[1] + kValueRequested) != r[0]) {
        FEN_CYCLES(4);
        fen::St16(r, r[1] + kValueRequested, r[0]);
        fen::St8(r, r[1] + kPanelDirty, 1);
        r[0] = fen::LdS8(r, r[1] + kValueWindow);
        FEN_CALL(WinKindHSetB);
    }
    FEN_POP_RETURN(0);
}

// Draws the value panel: the caption text chosen by the value, none for 0.
FEN_FUNC(G01PanelValueDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kValueDrawRecordPool));
    if (fen::Ld8(r, r[5] + kPanelDirty) == 0) FEN_POP_RETURN(kR4ToR5);
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kPanelDirty, 0);
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(5);
    fen::St16(r, r[5] + kValueShown, fen::Ld16(r, r[5] + kValueRequested));
    r[3] = fen::Ld16(r, r[5] + kValueShown);
    if (r[3] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = 2, r[2] = 2, r[3] = (r[3] + kCaptionBase) & 0xFFFF;
        FEN_CALL(TextDrawId);
        FEN_CYCLES(2);
    }
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4ToR5);
}

// Opens the extra panel in a variant.
FEN_FUNC(G01PanelExtraOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[0] = kPanelBytes, r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(6);
    r[5] = r[0];
    fen::St32(r, fen::Ld32(r, kExtraOpenPool), r[5]);
    fen::St32(r, r[5] + kPanelVariant, r[4]);
    fen::St8(r, r[5] + kPanelDirty, 1);
    r[0] = fen::Ld32(r, kExtraTemplatesPool) + kTemplateBytes * r[4];
    r[1] = fen::Ld32(r, kExtraDrawPool);
    FEN_CALL(WinKindHOpen);
    FEN_CYCLES(2);
    fen::St8(r, r[5] + kPanelWindow, r[0]);
    FEN_POP_RETURN(kR4ToR5);
}

// Closes the extra panel.
FEN_FUNC(G01PanelExtraClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kExtraClosePool);
    if (fen::Ld32(r, r[4]) != 0) {
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4]) + kPanelWindow);
        FEN_CALL(WinKindHCloseRedraw);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4]);
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, r[4], 0);
    }
    FEN_POP_RETURN(kR4);
}

// Draws the extra panel: a caption and the current slot word.
FEN_FUNC(G01PanelExtraDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8 + kParamBlockSize;
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kExtraDrawRecordPool));
    if (fen::Ld8(r, r[5] + kPanelDirty) == 0) {
        r[fen::SP] += 8 + kParamBlockSize;
        FEN_POP_RETURN(kR4ToR5);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kPanelDirty, 0);
    FEN_CALL(WindowClearContent);
    FEN_CYCLES(4);
    r[0] = r[4], r[1] = 4, r[2] = 0, r[3] = kTextSlotWord;
    FEN_CALL(TextDrawId);
    FEN_CYCLES(2);
    FEN_CALL(GameSlotWordGet);
    FEN_CYCLES(7);
    fen::St32(r, r[fen::SP] + 8 + kArgA, r[0]);
    fen::St32(r, r[fen::SP] + 8 + kArgB, kSlotWordDigits);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    r[0] = r[4], r[1] = 16, r[2] = 12, r[3] = fen::Ld32(r, kExtraNumberTextPool);
    FEN_CALL(TextDrawIdB);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(2);
    r[fen::SP] += 8 + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR5);
}
