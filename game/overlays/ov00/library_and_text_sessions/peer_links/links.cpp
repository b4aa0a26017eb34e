// A session's links over a processing pass: queued messages pushed out in
// order, wait records expired, every link stepped by its state and closed
// when finished, failed or past its deadline. A closed link's user messages
// (codes below 100) are relayed through the server instead of being lost.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"

using namespace ov00;

namespace {

constexpr u32 kDocFirstLinkOnlyCode = 100;

} // namespace

// (handle, link) -> 0, or 3 for no link: queued messages go out, oldest
// first, while the send buffer is empty; one partly sent waits for the next pass.
FEN_FUNC(DocLinkSendQueued) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) {
        r[0] = 3;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld32(r, r[5] + kDocLinkSend + kDocTextLength) == 0) {
        while (fen::Ld32(r, fen::Ld32(r, r[5] + kDocLinkQueue) + kUlaCount) != 0) {
            FEN_CYCLES(16);
            r[0] = fen::Ld32(r, r[5] + kDocLinkQueue);
            r[1] = 0;
            FEN_CALL(ULibArrayAt);
            r[6] = r[0];
            fen::OutArg(r, 0, r[fen::SP] + 8);
            fen::OutArg(r, 1, 0);
            r[0] = r[4];
            r[1] = fen::Ld32(r, r[5] + kDocLinkAddress);
            r[2] = fen::Ld16(r, r[5] + kDocLinkPort);
            r[3] = r[6];
            FEN_CALL(DocLinkFlush);
            if (r[0] != 0 || fen::Ld32(r, r[fen::SP] + 8) != 0) {
                fen::St32(r, r[5] + kDocLinkState, kDocLinkFinished);
                break;
            }
            if (fen::Ld32(r, r[6] + kDocLinkBufConsumed) != fen::Ld32(r, r[6] + kDocTextLength)) break;
            r[0] = fen::Ld32(r, r[5] + kDocLinkQueue);
            r[1] = 0;
            FEN_CALL(ULibArrayDeleteAt);
        }
    }
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (handle, link): wait records whose due time has passed leave the list;
// one still waiting for its answer (state 104) reports its expiry to its
// callback. The last record of the list is never expired here.
FEN_FUNC(DocLinkRunWaits) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    for (r[6] = fen::Ld32(r, r[5] + kDocLinkWaitWalk); r[6] != 0 && r[6] != fen::Ld32(r, r[5] + kDocLinkWaitLast);
         r[6] = r[7]) {
        FEN_CYCLES(10);
        r[7] = fen::Ld32(r, r[6] + kDocWaitNext);
        if (fen::Ld32(r, r[6] + kDocWaitKind) == kDocWaitForever) continue;
        FEN_CALL(ULibMilliseconds);
        if (r[0] <= fen::Ld32(r, r[6] + kDocWaitDue) || fen::Ld32(r, r[6] + kDocWaitCallback) == 0) continue;
        if (fen::Ld32(r, r[6] + kDocWaitState) == kDocWaitPending) {
            FEN_CYCLES(6);
            r[0] = kDocPairListBytes;
            FEN_CALL(ULibAlloc);
            // Without a payload the expiry goes unreported; the record still goes.
            if (r[0] != 0) {
                FEN_CYCLES(14);
                fen::St32(r, r[0] + kDocPairListPeer, fen::Ld32(r, r[5] + kDocLinkPeerId));
                fen::St32(r, r[0] + kDocPairListKeys, 0);
                fen::St32(r, r[0] + kDocPairListValues, 0);
                fen::St32(r, r[0] + kDocPairListCount, 0);
                r[3] = r[0];
                fen::OutArg(r, 0, 0);
                fen::OutArg(r, 1, kDocPayloadPlain);
                r[0] = r[4];
                r[1] = fen::Ld32(r, r[6] + kDocWaitCallback);
                r[2] = fen::Ld32(r, r[6] + kDocWaitData);
                FEN_CALL(DocQueueCall);
            }
        }
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(DocLinkWaitRemove);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (handle, link) -> 0 go on, 3 for a link nothing moved on from its creation,
// else the failing step's result: the introduction step of the link's side
// until it is established, then the established step and the wait expiry.
FEN_FUNC(DocLinkStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[2] = fen::Ld32(r, r[5] + kDocLinkState);
    if (r[2] == kDocLinkNew) {
        r[0] = 3;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[6] = 0;
    if (r[2] != kDocLinkEstablished) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[5] + kDocLinkOpenedByUs) != 0) {
            FEN_CALL(DocLinkStepInitiator);
        } else {
            FEN_CALL(DocLinkStepResponder);
        }
        r[6] = r[0];
        if (r[6] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld32(r, r[5] + kDocLinkState) == kDocLinkEstablished) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(DocLinkStepEstablished);
        r[6] = r[0];
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(DocLinkRunWaits);
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (handle, link): frees the link's buffers, its queue with the messages in
// it, and the record; its wait records are not its to free.
FEN_FUNC(DocLinkFree) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[0] = fen::Ld32(r, r[4] + kDocLinkReceive + kDocTextData);
    FEN_CALL_NTH(ULibFree, 1);
    fen::St32(r, r[4] + kDocLinkReceive + kDocTextData, 0);
    r[0] = fen::Ld32(r, r[4] + kDocLinkSend + kDocTextData);
    FEN_CALL_NTH(ULibFree, 2);
    fen::St32(r, r[4] + kDocLinkSend + kDocTextData, 0);
    r[0] = fen::Ld32(r, r[4] + kDocLinkQueue);
    if (r[0] != 0) {
        FEN_CALL(ULibArrayDestroy);
        fen::St32(r, r[4] + kDocLinkQueue, 0);
    }
    r[0] = r[4];
    FEN_CALL_NTH(ULibFree, 3);
    FEN_POP_RETURN(kR4);
}

