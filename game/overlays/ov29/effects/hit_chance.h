// The shape of the effect handlers that let the effect hit through the shared
// hit and then, behind a chance test, run one more routine: the frame (push
// {r4-r8, lr}, two outgoing words; r4 user, r5 target, r6 entry, r7 the
// pass-through value, r8 the result), the step some members take before the
// hit, the power, the chance test and the follow-up. The handler reports the
// hit (1 or 0), never what the follow-up did.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29hits {
using namespace ov29;

constexpr u32 kPlainPower = 0x100, kDoubledPower = 0x200;
constexpr u32 kHitSaved = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kHitOutBytes = 8;

// A pool word that holds the address of a game variable: its current value.
inline u32 WordAt(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 HalfAt(u32* r, u32 pool) { return fen::LdS16(r, fen::Ld32(r, pool)); }

// What runs before the hit.
enum class Before : u8 {
    kNothing,
    kClearC4,      // ClearStatusC4One with the registers as received
    kStatusBdGate, // EntityStatusBDIs of the user; 0 logs the message and ends with 0
};
// The power of the hit.
enum class Power : u8 {
    kPlain,
    kDoubledOnD2, // 0x200 when the target's status +0xD2 is `powerArg`
};
// The routine the passed chance runs.
enum class Follow : u8 {
    kStatusD0C,    // SetStatusD0_C(user, target, 0, 0)
    kStatusD0D,    // SetStatusD0_D(user, target, 0, 0)
    kStatus119,    // SetStatus119(user, target, 1, 0)
    kStatusC4B,    // SetStatusC4_B(user, target, 59, 0)
    kStatusC4C,    // SetStatusC4_C(user, target, 0)
    kStatusBFA,    // SetStatusBF_A(user, target, 0, 0)
    kStatusBFB,    // SetStatusBF_B(user, target, 0, 0; 0)
    kStatusBFC,    // SetStatusBF_C(user, target, 0, 0)
    kScaleWord34,  // ScaleTargetWord34(user, target, word, 0x80; 0)
    kLowerHalf2C,  // LowerTargetHalfword2C(user, target, word, 0)
    kAdjustHalf28, // AdjustTargetHalfword28(user, target, word, 1; 1, 0)
    kUserByte15F,  // the user's data byte +0x15F set to 1
};

struct ChanceMember {
    Before before;
    u32 gateTextPool; // kStatusBdGate: the refusal's message id
    Power power;
    u32 powerArg;
    u32 percentPool; // the percent's s16 variable; 0: a percent of 0, no draw
    bool onUser;     // EffectChanceOnUser(user, 0) in place of the test on the target
    Follow follow;
    u32 wordPool; // the follow-up's word variable
};

// push {lr} with one outgoing word: the hit at `power`, reported as 1 or 0.
// r0..r2 are the handler's own, r3 the pass-through value; `nth` counts the
// routine's calls of the shared hit.
inline void HitAtPower(fen::Frame& f, u32* r, u32 power, u32 nth = 1) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::OutArg(r, 0, r[3]);
    r[3] = power;
    FEN_CALL_NTH(EffectHandlerCommon, nth);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

constexpr u32 kC4BValue = 59;
constexpr u32 kScaleHalf = 0x80;

// The whole handler.
inline void HitThenChance(fen::Frame& f, u32* r, const ChanceMember& m) {
    FEN_CYCLES(8);
    fen::Push(r, kHitSaved | kLr);
    r[fen::SP] -= kHitOutBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0;
    if (m.before == Before::kClearC4) {
        FEN_CALL(ClearStatusC4One);
    } else if (m.before == Before::kStatusBdGate) {
        FEN_CALL(EntityStatusBDIs);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, m.gateTextPool);
            FEN_CALL(LogMessageIfSeen2);
            r[0] = 0;
            r[fen::SP] += kHitOutBytes;
            FEN_POP_RETURN(kHitSaved);
        }
    }
    FEN_CYCLES(6);
    r[3] = kPlainPower;
    if (m.power == Power::kDoubledOnD2 && fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusD2) == m.powerArg)
        r[3] = kDoubledPower;
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[8] = 1;
        r[0] = r[4];
        if (m.onUser) {
            r[1] = 0;
            FEN_CALL(EffectChanceOnUser);
        } else {
            r[1] = r[5];
            r[2] = m.percentPool != 0 ? HalfAt(r, m.percentPool) : 0;
            FEN_CALL(EffectChanceOnTarget);
        }
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            switch (m.follow) {
            case Follow::kStatusD0C:
                r[2] = 0;
                r[3] = 0;
                FEN_CALL(SetStatusD0_C);
                break;
            case Follow::kStatusD0D:
                r[2] = 0;
                r[3] = 0;
                FEN_CALL(SetStatusD0_D);
                break;
            case Follow::kStatus119:
                r[2] = 1;
                r[3] = 0;
                FEN_CALL(SetStatus119);
                break;
            case Follow::kStatusC4B:
                r[2] = kC4BValue;
                r[3] = 0;
                FEN_CALL(SetStatusC4_B);
                break;
            case Follow::kStatusC4C:
                r[2] = 0;
                FEN_CALL(SetStatusC4_C);
                break;
            case Follow::kStatusBFA:
                r[2] = 0;
                r[3] = 0;
                FEN_CALL(SetStatusBF_A);
                break;
            case Follow::kStatusBFB:
                fen::OutArg(r, 0, 0);
                r[2] = 0;
                r[3] = 0;
                FEN_CALL(SetStatusBF_B);
                break;
            case Follow::kStatusBFC:
                r[2] = 0;
                r[3] = 0;
                FEN_CALL(SetStatusBF_C);
                break;
            case Follow::kScaleWord34:
                fen::OutArg(r, 0, 0);
                r[2] = WordAt(r, m.wordPool);
                r[3] = kScaleHalf;
                FEN_CALL(ScaleTargetWord34);
                break;
            case Follow::kLowerHalf2C:
                r[2] = WordAt(r, m.wordPool);
                r[3] = 0;
                FEN_CALL(LowerTargetHalfword2C);
                break;
            case Follow::kAdjustHalf28:
                fen::OutArg(r, 0, 1);
                fen::OutArg(r, 1, 0);
                r[2] = WordAt(r, m.wordPool);
                r[3] = 1;
                FEN_CALL(AdjustTargetHalfword28);
                break;
            case Follow::kUserByte15F: fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kDataByte15F, 1); break;
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    r[fen::SP] += kHitOutBytes;
    FEN_POP_RETURN(kHitSaved);
}

} // namespace ov29hits
