// A kind's actions, points and stat pairs at a level: computed from the kind
// definition plus one growth record per level, kept per floor in a 64-entry
// cache inside ModeState with a weight per kind id, served from it during
// play; the four special spawn kinds take theirs from the roster entries.
// Also the short description of the floor's special entity.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// KindStatsCache: 64 entries of 18 bytes; KindWeightTable: 600 bytes.
constexpr u32 kMsStatsCache = 0x34F4, kMsKindWeights = 0x3B74;
constexpr u32 kCacheEntries = 64, kEntryBytes = 18, kKindMod = 600;
constexpr u32 kCeId = 0x00, kCeLevel = 0x02, kCeActions = 0x04, kCePoints = 0x0C, kCeStatA = 0x0E, kCeStatB = 0x10;
constexpr u32 kDefaultAction = 368;
constexpr u32 kMsSpecialId = 0x7A8, kMsSpecialLevel = 0x7AA;
constexpr u32 kSpawnRecordBytes = 8, kListBytes = kCacheEntries * kSpawnRecordBytes, kInfoBytes = 8;
// The outputs: four 8-byte action records and the byte after them.
constexpr u32 kActionsEnd = 0x20;
constexpr u32 kSpecialBoundPool = 0x022FC508, kSpecialBoundWord = 0x20;
constexpr u32 kReSpecialMinus12 = 12;
constexpr u32 kReValue0E = 0x08, kRePoints = 0x0A, kReStatA = 0x0C, kReStatB = 0x0E, kReActions = 0x22;
// Level record of FileKindLoad: 12 bytes.
constexpr u32 kLevelRecordBytes = 12, kLrPoints = 4, kLrStatA = 6, kLrStatB = 8;
constexpr u32 kLevelTablePool = 0x022FE4A4;
constexpr u32 kSiId = 0, kSiKind = 2, kSiLevel = 4, kSiReport = 6, kSiPickA = 7;
constexpr u32 kFloorKindSpecialA = 10, kFloorKindSpecialB = 9;
// LoadKindStatsCached's frame: an action-id buffer, then whether the cache served.
constexpr u32 kFrameServed = 12;

inline u32 Entry(u32 ms, u32 i) { return ms + kMsStatsCache + kEntryBytes * i; }

// id mod 600 through the division routine, sign-extended from 16 bits.
fen::Flow KindBase(fen::Frame& f, u32* r) {
    r[1] = kKindMod;
    FEN_CALL(HookDivS32);
    r[0] = fen::Sext16(r[1]);
    return fen::Flow::Next;
}

// Fills cache entry r4 for kind r5 at level r6 (r4 +0x04.. through +0x11).
fen::Flow ComputeEntry(fen::Frame& f, u32* r) {
    r[0] = r[4] + kCeActions;
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(FillActionsForLevel);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(KindPointsForLevel);
    fen::St16(r, r[4] + kCePoints, r[0]);
    for (r[7] = 0; r[7] < 2; r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL(KindStatAForLevel);
        fen::St8(r, r[4] + kCeStatA + r[7], r[0]);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL(KindStatBForLevel);
        fen::St8(r, r[4] + kCeStatB + r[7], r[0]);
    }
    return fen::Flow::Next;
}

// Copies cache entry r4 out to the four outputs r8 (actions), r9, r10, r11.
fen::Flow CopyOut(fen::Frame& f, u32* r, u32 nth) {
    for (r[7] = 0; r[7] < 4; r[7]++) {
        FEN_CYCLES(5);
        r[0] = r[8] + 8 * r[7];
        r[1] = fen::Ld16(r, r[4] + kCeActions + 2 * r[7]);
        FEN_CALL_NTH(DefInstInitB, nth);
    }
    FEN_CYCLES(10);
    fen::St16(r, r[9], fen::Ld16(r, r[4] + kCePoints));
    for (u32 j = 0; j < 2; j++) {
        fen::St8(r, r[10] + j, fen::Ld8(r, r[4] + kCeStatA + j));
        fen::St8(r, r[11] + j, fen::Ld8(r, r[4] + kCeStatB + j));
    }
    return fen::Flow::Next;
}

