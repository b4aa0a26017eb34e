// The random choosers of the entry generator: weighted picks, the per-group
// template weights and the random template, the random key pair, the open
// special keys, the extra-part roll, and six small accessors.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kGroupCount = 39, kGroupBytes = 16, kTemplateBytes = 34, kWeightsBytes = 0x4E;
constexpr u32 kAnchorGroups = 0x0C, kAnchorTemplates = 0x18, kAnchorWeights = 0x1C, kAnchorTotal = 0x20;
constexpr u32 kGroupLevelA = 8, kGroupLevelB = 9, kGroupGate = 10, kGroupCount_ = 12, kGroupFirst = 14;
constexpr u32 kQueryGate = 22, kQueryKind3 = 9, kQueryKind6 = 6;
constexpr u32 kSpecialKeys = 3, kClosedKey = 91, kKeyNoExtraLevel = 174;
} // namespace

// A random index of n weights, by weight; -1 when all are 0.
FEN_FUNC(WeightedPick) {
    FEN_CYCLES(5);
    r[3] = 0;
    for (r[12] = 0; r[12] < r[0]; r[12]++) {
        FEN_CYCLES(5);
        r[3] += fen::Ld16(r, r[1] + 2 * r[12]);
    }
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[3];
    FEN_TAIL(WeightedPickWithTotal);
}

// A random index of n weights whose total is given; -1 when none is chosen.
FEN_FUNC(WeightedPickWithTotal) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = r[1], r[6] = r[2];
    FEN_CALL(Rand16BelowAlt);
    r[4] = 0; // acc
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[5]); r[3]++) {
        FEN_CYCLES(6);
        r[4] += fen::Ld16(r, r[6] + 2 * r[3]);
        if (r[0] < r[4]) {
            r[0] = r[3];
            FEN_POP_RETURN(kR4ToR6);
        }
    }
    r[0] = ~0u;
    FEN_POP_RETURN(kR4ToR6);
}

// Builds the weight of every template group for a weight mode (0 for groups
// above the progress or gated shut); 1 when some weight is left.
FEN_FUNC(TemplateWeightsBuild) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR10 | kLr);
    r[4] = r[0];
    r[0] = kWeightsBytes, r[1] = kTextHeap;
    FEN_CALL(MemAlloc);
    r[5] = r[0]; // the buffer
    r[6] = 0;    // the sum
    if (r[4] <= 3) {
        FEN_CALL(RankTableScan);
        r[7] = r[0];
        FEN_CALL(GameVarDerived49);
        r[8] = r[0];
        for (r[9] = 0; r[9] < kGroupCount; r[9]++) {
            FEN_CYCLES(12);
            r[10] = fen::Ld32(r, fen::Ld32(r, 0x02062544) + kAnchorGroups) + r[9] * kGroupBytes;
            u32 weight = 0;
            if (r[7] >= fen::Ld8(r, r[10] + kGroupLevelA) &&
                static_cast<s32>(r[8]) >= static_cast<s32>(fen::Ld8(r, r[10] + kGroupLevelB))) {
                bool open = true;
                if (fen::Ld16(r, r[10] + kGroupGate) != 0) {
                    r[0] = kQueryGate;
                    FEN_CALL(GameVarQuery8);
                    open = r[0] != 0;
                }
                if (open) weight = fen::Ld16(r, r[10] + 2 * r[4]);
            }
            fen::St16(r, r[5] + 2 * r[9], weight);
            r[6] += weight;
        }
    }
    r[0] = fen::Ld32(r, 0x02062544);
    fen::St32(r, r[0] + kAnchorTotal, r[6]);
    fen::St32(r, r[0] + kAnchorWeights, r[5]);
    r[0] = r[6] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4ToR10);
}

// Frees the group weights once.
FEN_FUNC(TemplateWeightsFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x02062574);
    r[0] = fen::Ld32(r, r[4] + kAnchorWeights);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        fen::St32(r, r[4] + kAnchorWeights, 0);
        fen::St32(r, r[4] + kAnchorTotal, 0);
    }
    FEN_POP_RETURN(kR4);
}

