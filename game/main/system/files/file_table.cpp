// The file system's table commands (directories, paths, open by id) and the ROM archive's procedures.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;

// FsArchive
constexpr u32 kArchiveSyncQueue = 12, kArchiveFlags = 28, kArchivePending = 36, kArchiveFatOffset = 44,
              kArchiveFatSize = 48, kArchiveFntOffset = 52, kArchiveFntSize = 56, kArchiveFatOffsetSet = 60,
              kArchiveFntOffsetSet = 64, kArchiveTableBuffer = 68, kArchiveRead = 72, kArchiveTableRead = 80;
constexpr u32 kArchiveTablesSet = 0x002, kArchiveTablesInMemory = 0x004, kArchiveSyncCall = 0x200;
// FsRomState
constexpr u32 kRomStateLockId = 0, kRomStateDma = 4;
// FsFile
constexpr u32 kFileArchive = 8, kFileFlags = 12, kFileResult = 20, kFileDir = 32, kFileDirIndex = 36,
              kFileNextId = 38, kFileNextEntry = 40, kFileParent = 44, kFileArgs = 48;
constexpr u32 kFileSync = 0x04, kFileDirHandle = 0x20;
constexpr u32 kGetPathFrame = 72 + 148 + 4; // scratch FsFile and FsDirEntry
// FsDirEntry
constexpr u32 kEntryIsDir = 12, kEntryNameLength = 16, kEntryName = 20, kDirEntrySize = 148;
constexpr u32 kMaxNameLength = 127;

constexpr u32 kCmdSeekDir = 2, kCmdReadDir = 3, kCmdFindPath = 4, kCmdOpenRange = 7;
constexpr u32 kResultOk = 0, kResultFailed = 1, kResultUnsupported = 4, kResultCardRemoved = 5, kResultPending = 6,
              kResultNotHandled = 8;

bool IsSeparator(u32 c) { return c == '/' || c == '\\'; }
} // namespace

// Compares two names over a fixed count with ASCII capitals folded to lower case.
FEN_FUNC(FsNameCompareN) {
    FEN_CYCLES(4);
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[2]); r[3]++) {
        FEN_CYCLES(12);
        r[12] = fen::Ld8(r, r[0] + r[3]);
        u32 y = fen::Ld8(r, r[1] + r[3]);
        if (r[12] - 0x41 <= 0x19) r[12] += 32;
        if (y - 0x41 <= 0x19) y += 32;
        if (r[12] != y) {
            r[0] = r[12] - y;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Reads table bytes through the archive's table-read procedure, waiting out a pending read.
FEN_FUNC(FsArchiveReadTable) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = r[2];
    r[4] = fen::Ld32(r, r[5]);
    fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) | kArchiveSyncCall);
    r[3] = r[6];
    r[2] = fen::Ld32(r, r[5] + 4);
    r[0] = r[4];
    r[12] = fen::Ld32(r, r[4] + kArchiveTableRead);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(4);
    if (r[0] == 0 || r[0] == 1) {
        fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) & ~kArchiveSyncCall);
    } else if (r[0] == kResultPending) {
        FEN_CALL(SysIrqDisable);
        r[1] = r[0]; // the saved interrupt state, kept in a scratch register the wait does not need
        fen::Push(r, 1u << 1);
        while (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveSyncCall) {
            FEN_CYCLES(6);
            r[0] = r[4] + kArchiveSyncQueue;
            FEN_CALL(SysThreadSleepOn);
        }
        fen::Pop(r, 1u << 0);
        FEN_CALL(SysIrqRestore);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kArchivePending) + kFileResult);
    }
    FEN_CYCLES(4);
    fen::St32(r, r[5] + 4, fen::Ld32(r, r[5] + 4) + r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Runs the seek-directory command at once on a directory's start (used inside other commands).
FEN_FUNC(FsFileSeekDirById) {
    FEN_CYCLES(10);
    fen::St32(r, r[0] + kFileFlags, fen::Ld32(r, r[0] + kFileFlags) | kFileSync);
    fen::St32(r, r[0] + kFileArgs, fen::Ld32(r, r[0] + kFileArchive));
    fen::St32(r, r[0] + kFileArgs + 8, 0);
    fen::St16(r, r[0] + kFileArgs + 6, 0);
    fen::St16(r, r[0] + kFileArgs + 4, r[1]);
    r[1] = kCmdSeekDir;
    FEN_JUMP(fen::Ld32(r, 0x0207DFEC));
}

// Command 2: moves the file's directory state to the position in its arguments.
FEN_FUNC(FsCmdSeekDir) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16; // table-read context at SP, directory entry at SP+8
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kFileArchive);
    fen::St32(r, r[fen::SP], r[1]);
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1] + kArchiveFntOffset) + 8 * fen::Ld16(r, r[4] + kFileArgs + 4));
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + 8;
    r[2] = 8;
    FEN_CALL(FsArchiveReadTable);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kFileDir, fen::Ld32(r, r[4] + kFileArgs));
    fen::St32(r, r[4] + kFileDir + 4, fen::Ld32(r, r[4] + kFileArgs + 4));
    fen::St32(r, r[4] + kFileDir + 8, fen::Ld32(r, r[4] + kFileArgs + 8));
    if (fen::Ld16(r, r[4] + kFileArgs + 6) == 0 && fen::Ld32(r, r[4] + kFileArgs + 8) == 0) {
        fen::St16(r, r[4] + kFileNextId, fen::Ld16(r, r[fen::SP] + 8 + 4));
        fen::St32(r, r[4] + kFileNextEntry,
                  fen::Ld32(r, r[fen::SP] + 8) + fen::Ld32(r, fen::Ld32(r, r[4] + kFileArchive) + kArchiveFntOffset));
    }
    fen::St32(r, r[4] + kFileParent, fen::Ld16(r, r[fen::SP] + 8 + 6) & fen::Ld32(r, 0x0207E0DC));
    r[0] = kResultOk;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Command 3: reads the next entry of the file's directory into an FsDirEntry.
