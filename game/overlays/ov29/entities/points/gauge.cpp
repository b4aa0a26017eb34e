// The entity's gauge and its maximum, numbers held as a whole part and
// thousandths: raised (or the maximum raised once it is full), lowered, and
// emptied; the texts follow the rounded-up value shown.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kGauge = kDataHalf146, kGaugeMax = kDataHalf14A; // whole part, thousandths 2 bytes on
constexpr u32 kBoostPercentPool = 0x02317104, kAmountLimitPool = 0x02317108;
constexpr u32 kRefusedTextPool = 0x0231710C, kFilledTextPool = 0x02317110, kMaxSameTextPool = 0x02317114,
              kMaxRaisedTextPool = 0x02317118, kGaugeSameTextPool = 0x0231711C, kGaugeRaisedTextPool = 0x02317120;
constexpr u32 kLowerMaxTextPool = 0x02316BA0, kLowerMaxSameTextPool = 0x02316BA4, kLowerTextPool = 0x02316BA8,
              kLowerSameTextPool = 0x02316BAC;
constexpr u32 kNoGaugeTextPool = 0x0231CD74, kEmptiedTextPool = 0x0231CD78, kAlreadyEmptyTextPool = 0x0231CD7C;
constexpr u32 kConditionBoostB = 0x25, kConditionBoost = 0x59, kConditionNoGauge = 0x12;
constexpr u32 kHeldBlocksGauge = 0x22;
constexpr u32 kMaxLimit = 200, kLeaderLoss = 5, kPercent = 100;

s32 S(u32 v) { return static_cast<s32>(v); }

// The number's two halfwords: the gauge fields are not word-aligned.
u32 LdNum(u32* r, u32 at) { return fen::Ld16(r, at) | fen::Ld16(r, at + 2) << 16; }
void StNum(u32* r, u32 at, u32 v) {
    fen::St16(r, at, v);
    fen::St16(r, at + 2, v >> 16);
}
} // namespace

// User r0 lowers target r1's gauge by r2, or with r3 non-zero its maximum by r3.
FEN_FUNC(LowerEntityGauge) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(5);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    FEN_CYCLES(2);
    if (r[7] == 0) {
        FEN_CYCLES(6);
        r[9] = LdNum(r, r[8] + kGauge);
        r[0] = r[6];
        FEN_CALL_NTH(Num1000FromShort, 1);
        r[1] = r[0];
        r[0] = r[9];
        FEN_CALL_NTH(Num1000Sub, 1);
        FEN_CYCLES(4);
        StNum(r, r[8] + kGauge, r[0]);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 3);
        r[0] = r[9];
        FEN_CALL_NTH(Num1000Ceil, 1);
        r[9] = r[0];
        r[0] = LdNum(r, r[8] + kGauge);
        FEN_CALL_NTH(Num1000Ceil, 2);
        FEN_CYCLES(3);
        if (r[9] == r[0]) {
            r[6] = kLowerSameTextPool;
        } else {
            r[6] = kLowerTextPool;
            r[0] = r[5];
            FEN_CALL(EffectHookStub47B8);
        }
    } else {
        FEN_CYCLES(6);
        r[9] = LdNum(r, r[8] + kGaugeMax);
        r[0] = r[7];
        FEN_CALL_NTH(Num1000FromShort, 2);
        r[1] = r[0];
        r[0] = r[9];
        FEN_CALL_NTH(Num1000Sub, 2);
        FEN_CYCLES(5);
        StNum(r, r[8] + kGaugeMax, r[0]);
        r[1] = r[0];
        r[0] = LdNum(r, r[8] + kGauge);
        FEN_CALL(Num1000Min);
        FEN_CYCLES(4);
        StNum(r, r[8] + kGauge, r[0]);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 4);
        r[0] = r[9];
        FEN_CALL_NTH(Num1000Ceil, 3);
        r[9] = r[0];
        r[0] = LdNum(r, r[8] + kGaugeMax);
        FEN_CALL_NTH(Num1000Ceil, 4);
        FEN_CYCLES(3);
        if (r[9] == r[0]) {
            r[6] = kLowerMaxSameTextPool;
        } else {
            r[6] = kLowerMaxTextPool;
            r[0] = r[5];
            FEN_CALL(EntityEffect471C);
        }
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[6]);
    FEN_CALL(LogMessageIfSeen2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kSaved);
}

