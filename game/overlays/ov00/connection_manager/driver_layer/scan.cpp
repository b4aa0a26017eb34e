// Layer 1's scan, connect and disconnect: the scan command's parameter block
// with its channel from the option word, the option merge, the connect with
// the access point's description and WEP settings, and the disconnect.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/driver_layer/common.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;
using namespace ov00::connmgr;

namespace {
constexpr u32 kScanCallbackPool = 0x022D5068, kConnectCallbackPool = 0x022D5310, kConnectWordPool = 0x022D530C,
              kDisconnectCallbackPool = 0x022D542C;
constexpr u32 kDefaultBssidPool = 0x022D59CC, kDefaultSsidPool = 0x022D59D0, kChannelMaskPool = 0x022D5708;
constexpr u32 kScanResultBytes = 1024, kChannels = 13, kSsidBytes = 32, kBssidBytes = 6;
// scanParams' fields (offsets in the block).
constexpr u32 kSpBuffer = 0, kSpSize = 4, kSpChannelBit = 6, kSpValue = 8, kSpBssid = 10, kSpMode = 16,
              kSpSsidLength = 18, kSpSsid = 20;
// ConnMgrSecurityBlock.
constexpr u32 kSbMode = 0, kSbIndex = 1, kSbKeys = 2;
// optionFlags' channel group and its defaults (channels 1, 7 and 13, and the given bit).
constexpr u32 kOptionChannelsGiven = 0x8000, kOptionChannels = 0x3FFE, kOptionDefaultChannels = 0xA082;

// The operations below keep the record in r5, the saved interrupt bit in r6,
// their result in r4 and their arguments in r7, r8 and r9.
fen::Flow Leave(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL_NTH(SysIrqRestore, nth);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
fen::Flow Enter(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[7] = r[0];
    r[8] = r[1];
    r[9] = r[2];
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    r[5] = Record(r);
    r[4] = kCmrRefused;
    return fen::Flow::Next;
}
// A driver command's result (r0): queued moves to `state` with `op` pending.
fen::Flow Outcome(fen::Frame& f, u32* r, u32 state, u32 op, u32 nth) {
    FEN_CYCLES(3);
    if (r[0] == kDrvResultAccepted) {
        FEN_DO(SetState(f, r, state));
        fen::St16(r, r[5] + kCmPendingOp, op);
        r[4] = kCmrStarted;
    } else if (r[0] == kDrvResultNoBlock) {
        r[4] = kCmrNoRequest;
    } else {
        FEN_DO(SetState(f, r, kCmsFailed));
        r[4] = kCmrFailed;
    }
    return Leave(f, r, nth);
}
fen::Flow BuildParams(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[7];
    r[1] = r[8];
    r[2] = r[9];
    FEN_CALL_NTH(ConnMgrBuildScanParams, nth);
    return fen::Flow::Next;
}
} // namespace

// Both addresses given: start (or retarget) a scan; else stop it.
FEN_FUNC(ConnMgrScanControl) {
    FEN_CYCLES(3);
    if (r[0] != 0 && r[1] != 0) FEN_TAIL(ConnMgrScanStart);
    FEN_TAIL(ConnMgrScanStop);
}

FEN_FUNC(ConnMgrScanStart) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    if (r[5] == 0) return Leave(f, r, 1);
    switch (fen::Ld32(r, r[5] + kCmState)) {
    case kCmsIdle: break;
    case kCmsScanStarting:
        FEN_DO(BuildParams(f, r, 1));
        r[4] = kCmrBusy;
        return Leave(f, r, 2);
    case kCmsScanning:
        FEN_DO(BuildParams(f, r, 2));
        r[4] = kCmrDone;
        return Leave(f, r, 3);
    default: return Leave(f, r, 4);
    }
    FEN_DO(BuildParams(f, r, 3));
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[5] + kCmScanParams + kSpBuffer);
    r[1] = fen::Ld16(r, r[5] + kCmScanParams + kSpSize);
    FEN_CALL(SysDCacheInvalidateRange);
    fen::St32(r, r[5] + kCmScanCount, fen::Ld32(r, r[5] + kCmScanCount) + 1);
    r[0] = fen::Ld32(r, kScanCallbackPool);
    r[1] = r[5] + kCmScanParams;
    FEN_CALL(DrvCmdSend38);
    return Outcome(f, r, kCmsScanStarting, kCmOpScanStart, 5);
}

