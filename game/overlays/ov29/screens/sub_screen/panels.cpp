// The party panels of the sub-screen: one per shown party member, filled by
// overlay 10's panel routine from the member's name, points and animation;
// and the enter, frame and leave routines of the states that show the
// panels or the grid display.
#include "game/overlays/ov29/screens/sub_screen/sub_screen.h"

using namespace ov29sub;

namespace {
// PanelBlock.
constexpr u32 kPbDisplay = 0, kPbByte24 = 0x24, kPbPanels = 0xB8, kPanelBytes = 92, kPbShown = 0x228,
              kPbByte229 = 0x229;
constexpr u32 kFillPanelPool = 0x022E8E5C, kFillStatePool = 0x022E8E58, kPointsCapPool = 0x022E8E54;
constexpr u32 kPanelFill = 0x022C1DE0; // overlay 10's panel routine (no translation)
// The fill's frame: five stack words, the 64-byte name buffer.
constexpr u32 kFillArgs = 20, kNameBytes = 64, kFillFrame = kFillArgs + kNameBytes + 4;
constexpr u32 kFillSaved = kR4 | kR5 | kR6 | kR7 | kR8;
} // namespace

// A panel for each party member in slot order whose data block asks for
// one; the panels after the last marked unused; then shown.
FEN_FUNC(FillPartyPanels) {
    FEN_CYCLES(6);
    fen::Push(r, kFillSaved | kLr);
    r[fen::SP] -= kFillFrame;
    r[5] = 0; // panels filled
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(6);
        r[6] = fen::Ld32(r, Via(r, kFillStatePool) + kMsEntityPtrTable + 4 * r[4]);
        if (r[6] == 0 || fen::Ld32(r, r[6] + kEntKind) == kKindFree) continue;
        r[7] = fen::Ld32(r, r[6] + kEntData);
        if (fen::Ld8(r, r[7] + kDataNoExtraStep) != 0) continue;
        FEN_CYCLES(4);
        r[0] = fen::Sp(r, kFillArgs);
        r[1] = r[7];
        r[2] = 0;
        FEN_CALL(FormatKind1NameFmt);
        FEN_CYCLES(8);
        r[8] = fen::LdS16(r, r[7] + kDataBonusMax) + fen::LdS16(r, r[7] + kDataBaseMax);
        r[0] = fen::Ld32(r, kPointsCapPool);
        if (static_cast<s32>(r[8]) > static_cast<s32>(r[0])) r[8] = r[0];
        r[0] = r[6];
        FEN_CALL(PickEntityAnimation);
        FEN_CYCLES(16);
        fen::OutArg(r, 0, fen::Ld8(r, r[7] + kDataLevel));
        fen::OutArg(r, 1, fen::LdS16(r, r[7] + kDataPoints));
        fen::OutArg(r, 2, fen::Sext16(r[8]));
        fen::OutArg(r, 3, fen::LdS16(r, r[6] + kEntGfxResource));
        fen::OutArg(r, 4, r[0]);
        r[0] = Via(r, kFillPanelPool) + kPbPanels + kPanelBytes * r[5];
        r[1] = fen::LdS16(r, r[7] + kDataRecordKey);
        r[2] = fen::Sp(r, kFillArgs);
        r[3] = fen::LdS16(r, r[7] + kDataKindId);
        FEN_CALL_AT_NTH(kPanelFill, 1);
        r[5] = fen::Sext16(r[5] + 1);
    }
    for (; static_cast<s32>(r[5]) < static_cast<s32>(kPartySlots); r[5]++) {
        FEN_CYCLES(4);
        fen::St8(r, Via(r, kFillPanelPool) + kPbPanels + kPanelBytes * r[5], 0);
    }
    FEN_CYCLES(2);
    r[0] = Via(r, kFillPanelPool) + kPbPanels;
    FEN_CALL(ForwardToLiteralOne);
    FEN_CYCLES(3);
    fen::St8(r, Via(r, kFillPanelPool) + kPbShown, 1);
    r[fen::SP] += kFillFrame;
    FEN_POP_RETURN(kFillSaved);
}

