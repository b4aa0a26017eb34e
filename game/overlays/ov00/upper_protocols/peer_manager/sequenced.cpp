// The sequenced send side: each message is started in the entry's send
// buffer with a pending record, sent, and kept there until the peer
// acknowledges it; a message the buffer cannot take closes the entry.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

// (entry, data, length, sequenced flag): the sequenced or the raw path.
FEN_FUNC(UpPeerSend) {
    FEN_CYCLES(3);
    if (r[3] != 0) FEN_TAIL(UpPeerSendData);
    FEN_TAIL(UpPeerSendUnsequenced);
}

// 1 when the pending record of the message (sequence r1, r2 bytes at the send
// buffer's end) was appended to the entry's list.
FEN_FUNC(UpPeerPendingAdd) {
    constexpr u32 kRecord = 0, kFrame = kUpPeerQueueRecordBytes;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    fen::St32(r, r[fen::SP] + kRecord + kUpPeerQueueOffset,
              fen::Ld32(r, r[4] + kUpPeerEntrySendBuffer + kUpPeerBufPosition));
    fen::St32(r, r[fen::SP] + kRecord + kUpPeerQueueLength, r[2]);
    fen::St16(r, r[fen::SP] + kRecord + kUpPeerQueueSeq, r[1]);
    FEN_CALL(ULibMilliseconds);
    fen::St32(r, r[fen::SP] + kRecord + kUpPeerQueueTime, r[0]);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    FEN_CALL_NTH(ULibArrayCount, 1);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    r[1] = r[fen::SP] + kRecord;
    FEN_CALL(ULibArrayAppend);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    FEN_CALL_NTH(ULibArrayCount, 2);
    r[0] = r[0] == r[5] + 1 ? 1 : 0;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Sends the newest pending message; a sent message carries the acknowledgement.
FEN_FUNC(UpPeerMsgSend) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    FEN_CALL(ULibArrayCount);
    r[1] = r[0] - 1;
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    FEN_CALL(ULibArrayAt);
    r[1] = fen::Ld32(r, r[4] + kUpPeerEntrySendBuffer + kUpPeerBufData) + fen::Ld32(r, r[0] + kUpPeerQueueOffset);
    r[2] = fen::Ld32(r, r[0] + kUpPeerQueueLength);
    r[0] = r[4];
    FEN_CALL(UpPeerEntrySend);
    if (r[0] != 0) {
        fen::St32(r, r[4] + kUpPeerEntryAckPending, 0);
        r[0] = 1;
    }
    FEN_POP_RETURN(kR4);
}

namespace {

constexpr u32 kSenderSaved = kR4 | kR5 | kR6 | kR7 | kR8;

// Sends message `kind` for the entry in r4: `body` bytes after the header in
// `parts` appends, the first `first` of them from r5, the rest from r6. r0 = 1
// sent, or the entry closed for lack of room; 0 when the send failed or the
// manager may be gone. The sender's frame holds the overflow word at SP. A
// sent challenge reply dates the handshake's round trip.
fen::Flow SendKind(fen::Frame& f, u32* r, u32 kind, u32 parts, u32 first, u32 body) {
    FEN_CYCLES(8);
    r[7] = first;
    r[8] = body - first;
    fen::St32(r, r[fen::SP], 0);
    r[0] = r[4];
    r[1] = kind;
    r[2] =
        fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntryManager) + kUpPeerMgrPrefixLength) + kUpPeerHeaderBytes + body;
    r[3] = r[fen::SP];
    FEN_CALL(UpPeerMsgBegin);
    if (r[0] == 0) return fen::Flow::Next;
    if (fen::Ld32(r, r[fen::SP]) != 0) {
        r[0] = 1;
        return fen::Flow::Next;
    }
    FEN_CYCLES(6);
    if (parts != 0) {
        r[0] = r[4] + kUpPeerEntrySendBuffer;
        r[1] = r[5];
        r[2] = r[7];
        FEN_CALL_NTH(UpPeerBufferPutBytes, 1);
    }
    if (parts == 2) {
        r[0] = r[4] + kUpPeerEntrySendBuffer;
        r[1] = r[6];
        r[2] = r[8];
        FEN_CALL_NTH(UpPeerBufferPutBytes, 2);
    }
    r[0] = r[4];
    FEN_CALL(UpPeerMsgSend);
    if (r[0] == 0) return fen::Flow::Next;
    if (kind == kUpPeerKindChallenge)
        fen::St32(r, r[4] + kUpPeerEntryChallengeSent, fen::Ld32(r, r[4] + kUpPeerEntryLastSend));
    r[0] = 1;
    return fen::Flow::Next;
}

// The senders' frame: r4 the entry, r5 and r6 the body's two parts.
void SenderEnter(u32* r) {
    fen::Push(r, kSenderSaved | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
}

} // namespace

// Kind 0, the application's payload.
FEN_FUNC(UpPeerSendData) {
    FEN_CYCLES(4);
    const u32 length = r[2];
    SenderEnter(r);
    FEN_DO(SendKind(f, r, kUpPeerKindData, 1, length, length));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSenderSaved);
}

// Kind 2: the response to the peer's challenge, then this side's challenge;
// a sent reply dates the handshake's round trip.
FEN_FUNC(UpPeerSendChallengeReply) {
    FEN_CYCLES(4);
    SenderEnter(r);
    FEN_DO(SendKind(f, r, kUpPeerKindChallenge, 2, kUpPeerTokenBytes, 2 * kUpPeerTokenBytes));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSenderSaved);
}

// Kind 3: the response to the counter-challenge, then the connect data.
FEN_FUNC(UpPeerSendResponse) {
    FEN_CYCLES(4);
    const u32 length = r[3];
    SenderEnter(r);
    FEN_DO(SendKind(f, r, kUpPeerKindResponse, 2, kUpPeerTokenBytes, kUpPeerTokenBytes + length));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSenderSaved);
}

// Kind 6, no body.
FEN_FUNC(UpPeerSendClose) {
    FEN_CYCLES(4);
    SenderEnter(r);
    FEN_DO(SendKind(f, r, kUpPeerKindClose, 0, 0, 0));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSenderSaved);
}

// Kind 7, no body: only takes a sequence number.
FEN_FUNC(UpPeerSendKeepAlive) {
    FEN_CYCLES(4);
    SenderEnter(r);
    FEN_DO(SendKind(f, r, kUpPeerKindKeepAlive, 0, 0, 0));
    r[fen::SP] += 8;
    FEN_POP_RETURN(kSenderSaved);
}
