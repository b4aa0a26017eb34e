// The sound manager's worker thread, which reads instrument samples from the
// sample file in chunks, the sample file's registration and lookup, the
// header check every sound data format shares, and the file wrappers.
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kCheckStatePool = 0x0206CD98;
constexpr u32 kStartThreadPartPool = 0x0206CE18, kStackTagPool = 0x0206CE1C, kThreadPool = 0x0206CE20,
              kEntryPool = 0x0206CE24;
constexpr u32 kStopThreadPartPool = 0x0206CE60, kStopThreadPool = 0x0206CE64;
constexpr u32 kMainThreadPartPool = 0x0206CEC4;
constexpr u32 kOpenThreadPartPool = 0x0206D0E8, kDefaultProgressPool = 0x0206D0EC, kMagicPool = 0x0206D0F0,
              kVersionPool = 0x0206D0F4, kRecordTagPool = 0x0206D0F8, kIndexMagicPool = 0x0206D0FC,
              kOpenImePool = 0x0206D100, kListHeadPool = 0x0206D104;
constexpr u32 kBusyThreadPartPool = 0x0206D324;
constexpr u32 kByIdImePool = 0x0206D698, kByIdThreadPartPool = 0x0206D69C;
constexpr u32 kReadLinePool = 0x0206D7F8, kReadThreadPartPool = 0x0206D7FC;
constexpr u32 kWorkerStackSize = 0x800;
// Chunks start only in the display's last lines and its blank.
constexpr u32 kReadBelowLine = 180, kReadSleep = 2;
// SndSampleFileOpen's frame: the progress pointer (SndFileRead's fifth
// argument), the progress record, the file object, the header buffer.
constexpr u32 kOpenProgress = 4, kOpenFile = 28, kOpenHeader = 100, kOpenFrame = 184;
} // namespace

// The word with its four bytes reversed (magics are compared this way).
FEN_FUNC(SndByteSwap32) {
    FEN_CYCLES(5);
    r[1] = r[0] ^ fen::Ror(r[0], 16);
    r[1] &= ~0x00FF0000u;
    r[0] = fen::Ror(r[0], 8) ^ fen::Lsr(r[1], 8);
    FEN_RETURN_LR();
}

// Checks a sound data header (magic, version unless 0); gives its id or a
// reported -193, -24, -17 or -19.
FEN_FUNC(SndDataHeaderCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    if (fen::LdS8(r, fen::Ld32(r, kCheckStatePool) + mgr::kStarted) == 0) {
        r[7] = err::kNotStarted;
    } else if (r[4] == 0) {
        r[7] = err::kBadArgument;
    } else {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4] + data::kMagic);
        FEN_CALL(SndByteSwap32);
        FEN_CYCLES(4);
        if (r[0] != r[5]) {
            r[7] = err::kBadMagic;
        } else if (r[6] != 0 && fen::Ld16(r, r[4] + data::kVersion) != r[6]) {
            r[7] = err::kBadVersion;
        } else {
            r[0] = fen::Ld16(r, r[4] + data::kId);
            FEN_POP_RETURN(kR4ToR7);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[7], r[1] = r[4], r[2] = 0;
    FEN_CALL(SndMgrEntryA);
    r[0] = r[7];
    FEN_POP_RETURN(kR4ToR7);
}

