// The manager's hook calls. A hook may call back into the manager and even
// release it: each call counts the manager's hook depth and holds the entry,
// and the call that brings the depth back to 0 carries out a release asked
// for meanwhile and reports 0, after which the caller touches nothing more.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

constexpr u32 kPeerHookSaved = kR4 | kR5 | kR6;

// Opens the routine's frame with the manager in r4, the entry (or 0) in r5
// and the hook in r6, and counts the call.
void PeerHookEnter(u32* r, u32 manager, u32 entry, u32 hook, u32 outWords) {
    fen::Push(r, kPeerHookSaved | kLr);
    r[fen::SP] -= 4 * outWords;
    r[4] = manager;
    r[5] = entry;
    r[6] = hook;
    fen::St32(r, r[4] + kUpPeerMgrHookDepth, fen::Ld32(r, r[4] + kUpPeerMgrHookDepth) + 1);
    if (r[5] != 0) fen::St32(r, r[5] + kUpPeerEntryRefCount, fen::Ld32(r, r[5] + kUpPeerEntryRefCount) + 1);
}

// Data and length travel together: either one 0 makes both 0.
void PeerPairData(u32& data, u32& length) {
    if (data == 0 || length == 0) data = 0, length = 0;
}

// After the hook: uncounts the call, finishes a pending release at depth 0.
fen::Flow PeerHookLeave(fen::Frame& f, u32* r, u32 outWords) {
    FEN_CYCLES(8);
    if (r[5] != 0) fen::St32(r, r[5] + kUpPeerEntryRefCount, fen::Ld32(r, r[5] + kUpPeerEntryRefCount) - 1);
    r[1] = fen::Ld32(r, r[4] + kUpPeerMgrHookDepth) - 1;
    fen::St32(r, r[4] + kUpPeerMgrHookDepth, r[1]);
    if (fen::Ld32(r, r[4] + kUpPeerMgrReleasePending) != 0 && r[1] == 0) {
        r[0] = r[4];
        FEN_CALL(UpPeerRelease);
        r[0] = 0;
    } else {
        r[0] = 1;
    }
    r[fen::SP] += 4 * outWords;
    FEN_POP_RETURN(kPeerHookSaved);
}

// An entry hook at entry + field, called with the entry and r1 to r3 as given.
fen::Flow PeerEntryHook(fen::Frame& f, u32* r, u32 field, bool paired) {
    FEN_CYCLES(6);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    if (field == kUpPeerEntryHookResult) fen::St32(r, r[0] + kUpPeerEntryLastResult, r[1]);
    r[12] = fen::Ld32(r, r[0] + field);
    if (r[12] == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    if (paired) PeerPairData(r[field == kUpPeerEntryHookData ? 1 : 2], r[field == kUpPeerEntryHookData ? 2 : 3]);
    const u32 a1 = r[1], a2 = r[2], a3 = r[3];
    PeerHookEnter(r, fen::Ld32(r, r[0] + kUpPeerEntryManager), r[0], r[12], 0);
    r[0] = r[5];
    r[1] = a1, r[2] = a2, r[3] = a3;
    FEN_CALL_ADDRESS(r[6]);
    return PeerHookLeave(f, r, 0);
}

// Filter number r1 of the list at entry + field, with the flag as stack word 0.
fen::Flow PeerEntryFilter(fen::Frame& f, u32* r, u32 field) {
    FEN_CYCLES(6);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    const u32 entry = r[0], index = r[1], flag = fen::InArg(r, f, 0);
    u32 data = r[2], length = r[3];
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[1];
    r[5] = entry;
    r[0] = fen::Ld32(r, entry + field);
    FEN_CALL(ULibArrayAt);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[12] = fen::Ld32(r, r[0]);
    fen::Pop(r, kR4 | kR5 | kLr);
    PeerPairData(data, length);
    PeerHookEnter(r, fen::Ld32(r, entry + kUpPeerEntryManager), entry, r[12], 1);
    fen::OutArg(r, 0, flag);
    r[0] = entry, r[1] = index, r[2] = data, r[3] = length;
    FEN_CALL_ADDRESS(r[6]);
    return PeerHookLeave(f, r, 1);
}

} // namespace

