// Effect handlers that let the effect hit and then try a second effect:
// behind a chance test on the target a status or stage change of it (one
// chosen by the effect id, one by the grid's row of a table), or, on the
// user, a stage raised by the value the dispatcher hands over and the user's
// mark, or two stages lowered without a chance test.
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
constexpr ChanceMember Member(u32 percentPool, Follow follow, u32 wordPool = 0, Before before = Before::kNothing) {
    return {before, 0, Power::kPlain, 0, percentPool, false, follow, wordPool};
}
constexpr ChanceMember kHandler246 = Member(0, Follow::kStatusD0D);
constexpr ChanceMember kHandler264 = Member(0x0232AF58, Follow::kStatusD0D);
constexpr ChanceMember kHandler275 = Member(0x0232B1DC, Follow::kAdjustHalf28, 0x0232B1E0);
constexpr ChanceMember kHandler283 = Member(0x0232B4FC, Follow::kStatusBFA);
constexpr ChanceMember kHandler309 = Member(0x0232B898, Follow::kAdjustHalf24, 0x0232B89C);
constexpr ChanceMember kHandler276 = Member(0x0232B268, Follow::kStatusBFB, 0, Before::kClearC4);
constexpr ChanceMember kHandler69{Before::kC4ByEntryId, 0, Power::kPlain, 0, 0x0232B6A0, false,
                                  Follow::kStatusC4Id,  0, 0x0232B69C};
constexpr ChanceMember kHandler263{Before::kNothing,
                                   0,
                                   Power::kPlain,
                                   0,
                                   0x0232AEDC,
                                   false,
                                   Follow::kGridRow,
                                   0,
                                   0,
                                   {0x0232AEE0, 0x0232AEE4, 0x0232AEE8, 0x0232AEEC}};

// The members that change the user after the hit, the dispatcher's value
// (r3) being the stage index: the entity the chance is tested on, the stage
// pair raised, the percent's s16 variable.
enum class Stage : u8 { kFirstPair, kSecondPair };
struct UserRaise {
    bool chanceOnUser;
    Stage stage;
    u32 percentPool;
};
constexpr UserRaise kRaise244{false, Stage::kSecondPair, 0x0232A63C};
constexpr UserRaise kRaise325{true, Stage::kFirstPair, 0x0232B9CC};
constexpr u32 kRaiseByOne = 1;
constexpr u32 kLowerPool243 = 0x0232A5A8;

// push {r0-r3}, push {r4, lr}, one outgoing word: the hit with the caller's
// stacked pass-through value; the received r3 is read back from its spill.
fen::Flow HitThenRaiseUser(fen::Frame& f, u32* r, const UserRaise& m) {
    FEN_CYCLES(8);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        fen::Pop(r, kR4 | kLr);
        r[fen::SP] += 16;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = m.chanceOnUser ? r[4] : fen::Ld32(r, r[fen::SP] + 8 + 8 + 4); // the spilled target
    r[2] = fen::LdS16(r, fen::Ld32(r, m.percentPool));
    FEN_CALL(EffectChanceOnTarget);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[4];
        r[2] = fen::Ld32(r, r[fen::SP] + 8 + 8 + 12); // the spilled r3
        r[3] = kRaiseByOne;
        if (m.stage == Stage::kSecondPair)
            FEN_CALL(RaiseTargetHalfword28);
        else
            FEN_CALL(RaiseTargetHalfword24);
        FEN_CYCLES(4);
        const u32 mark = fen::Ld32(r, r[4] + kEntData) + kDataUseMark;
        if (fen::Ld8(r, mark) == 0) fen::St8(r, mark, 1);
    }
    FEN_CYCLES(5);
    r[0] = 1;
    r[fen::SP] += 8;
    fen::Pop(r, kR4 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
} // namespace

// Id 69 and the ids 125, 143 and 291 that share it: a hit, then +0xC4
// value 7 with the word the effect id chooses (the pool's id first ends
// the target's +0xC4 value 1).
FEN_FUNC(EffectHandler69) { return HitThenChance(f, r, kHandler69); }

// Id 243: a hit, then both stages of the game's index of the user lowered.
FEN_FUNC(EffectHandler243) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 12; // two outgoing words, the stage index
    r[4] = r[0];
    fen::OutArg(r, 0, r[3]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(9);
    r[5] = r[fen::SP] + 8;
    fen::St32(r, r[5], fen::Ld32(r, fen::Ld32(r, kLowerPool243)));
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = r[4];
    r[2] = fen::Ld32(r, r[5]);
    r[3] = 1;
    FEN_CALL(AdjustTargetHalfword24);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = r[4];
    r[2] = fen::Ld32(r, r[5]);
    r[3] = 1;
    FEN_CALL(AdjustTargetHalfword28);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5);
}

// Id 244: a hit, then behind a chance on the target the user's second-pair
// stage of the dispatcher's index raised, and the user marked.
FEN_FUNC(EffectHandler244) { return HitThenRaiseUser(f, r, kRaise244); }

// Id 246: a hit, then +0xD0 value 2 without a draw.
FEN_FUNC(EffectHandler246) { return HitThenChance(f, r, kHandler246); }

// Id 263: a hit, then the change byte 0 of the grid's row of the table picks.
FEN_FUNC(EffectHandler263) { return HitThenChance(f, r, kHandler263); }

// Ids 264 and 310: a hit, then +0xD0 value 2.
FEN_FUNC(EffectHandler264) { return HitThenChance(f, r, kHandler264); }

// Id 275: a hit, then the target's second-pair stage of the game's index lowered.
FEN_FUNC(EffectHandler275) { return HitThenChance(f, r, kHandler275); }

// Id 276: the target's +0xC4 value 1 ended, a hit, then +0xBF value 1.
FEN_FUNC(EffectHandler276) { return HitThenChance(f, r, kHandler276); }

// Id 283: a hit, then +0xBF value 2.
FEN_FUNC(EffectHandler283) { return HitThenChance(f, r, kHandler283); }

// Id 309: a hit, then the target's first-pair stage of the game's index lowered.
FEN_FUNC(EffectHandler309) { return HitThenChance(f, r, kHandler309); }

// Id 325: a hit, then behind a chance on the user itself its first-pair
// stage of the dispatcher's index raised, and the user marked.
FEN_FUNC(EffectHandler325) { return HitThenRaiseUser(f, r, kRaise325); }