// Creates the worker thread on a stack from the top of the heap and wakes it.
FEN_FUNC(SndWorkerStart) {
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kStartThreadPartPool);
    fen::St32(r, r[5] + mgr::kChunkSize, sample::kDefaultChunk);
    fen::St32(r, r[5] + mgr::kProgressRoutine, 0);
    fen::St32(r, r[5] + mgr::kProgressArgument, 0);
    fen::St8(r, r[5] + mgr::kWorkerPriority, r[4]);
    fen::St8(r, r[5] + mgr::kWorker3565, 0);
    fen::St8(r, r[5] + mgr::kWorkerQuit, 0);
    fen::St8(r, r[5] + mgr::kWorkerSleeping, 0);
    r[0] = kWorkerStackSize, r[1] = heap::kDefaultAlign, r[2] = fen::Ld32(r, kStackTagPool);
    FEN_CALL(SndHeapAllocTop);
    FEN_CYCLES(10);
    fen::St32(r, r[5] + mgr::kWorkerStack, r[0]);
    r[6] = r[0];
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, kWorkerStackSize);
    fen::OutArg(r, 1, r[4]);
    r[0] = fen::Ld32(r, kThreadPool);
    r[1] = fen::Ld32(r, kEntryPool);
    r[2] = 0;
    r[3] = r[6] + kWorkerStackSize;
    FEN_CALL(SysThreadCreate);
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    r[0] = fen::Ld32(r, kThreadPool);
    FEN_CALL(SysThreadWakeupDirect);
    FEN_POP_RETURN(kR4ToR6);
}

// Tells the worker to end, waits for it and frees its stack.
FEN_FUNC(SndWorkerStop) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kStopThreadPartPool);
    fen::St8(r, r[4] + mgr::kWorker3565, 0);
    fen::St8(r, r[4] + mgr::kWorkerQuit, 1);
    r[0] = fen::Ld32(r, kStopThreadPool);
    FEN_CALL(SysThreadWakeupDirect);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kStopThreadPool);
    FEN_CALL(SysThreadJoin);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + mgr::kWorkerStack);
    FEN_CALL(SndHeapFree);
    FEN_POP_RETURN(kR4);
}

// The worker thread: sleeps until woken, then loads the posted bank's samples;
// ends when told to quit.
FEN_FUNC(SndWorkerMain) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kMainThreadPartPool);
    for (;;) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + mgr::kWorkerSleeping, 1);
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
        FEN_CYCLES(5);
        fen::St8(r, r[4] + mgr::kWorkerSleeping, 0);
        if (fen::LdS8(r, r[4] + mgr::kWorkerQuit) == 1) FEN_POP_RETURN(kR4);
        r[0] = fen::Ld32(r, r[4] + mgr::kPostedBank);
        if (r[0] == 0) continue;
        FEN_CYCLES(2);
        r[1] = fen::Ld32(r, r[4] + mgr::kPostedDest);
        FEN_CALL(SndInstBankLoadParts);
        FEN_CYCLES(3);
        fen::St32(r, r[4] + mgr::kPostedBank, 0);
        fen::St32(r, r[4] + mgr::kPostedDest, 0);
    }
}

