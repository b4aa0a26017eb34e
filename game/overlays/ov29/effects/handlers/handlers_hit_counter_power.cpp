// Effect handlers that work out the power of their hit: the user's stored
// counter (used up by the hit), a doubled power, a table word by how far
// the user's points have fallen, a table value by a game variable (doubled
// on a target under +0xD2 value 10), or a random band that may instead
// restore a quarter of the target's maximum points.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kEmptyMessagePool245 = 0x0232A684;
constexpr u32 kCapPool278 = 0x0232B42C, kPowerTablePool278 = 0x0232B430;
constexpr u32 kIndexPool296 = 0x0232B7B0, kModeStatePool296 = 0x0232B7B4, kDisplayTablePool296 = 0x0232B7B8,
              kPowerTablePool296 = 0x0232B7BC;
constexpr u32 kD2Doubling296 = 10;
constexpr u32 kCapPool277 = 0x0232B364;
constexpr u32 kBandDraw = 100, kBandHigh = 10, kBandRestore = 30, kBandMiddle = 60;
constexpr u32 kPowerHigh = 75, kPowerMiddle = 50, kPowerLow = 25;
constexpr u32 kQuarters = 4;

// push {r3, lr}, the pass-through value r3 as the stacked argument:
// ResolveOutcomeSmallAndFinish at `power`, reported as 1 or 0.
fen::Flow OutcomeAtPower(fen::Frame& f, u32* r, u32 power) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    r[3] = power;
    FEN_CALL(ResolveOutcomeSmallAndFinish);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// push {r4-r7, lr} with the registers as received kept: the target's +0xC4
// value 1 ended, then the hit at the power `pick` works out from the user
// (r4), reported as 1 or 0.
template <class Pick>
fen::Flow ClearThenHit(fen::Frame& f, u32* r, Pick pick) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(ClearStatusC4One);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[7]);
    r[3] = pick(r);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
} // namespace

// Id 245: a hit at the user's stored counter times 0x100, which the hit
// uses up; with no counter only a message. 1 either way.
FEN_FUNC(EffectHandler245) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[12] = fen::Ld8(r, r[5] + kDataFlag11E);
    if (r[12] == 0) {
        FEN_CYCLES(3);
        r[2] = fen::Ld32(r, kEmptyMessagePool245);
        FEN_CALL(LogMessageIfSeen2);
    } else {
        FEN_CYCLES(4);
        fen::OutArg(r, 0, r[3]);
        r[3] = fen::Lsl(r[12], 8);
        FEN_CALL(EffectHandlerCommon);
        FEN_CYCLES(2);
        fen::St8(r, r[5] + kDataFlag11E, 0);
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5);
}

// Id 272: the target's +0xC4 value 1 ended, then a hit at double power.
FEN_FUNC(EffectHandler272) {
    return ClearThenHit(f, r, [](u32*) { return kDoubledPower; });
}

// Id 277: one draw of 100 picks a band: an outcome at power 75, a
// restoration of a quarter of the target's capped maximum, power 50 or 25.
FEN_FUNC(EffectHandler277) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = kBandDraw;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4);
    const s32 roll = static_cast<s32>(r[0]);
    if (roll >= static_cast<s32>(kBandHigh) && roll < static_cast<s32>(kBandRestore)) {
        FEN_CYCLES(12);
        const u32 maximum = CappedMaximum(r, fen::Ld32(r, r[5] + kEntData), fen::Ld32(r, kCapPool277));
        fen::OutArg(r, 0, 1);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::DivS32(maximum, kQuarters);
        r[3] = 0;
        FEN_CALL(AdjustEntityPoints);
        r[0] = 1;
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(6);
    r[3] = roll < static_cast<s32>(kBandHigh)     ? kPowerHigh
           : roll < static_cast<s32>(kBandMiddle) ? kPowerMiddle
                                                  : kPowerLow;
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(ResolveOutcomeSmallAndFinish);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Id 278: the target's +0xC4 value 1 ended, then a hit at the table's power
// for the quarter of its capped maximum the user's points fall in.
FEN_FUNC(EffectHandler278) {
    return ClearThenHit(f, r, [](u32* r) {
        const u32 data = fen::Ld32(r, r[4] + kEntData);
        const u32 m = CappedMaximum(r, data, fen::Ld32(r, kCapPool278));
        const s32 points = fen::LdS16(r, data + kDataPoints);
        u32 i = 3;
        for (u32 quarter = 1; quarter <= 3; quarter++) {
            if (points <= static_cast<s32>(fen::DivS32(m * quarter, kQuarters))) {
                i = quarter - 1;
                break;
            }
        }
        return fen::Ld32(r, fen::Ld32(r, kPowerTablePool278) + 4 * i);
    });
}

// Id 296: the game variable picks the display word shown for the outcome
// and its power, doubled on a target under +0xD2 value 10.
FEN_FUNC(EffectHandler296) {
    FEN_CYCLES(14);
    const u32 i = fen::Ld32(r, fen::Ld32(r, kIndexPool296));
    const u32 ms = fen::Ld32(r, fen::Ld32(r, kModeStatePool296));
    fen::St32(r, ms + kMsWord1A234, fen::Ld32(r, fen::Ld32(r, kDisplayTablePool296) + fen::Lsl(i, 2)));
    fen::St32(r, ms + kMsWord1A238, 0);
    u32 power = fen::LdS16(r, fen::Ld32(r, kPowerTablePool296) + fen::Lsl(i, 1)); // the game's index, unbounded
    if (fen::Ld8(r, fen::Ld32(r, r[1] + kEntData) + kDataStatusD2) == kD2Doubling296) power = fen::Lsl(power, 1);
    return OutcomeAtPower(f, r, power);
}