FEN_FUNC(FsCmdReadDir) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16; // table-read context at SP, read buffer at SP+8
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kFileArgs); // the entry out
    fen::St32(r, r[fen::SP], fen::Ld32(r, r[4] + kFileArchive));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[4] + kFileNextEntry));
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + 8;
    r[2] = 1;
    FEN_CALL_NTH(FsArchiveReadTable, 1);
    if (r[0] != 0) goto leave;
    FEN_CYCLES(8);
    r[6] = fen::Ld8(r, r[fen::SP] + 8);
    fen::St32(r, r[5] + kEntryNameLength, r[6] & 0x7F);
    fen::St32(r, r[5] + kEntryIsDir, r[6] >> 7);
    if ((r[6] & 0x7F) == 0) {
        r[0] = kResultFailed;
        goto leave;
    }
    if (fen::Ld32(r, r[4] + kFileArgs + 4) != 0) {
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[fen::SP] + 4) + (r[6] & 0x7F));
    } else {
        r[0] = r[fen::SP];
        r[1] = r[5] + kEntryName;
        r[2] = r[6] & 0x7F;
        FEN_CALL_NTH(FsArchiveReadTable, 2);
        if (r[0] != 0) goto leave;
        fen::St8(r, r[5] + kEntryName + (r[6] & 0x7F), 0);
    }
    FEN_CYCLES(8);
    if (r[6] >> 7) {
        r[0] = r[fen::SP];
        r[1] = r[fen::SP] + 8;
        r[2] = 2;
        FEN_CALL_NTH(FsArchiveReadTable, 3);
        if (r[0] != 0) goto leave;
        fen::St32(r, r[5], fen::Ld32(r, r[4] + kFileArchive));
        fen::St16(r, r[5] + 4, fen::Ld16(r, r[fen::SP] + 8) & fen::Ld32(r, 0x0207E208));
        fen::St16(r, r[5] + 6, 0);
        fen::St32(r, r[5] + 8, 0);
    } else {
        fen::St32(r, r[5], fen::Ld32(r, r[4] + kFileArchive));
        r[1] = fen::Ld16(r, r[4] + kFileNextId);
        fen::St32(r, r[5] + 4, r[1]);
        fen::St16(r, r[4] + kFileNextId, r[1] + 1);
    }
    fen::St32(r, r[4] + kFileNextEntry, fen::Ld32(r, r[fen::SP] + 4));
    r[0] = kResultOk;
