// Steps the service client's routines share: calls of a record's allocation
// and release routines with a tag from the caller's pool, and the kernel's
// thread creation with its two stack words.
#pragma once

#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

namespace ov00::svcq {

// r0 = alloc(tag word at tagPool, size) through the routine at `routine`.
inline fen::Flow Allocate(fen::Frame& f, u32* r, u32 routine, u32 tagPool, u32 size) {
    r[0] = fen::Ld32(r, tagPool);
    r[1] = size;
    FEN_CALL_ADDRESS(routine);
    return fen::Flow::Next;
}

// release(tag word at tagPool, block, 0) through the routine at `routine`.
inline fen::Flow Release(fen::Frame& f, u32* r, u32 routine, u32 tagPool, u32 block) {
    r[0] = fen::Ld32(r, tagPool);
    r[1] = block;
    r[2] = 0;
    FEN_CALL_ADDRESS(routine);
    return fen::Flow::Next;
}

// SysThreadCreate (thread, entry, argument, stack top, 4096-byte stack, priority),
// then SysThreadWakeupDirect of the thread.
inline fen::Flow CreateAndWake(fen::Frame& f, u32* r, u32 thread, u32 entry, u32 argument, u32 stackTop,
                               u32 priority) {
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, kSvcqStackBytes);
    fen::OutArg(r, 1, priority);
    r[0] = thread;
    r[1] = entry;
    r[2] = argument;
    r[3] = stackTop;
    FEN_CALL(SysThreadCreate);
    r[fen::SP] += 8;
    r[0] = thread;
    FEN_CALL(SysThreadWakeupDirect);
    return fen::Flow::Next;
}

} // namespace ov00::svcq
