// Layer 2's network bring-up on the new link: the socket layer's
// configuration from the chosen settings slot, the wait for an address, the
// service worker's connection test, the link record, and the socket layer's
// stop for the way back and for the stop sequence.
#include <cstdint>
#include <initializer_list>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"

using namespace ov00;

namespace {
constexpr u32 kAddressPeriod = 10, kWorkerPassed = 11;
constexpr u32 kSockNotRunning = static_cast<u32>(-39);

inline u32 Status(u32 work, u32 i) { return work + kCwCandStatus + fen::Lsl(i, 2); }
inline void MarkSelected(u32* r, u32 work, u32 outcome) {
    fen::St8(r, Status(work, fen::Ld8(r, work + kCwSelected)) + kCcsOutcome, outcome);
}

// The socket layer's final clean-up after every socket is closed; r0 = 1
// when the layer is down (0 or -39, not running), else 0.
fen::Flow SockDown(fen::Frame& f, u32* r) {
    FEN_CALL(SockShutdownAll);
    if (r[0] != 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    FEN_CALL(SockCleanupForward);
    r[0] = r[0] == 0 || r[0] == kSockNotRunning ? 1 : 0;
    return fen::Flow::Next;
}

// The address word at `at` of slot r5 into configuration word `word` of r6.
fen::Flow StoreAddress(fen::Frame& f, u32* r, u32 at, u32 word, u32 nth) {
    r[0] = r[5] + at;
    FEN_CALL_NTH(ConnMgrLoadAddress, nth);
    fen::St32(r, r[6] + word, r[0]);
    return fen::Flow::Next;
}
} // namespace

// Stages 10 to 15; a lost link sends the candidate back to the search.
FEN_FUNC(ConnMgrStepNetwork) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(ConnMgrStage);
    r[5] = r[0];
    r[0] = kCmAreaWork;
    FEN_CALL(ConnMgrArea);
    r[4] = r[0];
    FEN_CALL(ConnMgrIrqGuardedWord);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[0] = r[4];
    if (r[6] == kCmL1Connected) {
        switch (r[5]) {
        case 10: FEN_CALL(ConnMgrStepIpStart); break;
        case 11: FEN_CALL_NTH(ConnMgrStepIpStop, 1); break;
        case 12: FEN_CALL(ConnMgrStepIpAddress); break;
        case 13: FEN_CALL(ConnMgrStepTestStart); break;
        case 14: FEN_CALL(ConnMgrStepTestWait); break;
        case 15: FEN_CALL_NTH(ConnMgrStepLinkRecord, 1); break;
        default: r[0] = r[5]; break;
        }
    } else if (r[5] == 11) {
        FEN_CALL_NTH(ConnMgrStepIpStop, 2);
    } else if (r[5] == 15) {
        FEN_CALL_NTH(ConnMgrStepLinkRecord, 2);
    } else {
        if (r[5] == 14) {
            FEN_CALL(SvcqWorkerCancel);
            FEN_CALL(SvcqWorkerRelease);
        }
        MarkSelected(r, r[4], kCmOutcomeLinkLost);
        r[0] = 11;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stage 10: configures and starts the socket layer.
FEN_FUNC(ConnMgrStepIpStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = kCmAreaControl;
    FEN_CALL_NTH(ConnMgrArea, 1);
    r[5] = r[0];
    r[0] = kCmAreaSockConfig;
    FEN_CALL_NTH(ConnMgrArea, 2);
    r[2] = r[0];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(ConnMgrBuildIpConfig);
    fen::St32(r, fen::Ld32(r, kCmSockModeWordPool), 4);
    r[0] = kCmAreaSockConfig;
    FEN_CALL_NTH(ConnMgrArea, 3);
    FEN_CALL(SockStartup);
    if (r[0] == 0) {
        r[0] = 12;
    } else {
        r[0] = kCmResultSockStart;
        FEN_CALL(ConnMgrSetResult);
        r[0] = kCmStageStopping;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Stage 12: waits a limited time for the interface address.
FEN_FUNC(ConnMgrStepIpAddress) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SockGetHostId);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(ConnMgrApplyNameServers);
        r[0] = (fen::Lsr(fen::Ld8(r, r[4] + kCwSelector), 4) & 3) == 1 ? 15 : 13;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(SysTickGet);
    FEN_CYCLES(10);
    const std::uint64_t diff =
        ((std::uint64_t{r[1]} << 32 | r[0]) -
         (std::uint64_t{fen::Ld32(r, r[4] + kCwTick + 4)} << 32 | fen::Ld32(r, r[4] + kCwTick)))
        << 6;
    r[0] = static_cast<u32>(diff);
    r[1] = static_cast<u32>(diff >> 32);
    r[2] = fen::Ld32(r, kCmAddressDivisorPool);
    r[3] = 0;
    FEN_CALL(HookDivU64);
    if (r[1] == 0 && r[0] < kAddressPeriod) {
        r[0] = 12;
    } else {
        MarkSelected(r, r[4], kCmOutcomeNoNetwork);
        r[0] = 11;
    }
    FEN_POP_RETURN(kR4);
}

// Stage 13: starts the service worker as the connection test.
FEN_FUNC(ConnMgrStepTestStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = kCmAreaHooks;
    FEN_CALL(ConnMgrArea);
    FEN_CALL(SvcqWorkerStart);
    if (r[0] == 0) {
        r[0] = 14;
    } else {
        r[0] = kCmResultWorkerStart;
        FEN_CALL(ConnMgrSetResult);
        r[0] = kCmStageStopping;
    }
    FEN_POP_RETURN(kR3);
}

// Stage 14: the test's verdict; its detail is kept for the slot the error
// code will name.
FEN_FUNC(ConnMgrStepTestWait) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SvcqWorkerState);
    r[5] = r[0];
    if (r[5] == 0) {
        r[0] = 14;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = kCmAreaControl;
    FEN_CALL(ConnMgrArea);
    r[6] = r[0];
    r[0] = fen::Ld8(r, r[4] + kCwKind);
    FEN_CALL(ConnMgrSlotNumber);
    if (fen::Ld8(r, r[6] + kCcPeakSlot) == r[0]) {
        FEN_CALL(SvcqWorkerDetail);
        fen::St32(r, r[6] + kCcResultDetail, r[0]);
    }
    FEN_CALL(SvcqWorkerRelease);
    if (r[5] == kWorkerPassed) {
        r[0] = 15;
    } else {
        MarkSelected(r, r[4], kCmOutcomeNoNetwork);
        r[0] = 11;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stage 15: records the link's kind and identifier; connected.
FEN_FUNC(ConnMgrStepLinkRecord) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld8(r, r[0] + kCwKind);
    FEN_CALL(ConnMgrNoteLinkKind);
    r[0] = kCmStageConnected;
    FEN_POP_RETURN(kR3);
}

// Stage 11: stops the socket layer before the search resumes.
FEN_FUNC(ConnMgrStepIpStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_DO(SockDown(f, r));
    r[0] = r[0] == 1 ? kCmStageRefused : 11;
    FEN_POP_RETURN(kR3);
}

// The socket configuration: the defaults with the client's callbacks and,
// for a stored slot, its DHCP choice or its static addresses.
FEN_FUNC(ConnMgrBuildIpConfig) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, kCmSockDefaultsPool);
    r[1] = r[6];
    r[2] = kCmSockConfigBytes;
    FEN_CALL(SysByteCopy);
    fen::St32(r, r[6] + kCscAlloc, fen::Ld32(r, r[4] + kCcAlloc));
    fen::St32(r, r[6] + kCscRelease, fen::Ld32(r, r[4] + kCcRelease));
    r[0] = fen::Ld8(r, r[5] + kCwKind);
    if (r[0] >= 6) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(ConnMgrSlotNumber);
    r[5] += fen::Lsl(r[0], 8);
    FEN_CYCLES(6);
    if (fen::Ld8(r, r[5] + kCssAddress) != 0) {
        fen::St32(r, r[6] + kCscDhcp, 0);
        FEN_DO(StoreAddress(f, r, kCssAddress, kCscAddress, 1));
        r[0] = fen::Ld8(r, r[5] + kCssPrefix);
        FEN_CALL(ConnMgrPrefixMask);
        fen::St32(r, r[6] + kCscNetmask, r[0]);
        FEN_DO(StoreAddress(f, r, kCssGateway, kCscGateway, 2));
        FEN_DO(StoreAddress(f, r, kCssDns1, kCscDns1, 3));
        FEN_DO(StoreAddress(f, r, kCssDns2, kCscDns2, 4));
    } else {
        fen::St32(r, r[6] + kCscDhcp, 1);
        for (u32 word : {kCscAddress, kCscNetmask, kCscGateway, kCscDns1, kCscDns2}) fen::St32(r, r[6] + word, 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// With DHCP, a slot's own name servers replace the ones DHCP gives.
FEN_FUNC(ConnMgrApplyNameServers) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = fen::Ld8(r, r[4] + kCwKind);
    if (r[0] < 6) {
        FEN_CALL(ConnMgrSlotNumber);
        r[5] = r[4] + fen::Lsl(r[0], 8);
        r[1] = fen::Ld8(r, r[5] + kCssDns1) + fen::Ld8(r, r[5] + kCssDns1 + 1) + fen::Ld8(r, r[5] + kCssDns1 + 2) +
               fen::Ld8(r, r[5] + kCssDns1 + 3);
        if (fen::Ld8(r, r[5] + kCssAddress) == 0 && r[1] != 0) {
            r[0] = r[5] + kCssDns1;
            FEN_CALL_NTH(ConnMgrLoadAddress, 1);
            fen::St32(r, r[fen::SP], r[0]);
            r[0] = r[5] + kCssDns2;
            FEN_CALL_NTH(ConnMgrLoadAddress, 2);
            fen::St32(r, r[fen::SP] + 4, r[0]);
            r[0] = r[fen::SP];
            r[1] = r[fen::SP] + 4;
            FEN_CALL(SockSetStaticAddress);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Four bytes at any alignment as the word they make in memory order.
FEN_FUNC(ConnMgrLoadAddress) {
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, r[0]) | fen::Ld8(r, r[0] + 1) << 8 | fen::Ld8(r, r[0] + 2) << 16 | fen::Ld8(r, r[0] + 3) << 24;
    FEN_RETURN_LR();
}

// The netmask of a prefix length, stored most significant byte first.
FEN_FUNC(ConnMgrPrefixMask) {
    FEN_CYCLES(6);
    r[1] = 0xFFFFFFFF;
    if (static_cast<s32>(r[0]) < 32) {
        // Shifting one bit at a time: a count of 32 or more leaves nothing.
        const std::int64_t count = 32 - std::int64_t{static_cast<s32>(r[0])};
        FEN_CYCLES(count < 32 ? static_cast<u32>(count) * 3 : 96);
        r[1] = count < 32 ? r[1] << count : 0;
    }
    r[0] = r[1] >> 24 | (r[1] >> 8 & 0xFF00) | (r[1] << 8 & 0xFF0000) | r[1] << 24;
    FEN_RETURN_LR();
}

// One attempt to stop the socket layer; 1 once it is down or never ran.
FEN_FUNC(ConnMgrIpShutdown) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld32(r, fen::Ld32(r, kCmSockRunningWordPool)) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_DO(SockDown(f, r));
    FEN_POP_RETURN(kR3);
}

// Stage 17: the stop sequence on the stage the failure was recorded in.
FEN_FUNC(ConnMgrStepStopping) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = kCmAreaControl;
    FEN_CALL(ConnMgrArea);
    r[0] += kCcResultStage;
    FEN_CALL(ConnMgrStopStep);
    r[0] = r[0] == 1 ? kCmStageFailed : kCmStageStopping;
    FEN_POP_RETURN(kR3);
}
