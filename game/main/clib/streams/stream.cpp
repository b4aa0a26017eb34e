// The C library's buffered streams: buffer transfers, flush, read, position
// query, seek, close and orientation, with per-stream lock slots on kernel mutexes.
#include "game/declarations/hooks.h"

namespace {
using Tessarin::u32;
using Tessarin::s32;
using namespace fen::regs;

// ClibStream fields.
constexpr u32 kHandle = 0x00, kMode = 0x04, kState = 0x08, kEof = 0x0C, kError = 0x0D, kPushBack = 0x0E,
              kPosition = 0x18, kBase = 0x1C, kSize = 0x20, kPointer = 0x24, kCount = 0x28, kAlignMask = 0x2C,
              kSavedCount = 0x30, kWindow = 0x34, kProcPosition = 0x38, kProcRead = 0x3C, kProcWrite = 0x40,
              kProcClose = 0x44, kUser = 0x48, kStreamSize = 76;
constexpr u32 kReadEndOfData = 2, kReadError = 1;
constexpr u32 kStateNeutral = 0, kStateWriting = 1, kStateReading = 2;
constexpr u32 kErrorPosition = 40;
constexpr u32 kMutexSize = 24, kThreadId = 108;

inline u32 Access(u32* r, u32 s) { return fen::Ld32(r, s + kMode) >> 2 & 7; }
inline u32 Buffering(u32* r, u32 s) { return fen::Ld32(r, s + kMode) >> 5 & 3; }
inline u32 OpenKind(u32* r, u32 s) { return fen::Ld32(r, s + kMode) >> 7 & 7; }
inline u32 Orientation(u32* r, u32 s) { return fen::Ld32(r, s + kMode) >> 10 & 3; }
inline bool Converting(u32* r, u32 s) { return fen::Ld32(r, s + kMode) >> 12 & 1; }
inline u32 IoState(u32* r, u32 s) { return fen::Ld32(r, s + kState) & 7; }
inline void SetIoState(u32* r, u32 s, u32 v) { fen::St32(r, s + kState, (fen::Ld32(r, s + kState) & ~7u) | (v & 7)); }
} // namespace

// Flushes every open standard stream that is line-buffered and writing.
FEN_FUNC(StreamFlushLineBuffered) {
    FEN_CYCLES(6);
    fen::Push(r, kR3ToR7 | kLr);
    r[4] = fen::Ld32(r, 0x020864F0);
    r[5] = 0;
    for (r[6] = 0; r[6] < 3; r[6]++) {
        FEN_CYCLES(10);
        r[7] = r[4] + kStreamSize * r[6];
        if (OpenKind(r, r[7]) != 0 && (fen::Ld32(r, r[7] + kMode) & 0x20) && IoState(r, r[7]) == kStateWriting) {
            r[0] = r[7];
            FEN_CALL(StreamFlushBody);
            if (r[0] != 0) r[5] = 0xFFFFFFFF;
        }
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR3ToR7);
}

// Flushes every open standard stream.
FEN_FUNC(StreamFlushAll) {
    FEN_CYCLES(6);
    fen::Push(r, kR3ToR7 | kLr);
    r[4] = fen::Ld32(r, 0x02086558);
    r[5] = 0;
    for (r[6] = 0; r[6] < 3; r[6]++) {
        FEN_CYCLES(8);
        r[7] = r[4] + kStreamSize * r[6];
        if (OpenKind(r, r[7]) != 0) {
            r[0] = r[7];
            FEN_CALL(StreamFlushBody);
            if (r[0] != 0) r[5] = 0xFFFFFFFF;
        }
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR3ToR7);
}

// The empty conversion step of converting streams.
FEN_FUNC(ClibEmptyHookA) { FEN_RETURN_LR(); }
FEN_ALSO_AT(ClibEmptyHookA, 0x0208656C, kMainProgram, 0);

