// The grid mode's small questions about its grid kind, area and option bytes,
// the veneer that hands the grid kind to a routine of the ROM, and the word
// pair of a global object.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kModeCheckStatePool = 0x022E0430; // ModeGridModeCheck: the ModeState pointer word
constexpr u32 kClassFlagPool = 0x022E03A8, kClassTablePool = 0x022E03AC; // FlagOrTableIs2
constexpr u32 kGridKindRoutinePool = 0x022E089C;                         // GridKindDispatch
constexpr u32 kGlobalObjectPool = 0x022E0A00;                            // the global word of the object
constexpr u32 kGlobalObjByte = 8, kGlobalObjWord = 24;

constexpr u32 kModeByteFloorRule = 2;
constexpr u32 kOrdinaryKindsLast = 109, kKind110 = 110;
constexpr u32 kAreaRangeFirst = 180, kAreaRangeLast = 190;
} // namespace

// 1 when the flag byte is set, else 1 when byte r0 of the class table is 2.
FEN_FUNC(FlagOrTableIs2) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kClassFlagPool);
    if (fen::Ld8(r, r[1]) != 0) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kClassTablePool);
    r[0] = fen::Ld8(r, r[1] + r[0]) == 2 ? 1 : 0;
    FEN_RETURN_LR();
}

// 2 when the mode byte asks for the floor comparison and the floors match;
// else 1 for an ordinary grid kind or kind 110 or the goal of kind 11/5;
// else 0.
FEN_FUNC(ModeGridModeCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kModeCheckStatePool));
    if (fen::LdS8(r, r[4] + kMsRunKind) == kModeByteFloorRule &&
        fen::Ld8(r, r[4] + kMsFloorCompare) == fen::Ld8(r, r[4] + kMsFloor)) {
        FEN_CYCLES(2);
        r[0] = 2;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, r[4] + kMsGridKind);
    if (r[0] - 1 <= kOrdinaryKindsLast - 1) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(GridKindIs110);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(FloorGoalIs11Sub5);
        FEN_CYCLES(2);
    }
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The ROM's routine for the grid kind, with r1-r3 passed on.
FEN_FUNC(GridKindDispatch) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind);
    r[12] = fen::Ld32(r, kGridKindRoutinePool);
    FEN_JUMP(r[12]);
}

// 1 for the areas 180 to 190.
FEN_FUNC(AreaIn180To190) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsAreaId);
    if (r[0] < kAreaRangeFirst) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = r[0] <= kAreaRangeLast ? 1 : 0;
    FEN_RETURN_LR();
}

// 1 when the grid kind is 110.
FEN_FUNC(GridKindIs110) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind) == kKind110 ? 1 : 0;
    FEN_RETURN_LR();
}

// 0 when option byte +0x75C is set and +0x75E is clear, else 1.
FEN_FUNC(ModeByte75CAllows) {
    FEN_CYCLES(5);
    r[1] = ModeState(r);
    if (fen::Ld8(r, r[1] + kMsRunParam05) == 0) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[1] + kMsRunParam0B) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Word +24 of the global object = r0, its byte +8 = r1.
FEN_FUNC(GlobalObjWord24Set) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, fen::Ld32(r, kGlobalObjectPool));
    fen::St32(r, r[2] + kGlobalObjWord, r[0]);
    fen::St8(r, r[2] + kGlobalObjByte, r[1]);
    FEN_RETURN_LR();
}

// Word +24 of the same global object.
FEN_FUNC(GlobalObjWord24) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kGlobalObjectPool)) + kGlobalObjWord);
    FEN_RETURN_LR();
}
