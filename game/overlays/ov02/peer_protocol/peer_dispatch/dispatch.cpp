// The peer library's dispatcher: one request from the scan for exactly one
// peer, the join and the socket on the first network, through the numbered
// datagram exchange with its moves to the second network, to the composed
// result. Every local stays in its guest frame slot: the case code that ends
// a failed exchange runs in this frame.
#include "game/declarations/hooks.h"
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The frame below the six saved registers.
constexpr u32 kDispatchFrameBytes = 200;
constexpr u32 kRequestSlot = 0x08, kTimeoutSlot = 0x0C, kMicroSlot = 0x10, kSecondsSlot = 0x14, kBufferSlot = 0x18,
              kSecondAddressSlot = 0x1C, kNextStateSlot = 0x20, kStateSlot = 0x24, kScanResultSlot = 0x28,
              kSockAddrSlot = 0x2C, kTimeSlot = 0x34, kPollSlot = 0x3C, kFromLengthSlot = 0x44, kFromSlot = 0x48,
              kTimeoutsSlot = 0x50, kOneSlot = 0x54, kTriesBSlot = 0x58, kIntervalBSlot = 0x5A, kTriesASlot = 0x5C,
              kIntervalASlot = 0x5E, kDestinationSlot = 0x60, kJoinParamsSlot = 0x74, kNoncesSlot = 0xB0;
constexpr u32 kDestinationBytes = 20, kDestinationBase = 0x10, kNoncesBytes = 24, kJoinBufferBytes = 88;
constexpr u32 kDefaultTries = 10, kDefaultInterval = 100, kDefaultTimeout = 2000;
constexpr u32 kFirstNetmask = 0xFFFFFF00, kDestinationBelowBase = 100;
constexpr u32 kStageScan = 0, kStageJoin = 1, kStageSecondSwitch = 4;
constexpr u32 kStateSuccess = 100, kStateFailure = ~0u;
constexpr u32 kErrorNoKind = 19, kErrorSocketStart = 12, kErrorSendBase = 0x1000;
constexpr u32 kErrorTimeoutState0 = 15, kErrorTimeoutState1 = 16, kErrorTimeoutOther = 17;
constexpr u32 kErrorTableFirst = 15, kErrorTableLast = 21;
constexpr u32 kErrorTable = 0x0232E820, kErrorTableBase = 0x0232E822;

// The literal words of one stretch of the dispatcher: each network it binds
// on has its own scan argument, local port and option word.
struct Network {
    u32 scanArgPool, portPool, optionPool;
};
constexpr Network kFirst{0x0232E1E8, 0x0232E1F8, 0x0232E1F4};
constexpr Network kSwitch1{0x0232E548, 0x0232E554, 0x0232E550};
constexpr Network kSwitch2{0x0232E888, 0x0232E890, 0x0232E88C};
constexpr u32 kSettingsScanTriesPool = 0x0232E1D4, kSettingsExchangeTriesPool = 0x0232E1D8,
              kSettingsTimeoutPool = 0x0232E1DC, kCorePool = 0x0232E1E0, kStatusPool = 0x0232E1E4,
              kBasePool = 0x0232E1EC, kSocketPool = 0x0232E1F0, kLinkFlagsPool = 0x0232E1FC,
              kStatusPoolB = 0x0232E544, kSocketPoolB = 0x0232E540, kLinkFlagsPoolB = 0x0232E54C,
              kReceiveClearPool = 0x0232E558, kReceiveMaxPool = 0x0232E55C, kSocketPoolC = 0x0232E87C,
              kStatusPoolC = 0x0232E880, kCorePoolC = 0x0232E884;

u32 Slot(u32* r, u32 offset) { return r[fen::SP] + offset; }
u32 Local(u32* r, u32 offset) { return fen::Ld32(r, Slot(r, offset)); }
void SetLocal(u32* r, u32 offset, u32 v) { fen::St32(r, Slot(r, offset), v); }
u32 TriesA(u32* r) { return fen::LdS16(r, Slot(r, kTriesASlot)); }
u32 TriesB(u32* r) { return fen::LdS16(r, Slot(r, kTriesBSlot)); }
bool SignedGreater(u32 a, u32 b) { return static_cast<s32>(a) > static_cast<s32>(b); }

