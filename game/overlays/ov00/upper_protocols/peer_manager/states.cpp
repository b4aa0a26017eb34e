// An entry's life: the challenge handshake, the handlers of the sequenced
// kinds in sequence order, application data to the entry's consumer, and the
// closes. Every routine that can reach a callback answers 0 once the manager
// may have been released, and its caller then touches nothing more.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

s32 State(u32* r, u32 entry) { return static_cast<s32>(fen::Ld32(r, entry + kUpPeerEntryState)); }

// Data to handler 0 when the entry has one, else to its data callback.
fen::Flow Deliver(fen::Frame& f, u32* r, u32 sequenced) {
    FEN_CYCLES(6);
    const s32 state = State(r, r[0]);
    if (state != kUpPeerStateConnected && state != kUpPeerStateClosing) {
        if (sequenced != 0) FEN_TAIL(UpPeerProtocolError);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryHandlers);
    FEN_CALL(ULibArrayCount);
    if (static_cast<s32>(r[0]) > 0) {
        fen::OutArg(r, 0, sequenced);
        r[0] = r[4];
        r[1] = 0;
        r[2] = r[5];
        r[3] = r[6];
        FEN_CALL(UpPeerEntryRunReceive);
    } else {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = sequenced;
        FEN_CALL(UpPeerNotifyData);
    }
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

} // namespace

// Unsequenced data of an established peer; dropped during the handshake.
FEN_FUNC(UpPeerDeliverRaw) { return Deliver(f, r, 0); }

// Marks the entry closed: out of the hash, onto the manager's closed list.
FEN_FUNC(UpPeerMarkClosed) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[0] + kUpPeerEntryState) == kUpPeerStateClosed) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    fen::St32(r, r[4] + kUpPeerEntryState, kUpPeerStateClosed);
    fen::St32(r, r[fen::SP], r[4]);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntryManager) + kUpPeerMgrHash);
    r[1] = r[fen::SP];
    FEN_CALL(ULibHashRemove);
    fen::St32(r, r[fen::SP], r[4]);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntryManager) + kUpPeerMgrClosedList);
    r[1] = r[fen::SP];
    FEN_CALL(ULibArrayAppend);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// (entry, immediate): an immediate close resets the peer, reports detail 0
// and removes the entry; a graceful one sends kind 6 and waits in state 6.
FEN_FUNC(UpPeerClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] == 0) {
        fen::St32(r, r[4] + kUpPeerEntryState, kUpPeerStateClosing);
        FEN_CALL(UpPeerSendClose);
        FEN_POP_RETURN(kR4);
    }
    if (State(r, r[4]) >= static_cast<s32>(kUpPeerStateClosed)) FEN_POP_RETURN(kR4);
    FEN_CALL(UpPeerMarkClosed);
    r[0] = r[4];
    FEN_CALL(UpPeerSendReset);
    // 0: the manager was released, and the entry with it.
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    r[1] = kUpPeerDetailLocal;
    FEN_CALL(UpPeerNotifyClosed);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    FEN_CALL(UpPeerEntryRemove);
    FEN_POP_RETURN(kR4);
}