// Starts a new buffer window at the stream's position.
FEN_FUNC(StreamBufferReset) {
    FEN_CYCLES(8);
    fen::St32(r, r[0] + kPointer, fen::Ld32(r, r[0] + kBase));
    fen::St32(r, r[0] + kCount,
              fen::Ld32(r, r[0] + kSize) - (fen::Ld32(r, r[0] + kPosition) & fen::Ld32(r, r[0] + kAlignMask)));
    fen::St32(r, r[0] + kWindow, fen::Ld32(r, r[0] + kPosition));
    FEN_RETURN_LR();
}

// One read of the device into the buffer.
FEN_FUNC(StreamFillBuffer) {
    FEN_CYCLES(8);
    fen::Push(r, kR3ToR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[3] = r[2];
    FEN_CALL(StreamBufferReset);
    if (r[3] == 1) fen::St32(r, r[4] + kCount, fen::Ld32(r, r[4] + kSize));
    r[0] = fen::Ld32(r, r[4] + kHandle);
    r[1] = fen::Ld32(r, r[4] + kBase);
    r[2] = r[4] + kCount;
    r[3] = fen::Ld32(r, r[4] + kUser);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kProcRead));
    if (r[0] == kReadEndOfData) fen::St32(r, r[4] + kCount, 0);
    if (r[5] != 0) fen::St32(r, r[5], fen::Ld32(r, r[4] + kCount));
    if (r[0] != 0) FEN_POP_RETURN(kR3ToR5);
    fen::St32(r, r[4] + kPosition, fen::Ld32(r, r[4] + kPosition) + fen::Ld32(r, r[4] + kCount));
    if (Converting(r, r[4])) {
        r[0] = fen::Ld32(r, r[4] + kBase);
        r[1] = r[4] + kCount;
        FEN_CALL(ClibEmptyHookA);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3ToR5);
}

// Writes the buffer's pending bytes to the device.
FEN_FUNC(StreamWriteBuffer) {
    FEN_CYCLES(8);
    fen::Push(r, kR3ToR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[3] = fen::Ld32(r, r[4] + kPointer) - fen::Ld32(r, r[4] + kBase);
    if (r[3] == 0) {
        r[0] = r[4];
        FEN_CALL_NTH(StreamBufferReset, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR3ToR5);
    }
    fen::St32(r, r[4] + kCount, r[3]);
    if (Converting(r, r[4])) {
        r[0] = fen::Ld32(r, r[4] + kBase);
        r[1] = r[4] + kCount;
        FEN_CALL(ClibEmptyHookA_at_0208656C);
    }
    r[0] = fen::Ld32(r, r[4] + kHandle);
    r[1] = fen::Ld32(r, r[4] + kBase);
    r[2] = r[4] + kCount;
    r[3] = fen::Ld32(r, r[4] + kUser);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kProcWrite));
    if (r[5] != 0) fen::St32(r, r[5], fen::Ld32(r, r[4] + kCount));
    if (r[0] != 0) FEN_POP_RETURN(kR3ToR5);
    fen::St32(r, r[4] + kPosition, fen::Ld32(r, r[4] + kPosition) + fen::Ld32(r, r[4] + kCount));
    r[0] = r[4];
    FEN_CALL_NTH(StreamBufferReset, 2);
    r[0] = 0;
    FEN_POP_RETURN(kR3ToR5);
}

