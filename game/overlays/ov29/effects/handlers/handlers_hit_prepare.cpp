// Effect handlers built around the shared hit that do more than hit: the
// two-turn effects, whose first use puts the user into a preparation value of
// its +0xD2 group and whose second use hits and ends it; hits whose power is
// a running game counter or the target's +0xD2 state; and a hit that leaves a
// record on the grid where the target fell.
#include "game/overlays/ov29/effects/handlers/hit_chance.h"

using namespace ov29hits;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7;

// The preparation handlers' words: the text of the preparation message (the
// word itself), the power (a word variable), the percent of the status after
// the hit (an s16 variable, 0 none) and the refusal message of the tile test
// (the word itself, 0 none).
struct Preparation {
    u32 value, textPool, powerPool, percentPool, tileRefusalPool;
};
constexpr Preparation kPrepare153{7, 0x02328E70, 0x02328E6C, 0, 0};
constexpr Preparation kPrepare156{9, 0x02328F90, 0x02328F8C, 0, 0x02328F88};
constexpr Preparation kPrepare205{8, 0x02329B64, 0x02329B5C, 0x02329B60, 0};

constexpr u32 kCounterPool210 = 0x02329FB0;
constexpr u32 kD2Doubling219 = 9;
constexpr u32 kStepPool228 = 0x0232A3D4;
constexpr u32 kDroppedRecordId = 183, kDroppedRecordValue = 2;

// push {r4-r7, lr} above 12 bytes for the stacked argument: r4 user, r5
// target, r6 entry, r7 the pass-through value, then the hit's result. Without the preparation value on the user: that
// value and its message, 1. With it: the hit at the member's power, the status after it where the member has one, the
// value ended either way; 1 or 0 by the hit.
fen::Flow PrepareOrHit(fen::Frame& f, u32* r, const Preparation& p) {
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (p.tileRefusalPool != 0) {
        FEN_CALL(CallWithEntityXY);
        FEN_CALL(TileTerrainCheck);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = fen::Ld32(r, p.tileRefusalPool);
            FEN_CALL(LogMessageIfSeen2);
            r[0] = 0;
            r[fen::SP] += 12;
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(EffectTargetCheckB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_DO(SetD2WithTextId(f, r, fen::Ld32(r, p.textPool), r[4], p.value));
        r[0] = 1;
        r[fen::SP] += 12;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(7);
    fen::OutArg(r, 0, r[7]);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = fen::Ld32(r, fen::Ld32(r, p.powerPool));
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    r[7] = r[0] != 0 ? 1 : 0;
    if (r[7] != 0 && p.percentPool != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::LdS16(r, fen::Ld32(r, p.percentPool));
        FEN_CALL(EffectChanceOnTarget);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(SetStatusBF_C);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(ClearStatusD2);
    r[0] = r[7];
    r[fen::SP] += 12;
    FEN_POP_RETURN(kSaved);
}

} // namespace

// Id 153: the user prepares (+0xD2 value 7), then hits.
FEN_FUNC(EffectHandler153) { return PrepareOrHit(f, r, kPrepare153); }

// Id 156: as id 153 with +0xD2 value 9, refused with a message on a tile
// the terrain test marks.
FEN_FUNC(EffectHandler156) { return PrepareOrHit(f, r, kPrepare156); }

// Id 205: as id 153 with +0xD2 value 8, and +0xBF value 4 behind a chance
// after the hit.
FEN_FUNC(EffectHandler205) { return PrepareOrHit(f, r, kPrepare205); }

// Id 210: a hit whose power grows by 0x100 with every use of the game's counter.
FEN_FUNC(EffectHandler210) {
    FEN_CYCLES(7);
    r[12] = fen::Ld32(r, kCounterPool210);
    const u32 counter = fen::Ld32(r, r[12]) + 1;
    fen::St32(r, r[12], counter);
    return HitAtPower(f, r, fen::Lsl(counter, 8)); // the game's counter, unbounded
}

// Id 219: a hit, doubled on a target under +0xD2 value 9.
FEN_FUNC(EffectHandler219) {
    FEN_CYCLES(4);
    const u32 d2 = fen::Ld8(r, fen::Ld32(r, r[1] + kEntData) + kDataStatusD2);
    return HitAtPower(f, r, d2 == kD2Doubling219 ? kDoubledPower : kPlainPower);
}

// Id 228: a hit; when the target is gone from the grid, record 183 is
// dropped on the tile the step pair leads to from where it stood.
FEN_FUNC(EffectHandler228) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16; // the outgoing word, the step pair, the record
    r[4] = r[0];
    r[5] = r[1];
    fen::OutArg(r, 0, r[3]);
    r[3] = kPlainPower;
    FEN_CALL(EffectHandlerCommon);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(EffectChanceOnUser);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(EntityExists_at_0232A3D8);
        FEN_CYCLES(2);
        if (r[0] != 1) {
            FEN_CYCLES(9);
            r[6] = fen::Ld32(r, kStepPool228);
            fen::St16(r, r[fen::SP] + 4, fen::Ld16(r, r[6]));
            fen::St16(r, r[fen::SP] + 6, fen::Ld16(r, r[6] + 2));
            r[0] = r[fen::SP] + 8;
            r[1] = kDroppedRecordId;
            r[2] = kDroppedRecordValue;
            FEN_CALL(CallLiteralWith0);
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[fen::SP] + 8;
            r[3] = r[fen::SP] + 4;
            FEN_CALL(DropRecordNearTarget);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
