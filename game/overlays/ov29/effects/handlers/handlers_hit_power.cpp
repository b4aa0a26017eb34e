// Effect handlers that let the effect hit once at a power the state chooses:
// the user's action-tile code (with its own type), the target's +0xD2 or
// +0xBF status, the user's +0xBF status, the quarter of its points the user
// is in; and hits followed by a status clear: +0xD5 values 1 and 3 on the
// target, +0xBF value 4, or the user's +0xD2 state that the effect needs and
// sets in place of the hit when it is missing.
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
// EffectHandler31's tables by action-tile code: the type byte and the power.
constexpr u32 kPowerTablePool31 = 0x02326748, kTypeTablePool31 = 0x0232674C;
constexpr u32 kD2Doubling57 = 7; // 7 and 8
// EffectHandler67's power under a +0xBF status of the user.
constexpr u32 kPowerPool67 = 0x02327288;
// EffectHandler72's message before the +0xD5 clear.
constexpr u32 kTextPool72 = 0x02327364;
constexpr u32 kD5Cleared72A = 1, kD5Cleared72B = 3;
// EffectHandler77's points cap (the word itself) and its four powers.
constexpr u32 kCapPool77 = 0x02327644, kPowerTablePool77 = 0x02327648;
constexpr u32 kBF78 = 4;

// What tells EffectHandler60 and EffectHandler75 apart: the power, the text of
// the +0xD2 state they set (a pool word or an immediate id), the state.
struct StateHit {
    u32 powerPool, textPool, textId, state;
};
constexpr StateHit kStateHit60{0x02326F40, 0x02326F44, 0, 4};
constexpr StateHit kStateHit75{0x02327454, 0, 3280, 5};

// Without the user's +0xD2 state for this effect, the state set on the user
// (1); with it, the hit, the state ended whether it landed or not (1 or 0).
fen::Flow StateThenHit(fen::Frame& f, u32* r, const StateHit& s) {
    FEN_CYCLES(8);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= kHitOutBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[1] = r[6];
    FEN_CALL(EffectTargetCheckB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_DO(SetD2WithTextId(f, r, s.textPool != 0 ? fen::Ld32(r, s.textPool) : s.textId, r[4], s.state));
        FEN_CYCLES(3);
        r[0] = 1;
        r[fen::SP] += kHitOutBytes;
        FEN_POP_RETURN(kHandlerSaved);
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = Variable(r, s.powerPool);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(4);
    r[8] = r[0] != 0 ? 1 : 0;
    r[1] = r[8];
    r[0] = r[4];
    FEN_CALL(ClearStatusD2);
    FEN_CYCLES(3);
    r[0] = r[8];
    r[fen::SP] += kHitOutBytes;
    FEN_POP_RETURN(kHandlerSaved);
}
} // namespace

// Id 31: the target's +0xC4 value 1 ended, then a hit of the type and power
// the tables hold for the user's action-tile code.
FEN_FUNC(EffectHandler31) {
    Enter(r, kHitOutBytes, 8);
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(3);
    r[8] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ClearStatusC4One);
    FEN_CYCLES(9);
    // Indexed as the game does, unbounded: the tables cover every code.
    r[2] = fen::Ld8(r, fen::Ld32(r, kTypeTablePool31) + r[8]);
    fen::OutArg(r, 0, fen::Ld32(r, fen::Ld32(r, kPowerTablePool31) + fen::Lsl(r[8], 2)));
    fen::OutArg(r, 1, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[3] = r[6];
    FEN_CALL(ResolveOutcomeAndFinishC);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += kHitOutBytes;
    FEN_POP_RETURN(kHandlerSaved);
}

// Id 57: a hit, doubled on a target under +0xD2 value 7 or 8.
FEN_FUNC(EffectHandler57) {
    FEN_CYCLES(4);
    const u32 d2 = fen::Ld8(r, fen::Ld32(r, r[1] + kEntData) + kDataStatusD2);
    return HitAtPower(f, r, ((d2 - kD2Doubling57) & 0xFF) <= 1 ? kDoubledPower : kPlainPower);
}

// Id 60: the user's +0xD2 value 4 set, or with it a hit at the game's power.
FEN_FUNC(EffectHandler60) { return StateThenHit(f, r, kStateHit60); }

// Id 67: a hit, at the game's power while the user has a +0xBF status.
FEN_FUNC(EffectHandler67) {
    FEN_CYCLES(4);
    const u32 bf = fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataStatusBF);
    return HitAtPower(f, r, bf == 0 ? kPlainPower : Variable(r, kPowerPool67));
}

// Id 72: a hit that ends the target's +0xD5 value 1 or 3 with a message.
FEN_FUNC(EffectHandler72) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    fen::OutArg(r, 0, r[3]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(3);
    r[6] = r[0] != 0 ? 1 : 0;
    if (r[6] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusD5);
        if (r[0] == kD5Cleared72A || r[0] == kD5Cleared72B) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, kTextPool72);
            FEN_CALL(LogMessageIfSeen2);
            FEN_CYCLES(2);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(ClearStatusD5);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Id 75: the user's +0xD2 value 5 set, or with it a hit at the game's power.
FEN_FUNC(EffectHandler75) { return StateThenHit(f, r, kStateHit75); }

// Ids 77 and 121: a hit at the power of the quarter of its maximum (within
// the cap) the user's points are in.
FEN_FUNC(EffectHandler77) {
    FEN_CYCLES(14);
    const u32 data = fen::Ld32(r, r[0] + kEntData);
    const u32 current = fen::LdS16(r, data + kDataPoints);
    u32 most = fen::LdS16(r, data + kDataBonusMax) + fen::LdS16(r, data + kDataBaseMax);
    const u32 cap = fen::Ld32(r, kCapPool77);
    if (static_cast<s32>(cap) < static_cast<s32>(most)) most = cap;
    u32 quarter = 3;
    if (static_cast<s32>(current) <= static_cast<s32>(fen::DivPow2(most, 2)))
        quarter = 0;
    else if (static_cast<s32>(current) <= static_cast<s32>(fen::DivPow2(fen::Lsl(most, 1), 2)))
        quarter = 1;
    else if (static_cast<s32>(current) <= static_cast<s32>(fen::DivPow2(most + fen::Lsl(most, 1), 2)))
        quarter = 2;
    return HitAtPower(f, r, fen::Ld32(r, fen::Ld32(r, kPowerTablePool77) + fen::Lsl(quarter, 2)));
}

// Id 78: a hit, doubled on a target under +0xBF value 4, which it then ends.
FEN_FUNC(EffectHandler78) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, r[1] + kEntData) + kDataStatusBF) != kBF78) {
        return HitAtPower(f, r, kPlainPower, 2);
    }
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    fen::OutArg(r, 0, r[3]);
    r[3] = kDoubledPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(4);
    r[6] = r[0] != 0 ? 1 : 0;
    r[2] = r[6];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ClearStatusBF);
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
