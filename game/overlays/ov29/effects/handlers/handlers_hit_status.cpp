// Effect handlers that let the effect hit and then, behind a chance test on
// the target, set a status or change a stage of it: statuses +0xD0, +0xBF,
// +0xC4 and the +0x119 stack, the attack factor halved, a stage lowered.
// Some clear the target's +0xC4 value 1 first, one needs the user's +0xBD
// status, one doubles its power against +0xD2 value 9, one marks its user.
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
constexpr u32 kD2Doubling32 = 9;

constexpr ChanceMember kHandler16{Before::kNothing, 0, Power::kPlain, 0, 0x02326208, false, Follow::kStatus119, 0};
constexpr ChanceMember kHandler25{Before::kStatusBdGate, 0x02326644, Power::kPlain, 0, 0x02326640, false,
                                  Follow::kStatusD0C,    0};
constexpr ChanceMember kHandler30{Before::kNothing, 0, Power::kPlain, 0, 0x023266D8, false, Follow::kStatusD0C, 0};
constexpr ChanceMember kHandler32{Before::kNothing, 0,     Power::kDoubledOnD2, kD2Doubling32,
                                  0x023267D4,       false, Follow::kStatusC4B,  0};
constexpr ChanceMember kHandler41{Before::kClearC4, 0, Power::kPlain, 0, 0, true, Follow::kUserByte15F, 0};
constexpr ChanceMember kHandler42{Before::kNothing, 0,     Power::kPlain,        0,
                                  0x02326A04,       false, Follow::kScaleWord34, 0x02326A08};
constexpr ChanceMember kHandler44{Before::kNothing, 0,     Power::kPlain,        0,
                                  0x02326AE0,       false, Follow::kLowerHalf2C, 0x02326AE4};
constexpr ChanceMember kHandler52{Before::kClearC4, 0, Power::kPlain, 0, 0x02326D4C, false, Follow::kStatusBFB, 0};
constexpr ChanceMember kHandler53{Before::kClearC4, 0, Power::kPlain, 0, 0x02326DD4, false, Follow::kStatusBFB, 0};
constexpr ChanceMember kHandler62{Before::kNothing, 0,     Power::kPlain,         0,
                                  0x023270AC,       false, Follow::kAdjustHalf28, 0x023270B0};
constexpr ChanceMember kHandler63{Before::kNothing, 0, Power::kPlain, 0, 0x0232711C, false, Follow::kStatusD0C, 0};
constexpr ChanceMember kHandler64{Before::kNothing, 0, Power::kPlain, 0, 0x02327188, false, Follow::kStatusBFC, 0};
constexpr ChanceMember kHandler71{Before::kNothing, 0, Power::kPlain, 0, 0x023272F4, false, Follow::kStatus119, 0};
constexpr ChanceMember kHandler73{Before::kNothing, 0, Power::kPlain, 0, 0, false, Follow::kStatus119, 0};
} // namespace

// Id 16: a hit, then a stack of +0x119.
FEN_FUNC(EffectHandler16) { return HitThenChance(f, r, kHandler16); }

// Id 25: only for a user under +0xBD value 1, 3 or 5: a hit, then +0xD0 value 1.
FEN_FUNC(EffectHandler25) { return HitThenChance(f, r, kHandler25); }

// Ids 30, 46, 431, 436, 442, 473 and 498: a hit, then +0xD0 value 1.
FEN_FUNC(EffectHandler30) { return HitThenChance(f, r, kHandler30); }

// Id 32: a hit, doubled on a target under +0xD2 value 9, then +0xC4 value 7.
FEN_FUNC(EffectHandler32) { return HitThenChance(f, r, kHandler32); }

// Id 41: the target's +0xC4 value 1 ended, a hit, then the user's +0x15F set.
FEN_FUNC(EffectHandler41) { return HitThenChance(f, r, kHandler41); }

// Id 42: a hit, then the target's attack factor halved.
FEN_FUNC(EffectHandler42) { return HitThenChance(f, r, kHandler42); }

// Id 44: a hit, then a stage of the third pair lowered.
FEN_FUNC(EffectHandler44) { return HitThenChance(f, r, kHandler44); }

// Id 52: the target's +0xC4 value 1 ended, a hit, then +0xBF value 1.
FEN_FUNC(EffectHandler52) { return HitThenChance(f, r, kHandler52); }

// Ids 53, 157, 230, 262 and 292: as id 52 with their own percent.
FEN_FUNC(EffectHandler53) { return HitThenChance(f, r, kHandler53); }

// Id 62: a hit, then a defense stage lowered by one.
FEN_FUNC(EffectHandler62) { return HitThenChance(f, r, kHandler62); }

// Ids 63, 221, 271 and 303: a hit, then +0xD0 value 1.
FEN_FUNC(EffectHandler63) { return HitThenChance(f, r, kHandler63); }

// Ids 64, 65 and 507: a hit, then +0xBF value 4.
FEN_FUNC(EffectHandler64) { return HitThenChance(f, r, kHandler64); }

// Ids 71 and 255: a hit, then a stack of +0x119.
FEN_FUNC(EffectHandler71) { return HitThenChance(f, r, kHandler71); }

// Ids 73, 97 and 299: a hit, then a stack of +0x119 without a draw.
FEN_FUNC(EffectHandler73) { return HitThenChance(f, r, kHandler73); }
