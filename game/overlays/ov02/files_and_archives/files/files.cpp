// File loading: every data file of the overlay is read whole into a block of
// its heap (expanded when its name ends like the compressed suffix), names go
// through a shared buffer where the sixth character takes the mode's letter,
// and named loads hand a file to a loader or copy map rows for a V-blank
// transfer.
#include "game/main/system/files/fs_file.h"
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
using fsfile::kFileSize, fsfile::kFileStart, fsfile::kFileEnd;
constexpr u32 kNameBufferPool = 0x02334DA0, kLetterTablePool = 0x02334DA4;
constexpr u32 kNameBytes = 63, kModeLetterAt = 5;
constexpr u32 kFileLoadArchivePool = 0x0234CF70, kSuffixPool = 0x0234CF74, kFileReleaseArchivePool = 0x0234CFA8;
constexpr u32 kCompressedAlign = static_cast<u32>(-4);
constexpr u32 kNamedLoadBufferPool = 0x02335240, kNamedLoadLoaderPool = 0x02335244, kNamedLoadNamePool = 0x02335248,
              kNamedLoadNameTablePool = 0x0233524C, kNamedLoadLoaderBPool = 0x02335250;
constexpr u32 kNamedLoadReleaseTargetPool = 0x02335260, kNamedLoadReleaseArgPool = 0x02335264;
constexpr u32 kCopyNamedTablePool = 0x023352B8, kCopyNamedBufferPool = 0x023352BC, kCopyNamedTaskPool = 0x023352C0;
constexpr u32 kMapRowsBufferPool = 0x02335330;
constexpr u32 kSettingsBlockPool = 0x02347528;
constexpr u32 kMapRowBytes = 192, kTransferPriority = 120, kSettingsRecord = 1024, kSettingsSlotByte = 244;
} // namespace

// Copies the name (cut to 63) into the shared buffer; the sixth character
// becomes the mode's letter unless it is 'x', or 'y' outside mode 0.
FEN_FUNC(Ov2NameCopy63) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = fen::Ld32(r, kNameBufferPool);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = kNameBytes;
    FEN_CALL(StrCopyN);
    FEN_CYCLES(4);
    r[4] = fen::Ld8(r, r[6] + kModeLetterAt);
    if (r[4] == 'x') {
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(Ov2Byte0);
    FEN_CYCLES(4);
    if (r[4] == 'y' && r[0] != 0) {
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, fen::Ld32(r, kLetterTablePool) + r[0]);
    fen::St8(r, r[5] + kModeLetterAt, r[1]);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The whole file in a zeroed heap block; a compressed file is read into a
// block from the heap's high end and expanded into one of the caller's
// alignment. A file that cannot be opened stops the system.
FEN_FUNC(Ov2FileLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kFileSize + 4; // the file record, then the word holding the compressed copy
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, fen::Ld32(r, kFileLoadArchivePool)) + 132;
    r[0] = fen::Ld32(r, r[0]);
    FEN_CALL(Ov2RingPop);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(FsFileInit);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FsFileOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_CALL(SysHaltForever);
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, r[fen::SP] + kFileEnd) - fen::Ld32(r, r[fen::SP] + kFileStart);
    if (r[5] != 0) fen::St32(r, r[5], r[7]);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kSuffixPool);
    r[2] = 2;
    FEN_CALL(Ov2NameCompare);
    FEN_CYCLES(4);
    r[8] = r[0] != 0 ? kCompressedAlign : r[6];
    r[0] = r[7];
    r[1] = r[8];
    FEN_CALL_NTH(Ov2AllocZero, 1);
    FEN_CYCLES(4);
    r[9] = r[0];
    r[1] = r[9];
    r[0] = r[fen::SP];
    r[2] = r[7];
    FEN_CALL(FsFileRead);
    r[0] = r[fen::SP];
    FEN_CALL(FsFileClose);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[8]) > 0) {
        r[0] = r[9];
        r[fen::SP] += kFileSize + 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP] + kFileSize, r[9]);
    r[7] = fen::Lsr(fen::Ld32(r, r[9]), 8);
    if (r[5] != 0) fen::St32(r, r[5], r[7]);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL_NTH(Ov2AllocZero, 2);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[1] = r[4];
    r[0] = r[9];
    FEN_CALL(SysUncompressLz);
    r[0] = r[fen::SP] + kFileSize;
    FEN_CALL(Ov2FreeAndClear);
    r[0] = r[4];
    r[fen::SP] += kFileSize + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Frees a loaded file (0 allowed) and gives its entry back to the count ring.
