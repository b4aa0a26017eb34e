// The shape of the effect handlers that let the effect hit through the shared
// hit and then, behind a chance test, run one more routine: the frame (push
// {r4-r8, lr}, two outgoing words; r4 user, r5 target, r6 entry, r7 the
// pass-through value, r8 the result; a word chosen before the hit waits in
// the second outgoing word), the step some members take before the hit, the
// power, the chance test and the follow-up, which may itself be drawn or
// picked by the grid's row. The handler reports the hit (1 or 0), never what
// the follow-up did.
#pragma once

#include "game/overlays/ov29/effects/handler_frame.h"

namespace ov29hits {
using namespace ov29effects;

constexpr u32 kHitOutBytes = 8;

// What runs before the hit.
enum class Before : u8 {
    kNothing,
    kClearC4,      // ClearStatusC4One with the registers as received
    kStatusBdGate, // EntityStatusBDIs of the user; 0 logs the message and ends with 0
    kC4ByEntryId,  // the +0xC4 value 7 word chosen by the effect id; the id of `idPool` first
                   // ends the target's +0xC4 value 1
};
// The power of the hit.
enum class Power : u8 {
    kPlain,
    kDoubledOnD2,     // 0x200 when the target's status +0xD2 is `powerArg`
    kDoubledOnD2Pair, // 0x200 when it is `powerArg` or the value after it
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
    kStatusBFD,    // SetStatusBF_D(user, target, 0, 0)
    kAdjustHalf24, // AdjustTargetHalfword24(user, target, word, 1; 1, 0)
    kStatusC4Id,   // SetStatusC4_B(user, target, the word kC4ByEntryId chose, 0)
    kOneOfThree,   // StreamRandBelow(3) picks SetStatusBF_C, SetStatusBF_B or SetStatusC4_C
    kGridRow,      // byte 0 of the grid's row of the member's table picks one of ten
};

// The grid-row follow-up's pool words: the ModeState pointer's holder, the
// table of 12-byte rows, the rate record of the +0xBD turns, the word variable.
struct GridRowPools {
    u32 modeState = 0, table = 0, rate = 0, word = 0;
};

struct ChanceMember {
    Before before;
    u32 gateTextPool; // kStatusBdGate: the refusal's message id
    Power power;
    u32 powerArg;
    u32 percentPool; // the percent's s16 variable; 0: a percent of 0, no draw
    bool onUser;     // EffectChanceOnUser(user, 0) in place of the test on the target
    Follow follow;
    u32 wordPool;          // the follow-up's word variable
    u32 idPool = 0;        // kC4ByEntryId: the effect id compared, the word itself
    GridRowPools row = {}; // kGridRow
};

// push {lr} with one outgoing word: the hit at `power`, reported as 1 or 0.
// r0..r2 are the handler's own, r3 the pass-through value; `nth` counts the
// routine's calls of the shared hit.
inline fen::Flow HitAtPower(fen::Frame& f, u32* r, u32 power, u32 nth = 1) {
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
// The +0xC4 words of kC4ByEntryId: for the pool's id, ids 69 and 125, any other.
constexpr u32 kC4ForPoolId = 316, kC4For69 = 117, kC4For125 = 126, kC4ForOther = 241;
constexpr u32 kId69 = 69, kId125 = 125;
constexpr u32 kC4WordSlot = 4; // the chosen word's stack slot above the outgoing word
constexpr u32 kRowBytes = 12;
constexpr u32 kRowKinds = 9; // kinds 0..8 have their own routine, the rest take +0xBF value 4
constexpr u32 kChoices = 3;
constexpr u32 kRateAdjusted = 1;

// The whole handler.
inline fen::Flow HitThenChance(fen::Frame& f, u32* r, const ChanceMember& m) {
    FEN_CYCLES(8);
    fen::Push(r, kHandlerSaved | kLr);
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
            FEN_POP_RETURN(kHandlerSaved);
        }
    } else if (m.before == Before::kC4ByEntryId) {
        FEN_CYCLES(4);
        r[12] = fen::Ld16(r, r[6] + kEeEffectId);
        r[2] = fen::Ld32(r, m.idPool);
        if (r[12] == r[2]) {
            FEN_CALL(ClearStatusC4One);
            fen::St32(r, r[fen::SP] + kC4WordSlot, kC4ForPoolId);
        } else {
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP] + kC4WordSlot,
                      r[12] == kId69    ? kC4For69
                      : r[12] == kId125 ? kC4For125
                                        : kC4ForOther);
        }
    }
    FEN_CYCLES(6);
    r[3] = kPlainPower;
    if (m.power == Power::kDoubledOnD2 && fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusD2) == m.powerArg)
        r[3] = kDoubledPower;
    if (m.power == Power::kDoubledOnD2Pair &&
        ((fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusD2) - m.powerArg) & 0xFF) <= 1)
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
            r[2] = m.percentPool != 0 ? VariableS16(r, m.percentPool) : 0;
            FEN_CALL(EffectChanceOnTarget);
        }
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            Follow follow = m.follow;
            u32 wordPool = m.wordPool;
            if (follow == Follow::kOneOfThree) {
                r[0] = kChoices;
                FEN_CALL(StreamRandBelow);
                FEN_CYCLES(3);
                const u32 k = r[0];
                r[0] = r[4];
                r[1] = r[5];
                if (k == 2) {
                    r[2] = 0; // r3 stays as the draw left it
                    FEN_CALL(SetStatusC4_C);
                } else {
                    follow = k == 1 ? Follow::kStatusBFB : Follow::kStatusBFC;
                }
            } else if (follow == Follow::kGridRow) {
                FEN_CYCLES(6);
                wordPool = m.row.word;
                const u32 ms = fen::Ld32(r, fen::Ld32(r, m.row.modeState));
                const u32 row = fen::LdS16(r, ms + kMsLayoutId);
                const u32 k = fen::Ld8(r, fen::Ld32(r, m.row.table) + row * kRowBytes); // the game's row, unbounded
                switch (k < kRowKinds ? k : kRowKinds) {
                case 0: follow = Follow::kStatusBFA; break;
                case 1:
                    FEN_CYCLES(4);
                    r[0] = r[5];
                    r[1] = fen::Ld32(r, m.row.rate);
                    r[2] = kRateAdjusted;
                    FEN_CALL(StreamRandChance);
                    FEN_CYCLES(4);
                    r[2] = r[0];
                    r[0] = r[4];
                    r[1] = r[5];
                    r[3] = 0;
                    FEN_CALL(SetStatusBD_Turns);
                    break;
                case 2: follow = Follow::kStatus119; break;
                case 3: follow = Follow::kAdjustHalf24; break;
                case 4: follow = Follow::kAdjustHalf28; break;
                case 5: follow = Follow::kLowerHalf2C; break;
                case 6: follow = Follow::kStatusD0D; break;
                case 7: follow = Follow::kStatusD0C; break;
                case 8:
                    FEN_CYCLES(1);
                    r[2] = 0;
                    FEN_CALL(SetStatusC4_C);
                    break;
                default: follow = Follow::kStatusBFC; break;
                }
            }
            switch (follow) {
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
                r[2] = Variable(r, m.wordPool);
                r[3] = kScaleHalf;
                FEN_CALL(ScaleTargetWord34);
                break;
            case Follow::kLowerHalf2C:
                r[2] = Variable(r, wordPool);
                r[3] = 0;
                FEN_CALL(LowerTargetHalfword2C);
                break;
            case Follow::kAdjustHalf28:
                fen::OutArg(r, 0, 1);
                fen::OutArg(r, 1, 0);
                r[2] = Variable(r, wordPool);
                r[3] = 1;
                FEN_CALL(AdjustTargetHalfword28);
                break;
            case Follow::kUserByte15F: fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kDataStageRequest, 1); break;
            case Follow::kStatusBFD:
                r[2] = 0;
                r[3] = 0;
                FEN_CALL(SetStatusBF_D);
                break;
            case Follow::kAdjustHalf24:
                fen::OutArg(r, 0, 1);
                fen::OutArg(r, 1, 0);
                r[2] = Variable(r, wordPool);
                r[3] = 1;
                FEN_CALL(AdjustTargetHalfword24);
                break;
            case Follow::kStatusC4Id:
                r[2] = fen::Ld32(r, r[fen::SP] + kC4WordSlot);
                r[3] = 0;
                FEN_CALL(SetStatusC4_B);
                break;
            case Follow::kOneOfThree:
            case Follow::kGridRow: break; // ran above
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    r[fen::SP] += kHitOutBytes;
    FEN_POP_RETURN(kHandlerSaved);
}

} // namespace ov29hits
