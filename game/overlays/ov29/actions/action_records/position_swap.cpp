// The swap of two entities' tiles that an effect handler runs; condition 14
// keeps an entity in place unless a full actor with condition 83 swaps it.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRefusalMessagePool = 0x022EB2C4;
constexpr u32 kConditionUnmovable = 14, kConditionMovesOthers = 83;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;
} // namespace

// Exchanges the tiles of r0 and r1 and brings both pixel positions and their
// tiles' display up to date; a refusal names the protected entity.
FEN_FUNC(SwapEntityPositions) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kConditionUnmovable;
    FEN_CALL_NTH(EntityHasCondition, 1);
    FEN_CYCLES(2);
    r[6] = r[4]; // the entity named by a refusal
    if (r[0] == 0) {
        FEN_CYCLES(6);
        bool exempt = false;
        if (r[4] != r[5] && r[4] != 0 && fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
            r[0] = r[4];
            r[1] = kConditionMovesOthers;
            FEN_CALL_NTH(EntityHasCondition, 2);
            exempt = r[0] != 0;
        }
        if (!exempt) {
            FEN_CYCLES(3);
            r[0] = r[5];
            r[1] = kConditionUnmovable;
            FEN_CALL_NTH(EntityHasCondition, 3);
            r[6] = r[5];
        }
        if (exempt || r[0] == 0) {
            FEN_CYCLES(10);
            r[6] = fen::LdS16(r, r[4] + kEntTileX);
            r[7] = fen::LdS16(r, r[4] + kEntTileY);
            r[8] = fen::LdS16(r, r[5] + kEntTileX);
            r[9] = fen::LdS16(r, r[5] + kEntTileY);
            r[0] = r[4];
            r[1] = r[8];
            r[2] = r[9];
            r[3] = 1;
            FEN_CALL_NTH(MoveEntityToTile, 1);
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            r[3] = 1;
            FEN_CALL_NTH(MoveEntityToTile, 2);
            FEN_CYCLES(2);
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL_NTH(SetEntityPixelFromTile, 1);
            FEN_CYCLES(2);
            r[0] = r[5];
            r[1] = 0;
            FEN_CALL_NTH(SetEntityPixelFromTile, 2);
            FEN_CYCLES(1);
            r[0] = r[4];
            FEN_CALL_NTH(CallLiteralEntity0, 1);
            FEN_CYCLES(1);
            r[0] = r[5];
            FEN_CALL_NTH(CallLiteralEntity0, 2);
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[6];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, kRefusalMessagePool);
    FEN_CALL(LogMessageIfSeen2);
    FEN_POP_RETURN(kSaved);
}
