// Keeping the open team panel current: comparing the handed entries with the
// shown ones, redrawing the windows that changed and the four card backgrounds.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov29.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kUpdatePanelPool = 0x022C0F5C, kAnimMaskPool = 0x022C0F60, kPortraitTablesPool = 0x022C0F64,
              kPortraitEntriesPool = 0x022C0F68, kStatsPanelPool = 0x022C1834, kStatsFormatPool = 0x022C1838,
              kNamePanelPool = 0x022C1984, kMarkerPool = 0x022C1988, kNameFormatPool = 0x022C198C,
              kDiffPanelPool = 0x022C1CD0, kInitStatsPool = 0x022C1CD4, kInitPortraitPool = 0x022C1CD8,
              kInitNamePool = 0x022C1CDC, kInitReloadPool = 0x022C1CE0, kForcedMaskPool = 0x022C1CE4,
              kCardPositionsPool = 0x022C21D0, kCellMaskPool = 0x022C21D4;
constexpr u32 kGrewBit = 1u << 19;
constexpr u32 kSlotAnimSlot = 1, kSlotAnimSpeed = 0x1000, kSlotAnimDarken = 1, kSlotAnimBrighten = 4;
constexpr u32 kNoWindowId = 0xFFFFFFFE;
constexpr u32 kTextBytes = 256;
constexpr u32 kParamsValueA = 0x24, kParamsValueB = 0x28;
constexpr u32 kMarkerLeader = 189, kMarkerSecond = 190, kMarkerOther = 45;
constexpr u32 kCardMapA = kCardLayers + kLayersMapA, kCardMapB = kCardLayers + kLayersMapB;
constexpr u32 kCellRowCells = 32;
constexpr u32 kCardRows = 12, kCardColumns = 16, kBlockCells = 6;
constexpr u32 kBlankPalette = 5, kLitPalette = 1, kDimPalette = 8, kBlockLitPalette = 0, kBlockDimPalette = 7;

inline u32 Panel(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
} // namespace

#define OV10_ALL_SAVED (kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11)

