// The generator's small routines around a floor: the fixed-layout file and
// its table, the test for an ordinary generated floor, the hidden secondary
// feature reset, the percent roll behind a pool word, the terrain accessor,
// and the floor-start decisions (the secondary feature's kind and whether it
// is hidden, drawn from stream 4; the one-shot scaling of a floor parameter).
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tiles/layout_generator/layout_gen.h"

using namespace ov29;
using namespace layoutgen;

namespace {
// Each word holds the global word that holds the file's FileBuffer record.
constexpr u32 kFreeFilePool = 0x02343E1C, kTablePool = 0x02343DD4;
constexpr u32 kFileTable = 0x08;
constexpr u32 kRollTargetPool = 0x0233AE90, kRollBound = 100;
constexpr u32 kHiddenResetPool = 0x02342F2C, kHiddenChoicePool = 0x02342EB4;
constexpr u32 kFactorBPool = 0x02342EB8, kFactorAPool = 0x02342F04;
constexpr u32 kLastFixedFloorKind = 164;
constexpr u32 kSecondaryStream = 4, kRandomKind = 0xFF, kKindBitOfDraw = 0x08, kPercent = 100;
constexpr u32 kNoSecondaryA = 1, kNoSecondaryB = 2, kHiddenRunKind = 2;
constexpr u32 kGridKindFromBase = kMsGridKind - kMsByte40C4;
} // namespace

// The fixed-layout data released and the table pointer cleared.
FEN_FUNC(ReleaseFixedLayoutData) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(FreeFixedLayoutFile);
    FEN_CYCLES(3);
    fen::St32(r, ModeState(r) + kMsWord12AA4, 0);
    FEN_POP_RETURN(kR4);
}

// 1 on an ordinary generated floor: none of the special floor rules, and a
// grid kind without a whole-floor fixed layout (0 or above 164).
FEN_FUNC(IsPlainGeneratedFloor) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GridKindIs112Or113);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(FloorGoalIs3Sub2);
        FEN_CYCLES(2);
    }
    if (r[0] == 0) {
        r[0] = 11;
        FEN_CALL_NTH(ModeFloorKindIs, 1);
        FEN_CYCLES(2);
    }
    if (r[0] == 0) {
        r[0] = 10;
        r[1] = 6;
        FEN_CALL(FloorGoalIs);
        FEN_CYCLES(2);
    }
    if (r[0] == 0) {
        r[0] = 12;
        FEN_CALL_NTH(ModeFloorKindIs, 2);
        FEN_CYCLES(2);
    }
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    const u32 kind = fen::Ld8(r, ModeState(r) + kMsGridKind);
    r[0] = kind == 0 || kind > kLastFixedFloorKind ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The routine behind the pool word, called with 100.
FEN_FUNC(RollPercent) {
    FEN_CYCLES(4);
    r[0] = kRollBound;
    FEN_JUMP(fen::Ld32(r, kRollTargetPool));
}

// r0 tile: its terrain kind.
FEN_FUNC(TileTerrainKind) {
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask;
    FEN_RETURN_LR();
}

// r0 = the table of fixed-layout records of the loaded file.
FEN_FUNC(GetFixedLayoutTable) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kTablePool)) + kFileTable);
    FEN_RETURN_LR();
}

// The loaded fixed-layout file freed, its record and table pointer cleared;
// nothing when none is loaded.
FEN_FUNC(FreeFixedLayoutFile) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kFreeFilePool));
    r[0] = r[4];
    FEN_CALL(FileBufferIsEmpty);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(FileBufferFree);
    r[0] = r[4];
    FEN_CALL(FileBufferClear);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kFileTable, 0);
    FEN_POP_RETURN(kR4);
}

// The hidden secondary feature's position unset and its flag cleared.
FEN_FUNC(ResetHiddenFeature) {
    FEN_CYCLES(6);
    r[0] = GenState(r);
    fen::St16(r, r[0] + kLgsHiddenX, 0xFFFF);
    fen::St16(r, r[0] + kLgsHiddenY, 0xFFFF);
    fen::St8(r, fen::Ld32(r, kHiddenResetPool), 0);
    FEN_RETURN_LR();
}

// r0 ModeState +0x40C4, r1 FloorParams: r0 = the secondary feature's kind (0
// none), drawn from stream 4; the hidden flag set when the floor hides it
// or the visibility percent (scaled once by request B) fails.
FEN_FUNC(ChooseSecondaryFeature) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    const u32 noFeature = fen::Ld32(r, ModeState(r) + kMsRunParamAC);
    if (noFeature == kNoSecondaryA || noFeature == kNoSecondaryB) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = kSecondaryStream;
    FEN_CALL(RandStateSetMode);
    FEN_CYCLES(3);
    r[6] = 0; // kind
    if (fen::Ld8(r, r[4] + kGridKindFromBase) == 0) {
        const u32 chosen = fen::Ld8(r, r[5] + kFpSecondaryKind);
        if (chosen == kRandomKind) {
            FEN_CALL_NTH(StreamRand16, 1);
            FEN_CYCLES(3);
            r[6] = (r[0] & kKindBitOfDraw) != 0 ? 1 : 2;
        } else {
            r[6] = chosen + 1;
        }
        FEN_CYCLES(4);
        bool hidden = fen::LdS8(r, ModeState(r) + kMsRunKind) == kHiddenRunKind;
        if (!hidden) {
            FEN_CALL(FloorGoalActive);
            FEN_CYCLES(2);
            hidden = r[0] != 0;
        }
        if (hidden) {
            fen::St8(r, fen::Ld32(r, kHiddenChoicePool), 1);
        } else if (r[6] != 0) {
            FEN_CALL_NTH(StreamRand16, 2);
            r[1] = kPercent;
            FEN_CALL(HookDivS32);
            FEN_CYCLES(3);
            const u32 roll = r[1];
            u32 percent = fen::Ld8(r, r[5] + kFpSecondaryVisible);
            FEN_CALL(ModeFlag12B25Get);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = percent << 8;
                r[1] = fen::Ld32(r, fen::Ld32(r, kFactorBPool));
                FEN_CALL(Fixed8Mul);
                percent = r[0];
                r[0] = 0;
                FEN_CALL(ModeFlag12B25Set);
                FEN_CYCLES(2);
                percent = fen::DivPow2(percent, 8);
            }
            FEN_CYCLES(3);
            if (roll >= percent) fen::St8(r, fen::Ld32(r, kHiddenChoicePool), 1);
        }
    }
    FEN_CALL(RandStateClearMode);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 value: the value, or once after request A the value scaled by factor A
// (24.8), truncated to a signed halfword.
FEN_FUNC(ScaleFloorParamOnce) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ModeFlag12B24Get);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4] << 8;
    r[1] = fen::Ld32(r, fen::Ld32(r, kFactorAPool));
    FEN_CALL(Fixed8Mul);
    r[4] = r[0];
    r[0] = 0;
    FEN_CALL(ModeFlag12B24Set);
    FEN_CYCLES(4);
    r[0] = fen::Sext16(fen::DivPow2(r[4], 8));
    FEN_POP_RETURN(kR4);
}

// 1 for grid kinds 112 and 113.
FEN_FUNC(GridKindIs112Or113) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GridKindIs112);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CALL(GridKindIs113);
        FEN_CYCLES(2);
    }
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}
