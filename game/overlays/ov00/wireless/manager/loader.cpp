// The program image the host serves: loaded from a file or from the running
// cartridge into the caller's buffer behind a preamble (header, trailer,
// descriptor, location), whole or as the first three blocks of the first
// program, two of which are refilled from the archive by a worker job.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

namespace {
// FsFile, the file system's record (the loaders keep one on the stack).
constexpr u32 kFsArchive = 8, kFsStart = 36, kFsPosition = 44, kFsFileBytes = 72;
constexpr u32 kFsWholeFileId = 0xFFFFFFFF;

// Loader frame: the local file record, the restore context, then the values it keeps.
constexpr u32 kLfFile = 8, kLfContext = kLfFile + kFsFileBytes, kLfSize = kLfContext + 16, kLfDesc = kLfSize + 4,
              kLfLoc = kLfDesc + 4, kLfFrame = kLfLoc + 4;

// FsFileSeek(r4 = the file, offset, origin 0).
fen::Flow SeekTo(fen::Frame& f, u32* r, u32 offset, u32 nth) {
    r[0] = r[4];
    r[1] = offset;
    r[2] = 0;
    FEN_CALL_NTH(FsFileSeek, nth);
    return fen::Flow::Next;
}
// FsFileRead(r4 = the file, buffer, length).
fen::Flow Read(fen::Frame& f, u32* r, u32 buffer, u32 length, u32 nth) {
    r[0] = r[4];
    r[1] = buffer;
    r[2] = length;
    FEN_CALL_NTH(FsFileRead, nth);
    return fen::Flow::Next;
}
// WlImageDescAdd(the frame's descriptor, offset, length, address, kind).
fen::Flow Add(fen::Frame& f, u32* r, u32 offset, u32 length, u32 address, u32 kind, u32 nth) {
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, kind);
    r[0] = fen::Ld32(r, r[fen::SP] + 8 + kLfDesc);
    r[1] = offset;
    r[2] = length;
    r[3] = address;
    FEN_CALL_NTH(WlImageDescAdd, nth);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
} // namespace