// User r0 fills target r1's gauge by r2, or, with r3 non-zero once it is
// full (or r2 at the limit), raises its maximum by r3 up to 200; the
// stacked word lets the texts through.
FEN_FUNC(RaiseEntityGauge) {
    constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[11] = fen::InArg(r, f, 0);
    r[0] = r[5];
    FEN_CALL(EntityExists_at_02315118);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(5);
    r[8] = fen::Ld32(r, r[5] + kEntData);
    r[0] = r[5];
    r[1] = kConditionBoostB;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kConditionBoost;
        FEN_CALL(EntityHasCondition);
    }
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(8);
        r[1] = (fen::LdS16(r, fen::Ld32(r, kBoostPercentPool)));
        r[0] = fen::Lsl(r[6], 8);
        r[1] = fen::Lsl(r[1], 8);
        FEN_CALL(Fixed8Mul);
        r[1] = kPercent;
        FEN_CALL(HookDivS32);
        FEN_CALL(Fixed8CeilRaw);
        FEN_CYCLES(5);
        r[6] += fen::Asr(r[0], 8);
        r[0] = fen::Ld32(r, kAmountLimitPool);
        if (S(r[6]) > S(r[0])) r[6] = r[0];
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[8] + kDataLeader) == 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kHeldBlocksGauge;
        FEN_CALL(EntityHoldsId_at_0231513C);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            if (r[11] != 0) {
                FEN_CYCLES(4);
                r[0] = r[4];
                r[1] = r[5];
                r[2] = fen::Ld32(r, kRefusedTextPool);
                FEN_CALL_NTH(LogMessageIfSeen2, 1);
            }
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    FEN_CYCLES(2);
    bool maximum = false;
    if (r[7] != 0) {
        FEN_CYCLES(4);
        r[0] = LdNum(r, r[8] + kGauge);
        FEN_CALL_NTH(Num1000Ceil, 1);
        r[9] = r[0];
        r[0] = LdNum(r, r[8] + kGaugeMax);
        FEN_CALL_NTH(Num1000Ceil, 2);
        FEN_CYCLES(4);
        maximum = S(r[9]) >= S(r[0]) || r[6] == fen::Ld32(r, kAmountLimitPool);
    }
    if (maximum) {
        FEN_CYCLES(6);
        r[10] = LdNum(r, r[8] + kGaugeMax); // the old maximum
        r[0] = LdNum(r, r[8] + kGauge);
        FEN_CALL_NTH(Num1000Ceil, 3);
        r[9] = r[0];
        r[0] = r[10];
        FEN_CALL_NTH(Num1000Ceil, 4);
        FEN_CYCLES(3);
        r[9] = r[9] == r[0] ? 1 : 0; // full
        r[0] = r[7];
        FEN_CALL_NTH(Num1000FromShort, 1);
        r[1] = r[0];
        r[0] = r[10];
        FEN_CALL_NTH(Num1000Add, 1);
        FEN_CYCLES(2);
        r[7] = r[0];
        r[0] = kMaxLimit;
        FEN_CALL_NTH(Num1000FromShort, 2);
        r[1] = r[0];
        r[0] = r[7];
        FEN_CALL_NTH(Num1000Min, 1);
        FEN_CYCLES(6);
        StNum(r, r[8] + kGaugeMax, r[0]);
        StNum(r, r[8] + kGauge, r[0]);
        if (r[9] == 0 && r[11] != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, kFilledTextPool);
            FEN_CALL_NTH(LogMessageIfSeen2, 2);
        }
        FEN_CYCLES(3);
        r[0] = r[10];
        FEN_CALL_NTH(Num1000Ceil, 5);
        r[9] = r[0];
        r[0] = LdNum(r, r[8] + kGaugeMax);
        FEN_CALL_NTH(Num1000Ceil, 6);
        FEN_CYCLES(3);
        if (r[9] == r[0]) {
            FEN_CYCLES(4);
            r[0] = 0;
            r[1] = r[5];
            r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 2);
            r[6] = kMaxSameTextPool;
        } else {
            FEN_CYCLES(6);
            r[0] = r[5];
            FEN_CALL(EntityEffect476C);
            r[0] = 0;
            r[1] = r[5];
            r[2] = 0;
            FEN_CALL_NTH(FormatEntityName, 3);
            r[6] = kMaxRaisedTextPool;
        }
    } else {
        FEN_CYCLES(6);
        r[9] = LdNum(r, r[8] + kGauge); // the old gauge
        r[0] = r[6];
        FEN_CALL_NTH(Num1000FromShort, 3);
        r[1] = r[0];
        r[0] = r[9];
        FEN_CALL_NTH(Num1000Add, 2);
        r[1] = LdNum(r, r[8] + kGaugeMax);
        FEN_CALL_NTH(Num1000Min, 2);
        FEN_CYCLES(6);
        StNum(r, r[8] + kGauge, r[0]);
        if (r[6] == fen::Ld32(r, kAmountLimitPool)) StNum(r, r[8] + kGauge, LdNum(r, r[8] + kGaugeMax));
        r[0] = r[5];
        FEN_CALL(EffectHookStub47BC);
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL_NTH(FormatEntityName, 4);
        r[0] = r[9];
        FEN_CALL_NTH(Num1000Ceil, 7);
        r[9] = r[0];
        r[0] = LdNum(r, r[8] + kGauge);
        FEN_CALL_NTH(Num1000Ceil, 8);
        FEN_CYCLES(3);
        if (r[9] == r[0]) {
            r[6] = kGaugeSameTextPool;
        } else {
            FEN_CYCLES(4);
            r[9] = r[0];
            r[0] = LdNum(r, r[8] + kGaugeMax);
            FEN_CALL_NTH(Num1000Ceil, 9);
            FEN_CYCLES(3);
            r[6] = S(r[9]) >= S(r[0]) ? kFilledTextPool : kGaugeRaisedTextPool;
        }
    }
    FEN_CYCLES(2);
    if (r[11] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, r[6]);
        FEN_CALL_NTH(LogMessageIfSeen2, 3);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(RefreshStatusMask);
    FEN_POP_RETURN(kSaved);
}

// User r0 empties target r1's gauge; a leader loses 5 of its maximum instead.
FEN_FUNC(EmptyEntityGauge) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataLeader) != 0) {
        FEN_CYCLES(4);
        r[2] = 0;
        r[3] = kLeaderLoss;
        FEN_CALL(LowerEntityGauge);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    r[0] = r[5];
    r[1] = kConditionNoGauge;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[2] = fen::Ld32(r, kNoGaugeTextPool);
    } else {
        FEN_CYCLES(2);
        r[0] = LdNum(r, r[6] + kGauge);
        FEN_CALL(Num1000Ceil);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[2] = fen::Ld32(r, kAlreadyEmptyTextPool);
        } else {
            FEN_CYCLES(4);
            r[0] = 0;
            FEN_CALL(Num1000FromShort);
            FEN_CYCLES(3);
            StNum(r, r[6] + kGauge, r[0]);
            r[2] = fen::Ld32(r, kEmptiedTextPool);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(LogMessageIfSeen2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
