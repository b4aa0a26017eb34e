// Effect handlers that let the effect hit and then, only when it took place,
// set statuses each behind its own chance test on the target (the +0xBF,
// +0xD0 and +0xC4 setters, or a stage raise of the user itself), or take a
// fraction of the user's capped maximum from its points; two first end the
// target's status +0xC4 value 1. With the presence test these handlers share.
#include "game/overlays/ov29/effects/handler_frame.h"

using namespace ov29effects;

namespace {
// The routine a passed chance runs.
enum class Follow : u8 {
    kNone,
    kStatusBFC,     // SetStatusBF_C(user, target, 0, 0)
    kStatusD0C,     // SetStatusD0_C(user, target, 0, 0)
    kStatusC4C,     // SetStatusC4_C(user, target, 0)
    kStatusBFB,     // SetStatusBF_B(user, target, 0, 0; 0)
    kUserStageRise, // RaiseTargetHalfword24(user, user, the stage word, 1)
};
struct Roll {
    u32 percentPool; // the percent's s16 variable
    Follow follow;
    u32 wordPool; // the stage's word variable
};
struct Member {
    bool clearC4First;      // ClearStatusC4One with the registers as received
    bool firstNeedsUser;    // the first roll only when the user is present
    Roll first, second;     // the second roll is made whatever the first gave
    u32 lossShift, capPool; // the loss of 1/2^shift of the capped maximum (0: none)
};
constexpr Member k452{false, false, {0x0232D4A4, Follow::kStatusBFC, 0}, {0x0232D4A8, Follow::kStatusD0C, 0}, 0, 0};
constexpr Member k461{false, false, {0x0232D6A8, Follow::kStatusC4C, 0}, {0x0232D6AC, Follow::kStatusD0C, 0}, 0, 0};
constexpr Member kE2B8{true, false, {0x0232E360, Follow::kStatusBFB, 0}, {0x0232E364, Follow::kStatusD0C, 0}, 0, 0};
constexpr Member k489{false, false, {0x0232D9DC, Follow::kUserStageRise, 0x0232D9E0}, {0, Follow::kNone, 0}, 0, 0};
constexpr Member kE130{true, true, {0x0232E248, Follow::kStatusBFB, 0}, {0, Follow::kNone, 0}, 3, 0x0232E24C};
constexpr Member kE4A0{false, false, {0, Follow::kNone, 0}, {0, Follow::kNone, 0}, 2, 0x0232E55C};

constexpr u32 kLossSpared = 7; // the user's condition that keeps its points
constexpr u32 kLossText = 0x23C, kLossKind = 20, kLossFlag = 1;
constexpr u32 kStageStep = 1;
constexpr u32 kLocals = 0x18; // six outgoing words

fen::Flow RunFollow(fen::Frame& f, u32* r, const Roll& roll, u32 nthSetStatusBF_C, u32 nthSetStatusD0_C,
                    u32 nthSetStatusC4_C, u32 nthSetStatusBF_B, u32 nthRaiseTargetHalfword24) {
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 0;
    r[3] = 0;
    switch (roll.follow) {
    case Follow::kNone: break;
    case Follow::kStatusBFC: FEN_CALL_NTH(SetStatusBF_C, nthSetStatusBF_C); break;
    case Follow::kStatusD0C: FEN_CALL_NTH(SetStatusD0_C, nthSetStatusD0_C); break;
    case Follow::kStatusC4C: FEN_CALL_NTH(SetStatusC4_C, nthSetStatusC4_C); break;
    case Follow::kStatusBFB:
        fen::OutArg(r, 0, 0);
        FEN_CALL_NTH(SetStatusBF_B, nthSetStatusBF_B);
        break;
    case Follow::kUserStageRise:
        r[1] = r[4];
        r[2] = Variable(r, roll.wordPool);
        r[3] = kStageStep;
        FEN_CALL_NTH(RaiseTargetHalfword24, nthRaiseTargetHalfword24);
        break;
    }
    return fen::Flow::Next;
}

fen::Flow HitThenStatuses(fen::Frame& f, u32* r, const Member& m, u32 nthSetStatusBF_C, u32 nthSetStatusD0_C,
                          u32 nthSetStatusC4_C, u32 nthSetStatusBF_B, u32 nthRaiseTargetHalfword24) {
    Enter(r, kLocals);
    if (m.clearC4First) FEN_CALL(ClearStatusC4One);
    HitArgs(r, kPlainPower);
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        return Leave(f, r, kLocals, 0);
    }
    if (m.first.follow != Follow::kNone) {
        FEN_CYCLES(1);
        r[0] = r[4];
        if (m.firstNeedsUser) FEN_CALL_NTH(EntityExists_at_0232E250, 1);
        FEN_CYCLES(2);
        if (!m.firstNeedsUser || r[0] != 0) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = VariableS16(r, m.first.percentPool);
            FEN_CALL_NTH(EffectChanceOnTarget, 1);
            FEN_CYCLES(2);
            if (r[0] != 0)
                FEN_DO(RunFollow(f, r, m.first, nthSetStatusBF_C, nthSetStatusD0_C, nthSetStatusC4_C,
                                 nthSetStatusBF_B, nthRaiseTargetHalfword24));
        }
    }
    if (m.second.follow != Follow::kNone) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = VariableS16(r, m.second.percentPool);
        FEN_CALL_NTH(EffectChanceOnTarget, 2);
        FEN_CYCLES(2);
        if (r[0] != 0)
            FEN_DO(RunFollow(f, r, m.second, nthSetStatusBF_C + 1, nthSetStatusD0_C + 1, nthSetStatusC4_C + 1,
                             nthSetStatusBF_B + 1, nthRaiseTargetHalfword24 + 1));
    }
    if (m.lossShift != 0) {
        FEN_CYCLES(1);
        r[0] = r[4];
        if (m.firstNeedsUser)
            FEN_CALL_NTH(EntityExists_at_0232E250, 2);
        else
            FEN_CALL_NTH(EntityExists_at_0232E250, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(2);
            r[0] = r[4];
            r[1] = kLossSpared;
            FEN_CALL(EntityHasCondition);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                // ApplyAmountToSelf(user, amount, 0, 0; effect id, 0, 572, 20, 1, 0).
                FEN_CYCLES(14);
                FEN_CYCLES(5);
                r[1] = fen::DivPow2(CappedMaximum(r, fen::Ld32(r, r[4] + kEntData), fen::Ld32(r, m.capPool)),
                                    m.lossShift);
                if (r[1] == 0) r[1] = 1;
                fen::OutArg(r, 0, fen::Ld16(r, r[6] + kEeEffectId));
                fen::OutArg(r, 1, 0);
                fen::OutArg(r, 2, kLossText);
                fen::OutArg(r, 3, kLossKind);
                fen::OutArg(r, 4, kLossFlag);
                fen::OutArg(r, 5, 0);
                r[0] = r[4];
                r[2] = 0;
                r[3] = 0;
                FEN_CALL(ApplyAmountToSelf);
            }
        }
    }
    return Leave(f, r, kLocals, 1);
}
} // namespace

