// The four-card team panel both play modes show: handing it the members,
// opening its windows and graphics, clearing its entries and closing it.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kSetEntriesPanelPool = 0x022C09E4, kOpenPanelPool = 0x022C0CC0, kOpenResTablePool = 0x022C0CC4,
              kNameTemplatePool = 0x022C0CC8, kStatsTemplatePool = 0x022C0CCC, kNameValuePool = 0x022C0CD0,
              kStatsValuePool = 0x022C0CD4, kPortraitEntriesPool = 0x022C0CD8, kPortraitWordsPool = 0x022C0CDC,
              kClosePanelPool = 0x022C14C8, kCloseResTablePool = 0x022C14CC, kCloseAuxPanelPool = 0x022C1744,
              kClearPanelPool = 0x022C1A00, kSpecialKPool = 0x022C1D38, kSpecialLPool = 0x022C1D3C,
              kFillPool = 0x022C1D74, kCardFileAltPool = 0x022C1F88, kCardFilePool = 0x022C1F8C;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kPanelPack = 4, kPanelFile = 0x404, kLoadMode = 15;
constexpr u32 kObjFlags = 2, kObjFlagOnTop = 0x20;
constexpr u32 kTextScaleOne = 0x10000;
constexpr u32 kPaletteEntries = 160;
constexpr u32 kTemplateBytes = 16, kTemplateX = 4, kTemplateY = 5;

inline u32 Panel(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 SlotId(u32* r, u32 address) { return fen::LdS8(r, address); }
} // namespace

// Hands the panel four new entries at r0; r1 asks for the change animation.
FEN_FUNC(TeamPanelSetEntries) {
    FEN_CYCLES(4);
    r[2] = Panel(r, kSetEntriesPanelPool);
    if (r[2] == 0) FEN_RETURN_LR();
    for (r[3] = 0; r[3] < kPanelCards * kEntryBytes; r[3] += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[2] + kPanelIncoming + r[3], fen::Ld32(r, r[0] + r[3]));
    }
    FEN_CYCLES(4);
    fen::St8(r, r[2] + kPanelAnimPending, fen::Ld8(r, r[2] + kPanelAnimBlock) != 0 ? 0 : r[1] & 0xFF);
    FEN_RETURN_LR();
}

// Opens the panel on entries r0: graphics, card windows and portraits; r1 = 1
// for the scene mode, r2 = 1 to fade the cards in. 0 without a panel.
FEN_FUNC(TeamPanelOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 0x40; // outgoing words, the two window templates, a portrait descriptor
    r[4] = Panel(r, kOpenPanelPool);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    if (r[4] == 0) {
        r[0] = 0;
        r[fen::SP] += 0x40;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(6);
    r[0] = Panel(r, kOpenResTablePool);
    r[1] = kPanelPack;
    r[2] = kPanelFile;
    r[3] = kLoadMode;
    fen::OutArg(r, 0, 0);
    FEN_CALL(Res56LoadEx);
    FEN_CYCLES(2);
    fen::St16(r, r[4] + kPanelGfxRes, r[0]);
    r[0] = r[4] + kPanelObj;
    FEN_CALL(AnimObjActivate);
    FEN_CYCLES(2);
    r[0] = r[4] + kPanelObj;
    r[1] = fen::LdS16(r, r[4] + kPanelGfxRes);
    FEN_CALL(AnimObjSetSequence);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kPanelObj + kObjFlags, fen::Ld16(r, r[4] + kPanelObj + kObjFlags) | kObjFlagOnTop);
    r[0] = r[4] + kPanelObj;
    r[1] = 0;
    FEN_CALL(ObjRecSetAttrBits);
    FEN_CYCLES(8);
    r[0] = r[4] + kPanelObj;
    r[1] = 0;
    r[2] = 0;
    r[3] = 113;
    fen::OutArg(r, 0, 13);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, 0);
    fen::OutArg(r, 3, 1);
    FEN_CALL(ObjRecSetupAndStart);
    FEN_CYCLES(4);
    r[0] = r[4] + kPanelCard;
    r[1] = r[4] + kPanelLayers;
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(TeamCardGfxInit);
    FEN_CYCLES(4);
    if (r[6] != 0) {
        fen::St8(r, r[4] + kPanelGridMode, 0);
        fen::St8(r, r[4] + kPanelScriptMode, 1);
    } else {
        fen::St8(r, r[4] + kPanelGridMode, 1);
        fen::St8(r, r[4] + kPanelGridByte, 1);
        fen::St8(r, r[4] + kPanelScriptMode, 0);
    }
    if (fen::Ld8(r, r[4] + kPanelNameWin) == kNoWindow) {
        for (r[0] = 0; r[0] < kTemplateBytes; r[0]++) {
            FEN_CYCLES(4);
            fen::St8(r, r[fen::SP] + 0x10 + r[0], fen::Ld8(r, fen::Ld32(r, kNameTemplatePool) + r[0]));
            fen::St8(r, r[fen::SP] + 0x20 + r[0], fen::Ld8(r, fen::Ld32(r, kStatsTemplatePool) + r[0]));
        }
        for (r[8] = 0; r[8] < kPanelCards; r[8]++) {
            FEN_CYCLES(8);
            r[9] = 1 + 16 * (r[8] & 1);
            r[10] = 12 * (r[8] >> 1);
            fen::St8(r, r[fen::SP] + 0x10 + kTemplateX, r[9]);
            fen::St8(r, r[fen::SP] + 0x10 + kTemplateY, 7 + r[10]);
            r[0] = r[fen::SP] + 0x10;
            r[1] = fen::Ld32(r, kNameValuePool);
            FEN_CALL_NTH(WinKindHOpen, 1);
            FEN_CYCLES(6);
            fen::St8(r, r[4] + kPanelNameWin + r[8], r[0]);
            fen::St8(r, r[fen::SP] + 0x20 + kTemplateX, r[9]);
            fen::St8(r, r[fen::SP] + 0x20 + kTemplateY, 9 + r[10]);
            r[0] = r[fen::SP] + 0x20;
            r[1] = fen::Ld32(r, kStatsValuePool);
            FEN_CALL_NTH(WinKindHOpen, 2);
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kPanelStatsWin + r[8], r[0]);
        }
        FEN_CYCLES(2);
        r[0] = r[4] + kPanelTextParams;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kPanelTextScale, kTextScaleOne);
        fen::St8(r, r[4] + kPanelAnimBlock, 0);
    }
    FEN_CALL(TeamPanelClearEntries);
    for (r[8] = 0; r[8] < kPanelCards; r[8]++) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[4] + kPanelPortraitWin + r[8]) != kNoWindow) continue;
        r[0] = r[fen::SP] + 0x30;
        FEN_CALL(Rec16Init);
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + 0x30;
        r[1] = 1;
        FEN_CALL(Rec16InitId);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + 0x30;
        r[1] = fen::Ld8(r, fen::Ld32(r, kPortraitEntriesPool) + r[8]);
        FEN_CALL(Rec16SetEntry);
        FEN_CYCLES(4);
        r[0] = 1;
        r[1] = fen::Ld32(r, fen::Ld32(r, kPortraitWordsPool) + 4 * r[8]);
        r[2] = 1;
        FEN_CALL(WinKindGCreate);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kPanelPortraitWin + r[8], r[0]);
        r[1] = fen::Ld32(r, r[fen::SP] + 0x30 + 4);
        r[2] = fen::Ld32(r, r[fen::SP] + 0x30 + 8);
        FEN_CALL(WindowMoveTo);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(TeamPanelSetEntries);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += 0x40;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Closes the panel's windows and gives its graphics back.
