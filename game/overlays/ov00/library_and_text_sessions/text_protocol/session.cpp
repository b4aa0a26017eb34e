// The text-protocol session object: destruction, reset, the pair array's
// destruction and the operation queue's unlink step. Every routine takes a
// session handle, the address of the word that holds the session.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace {

// Clears a text buffer's words `Offsets` and frees its block, as the reset
// does for each buffer (its N-th free); r5 = the session, r6 = the buffer's offset.
template <int N, u32... Offsets>
fen::Flow FreeBuffer(fen::Frame& f, u32* r) {
    FEN_CYCLES(2 + sizeof...(Offsets));
    ((fen::St32(r, r[5] + r[6] + Offsets, 0)), ...);
    r[0] = fen::Ld32(r, r[5] + r[6] + kDtbData);
    FEN_CALL_NTH(ULibFree, N);
    fen::St32(r, r[5] + r[6] + kDtbData, 0);
    return fen::Flow::Next;
}

} // namespace

// Closes the session with the goodbye, lets the extension forget it, and
// releases the pair array, the entry table and the record.
FEN_FUNC(DocSessionDestroy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    r[1] = 1;
    FEN_CALL(DocSessionClose);
    FEN_CALL(DocExtIsStarted);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = r[5] + kDocExtLists;
        FEN_CALL(DocExtUnregister);
        FEN_CALL(DocExtHasNoServices);
        if (r[0] != 0) {
            FEN_CYCLES(2);
            FEN_CALL(DocExtHasNoHandlers);
            if (r[0] != 0) FEN_CALL(DocExtRelease);
        }
    }
    FEN_CYCLES(8);
    r[0] = r[4];
    FEN_CALL(DocPairArrayDestroy);
    r[0] = fen::Ld32(r, r[5] + kDocSessionHash);
    FEN_CALL(ULibHashDestroy);
    r[0] = r[5];
    FEN_CALL(ULibFree);
    fen::St32(r, r[4], 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Empties the session for a new start: buffers freed, state idle, the pair
// array rebuilt, the operations released; the entries keep only their keys
// and cached data.
FEN_FUNC(DocSessionReset) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4]);
    fen::St8(r, r[5] + kDocSessionIdentityA, 0);
    fen::St8(r, r[5] + kDocSessionIdentityB, 0);
    fen::St8(r, r[5] + kDocSessionIdentityC, 0);
    fen::St32(r, r[5] + kDocSocket, ~0u);
    fen::St32(r, r[5] + kDocSessionState, kDocIdle);
    r[6] = kDocRecvBuf;
    FEN_DO((FreeBuffer<1, kDtbLength, kDtbSentOffset, kDtbCapacity>(f, r)));
    r[6] = kDocMsgBuf;
    FEN_DO((FreeBuffer<2, kDocMsgCapacity>(f, r)));
    r[6] = kDocSessionOutput;
    FEN_DO((FreeBuffer<3, kDtbLength, kDtbSentOffset, kDtbCapacity>(f, r)));
    r[6] = kDocSessionOptionTextA;
    FEN_DO((FreeBuffer<4, kDtbLength, kDtbSentOffset, kDtbCapacity>(f, r)));
    r[6] = kDocSessionOptionTextB;
    FEN_DO((FreeBuffer<5, kDtbLength, kDtbSentOffset, kDtbCapacity>(f, r)));
    FEN_CYCLES(4);
    r[0] = r[4];
    FEN_CALL(DocPairArrayDestroy);
    r[0] = r[4];
    FEN_CALL(DocPairArrayCreate);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(DocSessionDestroy);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kDocNextOpId, 2);
    for (;;) {
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, r[5] + kDocSessionRequests);
        if (r[1] == 0) break;
        r[0] = r[4];
        FEN_CALL(DocOpUnlink);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[5] + kDocSessionRequests, 0);
    fen::St32(r, r[5] + kDocSessionCount, 0);
    r[0] = r[4];
    r[1] = DocEntryClearVisit_routine.address;
    r[2] = 0;
    FEN_CALL(DocEntryWalk);
    FEN_CYCLES(12);
    fen::St32(r, r[5] + kDocSessionSecondNumber, 0);
    fen::St32(r, r[5] + kDocSessionOwnId, 0);
    fen::St32(r, r[5] + kDocSessionNumber, 0);
    fen::St32(r, r[5] + kDocSessionQueryCount, 0);
    fen::St32(r, r[5] + kDocSessionFinished, 0);
    fen::St32(r, r[5] + kDocSessionLinks, 0);
    fen::St32(r, r[5] + kDocSessionStatusNumber, ~0u);
    fen::St8(r, r[5] + kDocSessionStatusTextA, 0);
    fen::St8(r, r[5] + kDocSessionStatusTextB, 0);
    fen::St32(r, r[5] + kDocLastActivity, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Destroys the session's pair array when it has one.
FEN_FUNC(DocPairArrayDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0]);
    r[0] = fen::Ld32(r, r[4] + kDocSessionPairs);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        FEN_CALL(ULibArrayDestroy);
        fen::St32(r, r[4] + kDocSessionPairs, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Takes an operation out of the queue and releases it; one not queued is
// left alone.
FEN_FUNC(DocOpUnlink) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0]);
    r[2] = 0; // previous operation
    r[3] = fen::Ld32(r, r[4] + kDocSessionRequests);
    while (r[3] != 0) {
        FEN_CYCLES(3);
        if (r[3] == r[1]) {
            FEN_CYCLES(4);
            r[12] = fen::Ld32(r, r[3] + kDocRequestNext);
            if (r[2] == 0)
                fen::St32(r, r[4] + kDocSessionRequests, r[12]);
            else
                fen::St32(r, r[2] + kDocRequestNext, r[12]);
            FEN_CALL(DocRequestFree);
            FEN_POP_RETURN(kR4);
        }
        r[2] = r[3];
        r[3] = fen::Ld32(r, r[3] + kDocRequestNext);
    }
    FEN_POP_RETURN(kR4);
}
