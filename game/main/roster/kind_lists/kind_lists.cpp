// A kind's data beside the kind table: its step records from pack 5, its id
// lists A, B and C (7-bit variable-length ids), the choice of four ids for a
// member's cells, the link chains of the +8 field and two small lookups.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kStepRecordSize = 12, kStepPack = 5;
constexpr u32 kGatherMax = 16;
constexpr u32 kDefaultCellId = 408, kListFilterAll = 999;
constexpr u32 kNoListId = 352;
constexpr u32 kValuePairBytes = 72, kValuePairSize = 8, kValueTableBytes = 13;
} // namespace

// 1 when (kind, value) is listed among the value pairs; values below 13 are
// answered by a byte table.
FEN_FUNC(KindValuePairCheck) {
    FEN_CYCLES(5);
    if (r[1] < kValueTableBytes) {
        r[0] = fen::Ld8(r, fen::Ld32(r, 0x020530D0) + r[1]);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kValuePairBytes;
    r[2] = fen::Ld32(r, 0x020530CC);
    for (r[3] = 0; r[3] < kValuePairBytes; r[3] += 4) fen::St32(r, r[fen::SP] + r[3], fen::Ld32(r, r[2] + r[3]));
    r[4] = r[0];
    r[0] = 0;
    for (r[3] = 0; r[3] < kValuePairBytes / kValuePairSize; r[3]++) {
        FEN_CYCLES(6);
        r[2] = r[fen::SP] + kValuePairSize * r[3];
        r[5] = fen::LdS16(r, r[2]);
        if (r[5] == 0) break;
        if (r[5] == r[4] && fen::Ld32(r, r[2] + 4) == r[1]) {
            r[0] = 1;
            break;
        }
    }
    r[fen::SP] += kValuePairBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// Step record n of the kind; the step file of kind mod 600 is loaded into the
// one-kind buffer when the buffer holds another kind.
FEN_FUNC(FileKindLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[1];
    r[1] = kKindFold;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(5);
    r[6] = r[1];
    r[2] = fen::Ld32(r, 0x02053844);
    if (fen::LdS16(r, r[2]) != r[6]) {
        FEN_CYCLES(10);
        // The cache names the kind before the load, so a failed load is not retried.
        fen::St16(r, r[2], r[6]);
        r[0] = kStepPack;
        r[1] = fen::Sext16(r[6] - 1);
        r[2] = r[fen::SP];
        r[3] = 0;
        FEN_CALL(PackLoadEntry);
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + 8;
        r[1] = fen::Ld32(r, r[fen::SP]);
        FEN_CALL(RelocContainerOpen);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, 0x02053848);
        r[1] = 0;
        r[2] = fen::Ld32(r, r[fen::SP] + 8);
        FEN_CALL(Res56UnpackVeneer);
        r[0] = r[fen::SP];
        FEN_CALL(FileBufferFree);
    }
    FEN_CYCLES(9);
    r[0] = r[5] - 1;
    if (S(r[0]) < 0) r[0] = 0;
    r[1] = fen::Ld32(r, 0x02053848) + kStepRecordSize * r[0];
    fen::St32(r, r[4] + 0, fen::Ld32(r, r[1] + 0));
    fen::St32(r, r[4] + 4, fen::Ld32(r, r[1] + 4));
    fen::St32(r, r[4] + 8, fen::Ld32(r, r[1] + 8));
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Decodes a 7-bit variable-length id: one byte, or two when bit 7 is set.
FEN_FUNC(VarLen7Decode) {
    FEN_CYCLES(5);
    r[2] = fen::Ld8(r, r[0]);
    if (r[2] & 0x80) {
        FEN_CYCLES(5);
        r[3] = fen::Ld8(r, r[0] + 1);
        fen::St16(r, r[1], (r[2] & 0x7F) << 7 | (r[3] & 0x7F));
        r[0] += 2;
        FEN_RETURN_LR();
    }
    fen::St16(r, r[1], r[2] & 0x7F);
    r[0] += 1;
    FEN_RETURN_LR();
}

// Whether a list id is kept for a filter value: four ids need the value to
// reach their own global.
FEN_FUNC(KindListIdAllowed) {
    FEN_CYCLES(10);
    r[2] = 1;
    if (r[0] == 238 && S(r[1]) < S(fen::LdS16(r, fen::Ld32(r, 0x020538F0)))) r[2] = 0;
    if (r[0] == 239 && S(r[1]) < S(fen::LdS16(r, fen::Ld32(r, 0x020538F4)))) r[2] = 0;
    if (r[0] == 272 && S(r[1]) < S(fen::LdS16(r, fen::Ld32(r, 0x020538F8)))) r[2] = 0;
    if (r[0] == fen::Ld32(r, 0x020538FC) && S(r[1]) < S(fen::LdS16(r, fen::Ld32(r, 0x02053900)))) r[2] = 0;
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Inside a gather walk: the id in r0 goes to out (r4) at count r8 unless the
// exclusion array holds it (16-bit counter below `count`), it is `refused`,
// or 16 ids are already out; the walk goes on either way.
#define GATHER_UNLESS_EXCLUDED(excl, count, refused)                                    \
    {                                                                                   \
        bool excluded = false;                                                          \
        for (r[2] = 0; S(fen::Sext16(r[2])) < S(count); r[2] = fen::Sext16(r[2] + 1)) { \
            FEN_CYCLES(5);                                                              \
            if (fen::Ld16(r, (excl) + fen::Lsl(r[2], 1)) == r[0]) {                     \
                excluded = true;                                                        \
                break;                                                                  \
            }                                                                           \
        }                                                                               \
        if (excluded || (refused) || S(r[8]) >= S(kGatherMax)) continue;                \
        FEN_CYCLES(3);                                                                  \
        fen::St16(r, r[4] + fen::Lsl(r[8], 1), r[0]);                                   \
        r[8]++;                                                                         \
    }

// The ids of list A whose companion byte is b, kept by the filter and not
// excluded, up to 16.
FEN_FUNC(KindListAGather) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[9] = fen::InArg(r, f, 0);
    r[10] = fen::Sext16(fen::InArg(r, f, 1));
    if (r[1] == fen::Ld32(r, 0x02053A08) || r[1] == 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    if (r[9] == 0 || S(r[10]) <= 0) r[10] = 0;
    r[0] = r[1];
    FEN_CALL(KindEntryWord0);
    r[7] = r[0];
    r[8] = 0;
    while (fen::Ld8(r, r[7]) != 0) {
        FEN_CYCLES(6);
        r[0] = r[7];
        r[1] = r[fen::SP];
        FEN_CALL(VarLen7Decode);
        r[11] = fen::Ld8(r, r[0]);
        r[7] = r[0] + 1;
        if (r[11] < r[5]) continue;
        if (r[11] > r[5]) break;
        r[0] = fen::Ld16(r, r[fen::SP]);
        r[1] = r[6];
        FEN_CALL(KindListIdAllowed);
        FEN_CYCLES(4);
        r[11] = r[0];
        r[0] = fen::Ld16(r, r[fen::SP]);
        GATHER_UNLESS_EXCLUDED(r[9], r[10], r[11] == 0);
    }
    r[0] = r[8];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// List A gathered for the kind's base form, with no exclusions.
FEN_FUNC(KindListAGatherBase) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[0] = r[1];
    FEN_CALL(KindBaseForm);
    FEN_CYCLES(6);
    r[1] = r[0];
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(KindListAGather);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The ids of list C kept by the filter and not excluded, up to 16; only mode 1
// gathers any.
FEN_FUNC(KindListCGather) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[10] = fen::InArg(r, f, 0);
    r[11] = fen::InArg(r, f, 1);
    r[8] = 0;
    r[0] = r[3];
    FEN_CALL(KindBaseForm);
    r[7] = r[0];
    FEN_CALL(KindIdOutOfRange);
    FEN_CYCLES(4);
    if (r[0] == 1 || r[10] != 1) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = r[7];
    FEN_CALL(KindEntryWord8);
    r[7] = r[0];
    while (fen::Ld8(r, r[7]) != 0) {
        FEN_CYCLES(6);
        r[0] = r[7];
        r[1] = r[fen::SP];
        FEN_CALL(VarLen7Decode);
        r[7] = r[0];
        r[0] = fen::Ld16(r, r[fen::SP]);
        r[1] = r[11];
        FEN_CALL(KindListIdAllowed);
        FEN_CYCLES(4);
        if (r[0] == 0) continue;
        r[0] = fen::Ld16(r, r[fen::SP]);
        GATHER_UNLESS_EXCLUDED(r[5], r[6], false);
    }
    r[0] = r[8];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

#undef GATHER_UNLESS_EXCLUDED

// Four ids for a member's cells: list A's ids for the companion byte first,
// the rest drawn at random from list C.
FEN_FUNC(KindPickFourIds) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 0x48; // stack words, then the candidates and the exclusions
    r[4] = r[0];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[1];
    FEN_CALL_NTH(KindBaseForm, 1);
    r[5] = r[0];
    FEN_CALL(KindIdOutOfRange);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        r[0] = 0;
        r[fen::SP] += 0x48;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = r[5];
    FEN_CALL_NTH(KindBaseForm, 2);
    FEN_CYCLES(6);
    r[1] = r[0];
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(KindListAGather);
    r[8] = r[0];
    if (S(r[8]) >= 4) {
        r[fen::SP] += 0x48;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    const u32 cand = r[fen::SP] + 8, excl = r[fen::SP] + 0x28;
    for (r[0] = 0; S(r[0]) < S(r[8]); r[0]++) {
        FEN_CYCLES(4);
        fen::St16(r, excl + 2 * r[0], fen::Ld16(r, r[4] + 2 * r[0]));
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[6]);
    fen::OutArg(r, 1, r[7]);
    r[0] = cand;
    r[1] = excl;
    r[2] = r[8];
    r[3] = r[5];
    FEN_CALL(KindListCGather);
    r[9] = r[0];
    while (S(r[8]) < 4 && S(r[9]) > 0) {
        FEN_CYCLES(6);
        r[0] = r[9];
        FEN_CALL(Rand16BelowAlt);
        fen::St16(r, r[4] + 2 * r[8], fen::Ld16(r, cand + 2 * r[0]));
        for (r[1] = r[0] + 1; S(r[1]) < S(r[9]); r[1]++) {
            FEN_CYCLES(4);
            fen::St16(r, cand + 2 * (r[1] - 1), fen::Ld16(r, cand + 2 * r[1]));
        }
        r[9]--;
        r[8]++;
    }
    for (r[0] = r[8]; S(r[0]) < 4; r[0]++) {
        FEN_CYCLES(3);
        fen::St16(r, r[4] + 2 * r[0], 0);
    }
    r[0] = r[8];
    r[fen::SP] += 0x48;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// The value the keyed table holds for (key 1, key 2), copied with a
// terminating 0 when the capacity allows.
FEN_FUNC(PairKeyValueCopy) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, 0x02053D18);
    while (fen::LdS16(r, r[12]) != 0) {
        FEN_CYCLES(6);
        if (fen::LdS16(r, r[12]) == r[2] && fen::Ld8(r, r[12] + 2) == r[3]) {
            const u32 limit = S(r[1]) > 1 ? 1 : r[1] - 1;
            r[2] = 0;
            if (limit == 1 && fen::Ld16(r, r[12] + 4) != 0) {
                fen::St16(r, r[0], fen::Ld16(r, r[12] + 4));
                r[2] = 1;
            }
            fen::St16(r, r[0] + 2 * r[2], 0);
            r[0] = r[2];
            FEN_RETURN_LR();
        }
        r[12] += 6;
    }
    fen::St16(r, r[0], 0);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Whether an id stands in list A or list B of the kind.
FEN_FUNC(KindListsHaveId) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == fen::Ld32(r, 0x02053DCC) || r[5] == 0 || r[4] == kNoListId) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    FEN_CALL(KindEntryWord0);
    r[6] = r[0];
    while (fen::Ld8(r, r[6]) != 0) {
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = r[fen::SP];
        FEN_CALL_NTH(VarLen7Decode, 1);
        r[6] = r[0] + 1;
        if (fen::Ld16(r, r[fen::SP]) == r[4]) {
            r[0] = 1;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = r[5];
    FEN_CALL(KindEntryWord4);
    r[6] = r[0];
    while (fen::Ld8(r, r[6]) != 0) {
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = r[fen::SP];
        FEN_CALL_NTH(VarLen7Decode, 2);
        r[6] = r[0];
        if (fen::Ld16(r, r[fen::SP]) == r[4]) {
            r[0] = 1;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The record's own (kind, byte) entry, then the kinds its +8 links lead to,
// one per link byte, up to three entries.
FEN_FUNC(KindLinkChainBuild) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[1];
    r[2] = fen::Ld32(r, 0x02053E84);
    fen::St8(r, r[fen::SP] + 0, fen::Ld32(r, r[2] + 8));
    fen::St8(r, r[fen::SP] + 1, fen::Ld32(r, r[2] + 12));
    r[5] = fen::LdS16(r, r[0] + 4);
    fen::St16(r, r[4], r[5]);
    fen::St8(r, r[4] + 2, fen::Ld8(r, r[0] + 1));
    r[2] = fen::Ld8(r, r[0] + 6);
    r[3] = fen::Ld8(r, r[0] + 7);
    if (r[2] != 0 && r[3] != 0) {
        fen::St8(r, r[fen::SP] + 0, r[3]);
        fen::St8(r, r[fen::SP] + 1, r[2]);
    } else {
        fen::St8(r, r[fen::SP] + 0, r[2]);
        fen::St8(r, r[fen::SP] + 1, r[3]);
    }
    r[6] = 1;
    for (r[7] = 0; r[7] < 2; r[7]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[fen::SP] + r[7]) == 0) break;
        r[0] = r[5];
        FEN_CALL(KindDefHalf8);
        r[5] = r[0];
        if (r[5] == 0) break;
        FEN_CYCLES(4);
        fen::St16(r, r[4] + 4 * r[6], r[5]);
        fen::St8(r, r[4] + 4 * r[6] + 2, fen::Ld8(r, r[fen::SP] + r[7]));
        r[6]++;
    }
    r[0] = r[6];
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Every kind whose +8 link names the kind, optionally of the same class and
// without kind 320.
FEN_FUNC(KindLinkedFromList) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0;
    for (r[9] = 1; S(r[9]) < S(fen::Ld32(r, 0x02053F0C)); r[9]++) {
        FEN_CYCLES(6);
        r[0] = fen::Sext16(r[9]);
        FEN_CALL(KindDefHalf8);
        if (r[0] != r[4]) continue;
        if (r[6] == 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            FEN_CALL_NTH(KindDefByteByMod, 1);
            r[10] = r[0];
            r[0] = fen::Sext16(r[9]);
            FEN_CALL_NTH(KindDefByteByMod, 2);
            if (r[0] != r[10]) continue;
        }
        if (r[7] == 0 && r[9] == 320) continue;
        FEN_CYCLES(3);
        fen::St16(r, r[5] + 2 * r[8], r[9]);
        r[8]++;
    }
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Fills a member's four cells from the kind's lists (flag 0: list A's ids for
// step 1; flag 1: the four-id choice); a kind with none gets id 408.
FEN_FUNC(MemberSlotsFill) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 0x28;
    r[4] = r[0];
    r[5] = r[1];
    if (r[2] != 0) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + 8;
        r[1] = r[5];
        r[2] = 1;
        r[3] = kListFilterAll;
        FEN_CALL(KindPickFourIds);
    } else {
        FEN_CYCLES(6);
        r[0] = r[5];
        FEN_CALL(KindBaseForm);
        r[1] = r[0];
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        r[0] = r[fen::SP] + 8;
        r[2] = 1;
        r[3] = kListFilterAll;
        FEN_CALL(KindListAGather);
    }
    r[6] = r[0];
    if (r[6] == 0) {
        fen::St16(r, r[fen::SP] + 8, kDefaultCellId);
        r[6] = 1;
    }
    for (r[5] = 0; S(r[5]) < S(r[6]) && S(r[5]) < 4; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4] + kCellSize * r[5];
        r[1] = fen::Ld16(r, r[fen::SP] + 8 + 2 * r[5]);
        FEN_CALL(DefSlotInit);
    }
    for (r[5] = r[6]; S(r[5]) < 4; r[5]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kCellSize * r[5] + kCellFlags, 0);
    }
    r[fen::SP] += 0x28;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A random word of the 10-word table and a random byte 1..17 (2 after 100 zero draws).
FEN_FUNC(RandomWordPick) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = 10;
    FEN_CALL_NTH(Rand16BelowAlt, 1);
    FEN_CYCLES(4);
    fen::St16(r, r[4], fen::Ld32(r, fen::Ld32(r, 0x02054020) + 4 * r[0]));
    for (r[5] = 0; r[5] < 100; r[5]++) {
        FEN_CYCLES(4);
        r[0] = 18;
        FEN_CALL_NTH(Rand16BelowAlt, 2);
        fen::St8(r, r[4] + 2, r[0]);
        if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    }
    fen::St8(r, r[4] + 2, 2);
    FEN_POP_RETURN(kR4 | kR5);
}