FEN_FUNC(TeamPanelClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = Panel(r, kClosePanelPool);
    r[0] = r[4] + kPanelCard;
    FEN_CALL(TeamCardGfxRelease);
    FEN_CYCLES(4);
    r[0] = Panel(r, kCloseResTablePool);
    r[1] = fen::LdS16(r, r[4] + kPanelGfxRes);
    FEN_CALL(ObjRecVeneer1d72c);
    for (r[5] = 0; r[5] < kPanelCards; r[5]++) {
        FEN_CYCLES(4);
        r[6] = r[4] + kPanelPortraitWin + r[5];
        if (fen::Ld8(r, r[6]) == kNoWindow) continue;
        r[0] = SlotId(r, r[6]);
        FEN_CALL(WindowEraseCells);
        FEN_CYCLES(2);
        r[0] = SlotId(r, r[6]);
        FEN_CALL(WinKindGSet);
        FEN_CYCLES(2);
        r[0] = SlotId(r, r[6]);
        FEN_CALL(WinKindGClose);
        FEN_CYCLES(2);
        fen::St8(r, r[6], kNoWindow);
    }
    for (r[5] = 0; r[5] < kPanelCards; r[5]++) {
        FEN_CYCLES(4);
        r[6] = r[4] + kPanelNameWin + r[5];
        if (fen::Ld8(r, r[6]) != kNoWindow) {
            r[0] = SlotId(r, r[6]);
            FEN_CALL_NTH(WinKindHClose, 1);
            FEN_CYCLES(2);
            fen::St8(r, r[6], kNoWindow);
        }
        FEN_CYCLES(3);
        r[6] = r[4] + kPanelStatsWin + r[5];
        if (fen::Ld8(r, r[6]) != kNoWindow) {
            r[0] = SlotId(r, r[6]);
            FEN_CALL_NTH(WinKindHClose, 2);
            FEN_CYCLES(2);
            fen::St8(r, r[6], kNoWindow);
        }
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kPanelGridMode, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Closes the grid mode's auxiliary window and gives the card graphics back.
FEN_FUNC(TeamPanelCloseAux) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Panel(r, kCloseAuxPanelPool);
    r[0] = r[4] + kPanelCard;
    FEN_CALL(TeamCardGfxRelease);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kPanelAuxWin) != kNoWindow) {
        r[0] = SlotId(r, r[4] + kPanelAuxWin);
        FEN_CALL(WinKindHCloseRedraw);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kPanelAuxWin, kNoWindow);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kPanelGridMode, 0);
    fen::St8(r, r[4] + kPanelGridUpdated, 0);
    fen::St8(r, r[4] + kPanelAnimPending, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Clears both entry sets and the card objects.
FEN_FUNC(TeamPanelClearEntries) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = Panel(r, kClearPanelPool);
    fen::St32(r, r[4] + kPanelShownCount, 0);
    for (r[5] = 0; r[5] < kPanelCards; r[5]++) {
        FEN_CYCLES(3);
        r[0] = r[4] + kPanelIncoming + r[5] * kEntryBytes;
        FEN_CALL_NTH(TeamPanelEntryClear, 1);
        FEN_CYCLES(2);
        r[0] = r[4] + kPanelShown + r[5] * kEntryBytes;
        FEN_CALL_NTH(TeamPanelEntryClear, 2);
        FEN_CYCLES(2);
        r[0] = r[4] + kPanelCardObj + r[5] * kPanelObjBytes;
        FEN_CALL(AnimObjForward);
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kPanelGridUpdated, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 for the kind ids whose cards the panel treats apart.
FEN_FUNC(Ov10KindIsSpecial) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kSpecialKPool);
    r[0] = r[0] == r[1] || r[0] == 380 || r[0] == r[1] + 2 || r[0] == r[1] + 3 ||
                   ((r[0] + fen::Ld32(r, kSpecialLPool)) & 0xFFFF) <= 3
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// Clears entry r0 to an empty card; the name goes through the game's fill routine.
FEN_FUNC(TeamPanelEntryClear) {
    FEN_CYCLES(10);
    fen::St8(r, r[0] + kEntryUsed, 0);
    fen::St16(r, r[0] + kEntryValueA, 0xFFFF);
    fen::St16(r, r[0] + kEntryValueB, 0xFFFF);
    fen::St32(r, r[0] + kEntryStamp, kNone);
    fen::St8(r, r[0] + kEntryByte4F, 0);
    fen::St16(r, r[0] + kEntryHalf52, 0);
    fen::St32(r, r[0] + kEntryWord58, 0);
    r[0] += kEntryName;
    r[1] = kEntryNameBytes;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kFillPool));
}

