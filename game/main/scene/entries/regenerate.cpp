// The regeneration run of the four generated areas, its candidate lists,
// the publication of the single entry's id, and the symbol code of an entry.
#include "game/declarations/hooks.h"
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kTries = 30;
constexpr u32 kIdListBytes = 1072, kLastListId = 535, kByteListBytes = 180, kKeys = 180, kTableListBytes = 728;
constexpr u32 kQueryRun = 3, kQueryAll = 9;

u32 Anchor(u32* r, u32 pool) { return fen::Ld32(r, pool); }
} // namespace

// The fill loop of one area: entries 0..last from random templates, each
// retried up to 30 times in a row; the area's parameter flag and whether it
// publishes the entry's id.
#define REGEN_FILL(area, last, flag, publish, nth)                                                                  \
    do {                                                                                                            \
        r[0] = (area);                                                                                              \
        FEN_CALL_NTH(TemplateWeightsBuild, nth);                                                                    \
        if (r[0] != 0) {                                                                                            \
            r[8] = 0;      /* i */                                                                                  \
            r[9] = kTries; /* tries */                                                                              \
            while (static_cast<s32>(r[8]) <= static_cast<s32>(last)) {                                              \
                FEN_CYCLES(10);                                                                                     \
                r[10] = fen::Ld32(r, Anchor(r, 0x0205E948) + kAnchorBlock) + kAreaOffset[area] + fen::Lsl(r[8], 5); \
                r[0] = r[10];                                                                                       \
                FEN_CALL_NTH(TemplatePickRandom, nth);                                                              \
                if (r[0] == 0) {                                                                                    \
                    r[0] = 1;                                                                                       \
                } else {                                                                                            \
                    r[1] = r[10];                                                                                   \
                    FEN_CALL_NTH(Entry32Generate, nth);                                                             \
                    if (r[0] == 0) {                                                                                \
                        r[0] = r[10], r[1] = (flag);                                                                \
                        FEN_CALL_NTH(EntryParamPrepare, nth);                                                       \
                        if (publish) {                                                                              \
                            r[0] = r[10];                                                                           \
                            FEN_CALL(Entry32IdPublish);                                                             \
                        }                                                                                           \
                        r[0] = 0;                                                                                   \
                    }                                                                                               \
                }                                                                                                   \
                if (r[0] == 2) break;                                                                               \
                if (r[0] == 1) {                                                                                    \
                    r[9] -= 1;                                                                                      \
                    if (static_cast<s32>(r[9]) <= 0) break;                                                         \
                    continue;                                                                                       \
                }                                                                                                   \
                r[9] = kTries;                                                                                      \
                r[8] += 1;                                                                                          \
            }                                                                                                       \
        }                                                                                                           \
        FEN_CALL_NTH(TemplateWeightsFree, nth);                                                                     \
    } while (0)

namespace {
constexpr u32 kAreaOffset[] = {kArea0, kArea512, kArea768, kArea800};
}

