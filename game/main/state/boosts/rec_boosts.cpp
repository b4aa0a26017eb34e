// Record boosts: an id of 119 to 136 raises the value field of a record that
// carries a kind (by the kind's two type bytes, or a fixed bonus for 136),
// reports the gain as a category and may raise four byte fields at random; the
// fixed single-field boosts of layout A; and the level-up of the first used
// definition slot.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kBonusTablePool = 0x02011AAC, kAmountPool = 0x02011AA8, kBonus136Pool = 0x02011AA0,
              kAmount136Pool = 0x02011AA4, kValueMaxPool = 0x02011AB0, kMaskTablePool = 0x02011AB4;
constexpr u32 kBonusRowBytes = 36, kFirstBoostId = 118, kFixedBonusId = 136;
constexpr u32 kCategoryRoll = 16, kAllFieldsRoll = 10, kAllFields = 15, kMaskChoices = 4;
constexpr u32 kByteMax = 255;

// Layout A and B offsets of the record.
constexpr u32 kAKind = 4, kAValue = 8, kABytesA = 12, kABytesB = 14;
constexpr u32 kBKind = 12, kBValue = 6, kBBytesA = 18, kBBytesB = 20;
// Fields of layout A boosted one at a time.
constexpr u32 kAHalf8 = 8, kAHalf10 = 10, kAByte12 = 12, kAByte13 = 13, kAByte14 = 14, kAByte15 = 15;
constexpr u32 kFixedBoost = 10;
constexpr u32 kBaseKindA = 480, kBaseKindB = 185;
// The four definition slots of layout A.
constexpr u32 kASlots = 34, kSlotCount = 4;
constexpr u32 kLevelChanceRoll = 100, kLevelChancePool = 0x02011708, kLevelBig = 3, kLevelSmall = 1;

u32 Category(s32 delta) {
    if (delta >= 9) return 0;
    if (delta >= 5) return 1;
    if (delta >= 3) return 2;
    return 3;
}
} // namespace

// Raises the value field by the id's bonus (category of the gain in pair[0]) and,
// unless the flag says not to, some of the four byte fields (their mask in pair[1]).
FEN_FUNC(RecBoostById) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::Sext16(fen::InArg(r, f, 0)); // id
    r[9] = fen::InArg(r, f, 2);              // result pair
    fen::St16(r, r[9] + 0, 0);
    fen::St16(r, r[9] + 2, 0);
    r[0] = r[8];
    FEN_CALL(IdIn119To136);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4ToR11);

    if (r[8] == kFixedBonusId) {
        FEN_CYCLES(6);
        r[10] = fen::LdS16(r, fen::Ld32(r, kBonus136Pool));  // bonus
        r[11] = fen::LdS16(r, fen::Ld32(r, kAmount136Pool)); // byte amount
    } else {
        FEN_CYCLES(4);
        r[0] = fen::LdS16(r, r[4]), r[1] = 0;
        FEN_CALL_NTH(KindDefByte20At, 1);
        FEN_CYCLES(3);
        r[10] = r[0];
        r[0] = fen::LdS16(r, r[4]), r[1] = 1;
        FEN_CALL_NTH(KindDefByte20At, 2);
        FEN_CYCLES(10);
        const u32 table = fen::Ld32(r, kBonusTablePool), column = 2 * (r[8] - kFirstBoostId);
        r[1] = fen::LdS16(r, table + r[10] * kBonusRowBytes + column);
        r[2] = fen::LdS16(r, table + r[0] * kBonusRowBytes + column);
        r[10] = S(r[1]) >= S(r[2]) ? r[1] : r[2];
        r[11] = fen::LdS16(r, fen::Ld32(r, kAmountPool));
    }

    // The category follows the gain before the clamps.
    FEN_CYCLES(12);
    r[1] = fen::LdS16(r, r[5]); // old
    fen::St16(r, r[5], r[1] + r[10]);
    r[2] = fen::LdS16(r, r[5]); // new
    r[3] = r[2] - r[1];
    if (S(r[2]) < 1) fen::St16(r, r[5], 1);
    if (S(fen::LdS16(r, r[5])) > S(fen::Ld32(r, kValueMaxPool))) fen::St16(r, r[5], fen::Ld32(r, kValueMaxPool));
    r[10] = Category(S(r[3]));
    fen::St16(r, r[9] + 0, r[10]);
    if (fen::InArg<u8>(r, f, 1) != 0) FEN_POP_RETURN(kR4ToR11);

    FEN_CYCLES(3);
    bool all = false;
    if (r[10] == 0) {
        r[0] = kCategoryRoll;
        FEN_CALL_NTH(Rand16BelowAlt, 1);
        FEN_CYCLES(2);
        all = r[0] == kAllFieldsRoll;
    }
    if (all) {
        FEN_CYCLES(2);
        r[0] = kAllFields;
    } else {
        FEN_CYCLES(2);
        r[0] = kMaskChoices;
        FEN_CALL_NTH(Rand16BelowAlt, 2);
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, fen::Ld32(r, kMaskTablePool) + fen::Lsl(r[0], 1));
    }
    fen::St16(r, r[9] + 2, r[0]);

    for (r[10] = 0; r[10] < 4; r[10]++) {
        FEN_CYCLES(5);
        if ((fen::Ld16(r, r[9] + 2) >> r[10] & 1) == 0) continue;
        const u32 field = (r[10] < 2 ? r[6] : r[7]) + (r[10] & 1);
        if (fen::Ld8(r, field) >= kByteMax) {
            FEN_CYCLES(4);
            fen::St16(r, r[9] + 2, fen::Ld16(r, r[9] + 2) & ~(1u << r[10]));
            continue;
        }
        FEN_CYCLES(2);
        r[0] = field, r[1] = r[11];
        if (r[10] < 2)
            FEN_CALL(RecBytePutA);
        else
            FEN_CALL(RecBytePutA_at_02055020);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR11);
}

