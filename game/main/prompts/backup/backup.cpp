// The save image's road to the cartridge's backup memory: checked page blocks
// with a word-sum checksum, the raw requests under the card backup lock (four
// tries each), the save header area, the start-up probe of the save copies,
// the identification of the backup device, and the backup tool's erase and
// scramble passes.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kQueryStatePool = 0x02048CF0;
constexpr u32 kReadHeaderPagePool = 0x02048DB0, kReadVersionPool = 0x02048DB4, kReadBlockPool = 0x02048DB8,
              kForeignCodePool = 0x02048DBC, kDamagedCodePool = 0x02048DC0;
constexpr u32 kWriteTemplatePool = 0x02048E68, kWriteHeaderPagePool = 0x02048E6C, kWriteBlockPool = 0x02048E70;
constexpr u32 kProbeSizePool = 0x0204932C, kProbeRecordPool = 0x02049330, kProbeVersionPool = 0x02049334,
              kProbeResultPool = 0x0204934C;
constexpr u32 kDeviceTypePool = 0x0204A61C, kDeviceSizePool = 0x0204A620;
constexpr u32 kToolBufferBytes = 1024, kToolSteps = 256;

// Stack words of CardBackupRequest: routine argument, asynchronous flag, kind,
// count, mode (five words below SP).
constexpr u32 kRequestArgs = 20;
} // namespace

// One backup request with no completion routine, waited for; the caller has
// made room for the five stack words.
#define BACKUP_REQUEST(nth, first, second, length, kind, count, mode) \
    do {                                                              \
        FEN_CYCLES(9);                                                \
        fen::OutArg(r, 0, 0);                                         \
        fen::OutArg(r, 1, 0);                                         \
        fen::OutArg(r, 2, (kind));                                    \
        fen::OutArg(r, 3, (count));                                   \
        fen::OutArg(r, 4, (mode));                                    \
        r[0] = (first), r[1] = (second), r[2] = (length), r[3] = 0;   \
        FEN_CALL_NTH(CardBackupRequest, nth);                         \
    } while (0)

// Gives the task its priority back and releases the lock and its id (id in
// r4, task in r5, old priority in r10).
#define BACKUP_RELEASE(nth)                       \
    do {                                          \
        FEN_CYCLES(3);                            \
        r[0] = r[5], r[1] = r[10];                \
        FEN_CALL_NTH(TaskSetPriority, (nth) + 1); \
        r[0] = r[4];                              \
        FEN_CALL_NTH(CardBackupUnlock, nth);      \
        r[0] = r[4];                              \
        FEN_CALL_NTH(SysLockIdFree, nth);         \
    } while (0)

// Takes a lock id, the card backup lock and priority 19 for one try (id in
// r4, task in r5, old priority in r10).
#define BACKUP_ACQUIRE()                     \
    do {                                     \
        FEN_CYCLES(3);                       \
        FEN_CALL(SysLockIdAlloc);            \
        r[4] = r[0];                         \
        FEN_CALL(TaskFindCurrent);           \
        r[5] = r[0];                         \
        r[0] = r[4];                         \
        FEN_CALL(CardBackupLock);            \
        r[0] = r[5], r[1] = kBackupPriority; \
        FEN_CALL_NTH(TaskSetPriority, 1);    \
        r[10] = r[0];                        \
    } while (0)

// The backup tool's 1024-byte stack buffer (r9), filled with 0xFF.
#define BACKUP_TOOL_BUFFER()                                                              \
    do {                                                                                  \
        r[9] = r[fen::SP] + kRequestArgs;                                                 \
        for (u32 i = 0; i < kToolBufferBytes; i += 4) fen::St32(r, r[9] + i, 0xFFFFFFFF); \
        FEN_CYCLES(kToolBufferBytes / 4);                                                 \
    } while (0)