// Refills the four generated areas from random templates in one run.
FEN_FUNC(Entry32Regenerate) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR10 | kLr);
    r[0] = 4, r[1] = 8;
    FEN_CALL_NTH(Rand16Between, 1);
    r[4] = r[0]; // last0
    r[0] = 4, r[1] = 8;
    FEN_CALL_NTH(Rand16Between, 2);
    r[5] = r[0]; // last1
    r[0] = kQueryRun;
    FEN_CALL(GameVarQuery8);
    if (r[0] == 0) FEN_POP_RETURN(kR4ToR10);
    for (u32 area : {kArea0, kArea512}) {
        for (u32 i = 0; i < kAreaEntries; i++) {
            FEN_CYCLES(4);
            fen::St8(r, fen::Ld32(r, Anchor(r, 0x0205E948) + kAnchorBlock) + area + 32 * i, 0);
        }
    }
    fen::St8(r, fen::Ld32(r, Anchor(r, 0x0205E948) + kAnchorBlock) + kArea768, 0);
    fen::St8(r, fen::Ld32(r, Anchor(r, 0x0205E948) + kAnchorBlock) + kArea800, 0);
    FEN_CALL(GlobalHalf0Get);
    r[6] = fen::Lsl(r[0], 16);
    FEN_CALL(Rand16Next);
    r[0] |= r[6];
    FEN_CALL(Mt19937Seed);
    FEN_CALL(EntryIdListBuild);
    FEN_CALL(EntryByteListBuild);
    FEN_CALL(EntryTableListBuild);
    REGEN_FILL(3, 0, 0, false, 1);
    REGEN_FILL(2, 0, 1, true, 2);
    REGEN_FILL(0, r[4], 0, false, 3);
    REGEN_FILL(1, r[5], 0, false, 4);
    FEN_CALL(EntryIdListFree);
    FEN_CALL(EntryByteListFree);
    FEN_CALL(EntryTableListFree);
    r[0] = kAreaEntries, r[1] = fen::Ld32(r, Anchor(r, 0x0205E948) + kAnchorBlock) + kArea0;
    FEN_CALL_NTH(Entry32ArrayCompact, 1);
    r[0] = kAreaEntries, r[1] = fen::Ld32(r, Anchor(r, 0x0205E948) + kAnchorBlock) + kArea0;
    r[2] = fen::Ld32(r, 0x0205E94C);
    FEN_CALL_NTH(Entry32ArraySort, 1);
    r[0] = kAreaEntries, r[1] = fen::Ld32(r, Anchor(r, 0x0205E948) + kAnchorBlock) + kArea512;
    FEN_CALL_NTH(Entry32ArrayCompact, 2);
    r[0] = kAreaEntries, r[1] = fen::Ld32(r, Anchor(r, 0x0205E948) + kAnchorBlock) + kArea512;
    r[2] = fen::Ld32(r, 0x0205E950);
    FEN_CALL_NTH(Entry32ArraySort, 2);
    FEN_CALL(Mt19937Next);
    FEN_CALL(StoreWordArg);
    FEN_POP_RETURN(kR4ToR10);
}

#undef REGEN_FILL

// Hands the id of the single entry at +0x300 on (kinds 11 and 14 draw one from the id list).
FEN_FUNC(Entry32IdPublish) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    const u32 kind = fen::Ld8(r, r[4] + kEntryKind);
    if (kind == 11 || kind == 14) {
        r[0] = r[fen::SP];
        FEN_CALL(EntryIdListGet);
        r[5] = r[0];
        if (static_cast<s32>(r[5]) <= 0) {
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4ToR6);
        }
        for (;;) {
            FEN_CYCLES(6);
            r[0] = r[5];
            FEN_CALL(Rand16Below);
            r[6] = fen::LdS16(r, fen::Ld32(r, r[fen::SP]) + 2 * r[0]);
            if (kind == 14 || r[6] != fen::LdS16(r, r[4] + kEntryIdA)) break;
            if (r[5] == 1) {
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4ToR6);
            }
        }
        r[0] = r[6];
    } else {
        r[0] = fen::LdS16(r, r[4] + kEntryIdA);
    }
    FEN_CALL(PoolJumpFill68);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR6);
}

// The count of the id candidate list, and the list through a pointer given.
FEN_FUNC(EntryIdListGet) {
    FEN_CYCLES(5);
    r[1] = Anchor(r, 0x0205F754);
    if (r[0] != 0) fen::St32(r, r[0], fen::Ld32(r, r[1] + kAnchorIdList));
    r[0] = fen::Ld32(r, r[1] + kAnchorIdCount);
    FEN_RETURN_LR();
}

// Builds the ids 1..535 that pass the pool test.
FEN_FUNC(EntryIdListBuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[0] = kIdListBytes, r[1] = kTextHeap;
    FEN_CALL(MemAlloc);
    r[4] = r[0];
    r[5] = 0;
    for (r[6] = 1; r[6] <= kLastListId; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[6];
        FEN_CALL(PoolJumpFlagOne);
        if (r[0] != 0) fen::St16(r, r[4] + 2 * r[5]++, r[6]);
    }
    if (r[5] != 0) {
        fen::St32(r, Anchor(r, 0x0205F7C0) + kAnchorIdList, r[4]);
        fen::St32(r, Anchor(r, 0x0205F7C0) + kAnchorIdCount, r[5]);
    } else {
        r[0] = r[4];
        FEN_CALL(MemFree);
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR6);
}

