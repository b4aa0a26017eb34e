// File-system archives: the archive list, tables and procedures, and the execution of one command.
#include "game/declarations/main.h"
#include "game/main/system/files/fs_file.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
using namespace fsfile;

// FsArchive
constexpr u32 kArchiveName = 0, kArchiveNext = 4, kArchivePrev = 8, kArchiveSyncQueue = 12, kArchiveFlags = 28,
              kArchiveBase = 40, kArchiveFatOffset = 44, kArchiveFatSize = 48, kArchiveFntOffset = 52,
              kArchiveFntSize = 56, kArchiveFatOffsetSet = 60, kArchiveFntOffsetSet = 64, kArchiveTableBuffer = 68,
              kArchiveRead = 72, kArchiveWrite = 76, kArchiveTableRead = 80, kArchiveUserProc = 84,
              kArchiveUserMask = 88, kArchiveSize = 92;
constexpr u32 kArchiveSuspendQueue = 20, kArchivePendingAnchor = 32, kArchivePending = 36;
constexpr u32 kArchiveRegistered = 0x001, kArchiveTablesSet = 0x002, kArchiveSuspended = 0x008,
              kArchiveRunning = 0x010, kArchiveCancel = 0x020, kArchiveSuspendRequest = 0x040,
              kArchiveUnloading = 0x080, kArchiveAsyncCall = 0x100, kArchiveSyncCall = 0x200;
constexpr u32 kFileBusy = 0x01, kFileCancel = 0x02, kFileSync = 0x04, kFileAsyncChain = 0x08, kFileStarted = 0x40,
              kFileDoneClears = 0x4F;
constexpr u32 kCmdActivate = 9, kCmdIdle = 10;
// FsState
constexpr u32 kStateFirst = 0, kStateCurrent = 4;

constexpr u32 kResultOk = 0, kResultFailed = 1, kResultBusy = 2, kResultCancelled = 3, kResultUnsupported = 4,
              kResultPending = 6, kResultDefault = 7, kResultDefaultAndDrop = 8;
} // namespace

// Completes a file's command: unlinks it, stores the result and wakes its waiters.
FEN_FUNC(FsFileCommandDone) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    r[0] = fen::Ld32(r, r[4] + kFilePrev);
    r[1] = fen::Ld32(r, r[4] + kFileNext);
    if (r[0] != 0) fen::St32(r, r[0] + kFileNext, r[1]);
    if (r[1] != 0) fen::St32(r, r[1] + kFilePrev, r[0]);
    fen::St32(r, r[4] + kFilePrev, 0);
    fen::St32(r, r[4] + kFileNext, 0);
    fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) & ~kFileDoneClears);
    fen::St32(r, r[4] + kFileResult, r[5]);
    r[0] = r[4] + kFileQueue;
    FEN_CALL(SysThreadWakeupQueue);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Executes one command now: the user procedure first when it asks for it, else the default routine.
