// Game message queues: the kernel's message queues with a buffer from the game
// heap. The resource-mask routines beside them (0x02002FB8 to 0x020031C0) read
// their records and held mask through pool words whose addresses are not known
// here; they run in the interpreter.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
// GameMsgQueue
constexpr u32 kQueueBuffer = 32, kQueueCapacity = 36;
constexpr u32 kCreateLockPool = 0x02002F78;
// Heap kind of the message buffers.
constexpr u32 kBufferKind = 1;
} // namespace

// Makes a queue of n word messages; the buffer is never given back.
FEN_FUNC(MsgQueueCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, kCreateLockPool);
    FEN_CALL(PrioMutexLock);
    FEN_CYCLES(4);
    r[0] = fen::Lsl(r[5], 2);
    r[1] = kBufferKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(8);
    r[6] = r[0];
    fen::St32(r, r[4] + kQueueBuffer, r[6]);
    fen::St32(r, r[4] + kQueueCapacity, r[5]);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[5];
    FEN_CALL(SysMessageQueueInit);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kCreateLockPool);
    FEN_CALL(PrioMutexUnlock);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Posts one message; blocks while full only when asked to.
FEN_FUNC(MsgQueueSend) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[2] = r[2] != 0 ? 1 : 0;
    FEN_CALL(SysMessageSend);
    FEN_CYCLES(3);
    r[0] &= 0xFF;
    FEN_POP_RETURN(0);
}

// Takes one message (kept when out is not 0); blocks while empty only when asked to.
FEN_FUNC(MsgQueueReceive) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[2] = r[2] != 0 ? 1 : 0;
    FEN_CALL(SysMessageReceive);
    FEN_CYCLES(3);
    r[0] &= 0xFF;
    FEN_POP_RETURN(0);
}

// An empty hook of the queue module.
FEN_FUNC(MsgQueueStub) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
