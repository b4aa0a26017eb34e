// Weighted picks from the seeded streams: a tile-object kind, a catalogue
// entry through a category first, a kind from the mode's main kind list;
// and the copies, tests and lookups of the fixed and main kind lists. Every
// weight table is cumulative: a draw R takes the first nonzero weight that
// is not below it.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kKindTotalPool = 0x022E7A80, kKindRecordPool = 0x022E7A84, kKindWeightsPool = 0x022E7A88;
constexpr u32 kObjectKinds = 25, kFallbackKind = 16, kKindTries = 30;
constexpr u32 kBlockTotalPool = 0x022E7BA8, kBlockTablePool = 0x022E7BAC, kCategoryPool = 0x022E7BB0,
              kEntryPool = 0x022E7BB4;
constexpr u32 kBlockBytes = 2832, kCategories = 16, kEntries = 364, kNoEntry = 183, kNoEntryShown = 70;
constexpr u32 kFixedList = 0x2C964, kFixedEntries = 16, kEntryBytes = 8;
constexpr u32 kCopyStatePool = 0x022E7C5C, kFilterStatePool = 0x022E7CF4, kFilterFieldPool = 0x022E7CF8,
              kHasStatePool = 0x022E7D9C, kPickStatePool = 0x022E7E54, kPickBoundPool = 0x022E7E50,
              kFindStatePool = 0x022E7EC0;
constexpr u32 kMaxBlocksByte = 6;

inline u32 StateVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline bool AtLeast(u32 w, u32 bound) { return static_cast<s32>(w) >= static_cast<s32>(bound); }
} // namespace

// An object kind 0..24 by the ROM's weights; 16 when none reaches the draw.
FEN_FUNC(RandomTileObjectKind) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, kKindTotalPool);
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(5);
    r[2] = StateVia(r, kKindRecordPool) + fen::Ld32(r, kKindWeightsPool);
    for (r[1] = 0; r[1] < kObjectKinds; r[1]++) {
        FEN_CYCLES(5);
        r[3] = fen::Ld16(r, r[2] + 2 * r[1]);
        if (r[3] != 0 && AtLeast(r[3], r[0])) {
            r[0] = r[1];
            FEN_POP_RETURN(0);
        }
    }
    FEN_CYCLES(2);
    r[0] = kFallbackKind;
    FEN_POP_RETURN(0);
}

// A kind other than 0, 17 and 23, in at most 30 draws; 16 after that.
FEN_FUNC(RandomTileObjectKindB) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < kKindTries; r[4]++) {
        FEN_CALL(RandomTileObjectKind);
        FEN_CYCLES(5);
        if (r[0] != 0 && r[0] != 17 && r[0] != 23) FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = kFallbackKind;
    FEN_POP_RETURN(kR4);
}

// Entry 0..363 of block r0: a category by the block's category weights,
// then an entry of that category by a second draw; 183 for no pick.
FEN_FUNC(WeightedBlockPick) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kBlockTotalPool);
    FEN_CALL_NTH(StreamRandBelow, 1);
    FEN_CYCLES(6);
    r[5] = StateVia(r, kBlockTablePool) + r[4] * kBlockBytes;
    r[2] = r[5] + fen::Ld32(r, kCategoryPool);
    for (r[6] = 0;; r[6]++) {
        FEN_CYCLES(5);
        if (r[6] >= kCategories) {
            r[0] = kNoEntry;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[3] = fen::LdS16(r, r[2] + 2 * r[6]);
        if (r[3] != 0 && AtLeast(r[3], r[0])) break;
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kBlockTotalPool);
    FEN_CALL_NTH(StreamRandBelow, 2);
    FEN_CYCLES(3);
    r[7] = r[0];
    r[5] += fen::Ld32(r, kEntryPool);
    for (r[4] = 0; r[4] < kEntries; r[4]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[5] + 2 * r[4]) == 0) continue;
        r[0] = r[4];
        FEN_CALL(GameStateVeneerA);
        FEN_CYCLES(3);
        if (r[0] != r[6]) continue;
        if (AtLeast(fen::LdS16(r, r[5] + 2 * r[4]), r[7])) {
            r[0] = fen::Sext16(r[4]);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(2);
    r[0] = kNoEntry;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The block pick of block 4 or 5, with 70 shown for no pick.
namespace {
fen::Flow BlockPick(fen::Frame& f, u32* r, u32 block) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = block;
    FEN_CALL(WeightedBlockPick);
    FEN_CYCLES(3);
    if (r[0] == kNoEntry) r[0] = kNoEntryShown;
    FEN_POP_RETURN(0);
}
} // namespace
FEN_FUNC(RandomEntryFromBlock4) { return BlockPick(f, r, 4); }
FEN_FUNC(RandomEntryFromBlock5) { return BlockPick(f, r, 5); }