// The next scan reply sends the stop command; no command here.
FEN_FUNC(ConnMgrScanStop) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    if (r[5] == 0) return Leave(f, r, 1);
    switch (fen::Ld32(r, r[5] + kCmState)) {
    case kCmsIdle: r[4] = kCmrDone; break;
    case kCmsScanning:
        FEN_DO(SetState(f, r, kCmsScanStopping));
        fen::St16(r, r[5] + kCmPendingOp, kCmOpScanStop);
        r[4] = kCmrStarted;
        break;
    case kCmsScanStopping: r[4] = kCmrBusy; break;
    default: break;
    }
    return Leave(f, r, 2);
}

// (bssid or 0, ssid or 0, options): scanParams for the first allowed channel.
FEN_FUNC(ConnMgrBuildScanParams) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[0] = r[2];
    FEN_CALL(ConnMgrMergeOptions);
    FEN_CYCLES(6);
    r[4] = Record(r);
    r[7] = r[4] + kCmScanParams;
    fen::St32(r, r[7] + kSpBuffer, r[4] + kCmScanBuffer);
    fen::St16(r, r[7] + kSpSize, kScanResultBytes);
    r[0] = 0;
    FEN_CALL(ConnMgrNextChannel);
    FEN_CYCLES(4);
    fen::St16(r, r[7] + kSpChannelBit, fen::Lsr(fen::Lsl(1, r[0]), 1));
    r[0] = fen::Ld16(r, r[4] + kCmScanValueOverride);
    if (r[0] == 0) FEN_CALL(DrvScanTimeFromMac);
    FEN_CYCLES(8);
    fen::St16(r, r[7] + kSpValue, r[0]);
    const u32 modePair = 3u << kCoScanModeShift;
    fen::St16(r, r[7] + kSpMode, (fen::Ld32(r, r[4] + kCmOptionFlags) & modePair) == modePair ? 0 : 1);
    r[0] = r[5] != 0 ? r[5] : fen::Ld32(r, kDefaultBssidPool);
    r[1] = r[7] + kSpBssid;
    r[2] = kBssidBytes;
    FEN_CALL_NTH(SysByteCopy, 1);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kDefaultSsidPool);
    r[1] = r[7] + kSpSsid;
    r[2] = kSsidBytes;
    if (r[6] != 0 && r[6] != r[0]) {
        r[0] = r[6];
        FEN_CALL_NTH(SysByteCopy, 2);
        FEN_CYCLES(4);
        r[0] = 0;
        while (r[0] < kSsidBytes && fen::Ld8(r, r[6] + r[0]) != 0) {
            FEN_CYCLES(4);
            r[0]++;
        }
    } else {
        FEN_CALL_NTH(SysByteCopy, 3);
        r[0] = 0;
    }
    FEN_CYCLES(3);
    fen::St16(r, r[7] + kSpSsidLength, r[0]);
    fen::St32(r, r[4] + kCmScanCount, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The first allowed channel after `ch`, wrapping from 13 to 1.
FEN_FUNC(ConnMgrNextChannel) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, Record(r) + kCmOptionFlags);
    for (r[6] = 0; r[6] < kChannels; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[4] + r[6];
        r[1] = kChannels;
        FEN_CALL_NTH(HookDivS32, 1);
        r[0] = r[1] + 1;
        if (fen::Lsr(r[5], r[0]) & 1) {
            r[0] &= 0xFFFF;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kChannels;
    FEN_CALL_NTH(HookDivS32, 2);
    r[0] = (r[1] + 1) & 0xFFFF;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Each given bit replaces its value bit (bit 15 the channel group); the old word is returned.
FEN_FUNC(ConnMgrMergeOptions) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    r[6] = r[0];
    r[5] = Record(r);
    r[4] = 0;
    if (r[5] != 0) {
        FEN_CYCLES(12);
        r[4] = fen::Ld32(r, r[5] + kCmOptionFlags);
        r[1] = 0;
        if (r[7] & kOptionChannelsGiven) {
            r[1] = kOptionChannels;
            if ((r[7] & fen::Ld32(r, kChannelMaskPool)) == 0) r[7] |= kOptionDefaultChannels;
        }
        for (u32 shift = kCoCmd12FourthShift; shift <= kCoSweepNoticeShift; shift += 2)
            if (fen::Lsr(r[7], shift + 1) & 1) r[1] |= fen::Lsl(1, shift);
        fen::St32(r, r[5] + kCmOptionFlags, r[7] | (r[4] & ~r[1]));
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (description, security block or 0, options): the connect chain's first command.
FEN_FUNC(ConnMgrApConfigure) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    if (r[5] == 0) return Leave(f, r, 1);
    switch (fen::Ld32(r, r[5] + kCmState)) {
    case kCmsConnecting: r[4] = kCmrBusy; return Leave(f, r, 2);
    case kCmsConnected: r[4] = kCmrDone; return Leave(f, r, 3);
    case kCmsIdle: break;
    default: return Leave(f, r, 4);
    }
    FEN_CYCLES(4);
    if (r[7] == 0 || fen::Ld16(r, r[7] + kCdMustBeZero) != 0) return Leave(f, r, 5);
    if (r[8] != 0) {
        FEN_CYCLES(6);
        const u32 mode = fen::Ld8(r, r[8] + kSbMode), index = fen::Ld8(r, r[8] + kSbIndex);
        if (mode > 3 || index > 3) return Leave(f, r, 6);
        fen::St8(r, r[5] + kCmWepMode, mode);
        fen::St8(r, r[5] + kCmWepKeyIndex, index);
        if (mode != 0) {
            r[0] = r[8] + kSbKeys;
            r[1] = r[5] + kCmWepKeys;
            r[2] = kCmWepKeysBytes;
            FEN_CALL_NTH(SysByteCopy, 1);
        } else {
            r[0] = r[5] + kCmWepKeys;
            r[1] = 0;
            r[2] = kCmWepKeysBytes;
            FEN_CALL_NTH(SysByteFill, 1);
        }
    } else {
        // The keys, the mode and the index, which follow them.
        r[0] = r[5] + kCmWepKeys;
        r[1] = 0;
        r[2] = kCmWepKeysBytes + 2;
        FEN_CALL_NTH(SysByteFill, 2);
    }
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[5] + kCmApDesc;
    r[2] = kConnMgrCandidateDescBytes;
    FEN_CALL_NTH(SysByteCopy, 2);
    FEN_CYCLES(4);
    fen::St16(r, r[5] + kCmApDesc + kCdJoinFlags, fen::Ld16(r, r[5] + kCmApDesc + kCdCaps) | 3);
    r[0] = r[9];
    FEN_CALL(ConnMgrMergeOptions);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kConnectWordPool);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[1]);
    r[0] = fen::Ld32(r, kConnectCallbackPool);
    r[2] = kCmWepKeysBytes;
    r[3] = r[1];
    FEN_CALL(DrvCmdSend29);
    r[fen::SP] += 8;
    return Outcome(f, r, kCmsConnecting, kCmOpConnect, 7);
}

