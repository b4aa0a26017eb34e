// Effect handlers that act on the grid: the tile in front of the target
// opened (type 0 to 1) or turned from type 2 to 1 with the whole grid's
// edges redone, the objects of the target's room (or of a square around it)
// taken away, the other members of the user's list warped, a tile event
// posted at the target's tile, and the target replaced by a record dropped
// on its tile.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kPosition = 0; // the local (s16 x, s16 y) at SP, below any outgoing words

// EffectHandler29.
constexpr u32 kOddDirTextPool29 = 0x0232C2F4, kOpenedTextPool29 = 0x0232C2F8, kNotOpenedTextPool29 = 0x0232C2FC;
// EffectHandler400.
constexpr u32 kRefusedTextPool400 = 0x0232D0E0, kStepXPool400 = 0x0232D0E4, kStepYPool400 = 0x0232D0E8,
              kTurnedTextPool400 = 0x0232D0EC;
constexpr u32 kTileTypeFrom400 = 2, kTileTypeTo400 = 1;
// EffectHandler389.
constexpr u32 kSpecialGridTextPool389 = 0x0232CCB0, kModeStatePool389 = 0x0232CCB4, kRemovedTextPool389 = 0x0232CCBC,
              kNoneRemovedTextPool389 = 0x0232CCC0;
constexpr u32 kRoomRecordBytes = 28, kRoomLeft = 2, kRoomTop = 4, kRoomRight = 6, kRoomBottom = 8;
constexpr u32 kKeptObjectKind = 17, kKeptObjectFlag = 1;
// EffectHandler390.
constexpr u32 kModeStatePool390 = 0x0232CD88, kNoneWarpedTextPool390 = 0x0232CD8C;
constexpr u32 kWarpMode390 = 2;
// EffectHandler401.
constexpr u32 kRefusedTextPool401 = 0x0232D144;
constexpr u32 kTileEvent401 = 25, kEventPartySide = 1, kEventOtherSide = 2;
// EffectHandler403.
constexpr u32 kRefusedTextPool403 = 0x0232D1D4, kRemovalReasonPool403 = 0x0232D1D8;
constexpr u32 kStateLimit403 = 6;
constexpr u32 kRecord403 = 4; // the six-byte record after the position

#define LOG_SEEN2(pool, nth)                    \
    do {                                        \
        FEN_CYCLES(4);                          \
        r[0] = r[4];                            \
        r[1] = r[5];                            \
        r[2] = fen::Ld32(r, pool);              \
        FEN_CALL_NTH(LogMessageIfSeen2, (nth)); \
    } while (0)

// The local position's x and y, sign-extended.
inline u32 PosX(u32* r) { return fen::LdS16(r, fen::Sp(r, kPosition)); }
inline u32 PosY(u32* r) { return fen::LdS16(r, fen::Sp(r, kPosition + 2)); }
inline void SetPos(u32* r, u32 x, u32 y) {
    fen::St16(r, fen::Sp(r, kPosition), x);
    fen::St16(r, fen::Sp(r, kPosition + 2), y);
}
} // namespace

// Ids 29 and 361: the tile in front of the target opened; a target facing a
// diagonal refuses.
FEN_FUNC(EffectHandler29) {
    Enter(r, 8);
    FEN_CYCLES(2);
    r[0] = fen::Sp(r, kPosition);
    r[1] = r[5];
    FEN_CALL(FrontTileOf);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        LOG_SEEN2(kOddDirTextPool29, 1);
        return Leave(f, r, 8, 0);
    }
    FEN_CYCLES(1);
    r[0] = fen::Sp(r, kPosition);
    FEN_CALL(OpenTileAndRedraw);
    FEN_CYCLES(2);
    r[8] = r[0];
    if (r[8] != 0)
        LOG_SEEN2(kOpenedTextPool29, 2);
    else
        LOG_SEEN2(kNotOpenedTextPool29, 3);
    return Leave(f, r, 8, r[8]);
}

