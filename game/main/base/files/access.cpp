// Direct file access on the caller's own thread: the file-access lock, whose
// holder runs at a fixed low priority, and wrappers that report every failed
// file-system call and retry the ones the caller cannot go on without.
#include "game/declarations/main.h"
#include "game/main/system/files/fs_file.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
using fsfile::kFileStart, fsfile::kFileEnd;
// FileAccessSave: the holder's earlier priority.
constexpr u32 kSavedPriority = 4;
// The lock's holder runs here, below every game thread that waits on files.
constexpr u32 kHolderPriority = 19;
constexpr u32 kFileSystemError = 1;
constexpr u32 kBeginLockPool = 0x0200818C, kBeginSavePool = 0x02008190;
constexpr u32 kEndSavePool = 0x020081C0, kEndLockPool = 0x020081C4;
constexpr u32 kStopTargetPool = 0x020081D4, kStopArgumentPool = 0x020081D8;
constexpr u32 kFatalTargetPool = 0x020081E8, kFatalArgumentPool = 0x020081EC;
constexpr u32 kPollTargetPool = 0x020081FC, kPollArgumentPool = 0x02008200;
constexpr u32 kInitTargetPool = 0x0200820C;
constexpr u32 kTickWordPool = 0x020082F0;
constexpr u32 kTickValue = 2;
} // namespace

// Takes the file-access lock and drops the caller to the holder's priority.
FEN_FUNC(FileAccessBegin) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kBeginLockPool);
    FEN_CALL(PrioMutexLock);
    FEN_CALL(TaskFindCurrent);
    FEN_CYCLES(2);
    r[1] = kHolderPriority;
    FEN_CALL(TaskSetPriority);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kBeginSavePool);
    fen::St32(r, r[1] + kSavedPriority, r[0]);
    FEN_POP_RETURN(kR4);
}

// Releases the file-access lock and gives the holder its earlier priority back.
FEN_FUNC(FileAccessEnd) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[1] = fen::Ld32(r, kEndSavePool);
    r[4] = fen::Ld32(r, r[1] + kSavedPriority);
    r[0] = 0;
    fen::St32(r, r[1] + kSavedPriority, r[0]);
    r[0] = fen::Ld32(r, kEndLockPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CALL(TaskFindCurrent);
    FEN_CYCLES(2);
    r[1] = r[4];
    FEN_CALL(TaskSetPriority);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// The file system's stop step, named in the pool.
FEN_FUNC(FileStopVeneer) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kStopArgumentPool);
    r[12] = fen::Ld32(r, kStopTargetPool);
    FEN_JUMP(r[12]);
}

// The error step of a fatal stop, named in the pool.
FEN_FUNC(FatalErrorVeneer) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kFatalArgumentPool);
    r[12] = fen::Ld32(r, kFatalTargetPool);
    FEN_JUMP(r[12]);
}

// The poll that tells when the file system has stopped, named in the pool.
FEN_FUNC(FileStopPollVeneer) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kPollArgumentPool);
    r[12] = fen::Ld32(r, kPollTargetPool);
    FEN_JUMP(r[12]);
}

// Prepares a file record for opening, through the routine named in the pool.
FEN_FUNC(FileInitVeneer) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kInitTargetPool);
    FEN_JUMP(r[12]);
}

// Opens a file, reporting each failure and trying again until it opens.
FEN_FUNC(FileOpenRetry) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    for (;;) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[4];
        FEN_CALL(FsFileOpen);
        if (r[0] != 0) break;
        FEN_CYCLES(2);
        r[0] = kFileSystemError;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Length of an open file.
FEN_FUNC(FileGetLength) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0] + kFileStart);
    r[0] = fen::Ld32(r, r[0] + kFileEnd) - r[1];
    FEN_RETURN_LR();
}

// Reads exactly count bytes, reporting and repeating every failed read.
FEN_FUNC(FileReadExact) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(2);
        if (static_cast<s32>(r[4]) >= static_cast<s32>(r[5])) break;
        FEN_CYCLES(4);
        r[0] = r[7];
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
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Seeks once; a failed seek is reported, not repeated.
FEN_FUNC(FileSeekChecked) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(FsFileSeek);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = kFileSystemError;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Closes once; a failed close is reported, not repeated.
FEN_FUNC(FileCloseChecked) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(FsFileClose);
    FEN_CYCLES(2);
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = kFileSystemError;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// The frame interrupt's mark for the file layer.
FEN_FUNC(FileVBlankTick) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kTickWordPool);
    r[1] = kTickValue;
    fen::St32(r, r[0], r[1]);
    FEN_RETURN_LR();
}