// The disconnect; after a reset the reset's reply ends it.
FEN_FUNC(ConnMgrSendCmd19) {
    FEN_DO(Enter(f, r));
    FEN_CYCLES(3);
    if (r[5] == 0) return Leave(f, r, 1);
    switch (fen::Ld32(r, r[5] + kCmState)) {
    case kCmsIdle: r[4] = kCmrDone; return Leave(f, r, 2);
    case kCmsDisconnecting: r[4] = kCmrBusy; return Leave(f, r, 3);
    case kCmsConnected: break;
    default: return Leave(f, r, 4);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kCmResetIssued) == 1) {
        r[0] = kDrvResultAccepted;
        return Outcome(f, r, kCmsDisconnecting, kCmOpDisconnect, 5);
    }
    r[0] = fen::Ld32(r, kDisconnectCallbackPool);
    FEN_CALL(DrvCmdSend19);
    return Outcome(f, r, kCmsDisconnecting, kCmOpDisconnect, 6);
}

FEN_FUNC(ConnMgrBitCount) {
    FEN_CYCLES(3);
    r[1] = 0;
    while (r[0] != 0) {
        FEN_CYCLES(4);
        r[0] &= ~fen::Lsr(0x80000000u, fen::Clz(r[0]));
        r[1]++;
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

FEN_FUNC(ConnMgrLeadingZeros) {
    FEN_CYCLES(2);
    r[0] = fen::Clz(r[0]);
    FEN_RETURN_LR();
}