// (handle, link): takes the link out of the session's list, relays its
// undelivered user messages through the server and frees it. A link the list
// does not hold is left alone.
FEN_FUNC(DocLinkClose) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4]);
    r[0] = fen::Ld32(r, r[6] + kDocSessionLinks);
    if (r[5] == 0 || r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (r[0] == r[5]) {
        fen::St32(r, r[6] + kDocSessionLinks, fen::Ld32(r, r[5] + kDocLinkNext));
    } else {
        while (fen::Ld32(r, r[0] + kDocLinkNext) != r[5]) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[0] + kDocLinkNext);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        fen::St32(r, r[0] + kDocLinkNext, fen::Ld32(r, r[5] + kDocLinkNext));
    }
    while (fen::Ld32(r, fen::Ld32(r, r[5] + kDocLinkQueue) + kUlaCount) != 0) {
        FEN_CYCLES(12);
        r[0] = fen::Ld32(r, r[5] + kDocLinkQueue);
        r[1] = 0;
        FEN_CALL(ULibArrayAt);
        r[2] = fen::Ld32(r, r[0] + kDocLinkMsgCode);
        if (static_cast<s32>(r[2]) < static_cast<s32>(kDocFirstLinkOnlyCode)) {
            r[3] = fen::Ld32(r, r[0] + kDocTextData) + fen::Ld32(r, r[0] + kDocLinkMsgBody);
            r[1] = fen::Ld32(r, r[5] + kDocLinkPeerId);
            r[0] = r[4];
            FEN_CALL(DocRelayMessage);
        }
        r[0] = fen::Ld32(r, r[5] + kDocLinkQueue);
        r[1] = 0;
        FEN_CALL(ULibArrayDeleteAt);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(DocLinkFree);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (handle) -> 0: the extension block's step first (received data and
// connection events reach the links inside it), then every link once.
FEN_FUNC(DocSessionStepLinks) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(DocExtStep);
    for (r[5] = fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionLinks); r[5] != 0; r[5] = r[6]) {
        FEN_CYCLES(10);
        r[6] = fen::Ld32(r, r[5] + kDocLinkNext);
        bool close = fen::Ld32(r, r[5] + kDocLinkState) == kDocLinkFinished;
        if (!close) {
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(DocLinkStep);
            close = r[0] != 0 || fen::Ld32(r, r[5] + kDocLinkState) == kDocLinkFinished;
        }
        if (!close) {
            r[0] = 0;
            FEN_CALL(ULibClockRead);
            close = static_cast<s32>(r[0]) > static_cast<s32>(fen::Ld32(r, r[5] + kDocLinkDeadline));
        }
        if (close) {
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(DocLinkClose);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
