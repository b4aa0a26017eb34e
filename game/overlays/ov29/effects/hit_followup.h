// The effect handlers that let the effect hit through the shared hit and,
// only when it took place, try one more change behind a chance test: the
// frame (push {r4-r8, lr}, two outgoing words; r4 user, r5 target, r6 entry,
// r7 the pass-through value, r8 a value the member works out before the
// hit), the step some members take before the hit, the power, the chance
// test and the follow-up. The result is the hit alone (1 or 0), never what
// the chance test or the follow-up did.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29followups {
using namespace ov29;

constexpr u32 kPlainPower = 0x100, kDoubledPower = 0x200;
constexpr u32 kFollowSaved = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kFollowOutBytes = 8;

// A pool word that holds the address of a game variable: its current value.
inline u32 WordAt(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 HalfAt(u32* r, u32 pool) { return fen::LdS16(r, fen::Ld32(r, pool)); }

// What runs before the hit.
enum class Before : u8 {
    kNothing,
    kClearC4,   // ClearStatusC4One with the registers as received
    kC4ByIdTen, // the +0xC4 value chosen by the effect id (ids 69, 125, 143, 291)
};
// The power of the hit.
enum class Power : u8 {
    kPlain,
    kDoubledOnD2Pair, // 0x200 when the target's +0xD2 is `powerArg` or the value after it
};
// The routine the passed chance runs, with the arguments the member fixes.
enum class Follow : u8 {
    kStatusD0C,     // SetStatusD0_C(user, target, 0, 0)
    kStatusD0D,     // SetStatusD0_D(user, target, 0, 0)
    kStatusBFA,     // SetStatusBF_A(user, target, 0, 0)
    kStatusBFB,     // SetStatusBF_B(user, target, 0, 0; 0)
    kStatusBFC,     // SetStatusBF_C(user, target, 0, 0)
    kStatusBFD,     // SetStatusBF_D(user, target, 0, 0)
    kStatusC4Value, // SetStatusC4_B(user, target, r8, 0)
    kLowerHalf2C,   // LowerTargetHalfword2C(user, target, word, 0)
    kAdjustHalf24,  // AdjustTargetHalfword24(user, target, word, 1; 1, 0)
    kAdjustHalf28,  // AdjustTargetHalfword28(user, target, word, 1; 1, 0)
    kOneOfThree,    // StreamRandBelow(3) picks SetStatusBF_C, SetStatusBF_B or SetStatusC4_C
    kGridRow,       // byte 0 of the grid's row of the member's table picks one of ten
};

// The grid-row follow-up's pool words: the ModeState pointer's holder, the
// table of 12-byte rows, the rate record of the turns, the value word.
struct GridRowPools {
    u32 modeState, table, rate, word;
};

struct FollowMember {
    Before before;
    u32 beforePool; // kC4ByIdTen: the id compared as the word itself
    Power power;
    u32 powerArg;
    u32 percentPool; // the percent's s16 variable; 0: a percent of 0, no draw
    Follow follow;
    u32 wordPool; // the follow-up's word variable
    GridRowPools row;
};

// The +0xC4 values of the id-chosen member: the pool's id, 69, 125, any other.
constexpr u32 kC4ForPoolId = 316, kC4For69 = 117, kC4For125 = 126, kC4ForOther = 241;
constexpr u32 kId69 = 69, kId125 = 125;
constexpr u32 kRowBytes = 12;
constexpr u32 kRowKinds = 9; // kinds 0..8 have their own routine, the rest take +0xBF value 4
constexpr u32 kChoices = 3;
constexpr u32 kRateAdjusted = 1;

// The whole handler.
inline void HitThenFollow(fen::Frame& f, u32* r, const FollowMember& m) {
    FEN_CYCLES(8);
    fen::Push(r, kFollowSaved | kLr);
    r[fen::SP] -= kFollowOutBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (m.before == Before::kClearC4) {
        FEN_CALL(ClearStatusC4One);
    } else if (m.before == Before::kC4ByIdTen) {
        FEN_CYCLES(4);
        r[12] = fen::Ld16(r, r[6] + kEeEffectId);
        r[2] = fen::Ld32(r, m.beforePool);
        if (r[12] == r[2]) {
            FEN_CALL(ClearStatusC4One);
            r[8] = kC4ForPoolId;
        } else {
            FEN_CYCLES(3);
            r[8] = r[12] == kId69 ? kC4For69 : r[12] == kId125 ? kC4For125 : kC4ForOther;
        }
    }
    FEN_CYCLES(6);
    r[3] = kPlainPower;
    if (m.power == Power::kDoubledOnD2Pair &&
        ((fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusD2) - m.powerArg) & 0xFF) <= 1)
        r[3] = kDoubledPower;
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kFollowOutBytes;
        FEN_POP_RETURN(kFollowSaved);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = m.percentPool != 0 ? HalfAt(r, m.percentPool) : 0;
    FEN_CALL(EffectChanceOnTarget);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        Follow follow = m.follow;
        if (follow == Follow::kOneOfThree) {
            r[0] = kChoices;
            FEN_CALL(StreamRandBelow);
            FEN_CYCLES(3);
            const u32 k = r[0];
            r[0] = r[4];
            r[1] = r[5];
            if (k == 1) {
                follow = Follow::kStatusBFB;
            } else if (k == 2) {
                r[2] = 0; // r3 stays as the draw left it
                FEN_CALL(SetStatusC4_C);
                follow = Follow::kOneOfThree;
            } else {
                follow = Follow::kStatusBFC;
            }
        } else if (follow == Follow::kGridRow) {
            FEN_CYCLES(6);
            const u32 ms = fen::Ld32(r, fen::Ld32(r, m.row.modeState));
            const u32 row = fen::LdS16(r, ms + kMsLayoutId);
            const u32 k = fen::Ld8(r, fen::Ld32(r, m.row.table) + row * kRowBytes); // the game's row, unbounded
            r[0] = r[4];
            r[1] = r[5];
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
            case 2:
                FEN_CYCLES(2);
                r[2] = 1;
                r[3] = 0;
                FEN_CALL(SetStatus119);
                break;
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
        const u32 wordPool = m.follow == Follow::kGridRow ? m.row.word : m.wordPool;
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
        case Follow::kStatusBFD:
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(SetStatusBF_D);
            break;
        case Follow::kStatusC4Value:
            r[2] = r[8];
            r[3] = 0;
            FEN_CALL(SetStatusC4_B);
            break;
        case Follow::kLowerHalf2C:
            r[2] = WordAt(r, wordPool);
            r[3] = 0;
            FEN_CALL(LowerTargetHalfword2C);
            break;
        case Follow::kAdjustHalf24:
            fen::OutArg(r, 0, 1);
            fen::OutArg(r, 1, 0);
            r[2] = WordAt(r, wordPool);
            r[3] = 1;
            FEN_CALL(AdjustTargetHalfword24);
            break;
        case Follow::kAdjustHalf28:
            fen::OutArg(r, 0, 1);
            fen::OutArg(r, 1, 0);
            r[2] = WordAt(r, wordPool);
            r[3] = 1;
            FEN_CALL(AdjustTargetHalfword28);
            break;
        case Follow::kOneOfThree:
        case Follow::kGridRow: break; // ran above
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += kFollowOutBytes;
    FEN_POP_RETURN(kFollowSaved);
}

} // namespace ov29followups