leave:
    FEN_CYCLES(3);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Command 4: walks a path from a base directory to a file id or a directory position.
FEN_FUNC(FsCmdFindPath) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kDirEntrySize;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kFileArgs + 12); // path
    r[6] = fen::Ld32(r, r[4] + kFileArgs + 16); // want a directory
    r[0] = r[4];
    r[1] = kCmdSeekDir;
    FEN_CALL_NTH(FsArchiveExecCommand, 1);
    for (;;) {
        FEN_CYCLES(6);
        r[7] = fen::Ld8(r, r[5]);
        if (r[7] == 0) {
            if (r[6] == 0) {
                r[0] = kResultFailed;
                break;
            }
            r[1] = fen::Ld32(r, r[4] + kFileArgs + 20);
            for (u32 k = 0; k < 12; k += 4) fen::St32(r, r[1] + k, fen::Ld32(r, r[4] + kFileDir + k));
            r[0] = kResultOk;
            break;
        }
        for (r[8] = 0;; r[8]++) {
            FEN_CYCLES(5);
            r[0] = fen::Ld8(r, r[5] + r[8]);
            if (r[0] == 0 || IsSeparator(r[0])) break;
        }
        r[9] = (r[0] != 0 || r[6] != 0) ? 1 : 0; // the component must be a directory
        if (r[8] == 0) {
            r[0] = kResultFailed;
            break;
        }
        if (r[7] == '.' && r[8] == 1) {
            r[5] += 1;
        } else if (r[7] == '.' && r[8] == 2 && fen::Ld8(r, r[5] + 1) == '.') {
            if (fen::Ld16(r, r[4] + kFileDirIndex) != 0) {
                r[0] = r[4];
                r[1] = fen::Ld32(r, r[4] + kFileParent);
                FEN_CALL(FsFileSeekDirById);
            }
            r[5] += 2;
        } else {
            if (r[8] > kMaxNameLength) {
                r[0] = kResultFailed;
                break;
            }
            fen::St32(r, r[4] + kFileArgs, r[fen::SP]);
            fen::St32(r, r[4] + kFileArgs + 4, 0);
            for (;;) {
                FEN_CYCLES(10);
                r[0] = r[4];
                r[1] = kCmdReadDir;
                FEN_CALL_NTH(FsArchiveExecCommand, 2);
                if (r[0] != 0) break;
                if (fen::Ld32(r, r[fen::SP] + kEntryIsDir) != r[9] ||
                    fen::Ld32(r, r[fen::SP] + kEntryNameLength) != r[8])
                    continue;
                r[0] = r[5];
                r[1] = r[fen::SP] + kEntryName;
                r[2] = r[8];
                FEN_CALL(FsNameCompareN);
                if (r[0] == 0) break;
            }
            if (r[0] != 0) {
                r[0] = kResultFailed;
                break;
            }
            if (r[9] == 0) {
                FEN_CYCLES(6);
                if (r[6] != 0) {
                    r[0] = kResultFailed;
                    break;
                }
                r[1] = fen::Ld32(r, r[4] + kFileArgs + 20);
                fen::St32(r, r[1], fen::Ld32(r, r[fen::SP]));
                fen::St32(r, r[1] + 4, fen::Ld32(r, r[fen::SP] + 4));
                r[0] = kResultOk;
                break;
            }
            FEN_CYCLES(10);
            for (u32 k = 0; k < 12; k += 4) fen::St32(r, r[4] + kFileArgs + k, fen::Ld32(r, r[fen::SP] + k));
            r[5] += r[8];
            r[0] = r[4];
            r[1] = kCmdSeekDir;
            FEN_CALL_NTH(FsArchiveExecCommand, 3);
        }
        if (fen::Ld8(r, r[5]) != 0) r[5] += 1;
    }
    FEN_CYCLES(3);
    r[fen::SP] += kDirEntrySize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Command 5: writes the full path of an open file or directory handle (or only measures it).
