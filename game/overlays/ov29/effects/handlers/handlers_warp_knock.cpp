// Effect handlers that move things on the grid: the target's held record
// knocked off it and thrown beyond it in the direction the user faces, and
// every eligible member of the user's own side warped to another tile.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHeldGuardCondition = 44;
constexpr u32 kStayingState = 7, kWarpMode = 2;
// The throw's temporary carrier: a GridEntity in the frame whose data
// pointer is the record it carries.
constexpr u32 kKindCarrier = 3;
constexpr u32 kCarrierInset = 4; // pixels inside the target's tile corner
constexpr u32 kPixelUnits = 256, kTilePixels = 24;
} // namespace

// Knocks the target's held record away: it leaves the game's list (for a
// party-side target) and lands beyond the target, which may then have to
// warp off a tile it cannot stay on.
FEN_FUNC(EffectHandler249) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16; // the record's copy at +0, the throw's step pair at +8
    r[5] = r[0];
    r[4] = r[1];
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    r[0] = 1;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = kHeldGuardCondition;
    r[3] = 1;
    FEN_CALL(TargetConditionUnlessBypassed);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, 0x0232A820);
        FEN_CALL_NTH(LogMessageIfSeen2, 1);
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    for (u32 h = 0; h < kGameRecBytes; h += 2) fen::St16(r, r[fen::SP] + h, fen::Ld16(r, r[6] + kDataHeldItem + h));
    if ((fen::Ld8(r, r[fen::SP] + kGameRecFlags) & kIrInUse) == 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4];
        r[2] = fen::Ld32(r, 0x0232A824);
        FEN_CALL_NTH(LogMessageIfSeen2, 2);
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        r[0] = r[6] + kDataHeldItem;
        FEN_CALL(GameRecRemoveMatch);
    }
    FEN_CYCLES(2);
    r[0] = r[6] + kDataHeldItem;
    FEN_CALL(GameRecClear);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = fen::Ld32(r, 0x0232A828);
    FEN_CALL_NTH(LogMessageIfSeen2, 3);
    FEN_CYCLES(10);
    r[0] = fen::Lsl(fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataDirection), 2);
    fen::St16(r, r[fen::SP] + 8, fen::Ld16(r, fen::Ld32(r, 0x0232A82C) + r[0]));
    fen::St16(r, r[fen::SP] + 10, fen::Ld16(r, fen::Ld32(r, 0x0232A830) + r[0]));
    r[0] = r[5];
    r[1] = r[4];
    r[2] = r[fen::SP];
    r[3] = r[fen::SP] + 8;
    FEN_CALL(DropRecordNearTarget);
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(TryWarpOther);
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Puts record r2 (a GameRec the caller keeps) on the grid at or around the
// tile that lies step pair r3 from target r1, by way of a carrier built in
// this frame that starts inside the target's own tile. r0 = the placement's
// result.
FEN_FUNC(DropRecordNearTarget) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8 + kGridEntityBytes; // two stacked words, the carrier
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[fen::SP] + 8; // the carrier
    fen::St8(r, r[5] + kEntActive, 1);
    fen::St32(r, r[5] + kEntKind, kKindCarrier);
    fen::St8(r, r[5] + kEntSlot, 0);
    fen::St8(r, r[5] + kEntByte22, 0);
    fen::St32(r, r[5] + kEntData, r[6]);
    r[4] = fen::LdS16(r, r[7] + kEntTileX);
    r[12] = fen::LdS16(r, r[7] + kEntTileY);
    fen::St16(r, r[5] + kEntTileX, r[4] + fen::Ld16(r, r[3]));
    fen::St16(r, r[5] + kEntTileY, r[12] + fen::Ld16(r, r[3] + 2));
    r[0] = r[5];
    r[1] = (r[4] * kTilePixels + kCarrierInset) * kPixelUnits;
    r[2] = (r[12] * kTilePixels + kCarrierInset) * kPixelUnits;
    FEN_CALL(SetEntityPixelPos);
    FEN_CYCLES(5);
    fen::St16(r, r[5] + kEntSerial, 0);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[8];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = 1;
    FEN_CALL(PlaceObjectNearTile);
    r[fen::SP] += 8 + kGridEntityBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Warps every member of the user's own list (the party's four slots, or the
// second list's sixteen) but the user, those bound to it and those staying
// put, toward the target's tile. 0 with a message when none went.
FEN_FUNC(EffectHandler269) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[10] = r[0];
    r[9] = r[1];
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0232B110));
    if (fen::Ld8(r, fen::Ld32(r, r[10] + kEntData) + kDataSide) != 0) {
        r[6] = r[0] + kMsSecondListPtrs;
        r[7] = kSecondListSlots;
    } else {
        r[6] = r[0] + kMsEntityPtrTable;
        r[7] = kPartySlots;
    }
    r[8] = 0; // warped
    for (r[5] = 0; r[5] < r[7]; r[5]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, r[6] + fen::Lsl(r[5], 2));
        r[0] = r[4];
        FEN_CALL(EntityExists_at_0232A3D8);
        FEN_CYCLES(3);
        if (r[0] == 0 || r[4] == r[10]) continue;
        r[0] = r[10];
        r[1] = r[4];
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(EntityConditionState);
        FEN_CYCLES(4);
        if (r[0] != 0) continue;
        r[0] = fen::Ld32(r, r[4] + kEntData);
        if (fen::Ld8(r, r[0] + kDataByteBC) == kStayingState) continue;
        FEN_CALL(EntityHasStatus250);
        FEN_CYCLES(2);
        if (r[0] != 0) continue;
        r[0] = r[10];
        r[1] = r[4];
        r[2] = kWarpMode;
        r[3] = r[9] + kEntTileX;
        FEN_CALL(WarpEntityToRandomTile);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[10] + kEntData);
        if (fen::Ld8(r, r[0] + kDataUseMark) == 0) fen::St8(r, r[0] + kDataUseMark, 1);
        r[8] = 1;
    }
    FEN_CYCLES(2);
    if (r[8] == 0) {
        FEN_CYCLES(4);
        r[0] = r[10];
        r[1] = r[9];
        r[2] = fen::Ld32(r, 0x0232B114);
        FEN_CALL(LogMessageIfSeen2);
    }
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
