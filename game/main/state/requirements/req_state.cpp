// The requirement state at the end of GameState: the two bounds every list of
// the game state is built with, the picked table entry and the countdown that
// renews it, and the periodic update that steps them together with four game
// variables.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kBound8 = gamestate::kReqBoundByte, kBound12 = gamestate::kReqBoundWord,
              kCountdown = gamestate::kReqCountdown, kPicked = gamestate::kReqPicked;

// Game variables of context 0.
constexpr u32 kVarMorePassed = 0x6A, kVarTierStepped = 0x6B, kVarBoundSource = 0x6C, kVarTier = 0x6D,
              kVarRefresh = 0x71;
constexpr u32 kTiers = 5, kTierRowBytes = 8;
constexpr u32 kReqEntries = 24, kReqDefBytes = 36, kPickBytes = 24;
constexpr u32 kSelectorPicked = 2, kSelectorAll = 3;
constexpr u32 kCountdownStart = 2;
constexpr u32 kNoPick = 0xFFFFFFFF;

constexpr u32 kResetPool = 0x02011B38, kIsSetPool = 0x02011F10, kClearPool = 0x02011F2C, kGateWordPool = 0x02011F44,
              kGateBytePool = 0x02011F5C, kUpdatePool = 0x02012214, kDonePool = 0x02012278, kStepPool = 0x02012250,
              kGetPool = 0x02012290;
constexpr u32 kVar6cCapPool = 0x02011F9C;
constexpr u32 kTierWordPool = 0x02012218, kTierBytePool = 0x0201221C, kReqTablePool = 0x02012220;
} // namespace

// No pick, both bounds 0, countdown 0, and the four variables cleared.
FEN_FUNC(GameReqStateReset) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = GameStateVia(r, kResetPool);
    fen::St8(r, r[4] + kBound8, 0);
    fen::St32(r, r[4] + kBound12, 0);
    fen::St16(r, r[4] + kCountdown, 0);
    fen::St16(r, r[4] + kPicked, 0xFFFF);
    const u32 vars[4] = {kVarTier, kVarTierStepped, kVarBoundSource, kVarMorePassed};
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(3);
        r[0] = 0, r[1] = vars[i], r[2] = 0;
        switch (i) {
        case 0: FEN_CALL_NTH(GameVarSet, 1); break;
        case 1: FEN_CALL_NTH(GameVarSet, 2); break;
        case 2: FEN_CALL_NTH(GameVarSet, 3); break;
        default: FEN_CALL_NTH(GameVarSet, 4); break;
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// 1 while an entry is picked.
FEN_FUNC(GameReqPickIsSet) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, GameStateVia(r, kIsSetPool) + kPicked) != kNoPick ? 1 : 0;
    FEN_RETURN_LR();
}

// Drops the pick, so the next update picks anew.
FEN_FUNC(GameReqPickClear) {
    FEN_CYCLES(5);
    fen::St16(r, GameStateVia(r, kClearPool) + kPicked, 0xFFFF);
    FEN_RETURN_LR();
}

FEN_FUNC(GameReqGateWord) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, GameStateVia(r, kGateWordPool) + kBound12);
    FEN_RETURN_LR();
}

FEN_FUNC(GameReqGateByte) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, GameStateVia(r, kGateBytePool) + kBound8);
    FEN_RETURN_LR();
}

// Raises the bound source variable by one up to the game's cap and hands it on.
FEN_FUNC(GameReqVar6cIncrement) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = 0, r[1] = kVarBoundSource;
    FEN_CALL(GameVarGet);
    FEN_CYCLES(5);
    r[4] = r[0] + 1;
    r[1] = fen::Ld32(r, kVar6cCapPool);
    if (S(r[4]) > S(r[1])) r[4] = r[1];
    r[0] = 0, r[1] = kVarBoundSource, r[2] = r[4];
    FEN_CALL(GameVarSet);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(ProgressValue60Set);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// 1 when the countdown has run out.
FEN_FUNC(GameReqCountdownDone) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, GameStateVia(r, kDonePool) + kCountdown) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// One step down, never below 0.
FEN_FUNC(GameReqCountdownStep) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GameReqCountdownDone);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(5);
        r[1] = GameStateVia(r, kStepPool);
        fen::St16(r, r[1] + kCountdown, fen::LdS16(r, r[1] + kCountdown) - 1);
    }
    FEN_POP_RETURN(0);
}

FEN_FUNC(GameReqCountdownGet) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, GameStateVia(r, kGetPool) + kCountdown);
    FEN_RETURN_LR();
}

