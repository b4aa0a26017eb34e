// Device operations on a file handle: the file thread binds its working handle
// to the device a path names, calls the device's slots in a fixed order, moves
// data in chunks of at most 256 KiB with a cancel check before each, and after
// every step copies the handle's head into the requester's reply.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
// FileHandle
constexpr u32 kHandleKind = 0, kHandleUnit = 4, kHandleZero = 8, kHandleCancel = 12, kHandleSize = 16,
              kHandleDone = 20, kHandleBusy = 24;
constexpr u32 kHandleSizeBytes = 140, kPublished = 28;
constexpr u32 kHeldKind = 2; // the file-access lock is lent out
// FileEntry
constexpr u32 kEntryZero = 0, kEntryName = 4, kEntrySize = 20, kEntryPosition = 24, kEntryC = 28, kEntryD = 32;
// FileParsedPath
constexpr u32 kParsedUnit = 4, kParsedDevice = 12, kParsedSize = 240; // 236 bytes, kept 8-aligned
// FileDevice slots
constexpr u32 kSlotQuery = 20, kSlotStat = 24, kSlotOpen = 28, kSlotClose = 32, kSlotBegin = 36, kSlotEnd = 40,
              kSlotRead = 44, kSlotWrite = 52, kSlotParsedAction = 56, kSlotPathAction = 60;
// FileBuffer
constexpr u32 kBufData = 0, kBufSize = 4;
constexpr u32 kChunk = 0x40000;
constexpr u32 kFailed = 0xFFFFFFFF;

// Copies the handle's first 28 bytes into the reply.
void Publish(u32* r, u32 handle, u32 reply) {
    for (u32 i = 0; i < kPublished; i += 4) fen::St32(r, reply + i, fen::Ld32(r, handle + i));
}
// Binds the handle to the device of a parsed path.
void Bind(u32* r, u32 handle, u32 parsed, u32 device) {
    fen::St32(r, handle + kHandleKind, fen::Ld32(r, device));
    fen::St32(r, handle + kHandleUnit, fen::Ld32(r, parsed + kParsedUnit));
    fen::St32(r, handle + kHandleZero, 0);
}
constexpr u32 Min(u32 a, u32 b) { return static_cast<s32>(a) < static_cast<s32>(b) ? a : b; }
} // namespace

// A handle with nothing open.
FEN_FUNC(FileHandleReset) {
    FEN_CYCLES(14);
    r[1] = 0;
    r[2] = kFailed;
    fen::St32(r, r[0] + kHandleKind, r[1]);
    fen::St32(r, r[0] + kHandleUnit, r[2]);
    fen::St32(r, r[0] + kHandleZero, r[1]);
    fen::St8(r, r[0] + kHandleCancel, r[1]);
    fen::St32(r, r[0] + kHandleSize, r[2]);
    fen::St32(r, r[0] + kHandleDone, r[1]);
    fen::St32(r, r[0] + kHandleBusy, r[1]);
    FEN_RETURN_LR();
}

// An entry with no file.
FEN_FUNC(FileEntryInit) {
    FEN_CYCLES(12);
    r[1] = 0;
    r[2] = kFailed;
    fen::St32(r, r[0] + kEntryZero, r[1]);
    fen::St8(r, r[0] + kEntryName, r[1]);
    fen::St32(r, r[0] + kEntrySize, r[1]);
    fen::St32(r, r[0] + kEntryPosition, r[2]);
    fen::St32(r, r[0] + kEntryC, r[2]);
    fen::St32(r, r[0] + kEntryD, r[2]);
    FEN_RETURN_LR();
}

// Asks the path's device about a raw path (on a handle of its own).
FEN_FUNC(FileOpPathQuery) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kHandleSizeBytes + 4;
    r[4] = r[0];
    r[0] = r[fen::SP] + 4;
    FEN_CALL(FileHandleReset);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FileDeviceFindByPath);
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kSlotQuery);
    r[0] = r[fen::SP] + 4;
    r[1] = r[4];
    FEN_CALL_ADDRESS(r[2]);
    FEN_CYCLES(2);
    r[fen::SP] += kHandleSizeBytes + 4;
    FEN_POP_RETURN(kR4);
}