// Brings the open panel up to date: changed windows, the cards, and in the
// grid mode the slot animation of a full change.
FEN_FUNC(TeamPanelUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 0x18; // the portrait descriptor, then the table pair
    r[4] = Panel(r, kUpdatePanelPool);
    fen::St8(r, r[4] + kPanelAnimBlock, 0);
    if (fen::Ld8(r, r[4] + kPanelGridMode) != 0) fen::St8(r, r[4] + kPanelGridUpdated, 1);
    FEN_CALL(TeamPanelDiffEntries);
    FEN_CYCLES(2);
    r[5] = r[0];
    if (r[5] == 0) {
        r[fen::SP] += 0x18;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(5);
    if (fen::Ld8(r, r[4] + kPanelScriptMode) == 0 && fen::Ld8(r, r[4] + kPanelAnimPending) != 0 &&
        (r[5] & 0xFFFF) == fen::Ld32(r, kAnimMaskPool)) {
        r[0] = kSlotAnimSlot;
        if (!(r[5] & kGrewBit)) {
            FEN_CALL_OVERLAY(ScreenFadeSetBlack);
            FEN_CYCLES(3);
            r[0] = kSlotAnimDarken;
            r[1] = kSlotAnimSpeed;
            r[2] = kSlotAnimSlot;
            FEN_CALL_OVERLAY_NTH(SetSlotAnimMode, 1);
        } else {
            FEN_CALL_OVERLAY(ScreenFadeSetWhite);
            FEN_CYCLES(3);
            r[0] = kSlotAnimBrighten;
            r[1] = kSlotAnimSpeed;
            r[2] = kSlotAnimSlot;
            FEN_CALL_OVERLAY_NTH(SetSlotAnimMode, 2);
        }
    }
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kPanelAnimPending, 0);
    r[0] = fen::Ld32(r, kPortraitTablesPool);
    fen::St32(r, r[fen::SP] + 0x10, fen::Ld32(r, r[0] + 0x14));
    fen::St32(r, r[fen::SP] + 0x14, fen::Ld32(r, r[0] + 0x18));
    for (r[6] = 0; r[6] < kPanelCards; r[6]++) {
        FEN_CYCLES(4);
        r[7] = fen::Lsr(r[5], 4 * r[6]) & 0xF;
        if (r[7] & 1) {
            r[0] = fen::LdS8(r, r[4] + kPanelStatsWin + r[6]);
            FEN_CALL(TeamPanelDrawStats);
        }
        FEN_CYCLES(1);
        if (r[7] & 2) {
            r[0] = fen::LdS8(r, r[4] + kPanelNameWin + r[6]);
            FEN_CALL(TeamPanelDrawName);
        }
        FEN_CYCLES(2);
        if (!(r[7] & 4) || fen::Ld8(r, r[4] + kPanelPortraitWin + r[6]) == kNoWindow) continue;
        r[8] = r[4] + kPanelIncoming + r[6] * kEntryBytes;
        r[0] = r[fen::SP];
        FEN_CALL(Rec16Init);
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = fen::Ld8(r, r[8] + kEntryUsed) == 0 ? 1 : fen::LdS16(r, r[8] + kEntryKind);
        FEN_CALL(Rec16InitId);
        FEN_CYCLES(2);
        r[0] = r[fen::SP];
        r[1] = r[fen::SP] + 0x10;
        FEN_CALL(Rec16SetFromTable);
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = fen::Ld8(r, fen::Ld32(r, kPortraitEntriesPool) + r[6]);
        FEN_CALL(Rec16SetEntry);
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        r[1] = fen::Ld8(r, r[8] + kEntryUsed) == 0 ? kNoWindowId : 0;
        FEN_CALL(Rec16SetByte2);
        FEN_CYCLES(2);
        r[0] = fen::LdS8(r, r[4] + kPanelPortraitWin + r[6]);
        r[1] = r[fen::SP];
        FEN_CALL(WinKindGUpdate);
    }
    // Members packed from position 0, then blank cards.
    FEN_CYCLES(2);
    r[6] = 0;
    for (r[7] = 0; r[7] < kPanelCards; r[7]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kPanelShown + r[7] * kEntryBytes + kEntryUsed) == 0) continue;
        r[0] = r[4] + kPanelCard;
        r[1] = 0;
        r[2] = r[6];
        r[3] = fen::Ld8(r, r[4] + kPanelCardMode);
        FEN_CALL_NTH(TeamCardDraw, 1);
        r[6]++;
    }
    while (r[6] <= 3) {
        FEN_CYCLES(5);
        r[0] = r[4] + kPanelCard;
        r[1] = 1;
        r[2] = r[6];
        r[3] = fen::Ld8(r, r[4] + kPanelCardMode);
        FEN_CALL_NTH(TeamCardDraw, 2);
        r[6]++;
    }
    FEN_CYCLES(2);
    r[0] = r[4] + kPanelCard;
    FEN_CALL(TeamCardMapsDirty);
    r[fen::SP] += 0x18;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Redraws statistics window r0 from its card's shown entry.
FEN_FUNC(TeamPanelDrawStats) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 0x258; // outgoing word, text parameters, the line, the text
    r[4] = r[0];
    if (r[4] == kNoWindowId) goto done;
    r[5] = Panel(r, kStatsPanelPool);
    for (r[6] = 0; r[6] < kPanelCards; r[6]++) {
        FEN_CYCLES(3);
        if (fen::LdS8(r, r[5] + kPanelStatsWin + r[6]) == r[4]) break;
    }
    FEN_CYCLES(2);
    if (r[6] == kPanelCards) goto done;
    r[5] = r[5] + kPanelShown + r[6] * kEntryBytes;
    r[0] = r[4];
    FEN_CALL(WindowFillZeroVeneer);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kEntryUsed) != 0) {
        r[0] = r[fen::SP] + 8;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + 8 + kParamsValueA, fen::LdS16(r, r[5] + kEntryValueA));
        fen::St32(r, r[fen::SP] + 8 + kParamsValueB, fen::LdS16(r, r[5] + kEntryValueB));
        r[0] = r[fen::SP] + 0x58;
        r[1] = fen::Ld32(r, kStatsFormatPool);
        r[2] = fen::LdS16(r, r[5] + kEntryNumber);
        FEN_CALL(Ov10StrPrintFormat);
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + 0x158;
        r[1] = kTextBytes;
        r[2] = r[fen::SP] + 0x58;
        r[3] = 0;
        fen::OutArg(r, 0, r[fen::SP] + 8);
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        r[3] = r[fen::SP] + 0x158;
        FEN_CALL(TextDrawString);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
