// The catalog list screen of the scene mode: marking entries under the menu's
// cursor and counting the marks, the cursor queries of the calling screens,
// the entry accessors that its opening, its menu routines and the screens
// share, and the closing and drawing of its panels.
#include "game/main/sound/interface_sounds.h"
#include "game/main/text/records.h"
#include "game/overlays/ov11/task_objects/catalog/catalog_layout.h"

using namespace ov11catalog;

namespace {
using text::kParamBlockSize;
constexpr u32 kToggleKey = 0x400;
using sounds::kSoundMark, sounds::kSoundRefused;
using text::kParamValues;
constexpr u32 kCountTextId = 938, kCountTextX = 6, kCountTextY = 2;

bool Below(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b); }

// Closes a panel of the catalog when it is open.
#define PANEL_CLOSE_BODY(panel)              \
    FEN_CYCLES(5);                           \
    fen::Push(r, kR4 | kLr);                 \
    r[4] = CatalogObject(r);                 \
    if (fen::Ld32(r, r[4] + (panel)) != 0) { \
        r[0] = r[4] + (panel);               \
        FEN_CALL(WinHPanelClose);            \
        fen::St32(r, r[4] + (panel), 0);     \
    }                                        \
    FEN_POP_RETURN(kR4)
} // namespace

// Marks or unmarks the entry under the cursor when the menu reports the mark
// key, up to the limit of marks; 1 when the key was handled.
FEN_FUNC(CatalogMarkToggle) {
    FEN_CYCLES(4);
    if ((r[0] & kToggleKey) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = CatalogObject(r);
    r[0] = fen::LdS8(r, r[4] + kObjMenuId);
    FEN_CALL(MenuDSelectedIndex);
    FEN_CYCLES(4);
    r[5] = CatalogEntry(r[4], r[0]);
    if (fen::Ld8(r, r[5] + kEntryMark) != 0) {
        r[0] = kSoundMark;
        FEN_CALL(SndPlayFromIdTable);
        fen::St8(r, r[5] + kEntryMark, 0);
        r[0] = fen::LdS8(r, r[4] + kObjMenuId);
        r[1] = 0;
        FEN_CALL(MenuDAControlEnable);
    } else {
        FEN_CALL(CatalogMarkedCount);
        FEN_CYCLES(3);
        if (!Below(r[0], fen::Ld16(r, r[4] + kObjMarkLimit))) {
            r[0] = kSoundRefused;
            FEN_CALL(SndPlayFromIdTable);
        } else {
            r[0] = kSoundMark;
            FEN_CALL(SndPlayFromIdTable);
            fen::St8(r, r[5] + kEntryMark, 1);
            FEN_CALL(CatalogMarkedCount);
            FEN_CYCLES(3);
            if (r[0] == fen::Ld16(r, r[4] + kObjMarkLimit)) {
                r[0] = fen::LdS8(r, r[4] + kObjMenuId);
                r[1] = 1;
                FEN_CALL(MenuDAControlEnable);
            }
        }
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kObjPanelA) != 0) {
        r[0] = r[4] + kObjPanelA;
        FEN_CALL(WinHPanelRearm);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// The number of marked entries.
FEN_FUNC(CatalogMarkedCount) {
    FEN_CYCLES(5);
    r[2] = CatalogObject(r);
    r[3] = fen::Ld16(r, r[2] + kObjEntryCount);
    r[0] = 0;
    for (r[1] = 0; Below(r[1], r[3]); r[1]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, CatalogEntry(r[2], r[1]) + kEntryMark) != 0) r[0]++;
    }
    FEN_RETURN_LR();
}

// The kind of the entry under the cursor.
FEN_FUNC(CatalogCursorKind) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = CatalogObject(r);
    r[0] = fen::LdS8(r, r[4] + kObjMenuId);
    FEN_CALL(MenuDCursorIndexGet);
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, CatalogEntry(r[4], r[0]) + kEntryKind);
    FEN_CALL(CatalogEntryKind);
    FEN_POP_RETURN(kR4);
}

