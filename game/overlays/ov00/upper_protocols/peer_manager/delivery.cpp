// Reliable, ordered delivery of the sequenced kinds: cumulative
// acknowledgements cut messages out of the send buffer, early messages wait
// in the reorder queue with a gap request for what is missing, and the
// entry's timers resend after a second and acknowledge after 100 ms.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

// High byte first.
FEN_FUNC(UpPeerGetBE16) {
    FEN_CYCLES(4);
    r[0] += r[1];
    r[0] = fen::Ld8(r, r[0]) << 8 | fen::Ld8(r, r[0] + 1);
    FEN_RETURN_LR();
}

FEN_FUNC(UpPeerPutBE16) {
    FEN_CYCLES(4);
    fen::St8(r, r[0] + r[1], r[2] >> 8);
    fen::St8(r, r[0] + r[1] + 1, r[2]);
    FEN_RETURN_LR();
}

// a - b as a signed halfword: positive when a is later than b.
FEN_FUNC(UpPeerSeqDiff) {
    FEN_CYCLES(3);
    r[0] = fen::Sext16(r[0] - r[1]);
    FEN_RETURN_LR();
}

namespace {

s32 SeqDiff(u32 a, u32 b) { return static_cast<s16>(a - b); }

} // namespace

// Every pending message before the acknowledged number leaves the list and
// the send buffer; the rest move down to offset 0.
FEN_FUNC(UpPeerAckReceived) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    FEN_CALL_NTH(ULibArrayCount, 1);
    r[6] = r[0];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[6]); r[7]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
        r[1] = r[7];
        FEN_CALL_NTH(ULibArrayAt, 1);
        if (SeqDiff(fen::Ld16(r, r[0] + kUpPeerQueueSeq), r[5]) >= 0) break;
    }
    if (r[7] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    while (static_cast<s32>(--r[7]) >= 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
        r[1] = r[7];
        FEN_CALL(ULibArrayDeleteAt);
    }
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    FEN_CALL_NTH(ULibArrayCount, 2);
    r[6] = r[0];
    if (static_cast<s32>(r[6]) <= 0) {
        fen::St32(r, r[4] + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
    r[1] = 0;
    FEN_CALL_NTH(ULibArrayAt, 2);
    r[5] = fen::Ld32(r, r[0] + kUpPeerQueueOffset);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[6]); r[7]++) {
        FEN_CYCLES(7);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
        r[1] = r[7];
        FEN_CALL_NTH(ULibArrayAt, 3);
        fen::St32(r, r[0] + kUpPeerQueueOffset, fen::Ld32(r, r[0] + kUpPeerQueueOffset) - r[5]);
    }
    r[0] = r[4] + kUpPeerEntrySendBuffer;
    r[1] = 0;
    r[2] = r[5];
    FEN_CALL(UpPeerBufferRemove);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (entry, kind, sequence, payload, stack: length, full word): queues an early
// message unless it is queued already; 1 in the full word when the reorder
// buffer or queue cannot take it. Asks for the gap before a message that now
// ends the queue.
FEN_FUNC(UpPeerQueueInsert) {
    constexpr u32 kRecord = 0, kFrame = 16;
    FEN_CYCLES(8);
    const u32 length = fen::InArg(r, f, 0), full = fen::InArg(r, f, 1);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2] & 0xFFFF;
    r[7] = r[3];
    r[8] = length;
    r[9] = full;
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
    FEN_CALL_NTH(ULibArrayCount, 1);
    r[10] = r[0];
    for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(r[10]); r[11]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
        r[1] = r[11];
        FEN_CALL_NTH(ULibArrayAt, 1);
        r[1] = fen::Ld16(r, r[0] + kUpPeerQueuedSeq);
        if (r[1] == r[6]) {
            fen::St32(r, r[9], 0);
            r[0] = 1;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        if (SeqDiff(r[1], r[6]) > 0) break;
    }
    r[0] = r[4] + kUpPeerEntryReorderBuffer;
    FEN_CALL(UpPeerBufferSpace);
    if (static_cast<s32>(r[0]) < static_cast<s32>(r[8])) {
        fen::St32(r, r[9], 1);
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kRecord + kUpPeerQueuedOffset,
              fen::Ld32(r, r[4] + kUpPeerEntryReorderBuffer + kUpPeerBufPosition));
    fen::St32(r, r[fen::SP] + kRecord + kUpPeerQueuedLength, r[8]);
    fen::St32(r, r[fen::SP] + kRecord + kUpPeerQueuedKind, r[5]);
    fen::St16(r, r[fen::SP] + kRecord + kUpPeerQueuedSeq, r[6]);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
    FEN_CALL_NTH(ULibArrayCount, 2);
    r[10] = r[0];
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
    r[1] = r[fen::SP] + kRecord;
    r[2] = UpPeerQueueCompare_routine.address;
    FEN_CALL(ULibArrayInsertSorted);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
    FEN_CALL_NTH(ULibArrayCount, 3);
    if (r[0] != r[10] + 1) {
        fen::St32(r, r[9], 1);
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = r[4] + kUpPeerEntryReorderBuffer;
    r[1] = r[7];
    r[2] = r[8];
    FEN_CALL(UpPeerBufferPutBytes);
    if (r[10] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld16(r, r[4] + kUpPeerEntryExpectSeq);
        r[2] = (r[6] - 1) & 0xFFFF;
        FEN_CALL_NTH(UpPeerSendGapRequest, 1);
        if (r[0] == 0) {
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    } else {
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
        r[1] = r[10];
        FEN_CALL_NTH(ULibArrayAt, 2);
        if (fen::Ld16(r, r[0] + kUpPeerQueuedSeq) == r[6]) {
            r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
            r[1] = r[10] - 1;
            FEN_CALL_NTH(ULibArrayAt, 3);
            r[1] = fen::Ld16(r, r[0] + kUpPeerQueuedSeq);
            if (((r[6] - r[1]) & 0xFFFF) > 1) {
                r[0] = r[4];
                r[1] = (r[1] + 1) & 0xFFFF;
                r[2] = (r[6] - 1) & 0xFFFF;
                FEN_CALL_NTH(UpPeerSendGapRequest, 2);
                if (r[0] == 0) {
                    r[fen::SP] += kFrame;
                    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
                }
            }
        }
    }
    fen::St32(r, r[9], 0);
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (entry, record, index): the payload leaves the reorder buffer and the later
// payloads' offsets close up.
FEN_FUNC(UpPeerQueueRemove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[1] + kUpPeerQueuedOffset);
    r[6] = fen::Ld32(r, r[1] + kUpPeerQueuedLength);
    r[1] = r[2];
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
    FEN_CALL(ULibArrayDeleteAt);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
    FEN_CALL(ULibArrayCount);
    r[7] = r[0];
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[7]); r[8]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
        r[1] = r[8];
        FEN_CALL(ULibArrayAt);
        r[1] = fen::Ld32(r, r[0] + kUpPeerQueuedOffset);
        if (static_cast<s32>(r[1]) > static_cast<s32>(r[5])) fen::St32(r, r[0] + kUpPeerQueuedOffset, r[1] - r[6]);
    }
    r[0] = r[4] + kUpPeerEntryReorderBuffer;
    r[1] = r[5];
    r[2] = r[6];
    FEN_CALL(UpPeerBufferRemove);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Dispatches the queued messages that are now in turn, one after the other.
FEN_FUNC(UpPeerQueueDrain) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
        FEN_CALL(ULibArrayCount);
        r[5] = 0;
        for (r[6] = r[0] - 1; static_cast<s32>(r[6]) >= 0; r[6]--) {
            FEN_CYCLES(8);
            r[0] = fen::Ld32(r, r[4] + kUpPeerEntryReorderQueue);
            r[1] = r[6];
            FEN_CALL(ULibArrayAt);
            if (fen::Ld16(r, r[0] + kUpPeerQueuedSeq) == fen::Ld16(r, r[4] + kUpPeerEntryExpectSeq)) {
                r[5] = r[0];
                break;
            }
        }
        if (r[5] == 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[5] + kUpPeerQueuedKind);
        r[2] = fen::Ld32(r, r[4] + kUpPeerEntryReorderBuffer + kUpPeerBufData) +
               fen::Ld32(r, r[5] + kUpPeerQueuedOffset);
        r[3] = fen::Ld32(r, r[5] + kUpPeerQueuedLength);
        FEN_CALL(UpPeerDispatchKind);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        FEN_CALL(UpPeerQueueRemove);
    }
}