// Kind r4's base value plus the growth byte or halfword at `field` of the
// level records 2..r5 (r6 the base, the buffer at SP).
fen::Flow AddGrowth(fen::Frame& f, u32* r, u32 field, bool half) {
    for (r[7] = 2; static_cast<s32>(r[7]) <= static_cast<s32>(r[5]); r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP];
        r[1] = r[4];
        r[2] = r[7] & 0xFF;
        FEN_CALL(FileKindLoad);
        FEN_CYCLES(3);
        r[6] += half ? fen::Ld16(r, r[fen::SP] + field) : fen::Ld8(r, r[fen::SP] + field);
    }
    return fen::Flow::Next;
}
} // namespace

// Builds the floor's cache from its spawn list and ranks the listed kinds.
FEN_FUNC(BuildKindStatsCache) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kListBytes + kInfoBytes;
    r[0] = 0;
    FEN_CALL(RandStateSetMode);
    FEN_CALL(LoadDefSetIfMode);
    r[0] = r[fen::SP];
    r[1] = 0;
    FEN_CALL(CopyFixedKindList);
    r[8] = r[0]; // n
    r[11] = ModeState(r);
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[8]); r[9]++) {
        FEN_CYCLES(6);
        r[4] = Entry(r[11], r[9]);
        r[0] = r[fen::SP] + kSpawnRecordBytes * r[9];
        FEN_CALL_NTH(ListEntryIdGet, 1);
        r[5] = r[0];
        fen::St16(r, r[4] + kCeId, r[5]);
        r[0] = r[fen::SP] + kSpawnRecordBytes * r[9];
        FEN_CALL_NTH(HalfBits9To15, 1);
        r[6] = r[0];
        fen::St16(r, r[4] + kCeLevel, r[6]);
        r[0] = r[4] + kCeActions;
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(FillActionsForLevel);
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[4] + kCeActions) == 0) fen::St16(r, r[4] + kCeActions, kDefaultAction);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(KindPointsForLevel);
        fen::St16(r, r[4] + kCePoints, r[0]);
        for (r[7] = 0; r[7] < 2; r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            FEN_CALL(KindStatAForLevel);
            fen::St8(r, r[4] + kCeStatA + r[7], r[0]);
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            FEN_CALL(KindStatBForLevel);
            fen::St8(r, r[4] + kCeStatB + r[7], r[0]);
        }
    }
    for (; static_cast<s32>(r[9]) < static_cast<s32>(kCacheEntries); r[9]++) {
        FEN_CYCLES(3);
        fen::St16(r, Entry(r[11], r[9]) + kCeId, 0);
    }

    // The floor's task entity and its special entity join the ranked list.
    FEN_CYCLES(3);
    if (static_cast<s32>(r[8]) < static_cast<s32>(kCacheEntries)) {
        FEN_CALL(ModeFloorFlag776);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL(ModeDataSub760Op);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = kFloorKindSpecialA;
                FEN_CALL_NTH(ModeFloorKindIs, 1);
                FEN_CYCLES(2);
                if (r[0] == 0) {
                    r[0] = kFloorKindSpecialB;
                    FEN_CALL_NTH(ModeFloorKindIs, 2);
                }
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = r[fen::SP] + kListBytes;
                    FEN_CALL(FillFloorSpecialInfo);
                    FEN_CYCLES(5);
                    r[0] = r[fen::SP] + kSpawnRecordBytes * r[8];
                    r[1] = fen::Ld16(r, r[fen::SP] + kListBytes + kSiLevel);
                    r[2] = fen::LdS16(r, r[fen::SP] + kListBytes + kSiId);
                    FEN_CALL_NTH(ListEntrySet, 1);
                    r[8]++;
                }
            }
        }
    }
    FEN_CYCLES(4);
    if (static_cast<s32>(r[8]) < static_cast<s32>(kCacheEntries) && fen::Ld16(r, r[11] + kMsSpecialId) != 0) {
        FEN_CYCLES(5);
        r[0] = r[fen::SP] + kSpawnRecordBytes * r[8];
        r[1] = fen::Ld8(r, r[11] + kMsSpecialLevel);
        r[2] = fen::LdS16(r, r[11] + kMsSpecialId);
        FEN_CALL_NTH(ListEntrySet, 2);
        r[8]++;
    }

    // Weights: the best-ranked kinds not yet weighted get 255, 253, ...
    FEN_CYCLES(4);
    r[0] = r[11] + kMsKindWeights;
    r[1] = kKindMod;
    FEN_CALL(MemZero8);
    r[10] = 1; // w
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[8]); r[9]++) {
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + kListBytes, ~0u);     // best
        fen::St32(r, r[fen::SP] + kListBytes + 4, ~0u); // its value
        for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[8]); r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[fen::SP] + kSpawnRecordBytes * r[7];
            FEN_CALL_NTH(ListEntryIdGet, 2);
            r[4] = r[0];
            r[0] = r[fen::SP] + kSpawnRecordBytes * r[7];
            FEN_CALL_NTH(HalfBits9To15, 2);
            r[5] = r[0];
            r[0] = r[4];
            FEN_DO(KindBase(f, r));
            r[4] = r[0];
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[11] + kMsKindWeights + r[4]) != 0) continue;
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(KindDefHalf28Scaled);
            FEN_CYCLES(3);
            if (static_cast<s32>(r[0]) > static_cast<s32>(fen::Ld32(r, r[fen::SP] + kListBytes + 4))) {
                fen::St32(r, r[fen::SP] + kListBytes + 4, r[0]);
                fen::St32(r, r[fen::SP] + kListBytes, r[4]);
            }
        }
        FEN_CYCLES(3);
        r[4] = fen::Ld32(r, r[fen::SP] + kListBytes);
        if (static_cast<s32>(r[4]) < 0) break;
        FEN_CYCLES(4);
        if (r[10] <= 256) {
            fen::St8(r, r[11] + kMsKindWeights + r[4], 256 - r[10]);
            r[10] += 2;
        } else {
            fen::St8(r, r[11] + kMsKindWeights + r[4], 1);
        }
    }
    for (r[9] = 0; r[9] < kKindMod; r[9]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[11] + kMsKindWeights + r[9]) == 0) fen::St8(r, r[11] + kMsKindWeights + r[9], 1);
    }
    FEN_CALL(UnloadDefSetIfMode);
    FEN_CALL(RandStateClearMode);
    FEN_CYCLES(2);
    r[fen::SP] += kListBytes + kInfoBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Actions r0, points r1, stat pairs r2 and r3 of kind (stack 0) at level
