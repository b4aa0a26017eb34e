// The two sort orders of entry arrays (special kind classes first or last,
// then by primary and secondary key), the digest of an entry, and the
// 16-record history of recorded entries.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kPushPool = 0x0205FA34, kContainsPool = 0x0205FAAC;

u32 History(u32* r, u32 pool, u32 i) {
    return fen::Ld32(r, fen::Ld32(r, pool) + kAnchorBlock) + kHistory + i * kHistoryRecordBytes;
}
} // namespace

// Sort order A: kind 3 variant 3 by its key flag, then kinds 8 and 5, then by keys.
// Sort order B (wide = true): also kind 6 variant 4, and kind 14 with 8 and 5.
#define ENTRY_ORDER_BODY(wide)                                                                                       \
    FEN_CYCLES(8);                                                                                                   \
    fen::Push(r, kR4ToR5 | kLr);                                                                                     \
    r[4] = r[0], r[5] = r[1];                                                                                        \
    {                                                                                                                \
        const u32 kA = fen::Ld8(r, r[4] + kEntryKind), vA = fen::Ld8(r, r[4] + kEntryVariant);                       \
        const u32 kB = fen::Ld8(r, r[5] + kEntryKind), vB = fen::Ld8(r, r[5] + kEntryVariant);                       \
        const u32 pA = fen::Ld8(r, r[4] + kEntryKey), pB = fen::Ld8(r, r[5] + kEntryKey);                            \
        const bool specialA = (kA == 3 && vA == 3) || ((wide) && kA == 6 && vA == 4);                                \
        const bool specialB = (kB == 3 && vB == 3) || ((wide) && kB == 6 && vB == 4);                                \
        if (specialA) {                                                                                              \
            r[0] = pA;                                                                                               \
            FEN_CALL_NTH(IdTable213Find, 1);                                                                         \
            FEN_CALL_NTH(GameVarFlag54, 1);                                                                          \
            r[0] = r[0] == 0 || pA >= pB ? 1 : 0;                                                                    \
        } else if (specialB) {                                                                                       \
            r[0] = pB;                                                                                               \
            FEN_CALL_NTH(IdTable213Find, 2);                                                                         \
            FEN_CALL_NTH(GameVarFlag54, 2);                                                                          \
            r[0] = r[0] != 0 && pA > pB ? 1 : 0;                                                                     \
        } else if (kA == 8 || kA == 5 || ((wide) && kA == 14)) {                                                     \
            r[0] = pA >= pB ? 1 : 0;                                                                                 \
        } else if (kB == 8 || kB == 5 || ((wide) && kB == 14)) {                                                     \
            r[0] = pA > pB ? 1 : 0;                                                                                  \
        } else {                                                                                                     \
            r[0] = pA > pB || (pA == pB && fen::Ld8(r, r[4] + kEntryKey2) > fen::Ld8(r, r[5] + kEntryKey2)) ? 1 : 0; \
        }                                                                                                            \
    }                                                                                                                \
    FEN_POP_RETURN(kR4ToR5)

// Whether two entries are to be exchanged in sort order A.
FEN_FUNC(Entry32OrderA) { ENTRY_ORDER_BODY(false); }

// Whether two entries are to be exchanged in sort order B.
FEN_FUNC(Entry32OrderB) { ENTRY_ORDER_BODY(true); }

#undef ENTRY_ORDER_BODY

// A 32-bit digest of the fields that make an entry what it is (not its state).
FEN_FUNC(Entry32Digest) {
    FEN_CYCLES(30);
    const u32 e = r[0];
    u32 d = fen::Lsl(fen::Ld8(r, e + kEntryVariant), 11) + fen::Ld8(r, e + kEntryKind) + fen::Ld8(r, e + kEntryKey) +
            fen::Ld8(r, e + kEntryKey2) + fen::Lsl(fen::Ld32(r, e + kEntryRandom), 8) +
            fen::Lsl(fen::Ld8(r, e + kEntrySymbol), 13) + fen::Lsl(fen::LdS16(r, e + kEntryIdA), 12) +
            fen::Lsl(fen::LdS16(r, e + kEntryIdB), 16) + fen::Lsl(fen::LdS16(r, e + kEntryIdC), 4) +
            fen::Lsl(fen::Ld16(r, e + kEntryIdD), 24) + fen::Lsl(fen::Ld8(r, e + kEntryParamKind), 2);
    if (fen::Ld8(r, e + kEntryParamKind) != 5) d += fen::Lsl(fen::Ld16(r, e + kEntryParam), 1);
    d += fen::Lsl(fen::Ld8(r, e + kEntryExtra), 21) + fen::Lsl(fen::Ld16(r, e + kEntryExtraValue), 22);
    r[0] = d;
    FEN_RETURN_LR();
}

// Records an entry as the newest of the 16 history records.
FEN_FUNC(EntryHistoryPush) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    for (u32 k = kHistoryRecords - 1; k >= 1; k--) {
        FEN_CYCLES(8);
        CopyWords(r, History(r, kPushPool, k), History(r, kPushPool, k - 1), kHistoryRecordBytes);
    }
    fen::St32(r, History(r, kPushPool, 0) + kTailKey, fen::Ld32(r, r[4] + kEntryKey));
    fen::St32(r, History(r, kPushPool, 0) + kTailRandom, fen::Ld32(r, r[4] + kEntryRandom));
    r[0] = r[4];
    FEN_CALL(Entry32Digest);
    fen::St32(r, History(r, kPushPool, 0) + kTailDigest, r[0]);
    FEN_POP_RETURN(kR4);
}

// Whether the history holds a record of the entry (keys, random word and digest).
FEN_FUNC(EntryHistoryContains) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    FEN_CALL(Entry32Digest);
    r[5] = r[0];
    for (u32 i = 0; i < kHistoryRecords; i++) {
        FEN_CYCLES(10);
        const u32 t = History(r, kContainsPool, i);
        if (fen::Ld8(r, t + kTailKey) == fen::Ld8(r, r[4] + kEntryKey) &&
            fen::Ld8(r, t + kTailKey2) == fen::Ld8(r, r[4] + kEntryKey2) &&
            fen::Ld32(r, t + kTailRandom) == fen::Ld32(r, r[4] + kEntryRandom) &&
            fen::Ld32(r, t + kTailDigest) == r[5]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4ToR5);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR5);
}
