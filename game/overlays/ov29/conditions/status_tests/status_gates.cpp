// Gates over many status bytes and a few outside tests: whether an entity is
// held by a status (and the copy the sub-screens reach), the reverse test that
// none of a longer list holds, the blocking tests, and the low-points state of
// a trait-43 entity with the notice when it begins.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHalfCapPool = 0x023016A4, kNoticeCapPool = 0x02301758;
constexpr u32 kTraitLowPoints = 43, kLowPointsMask = 4;
constexpr u32 kA8Faint = 10, kA8Weak = 6;
constexpr u32 kBlockedBC = 7;

inline u32 In(u32 v, std::initializer_list<u32> set) {
    for (u32 s : set)
        if (v == s) return 1;
    return 0;
}
inline u32 Field(u32* r, u32 d, u32 field) { return fen::Ld8(r, d + field); }
// Half of maximum + bonus, capped by the word at `capPool`, rounded toward zero.
inline s32 HalfLimit(u32* r, u32 d, u32 capPool) {
    u32 limit = fen::LdS16(r, d + kDataBonusMax) + fen::LdS16(r, d + kDataBaseMax);
    const u32 cap = fen::Ld32(r, capPool);
    if (static_cast<s32>(limit) > static_cast<s32>(cap)) limit = cap;
    return static_cast<s32>(fen::DivPow2(limit, 1));
}
inline s32 Points(u32* r, u32 d) { return static_cast<s32>(fen::LdS16(r, d + kDataPoints)); }

// r4 entity, r5 data block; EntityStatusGateB calls the second copy of the BD/C4 test.
template <bool kB>
fen::Flow StatusGate(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    if (r[1] != 0) {
        FEN_CYCLES(2);
        r[1] = 1;
        FEN_CALL(EntityKind1LeaderTest);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(12);
    if (In(Field(r, r[5], kDataStatusBD), {1, 5, 3}) || In(Field(r, r[5], kDataStatusD0), {3, 7}) ||
        In(Field(r, r[5], kDataStatusC4), {3, 4})) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    if constexpr (kB) {
        FEN_CALL(EntityStatusBDC4Test_at_02300D00);
    } else {
        FEN_CALL(EntityStatusBDC4Test);
    }
    FEN_CYCLES(6);
    r[0] = r[0] != 0 || Field(r, r[5], kDataStatusC4) == 6 || Field(r, r[5], kDataByte105) != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}

template <bool kB>
fen::Flow StatusBlockTest(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    if (Field(r, r[5], kDataByteBC) == kBlockedBC) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(EntityHasStatus250);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (Field(r, r[5], kDataLeader) == 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL(EntityStatus104Test);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 0;
    if constexpr (kB) {
        FEN_CALL(EntityStatusGateB);
    } else {
        FEN_CALL(EntityStatusGate);
    }
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    if constexpr (kB) {
        FEN_CALL(EntityStatusBDC4Test_at_02300D00);
    } else {
        FEN_CALL(EntityStatusBDC4Test);
    }
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EffectTargetCheck);
    FEN_CYCLES(5);
    r[0] = r[0] != 0 || In(Field(r, r[5], kDataStatusC4), {3, 4}) ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5);
}
} // namespace

// 1 when entity r0 is held by one of the gate's statuses; r1 non-zero adds the leader test.
FEN_FUNC(EntityStatusGate) { return StatusGate<false>(f, r); }
FEN_FUNC(EntityStatusGateB) { return StatusGate<true>(f, r); }

// EffectTargetCheck(r0, 0), else EntityStatusGate(r0, 0).
FEN_FUNC(EntityTargetOrStatusGate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 0;
    FEN_CALL(EffectTargetCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EntityStatusGate);
    FEN_POP_RETURN(kR4);
}

// 1 when none of the blocking statuses and tests holds for entity r0.
FEN_FUNC(EntityStatusBDTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[1] = 0;
    FEN_CALL(EffectTargetCheck);
    FEN_CYCLES(4);
    if (r[0] != 0 || In(Field(r, r[5], kDataStatusBD), {4, 3})) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(EntityStatus104Test);
    FEN_CYCLES(30);
    if (r[0] != 0 || Field(r, r[5], kDataStatusF3) == 1 || In(Field(r, r[5], kDataStatusC4), {6, 1}) ||
        Field(r, r[5], kDataStatusD0) == 2 || Field(r, r[5], kDataStatusBD) == 1 ||
        Field(r, r[5], kDataHidden) == 1 || Field(r, r[5], kDataStatusBD) == 5 ||
        Field(r, r[5], kDataStatusD0) == 1 || In(Field(r, r[5], kDataStatusC4), {3, 4}) ||
        Field(r, r[5], kDataByteF1) == 2 || Field(r, r[5], kDataByteD8) == 2) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(EntityKind1LeaderTest);
    FEN_CYCLES(6);
    r[0] = r[0] != 0 || In(Field(r, r[5], kDataStatusD0), {7, 3}) ? 0 : 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when a blocking condition holds for entity r0.
FEN_FUNC(EntityStatusBlockTest) { return StatusBlockTest<false>(f, r); }
FEN_FUNC(EntityStatusBlockTestB) { return StatusBlockTest<true>(f, r); }

// 1 when entity r0 is held; r1 non-zero leaves +0xBD out.
FEN_FUNC(EntityStatusC4Check) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, r[4] + kEntData);
    FEN_CYCLES(16);
    if ((r[1] == 0 && !In(Field(r, r[2], kDataStatusBD), {2, 4, 0})) ||
        In(Field(r, r[2], kDataStatusC4), {1, 3, 4, 6}) || In(Field(r, r[2], kDataStatusD0), {1, 3, 7}) ||
        Field(r, r[2], kDataStatusBF) == 4) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL(EntityStatus104Test);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The low-points state of entity r0.
FEN_FUNC(EntityStatus104Test) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_023000E4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(6);
    r[5] = fen::Ld32(r, r[4] + kEntData);
    if (Field(r, r[5], kDataByte104) != 0 && Field(r, r[5], kDataByte105) != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(2);
    if (Field(r, r[5], kDataLeader) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kTraitLowPoints;
    FEN_CALL(EntityHasTrait);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(12);
        if (Points(r, r[5]) < HalfLimit(r, r[5], kHalfCapPool)) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kA8Faint;
    FEN_CALL_NTH(EntityByteA8Is, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kA8Weak;
    FEN_CALL_NTH(EntityByteA8Is, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(12);
        r[0] = Points(r, r[5]) <= HalfLimit(r, r[5], kHalfCapPool) ? 1 : 0;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// EntityStatus104Test of r0; when it holds, the notice with flag r1, and 1.
FEN_FUNC(EntityStatus104Notice) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityStatus104Test);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(Trait43LowPointsNotice);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Tracks the low-points bit of a trait-43 non-leader r0; on its rise, with
// r1 set, the status query 41.
FEN_FUNC(Trait43LowPointsNotice) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    if (Field(r, r[5], kDataLeader) != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[1] = kTraitLowPoints;
    FEN_CALL(EntityHasTrait);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(14);
    r[2] = Points(r, r[5]) <= HalfLimit(r, r[5], kNoticeCapPool) ? 1 : 0;
    r[0] = r[5];
    r[1] = kLowPointsMask;
    FEN_CALL(TrackFlagRise);
    FEN_CYCLES(3);
    if (r[6] != 0 && r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(EntityEffect62A8);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
