// The send lock of the keep-alive, which runs from the link alarm and must
// never wait: it claims the IP stack's send mutex for a fixed owner token
// instead of a thread, and fails at once while a thread holds it.
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"

using namespace ov00;

namespace {
constexpr u32 kTryLockTokenPool = 0x022D742C, kUnlockTokenPool = 0x022D7464;
constexpr u32 kDoneForwardTargetPool = 0x022D73D8, kDoneForwardArgPool = 0x022D73DC;
} // namespace

// (mutex): 1 when the token holds it (again), 0 while a thread does.
FEN_FUNC(ConnMgrSendTryLock) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, kTryLockTokenPool);
    r[1] = fen::Ld32(r, r[0] + kSendMutexOwner);
    if (r[1] == 0) {
        fen::St32(r, r[0] + kSendMutexOwner, r[2]);
    } else if (r[1] != r[2]) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kSendMutexCount, fen::Ld32(r, r[0] + kSendMutexCount) + 1);
    r[0] = 1;
    FEN_RETURN_LR();
}

// (mutex): one level less for the token; the last wakes the waiting threads.
FEN_FUNC(ConnMgrSendUnlock) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld32(r, r[0] + kSendMutexOwner) != fen::Ld32(r, kUnlockTokenPool)) FEN_POP_RETURN(kR4);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[0] + kSendMutexCount) - 1;
    fen::St32(r, r[0] + kSendMutexCount, r[1]);
    if (r[1] == 0) {
        fen::St32(r, r[0] + kSendMutexOwner, 0);
        FEN_CALL(SysThreadWakeupQueue);
    }
    FEN_POP_RETURN(kR4);
}

// r0 replaced by the word, r1 to r3 passed on.
FEN_FUNC(ConnMgrSendDoneForward) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kDoneForwardArgPool);
    r[12] = fen::Ld32(r, kDoneForwardTargetPool);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}