namespace {
// Entry r5 of a kind list copied to destination r6 + 8 r7 as four halfwords.
inline void CopyEntry(u32* r) {
    for (u32 h = 0; h < kEntryBytes; h += 2) fen::St16(r, r[6] + r[7] * kEntryBytes + h, fen::Ld16(r, r[5] + h));
    r[7] += 1;
}
constexpr u32 kCopySaved = kR4 | kR5 | kR6 | kR7 | kR8;
} // namespace

// The fixed list up to its first zero kind, appended at destination r0 from
// index r1; the new count.
FEN_FUNC(CopyFixedKindList) {
    FEN_CYCLES(5);
    fen::Push(r, kCopySaved | kLr);
    r[6] = r[0];
    r[7] = r[1];
    r[8] = StateVia(r, kCopyStatePool) + kFixedList;
    for (r[4] = 0; r[4] < kFixedEntries; r[4]++) {
        FEN_CYCLES(4);
        r[5] = r[8] + r[4] * kEntryBytes;
        r[0] = r[5];
        FEN_CALL(ListEntryIdGet);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        FEN_CYCLES(8);
        CopyEntry(r);
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_POP_RETURN(kCopySaved);
}

// The same, keeping only kinds of at most six blocks whose halfword of the
// mode's filter field is set; a filtered-out entry does not end the copy.
FEN_FUNC(CopyFixedKindListFiltered) {
    FEN_CYCLES(5);
    fen::Push(r, kCopySaved | kLr);
    r[6] = r[0];
    r[7] = r[1];
    for (r[4] = 0; r[4] < kFixedEntries; r[4]++) {
        FEN_CYCLES(5);
        r[8] = StateVia(r, kFilterStatePool);
        r[5] = r[8] + kFixedList + r[4] * kEntryBytes;
        r[0] = r[5];
        FEN_CALL(ListEntryIdGet);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        FEN_CALL(KindDefByteByMod);
        FEN_CYCLES(4);
        if (r[0] > kMaxBlocksByte) continue;
        if (fen::LdS16(r, StateVia(r, kFilterStatePool) + r[4] * kEntryBytes + fen::Ld32(r, kFilterFieldPool)) == 0)
            continue;
        FEN_CYCLES(8);
        CopyEntry(r);
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    FEN_POP_RETURN(kCopySaved);
}

// 1 when the fixed list, before its first zero kind, holds kind r0.
FEN_FUNC(FixedKindListHas) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = StateVia(r, kHasStatePool) + kFixedList;
    for (r[4] = 0; r[4] < kFixedEntries; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[5] + r[4] * kEntryBytes;
        FEN_CALL(ListEntryIdGet);
        FEN_CYCLES(3);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        if (r[0] == r[6]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A kind of the main list by weight column r0; the first weighted entry
// when none reaches the draw; one of two fixed kinds when the column is empty.
FEN_FUNC(PickRandomListEntry) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = 2 + 2 * r[0]; // the column's offset in an entry
    r[0] = fen::Ld32(r, kPickBoundPool);
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(5);
    r[6] = StateVia(r, kPickStatePool);
    r[5] = fen::Ld32(r, r[6] + kMsIdListCount);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[5]); r[4]++) {
        FEN_CYCLES(5);
        r[1] = fen::LdS16(r, r[6] + kMsIdList + r[4] * kEntryBytes + r[7]);
        if (r[1] != 0 && AtLeast(r[1], r[0])) {
            r[0] = r[6] + kMsIdList + r[4] * kEntryBytes;
            FEN_CALL_NTH(ListEntryIdGet, 1);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[5]); r[4]++) {
        FEN_CYCLES(5);
        if (fen::LdS16(r, r[6] + kMsIdList + r[4] * kEntryBytes + r[7]) != 0) {
            r[0] = r[6] + kMsIdList + r[4] * kEntryBytes;
            FEN_CALL_NTH(ListEntryIdGet, 2);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CALL(ChooseIdByEvenTest);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The 7-bit value kept with kind r0 in the main list; 1 when it is not there.
FEN_FUNC(FindListEntryById) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = StateVia(r, kFindStatePool);
    r[5] = fen::Ld32(r, r[6] + kMsIdListCount);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[5]); r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[6] + kMsIdList + r[4] * kEntryBytes;
        FEN_CALL(ListEntryIdGet);
        FEN_CYCLES(2);
        if (r[0] == r[7]) {
            r[0] = r[6] + kMsIdList + r[4] * kEntryBytes;
            FEN_CALL(HalfBits9To15);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