// Id 452: statuses +0xBF value 4 and +0xD0 value 1, each behind its chance.
FEN_FUNC(EffectHandler452) { return HitThenStatuses(f, r, k452, 1, 1, 1, 1, 1); }

// Id 461: statuses +0xC4 and +0xD0 value 1, each behind its chance.
FEN_FUNC(EffectHandler461) { return HitThenStatuses(f, r, k461, 1, 1, 1, 1, 1); }

// +0xC4 value 1 ended first; statuses +0xBF value 1 and +0xD0 value 1.
FEN_FUNC(Ov29EffectHandler_0232E2B8) { return HitThenStatuses(f, r, kE2B8, 1, 1, 1, 1, 1); }

// Id 489: behind a chance on the target, one of the user's own stages raised.
FEN_FUNC(EffectHandler489) { return HitThenStatuses(f, r, k489, 1, 1, 1, 1, 1); }

// +0xC4 value 1 ended first; status +0xBF value 1 behind its chance, then an
// eighth of the user's capped maximum off its points.
FEN_FUNC(Ov29EffectHandler_0232E130) { return HitThenStatuses(f, r, kE130, 1, 1, 1, 1, 1); }

// A quarter of the user's capped maximum off its points.
FEN_FUNC(Ov29EffectHandler_0232E4A0) { return HitThenStatuses(f, r, kE4A0, 1, 1, 1, 1, 1); }
