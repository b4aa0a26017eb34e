// Ids with a level in a two-byte pair: the pair mapped onto group ids, bytes
// and halfwords of per-group tables, fixed lists, random outcomes, the bytes
// of the 4-byte id table and an id's name text id.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kPairId = 0, kPairLevel = 1;
constexpr u32 kOrdinaryIds = 180, kGroupOfSpecial = 53, kGroupLimit = 100, kListEnd = 100, kNoOutcome = 85;

// Byte or halfword tables reached through a group table of pointers (Def180Check, Def180CheckB).
u32 GroupByte(u32* r, u32 pool, u32 group, u32 level) {
    return fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, pool) + 4 * group) + level);
}
} // namespace

// Whether an id's byte is 2.
FEN_FUNC(DefIdByteIs2) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x0204F578) + r[0]) == 2 ? 1 : 0;
    FEN_RETURN_LR();
}

// The level base of an ordinary id, 0 for the others.
FEN_FUNC(DefIdLevelBase) {
    FEN_CYCLES(4);
    r[0] = r[0] >= kOrdinaryIds ? 0 : fen::Ld8(r, fen::Ld32(r, 0x0204F5F4) + 4 * r[0]);
    FEN_RETURN_LR();
}

// Byte B of an ordinary id's 4-byte entry, 0 for the others.
FEN_FUNC(DefIdByteB) {
    FEN_CYCLES(4);
    r[0] = r[0] >= kOrdinaryIds ? 0 : fen::Ld8(r, fen::Ld32(r, 0x0204F60C) + 4 * r[0]);
    FEN_RETURN_LR();
}

// Maps an id-level pair onto its group id and the level within the group.
FEN_FUNC(IdLevelMap) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0], r[4] = r[1];
    const u32 id = fen::Ld8(r, r[4] + kPairId), level = fen::Ld8(r, r[4] + kPairLevel);
    if (id - 180 <= 9) {
        FEN_CYCLES(5);
        fen::St8(r, r[5] + kPairId, kGroupOfSpecial);
        fen::St8(r, r[5] + kPairLevel, level + 5 * id - 900);
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (id == 190) {
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kPairId, kGroupOfSpecial);
        fen::St8(r, r[5] + kPairLevel, level + 50);
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    if (id - 191 <= 20) {
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kPairId, kGroupOfSpecial);
        fen::St8(r, r[5] + kPairLevel, level + 51);
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    FEN_CYCLES(3);
    r[0] = id;
    FEN_CALL(DefId180ByteB);
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kPairId, r[0]);
    // The source is read again: a pair mapped onto itself now holds the group id.
    r[0] = fen::Ld8(r, r[4] + kPairId);
    FEN_CALL(DefIdLevelBase);
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kPairLevel, r[0] + fen::Ld8(r, r[4] + kPairLevel));
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Def180Check and Def180CheckB: 1 for ids beyond the table, levels beyond the
// id's range and groups beyond the pointer table; else the group's byte.
#define DEF180_LOOKUP(pool, lowLevelsAsTwo)                              \
    FEN_CYCLES(5);                                                       \
    fen::Push(r, kR3 | kR4 | kLr);                                       \
    r[4] = r[0];                                                         \
    if (fen::Ld8(r, r[4] + kPairId) >= kOrdinaryIds) {                   \
        r[0] = 1;                                                        \
        FEN_POP_RETURN(kR3 | kR4);                                       \
    }                                                                    \
    FEN_CYCLES(3);                                                       \
    r[0] = fen::Ld8(r, r[4] + kPairId);                                  \
    FEN_CALL(DefId180Map);                                               \
    FEN_CYCLES(4);                                                       \
    if (fen::Ld8(r, r[4] + kPairLevel) >= ((r[0] + 1) & 0xFF)) {         \
        r[0] = 1;                                                        \
        FEN_POP_RETURN(kR3 | kR4);                                       \
    }                                                                    \
    r[fen::SP] -= 8;                                                     \
    r[0] = r[fen::SP], r[1] = r[4];                                      \
    FEN_CALL(IdLevelMap);                                                \
    FEN_CYCLES(5);                                                       \
    {                                                                    \
        const u32 group = fen::Ld8(r, r[fen::SP] + kPairId);             \
        u32 level = fen::Ld8(r, r[fen::SP] + kPairLevel);                \
        r[fen::SP] += 8;                                                 \
        if (group >= kGroupLimit) {                                      \
            r[0] = 1;                                                    \
            FEN_POP_RETURN(kR3 | kR4);                                   \
        }                                                                \
        if ((lowLevelsAsTwo) && static_cast<s32>(level) <= 1) level = 2; \
        r[0] = GroupByte(r, pool, group, level);                         \
    }                                                                    \
    FEN_POP_RETURN(kR3 | kR4)

// A byte of the first group tables for a pair, 1 when it has none.
FEN_FUNC(Def180Check) { DEF180_LOOKUP(0x0204F810, false); }

