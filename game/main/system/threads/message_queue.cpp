// Message queues: bounded rings of 32-bit messages between threads, with
// senders and receivers sleeping on the queue's two thread queues.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// SysMessageQueue
constexpr u32 kSendWaiters = 0, kReceiveWaiters = 8, kBuffer = 16, kCapacity = 20, kFirst = 24, kCount = 28;
constexpr u32 kFrame = 0xF8u | 1u << 14; // r3-r7, LR

// The game reduces ring indices with its signed division routine (remainder);
// the kit's form keeps a zero capacity from faulting the host.
inline u32 ModS32(u32* r, u32 n, u32 d) {
    u32 rem;
    fen::DivS32(n, d, &rem);
    FEN_CYCLES(30);
    return rem;
}
} // namespace

// Sets up an empty queue over a caller's buffer.
FEN_FUNC(SysMessageQueueInit) {
    FEN_CYCLES(10);
    r[3] = 0;
    fen::St32(r, r[0] + 4, r[3]);
    fen::St32(r, r[0] + 0, r[3]);
    fen::St32(r, r[0] + 12, r[3]);
    fen::St32(r, r[0] + 8, r[3]);
    fen::St32(r, r[0] + kBuffer, r[1]);
    fen::St32(r, r[0] + kCapacity, r[2]);
    fen::St32(r, r[0] + kFirst, r[3]);
    fen::St32(r, r[0] + kCount, r[3]);
    FEN_RETURN_LR();
}

// Appends a message; sleeps while the queue is full when asked to block.
FEN_FUNC(SysMessageSend) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame);
    r[5] = r[0], r[4] = r[1], r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    for (;;) {
        FEN_CYCLES(5);
        fen::Subs(r, fen::Ld32(r, r[5] + kCount), fen::Ld32(r, r[5] + kCapacity));
        if (fen::LT(r)) break;
        if ((r[6] & 1) == 0) {
            FEN_CYCLES(4);
            r[0] = r[7];
            FEN_CALL_NTH(SysIrqRestore, 1);
            r[0] = 0;
            FEN_POP_RETURN(kFrame & ~(1u << 14));
        }
        r[0] = r[5] + kSendWaiters;
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[5] + kFirst) + fen::Ld32(r, r[5] + kCount);
    r[1] = ModS32(r, r[0], fen::Ld32(r, r[5] + kCapacity));
    fen::St32(r, fen::Ld32(r, r[5] + kBuffer) + fen::Lsl(r[1], 2), r[4]);
    fen::St32(r, r[5] + kCount, fen::Ld32(r, r[5] + kCount) + 1);
    r[0] = r[5] + kReceiveWaiters;
    FEN_CALL(SysThreadWakeupQueue);
    r[0] = r[7];
    FEN_CALL_NTH(SysIrqRestore, 2);
    r[0] = 1;
    FEN_POP_RETURN(kFrame & ~(1u << 14));
}

// Takes the oldest message (stored when the address is not 0); sleeps while
// the queue is empty when asked to block.
FEN_FUNC(SysMessageReceive) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame);
    r[5] = r[0], r[4] = r[1], r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    for (;;) {
        FEN_CYCLES(5);
        fen::Subs(r, fen::Ld32(r, r[5] + kCount), 0);
        if (fen::NE(r)) break;
        if ((r[6] & 1) == 0) {
            FEN_CYCLES(4);
            r[0] = r[7];
            FEN_CALL_NTH(SysIrqRestore, 1);
            r[0] = 0;
            FEN_POP_RETURN(kFrame & ~(1u << 14));
        }
        r[0] = r[5] + kReceiveWaiters;
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_CYCLES(14);
    fen::Subs(r, r[4], 0);
    if (fen::NE(r))
        fen::St32(r, r[4], fen::Ld32(r, fen::Ld32(r, r[5] + kBuffer) + fen::Lsl(fen::Ld32(r, r[5] + kFirst), 2)));
    r[0] = fen::Ld32(r, r[5] + kFirst) + 1;
    r[1] = ModS32(r, r[0], fen::Ld32(r, r[5] + kCapacity));
    fen::St32(r, r[5] + kFirst, r[1]);
    fen::St32(r, r[5] + kCount, fen::Ld32(r, r[5] + kCount) - 1);
    r[0] = r[5] + kSendWaiters;
    FEN_CALL(SysThreadWakeupQueue);
    r[0] = r[7];
    FEN_CALL_NTH(SysIrqRestore, 2);
    r[0] = 1;
    FEN_POP_RETURN(kFrame & ~(1u << 14));
}

// Puts a message in front of the oldest one, so that it is received next.
FEN_FUNC(SysMessageJam) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame);
    r[5] = r[0], r[4] = r[1], r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    for (;;) {
        FEN_CYCLES(5);
        fen::Subs(r, fen::Ld32(r, r[5] + kCount), fen::Ld32(r, r[5] + kCapacity));
        if (fen::LT(r)) break;
        if ((r[6] & 1) == 0) {
            FEN_CYCLES(4);
            r[0] = r[7];
            FEN_CALL_NTH(SysIrqRestore, 1);
            r[0] = 0;
            FEN_POP_RETURN(kFrame & ~(1u << 14));
        }
        r[0] = r[5] + kSendWaiters;
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_CYCLES(14);
    r[1] = fen::Ld32(r, r[5] + kCapacity);
    r[0] = fen::Ld32(r, r[5] + kFirst) + r[1] - 1;
    r[1] = ModS32(r, r[0], r[1]);
    fen::St32(r, r[5] + kFirst, r[1]);
    fen::St32(r, fen::Ld32(r, r[5] + kBuffer) + fen::Lsl(r[1], 2), r[4]);
    fen::St32(r, r[5] + kCount, fen::Ld32(r, r[5] + kCount) + 1);
    r[0] = r[5] + kReceiveWaiters;
    FEN_CALL(SysThreadWakeupQueue);
    r[0] = r[7];
    FEN_CALL_NTH(SysIrqRestore, 2);
    r[0] = 1;
    FEN_POP_RETURN(kFrame & ~(1u << 14));
}

// Reads the oldest message without taking it; sleeps while the queue is empty
// when asked to block.
FEN_FUNC(SysMessagePeek) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame);
    r[5] = r[0], r[4] = r[1], r[6] = r[2];
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    for (;;) {
        FEN_CYCLES(5);
        fen::Subs(r, fen::Ld32(r, r[5] + kCount), 0);
        if (fen::NE(r)) break;
        if ((r[6] & 1) == 0) {
            FEN_CYCLES(4);
            r[0] = r[7];
            FEN_CALL_NTH(SysIrqRestore, 1);
            r[0] = 0;
            FEN_POP_RETURN(kFrame & ~(1u << 14));
        }
        r[0] = r[5] + kReceiveWaiters;
        FEN_CALL(SysThreadSleepOn);
    }
    FEN_CYCLES(8);
    fen::Subs(r, r[4], 0);
    if (fen::NE(r))
        fen::St32(r, r[4], fen::Ld32(r, fen::Ld32(r, r[5] + kBuffer) + fen::Lsl(fen::Ld32(r, r[5] + kFirst), 2)));
    r[0] = r[7];
    FEN_CALL_NTH(SysIrqRestore, 2);
    r[0] = 1;
    FEN_POP_RETURN(kFrame & ~(1u << 14));
}
