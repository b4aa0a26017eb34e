// Turning a template into a concrete entry: keys, random word, ids and extra
// part drawn by the modes of the template's groups and checked as they are
// drawn; 0 complete, 1 this attempt failed, 2 the candidate lists are empty.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kTplKind = 32, kTplVariant = 33;
// Generate's locals: list count, key list, candidate pair, current list, special source, id list.
constexpr u32 kLocCount = 0, kLocKey = 4, kLocPair = 5, kLocList = 8, kLocSpecial = 12, kLocIds = 16, kLocals = 20;
constexpr u32 kKindIdRepeat = 70, kKind9Forbidden = 73;

u32 TplMode(u32* r, u32 t, u32 group) { return fen::Ld16(r, t + 2 + 6 * group); }
u32 TplCount(u32* r, u32 t, u32 group) { return fen::Ld16(r, t + 4 + 6 * group); }
u32 TplValue(u32* r, u32 t, u32 group) { return fen::LdS16(r, t + 6 + 6 * group); }
bool SameGroup(u32* r, u32 t, u32 a, u32 b) {
    return TplMode(r, t, a) == TplMode(r, t, b) && TplCount(r, t, a) == TplCount(r, t, b) &&
           fen::Ld16(r, t + 6 + 6 * a) == fen::Ld16(r, t + 6 + 6 * b);
}
} // namespace

// Builds the list of ids of a group's slice of the first id table that pass the pool test.
FEN_FUNC(IdListFilter) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[0] = 2 * fen::Ld16(r, r[5] + 2), r[1] = kTextHeap;
    FEN_CALL(MemAlloc);
    r[6] = r[0]; // the list
    r[7] = 0;    // kept
    FEN_CALL(IdTableBaseA);
    r[8] = r[0] + 2 * fen::Ld16(r, r[5] + 4);
    for (r[9] = 0; r[9] < fen::Ld16(r, r[5] + 2); r[9]++) {
        FEN_CYCLES(8);
        r[0] = fen::LdS16(r, r[8] + 2 * r[9]);
        FEN_CALL(PoolJumpFlagOne);
        if (r[0] != 0) fen::St16(r, r[6] + 2 * r[7]++, fen::Ld16(r, r[8] + 2 * r[9]));
    }
    fen::St32(r, r[4], r[6]);
    r[0] = r[7];
    FEN_POP_RETURN(kR4ToR9);
}

// Frees the list held in the locals, if any.
#define GEN_FREE_LIST(nth)                          \
    do {                                            \
        r[0] = fen::Ld32(r, r[fen::SP] + kLocList); \
        if (r[0] != 0) {                            \
            FEN_CALL_NTH(MemFree, nth);             \
            fen::St32(r, r[fen::SP] + kLocList, 0); \
        }                                           \
    } while (0)
// Stores an id into the entry, in its alternate form when the secondary key is even.
#define GEN_STORE_ALT(at, id, nth)                       \
    do {                                                 \
        r[0] = (id);                                     \
        if ((fen::Ld8(r, r[5] + kEntryKey2) & 1) == 0) { \
            FEN_CALL_NTH(KindAltForm, nth);              \
        }                                                \
        fen::St16(r, r[5] + (at), r[0]);                 \
    } while (0)
// Empties the entry and returns a failure code.
#define GEN_FAIL(code) \
    do {               \
        r[6] = (code); \
        goto fail;     \
    } while (0)