// A setting of the request, -1 replaced by its default.
u32 Setting(u32* r, u32 at, u32 fallback) {
    const u32 v = fen::LdS16(r, at);
    return v == ~0u ? fallback : v;
}

fen::Flow Fill(fen::Frame& f, u32* r, u32 at, u32 count, u32 nth) {
    r[0] = at;
    r[1] = 0;
    r[2] = count;
    FEN_CALL_NTH(TlibMemFill, nth);
    return fen::Flow::Next;
}

fen::Flow Wait(fen::Frame& f, u32* r, u32 intervalSlot, u32 nth) {
    r[0] = fen::LdS16(r, Slot(r, intervalSlot));
    FEN_CALL_NTH(TlibRoutineVeneer, nth);
    return fen::Flow::Next;
}

// The scan loop: until exactly one peer is listed (status 0), or the scan
// fails (15), several peers answer (2) or the attempts are used up (1).
// r6 is the attempt counter, which the caller sets or keeps.
fen::Flow ScanLoop(fen::Frame& f, u32* r, u32 scanArgPool, bool keepResult, u32& status, u32 nthTlibCallFree,
                   u32 nthTlibScanRequest, u32 nthTlibPeerCount, u32 nthTlibRoutineVeneer) {
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[5] + kCoreScanList);
        if (r[0] != 0) {
            FEN_CALL_NTH(TlibCallFree, nthTlibCallFree);
            FEN_CYCLES(2);
            fen::St32(r, r[5] + kCoreScanList, 0);
        }
        r[0] = fen::Ld32(r, scanArgPool);
        FEN_CALL_NTH(TlibScanRequest, nthTlibScanRequest);
        FEN_CYCLES(4);
        if (keepResult) SetLocal(r, kScanResultSlot, r[0]);
        if (r[0] == ~0u) {
            status = kTlibStatusFailed;
            return fen::Flow::Next;
        }
        r[0] = fen::Ld32(r, r[5] + kCoreScanList);
        FEN_CALL_NTH(TlibPeerCount, nthTlibPeerCount);
        FEN_CYCLES(4);
        if (r[0] == 4) {
            status = kTlibStatusPeers;
            return fen::Flow::Next;
        }
        if (r[0] == 0) {
            status = 0;
            return fen::Flow::Next;
        }
        if (static_cast<s32>(r[6]) >= static_cast<s32>(TriesA(r))) {
            status = kTlibStatusNoPeer;
            return fen::Flow::Next;
        }
        FEN_DO(Wait(f, r, kIntervalASlot, nthTlibRoutineVeneer));
        r[6] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[6] + 1)));
    }
}

// The join loop: a join buffer, then joins until the counted result says
// joined; 15 when the buffer cannot be had, a join fails or the attempts run out.
fen::Flow JoinLoop(fen::Frame& f, u32* r, u32& status, u32 nthTlibCallAlloc, u32 nthTlibMemFill,
                   u32 nthTlibJoinRequest, u32 nthTlibRoutineVeneer) {
    FEN_CYCLES(4);
    status = kTlibStatusFailed;
    r[0] = kJoinBufferBytes;
    FEN_CALL_NTH(TlibCallAlloc, nthTlibCallAlloc);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kCoreJoinBuffer, r[0]);
    if (r[0] == 0) return fen::Flow::Next;
    FEN_DO(Fill(f, r, r[0], kJoinBufferBytes, nthTlibMemFill));
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(TriesA(r));) {
        FEN_CYCLES(6);
        r[0] = Slot(r, kJoinParamsSlot);
        r[1] = fen::Ld32(r, r[5] + kCoreJoinBuffer);
        FEN_CALL_NTH(TlibJoinRequest, nthTlibJoinRequest);
        FEN_CYCLES(4);
        if (r[0] == ~0u) return fen::Flow::Next;
        if (r[0] == 0 && fen::Ld32(r, fen::Ld32(r, r[5] + kCoreJoinBuffer)) == 1) break;
        FEN_DO(Wait(f, r, kIntervalASlot, nthTlibRoutineVeneer));
        r[6] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[6] + 1)));
    }
    FEN_CYCLES(3);
    if (r[6] != TriesA(r)) status = 0;
    return fen::Flow::Next;
}

