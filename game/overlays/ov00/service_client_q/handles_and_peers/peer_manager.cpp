// Starting the datagram peer manager on a random local port, an address and
// port as text, the start result's error pairs, and layer Q's small getters
// and forwarders around the peer manager.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;

namespace {
constexpr u32 kManagerGlobalsPool = 0x022E2094, kManagerRoutinePool = 0x022E2098, kManagerForwardPool = 0x022E209C,
              kManagerWord48Pool = 0x022E20A0;
constexpr u32 kTextSelectorPool = 0x02310C90, kTextBuffersPool = 0x02310C94, kAddressPortFormatPool = 0x02310C98,
              kAddressFormatPool = 0x02310C9C, kPortFormatPool = 0x02310CA0;
constexpr u32 kUpperResultBasePool = 0x022E24AC;
constexpr u32 kForwardBTargetPool = 0x0230E0E8, kForwardCTargetPool = 0x022E2A64, kForwardETargetPool = 0x022E2F04,
              kForwardEWordPool = 0x022E2F08;
constexpr u32 kAbortGlobalsPool = 0x022E2A9C, kAbortDetailPool = 0x022E2AA0;
constexpr u32 kPortBase = 0xC000, kPortRange = 0x4000, kAddressTextBytes = 22, kManagerWord48 = 48;
} // namespace

// Starts the peer manager once, on a port in 49152..65535, and installs its two routines.
FEN_FUNC(SvcqPeerManagerStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, fen::Ld32(r, kManagerGlobalsPool) + kSvcqGlobalsWorkArea);
    if (fen::Ld32(r, r[4] + kSvcWorkAreaPeerManager) != 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = kPortRange;
    FEN_CALL(SvcqRandom);
    r[1] = r[0] + kPortBase;
    r[0] = 0;
    r[2] = 0;
    FEN_CALL(SvcqAddrPortText);
    FEN_CYCLES(8);
    r[1] = r[0];
    r[0] = r[4] + kSvcWorkAreaPeerManager;
    r[2] = fen::Ld32(r, r[4] + kSvcWorkAreaBufferSizeA);
    r[3] = fen::Ld32(r, r[4] + kSvcWorkAreaBufferSizeB);
    fen::OutArg(r, 0, fen::Ld32(r, kManagerRoutinePool));
    FEN_CALL(SvcqUpperStart);
    r[5] = r[0];
    FEN_CALL(SvcqUpperResultReport);
    if (r[0] == 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kSvcWorkAreaPeerManager);
        r[1] = fen::Ld32(r, kManagerForwardPool);
        FEN_CALL(SvcqForwardB);
        r[0] = fen::Ld32(r, r[4] + kSvcWorkAreaPeerManager);
        r[1] = fen::Ld32(r, kManagerWord48Pool);
        FEN_CALL(SvcqSetWord48);
    }
    r[0] = r[5];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Formats address r0 and port r1 (either may be 0) into buffer r2, or into the
// next of two static buffers when r2 is 0; r0 = the buffer.
FEN_FUNC(SvcqAddrPortText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[6] == 0) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kTextSelectorPool);
        r[1] = fen::Ld32(r, r[0]) == 0 ? 1 : 0;
        fen::St32(r, r[0], r[1]);
        r[6] = fen::Ld32(r, kTextBuffersPool) + r[1] * kAddressTextBytes;
    }
    if (r[4] != 0) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(SockInetNtop);
        r[2] = r[0];
        r[0] = r[6];
        if (r[5] != 0) {
            r[1] = fen::Ld32(r, kAddressPortFormatPool);
            r[3] = r[5];
        } else {
            r[1] = fen::Ld32(r, kAddressFormatPool);
        }
        FEN_CALL_NTH(SysVariadicForwardA, 1);
    } else if (r[5] != 0) {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = fen::Ld32(r, kPortFormatPool);
        r[2] = r[5];
        FEN_CALL_NTH(SysVariadicForwardA, 2);
    } else {
        fen::St8(r, r[6], 0);
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// UpPeerStart with a zero sixth argument.
FEN_FUNC(SvcqUpperStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, 0);
    FEN_CALL(UpPeerStart);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Reports a failed start of the peer manager through SvcqFail; results 2 and
// 5 are not failures. r0 = 0 for 0, 2 and 5, else the result.
FEN_FUNC(SvcqUpperResultReport) {
    FEN_CYCLES(4);
    if (r[0] == 0 || r[0] == 2 || r[0] == 5) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, kUpperResultBasePool);
    switch (r[4]) {
    case 1: r[0] = 9, r[1] = r[2] - 1; break;
    case 3: r[0] = 6, r[1] = r[2] - 10; break;
    case 4: r[0] = 6, r[1] = r[2] - 30; break;
    case 6: r[0] = 6, r[1] = r[2] - 70; break;
    case 7: r[0] = 6, r[1] = r[2] - 80; break;
    // A result the manager does not give is its own code, with the base as detail.
    default: r[0] = r[4], r[1] = r[2]; break;
    }
    FEN_CALL(SvcqFail);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// Hands r0, r1 to the routine the pool names.
FEN_FUNC(SvcqForwardB) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kForwardBTargetPool));
}

// Record r0's word +48 = r1.
FEN_FUNC(SvcqSetWord48) {
    FEN_CYCLES(2);
    fen::St32(r, r[0] + kManagerWord48, r[1]);
    FEN_RETURN_LR();
}

// Hands every register to the routine the pool names.
FEN_FUNC(SvcqForwardC) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kForwardCTargetPool));
}

// Hands r0, r1 with the pool's word and 2 to the routine the pool names.
FEN_FUNC(SvcqForwardE) {
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, kForwardEWordPool);
    r[3] = 2;
    FEN_JUMP(fen::Ld32(r, kForwardETargetPool));
}

// An aborted operation: keeps the last socket failure and records the fatal error.
FEN_FUNC(SvcqAbortCallback) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kAbortGlobalsPool);
    FEN_CALL(SvcqSharedContextGet);
    fen::St32(r, r[4] + 4, r[0]);
    r[0] = 9;
    r[1] = fen::Ld32(r, kAbortDetailPool);
    FEN_CALL(SvcqSetError);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Record r0's word +0.
FEN_FUNC(SvcqWord0) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0]);
    FEN_RETURN_LR();
}

// The upper layers' last socket failure (word +4 of their global record).
FEN_FUNC(SvcqSharedContextGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kULibSockStatePool) + kUssLastError);
    FEN_RETURN_LR();
}

// Record r0's halfword +8.
FEN_FUNC(SvcHalfword8) {
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[0] + 8);
    FEN_RETURN_LR();
}
