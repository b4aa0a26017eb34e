// Sound cues that choose their sound, or whether to sound at all, from the
// situation: a tile near the view, a shown entity, a three-way kind, an
// entity's side, the grid kind; and an effect at a tile followed by a cue.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kThreeA = 0x022E5760, kThreeB = 0x022E5764, kThreeC = 0x022E5768;
constexpr u32 kSideOn = 0x022E5798, kSideOff = 0x022E579C, kSideBOn = 0x022E57CC, kSideBOff = 0x022E57D0;
constexpr u32 kGridKindModeStatePool = 0x022E5DB0, kKindFlagOn = 0x022E5DB4, kKindFlagOff = 0x022E5DB8;
constexpr u32 kCueEffectPool = 0x022E66C0, kCueSound = 9;
} // namespace

// The sound when the tile at r0 lies near the view centre, else 0.
FEN_FUNC(PlaySoundNearView) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(EntityNearViewCentre);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(PlaySoundId);
    FEN_POP_RETURN(kR4);
}

// No entity: always, through the second sound call; an entity: only while shown.
FEN_FUNC(PlaySoundIfEntityShown) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[0] == 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(PlaySoundIdAlt);
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(EntityIsShown);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(PlaySoundId);
    FEN_POP_RETURN(kR4);
}

// Kind 0, 1 or anything else picks one of three sounds.
FEN_FUNC(PlaySoundOfThree) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[1] == 0 ? kThreeA : r[1] == 1 ? kThreeB : kThreeC);
    FEN_TAIL(PlaySoundId);
}

// The entity's side byte picks one of two sounds.
FEN_FUNC(PlaySideSound) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld8(r, fen::Ld32(r, r[1] + kEntData) + kDataSide) != 0 ? kSideOn : kSideOff);
    FEN_TAIL(PlaySoundId);
}
FEN_FUNC(PlaySideSoundB) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataSide) != 0 ? kSideBOn : kSideBOff);
    FEN_TAIL(PlaySoundId);
}

// Silence (the no-sound id) in grid modes 1 and 2; otherwise the area's
// flag picks one of two sounds.
FEN_FUNC(PlayGridKindSound) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(ModeGridModeCheck);
    FEN_CYCLES(3);
    if (r[0] == 1 || r[0] == 2) {
        r[0] = kNoSound;
    } else {
        r[0] = fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kGridKindModeStatePool)) + kMsAreaId);
        FEN_CALL(Def12Flag);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[0] != 0 ? kKindFlagOn : kKindFlagOff);
    }
    FEN_CALL(PlaySoundId);
    FEN_POP_RETURN(0);
}

// The effect at the tile, waited for; then, when asked, sound 9 with no entity.
FEN_FUNC(TileEffectWithCue9) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[1] = fen::Ld32(r, kCueEffectPool);
    r[2] = 1;
    FEN_CALL(PlayEffectAtTile);
    FEN_CYCLES(2);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    r[0] = 0;
    r[1] = kCueSound;
    FEN_CALL(PlaySoundIfEntityShown);
    FEN_POP_RETURN(kR4);
}
