// An action's two target codes as the grid mode reads them, with the
// substitutions for action 237 and for definitions of kind 19 under flag
// bit 85; the flag-array bit of a party-side entity; and the test whether
// the codes name the relation or area selectors the effect dispatcher asks
// about.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSubstitutePool = 0x0231AD34;
constexpr u32 kAction237 = 237, kKindByte14 = 14, kFlagBit85 = 85;
constexpr u32 kSelfArea = 0x73, kSelfAreaSwap = 0x61, kSwapDrop = 18;
constexpr u32 kRelation = 0xF, kArea = 0xF0, kAreaSelf = 0x70;
} // namespace

// Target code r2 (0 or 1) of action r1 for entity r0.
FEN_FUNC(DefInstTargetCode) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    if (fen::Ld16(r, r[5] + 4) == kAction237 && r[4] == 0) {
        FEN_CYCLES(3);
        r[1] = kKindByte14;
        FEN_CALL(EntityByte5EIs);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = kSelfArea;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(DefInstHalf4At);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[0] = r[5];
    FEN_CALL(DefInstByte21Is19);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[6];
        r[1] = kFlagBit85;
        FEN_CALL(EntityBit228Test_at_0231A87C);
        FEN_CYCLES(3);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, kSubstitutePool);
            if (r[4] == r[0])
                r[4] = r[0] - kSwapDrop;
            else if (r[4] == kSelfArea)
                r[4] = kSelfAreaSwap;
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when action r1's codes for entity r0 name relation 1 or 3 (code 1),
// relation 1, 3, 4 or 6 (code 0), or the self area 0x70 (code 0).
FEN_FUNC(DefInstTargetCodeTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[2] = 1;
    FEN_CALL_NTH(DefInstTargetCode, 1);
    FEN_CYCLES(4);
    r[6] = r[0] & kRelation;
    r[0] = r[5];
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(DefInstTargetCode, 2);
    FEN_CYCLES(6);
    r[0] &= kRelation;
    if (r[6] == 3 || r[6] == 1 || r[0] == 4 || r[0] == 3 || r[0] == 1 || r[0] == 6) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(DefInstTargetCode, 3);
    FEN_CYCLES(3);
    r[0] = (r[0] & kArea) == kAreaSelf ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
