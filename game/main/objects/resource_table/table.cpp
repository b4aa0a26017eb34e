// The loaded-resource table: 95 usable entries of 56 bytes, each one loaded
// block with its content, the key it was loaded by (a path, or a pack and
// entry) and a reference count; packed pack entries go through the table's
// scratch buffer. Accessors reach the content of the game's table by index.
// The 12-byte descriptor setter of the loaders sits among the table's veneers.
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
using fen::s32;

constexpr u32 kInitSizePool = 0x0201D3B8, kCreateSizePool = 0x0201D7D8, kGlobalBlockPool = 0x0201D7DC;
constexpr u32 kForwardAPool = 0x0201D800, kForwardBPool = 0x0201D818, kContentForwardPool = 0x0201DA40;
constexpr u32 kGroupCheckBlockPool = 0x0201DA9C, kGroupCheckPool = 0x0201DAA0;
constexpr u32 kVeneer1d72cPool = 0x0201D734, kOpenVeneerPool = 0x0201F594, kUnpackVeneerPool = 0x0201F5C8;
constexpr u32 kEntryArea = kResEntries * kResEntrySize;
// Res56Load's frame holds a FileBuffer.
constexpr u32 kLoadFrame = 32;
// Res56LoadEx, Res56LoadIntoBuffer, Res56Reload: the packed flag is their
// first stack argument.
constexpr u32 kPackedArg = 0;

inline u32 Entry(u32 table, u32 index) { return table + fen::Sext16(index) * kResEntrySize; }
// The game's table, for routines whose own pool word for its global block is
// not known: read through Res56TableCreate's.
inline u32 GlobalTable(u32* r) { return fen::Ld32(r, fen::Ld32(r, kGlobalBlockPool) + kResGlobalTable); }
inline u32 Count(u32* r, u32 table) { return fen::LdS16(r, table + kResCount); }

// Refuses a load when no entry is free: the entry at index -1 would lie in
// front of the table.
#define RES_FREE_OR_REFUSE(mask) \
    FEN_CALL(Res56FindFree);     \
    if (r[0] == kResNotFound) {  \
        FEN_CYCLES(2);           \
        FEN_POP_RETURN(mask);    \
    }

// Reads a pack entry (pack r5, entry r6) through the scratch buffer of table
// r4 and unpacks it into r7; r8 = the unpacked size. `nth` numbers the calls.
#define RES_READ_PACKED(nth)                 \
    r[0] = r[5], r[1] = r[6];                \
    FEN_CALL_NTH(PackRecordDispatch, nth);   \
    FEN_CYCLES(4);                           \
    r[0] = r[5], r[1] = r[6];                \
    r[2] = fen::Ld32(r, r[4] + kResScratch); \
    FEN_CALL_NTH(PackReadEntryInto, nth);    \
    FEN_CYCLES(2);                           \
    r[0] = fen::Ld32(r, r[4] + kResScratch); \
    FEN_CALL(ResUnpackedSize);               \
    r[8] = r[0]

#define RES_UNPACK_INTO_R7()                 \
    r[0] = r[7], r[1] = r[8];                \
    r[2] = fen::Ld32(r, r[4] + kResScratch); \
    FEN_CALL(Res56UnpackVeneer)
} // namespace

