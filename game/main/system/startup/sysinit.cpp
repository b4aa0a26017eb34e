// The system library's own initialisation sequence, run first by the main routine.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
constexpr fen::u32 kIoBase = 0x04000000, kIme = 0x208, kVCount = 0x006;
}

// Waits with interrupts masked until the display reaches line 0.
FEN_FUNC(SysVCountZeroWait) {
    FEN_CYCLES(4);
    r[1] = kIoBase;
    r[2] = fen::Ld32(r, r[1] + kIme);
    fen::St32(r, r[1] + kIme, r[1]);
    do {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[1] + kVCount);
        fen::Subs(r, r[0], 0);
    } while (fen::NE(r));
    fen::St32(r, r[1] + kIme, r[2]);
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}

// Brings up the library's services in dependency order.
FEN_FUNC(SysInit) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 3 | 1u << 14);
    FEN_CALL(SysArenaInit);
    {
        // The FIFO set-up's veneer is followed to its target at the call site.
        static fen::CallSite site;
        const fen::u32 ret =
            fen::ReturnAddress(site, f, SysFifoInitForward_routine.address, 1, fen::CallKind::Direct);
        FEN_CALL_WITH_LR(fen::Ld32(r, 0x0207D9AC), ret);
    }
    FEN_CALL(SysBusLockInit);
    FEN_CALL(SysArenaExInit);
    FEN_CALL(SysIrqWaitQueueInit);
    FEN_CALL(SysIrqStackGuardSet);
    FEN_CALL(SysExceptionInit);
    FEN_CALL(SysMemInterfaceInit);
    FEN_CALL(SysVAlarmInit);
    FEN_CALL(SysBankLockInit);
    FEN_CALL(SysThreadInit);
    FEN_CALL(SysResetInit);
    FEN_CALL(CartPullOutInit);
    FEN_CALL(CardInit);
    FEN_CALL(SysPmInit);
    FEN_CALL(SysVCountZeroWait);
    FEN_CYCLES(5);
    FEN_POP_RETURN(1u << 3);
}