// The save state code of the header template. The routine first asks a query
// with 9, which always answers 0, and only the path after that 0 exists; the
// query's routine is not known by name or address, so it is not called here.
FEN_FUNC(SaveStateQuery) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kQueryStatePool) + kHeaderState);
    FEN_RETURN_LR();
}

// Reads the header area; the template then holds its state code, or the
// foreign-data or damaged-data code.
FEN_FUNC(SaveHeaderRead) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8;
    r[0] = kHeaderAreaBytes, r[1] = kHeapSave;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = r[0];
    fen::St32(r, r[fen::SP], fen::Ld32(r, kReadHeaderPagePool));
    r[0] = r[fen::SP], r[1] = r[4], r[2] = kHeaderAreaBytes;
    FEN_CALL(BackupReadChecked);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == kCheckedOk || r[5] == kCheckedBadSum) {
        FEN_CYCLES(3);
        r[0] = r[4] + kHeaderSignature;
        FEN_CALL(SaveSignatureMatch);
        FEN_CYCLES(4);
        if (r[0] == 0)
            r[5] = kStatusSignature;
        else if (fen::Ld32(r, r[4] + kHeaderVersion) != fen::Ld32(r, kReadVersionPool))
            r[5] = kStatusVersion;
    }
    FEN_CALL(SaveHeaderReset);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kReadBlockPool);
    if (r[5] == 0) {
        fen::St32(r, r[0] + kHeaderState, fen::Ld32(r, r[4] + kHeaderState));
        fen::St8(r, r[0] + kHeaderProgressA, fen::Ld8(r, r[4] + kHeaderProgressA));
        fen::St8(r, r[0] + kHeaderProgressB, fen::Ld8(r, r[4] + kHeaderProgressB));
    } else if (r[5] == kStatusVersion || r[5] == kStatusSignature) {
        fen::St32(r, r[0] + kHeaderState, fen::Ld32(r, kForeignCodePool));
    } else {
        fen::St32(r, r[0] + kHeaderState, fen::Ld32(r, kDamagedCodePool));
    }
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CALL(SaveStateQuery);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR5);
}

// Writes the header area with a state code; on success the template keeps
// the code and the two progress bytes written.
FEN_FUNC(SaveHeaderWrite) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8;
    r[6] = r[0];
    r[0] = kHeaderAreaBytes, r[1] = kHeapSave;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[4] = r[0];
    FEN_CALL(SaveHeaderReset);
    FEN_CYCLES(20);
    r[0] = fen::Ld32(r, kWriteTemplatePool);
    for (u32 i = 0; i < kHeaderBlockBytes; i += 4) fen::St32(r, r[4] + i, fen::Ld32(r, r[0] + i));
    fen::St32(r, r[4] + kHeaderState, r[6]);
    FEN_CALL(GlobalArea632Addr);
    FEN_CYCLES(6);
    fen::St8(r, r[4] + kHeaderProgressA, fen::Ld8(r, r[0]));
    fen::St8(r, r[4] + kHeaderProgressB, fen::Ld8(r, r[0] + 1));
    fen::St32(r, r[fen::SP], fen::Ld32(r, kWriteHeaderPagePool));
    r[0] = r[fen::SP], r[1] = r[4], r[2] = kHeaderAreaBytes;
    FEN_CALL(BackupWriteChecked);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kWriteBlockPool);
        fen::St32(r, r[0] + kHeaderState, r[6]);
        fen::St8(r, r[0] + kHeaderProgressA, fen::Ld8(r, r[4] + kHeaderProgressA));
        fen::St8(r, r[0] + kHeaderProgressB, fen::Ld8(r, r[4] + kHeaderProgressB));
    }
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR6);
}

