// The ROM device: reads files of the game image through the console library's
// file system, with the file-system record inside the working handle. A device
// lock held from open to close keeps one file open on it at a time.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
// FileHandle, with the ROM device's data
constexpr u32 kHandleSize = 16, kHandleDone = 20, kEntry = 28, kEntryName = 32, kEntrySize = 48, kEntryPosition = 52,
              kFsFile = 64, kBlocks = 136;
// FsFile, as seen from the handle
constexpr u32 kFsStart = kFsFile + 36, kFsEnd = kFsFile + 40, kFsPosition = kFsFile + 44;
// FileParsedPath
constexpr u32 kParsedName = 92;
constexpr u32 kPathBuffer = 128;
constexpr u32 kBlockShift = 11; // 2048-byte blocks
constexpr u32 kFileSystemError = 1;
constexpr u32 kPulledOut = 2;
constexpr u32 kInitLockPool = 0x02007ED8, kStatusLockPool = 0x02007F08, kStatLockPool = 0x02007FC8,
              kOpenLockPool = 0x0200807C, kCloseLockPool = 0x020080AC;
} // namespace

// The device lock, created free and without ceiling.
FEN_FUNC(RomDevInit) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, kInitLockPool);
    FEN_CALL(PrioMutexInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kInitLockPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(1);
    FEN_POP_RETURN(0);
}

// 2 while the card library reports the card gone, else 0.
FEN_FUNC(RomDevStatus) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kStatusLockPool);
    FEN_CALL(PrioMutexLock);
    FEN_CALL(CardIsPulledOut);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = fen::Ld32(r, kStatusLockPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(3);
    r[0] = r[4] != 0 ? kPulledOut : 0;
    FEN_POP_RETURN(kR4);
}

namespace {
// The handle's entry after a successful open: size, position and name of the file.
void FillEntry(u32* r, u32 handle) {
    fen::St32(r, handle + kEntry, 0);
    fen::St32(r, handle + kEntrySize, fen::Ld32(r, handle + kFsEnd) - fen::Ld32(r, handle + kFsStart));
    fen::St32(r, handle + kEntryPosition, fen::Ld32(r, handle + kFsPosition) - fen::Ld32(r, handle + kFsStart));
}
void FinishEntry(u32* r, u32 handle) {
    fen::St32(r, handle + kBlocks, 0);
    fen::St32(r, handle + kHandleSize, fen::Ld32(r, handle + kEntrySize));
    fen::St32(r, handle + kHandleDone, 0);
}
} // namespace

// Looks the file up; the lock is held only while the file system is asked.
FEN_FUNC(RomDevStat) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kPathBuffer;
    r[5] = r[0];
    r[4] = r[1];
    r[0] = fen::Ld32(r, kStatLockPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(2);
    r[0] = r[5] + kFsFile;
    FEN_CALL(FsFileInit);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(FilePathBuild);
    FEN_CYCLES(3);
    r[0] = r[5] + kFsFile;
    r[1] = r[fen::SP];
    FEN_CALL(FsFileOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kFileSystemError;
        FEN_CALL(FatalErrorCheck);
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kStatLockPool);
        FEN_CALL_NTH(PrioMutexUnlock, 1);
        FEN_CYCLES(3);
        r[0] = 0;
        r[fen::SP] += kPathBuffer;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    r[0] = r[5] + kEntry;
    FEN_CALL(FileEntryInit);
    FEN_CYCLES(14);
    FillEntry(r, r[5]);
    r[0] = r[5] + kEntryName;
    r[1] = r[4] + kParsedName;
    FEN_CALL(StrCopy);
    FEN_CYCLES(10);
    FinishEntry(r, r[5]);
    r[0] = fen::Ld32(r, kStatLockPool);
    FEN_CALL_NTH(PrioMutexUnlock, 2);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += kPathBuffer;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Opens the file, retrying until it opens; the lock stays held until the close.
FEN_FUNC(RomDevOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kPathBuffer;
    r[5] = r[0];
    r[4] = r[1];
    r[0] = fen::Ld32(r, kOpenLockPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(2);
    r[0] = r[5] + kFsFile;
    FEN_CALL(FsFileInit);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(FilePathBuild);
    for (;;) {
        FEN_CYCLES(3);
        r[0] = r[5] + kFsFile;
        r[1] = r[fen::SP];
        FEN_CALL(FsFileOpen);
        if (r[0] != 0) break;
        FEN_CYCLES(2);
        r[0] = kFileSystemError;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(2);
    r[0] = r[5] + kEntry;
    FEN_CALL(FileEntryInit);
    FEN_CYCLES(14);
    FillEntry(r, r[5]);
    r[0] = r[5] + kEntryName;
    r[1] = r[4] + kParsedName;
    FEN_CALL(StrCopy);
    FEN_CYCLES(10);
    FinishEntry(r, r[5]);
    r[0] = 1;
    r[fen::SP] += kPathBuffer;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Closes the file (a failure is only reported) and frees the device.
FEN_FUNC(RomDevClose) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] += kFsFile;
    FEN_CALL(FsFileClose);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kFileSystemError;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kCloseLockPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(0);
}

// Reads up to count bytes (clamped to what the block position leaves), retrying failed reads.
FEN_FUNC(RomDevRead) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[0] = fen::Ld32(r, r[7] + kEntrySize) - fen::Lsl(fen::Ld32(r, r[7] + kBlocks), kBlockShift);
    if (static_cast<s32>(r[5]) > static_cast<s32>(r[0])) r[5] = r[0];
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(2);
        if (static_cast<s32>(r[4]) >= static_cast<s32>(r[5])) break;
        FEN_CYCLES(4);
        r[0] = r[7] + kFsFile;
        r[1] = r[6] + r[4];
        r[2] = r[5] - r[4];
        FEN_CALL(FsFileRead);
        if (static_cast<s32>(r[0]) < 0) {
            FEN_CYCLES(2);
            r[0] = kFileSystemError;
            FEN_CALL(FatalErrorCheck);
            continue;
        }
        r[4] += r[0];
    }
    FEN_CYCLES(6);
    // Whole blocks only: a partial block is not counted.
    r[0] = fen::Ld32(r, r[7] + kBlocks) + fen::Asr(r[4], kBlockShift);
    fen::St32(r, r[7] + kBlocks, r[0]);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Moves to a block (a failed seek is only reported).
FEN_FUNC(RomDevSeek) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    fen::St32(r, r[0] + kBlocks, r[1]);
    r[0] += kFsFile;
    r[1] = fen::Lsl(r[1], kBlockShift);
    r[2] = 0;
    FEN_CALL(FsFileSeek);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kFileSystemError;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(0);
}