FEN_FUNC(FsCmdGetPath) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kGetPathFrame; // scratch FsFile at SP, FsDirEntry at SP+72
    r[4] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(FsFileInit);
    fen::St32(r, r[fen::SP] + kFileArchive, fen::Ld32(r, r[4] + kFileArchive));
    r[6] = (fen::Ld32(r, r[4] + kFileFlags) & kFileDirHandle) ? 0 : 1; // an open file has a name part
    r[7] = fen::Ld32(r, r[4] + kFileDir);                              // its file id
    if (r[6] == 0) {
        r[5] = fen::Ld16(r, r[4] + kFileDirIndex);
    } else if (fen::Ld16(r, r[4] + kFileArgs + 8) != 0) {
        r[5] = fen::Ld16(r, r[4] + kFileArgs + 10);
    } else {
        // Which directory lists the file: search them all.
        for (r[11] = 0;;) {
            FEN_CYCLES(8);
            r[0] = r[fen::SP];
            r[1] = r[11];
            FEN_CALL_NTH(FsFileSeekDirById, 1);
            if (r[11] == 0) r[10] = fen::Ld32(r, r[fen::SP] + kFileParent); // the root holds the directory count
            fen::St32(r, r[fen::SP] + kFileArgs, r[fen::SP] + 72);
            fen::St32(r, r[fen::SP] + kFileArgs + 4, 1);
            for (;;) {
                FEN_CYCLES(8);
                r[0] = r[fen::SP];
                r[1] = kCmdReadDir;
                FEN_CALL_NTH(FsArchiveExecCommand, 1);
                if (r[0] != 0) break;
                if (fen::Ld32(r, r[fen::SP] + 72 + kEntryIsDir) == 0 && fen::Ld32(r, r[fen::SP] + 72 + 4) == r[7])
                    break;
            }
            if (r[0] == 0) {
                r[5] = r[11];
                break;
            }
            r[11]++;
            if (r[11] >= r[10]) {
                fen::St16(r, r[4] + kFileArgs + 8, 0);
                r[0] = kResultFailed;
                r[fen::SP] += kGetPathFrame;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
        }
    }
    r[1] = fen::Ld32(r, fen::Ld32(r, r[4] + kFileArchive)); // the archive's name word
    r[10] = r[1] <= 0xFF ? 1 : r[1] <= 0xFF00 ? 2 : 3;
    if (fen::Ld16(r, r[4] + kFileArgs + 8) == 0) {
        FEN_CYCLES(8);
        r[8] = r[10] + 2;
        if (r[6] != 0) r[8] += fen::Ld32(r, r[fen::SP] + 72 + kEntryNameLength);
        if (r[5] != 0) {
            r[0] = r[fen::SP];
            r[1] = r[5];
            FEN_CALL_NTH(FsFileSeekDirById, 2);
            for (r[9] = r[5]; r[9] != 0;) {
                FEN_CYCLES(8);
                r[0] = r[fen::SP];
                r[1] = fen::Ld32(r, r[fen::SP] + kFileParent);
                FEN_CALL_NTH(FsFileSeekDirById, 3);
                fen::St32(r, r[fen::SP] + kFileArgs, r[fen::SP] + 72);
                fen::St32(r, r[fen::SP] + kFileArgs + 4, 1);
                for (;;) {
                    FEN_CYCLES(8);
                    r[0] = r[fen::SP];
                    r[1] = kCmdReadDir;
                    FEN_CALL_NTH(FsArchiveExecCommand, 2);
                    if (r[0] != 0) break;
                    if (fen::Ld32(r, r[fen::SP] + 72 + kEntryIsDir) != 0 && fen::Ld16(r, r[fen::SP] + 72 + 4) == r[9])
                        break;
                }
                if (r[0] != 0) break;
                r[8] += fen::Ld32(r, r[fen::SP] + 72 + kEntryNameLength) + 1;
                r[9] = fen::Ld16(r, r[fen::SP] + kFileDirIndex);
            }
        }
        fen::St16(r, r[4] + kFileArgs + 8, r[8] + 1);
        fen::St16(r, r[4] + kFileArgs + 10, r[5]);
    }
    FEN_CYCLES(8);
    r[11] = fen::Ld32(r, r[4] + kFileArgs); // the buffer
    if (r[11] == 0 || fen::Ld32(r, r[4] + kFileArgs + 4) < fen::Ld16(r, r[4] + kFileArgs + 8)) {
        r[0] = r[11] == 0 ? kResultOk : kResultFailed;
        r[fen::SP] += kGetPathFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[1] = fen::Ld32(r, fen::Ld32(r, r[4] + kFileArchive));
    for (r[2] = 0; r[2] < r[10]; r[2]++) fen::St8(r, r[11] + r[2], fen::Lsr(r[1], 8 * r[2]));
    r[1] = fen::Ld32(r, 0x0207E798); // the two separator bytes
    fen::St8(r, r[11] + r[10], fen::Ld8(r, r[1]));
    fen::St8(r, r[11] + r[10] + 1, fen::Ld8(r, r[1] + 1));
    r[0] = r[fen::SP];
    r[1] = r[5];
    FEN_CALL_NTH(FsFileSeekDirById, 4);
    r[8] = fen::Ld16(r, r[4] + kFileArgs + 8);
    if (r[6] == 0) {
        fen::St8(r, r[11] + r[8] - 1, 0);
        r[8] -= 1;
    } else {
        fen::St32(r, r[fen::SP] + kFileArgs, r[fen::SP] + 72);
        fen::St32(r, r[fen::SP] + kFileArgs + 4, 0);
        for (;;) {
            FEN_CYCLES(8);
            r[0] = r[fen::SP];
            r[1] = kCmdReadDir;
            FEN_CALL_NTH(FsArchiveExecCommand, 3);
            if (r[0] != 0) break;
            if (fen::Ld32(r, r[fen::SP] + 72 + kEntryIsDir) == 0 && fen::Ld32(r, r[fen::SP] + 72 + 4) == r[7]) break;
        }
        r[2] = fen::Ld32(r, r[fen::SP] + 72 + kEntryNameLength) + 1;
        r[0] = r[fen::SP] + 72 + kEntryName;
        r[1] = r[11] + r[8] - r[2];
        r[8] -= r[2];
        FEN_CALL_NTH(SysByteCopy, 1);
    }
    for (r[9] = r[5]; r[9] != 0;) {
        FEN_CYCLES(10);
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, r[fen::SP] + kFileParent);
        FEN_CALL_NTH(FsFileSeekDirById, 5);
        fen::St8(r, r[11] + r[8] - 1, '/');
        r[8] -= 1;
        fen::St32(r, r[fen::SP] + kFileArgs, r[fen::SP] + 72);
        fen::St32(r, r[fen::SP] + kFileArgs + 4, 0);
        for (;;) {
            FEN_CYCLES(8);
            r[0] = r[fen::SP];
            r[1] = kCmdReadDir;
            FEN_CALL_NTH(FsArchiveExecCommand, 4);
            if (r[0] != 0) break;
            if (fen::Ld32(r, r[fen::SP] + 72 + kEntryIsDir) != 0 && fen::Ld16(r, r[fen::SP] + 72 + 4) == r[9]) break;
        }
        if (r[0] != 0) break;
        r[2] = fen::Ld32(r, r[fen::SP] + 72 + kEntryNameLength);
        r[0] = r[fen::SP] + 72 + kEntryName;
        r[1] = r[11] + r[8] - r[2];
        r[8] -= r[2];
        FEN_CALL_NTH(SysByteCopy, 2);
        r[9] = fen::Ld16(r, r[fen::SP] + kFileDirIndex);
    }
    r[0] = kResultOk;
    r[fen::SP] += kGetPathFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Command 6: looks a file id up in the allocation table and opens its byte range.
FEN_FUNC(FsCmdOpenById) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16; // table-read context at SP, allocation entry at SP+8
    r[4] = r[0];
    r[1] = fen::Ld32(r, r[4] + kFileArchive);
    r[2] = fen::Ld32(r, r[4] + kFileArgs + 4);
    if (fen::Ld32(r, r[1] + kArchiveFatSize) <= fen::Lsl(r[2], 3)) {
        r[0] = kResultFailed;
    } else {
        fen::St32(r, r[fen::SP], r[1]);
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1] + kArchiveFatOffset) + fen::Lsl(r[2], 3));
        r[0] = r[fen::SP];
        r[1] = r[fen::SP] + 8;
        r[2] = 8;
        FEN_CALL(FsArchiveReadTable);
        if (r[0] == 0) {
            FEN_CYCLES(10);
            r[2] = fen::Ld32(r, r[4] + kFileArgs + 4);
            fen::St32(r, r[4] + kFileArgs, fen::Ld32(r, r[fen::SP] + 8));
            fen::St32(r, r[4] + kFileArgs + 4, fen::Ld32(r, r[fen::SP] + 12));
            fen::St32(r, r[4] + kFileArgs + 8, r[2]);
            r[0] = r[4];
            r[1] = kCmdOpenRange;
            FEN_CALL(FsArchiveExecCommand);
        }
    }
    FEN_CYCLES(3);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Table-read procedure for tables copied into memory: the offsets are addresses.