// (entry, event code, close detail): before the connection stood only a
// locally opened entry reports, with the event; after it the close callback.
FEN_FUNC(UpPeerCloseWithReason) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    const s32 state = State(r, r[4]);
    if (state < static_cast<s32>(kUpPeerStateConnected)) {
        if (fen::Ld32(r, r[4] + kUpPeerEntryOpenedByUs) != 0) {
            FEN_CALL_NTH(UpPeerMarkClosed, 1);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 0;
            r[3] = 0;
            FEN_CALL(UpPeerNotifyResult);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        } else {
            // The application has seen an entry in state 4: it must not be freed under it.
            if (state == static_cast<s32>(kUpPeerStateRequested)) fen::St32(r, r[4] + kUpPeerEntryHold, 1);
            FEN_CALL_NTH(UpPeerMarkClosed, 2);
        }
    } else if (state == static_cast<s32>(kUpPeerStateConnected) || state == static_cast<s32>(kUpPeerStateClosing)) {
        FEN_CALL_NTH(UpPeerMarkClosed, 3);
        r[0] = r[4];
        r[1] = r[6];
        FEN_CALL(UpPeerNotifyClosed);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Resets the peer, then closes with event 1 and detail 4.
FEN_FUNC(UpPeerOverflowClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(UpPeerSendReset);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    r[1] = kUpPeerEventOverflow;
    r[2] = kUpPeerDetailOverflow;
    FEN_CALL(UpPeerCloseWithReason);
    FEN_POP_RETURN(kR4);
}

// Kind 0.
FEN_FUNC(UpPeerOnData) { return Deliver(f, r, 1); }

// Kind 1 on an incoming entry: answers the peer's challenge with kind 2,
// which carries this side's own challenge; its response is kept to check.
FEN_FUNC(UpPeerOnConnect) {
    constexpr u32 kResponse = 0, kChallenge = kUpPeerTokenBytes, kFrame = 2 * kUpPeerTokenBytes;
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[0] + kUpPeerEntryState) != kUpPeerStateIncoming ||
        static_cast<s32>(r[2]) < static_cast<s32>(kUpPeerTokenBytes))
        FEN_TAIL(UpPeerProtocolError);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[0] = r[fen::SP] + kResponse;
    FEN_CALL_NTH(UpPeerTokenFromSeed, 1);
    r[0] = r[fen::SP] + kChallenge;
    FEN_CALL(UpPeerTokenSeedMake);
    r[0] = r[4] + kUpPeerEntryExpected;
    r[1] = r[fen::SP] + kChallenge;
    FEN_CALL_NTH(UpPeerTokenFromSeed, 2);
    r[0] = r[4];
    r[1] = r[fen::SP] + kResponse;
    r[2] = r[fen::SP] + kChallenge;
    FEN_CALL(UpPeerSendChallengeReply);
    if (r[0] != 0) {
        fen::St32(r, r[4] + kUpPeerEntryState, kUpPeerStateChallengeSent);
        r[0] = 1;
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4);
}

// Kind 2 on an outgoing entry: checks the response to this side's challenge,
// answers the peer's with kind 3 and the connect data, which is then freed.
FEN_FUNC(UpPeerOnChallenge) {
    constexpr u32 kResponse = 0, kFrame = kUpPeerTokenBytes;
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[0] + kUpPeerEntryState) != kUpPeerStateHelloSent ||
        static_cast<s32>(r[2]) < static_cast<s32>(2 * kUpPeerTokenBytes))
        FEN_TAIL(UpPeerProtocolError);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = r[4] + kUpPeerEntryExpected;
    FEN_CALL(UpPeerTokenMatch);
    if (r[0] == 0) {
        r[0] = r[4];
        r[fen::SP] += kFrame;
        fen::Pop(r, kR4 | kR5 | kLr);
        FEN_TAIL(UpPeerProtocolError);
    }
    r[0] = r[fen::SP] + kResponse;
    r[1] = r[5] + kUpPeerTokenBytes;
    FEN_CALL(UpPeerTokenFromSeed);
    r[0] = r[4];
    r[1] = r[fen::SP] + kResponse;
    r[2] = fen::Ld32(r, r[4] + kUpPeerEntryPayload);
    r[3] = fen::Ld32(r, r[4] + kUpPeerEntryPayloadLength);
    FEN_CALL(UpPeerSendResponse);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPayload);
        if (r[0] != 0) {
            FEN_CALL(ULibFree);
            fen::St32(r, r[4] + kUpPeerEntryPayload, 0);
        }
        fen::St32(r, r[4] + kUpPeerEntryState, kUpPeerStateResponseSent);
        r[0] = 1;
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Kind 3 on an incoming entry: a correct response goes to the accept callback
// with the round trip since kind 2 and the connect data; without one the
// peer is reset and the entry closed unreported.
FEN_FUNC(UpPeerOnResponse) {
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[0] + kUpPeerEntryState) != kUpPeerStateChallengeSent ||
        static_cast<s32>(r[2]) < static_cast<s32>(kUpPeerTokenBytes))
        FEN_TAIL(UpPeerProtocolError);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    r[1] = r[4] + kUpPeerEntryExpected;
    FEN_CALL(UpPeerTokenMatch);
    if (r[0] == 0) {
        r[0] = r[4];
        r[fen::SP] += 16;
        fen::Pop(r, kR4 | kR5 | kR6 | kLr);
        FEN_TAIL(UpPeerProtocolError);
    }
    if (fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntryManager) + kUpPeerMgrAccept) != 0) {
        FEN_CYCLES(10);
        fen::St32(r, r[4] + kUpPeerEntryState, kUpPeerStateRequested);
        FEN_CALL(ULibMilliseconds);
        fen::OutArg(r, 0, r[0] - fen::Ld32(r, r[4] + kUpPeerEntryChallengeSent));
        fen::OutArg(r, 1, r[5] + kUpPeerTokenBytes);
        fen::OutArg(r, 2, r[6] - kUpPeerTokenBytes);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryManager);
        r[1] = r[4];
        r[2] = fen::Ld32(r, r[4] + kUpPeerEntryAddress);
        r[3] = fen::Ld16(r, r[4] + kUpPeerEntryPort);
        FEN_CALL(UpPeerNotifyRequest);
        r[0] = r[0] != 0 ? 1 : 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[4];
    FEN_CALL(UpPeerSendReset);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(UpPeerMarkClosed);
        r[0] = 1;
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Kind 4 on an outgoing entry: connected.
FEN_FUNC(UpPeerOnAccept) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[0] + kUpPeerEntryState) != kUpPeerStateResponseSent) FEN_TAIL(UpPeerProtocolError);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    fen::St32(r, r[0] + kUpPeerEntryState, kUpPeerStateConnected);
    r[1] = kUpPeerEventConnected;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(UpPeerNotifyResult);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Kind 5 on an outgoing entry: refused, with the peer's reject data.