// The manager's failure hook.
FEN_FUNC(UpPeerNotifyFailed) {
    FEN_CYCLES(5);
    if (r[0] == 0 || fen::Ld32(r, r[0] + kUpPeerMgrHookFailure) == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    PeerHookEnter(r, r[0], 0, fen::Ld32(r, r[0] + kUpPeerMgrHookFailure), 0);
    r[0] = r[4];
    FEN_CALL_ADDRESS(r[6]);
    return PeerHookLeave(f, r, 0);
}

// A peer's connection request: time, payload and its length as stack words.
FEN_FUNC(UpPeerNotifyRequest) {
    FEN_CYCLES(6);
    if (r[0] == 0 || r[1] == 0 || fen::Ld32(r, r[0] + kUpPeerMgrHookRequest) == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    const u32 time = fen::InArg(r, f, 0);
    u32 payload = fen::InArg(r, f, 1), length = fen::InArg(r, f, 2);
    PeerPairData(payload, length);
    const u32 address = r[2], port = r[3];
    PeerHookEnter(r, r[0], r[1], fen::Ld32(r, r[0] + kUpPeerMgrHookRequest), 3);
    fen::OutArg(r, 0, time);
    fen::OutArg(r, 1, payload);
    fen::OutArg(r, 2, length);
    r[0] = r[4], r[1] = r[5], r[2] = address, r[3] = port;
    FEN_CALL_ADDRESS(r[6]);
    return PeerHookLeave(f, r, 3);
}

// The entry's result hook; the code is kept in the entry even without one.
FEN_FUNC(UpPeerNotifyResult) { return PeerEntryHook(f, r, kUpPeerEntryHookResult, true); }

// Received data for the entry's owner.
FEN_FUNC(UpPeerNotifyData) { return PeerEntryHook(f, r, kUpPeerEntryHookData, true); }

FEN_FUNC(UpPeerNotifyClosed) { return PeerEntryHook(f, r, kUpPeerEntryHookClosed, false); }

FEN_FUNC(UpPeerNotifyRoundTrip) { return PeerEntryHook(f, r, kUpPeerEntryHookRoundTrip, false); }

// A send filter of the entry.
FEN_FUNC(UpPeerEntryRun) { return PeerEntryFilter(f, r, kUpPeerEntrySendFilters); }

// A receive filter of the entry.
FEN_FUNC(UpPeerEntryRunReceive) { return PeerEntryFilter(f, r, kUpPeerEntryRecvFilters); }

// A datagram sent (direction not 0: the sent hook) or received (the received
// hook); the entry may be 0.
FEN_FUNC(UpPeerNotifyDatagram) {
    FEN_CYCLES(6);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    r[12] = fen::Ld32(r, r[0] + (fen::InArg(r, f, 3) != 0 ? kUpPeerMgrHookSent : kUpPeerMgrHookReceived));
    if (r[12] == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    const u32 status = fen::InArg(r, f, 0);
    u32 data = fen::InArg(r, f, 1), length = fen::InArg(r, f, 2);
    PeerPairData(data, length);
    const u32 address = r[2], port = r[3];
    PeerHookEnter(r, r[0], r[1], r[12], 3);
    fen::OutArg(r, 0, status);
    fen::OutArg(r, 1, data);
    fen::OutArg(r, 2, length);
    r[0] = r[4], r[1] = r[5], r[2] = address, r[3] = port;
    FEN_CALL_ADDRESS(r[6]);
    return PeerHookLeave(f, r, 3);
}

// A datagram from an address without an entry: the hook's answer (not 0: it
// took the datagram) goes to the answer word, which starts at 0.
FEN_FUNC(UpPeerAskSender) {
    FEN_CYCLES(6);
    const u32 answer = fen::InArg(r, f, 1);
    fen::St32(r, answer, 0);
    if (r[0] == 0 || fen::Ld32(r, r[0] + kUpPeerMgrHookUnknownSender) == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    u32 data = r[3], length = fen::InArg(r, f, 0);
    PeerPairData(data, length);
    const u32 a1 = r[1], a2 = r[2];
    PeerHookEnter(r, r[0], 0, fen::Ld32(r, r[0] + kUpPeerMgrHookUnknownSender), 2);
    fen::OutArg(r, 0, length);
    fen::OutArg(r, 1, answer); // kept in the frame for after the call
    r[0] = r[4], r[1] = a1, r[2] = a2, r[3] = data;
    FEN_CALL_ADDRESS(r[6]);
    fen::St32(r, fen::Ld32(r, r[fen::SP] + 4), r[0]);
    return PeerHookLeave(f, r, 2);
}
