// The receive ring's reader side and the connection manager's receive
// callback: frames become ring records that the receive thread takes one at a
// time and consumes in place.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"

using namespace ov00;

// Queues one received frame and wakes the receive thread when it sleeps on
// the ring.
FEN_FUNC(RxIndication) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    FEN_CALL(RxRingPut);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kIpStatePoolInput);
    r[0] = fen::Ld32(r, r[4] + kIpRxWaiter);
    if (r[0] != 0) {
        FEN_CALL(SysThreadIsTerminated);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            r[0] = fen::Ld32(r, r[4] + kIpRxWaiter);
            FEN_CALL(SysThreadWakeupDirect);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Waits for a record and returns its Ethernet frame, the frame's length
// (record size - 2) in the caller's word; the record stays until released.
FEN_FUNC(RxRingGet) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[4] = fen::Ld32(r, kIpStatePoolInput);
    FEN_CALL(SysIrqDisable);
    r[5] = r[0];
    while (fen::Ld32(r, r[4] + kIpRxRead) == fen::Ld32(r, r[4] + kIpRxWrite)) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, kIpThreadInfoPool);
        fen::St32(r, r[4] + kIpRxWaiter, fen::Ld32(r, r[0] + kThreadInfoCurrent));
        r[0] = 0;
        FEN_CALL(SysThreadSleepOn);
        fen::St32(r, r[4] + kIpRxWaiter, 0);
    }
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[1] = fen::Ld32(r, r[4] + kIpRxRingBase);
    for (;;) {
        FEN_CYCLES(8);
        r[2] = fen::Ld32(r, r[4] + kIpRxRead);
        // Fewer than 2 bytes before the end hold no record.
        if (static_cast<s32>(fen::Ld32(r, r[4] + kIpRxRingSize) - r[2]) <= 1) {
            r[2] = 0;
            fen::St32(r, r[4] + kIpRxRead, 0);
        }
        r[0] = fen::Ld16(r, r[1] + r[2] + kRxRecSize);
        if (r[0] != 0) break;
        fen::St32(r, r[4] + kIpRxRead, 0);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[6], r[0] - 2);
    r[0] = r[1] + r[2] + kRxRecDst;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Consumes the record that RxRingGet returned.
FEN_FUNC(RxRingRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kIpStatePoolInput);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, r[4] + kIpRxRead);
    r[1] += fen::Ld16(r, fen::Ld32(r, r[4] + kIpRxRingBase) + r[1]);
    if (r[1] >= fen::Ld32(r, r[4] + kIpRxRingSize)) r[1] = 0;
    fen::St32(r, r[4] + kIpRxRead, r[1]);
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4);
}