// Registers the sample file: reads its header and index into a heap record
// and keeps the file open there. Its id, or a negative code.
FEN_FUNC(SndSampleFileOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kOpenFrame;
    r[4] = r[0];
    if (r[4] == 0) {
        FEN_CYCLES(4);
        r[0] = err::kBadArgument, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 1);
        r[0] = err::kBadArgument;
        r[fen::SP] += kOpenFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(10);
    r[5] = fen::Ld32(r, kOpenThreadPartPool);
    fen::St32(r, r[5] + mgr::kChunkSize, r[1] != 0 ? r[1] : sample::kDefaultChunk);
    fen::St32(r, r[5] + mgr::kProgressRoutine, r[2] != 0 ? r[2] : fen::Ld32(r, kDefaultProgressPool));
    fen::St32(r, r[5] + mgr::kProgressArgument, r[3]);
    r[6] = r[fen::SP] + kOpenFile;
    r[0] = r[6];
    FEN_CALL_NTH(SndFileInit, 1);
    FEN_CYCLES(2);
    r[0] = r[6], r[1] = r[4];
    FEN_CALL_NTH(SndFileOpen, 1);
    if (static_cast<s32>(r[0]) < 0) {
        FEN_CYCLES(1);
        r[fen::SP] += kOpenFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(14);
    r[7] = r[fen::SP] + kOpenProgress;
    fen::St32(r, r[7] + progress::kTotal, sample::kFileHeader);
    fen::St32(r, r[7] + progress::kDone, sample::kFileHeader);
    fen::St32(r, r[7] + progress::kRequest, 0);
    fen::St32(r, r[7] + progress::kRequestDone, 0);
    fen::St32(r, r[7] + progress::kParts, 1);
    fen::St32(r, r[7] + progress::kPart, 1);
    fen::OutArg(r, 0, r[7]);
    r[8] = r[fen::SP] + kOpenHeader;
    r[0] = r[6], r[1] = r[8], r[2] = sample::kFileHeader, r[3] = 0;
    FEN_CALL_NTH(SndFileRead, 1);
    FEN_CYCLES(3);
    r[0] = r[8], r[1] = fen::Ld32(r, kMagicPool), r[2] = fen::Ld32(r, kVersionPool);
    FEN_CALL(SndDataHeaderCheck);
    r[9] = r[0];
    if (static_cast<s32>(r[9]) < 0) {
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL_NTH(SndFileClose, 1);
        r[0] = r[9];
        r[fen::SP] += kOpenFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[8] + sample::kFileId);
    FEN_CALL(SndSampleFileById);
    if (r[0] != 0) {
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL_NTH(SndFileClose, 2);
        FEN_CYCLES(3);
        r[0] = err::kIdRegistered, r[1] = r[9], r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 2);
        r[0] = err::kIdRegistered;
        r[fen::SP] += kOpenFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(4);
    r[9] = fen::Ld32(r, r[8] + sample::kFileIndexSize);
    r[0] = r[9] + sample::kIndexData, r[1] = heap::kDefaultAlign, r[2] = fen::Ld32(r, kRecordTagPool);
    FEN_CALL(SndHeapAlloc);
    r[5] = r[0];
    if (r[5] == 0) {
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL_NTH(SndFileClose, 3);
        FEN_CYCLES(3);
        r[0] = err::kNoMemory, r[1] = 0, r[2] = 0;
        FEN_CALL_NTH(SndMgrEntryA, 3);
        r[0] = err::kNoMemory;
        r[fen::SP] += kOpenFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(12);
    fen::St16(r, r[5] + sample::kId, fen::Ld16(r, r[8] + sample::kFileId));
    fen::St16(r, r[5] + sample::kHalf2, fen::Ld16(r, r[8] + sample::kFileWord70));
    fen::St32(r, r[5] + sample::kRegion, r[9] + sample::kIndexData);
    fen::St32(r, r[7] + progress::kTotal, r[9]);
    fen::St32(r, r[7] + progress::kDone, r[9]);
    fen::OutArg(r, 0, r[7]);
    r[0] = r[6], r[1] = r[5] + sample::kChunkHead, r[2] = r[9] + 16, r[3] = sample::kFileIndexChunk;
    FEN_CALL_NTH(SndFileRead, 2);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[5] + sample::kChunkHead);
    FEN_CALL(SndByteSwap32);
    if (r[0] != fen::Ld32(r, kIndexMagicPool)) {
        FEN_CYCLES(1);
        r[0] = r[6];
        FEN_CALL_NTH(SndFileClose, 4);
        r[0] = static_cast<u32>(-1);
        r[fen::SP] += kOpenFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[5] + sample::kIndex, r[5] + sample::kIndexData);
    r[0] = r[6];
    FEN_CALL_NTH(SndFileClose, 5);
    FEN_CYCLES(6);
    fen::St32(r, r[5] + sample::kNext, 0);
    r[9] = MaskIrq(r, fen::Ld32(r, kOpenImePool));
    for (r[1] = fen::Ld32(r, kListHeadPool); fen::Ld32(r, r[1]) != 0; r[1] = fen::Ld32(r, r[1]) + sample::kNext)
        FEN_CYCLES(4);
    fen::St32(r, r[1], r[5]);
    RestoreIrq(r, fen::Ld32(r, kOpenImePool), r[9]);
    FEN_CYCLES(2);
    r[0] = r[5] + sample::kFile;
    FEN_CALL_NTH(SndFileInit, 2);
    FEN_CYCLES(2);
    r[0] = r[5] + sample::kFile, r[1] = r[4];
    FEN_CALL_NTH(SndFileOpen, 2);
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[5] + sample::kId);
    r[fen::SP] += kOpenFrame;
    FEN_POP_RETURN(kR4ToR9);
}

