// The floor banner's arguments: the area and the floor number as the player
// counts it, the frames to hold and the card style of the grid.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

// Shows the banner of the floor being played for r0 frames.
FEN_FUNC(ShowFloorBanner) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(GridKindClass112Or113);
    FEN_CYCLES(8);
    r[3] = r[0];
    r[12] = ModeState(r);
    r[0] = fen::Ld8(r, r[12] + kMsAreaId);
    r[1] = fen::LdS16(r, r[12] + kMsFloorBase) + fen::Ld8(r, r[12] + kMsFloor);
    r[2] = r[4];
    FEN_CALL(FloorBannerScreen);
    FEN_POP_RETURN(kR4);
}
