// A definition instance's value for an entity, the gain added to an entity's
// pending word with up to four percentage bonuses under a cap, and the flag
// test those bonuses ask.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kGainFlagHolderPool = 0x023026B4;
constexpr u32 kGainFlag = 0x0F;
constexpr u32 kCondition28BonusPool = 0x023026B8, kFlag67BonusPool = 0x023026BC, kFlag66BonusPool = 0x023026C0,
              kBit79BonusPool = 0x023026C4, kGainCapPool = 0x023026C8;
constexpr u32 kOwnValueDefId = 324;
constexpr u32 kInstId = 4, kInstAddend = 7;
constexpr u32 kDoublingFlag = 43;
constexpr u32 kConditionBonus = 28, kFlagBonusA = 67, kFlagBonusB = 66, kBitBonus = 79;
constexpr u32 kConditionNoFlags = 111;
constexpr u32 kTopLevel = 100;
} // namespace

// The value of definition instance r1 for entity r0 (signed).
FEN_FUNC(DefInstValueFor) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld8(r, r[5] + kInstAddend);
    if (fen::Ld16(r, r[5] + kInstId) == kOwnValueDefId) {
        FEN_CYCLES(5);
        r[0] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataPairValue)) + r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(DefInstHalf0);
    FEN_CYCLES(4);
    r[6] += r[0];
    r[0] = r[4];
    r[1] = kDoublingFlag;
    FEN_CALL(EntityFlags62Gated_at_022FF898);
    FEN_CYCLES(3);
    if (r[0] != 0) r[6] += r[6];
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// new += amount * p / 100 in 24.8 fixed point, p the percentage behind `pool`.
#define LEVEL_ADD_BONUS(nth, pool)                                         \
    do {                                                                   \
        FEN_CYCLES(6);                                                     \
        r[0] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, (pool)))) << 8; \
        r[1] = 100;                                                        \
        FEN_CALL_NTH(HookDivS32, nth);                                     \
        FEN_CYCLES(3);                                                     \
        r[1] = r[0];                                                       \
        r[0] = r[5] << 8;                                                  \
        FEN_CALL_NTH(Fixed8Mul, nth);                                      \
        FEN_CYCLES(2);                                                     \
        r[8] += fen::Asr(r[0], 8);                                         \
    } while (0)

// Adds amount r2 (signed), raised by the bonuses entity r1 earns and capped,
// to the entity's pending gain and raises the gain flag; r0 is not read.
FEN_FUNC(AccrueGainWithBonuses) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[0] = r[6];
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kDataLevel) == kTopLevel) {
        FEN_CYCLES(3);
        if (static_cast<s32>(r[5]) > 0) fen::St8(r, fen::Ld32(r, fen::Ld32(r, kGainFlagHolderPool)) + kGainFlag, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, r[6] + kDataTotal);
    r[8] = r[7] + r[5];
    r[0] = r[4];
    r[1] = kConditionBonus;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] != 0) LEVEL_ADD_BONUS(1, kCondition28BonusPool);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kFlagBonusA;
    FEN_CALL_NTH(EntityFlags62GatedD, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) LEVEL_ADD_BONUS(2, kFlag67BonusPool);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kFlagBonusB;
    FEN_CALL_NTH(EntityFlags62GatedD, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) LEVEL_ADD_BONUS(3, kFlag66BonusPool);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        FEN_CYCLES(3);
        r[0] = r[6] + kDataStatsBits;
        r[1] = kBitBonus;
        FEN_CALL(WordBitsTest);
        FEN_CYCLES(2);
        if (r[0] != 0) LEVEL_ADD_BONUS(4, kBit79BonusPool);
    }
    FEN_CYCLES(5);
    const u32 cap = fen::Ld32(r, kGainCapPool);
    if (static_cast<s32>(r[8]) >= static_cast<s32>(cap)) r[8] = cap;
    r[0] = r[8] - r[7];
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(7);
    fen::St32(r, r[6] + kDataPendingGain, fen::Ld32(r, r[6] + kDataPendingGain) + r[0]);
    fen::St8(r, fen::Ld32(r, fen::Ld32(r, kGainFlagHolderPool)) + kGainFlag, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
#undef LEVEL_ADD_BONUS

// Flag value r1 of entity r0's held record, unless condition 111 hides it.
FEN_FUNC(EntityFlags62GatedD) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = kConditionNoFlags;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EntityFlags62);
    FEN_POP_RETURN(kR4 | kR5);
}