namespace {
// The two layouts' entry points: RecBoostById over the layout's fields. Each
// routine gets its own instance, so its call sites keep their return addresses.
template <u32 Self>
fen::Flow BoostLayout(fen::Frame& f, u32* r, u32 kind, u32 value, u32 bytesA, u32 bytesB) {
    FEN_CYCLES(9);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, r[1]);
    fen::OutArg(r, 1, r[2]);
    fen::OutArg(r, 2, r[3]);
    r[3] = r[0] + bytesB, r[2] = r[0] + bytesA, r[1] = r[0] + value, r[0] = r[0] + kind;
    FEN_CALL(RecBoostById);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}
} // namespace

FEN_FUNC(RecBoostByIdA) {
    return BoostLayout<RecBoostByIdA_routine.address>(f, r, kAKind, kAValue, kABytesA, kABytesB);
}

FEN_FUNC(RecBoostByIdB) {
    return BoostLayout<RecBoostByIdB_routine.address>(f, r, kBKind, kBValue, kBBytesA, kBBytesB);
}

namespace {
enum class Clamp { HalfA, HalfB, ByteA, ByteB };

// One fixed boost: the field gains `amount` through its clamp routine; the
// amount is reported when asked for; the result is the field's real change.
template <u32 Self, Clamp C>
fen::Flow FixedBoost(fen::Frame& f, u32* r, u32 field, u32 amount) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0] + field, r[5] = r[1], r[6] = amount;
    constexpr bool half = C == Clamp::HalfA || C == Clamp::HalfB;
    r[7] = half ? fen::LdS16(r, r[4]) : fen::Ld8(r, r[4]); // old
    r[0] = r[4], r[1] = r[6];
    if constexpr (C == Clamp::HalfA)
        FEN_CALL(RecHalfPut);
    else if constexpr (C == Clamp::HalfB)
        FEN_CALL(RecHalfPut_at_02055054);
    else if constexpr (C == Clamp::ByteA)
        FEN_CALL(RecBytePutA);
    else
        FEN_CALL(RecBytePutA_at_02055020);
    FEN_CYCLES(5);
    if (r[5] != 0) fen::St32(r, r[5], r[6]);
    r[0] = (half ? fen::LdS16(r, r[4]) : fen::Ld8(r, r[4])) - r[7];
    FEN_POP_RETURN(kR4ToR7);
}
u32 AmountAt(u32* r, u32 pool) { return fen::LdS16(r, fen::Ld32(r, pool)); }
} // namespace

FEN_FUNC(RecBoostHalf10A) {
    return FixedBoost<RecBoostHalf10A_routine.address, Clamp::HalfA>(f, r, kAHalf10, AmountAt(r, 0x020115B8));
}

