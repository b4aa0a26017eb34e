// Moving the status panel to another kind-1 entity after the current
// presentation's wait, and doing so for a party-side entity out of sight.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTeamControl = 1u << 1; // the enhancement shortens the wait to 12
constexpr u32 kPresentationFrames = 60;
constexpr u32 kWaitStep = 52, kSwitchFrames = 4, kSwitchStep = 68;
} // namespace

// Panel on entity r0; r1 waits for the presentation counter first, r2 marks
// its tile as seen.
FEN_FUNC_GUARDED(FocusViewOnEntity, kTeamControl) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(4);
    if (r[0] == 0 || fen::Ld32(r, r[4] + kEntKind) != kKindActor) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[7] = ModeState(r);
    if (fen::Ld32(r, r[7] + kMsFollowed) == r[4]) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    if (r[5] != 0) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_CALL(WaitEffectsDone);
        for (;;) {
            FEN_CYCLES(4);
            if (static_cast<s32>(fen::LdS16(r, ModeState(r) + kMsFloorStart01C)) >=
                static_cast<s32>(kPresentationFrames))
                break;
            r[0] = kWaitStep;
            FEN_CALL(ModeWaitFrame);
        }
    }
    FEN_CYCLES(3);
    r[0] = kSwitchFrames;
    r[1] = kSwitchStep;
    FEN_CALL(ModeWaitFrames);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(SetViewEntityAndRedraw);
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = r[4] + kEntTileX;
        FEN_CALL(RevealAreaAt);
    }
    FEN_CYCLES(3);
    fen::St16(r, ModeState(r) + kMsFloorStart01C, 0);
    FEN_CALL(PartyPanelsRefresh);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The panel follows party-side kind-1 entity r0 when the player cannot see
// it and the global byte allows it.
FEN_FUNC(FocusViewIfUnseen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = 0;
    FEN_CALL(EntityExists_at_022F7364);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (fen::Ld32(r, r[4] + kEntKind) == kKindActor)
        r[5] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataSide) == 0 ? 1 : 0;
    FEN_CALL(GlobalByte5Get);
    FEN_CYCLES(3);
    if (r[0] == 0) r[5] = 0;
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4];
    FEN_CALL(EntityShownCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 1;
    r[2] = 1;
    FEN_CALL(FocusViewOnEntity);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