// Lock slot entry and exit around a stream body: nested entries by the owner only count.
#define STREAM_LOCK_ENTER(mutexPool, kernelPool, ownerPool, countPool, slot)                        \
    do {                                                                                            \
        r[9] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kernelPool) + 4) + kThreadId);                \
        r[10] = (slot);                                                                             \
        r[8] = fen::Ld32(r, countPool) + 4 * r[10];                                                 \
        if (fen::Ld32(r, fen::Ld32(r, ownerPool) + 4 * r[10]) == r[9] && fen::Ld32(r, r[8]) != 0) { \
            fen::St32(r, r[8], fen::Ld32(r, r[8]) + 1);                                             \
        } else {                                                                                    \
            r[0] = fen::Ld32(r, mutexPool) + kMutexSize * r[10];                                    \
            FEN_CALL(SysMutexTryLock);                                                              \
            if (r[0] == 0) {                                                                        \
                r[0] = fen::Ld32(r, mutexPool) + kMutexSize * r[10];                                \
                FEN_CALL(SysMutexLock);                                                             \
            }                                                                                       \
            fen::St32(r, fen::Ld32(r, ownerPool) + 4 * r[10], r[9]);                                \
            fen::St32(r, r[8], 1);                                                                  \
        }                                                                                           \
    } while (0)
#define STREAM_LOCK_LEAVE(mutexPool)                             \
    do {                                                         \
        fen::St32(r, r[8], fen::Ld32(r, r[8]) - 1);              \
        if (fen::Ld32(r, r[8]) == 0) {                           \
            r[0] = fen::Ld32(r, mutexPool) + kMutexSize * r[10]; \
            FEN_CALL(SysMutexUnlock);                            \
        }                                                        \
    } while (0)

