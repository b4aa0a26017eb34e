// Effect handlers that let the effect hit and then act on the user behind a
// chance test: a flag byte of the game set, the user's stages raised or
// lowered, an eighth of its maximum points lost, or half the hit's amount
// regained (taken instead when the target turns it back); with the presence
// test and the bypassed condition test these handlers use.
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6;

// What the user-side members do after their hit.
enum class UserFollow : u8 {
    kFlagByte,       // the game's byte set to 1
    kFlagByteBy192,  // the game's byte set to 0 when bit 1 of the user's +0x192 is set, else 1
    kAllStages,      // the stack +0x114, then both stages of both pairs raised by one
    kRaiseStage24,   // RaiseTargetHalfword24(user, user, word, 1), then the mark
    kLowerStage24By2 // AdjustTargetHalfword24(user, user, word, 2; 0, 0)
};
struct UserMember {
    u32 percentPool;     // s16 variable; 0: a percent of 0
    bool chanceOnTarget; // EffectChanceOnTarget(user, user, percent) in place of the user's test
    UserFollow follow;
    u32 wordPool; // the byte's address or the stage's variable
};
constexpr UserMember kHandler82{0x023278E0, false, UserFollow::kAllStages, 0x023278E4};
constexpr UserMember kHandler91{0, false, UserFollow::kFlagByte, 0x023277B4};
constexpr UserMember kHandler96{0, false, UserFollow::kFlagByteBy192, 0x023279A8};
constexpr UserMember kHandler103{0x02327BD8, true, UserFollow::kRaiseStage24, 0x02327BDC};
constexpr UserMember kHandler110{0, false, UserFollow::kLowerStage24By2, 0x02327DCC};
constexpr u32 kFlags192Bit = 1u << 1;
constexpr u32 kStackCountRolled = 0, kStageMessage = 1, kStageStep = 1, kStageLoweredBy = 2;

// What tells EffectHandler116 and EffectHandler140 apart.
struct PointsLoss {
    u32 capPool; // the cap on the maximum: the word itself
    bool presenceAfterHit;
};
constexpr PointsLoss kLoss116{0x02328008, true};
constexpr PointsLoss kLoss140{0x023289F4, false};
constexpr u32 kLossSpared = 7; // the user's condition that keeps its points
constexpr u32 kLossText = 0x23C, kLossKind = 0x14, kLossWords = 6;

constexpr u32 kTurnBackCondition = 58, kBypassFlag = 1;
constexpr u32 kTurnedKind = 13, kTurnedText = 0x239, kDoublingStatBit = 87;

// The user r4's stage of pair +0x24 (or +0x28) whose index is word `k` of
// the game's pair of indices raised by one.
fen::Flow RaiseOwnStage(fen::Frame& f, u32* r, u32 pairPool, u32 k, bool pair24, u32 nth) {
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = r[4];
    r[2] = fen::Ld32(r, fen::Ld32(r, pairPool) + 4 * k);
    r[3] = kStageStep;
    if (pair24)
        FEN_CALL_NTH(RaiseTargetHalfword24, nth);
    else
        FEN_CALL_NTH(RaiseTargetHalfword28, nth);
    return fen::Flow::Next;
}

// push {r4-r6, lr} with two outgoing words; r4 user, r5 target, r6 the
// result: the hit, then the chance and the follow-up on the user.
fen::Flow HitThenUser(fen::Frame& f, u32* r, const UserMember& m) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    fen::OutArg(r, 0, r[3]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[6] = 1;
        r[0] = r[4];
        if (m.chanceOnTarget) {
            r[1] = r[4];
            r[2] = VariableS16(r, m.percentPool);
            FEN_CALL(EffectChanceOnTarget);
        } else {
            r[1] = m.percentPool != 0 ? VariableS16(r, m.percentPool) : 0;
            FEN_CALL(EffectChanceOnUser);
        }
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[4];
            switch (m.follow) {
            case UserFollow::kFlagByte: fen::St8(r, fen::Ld32(r, m.wordPool), 1); break;
            case UserFollow::kFlagByteBy192: {
                FEN_CYCLES(4);
                const u32 flags = fen::Ld16(r, fen::Ld32(r, r[4] + kEntData) + kDataFlags192);
                fen::St8(r, fen::Ld32(r, m.wordPool), (flags & kFlags192Bit) != 0 ? 0 : 1);
                break;
            }
            case UserFollow::kAllStages:
                r[2] = kStackCountRolled;
                r[3] = kStageMessage;
                FEN_CALL(StatusSetterForward);
                FEN_DO(RaiseOwnStage(f, r, m.wordPool, 1, true, 1));
                FEN_DO(RaiseOwnStage(f, r, m.wordPool, 0, true, 2));
                FEN_DO(RaiseOwnStage(f, r, m.wordPool, 1, false, 1));
                FEN_DO(RaiseOwnStage(f, r, m.wordPool, 0, false, 2));
                MarkUser(r, r[4]);
                break;
            case UserFollow::kRaiseStage24:
                r[2] = Variable(r, m.wordPool);
                r[3] = kStageStep;
                FEN_CALL(RaiseTargetHalfword24);
                MarkUser(r, r[4]);
                break;
            case UserFollow::kLowerStage24By2:
                fen::OutArg(r, 0, 0);
                fen::OutArg(r, 1, 0);
                r[2] = Variable(r, m.wordPool);
                r[3] = kStageLoweredBy;
                FEN_CALL(AdjustTargetHalfword24);
                break;
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSaved);
}