// Frees the id list.
FEN_FUNC(EntryIdListFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Anchor(r, 0x0205F7F0);
    r[0] = fen::Ld32(r, r[4] + kAnchorIdList);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        fen::St32(r, r[4] + kAnchorIdCount, 0);
        fen::St32(r, r[4] + kAnchorIdList, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Builds the primary keys 0..179 that are offerable now.
FEN_FUNC(EntryByteListBuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kKeys;
    r[0] = kByteListBytes, r[1] = kTextHeap;
    FEN_CALL(MemAlloc);
    r[4] = r[0];
    for (u32 i = 0; i < kKeys; i += 4) fen::St32(r, r[fen::SP] + i, 0);
    for (r[6] = 0; r[6] < kKeys; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[6];
        FEN_CALL(KeyOfferable);
        if (r[0] != 0) fen::St8(r, r[fen::SP] + r[6], 1);
    }
    r[5] = 0;
    for (r[6] = 0; r[6] < kKeys; r[6]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[fen::SP] + r[6]) != 0) fen::St8(r, r[4] + r[5]++, r[6]);
    }
    if (r[5] != 0) {
        fen::St32(r, Anchor(r, 0x0205F89C) + kAnchorByteList, r[4]);
        fen::St32(r, Anchor(r, 0x0205F89C) + kAnchorByteCount, r[5]);
    } else {
        r[0] = r[4];
        FEN_CALL(MemFree);
    }
    r[0] = r[5];
    r[fen::SP] += kKeys;
    FEN_POP_RETURN(kR4ToR6);
}

// Frees the key list.
FEN_FUNC(EntryByteListFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Anchor(r, 0x0205F8CC);
    r[0] = fen::Ld32(r, r[4] + kAnchorByteList);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        fen::St32(r, r[4] + kAnchorByteCount, 0);
        fen::St32(r, r[4] + kAnchorByteList, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Builds the list of marked values.
FEN_FUNC(EntryTableListBuild) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[0] = kTableListBytes, r[1] = kTextHeap;
    FEN_CALL(MemAlloc);
    r[4] = r[0];
    FEN_CALL(MarkedValuesCollect);
    r[5] = r[0];
    if (r[5] != 0) {
        fen::St32(r, Anchor(r, 0x0205F908) + kAnchorList3, r[4]);
        fen::St32(r, Anchor(r, 0x0205F908) + kAnchorList3Count, r[5]);
    } else {
        r[0] = r[4];
        FEN_CALL(MemFree);
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR5);
}

// Frees the list of marked values.
FEN_FUNC(EntryTableListFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Anchor(r, 0x0205F938);
    r[0] = fen::Ld32(r, r[4] + kAnchorList3);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        fen::St32(r, r[4] + kAnchorList3Count, 0);
        fen::St32(r, r[4] + kAnchorList3, 0);
    }
    FEN_POP_RETURN(kR4);
}

// The symbol code of an entry of kind 3, 10, 11 or 12; 0 for others.
FEN_FUNC(EntrySymbolPick) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    const u32 k = r[0], v = r[1];
    if (k == 3 && (v == 1 || v == 2)) {
        r[0] = v == 1 ? 0xA5 : 0x6F;
    } else if (k == 11 && v - 1 <= 4) {
        r[0] = 0x90 + v;
    } else if ((k == 10 && v == 6) || (k == 11 && v == 0)) {
        r[0] = fen::Ld32(r, k == 10 ? 0x02060078 : 0x0206007C);
        r[1] = ~0u;
        FEN_CALL_NTH(StrRandomChar, 1);
    } else if (k == 12) {
        r[0] = kQueryAll;
        FEN_CALL(GameVarQuery8);
        r[1] = r[0] != 0 ? ~0u : 15;
        r[0] = fen::Ld32(r, 0x02060080);
        FEN_CALL_NTH(StrRandomChar, 2);
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// A random byte of a string (of its first m bytes when m is not negative).
FEN_FUNC(StrRandomChar) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[5] = 0;
    while (fen::Ld8(r, r[4] + r[5]) != 0) {
        FEN_CYCLES(4);
        r[5]++;
    }
    if (static_cast<s32>(r[1]) >= 0 && static_cast<s32>(r[5]) > static_cast<s32>(r[1])) r[5] = r[1];
    FEN_CALL(Rand16Next);
    if (r[5] == 0) {
        // An empty string would divide by 0 and index past it: give its terminator.
        r[0] = fen::Ld8(r, r[4]);
        FEN_POP_RETURN(kR4ToR5);
    }
    r[1] = r[5];
    FEN_CALL(HookDivS32);
    r[0] = fen::Ld8(r, r[4] + r[1]);
    FEN_POP_RETURN(kR4ToR5);
}