// A byte of the second group tables for a pair (levels below 2 read as 2).
FEN_FUNC(Def180CheckB) { DEF180_LOOKUP(0x0204F888, true); }

#undef DEF180_LOOKUP

#define DEF18_HALF_AT(pool)                              \
    FEN_CYCLES(3);                                       \
    fen::Push(r, kR3 | kLr);                             \
    FEN_CALL(Def180CheckB);                              \
    FEN_CYCLES(4);                                       \
    r[0] = fen::LdS16(r, fen::Ld32(r, pool) + 2 * r[0]); \
    FEN_POP_RETURN(kR3)

// A halfword of the first table chosen by a pair's second-table byte.
FEN_FUNC(Def18HalfAtA) { DEF18_HALF_AT(0x0204F8A4); }

// The same over the second table.
FEN_FUNC(Def18HalfAt) { DEF18_HALF_AT(0x0204F8C0); }

// The same over the third table.
FEN_FUNC(Def18HalfAtC) { DEF18_HALF_AT(0x0204F8DC); }

#undef DEF18_HALF_AT

// The name text id of an id; ids 6 and 21 have their own text until their
// query answers.
FEN_FUNC(DefIdNameTextId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 6) {
        FEN_CYCLES(2);
        r[0] = 27;
        FEN_CALL_NTH(GameVarQuery8, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::Ld32(r, 0x0204F9B0);
            FEN_POP_RETURN(kR4);
        }
    } else if (r[4] == 21) {
        FEN_CYCLES(2);
        r[0] = 28;
        FEN_CALL_NTH(GameVarQuery8, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::Ld32(r, 0x0204F9B4);
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(3);
    r[0] = (r[4] + 0x41B8) & 0xFFFF;
    FEN_POP_RETURN(kR4);
}

#define ID_LEVEL_PICK(boundPool, idLimit)            \
    FEN_CYCLES(6);                                   \
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr); \
    r[7] = r[0], r[6] = r[1];                        \
    r[0] = fen::Ld32(r, boundPool);                  \
    FEN_CALL_NTH(Rand16BelowAlt, 1);                 \
    FEN_CYCLES(3);                                   \
    r[5] = r[0];                                     \
    r[0] = fen::Ld32(r, boundPool);                  \
    FEN_CALL_NTH(Rand16BelowAlt, 2);                 \
    FEN_CYCLES(4);                                   \
    r[4] = r[0];                                     \
    if (fen::Ld8(r, r[7] + kPairId) >= (idLimit)) {  \
        r[0] = kNoOutcome;                           \
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7); \
    }                                                \
    r[0] = fen::Ld8(r, r[7] + kPairId);              \
    FEN_CALL(DefId180MapPlus1);                      \
    FEN_CYCLES(4);                                   \
    if (fen::Ld8(r, r[7] + kPairLevel) >= r[0]) {    \
        r[0] = kNoOutcome;                           \
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7); \
    }                                                \
    r[0] = r[6], r[1] = r[5], r[2] = r[4];           \
    FEN_CALL(GameIdListPick);                        \
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7)

// A random outcome for a pair of an id below 211, else 85; both numbers are
// drawn first.
FEN_FUNC(IdLevelPickA) { ID_LEVEL_PICK(0x02051564, 211); }

// Whether a pair, mapped onto its group, is on the fixed pair list.
FEN_FUNC(IdLevelPairListed) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kLr);
    r[fen::SP] -= 8;
    r[1] = r[0], r[0] = r[fen::SP];
    FEN_CALL(IdLevelMap);
    FEN_CYCLES(4);
    const u32 id = fen::Ld8(r, r[fen::SP] + kPairId), level = fen::Ld8(r, r[fen::SP] + kPairLevel);
    r[fen::SP] += 8;
    const u32 list = fen::Ld32(r, 0x020515C0);
    for (u32 i = 0;; i++) {
        FEN_CYCLES(6);
        const u32 entryId = fen::Ld8(r, list + 2 * i);
        if (entryId == kListEnd) break;
        if (entryId == id && fen::Ld8(r, list + 2 * i + 1) == level) {
            r[0] = 1;
            FEN_POP_RETURN(kR3 | kR4);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3 | kR4);
}

// A random outcome for a pair of an ordinary id, else 85; both numbers are
// drawn first.
FEN_FUNC(IdLevelPickB) { ID_LEVEL_PICK(0x020516D8, kOrdinaryIds); }

#undef ID_LEVEL_PICK

// Whether an id is beyond the ordinary ids or on the fixed id list.
FEN_FUNC(DefIdListed180) {
    FEN_CYCLES(4);
    if (r[0] >= kOrdinaryIds) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    const u32 list = fen::Ld32(r, 0x02051718);
    for (u32 i = 0;; i++) {
        FEN_CYCLES(5);
        const u32 b = fen::Ld8(r, list + i);
        if (b == kOrdinaryIds) break;
        if (b == r[0]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}
