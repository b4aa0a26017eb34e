// The marks of a finished layout: the primary and secondary feature tiles,
// object marks on the floor, in walls and in marked rooms, hazard marks, the
// extra point, the occupant marks, and the special area shrunk to a random
// size with object marks at its centre. Each kind of mark lists its candidate
// tiles column by column, shuffles the list and takes consecutive entries
// from a random start, wrapping to the first.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
constexpr u32 kCoordListBytes = kGridColumns * kGridRows * 2;
constexpr u32 kObjectBonusFieldPool = 0x02341460, kObjectCountFieldPool = 0x02341464;
constexpr u32 kMarkedRoomCapPool = 0x02341468, kHazardThresholdPool = 0x0234146C;
constexpr u32 kOccupantCapPool = 0x02341768, kHiddenFlagPool = 0x02342D94, kCentreChancePool = 0x02342B78;
constexpr u32 kFeatureStream = 3, kFloorRuleMode = 2, kMinMarkedRoomMarks = 6, kMaxHazards = 56;
constexpr u32 kSkipCap = 3, kCentreRowBytes = 18;
constexpr u32 kFromBase = kMsByte40C4;
constexpr u32 kUnsetPosition = 0xFFFFFFFFu;

// A floor tile of a room that is no exit, no special area, no fixed tile.
bool FreeFloor(u32* r, u32 t) {
    return Kind(r, t) == kTkFloor && Room(r, t) != kTrNoRoom &&
           (fen::Ld16(r, t + kTrFlags) & (kTfRoomExit | kTfSpecialArea | kTfFixedTile)) == 0;
}
u32 Marks(u32* r, u32 t) { return fen::Ld16(r, t + kTrSpawnMarks); }
u32 Flags(u32* r, u32 t) { return fen::Ld16(r, t + kTrFlags); }
bool Unset(u32* r, u32 pos) {
    return fen::LdS16(r, pos) == kUnsetPosition || fen::LdS16(r, pos + 2) == kUnsetPosition;
}

// r0 = the entries of the list at `list` whose tiles pass `test`, listed
// column by column.
template <class Test>
fen::Flow BuildList(fen::Frame& f, u32* r, u32 list, Test test) {
    u32 n = 0;
    for (u32 x = 0; x < kGridColumns; x++)
        for (u32 y = 0; y < kGridRows; y++) {
            FEN_CYCLES(8);
            FEN_DO(ReadTile(f, r, x, y));
            if (!test(r[0], x, y)) continue;
            fen::St8(r, list + 2 * n, x);
            fen::St8(r, list + 2 * n + 1, y);
            n++;
        }
    r[0] = n;
    return fen::Flow::Next;
}
fen::Flow Shuffle(fen::Frame& f, u32* r, u32 list, u32 n, u32 nth) {
    r[0] = list;
    r[1] = n;
    FEN_CALL_NTH(ShuffleCoordList, nth);
    return fen::Flow::Next;
}
// r0 = a start index below n.
fen::Flow Start(fen::Frame& f, u32* r, u32 n, u32 nth) {
    r[0] = n;
    FEN_CALL_NTH(StreamRandBelow, nth);
    return fen::Flow::Next;
}
// `bits` on c entries from s, wrapping at n.
fen::Flow MarkFrom(fen::Frame& f, u32* r, u32 list, u32 n, u32 s, u32 c, u32 bits) {
    for (; Sg(c) > 0; c--) {
        FEN_CYCLES(8);
        FEN_DO(WriteTile(f, r, fen::Ld8(r, list + 2 * s), fen::Ld8(r, list + 2 * s + 1)));
        OrMarks(r, r[0], bits);
        if (++s == n) s = 0;
    }
    return fen::Flow::Next;
}
// r0 = HookDivS32(value, 10).
fen::Flow Tenths(fen::Frame& f, u32* r, u32 value, u32 nth) {
    r[0] = value;
    r[1] = 10;
    FEN_CALL_NTH(HookDivS32, nth);
    return fen::Flow::Next;
}
} // namespace

