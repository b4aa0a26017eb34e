// An entity's four-entry list grown by one entry: one of the ids its kind
// gets at a new level, or a stated id. A list that then holds five entries
// loses one (chosen by the player for a player-side entity, else at random);
// the list is written back and the new entry announced.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// A list entry: byte +0 flags (bit 0 in use, bit 1 a mark), halfword +2
// flags (bit 2 the entry added by the running operation), halfword +4 id.
constexpr u32 kEntryBytes = 8, kEntryFlags = 0, kEntryFlags2 = 2, kEntryId = 4;
constexpr u32 kInUse = 1, kMark = 2, kAdded = 4;
constexpr u32 kListEntries = 4, kWorkEntries = 8;
constexpr u32 kNoIndex = ~0u;

constexpr u32 kLevelSoundPool = 0x023038C4, kLevelTextPool = 0x023038C8, kAskTextOffsetPool = 0x023038CC,
              kAskTextPool = 0x023038D0;
constexpr u32 kAddSoundPool = 0x02303B08, kAddTextPool = 0x02303B0C, kAddAskTextPool = 0x02303B10,
              kAddKeptTextPool = 0x02303B14;
constexpr u32 kAskWaitFrames = 10, kAskWaitCode = 6;
constexpr u32 kMaxPasses = 30;

// Level gain frame: the two stacked argument words, the ids of the list, the
// candidates, the working list and three flags.
constexpr u32 kLevelIds = 8, kCandidates = 0x10, kLevelWork = 0x30, kAsked = 0x70, kAddedFlag = 0x74, kNewId = 0x78,
              kLevelFrame = 0x80;
// By-id frame: the working list and the buffer of the added entry's line.
constexpr u32 kIdWork = 0, kLineBuffer = 0x40, kIdFrame = 0xC0;

u32 Entry(u32 list, u32 i) { return list + kEntryBytes * i; }
u32 CountInUse(u32* r, u32 work) {
    u32 n = 0;
    for (u32 i = 0; i < kWorkEntries; i++) n += fen::Ld8(r, Entry(work, i) + kEntryFlags) & kInUse;
    return n;
}
u32 FirstFree(u32* r, u32 work) {
    u32 i = 0;
    while (i < kWorkEntries && (fen::Ld8(r, Entry(work, i) + kEntryFlags) & kInUse) != 0) i++;
    return i;
}
void CopyEntry(u32* r, u32 to, u32 from) {
    for (u32 h = 0; h < kEntryBytes; h += 2) fen::St16(r, to + h, fen::Ld16(r, from + h));
}
} // namespace

// Entry setup for one free entry of working list r[fen::SP]+work: id r2 given
// by the caller; the entry is marked as added. r4 is the entity.
#define LEVEL_ADD_ENTRY(work)                                                                  \
    do {                                                                                       \
        FEN_CYCLES(6);                                                                         \
        const u32 fenEntry = Entry(r[fen::SP] + (work), FirstFree(r, r[fen::SP] + (work)));    \
        r[0] = r[4];                                                                           \
        r[1] = fenEntry;                                                                       \
        r[3] = r[fen::SP] + (work);                                                            \
        FEN_CALL(SlotEntryInitVeneer);                                                         \
        FEN_CYCLES(4);                                                                         \
        fen::St16(r, fenEntry + kEntryFlags2, fen::Ld16(r, fenEntry + kEntryFlags2) | kAdded); \
    } while (0)