// Writes a block at the caller's page word and moves the word past it.
FEN_FUNC(BackupWriteChecked) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = r[1], r[4] = r[2];
    r[6] = fen::Ld32(r, r[0]);
    fen::St32(r, r[0], r[6] + fen::DivS32(r[4] + (kPageBytes - 1), kPageBytes));
    r[0] = r[5], r[1] = r[4];
    FEN_CALL(SaveChecksumStamp);
    FEN_CYCLES(3);
    r[0] = r[6], r[1] = r[5], r[2] = r[4];
    FEN_CALL(BackupWriteRaw);
    FEN_CYCLES(4);
    if (r[0] == kRawProbeFailed)
        r[0] = kCheckedProbeFailed;
    else if (r[0] != 0)
        r[0] = kCheckedWriteFailed;
    FEN_POP_RETURN(kR4ToR6);
}

// Reads a block at the caller's page word, moves the word past it and checks the sum.
FEN_FUNC(BackupReadChecked) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[5] = r[1], r[4] = r[2];
    r[6] = fen::Ld32(r, r[0]);
    fen::St32(r, r[0], r[6] + fen::DivS32(r[4] + (kPageBytes - 1), kPageBytes));
    r[0] = r[6], r[1] = r[5], r[2] = r[4];
    FEN_CALL(BackupReadRaw);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kCheckedReadFailed;
        FEN_POP_RETURN(kR4ToR6);
    }
    r[0] = r[5], r[1] = r[4];
    FEN_CALL(SaveChecksumVerify);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? kCheckedBadSum : kCheckedOk;
    FEN_POP_RETURN(kR4ToR6);
}

// Word 0 of a block = the wrapping sum of its other whole words.
FEN_FUNC(SaveChecksumStamp) {
    FEN_CYCLES(4);
    r[3] = fen::DivS32(r[1], 4);
    r[2] = 0;
    for (r[12] = 1; static_cast<s32>(r[12]) < static_cast<s32>(r[3]); r[12]++) {
        FEN_CYCLES(4);
        r[2] += fen::Ld32(r, r[0] + 4 * r[12]);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[0], r[2]);
    FEN_RETURN_LR();
}

// 0 when word 0 of a block holds the sum of its other whole words, else 1.
FEN_FUNC(SaveChecksumVerify) {
    FEN_CYCLES(4);
    r[3] = fen::DivS32(r[1], 4);
    r[2] = 0;
    for (r[12] = 1; static_cast<s32>(r[12]) < static_cast<s32>(r[3]); r[12]++) {
        FEN_CYCLES(4);
        r[2] += fen::Ld32(r, r[0] + 4 * r[12]);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0]) == r[2] ? 0 : 1;
    FEN_RETURN_LR();
}

// Start-up look at the first 56 bytes of the save copies: status and saved mode.
FEN_FUNC(SaveProbe) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[0] = fen::Ld32(r, kProbeSizePool), r[1] = kHeapSave;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kProbeRecordPool);
    fen::St32(r, r[5] + kProbeMode, 0);
    r[0] = 0, r[1] = r[4], r[2] = kProbeBytes;
    FEN_CALL_NTH(BackupReadRaw, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kCopy1Page, r[1] = r[4], r[2] = kProbeBytes;
        FEN_CALL_NTH(BackupReadRaw, 2);
    }
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
    } else {
        r[0] = r[4] + kImageSignature;
        FEN_CALL(SaveSignatureMatch);
        FEN_CYCLES(4);
        if (r[0] == 0) {
            r[0] = kStatusSignature;
        } else if (fen::Ld32(r, r[4] + kImageVersion) != fen::Ld32(r, kProbeVersionPool)) {
            r[0] = kStatusVersion;
        } else {
            fen::St32(r, r[5] + kProbeMode, fen::Ld32(r, r[4] + kImageMode));
            r[0] = 0;
        }
    }
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kProbeStatus, r[0]);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(5);
    fen::St32(r, r[6], fen::Ld32(r, r[5] + kProbeMode));
    r[0] = fen::Ld32(r, r[5] + kProbeStatus);
    FEN_POP_RETURN(kR4ToR6);
}

