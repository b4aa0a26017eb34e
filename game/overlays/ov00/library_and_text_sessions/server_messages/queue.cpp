// A session's failure record and its deferred call queue. Callbacks never run
// where an event happens: the event is queued and run at the end of a pass.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/free_word.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

using namespace ov00;

// (handle, code, text): status text and error code of the session.
FEN_FUNC(DocSetError) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, r[4]);
    r[1] = r[2];
    r[2] = kDocSessionStatusBytes;
    FEN_CALL(DocCopyFixed);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[4]) + kDocSessionErrorCode, r[5]);
    FEN_POP_RETURN(kR4 | kR5);
}

// (handle, value, code): code 1 finishes the session; with a result callback
// the report is queued for it, even when its record could not be allocated.
FEN_FUNC(DocQueueResult) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, r[4]);
    if (r[6] == 1) fen::St32(r, r[7] + kDocSessionFinished, 1);
    r[0] = fen::Ld32(r, r[7] + kDocSessionSlots);
    if (r[0] == 0) {
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = kDocResultBytes;
    FEN_CALL(ULibAlloc);
    FEN_CYCLES(8);
    if (r[0] != 0) {
        fen::St32(r, r[0] + kDocResultValue, r[5]);
        fen::St32(r, r[0] + kDocResultCode, r[6]);
        fen::St32(r, r[0] + kDocResultError, fen::Ld32(r, r[7] + kDocSessionErrorCode));
        fen::St32(r, r[0] + kDocResultSession, r[7]);
    }
    r[3] = r[0];
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, kDocPayloadResult);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[7] + kDocSessionSlots);
    r[2] = fen::Ld32(r, r[7] + kDocSessionSlots + 4);
    FEN_CALL(DocQueueCall);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {

using ov00::usession::FreeWord;

// FreeWord, only when the word holds a block.
fen::Flow FreeWordIfSet(fen::Frame& f, u32* r, u32 cell) {
    if (fen::Ld32(r, cell) == 0) return fen::Flow::Next;
    return FreeWord(f, r, cell);
}

// The element blocks of the pointer arrays at payload + first (and + second
// when given) for indexes below the count; r6 the payload, r7 the count.
fen::Flow FreeElements(fen::Frame& f, u32* r, u32 first, u32 second) {
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[7]); r[8]++) {
        FEN_CYCLES(9);
        FEN_DO(FreeWord(f, r, fen::Ld32(r, r[6] + first) + 4 * r[8]));
        if (second != 0) FEN_DO(FreeWord(f, r, fen::Ld32(r, r[6] + second) + 4 * r[8]));
    }
    return fen::Flow::Next;
}

} // namespace

// (handle, call): runs the callback, releases the payload by its kind, frees the node.
FEN_FUNC(DocRunQueuedCall) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = fen::Ld32(r, r[5] + kDocCallPayload);
    r[2] = fen::Ld32(r, r[5] + kDocCallData);
    r[12] = fen::Ld32(r, r[5] + kDocCallCallback);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, r[5] + kDocCallPayload);
    switch (fen::Ld32(r, r[5] + kDocCallKind)) {
    case 2:
    case 11: FEN_DO(FreeWord(f, r, r[6] + 8)); break;
    case 3:
        r[7] = fen::Ld32(r, r[6] + 56);
        FEN_DO(FreeElements(f, r, 60, 64));
        FEN_DO(FreeWord(f, r, r[6] + 60));
        FEN_DO(FreeWord(f, r, r[6] + 64));
        break;
    case 4: FEN_DO(FreeWord(f, r, r[6] + 12)); break;
    case 7: FEN_DO(FreeWordIfSet(f, r, r[6] + 16)); break;
    case 8:
    case 13: FEN_DO(FreeWordIfSet(f, r, r[6] + 8)); break;
    case 9:
        r[7] = fen::Ld32(r, r[6] + 4);
        FEN_DO(FreeElements(f, r, 8, 0));
        FEN_DO(FreeWord(f, r, r[6] + 8));
        break;
    case 12:
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[6]);
        r[2] = 0;
        FEN_CALL(DocEntryReleaseRequests);
        break;
    case 14:
        r[7] = fen::Ld32(r, r[6] + 12);
        if (r[7] == 0) break;
        FEN_DO(FreeElements(f, r, 4, 8));
        FEN_DO(FreeWord(f, r, r[6] + 4));
        FEN_DO(FreeWord(f, r, r[6] + 8));
        break;
    default: break;
    }
    FEN_CYCLES(5);
    FEN_DO(FreeWord(f, r, r[5] + kDocCallPayload));
    r[0] = r[5];
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {

// Key 0: every queued call, also those the callbacks queue meanwhile.
fen::Flow RunAll(fen::Frame& f, u32* r) {
    for (;;) {
        FEN_CYCLES(5);
        r[7] = fen::Ld32(r, r[4]);
        r[6] = fen::Ld32(r, r[7] + kDocSessionQueueHead);
        if (r[6] == 0) return fen::Flow::Next;
        fen::St32(r, r[7] + kDocSessionQueueHead, 0);
        fen::St32(r, r[7] + kDocSessionQueueTail, 0);
        while (r[6] != 0) {
            FEN_CYCLES(5);
            r[7] = fen::Ld32(r, r[6] + kDocCallNext);
            r[0] = r[4];
            r[1] = r[6];
            FEN_CALL(DocRunQueuedCall);
            r[6] = r[7];
        }
    }
}

// A key: the calls of that request and every result report; the others go
// back, in their order, behind what the callbacks queued meanwhile.
// r8 kept head, r9 kept tail, r10 last kept node.
fen::Flow RunKeyed(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    r[7] = fen::Ld32(r, r[4]);
    r[8] = r[6] = fen::Ld32(r, r[7] + kDocSessionQueueHead);
    r[9] = fen::Ld32(r, r[7] + kDocSessionQueueTail);
    r[10] = 0;
    fen::St32(r, r[7] + kDocSessionQueueHead, 0);
    fen::St32(r, r[7] + kDocSessionQueueTail, 0);
    while (r[6] != 0) {
        FEN_CYCLES(8);
        r[7] = fen::Ld32(r, r[6] + kDocCallNext);
        if (fen::Ld32(r, r[6] + kDocCallKey) == r[5] || fen::Ld32(r, r[6] + kDocCallKind) == kDocPayloadResult) {
            if (r[10] != 0) {
                fen::St32(r, r[10] + kDocCallNext, r[7]);
            } else {
                r[8] = r[7];
            }
            if (r[6] == r[9]) r[9] = r[10];
            r[0] = r[4];
            r[1] = r[6];
            FEN_CALL(DocRunQueuedCall);
        } else {
            r[10] = r[6];
        }
        r[6] = r[7];
    }
    FEN_CYCLES(6);
    if (r[8] == 0) return fen::Flow::Next;
    r[7] = fen::Ld32(r, r[4]);
    if (fen::Ld32(r, r[7] + kDocSessionQueueHead) == 0) {
        fen::St32(r, r[7] + kDocSessionQueueHead, r[8]);
    } else {
        fen::St32(r, fen::Ld32(r, r[7] + kDocSessionQueueTail) + kDocCallNext, r[8]);
    }
    fen::St32(r, r[7] + kDocSessionQueueTail, r[9]);
    return fen::Flow::Next;
}

} // namespace

// (handle, key) -> 0: runs the queued calls, all of them for key 0.
FEN_FUNC(DocRunQueuedCalls) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[5] == 0) {
        FEN_DO(RunAll(f, r));
    } else {
        FEN_DO(RunKeyed(f, r));
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
