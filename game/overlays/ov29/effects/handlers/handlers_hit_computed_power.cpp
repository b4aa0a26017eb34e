// Effect handlers that work out the power of their one hit first: from the
// target's kind, a roll scaled by the user's grade, the quarter of its
// maximum the user's points are in, the target's +0xD2 status, or the game's
// power halved by the user's action-tile code (with the user's +0xD2 state
// the effect needs, set in place of the hit when it is missing).
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
constexpr u32 kRollLow108 = 0x80, kRollHigh108 = 0x180, kPowerTop108 = 199;
constexpr u32 kCapPool113 = 0x02327E8C, kPowerTablePool113 = 0x02327E90;
constexpr u32 kModeStatePool118 = 0x023280D0;
constexpr u32 kEventWord118 = 12, kD2Doubling118 = 10;
constexpr u32 kPowerPool151 = 0x02328D3C, kStateTextPool151 = 0x02328D40;
constexpr u32 kD2State151 = 2;
constexpr u32 kTileOpen151 = 1, kTileHalvesA = 2, kTileHalvesB = 4; // 4 and 5
} // namespace

// Ids 92 and 458: a hit at the power of the target's kind.
FEN_FUNC(EffectHandler92) {
    Enter(r, 8, 9);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    r[0] = fen::LdS16(r, r[1] + kDataKindId);
    FEN_CALL(KindDefHalf40);
    HitArgs(r, r[0]);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Id 108: a hit at a roll of 128..383 scaled by the user's grade over 256,
// at most 199.
FEN_FUNC(EffectHandler108) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = kRollLow108;
    r[1] = kRollHigh108;
    FEN_CALL(StreamRandRange);
    FEN_CYCLES(9);
    r[3] = fen::Lsr(fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataLevel) * r[0], 8);
    if (static_cast<s32>(r[3]) > static_cast<s32>(kPowerTop108)) r[3] = kPowerTop108;
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(ResolveOutcomeSmallAndFinish);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Id 113: a hit at the power of the quarter of the cap (lowered to its
// maximum) the user's points are in.
FEN_FUNC(EffectHandler113) {
    FEN_CYCLES(14);
    const u32 data = fen::Ld32(r, r[0] + kEntData);
    const u32 current = fen::LdS16(r, data + kDataPoints);
    const u32 most = fen::LdS16(r, data + kDataBonusMax) + fen::LdS16(r, data + kDataBaseMax);
    u32 cap = fen::Ld32(r, kCapPool113);
    if (static_cast<s32>(most) < static_cast<s32>(cap)) cap = most;
    u32 band = 3;
    if (static_cast<s32>(current) <= static_cast<s32>(fen::DivPow2(cap, 2)))
        band = 0;
    else if (static_cast<s32>(current) <= static_cast<s32>(fen::DivPow2(fen::Lsl(cap, 1), 2)))
        band = 1;
    else if (static_cast<s32>(current) <= static_cast<s32>(fen::DivPow2(cap + fen::Lsl(cap, 1), 2)))
        band = 2;
    return HitAtPower(f, r, fen::Ld32(r, fen::Ld32(r, kPowerTablePool113) + fen::Lsl(band, 2)));
}

// Id 118: the mode's words +0x1A234 and +0x1A238 set, then a hit doubled on
// a target under +0xD2 value 10.
FEN_FUNC(EffectHandler118) {
    FEN_CYCLES(10);
    r[12] = fen::Ld32(r, fen::Ld32(r, kModeStatePool118));
    fen::St32(r, r[12] + kMsWord1A234, kEventWord118);
    fen::St32(r, r[12] + kMsWord1A238, 0);
    const u32 d2 = fen::Ld8(r, fen::Ld32(r, r[1] + kEntData) + kDataStatusD2);
    return HitAtPower(f, r, d2 == kD2Doubling118 ? kDoubledPower : kPlainPower);
}

// Id 151: on the user's open action tile, or with its +0xD2 state for the
// effect in place, a hit at the game's power (halved on tile codes 2, 4 and
// 5) that ends the state; otherwise the state set on the user.
FEN_FUNC(EffectHandler151) {
    FEN_CYCLES(8);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= kHitOutBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(2);
    r[8] = r[0];
    if (r[8] != kTileOpen151) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(EffectTargetCheckB);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_DO(SetD2WithTextId(f, r, fen::Ld32(r, kStateTextPool151), r[4], kD2State151));
            FEN_CYCLES(3);
            r[0] = 1;
            r[fen::SP] += kHitOutBytes;
            FEN_POP_RETURN(kHandlerSaved);
        }
    }
    FEN_CYCLES(8);
    r[3] = Variable(r, kPowerPool151);
    if (r[8] == kTileHalvesA || ((r[8] - kTileHalvesB) & 0xFF) <= 1) r[3] = fen::DivPow2(r[3], 1);
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(4);
    r[8] = r[0] != 0 ? 1 : 0;
    r[0] = r[4];
    FEN_CALL(ClearStatusD2);
    FEN_CYCLES(3);
    r[0] = r[8];
    r[fen::SP] += kHitOutBytes;
    FEN_POP_RETURN(kHandlerSaved);
}