// The scene driver's periodic step: a bound refresh on request, a tier step,
// then keep the pick while its countdown runs or pick again at random.
FEN_FUNC(GameReqUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 8; // the list block's word
    r[4] = GameStateVia(r, kUpdatePool);

    // 1. Bound refresh.
    r[0] = 0, r[1] = kVarRefresh;
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(3);
    if ((r[0] & 0xFF) == 1) {
        FEN_CYCLES(4);
        r[0] = kSelectorAll, r[1] = fen::Ld8(r, r[4] + kBound8), r[2] = fen::Ld32(r, r[4] + kBound12);
        FEN_CALL_NTH(ReqCount, 1);
        FEN_CYCLES(4);
        r[5] = r[0];
        r[0] = kSelectorPicked, r[1] = fen::Ld8(r, r[4] + kBound8), r[2] = fen::Ld32(r, r[4] + kBound12);
        FEN_CALL_NTH(ReqCount, 2);
        FEN_CYCLES(3);
        r[5] = r[5] - r[0]; // before
        r[0] = 0, r[1] = kVarBoundSource;
        FEN_CALL_NTH(GameVarGet, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kBound12, r[0]);
        FEN_CALL(RankTableScan);
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kBound8, r[0]);
        r[0] = kSelectorAll, r[1] = fen::Ld8(r, r[4] + kBound8), r[2] = fen::Ld32(r, r[4] + kBound12);
        FEN_CALL_NTH(ReqCount, 3);
        FEN_CYCLES(4);
        r[6] = r[0];
        r[0] = kSelectorPicked, r[1] = fen::Ld8(r, r[4] + kBound8), r[2] = fen::Ld32(r, r[4] + kBound12);
        FEN_CALL_NTH(ReqCount, 4);
        FEN_CYCLES(3);
        r[6] = r[6] - r[0]; // after
        if (S(r[6]) > S(r[5])) {
            FEN_CYCLES(3);
            r[0] = 0, r[1] = kVarMorePassed, r[2] = 1;
            FEN_CALL_NTH(GameVarSet, 1);
        }
    }

    // 2. Tier step.
    FEN_CYCLES(3);
    r[0] = 0, r[1] = kVarTierStepped;
    FEN_CALL_NTH(GameVarGet, 3);
    FEN_CYCLES(3);
    if ((r[0] & 0xFF) == 0) {
        FEN_CYCLES(3);
        r[0] = 0, r[1] = kVarTier;
        FEN_CALL_NTH(GameVarGet, 4);
        FEN_CYCLES(5);
        r[5] = r[0];
        if (S(r[5]) < S(kTiers) &&
            S(fen::Ld32(r, r[4] + kBound12)) >= S(fen::Ld32(r, fen::Ld32(r, kTierWordPool) + r[5] * kTierRowBytes))) {
            FEN_CALL(GameVarDerived49);
            FEN_CYCLES(5);
            if (r[0] >= fen::Ld8(r, fen::Ld32(r, kTierBytePool) + r[5] * kTierRowBytes)) {
                FEN_CYCLES(3);
                r[0] = 0, r[1] = kVarTier, r[2] = r[5] + 1;
                FEN_CALL_NTH(GameVarSet, 2);
                FEN_CYCLES(3);
                r[0] = 0, r[1] = kVarTierStepped, r[2] = 1;
                FEN_CALL_NTH(GameVarSet, 3);
            }
        }
    }

    // 3. Keep or renew the pick.
    FEN_CYCLES(4);
    if (fen::LdS16(r, r[4] + kPicked) != kNoPick) {
        FEN_CALL(GameReqCountdownDone);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL(GameReqCountdownStep);
            FEN_CYCLES(2);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4ToR8);
        }
    }
    FEN_CYCLES(4);
    r[0] = kSelectorPicked, r[1] = fen::Ld8(r, r[4] + kBound8), r[2] = fen::Ld32(r, r[4] + kBound12);
    FEN_CALL(ReqListBuild);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP], r[0]);
    r[5] = fen::Ld32(r, r[0] + kListCount);
    if (r[5] == 0) {
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kPicked, kNoPick);
    } else {
        FEN_CALL(Rand16Next);
        FEN_CYCLES(2);
        r[1] = r[5];
        FEN_CALL(HookDivS32);
        FEN_CYCLES(6);
        // The remainder picks one of the sorted list's entries; its table index is
        // found by walking the table for the entry's address.
        r[6] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, r[fen::SP]) + kListArray) + r[1] * kPickBytes);
        r[7] = fen::Ld32(r, kReqTablePool);
        for (r[8] = 0; S(fen::Sext16(r[8])) < S(kReqEntries); r[8] = fen::Sext16(r[8] + 1)) {
            FEN_CYCLES(3);
            if (r[7] + r[8] * kReqDefBytes == r[6]) break;
        }
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kPicked, S(r[8]) < S(kReqEntries) ? r[8] : kNoPick);
    }
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(ListBlockFree);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kCountdown, kCountdownStart);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR8);
}