FEN_FUNC(FsArchiveExecCommand) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4] + kFileArchive);
    r[7] = fen::Ld32(r, r[4] + kFileFlags) & kFileSync;
    r[8] = fen::Lsl(1, r[5]);
    fen::St32(r, r[6] + kArchiveFlags,
              fen::Ld32(r, r[6] + kArchiveFlags) | (r[7] ? kArchiveSyncCall : kArchiveAsyncCall));
    r[0] = kResultDefault;
    if (fen::Ld32(r, r[6] + kArchiveUserMask) & r[8]) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[6] + kArchiveUserProc), 1);
        if (r[0] == kResultOk || r[0] == kResultFailed || r[0] == kResultUnsupported) {
            fen::St32(r, r[4] + kFileResult, r[0]);
        } else if (r[0] == kResultDefaultAndDrop) {
            fen::St32(r, r[6] + kArchiveUserMask, fen::Ld32(r, r[6] + kArchiveUserMask) & ~r[8]);
            r[0] = kResultDefault;
        }
    }
    if (r[0] == kResultDefault) {
        FEN_CYCLES(6);
        r[12] = fen::Ld32(r, fen::Ld32(r, 0x0207DEA8) + fen::Lsl(r[5], 2)); // the default command table
        r[0] = r[4];
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    FEN_CYCLES(6);
    if (r[0] == kResultPending) {
        if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        FEN_CALL(SysIrqDisable);
        r[8] = r[0];
        while (fen::Ld32(r, r[6] + kArchiveFlags) & kArchiveSyncCall) {
            FEN_CYCLES(6);
            r[0] = r[6] + kArchiveSyncQueue;
            FEN_CALL(SysThreadSleepOn);
        }
        r[5] = fen::Ld32(r, r[4] + kFileResult);
        r[0] = r[8];
        FEN_CALL(SysIrqRestore);
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[7] != 0) {
        fen::St32(r, r[6] + kArchiveFlags, fen::Ld32(r, r[6] + kArchiveFlags) & ~kArchiveSyncCall);
        fen::St32(r, r[4] + kFileResult, r[0]);
    } else {
        fen::St32(r, r[6] + kArchiveFlags, fen::Ld32(r, r[6] + kArchiveFlags) & ~kArchiveAsyncCall);
        r[5] = r[0];
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(FsFileCommandDone);
        r[0] = r[5];
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Command 0: moves the position on, then reads through the archive's read procedure.
FEN_FUNC(FsCmdRead) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[0] + kFilePosition);
    r[3] = fen::Ld32(r, r[0] + kFileArgs + 8);
    fen::St32(r, r[0] + kFilePosition, r[2] + r[3]);
    r[1] = fen::Ld32(r, r[0] + kFileArgs);
    r[0] = fen::Ld32(r, r[0] + kFileArchive);
    FEN_JUMP(fen::Ld32(r, r[0] + kArchiveRead));
}

// Command 1: the same through the write procedure.
FEN_FUNC(FsCmdWrite) {
    FEN_CYCLES(10);
    r[2] = fen::Ld32(r, r[0] + kFilePosition);
    r[3] = fen::Ld32(r, r[0] + kFileArgs + 8);
    fen::St32(r, r[0] + kFilePosition, r[2] + r[3]);
    r[1] = fen::Ld32(r, r[0] + kFileArgs);
    r[0] = fen::Ld32(r, r[0] + kFileArchive);
    FEN_JUMP(fen::Ld32(r, r[0] + kArchiveWrite));
}

// Command 7: the file becomes the given byte range, positioned at its start.
FEN_FUNC(FsCmdOpenRange) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, r[0] + kFileArgs);
    fen::St32(r, r[0] + kFileStart, r[1]);
    fen::St32(r, r[0] + kFilePosition, r[1]);
    fen::St32(r, r[0] + kFileEnd, fen::Ld32(r, r[0] + kFileArgs + 4));
    fen::St32(r, r[0] + kFileId, fen::Ld32(r, r[0] + kFileArgs + 8));
    r[0] = kResultOk;
    FEN_RETURN_LR();
}

// Command 8: nothing to do in the archive.
FEN_FUNC(FsCmdClose) {
    FEN_CYCLES(2);
    r[0] = kResultOk;
    FEN_RETURN_LR();
}

// Packs an archive name of up to 3 characters into a word, capitals folded.
FEN_FUNC(FsArchiveNameToWord) {
    FEN_CYCLES(6);
    if (static_cast<Tessarin::s32>(r[1]) > 3) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[2] = 0;
    for (r[3] = 0; static_cast<Tessarin::s32>(r[3]) < static_cast<Tessarin::s32>(r[1]); r[3]++) {
        FEN_CYCLES(9);
        r[12] = fen::Ld8(r, r[0] + r[3]);
        if (r[12] == 0) break;
        if (r[12] - 0x41 <= 25) r[12] += 32;
        r[2] |= fen::Lsl(r[12], 8 * r[3]);
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Default read procedure: the archive is memory at its base.
FEN_FUNC(FsMemArchiveRead) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, r[0] + kArchiveBase) + r[2];
    r[2] = r[3];
    FEN_CALL(SysByteCopy);
    r[0] = kResultOk;
    FEN_POP_RETURN(0);
}

// Default write procedure: the archive is memory at its base.
FEN_FUNC(FsMemArchiveWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[12] = fen::Ld32(r, r[0] + kArchiveBase) + r[2];
    r[0] = r[1];
    r[1] = r[12];
    r[2] = r[3];
    FEN_CALL(SysByteCopy);
    r[0] = kResultOk;
    FEN_POP_RETURN(0);
}