// Drops one reference; the last one (or any, for a caller's buffer) frees the entry.
FEN_FUNC(Res56Release) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = Entry(r[0], r[1]);
    if (fen::Ld8(r, r[4] + kResExternal) != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kResEntrySize;
        FEN_CALL_NTH(MemZero8, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kResData);
    r[1] = fen::LdS16(r, r[4] + kResRefs);
    if (r[0] == 0 || r[1] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[1] -= 1;
    fen::St16(r, r[4] + kResRefs, r[1]);
    if ((r[1] & 0xFFFF) != 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kResEntrySize;
    FEN_CALL_NTH(MemZero8, 2);
    FEN_POP_RETURN(kR4);
}

// Finds a free entry from the cursor on, wrapping past the last to 1; clears it.
FEN_FUNC(Res56FindFree) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[2] = Count(r, r[4]);
    r[3] = 1;
    r[5] = fen::LdS16(r, r[4] + kResCursor);
    for (;;) {
        FEN_CYCLES(4);
        if (static_cast<s32>(r[3]) >= static_cast<s32>(r[2])) {
            FEN_CYCLES(2);
            r[0] = kResNotFound;
            FEN_POP_RETURN(kR4 | kR5);
        }
        if (static_cast<s32>(r[5]) >= static_cast<s32>(r[2])) r[5] = 1;
        FEN_CYCLES(4);
        if (fen::Ld32(r, Entry(r[4], r[5]) + kResData) == 0) break;
        r[3] = fen::Sext16(r[3] + 1);
        r[5] = fen::Sext16(r[5] + 1);
    }
    FEN_CYCLES(8);
    r[0] = fen::Sext16(r[5] + 1);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(r[2])) r[0] = 1;
    fen::St16(r, r[4] + kResCursor, r[0]);
    r[0] = Entry(r[4], r[5]);
    r[1] = kResEntrySize;
    FEN_CALL(MemZero8);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// The entry loaded from a path, or -1.
FEN_FUNC(Res56FindByName) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 1; static_cast<s32>(r[6]) < static_cast<s32>(Count(r, r[4])); r[6] = fen::Sext16(r[6] + 1)) {
        FEN_CYCLES(6);
        r[0] = Entry(r[4], r[6]);
        if (fen::Ld8(r, r[0] + kResKind) != kResByPath) continue;
        FEN_CYCLES(2);
        r[1] = r[5];
        FEN_CALL(StrCompare);
        if (r[0] == 0) {
            FEN_CYCLES(2);
            r[0] = r[6];
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = kResNotFound;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The entry loaded from a pack entry, or -1.
FEN_FUNC(Res56FindByPackEntry) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    for (r[3] = 1; static_cast<s32>(r[3]) < static_cast<s32>(Count(r, r[0])); r[3] = fen::Sext16(r[3] + 1)) {
        FEN_CYCLES(9);
        r[12] = Entry(r[0], r[3]);
        if (fen::Ld8(r, r[12] + kResKind) == kResFromPack && fen::Ld16(r, r[12] + kResPack) == r[1] &&
            fen::Ld16(r, r[12] + kResPackEntry) == r[2]) {
            r[0] = r[3];
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(2);
    r[0] = kResNotFound;
    FEN_POP_RETURN(kR4);
}

// Zeroes the whole table block and starts the cursor at 1.
FEN_FUNC(Res56TableInit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kInitSizePool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kResCursor, 1);
    fen::St8(r, r[4] + kResReady, 1);
    FEN_POP_RETURN(kR4);
}

// Zeroes the 96 entries and sets their count.
FEN_FUNC(Res56TableClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = kEntryArea;
    FEN_CALL(MemZero8);
    FEN_CYCLES(3);
    fen::St16(r, r[4] + kResCount, kResEntries);
    FEN_POP_RETURN(kR4);
}

// Finds or loads a file by path.
FEN_FUNC(Res56Load) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kLoadFrame;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    FEN_CALL(Res56FindByName);
    FEN_CYCLES(3);
    if (r[0] != kResNotFound) {
        FEN_CYCLES(5);
        r[1] = Entry(r[4], r[0]);
        fen::St16(r, r[1] + kResRefs, fen::Ld16(r, r[1] + kResRefs) + 1);
        r[fen::SP] += kLoadFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    FEN_CALL(Res56FindFree);
    if (r[0] == kResNotFound) {
        FEN_CYCLES(2);
        r[fen::SP] += kLoadFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(6);
    r[7] = r[0];
    r[4] = Entry(r[4], r[7]);
    fen::St8(r, r[4] + kResKind, kResByPath);
    r[0] = r[fen::SP];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(FileLoadToBuffer);
    FEN_CYCLES(6);
    fen::St32(r, r[4] + kResData, fen::Ld32(r, r[fen::SP] + kFileBufferData));
    fen::St32(r, r[4] + kResSize, fen::Ld32(r, r[fen::SP] + kFileBufferSize));
    r[0] = r[4] + kResKey;
    r[1] = r[5];
    FEN_CALL(StrCopy);
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kResRefs, fen::Ld16(r, r[4] + kResRefs) + 1);
    r[0] = r[4] + kResContent;
    r[1] = fen::Ld32(r, r[4] + kResData);
    FEN_CALL(Res56OpenVeneer);
    r[0] = r[7];
    r[fen::SP] += kLoadFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Finds or loads a pack entry into a new block, unpacking it when packed.
FEN_FUNC(Res56LoadEx) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[10] = r[3];
    r[9] = fen::InArg<fen::u8>(r, f, kPackedArg);
    FEN_CALL(Res56FindByPackEntry);
    FEN_CYCLES(3);
    if (r[0] != kResNotFound) {
        FEN_CYCLES(5);
        r[1] = Entry(r[4], r[0]);
        fen::St16(r, r[1] + kResRefs, fen::Ld16(r, r[1] + kResRefs) + 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[4];
    RES_FREE_OR_REFUSE(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    FEN_CYCLES(6);
    fen::Push(r, 1u << 0); // the index, under the table
    r[12] = Entry(r[4], r[0]);
    fen::St8(r, r[12] + kResKind, kResFromPack);
    fen::St16(r, r[12] + kResPack, r[5]);
    fen::St16(r, r[12] + kResPackEntry, r[6]);
    if (r[9] == 0) {
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = r[6];
        FEN_CALL(PackRecordDispatch);
        FEN_CYCLES(3);
        r[8] = r[0];
        r[1] = r[10];
        FEN_CALL_NTH(MemAlloc, 1);
        FEN_CYCLES(4);
        r[7] = r[0];
        r[0] = r[5], r[1] = r[6], r[2] = r[7];
        FEN_CALL(PackReadEntryInto);
        FEN_CYCLES(3);
        r[12] = Entry(r[4], fen::Ld32(r, r[fen::SP]));
        fen::St32(r, r[12] + kResSize, r[8]);
    } else {
        FEN_CYCLES(3);
        RES_READ_PACKED(2);
        FEN_CYCLES(3);
        r[1] = r[10];
        FEN_CALL_NTH(MemAlloc, 2);
        FEN_CYCLES(3);
        r[7] = r[0];
        RES_UNPACK_INTO_R7();
    }
    FEN_CYCLES(8);
    fen::Pop(r, 1u << 0);
    r[5] = r[0];
    r[4] = Entry(r[4], r[5]);
    fen::St32(r, r[4] + kResData, r[7]);
    fen::St16(r, r[4] + kResRefs, fen::Ld16(r, r[4] + kResRefs) + 1);
    r[0] = r[4] + kResContent;
    r[1] = r[7];
    FEN_CALL(Res56OpenVeneer);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Finds or loads a pack entry into the caller's buffer, which the table never frees.
FEN_FUNC(Res56LoadIntoBuffer) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[9] = fen::InArg<fen::u8>(r, f, kPackedArg);
    FEN_CALL(Res56FindByPackEntry);
    FEN_CYCLES(3);
    if (r[0] != kResNotFound) {
        FEN_CYCLES(5);
        r[1] = Entry(r[4], r[0]);
        fen::St16(r, r[1] + kResRefs, fen::Ld16(r, r[1] + kResRefs) + 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = r[4];
    RES_FREE_OR_REFUSE(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    FEN_CYCLES(3);
    fen::Push(r, 1u << 0);
    if (r[9] == 0) {
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = r[6];
        FEN_CALL(PackRecordDispatch);
        FEN_CYCLES(3);
        r[8] = r[0];
        r[0] = r[5], r[1] = r[6], r[2] = r[7];
        FEN_CALL(PackReadEntryInto);
        FEN_CYCLES(3);
        fen::St32(r, Entry(r[4], fen::Ld32(r, r[fen::SP])) + kResSize, r[8]);
    } else {
        FEN_CYCLES(3);
        RES_READ_PACKED(2);
        FEN_CYCLES(2);
        RES_UNPACK_INTO_R7();
    }
    FEN_CYCLES(12);
    fen::Pop(r, 1u << 0);
    r[8] = r[0];
    r[4] = Entry(r[4], r[8]);
    fen::St8(r, r[4] + kResKind, kResFromPack);
    fen::St16(r, r[4] + kResPack, r[5]);
    fen::St16(r, r[4] + kResPackEntry, r[6]);
    fen::St32(r, r[4] + kResData, r[7]);
    fen::St16(r, r[4] + kResRefs, fen::Ld16(r, r[4] + kResRefs) + 1);
    r[0] = r[4] + kResContent;
    r[1] = r[7];
    FEN_CALL(Res56OpenVeneer);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kResExternal, 1);
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Reads a pack entry over an entry's block and rebinds the entry to it.
FEN_FUNC(Res56Reload) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[9] = Entry(r[0], r[1]);
    r[4] = r[0], r[5] = r[2], r[6] = r[3];
    r[7] = fen::Ld32(r, r[9] + kResData);
    if (fen::InArg<fen::u8>(r, f, kPackedArg) == 0) {
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = r[6];
        FEN_CALL_NTH(PackRecordDispatch, 1);
        FEN_CYCLES(3);
        r[0] = r[5], r[1] = r[6], r[2] = r[7];
        FEN_CALL_NTH(PackReadEntryInto, 1);
    } else {
        FEN_CYCLES(3);
        RES_READ_PACKED(2);
        FEN_CYCLES(2);
        RES_UNPACK_INTO_R7();
    }
    FEN_CYCLES(4);
    r[0] = r[9] + kResContent;
    r[1] = r[7];
    FEN_CALL(Res56OpenVeneer);
    FEN_CYCLES(6);
    fen::St8(r, r[9] + kResKind, kResFromPack);
    fen::St16(r, r[9] + kResPack, r[5]);
    fen::St16(r, r[9] + kResPackEntry, r[6]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Continues in the routine of its pool word (the release of a table entry).
FEN_FUNC(ObjRecVeneer1d72c) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneer1d72cPool);
    FEN_JUMP(r[12]);
}

// (Re)allocates the scratch buffer that packed pack entries are read into.
FEN_FUNC(Res56ScratchAlloc) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    if (fen::Ld32(r, r[4] + kResScratch) != 0) FEN_CALL(Res56ScratchFree);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kResScratch, r[0]);
    fen::St32(r, r[4] + kResScratchSize, r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Frees the scratch buffer.
FEN_FUNC(Res56ScratchFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kResScratch);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + kResScratch, 0);
        fen::St32(r, r[4] + kResScratchSize, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Allocates the game's table at start-up and initialises it.
FEN_FUNC(Res56TableCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kCreateSizePool);
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(6);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kGlobalBlockPool) + kResGlobalTable, r[4]);
    r[1] = fen::Ld32(r, kCreateSizePool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Res56TableInit);
    FEN_POP_RETURN(kR4);
}

// Continues in the routine of its pool word with the game's table in front of (a, b).
FEN_FUNC(Res56GlobalForwardA) {
    FEN_CYCLES(6);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = GlobalTable(r);
    r[12] = fen::Ld32(r, kForwardAPool);
    FEN_JUMP(r[12]);
}

// Continues in the routine of its pool word with the game's table in front of a.
FEN_FUNC(Res56GlobalForwardB) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = GlobalTable(r);
    r[12] = fen::Ld32(r, kForwardBPool);
    FEN_JUMP(r[12]);
}

// Continues in the routine of its pool word with (content of entry, 56, the table, r3).
FEN_FUNC(ResContentForward) {
    FEN_CYCLES(7);
    r[2] = GlobalTable(r);
    r[0] = fen::Ld32(r, Entry(r[2], r[0]) + kResContent);
    r[1] = kResEntrySize;
    r[12] = fen::Ld32(r, kContentForwardPool);
    FEN_JUMP(r[12]);
}

// Continues in the group check of its pool word with (content of entry, r1, 56, the table).
FEN_FUNC(ResGroupCheck) {
    FEN_CYCLES(7);
    r[3] = fen::Ld32(r, fen::Ld32(r, kGroupCheckBlockPool) + kResGlobalTable);
    r[0] = fen::Ld32(r, Entry(r[3], r[0]) + kResContent);
    r[2] = kResEntrySize;
    r[12] = fen::Ld32(r, kGroupCheckPool);
    FEN_JUMP(r[12]);
}

// The resource kind (byte +8 of the data header) of an entry of the game's table.
FEN_FUNC(ResKindById) {
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, fen::Ld32(r, Entry(GlobalTable(r), r[0]) + kResContent) + kDataKind);
    FEN_RETURN_LR();
}

// Continues in the container opener of its pool word.
FEN_FUNC(Res56OpenVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kOpenVeneerPool);
    FEN_JUMP(r[12]);
}

// Writes a 12-byte descriptor: a word, two halfwords, a halfword and a byte
// from the stack, and a zero byte.
FEN_FUNC(Rec12SetFields) {
    FEN_CYCLES(10);
    fen::St32(r, r[0], r[1]);
    fen::St16(r, r[0] + 4, r[2]);
    fen::St16(r, r[0] + 6, r[3]);
    fen::St16(r, r[0] + 8, fen::InArg(r, f, 0));
    fen::St8(r, r[0] + 10, fen::InArg(r, f, 1));
    fen::St8(r, r[0] + 11, 0);
    FEN_RETURN_LR();
}

// Continues in the unpacker of its pool word.
FEN_FUNC(Res56UnpackVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kUnpackVeneerPool);
    FEN_JUMP(r[12]);
}

#undef RES_FREE_OR_REFUSE
#undef RES_READ_PACKED
#undef RES_UNPACK_INTO_R7