// Starts the socket layer on an address, its netmask and itself as gateway;
// false (last error 12) when it fails.
fen::Flow StartSockets(fen::Frame& f, u32* r, u32 address, u32 netmask, bool& started, u32 nthTlibSocketStart,
                       u32 nthTlibLastErrorSet) {
    r[0] = address;
    r[1] = netmask;
    r[2] = address;
    FEN_CALL_NTH(TlibSocketStart, nthTlibSocketStart);
    FEN_CYCLES(3);
    started = r[0] == 0;
    if (!started) {
        r[0] = kErrorSocketStart;
        FEN_CALL_NTH(TlibLastErrorSet, nthTlibLastErrorSet);
    }
    return fen::Flow::Next;
}

// Opens the datagram socket (into the socket word and r7) and binds it to
// the address and the network's port; false when either fails.
fen::Flow OpenAndBind(fen::Frame& f, u32* r, u32 socketPool, const Network& net, u32 address, bool& bound,
                      u32 nthTlibSocketOpen, u32 nthTlibSocketOptionSet, u32 nthTlibMemFill, u32 nthTlibSwap32,
                      u32 nthTlibSwap16, u32 nthTlibSocketBind) {
    FEN_CYCLES(6);
    bound = false;
    r[0] = 2;
    r[1] = 2;
    r[2] = 0;
    FEN_CALL_NTH(TlibSocketOpen, nthTlibSocketOpen);
    FEN_CYCLES(4);
    r[7] = r[0];
    fen::St32(r, fen::Ld32(r, socketPool), r[7]);
    if (static_cast<s32>(r[7]) < 0) return fen::Flow::Next;
    fen::OutArg(r, 0, 4);
    r[0] = r[7];
    r[1] = fen::Ld32(r, net.optionPool);
    r[2] = 1;
    r[3] = Slot(r, kOneSlot);
    FEN_CALL_NTH(TlibSocketOptionSet, nthTlibSocketOptionSet);
    FEN_DO(Fill(f, r, Slot(r, kSockAddrSlot), kSockAddrBytes, nthTlibMemFill));
    FEN_CYCLES(4);
    fen::St8(r, Slot(r, kSockAddrSlot + kSaFamily), 2);
    r[0] = address;
    FEN_CALL_NTH(TlibSwap32, nthTlibSwap32);
    FEN_CYCLES(3);
    fen::St32(r, Slot(r, kSockAddrSlot + kSaAddress), r[0]);
    r[0] = fen::Ld32(r, net.portPool);
    FEN_CALL_NTH(TlibSwap16, nthTlibSwap16);
    FEN_CYCLES(5);
    fen::St16(r, Slot(r, kSockAddrSlot + kSaPort), r[0]);
    r[0] = r[7];
    r[1] = Slot(r, kSockAddrSlot);
    r[2] = kSockAddrBytes;
    FEN_CALL_NTH(TlibSocketBind, nthTlibSocketBind);
    FEN_CYCLES(2);
    bound = static_cast<s32>(r[0]) >= 0;
    return fen::Flow::Next;
}

// Closes the socket (socket word -1) and stops the socket layer; false when the stop fails.
fen::Flow CloseAndStop(fen::Frame& f, u32* r, u32 socketPool, bool& stopped, u32 nthTlibSocketClose,
                       u32 nthTlibSocketStop) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, socketPool);
    r[0] = fen::Ld32(r, r[1]);
    if (r[0] != ~0u) FEN_CALL_NTH(TlibSocketClose, nthTlibSocketClose);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, socketPool), ~0u);
    FEN_CALL_NTH(TlibSocketStop, nthTlibSocketStop);
    FEN_CYCLES(2);
    stopped = r[0] == 0;
    return fen::Flow::Next;
}

