// The peer library's request entry and the routines around its state block:
// the application's allocation and free routines, the check of a request and
// its receive buffer, the release of the scan and join buffers, the stage
// report, the state set-up from a request and the last-error word.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kJoinBufferWord = kCoreJoinBuffer, kScanListWord = kCoreScanList;
constexpr u32 kSettings = 5, kUnlimited = ~0u;

// A failed request: its status byte, the buffers released, -1.
fen::Flow Refuse(fen::Frame& f, u32* r, u32 nth) {
    fen::St8(r, r[4] + fen::Ld32(r, kStepStatusOffsetPool), kTlibStatusFailed);
    FEN_CALL_NTH(TlibBuffersRelease, nth);
    r[0] = ~0u;
    return fen::Flow::Next;
}
} // namespace

// Calls the application's allocation routine with the size in r0 (r2, r3 passed on).
FEN_FUNC(TlibCallAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, fen::Ld32(r, kTlibAllocWordPool));
    FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR3);
}

// Calls the application's free routine with the block in r0.
FEN_FUNC(TlibCallFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, fen::Ld32(r, kTlibFreeWordPool));
    FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR3);
}

// Runs one request of the overlay's ARM side: checks it, allocates the
// receive buffer, dispatches, then frees every buffer and closes the socket.
FEN_FUNC(TlibMessageStep) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = r[4] + fen::Ld32(r, kStepSettingsOffsetPool);
    bool invalid = fen::LdS16(r, r[6]) == 0 || fen::LdS16(r, r[6] + 4) == 0;
    for (u32 i = 0; i < kSettings; i++) {
        FEN_CYCLES(4);
        invalid = invalid || static_cast<s32>(fen::LdS16(r, r[6] + 2 * i)) < -1;
    }
    FEN_CYCLES(12);
    r[5] = fen::Ld16(r, r[4] + kTlibReqPayloadLength);
    invalid = invalid || r[5] == 0 || r[5] > fen::Ld32(r, kStepSettingsOffsetPool) - kTlibReqPayload ||
              fen::Ld8(r, r[4] + kTlibReqPayload + r[5] - 1) != 0;
    if (fen::Ld32(r, fen::Ld32(r, kStepNeededWordPoolA)) == 0 ||
        fen::Ld32(r, fen::Ld32(r, kStepNeededWordPoolB)) == 0)
        invalid = true;
    if (invalid) {
        FEN_DO(Refuse(f, r, 1));
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6);
    }
    r[6] = fen::Ld32(r, kStepCorePool);
    r[0] = fen::Ld32(r, kStepBufferBytesPool);
    FEN_CALL_NTH(TlibCallAlloc, 1);
    FEN_CYCLES(4);
    fen::St32(r, r[6] + kCoreBuffer, r[0]);
    if (r[0] == 0) {
        FEN_DO(Refuse(f, r, 3));
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6);
    }
    r[0] = kUnlimited;
    FEN_CALL_NTH(TlibStageSet, 1);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(TlibDispatch, 1);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[6] + kCoreBuffer);
    FEN_CALL_NTH(TlibCallFree, 1);
    FEN_CALL_NTH(TlibBuffersRelease, 2);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kStepSocketPool));
    if (r[0] != ~0u) FEN_CALL_NTH(TlibSocketClose, 1);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6);
}

// Frees the join buffer, then the scan list, zeroing their words.
FEN_FUNC(TlibBuffersRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kReleaseCorePool);
    r[0] = fen::Ld32(r, r[4] + kJoinBufferWord);
    if (r[0] != 0) {
        FEN_CALL_NTH(TlibCallFree, 1);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kJoinBufferWord, 0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kScanListWord);
    if (r[0] != 0) {
        FEN_CALL_NTH(TlibCallFree, 2);
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kScanListWord, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Clears the core's blocks and takes the payload, the requested kinds and the
// request byte from the request.
FEN_FUNC(TlibCoreInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kInitCorePool);
    r[0] = fen::Ld32(r, kInitBlock8Pool);
    r[1] = 0;
    r[2] = 8;
    FEN_CALL_NTH(TlibMemFill, 1);
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kCoreLastError, 1);
    r[0] = fen::Ld32(r, kInitBlock28Pool);
    r[1] = 0;
    r[2] = 28;
    FEN_CALL_NTH(TlibMemFill, 2);
    FEN_CYCLES(16);
    fen::St32(r, r[5] + kCorePayload, r[4] + kTlibReqPayload);
    fen::St32(r, r[5] + kCorePayloadLength, fen::Ld16(r, r[4] + kTlibReqPayloadLength));
    fen::St32(r, r[5] + kCoreRequested, fen::Ld16(r, r[4] + kTlibReqKinds) & 0xF);
    r[6] = fen::Ld32(r, kInitLinkFlagsPool);
    fen::St8(r, r[6] + kLinkRequestByte, fen::Ld8(r, r[4] + kTlibReqByte));
    fen::St32(r, r[5] + kCoreOffered, 0);
    fen::St32(r, r[5] + kCorePeerAddress, fen::Ld32(r, kInitPeerAddressPool));
    fen::St8(r, r[6] + kLinkSecondNetwork, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Keeps the library's last error code.
FEN_FUNC(TlibLastErrorSet) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kErrorSetCorePool) + kCoreLastError, r[0]);
    FEN_RETURN_LR();
}

// The library's last error code.
FEN_FUNC(TlibLastErrorGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kErrorGetCorePool) + kCoreLastError);
    FEN_RETURN_LR();
}

// Reports a new stage of the request to the stage callback; -1 resets the
// word so that the next request's first stage is always reported.
FEN_FUNC(TlibStageSet) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kStageBlockPool);
    if (r[0] == kUnlimited) {
        fen::St32(r, r[1] + kStageWord, r[0]);
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[1] + kStageWord) == r[0]) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    fen::St32(r, r[1] + kStageWord, r[0]);
    FEN_CALL(TlibPhaseNotify);
    FEN_POP_RETURN(kR3);
}
