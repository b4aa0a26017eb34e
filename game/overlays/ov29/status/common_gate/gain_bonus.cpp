// A definition instance's value for an entity, as the gain bonuses ask it,
// and the gain itself: raised by up to four percentage bonuses, capped, and
// added to the entity's pending gain.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kOwnValueDefId = 324;
constexpr u32 kInstId = 4, kInstAddend = 7;
constexpr u32 kDoublingFlag = 43;

constexpr u32 kTopLevel = 100, kPercent = 100;
constexpr u32 kGainRecordPool = 0x023026B4; // the word that holds the record with the gain flag
constexpr u32 kGainFlag = 0x0F;
constexpr u32 kCondBonusPool = 0x023026B8, kHeld67BonusPool = 0x023026BC, kHeld66BonusPool = 0x023026C0,
              kBit79BonusPool = 0x023026C4, kCapPool = 0x023026C8;
constexpr u32 kCondBonus = 28, kHeldBonusA = 67, kHeldBonusB = 66, kBitBonus = 79;

void RaiseGainFlag(u32* r) { fen::St8(r, fen::Ld32(r, fen::Ld32(r, kGainRecordPool)) + kGainFlag, 1); }

// New r7 += FixedMul8(amount r5 << 8, HookDivS32(p << 8, 100)) >> 8, p the
// percentage behind the pool word.
fen::Flow AddBonus(fen::Frame& f, u32* r, u32 pool, u32 nth) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, fen::Ld32(r, pool)) << 8;
    r[1] = kPercent;
    FEN_CALL_NTH(HookDivS32, nth);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[5] << 8;
    FEN_CALL_NTH(Fixed8Mul, nth);
    FEN_CYCLES(1);
    r[7] += static_cast<u32>(static_cast<s32>(r[0]) >> 8);
    return fen::Flow::Next;
}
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

// Adds gain r2 of entity r1, with its bonuses and within the cap, to the
// pending gain (r0 unused); at the top level a gain only raises the flag.
FEN_FUNC(AccrueGainWithBonuses) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[0] = r[6];
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataLevel) == kTopLevel) {
        FEN_CYCLES(3);
        if (static_cast<s32>(r[5]) > 0) RaiseGainFlag(r);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(5);
    r[7] = fen::Ld32(r, r[6] + kDataTotal) + r[5];
    r[0] = r[4];
    r[1] = kCondBonus;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_DO(AddBonus(f, r, kCondBonusPool, 1));
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = kHeldBonusA;
    FEN_CALL_NTH(EntityHoldsId_at_023026CC, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_DO(AddBonus(f, r, kHeld67BonusPool, 2));
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = kHeldBonusB;
    FEN_CALL_NTH(EntityHoldsId_at_023026CC, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_DO(AddBonus(f, r, kHeld66BonusPool, 3));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataSide) == 0) {
        FEN_CYCLES(2);
        r[0] = r[6] + kDataStatsBits;
        r[1] = kBitBonus;
        FEN_CALL(WordBitsTest);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(AddBonus(f, r, kBit79BonusPool, 4));
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kCapPool);
    if (static_cast<s32>(r[7]) >= static_cast<s32>(r[0])) r[7] = r[0];
    r[0] = r[7] - fen::Ld32(r, r[6] + kDataTotal);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(4);
    fen::St32(r, r[6] + kDataPendingGain, fen::Ld32(r, r[6] + kDataPendingGain) + r[0]);
    RaiseGainFlag(r);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
