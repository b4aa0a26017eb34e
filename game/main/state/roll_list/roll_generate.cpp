// Refilling the roll list: records of the roll data file drawn by weight from
// three sources (the roster's kinds, random kinds, the type bytes of the kinds
// chosen), each record only when its threshold is within the progress value.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kScratchSizePool = 0x0201309C, kStartFormatPool = 0x020130A0, kRosterFormatPool = 0x020130A4;
constexpr u32 kKindBoundPool = 0x020130A8, kTypeTablePool = 0x020130AC, kListPool = 0x020130B0;
constexpr u32 kDuplicateFormatPool = 0x020130B4;
constexpr u32 kScratchHeap = 15;

// RollPick: {count, weight sum, five record addresses}.
constexpr u32 kPickCount = 0, kPickSum = 4, kPickRecords = 8, kPickSize = 28;
// Scratch block: candidate kinds, chosen kinds, picks.
constexpr u32 kCandidates = 0, kChosen = 2310, kPicks = 2348;
constexpr u32 kMaxChosen = 16, kTypeFlags = 18, kTypeKeys = 4, kKindKeys = 4;

// Stack frame of RollListGenerate.
constexpr u32 kOutArg = 0, kRosterIds = 8, kDistinct = 16, kFlags = 24, kTypeRecords = 48;
constexpr u32 kLocals = 336, kFrame = 368;
constexpr u32 kLocT = 0, kLocM = 4, kLocLeft = 8, kLocQ = 12, kLocC0 = 16, kLocG = 20, kLocProduced = 24,
              kLocTypeCount = 28;

inline u32 Local(u32* r, u32 at) { return fen::Ld32(r, r[fen::SP] + kLocals + at); }
inline void SetLocal(u32* r, u32 at, u32 v) { fen::St32(r, r[fen::SP] + kLocals + at, v); }
inline u32 Pick(u32* r, u32 i) { return r[4] + kPicks + i * kPickSize; }

// Adds a found record to a pick when its threshold is within the progress value.
inline bool AddToPick(u32* r, u32 pick, u32 record, u32 progress) {
    if (record == 0 || static_cast<s32>(fen::Ld16(r, record + kRollThreshold)) > static_cast<s32>(progress))
        return false;
    const u32 n = fen::Ld32(r, pick + kPickCount);
    fen::St32(r, pick + kPickRecords + 4 * n, record);
    fen::St32(r, pick + kPickSum, fen::Ld32(r, pick + kPickSum) + fen::Ld16(r, record + kRollWeight));
    fen::St32(r, pick + kPickCount, n + 1);
    return true;
}
} // namespace

// Fills a pick with the records of a kind's four roll keys and its paired key,
// and flags the kind's two type bytes; 1 when a record was added.
FEN_FUNC(RollKindCollect) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[9] = r[0];
    r[8] = r[1];
    r[7] = r[2];
    FEN_CALL(GameVarDerived49);
    FEN_CYCLES(4);
    r[6] = r[0];
    fen::St32(r, r[8] + kPickCount, 0);
    fen::St32(r, r[8] + kPickSum, 0);
    r[5] = 0;
    for (r[4] = 0; r[4] < kKindKeys; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[9];
        r[1] = r[4];
        FEN_CALL(KindDefHalf52At);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CALL_NTH(RollFileFind, 1);
        FEN_CYCLES(8);
        if (AddToPick(r, r[8], r[0], r[6])) r[5] = 1;
    }
    FEN_CYCLES(2);
    r[0] = r[9];
    FEN_CALL(GameKeyPairLookup);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CALL_NTH(RollFileFind, 2);
        FEN_CYCLES(8);
        if (AddToPick(r, r[8], r[0], r[6])) r[5] = 1;
    }
    for (r[4] = 0; r[4] < 2; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[9];
        r[1] = r[4];
        FEN_CALL(KindDefByte20At);
        FEN_CYCLES(3);
        if (r[0] != 0) fen::St8(r, r[7] + r[0], 1);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR4ToR9);
}

