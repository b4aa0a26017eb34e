// Whether an entity is drawn on the grid or on the screen, whether the
// player is shown it, and whether one entity sees another or a tile. The
// range and room rule itself is the two tile sight tests'; these add the
// entity rules in front of them.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kShownTestPool = 0x022E2738;

constexpr u32 kMarginNarrow = 32, kMarginWide = 64;
constexpr s32 kScreenWidth = 255, kScreenHeight = 192;
constexpr u32 kTilePixels = 24;
constexpr u32 kHidden = 1;

// The viewer's sight of a target entity: both exist, the target is active,
// and (with the hidden rules) a kind-1 target is not hidden from it and a
// kind-1 viewer is not blind; then the tile test from the viewer's tile,
// with its range rule.
template <bool HiddenRules, bool Near>
fen::Flow SeesEntityBody(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(EntityExists, 1);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[5];
    FEN_CALL_NTH(EntityExists, 2);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (fen::Ld8(r, r[5] + kEntActive) == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if constexpr (HiddenRules) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[5] + kEntKind) == kKindActor) {
            FEN_CYCLES(5);
            r[6] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataHidden);
            if (fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
                r[0] = r[4];
                FEN_CALL(EntityCond33);
                FEN_CYCLES(3);
                if (r[0] == 0 && r[6] == kHidden) {
                    r[0] = 0;
                    FEN_POP_RETURN(kR4 | kR5 | kR6);
                }
                r[0] = r[4];
                r[1] = 1;
                FEN_CALL(EntityKind1LeaderTest);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = 0;
                    FEN_POP_RETURN(kR4 | kR5 | kR6);
                }
            } else if (r[6] == kHidden) {
                FEN_CYCLES(2);
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
        }
    }
    r[0] = r[4];
    FEN_CALL(EntityByteF1Is4);
    FEN_CYCLES(3);
    r[2] = r[0];
    r[0] = r[4] + kEntTileX;
    r[1] = r[5] + kEntTileX;
    if constexpr (Near)
        FEN_CALL(TileInNearSight);
    else
        FEN_CALL(TileInSight);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The viewer's sight of the position at r1, with no entity rules.
template <bool Near>
fen::Flow SeesTileBody(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityByteF1Is4);
    FEN_CYCLES(3);
    r[2] = r[0];
    r[0] = r[4] + kEntTileX;
    r[1] = r[5];
    if constexpr (Near)
        FEN_CALL(TileInNearSight);
    else
        FEN_CALL(TileInSight);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
} // namespace

// 1 when the grid drawing draws the entity: every object and marker, a
// party actor that is active, and another actor when it is not hidden and
// the grid is known, all actors are shown, or the followed entity sees it.
FEN_FUNC(EntityDrawnOnGrid) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[1] = r[0] != 0 ? fen::Ld32(r, r[0] + kEntKind) : kKindFree;
    if (r[1] == kKindFree || r[1] == kKindScratch) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (r[1] != kKindActor) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(4);
    r[5] = ModeState(r);
    r[2] = fen::Ld32(r, r[4] + kEntData);
    r[0] = 0;
    if (fen::Ld8(r, r[4] + kEntActive) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    r[0] = 1;
    if (fen::Ld8(r, r[2] + kDataSide) == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(5);
    if (fen::Ld8(r, r[5] + kMsHiddenDrawn) == 0 && fen::Ld8(r, r[2] + kDataHidden) == kHidden) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(5);
    if (fen::Ld8(r, r[5] + kMsFollowedRangeRule) == 0 && fen::Ld8(r, r[5] + kMsDisplay1A23F) != 0)
        FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kMsAllActorsShown) != 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[5] + kMsFollowed);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CALL(EntityByteF1Is4);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = ModeState(r) + kMsViewCentre;
    r[1] = r[4] + kEntTileX;
    FEN_CALL(TileInSight);
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when the entity is active and on the screen with a margin of 32 pixels
// (64 with r1 nonzero), and its kind's rule lets it be shown there.
FEN_FUNC(EntityOnScreen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (fen::Ld8(r, r[4] + kEntActive) == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(12);
    r[12] = r[5] != 0 ? kMarginWide : kMarginNarrow;
    r[6] = ModeState(r);
    r[3] = fen::Ld32(r, r[4] + kEntKind);
    if (r[3] == kKindObject2) {
        r[0] = fen::LdS16(r, r[4] + kEntTileX) * kTilePixels - fen::LdS16(r, r[6] + kMsViewX);
        r[1] = fen::LdS16(r, r[4] + kEntTileY) * kTilePixels - fen::LdS16(r, r[6] + kMsViewY);
    } else {
        r[0] = fen::Asr(fen::Ld32(r, r[4] + kEntPixelX), 8) - fen::LdS16(r, r[6] + kMsViewX);
        r[1] = fen::Asr(fen::Ld32(r, r[4] + kEntPixelY), 8) - fen::LdS16(r, r[6] + kMsViewY);
    }
    const s32 margin = static_cast<s32>(r[12]);
    if (static_cast<s32>(r[0]) < -margin || static_cast<s32>(r[1]) < -margin ||
        static_cast<s32>(r[0]) > kScreenWidth + margin || static_cast<s32>(r[1]) > kScreenHeight + margin) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    switch (r[3]) {
    case kKindFree:
    case kKindScratch: r[0] = 0; FEN_POP_RETURN(kR4 | kR5 | kR6);
    case kKindObject3:
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[6] + kMsAllKind3Shown) != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = r[4] + kEntTileX;
        FEN_CALL_NTH(EntityNearViewCentre, 1);
        break;
    case kKindActor: {
        FEN_CYCLES(4);
        r[2] = fen::Ld32(r, r[4] + kEntData);
        r[0] = 1;
        if (fen::Ld8(r, r[2] + kDataSide) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[6] + kMsHiddenDrawn) == 0 && fen::Ld8(r, r[2] + kDataHidden) == kHidden) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[6] + kMsAllActorsShown) != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        r[0] = r[4] + kEntTileX;
        if (r[5] != 0)
            FEN_CALL(EntityNearViewCentreB);
        else
            FEN_CALL_NTH(EntityNearViewCentre, 2);
        break;
    }
    default: // kind 2, 4, 5 and any kind above 6
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether the player is shown the entity: the test of the pool word with r1 = 0.
FEN_FUNC(EntityShownCheck) {
    FEN_CYCLES(3);
    r[1] = 0;
    r[12] = fen::Ld32(r, kShownTestPool);
    FEN_JUMP(r[12]);
}

// 1 when viewer r0 sees entity r1.
FEN_FUNC(EntityCanSeeEntity) { return SeesEntityBody<true, false>(f, r); }

// The same within the short range.
FEN_FUNC(EntityCanSeeEntityNear) { return SeesEntityBody<true, true>(f, r); }

// The same without the hidden and blind rules.
FEN_FUNC(EntityCanSeeEntityPlain) { return SeesEntityBody<false, false>(f, r); }

// 1 when viewer r0 sees the position at r1.
FEN_FUNC(EntityCanSeeTile) { return SeesTileBody<false>(f, r); }

// The same within the short range.
FEN_FUNC(EntityCanSeeTileNear) { return SeesTileBody<true>(f, r); }