done:
    FEN_CYCLES(2);
    r[fen::SP] += 0x258;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The panel's formatter: prints the format r1 with the further arguments into r0.
FEN_FUNC(Ov10StrPrintFormat) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, r[fen::SP] + 8);
    r[1] = fen::Ld32(r, r[fen::SP] + 12);
    r[2] = r[fen::SP] + 16;
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(4);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(Ov10StrPrintFormat, 0x022BD44C, 10, 0);

// Redraws name window r0: the shown member's name and its rank marker.
FEN_FUNC(TeamPanelDrawName) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 0x260; // outgoing word, text parameters, the line, the text, the marker
    r[4] = r[0];
    r[5] = Panel(r, kNamePanelPool);
    for (r[6] = 0; r[6] < kPanelCards; r[6]++) {
        FEN_CYCLES(3);
        if (fen::LdS8(r, r[5] + kPanelNameWin + r[6]) == r[4]) break;
    }
    FEN_CYCLES(2);
    if (r[6] == kPanelCards) goto done;
    r[5] = r[5] + kPanelShown + r[6] * kEntryBytes;
    if (fen::Ld8(r, r[5] + kEntryUsed) == 0) {
        r[0] = r[4];
        FEN_CALL_NTH(WindowFillZeroVeneer, 1);
    } else {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, kMarkerPool);
        fen::St8(r, r[fen::SP] + 0x258, fen::Ld8(r, r[0]));
        fen::St8(r, r[fen::SP] + 0x259, fen::Ld8(r, r[0] + 1));
        r[0] = r[4];
        FEN_CALL_NTH(WindowFillZeroVeneer, 2);
        FEN_CYCLES(1);
        r[0] = r[fen::SP] + 8;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[5] + kEntryKind);
        FEN_CALL_NTH(ForwardKindA, 1);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            fen::St8(r, r[fen::SP] + 0x258, kMarkerLeader);
        } else {
            r[0] = fen::LdS16(r, r[5] + kEntryKind);
            FEN_CALL_NTH(ForwardKindA, 2);
            FEN_CYCLES(2);
            fen::St8(r, r[fen::SP] + 0x258, r[0] == 2 ? kMarkerSecond : kMarkerOther);
        }
        FEN_CYCLES(5);
        r[0] = r[fen::SP] + 0x58;
        r[1] = fen::Ld32(r, kNameFormatPool);
        r[2] = r[5] + kEntryName;
        r[3] = r[fen::SP] + 0x258;
        FEN_CALL(Ov10StrPrintFormat);
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + 0x158;
        r[1] = kTextBytes;
        r[2] = r[fen::SP] + 0x58;
        r[3] = 0;
        fen::OutArg(r, 0, r[fen::SP] + 8);
        FEN_CALL(TextTagFormat);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        r[3] = r[fen::SP] + 0x158;
        FEN_CALL(TextDrawString);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
done:
    FEN_CYCLES(2);
    r[fen::SP] += 0x260;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Compares the handed entries with the shown ones and takes over the changed