// The archive's scheduler: cancels, hands the next pending command on, or goes idle.
FEN_FUNC(FsArchiveNextCommand) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFileSize; // scratch record of the idle notice
    r[4] = r[0];
    FEN_CALL_NTH(SysIrqDisable, 1);
    r[5] = r[0];
    if (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveCancel) {
        fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) & ~kArchiveCancel);
        r[6] = fen::Ld32(r, r[4] + kArchivePending);
        while (r[6] != 0) {
            FEN_CYCLES(8);
            r[7] = fen::Ld32(r, r[6] + kFileNext);
            if (fen::Ld32(r, r[6] + kFileFlags) & kFileCancel) {
                if (fen::Ld32(r, r[4] + kArchivePending) == r[6]) fen::St32(r, r[4] + kArchivePending, r[7]);
                r[0] = r[6];
                r[1] = kResultCancelled;
                FEN_CALL(FsFileCommandDone);
                if (r[7] == 0) r[7] = fen::Ld32(r, r[4] + kArchivePending);
            }
            r[6] = r[7];
        }
    }
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[4] + kArchivePending);
    if (!(fen::Ld32(r, r[4] + kArchiveFlags) & (kArchiveSuspendRequest | kArchiveSuspended)) && r[6] != 0) {
        r[7] = fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveRunning; // clear when the archive starts anew
        fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) | kArchiveRunning);
        r[0] = r[5];
        FEN_CALL_NTH(SysIrqRestore, 1);
        if (r[7] == 0 && (fen::Ld32(r, r[4] + kArchiveUserMask) & (1u << kCmdActivate))) {
            r[0] = r[6];
            r[1] = kCmdActivate;
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kArchiveUserProc), 1);
        }
        FEN_CALL_NTH(SysIrqDisable, 2);
        r[5] = r[0];
        fen::St32(r, r[6] + kFileFlags, fen::Ld32(r, r[6] + kFileFlags) | kFileStarted);
        if (fen::Ld32(r, r[6] + kFileFlags) & kFileSync) {
            r[0] = r[6] + kFileQueue;
            FEN_CALL_NTH(SysThreadWakeupQueue, 1);
            r[6] = 0;
        }
        r[0] = r[5];
        FEN_CALL_NTH(SysIrqRestore, 2);
        r[0] = r[6];
        r[fen::SP] += kFileSize;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    if (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveRunning) {
        fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) & ~kArchiveRunning);
        if (fen::Ld32(r, r[4] + kArchiveUserMask) & (1u << kCmdIdle)) {
            r[0] = r[fen::SP];
            FEN_CALL(FsFileInit);
            fen::St32(r, r[fen::SP] + kFileArchive, r[4]);
            r[0] = r[fen::SP];
            r[1] = kCmdIdle;
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kArchiveUserProc), 2);
        }
    }
    if (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveSuspendRequest) {
        fen::St32(r, r[4] + kArchiveFlags,
                  (fen::Ld32(r, r[4] + kArchiveFlags) & ~(kArchiveSuspendRequest | kArchiveSuspended)) |
                      kArchiveSuspended);
        r[0] = r[4] + kArchiveSuspendQueue;
        FEN_CALL_NTH(SysThreadWakeupQueue, 2);
    }
    r[0] = r[5];
    FEN_CALL_NTH(SysIrqRestore, 3);
    r[0] = 0;
    r[fen::SP] += kFileSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Executes asynchronous commands one after another until one is pending or none is left.
FEN_FUNC(FsFileRunAsyncChain) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kFileArchive);
    for (;;) {
        FEN_CYCLES(10);
        FEN_CALL(SysIrqDisable);
        r[6] = r[0];
        fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) | kFileStarted);
        if (fen::Ld32(r, r[4] + kFileFlags) & kFileSync) {
            r[0] = r[4] + kFileQueue;
            FEN_CALL(SysThreadWakeupQueue);
            r[0] = r[6];
            FEN_CALL_NTH(SysIrqRestore, 1);
            break;
        }
        fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) | kFileAsyncChain);
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 2);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[4] + kFileCommand);
        FEN_CALL(FsArchiveExecCommand);
        if (r[0] == kResultPending) break;
        r[0] = r[5];
        FEN_CALL(FsArchiveNextCommand);
        r[4] = r[0];
        if (r[4] == 0) break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Executes a file's command in this thread, completes it and passes the archive on.
