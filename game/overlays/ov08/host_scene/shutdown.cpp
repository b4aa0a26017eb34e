// The stepwise link shut-down: ends the download parent, then closes or
// resets the driver until it reports closed.
#include "game/overlays/ov08/layout.h"

using namespace ov08;

namespace {
// The diagnostic formats of the steps (their lines go nowhere).
constexpr u32 kNoParentFormatPool = 0x0233D5A8, kCloseFormatPool = 0x0233D5AC, kMeasuredFormatPool = 0x0233D5B0;
constexpr u32 kStepEndParent = 0, kStepAwaitEnd = 1, kStepDriver = 2, kStepDone = 3;
} // namespace

// One call may run several steps (work +0x04); r0 = 1 once the link is down.
FEN_FUNC(Ov8LinkShutdownStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kShutdownLinkCtlPool);
    r[5] = fen::Ld32(r, r[4] + kLcWork);
    if (r[5] == 0 || fen::Ld8(r, r[4] + kLcLinkOpen) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    for (;;) {
        FEN_CYCLES(4);
        switch (fen::Ld32(r, r[5] + kLwShutdownStep)) {
        case kStepEndParent:
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[4] + kLcManagerStarted) != 0 && fen::Ld8(r, r[4] + kLcEndReported) == 0) {
                r[0] = 0;
                FEN_CALL_OVERLAY(WlEnd);
                FEN_CYCLES(3);
                fen::St8(r, r[4] + kLcManagerStarted, 0);
                fen::St32(r, r[5] + kLwShutdownStep, kStepAwaitEnd);
                break;
            }
            r[0] = fen::Ld32(r, kNoParentFormatPool);
            FEN_CALL_NTH(DebugFormat256, 1);
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[5] + kLwScanStarted) != 0) FEN_CALL_NTH(Ov8DriverReset, 1);
            FEN_CYCLES(2);
            fen::St32(r, r[5] + kLwShutdownStep, kStepDriver);
            break;
        case kStepAwaitEnd:
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[4] + kLcEndReported) == 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5);
            }
            fen::St32(r, r[5] + kLwShutdownStep, kStepDriver);
            break;
        case kStepDriver:
            FEN_CYCLES(2);
            if (fen::Ld8(r, r[4] + kLcLinkOpen) == 0) {
                fen::St32(r, r[5] + kLwShutdownStep, kStepDone);
                break;
            }
            FEN_CALL(Ov8DriverState);
            FEN_CYCLES(3);
            switch (r[0]) {
            case kDrvClosed:
                fen::St8(r, r[4] + kLcLinkOpen, 0);
                fen::St32(r, r[5] + kLwShutdownStep, kStepDone);
                break;
            case kDrvReady:
                r[0] = fen::Ld32(r, kCloseFormatPool);
                FEN_CALL_NTH(DebugFormat256, 2);
                FEN_CALL(Ov8DriverClose);
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5);
            case kDrvBusy: r[0] = 0; FEN_POP_RETURN(kR4 | kR5);
            case kDrvMeasured:
                r[0] = fen::Ld32(r, kMeasuredFormatPool);
                FEN_CALL_NTH(DebugFormat256, 3);
                FEN_CALL_NTH(Ov8DriverReset, 2);
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5);
            case kDrvError:
                FEN_CALL_NTH(Ov8DriverReset, 3);
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5);
            default:
                FEN_CALL(SysHaltForever);
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5);
            }
            break;
        case kStepDone: r[0] = 1; FEN_POP_RETURN(kR4 | kR5);
        default: r[0] = 0; FEN_POP_RETURN(kR4 | kR5);
        }
    }
}
