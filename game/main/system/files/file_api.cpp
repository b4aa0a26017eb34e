// The file API the game uses: set-up, open by path, id or range, reads, waits, seeks, close, current directory.
#include "game/declarations/main.h"
#include "game/main/system/files/fs_file.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
using namespace fsfile;

constexpr u32 kFileBusy = 0x01, kFileSync = 0x04, kFileOpen = 0x10, kFileOpenKinds = 0x30, kFileStarted = 0x40;
constexpr u32 kNoCommand = 14;
constexpr u32 kCmdRead = 0, kCmdOpenById = 6, kCmdOpenRange = 7, kCmdClose = 8;
} // namespace

// One-time set-up of the file system and its ROM archive.
FEN_FUNC(FsInit) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[1] = fen::Ld32(r, 0x0207F3E0); // the guard word
    if (fen::Ld32(r, r[1]) != 0) FEN_POP_RETURN(0);
    fen::St32(r, r[1], 1);
    FEN_CALL(FsRomArchiveInit);
    FEN_POP_RETURN(0);
}

// Prepares a file record: no archive, no command, no flags.
FEN_FUNC(FsFileInit) {
    FEN_CYCLES(8);
    fen::St32(r, r[0] + 0, 0);
    fen::St32(r, r[0] + 4, 0);
    fen::St32(r, r[0] + kFileQueue + 4, 0);
    fen::St32(r, r[0] + kFileQueue, 0);
    fen::St32(r, r[0] + kFileArchive, 0);
    fen::St32(r, r[0] + kFileCommand, kNoCommand);
    fen::St32(r, r[0] + kFileFlags, 0);
    FEN_RETURN_LR();
}

// Reads from the position, never past the end; synchronous reads wait and return the bytes moved.
FEN_FUNC(FsFileReadBody) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[7] = r[3];
    r[5] = fen::Ld32(r, r[4] + kFilePosition);
    fen::St32(r, r[4] + kFileArgs, r[1]);
    r[6] = r[2];
    r[12] = fen::Ld32(r, r[4] + kFileEnd) - r[5];
    if (static_cast<s32>(r[6]) > static_cast<s32>(r[12])) r[6] = r[12];
    if (static_cast<s32>(r[6]) < 0) r[6] = 0;
    fen::St32(r, r[4] + kFileArgs + 4, r[2]);
    fen::St32(r, r[4] + kFileArgs + 8, r[6]);
    if (r[7] == 0) fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) | kFileSync);
    r[0] = r[4];
    r[1] = kCmdRead;
    FEN_CALL(FsFileRunCommand);
    FEN_CYCLES(4);
    if (r[7] != 0) {
        r[0] = r[6];
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    FEN_CALL(FsFileWaitAsync);
    FEN_CYCLES(4);
    r[0] = r[0] == 1 ? fen::Ld32(r, r[4] + kFilePosition) - r[5] : 0xFFFFFFFF;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Resolves a file path to its archive and file id.
FEN_FUNC(FsPathToFileId) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFileSize;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[fen::SP];
    FEN_CALL(FsFileInit);
    r[0] = r[fen::SP];
    r[1] = r[5];
    r[2] = r[4];
    r[3] = 0;
    FEN_CALL(FsPathFind);
    r[fen::SP] += kFileSize;
    FEN_POP_RETURN(kR4 | kR5);
}

// Opens a raw byte range of an archive.
FEN_FUNC(FsFileOpenDirect) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kFileArchive, r[1]);
    fen::St32(r, r[4] + kFileArgs + 8, fen::InArg(r, f, 0));
    fen::St32(r, r[4] + kFileArgs, r[2]);
    fen::St32(r, r[4] + kFileArgs + 4, r[3]);
    r[1] = kCmdOpenRange;
    FEN_CALL(FsFileRunCommand);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        fen::St32(r, r[4] + kFileFlags, (fen::Ld32(r, r[4] + kFileFlags) & ~kFileOpenKinds) | kFileOpen);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// Opens a file by archive and id (an FsFileId passed by value).
FEN_FUNC(FsFileOpenById) {
    FEN_CYCLES(6);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kFileArchive, r[1]);
    fen::St32(r, r[4] + kFileArgs, r[1]);
    fen::St32(r, r[4] + kFileArgs + 4, r[2]);
    r[1] = kCmdOpenById;
    FEN_CALL(FsFileRunCommand);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        fen::St32(r, r[4] + kFileFlags, (fen::Ld32(r, r[4] + kFileFlags) & ~kFileOpenKinds) | kFileOpen);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// Opens a file by path.