// The move to the second network before the first state-1 send.
fen::Flow SwitchForState1(fen::Frame& f, u32* r, u32& status, u32 nthTlibSocketClose, u32 nthTlibSocketStop,
                          u32 nthTlibCallAlloc, u32 nthTlibCallFree, u32 nthTlibScanRequest, u32 nthTlibPeerCount,
                          u32 nthTlibRoutineVeneer, u32 nthTlibMemFill, u32 nthTlibJoinRequest,
                          u32 nthTlibSocketStart, u32 nthTlibLastErrorSet, u32 nthTlibSocketOpen,
                          u32 nthTlibSocketOptionSet, u32 nthTlibSwap32, u32 nthTlibSwap16, u32 nthTlibSocketBind) {
    status = kTlibStatusFailed;
    bool ok = false;
    FEN_DO(CloseAndStop(f, r, kSocketPoolB, ok, nthTlibSocketClose, nthTlibSocketStop));
    if (!ok) return fen::Flow::Next;
    r[0] = kJoinBufferBytes;
    FEN_CALL_NTH(TlibCallAlloc, nthTlibCallAlloc);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kCoreScanList, r[0]);
    if (r[0] == 0) return fen::Flow::Next;
    FEN_DO(ScanLoop(f, r, kSwitch1.scanArgPool, true, status, nthTlibCallFree, nthTlibScanRequest, nthTlibPeerCount,
                    nthTlibRoutineVeneer));
    if (status != 0) return fen::Flow::Next;
    FEN_DO(
        JoinLoop(f, r, status, nthTlibCallAlloc + 1, nthTlibMemFill, nthTlibJoinRequest, nthTlibRoutineVeneer + 1));
    if (status != 0) return fen::Flow::Next;
    status = kTlibStatusFailed;
    r[0] = fen::Ld32(r, r[5] + kCorePeerAddress);
    r[1] = fen::Ld32(r, r[5] + kCoreNetmask);
    FEN_CALL(TlibNextHostAddress);
    FEN_CYCLES(3);
    SetLocal(r, kSecondAddressSlot, r[0]);
    FEN_DO(StartSockets(f, r, r[0], fen::Ld32(r, r[5] + kCoreNetmask), ok, nthTlibSocketStart, nthTlibLastErrorSet));
    if (!ok) return fen::Flow::Next;
    fen::St8(r, fen::Ld32(r, kLinkFlagsPoolB) + kLinkSecondNetwork, 1);
    FEN_CALL(TlibBuffersRelease);
    FEN_DO(OpenAndBind(f, r, kSocketPoolB, kSwitch1, Local(r, kSecondAddressSlot), ok, nthTlibSocketOpen,
                       nthTlibSocketOptionSet, nthTlibMemFill + 1, nthTlibSwap32, nthTlibSwap16, nthTlibSocketBind));
    if (ok) status = 0;
    return fen::Flow::Next;
}