FEN_FUNC(FsFileExecAndComplete) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kFileCommand);
    FEN_CALL(FsArchiveExecCommand);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(FsFileCommandDone);
    r[0] = fen::Ld32(r, r[4] + kFileArchive);
    FEN_CALL(FsArchiveNextCommand);
    if (r[0] != 0) FEN_CALL(FsFileRunAsyncChain);
    r[0] = fen::Ld32(r, r[4] + kFileResult) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// Issues a command: queued on the archive, run at once when it is idle, waited for when synchronous.
FEN_FUNC(FsFileRunCommand) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kFileArchive);
    fen::St32(r, r[4] + kFileCommand, r[1]);
    fen::St32(r, r[4] + kFileResult, kResultBusy);
    fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) | kFileBusy);
    r[6] = fen::Lsl(1, r[1]);
    FEN_CALL_NTH(SysIrqDisable, 1);
    r[7] = r[0];
    if (fen::Ld32(r, r[5] + kArchiveFlags) & kArchiveUnloading) {
        r[0] = r[4];
        r[1] = kResultCancelled;
        FEN_CALL(FsFileCommandDone);
        r[0] = r[7];
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(16);
    if (r[6] & 0x1FC) fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) | kFileSync);
    r[0] = fen::Ld32(r, r[4] + kFilePrev);
    r[1] = fen::Ld32(r, r[4] + kFileNext);
    if (r[0] != 0) fen::St32(r, r[0] + kFileNext, r[1]);
    if (r[1] != 0) fen::St32(r, r[1] + kFilePrev, r[0]);
    for (r[0] = r[5] + kArchivePendingAnchor; fen::Ld32(r, r[0] + kFileNext) != 0;) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[0] + kFileNext);
    }
    fen::St32(r, r[0] + kFileNext, r[4]);
    fen::St32(r, r[4] + kFilePrev, r[0]);
    fen::St32(r, r[4] + kFileNext, 0);
    if (!(fen::Ld32(r, r[5] + kArchiveFlags) & (kArchiveSuspended | kArchiveRunning))) {
        FEN_CYCLES(8);
        fen::St32(r, r[5] + kArchiveFlags, fen::Ld32(r, r[5] + kArchiveFlags) | kArchiveRunning);
        r[0] = r[7];
        FEN_CALL_NTH(SysIrqRestore, 2);
        if (fen::Ld32(r, r[5] + kArchiveUserMask) & (1u << kCmdActivate)) {
            r[0] = r[4];
            r[1] = kCmdActivate;
            FEN_CALL_ADDRESS(fen::Ld32(r, r[5] + kArchiveUserProc));
        }
        FEN_CALL_NTH(SysIrqDisable, 2);
        r[7] = r[0];
        fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) | kFileStarted);
        if (!(fen::Ld32(r, r[4] + kFileFlags) & kFileSync)) {
            r[0] = r[7];
            FEN_CALL_NTH(SysIrqRestore, 3);
            r[0] = r[4];
            FEN_CALL(FsFileRunAsyncChain);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    } else if (!(fen::Ld32(r, r[4] + kFileFlags) & kFileSync)) {
        r[0] = r[7];
        FEN_CALL_NTH(SysIrqRestore, 4);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    } else {
        while (!(fen::Ld32(r, r[4] + kFileFlags) & kFileStarted)) {
            FEN_CYCLES(6);
            r[0] = r[4] + kFileQueue;
            FEN_CALL(SysThreadSleepOn);
        }
    }
    r[0] = r[7];
    FEN_CALL_NTH(SysIrqRestore, 5);
    r[0] = r[4];
    FEN_CALL(FsFileExecAndComplete);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Clears an archive record, thread queues included.
FEN_FUNC(FsArchiveInit) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[1] = 0;
    r[2] = kArchiveSize;
    FEN_CALL(SysByteFill);
    FEN_POP_RETURN(0);
}