// fread under the stream's lock slot.
FEN_FUNC(StreamRead) {
    FEN_CYCLES(10);
    fen::Push(r, kR3ToR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    STREAM_LOCK_ENTER(0x020867B0, 0x020867B4, 0x020867B8, 0x020867BC, r[7] == fen::Ld32(r, 0x020867AC) ? 2u : 5u);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(StreamReadBody);
    r[4] = r[0];
    STREAM_LOCK_LEAVE(0x020867B0);
    r[0] = r[4];
    FEN_POP_RETURN(kR3ToR10);
}

// The read: push-back characters, then the buffer, then a direct read into the destination.
FEN_FUNC(StreamReadBody) {
    FEN_CYCLES(12);
    fen::Push(r, kR3ToR10 | kLr);
    r[fen::SP] -= 12; // saved base and size, and the count word of a direct read
    r[4] = r[0];      // destination
    r[5] = r[1];      // object size
    r[6] = r[2];
    r[7] = r[3]; // stream
    r[0] = r[7];
    r[1] = 0;
    FEN_CALL_NTH(StreamOrient, 1);
    if (r[0] == 0) {
        r[0] = r[7];
        r[1] = 0xFFFFFFFF;
        FEN_CALL_NTH(StreamOrient, 2);
    }
    r[8] = r[6] * r[5]; // wanted
    r[9] = 0;           // total
    if (r[8] == 0 || fen::Ld8(r, r[7] + kError) != 0 || OpenKind(r, r[7]) == 0) {
        r[0] = 0;
        goto leave;
    }
    r[10] = !Converting(r, r[7]) || Buffering(r, r[7]) == 2; // refill in a loop
    if (IoState(r, r[7]) == kStateNeutral && (fen::Ld32(r, r[7] + kMode) & 4)) {
        SetIoState(r, r[7], kStateReading);
        fen::St32(r, r[7] + kCount, 0);
    }
    if (IoState(r, r[7]) < kStateReading) goto refused;
    if (fen::Ld32(r, r[7] + kMode) & 0x20) {
        FEN_CALL(StreamFlushLineBuffered);
        if (r[0] != 0) goto refused;
    }
    while (r[8] != 0 && IoState(r, r[7]) >= 3) {
        FEN_CYCLES(12);
        r[0] = r[7];
        r[1] = 0;
        FEN_CALL_NTH(StreamOrient, 3);
        r[2] = IoState(r, r[7]);
        if (r[0] == 1) {
            fen::St16(r, r[4], fen::Ld16(r, r[7] + kPushBack + 2 * r[2]));
            r[4] += 2;
            r[8] -= 2;
            r[9] += 2;
        } else {
            fen::St8(r, r[4], fen::Ld8(r, r[7] + kPushBack + 1 + r[2]));
            r[4] += 1;
            r[8] -= 1;
            r[9] += 1;
        }
        SetIoState(r, r[7], r[2] - 1);
        if (r[2] - 1 == kStateReading) fen::St32(r, r[7] + kCount, fen::Ld32(r, r[7] + kSavedCount));
    }
    if (r[8] != 0 && (fen::Ld32(r, r[7] + kCount) != 0 || r[10])) {
        for (;;) {
            FEN_CYCLES(10);
            if (fen::Ld32(r, r[7] + kCount) == 0) {
                r[0] = r[7];
                r[1] = 0;
                r[2] = 0;
                FEN_CALL_NTH(StreamFillBuffer, 1);
                if (r[0] != 0) {
                    if (r[0] == kReadError) {
                        fen::St8(r, r[7] + kError, 1);
                    } else {
                        SetIoState(r, r[7], kStateNeutral);
                        fen::St8(r, r[7] + kEof, 1);
                    }
                    fen::St32(r, r[7] + kCount, 0);
                    r[8] = 0;
                    break;
                }
            }
            r[6] = fen::Ld32(r, r[7] + kCount); // the object count is no longer needed
            if (r[6] > r[8]) r[6] = r[8];
            r[0] = r[4];
            r[1] = fen::Ld32(r, r[7] + kPointer);
            r[2] = r[6];
            FEN_CALL(MemCopy);
            fen::St32(r, r[7] + kPointer, fen::Ld32(r, r[7] + kPointer) + r[6]);
            r[4] += r[6];
            fen::St32(r, r[7] + kCount, fen::Ld32(r, r[7] + kCount) - r[6]);
            r[8] -= r[6];
            r[9] += r[6];
            if (r[8] == 0 || !r[10]) break;
        }
    }
    if (r[8] != 0 && !r[10]) {
        FEN_CYCLES(16);
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[7] + kBase));
        fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[7] + kSize));
        fen::St32(r, r[7] + kBase, r[4]);
        fen::St32(r, r[7] + kSize, r[8]);
        r[0] = r[7];
        r[1] = r[fen::SP] + 8;
        fen::St32(r, r[1], 0);
        r[2] = 1;
        FEN_CALL_NTH(StreamFillBuffer, 2);
        if (r[0] != 0) {
            if (r[0] == kReadError) {
                fen::St8(r, r[7] + kError, 1);
            } else {
                SetIoState(r, r[7], kStateNeutral);
                fen::St8(r, r[7] + kEof, 1);
            }
        }
        r[9] += fen::Ld32(r, r[fen::SP] + 8);
        fen::St32(r, r[7] + kBase, fen::Ld32(r, r[fen::SP]));
        fen::St32(r, r[7] + kSize, fen::Ld32(r, r[fen::SP] + 4));
        r[0] = r[7];
        FEN_CALL(StreamBufferReset);
        fen::St32(r, r[7] + kCount, 0);
    }
    r[0] = r[9];
    r[1] = r[5];
    FEN_CALL(HookDivU32);
    goto leave;
refused:
    fen::St8(r, r[7] + kError, 1);
    fen::St32(r, r[7] + kCount, 0);
    r[0] = 0;
leave:
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR3ToR10);
}

// Closes a stream: flush, close procedure, marked closed whatever they answer.
FEN_FUNC(StreamClose) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4ToR6);
    }
    if (OpenKind(r, r[4]) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR6);
    }
    FEN_CALL(StreamFlushBody);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[4] + kHandle);
    FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kProcClose));
    r[6] = r[0];
    fen::St32(r, r[4] + kMode, fen::Ld32(r, r[4] + kMode) & ~(7u << 7));
    fen::St32(r, r[4] + kHandle, 0);
    r[0] = (fen::Ld32(r, r[4] + kState) & 8) || r[5] != 0 || r[6] != 0 ? 0xFFFFFFFF : 0;
    FEN_POP_RETURN(kR4ToR6);
}

