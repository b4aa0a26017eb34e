// Text panels: the background panel of each screen (a tile buffer the
// V-blank task copies to character memory when marked dirty) and the stock of
// OBJ panels drawn straight into OBJ character memory; strings drawn on
// either in the direction of the font's rotation kind.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// Ov2State, through the routine's own word for the global.
FEN_INLINE u32 State(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
FEN_INLINE u32 BgPanel(u32 state, u32 screen) { return state + kStateBgPanels + kTextPanelBytes * screen; }
// The text canvas of a panel: itself, font f of the state block, spacing 1 and 1.
FEN_INLINE void BindText(u32* r, u32 panel, u32 state, u32 font) {
    fen::St32(r, panel + kPanelText, panel);
    fen::St32(r, panel + kPanelFont, state + kStateFonts + kStateFontBytes * font);
    fen::St32(r, panel + kPanelHSpace, 1);
    fen::St32(r, panel + kPanelVSpace, 1);
}
// The direction word of the panel font's rotation kind: byte 0 dx, byte 1 dy.
FEN_INLINE u32 Direction(u32* r, u32 panel) {
    const u32 glyphs = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, panel + kPanelFont) + kFontInfo) + kInfoGlyphs);
    switch (fen::Ld8(r, glyphs + kGlyphRotation)) {
    case 0:
    case 7: return 0x0001;
    case 1:
    case 2: return 0x0100;
    case 3:
    case 4: return 0x00FF;
    case 5:
    case 6: return 0xFF00;
    default: return 0;
    }
}
} // namespace

FEN_FUNC(Ov2ObjCanvasOpen) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 12; // one outgoing word, then the first unit
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::Ld32(r, State(r, kStateObjOpenPool) + kStatePanelRing);
    FEN_CALL(Ov2RingPop);
    FEN_CYCLES(10);
    r[8] = r[0];
    fen::St8(r, r[8] + kPanelObjWidth, r[5]);
    fen::St8(r, r[8] + kPanelObjHeight, r[6]);
    r[0] = r[4];
    r[1] = r[5] * r[6];
    r[2] = r[7];
    r[3] = fen::Sp(r, 8);
    FEN_CALL(Ov2BlockAllocB);
    FEN_CYCLES(8);
    fen::St32(r, r[8] + kPanelLink, r[0]);
    fen::St16(r, r[8] + kPanelUnit, fen::Ld32(r, fen::Sp(r, 8)));
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(Ov2ObjCountForArea);
    FEN_CYCLES(10);
    fen::St32(r, fen::InArg(r, f, 0), r[0]);
    r[0] = r[8];
    r[1] = (r[4] == 1 ? kObjCharsSub : kObjCharsMain) + fen::Ld32(r, fen::Sp(r, 8)) * kObjUnitBytes;
    r[2] = r[5];
    r[3] = r[6];
    fen::OutArg(r, 0, 4);
    FEN_CALL(Ov2CanvasInitObj1D);
    r[0] = r[8];
    r[1] = 0;
    r[12] = fen::Ld32(r, fen::Ld32(r, r[8] + kCanvasOps) + kOpsClear);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(10);
    BindText(r, r[8], State(r, kStateObjOpenPool), fen::InArg(r, f, 1));
    r[0] = r[8];
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kPc);
}

FEN_FUNC(Ov2ObjCanvasClose) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kPanelLink);
    FEN_CALL(Ov2ResourceDropB);
    r[0] = fen::Ld32(r, State(r, kStateObjClosePool) + kStatePanelRing);
    r[1] = r[4];
    FEN_CALL(Ov2RingPush);
    FEN_POP_RETURN(kR4 | kPc);
}

// Every open is paired with an end: a second open would post a second
// transfer task over the same record.
FEN_FUNC(Ov2BgCanvasOpen) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld16(r, fen::Ld32(r, kBgWidthTablePool) + 4 * r[4]);
    r[7] = fen::Ld16(r, fen::Ld32(r, kBgHeightTablePool) + 4 * r[4]);
    r[8] = BgPanel(State(r, kStateBgOpenPool), r[4]);
    r[0] = r[6] * r[7] * 32;
    r[1] = 32;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(16);
    r[9] = r[0];
    fen::St32(r, r[8] + kPanelLink, r[9]);
    // Priority bits only, map base block 12: character base 0, 16 colours, 256 x 256.
    r[12] = fen::Ld32(r, r[4] == 1 ? kBgControlSubPool : kBgControlMainPool);
    fen::St16(r, r[12], fen::Ld16(r, r[12]) & ~0x40u);
    fen::St16(r, r[12], (fen::Ld16(r, r[12]) & 0x43) + 0x0C00);
    r[0] = r[8];
    r[1] = r[9];
    r[2] = r[6];
    r[3] = r[7];
    fen::OutArg(r, 0, 4);
    FEN_CALL(Ov2CanvasInitRows);
    BindText(r, r[8], State(r, kStateBgOpenPool), r[5]);
    if (r[4] == 1) {
        FEN_CALL(SysSubBg0ScrBase);
    } else {
        FEN_CALL(SysBg0ScrBase);
    }
    FEN_CYCLES(14);
    r[1] = r[6];
    r[2] = r[7];
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 32);
    fen::OutArg(r, 2, fen::Ld16(r, fen::Ld32(r, kBgFirstCharTablePool) + 2 * r[4]));
    fen::OutArg(r, 3, 15);
    FEN_CALL(Ov2MapScreenChars);
    r[0] = r[8];
    r[1] = 0;
    FEN_CALL(Ov2StepCallback); // the canvas's clear operation
    FEN_CYCLES(10);
    r[0] = 1;
    r[1] = fen::Ld32(r, kBgTransferTaskPool);
    r[2] = State(r, kStateBgOpenPool) + kStateTransferFlags + r[4];
    r[3] = 200;
    FEN_CALL(Ov2TaskPost);
    fen::St32(r, r[8] + kPanelTask, r[0]);
    r[0] = r[8];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kPc);
}

FEN_FUNC(Ov2BgCanvasEnd) {
    FEN_CYCLES(8);
    r[2] = State(r, kStateBgEndPool) + kStateBgPanels;
    r[0] = r[2] + kTextPanelBytes * r[0];
    r[1] = kTextPanelBytes;
    r[12] = fen::Ld32(r, kBgReleasePool);
    FEN_JUMP(r[12]);
}

FEN_FUNC(Ov2CanvasTextAt) {
    FEN_CYCLES(12);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    fen::OutArg(r, 2, Direction(r, r[0]));
    r[0] += kPanelText;
    FEN_CALL(Ov2DrawText);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kPc);
}

FEN_FUNC(Ov2CanvasTextInRect) {
    FEN_CYCLES(14);
    fen::Push(r, kLr);
    r[fen::SP] -= 20;
    for (u32 i = 0; i < 4; i++) fen::OutArg(r, i, fen::InArg(r, f, i));
    fen::OutArg(r, 4, Direction(r, r[0]));
    r[0] += kPanelText;
    FEN_CALL(Ov2DrawTextInRect);
    r[fen::SP] += 20;
    FEN_POP_RETURN(kPc);
}

// Any panel but screen 0's marks screen 1's flag.
FEN_FUNC(Ov2BgCanvasMarkDirty) {
    FEN_CYCLES(8);
    r[1] = State(r, kStateMarkDirtyPool);
    r[2] = r[0] == r[1] + kStateBgPanels ? kStateTransferFlags : kStateTransferFlags + 1;
    fen::St8(r, r[1] + r[2], 1);
    r[0] = 1;
    FEN_RETURN_LR();
}
