// Geometry of grid positions (s16 x, s16 y pairs): the direction code from
// one to another, their grid distance, whether they reach each other across
// open tiles, the tile rectangle round a position, a marker entry placed at
// a pixel position, and an entity accessor.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kDirectionTablePool = 0x022E9088, kRectStatePool = 0x022E9358;
constexpr u32 kTileTerrain = 0, kTileRegion = 7, kTerrainClass = 3, kNoRegion = 255;
constexpr u32 kRegions = 0xEEE8, kRegionBytes = 28, kRegLeft = 2, kRegTop = 4, kRegRight = 6, kRegBottom = 8;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 Sign(u32 v) { return S(v) > 0 ? 1 : S(v) < 0 ? ~0u : 0; }
inline u32 Abs(u32 v) { return S(v) < 0 ? 0 - v : v; }
// One step of a walk toward a target, x first, then y.
inline u32 Toward(u32 from, u32 to) { return S(from) < S(to) ? from + 1 : S(from) > S(to) ? from - 1 : from; }
} // namespace

// The code of direction A -> B from the 3 x 3 table by the signs of dx and
// dy; 0 for A = B.
FEN_FUNC(DirectionBetween) {
    FEN_CYCLES(8);
    r[2] = fen::LdS16(r, r[1]) - fen::LdS16(r, r[0]);
    r[3] = fen::LdS16(r, r[1] + 2) - fen::LdS16(r, r[0] + 2);
    if (r[2] == 0 && r[3] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, fen::Ld32(r, kDirectionTablePool) + 12 * (Sign(r[3]) + 1) + 4 * (Sign(r[2]) + 1));
    FEN_RETURN_LR();
}

// max(|dx|, |dy|).
FEN_FUNC(ChebyshevDistance) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::LdS16(r, r[4]) - fen::LdS16(r, r[5]);
    FEN_CALL_NTH(IntAbs, 1);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[0] = fen::LdS16(r, r[4] + 2) - fen::LdS16(r, r[5] + 2);
    FEN_CALL_NTH(IntAbs, 2);
    FEN_CYCLES(3);
    if (S(r[6]) > S(r[0])) r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
constexpr u32 kReachSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;
} // namespace