// Has the path's device act on a raw path (on a handle of its own).
FEN_FUNC(FileOpPathAction) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kHandleSizeBytes + 4;
    r[4] = r[0];
    r[0] = r[fen::SP] + 4;
    FEN_CALL(FileHandleReset);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FileDeviceFindByPath);
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kSlotPathAction);
    r[0] = r[fen::SP] + 4;
    r[1] = r[4];
    FEN_CALL_ADDRESS(r[2]);
    FEN_CYCLES(2);
    r[fen::SP] += kHandleSizeBytes + 4;
    FEN_POP_RETURN(kR4);
}

// Lends the file-access lock: the handle shows it as held.
FEN_FUNC(FileHoldBegin) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(12);
    fen::St32(r, r[5] + kHandleKind, kHeldKind);
    Publish(r, r[5], r[4]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Takes the lent lock back.
FEN_FUNC(FileHoldEnd) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    fen::St32(r, r[0] + kHandleKind, 0);
    Publish(r, r[0], r[1]);
    FEN_CALL(FileAccessEnd);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Resets the handle, binds it to the path's device and asks whether the file exists.
FEN_FUNC(FileOpStat) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kParsedSize;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(FileHandleReset);
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FilePathParse);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kParsedDevice;
    FEN_CALL(FileDeviceFind);
    FEN_CYCLES(20);
    r[4] = r[0];
    Bind(r, r[6], r[fen::SP], r[4]);
    Publish(r, r[6], r[5]);
    r[2] = fen::Ld32(r, r[4] + kSlotStat);
    r[0] = r[6];
    r[1] = r[fen::SP];
    FEN_CALL_ADDRESS(r[2]);
    FEN_CYCLES(12);
    r[4] = r[0];
    Publish(r, r[6], r[5]);
    r[0] = r[4];
    r[fen::SP] += kParsedSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Resets the handle, binds it to the path's device and opens the file.
FEN_FUNC(FileOpOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kParsedSize;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(FileHandleReset);
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FilePathParse);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kParsedDevice;
    FEN_CALL(FileDeviceFind);
    FEN_CYCLES(20);
    r[4] = r[0];
    Bind(r, r[6], r[fen::SP], r[4]);
    Publish(r, r[6], r[5]);
    r[2] = fen::Ld32(r, r[4] + kSlotOpen);
    r[0] = r[6];
    r[1] = r[fen::SP];
    FEN_CALL_ADDRESS(r[2]);
    FEN_CYCLES(12);
    r[4] = r[0];
    Publish(r, r[6], r[5]);
    r[0] = r[4];
    r[fen::SP] += kParsedSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Closes the file; a refused close leaves the handle bound.