FEN_FUNC(UpPeerOnReject) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[0] + kUpPeerEntryState) != kUpPeerStateResponseSent) FEN_TAIL(UpPeerProtocolError);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(UpPeerMarkClosed);
    r[0] = r[4];
    FEN_CALL(UpPeerSendReset);
    if (r[0] != 0) {
        r[0] = r[4];
        r[1] = kUpPeerEventRefused;
        r[2] = r[5];
        r[3] = r[6];
        FEN_CALL(UpPeerNotifyResult);
        r[0] = r[0] != 0 ? 1 : 0;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Kind 6 in any state: the peer closed; detail 0 when this side was closing too.
FEN_FUNC(UpPeerOnClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(UpPeerSendReset);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = r[4];
    r[1] = kUpPeerEventRefused;
    r[2] = fen::Ld32(r, r[4] + kUpPeerEntryState) == kUpPeerStateClosing ? kUpPeerDetailLocal : kUpPeerDetailPeer;
    FEN_CALL(UpPeerCloseWithReason);
    FEN_POP_RETURN(kR4);
}

// (entry, kind, payload, length): every kind takes the next expected number,
// also those that have no handler.
FEN_FUNC(UpPeerDispatchKind) {
    FEN_CYCLES(6);
    fen::St16(r, r[0] + kUpPeerEntryExpectSeq, fen::Ld16(r, r[0] + kUpPeerEntryExpectSeq) + 1);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    switch (r[1]) {
    case kUpPeerKindData:
        r[1] = r[2], r[2] = r[3];
        FEN_CALL(UpPeerOnData);
        break;
    case kUpPeerKindConnect:
        r[1] = r[2], r[2] = r[3];
        FEN_CALL(UpPeerOnConnect);
        break;
    case kUpPeerKindChallenge:
        r[1] = r[2], r[2] = r[3];
        FEN_CALL(UpPeerOnChallenge);
        break;
    case kUpPeerKindResponse:
        r[1] = r[2], r[2] = r[3];
        FEN_CALL(UpPeerOnResponse);
        break;
    case kUpPeerKindAccept: FEN_CALL(UpPeerOnAccept); break;
    case kUpPeerKindReject:
        r[1] = r[2], r[2] = r[3];
        FEN_CALL(UpPeerOnReject);
        break;
    case kUpPeerKindClose: FEN_CALL(UpPeerOnClose); break;
    default: r[0] = 1; break;
    }
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}
