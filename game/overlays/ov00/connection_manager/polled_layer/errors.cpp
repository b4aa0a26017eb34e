// Layer 2's error codes: the negative code a failed connection reports,
// formed from the stored result kind, how far the attempt got and which
// network it used.
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

using namespace ov00;

// The error code of a failed layer 2.
FEN_FUNC(ConnMgrErrorCode) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kCmAreaControl;
    FEN_CALL(ConnMgrArea);
    r[4] = r[0];
    FEN_CALL(ConnMgrResult);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) < static_cast<s32>(kCmResultOpenQueue)) {
        FEN_CALL(ConnMgrErrorEarly);
    } else if (r[0] == kCmResultOpenQueue) {
        r[0] = static_cast<u32>(-6);
    } else if (r[0] == kCmResultNoCandidate) {
        r[0] = r[4];
        FEN_CALL(ConnMgrErrorNoCandidate);
    } else {
        r[0] = r[4];
        FEN_CALL(ConnMgrErrorDetail);
    }
    FEN_POP_RETURN(kR4);
}

// Failures before the search: layer 1, the driver open, the socket layer,
// the service worker.
FEN_FUNC(ConnMgrErrorEarly) {
    FEN_CYCLES(4);
    switch (r[0]) {
    case 0: r[0] = static_cast<u32>(-10); break;
    case 1: r[0] = static_cast<u32>(-9); break;
    case 2: r[0] = static_cast<u32>(-8); break;
    case 3: r[0] = static_cast<u32>(-7); break;
    default: r[0] = 0; break;
    }
    FEN_RETURN_LR();
}

// The code of a driver open that could not be queued.
FEN_FUNC(ConnMgrErrorMinus6) {
    FEN_CYCLES(2);
    r[0] = static_cast<u32>(-6);
    FEN_RETURN_LR();
}

// No candidate: told apart by whether any access point was heard at all.
FEN_FUNC(ConnMgrErrorNoCandidate) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld8(r, r[0] + kCcScanSeen) == 0 ? kCmErrNoScanPool : kCmErrScanSeenPool);
    FEN_RETURN_LR();
}

// Every candidate tried: the base of how far the best attempt got, less the
// slot or direct link kind it used; a code of the connection test's own
// passes through.
FEN_FUNC(ConnMgrErrorDetail) {
    FEN_CYCLES(8);
    r[1] = fen::Ld8(r, r[0] + kCcDirectKind);
    if (r[1] == 0) r[1] = fen::Ld8(r, r[0] + kCcPeakSlot);
    r[2] = fen::Ld8(r, r[0] + kCcPeakStage);
    if (r[2] < kCmStageIpStart) {
        r[3] = fen::Ld8(r, r[0] + kCcPeakOutcome);
        r[0] = r[3] == 3   ? fen::Ld32(r, kCmErrOutcome3Pool)
               : r[3] == 4 ? static_cast<u32>(-51200)
                           : fen::Ld32(r, kCmErrOutcomeOtherPool);
    } else if (r[2] <= 12) {
        r[0] = fen::Ld32(r, kCmErrNoAddressPool);
    } else {
        FEN_CYCLES(4);
        r[3] = fen::Ld32(r, r[0] + kCcResultDetail);
        // Details -1 to -6 have a base each, in the words after the one of detail 0.
        if (r[3] + 6 > 6) {
            r[0] = r[3];
            FEN_RETURN_LR();
        }
        r[0] = fen::Ld32(r, kCmErrTestPool + fen::Lsl(0u - r[3], 2));
    }
    r[0] -= r[1];
    FEN_RETURN_LR();
}