// Refills the roll list with 4 to 8 distinct keys drawn by weight; 0 (and an
// empty list) when no record qualifies.
FEN_FUNC(RollListGenerate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrame;
    FEN_CALL(GameVarDerived49);
    FEN_CYCLES(2);
    r[8] = r[0];
    // Loads the file unless it is loaded already; what it answers says whose it is.
    FEN_CALL(RollFileLoad);
    FEN_CYCLES(4);
    r[7] = r[0] != 0 ? 1 : 0;
    r[0] = fen::Ld32(r, kScratchSizePool);
    r[1] = kScratchHeap;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    for (u32 i = 0; i < kTypeFlags; i++) fen::St8(r, r[fen::SP] + kFlags + i, 0);
    r[0] = fen::Ld32(r, kStartFormatPool);
    FEN_CALL_NTH(DebugFormat256, 1);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kRosterIds;
    FEN_CALL(RosterActiveList);
    FEN_CYCLES(3);
    r[9] = r[0]; // roster entries
    r[0] = 0;
    r[1] = 3;
    FEN_CALL_NTH(Rand16Range, 1);
    FEN_CYCLES(3);
    SetLocal(r, kLocT, r[0]);

    // The distinct kinds of the roster.
    r[10] = 0;
    for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(r[9]); r[11]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[fen::SP] + kRosterIds + fen::Lsl(r[11], 1));
        FEN_CALL(StateBlockEntryAt);
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[0] + 4);
        FEN_CALL_NTH(KindBaseForm, 1);
        FEN_CALL_NTH(KindGroupFirst, 1);
        FEN_CYCLES(3);
        r[1] = fen::Sext16(r[0]);
        bool seen = false;
        for (u32 j = 0; j < r[10]; j++) {
            FEN_CYCLES(4);
            if (fen::LdS16(r, r[fen::SP] + kDistinct + 2 * j) == r[1]) seen = true;
        }
        if (!seen) {
            FEN_CYCLES(3);
            fen::St16(r, r[fen::SP] + kDistinct + fen::Lsl(r[10], 1), r[0]);
            r[10]++;
        }
    }
    FEN_CYCLES(6);
    SetLocal(r, kLocM, r[10]);
    SetLocal(r, kLocLeft, r[10]);
    fen::OutArg(r, 0, 0);
    r[3] = r[10];
    r[2] = 0;
    r[1] = Local(r, kLocT);
    r[0] = fen::Ld32(r, kRosterFormatPool);
    FEN_CALL_NTH(DebugFormat256, 2);

    // Up to t of the roster's kinds, drawn at random.
    r[5] = 0;
    r[6] = 0;
    for (;;) {
        FEN_CYCLES(5);
        if (static_cast<s32>(r[5]) >= static_cast<s32>(Local(r, kLocT)) ||
            static_cast<s32>(r[5]) >= static_cast<s32>(Local(r, kLocM)))
            break;
        r[0] = Local(r, kLocM);
        FEN_CALL_NTH(Rand16Below, 1);
        FEN_CYCLES(4);
        r[11] = r[0];
        r[10] = fen::LdS16(r, r[fen::SP] + kDistinct + fen::Lsl(r[11], 1));
        if (static_cast<s32>(r[10]) < 0) continue;
        r[0] = r[10];
        r[1] = Pick(r, r[6]);
        r[2] = r[fen::SP] + kFlags;
        FEN_CALL_NTH(RollKindCollect, 1);
        FEN_CYCLES(3);
        if (r[0] == 1) {
            fen::St16(r, r[4] + kChosen + fen::Lsl(r[5], 1), r[10]);
            r[5]++;
            r[6]++;
        }
        FEN_CYCLES(5);
        fen::St16(r, r[fen::SP] + kDistinct + fen::Lsl(r[11], 1), 0xFFFF);
        SetLocal(r, kLocLeft, Local(r, kLocLeft) - 1);
        if (static_cast<s32>(Local(r, kLocLeft)) <= 0) break;
    }

    // Candidates: every usable, flagged kind of the whole range.
    FEN_CYCLES(4);
    SetLocal(r, kLocC0, r[5]);
    SetLocal(r, kLocQ, 0);
    for (r[11] = 1; static_cast<s32>(r[11]) <= static_cast<s32>(fen::Ld32(r, kKindBoundPool)); r[11]++) {
        FEN_CYCLES(3);
        r[0] = r[11];
        FEN_CALL_NTH(KindBaseForm, 2);
        FEN_CALL_NTH(KindGroupFirst, 2);
        FEN_CYCLES(2);
        r[10] = r[0];
        FEN_CALL(KindIdValid);
        FEN_CYCLES(2);
        if (r[0] != 1) continue;
        r[0] = r[10];
        FEN_CALL(KindFlagBitBTest);
        FEN_CYCLES(2);
        if (r[0] != 1) continue;
        FEN_CYCLES(5);
        r[0] = Local(r, kLocQ);
        fen::St16(r, r[4] + kCandidates + fen::Lsl(r[0], 1), r[10]);
        SetLocal(r, kLocQ, r[0] + 1);
    }
    for (;;) {
        FEN_CYCLES(6);
        if (static_cast<s32>(r[5]) >= static_cast<s32>(kMaxChosen) ||
            static_cast<s32>(r[5] - Local(r, kLocC0)) >= static_cast<s32>(Local(r, kLocQ)))
            break;
        r[0] = Local(r, kLocQ);
        FEN_CALL_NTH(Rand16Below, 2);
        FEN_CYCLES(4);
        r[11] = r[0];
        r[10] = fen::Ld16(r, r[4] + kCandidates + fen::Lsl(r[11], 1));
        bool chosen = false;
        for (u32 j = 0; j < r[5]; j++) {
            FEN_CYCLES(4);
            if (fen::Ld16(r, r[4] + kChosen + 2 * j) == r[10]) chosen = true;
        }
        if (!chosen) {
            FEN_CYCLES(4);
            r[0] = r[10];
            r[1] = Pick(r, r[6]);
            r[2] = r[fen::SP] + kFlags;
            FEN_CALL_NTH(RollKindCollect, 2);
            FEN_CYCLES(3);
            if (r[0] == 1) {
                fen::St16(r, r[4] + kChosen + fen::Lsl(r[5], 1), r[10]);
                r[5]++;
                r[6]++;
            }
        }
        FEN_CYCLES(4);
        r[0] = Local(r, kLocQ);
        for (r[1] = r[11]; static_cast<s32>(r[1]) < static_cast<s32>(r[0] - 1); r[1]++) {
            FEN_CYCLES(4);
            fen::St16(r, r[4] + kCandidates + fen::Lsl(r[1], 1),
                      fen::Ld16(r, r[4] + kCandidates + fen::Lsl(r[1] + 1, 1)));
        }
        SetLocal(r, kLocQ, r[0] - 1);
    }

    // The type pick: one record drawn from the type rows of every flagged type.
    FEN_CYCLES(3);
    SetLocal(r, kLocTypeCount, 0);
    for (r[11] = 0; r[11] < kTypeFlags; r[11]++) {
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[fen::SP] + kFlags + r[11]) == 0) continue;
        for (r[10] = 0; r[10] < kTypeKeys; r[10]++) {
            FEN_CYCLES(6);
            r[0] = fen::LdS16(r, fen::Ld32(r, kTypeTablePool) + (r[11] - 1) * 8 + fen::Lsl(r[10], 1));
            FEN_CALL_NTH(RollFileFind, 1);
            FEN_CYCLES(4);
            if (r[0] == 0 || static_cast<s32>(fen::Ld16(r, r[0] + kRollThreshold)) > static_cast<s32>(r[8])) continue;
            FEN_CYCLES(4);
            r[1] = Local(r, kLocTypeCount);
            fen::St32(r, r[fen::SP] + kTypeRecords + fen::Lsl(r[1], 2), r[0]);
            SetLocal(r, kLocTypeCount, r[1] + 1);
        }
    }
    FEN_CYCLES(2);
    if (Local(r, kLocTypeCount) != 0) {
        r[0] = Local(r, kLocTypeCount);
        FEN_CALL_NTH(Rand16Below, 3);
        FEN_CYCLES(9);
        r[1] = fen::Ld32(r, r[fen::SP] + kTypeRecords + fen::Lsl(r[0], 2));
        r[2] = Pick(r, r[6]);
        fen::St32(r, r[2] + kPickCount, 1);
        fen::St32(r, r[2] + kPickSum, fen::Ld16(r, r[1] + kRollWeight));
        fen::St32(r, r[2] + kPickRecords, r[1]);
        r[6]++;
    }

    FEN_CYCLES(2);
    r[9] = fen::Ld32(r, kListPool);
    if (r[6] == 0) {
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(MemFree, 1);
        if (r[7] != 0) FEN_CALL_NTH(RollFileUnload, 1);
        for (u32 i = 0; i < kRollListKeys; i++) {
            FEN_CYCLES(2);
            fen::St16(r, r[9] + 2 * i, 0);
        }
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR11);
    }

    // The draws: each selection spends one pick.
    r[0] = 4;
    r[1] = 9;
    FEN_CALL_NTH(Rand16Range, 2);
    FEN_CYCLES(3);
    SetLocal(r, kLocG, r[0]);
    SetLocal(r, kLocProduced, 0);
    for (;;) {
        FEN_CYCLES(4);
        if (static_cast<s32>(Local(r, kLocProduced)) >= static_cast<s32>(Local(r, kLocG))) break;
        r[10] = 0;
        for (u32 i = 0; i < r[6]; i++) {
            FEN_CYCLES(3);
            r[10] += fen::Ld32(r, Pick(r, i) + kPickSum);
        }
        FEN_CYCLES(2);
        if (r[10] == 0) break;
        r[0] = r[10];
        FEN_CALL_NTH(Rand16Below, 4);
        FEN_CYCLES(2);
        r[10] = r[0];
        for (r[11] = 0; r[11] < r[6]; r[11]++) {
            FEN_CYCLES(4);
            if (r[10] < fen::Ld32(r, Pick(r, r[11]) + kPickSum)) break;
        }
        if (r[11] == r[6]) continue;
        r[5] = Pick(r, r[11]);
        r[1] = 0; // running weight
        for (u32 k = 0; k < fen::Ld32(r, r[5] + kPickCount); k++) {
            FEN_CYCLES(6);
            const u32 record = fen::Ld32(r, r[5] + kPickRecords + 4 * k);
            r[1] += fen::Ld16(r, record + kRollWeight);
            if (static_cast<s32>(r[10]) >= static_cast<s32>(r[1])) continue;
            r[0] = fen::LdS16(r, record + kRollKey);
            bool present = false;
            for (u32 j = 0; j < Local(r, kLocProduced); j++) {
                FEN_CYCLES(4);
                if (fen::LdS16(r, r[9] + 2 * j) == r[0]) present = true;
            }
            if (present) {
                FEN_CYCLES(2);
                r[1] = r[0];
                r[0] = fen::Ld32(r, kDuplicateFormatPool);
                FEN_CALL_NTH(DebugFormat256, 3);
            } else {
                FEN_CYCLES(5);
                r[1] = Local(r, kLocProduced);
                fen::St16(r, r[9] + fen::Lsl(r[1], 1), r[0]);
                SetLocal(r, kLocProduced, r[1] + 1);
            }
            break;
        }
        FEN_CYCLES(2);
        fen::St32(r, r[5] + kPickSum, 0);
    }
    for (r[0] = Local(r, kLocProduced); r[0] < kRollListKeys; r[0]++) {
        FEN_CYCLES(3);
        fen::St16(r, r[9] + fen::Lsl(r[0], 1), 0);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(MemFree, 2);
    if (r[7] != 0) FEN_CALL_NTH(RollFileUnload, 2);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR11);
}