// (stack 1): from the cache, claiming a free entry, or computed when full.
FEN_FUNC(LoadKindStatsCached) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16;
    r[8] = r[0];
    r[9] = r[1];
    r[10] = r[2];
    r[11] = r[3];
    r[6] = fen::InArg<u8>(r, f, 1);
    r[0] = fen::InArg<s16>(r, f, 0);
    FEN_DO(KindBase(f, r));
    r[5] = r[0];
    fen::St32(r, r[fen::SP] + kFrameServed, 0);
    for (r[3] = 0; r[3] < kCacheEntries; r[3]++) {
        FEN_CYCLES(6);
        r[4] = Entry(ModeState(r), r[3]);
        r[0] = fen::LdS16(r, r[4] + kCeId);
        if (r[0] == 0) {
            // A free entry: claimed for this pair.
            FEN_CYCLES(4);
            fen::St16(r, r[4] + kCeId, r[5]);
            fen::St16(r, r[4] + kCeLevel, r[6]);
            FEN_DO(ComputeEntry(f, r));
            FEN_DO(CopyOut(f, r, 1));
            fen::St32(r, r[fen::SP] + kFrameServed, 1);
            break;
        }
        FEN_CYCLES(3);
        if (r[0] != r[5] || fen::LdS16(r, r[4] + kCeLevel) != r[6]) continue;
        FEN_CYCLES(4);
        r[0] = r[4] + kCeActions;
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(FillActionsForLevel);
        FEN_DO(CopyOut(f, r, 2));
        fen::St32(r, r[fen::SP] + kFrameServed, 1);
        break;
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[fen::SP] + kFrameServed) == 0) {
        // Full: computed through a stack buffer, nothing cached.
        r[0] = r[fen::SP];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(FillActionsForLevel);
        for (r[7] = 0; r[7] < 4; r[7]++) {
            FEN_CYCLES(5);
            r[0] = r[8] + 8 * r[7];
            r[1] = fen::Ld16(r, r[fen::SP] + 2 * r[7]);
            FEN_CALL_NTH(DefInstInitB, 3);
        }
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(KindPointsForLevel);
        fen::St16(r, r[9], r[0]);
        for (r[7] = 0; r[7] < 2; r[7]++) {
            FEN_CYCLES(6);
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            FEN_CALL(KindStatAForLevel);
            fen::St8(r, r[10] + r[7], r[0]);
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            FEN_CALL(KindStatBForLevel);
            fen::St8(r, r[11] + r[7], r[0]);
        }
    }
    FEN_CYCLES(3);
    fen::St8(r, r[8] + kActionsEnd, 0);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The same outputs for spawn kind (stack 1) 11..14 from its roster entry; the