FEN_FUNC(RecBoostHalf10B) {
    return FixedBoost<RecBoostHalf10B_routine.address, Clamp::HalfA>(f, r, kAHalf10, AmountAt(r, 0x020115F4));
}

FEN_FUNC(RecBoostByte12) {
    return FixedBoost<RecBoostByte12_routine.address, Clamp::ByteA>(f, r, kAByte12, AmountAt(r, 0x02011744));
}

FEN_FUNC(RecBoostByte13) {
    return FixedBoost<RecBoostByte13_routine.address, Clamp::ByteA>(f, r, kAByte13, AmountAt(r, 0x02011780));
}

FEN_FUNC(RecBoostByte14) {
    return FixedBoost<RecBoostByte14_routine.address, Clamp::ByteB>(f, r, kAByte14, AmountAt(r, 0x020117BC));
}

FEN_FUNC(RecBoostByte15) {
    return FixedBoost<RecBoostByte15_routine.address, Clamp::ByteB>(f, r, kAByte15, AmountAt(r, 0x020117F8));
}

FEN_FUNC(RecBoostHalf8By10) {
    return FixedBoost<RecBoostHalf8By10_routine.address, Clamp::HalfB>(f, r, kAHalf8, kFixedBoost);
}

// 1 when the record's base kind is 480 or 185.
FEN_FUNC(RecKindIs480Or185) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = fen::LdS16(r, r[0] + kAKind);
    FEN_CALL(KindBaseForm);
    FEN_CYCLES(4);
    r[0] = r[0] == kBaseKindA || r[0] == kBaseKindB ? 1 : 0;
    FEN_POP_RETURN(0);
}

// Ten more on the halfword +8 for the two base kinds; for others nothing and an amount of 0.
FEN_FUNC(RecBoostHalf8IfKind) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(RecKindIs480Or185);
    FEN_CYCLES(4);
    r[6] = 0; // amount
    r[7] = fen::LdS16(r, r[4] + kAHalf8);
    if (r[0] == 1) {
        FEN_CYCLES(3);
        r[6] = kFixedBoost;
        r[0] = r[4] + kAHalf8, r[1] = r[6];
        FEN_CALL(RecHalfPut_at_02055054);
    }
    FEN_CYCLES(5);
    if (r[5] != 0) fen::St32(r, r[5], r[6]);
    r[0] = fen::LdS16(r, r[4] + kAHalf8) - r[7];
    FEN_POP_RETURN(kR4ToR7);
}

// Raises the extra byte of the first used slot by 1, or 3 by the game's chance,
// up to the slot definition's maximum; reports the slot's id and the amount.
FEN_FUNC(RecSlotLevelUp) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = kLevelChanceRoll;
    FEN_CALL(Rand16Below);
    FEN_CYCLES(5);
    r[7] = S(r[0]) < S(fen::LdS16(r, fen::Ld32(r, kLevelChancePool))) ? kLevelBig : kLevelSmall;
    for (r[8] = 0; r[8] < kSlotCount; r[8]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kASlots + r[8] * gamestate::kSlotSize + gamestate::kSlotFlags) & gamestate::kUsed)
            break;
    }
    if (r[8] == kSlotCount) {
        FEN_CYCLES(5);
        if (r[5] != 0) fen::St16(r, r[5], 0);
        if (r[6] != 0) fen::St32(r, r[6], 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(4);
    r[8] = r[4] + kASlots + r[8] * gamestate::kSlotSize; // the slot
    r[9] = 0;                                            // changed
    r[0] = r[8];
    FEN_CALL(DefSlotHalf0);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = r[8];
        FEN_CALL(DefSlotByte14);
        FEN_CYCLES(9);
        const u32 old = fen::Ld8(r, r[8] + gamestate::kSlotExtra);
        const u32 v = (old + r[7]) & 0xFF;
        fen::St8(r, r[8] + gamestate::kSlotExtra, v);
        if (v >= r[0]) fen::St8(r, r[8] + gamestate::kSlotExtra, r[0]);
        r[9] = fen::Ld8(r, r[8] + gamestate::kSlotExtra) != old ? 1 : 0;
    }
    FEN_CYCLES(5);
    if (r[5] != 0) fen::St16(r, r[5], fen::Ld16(r, r[8] + gamestate::kSlotId));
    if (r[6] != 0) fen::St32(r, r[6], r[7]);
    r[0] = r[9] != 0 ? r[7] : 0;
    FEN_POP_RETURN(kR4ToR9);
}