FEN_FUNC(FsMemTableRead) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[0] = r[2];
    r[2] = r[3];
    FEN_CALL(SysByteCopy);
    r[0] = 0;
    FEN_POP_RETURN(0);
}

// Copies both tables into a caller buffer and switches the archive to reading them from memory.
FEN_FUNC(FsArchiveLoadTable) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 80; // stack argument at SP, scratch FsFile at SP+8
    r[4] = r[0];
    r[5] = r[1];
    r[8] = (fen::Ld32(r, r[4] + kArchiveFatSize) + fen::Ld32(r, r[4] + kArchiveFntSize) + 63) & ~31u;
    if (r[2] < r[8]) {
        r[0] = r[8];
        r[fen::SP] += 80;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(8);
    r[7] = (r[5] + 31) & ~31u;
    r[0] = r[fen::SP] + 8;
    FEN_CALL(FsFileInit);

    // The allocation table, then the name table right after it.
    r[0] = r[fen::SP] + 8;
    r[1] = r[4];
    r[2] = fen::Ld32(r, r[4] + kArchiveFatOffset);
    r[3] = r[2] + fen::Ld32(r, r[4] + kArchiveFatSize);
    fen::OutArg(r, 0, 0xFFFFFFFF);
    FEN_CALL_NTH(FsFileOpenDirect, 1);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + 8;
        r[1] = r[7];
        r[2] = fen::Ld32(r, r[4] + kArchiveFatSize);
        FEN_CALL_NTH(FsFileRead, 1);
        if (static_cast<s32>(r[0]) < 0) {
            r[0] = r[7];
            r[1] = 0;
            r[2] = fen::Ld32(r, r[4] + kArchiveFatSize);
            FEN_CALL_NTH(SysByteFill, 1);
        }
        r[0] = r[fen::SP] + 8;
        FEN_CALL_NTH(FsFileClose, 1);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kArchiveFatOffset, r[7]);
    r[7] += fen::Ld32(r, r[4] + kArchiveFatSize);

    r[0] = r[fen::SP] + 8;
    r[1] = r[4];
    r[2] = fen::Ld32(r, r[4] + kArchiveFntOffset);
    r[3] = r[2] + fen::Ld32(r, r[4] + kArchiveFntSize);
    fen::OutArg(r, 0, 0xFFFFFFFF);
    FEN_CALL_NTH(FsFileOpenDirect, 2);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + 8;
        r[1] = r[7];
        r[2] = fen::Ld32(r, r[4] + kArchiveFntSize);
        FEN_CALL_NTH(FsFileRead, 2);
        if (static_cast<s32>(r[0]) < 0) {
            r[0] = r[7];
            r[1] = 0;
            r[2] = fen::Ld32(r, r[4] + kArchiveFntSize);
            FEN_CALL_NTH(SysByteFill, 2);
        }
        r[0] = r[fen::SP] + 8;
        FEN_CALL_NTH(FsFileClose, 2);
    }
    FEN_CYCLES(10);
    fen::St32(r, r[4] + kArchiveFntOffset, r[7]);
    fen::St32(r, r[4] + kArchiveTableBuffer, r[5]);
    fen::St32(r, r[4] + kArchiveTableRead, fen::Ld32(r, 0x0207F17C));
    fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) | kArchiveTablesInMemory);
    r[0] = r[8];
    r[fen::SP] += 80;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Gives the tables back to the archive's own procedures; returns the buffer for the caller to free.
