// Moving a text-protocol session forward: the pump its owner calls once per
// frame, the dispatch of a kind word received for a key, and the buffered send.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace {
constexpr u32 kConnectWait = 10; // time units between two connect steps of a waiting call
}

// One pump: connect, receive, the links' and requests' steps, finished
// operations and queued calls delivered, and a session that met a fatal
// error closed and reset. r4 = handle, r5 = wait id, r6 = the result.
FEN_FUNC(DocSessionProcess) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    if (fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionState) == kDocConnecting) {
        for (;;) {
            FEN_CYCLES(4);
            r[0] = r[4];
            FEN_CALL(DocConnectCheck);
            r[6] = r[0];
            if (r[6] != 0 || r[5] == 0 || fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionState) != kDocConnecting)
                break;
            FEN_CYCLES(2);
            r[0] = kConnectWait;
            FEN_CALL(ULibForwardB);
        }
        if (r[6] != 0) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = r[fen::SP];
            r[2] = kDocStartOpId;
            FEN_CALL(DocRequestFind);
            r[0] = fen::Ld32(r, r[fen::SP]);
            // A failed connect without its start operation has no result word to mark.
            if (r[0] != 0) fen::St32(r, r[0] + kDocRequestResult, 4);
        }
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionState);
    if (r[0] == kDocLoggedIn || r[0] == kDocConnected || r[0] == kDocClosing) {
        if (r[6] == 0) {
            FEN_CYCLES(3);
            r[0] = r[4];
            FEN_CALL(DocReceiveStep);
            r[6] = r[0];
        }
        if (r[6] == 0) {
            FEN_CYCLES(3);
            r[0] = r[4];
            FEN_CALL(DocSessionStepLinks);
            r[6] = r[0];
        }
    }
    if (r[6] == 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(DocRunRequests);
        r[6] = r[0];
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionRequests);
    while (r[1] != 0) {
        FEN_CYCLES(4);
        r[7] = fen::Ld32(r, r[1] + kDocRequestNext);
        if (fen::Ld32(r, r[1] + kDocRequestResult) != 0) {
            FEN_CYCLES(6);
            fen::St32(r, r[fen::SP], r[1]);
            r[0] = r[4];
            FEN_CALL(DocRequestReport);
            r[0] = r[4];
            r[1] = fen::Ld32(r, r[fen::SP]);
            FEN_CALL(DocOpUnlink);
        }
        r[1] = r[7];
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(DocRunQueuedCalls);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionFinished) != 0) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = 0;
            FEN_CALL(DocSessionClose);
            r[0] = r[4];
            FEN_CALL(DocSessionReset);
        }
        r[0] = r[6];
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Dispatches a kind word received for a key: to the key's link when it has
// one (a direct link answers kinds below 100 itself), to a link opened for
// an entry whose record B waits, else as a relayed reply.
// r4 = handle, r5 = key, r6 = kind word, r7 = text, r8 = code, r9 = extra, r10 = the link.
FEN_FUNC(DocParseKindCodes) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    FEN_CALL(DocLinkFind);
    r[10] = r[0];
    if (r[10] == 0) {
        FEN_CYCLES(5);
        r[0] = r[4], r[1] = r[5], r[2] = r[fen::SP];
        FEN_CALL_NTH(DocHashLookup, 1);
        r[1] = fen::Ld32(r, r[fen::SP]);
        if (r[0] != 0 && fen::Ld32(r, r[1] + kDocEntryDetailB) != 0 &&
            fen::Ld16(r, fen::Ld32(r, r[1] + kDocEntryDetailB) + kDocEntryBWaiting) != 0) {
            FEN_CYCLES(5);
            r[0] = r[4], r[1] = r[5], r[2] = 1;
            FEN_CALL(DocLinkCreate);
            r[10] = r[0];
            if (r[10] == 0) {
                r[0] = 1;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
            FEN_CYCLES(4);
            r[0] = r[4], r[1] = r[10];
            if (fen::Ld32(r, fen::Ld32(r, r[fen::SP]) + kDocEntryState) == 0)
                FEN_CALL(DocLinkOpenViaServer);
            else
                FEN_CALL(DocLinkOpenDirect);
            if (r[0] != 0) {
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
        } else {
            FEN_CYCLES(3);
            if (r[8] == kDocCodeNoReply) {
                r[0] = 3;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
            FEN_CYCLES(3);
            r[0] = r[4], r[1] = r[5], r[2] = r[6], r[3] = r[7];
            FEN_CALL_NTH(DocRelayMessage, 1);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
    } else if (fen::Ld32(r, r[10] + kDocLinkState) == kDocLinkFinished) {
        FEN_CYCLES(5);
        r[0] = r[4], r[1] = r[5], r[2] = r[fen::SP];
        FEN_CALL_NTH(DocHashLookup, 2);
        if (r[0] != 0) {
            FEN_CYCLES(3);
            r[1] = fen::Ld32(r, fen::Ld32(r, r[fen::SP]) + kDocEntryDetailB);
            if (r[1] != 0) fen::St16(r, r[1] + kDocEntryBWaiting, 0);
        }
        FEN_CYCLES(3);
        if (r[8] == kDocCodeNoReply) {
            r[0] = 3;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        if (static_cast<fen::s32>(r[6]) < static_cast<fen::s32>(kDocKindReplyLimit)) {
            FEN_CYCLES(3);
            r[0] = r[4], r[1] = r[5], r[2] = r[6], r[3] = r[7];
            FEN_CALL_NTH(DocRelayMessage, 2);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
    }
    FEN_CYCLES(3);
    if (r[9] != 0) {
        FEN_CYCLES(2);
        r[0] = r[10], r[1] = r[9];
        FEN_CALL(DocLinkWaitAppend);
    }
    FEN_CYCLES(4);
    r[0] = r[4], r[1] = r[10], r[2] = r[6], r[3] = r[7];
    FEN_CALL(DocLinkQueueMessage);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Sends the unsent part of a buffer as far as the socket takes it; with
// consume the sent bytes leave the buffer, else the sent offset moves on.
// r4 = handle, r5 = socket, r6 = buffer, r7 = closed-flag pointer,
// r8 = bytes sent in all, r9 = bytes remaining.
FEN_FUNC(DocSendBuffered) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 20; // three outgoing words, the closed flag, the count sent
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[9] = fen::Ld32(r, r[6] + kDtbLength) - fen::Ld32(r, r[6] + kDtbSentOffset);
    r[8] = 0;
    fen::St32(r, r[fen::SP] + 12, 0);
    if (r[9] == 0) {
        r[0] = 0;
        r[fen::SP] += 20;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    do {
        FEN_CYCLES(12);
        r[0] = r[4], r[1] = r[5];
        r[2] = fen::Ld32(r, r[6] + kDtbData) + fen::Ld32(r, r[6] + kDtbSentOffset) + r[8];
        r[3] = r[9];
        fen::OutArg(r, 0, r[fen::SP] + 12);
        fen::OutArg(r, 1, r[fen::SP] + 16);
        fen::OutArg(r, 2, fen::InArg(r, f, 1));
        FEN_CALL(DocSendRaw);
        if (r[0] != 0) {
            r[fen::SP] += 20;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        r[0] = fen::Ld32(r, r[fen::SP] + 16);
        r[8] += r[0];
        r[9] -= r[0];
    } while (r[0] != 0 && r[9] != 0);
    FEN_CYCLES(4);
    if (fen::InArg(r, f, 0) != 0) {
        if (static_cast<fen::s32>(r[8]) > 0) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[6] + kDtbData);
            r[1] = r[0] + r[8];
            r[2] = fen::Ld32(r, r[6] + kDtbLength) - r[8] + 1;
            FEN_CALL(MemMove);
            fen::St32(r, r[6] + kDtbLength, fen::Ld32(r, r[6] + kDtbLength) - r[8]);
        }
    } else {
        FEN_CYCLES(2);
        fen::St32(r, r[6] + kDtbSentOffset, fen::Ld32(r, r[6] + kDtbSentOffset) + r[8]);
    }
    FEN_CYCLES(3);
    if (r[7] != 0) fen::St32(r, r[7], fen::Ld32(r, r[fen::SP] + 12));
    r[0] = 0;
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
