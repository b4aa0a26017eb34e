// An entity's four-entry list grown by a stated id: a list that then holds
// five entries loses one, chosen by the player for a player-side entity; the
// list is written back and the new entry announced. Also the random drop of
// one entry from an eight-entry working list.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// A list entry: byte +0 flags (bit 0 in use, bit 1 a mark), halfword +2
// flags (bit 2 the entry added by the running operation), halfword +4 id.
constexpr u32 kEntryBytes = 8, kEntryFlags = 0, kEntryFlags2 = 2, kEntryId = 4;
constexpr u32 kInUse = 1, kMark = 2, kAdded = 4;
constexpr u32 kListEntries = 4, kWorkEntries = 8;

constexpr u32 kAddSoundPool = 0x02303B08, kAddTextPool = 0x02303B0C, kAddAskTextPool = 0x02303B10,
              kAddKeptTextPool = 0x02303B14;
constexpr u32 kMaxPasses = 30;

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
    {
        FEN_CYCLES(6);
        const u32 entry = Entry(r[fen::SP] + kIdWork, FirstFree(r, r[fen::SP] + kIdWork));
        r[0] = r[4];
        r[1] = entry;
        r[2] = r[6];
        r[3] = r[fen::SP] + kIdWork;
        FEN_CALL(SlotEntryInitVeneer);
        FEN_CYCLES(4);
        fen::St16(r, entry + kEntryFlags2, fen::Ld16(r, entry + kEntryFlags2) | kAdded);
    }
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