// 1 for neighbours (or the same position); at distance 2, 1 when both
// stepped walks (A to B and B to A, x first) cross only open tiles.
FEN_FUNC(ReachWithinTwo) {
    FEN_CYCLES(10);
    fen::Push(r, kReachSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = Abs(fen::LdS16(r, r[4]) - fen::LdS16(r, r[5]));
    r[3] = Abs(fen::LdS16(r, r[4] + 2) - fen::LdS16(r, r[5] + 2));
    if (S(r[2]) <= 1 && S(r[3]) <= 1) {
        r[0] = 1;
        FEN_POP_RETURN(kReachSaved);
    }
    FEN_CYCLES(3);
    if ((S(r[2]) > S(r[3]) ? r[2] : r[3]) != 2) {
        r[0] = 0;
        FEN_POP_RETURN(kReachSaved);
    }
    for (u32 walk = 0; walk < 2; walk++) {
        const u32 from = walk == 0 ? r[4] : r[5], to = walk == 0 ? r[5] : r[4];
        FEN_CYCLES(6);
        r[6] = fen::LdS16(r, from);
        r[7] = fen::LdS16(r, from + 2);
        r[8] = fen::LdS16(r, to);
        r[9] = fen::LdS16(r, to + 2);
        for (u32 step = 0; step < 2; step++) {
            FEN_CYCLES(8);
            r[6] = Toward(r[6], r[8]);
            r[7] = Toward(r[7], r[9]);
            r[0] = r[6];
            r[1] = r[7];
            if (walk == 0)
                FEN_CALL_NTH(GetTilePtr, 1);
            else
                FEN_CALL_NTH(GetTilePtr, 2);
            FEN_CYCLES(3);
            if ((fen::Ld16(r, r[0] + kTileTerrain) & kTerrainClass) == 0) {
                r[0] = 0;
                FEN_POP_RETURN(kReachSaved);
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kReachSaved);
}

// The rectangle (left, top, exclusive right and bottom) round position r0
// into r1: the view radius square, or, for a tile of a region without the
// square flag r2, the region widened by a tile.
FEN_FUNC(ViewRectAround) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::LdS16(r, r[4]);
    r[1] = fen::LdS16(r, r[4] + 2);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(2);
    r[7] = r[0];
    FEN_CALL(ModeStateByte1A23D);
    FEN_CYCLES(6);
    r[3] = fen::Ld8(r, r[7] + kTileRegion);
    if (r[6] != 0 || r[3] == kNoRegion) {
        FEN_CYCLES(12);
        r[1] = fen::LdS16(r, r[4]);
        r[2] = fen::LdS16(r, r[4] + 2);
        fen::St32(r, r[5], r[1] - r[0]);
        fen::St32(r, r[5] + 4, r[2] - r[0]);
        fen::St32(r, r[5] + 8, r[1] + r[0] + 1);
        fen::St32(r, r[5] + 12, r[2] + r[0] + 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r, fen::Ld32(r, kRectStatePool)) + kRegions + r[3] * kRegionBytes;
    fen::St32(r, r[5], fen::LdS16(r, r[1] + kRegLeft) - 1);
    fen::St32(r, r[5] + 4, fen::LdS16(r, r[1] + kRegTop) - 1);
    fen::St32(r, r[5] + 8, fen::LdS16(r, r[1] + kRegRight) + 2);
    fen::St32(r, r[5] + 12, fen::LdS16(r, r[1] + kRegBottom) + 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
constexpr u32 kViewPool = 0x022E955C, kViewOffsetPool = 0x022E9560;
constexpr u32 kFieldXPool = 0x022E9564, kOffXPool = 0x022E9568, kFieldYPool = 0x022E956C, kOffYPool = 0x022E9570,
              kYMaskPool = 0x022E9574, kQueuePool = 0x022E9578, kRectPool = 0x022E957C;
constexpr u32 kScreenEntryBytes = 12, kMarginLow = static_cast<u32>(-16), kScreenRight = 271, kScreenBottom = 208;
} // namespace

// Entry r2 of the screen entry table moved to pixel (r0, r1) less the view
// origin and queued; 0 (nothing written) when it lies off screen.
FEN_FUNC(QueueScreenRectEntry) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld32(r, fen::Ld32(r, kViewPool)) + fen::Ld32(r, kViewOffsetPool);
    r[0] -= fen::LdS16(r, r[12]);
    r[1] -= fen::LdS16(r, r[12] + 2);
    if (S(r[0]) < S(kMarginLow) || S(r[1]) < S(kMarginLow) || S(r[0]) >= S(kScreenRight) ||
        S(r[1]) >= S(kScreenBottom)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(20);
    r[4] = r[2] * kScreenEntryBytes;
    r[3] = fen::Ld32(r, kFieldXPool) + r[4];
    fen::St16(r, r[3],
              (fen::Ld16(r, r[3]) & 0xFE00) | ((r[0] + fen::LdS16(r, fen::Ld32(r, kOffXPool) + r[4])) & 0x1FF));
    r[3] = fen::Ld32(r, kFieldYPool) + r[4];
    fen::St16(r, r[3],
              (fen::Ld16(r, r[3]) & fen::Ld32(r, kYMaskPool)) |
                  ((r[1] + fen::LdS16(r, fen::Ld32(r, kOffYPool) + r[4])) << 4 & 0xFFFF));
    r[0] = fen::Ld32(r, fen::Ld32(r, kQueuePool));
    r[1] = fen::Ld32(r, kRectPool) + r[4];
    r[2] = 0;
    FEN_CALL(GfxOamEntryAdd);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// The party leader's data block.
FEN_FUNC(LeaderDataBlock) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kEntData);
    FEN_POP_RETURN(0);
}