// push {r4-r8, lr} with six outgoing words: the hit, then an eighth of the
// user's maximum (within the cap, at least 1) lost behind the user's chance,
// unless condition 7 spares it.
fen::Flow HitThenLoss(fen::Frame& f, u32* r, const PointsLoss& p) {
    FEN_CYCLES(8);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= 4 * kLossWords;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::OutArg(r, 0, r[7]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 4 * kLossWords;
        FEN_POP_RETURN(kHandlerSaved);
    }
    if (p.presenceAfterHit) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_0232800C);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[fen::SP] += 4 * kLossWords;
            FEN_POP_RETURN(kHandlerSaved);
        }
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    r[8] = fen::LdS16(r, r[1] + kDataBonusMax) + fen::LdS16(r, r[1] + kDataBaseMax);
    if (static_cast<s32>(r[8]) > static_cast<s32>(fen::Ld32(r, p.capPool))) r[8] = fen::Ld32(r, p.capPool);
    r[8] = fen::DivPow2(r[8], 3);
    if (r[8] == 0) r[8] = 1;
    r[0] = r[4];
    r[1] = kLossSpared;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL(EffectChanceOnUser);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(14);
            fen::OutArg(r, 0, fen::Ld16(r, r[6] + kEeEffectId));
            fen::OutArg(r, 1, 0);
            fen::OutArg(r, 2, kLossText);
            fen::OutArg(r, 3, kLossKind);
            fen::OutArg(r, 4, 1);
            fen::OutArg(r, 5, 0);
            r[0] = r[4];
            r[1] = r[8];
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(ApplyAmountToSelf);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 4 * kLossWords;
    FEN_POP_RETURN(kHandlerSaved);
}
} // namespace

// Ids 91 and 253: a hit, then the game's flag byte set.
FEN_FUNC(EffectHandler91) { return HitThenUser(f, r, kHandler91); }

// Ids 82, 93 and 437: a hit, then the user's +0x114 stack and all four of
// its stages raised by one.
FEN_FUNC(EffectHandler82) { return HitThenUser(f, r, kHandler82); }

// Id 96: a hit, then the game's flag byte set by the user's +0x192 bit 1.
FEN_FUNC(EffectHandler96) { return HitThenUser(f, r, kHandler96); }

// Id 103: a hit, then an attack stage of the user raised by one.
FEN_FUNC(EffectHandler103) { return HitThenUser(f, r, kHandler103); }

// Id 110: a hit, then an attack stage of the user lowered by two.
FEN_FUNC(EffectHandler110) { return HitThenUser(f, r, kHandler110); }

// Ids 116, 203, 354 and 441: a hit that costs the user an eighth of its
// maximum points, if it is still there.
FEN_FUNC(EffectHandler116) { return HitThenLoss(f, r, kLoss116); }

// Id 135: a hit whose half the user regains (doubled for a party member with
// stat bit 87), or suffers when the target's condition 58 turned it back
// before the hit; 1 on a hit while the user is still there, else 0.
FEN_FUNC(EffectHandler135) {
    FEN_CYCLES(9);
    fen::Push(r, kHandlerSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[2] = kTurnBackCondition;
    r[3] = kBypassFlag;
    FEN_CALL(TargetConditionUnlessBypassed_at_02328634);
    FEN_CYCLES(6);
    r[8] = r[0];
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kHandlerSaved);
    }
    FEN_CYCLES(4);
    r[6] = fen::DivPow2(r[0], 1);
    if (static_cast<s32>(r[6]) < 1) r[6] = 1;
    r[0] = r[4];
    FEN_CALL(EntityExists_at_0232800C);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kHandlerSaved);
    }
    MarkUser(r, r[4]);
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EffectChanceOnUser);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[7] = fen::Ld32(r, r[4] + kEntData);
        if (fen::Ld8(r, r[7] + kDataSide) == 0) {
            FEN_CYCLES(2);
            r[0] = r[7] + kDataStatsBits;
            r[1] = kDoublingStatBit;
            FEN_CALL(WordBitsTest);
            FEN_CYCLES(2);
            if (r[0] != 0) r[6] = fen::Lsl(r[6], 1);
        }
        FEN_CYCLES(2);
        if (r[8] != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[6];
            r[2] = kTurnedKind;
            r[3] = kTurnedText;
            FEN_CALL(BuildEffectRecord);
        } else {
            FEN_CYCLES(6);
            fen::OutArg(r, 0, 1);
            r[0] = r[4];
            r[1] = r[4];
            r[2] = r[6];
            r[3] = 0;
            FEN_CALL(AdjustEntityPoints);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kHandlerSaved);
}

// Id 140: as id 116 with its own cap and without the presence test.
FEN_FUNC(EffectHandler140) { return HitThenLoss(f, r, kLoss140); }