// Finds a registered archive by name.
FEN_FUNC(FsArchiveFind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(FsArchiveNameToWord);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = fen::Ld32(r, fen::Ld32(r, 0x0207EDF0) + kStateFirst);
    while (r[5] != 0 && fen::Ld32(r, r[5] + kArchiveName) != r[4]) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, r[5] + kArchiveNext);
    }
    FEN_CALL(SysIrqRestore);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5);
}

// Appends an archive to the list under a free name; the first one becomes the current directory's.
FEN_FUNC(FsArchiveRegister) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(FsArchiveFind);
    r[8] = 0;
    if (r[0] == 0) {
        FEN_CYCLES(10);
        r[1] = fen::Ld32(r, 0x0207EEA4); // FsState
        r[2] = fen::Ld32(r, r[1] + kStateFirst);
        if (r[2] != 0) {
            while (fen::Ld32(r, r[2] + kArchiveNext) != 0) {
                FEN_CYCLES(4);
                r[2] = fen::Ld32(r, r[2] + kArchiveNext);
            }
            fen::St32(r, r[2] + kArchiveNext, r[4]);
            fen::St32(r, r[4] + kArchivePrev, r[2]);
        } else {
            fen::St32(r, r[1] + kStateFirst, r[4]);
            fen::St32(r, r[1] + kStateCurrent, r[4]);
            fen::St16(r, r[1] + kStateCurrent + 4, 0);
            fen::St16(r, r[1] + kStateCurrent + 6, 0);
            fen::St32(r, r[1] + kStateCurrent + 8, 0);
        }
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(FsArchiveNameToWord);
        fen::St32(r, r[4] + kArchiveName, r[0]);
        fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) | kArchiveRegistered);
        r[8] = 1;
    }
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Takes an archive out of the list; a current directory inside it moves to the first archive's root.
FEN_FUNC(FsArchiveUnregister) {
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[0] + kArchiveName) == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    FEN_CYCLES(16);
    r[1] = fen::Ld32(r, r[4] + kArchiveNext);
    r[2] = fen::Ld32(r, r[4] + kArchivePrev);
    if (r[1] != 0) fen::St32(r, r[1] + kArchivePrev, r[2]);
    if (r[2] != 0) fen::St32(r, r[2] + kArchiveNext, r[1]);
    fen::St32(r, r[4] + kArchiveName, 0);
    fen::St32(r, r[4] + kArchivePrev, 0);
    fen::St32(r, r[4] + kArchiveNext, 0);
    fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) & ~kArchiveRegistered);
    r[1] = fen::Ld32(r, 0x0207EF28); // FsState
    if (fen::Ld32(r, r[1] + kStateCurrent) == r[4]) {
        fen::St32(r, r[1] + kStateCurrent, fen::Ld32(r, r[1] + kStateFirst));
        fen::St32(r, r[1] + kStateCurrent + 8, 0);
        fen::St16(r, r[1] + kStateCurrent + 6, 0);
        fen::St16(r, r[1] + kStateCurrent + 4, 0);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5);
}