// Flushes one stream, or all for 0: read-ahead is dropped, pending writes go out.
FEN_FUNC(StreamFlushBody) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    if (r[4] == 0) {
        FEN_CALL(StreamFlushAll);
        FEN_POP_RETURN(kR4ToR6);
    }
    if (fen::Ld8(r, r[4] + kError) != 0 || OpenKind(r, r[4]) == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4ToR6);
    }
    if (Access(r, r[4]) == 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR6);
    }
    if (IoState(r, r[4]) >= 3) SetIoState(r, r[4], kStateReading);
    if (IoState(r, r[4]) == kStateReading) fen::St32(r, r[4] + kCount, 0);
    if (IoState(r, r[4]) != kStateWriting) {
        SetIoState(r, r[4], kStateNeutral);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR6);
    }
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(StreamWriteBuffer);
    if (r[0] != 0) {
        fen::St8(r, r[4] + kError, 1);
        fen::St32(r, r[4] + kCount, 0);
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4ToR6);
    }
    SetIoState(r, r[4], kStateNeutral);
    fen::St32(r, r[4] + kCount, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4ToR6);
}

// Position query: the buffer window plus what has been taken, less pushed-back characters.
FEN_FUNC(StreamTellBody) {
    FEN_CYCLES(10);
    r[1] = OpenKind(r, r[0]);
    if ((r[1] != 1 && r[1] != 2) || fen::Ld8(r, r[0] + kError) != 0) {
        fen::St32(r, fen::Ld32(r, 0x02086D64), kErrorPosition);
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    r[2] = IoState(r, r[0]);
    if (r[2] == kStateNeutral) {
        r[0] = fen::Ld32(r, r[0] + kPosition);
        FEN_RETURN_LR();
    }
    r[1] = fen::Ld32(r, r[0] + kWindow) + (fen::Ld32(r, r[0] + kPointer) - fen::Ld32(r, r[0] + kBase));
    if (r[2] >= 3) r[1] -= r[2] - 2;
    r[0] = r[1];
    FEN_RETURN_LR();
}

namespace {
// The lock slot of StreamTell and StreamSeek: one per standard stream, one shared by the rest.
inline u32 StandardSlot(u32* r, u32 stream, u32 pool) {
    if (stream == fen::Ld32(r, pool)) return 2;
    if (stream == fen::Ld32(r, pool + 4)) return 3;
    if (stream == fen::Ld32(r, pool + 8)) return 4;
    return 5;
}
} // namespace

// ftell under the stream's lock slot.
FEN_FUNC(StreamTell) {
    FEN_CYCLES(10);
    fen::Push(r, kR3ToR10 | kLr);
    r[4] = r[0];
    STREAM_LOCK_ENTER(0x02086E74, 0x02086E78, 0x02086E7C, 0x02086E80, StandardSlot(r, r[4], 0x02086E68));
    r[0] = r[4];
    FEN_CALL(StreamTellBody);
    r[4] = r[0];
    STREAM_LOCK_LEAVE(0x02086E74);
    r[0] = r[4];
    FEN_POP_RETURN(kR3ToR10);
}

// The seek: inside the read buffer when it can, else through the position procedure.
FEN_FUNC(StreamSeekBody) {
    FEN_CYCLES(12);
    fen::Push(r, kR3ToR5 | kLr);
    r[fen::SP] -= 8; // the offset word handed to the position procedure
    r[4] = r[0];
    fen::St32(r, r[fen::SP], r[1]);
    r[5] = r[2];
    if (OpenKind(r, r[4]) != 1 || fen::Ld8(r, r[4] + kError) != 0) goto failed;
    if (IoState(r, r[4]) == kStateWriting) {
        r[0] = r[4];
        r[1] = 0;
        FEN_CALL(StreamWriteBuffer);
        if (r[0] != 0) goto procedureFailed;
    }
    if (r[5] == 1) {
        r[0] = r[4];
        FEN_CALL(StreamTellBody);
        fen::St32(r, r[fen::SP], fen::Ld32(r, r[fen::SP]) + r[0]);
        r[5] = 0;
    }
    r[1] = fen::Ld32(r, r[fen::SP]);
    r[2] = IoState(r, r[4]);
    if (r[5] != 2 && Access(r, r[4]) != 3 && (r[2] == 2 || r[2] == 3) && fen::Ld32(r, r[4] + kWindow) <= r[1] &&
        r[1] < fen::Ld32(r, r[4] + kPosition)) {
        fen::St32(r, r[4] + kPointer, fen::Ld32(r, r[4] + kBase) + (r[1] - fen::Ld32(r, r[4] + kWindow)));
        fen::St32(r, r[4] + kCount, fen::Ld32(r, r[4] + kPosition) - r[1]);
        SetIoState(r, r[4], kStateReading);
        r[0] = 0;
        goto leave;
    }
    SetIoState(r, r[4], kStateNeutral);
    if (fen::Ld32(r, r[4] + kProcPosition) != 0) {
        r[0] = fen::Ld32(r, r[4] + kHandle);
        r[1] = r[fen::SP];
        r[2] = r[5];
        r[3] = fen::Ld32(r, r[4] + kUser);
        FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kProcPosition));
        if (r[0] != 0) goto procedureFailed;
    }
    fen::St8(r, r[4] + kEof, 0);
    fen::St32(r, r[4] + kPosition, fen::Ld32(r, r[fen::SP]));
    fen::St32(r, r[4] + kCount, 0);
    r[0] = 0;
    goto leave;