// entry's value +0x08 (at least the bound record's word) goes to (stack 0).
FEN_FUNC(LoadSpecialKindStats) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::InArg<u8>(r, f, 1) - kReSpecialMinus12;
    if (r[0] > 2)
        r[0] = 0;
    else
        r[0]++;
    FEN_CALL(RosterRecvEntryAt);
    r[8] = r[0];
    r[0] = r[4];
    r[1] = r[8] + kReActions;
    FEN_CALL(DefInstsFromSlots);
    FEN_CYCLES(16);
    fen::St16(r, r[5], fen::Ld16(r, r[8] + kRePoints));
    for (u32 j = 0; j < 2; j++) {
        fen::St8(r, r[6] + j, fen::Ld8(r, r[8] + kReStatA + j));
        fen::St8(r, r[7] + j, fen::Ld8(r, r[8] + kReStatB + j));
    }
    r[0] = fen::LdS16(r, r[8] + kReValue0E);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSpecialBoundPool) + kSpecialBoundWord);
    if (static_cast<s32>(r[0]) < static_cast<s32>(r[1])) r[0] = r[1];
    fen::St16(r, fen::InArg(r, f, 0), r[0]);
    fen::St8(r, r[4] + kActionsEnd, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Kind r0's points at level r1: the definition's base plus each level's growth.
FEN_FUNC(KindPointsForLevel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kLevelRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(KindDefHalf32);
    r[6] = r[0];
    FEN_DO(AddGrowth(f, r, kLrPoints, true));
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += kLevelRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
// Byte r2 of kind r0's first or second stat pair at level r1.
fen::Flow StatForLevel(fen::Frame& f, u32* r, bool second) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kLevelRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    r[1] = r[2];
    if (second)
        FEN_CALL(KindDefByte38At);
    else
        FEN_CALL(KindDefByte36At);
    r[6] = r[0];
    FEN_DO(AddGrowth(f, r, (second ? kLrStatB : kLrStatA) + r[8], false));
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += kLevelRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
} // namespace

FEN_FUNC(KindStatAForLevel) { return StatForLevel(f, r, false); }

FEN_FUNC(KindStatBForLevel) { return StatForLevel(f, r, true); }

// The floor's special entity: its kind, level, kind byte and report flags.
FEN_FUNC(FillFloorSpecialInfo) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[0] = ModeState(r) + kMsAreaId;
    FEN_CALL(Def180CheckB);
    r[5] = r[0];
    FEN_CALL(ModeSub760Ptr);
    FEN_CYCLES(12);
    fen::St16(r, r[4] + kSiId, fen::Ld16(r, r[0] + 0x0E));
    fen::St16(r, r[4] + kSiLevel, fen::Ld16(r, fen::Ld32(r, kLevelTablePool) + 2 * r[5]));
    fen::St8(r, r[4] + kSiReport, 1);
    fen::St8(r, r[4] + kSiPickA, 1);
    FEN_CALL(FloorGoalIs9Sub1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kSiKind, 2);
        fen::St8(r, r[4] + kSiPickA, 0);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(FloorGoalIs10Sub5Or9Sub2);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kSiKind, r[0] != 0 ? 3 : 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