FEN_FUNC(FsArchiveUnloadTable) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = 0;
    if (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveTablesSet) {
        FEN_CALL(FsArchiveSuspend);
        r[6] = r[0];
        FEN_CYCLES(12);
        if (fen::Ld32(r, r[4] + kArchiveFlags) & kArchiveTablesInMemory) {
            fen::St32(r, r[4] + kArchiveFlags, fen::Ld32(r, r[4] + kArchiveFlags) & ~kArchiveTablesInMemory);
            r[5] = fen::Ld32(r, r[4] + kArchiveTableBuffer);
            fen::St32(r, r[4] + kArchiveTableBuffer, 0);
            fen::St32(r, r[4] + kArchiveFatOffset, fen::Ld32(r, r[4] + kArchiveFatOffsetSet));
            fen::St32(r, r[4] + kArchiveFntOffset, fen::Ld32(r, r[4] + kArchiveFntOffsetSet));
            fen::St32(r, r[4] + kArchiveTableRead, fen::Ld32(r, r[4] + kArchiveRead));
        }
        if (r[6] != 0) {
            r[0] = r[4];
            FEN_CALL(FsArchiveResume);
        }
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Resolves a path (optional archive prefix, root or current directory) with the find-path command.
FEN_FUNC(FsPathFind) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16; // the base position
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[12] = fen::Ld32(r, 0x0207F54C); // the current directory
    if (IsSeparator(fen::Ld8(r, r[5]))) {
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[12]));
        fen::St32(r, r[fen::SP] + 4, 0);
        fen::St32(r, r[fen::SP] + 8, 0);
        r[5] += 1;
    } else {
        for (u32 k = 0; k < 12; k += 4) fen::St32(r, r[fen::SP] + k, fen::Ld32(r, r[12] + k));
        for (r[8] = 0; r[8] < 4; r[8]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld8(r, r[5] + r[8]);
            if (r[0] == 0 || IsSeparator(r[0])) break;
            if (r[0] != ':') continue;
            r[0] = r[5];
            r[1] = r[8];
            FEN_CALL(FsArchiveFind);
            if (r[0] == 0 || !(fen::Ld32(r, r[0] + kArchiveFlags) & kArchiveTablesSet)) {
                r[0] = 0;
                r[fen::SP] += 16;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
            fen::St32(r, r[fen::SP], r[0]);
            fen::St32(r, r[fen::SP] + 4, 0);
            fen::St32(r, r[fen::SP] + 8, 0);
            r[5] += r[8] + 1;
            if (IsSeparator(fen::Ld8(r, r[5]))) r[5] += 1;
            break;
        }
    }
    FEN_CYCLES(16);
    fen::St32(r, r[4] + kFileArchive, fen::Ld32(r, r[fen::SP]));
    fen::St32(r, r[4] + kFileArgs + 12, r[5]);
    for (u32 k = 0; k < 12; k += 4) fen::St32(r, r[4] + kFileArgs + k, fen::Ld32(r, r[fen::SP] + k));
    if (r[7] != 0) {
        fen::St32(r, r[4] + kFileArgs + 16, 1);
        fen::St32(r, r[4] + kFileArgs + 20, r[7]);
    } else {
        fen::St32(r, r[4] + kFileArgs + 16, 0);
        fen::St32(r, r[4] + kFileArgs + 20, r[6]);
    }
    r[0] = r[4];
    r[1] = kCmdFindPath;
    FEN_CALL(FsFileRunCommand);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Completion of a ROM read on the card thread: result 5 when the card was pulled out.
FEN_FUNC(FsRomReadDone) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(CardIsPulledOut);
    r[1] = r[0] != 0 ? kResultCardRemoved : kResultOk;
    r[0] = r[4];
    FEN_CALL(FsArchiveNotifyDone);
    FEN_POP_RETURN(kR4);
}

