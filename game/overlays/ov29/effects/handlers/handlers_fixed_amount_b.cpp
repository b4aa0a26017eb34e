// Effect handlers that work out the amount of their outcome themselves (a
// threshold table over the user, a game variable, a constant, the target's
// kind entry, the points of target and user) and hand it to
// ApplyAmountOutcomeFull in place of the shared hit.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kThresholdsPool = 0x0232BC28, kThresholdCountPool = 0x0232BC2C, kThresholdAmountsPool = 0x0232BC30;
constexpr u32 kThresholdEntryBytes = 4, kDefaultAmount = 1;
constexpr u32 kVariableAmountPool = 0x0232C024;
constexpr u32 kConstantAmountPool = 0x0232CE3C;
// EffectHandler383's second flag sits below the first one.
constexpr u32 kSecondFlag = kFixedFlag + 1;
} // namespace

// The amount of the first threshold the user's value +0x0E stays below.
FEN_FUNC(EffectHandler328) {
    FixedEnter(r);
    FEN_CYCLES(6);
    r[8] = kDefaultAmount;
    const u32 count = fen::Ld32(r, kThresholdCountPool);
    const u32 value = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataValue0E);
    for (r[12] = 0; static_cast<s32>(r[12]) < static_cast<s32>(count); r[12]++) {
        FEN_CYCLES(7);
        const u32 at = r[12] * kThresholdEntryBytes;
        const u32 threshold = fen::LdS16(r, fen::Ld32(r, kThresholdsPool) + at);
        if (static_cast<s32>(threshold) < 0) break;
        if (static_cast<s32>(value) < static_cast<s32>(threshold)) {
            r[8] = fen::LdS16(r, fen::Ld32(r, kThresholdAmountsPool) + at);
            break;
        }
    }
    FEN_DO(FixedDescriptors(f, r));
    FEN_DO(FixedApply(f, r, r[5], r[8], 1, 0, 1, 0));
    return FixedReturn(f, r, FixedResult(r));
}

// A game variable as the amount.
FEN_FUNC(EffectHandler341) {
    FixedEnter(r);
    FEN_DO(FixedDescriptors(f, r));
    FEN_DO(FixedApply(f, r, r[5], VariableS16(r, kVariableAmountPool), 1, 0, 1, 0));
    return FixedReturn(f, r, FixedResult(r));
}

// The target down to one point, the user's points halved on itself.
FEN_FUNC(EffectHandler383) {
    FixedEnter(r);
    FEN_CYCLES(1);
    fen::St8(r, r[fen::SP] + kSecondFlag, 0);
    for (u32 pass = 0; pass < 2; pass++) {
        FEN_CYCLES(6);
        const u32 victim = pass == 0 ? r[5] : r[4];
        const u32 points = fen::LdS16(r, fen::Ld32(r, victim + kEntData) + kDataPoints);
        r[8] = pass == 0 ? points - 1 : fen::DivPow2(points, 1);
        if (static_cast<s32>(r[8]) < 0) r[8] = 0;
        r[0] = fen::Ld16(r, r[6] + kEeEffectId);
        FEN_CALL_NTH(DefByteAt3, pass + 1);
        FEN_CYCLES(3);
        fen::OutArg(r, 2, r[0]);
        r[0] = r[6];
        r[1] = r[7];
        FEN_CALL_NTH(EffectOutcomeId, pass + 1);
        FEN_CYCLES(3);
        fen::OutArg(r, 3, r[0]);
        fen::OutArg(r, 1, 0);
        if (pass == 0)
            FEN_DO(FixedApply(f, r, r[5], r[8], 0, 0, 0, 0));
        else
            FEN_DO(FixedApply(f, r, r[4], r[8], 0, 0, 0, 0, kSecondFlag));
    }
    FEN_CYCLES(5);
    const bool took = fen::Ld8(r, r[fen::SP] + kFixedFlag) == 0 || fen::Ld8(r, r[fen::SP] + kSecondFlag) == 0;
    return FixedReturn(f, r, took ? 1 : 0);
}

// A constant of the game's data as the amount, taken as a whole word.
FEN_FUNC(EffectHandler392) {
    FixedEnter(r);
    FEN_DO(FixedDescriptors(f, r));
    FEN_DO(FixedApply(f, r, r[5], fen::Ld32(r, kConstantAmountPool), 1, 0, 1, 0));
    return FixedReturn(f, r, FixedResult(r));
}

// The halfword +0x2A of the target's kind entry as the amount.
FEN_FUNC(EffectHandler397) {
    FixedEnter(r);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, fen::Ld32(r, r[5] + kEntData) + kDataKindId);
    FEN_CALL(KindDefHalf42);
    FEN_CYCLES(1);
    r[8] = r[0];
    FEN_DO(FixedDescriptors(f, r));
    FEN_DO(FixedApply(f, r, r[5], r[8], 1, 0, 1, 0));
    return FixedReturn(f, r, FixedResult(r));
}