// The threshold of the table row under the cursor; 0 for entries of other kinds.
FEN_FUNC(CatalogCursorTableValue) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = CatalogObject(r);
    r[0] = fen::LdS8(r, r[4] + kObjMenuId);
    FEN_CALL(MenuDCursorIndexGet);
    FEN_CYCLES(5);
    r[1] = CatalogEntry(r[4], r[0]);
    if (fen::Ld16(r, r[1] + kEntryKind) == kKindTableRow)
        r[0] = fen::Ld16(r, r[4] + kObjTableRows + fen::Ld16(r, r[1] + kEntryValue) * kTableRowSize +
                                kTableRowThreshold);
    else
        r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Adds the pair (r0, r1) at position r2 of the pair list unless one of the
// first r2 pairs equals it; 1 when added.
FEN_FUNC(CatalogPairAdd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[3] = CatalogObject(r);
    for (r[4] = 0; Below(r[4], r[2]); r[4]++) {
        FEN_CYCLES(6);
        r[5] = r[3] + 2 * r[4];
        if (fen::Ld16(r, r[5] + kObjPairIds) == r[0] && fen::Ld16(r, r[5] + kObjPairSeconds) == r[1]) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(4);
    fen::St16(r, r[3] + kObjPairIds + 2 * r[2], r[0]);
    fen::St16(r, r[3] + kObjPairSeconds + 2 * r[2], r[1]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Stores entry r0 (kind, value), unmarked.
FEN_FUNC(CatalogEntrySet) {
    FEN_CYCLES(6);
    r[3] = CatalogEntry(CatalogObject(r), r[0]);
    fen::St16(r, r[3] + kEntryKind, r[1]);
    fen::St16(r, r[3] + kEntryValue, r[2]);
    fen::St8(r, r[3] + kEntryMark, 0);
    FEN_RETURN_LR();
}

// The id that entry r0 names: the value itself, its table row's id, its game
// record's id or its state slot's value.
FEN_FUNC(CatalogEntryId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = CatalogObject(r);
    r[1] = CatalogEntry(r[4], r[0]);
    r[0] = fen::LdS16(r, r[1] + kEntryValue);
    switch (fen::Ld16(r, r[1] + kEntryKind)) {
    case kKindTableRow:
        r[0] = fen::LdS16(r, r[4] + kObjTableRows + fen::Ld16(r, r[1] + kEntryValue) * kTableRowSize);
        break;
    case kKindRecord:
        FEN_CALL(GameRecAt);
        r[0] = fen::LdS16(r, r[0] + 4);
        break;
    case kKindSlot: FEN_CALL(GameStoreGetId); break;
    default: break;
    }
    FEN_POP_RETURN(kR4);
}

// The entry kind as the panel and the screens take it: the stored kind itself.
FEN_FUNC(CatalogEntryKind) {
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}

// Closes the second panel (mode 3).
FEN_FUNC(CatalogPanelBClose) { PANEL_CLOSE_BODY(kObjPanelB); }

// Closes the first panel (mode 3).
FEN_FUNC(CatalogPanelAClose) { PANEL_CLOSE_BODY(kObjPanelA); }

// Draws the mark counter: marked entries and the limit.
FEN_FUNC(CatalogCountDraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8 + kParamBlockSize; // outgoing word, then the block
    r[4] = r[0];
    r[0] = r[fen::SP] + 8;
    FEN_CALL(ParamBlockInit);
    FEN_CALL(CatalogMarkedCount);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + 8 + kParamValues, r[0]);
    fen::St32(r, r[fen::SP] + 8 + kParamValues + 4, fen::Ld16(r, CatalogObject(r) + kObjMarkLimit));
    fen::OutArg(r, 0, r[fen::SP] + 8);
    r[0] = r[4], r[1] = kCountTextX, r[2] = kCountTextY, r[3] = kCountTextId;
    FEN_CALL(TextDrawIdB);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += 8 + kParamBlockSize;
    FEN_POP_RETURN(kR4);
}