// Read procedure of the ROM archive: an asynchronous card read that completes later.
FEN_FUNC(FsRomRead) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    fen::OutArg(r, 0, fen::Ld32(r, 0x0207F950));
    fen::OutArg(r, 1, r[0]);
    fen::OutArg(r, 2, 1);
    r[12] = r[1];
    r[1] = r[2];
    r[2] = r[12];
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0207F954) + kRomStateDma);
    FEN_CALL(CardRomRead);
    r[0] = kResultPending;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Refusing procedure of the ROM archive.
FEN_FUNC(FsRomProcFail) {
    FEN_CYCLES(2);
    r[0] = kResultFailed;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(FsRomProcFail, 0x0207F9CC, kMainProgram, 0);

// User procedure of the ROM archive: holds the card bus while the archive runs, refuses writes.
FEN_FUNC(FsRomUserProc) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    if (r[1] == 1) {
        r[0] = kResultUnsupported;
    } else if (r[1] == 9) {
        r[0] = fen::Ld16(r, fen::Ld32(r, 0x0207F9C8));
        FEN_CALL(CardBusLock);
        r[0] = kResultOk;
    } else if (r[1] == 10) {
        r[0] = fen::Ld16(r, fen::Ld32(r, 0x0207F9C8));
        FEN_CALL(CardBusUnlock);
        r[0] = kResultOk;
    } else {
        r[0] = kResultNotHandled;
    }
    FEN_POP_RETURN(0);
}

