// The view block the grid screens follow an entity with: choosing the
// followed entity, the panel values shown for it, the sight radius and two
// small view bytes.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kDefaultSightRadius = 2;
constexpr u32 kPartyMarkerCondition = 65;
// The panel values in the order the reset clears them (value 5 at +0x1A260
// is left alone).
constexpr u32 kPanelResetOrder[] = {kMsPanelValues + 4,  kMsPanelValues + 6, kMsPanelValues + 8,
                                    kMsPanelValues + 10, kMsPanelValues + 0, kMsPanelValues + 2};
constexpr u32 kPanelHidden = 0xFFFF;

// The leader mark of entity r0 as the view keeps it: 0 without an entity.
u32 LeaderMark(u32* r, u32 entity) {
    if (entity == 0) return 0;
    return fen::Ld8(r, fen::Ld32(r, entity + kEntData) + kDataLeader) != 0 ? 1 : 0;
}
} // namespace

// Hides every panel value.
FEN_FUNC(ResetPanelValues) {
    FEN_CYCLES(4);
    r[1] = ModeState(r);
    r[0] = kPanelHidden;
    for (u32 offset : kPanelResetOrder) {
        FEN_CYCLES(2);
        fen::St16(r, r[1] + offset, r[0]);
    }
    FEN_RETURN_LR();
}

// The view follows r0 (0: nothing) from now on.
FEN_FUNC(SetViewEntity) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = ModeState(r);
    fen::St32(r, r[4] + kMsFollowed, r[0]);
    fen::St8(r, r[4] + kMsFollowedIsLeader, LeaderMark(r, r[0]));
    r[0] = 0;
    FEN_CALL(UpdateViewDisplay);
    FEN_CALL(ResetPanelValues);
    FEN_POP_RETURN(kR4);
}

// The same, restarting the actors' animations, and with r1 nonzero redrawing
// the whole grid.
FEN_FUNC(SetViewEntityAndRedraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[1];
    r[4] = ModeState(r);
    fen::St8(r, r[4] + kMsFollowedIsLeader, LeaderMark(r, r[0]));
    fen::St32(r, r[4] + kMsFollowed, r[0]);
    r[0] = 0;
    FEN_CALL(UpdateViewDisplay);
    FEN_CALL(ResetPanelValues);
    FEN_CALL(RestartSlotAnimations_at_02304954);
    FEN_CYCLES(2);
    if (r[5] != 0) {
        FEN_CALL(DrawGridView);
        FEN_CALL(RedrawGridArea);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// The followed entity's sight radius in tiles; 0 stands for 2.
FEN_FUNC(ModeStateByte1A23D) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, ModeState(r) + kMsDisplay1A23D);
    if (r[0] == 0) r[0] = kDefaultSightRadius;
    FEN_RETURN_LR();
}

// Notes whether a party actor has condition 65.
FEN_FUNC(UpdatePartyCondition65) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kPartyMarkerCondition;
    FEN_CALL(PartyHasCondition);
    FEN_CYCLES(3);
    fen::St8(r, ModeState(r) + kMsPartyCond65, r[0]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(SetViewByte30) {
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsViewByte1A24C, r[0]);
    FEN_RETURN_LR();
}
