// The carried-record tests of an entity (a record of an id in use and not
// marked, the same behind condition 111), the side-gated bit test and the
// existence test's copies, the id list test, and two small routines of the
// mode's set-up.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kCarriedMarked = 0x08;
constexpr u32 kConditionHidesRecord = 111;
constexpr u32 kIdListPool = 0x0234702C;
constexpr u32 kGuardFloorKind = 7, kGuardText = 3040, kGuardPairA = 2, kGuardPairB = 1;
} // namespace

// 1 when entity r0 carries a record in use, not marked, whose id is r1.
FEN_FUNC(EntityFlags62) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    r[3] = fen::Ld8(r, r[2] + kDataHeldItem + kGameRecFlags);
    if ((r[3] & kIrInUse) == 0 || (r[3] & kCarriedMarked) != 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[2] + kDataHeldItem + kGameRecId) == r[1] ? 1 : 0;
    FEN_RETURN_LR();
}

// EntityFlags62(r0, r1), or 0 while the entity has condition 111.
FEN_FUNC(EntityCarriesId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kConditionHidesRecord;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EntityFlags62);
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when id r0 is in the ROM's list of s16 ids ended by 0.
FEN_FUNC(IdInListZ) {
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, kIdListPool);
    for (;;) {
        FEN_CYCLES(5);
        r[1] = fen::LdS16(r, r[2]);
        if (r[1] == 0) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if (r[1] == r[0]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
        r[2] += 2;
    }
}

// The clear of ModeState byte +0x0C. The guarded question after it tests the
// byte it has just cleared and so never runs.
FEN_FUNC(ModeByte0CClear) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld8(r, ModeState(r) + kMsFloorFlag00C);
    r[0] = kGuardFloorKind;
    FEN_CALL(ModeFloorKindIs);
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + kMsFloorFlag00C, 0);
    if (fen::Ld8(r, ModeState(r) + kMsFloorFlag00C) == 1 && r[4] == 0) {
        FEN_CYCLES(6);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 0);
        r[0] = 0;
        r[1] = kGuardText;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(ShowMessageBoxById);
        r[fen::SP] += 8;
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[0] = kGuardPairA;
            r[1] = kGuardPairB;
            FEN_CALL(GlobalObjWord24Set);
        }
    }
    FEN_POP_RETURN(kR4);
}

// The state initialiser's empty step.
FEN_FUNC(ModeInitNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