// The last probe's status, and its saved mode into *r0.
FEN_FUNC(SaveProbeResultGet) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kProbeResultPool);
    fen::St32(r, r[0], fen::Ld32(r, r[1] + kProbeMode));
    r[0] = fen::Ld32(r, r[1] + kProbeStatus);
    FEN_RETURN_LR();
}

// Start-up: identifies the backup device and keeps its size word.
FEN_FUNC(CardBackupSetup) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(CardInit);
    FEN_CALL(SysLockIdAlloc);
    FEN_CYCLES(2);
    r[4] = r[0];
    FEN_CALL(CardBackupLock);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kDeviceTypePool);
    FEN_CALL(CardBackupIdentify);
    FEN_CALL(CardBackupSizeGet);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kDeviceSizePool), r[0]);
    r[0] = r[4];
    FEN_CALL(CardBackupUnlock);
    r[0] = r[4];
    FEN_CALL(SysLockIdFree);
    FEN_POP_RETURN(kR4);
}

// Backup tool: fills the backup memory with 0xFF in overlapping 1024-byte writes.
FEN_FUNC(BackupEraseAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kToolBufferBytes + kRequestArgs;
    FEN_CALL(CardBackupTypeGet);
    FEN_CYCLES(3);
    if ((r[0] & 0xFF) != kDeviceKindUsable) {
        r[fen::SP] += kToolBufferBytes + kRequestArgs;
        FEN_POP_RETURN(kR4ToR11);
    }
    BACKUP_TOOL_BUFFER();
    for (r[8] = 0; r[8] < kToolSteps; r[8]++) {
        for (r[7] = 0; r[7] < kBackupTries; r[7]++) {
            BACKUP_ACQUIRE();
            BACKUP_REQUEST(1, r[9], r[8] << kPageShift, kToolBufferBytes, kRequestWrite, kWriteCount, kWriteMode);
            r[6] = r[0];
            BACKUP_RELEASE(1);
            FEN_CYCLES(2);
            if (r[6] != 0) break;
            r[0] = 0;
            FEN_CALL(FatalErrorCheck);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += kToolBufferBytes + kRequestArgs;
    FEN_POP_RETURN(kR4ToR11);
}

// Backup tool: rewrites the spans that cannot be read, one chosen span with
// random bytes.
FEN_FUNC(BackupScramble) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kToolBufferBytes + kRequestArgs;
    r[0] = kToolBufferBytes;
    FEN_CALL_NTH(Rand16Below, 1);
    FEN_CYCLES(2);
    r[11] = r[0];
    FEN_CALL(CardBackupTypeGet);
    FEN_CYCLES(3);
    if ((r[0] & 0xFF) != kDeviceKindUsable) {
        r[fen::SP] += kToolBufferBytes + kRequestArgs;
        FEN_POP_RETURN(kR4ToR11);
    }
    BACKUP_TOOL_BUFFER();
    for (r[8] = 0; r[8] < kToolSteps; r[8]++) {
        for (r[7] = 0; r[7] < kBackupTries; r[7]++) {
            BACKUP_ACQUIRE();
            BACKUP_REQUEST(1, r[8] << kPageShift, r[9], kToolBufferBytes, kRequestRead, kReadCount, kReadMode);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                BACKUP_RELEASE(1);
                break;
            }
            if (r[11] == r[8]) {
                for (r[6] = 0; r[6] < kToolBufferBytes; r[6]++) {
                    FEN_CYCLES(4);
                    r[0] = 256;
                    FEN_CALL_NTH(Rand16Below, 2);
                    fen::St8(r, r[9] + r[6], r[0]);
                }
            }
            BACKUP_REQUEST(2, r[9], r[8] << kPageShift, kToolBufferBytes, kRequestWrite, kWriteCount, kWriteMode);
            r[6] = r[0];
            BACKUP_RELEASE(2);
            FEN_CYCLES(2);
            if (r[6] != 0) break;
            r[0] = 0;
            FEN_CALL(FatalErrorCheck);
        }
    }
    FEN_CYCLES(2);
    r[fen::SP] += kToolBufferBytes + kRequestArgs;
    FEN_POP_RETURN(kR4ToR11);
}

