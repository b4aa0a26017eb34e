// The handshake messages the owner's actions send: the hello that opens a
// connection, and the accept and refuse answers to a peer's request.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

// Message kinds of the handshake.
constexpr u32 kPeerMsgHello = 1, kPeerMsgAccept = 4, kPeerMsgRefuse = 5;
constexpr u32 kPeerMsgHeaderBytes = 7;

constexpr u32 kPeerSenderSaved = kR4 | kR5 | kR6;

// Builds message `kind` with n body bytes from r5 for the entry in r4 and
// sends it: r0 = 1 sent, or the entry closed for lack of room; 0 when the
// manager may be gone. The sender's frame holds r4 to r6 and the closed word.
fen::Flow PeerSendMessage(fen::Frame& f, u32* r, u32 kind, u32 n) {
    constexpr u32 kClosed = 0;
    FEN_CYCLES(8);
    r[6] = n;
    fen::St32(r, r[fen::SP] + kClosed, 0);
    r[0] = r[4];
    r[1] = kind;
    r[2] = fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntryManager) + kUpPeerMgrPrefixLength) + kPeerMsgHeaderBytes + n;
    r[3] = r[fen::SP] + kClosed;
    FEN_CALL(UpPeerMsgBegin);
    if (r[0] != 0 && fen::Ld32(r, r[fen::SP] + kClosed) != 0) {
        r[0] = 1;
    } else if (r[0] != 0) {
        if (r[6] != 0) {
            r[0] = r[4] + kUpPeerEntrySendBuffer;
            r[1] = r[5];
            r[2] = r[6];
            FEN_CALL(UpPeerBufferPutBytes);
        }
        r[0] = r[4];
        FEN_CALL(UpPeerMsgSend);
        r[0] = r[0] != 0 ? 1 : 0;
    }
    return fen::Flow::Next;
}

} // namespace

// Kind 1 with the 32-byte seed.
FEN_FUNC(UpPeerSendHello) {
    FEN_CYCLES(4);
    fen::Push(r, kPeerSenderSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(PeerSendMessage(f, r, kPeerMsgHello, kUpPeerTokenBytes));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kPeerSenderSaved);
}

// Kind 4, no body.
FEN_FUNC(UpPeerSendAccept) {
    FEN_CYCLES(4);
    fen::Push(r, kPeerSenderSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = 0;
    FEN_DO(PeerSendMessage(f, r, kPeerMsgAccept, 0));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kPeerSenderSaved);
}

// Kind 5 with the reason payload.
FEN_FUNC(UpPeerSendRefuse) {
    FEN_CYCLES(4);
    fen::Push(r, kPeerSenderSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(PeerSendMessage(f, r, kPeerMsgRefuse, r[2]));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kPeerSenderSaved);
}

// 1 when the pending request was accepted with the hooks given (0: keep the
// entry's); 0 when it was withdrawn meanwhile or is not pending.
FEN_FUNC(UpPeerAccept) {
    FEN_CYCLES(6);
    if (fen::Ld32(r, r[0] + kUpPeerEntryWithdrawn) != 0) {
        fen::St32(r, r[0] + kUpPeerEntryWithdrawn, 0);
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[0] + kUpPeerEntryWithdrawn, 0);
    if (fen::Ld32(r, r[0] + kUpPeerEntryState) != kUpPeerStateRequested) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(UpPeerSendAccept);
    // 0: a hook released the manager, and the entry with it.
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kUpPeerEntryState, kUpPeerStateConnected);
    if (r[5] != 0) {
        for (u32 i = 0; i < kUpPeerHooksBytes; i += 4)
            fen::St32(r, r[4] + kUpPeerEntryHooks + i, fen::Ld32(r, r[5] + i));
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Refuses a pending request; unlike accept it goes on after a withdrawal.
FEN_FUNC(UpPeerRefuse) {
    constexpr u32 kData = 0, kLength = 4;
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kUpPeerEntryWithdrawn, 0);
    if (fen::Ld32(r, r[0] + kUpPeerEntryState) != kUpPeerStateRequested) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    fen::St32(r, r[fen::SP] + kData, r[1]);
    fen::St32(r, r[fen::SP] + kLength, r[2]);
    r[0] = r[fen::SP] + kData;
    r[1] = r[fen::SP] + kLength;
    FEN_CALL(UpPeerPayloadNormalize);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[fen::SP] + kData);
    r[2] = fen::Ld32(r, r[fen::SP] + kLength);
    FEN_CALL(UpPeerSendRefuse);
    if (r[0] != 0) fen::St32(r, r[4] + kUpPeerEntryState, kUpPeerStateRefused);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
