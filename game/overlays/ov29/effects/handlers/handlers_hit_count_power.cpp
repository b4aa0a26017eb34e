// Effect handlers whose whole work is one hit at a power they choose: by the
// entry's uses left against its maximum, by the target's points against its
// capped maximum (halves or quarters), by the user's level word, by the
// user's other emptied entries, through the typed hit when the user's held
// record names a row, or doubled against a target in status +0xBD 1, 3 or 5.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
constexpr u32 kOutWords = 8;

// Id 457's bands of the uses left in percent of the maximum, and their powers.
constexpr s32 kUsesBandLow = 25, kUsesBandMid = 50, kUsesBandHigh = 75;
constexpr u32 kPowerFewUses = 0x140, kPowerSomeUses = 0x100, kPowerManyUses = 0xC0, kPowerFullUses = 0x80;
constexpr u32 kCapPool469 = 0x0232D734;
constexpr u32 kCapPool474 = 0x0232DF30, kPowerTablePool474 = 0x0232DF34;
constexpr u32 kFirstUseTextPool475 = 0x0232D85C;
constexpr u32 kPowerTablePool497 = 0x0232DD70, kNoneEmptiedTextPool497 = 0x0232DD74;
constexpr u32 kEntryCopy471 = 8; // the local copy of the entry for the typed hit
} // namespace

// The model of the family: the plain hit.
FEN_FUNC(Ov29EffectHandler_0232DD88) {
    Enter(r, kOutWords);
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    return Leave(f, r, kOutWords, r[0] != 0 ? 1 : 0);
}

// Id 457: the fewer uses the entry has left of its maximum, the stronger the
// hit; counts as taken place whatever the hit did.
FEN_FUNC(EffectHandler457) {
    Enter(r, kOutWords);
    FEN_CYCLES(1);
    r[0] = r[6];
    FEN_CALL(DefInstCount);
    FEN_CYCLES(6);
    r[1] = r[0] == 0 ? 1 : r[0];
    r[0] = fen::Ld8(r, r[6] + kEeUses) * 100;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(6);
    const s32 percent = static_cast<s32>(r[0]);
    r[3] = percent <= kUsesBandLow    ? kPowerFewUses
           : percent <= kUsesBandMid  ? kPowerSomeUses
           : percent <= kUsesBandHigh ? kPowerManyUses
                                      : kPowerFullUses;
    HitArgs(r, r[3]);
    FEN_CALL(EffectHandlerCommon);
    return Leave(f, r, kOutWords, 1);
}

// Ids 469 and 488: double power against a target at half its capped maximum
// or below.
FEN_FUNC(EffectHandler469) {
    Enter(r, kOutWords);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    FEN_CYCLES(5);
    r[0] = CappedMaximum(r, r[1], fen::Ld32(r, kCapPool469));
    r[2] = fen::Lsl(fen::LdS16(r, r[1] + kDataPoints), 1);
    HitArgs(r, static_cast<s32>(r[0]) >= static_cast<s32>(r[2]) ? kDoubledPower : kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    return Leave(f, r, kOutWords, r[0] != 0 ? 1 : 0);
}

// Ids 474 and 505: the power the game's table holds for the quarter of its
// capped maximum the target's points fall in.
FEN_FUNC(EffectHandler474) {
    Enter(r, kOutWords);
    FEN_CYCLES(12);
    r[1] = fen::Ld32(r, r[5] + kEntData);
    FEN_CYCLES(5);
    const u32 m = CappedMaximum(r, r[1], fen::Ld32(r, kCapPool474));
    const s32 points = fen::LdS16(r, r[1] + kDataPoints);
    // The sums wrap as the console's do; each quarter rounds toward zero.
    u32 index = 3;
    if (points <= static_cast<s32>(fen::DivPow2(m, 2)))
        index = 0;
    else if (points <= static_cast<s32>(fen::DivPow2(m + m, 2)))
        index = 1;
    else if (points <= static_cast<s32>(fen::DivPow2(m + m + m, 2)))
        index = 2;
    HitArgs(r, fen::Ld32(r, fen::Ld32(r, kPowerTablePool474) + 4 * index));
    FEN_CALL(EffectHandlerCommon);
    return Leave(f, r, kOutWords, r[0] != 0 ? 1 : 0);
}

// Id 475: double power, with its message, while the user's level word +0x110
// is still 0.
FEN_FUNC(EffectHandler475) {
    Enter(r, kOutWords);
    FEN_CYCLES(4);
    r[8] = kPlainPower;
    if (fen::Ld32(r, fen::Ld32(r, r[4] + kEntData) + kDataLevel110) == 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kFirstUseTextPool475);
        FEN_CALL(LogMessageIfSeen2);
        r[8] = kDoubledPower;
    }
    HitArgs(r, r[8]);
    FEN_CALL(EffectHandlerCommon);
    return Leave(f, r, kOutWords, r[0] != 0 ? 1 : 0);
}