// Generates an entry from a template.
FEN_FUNC(Entry32Generate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kLocals;
    r[4] = r[0], r[5] = r[1];
    bool skipBC = false; // ids B and C set with id A
    r[0] = r[fen::SP] + kLocIds;
    FEN_CALL_NTH(EntryIdListGet, 1);
    fen::St32(r, r[fen::SP] + kLocCount, r[0]);
    if (r[0] == 0) GEN_FAIL(2);
    fen::St8(r, r[5] + kEntryState, kStateStaged);
    fen::St8(r, r[5] + kEntryKind, fen::Ld8(r, r[4] + kTplKind));
    fen::St8(r, r[5] + kEntryVariant, fen::Ld8(r, r[4] + kTplVariant));

    // Phase 1: keys.
    {
        const u32 m = TplMode(r, r[4], 1);
        const u32 loc = r[fen::SP];
        if (m <= 1) {
            fen::St8(r, loc + kLocKey, fen::Ld8(r, r[4] + 12));
            fen::St8(r, loc + kLocPair, fen::Ld8(r, r[4] + 12));
            if (m == 0) {
                r[0] = fen::Ld8(r, r[4] + 12);
                FEN_CALL(KeyOfferable);
                if (r[0] == 0) GEN_FAIL(1);
            }
            r[0] = r[5];
            FEN_CALL_NTH(Entry32SingleKeyKind, 1);
            r[7] = r[0];
            r[3] = r[0], r[0] = 1, r[1] = loc + kLocKey, r[2] = loc + kLocPair;
            FEN_CALL_NTH(KeyPairPickRandom, 1);
            if (r[0] != 1) GEN_FAIL(r[7] != 0 ? 1 : 2);
            r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = loc + kLocPair;
            FEN_CALL(Entry32CheckKeys);
            if (r[0] != 1) GEN_FAIL(1);
        } else if (m == 5) {
            if (fen::Ld8(r, r[4] + kTplKind) != 3 || fen::Ld8(r, r[4] + kTplVariant) != 3) GEN_FAIL(1);
            r[0] = loc + kLocSpecial;
            FEN_CALL(PoolWordStore);
            r[1] = kTextHeap;
            FEN_CALL_NTH(MemAlloc, 1);
            r[8] = r[0]; // buf
            FEN_CALL(Kind3KeysOpen);
            r[9] = r[0]; // n
            if (r[9] == 0) {
                r[0] = r[8];
                FEN_CALL_NTH(MemFree, 1);
                GEN_FAIL(1);
            }
            r[0] = r[5];
            FEN_CALL_NTH(Entry32SingleKeyKind, 2);
            r[3] = r[0], r[0] = r[9], r[1] = r[8], r[2] = loc + kLocPair;
            FEN_CALL_NTH(KeyPairPickRandom, 2);
            r[9] = r[0]; // p
            r[0] = fen::Ld8(r, r[5] + kEntryKind), r[1] = r[5] + kEntryVariant, r[2] = fen::Ld8(r, loc + kLocPair);
            FEN_CALL(KeySecondaryCount);
            fen::St8(r, loc + kLocPair + 1, r[0]);
            for (;;) {
                FEN_CYCLES(6);
                if (fen::Ld8(r, loc + kLocPair + 1) == 0) break;
                r[0] = loc + kLocPair;
                FEN_CALL(IdLevelPairListed);
                if (r[0] == 0) break;
                fen::St8(r, loc + kLocPair + 1, fen::Ld8(r, loc + kLocPair + 1) - 1);
            }
            r[0] = r[8];
            FEN_CALL_NTH(MemFree, 2);
            if (r[9] == 0 || fen::Ld8(r, loc + kLocPair + 1) == 0) GEN_FAIL(1);
        } else {
            r[7] = fen::Ld32(r, 0x0205DFA4);
            r[9] = fen::Ld32(r, r[7] + kAnchorByteCount);
            if (r[9] == 0) GEN_FAIL(2);
            r[0] = r[5];
            FEN_CALL_NTH(Entry32SingleKeyKind, 3);
            r[8] = r[0];
            r[3] = r[0], r[0] = r[9], r[1] = fen::Ld32(r, r[7] + kAnchorByteList), r[2] = loc + kLocPair;
            FEN_CALL_NTH(KeyPairPickRandom, 3);
            if (r[0] == 0) GEN_FAIL(r[8] != 0 ? 1 : 2);
            const u32 kind = fen::Ld8(r, r[5] + kEntryKind);
            const bool kind10v4 = kind == 10 && fen::Ld8(r, r[5] + kEntryVariant) == 4;
            if (kind - 2 <= 3 || kind10v4) {
                r[0] = fen::Ld8(r, loc + kLocPair);
                FEN_CALL(Def12ByteB);
                if (r[0] < 4) GEN_FAIL(1);
            } else if (kind == 6 || kind == 7) {
                if (kind == 7) {
                    r[0] = fen::Ld8(r, loc + kLocPair);
                    FEN_CALL(Def12ByteA);
                    if (r[0] == 0) GEN_FAIL(1);
                }
                r[0] = loc + kLocPair, r[1] = kind;
                FEN_CALL(KeyClassLow);
                if (r[0] == 0) GEN_FAIL(1);
            }
        }
        fen::St8(r, r[5] + kEntryKey, fen::Ld8(r, loc + kLocPair));
        fen::St8(r, r[5] + kEntryKey2, fen::Ld8(r, loc + kLocPair + 1));
    }

    // Phase 2: random word and id A.
    FEN_CALL(Mt19937Next);
    fen::St32(r, r[5] + kEntryRandom, r[0] & 0xFFFFFF);
    fen::St32(r, r[fen::SP] + kLocList, 0);
    r[6] = 0;  // q
    r[11] = 0; // list count kept for the next group
    {
        const u32 m = TplMode(r, r[4], 2);
        if (m <= 1) {
            r[7] = TplValue(r, r[4], 2);
            r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7], r[3] = 1;
            FEN_CALL_NTH(Entry32CheckIdA, 1);
            if (r[0] != 1) GEN_FAIL(1);
            if (fen::Ld8(r, r[4] + kTplKind) == 11 && fen::Ld8(r, r[4] + kTplVariant) == 0) {
                const u32 p = fen::Ld32(r, 0x0205DFA8);
                r[0] = r[7], r[1] = r[7] == p || r[7] == p + 600 ? 0 : 1;
                FEN_CALL(KindOfferable);
                if (r[0] == 0) GEN_FAIL(1);
                fen::St16(r, r[5] + kEntryIdA, r[7]);
                fen::St16(r, r[5] + kEntryIdB, fen::Ld16(r, r[4] + 24));
                fen::St16(r, r[5] + kEntryIdC, fen::Ld16(r, r[4] + 30));
                skipBC = true;
            } else {
                r[0] = r[7];
                if (m == 0) {
                    FEN_CALL_NTH(PoolJumpFlagOne, 1);
                } else {
                    FEN_CALL_NTH(KindAllowedNormalised, 1);
                }
                if (r[0] == 0) GEN_FAIL(1);
                fen::St16(r, r[5] + kEntryIdA, r[7]);
            }
        } else if (m == 2) {
            r[0] = r[fen::SP] + kLocList, r[1] = r[4] + 14;
            FEN_CALL_NTH(IdListFilter, 1);
            r[11] = r[0];
            if (r[11] == 0) {
                GEN_FREE_LIST(3);
                GEN_FAIL(1);
            }
            FEN_CALL_NTH(Rand16Below, 1);
            r[7] = fen::LdS16(r, fen::Ld32(r, r[fen::SP] + kLocList) + 2 * r[0]);
            r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7], r[3] = 1;
            FEN_CALL_NTH(Entry32CheckIdA, 2);
            if (r[0] != 1) {
                GEN_FREE_LIST(4);
                GEN_FAIL(1);
            }
            if (!SameGroup(r, r[4], 2, 3)) GEN_FREE_LIST(5);
            GEN_STORE_ALT(kEntryIdA, r[7], 1);
        } else if (m == 3) {
            FEN_CALL_NTH(IdTableBaseA, 1);
            r[8] = r[0] + 2 * TplValue(r, r[4], 2);
            r[0] = TplCount(r, r[4], 2);
            FEN_CALL_NTH(Rand16Below, 2);
            r[7] = fen::LdS16(r, r[8] + 2 * r[0]);
            r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7], r[3] = 1;
            FEN_CALL_NTH(Entry32CheckIdA, 3);
            if (r[0] != 1) GEN_FAIL(1);
            r[0] = r[7];
            FEN_CALL_NTH(KindAllowedNormalised, 2);
            if (r[0] == 0) GEN_FAIL(1);
            GEN_STORE_ALT(kEntryIdA, r[7], 2);
        } else if (m == 4) {
            r[0] = r[fen::SP] + kLocList;
            FEN_CALL_NTH(EntryIdListGet, 2);
            if (r[0] == 0) GEN_FAIL(2);
            FEN_CALL_NTH(Rand16BelowAlt, 1);
            r[7] = fen::LdS16(r, fen::Ld32(r, r[fen::SP] + kLocList) + 2 * r[0]);
            fen::St32(r, r[fen::SP] + kLocList, 0);
            r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7], r[3] = 1;
            FEN_CALL_NTH(Entry32CheckIdA, 4);
            if (r[0] != 1) GEN_FAIL(1);
            GEN_STORE_ALT(kEntryIdA, r[7], 3);
        }
    }

    // Phase 3: ids B and C.
    if (!skipBC) {
        r[0] = r[5];
        FEN_CALL(Entry32IdsMustMatch);
        if (r[0] == 1) {
            GEN_FREE_LIST(6);
            fen::St16(r, r[5] + kEntryIdB, fen::Ld16(r, r[5] + kEntryIdA));
            fen::St16(r, r[5] + kEntryIdC, 0);
        } else {
            const u32 kind = fen::Ld8(r, r[5] + kEntryKind), variant = fen::Ld8(r, r[5] + kEntryVariant);
            const u32 c = (kind == 10 && variant == 6) || (kind == 11 && variant == 0) ? 2 : 1;
            if (c == 1) fen::St16(r, r[5] + kEntryIdC, 0);
            for (r[9] = 0; r[9] < c; r[9]++) {
                FEN_CYCLES(10);
                const u32 g = 3 + r[9], target = kEntryIdB + 2 * r[9];
                const u32 m = TplMode(r, r[4], g);
                if (m <= 1) {
                    r[7] = TplValue(r, r[4], g);
                    r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7], r[3] = 0;
                    FEN_CALL_NTH(Entry32CheckIdA, 5);
                    if (r[0] != 1) GEN_FAIL(1);
                    if (fen::Ld8(r, r[4] + kTplKind) == 10 && fen::Ld8(r, r[4] + kTplVariant) == 6) {
                        r[0] = r[7];
                        FEN_CALL_NTH(PoolJumpFlagOne, 2);
                        if (r[0] == 0) GEN_FAIL(1);
                        fen::St16(r, r[5] + kEntryIdB, r[7]);
                        if (fen::Ld16(r, r[4] + 30) == 0) GEN_FAIL(1);
                        fen::St16(r, r[5] + kEntryIdC, fen::Ld16(r, r[4] + 30));
                        break;
                    }
                    r[0] = r[7];
                    if (m == 0) {
                        FEN_CALL_NTH(PoolJumpFlagOne, 3);
                    } else {
                        FEN_CALL_NTH(KindAllowedNormalised, 3);
                    }
                    if (r[0] == 0) GEN_FAIL(1);
                    fen::St16(r, r[5] + target, r[7]);
                } else if (m == 2) {
                    if (fen::Ld32(r, r[fen::SP] + kLocList) == 0) {
                        r[0] = r[fen::SP] + kLocList, r[1] = r[4] + 2 + 6 * g;
                        FEN_CALL_NTH(IdListFilter, 2);
                        r[11] = r[0];
                        if (r[11] == 0) {
                            GEN_FREE_LIST(7);
                            GEN_FAIL(1);
                        }
                    }
                    r[0] = r[11];
                    FEN_CALL_NTH(Rand16Below, 3);
                    r[7] = fen::LdS16(r, fen::Ld32(r, r[fen::SP] + kLocList) + 2 * r[0]);
                    r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7], r[3] = 0;
                    FEN_CALL_NTH(Entry32CheckIdA, 6);
                    if (r[0] != 1) {
                        GEN_FREE_LIST(8);
                        GEN_FAIL(1);
                    }
                    if (!(r[9] + 1 < c && SameGroup(r, r[4], g, g + 1))) GEN_FREE_LIST(9);
                    GEN_STORE_ALT(target, r[7], 4);
                } else if (m == 3) {
                    FEN_CALL_NTH(IdTableBaseA, 2);
                    r[8] = r[0] + 2 * TplValue(r, r[4], g);
                    r[0] = TplCount(r, r[4], g);
                    FEN_CALL_NTH(Rand16Below, 4);
                    r[7] = fen::LdS16(r, r[8] + 2 * r[0]);
                    r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7], r[3] = 0;
                    FEN_CALL_NTH(Entry32CheckIdA, 7);
                    if (r[0] != 1) GEN_FAIL(1);
                    r[0] = r[7];
                    FEN_CALL_NTH(KindAllowedNormalised, 4);
                    if (r[0] == 0) GEN_FAIL(1);
                    GEN_STORE_ALT(target, r[7], 5);
                    fen::St32(r, r[fen::SP] + kLocList, 0);
                } else if (m == 4 || m == 6) {
                    r[0] = r[fen::SP] + kLocList;
                    FEN_CALL_NTH(EntryIdListGet, 3);
                    if (r[0] == 0) GEN_FAIL(2);
                    FEN_CALL_NTH(Rand16BelowAlt, 2);
                    r[7] = fen::LdS16(r, fen::Ld32(r, r[fen::SP] + kLocList) + 2 * r[0]);
                    fen::St32(r, r[fen::SP] + kLocList, 0);
                    r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7], r[3] = 0;
                    FEN_CALL_NTH(Entry32CheckIdA, 8);
                    if (r[0] != 1) GEN_FAIL(1);
                    GEN_STORE_ALT(target, r[7], 6);
                }
            }
        }
    }

    // Phase 4: id D.
    {
        const u32 m = TplMode(r, r[4], 0);
        if (m <= 1) {
            r[7] = TplValue(r, r[4], 0);
            r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7];
            FEN_CALL_NTH(Entry32CheckIdB, 1);
            if (r[0] != 1) GEN_FAIL(1);
            if (m == 0) {
                r[0] = r[7];
                FEN_CALL_NTH(ValueMarkedForAnyId, 1);
                if (r[0] == 0) GEN_FAIL(1);
            }
            fen::St16(r, r[5] + kEntryIdD, r[7]);
        } else if (m == 2 || m == 3) {
            FEN_CALL(IdTableBaseB);
            r[8] = r[0] + 2 * TplValue(r, r[4], 0);
            if (m == 2) {
                r[0] = 2 * TplCount(r, r[4], 0), r[1] = kTextHeap;
                FEN_CALL_NTH(MemAlloc, 2);
                r[10] = r[0];
                r[11] = 0;
                for (r[9] = 0; r[9] < TplCount(r, r[4], 0); r[9]++) {
                    FEN_CYCLES(8);
                    r[0] = fen::LdS16(r, r[8] + 2 * r[9]);
                    FEN_CALL_NTH(ValueMarkedForAnyId, 2);
                    if (r[0] != 0) fen::St16(r, r[10] + 2 * r[11]++, fen::Ld16(r, r[8] + 2 * r[9]));
                }
                if (r[11] == 0) {
                    r[0] = r[10];
                    FEN_CALL_NTH(MemFree, 10);
                    GEN_FAIL(1);
                }
                r[0] = r[11];
                FEN_CALL_NTH(Rand16BelowAlt, 3);
                r[7] = fen::LdS16(r, r[10] + 2 * r[0]);
                r[0] = r[10];
                FEN_CALL_NTH(MemFree, 11);
            } else {
                r[0] = TplCount(r, r[4], 0);
                FEN_CALL_NTH(Rand16BelowAlt, 4);
                r[7] = fen::LdS16(r, r[8] + 2 * r[0]);
            }
            r[0] = fen::Ld8(r, r[4] + kTplKind), r[1] = r[4] + kTplVariant, r[2] = r[7];
            FEN_CALL_NTH(Entry32CheckIdB, 2);
            if (r[0] != 1) GEN_FAIL(1);
            fen::St16(r, r[5] + kEntryIdD, r[7]);
        } else if (m == 4) {
            r[8] = fen::Ld32(r, 0x0205DFA4);
            r[7] = kKindIdRepeat;
            if (fen::Ld32(r, r[8] + kAnchorList3Count) != 0) {
                r[0] = fen::Ld32(r, r[8] + kAnchorList3Count);
                FEN_CALL_NTH(Rand16BelowAlt, 5);
                r[7] = fen::LdS16(r, fen::Ld32(r, r[8] + kAnchorList3) + 2 * r[0]);
            }
            fen::St16(r, r[5] + kEntryIdD, r[7]);
            if (r[7] == 0) {
                const u32 kind = fen::Ld8(r, r[5] + kEntryKind);
                if (kind == 6 || kind == 7) GEN_FAIL(1);
                for (;;) {
                    FEN_CYCLES(10);
                    r[0] = r[5] + kEntryKey, r[1] = fen::Ld8(r, r[5] + kEntryKind), r[2] = r[5] + kEntryIdD;
                    FEN_CALL(EntryParamRoll);
                    r[0] = fen::LdS16(r, r[5] + kEntryIdD);
                    FEN_CALL(Rec16IsClass0or1);
                    if (r[0] != 0) continue;
                    r[0] = fen::LdS16(r, r[5] + kEntryIdD);
                    FEN_CALL(IdNotIn178_183_187);
                    if (r[0] != 0) break;
                }
            }
        }
    }

    // Phase 5: extra part and finishing by kind.
    {
        const u32 key = fen::Ld8(r, r[5] + kEntryKey);
        bool noExtra = key == 38 || key == 41;
        if (!noExtra) {
            r[0] = key;
            FEN_CALL_NTH(Def12ByteB, 2);
            noExtra = r[0] < 4;
        }
        if (noExtra) {
            fen::St8(r, r[5] + kEntryExtra, 0);
            fen::St16(r, r[5] + kEntryExtraValue, 0);
        } else {
            r[0] = fen::Ld16(r, r[fen::SP] + kLocCount), r[1] = fen::Ld32(r, r[fen::SP] + kLocIds),
            r[2] = r[5] + kEntryExtra;
            FEN_CALL(ExtraPartRollDefault);
        }
        fen::St8(r, r[5] + kEntrySymbol, 0);
        const u32 kind = fen::Ld8(r, r[5] + kEntryKind), v = fen::Ld8(r, r[5] + kEntryVariant);
        if (kind == 3 && (v == 1 || v == 2)) {
            r[0] = 3, r[1] = v;
            FEN_CALL_NTH(EntrySymbolPick, 1);
            fen::St8(r, r[5] + kEntrySymbol, r[0]);
        } else if ((kind == 6 && v == 4) || (kind == 11 && v == 5)) {
            r[0] = kind, r[1] = r[5] + kEntryVariant, r[2] = fen::Ld8(r, r[5] + kEntryKey);
            FEN_CALL_NTH(KeySecondaryCount, 2);
            r[7] = r[0];
            r[0] = fen::Ld8(r, r[5] + kEntryKey), r[1] = r[7], r[2] = 1;
            FEN_CALL(Entry32KeyExists);
            if (r[0] == 1) GEN_FAIL(1);
            fen::St8(r, r[5] + kEntryKey2, r[7]);
        } else if (kind == 9) {
            if (fen::LdS16(r, r[5] + kEntryIdD) == kKind9Forbidden ||
                fen::LdS16(r, r[5] + kEntryIdA) == fen::LdS16(r, r[5] + kEntryIdB))
                GEN_FAIL(1);
        } else if (kind == 10 && v == 6) {
            r[0] = 10, r[1] = 6;
            FEN_CALL_NTH(EntrySymbolPick, 2);
            fen::St8(r, r[5] + kEntrySymbol, r[0]);
        } else if (kind == 12) {
            r[0] = 12, r[1] = v;
            FEN_CALL_NTH(EntrySymbolPick, 3);
            fen::St8(r, r[5] + kEntrySymbol, r[0]);
            fen::St8(r, r[5] + kEntryExtra, 0);
            fen::St16(r, r[5] + kEntryExtraValue, 0);
        } else if (kind == 14) {
            if (v == 2) GEN_FAIL(1);
            if (v == 1) {
                fen::St8(r, r[5] + kEntryExtra, 0);
                fen::St16(r, r[5] + kEntryExtraValue, 0);
            }
        }
        if (kind == 11) {
            r[0] = 11, r[1] = v;
            FEN_CALL_NTH(EntrySymbolPick, 4);
            fen::St8(r, r[5] + kEntrySymbol, r[0]);
        }
    }
    r[0] = 0;
    r[fen::SP] += kLocals;
    FEN_POP_RETURN(kR4ToR11);

fail:
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(Entry32Reset);
    r[0] = r[6];
    r[fen::SP] += kLocals;
    FEN_POP_RETURN(kR4ToR11);
}

#undef GEN_FREE_LIST
#undef GEN_STORE_ALT
#undef GEN_FAIL