// The move on entering state 2: rescan, rejoin and rebind on the second address.
fen::Flow SwitchForState2(fen::Frame& f, u32* r, u32& status, u32 nthTlibSocketClose, u32 nthTlibSocketStop,
                          u32 nthTlibCallFree, u32 nthTlibScanRequest, u32 nthTlibPeerCount, u32 nthTlibRoutineVeneer,
                          u32 nthTlibCallAlloc, u32 nthTlibMemFill, u32 nthTlibJoinRequest, u32 nthTlibSocketStart,
                          u32 nthTlibLastErrorSet, u32 nthTlibSocketOpen, u32 nthTlibSocketOptionSet,
                          u32 nthTlibSwap32, u32 nthTlibSwap16, u32 nthTlibSocketBind) {
    status = kTlibStatusFailed;
    bool ok = false;
    FEN_DO(CloseAndStop(f, r, kSocketPoolC, ok, nthTlibSocketClose, nthTlibSocketStop));
    if (!ok) return fen::Flow::Next;
    r[6] = 0;
    r[0] = kStageSecondSwitch;
    FEN_CALL(TlibStageSet);
    FEN_DO(ScanLoop(f, r, kSwitch2.scanArgPool, false, status, nthTlibCallFree, nthTlibScanRequest, nthTlibPeerCount,
                    nthTlibRoutineVeneer));
    if (status != 0) return fen::Flow::Next;
    FEN_DO(JoinLoop(f, r, status, nthTlibCallAlloc, nthTlibMemFill, nthTlibJoinRequest, nthTlibRoutineVeneer + 1));
    if (status != 0) return fen::Flow::Next;
    status = kTlibStatusFailed;
    FEN_DO(StartSockets(f, r, Local(r, kSecondAddressSlot), fen::Ld32(r, r[5] + kCoreNetmask), ok, nthTlibSocketStart,
                        nthTlibLastErrorSet));
    if (!ok) return fen::Flow::Next;
    FEN_CALL(TlibBuffersRelease);
    FEN_DO(OpenAndBind(f, r, kSocketPoolC, kSwitch2, Local(r, kSecondAddressSlot), ok, nthTlibSocketOpen,
                       nthTlibSocketOptionSet, nthTlibMemFill + 1, nthTlibSwap32, nthTlibSwap16, nthTlibSocketBind));
    if (ok) status = 0;
    return fen::Flow::Next;
}

// The last error of an exchange whose time-outs are used up, by state.
u32 TimeoutError(u32 state) {
    return state == 0 ? kErrorTimeoutState0 : state == 1 ? kErrorTimeoutState1 : kErrorTimeoutOther;
}
} // namespace

