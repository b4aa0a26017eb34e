// The HTTP client's socket closing, cancel shut-down and secure-block release.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

// Closes a socket, sleeping between attempts while the socket layer is not
// yet done with it (-26); the last close result.
FEN_FUNC(HttpSockCloseWait) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    for (;;) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(SockCloseForward);
        if (r[0] != kSockCloseBusy) break;
        r[0] = kHttpCloseRetrySleep;
        FEN_CALL(SysThreadSleep);
    }
    FEN_POP_RETURN(kR4);
}

// Shuts a socket down in both directions so that the worker's pending and
// later operations on it fail; no socket leaves r0 as it came.
FEN_FUNC(HttpSockAbort) {
    FEN_CYCLES(3);
    if (static_cast<s32>(r[1]) < 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[0] = r[1];
    r[1] = kSockShutdownBoth;
    FEN_CALL(SockShutdownForward);
    FEN_POP_RETURN(kR4);
}

// Frees a secure block and its host-name copy with the free hook.
FEN_FUNC(HttpSecureBlockFree) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kHsecHostCopy);
    if (r[0] != 0) {
        FEN_CYCLES(4);
        r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    r[0] = r[4];
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
    FEN_CALL_ADDRESS_NTH(r[12], 2);
    FEN_POP_RETURN(kR4);
}

namespace {
constexpr u32 kSkipRing = 4, kSkipFrame = 8, kSendFrame = 8;
} // namespace

// Receives and drops bytes up to and including the next CR LF: the bytes
// consumed, or a receive result of 0 or less.
FEN_FUNC(HttpSkipLine) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSkipFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    fen::St16(r, r[fen::SP] + kSkipRing, 0);
    for (;;) {
        FEN_CYCLES(12);
        if (fen::Ld8(r, r[fen::SP] + kSkipRing + (r[6] & 1)) == '\r' &&
            fen::Ld8(r, r[fen::SP] + kSkipRing + ((r[6] + 1) & 1)) == '\n') {
            r[0] = r[6];
            break;
        }
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[fen::SP] + kSkipRing + (r[6] & 1);
        r[3] = 1;
        FEN_CALL(HttpSockRecv);
        if (static_cast<s32>(r[0]) < 1) break;
        r[6] += r[0];
    }
    r[fen::SP] += kSkipFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Appends data to the transfer buffer, sending it whenever it is full; the
// length, a send result of 0 or less, or -1 once the request is cancelled.
FEN_FUNC(HttpSendBuffered) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kSendFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0); // bytes remaining
    r[9] = r[8];
    r[10] = fen::Ld32(r, kHttpLoopTransferBufferPool);
    while (static_cast<s32>(r[8]) > 0) {
        FEN_CYCLES(12);
        if (fen::Ld32(r, r[4] + kHreqCancel) != 0) {
            r[0] = 0xFFFFFFFF;
            r[fen::SP] += kSendFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        r[1] = fen::Ld32(r, r[6]);
        r[2] = kHttpTransferBufferBytes - r[1];
        if (static_cast<s32>(r[8]) < static_cast<s32>(r[2])) r[2] = r[8];
        fen::St32(r, r[fen::SP] + 4, r[2]); // this piece's size
        r[0] = r[10] + r[1];
        r[1] = r[7];
        FEN_CALL(HttpMemCopyB);
        r[2] = fen::Ld32(r, r[fen::SP] + 4);
        r[7] += r[2];
        r[8] -= r[2];
        r[1] = fen::Ld32(r, r[6]) + r[2];
        fen::St32(r, r[6], r[1]);
        if (r[1] != kHttpTransferBufferBytes) continue;
        FEN_CYCLES(8);
        fen::OutArg(r, 0, 0);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[10];
        r[3] = kHttpTransferBufferBytes;
        FEN_CALL(HttpSockSend);
        if (static_cast<s32>(r[0]) < 1) {
            r[fen::SP] += kSendFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        // The bytes the socket did not take move to the buffer's front.
        r[1] = kHttpTransferBufferBytes - r[0];
        fen::St32(r, r[6], r[1]);
        for (r[2] = 0; r[2] < r[1]; r[2] += 1) {
            FEN_CYCLES(4);
            fen::St8(r, r[10] + r[2], fen::Ld8(r, r[10] + r[0] + r[2]));
        }
    }
    r[0] = r[9];
    r[fen::SP] += kSendFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
