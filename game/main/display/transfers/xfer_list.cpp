// VRAM transfer records and lists: copies, zero-fills and 4-bit to 8-bit
// pixel expansions into OBJ VRAM, done at once or collected during the frame
// and done together at its upload.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

using namespace display;

namespace {
// GfxXferRec
constexpr u32 kRecSize = 0, kRecSource = 4, kRecDestination = 8, kRecParam = 12, kRecKind = 14;
constexpr u32 kRecBytes = 16;
constexpr u32 kKindCopy = 0, kKindExpandBank = 1, kKindExpand = 2;
// GfxXferList: 224 records, then the count.
constexpr u32 kListRecords = 224, kListCount = kListRecords * kRecBytes;
// GfxBlockList entry: source, size in source bytes, a word not read.
constexpr u32 kBlockSource = 0, kBlockSize = 4, kBlockBytes = 12;
// The routine that clears a new list's record area.
constexpr u32 kListClearPool = 0x0201ABA8;

inline bool Expands(u32 kind) { return kind == kKindExpandBank || kind == kKindExpand; }
} // namespace

// Fills one record; expansions write twice the source size. r0 = the size stored.
FEN_FUNC(GfxXferRecSet) {
    FEN_CYCLES(12);
    const u32 kind = fen::InArg<u8>(r, f, 0), param = fen::InArg<u16>(r, f, 1);
    if (Expands(kind)) r[3] = fen::Lsl(r[3], 1);
    fen::St32(r, r[0] + kRecSize, r[3]);
    fen::St32(r, r[0] + kRecSource, r[2]);
    fen::St32(r, r[0] + kRecDestination, r[1]);
    fen::St8(r, r[0] + kRecKind, kind);
    fen::St16(r, r[0] + kRecParam, param);
    r[0] = r[3];
    FEN_RETURN_LR();
}

// Performs one record: a zero source fills, whatever the kind.
FEN_FUNC(GfxXferRecRun) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kRecSource);
    if (r[1] == 0) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = fen::Ld32(r, r[4] + kRecDestination);
        r[2] = fen::Ld32(r, r[4] + kRecSize);
        FEN_CALL(SysCpuFill32);
        FEN_POP_RETURN(kR4);
    }
    switch (fen::Ld8(r, r[4] + kRecKind)) {
    case kKindCopy:
        FEN_CYCLES(4);
        r[0] = r[1];
        r[1] = fen::Ld32(r, r[4] + kRecDestination);
        r[2] = fen::Ld32(r, r[4] + kRecSize);
        FEN_CALL(SysCpuCopy32);
        break;
    case kKindExpandBank:
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kRecDestination);
        r[2] = fen::Lsr(fen::Ld32(r, r[4] + kRecSize), 1);
        r[3] = fen::Ld16(r, r[4] + kRecParam);
        FEN_CALL(ItcmPixels4To8A);
        break;
    case kKindExpand:
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kRecDestination);
        r[2] = fen::Lsr(fen::Ld32(r, r[4] + kRecSize), 1);
        FEN_CALL(ItcmPixels4To8B);
        break;
    default: break; // a record of no known kind does nothing
    }
    FEN_POP_RETURN(kR4);
}

// Empties a new list and has its record area cleared.
FEN_FUNC(GfxXferListInit) {
    FEN_CYCLES(8);
    r[2] = r[0] + kListCount;
    r[3] = 0;
    fen::St16(r, r[2], r[3]);
    r[1] = kListCount;
    FEN_JUMP(fen::Ld32(r, kListClearPool));
}

// Performs each block of a block list at once as a plain copy (or zero-fill)
// into consecutive destinations; r0 = the bytes written.
FEN_FUNC(GfxXferCopyBlocksNow) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kRecBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    while (fen::Ld32(r, r[4] + kBlockSize) != 0) {
        FEN_CYCLES(14);
        const u32 size = fen::Ld32(r, r[4] + kBlockSize);
        fen::St32(r, r[fen::SP] + kRecSize, size);
        fen::St32(r, r[fen::SP] + kRecSource, fen::Ld32(r, r[4] + kBlockSource));
        fen::St32(r, r[fen::SP] + kRecDestination, r[5]);
        fen::St16(r, r[fen::SP] + kRecParam, 0);
        fen::St8(r, r[fen::SP] + kRecKind, kKindCopy);
        r[0] = r[fen::SP];
        FEN_CALL(GfxXferRecRun);
        FEN_CYCLES(5);
        r[5] += size;
        r[6] += size;
        r[4] += kBlockBytes;
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += kRecBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Empties a list; r0 = the address of its count.
FEN_FUNC(GfxXferListReset) {
    FEN_CYCLES(4);
    r[0] += kListCount;
    r[1] = 0;
    fen::St16(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Adds one record to a list. A full list takes no more: a 225th record would
// overwrite the count.
FEN_FUNC(GfxXferListAdd) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    const u32 count = fen::Ld16(r, r[4] + kListCount);
    if (count >= kListRecords) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    r[0] = r[4] + count * kRecBytes;
    FEN_CALL(GfxXferRecSet);
    FEN_CYCLES(5);
    fen::St16(r, r[4] + kListCount, fen::Ld16(r, r[4] + kListCount) + 1);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Adds a record per block of a block list into consecutive destinations,
// as copies (mode 0) or expansions with a bank (1) or without (2), until the
// list is full.
FEN_FUNC(GfxXferListAddBlocks) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3] & 0xFF;                                       // the records' kind
    r[8] = r[3] == kKindExpandBank ? fen::InArg(r, f, 0) : 0; // only mode 1 carries a bank
    while (fen::Ld32(r, r[5] + kBlockSize) != 0 && fen::Ld16(r, r[4] + kListCount) < kListRecords) {
        FEN_CYCLES(16);
        fen::OutArg(r, 0, r[7]);
        fen::OutArg(r, 1, r[8]);
        r[0] = r[4] + fen::Ld16(r, r[4] + kListCount) * kRecBytes;
        r[1] = r[6];
        r[2] = fen::Ld32(r, r[5] + kBlockSource);
        r[3] = fen::Ld32(r, r[5] + kBlockSize);
        FEN_CALL(GfxXferRecSet);
        FEN_CYCLES(6);
        r[6] += r[0];
        fen::St16(r, r[4] + kListCount, fen::Ld16(r, r[4] + kListCount) + 1);
        r[5] += kBlockBytes;
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Performs the records of a list in order; the count stays.
FEN_FUNC(GfxXferListRunAll) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(fen::Ld16(r, r[4] + kListCount));
         r[5] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[5] + 1)))) {
        FEN_CYCLES(7);
        r[0] = r[4] + fen::Lsl(r[5], 4);
        FEN_CALL(GfxXferRecRun);
    }
    FEN_POP_RETURN(kR4 | kR5);
}