// Entity r1 gains one of its kind's ids for its new level; r2 the log flag,
// r3 the ask flag (a player-side entity may choose the entry to drop).
FEN_FUNC(ApplyLevelSlotChanges) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kLevelFrame;
    r[4] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    if (fen::Ld8(r, r[5] + kDataSide) != 0) r[6] = r[7] = 0;
    fen::St32(r, r[fen::SP] + kAsked, 0);
    fen::St32(r, r[fen::SP] + kAddedFlag, 0);
    r[0] = r[5] + kDataAction;
    FEN_CALL(ActionRecordTargetCode);
    FEN_CYCLES(5);
    r[9] = r[0]; // sel
    r[10] = r[9] == kNoIndex ? 0 : fen::Ld16(r, Entry(r[5] + kDataObjects, r[9]) + kEntryId);
    r[8] = 0;
    for (u32 i = 0; i < kListEntries; i++) {
        FEN_CYCLES(4);
        const u32 e = Entry(r[5] + kDataObjects, i);
        if ((fen::Ld8(r, e + kEntryFlags) & kInUse) == 0) continue;
        fen::St16(r, r[fen::SP] + kLevelIds + 2 * r[8], fen::Ld16(r, e + kEntryId));
        r[8]++;
    }
    for (u32 i = r[8]; i < kListEntries; i++) fen::St16(r, r[fen::SP] + kLevelIds + 2 * i, 0);
    FEN_CYCLES(9);
    fen::OutArg(r, 0, r[fen::SP] + kLevelIds);
    fen::OutArg(r, 1, r[8]);
    r[0] = r[fen::SP] + kCandidates;
    r[1] = fen::LdS16(r, r[5] + kDataId);
    r[2] = fen::Ld8(r, r[5] + kDataLevel);
    r[3] = fen::LdS16(r, r[5] + kDataValue0E);
    FEN_CALL(KindListAGather);
    FEN_CYCLES(3);
    r[8] = r[0]; // candidates
    r[0] = r[fen::SP] + kLevelWork;
    r[1] = r[5] + kDataObjects;
    FEN_CALL(DefInstsCopyUsed);
    FEN_CYCLES(2);
    if (static_cast<s32>(r[8]) > 0) {
        r[0] = r[8];
        FEN_CALL(StreamRandBelow);
        FEN_CYCLES(3);
        r[2] = fen::Ld16(r, r[fen::SP] + kCandidates + 2 * r[0]);
        LEVEL_ADD_ENTRY(kLevelWork);
    }
    for (r[8] = CountInUse(r, r[fen::SP] + kLevelWork); r[8] > kListEntries;
         r[8] = CountInUse(r, r[fen::SP] + kLevelWork)) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[5] + kDataSide) != 0 || r[7] == 0) {
            r[0] = r[4];
            r[1] = r[fen::SP] + kLevelWork;
            FEN_CALL(DropRandomListEntry);
            continue;
        }
        if (fen::Ld32(r, r[fen::SP] + kAsked) == 0 && r[6] != 0) {
            FEN_CYCLES(3);
            r[0] = kAskWaitFrames;
            r[1] = kAskWaitCode;
            FEN_CALL(ModeWaitFrames);
            FEN_CYCLES(8);
            const u32 key = (fen::Ld16(r, r[5] + kDataId) + fen::Ld32(r, kAskTextOffsetPool)) & 0xFFFF;
            r[0] = 0;
            r[1] = fen::Ld32(r, kAskTextPool) + (key <= 3 ? 1 : 0);
            r[2] = 1;
            FEN_CALL(OpenMessageBoxA);
        }
        FEN_CYCLES(5);
        fen::St32(r, r[fen::SP] + kAsked, 1);
        r[0] = r[4];
        r[1] = r[fen::SP] + kLevelWork;
        r[2] = 1;
        r[3] = 0;
        FEN_CALL(Ov31CallKeepLoaded);
    }
    for (u32 i = 0; i < r[8]; i++) {
        FEN_CYCLES(6);
        const u32 from = Entry(r[fen::SP] + kLevelWork, i), to = Entry(r[5] + kDataObjects, i);
        CopyEntry(r, to, from);
        if ((fen::Ld16(r, from + kEntryFlags2) & kAdded) != 0) {
            fen::St16(r, to + kEntryFlags2, fen::Ld16(r, to + kEntryFlags2) & ~kAdded);
            fen::St32(r, r[fen::SP] + kNewId, fen::Ld16(r, from + kEntryId));
            fen::St32(r, r[fen::SP] + kAddedFlag, 1);
        }
    }
    for (u32 i = r[8]; i < kListEntries; i++) fen::St8(r, Entry(r[5] + kDataObjects, i) + kEntryFlags, 0);
    FEN_CYCLES(3);
    r[11] = 0; // announced
    if (fen::Ld32(r, r[fen::SP] + kAddedFlag) != 0 && r[6] != 0) {
        FEN_CALL(SecondStateBase);
        FEN_CYCLES(5);
        r[1] = 0;
        r[2] = r[5];
        r[3] = 0;
        fen::OutArg(r, 0, 0);
        FEN_CALL(FormatCreatureName);
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = fen::Ld32(r, r[fen::SP] + kNewId);
        FEN_CALL(SetSecondWordCAC);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kLevelSoundPool);
        FEN_CALL(PlaySoundIfSet);
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = fen::Ld32(r, kLevelTextPool);
        FEN_CALL(ShowEntityLineById);
        r[11] = 1;
    }
    FEN_CYCLES(3);
    if (r[11] != 0 && r[10] != 0 && r[9] != kNoIndex) {
        // The current action's entry looked for from its own index on.
        u32 at = r[9], found = kNoIndex;
        for (u32 k = 0; k < kListEntries; k++) {
            FEN_CYCLES(6);
            const u32 e = Entry(r[5] + kDataObjects, at);
            if ((fen::Ld8(r, e + kEntryFlags) & kInUse) != 0 && fen::Ld16(r, e + kEntryId) == r[10]) {
                found = at;
                break;
            }
            at = (at + 1) & (kListEntries - 1);
        }
        if (found != r[9]) fen::St8(r, r[5] + kDataEntryMoved, 1);
    }
    FEN_CYCLES(2);
    r[fen::SP] += kLevelFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Removes one in-use entry of the eight-entry working list r1 at random (the
// in-use entries at the front) and closes the gap; r0 = its id.
FEN_FUNC(DropRandomListEntry) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[1];
    r[0] = 0;
    for (u32 i = 0; i < kWorkEntries; i++) {
        FEN_CYCLES(5);
        const u32 e = Entry(r[4], i), flags = fen::Ld8(r, e + kEntryFlags);
        if ((flags & kInUse) == 0) continue;
        r[0]++;
        fen::St8(r, e + kEntryFlags, flags & ~kMark);
    }
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(4);
    r[5] = fen::Ld16(r, Entry(r[4], r[0]) + kEntryId);
    for (u32 i = r[0]; static_cast<s32>(i) < static_cast<s32>(kWorkEntries - 1); i++) {
        FEN_CYCLES(6);
        CopyEntry(r, Entry(r[4], i), Entry(r[4], i + 1));
    }
    FEN_CYCLES(3);
    fen::St8(r, Entry(r[4], kWorkEntries - 1) + kEntryFlags, 0);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Gives entity r0 an entry of id r1; r0 = 0 when the player cancelled the
// list-edit screen, else 1.
FEN_FUNC(AddListEntryById) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kIdFrame;
    r[4] = r[0];
    r[6] = r[1];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[7] = 0; // added
    r[0] = r[fen::SP] + kIdWork;
    r[1] = r[5] + kDataObjects;
    FEN_CALL(DefInstsCopyUsed);
    r[2] = r[6];
    LEVEL_ADD_ENTRY(kIdWork);
    for (u32 pass = 0; pass < kMaxPasses; pass++) {
        FEN_CYCLES(4);
        r[8] = CountInUse(r, r[fen::SP] + kIdWork);
        if (r[8] <= kListEntries) goto write_back;
        if (fen::Ld8(r, r[5] + kDataSide) != 0) continue;
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = fen::Ld32(r, kAddAskTextPool);
        r[2] = 1;
        FEN_CALL(OpenMessageBoxB);
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = r[fen::SP] + kIdWork;
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(Ov31CallKeepLoaded);
        FEN_CYCLES(2);
        if (r[0] == 0) goto done;
    }
    goto report;
write_back:
    for (r[9] = 0; r[9] < r[8]; r[9]++) {
        FEN_CYCLES(6);
        const u32 from = Entry(r[fen::SP] + kIdWork, r[9]), to = Entry(r[5] + kDataObjects, r[9]);
        CopyEntry(r, to, from);
        if ((fen::Ld16(r, from + kEntryFlags2) & kAdded) == 0) continue;
        FEN_CYCLES(5);
        fen::St16(r, to + kEntryFlags2, fen::Ld16(r, to + kEntryFlags2) & ~kAdded);
        r[0] = r[fen::SP] + kLineBuffer;
        r[1] = to;
        r[2] = 0;
        FEN_CALL(DefInstNameFormat);
        FEN_CYCLES(3);
        r[6] = fen::Ld16(r, Entry(r[fen::SP] + kIdWork, r[9]) + kEntryId);
        r[7] = 1;
    }
    for (u32 i = r[8]; i < kListEntries; i++) fen::St8(r, Entry(r[5] + kDataObjects, i) + kEntryFlags, 0);
report:
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kDataSide) == 0) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = r[4];
        r[2] = 0;
        if (r[7] != 0) {
            FEN_CALL_NTH(FormatEntityName, 1);
            FEN_CYCLES(3);
            r[0] = 0;
            r[1] = r[6];
            FEN_CALL(SetSecondWordCAC);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kAddSoundPool);
            FEN_CALL(PlaySoundIfSet);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kAddTextPool);
            FEN_CALL_NTH(ShowEntityLineById, 1);
        } else {
            FEN_CALL_NTH(FormatEntityName, 2);
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kAddKeptTextPool);
            FEN_CALL_NTH(ShowEntityLineById, 2);
        }
    }
    r[0] = 1;
done:
    FEN_CYCLES(2);
    r[fen::SP] += kIdFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
#undef LEVEL_ADD_ENTRY