// An acknowledgement already pending keeps its first time.
FEN_FUNC(UpPeerScheduleAck) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kUpPeerEntryAckPending) != 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kUpPeerEntryAckPending, 1);
    FEN_CALL(ULibMilliseconds);
    fen::St32(r, r[4] + kUpPeerEntryAckSince, r[0]);
    FEN_POP_RETURN(kR4);
}

// (entry, kind, datagram, length): a sequenced datagram. Its acknowledgement
// is taken first; the expected message is dispatched with the queued ones
// that follow it, an old one re-acknowledged, an early one queued.
FEN_FUNC(UpPeerOnSequenced) {
    constexpr u32 kFull = 8, kFrame = 16;
    FEN_CYCLES(8);
    r[12] = fen::Ld32(r, fen::Ld32(r, r[0] + kUpPeerEntryManager) + kUpPeerMgrPrefixLength);
    if (static_cast<s32>(r[3]) < static_cast<s32>(r[12] + kUpPeerHeaderBytes)) FEN_TAIL(UpPeerProtocolError);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[10] = r[12];
    r[0] = r[6] + r[10];
    r[1] = kUpPeerHeaderSeq;
    FEN_CALL_NTH(UpPeerGetBE16, 1);
    r[8] = r[0];
    r[0] = r[6] + r[10];
    r[1] = kUpPeerHeaderAck;
    FEN_CALL_NTH(UpPeerGetBE16, 2);
    r[9] = r[0];
    r[2] = r[10] + kUpPeerHeaderBytes;
    // Prefixed data keeps its length prefix: it moves up over the acknowledgement.
    if (fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntryManager) + kUpPeerMgrMode) == kUpPeerModePrefixed &&
        r[5] == kUpPeerKindData) {
        fen::St8(r, r[6] + r[10] + kUpPeerHeaderAck, fen::Ld8(r, r[6]));
        fen::St8(r, r[6] + r[10] + kUpPeerHeaderAck + 1, fen::Ld8(r, r[6] + 1));
        r[2] = kUpPeerHeaderBytes;
    }
    r[6] += r[2];
    r[7] -= r[2];
    r[0] = r[4];
    r[1] = r[9];
    FEN_CALL(UpPeerAckReceived);
    r[1] = fen::Ld16(r, r[4] + kUpPeerEntryExpectSeq);
    if (r[8] == r[1]) {
        r[0] = r[4];
        FEN_CALL_NTH(UpPeerScheduleAck, 1);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        FEN_CALL(UpPeerDispatchKind);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL(UpPeerQueueDrain);
            r[0] = r[0] != 0 ? 1 : 0;
        }
    } else if (SeqDiff(r[8], r[1]) < 0) {
        r[0] = r[4];
        FEN_CALL_NTH(UpPeerScheduleAck, 2);
        r[0] = 1;
    } else {
        fen::OutArg(r, 0, r[7]);
        fen::OutArg(r, 1, r[fen::SP] + kFull);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[8];
        r[3] = r[6];
        FEN_CALL(UpPeerQueueInsert);
        if (r[0] != 0 && fen::Ld32(r, r[fen::SP] + kFull) != 0) {
            r[0] = r[4];
            FEN_CALL(UpPeerOverflowClose);
            r[0] = r[0] != 0 ? 1 : 0;
        }
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Type 100: a 2-byte body, the peer's next expected number.
FEN_FUNC(UpPeerOnAck) {
    FEN_CYCLES(4);
    if (r[2] != 2) FEN_TAIL(UpPeerProtocolError);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[1];
    r[1] = 0;
    FEN_CALL(UpPeerGetBE16);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(UpPeerAckReceived);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Type 101: resends every pending message from the first to the last number asked for.
FEN_FUNC(UpPeerOnGapRequest) {
    FEN_CYCLES(5);
    if (r[2] != 2 && r[2] != 4) FEN_TAIL(UpPeerProtocolError);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[7] = r[1];
    r[8] = r[2];
    r[0] = r[7];
    r[1] = 0;
    FEN_CALL_NTH(UpPeerGetBE16, 1);
    r[5] = r[0];
    r[6] = r[0];
    if (r[8] == 4) {
        r[0] = r[7];
        r[1] = 2;
        FEN_CALL_NTH(UpPeerGetBE16, 2);
        r[6] = r[0];
    }
    for (r[7] = 0;; r[7]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
        FEN_CALL(ULibArrayCount);
        if (static_cast<s32>(r[7]) >= static_cast<s32>(r[0])) break;
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
        r[1] = r[7];
        FEN_CALL(ULibArrayAt);
        r[1] = fen::Ld16(r, r[0] + kUpPeerQueueSeq);
        if (SeqDiff(r[1], r[5]) >= 0 && SeqDiff(r[1], r[6]) <= 0) {
            r[1] = r[0];
            r[0] = r[4];
            FEN_CALL(UpPeerResend);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Resends each pending message last sent more than a second ago.
FEN_FUNC(UpPeerResendDue) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0;; r[6]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
        FEN_CALL(ULibArrayCount);
        if (static_cast<s32>(r[6]) >= static_cast<s32>(r[0])) break;
        r[0] = fen::Ld32(r, r[4] + kUpPeerEntryPending);
        r[1] = r[6];
        FEN_CALL(ULibArrayAt);
        if (r[5] - fen::Ld32(r, r[0] + kUpPeerQueueTime) > kUpPeerResendMs) {
            r[1] = r[0];
            r[0] = r[4];
            FEN_CALL(UpPeerResend);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sends the pending acknowledgement once it is more than 100 ms old.
FEN_FUNC(UpPeerAckDue) {
    FEN_CYCLES(5);
    if (fen::Ld32(r, r[0] + kUpPeerEntryAckPending) == 0 ||
        r[1] - fen::Ld32(r, r[0] + kUpPeerEntryAckSince) <= kUpPeerAckDelayMs) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    FEN_CALL(UpPeerSendAck);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// (entry, record): the stored datagram again, with today's acknowledgement.
FEN_FUNC(UpPeerResend) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    // r6: the stored datagram's header.
    r[6] = fen::Ld32(r, r[4] + kUpPeerEntrySendBuffer + kUpPeerBufData) + fen::Ld32(r, r[5] + kUpPeerQueueOffset);
    r[0] = r[6] + fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntryManager) + kUpPeerMgrPrefixLength);
    r[1] = kUpPeerHeaderAck;
    r[2] = fen::Ld16(r, r[4] + kUpPeerEntryExpectSeq);
    FEN_CALL(UpPeerPutBE16);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[4] + kUpPeerEntrySendBuffer + kUpPeerBufData) + fen::Ld32(r, r[5] + kUpPeerQueueOffset);
    r[2] = fen::Ld32(r, r[5] + kUpPeerQueueLength);
    FEN_CALL(UpPeerEntrySend);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryLastSend);
    fen::St32(r, r[5] + kUpPeerQueueTime, r[0]);
    r[6] += fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntryManager) + kUpPeerMgrPrefixLength);
    if (fen::Ld8(r, r[6] + kUpPeerHeaderKind) == kUpPeerKindChallenge)
        fen::St32(r, r[4] + kUpPeerEntryChallengeSent, r[0]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