// ones; the change mask, four bits a card, or the forced mask.
FEN_FUNC(TeamPanelDiffEntries) {
    FEN_CYCLES(10);
    fen::Push(r, OV10_ALL_SAVED | kLr);
    r[fen::SP] -= 0x10; // flags: statistics, portrait, name, reload
    r[4] = Panel(r, kDiffPanelPool);
    r[0] = fen::Ld32(r, kInitStatsPool);
    r[1] = fen::Ld32(r, kInitPortraitPool);
    r[2] = fen::Ld32(r, kInitNamePool);
    r[3] = fen::Ld32(r, kInitReloadPool);
    for (r[12] = 0; r[12] < 4; r[12]++) {
        FEN_CYCLES(5);
        fen::St8(r, r[fen::SP] + r[12], fen::Ld8(r, r[0] + r[12]));
        fen::St8(r, r[fen::SP] + 4 + r[12], fen::Ld8(r, r[1] + r[12]));
        fen::St8(r, r[fen::SP] + 8 + r[12], fen::Ld8(r, r[2] + r[12]));
        fen::St8(r, r[fen::SP] + 12 + r[12], fen::Ld8(r, r[3] + r[12]));
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[4] + kPanelShownCount);
    r[9] = 0;
    r[10] = 0;
    for (r[5] = 0; r[5] < kPanelCards; r[5]++) {
        FEN_CYCLES(6);
        r[6] = r[4] + kPanelIncoming + r[5] * kEntryBytes;
        if (fen::Ld8(r, r[6] + kEntryUsed) == 0) break;
        r[7] = r[4] + kPanelShown + r[5] * kEntryBytes;
        fen::St16(r, r[7] + kEntryHalf54, fen::Ld16(r, r[6] + kEntryHalf54));
        if (fen::Ld32(r, r[6] + kEntryStamp) != fen::Ld32(r, r[7] + kEntryStamp)) fen::St8(r, r[fen::SP] + r[5], 1);
        r[0] = r[6] + kEntryName;
        r[1] = r[7] + kEntryName;
        FEN_CALL(StrCompare);
        FEN_CYCLES(8);
        if (r[0] != 0) fen::St8(r, r[fen::SP] + 8 + r[5], 1);
        if (fen::Ld16(r, r[6] + kEntryValueA) != fen::Ld16(r, r[7] + kEntryValueA) ||
            fen::Ld16(r, r[6] + kEntryValueB) != fen::Ld16(r, r[7] + kEntryValueB) ||
            fen::Ld16(r, r[6] + kEntryNumber) != fen::Ld16(r, r[7] + kEntryNumber))
            fen::St8(r, r[fen::SP] + r[5], 1);
        if (fen::Ld16(r, r[6] + kEntryKind) != fen::Ld16(r, r[7] + kEntryKind)) {
            FEN_CYCLES(5);
            fen::St8(r, r[fen::SP] + r[5], 1);
            fen::St8(r, r[fen::SP] + 4 + r[5], 1);
            fen::St8(r, r[fen::SP] + 12 + r[5], 1);
            r[0] = fen::LdS16(r, r[6] + kEntryKind);
            r[1] = fen::LdS16(r, r[7] + kEntryKind);
            FEN_CALL(KindTypeSame);
            FEN_CYCLES(2);
            if (r[0] == 0) fen::St8(r, r[fen::SP] + 8 + r[5], 1);
        }
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[6] + kEntryForce) != fen::Ld8(r, r[7] + kEntryForce)) {
            r[9] = 1;
            fen::St8(r, r[fen::SP] + r[5], 1);
        }
        if (fen::Ld8(r, r[fen::SP] + r[5]) | fen::Ld8(r, r[fen::SP] + 4 + r[5]) | fen::Ld8(r, r[fen::SP] + 8 + r[5]) |
            fen::Ld8(r, r[fen::SP] + 12 + r[5])) {
            for (r[0] = 0; r[0] < kEntryBytes; r[0] += 4) {
                FEN_CYCLES(3);
                fen::St32(r, r[7] + r[0], fen::Ld32(r, r[6] + r[0]));
            }
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[fen::SP] + 12 + r[5]) != 0) fen::St8(r, r[4] + kPanelCardReload + r[5], 1);
        }
        r[10]++;
    }
    for (r[5] = r[10]; r[5] < kPanelCards; r[5]++) {
        FEN_CYCLES(3);
        r[0] = r[4] + kPanelShown + r[5] * kEntryBytes;
        FEN_CALL(TeamPanelEntryClear);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kPanelShownCount, r[10]);
    if (r[9] == 0 && r[8] == r[10]) {
        r[0] = 0;
        for (r[5] = 0; r[5] < kPanelCards; r[5]++) {
            FEN_CYCLES(6);
            r[1] = (fen::Ld8(r, r[fen::SP] + r[5]) ? 1 : 0) | (fen::Ld8(r, r[fen::SP] + 8 + r[5]) ? 2 : 0) |
                   (fen::Ld8(r, r[fen::SP] + 4 + r[5]) ? 4 : 0);
            r[0] |= fen::Lsl(r[1], 4 * r[5]);
        }
    } else {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kForcedMaskPool);
        if (static_cast<s32>(r[8]) < static_cast<s32>(r[10])) r[0] |= kGrewBit;
    }
    FEN_CYCLES(2);
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(OV10_ALL_SAVED);
}