// Id 497: the power of the game's table for the number of the user's other
// entries with no uses left; none refuses with a message about the target.
FEN_FUNC(EffectHandler497) {
    Enter(r, kOutWords);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(CountEmptyActionRecords);
    FEN_CYCLES(4);
    r[8] = fen::Sext16(r[0]);
    if (static_cast<s32>(r[8]) > 0 && fen::Ld8(r, r[6] + kEeUses) == 0) r[8] = fen::Sext16(r[8] - 1);
    if (static_cast<s32>(r[8]) < 1) {
        FEN_CYCLES(3);
        r[0] = 1;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, kNoneEmptiedTextPool497);
        FEN_CALL(LogMessageIfSeen2);
        return Leave(f, r, kOutWords, 0);
    }
    HitArgs(r, fen::Ld32(r, fen::Ld32(r, kPowerTablePool497) + fen::Lsl(r[8] - 1, 2)));
    FEN_CALL(EffectHandlerCommon);
    return Leave(f, r, kOutWords, static_cast<s32>(r[0]) > 0 ? 1 : 0);
}

// Id 471: when the user's held record names a row of the game's table, the
// typed hit with the row's type and strength bonus on a copy of the entry;
// otherwise the plain hit.
FEN_FUNC(EffectHandler471) {
    constexpr u32 kLocals = 0x18, kCopy = 0x10; // three outgoing words, then the copy
    Enter(r, kLocals);
    FEN_CYCLES(3);
    if (fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataHeldItem + kGameRecId) != 0) {
        FEN_CYCLES(6);
        for (u32 h = 0; h < kEntryCopy471; h += 2) fen::St16(r, fen::Sp(r, kCopy + h), fen::Ld16(r, r[6] + h));
        r[0] = r[4];
        FEN_CALL(HeldRecordTableEntry);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(9);
            fen::OutArg(r, 0, r[7]);
            fen::OutArg(r, 1, fen::Ld8(r, r[0] + 2));
            fen::OutArg(r, 2, fen::LdS16(r, r[0] + 4));
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Sp(r, kCopy);
            r[3] = kPlainPower;
            FEN_CALL(ResolveOutcomeAndFinishA);
            return Leave(f, r, kLocals, r[0] != 0 ? 1 : 0);
        }
    }
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    return Leave(f, r, kLocals, r[0] != 0 ? 1 : 0);
}

// Double power against a target in status +0xBD 1, 3 or 5, whose status then
// ends whether or not the hit took place; otherwise the plain hit.
FEN_FUNC(Ov29EffectHandler_0232E400) {
    Enter(r, kOutWords);
    FEN_CYCLES(4);
    const u32 status = fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusBD);
    if (status == 1 || status == 3 || status == 5) {
        HitArgs(r, kDoubledPower);
        FEN_CALL_NTH(EffectHandlerCommon, 1);
        FEN_CYCLES(7);
        r[8] = r[0];
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(ClearStatusBD);
        return Leave(f, r, kOutWords, r[8] != 0 ? 1 : 0);
    }
    HitArgs(r, kPlainPower);
    FEN_CALL_NTH(EffectHandlerCommon, 2);
    return Leave(f, r, kOutWords, r[0] != 0 ? 1 : 0);
}