// 1 while a posted sample load has not finished.
FEN_FUNC(SndWorkerBusy) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kBusyThreadPartPool) + mgr::kPostedBank) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// The registered sample file with this id, or 0.
FEN_FUNC(SndSampleFileById) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld32(r, kByIdImePool);
    r[4] = MaskIrq(r, r[12]);
    for (r[1] = fen::Ld32(r, fen::Ld32(r, kByIdThreadPartPool) + mgr::kSampleFiles); r[1] != 0;
         r[1] = fen::Ld32(r, r[1] + sample::kNext)) {
        FEN_CYCLES(5);
        if (fen::Ld16(r, r[1] + sample::kId) == r[0]) break;
    }
    RestoreIrq(r, fen::Ld32(r, kByIdImePool), r[4]);
    FEN_CYCLES(2);
    r[0] = r[1];
    FEN_POP_RETURN(kR4);
}

// Clears a file object for opening.
FEN_FUNC(SndFileInit) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(FsFileInit);
    r[0] = 0;
    FEN_POP_RETURN(1u << 3);
}

// Opens a file: 0, or a reported -40.
FEN_FUNC(SndFileOpen) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(FsFileOpen);
    if (r[0] != 0) {
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_POP_RETURN(1u << 3);
    }
    FEN_CYCLES(4);
    r[0] = err::kOpenFailed, r[1] = 0, r[2] = 0;
    FEN_CALL(SndMgrEntryA);
    r[0] = err::kOpenFailed;
    FEN_POP_RETURN(1u << 3);
}

// Closes a file.
FEN_FUNC(SndFileClose) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | kLr);
    FEN_CALL(FsFileClose);
    r[0] = 0;
    FEN_POP_RETURN(1u << 3);
}

// Reads size bytes from a file offset in chunks, each started only while the
// display is below line 180, calling the progress routine after each. Read
// errors go unnoticed.
FEN_FUNC(SndFileRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR9 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::InArg(r, f, 0);
    r[8] = fen::Ld32(r, kReadThreadPartPool);
    r[1] = r[3], r[2] = 0;
    FEN_CALL(FsFileSeek);
    FEN_CYCLES(3);
    fen::St32(r, r[7] + progress::kRequest, r[6]);
    fen::St32(r, r[7] + progress::kRequestDone, 0);
    while (static_cast<s32>(r[6]) > 0) {
        FEN_CYCLES(4);
        r[9] = fen::Ld32(r, r[8] + mgr::kChunkSize);
        if (static_cast<s32>(r[6]) < static_cast<s32>(r[9])) r[9] = r[6];
        for (;;) {
            FEN_CYCLES(4);
            if (fen::Ld16(r, fen::Ld32(r, kReadLinePool)) < kReadBelowLine) break;
            r[0] = kReadSleep;
            FEN_CALL(SysThreadSleep);
        }
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[5], r[2] = r[9];
        FEN_CALL(FsFileReadAsync);
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(FsFileWaitAsync);
        FEN_CYCLES(12);
        fen::St32(r, r[7] + progress::kRequestDone, fen::Ld32(r, r[7] + progress::kRequestDone) + r[9]);
        fen::St32(r, r[7] + progress::kDone, fen::Ld32(r, r[7] + progress::kDone) + r[9]);
        r[6] -= r[9];
        r[5] += r[9];
        r[0] = r[7];
        r[1] = fen::Ld32(r, r[8] + mgr::kProgressArgument);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[8] + mgr::kProgressRoutine));
    }
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR9);
}
