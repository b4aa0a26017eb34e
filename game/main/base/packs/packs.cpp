// Pack files: files of the game image holding many entries, each found through
// an entry table {offset, size} read once at start-up; the six packs stay open
// for the game's whole life and every read goes through the file-access lock.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
// PackRecord
constexpr u32 kPackTable = 0, kPackHeader = 4, kPackCount = 8, kPackFile = 12;
constexpr u32 kPackRecordSize = 84, kPacks = 6;
// Entry table rows
constexpr u32 kEntryOffset = 0, kEntryLength = 4; // rows of 8 bytes
constexpr u32 kFileHead = 8;                      // header word and entry count
constexpr u32 kFromStart = 0;
constexpr u32 kOpenTablePool = 0x0200C334, kOpenNamesPool = 0x0200C338;
constexpr u32 kDispatchTablePool = 0x0200C354, kDispatchTargetPool = 0x0200C358;
constexpr u32 kIntoTablePool = 0x0200C384, kLoadTablePool = 0x0200C3DC;
constexpr u32 kTableReportPool = 0x0200C470;
} // namespace

// Allocates the six pack records and reads every pack's entry table.
FEN_FUNC(PackOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = kPacks * kPackRecordSize;
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kOpenTablePool), r[4]);
    r[1] = kPacks * kPackRecordSize;
    FEN_CALL(MemZero8);
    r[5] = 0;
    r[6] = fen::Ld32(r, kOpenNamesPool);
    while (r[5] < kPacks) {
        FEN_CYCLES(6);
        r[0] = r[4] + r[5] * kPackRecordSize;
        r[1] = fen::Ld32(r, r[6] + 4 * r[5]);
        FEN_CALL(PackReadTable);
        r[5] += 1;
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The pack's record in place of its index, then on to the routine of the pool (the entry size).
FEN_FUNC(PackRecordDispatch) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, fen::Ld32(r, kDispatchTablePool));
    r[0] = r[2] + r[0] * kPackRecordSize;
    r[12] = fen::Ld32(r, kDispatchTargetPool);
    FEN_JUMP(r[12]);
}

// Reads an entry of a pack, by pack index, into the caller's buffer.
FEN_FUNC(PackReadEntryInto) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, fen::Ld32(r, kIntoTablePool));
    r[0] = r[3] + r[0] * kPackRecordSize;
    r[3] = r[1];
    r[1] = r[2];
    r[2] = r[3];
    FEN_TAIL(PackReadEntry);
}

// Reads an entry into a new block of the given kind and describes it in a FileBuffer.
FEN_FUNC(PackLoadEntry) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = fen::Ld32(r, fen::Ld32(r, kLoadTablePool)) + r[0] * kPackRecordSize;
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    r[0] = r[7];
    FEN_CALL(PackEntrySize);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + 4, r[0]);
    r[1] = r[4];
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, r[5], r[0]);
    r[1] = r[0];
    r[0] = r[7];
    r[2] = r[6];
    FEN_CALL(PackReadEntry);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Opens a pack and reads its header and entry table; the file stays open.
FEN_FUNC(PackReadTable) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(2);
    r[0] = r[5] + kPackFile;
    FEN_CALL(FileInitVeneer);
    FEN_CYCLES(3);
    r[0] = r[5] + kPackFile;
    r[1] = r[4];
    FEN_CALL(FileOpenRetry);
    FEN_CYCLES(4);
    r[0] = r[5] + kPackFile;
    r[1] = r[5] + kPackHeader;
    r[2] = kFileHead;
    FEN_CALL_NTH(FileReadExact, 1);
    FEN_CYCLES(4);
    r[0] = r[5] + kPackFile;
    r[1] = kFileHead;
    r[2] = kFromStart;
    FEN_CALL(FileSeekChecked);
    FEN_CYCLES(4);
    r[6] = fen::Lsl(fen::Ld32(r, r[5] + kPackCount), 3);
    r[0] = r[6];
    r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kPackTable, r[0]);
    r[1] = r[0];
    r[0] = r[5] + kPackFile;
    r[2] = r[6];
    FEN_CALL_NTH(FileReadExact, 2);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[4]);
    r[0] = fen::Ld32(r, kTableReportPool);
    r[1] = fen::Ld32(r, r[5] + kPackHeader);
    r[2] = fen::Ld32(r, r[5] + kPackCount);
    r[3] = r[6];
    FEN_CALL(DebugFormat256);
    FEN_CALL(FileAccessEnd);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// An entry's size, from the table in memory.
FEN_FUNC(PackEntrySize) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[0] + kPackTable) + fen::Lsl(r[1], 3) + kEntryLength);
    FEN_RETURN_LR();
}

// Reads a whole entry into the caller's buffer; returns its size.
FEN_FUNC(PackReadEntry) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, r[6] + kPackTable) + fen::Lsl(r[4], 3);
    r[0] = r[6] + kPackFile;
    r[1] = fen::Ld32(r, r[4] + kEntryOffset);
    r[2] = kFromStart;
    FEN_CALL(FileSeekChecked);
    FEN_CYCLES(4);
    r[0] = r[6] + kPackFile;
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[4] + kEntryLength);
    FEN_CALL(FileReadExact);
    FEN_CALL(FileAccessEnd);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kEntryLength);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