namespace {
constexpr u32 kEnterAPool = 0x022E8014, kLeaveAPool = 0x022E8050, kFrameAPool = 0x022E80CC, kEnterBPool = 0x022E8100,
              kEnterCPool = 0x022E818C, kLeaveBPool = 0x022E81C4;
constexpr u32 kLeaveATargetPool = 0x022DC774, kLeaveBTargetPool = 0x022DC6D8, kFrameBTargetPool = 0x022DC6E4;
constexpr u32 kTwoKinds = 2, kGridPanelMode = 3;
} // namespace

// The grid display with the panels beside it: display flag set, the grid
// refreshed and redrawn, the panels refilled and set up.
FEN_FUNC(PanelsEnterA) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Via(r, kEnterAPool);
    fen::St8(r, r[4] + kPbShown, 0);
    fen::St8(r, r[4] + kPbDisplay, 1);
    FEN_CALL(OverviewRecordSync);
    FEN_CYCLES(2);
    r[0] = 1;
    r[1] = 1;
    FEN_CALL(OverviewArrange);
    FEN_CALL(RedrawGridArea);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(OverviewLayerASwitch);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kPbDisplay, 1);
    r[0] = 1;
    FEN_CALL(OverviewLayerBSwitch);
    FEN_CALL(ModeResetViaOv10);
    FEN_CALL(FlaggedRecordKindQuery);
    FEN_CYCLES(3);
    r[1] = r[0] == kTwoKinds ? 1 : 0;
    r[0] = r[4] + kPbPanels;
    FEN_CALL(Ov10WindowSequenceB);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// The panels' far routine when they are shown; always finished.
namespace {
fen::Flow PanelsLeave(fen::Frame& f, u32* r, u32 pool, u32 target) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Via(r, pool);
    r[0] = fen::Ld8(r, r[4] + kPbShown);
    if (r[0] != 0) {
        r[12] = fen::Ld32(r, target);
        FEN_CALL_ADDRESS(r[12]);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kPbShown, 0);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
} // namespace
FEN_FUNC(PanelsLeaveA) { return PanelsLeave(f, r, kLeaveAPool, kLeaveATargetPool); }
FEN_FUNC(PanelsLeaveB) { return PanelsLeave(f, r, kLeaveBPool, kLeaveBTargetPool); }

// On the state's first frame: the display flag off outside panel mode 3;
// in it, the grid display set up once.
FEN_FUNC(PanelsFrameA) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kRsFirstFrame) == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    fen::St8(r, r[0] + kRsFirstFrame, 0);
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(4);
    r[4] = Via(r, kFrameAPool);
    if (r[0] != kGridPanelMode) {
        fen::St8(r, r[4] + kPbDisplay, 0);
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld8(r, r[4] + kPbDisplay) != 0) FEN_POP_RETURN(kR4);
    FEN_CALL(OverviewRecordSync);
    FEN_CYCLES(2);
    r[0] = 0;
    r[1] = 1;
    FEN_CALL(GridDrawModeSelect);
    FEN_CYCLES(2);
    r[0] = 1;
    r[1] = 0;
    FEN_CALL(OverviewArrange);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kPbDisplay, 1);
    FEN_POP_RETURN(kR4);
}

// The panels stepped away and the grid's second layer blanked.
FEN_FUNC(PanelsEnterB) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov10WindowSequenceD);
    FEN_CYCLES(3);
    fen::St8(r, Via(r, kEnterBPool) + kPbDisplay, 0);
    r[0] = 0;
    FEN_CALL(OverviewLayerBSwitch);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL(OverviewBlankLayer);
    FEN_CALL(OverviewRecordSync);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// The panels alone: refilled through overlay 10 and set up.
FEN_FUNC(PanelsEnterC) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Via(r, kEnterCPool);
    fen::St8(r, r[4] + kPbShown, 0);
    fen::St8(r, r[4] + kPbByte229, 0);
    FEN_CALL(ModeResetViaOv10);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kPbByte24, 1);
    FEN_CALL(FlaggedRecordKindQuery);
    FEN_CYCLES(3);
    r[1] = r[0] == kTwoKinds ? 1 : 0;
    r[0] = r[4] + kPbPanels;
    FEN_CALL(Ov10WindowSequenceA);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// The far frame routine with the set, then the first-frame flag cleared.
FEN_FUNC(PanelsFrameB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[12] = fen::Ld32(r, kFrameBTargetPool);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kRsFirstFrame) != 0) fen::St8(r, r[4] + kRsFirstFrame, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(PanelsEnterD) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(Ov10WindowSequenceC);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(0);
}