// r0 CoordList, r1 n: 2n swaps of two drawn entries.
FEN_FUNC(ShuffleCoordList) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; Sg(r[6]) < Sg(r[5] * 2); r[6]++) {
        FEN_CYCLES(4);
        r[0] = r[5];
        FEN_CALL_NTH(StreamRandBelow, 1);
        r[7] = r[0];
        r[0] = r[5];
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(10);
        const u32 a = r[4] + 2 * r[7], b = r[4] + 2 * r[0];
        const u32 va = fen::Ld16(r, a);
        fen::St16(r, a, fen::Ld16(r, b));
        fen::St16(r, b, va);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 a CoordList entry, r1 ModeState +0x40C4, r2 kind (0 primary): the tile
// becomes a feature tile; the primary one's room (all of it, under the floor
// rule) is recorded, the secondary one's position published or, hidden, kept.
FEN_FUNC(PlaceFeatureTile) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = fen::Ld8(r, r[0]);
    r[5] = fen::Ld8(r, r[0] + 1);
    r[6] = r[1];
    r[7] = r[2];
    FEN_DO(WriteTile(f, r, r[4], r[5]));
    FEN_CYCLES(6);
    fen::St16(r, r[0] + kTrSpawnMarks, (Marks(r, r[0]) & ~kSmFeatureBits) | kSmFeature);
    if (r[7] == 0) {
        fen::St16(r, r[6] + kMsKeyPos1 - kFromBase, r[4]);
        fen::St16(r, r[6] + kMsKeyPos1 + 2 - kFromBase, r[5]);
        r[8] = Room(r, r[0]);
        fen::St8(r, GenState(r) + kLgsFeatureRoom, r[8]);
        FEN_CALL(ModeGridModeCheck);
        FEN_CYCLES(2);
        if (r[0] == kFloorRuleMode) {
            for (r[4] = 0; r[4] < kGridColumns; r[4]++)
                for (r[5] = 0; r[5] < kGridRows; r[5]++) {
                    FEN_CYCLES(6);
                    FEN_DO(ReadTile(f, r, r[4], r[5]));
                    if (Kind(r, r[0]) != kTkFloor || Room(r, r[0]) != r[8]) continue;
                    FEN_DO(WriteTile(f, r, r[4], r[5]));
                    OrFlags(r, r[0], kTfMarkedRoom);
                }
            fen::St8(r, r[6] + kMsAreaIndex - kFromBase, r[8]);
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, kHiddenFlagPool)) != 0) {
        const u32 gs = GenState(r);
        fen::St16(r, gs + kLgsHiddenX, r[4]);
        fen::St16(r, gs + kLgsHiddenY, r[5]);
    } else {
        fen::St16(r, r[6] + kMsKeyPos2 - kFromBase, r[4]);
        fen::St16(r, r[6] + kMsKeyPos2 + 2 - kFromBase, r[5]);
        fen::St32(r, r[6] + kMsWord40CC - kFromBase, r[7]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// r0 FloorParams, r1 skip flag (no marks in marked rooms): the feature tiles,
// object marks on the floor and in walls, marks in marked rooms, hazard
// marks, and the extra point.
FEN_FUNC(PlaceFeaturesAndObjectMarks) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kCoordListBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = ModeState(r);
    r[7] = GenState(r);
    const u32 list = r[fen::SP];

    if (Unset(r, r[6] + kMsKeyPos1)) {
        FEN_DO(BuildList(f, r, list, [r](u32 t, u32, u32) {
            return FreeFloor(r, t) && (Marks(r, t) & (kSmOccupant | kSmSpecialRoom)) == 0;
        }));
        r[8] = r[0];
        if (r[8] != 0) {
            FEN_DO(Start(f, r, r[8], 1));
            r[9] = r[0];
            r[0] = list + 2 * r[9];
            r[1] = r[6] + kFromBase;
            r[2] = 0;
            FEN_CALL_NTH(PlaceFeatureTile, 1);
            FEN_CYCLES(4);
            r[10] = fen::Ld32(r, r[7] + kLgsSecondaryKind);
            if (r[10] != 0) {
                for (u32 k = r[9]; k + 1 < r[8]; k++) {
                    FEN_CYCLES(4);
                    fen::St16(r, list + 2 * k, fen::Ld16(r, list + 2 * k + 2));
                }
                r[8]--;
                FEN_CYCLES(6);
                if (Sg(fen::Ld8(r, r[6] + kMsFloor) + 1) < Sg(fen::Ld8(r, r[6] + kMsFloorLimit))) {
                    r[0] = kFeatureStream;
                    FEN_CALL(RandStateSetMode);
                    r[0] = r[8];
                    FEN_CALL_NTH(StreamRandBelow, 2);
                    r[0] = list + 2 * r[0];
                    r[1] = r[6] + kFromBase;
                    r[2] = r[10];
                    FEN_CALL_NTH(PlaceFeatureTile, 2);
                    FEN_CALL(RandStateClearMode);
                }
            }
        }
    }

    FEN_DO(BuildList(f, r, list,
                     [r](u32 t, u32, u32) { return FreeFloor(r, t) && (Flags(r, t) & kTfMarkedRoom) == 0; }));
    r[8] = r[0];
    if (r[8] != 0) {
        r[9] = fen::Ld8(r, r[4] + kFpFloorObjects);
        if (r[9] != 0) {
            r[0] = r[9] - 2;
            r[1] = r[9] + 2;
            FEN_CALL_NTH(StreamRandRange, 1);
            FEN_CYCLES(3);
            r[9] = Sg(r[0]) < 1 ? 1 : r[0];
        }
        FEN_CYCLES(8);
        if (fen::LdS16(r, r[6] + fen::Ld32(r, kObjectBonusFieldPool)) != 0) r[9]++;
        fen::St16(r, r[6] + fen::Ld32(r, kObjectCountFieldPool), r[9] + 1);
        FEN_DO(Shuffle(f, r, list, r[8], 1));
        FEN_DO(Start(f, r, r[8], 4));
        FEN_DO(MarkFrom(f, r, list, r[8], r[0], r[9] + 1, kSmObject));
    }

    FEN_DO(BuildList(f, r, list, [r](u32 t, u32, u32) { return Kind(r, t) == kTkWall; }));
    r[8] = r[0];
    if (r[8] != 0) {
        r[9] = fen::Ld8(r, r[4] + kFpWallObjects);
        if (r[9] != 0) {
            r[0] = r[9] - 2;
            r[1] = r[9] + 2;
            FEN_CALL_NTH(StreamRandRange, 2);
            r[9] = r[0];
        }
        FEN_CYCLES(3);
        if (Sg(r[9]) > 0) {
            FEN_DO(Shuffle(f, r, list, r[8], 2));
            FEN_DO(Start(f, r, r[8], 5));
            FEN_DO(MarkFrom(f, r, list, r[8], r[0], r[9], kSmObject));
        }
    }

    if (r[5] == 0) {
        FEN_DO(BuildList(f, r, list, [r](u32 t, u32, u32) {
            return (Flags(r, t) & kTfMarkedRoom) != 0 && (Flags(r, t) & (kTfSpecialArea | kTfRoomExit)) == 0;
        }));
        r[8] = r[0];
        if (r[8] != 0) {
            FEN_DO(Tenths(f, r, r[8] * 5, 1));
            r[9] = r[0];
            FEN_DO(Tenths(f, r, r[8] * 8, 2));
            r[1] = r[0];
            r[0] = r[9];
            FEN_CALL_NTH(StreamRandRange, 3);
            FEN_CYCLES(6);
            r[9] = Sg(r[0]) < Sg(kMinMarkedRoomMarks) ? kMinMarkedRoomMarks : r[0];
            const u32 cap = fen::LdS16(r, fen::Ld32(r, kMarkedRoomCapPool));
            if (Sg(r[9]) >= Sg(cap)) r[9] = cap;
            FEN_DO(Shuffle(f, r, list, r[8], 3));
            FEN_DO(Start(f, r, r[8], 6));
            r[10] = r[0];
            for (; Sg(r[9]) > 0; r[9]--) {
                FEN_CYCLES(4);
                r[0] = 2;
                FEN_CALL_NTH(StreamRandBelow, 3);
                r[11] = r[0];
                FEN_DO(WriteTile(f, r, fen::Ld8(r, list + 2 * r[10]), fen::Ld8(r, list + 2 * r[10] + 1)));
                FEN_CYCLES(10);
                if (r[11] != 0)
                    OrMarks(r, r[0], kSmObject);
                else if (fen::Ld8(r, r[6] + kMsRunParam05) != 0 ||
                         fen::Ld8(r, r[6] + kMsAreaId) >= fen::Ld8(r, fen::Ld32(r, kHazardThresholdPool)))
                    OrMarks(r, r[0], kSmHazard);
                if (++r[10] == r[8]) r[10] = 0;
            }
        }
    }

    FEN_DO(BuildList(f, r, list, [r](u32 t, u32, u32) { return FreeFloor(r, t) && (Marks(r, t) & kSmObject) == 0; }));
    r[8] = r[0];
    if (r[8] != 0) {
        const u32 hazards = fen::Ld8(r, r[4] + kFpHazards);
        r[0] = hazards >> 1;
        r[1] = hazards;
        FEN_CALL_NTH(StreamRandRange, 4);
        FEN_CYCLES(4);
        r[9] = r[0];
        if (Sg(r[9]) > 0) {
            if (Sg(r[9]) >= Sg(kMaxHazards)) r[9] = kMaxHazards;
            FEN_DO(Shuffle(f, r, list, r[8], 4));
            FEN_DO(Start(f, r, r[8], 7));
            FEN_DO(MarkFrom(f, r, list, r[8], r[0], r[9], kSmHazard));
        }
    }

    FEN_CALL_NTH(ModeGridModeCheck, 1);
    FEN_CYCLES(4);
    r[9] = r[0] == kFloorRuleMode ? 1 : 0;
    if (Unset(r, r[6] + kMsKeyPos0)) {
        const bool inMarkedRoom = fen::Ld8(r, r[7] + kLgsMarkedPoint) != 0;
        const u32 markedRoom = fen::Ld8(r, r[6] + kMsAreaIndex), ruled = r[9];
        FEN_DO(BuildList(f, r, list, [r, inMarkedRoom, markedRoom, ruled](u32 t, u32, u32) {
            return FreeFloor(r, t) && (Marks(r, t) & (kSmObject | kSmHazard | kSmOccupant)) == 0 &&
                   (ruled == 0 || (Marks(r, t) & kSmFeature) == 0) && (!inMarkedRoom || Room(r, t) == markedRoom);
        }));
        r[8] = r[0];
        if (r[8] != 0) {
            FEN_DO(Start(f, r, r[8], 8));
            FEN_CYCLES(6);
            fen::St16(r, r[6] + kMsKeyPos0, fen::Ld8(r, list + 2 * r[0]));
            fen::St16(r, r[6] + kMsKeyPos0 + 2, fen::Ld8(r, list + 2 * r[0] + 1));
        }
    }
    r[fen::SP] += kCoordListBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// r0 FloorParams, r1 skip flag: occupant marks on free floor tiles away from
// the other marks and the extra point, and on a single-hall floor a share of
// the marked room's tiles up to the cap.
FEN_FUNC(PlaceOccupantMarks) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kCoordListBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = ModeState(r);
    const u32 list = r[fen::SP];
    const u32 v = fen::Ld8(r, r[4] + kFpOccupants);
    r[9] = 0;
    if (v >= 1) {
        r[0] = v >> 1;
        r[1] = v;
        FEN_CALL_NTH(StreamRandRange, 1);
        FEN_CYCLES(3);
        r[9] = Sg(r[0]) < 1 ? 1 : r[0];
    }
    FEN_CYCLES(8);
    const u32 extraX = fen::LdS16(r, r[6] + kMsKeyPos0), extraY = fen::LdS16(r, r[6] + kMsKeyPos0 + 2);
    const bool awayFromMarked = fen::Ld8(r, GenState(r) + kLgsMarkedPoint) != 0;
    const u32 markedRoom = fen::Ld8(r, r[6] + kMsAreaIndex);
    FEN_DO(BuildList(f, r, list, [r, extraX, extraY, awayFromMarked, markedRoom](u32 t, u32 x, u32 y) {
        return FreeFloor(r, t) && (Marks(r, t) & (kSmObject | kSmFeature)) == 0 && !(x == extraX && y == extraY) &&
               (!awayFromMarked || Room(r, t) != markedRoom);
    }));
    r[8] = r[0];
    if (r[8] != 0) {
        FEN_DO(Shuffle(f, r, list, r[8], 1));
        FEN_DO(Start(f, r, r[8], 1));
        FEN_DO(MarkFrom(f, r, list, r[8], r[0], r[9] + 1, kSmOccupant));
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[6] + kMsByte40C4) != 0) {
        u32 cap = fen::LdS16(r, fen::Ld32(r, kOccupantCapPool));
        if (r[5] != 0) cap = kSkipCap;
        r[10] = fen::DivPow2(cap * 3, 1);
        FEN_DO(BuildList(f, r, list, [r, extraX, extraY](u32 t, u32 x, u32 y) {
            return Kind(r, t) == kTkFloor && Room(r, t) != kTrNoRoom && (Flags(r, t) & kTfMarkedRoom) != 0 &&
                   (Flags(r, t) & (kTfSpecialArea | kTfFixedTile)) == 0 && !(x == extraX && y == extraY);
        }));
        r[8] = r[0];
        if (r[8] != 0) {
            FEN_DO(Tenths(f, r, r[8] * 7, 1));
            r[9] = r[0];
            FEN_DO(Tenths(f, r, r[8] * 8, 2));
            r[1] = r[0];
            r[0] = r[9];
            FEN_CALL_NTH(StreamRandRange, 2);
            FEN_CYCLES(4);
            r[9] = r[0] == 0 ? 1 : r[0];
            if (Sg(r[9]) >= Sg(r[10])) r[9] = r[10];
            FEN_DO(Shuffle(f, r, list, r[8], 2));
            FEN_DO(Start(f, r, r[8], 2));
            FEN_DO(MarkFrom(f, r, list, r[8], r[0], r[9], kSmOccupant));
        }
    }
    r[fen::SP] += kCoordListBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// r0 FloorParams: the special area trimmed at random sides while it is wider
// or taller than a random target, exits dropped from it, and object marks on
// its centre 3 x 3 by the floor's row of the chance table.
FEN_FUNC(ShrinkSpecialArea) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = GenState(r);
    const u32 x1f = r[5] + kLgsSpecialX1, y1f = r[5] + kLgsSpecialY1, x2f = r[5] + kLgsSpecialX2,
              y2f = r[5] + kLgsSpecialY2;
    r[0] = 3;
    r[1] = fen::Ld32(r, x2f) - fen::Ld32(r, x1f) - 2;
    FEN_CALL_NTH(StreamRandRange, 1);
    r[6] = Sg(r[0]) < 3 ? 3 : r[0]; // width
    r[0] = 3;
    r[1] = fen::Ld32(r, y2f) - fen::Ld32(r, y1f) - 2;
    FEN_CALL_NTH(StreamRandRange, 2);
    r[7] = Sg(r[0]) < 3 ? 3 : r[0]; // height
    r[0] = 2;
    r[1] = 4;
    FEN_CALL_NTH(StreamRandRange, 3);
    FEN_CYCLES(4);
    r[8] = r[0];
    auto clearSpecial = [&](fen::Frame& fr, u32 x, u32 y) {
        FEN_DO(WriteTile(fr, r, x, y));
        fen::St16(r, r[0] + kTrFlags, Flags(r, r[0]) & ~kTfSpecialArea);
        return fen::Flow::Next;
    };
    for (r[9] = 0; Sg(r[9]) < Sg(r[8]) && Sg(fen::Ld32(r, x2f) - fen::Ld32(r, x1f)) > Sg(r[6]); r[9]++) {
        r[0] = 100;
        FEN_CALL_NTH(StreamRandBelow, 1);
        FEN_CYCLES(4);
        if (r[0] < 50) {
            for (u32 y = fen::Ld32(r, y1f); Sg(y) < Sg(fen::Ld32(r, y2f)); y++)
                FEN_DO(clearSpecial(f, fen::Ld32(r, x1f), y));
            fen::St32(r, x1f, fen::Ld32(r, x1f) + 1);
        } else {
            fen::St32(r, x2f, fen::Ld32(r, x2f) - 1);
            for (u32 y = fen::Ld32(r, y1f); Sg(y) < Sg(fen::Ld32(r, y2f)); y++)
                FEN_DO(clearSpecial(f, fen::Ld32(r, x2f), y));
        }
    }
    for (r[9] = 0; Sg(r[9]) < Sg(r[8]) && Sg(fen::Ld32(r, y2f) - fen::Ld32(r, y1f)) > Sg(r[7]); r[9]++) {
        r[0] = 100;
        FEN_CALL_NTH(StreamRandBelow, 2);
        FEN_CYCLES(4);
        if (r[0] < 50) {
            for (u32 x = fen::Ld32(r, x1f); Sg(x) < Sg(fen::Ld32(r, x2f)); x++)
                FEN_DO(clearSpecial(f, x, fen::Ld32(r, y1f)));
            fen::St32(r, y1f, fen::Ld32(r, y1f) + 1);
        } else {
            fen::St32(r, y2f, fen::Ld32(r, y2f) - 1);
            for (u32 x = fen::Ld32(r, x1f); Sg(x) < Sg(fen::Ld32(r, x2f)); x++)
                FEN_DO(clearSpecial(f, x, fen::Ld32(r, y2f)));
        }
    }
    for (u32 x = fen::Ld32(r, x1f); Sg(x) < Sg(fen::Ld32(r, x2f)); x++)
        for (u32 y = fen::Ld32(r, y1f); Sg(y) < Sg(fen::Ld32(r, y2f)); y++) {
            FEN_CYCLES(6);
            FEN_DO(WriteTile(f, r, x, y));
            if ((Flags(r, r[0]) & (kTfSpecialArea | kTfRoomExit)) == (kTfSpecialArea | kTfRoomExit))
                fen::St16(r, r[0] + kTrFlags, Flags(r, r[0]) & ~kTfSpecialArea);
        }
    FEN_CYCLES(10);
    const u32 cx = fen::DivPow2(fen::Ld32(r, x1f) + fen::Ld32(r, x2f), 1) - 1;
    const u32 cy = fen::DivPow2(fen::Ld32(r, y1f) + fen::Ld32(r, y2f), 1) - 1;
    const u32 row = fen::Ld32(r, kCentreChancePool) + fen::Ld8(r, r[4] + kFpCentreChanceRow) * kCentreRowBytes;
    for (r[10] = 0; r[10] < 3; r[10]++)
        for (r[11] = 0; r[11] < 3; r[11]++) {
            FEN_CYCLES(8);
            FEN_DO(WriteTile(f, r, cx + r[10], cy + r[11]));
            const u32 flags = Flags(r, r[0]);
            if ((flags & kTfSpecialArea) == 0 || (flags & (kTfMarkedRoom | kTfRoomExit)) != 0) continue;
            r[0] = 100;
            FEN_CALL_NTH(StreamRandBelow, 3);
            FEN_CYCLES(6);
            const u32 chance = fen::LdS16(r, row + 2 * (3 * r[11] + r[10]));
            if (Sg(chance) <= Sg(r[0])) continue;
            FEN_DO(WriteTile(f, r, cx + r[10], cy + r[11]));
            OrMarks(r, r[0], kSmObject);
        }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