// Reads size bytes from a page of backup memory: 0, or 3 (no usable device,
// or four failed tries).
FEN_FUNC(BackupReadRaw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kRequestArgs;
    r[11] = r[0], r[9] = r[1], r[8] = r[2];
    FEN_CALL(CardBackupTypeGet);
    FEN_CYCLES(3);
    if ((r[0] & 0xFF) != kDeviceKindUsable) {
        r[0] = kRawFailed;
        r[fen::SP] += kRequestArgs;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[11] = fen::Lsl(r[11], kPageShift);
    for (r[7] = 0; r[7] < kBackupTries; r[7]++) {
        BACKUP_ACQUIRE();
        BACKUP_REQUEST(1, r[11], r[9], r[8], kRequestRead, kReadCount, kReadMode);
        r[6] = r[0];
        BACKUP_RELEASE(1);
        FEN_CYCLES(2);
        if (r[6] != 0) {
            r[0] = kRawOk;
            r[fen::SP] += kRequestArgs;
            FEN_POP_RETURN(kR4ToR11);
        }
        r[0] = 0;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(2);
    r[0] = kRawFailed;
    r[fen::SP] += kRequestArgs;
    FEN_POP_RETURN(kR4ToR11);
}

// Writes size bytes to a page of backup memory after a probe read: 0, 3 (no
// usable device, or four failed tries) or 4 (the probe read failed).
FEN_FUNC(BackupWriteRaw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kProbeBufferBytes + kRequestArgs;
    r[11] = r[0], r[9] = r[1], r[8] = r[2];
    FEN_CALL(CardBackupTypeGet);
    FEN_CYCLES(3);
    if ((r[0] & 0xFF) != kDeviceKindUsable) {
        r[0] = kRawFailed;
        r[fen::SP] += kProbeBufferBytes + kRequestArgs;
        FEN_POP_RETURN(kR4ToR11);
    }
    r[11] = fen::Lsl(r[11], kPageShift);
    for (r[7] = 0; r[7] < kBackupTries; r[7]++) {
        FEN_CYCLES(3);
        FEN_CALL(SysLockIdAlloc);
        r[4] = r[0];
        FEN_CALL(TaskFindCurrent);
        r[5] = r[0];
        r[1] = kBackupPriority;
        FEN_CALL_NTH(TaskSetPriority, 1);
        r[10] = r[0];
        r[0] = r[4];
        FEN_CALL(CardBackupLock);
        BACKUP_REQUEST(1, r[11], r[fen::SP] + kRequestArgs, kProbeReadBytes, kRequestRead, kReadCount, kReadMode);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            BACKUP_RELEASE(1);
            FEN_CYCLES(2);
            r[0] = kRawProbeFailed;
            r[fen::SP] += kProbeBufferBytes + kRequestArgs;
            FEN_POP_RETURN(kR4ToR11);
        }
        BACKUP_REQUEST(2, r[9], r[11], r[8], kRequestWrite, kWriteCount, kWriteMode);
        r[6] = r[0];
        BACKUP_RELEASE(2);
        FEN_CYCLES(2);
        if (r[6] != 0) {
            r[0] = kRawOk;
            r[fen::SP] += kProbeBufferBytes + kRequestArgs;
            FEN_POP_RETURN(kR4ToR11);
        }
        r[0] = 0;
        FEN_CALL(FatalErrorCheck);
    }
    FEN_CYCLES(2);
    r[0] = kRawFailed;
    r[fen::SP] += kProbeBufferBytes + kRequestArgs;
    FEN_POP_RETURN(kR4ToR11);
}
#undef BACKUP_REQUEST
#undef BACKUP_RELEASE
#undef BACKUP_ACQUIRE
#undef BACKUP_TOOL_BUFFER