// Writes card position r2's background into the two panel maps: r1 = 1 a
// blank card, r3 = the palette choice of a member's card.
FEN_FUNC(TeamCardDraw) {
    FEN_CYCLES(10);
    fen::Push(r, OV10_ALL_SAVED | kLr);
    r[fen::SP] -= 8; // the cell position {x, y}
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kCardPositionsPool) + 16 * r[2];
    r[7] = r[3];
    r[11] = fen::Ld32(r, kCellMaskPool);
    if (r[5] != 0) {
        r[8] = kBlankPalette;
    } else {
        r[8] = fen::Ld8(r, r[4] + kCardAltFile) != 0 || r[7] == 0 ? kLitPalette : kDimPalette;
    }
    for (r[9] = 0; r[9] < kCardRows; r[9]++) {
        for (r[10] = 0; r[10] < kCardColumns; r[10]++) {
            FEN_CYCLES(12);
            fen::St32(r, r[fen::SP], fen::LdS16(r, r[6] + 0) + r[10]);
            fen::St32(r, r[fen::SP] + 4, fen::LdS16(r, r[6] + 2) + r[9]);
            r[0] = fen::Ld32(r, r[4] + kCardMapA);
            r[1] = r[fen::SP];
            r[2] = 0;
            FEN_CALL_NTH(BgMapPutCell, 1);
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[4] + kCardMapB);
            r[1] = r[fen::SP];
            r[2] = ((fen::Ld16(r, fen::Ld32(r, r[4] + kCardCellsCopy) + 2 * (r[9] * kCellRowCells + r[10])) & r[11]) |
                    fen::Lsl(r[8], 12)) &
                   0xFFFF;
            FEN_CALL_NTH(BgMapPutCell, 2);
        }
    }
    FEN_CYCLES(3);
    if (r[5] == 0 && fen::Ld8(r, r[4] + kCardScene) == 0) {
        r[8] = fen::Ld8(r, r[4] + kCardAltFile) != 0 || r[7] == 0 ? kBlockLitPalette : kBlockDimPalette;
        for (r[9] = 0; r[9] < kBlockCells; r[9]++) {
            for (r[10] = 0; r[10] < kBlockCells; r[10]++) {
                FEN_CYCLES(12);
                fen::St32(r, r[fen::SP], fen::LdS16(r, r[6] + 4) + r[10]);
                fen::St32(r, r[fen::SP] + 4, fen::LdS16(r, r[6] + 6) + r[9]);
                r[0] = fen::Ld32(r, r[4] + kCardMapA);
                r[1] = r[fen::SP];
                r[2] = 0;
                FEN_CALL_NTH(BgMapPutCell, 3);
                FEN_CYCLES(6);
                r[0] = fen::Ld32(r, r[4] + kCardMapB);
                r[1] = r[fen::SP];
                r[2] = ((fen::Ld16(r, fen::Ld32(r, r[4] + kCardCellsCopy) +
                                          2 * (r[9] * kCellRowCells + kCardColumns + r[10])) &
                         r[11]) |
                        fen::Lsl(r[8], 12)) &
                       0xFFFF;
                FEN_CALL_NTH(BgMapPutCell, 4);
            }
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(OV10_ALL_SAVED);
}

// Marks both panel maps for the next transfer.
FEN_FUNC(TeamCardMapsDirty) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kCardMapA);
    FEN_CALL_NTH(BgMapMarkDirty, 1);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kCardMapB);
    FEN_CALL_NTH(BgMapMarkDirty, 2);
    FEN_POP_RETURN(kR4);
}

#undef OV10_ALL_SAVED
