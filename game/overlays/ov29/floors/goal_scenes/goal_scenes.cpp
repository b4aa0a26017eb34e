// Steps the floor-goal scenes share: the gate that keeps a scene from running
// without a party leader or once the mode is ending, the check left to run
// after a partner's scene, and the floor's music taken up again afterwards.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kPartnerByteBC = 3;
constexpr u32 kPartnerCondition = 187;
} // namespace

// 1 when a goal scene must not run: no party leader, or the mode is ending.
FEN_FUNC(GoalLeaderGate) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(0);
    }
    FEN_CALL(ModeGlobalWord20);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(0);
}

// After a partner's scene: the partner (data byte +0xBC 3) takes condition
// 187 when the tile test around it answers 0 and the condition applies to it.
FEN_FUNC(GoalPostEventCheck) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = kPartnerByteBC;
    FEN_CALL(FindThirdListEntityByBC);
    FEN_CYCLES(1);
    r[4] = r[0];
    FEN_CALL(IsClosestToAnchor);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = kPartnerCondition;
        FEN_CALL(EntityHasActionId);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            r[1] = kPartnerCondition;
            r[2] = 0;
            FEN_CALL(UseActionSlotById);
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Records the floor's tune to play again, unless the floor asks for none or
// a scene holds the music, and releases that hold.
FEN_FUNC(ResumeFloorMusic) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kModeStatePointerWord);
    if (fen::Ld8(r, r[4] + kMsExtraFloorEnd) == 0) {
        FEN_CALL(ModeByte792IsZero);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::LdS16(r, r[4] + kMsLayoutId2);
            FEN_CALL(PickRandomTableEntry);
            FEN_CALL(SetTable16Pair);
        }
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(ModeByte792Set);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}
