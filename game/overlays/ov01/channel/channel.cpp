// Channel choice: the host measures every allowed channel and keeps the
// quietest, a child scans the allowed channels in turn; and the two parameter
// blocks the host step and the scan step hand the driver.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

// Measures one channel (command 30); 1 when the driver took it.
FEN_FUNC(Ov1ChannelMeasure) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    r[3] = r[0];
    fen::OutArg(r, 0, 30);
    r[0] = fen::Ld32(r, kMeasureDonePool);
    r[1] = 3;
    r[2] = 17;
    FEN_CALL_OVERLAY(DrvCmdSend30);
    r[fen::SP] += 8;
    r[0] = r[0] == 2 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// One measurement done: keeps the lowest value (an equal value keeps the
// earlier channel) and measures the next allowed channel; after the last one
// the reset's completion builds the host parameters with the choice.
FEN_FUNC(Ov1ChannelMeasureDone) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld16(r, r[4] + kEvResult) != 0) {
        FEN_CALL_NTH(Ov1DrvCmdIssue, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kMeasureDoneStatePool);
    r[2] = fen::Ld16(r, r[4] + kEvValue10);
    if (fen::Ld16(r, r[1] + kLsMinMeasure) > r[2]) {
        fen::St16(r, r[1] + kLsMinMeasure, r[2]);
        fen::St16(r, r[1] + kLsChannel, fen::Ld16(r, r[4] + kEvKind8));
    }
    r[0] = fen::Ld16(r, r[4] + kEvKind8);
    FEN_CALL(Ov1NextAllowedChannel);
    if (r[0] != 0) {
        FEN_CALL(Ov1ChannelMeasure);
    } else {
        FEN_CALL_NTH(Ov1DrvCmdIssue, 2);
    }
    FEN_POP_RETURN(kR4);
}

// The next channel after r0 (0 = from the first) that the driver allows,
// 1 to 14; 0 when there is none.
FEN_FUNC(Ov1NextAllowedChannel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL_OVERLAY(DrvStatusWord);
    for (;;) {
        FEN_CYCLES(7);
        r[4] = (r[4] + 1) & 0xFFFF;
        if (r[4] > 14) {
            r[0] = 0;
            break;
        }
        if ((r[0] & fen::Lsl(1, r[4] - 1)) != 0) {
            r[0] = r[4];
            break;
        }
    }
    FEN_POP_RETURN(kR4);
}

// The host parameter block: the configuration's first 64 bytes with the
// announcement, time stamp, chosen channel and driver value over them.
FEN_FUNC(Ov1HostParamsBuild) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kHostParamsStatePool);
    r[0] = fen::Ld32(r, r[4] + kLsConfig);
    r[1] = fen::Ld32(r, r[4] + kLsHostParams);
    r[2] = kCfgTemplateBytes;
    FEN_CALL(SysCpuCopy32);
    r[5] = fen::Ld32(r, r[4] + kLsHostParams);
    fen::St16(r, r[5] + kHpChannel, fen::Ld16(r, r[4] + kLsChannel));
    FEN_CALL_OVERLAY(DrvHostPeriodFromMac);
    fen::St16(r, r[5] + kHpMacValue, r[0]);
    FEN_CYCLES(10);
    fen::St16(r, r[5] + kHpStamp, fen::Ld16(r, r[4] + kLsStamp));
    r[1] = fen::Ld32(r, kHostParamsRequestPool);
    fen::St32(r, r[5] + kHpAnnounce, fen::Ld32(r, r[1] + kReqAnnounce));
    fen::St16(r, r[5] + kHpAnnounceLength, fen::Ld16(r, r[1] + kReqAnnounceLength));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The scan parameter block from the configuration's first scan channel; the
// channel actually scanned is the next allowed one after it.
FEN_FUNC(Ov1ScanParamsBuild) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kScanParamsStatePool);
    r[5] = fen::Ld32(r, r[4] + kLsScanParams);
    fen::St32(r, r[5] + kSpResult, fen::Ld32(r, r[4] + kLsScanResult));
    r[1] = fen::Ld32(r, r[4] + kLsConfig);
    fen::St16(r, r[5] + kSpChannel, fen::Ld16(r, r[1] + kCfgScanChannel));
    FEN_CALL_OVERLAY(DrvScanTimeFromMac);
    fen::St16(r, r[5] + kSpMacValue, r[0]);
    for (u32 i = 0; i < kSpFilterBytes; i++) fen::St8(r, r[5] + kSpFilter + i, 0xFF);
    FEN_CYCLES(8);
    fen::Pop(r, kR4 | kR5 | kR6 | kLr);
    FEN_TAIL(Ov1ScanChannelNext);
}

// Moves the scan channel to the next allowed one, wrapping after bit 15 to
// channel 1; 0 when the driver allows none.
FEN_FUNC(Ov1ScanChannelNext) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    FEN_CALL_OVERLAY(DrvStatusWord);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[1] = fen::Ld32(r, kScanNextStatePool);
    r[1] = fen::Ld32(r, r[1] + kLsScanParams);
    r[2] = fen::Ld16(r, r[1] + kSpChannel);
    for (r[3] = 0; r[3] < 16; r[3]++) {
        FEN_CYCLES(7);
        r[4] = (r[2] + r[3]) & 15;
        if ((r[0] & (1u << r[4])) != 0) {
            fen::St16(r, r[1] + kSpChannel, r[4] + 1);
            break;
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}