FEN_FUNC(Ov2FileRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR0 | kR1 | kR2 | kR3 | kLr);
    r[0] = r[fen::SP];
    FEN_CALL(Ov2FreeAndClear);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kFileReleaseArchivePool)) + 132;
    r[0] = fen::Ld32(r, r[0]);
    r[1] = fen::Ld32(r, r[fen::SP]);
    FEN_CALL(Ov2RingPush);
    fen::Pop(r, kR0 | kR1 | kR2 | kR3);
    FEN_POP_RETURN(0);
}

// Loads the named file, hands (data, 0, size) to the loader and frees it.
FEN_FUNC(Ov2NameLoad) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[1];
    FEN_CALL(Ov2NameCopy63);
    r[1] = r[fen::SP];
    r[2] = 4;
    FEN_CALL(Ov2FileLoad);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[fen::SP]);
    FEN_CALL(SysDCacheFlushRange);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = 0;
    r[2] = fen::Ld32(r, r[fen::SP]);
    FEN_CALL_ADDRESS(r[5]);
    r[0] = r[4];
    FEN_CALL(Ov2FileRelease);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The map-row buffer, then the main file and the file of the sub-kind (0 or 1).
FEN_FUNC(Ov2NamedLoad) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = kMapRowBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kNamedLoadBufferPool), r[0]);
    r[0] = fen::Ld32(r, kNamedLoadNamePool);
    r[1] = fen::Ld32(r, kNamedLoadLoaderPool);
    FEN_CALL_NTH(Ov2NameLoad, 1);
    FEN_CALL(Ov2WordGetA);
    FEN_CYCLES(3);
    if (r[0] == 0 || r[0] == 1) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, kNamedLoadNameTablePool) + fen::Lsl(r[0], 2));
        r[1] = fen::Ld32(r, kNamedLoadLoaderBPool);
        FEN_CALL_NTH(Ov2NameLoad, 2);
    }
    FEN_POP_RETURN(kR3);
}

// The counterpart of Ov2NamedLoad, through its literal words.
FEN_FUNC(Ov2NamedLoadRelease) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, kNamedLoadReleaseTargetPool);
    r[0] = fen::Ld32(r, kNamedLoadReleaseArgPool);
    FEN_JUMP(r[12]);
}

// The first 192 bytes of file i of the name table into the map-row buffer,
// transferred into the screen map at the next V-blank.
FEN_FUNC(Ov2CopyNamed) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, fen::Ld32(r, kCopyNamedTablePool) + fen::Lsl(r[0], 2));
    FEN_CALL(Ov2NameCopy63);
    r[1] = 0;
    r[2] = 4;
    FEN_CALL(Ov2FileLoad);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[1] = fen::Ld32(r, fen::Ld32(r, kCopyNamedBufferPool));
    r[2] = kMapRowBytes;
    FEN_CALL(SysCpuCopyBlocks);
    r[0] = r[4];
    FEN_CALL(Ov2FileRelease);
    FEN_CYCLES(5);
    r[0] = 1;
    r[1] = fen::Ld32(r, kCopyNamedTaskPool);
    r[2] = 0;
    r[3] = kTransferPriority;
    FEN_CALL(Ov2TaskPost);
    FEN_POP_RETURN(kR4);
}

// The map rows of the setting selected in the settings record.
FEN_FUNC(Ov2CopyNamedA) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2RecordAt1024);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + kSettingsSlotByte) + 5;
    FEN_CALL(Ov2CopyNamed);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2CopyNamedB) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2RecordAt1024);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + kSettingsSlotByte) + 2;
    FEN_CALL(Ov2CopyNamed);
    FEN_POP_RETURN(kR3);
}

// Task of queue 1: the map rows into the background screen map, once.
FEN_FUNC(Ov2MapRowsTransfer) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kMapRowsBufferPool));
    r[1] = kMapRowBytes;
    FEN_CALL(SysDCacheFlushRange);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kMapRowsBufferPool));
    r[1] = 0;
    r[2] = kMapRowBytes;
    FEN_CALL(SysLoadBg1Scr);
    r[0] = 1;
    r[1] = r[4];
    FEN_CALL(Ov2TaskRemove);
    FEN_POP_RETURN(kR4);
}

// The record 1024 bytes into the settings block.
FEN_FUNC(Ov2RecordAt1024) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSettingsBlockPool)) + kSettingsRecord;
    FEN_RETURN_LR();
}