// The buffer an image needs: its two programs behind the preamble, at least
// 64 KiB; 0 when the header cannot be read. The file is left where it was.
FEN_FUNC(WlImageBufferSize) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 96;
    r[4] = r[0];
    if (r[4] != 0) {
        FEN_CYCLES(8);
        r[5] = fen::Ld32(r, r[4] + kFsPosition) - fen::Ld32(r, r[4] + kFsStart);
        r[1] = r[fen::SP];
        r[2] = 96;
        FEN_CALL(FsFileRead);
        FEN_CYCLES(4);
        // A failed read (negative) is no header either.
        r[6] = static_cast<s32>(r[0]) < 96 ? 0 : r[fen::SP];
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FsFileSeek);
    } else {
        r[6] = fen::Ld32(r, kWlOwnHeaderSizePool);
    }
    FEN_CYCLES(5);
    if (r[6] == 0) {
        r[0] = 0;
    } else {
        r[0] = fen::Ld32(r, r[6] + kWhFirstSize) + fen::Ld32(r, r[6] + kWhSecondSize) + kWiPreambleBytes;
        if (r[0] < kWiMinBufferBytes) r[0] = kWiMinBufferBytes;
    }
    r[fen::SP] += 96;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Loads an image from a file (0 = the running cartridge's own) into a buffer
// of `capacity` bytes; 1 when its programs, or the first three blocks of the
// first, are in.
FEN_FUNC(WlFileImageLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kLfFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[9] = 0;  // result
    r[11] = 0; // 1: the running cartridge's own image
    if (r[6] < kWiMinCapacity) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += kLfFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    r[7] = r[6] - kWiHeaderBytes;
    r[8] = r[5] + kWiHeaderBytes;
    fen::St32(r, r[fen::SP] + kLfDesc, 0);
    fen::St32(r, r[fen::SP] + kLfLoc, 0);
    if (r[4] == 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, fen::Ld32(r, kWlOwnHeaderPool) + kWhImageSize);
        fen::St32(r, r[fen::SP] + kLfSize, r[0] == 0 ? kWhSizeWhenZero : r[0]);
        r[4] = r[fen::SP] + kLfFile;
        r[0] = r[4];
        FEN_CALL(FsFileInit);
        r[0] = fen::Ld32(r, kWlOwnArchiveNamePool);
        r[1] = kWdArchiveNameMax;
        FEN_CALL_NTH(FsArchiveFind, 1);
        FEN_CYCLES(6);
        r[1] = r[0];
        fen::OutArg(r, 0, kFsWholeFileId);
        r[0] = r[4];
        r[2] = 0;
        r[3] = fen::Ld32(r, r[fen::SP] + kLfSize) + kWiTrailerBytes;
        FEN_CALL(FsFileOpenDirect);
        FEN_CYCLES(6);
        r[10] = fen::Ld32(r, r[4] + kFsPosition) - fen::Ld32(r, r[4] + kFsStart);
        r[0] = fen::Ld32(r, kWlOwnHeaderPool);
        r[1] = r[5];
        r[2] = kWiHeaderBytes;
        FEN_CALL(SysByteCopy);
        FEN_CYCLES(4);
        fen::St32(r, r[5] + kWhFlags, fen::Ld32(r, r[5] + kWhFlags) | kWhOwnCartridgeFlags);
        r[11] = 1;
    } else {
        FEN_CYCLES(4);
        r[10] = fen::Ld32(r, r[4] + kFsPosition) - fen::Ld32(r, r[4] + kFsStart);
        FEN_DO(Read(f, r, r[5], kWiHeaderBytes, 1));
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[5] + kWhImageSize);
        fen::St32(r, r[fen::SP] + kLfSize, r[1] == 0 ? kWhSizeWhenZero : r[1]);
        if (static_cast<s32>(r[0]) < static_cast<s32>(kWiHeaderBytes)) r[7] = 0;
    }
    // The trailer behind the image.
    FEN_CYCLES(3);
    if (r[7] >= kWiTrailerBytes) {
        FEN_DO(SeekTo(f, r, r[10] + fen::Ld32(r, r[fen::SP] + kLfSize), 1));
        FEN_DO(Read(f, r, r[8], kWiTrailerBytes, 2));
        FEN_CYCLES(3);
        r[8] += kWiTrailerBytes;
        r[7] -= kWiTrailerBytes;
    } else {
        r[7] = 0;
    }
    // The descriptor: the header as its first entry, and the archive it came from.
    FEN_CYCLES(3);
    if (r[7] >= kWiDescBytes) {
        fen::St32(r, r[fen::SP] + kLfDesc, r[8]);
        r[0] = r[8];
        FEN_CALL(WlImageDescClear);
        FEN_DO(Add(f, r, 0, kWiHeaderBytes, r[5], kWePermanent, 1));
        FEN_CYCLES(6);
        r[8] += kWiDescBytes;
        r[7] -= kWiDescBytes;
        r[2] = fen::Ld32(r, r[4] + kFsArchive);
        r[3] = fen::Ld32(r, r[fen::SP] + kLfDesc);
        for (r[1] = 0; r[1] < kWdArchiveNameMax && fen::Ld8(r, r[2] + r[1]) != 0; r[1]++) FEN_CYCLES(4);
        for (r[0] = 0; r[0] < r[1]; r[0]++) {
            FEN_CYCLES(4);
            fen::St8(r, r[3] + kWdArchiveName + r[0], fen::Ld8(r, r[2] + r[0]));
        }
        fen::St32(r, r[3] + kWdArchiveNameLength, r[1]);
        fen::St32(r, r[3] + kWdArchive, r[2]);
    } else {
        r[7] = 0;
    }
    // The programs' absolute archive offsets.
    FEN_CYCLES(3);
    if (r[7] >= kWiLocBytes) {
        FEN_CYCLES(10);
        fen::St32(r, r[fen::SP] + kLfLoc, r[8]);
        r[1] = fen::Ld32(r, r[4] + kFsStart) + r[10];
        fen::St32(r, r[8], 0);
        fen::St32(r, r[8] + kWlFirstProgram, fen::Ld32(r, r[5] + kWhFirstOffset) + r[1]);
        fen::St32(r, r[8] + kWlSecondProgram, fen::Ld32(r, r[5] + kWhSecondOffset) + r[1]);
        r[8] += kWiLocBytes;
        r[7] -= kWiLocBytes;
    } else {
        r[7] = 0;
    }
    // The programs, whole or the first three blocks of the first. Only behind
    // a complete preamble: a header naming two empty programs would otherwise
    // fill entries of a descriptor that was never laid out.
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, r[fen::SP] + kLfLoc);
    r[0] = fen::Ld32(r, r[5] + kWhFirstSize) + fen::Ld32(r, r[5] + kWhSecondSize);
    if (r[3] != 0 && r[7] >= r[0]) {
        FEN_CYCLES(8);
        r[3] = fen::Ld32(r, r[fen::SP] + kLfLoc);
        FEN_DO(SeekTo(f, r, fen::Ld32(r, r[3] + kWlFirstProgram) - fen::Ld32(r, r[4] + kFsStart), 2));
        FEN_DO(Read(f, r, r[8], fen::Ld32(r, r[5] + kWhFirstSize), 3));
        r[3] = fen::Ld32(r, r[fen::SP] + kLfLoc);
        FEN_DO(Add(f, r, fen::Ld32(r, r[3] + kWlFirstProgram), fen::Ld32(r, r[5] + kWhFirstSize), r[8], kWePermanent,
                   2));
        FEN_CYCLES(8);
        r[3] = fen::Ld32(r, r[fen::SP] + kLfLoc);
        FEN_DO(SeekTo(f, r, fen::Ld32(r, r[3] + kWlSecondProgram) - fen::Ld32(r, r[4] + kFsStart), 3));
        FEN_DO(Read(f, r, r[8] + fen::Ld32(r, r[5] + kWhFirstSize), fen::Ld32(r, r[5] + kWhSecondSize), 4));
        r[3] = fen::Ld32(r, r[fen::SP] + kLfLoc);
        FEN_DO(Add(f, r, fen::Ld32(r, r[3] + kWlSecondProgram), fen::Ld32(r, r[5] + kWhSecondSize),
                   r[8] + fen::Ld32(r, r[5] + kWhFirstSize), kWePermanent, 3));
        r[9] = 1;
    } else if (r[3] != 0 && r[7] >= kWlCachedBlocks * kWlBlockBytes) {
        for (r[7] = 0; r[7] < kWlCachedBlocks; r[7]++) {
            FEN_CYCLES(12);
            r[3] = fen::Ld32(r, r[fen::SP] + kLfLoc);
            FEN_DO(SeekTo(f, r,
                          fen::Ld32(r, r[3] + kWlFirstProgram) + r[7] * kWlBlockBytes - fen::Ld32(r, r[4] + kFsStart),
                          4));
            FEN_DO(Read(f, r, r[8] + r[7] * kWlBlockBytes, kWlBlockBytes, 5));
            r[3] = fen::Ld32(r, r[fen::SP] + kLfLoc);
            FEN_DO(Add(f, r, fen::Ld32(r, r[3] + kWlFirstProgram) + r[7] * kWlBlockBytes, kWlBlockBytes,
                       r[8] + r[7] * kWlBlockBytes, r[7] == 0 ? kWePermanent : kWeCached, 4));
        }
        r[9] = 1;
    }
    FEN_CYCLES(4);
    FEN_DO(SeekTo(f, r, r[10], 5));
    if (r[11] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(FsFileClose);
        if (r[9] != 0) {
            // The first program's part in cartridge offsets 0x4000..0x7FFF comes
            // from the running console's memory, not from the archive.
            FEN_CYCLES(14);
            r[3] = fen::Ld32(r, r[fen::SP] + kLfDesc);
            r[0] = r[fen::SP] + kLfContext;
            r[1] = fen::Ld32(r, r[5] + kWhFirstOffset);
            fen::St32(r, r[0], r[1]);
            fen::St32(r, r[0] + 4, fen::Ld32(r, r[5] + kWhFirstLoad) - r[1]);
            fen::St32(r, r[0] + 8, fen::Ld32(r, r[3] + kWdEntries + kWdEntryBytes + kWeAddress) - r[1]);
            fen::St32(r, r[0] + 12, r[6]);
            r[1] = kWlSecureStart;
            r[2] = kWlSecureEnd;
            r[3] = 1;
            FEN_CALL_NTH(WlImageRestoreRange, 1);
            FEN_CYCLES(4);
            r[7] = fen::Ld32(r, fen::Ld32(r, kWlRestoreTablePool));
            while (fen::Ld32(r, r[7] + 4) != 0) {
                FEN_CYCLES(8);
                r[0] = r[fen::SP] + kLfContext;
                r[1] = fen::Ld32(r, r[7]);
                r[2] = r[1] + fen::Ld32(r, r[7] + 4);
                r[3] = 0;
                FEN_CALL_NTH(WlImageRestoreRange, 2);
                r[7] += 8;
            }
            FEN_CYCLES(8);
            r[3] = fen::Ld32(r, r[fen::SP] + kLfDesc);
            r[0] = fen::Ld32(r, r[3] + kWdEntries + kWdEntryBytes + kWeAddress) +
                   (fen::Ld32(r, kWlPatchAddressPool) - fen::Ld32(r, r[5] + kWhFirstLoad));
            fen::St32(r, r[0], fen::Ld32(r, kWlPatchValuePool));
        }
    }
    FEN_CYCLES(3);
    if (r[9] != 0) {
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(SysDCacheFlushRange);
    }
    FEN_CYCLES(3);
    r[0] = r[9];
    r[fen::SP] += kLfFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Clears (or copies from the running console's memory) the part of
// [start, end) that lies in the loaded first program's 0x4000..0x7FFF.
FEN_FUNC(WlImageRestoreRange) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[12] = fen::Ld32(r, r[4]);
    if (r[1] < kWlSecureStart) r[1] = kWlSecureStart;
    if (r[1] < r[12]) r[1] = r[12];
    r[12] += fen::Ld32(r, r[4] + 12);
    if (r[2] > kWlSecureEnd) r[2] = kWlSecureEnd;
    if (r[2] > r[12]) r[2] = r[12];
    if (r[1] >= r[2]) FEN_POP_RETURN(kR4);
    FEN_CYCLES(5);
    r[2] -= r[1];
    if (r[3] != 0) {
        r[0] = fen::Ld32(r, r[4] + 8) + r[1];
        r[1] = 0;
        FEN_CALL(SysByteFill);
    } else {
        r[0] = fen::Ld32(r, r[4] + 4) + r[1];
        r[1] = fen::Ld32(r, r[4] + 8) + r[1];
        FEN_CALL(SysByteCopy);
    }
    FEN_POP_RETURN(kR4);
}

