// The party leader's run flags and the two entity tests of the command loop:
// ending a run (with its wait for the run's direction to be let go), whether a
// touched entity is a foe to target, and whether an entity's movement status
// lets it trade places with the leader.
#include "game/main/base/input/keys.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
using namespace keys;
// The held-button word of the game's pad channel.
constexpr u32 kHeldButtonsPool = 0x022F3088;
constexpr u32 kReleaseWaitTag = 84;
constexpr u32 kExcludedState = 7;
} // namespace

// Ends a run: the run flag moves to the run-ended flag and the touch target
// empties; after a run held with R and a direction, waits until that
// direction is let go.
FEN_FUNC(ResetLeaderFlags) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = ModeState(r);
    fen::St8(r, r[4] + kMsByte78C, fen::Ld8(r, r[4] + kMsByte78C) | fen::Ld8(r, r[4] + kMsByte78B));
    fen::St8(r, r[4] + kMsByte78B, 0);
    fen::St16(r, r[4] + kMsHalf1D8, 0xFFFF);
    fen::St16(r, r[4] + kMsHalf1DA, 0xFFFF);
    r[6] = fen::Ld32(r, kHeldButtonsPool);
    r[0] = fen::Ld16(r, r[6]);
    r[5] = r[0] & kKeyDirections;
    if ((r[0] & kKeyR) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (;;) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[4] + kMsByte78C) == 0) break;
        if ((fen::Ld16(r, r[6]) & kKeyDirections & r[5]) == 0) break;
        r[0] = kReleaseWaitTag;
        FEN_CALL(ModeWaitFrame);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when the entity of data block r0 is outside the party, in neither of the
// two state bytes' kept states and not excluded by byte +0xBC.
FEN_FUNC(FoeCheck) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[0] + kDataSide) != 0 && fen::Ld8(r, r[0] + kDataByte08) == 0 &&
                   fen::Ld8(r, r[0] + kDataKeep) == 0 && fen::Ld8(r, r[0] + kDataByteBC) != kExcludedState
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// 0 when the movement status of data block r0 holds the entity in place.
FEN_FUNC(FreeMovementStatusCheck) {
    FEN_CYCLES(4);
    switch (fen::Ld8(r, r[0] + kDataStatusC4)) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7: r[0] = 0; break;
    default: r[0] = 1; break;
    }
    FEN_RETURN_LR();
}