FEN_FUNC(FileOpClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(FileHandleDevice);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[0] + kSlotClose);
    r[0] = r[5];
    FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(12);
    fen::St32(r, r[5] + kHandleKind, 0);
    Publish(r, r[5], r[4]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Marks the handle busy and starts a transfer on its device.
FEN_FUNC(FileOpBegin) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(FileHandleDevice);
    FEN_CYCLES(16);
    r[6] = r[0];
    fen::St32(r, r[5] + kHandleDone, 0);
    fen::St32(r, r[5] + kHandleBusy, 1);
    Publish(r, r[5], r[4]);
    r[1] = fen::Ld32(r, r[6] + kSlotBegin);
    r[0] = r[5];
    FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(12);
    r[6] = r[0];
    Publish(r, r[5], r[4]);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears the busy mark and ends the transfer on the handle's device.
FEN_FUNC(FileOpEnd) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(FileHandleDevice);
    FEN_CYCLES(14);
    r[6] = r[0];
    fen::St32(r, r[5] + kHandleBusy, 0);
    Publish(r, r[5], r[4]);
    r[1] = fen::Ld32(r, r[6] + kSlotEnd);
    r[0] = r[5];
    FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(12);
    r[6] = r[0];
    Publish(r, r[5], r[4]);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Reads up to count bytes in chunks; a short chunk ends the transfer, a failed read or a cancel gives -1.
FEN_FUNC(FileOpReadChunked) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    FEN_CALL(FileHandleDevice);
    FEN_CYCLES(3);
    r[9] = r[0];
    if (r[6] & 3) {
        r[0] = kFailed;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[10] = 0;
    for (;;) {
        FEN_CYCLES(3);
        if (static_cast<s32>(r[5]) <= 0) break;
        FEN_CYCLES(3);
        if (fen::Ld8(r, r[8] + kHandleCancel) != 0) {
            r[0] = kFailed;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        r[4] = static_cast<s32>(r[5]) < static_cast<s32>(kChunk) ? r[5] : kChunk;
        FEN_CALL(SysDCacheFlushAll);
        FEN_CYCLES(5);
        r[3] = fen::Ld32(r, r[9] + kSlotRead);
        r[0] = r[8];
        r[1] = r[6];
        r[2] = r[4];
        FEN_CALL_ADDRESS(r[3]);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) < 0) {
            r[0] = kFailed;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        FEN_CYCLES(20);
        r[4] = r[0];
        fen::St32(r, r[8] + kHandleDone, fen::Ld32(r, r[8] + kHandleDone) + r[4]);
        Publish(r, r[8], r[7]);
        r[10] += r[4];
        r[5] -= r[4];
        r[6] += r[4];
        if (static_cast<s32>(r[4]) < static_cast<s32>(kChunk)) break;
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[8] + kHandleCancel) != 0 ? kFailed : r[10];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Reads count bytes in slices, posting the progress semaphore after each.
FEN_FUNC(FileOpReadSliced) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[9] = r[0];
    r[8] = r[1];
    r[7] = r[2];
    r[6] = r[3];
    r[5] = fen::InArg(r, f, 0);
    r[4] = fen::InArg(r, f, 1);
    fen::St32(r, r[9] + kHandleDone, 0);
    Publish(r, r[9], r[8]);
    for (;;) {
        FEN_CYCLES(3);
        if (static_cast<s32>(r[6]) <= 0) break;
        FEN_CYCLES(5);
        r[0] = r[9];
        r[1] = r[8];
        r[2] = r[7];
        r[3] = Min(r[6], r[4]);
        FEN_CALL(FileOpReadChunked);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[0]) < 0) {
            r[0] = kFailed;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        r[7] += r[0];
        r[6] -= r[0];
        if (r[5] != 0) {
            FEN_CYCLES(2);
            r[0] = r[5];
            FEN_CALL(SemaphorePostIfZero);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[9] + kHandleDone);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Opens, reads the whole file and closes; -1 unless every byte came.
FEN_FUNC(FileOpReadWhole) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[2] = fen::InArg(r, f, 0);
    FEN_CALL(FileOpOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kFailed;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[8] = fen::Ld32(r, r[7] + kHandleSize);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpBegin);
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[5];
    r[3] = r[8];
    FEN_CALL(FileOpReadChunked);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpEnd);
    FEN_CYCLES(2);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpClose);
    FEN_CYCLES(3);
    r[0] = r[4] == r[8] ? r[4] : kFailed;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// As the whole read, but of at most `maximum` bytes.
FEN_FUNC(FileOpReadMax) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[9] = r[3];
    r[2] = fen::InArg(r, f, 0);
    FEN_CALL(FileOpOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kFailed;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(6);
    r[8] = Min(fen::Ld32(r, r[7] + kHandleSize), r[9]);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpBegin);
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[5];
    r[3] = r[8];
    FEN_CALL(FileOpReadChunked);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpEnd);
    FEN_CYCLES(2);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpClose);
    FEN_CYCLES(3);
    r[0] = r[4] == r[8] ? r[4] : kFailed;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// As the whole read, in slices with a progress semaphore.
FEN_FUNC(FileOpReadWholeSliced) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[9] = fen::InArg(r, f, 1);
    r[10] = fen::InArg(r, f, 2);
    r[2] = fen::InArg(r, f, 0);
    FEN_CALL(FileOpOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kFailed;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[7] + kHandleSize);
    if (r[9] != 0) {
        r[0] = r[9];
        FEN_CALL(SemaphorePostIfZero);
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpBegin);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[9]);
    fen::OutArg(r, 1, r[10]);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[5];
    r[3] = r[8];
    FEN_CALL(FileOpReadSliced);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpEnd);
    FEN_CYCLES(2);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpClose);
    FEN_CYCLES(3);
    r[0] = r[4] == r[8] ? r[4] : kFailed;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Opens, allocates a block of the file's size, reads the file into it and closes;
