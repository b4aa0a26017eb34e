// Replies to a session's requests: the dispatch by request type and the
// handlers whose replies carry at most one number. A handler either reports
// the reply and releases the request (0) or leaves its nonzero result in it.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

using namespace ov00;

// (handle, request, message) -> the handler's result, kept in the request when not 0.
FEN_FUNC(DocDispatchReply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    switch (fen::Ld32(r, r[4] + kDocRequestType)) {
    case 0: FEN_CALL(DocHandleLoginReply); break;
    case 1: FEN_CALL(DocHandleNumberReply); break;
    case 2: FEN_CALL(DocHandleIdRecordReply); break;
    case 4: FEN_CALL(DocHandleAckReplyA); break;
    case 5: FEN_CALL(DocHandleIdReply); break;
    case 6: FEN_CALL(DocHandleAckReplyB); break;
    default: r[0] = 0; break;
    }
    FEN_CYCLES(3);
    if (r[0] != 0) fen::St32(r, r[4] + kDocRequestResult, r[0]);
    FEN_POP_RETURN(kR4);
}

namespace {

// What tells the four handlers apart: their literal words, prefix length and payload.
struct SimpleReply {
    u32 prefixPool, prefixLength, failurePool, keyPool, noMemoryPool, payloadBytes;
    bool ownId; // the payload's +4 is the session's id
};

constexpr SimpleReply kNumberReply{kDocNumberReplyPrefixPool,
                                   5,
                                   kDocNumberReplyFailurePool,
                                   kDocNumberReplyKeyPool,
                                   kDocNumberReplyNoMemoryPool,
                                   8,
                                   false};
constexpr SimpleReply kIdReply{kDocIdReplyPrefixPool, 5, kDocIdReplyFailurePool, 0, kDocIdReplyNoMemoryPool, 8, true};
constexpr SimpleReply kAckReplyA{
    kDocAckReplyAPrefixPool, 4, kDocAckReplyAFailurePool, 0, kDocAckReplyANoMemoryPool, 4, false};
constexpr SimpleReply kAckReplyB{
    kDocAckReplyBPrefixPool, 4, kDocAckReplyBFailurePool, 0, kDocAckReplyBNoMemoryPool, 4, false};

// Error 1 with the handler's failure text, a failure result queued; r0 = 3.
fen::Flow Malformed(fen::Frame& f, u32* r, const SimpleReply& h, u32 nthDocSetError, u32 nthDocQueueResult) {
    r[0] = r[4];
    r[1] = 1;
    r[2] = fen::Ld32(r, h.failurePool);
    FEN_CALL_NTH(DocSetError, nthDocSetError);
    r[0] = r[4];
    r[1] = 3;
    r[2] = 1;
    FEN_CALL_NTH(DocQueueResult, nthDocQueueResult);
    r[0] = 3;
    return fen::Flow::Next;
}

// r4 handle, r5 request, r6 message, r7 the number; 16-byte buffer at sp + 8
// (the two stack words of DocQueueCall below it).
fen::Flow HandleSimpleReply(fen::Frame& f, u32* r, const SimpleReply& h, u32 nthDocSetError, u32 nthDocQueueResult) {
    FEN_CYCLES(8);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = 1;
    FEN_CALL(DocHandleErrorMessage);
    FEN_CYCLES(3);
    if (r[0] == 1) {
        r[0] = 4;
        return fen::Flow::Next;
    }
    r[0] = r[6];
    r[1] = fen::Ld32(r, h.prefixPool);
    r[2] = h.prefixLength;
    FEN_CALL(StrCompareN);
    FEN_CYCLES(3);
    if (r[0] != 0) return Malformed(f, r, h, nthDocSetError, nthDocQueueResult);
    r[7] = 0;
    if (h.keyPool != 0) {
        FEN_CYCLES(6);
        r[0] = r[6];
        r[1] = fen::Ld32(r, h.keyPool);
        r[2] = fen::Sp(r, 8);
        r[3] = 16;
        FEN_CALL(DocGetKeyValue);
        if (r[0] == 0) return Malformed(f, r, h, nthDocSetError + 1, nthDocQueueResult + 1);
        r[0] = fen::Sp(r, 8);
        FEN_CALL(StrToInt);
        r[7] = r[0];
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[5] + kDocRequestCallback) != 0) {
        FEN_CYCLES(6);
        r[0] = h.payloadBytes;
        FEN_CALL(ULibAlloc);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, h.noMemoryPool);
            FEN_CALL(DocSetStatusText);
            r[0] = 1;
            return fen::Flow::Next;
        }
        FEN_CYCLES(10);
        fen::St32(r, r[0], 0);
        if (h.payloadBytes == 8) {
            fen::St32(r, r[0] + 4, h.ownId ? fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionOwnId) : r[7]);
        }
        r[7] = r[3] = r[0];
        fen::OutArg(r, 0, r[5]);
        fen::OutArg(r, 1, 0);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[5] + kDocRequestCallback);
        r[2] = fen::Ld32(r, r[5] + kDocRequestCallbackData);
        FEN_CALL(DocQueueCall);
        if (r[0] != 0) {
            r[6] = r[0];
            r[0] = r[7];
            FEN_CALL(ULibFree);
            r[0] = r[6];
            return fen::Flow::Next;
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(DocOpUnlink);
    r[0] = 0;
    return fen::Flow::Next;
}

fen::Flow SimpleReplyBody(fen::Frame& f, u32* r, const SimpleReply& h, u32 nthDocSetError, u32 nthDocQueueResult) {
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_DO(HandleSimpleReply(f, r, h, nthDocSetError, nthDocQueueResult));
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

} // namespace

// (handle, request of type 1, message) -> 0, 1, 3 or 4: the reply's number.
FEN_FUNC(DocHandleNumberReply) { return SimpleReplyBody(f, r, kNumberReply, 1, 1); }
// (handle, request of type 5, message) -> 0, 1, 3 or 4: the session's id as it is now.
FEN_FUNC(DocHandleIdReply) { return SimpleReplyBody(f, r, kIdReply, 1, 1); }
// (handle, request of type 4 or 6, message) -> 0, 1, 3 or 4: the reply arrived.
FEN_FUNC(DocHandleAckReplyA) { return SimpleReplyBody(f, r, kAckReplyA, 1, 1); }
FEN_FUNC(DocHandleAckReplyB) { return SimpleReplyBody(f, r, kAckReplyB, 1, 1); }