// A random template of a group drawn by weight; 0 when none or not available now.
FEN_FUNC(TemplatePickRandom) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = fen::Ld32(r, 0x02062768);
    r[0] = fen::Ld32(r, r[4] + kAnchorTotal);
    r[1] = kGroupCount;
    r[2] = fen::Ld32(r, r[4] + kAnchorWeights);
    FEN_CALL(WeightedPickWithTotal);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR7);
    }
    r[5] = fen::Ld32(r, r[4] + kAnchorGroups) + r[0] * kGroupBytes;
    r[0] = fen::Ld16(r, r[5] + kGroupCount_);
    FEN_CALL(Rand16Below);
    r[5] = fen::Ld32(r, r[4] + kAnchorTemplates) + (fen::Ld16(r, r[5] + kGroupFirst) + r[0]) * kTemplateBytes; // t
    const u32 kind = fen::Ld8(r, r[5] + 32), variant = fen::Ld8(r, r[5] + 33);
    r[6] = fen::Ld8(r, r[5] + 12); // key
    bool rejected = false;
    if (kind == 3 && variant == 2) {
        r[0] = kQueryKind3;
        FEN_CALL_NTH(GameVarQuery8, 1);
        rejected = r[0] == 0;
    } else if (kind == 6) {
        if (variant == 2) {
            r[0] = kQueryKind6;
            FEN_CALL_NTH(GameVarQuery8, 2);
            rejected = r[0] == 0;
        } else if (variant == 4) {
            r[0] = r[6];
            FEN_CALL(Kind3KeyStatus);
            rejected = r[0] != 0;
        }
    } else if (kind == 11 && variant - 1 <= 4) {
        if (variant == 5) {
            r[0] = 0;
            FEN_CALL(GameVar4DTest);
            rejected = r[0] == 0;
        }
        if (!rejected) {
            r[0] = fen::LdS16(r, r[5] + 18);
            FEN_CALL(RosterFindKind);
            rejected = r[0] != ~0u;
            if (!rejected) {
                r[0] = kind, r[1] = r[5] + 33;
                FEN_CALL_NTH(Entry32KindExists, 1);
                rejected = r[0] != 0;
            }
        }
    } else if (kind == 14 && variant == 1) {
        r[0] = r[6];
        FEN_CALL(IdTable213Find);
        FEN_CALL(GameVarFlag54);
        rejected = r[0] == 3;
        if (!rejected) {
            r[0] = kind, r[1] = r[5] + 33;
            FEN_CALL_NTH(Entry32KindExists, 2);
            if (r[0] != 0) {
                r[0] = r[6], r[1] = ~0u, r[2] = 0;
                FEN_CALL(Entry32KeyExists);
                rejected = r[0] != 0;
            }
        }
    }
    r[0] = rejected ? 0 : r[5];
    FEN_POP_RETURN(kR4ToR7);
}

// The word +8 of the pool's record (the first id table).
FEN_FUNC(IdTableBaseA) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02062800) + 8);
    FEN_RETURN_LR();
}

// The word +16 of the pool's record (the second id table).
FEN_FUNC(IdTableBaseB) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02062810) + 16);
    FEN_RETURN_LR();
}

// Stores the pool's constant through a pointer given; returns 3.
FEN_FUNC(PoolWordStore) {
    FEN_CYCLES(4);
    if (r[0] != 0) fen::St32(r, r[0], fen::Ld32(r, 0x02062828));
    r[0] = 3;
    FEN_RETURN_LR();
}

// The open special keys (progress reached, not taken, not placed), stored when asked.
FEN_FUNC(Kind3KeysOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0];
    r[5] = 0; // count
    for (r[6] = 0; r[6] < kSpecialKeys; r[6]++) {
        FEN_CYCLES(8);
        r[7] = fen::Ld8(r, fen::Ld32(r, 0x020628FC) + 2 * r[6]); // key
        r[0] = r[7];
        FEN_CALL(IdTable213Find);
        FEN_CALL(GameVarFlag54);
        if (r[0] != 0) continue;
        FEN_CALL(GameVarDerived49);
        if (r[0] < fen::Ld8(r, fen::Ld32(r, 0x020628FC) + 2 * r[6] + 1)) continue;
        r[0] = r[7];
        FEN_CALL(DefTable180Byte);
        if (r[0] != 0 || r[7] == kClosedKey) continue;
        bool placed = false;
        for (r[8] = 0; r[8] < kAreaEntries && !placed; r[8]++) {
            FEN_CYCLES(8);
            r[0] = r[8];
            FEN_CALL(Area256Entry32At);
            placed = fen::Ld8(r, r[0] + kEntryKind) == 3 && fen::Ld8(r, r[0] + kEntryVariant) == 3 &&
                     fen::Ld8(r, r[0] + kEntryKey) == r[7];
        }
        if (placed) continue;
        if (r[4] != 0) fen::St8(r, r[4] + r[5], r[7]);
        r[5]++;
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR9);
}

// Rolls an entry's extra part with the default weights.
FEN_FUNC(ExtraPartRollDefault) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    r[12] = fen::Ld32(r, 0x02062940);
    for (u32 i = 0; i < 6; i += 2) fen::St16(r, r[fen::SP] + 4 + i, fen::Ld16(r, r[12] + i));
    r[3] = r[fen::SP] + 4;
    FEN_CALL(ExtraPartRoll);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// Rolls an extra part: nothing, a plain value a, or an id b of the table, by weight.