// User procedure of a ROM archive without a file system: every command is unsupported.
FEN_FUNC(FsRomProcUnsupported) {
    FEN_CYCLES(2);
    r[0] = kResultUnsupported;
    FEN_RETURN_LR();
}

// Sets up and registers the ROM archive from the ROM header's table locations.
FEN_FUNC(FsRomArchiveInit) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16; // the stack arguments of FsArchiveSetTables
    r[4] = r[0];
    r[5] = fen::Ld32(r, 0x0207FAFC); // FsRomState
    fen::St32(r, r[5] + kRomStateDma, r[4]);
    FEN_CALL(SysLockIdAlloc);
    fen::St32(r, r[5] + kRomStateLockId, r[0]);
    for (u32 k = 8; k < 24; k += 4) fen::St32(r, r[5] + k, 0);
    FEN_CALL(CardInit);
    r[0] = fen::Ld32(r, 0x0207FB00);
    FEN_CALL(FsArchiveInit);
    r[0] = fen::Ld32(r, 0x0207FB00);
    r[1] = fen::Ld32(r, 0x0207FB04);
    r[2] = 3;
    FEN_CALL(FsArchiveRegister);
    r[6] = fen::Ld32(r, 0x0207FB08); // the boot indicator
    if (fen::Ld16(r, r[6]) == 2) {
        FEN_CYCLES(16);
        fen::St32(r, r[5] + 8, 0xFFFFFFFF);
        fen::St32(r, r[5] + 12, 0);
        fen::St32(r, r[5] + 16, 0xFFFFFFFF);
        fen::St32(r, r[5] + 20, 0);
        r[0] = fen::Ld32(r, 0x0207FB00);
        r[1] = fen::Ld32(r, 0x0207FB0C);
        r[2] = 0xFFFFFFFF;
        FEN_CALL_NTH(FsArchiveSetProc, 1);
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, fen::Ld32(r, 0x0207FB10));
        fen::OutArg(r, 3, fen::Ld32(r, 0x0207FB14));
        r[0] = fen::Ld32(r, 0x0207FB00);
        r[1] = 0;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL_NTH(FsArchiveSetTables, 1);
    } else {
        FEN_CYCLES(12);
        r[0] = fen::Ld32(r, 0x0207FB00);
        r[1] = fen::Ld32(r, 0x0207FB18);
        r[2] = fen::Ld32(r, 0x0207FB1C);
        FEN_CALL_NTH(FsArchiveSetProc, 2);
        r[1] = fen::Ld32(r, r[6] + 512); // name-table offset
        r[2] = fen::Ld32(r, r[6] + 520); // allocation-table offset
        if (r[1] != 0xFFFFFFFF && r[1] != 0 && r[2] != 0xFFFFFFFF && r[2] != 0) {
            fen::OutArg(r, 0, r[1]);
            fen::OutArg(r, 1, fen::Ld32(r, r[6] + 516));
            fen::OutArg(r, 2, fen::Ld32(r, 0x0207FB20));
            fen::OutArg(r, 3, fen::Ld32(r, 0x0207FB14));
            r[0] = fen::Ld32(r, 0x0207FB00);
            r[1] = 0;
            r[3] = fen::Ld32(r, r[6] + 524);
            FEN_CALL_NTH(FsArchiveSetTables, 2);
        }
    }
    FEN_CYCLES(3);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