// Fills the descriptor's first free entry; a fifth entry stops the console.
FEN_FUNC(WlImageDescAdd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    for (r[1] = 0; r[1] < kWdEntryCount; r[1]++) {
        FEN_CYCLES(5);
        r[2] = r[4] + kWdEntries + kWdEntryBytes * r[1];
        if (fen::Ld32(r, r[2] + kWeKind) != kWeFree) continue;
        FEN_CYCLES(6);
        fen::St32(r, r[2] + kWeOffset, r[5]);
        fen::St32(r, r[2] + kWeLength, r[6]);
        fen::St32(r, r[2] + kWeAddress, r[7]);
        fen::St32(r, r[2] + kWeKind, fen::InArg(r, f, 0));
        r[0] = r[8];
        FEN_CALL(SysIrqRestore);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CALL(SysHaltForever);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Copies an archive range from the loaded entry that holds all of it; 0 when none does.
FEN_FUNC(WlImageCopyRange) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    r[9] = 0;
    for (r[3] = 0; r[3] < kWdEntryCount; r[3]++) {
        FEN_CYCLES(9);
        r[2] = r[4] + kWdEntries + kWdEntryBytes * r[3];
        r[1] = fen::Ld32(r, r[2] + kWeKind);
        if (r[1] != kWeCached && r[1] != kWePermanent) continue;
        r[1] = r[5] - fen::Ld32(r, r[2] + kWeOffset);
        if (static_cast<s32>(r[1]) < 0 || fen::Ld32(r, r[2] + kWeLength) < r[1] + r[7]) continue;
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[2] + kWeAddress) + r[1];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL(SysByteCopy);
        fen::St32(r, r[4] + kWdRefillWait, 0);
        r[9] = 1;
        break;
    }
    FEN_CYCLES(3);
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    r[0] = r[9];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Worker job: refills a cache entry from its archive; a failed read leaves it
// loaded at offset 0, first in line for the next refill.
FEN_FUNC(WlImageLoadJob) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFsFileBytes + 8;
    r[5] = fen::Ld32(r, r[0] + kWjDesc);
    r[4] = fen::Ld32(r, r[0] + kWjEntry);
    r[0] = r[5] + kWdArchiveName;
    r[1] = fen::Ld32(r, r[5] + kWdArchiveNameLength);
    FEN_CALL(FsArchiveFind);
    FEN_CYCLES(4);
    r[6] = r[0] != 0 ? r[0] : fen::Ld32(r, r[5] + kWdArchive);
    r[0] = r[fen::SP] + 8;
    FEN_CALL(FsFileInit);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, kFsWholeFileId);
    r[0] = r[fen::SP] + 8;
    r[1] = r[6];
    r[2] = fen::Ld32(r, r[4] + kWeOffset);
    r[3] = r[2] + fen::Ld32(r, r[4] + kWeLength);
    FEN_CALL(FsFileOpenDirect);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[0] = r[fen::SP] + 8;
        r[1] = fen::Ld32(r, r[4] + kWeAddress);
        r[2] = fen::Ld32(r, r[4] + kWeLength);
        FEN_CALL(FsFileRead);
        FEN_CYCLES(4);
        if (r[0] == fen::Ld32(r, r[4] + kWeLength)) fen::St32(r, r[4] + kWeKind, kWeCached);
        r[0] = r[fen::SP] + 8;
        FEN_CALL(FsFileClose);
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kWeKind) != kWeCached) {
        fen::St32(r, r[4] + kWeOffset, 0);
        fen::St32(r, r[4] + kWeKind, kWeCached);
    }
    r[fen::SP] += kFsFileBytes + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