FEN_FUNC(ExtraPartRoll) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[0] = 18;
    FEN_CALL_NTH(Rand16BelowAlt, 1);
    r[8] = r[0]; // a
    r[9] = 0;    // b
    if (r[4] != 0) {
        r[0] = r[4];
        FEN_CALL_NTH(Rand16BelowAlt, 2);
        r[9] = fen::LdS16(r, r[5] + 2 * r[0]);
    }
    FEN_CALL_NTH(RankTableScan, 1);
    if (r[0] < 3 || r[8] == 0) fen::St16(r, r[7] + 2, 0);
    FEN_CALL_NTH(RankTableScan, 2);
    if (r[0] < 4 || r[9] == 0) fen::St16(r, r[7] + 4, 0);
    r[0] = 3, r[1] = r[7];
    FEN_CALL(WeightedPick);
    switch (r[0]) {
    case 0:
        fen::St8(r, r[6], 0);
        fen::St16(r, r[6] + 2, 0);
        r[0] = 0;
        break;
    case 1:
        fen::St8(r, r[6], 0);
        fen::St16(r, r[6] + 2, r[8]);
        r[0] = 0;
        break;
    case 2:
        fen::St8(r, r[6], 1);
        fen::St16(r, r[6] + 2, r[9]);
        r[0] = 1;
        break;
    default: break;
    }
    FEN_POP_RETURN(kR4ToR9);
}

// Continues at the pool's routine with r1 = 1.
FEN_FUNC(PoolJumpFlagOne) {
    FEN_CYCLES(3);
    r[1] = 1;
    FEN_JUMP(fen::Ld32(r, 0x02062A64));
}

// A random key pair of the list (level lo..hi-1 of each key) that is neither
// listed nor held by an entry; 1 when one was stored.
FEN_FUNC(KeyPairPickRandom) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    if (static_cast<s32>(r[4]) <= 0) {
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[0] = r[4];
    FEN_CALL(Rand16BelowAlt);
    fen::St32(r, r[fen::SP] + 4, r[0]); // s
    r[8] = r[0];                        // i
    for (;;) {
        FEN_CYCLES(10);
        r[9] = fen::Ld8(r, r[5] + r[8]); // key
        r[0] = r[9];
        FEN_CALL(DefId180Map);
        const u32 hi = r[0] + (r[9] != kKeyNoExtraLevel ? 1 : 0);
        const u32 lo = fen::DivS32(hi, 2);
        fen::St32(r, r[fen::SP] + 8, hi);
        fen::St32(r, r[fen::SP] + 12, lo);
        r[0] = lo, r[1] = hi;
        FEN_CALL(Rand16Between);
        r[10] = r[0]; // l0
        r[11] = r[0]; // l
        for (;;) {
            FEN_CYCLES(10);
            fen::St8(r, r[fen::SP], r[9]);
            fen::St8(r, r[fen::SP] + 1, r[11]);
            r[0] = r[fen::SP];
            FEN_CALL(IdLevelPairListed);
            const bool listed = r[0] != 0;
            r[0] = r[9], r[1] = r[11], r[2] = r[7];
            FEN_CALL(Entry32KeyExists);
            if (!listed && r[0] == 0) {
                fen::St8(r, r[6], r[9]);
                fen::St8(r, r[6] + 1, r[11]);
                r[0] = 1;
                r[fen::SP] += 16;
                FEN_POP_RETURN(kR4ToR11);
            }
            r[11] += 1;
            if (static_cast<s32>(r[11]) >= static_cast<s32>(fen::Ld32(r, r[fen::SP] + 8)))
                r[11] = fen::Ld32(r, r[fen::SP] + 12);
            if (r[11] == r[10]) break;
        }
        r[8] += 1;
        if (r[8] == r[4]) r[8] = 0;
        if (r[8] == fen::Ld32(r, r[fen::SP] + 4)) {
            r[0] = 0;
            r[fen::SP] += 16;
            FEN_POP_RETURN(kR4ToR11);
        }
    }
}

// The status of a special key: 3 not special, 1 progress too low, 2 taken, 0 open.
FEN_FUNC(Kind3KeyStatus) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    FEN_CALL(IdTable213Find);
    r[5] = r[0]; // t
    for (r[6] = 0; r[6] < kSpecialKeys; r[6]++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, fen::Ld32(r, 0x0206341C) + 2 * r[6]) != r[4]) continue;
        FEN_CALL(GameVarDerived49);
        if (fen::Ld8(r, fen::Ld32(r, 0x02063420) + 2 * r[6]) > r[0]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4ToR6);
        }
        r[0] = r[5];
        FEN_CALL(GameVarFlag54);
        if (r[0] == 0) {
            r[0] = r[4];
            FEN_CALL(DefTable180Byte);
        }
        r[0] = r[0] != 0 ? 2 : 0;
        FEN_POP_RETURN(kR4ToR6);
    }
    r[0] = 3;
    FEN_POP_RETURN(kR4ToR6);
}

// Stores a word into the pool's global.
FEN_FUNC(StoreWordArg) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, 0x02063500), r[0]);
    FEN_RETURN_LR();
}

// The pool's global halfword.
FEN_FUNC(GlobalHalf0Get) {
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, fen::Ld32(r, 0x02063518));
    FEN_RETURN_LR();
}