// Clears four entries in a row from r0.
FEN_FUNC(TeamPanelEntriesClearAll) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    for (r[5] = 0; r[5] < kPanelCards; r[5]++) {
        FEN_CYCLES(2);
        r[0] = r[4] + r[5] * kEntryBytes;
        FEN_CALL(TeamPanelEntryClear);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Loads the card graphics into card record r0 for layers r1 and fills the
// palette buffer; r2 = 1 for the scene mode, r3 = 1 to send the characters now.
FEN_FUNC(TeamCardGfxInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 0x18;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = r[6] != 0 ? kLoadMode : 0x300;
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kCardAltFile, r[0] == 3 ? 1 : 0);
    r[0] = fen::Ld32(r, fen::Ld8(r, r[4] + kCardAltFile) == 1 ? kCardFileAltPool : kCardFilePool);
    r[1] = r[fen::SP];
    r[2] = r[8];
    FEN_CALL(ImageFileLoadRecord);
    for (r[0] = 0; r[0] < kCardHandleBytes; r[0] += 4) {
        FEN_CYCLES(4);
        fen::St32(r, r[4] + r[0], fen::Ld32(r, r[fen::SP] + r[0]));
        fen::St32(r, r[4] + kCardLayers + r[0], fen::Ld32(r, r[5] + r[0]));
    }
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kCardCellsCopy, fen::Ld32(r, r[fen::SP] + 0x0C));
    fen::St32(r, r[4] + kCardCharsCopy, fen::Ld32(r, r[fen::SP] + 0x04));
    fen::St32(r, r[4] + kCardPaletteCopy, fen::Ld32(r, r[fen::SP] + 0x10));
    fen::St8(r, r[4] + kCardScene, r[6]);
    for (r[8] = 0; r[8] < kPaletteEntries; r[8]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[5] + kLayersPalette);
        r[1] = r[8];
        r[2] = fen::Ld32(r, r[4] + kCardPaletteCopy) + 4 * r[8];
        FEN_CALL(PaletteWorkSetColour);
    }
    FEN_CYCLES(2);
    if (r[7] != 0) {
        r[0] = fen::Ld32(r, r[5] + kLayersPalette);
        FEN_CALL(PaletteWorkMarkPending);
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = 1;
        r[2] = 1;
        FEN_CALL(DisplayLayerVramAddr);
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, r[4] + kCardCharsCopy);
        r[2] = fen::Ld32(r, r[4] + kCardSize);
        r[3] = 0;
        FEN_CALL(DisplayQueueTransfer);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 0x18;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Gives card record r0's graphics file back and clears its handle.
FEN_FUNC(TeamCardGfxRelease) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4]) != 0) FEN_CALL(ImageRecordFree);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = kCardHandleBytes;
    FEN_CALL(MemZero8);
    FEN_POP_RETURN(kR4);
}