// Stores the table locations and procedures (memory procedures by default) and marks the tables set.
FEN_FUNC(FsArchiveSetTables) {
    FEN_CYCLES(20);
    fen::St32(r, r[0] + kArchiveBase, r[1]);
    fen::St32(r, r[0] + kArchiveFatSize, r[3]);
    fen::St32(r, r[0] + kArchiveFatOffsetSet, r[2]);
    fen::St32(r, r[0] + kArchiveFatOffset, r[2]);
    fen::St32(r, r[0] + kArchiveFntSize, fen::InArg(r, f, 1));
    r[1] = fen::InArg(r, f, 0);
    fen::St32(r, r[0] + kArchiveFntOffsetSet, r[1]);
    fen::St32(r, r[0] + kArchiveFntOffset, r[1]);
    r[1] = fen::InArg(r, f, 2);
    if (r[1] == 0) r[1] = fen::Ld32(r, 0x0207EF94);
    fen::St32(r, r[0] + kArchiveRead, r[1]);
    r[2] = fen::InArg(r, f, 3);
    if (r[2] == 0) r[2] = fen::Ld32(r, 0x0207EF98);
    fen::St32(r, r[0] + kArchiveWrite, r[2]);
    fen::St32(r, r[0] + kArchiveTableRead, r[1]);
    fen::St32(r, r[0] + kArchiveTableBuffer, 0);
    fen::St32(r, r[0] + kArchiveFlags, fen::Ld32(r, r[0] + kArchiveFlags) | kArchiveTablesSet);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Cancels every pending command, refuses new ones and forgets the archive's tables.
FEN_FUNC(FsArchiveUnload) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    if (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveTablesSet) {
        r[0] = r[4];
        FEN_CALL(FsArchiveSuspend);
        r[6] = r[0];
        fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) | kArchiveUnloading);
        for (r[7] = fen::Ld32(r, r[4] + kArchivePending); r[7] != 0;) {
            FEN_CYCLES(6);
            r[0] = r[7];
            r[7] = fen::Ld32(r, r[7] + kFileNext);
            r[1] = kResultCancelled;
            FEN_CALL(FsFileCommandDone);
        }
        fen::St32(r, r[4] + kArchivePending, 0);
        if (r[6] != 0) {
            r[0] = r[4];
            FEN_CALL(FsArchiveResume);
        }
        fen::St32(r, r[4] + kArchiveBase, 0);
        fen::St32(r, r[4] + kArchiveFatOffset, 0);
        fen::St32(r, r[4] + kArchiveFatSize, 0);
        fen::St32(r, r[4] + kArchiveFntOffset, 0);
        fen::St32(r, r[4] + kArchiveFntSize, 0);
        fen::St32(r, r[4] + kArchiveFntOffsetSet, 0);
        fen::St32(r, r[4] + kArchiveFatOffsetSet, 0);
        fen::St32(r, r[4] + kArchiveFlags,
                  fen::Ld32(r, r[4] + kArchiveFlags) & ~(kArchiveUnloading | kArchiveCancel | kArchiveTablesSet));
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Suspends the archive, waiting for its running command to end.
FEN_FUNC(FsArchiveSuspend) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[6] = 0;
    if (!(fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveSuspended)) {
        r[6] = 1;
        if (!(fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveRunning)) {
            fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) | kArchiveSuspended);
        } else {
            fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) | kArchiveSuspendRequest);
            while (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveSuspendRequest) {
                FEN_CYCLES(6);
                r[0] = r[4] + kArchiveSuspendQueue;
                FEN_CALL(SysThreadSleepOn);
            }
        }
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Resumes a suspended archive and restarts its pending commands.
FEN_FUNC(FsArchiveResume) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    r[6] = 0; // next file to run
    r[7] = 1;
    if (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveSuspended) {
        fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) & ~kArchiveSuspended);
        r[0] = r[4];
        FEN_CALL(FsArchiveNextCommand);
        r[6] = r[0];
        r[7] = 0;
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    if (r[6] != 0) {
        r[0] = r[6];
        FEN_CALL(FsFileRunAsyncChain);
    }
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Installs the user procedure and the commands it is offered; either being 0 clears both.
FEN_FUNC(FsArchiveSetProc) {
    FEN_CYCLES(6);
    if (r[2] == 0) r[1] = 0;
    if (r[1] == 0) r[2] = 0;
    fen::St32(r, r[0] + kArchiveUserProc, r[1]);
    fen::St32(r, r[0] + kArchiveUserMask, r[2]);
    FEN_RETURN_LR();
}

// Completion notice of a pending procedure: wakes the synchronous waiter or completes the chain's file.
FEN_FUNC(FsArchiveNotifyDone) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (!(fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveAsyncCall)) {
        r[6] = fen::Ld32(r, r[4] + kArchivePending);
        FEN_CALL(SysIrqDisable);
        fen::St32(r, r[6] + kFileResult, r[5]);
        r[6] = r[0];
        fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) & ~kArchiveSyncCall);
        r[0] = r[4] + kArchiveSyncQueue;
        FEN_CALL(SysThreadWakeupQueue);
        r[0] = r[6];
        FEN_CALL(SysIrqRestore);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) & ~kArchiveAsyncCall);
    r[0] = fen::Ld32(r, r[4] + kArchivePending);
    r[1] = r[5];
    FEN_CALL(FsFileCommandDone);
    r[0] = r[4];
    FEN_CALL(FsArchiveNextCommand);
    if (r[0] != 0) FEN_CALL(FsFileRunAsyncChain);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