// a short read gives the block back and leaves the buffer {0, -1}.
FEN_FUNC(FileOpLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[2] = r[3];
    FEN_CALL(FileOpOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    FEN_CYCLES(8);
    r[8] = fen::Ld32(r, r[7] + kHandleSize);
    fen::St32(r, r[5] + kBufSize, r[8]);
    r[0] = fen::InArg(r, f, 0);
    r[1] = r[8];
    r[2] = fen::InArg(r, f, 1);
    FEN_CALL(HeapAlloc);
    FEN_CYCLES(4);
    r[9] = r[0];
    fen::St32(r, r[5] + kBufData, r[9]);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpBegin);
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[9];
    r[3] = r[8];
    FEN_CALL(FileOpReadChunked);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpEnd);
    FEN_CYCLES(2);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpClose);
    FEN_CYCLES(2);
    if (r[4] == r[8]) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(2);
    r[0] = r[9];
    FEN_CALL(MemFree);
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kBufData, 0);
    fen::St32(r, r[5] + kBufSize, kFailed);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// As the load, in slices with a progress semaphore.
FEN_FUNC(FileOpLoadSliced) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[10] = fen::InArg(r, f, 2);
    r[11] = fen::InArg(r, f, 3);
    r[2] = r[3];
    FEN_CALL(FileOpOpen);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(8);
    r[8] = fen::Ld32(r, r[7] + kHandleSize);
    fen::St32(r, r[5] + kBufSize, r[8]);
    r[0] = fen::InArg(r, f, 0);
    r[1] = r[8];
    r[2] = fen::InArg(r, f, 1);
    FEN_CALL(HeapAlloc);
    FEN_CYCLES(4);
    r[9] = r[0];
    fen::St32(r, r[5] + kBufData, r[9]);
    if (r[10] != 0) {
        r[0] = r[10];
        FEN_CALL(SemaphorePostIfZero);
    }
    FEN_CYCLES(3);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpBegin);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[10]);
    fen::OutArg(r, 1, r[11]);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = r[9];
    r[3] = r[8];
    FEN_CALL(FileOpReadSliced);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpEnd);
    FEN_CYCLES(2);
    r[0] = r[7];
    r[1] = r[6];
    FEN_CALL(FileOpClose);
    FEN_CYCLES(2);
    if (r[4] == r[8]) {
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(2);
    r[0] = r[9];
    FEN_CALL(MemFree);
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kBufData, 0);
    fen::St32(r, r[5] + kBufSize, kFailed);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Binds the handle to the path's device and writes data to the path.
FEN_FUNC(FileOpWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kParsedSize;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FilePathParse);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kParsedDevice;
    FEN_CALL(FileDeviceFind);
    FEN_CYCLES(20);
    r[4] = r[0];
    Bind(r, r[6], r[fen::SP], r[4]);
    Publish(r, r[6], r[5]);
    FEN_CALL(SysDCacheFlushAll);
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, r[4] + kSlotWrite);
    r[0] = r[6];
    r[1] = r[fen::SP];
    r[2] = r[7];
    r[3] = r[8];
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(12);
    r[4] = r[0];
    Publish(r, r[6], r[5]);
    r[0] = r[4];
    r[fen::SP] += kParsedSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Binds the handle to the path's device and has it act on the parsed path.
FEN_FUNC(FileOpParsedAction) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kParsedSize;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    r[0] = r[fen::SP];
    r[1] = r[4];
    FEN_CALL(FilePathParse);
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kParsedDevice;
    FEN_CALL(FileDeviceFind);
    FEN_CYCLES(20);
    r[4] = r[0];
    Bind(r, r[6], r[fen::SP], r[4]);
    Publish(r, r[6], r[5]);
    r[2] = fen::Ld32(r, r[4] + kSlotParsedAction);
    r[0] = r[6];
    r[1] = r[fen::SP];
    FEN_CALL_ADDRESS(r[2]);
    FEN_CYCLES(12);
    r[4] = r[0];
    Publish(r, r[6], r[5]);
    r[0] = r[4];
    r[fen::SP] += kParsedSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
