// Effect handlers that let the effect hit and follow a hit that took place
// with one fixed step, no chance of its own: a status or lowered stages on
// the user itself, the end of the target's +0xD5 value 7, the charge turn of
// +0xD2 ended with that clear, and the target's held record taken over
// behind a chain of state tests.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
enum class Follow : u8 {
    kUserStatus119,  // SetStatus119(user, user, 1, 1)
    kUserStages28,   // AdjustTargetHalfword28(user, user, word, 1; 1, 0) for two words
    kClearD5Seven,   // ClearStatusD5Seven(user, target)
    kUserStage24By2, // AdjustTargetHalfword24(user, user, word, 2; 0, 0)
};
struct Member {
    Follow follow;
    u32 wordPool, secondWordPool; // the stage index variables
    bool onlyWithoutFifth;        // the follow-up only while the caller's fifth halfword is 0
};
constexpr Member k430{Follow::kUserStatus119, 0, 0, false};
constexpr Member k440{Follow::kUserStages28, 0x0232D360, 0x0232D364, false};
constexpr Member kE0F8{Follow::kClearD5Seven, 0, 0, false};
constexpr Member kE624{Follow::kUserStage24By2, 0x0232E678, 0, false};
constexpr Member kE67C{Follow::kUserStage24By2, 0x0232E6DC, 0, true};

constexpr u32 kLocals = 8;
constexpr u32 kLoweredBy1 = 1, kLoweredBy2 = 2;

// Id 477's charge turn.
constexpr u32 kPowerPool477 = 0x0232D8F4, kChargeTextPool477 = 0x0232D8F8;
constexpr u32 kChargeValue477 = 13;
// Id 490's gates.
constexpr u32 kGlobalRecordPool490 = 0x0232DACC;
constexpr u32 kGlobalStop490 = 8;
constexpr u32 kGuardCondition490 = 0x2C, kConditionBypass = 0x53;
constexpr u32 kStopD8Value = 6, kStopF3Value = 1;

// AdjustTargetHalfword28(user, user, the word of `pool`, 1; checked 1, 0).
#define LOWER_OWN_28(pool, nth)                      \
    do {                                             \
        FEN_CYCLES(7);                               \
        fen::OutArg(r, 0, 1);                        \
        fen::OutArg(r, 1, 0);                        \
        r[0] = r[4];                                 \
        r[1] = r[4];                                 \
        r[2] = Variable(r, pool);                    \
        r[3] = kLoweredBy1;                          \
        FEN_CALL_NTH(AdjustTargetHalfword28, (nth)); \
    } while (0)

fen::Flow HitThenFixed(fen::Frame& f, u32* r, const Member& m) {
    Enter(r, kLocals);
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kLocals, 0);
    }
    FEN_CYCLES(3);
    if (m.onlyWithoutFifth && fen::InArg<s16>(r, f, 0) != 0) {
        return Leave(f, r, kLocals, 1);
    }
    r[0] = r[4];
    r[1] = r[5];
    switch (m.follow) {
    case Follow::kUserStatus119:
        r[1] = r[4];
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(SetStatus119);
        break;
    case Follow::kUserStages28:
        LOWER_OWN_28(m.wordPool, 1);
        LOWER_OWN_28(m.secondWordPool, 2);
        break;
    case Follow::kClearD5Seven: FEN_CALL(ClearStatusD5Seven); break;
    case Follow::kUserStage24By2:
        FEN_CYCLES(6);
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        r[1] = r[4];
        r[2] = Variable(r, m.wordPool);
        r[3] = kLoweredBy2;
        FEN_CALL(AdjustTargetHalfword24);
        break;
    }
    return Leave(f, r, kLocals, 1);
}
} // namespace

// Id 430: the stacking status +0x119 on the user itself.
FEN_FUNC(EffectHandler430) { return HitThenFixed(f, r, k430); }

// Id 440: two of the user's own stages lowered by 1.
FEN_FUNC(EffectHandler440) { return HitThenFixed(f, r, k440); }

// Id 477: when the user is not charged yet, status +0xD2 value 13 with its
// text and no hit; otherwise the hit at the game's power, the charge ended
// whatever it did, and after a hit that took place the target's +0xD5 value
// 7 ended. Counts as taken place in every case.
FEN_FUNC(EffectHandler477) {
    Enter(r, kLocals);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EffectTargetCheckB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_DO(SetD2WithTextId(f, r, fen::Ld32(r, kChargeTextPool477), r[5], kChargeValue477));
        return Leave(f, r, kLocals, 1);
    }
    HitArgs(r, Variable(r, kPowerPool477));
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    r[8] = r[0];
    r[0] = r[4];
    FEN_CALL(ClearStatusD2);
    FEN_CYCLES(2);
    if (r[8] != 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(ClearStatusD5Seven);
    }
    return Leave(f, r, kLocals, 1);
}

// Id 490: a hit, then the target's held record taken over unless the game's
// record says no, the user is gone, the target's condition 0x2C guards it
// (a kind-1 user with condition 0x53 gets past that) or the user is in
// +0xD8 value 6 or +0xF3 value 1.
FEN_FUNC(EffectHandler490) {
    Enter(r, kLocals);
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kLocals, 0);
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, Variable(r, kGlobalRecordPool490) + kGlobalStop490) != 0) {
        return Leave(f, r, kLocals, 1);
    }
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(EntityExists_at_0232E250);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kLocals, 1);
    }
    FEN_CYCLES(4);
    r[8] = 0; // the user gets past the guard
    if (r[4] != r[5] && fen::Ld32(r, r[4] + kEntKind) == kKindActor) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = kConditionBypass;
        FEN_CALL_NTH(EntityHasCondition, 1);
        FEN_CYCLES(1);
        r[8] = r[0] != 0 ? 1 : 0;
    }
    if (r[8] == 0) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kGuardCondition490;
        FEN_CALL_NTH(EntityHasCondition, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            return Leave(f, r, kLocals, 1);
        }
    }
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[1] + kDataByteD8) == kStopD8Value || fen::Ld8(r, r[1] + kDataStatusF3) == kStopF3Value) {
        return Leave(f, r, kLocals, 1);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(TakeHeldRecord);
    return Leave(f, r, kLocals, 1);
}

// The target's +0xD5 value 7 ended.
FEN_FUNC(Ov29EffectHandler_0232E0F8) { return HitThenFixed(f, r, kE0F8); }

// One of the user's own stages lowered by 2.
FEN_FUNC(Ov29EffectHandler_0232E624) { return HitThenFixed(f, r, kE624); }

// As the one before with its own stage, only while the caller's fifth
// halfword is 0.
FEN_FUNC(Ov29EffectHandler_0232E67C) { return HitThenFixed(f, r, kE67C); }

#undef LOWER_OWN_28
