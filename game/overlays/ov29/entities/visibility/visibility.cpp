// What the player can see: whether an entity is shown, whether a position
// lies in the window around the view centre, the sound played only for a
// shown entity, the held-record test, the reveal of the whole grid and three
// small accessors of the same stretch of the overlay.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRevealTextPool = 0x022E34AC;
constexpr u32 kGlobalByteAPool = 0x022E356C; // the setter's; the getter reads the same byte
constexpr u32 kCallWithZeroPool = 0x022E358C;

// View block offsets (the block at ModeState +0x1A21C).
constexpr u32 kVbKnownAll = 0x23, kVbSeeAll = 0x24, kVbRangeRule = 0x34;
constexpr u32 kViewHalfWidth = 8, kViewHalfHeight = 5, kViewHalfHeightTall = 6;
constexpr u32 kHeldIdBlockingCondition = 111;
constexpr u32 kTileFlagWord = 2, kTileKnown = 1;

// The window around the view centre: within the half sizes, then the
// followed entity's sight unless the whole grid is seen or none is followed.
fen::Flow NearViewCentreBody(fen::Frame& f, u32* r, u32 halfHeight) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = ModeState(r);
    r[0] = fen::LdS16(r, r[5] + kMsViewCentre) - fen::LdS16(r, r[4] + 0);
    FEN_CALL_NTH(IntAbs, 1);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) > static_cast<s32>(kViewHalfWidth)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::LdS16(r, r[5] + kMsViewCentre + 2) - fen::LdS16(r, r[4] + 2);
    FEN_CALL_NTH(IntAbs, 2);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) > static_cast<s32>(halfHeight)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[5] + kMsViewCentre;
    FEN_CALL(ViewSeesAll);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = fen::Ld32(r, r[5] + kMsFollowed);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(EntityByteF1Is4);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = r[5] + kMsViewCentre;
    r[1] = r[4];
    FEN_CALL(TileInSight);
    FEN_POP_RETURN(kR4 | kR5);
}
} // namespace

// 1 when r0 is on the grid, the followed entity sees it and it is not
// hidden from it; with the only-followed flag only the followed entity.
FEN_FUNC(EntityIsShown) {
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0] + kEntActive) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[1] = ModeState(r);
    if (fen::Ld8(r, r[1] + kMsDisplay1A23E) != 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[1] + kMsFollowed) == r[0] ? 1 : 0;
        FEN_RETURN_LR();
    }
    FEN_TAIL(EntityShownCheck);
}

// 1 when position r0 lies within 8 columns and 5 rows of the view centre
// and the followed entity sees it.
FEN_FUNC(EntityNearViewCentre) { return NearViewCentreBody(f, r, kViewHalfHeight); }

// The same with 6 rows.
FEN_FUNC(EntityNearViewCentreB) { return NearViewCentreBody(f, r, kViewHalfHeightTall); }

// 1 when view block r0 sees the whole grid: it is known or seen at once, and
// the followed entity's range rule does not hold.
FEN_FUNC(ViewSeesAll) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[0] + kVbRangeRule) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, r[0] + kVbKnownAll) != 0 || fen::Ld8(r, r[0] + kVbSeeAll) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 when actor r0 holds the record of id r1 (EntityFlags62), unless condition
// 111 keeps it from it; several source files carry a copy.
FEN_FUNC(EntityHoldsId) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kHeldIdBlockingCondition;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EntityFlags62);
    FEN_POP_RETURN(kR4 | kR5);
}
FEN_ALSO_AT(EntityHoldsId, 0x022EE318, 29, 0);
FEN_ALSO_AT(EntityHoldsId, 0x022F5994, 29, 0);
FEN_ALSO_AT(EntityHoldsId, 0x023026CC, 29, 0);
FEN_ALSO_AT(EntityHoldsId, 0x0230A9DC, 29, 0);
FEN_ALSO_AT(EntityHoldsId, 0x0230E578, 29, 0);
FEN_ALSO_AT(EntityHoldsId, 0x0230F810, 29, 0);
FEN_ALSO_AT(EntityHoldsId, 0x02311034, 29, 0);
FEN_ALSO_AT(EntityHoldsId, 0x02311BF8, 29, 0);
FEN_ALSO_AT(EntityHoldsId, 0x0231513C, 29, 0);

// Makes every tile known, redraws the grid and tells the player, naming r0.
FEN_FUNC(RevealWholeGrid) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    fen::St8(r, ModeState(r) + kMsDisplay1A23F, 1);
    for (r[5] = 0; r[5] < kGridRows; r[5]++) {
        FEN_CYCLES(2);
        for (r[4] = 0; r[4] < kGridColumns; r[4]++) {
            FEN_CYCLES(8);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(GridCellLookup);
            fen::St16(r, r[0] + kTileFlagWord, fen::Ld16(r, r[0] + kTileFlagWord) | kTileKnown);
        }
    }
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_CALL(UpdateViewDisplay);
    FEN_CALL(DrawGridView);
    FEN_CALL(RedrawGridArea);
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = fen::Ld32(r, kRevealTextPool);
    FEN_CALL(LogMessageIfSeen);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(GlobalByteASet) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kGlobalByteAPool), r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(GlobalByteAGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kGlobalByteAPool));
    FEN_RETURN_LR();
}

FEN_FUNC(CallWithZero) {
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_JUMP(fen::Ld32(r, kCallWithZeroPool));
}

// Plays sound r1: always without an entity, else only while r0 is shown.
FEN_FUNC(PlaySoundIfSet) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[0] != 0) {
        FEN_CALL(EntityIsShown);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(PlaySoundId);
    FEN_POP_RETURN(kR4);
}