// Id 389: the objects of the target's room, with the room's border, or of a
// square around the target outside rooms, taken off the grid; objects of
// kind byte 17 or with bit 0 of byte +2 stay.
FEN_FUNC(EffectHandler389) {
    constexpr u32 kLocals = 0x18, kBounds = 4; // the position, then x and y from and to (s32 each)
    Enter(r, kLocals);
    FEN_CYCLES(1);
    r[0] = r[5];
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(1);
    r[6] = r[0];
    FEN_CALL(GridKindSpecial);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSpecialGridTextPool389);
        FEN_CALL(LogMessageIfSeen);
        return Leave(f, r, kLocals, 0);
    }
    FEN_CYCLES(3);
    r[7] = fen::Ld8(r, r[6] + kTrRoom);
    bool square = r[7] == kTrNoRoom;
    if (!square) {
        r[0] = r[5];
        FEN_CALL(EntityByteF1Is4);
        FEN_CYCLES(1);
        square = r[0] != 0;
    }
    // x and y bounds, both included; signed halfwords plus or minus a byte fit a word.
    if (square) {
        FEN_CALL(ModeStateByte1A23D);
        FEN_CYCLES(10);
        const u32 x = fen::LdS16(r, r[5] + kEntTileX), y = fen::LdS16(r, r[5] + kEntTileY);
        fen::St32(r, fen::Sp(r, kBounds), x - r[0]);
        fen::St32(r, fen::Sp(r, kBounds + 4), x + r[0]);
        fen::St32(r, fen::Sp(r, kBounds + 8), y - r[0]);
        fen::St32(r, fen::Sp(r, kBounds + 12), y + r[0]);
    } else {
        FEN_CYCLES(12);
        const u32 room = Variable(r, kModeStatePool389) + kMsAreaRecords + kRoomRecordBytes * r[7];
        fen::St32(r, fen::Sp(r, kBounds), fen::LdS16(r, room + kRoomLeft) - 1);
        fen::St32(r, fen::Sp(r, kBounds + 4), fen::LdS16(r, room + kRoomRight) + 1);
        fen::St32(r, fen::Sp(r, kBounds + 8), fen::LdS16(r, room + kRoomTop) - 1);
        fen::St32(r, fen::Sp(r, kBounds + 12), fen::LdS16(r, room + kRoomBottom) + 1);
    }
    r[8] = 0; // done
    for (r[6] = fen::Ld32(r, fen::Sp(r, kBounds));
         static_cast<s32>(r[6]) <= static_cast<s32>(fen::Ld32(r, fen::Sp(r, kBounds + 4))); r[6]++) {
        for (r[7] = fen::Ld32(r, fen::Sp(r, kBounds + 8));
             static_cast<s32>(r[7]) <= static_cast<s32>(fen::Ld32(r, fen::Sp(r, kBounds + 12))); r[7]++) {
            FEN_CYCLES(4);
            r[0] = r[6];
            r[1] = r[7];
            FEN_CALL(GridCellLookup);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[0] + kTrObject);
            if (r[0] == 0 || fen::Ld32(r, r[0] + kEntKind) != kKindObject2) continue;
            FEN_CALL(EntityDataBlock);
            FEN_CYCLES(4);
            if ((fen::Ld8(r, r[0] + 2) & kKeptObjectFlag) != 0 || fen::Ld8(r, r[0]) == kKeptObjectKind) continue;
            FEN_CYCLES(4);
            SetPos(r, r[6], r[7]);
            r[0] = fen::Sp(r, kPosition);
            r[1] = 0;
            FEN_CALL(RemoveTileObject);
            r[8] = 1;
        }
    }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        LOG_SEEN2(kRemovedTextPool389, 1);
        FEN_CALL(RedrawGridArea);
        FEN_CALL(DrawGridView);
    } else {
        LOG_SEEN2(kNoneRemovedTextPool389, 2);
    }
    return Leave(f, r, kLocals, r[8]);
}

// Id 390: every other present member of the user's own list that the user
// may act on warped near the user.
FEN_FUNC(EffectHandler390) {
    Enter(r, 0);
    FEN_CYCLES(5);
    const bool party = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) == 0;
    r[6] = party ? 0 : kPartySlots;
    r[7] = party ? kPartySlots : kPartySlots + kSecondListSlots;
    r[8] = 0; // done
    for (; r[6] < r[7]; r[6]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, Variable(r, kModeStatePool390) + kMsEntityPtrTable + 4 * r[6]);
        FEN_CALL(EntityExists_at_0232C500);
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, Variable(r, kModeStatePool390) + kMsEntityPtrTable + 4 * r[6]);
        if (r[0] != 1 || r[1] == r[4]) continue;
        FEN_CYCLES(3);
        r[0] = r[4];
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(EntityConditionState);
        FEN_CYCLES(2);
        if (r[0] != 0) continue;
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = fen::Ld32(r, Variable(r, kModeStatePool390) + kMsEntityPtrTable + 4 * r[6]);
        r[2] = kWarpMode390;
        r[3] = r[4] + kEntTileX;
        FEN_CALL(WarpEntityToRandomTile);
        r[8] = 1;
    }
    FEN_CYCLES(2);
    if (r[8] == 0) LOG_SEEN2(kNoneWarpedTextPool390, 1);
    return Leave(f, r, 0, r[8]);
}