FEN_FUNC(FsFileOpen) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8; // the FsFileId
    r[4] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FsPathToFileId);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[fen::SP]);
        r[2] = fen::Ld32(r, r[fen::SP] + 4);
        FEN_CALL(FsFileOpenById);
        r[0] = r[0] == 1 ? 1 : 0;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Closes a file; a refused close leaves the record as it was.
FEN_FUNC(FsFileClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = kCmdClose;
    FEN_CALL(FsFileRunCommand);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        fen::St32(r, r[4] + kFileArchive, 0);
        fen::St32(r, r[4] + kFileCommand, kNoCommand);
        fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) & ~kFileOpenKinds);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// Waits for the file's command; a queued asynchronous command is taken over and run here.
FEN_FUNC(FsFileWaitAsync) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = 0; // run the command in this thread
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    if (fen::Ld32(r, r[4] + kFileFlags) & kFileBusy) {
        if (fen::Ld32(r, r[4] + kFileFlags) & (kFileStarted | kFileSync)) {
            while (fen::Ld32(r, r[4] + kFileFlags) & kFileBusy) {
                FEN_CYCLES(6);
                r[0] = r[4] + kFileQueue;
                FEN_CALL_NTH(SysThreadSleepOn, 1);
            }
        } else {
            fen::St32(r, r[4] + kFileFlags, fen::Ld32(r, r[4] + kFileFlags) | kFileSync);
            while (!(fen::Ld32(r, r[4] + kFileFlags) & kFileStarted)) {
                FEN_CYCLES(6);
                r[0] = r[4] + kFileQueue;
                FEN_CALL_NTH(SysThreadSleepOn, 2);
            }
            r[5] = 1;
        }
    }
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(4);
    if (r[5] != 0) {
        r[0] = r[4];
        FEN_CALL(FsFileExecAndComplete);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld32(r, r[4] + kFileResult) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Asynchronous read: the read routine with the asynchronous flag.
FEN_FUNC(FsFileReadAsync) {
    FEN_CYCLES(4);
    r[3] = 1;
    FEN_JUMP(fen::Ld32(r, 0x0207F814));
}

// Synchronous read: the read routine with the flag clear.
FEN_FUNC(FsFileRead) {
    FEN_CYCLES(4);
    r[3] = 0;
    FEN_JUMP(fen::Ld32(r, 0x0207F824));
}

// Moves the position relative to the start, the position or the end, clamped to the file.
FEN_FUNC(FsFileSeek) {
    FEN_CYCLES(8);
    switch (r[2]) {
    case 0: r[3] = fen::Ld32(r, r[0] + kFileStart); break;
    case 1: r[3] = fen::Ld32(r, r[0] + kFilePosition); break;
    case 2: r[3] = fen::Ld32(r, r[0] + kFileEnd); break;
    default: r[0] = 0; FEN_RETURN_LR();
    }
    r[3] += r[1];
    r[12] = fen::Ld32(r, r[0] + kFileStart);
    if (static_cast<s32>(r[3]) < static_cast<s32>(r[12])) r[3] = r[12];
    r[12] = fen::Ld32(r, r[0] + kFileEnd);
    if (static_cast<s32>(r[3]) > static_cast<s32>(r[12])) r[3] = r[12];
    fen::St32(r, r[0] + kFilePosition, r[3]);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Makes the directory a path names the current directory.
FEN_FUNC(FsChangeDir) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kFileSize + 16; // scratch FsFile at SP, FsDirPos at SP+72
    r[4] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FsFileInit);
    r[0] = r[fen::SP];
    r[1] = r[4];
    r[2] = 0;
    r[3] = r[fen::SP] + kFileSize;
    FEN_CALL(FsPathFind);
    FEN_CYCLES(6);
    if (r[0] == 1) {
        r[1] = fen::Ld32(r, 0x0207F8E8); // the current directory
        for (u32 k = 0; k < 12; k += 4) fen::St32(r, r[1] + k, fen::Ld32(r, r[fen::SP] + kFileSize + k));
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    r[fen::SP] += kFileSize + 16;
    FEN_POP_RETURN(kR4);
}