// Runs one request: scan, join, sockets, the datagram exchange and the result.
FEN_FUNC(TlibDispatch) {
    FEN_CYCLES(20);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kDispatchFrameBytes;
    r[4] = r[0];
    SetLocal(r, kRequestSlot, r[4]);
    SetLocal(r, kStateSlot, 0);
    SetLocal(r, kTimeoutsSlot, 0);
    SetLocal(r, kSecondAddressSlot, 0);
    SetLocal(r, kOneSlot, 1);
    u32 status = 0;
    bool ok = false;
    FEN_DO(Fill(f, r, Slot(r, kNoncesSlot), kNoncesBytes, 1));
    FEN_CYCLES(24);
    fen::St16(r, Slot(r, kTriesASlot), Setting(r, r[4] + fen::Ld32(r, kSettingsScanTriesPool), kDefaultTries));
    fen::St16(r, Slot(r, kTriesBSlot), Setting(r, r[4] + fen::Ld32(r, kSettingsExchangeTriesPool), kDefaultTries));
    fen::St16(r, Slot(r, kIntervalASlot), Setting(r, r[4] + kTlibReqScanInterval, kDefaultInterval));
    fen::St16(r, Slot(r, kIntervalBSlot), Setting(r, r[4] + kTlibReqExchangeInterval, kDefaultInterval));
    SetLocal(r, kTimeoutSlot, Setting(r, r[4] + fen::Ld32(r, kSettingsTimeoutPool), kDefaultTimeout));
    r[0] = r[4];
    FEN_CALL(TlibCoreInit);
    FEN_CYCLES(5);
    r[5] = fen::Ld32(r, kCorePool);
    SetLocal(r, kBufferSlot, fen::Ld32(r, r[5] + kCoreBuffer));
    u32 statusPool = kStatusPool;
    if ((fen::Ld32(r, r[5] + kCoreRequested) & 1) == 0) {
        r[0] = kErrorNoKind;
        FEN_CALL(TlibLastErrorSet);
        status = kTlibStatusFailed;
        goto refuse;
    }

    // The first network: exactly one peer, joined, sockets on the base address.
    r[6] = 0;
    r[0] = kStageScan;
    FEN_CALL_NTH(TlibStageSet, 1);
    FEN_DO(ScanLoop(f, r, kFirst.scanArgPool, false, status, 1, 1, 1, 1));
    if (status != 0) goto refuse;
    r[0] = kStageJoin;
    FEN_CALL_NTH(TlibStageSet, 2);
    FEN_DO(Fill(f, r, Slot(r, kJoinParamsSlot), kJoinParamsBytes, 2));
    r[0] = Slot(r, kJoinParamsSlot);
    FEN_CALL(TlibJoinParamsFill);
    FEN_CYCLES(2);
    status = kTlibStatusFailed;
    if (r[0] != 0) goto refuse;
    FEN_DO(JoinLoop(f, r, status, 1, 3, 1, 2));
    if (status != 0) goto refuse;
    status = kTlibStatusFailed;
    FEN_DO(StartSockets(f, r, fen::Ld32(r, kBasePool), kFirstNetmask, ok, 1, 2));
    if (!ok) goto refuse;
    FEN_CALL(TlibBuffersRelease);
    FEN_CYCLES(4);
    r[0] = 3;
    r[1] = Slot(r, kNoncesSlot);
    r[2] = r[4] + kTlibReqOwnAddress;
    FEN_CALL(TlibNonceRecordsFill);
    FEN_DO(OpenAndBind(f, r, kSocketPool, kFirst, fen::Ld32(r, kBasePool), ok, 1, 1, 4, 1, 1, 1));
    if (!ok) goto refuse;
    statusPool = kStatusPoolB;

    for (;;) {
        // A new cycle: the destination and the reply time-out.
        FEN_CYCLES(20);
        FEN_DO(Fill(f, r, Slot(r, kDestinationSlot), kDestinationBytes, 5));
        r[1] = fen::Ld32(r, kBasePool);
        SetLocal(r, kDestinationSlot + kDestinationBase, r[1]);
        SetLocal(r, kDestinationSlot, r[1] - kDestinationBelowBase);
        r[0] = Local(r, kTimeoutSlot);
        r[1] = 1000;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(4);
        SetLocal(r, kSecondsSlot, r[0]);
        SetLocal(r, kMicroSlot, r[1] * 1000);
        bool newCycle = false;
        while (!newCycle) {
            // The send step, after the move to the second network on the first state-1 send.
            FEN_CYCLES(6);
            if (Local(r, kStateSlot) == 1 && fen::Ld8(r, fen::Ld32(r, kLinkFlagsPool) + kLinkSecondNetwork) != 1) {
                FEN_DO(SwitchForState1(f, r, status, 1, 1, 2, 2, 2, 2, 3, 6, 2, 2, 3, 2, 2, 2, 2, 2));
                if (status != 0) goto refuse;
            }
            FEN_CYCLES(6);
            r[0] = Local(r, kStateSlot);
            r[1] = Slot(r, kDestinationSlot);
            r[2] = Slot(r, kNoncesSlot);
            r[3] = r[7];
            FEN_CALL(TlibStateMessageSend);
            FEN_CYCLES(3);
            if (r[0] == ~0u) {
                r[0] = kErrorSendBase + Local(r, kStateSlot);
                FEN_CALL_NTH(TlibLastErrorSet, 4);
                status = kTlibStatusFailed;
                goto refuse;
            }
            // Wait for one datagram.
            FEN_DO(Fill(f, r, Local(r, kBufferSlot), fen::Ld32(r, kReceiveClearPool), 8));
            r[0] = Slot(r, kPollSlot);
            FEN_CALL(TlibPollRecordClear);
            r[0] = r[7];
            r[1] = Slot(r, kPollSlot);
            FEN_CALL(TlibPollRecordSet);
            FEN_CYCLES(8);
            SetLocal(r, kTimeSlot, Local(r, kSecondsSlot));
            SetLocal(r, kTimeSlot + 4, Local(r, kMicroSlot));
            fen::OutArg(r, 0, Slot(r, kTimeSlot));
            r[0] = r[7] + 1;
            r[1] = Slot(r, kPollSlot);
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(TlibDatagramPoll);
            FEN_CYCLES(4);
            if (static_cast<s32>(r[0]) <= 0) {
                SetLocal(r, kTimeoutsSlot, Local(r, kTimeoutsSlot) + 1);
                if (SignedGreater(Local(r, kTimeoutsSlot), TriesB(r))) {
                    r[0] = TimeoutError(Local(r, kStateSlot));
                    FEN_CALL_NTH(TlibLastErrorSet, 5);
                    goto failure;
                }
                FEN_DO(Wait(f, r, kIntervalBSlot, 5));
                continue; // the same message again
            }
            // Receive it and let the message layer judge it.
            FEN_CYCLES(10);
            SetLocal(r, kFromLengthSlot, kSockAddrBytes);
            fen::OutArg(r, 0, Slot(r, kFromSlot));
            fen::OutArg(r, 1, Slot(r, kFromLengthSlot));
            r[0] = r[7];
            r[1] = Local(r, kBufferSlot) + kRecvDatagram;
            r[2] = fen::Ld32(r, kReceiveMaxPool);
            r[3] = 0;
            FEN_CALL(TlibSockRecvFrom);
            FEN_CYCLES(6);
            r[2] = r[0];
            fen::St32(r, Local(r, kBufferSlot) + kRecvSocket, fen::Ld32(r, fen::Ld32(r, kSocketPoolB)));
            r[0] = r[2] & 0xFFFF;
            FEN_CALL(TlibSwap16_at_0232FF08);
            FEN_CYCLES(8);
            fen::St32(r, Local(r, kBufferSlot) + kRecvLength, r[0]);
            fen::OutArg(r, 0, r[7]);
            r[0] = Local(r, kStateSlot);
            r[1] = Local(r, kBufferSlot);
            r[2] = Slot(r, kTimeoutsSlot);
            r[3] = Slot(r, kNoncesSlot);
            FEN_CALL(TlibPacketAccept);
            FEN_CYCLES(6);
            SetLocal(r, kNextStateSlot, r[0]);
            if (r[0] == kStateSuccess) goto success;
            if (r[0] == kStateFailure) goto failure;
            if (r[0] == Local(r, kStateSlot)) {
                if (SignedGreater(Local(r, kTimeoutsSlot), TriesB(r))) {
                    r[0] = TimeoutError(Local(r, kNextStateSlot));
                    FEN_CALL_NTH(TlibLastErrorSet, 6);
                    goto failure;
                }
                FEN_DO(Wait(f, r, kIntervalBSlot, 6));
                newCycle = true;
                continue;
            }
            if (r[0] == 2) {
                statusPool = kStatusPoolC;
                FEN_DO(SwitchForState2(f, r, status, 2, 2, 3, 3, 3, 7, 4, 9, 3, 3, 7, 3, 3, 3, 3, 3));
                if (status != 0) goto refuse;
            }
            SetLocal(r, kStateSlot, Local(r, kNextStateSlot));
            newCycle = true;
        }
    }

success:
    statusPool = kStatusPoolC;
    FEN_DO(CloseAndStop(f, r, kSocketPoolC, ok, 3, 3));
    status = kTlibStatusFailed;
    if (!ok) goto refuse;
    r[0] = Local(r, kRequestSlot);
    FEN_CALL(TlibResultCompose);
    FEN_CYCLES(3);
    status = kTlibStatusResult;
    if (r[0] != 0) goto refuse;
    r[fen::SP] += kDispatchFrameBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);

failure:
    statusPool = kStatusPoolC;
    FEN_DO(CloseAndStop(f, r, kSocketPoolC, ok, 4, 4));
    status = kTlibStatusFailed;
    if (!ok) goto refuse;
    FEN_CALL(TlibLastErrorGet);
    FEN_CYCLES(4);
    r[0] -= kErrorTableFirst;
    if (r[0] <= kErrorTableLast - kErrorTableFirst) {
        // The error table's case code finishes the request in this frame.
        r[0] = fen::LdS16(r, kErrorTable + 2 * r[0]);
        FEN_JUMP((kErrorTableBase + r[0]) | 1);
    }

refuse:
    FEN_CYCLES(6);
    fen::St8(r, Local(r, kRequestSlot) + fen::Ld32(r, statusPool), status);
    FEN_CALL(TlibBuffersRelease);
    FEN_CYCLES(3);
    r[0] = ~0u;
    r[fen::SP] += kDispatchFrameBytes;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