// Id 400: the tile in front of the target turned from type 2 to type 1, its
// neighbourhood's graphics redone; every tile's edge bytes are redone and
// the grid redrawn in any case.
FEN_FUNC(EffectHandler400) {
    Enter(r, 8);
    FEN_CALL(GridKindDispatch);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kRefusedTextPool400);
        FEN_CALL(LogMessageIfSeen);
        return Leave(f, r, 8, 0);
    }
    FEN_CYCLES(10);
    r[0] = fen::Lsl(fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataDirection), 2);
    SetPos(r, fen::LdS16(r, r[5] + kEntTileX) + fen::LdS16(r, fen::Ld32(r, kStepXPool400) + r[0]),
           fen::LdS16(r, r[5] + kEntTileY) + fen::LdS16(r, fen::Ld32(r, kStepYPool400) + r[0]));
    r[0] = fen::Sp(r, kPosition);
    FEN_CALL(EffectVeneer6770);
    FEN_CYCLES(3);
    r[0] = PosX(r);
    r[1] = PosY(r);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    r[8] = 0; // done
    if ((fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask) == kTileTypeFrom400) {
        fen::St16(r, r[0] + kTrFlags, (fen::Ld16(r, r[0] + kTrFlags) & ~kTerrainClassMask) | kTileTypeTo400);
        for (r[6] = static_cast<u32>(-1); static_cast<s32>(r[6]) <= 1; r[6]++) {
            for (r[7] = static_cast<u32>(-1); static_cast<s32>(r[7]) <= 1; r[7]++) {
                FEN_CYCLES(5);
                r[0] = PosX(r) + r[7];
                r[1] = PosY(r) + r[6];
                FEN_CALL(UpdateTileShape);
            }
        }
        r[8] = 1;
        FEN_CALL(RefreshThirdListTileClass);
    }
    for (r[6] = 0; r[6] < kGridRows; r[6]++) {
        for (r[7] = 0; r[7] < kGridColumns; r[7]++) {
            FEN_CYCLES(4);
            r[0] = r[7];
            r[1] = r[6];
            FEN_CALL(UpdateTileMasks);
        }
    }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        FEN_CYCLES(1);
        r[0] = fen::Sp(r, kPosition);
        FEN_CALL(EffectVeneer6784);
        LOG_SEEN2(kTurnedTextPool400, 1);
    } else {
        LOG_SEEN2(kRefusedTextPool400, 2);
    }
    FEN_CALL(RedrawGridArea);
    FEN_CALL(DrawGridView);
    return Leave(f, r, 8, r[8]);
}

// Id 401: a tile event at the target's tile, its kind by the target's side.
FEN_FUNC(EffectHandler401) {
    Enter(r, 0);
    FEN_CALL(GridKindDispatchB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kRefusedTextPool401);
        FEN_CALL(LogMessageIfSeen);
        return Leave(f, r, 0, 0);
    }
    FEN_CYCLES(6);
    r[0] = r[5] + kEntTileX;
    r[1] = kTileEvent401;
    r[2] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataSide) == 0 ? kEventPartySide : kEventOtherSide;
    FEN_CALL(QueueTileObjectCreation);
    return Leave(f, r, 0, 1);
}

// Id 403: the target (unless its state byte is above 6) replaced by a record
// of a weighted random id dropped on its tile, and taken off the grid.
FEN_FUNC(EffectHandler403) {
    constexpr u32 kLocals = 0x10;
    Enter(r, kLocals);
    FEN_CYCLES(6);
    SetPos(r, fen::Ld16(r, r[5] + kEntTileX), fen::Ld16(r, r[5] + kEntTileY));
    if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataByteBC) > kStateLimit403) {
        LOG_SEEN2(kRefusedTextPool403, 1);
        return Leave(f, r, kLocals, 0);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kEntActive, 0);
    r[0] = 0;
    FEN_CALL(WeightedBlockPick);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = fen::Sp(r, kRecord403);
    r[2] = 0;
    FEN_CALL(CallLiteralWith0);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Sp(r, kPosition);
    r[2] = fen::Sp(r, kRecord403);
    r[3] = 0;
    FEN_CALL(DropRecordNearPos);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kRemovalReasonPool403);
    r[2] = r[4];
    FEN_CALL(RemoveEntityFromGrid);
    return Leave(f, r, kLocals, 1);
}

#undef LOG_SEEN2