procedureFailed:
    fen::St8(r, r[4] + kError, 1);
    fen::St32(r, r[4] + kCount, 0);
failed:
    fen::St32(r, fen::Ld32(r, 0x02087068), kErrorPosition);
    r[0] = 0xFFFFFFFF;
leave:
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3ToR5);
}

// fseek under the stream's lock slot.
FEN_FUNC(StreamSeek) {
    FEN_CYCLES(10);
    fen::Push(r, kR3ToR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    STREAM_LOCK_ENTER(0x02087188, 0x0208718C, 0x02087190, 0x02087194, StandardSlot(r, r[4], 0x0208717C));
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(StreamSeekBody);
    r[4] = r[0];
    STREAM_LOCK_LEAVE(0x02087188);
    r[0] = r[4];
    FEN_POP_RETURN(kR3ToR10);
}

// rewind: seek to the start with the error flag cleared before and after.
FEN_FUNC(StreamRewind) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | (1u << 4) | kLr);
    r[4] = r[0];
    fen::St8(r, r[4] + kError, 0);
    r[1] = 0;
    r[2] = 0;
    FEN_CALL(StreamSeek);
    fen::St8(r, r[4] + kError, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR3 | (1u << 4));
}

// fwide: reports or fixes the stream's orientation.
FEN_FUNC(StreamOrient) {
    FEN_CYCLES(8);
    if (r[0] == 0 || OpenKind(r, r[0]) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    switch (Orientation(r, r[0])) {
    case 1: r[0] = 0xFFFFFFFF; break;
    case 2: r[0] = 1; break;
    case 3: r[0] = r[1]; break;
    default:
        if (static_cast<s32>(r[1]) > 0)
            fen::St32(r, r[0] + kMode, (fen::Ld32(r, r[0] + kMode) & ~(3u << 10)) | 2u << 10);
        else if (static_cast<s32>(r[1]) < 0)
            fen::St32(r, r[0] + kMode, (fen::Ld32(r, r[0] + kMode) & ~(3u << 10)) | 1u << 10);
        r[0] = r[1];
        break;
    }
    FEN_RETURN_LR();
}
#undef STREAM_LOCK_ENTER
#undef STREAM_LOCK_LEAVE
