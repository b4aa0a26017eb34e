// The HTTP client's entry routines that layer Q calls: the client's start and
// stop, its three parameter texts, the three kinds of request the game sends
// and the cancel of the one in progress. Each request keeps with it what its
// completion reads (kind, the caller's value and the routine's own buffers).
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

// r0 = the block the allocate routine held in *allocWord gave for (r0 bytes,
// 4-byte alignment).
fen::Flow Allocate(fen::Frame& f, u32* r, u32 allocWord, u32 nth) {
    r[1] = 4;
    r[12] = fen::Ld32(r, allocWord);
    FEN_CALL_ADDRESS_NTH(r[12], nth);
    return fen::Flow::Next;
}

// Releases the block r0 through the release routine held in *releaseWord.
fen::Flow Release(fen::Frame& f, u32* r, u32 releaseWord, u32 nth) {
    r[12] = fen::Ld32(r, releaseWord);
    FEN_CALL_ADDRESS_NTH(r[12], nth);
    return fen::Flow::Next;
}

// Writes the base64 form of r2 bytes at r1 into r0 and ends it with a zero.
fen::Flow EncodeTerminated(fen::Frame& f, u32* r, u32 nth) {
    r[6] = r[0];
    FEN_CALL_NTH(HttpBase64Encode, nth);
    fen::St8(r, r[6] + r[0], 0);
    return fen::Flow::Next;
}

} // namespace

// Brings the client up: the routines and words, the station id and format
// text, copies of the two texts, the base64 forms of texts A and B, the locks
// and workers, and the link information.
FEN_FUNC(HttpLibStart) {
    FEN_CYCLES(24);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[3];
    r[9] = r[2];
    r[8] = fen::Ld32(r, kHttpGlobalPool);
    fen::St32(r, r[8] + kHglobAllocHook, r[4]);
    fen::St32(r, r[8] + kHglobFreeHook, r[5]);
    fen::St32(r, r[8] + kHglobRequestCallback, fen::InArg(r, f, 2));
    fen::St32(r, r[8] + kHglobSessionError, 0);
    fen::St32(r, r[8] + kHglobCodedTexts, 0);
    fen::St32(r, r[8] + kHglobCodedTexts + 4, 0);
    fen::St32(r, r[8] + kHglobCodedTexts + 8, 0);
    fen::St32(r, r[8] + kHglobLinkTextBuilt, 0);
    fen::St32(r, r[8] + kHglobValueText, 0);
    fen::St32(r, r[8] + kHglobServerUrl, 0);
    fen::St32(r, r[8] + kHglobCurrentRequest, 0xFFFFFFFFu);
    r[0] = fen::Ld32(r, kHttpLibStartStationIdPool);
    FEN_CALL(HttpLibSetStationId);
    r[0] = fen::Ld32(r, kHttpLibStartFormatPool);
    FEN_CALL(HttpLibFormatText);

    r[6] = kHttpSessionNoMemory; // the code a failed copy leaves
    r[0] = r[9];
    FEN_CALL_NTH(HttpStrDup, 1);
    fen::St32(r, r[8] + kHglobServerUrl, r[0]);
    if (r[0] != 0) {
        FEN_CYCLES(6);
        r[0] = r[7];
        FEN_CALL_NTH(HttpStrDup, 2);
        fen::St32(r, r[8] + kHglobValueText, r[0]);
    }
    if (r[0] != 0) {
        FEN_CYCLES(16);
        r[7] = fen::Ld32(r, kHttpLibStartTextABufferPool);
        r[1] = fen::InArg(r, f, 0);
        r[2] = kHttpTextABytes;
        r[0] = r[7];
        FEN_CALL_NTH(HttpBase64Encode, 1);
        fen::St8(r, r[7] + r[0], 0);
        r[7] = fen::Ld32(r, kHttpLibStartTextBBufferPool);
        r[1] = fen::InArg(r, f, 1);
        r[2] = kHttpTextBBytes;
        r[0] = r[7];
        FEN_CALL_NTH(HttpBase64Encode, 2);
        fen::St8(r, r[7] + r[0], 0);

        r[6] = kHttpSessionNoSetUp;
        FEN_CALL(HttpLibMutexInitA);
        if (r[0] != 0) FEN_CALL(HttpLibMutexInitB);
        if (r[0] != 0) {
            FEN_CYCLES(5);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = kHttpWorkerCount;
            FEN_CALL(HttpLibStartWorkers);
        }
        if (r[0] != 0) {
            FEN_CYCLES(7);
            r[0] = fen::Ld32(r, kHttpLibStartLinkInfoPool);
            FEN_CALL(HttpLibLinkInfo);
            fen::St32(r, r[8] + kHglobLinkTextBuilt, r[0]);
            fen::St32(r, r[8] + kHglobStarted, 1);
            r[0] = 1;
            r[fen::SP] += 4;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
    }

    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[8] + kHglobValueText);
    if (r[0] != 0) FEN_CALL_ADDRESS_NTH(r[5], 1);
    r[0] = fen::Ld32(r, r[8] + kHglobServerUrl);
    if (r[0] != 0) FEN_CALL_ADDRESS_NTH(r[5], 2);
    fen::St32(r, r[8] + kHglobSessionError, r[6]);
    r[0] = 0;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Starts the client's stop: the caller's word in +0, started cleared, then
// on into the stop routine with its own argument.
FEN_FUNC(HttpLibStopSet) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kHttpGlobalStopSetPool);
    fen::St32(r, r[1] + kHglobStopRoutine, r[0]);
    fen::St32(r, r[1] + kHglobStarted, 0);
    r[1] = fen::Ld32(r, kHttpLibStopRoutinePool);
    r[0] = fen::Ld32(r, kHttpLibStopArgPool);
    FEN_JUMP(r[1]);
}

// Stores the three parameter texts under the client's lock; a text that
// fails stops the rest, and the table is swept clean again.
FEN_FUNC(HttpParamsSet) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(HttpLockEnter);
    FEN_CALL_NTH(HttpHandleTableSweep, 1);
    r[0] = 0;
    r[1] = r[4];
    FEN_CALL_NTH(HttpLibSetCodedText, 1);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = 1;
        r[1] = r[5];
        FEN_CALL_NTH(HttpLibSetCodedText, 2);
    }
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = 2;
        r[1] = r[6];
        FEN_CALL_NTH(HttpLibSetCodedText, 3);
    }
    r[4] = r[0] != 0 ? 1 : 0;
    if (r[4] == 0) FEN_CALL_NTH(HttpHandleTableSweep, 2);
    FEN_CALL(HttpLockLeave);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Kind 1: the caller's value, answered into the client's fixed buffer.
FEN_FUNC(HttpQueryA) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16; // stack arguments, then the request and its header set
    r[4] = r[0];
    fen::OutArg(r, 0, kHttpQueryABufferBytes);
    fen::OutArg(r, 1, 0);
    r[0] = r[fen::SP] + 8;
    r[1] = r[fen::SP] + 12;
    r[2] = fen::Ld32(r, kHttpQueryAAddressPool);
    r[3] = fen::Ld32(r, kHttpQueryABufferPool);
    FEN_CALL(HttpRequestCreate);
    if (r[0] != 0) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[fen::SP] + 8);
        fen::St32(r, r[0] + kHrhKind, 1);
        fen::St32(r, r[0] + kHrhKindWordA, r[4]);
        r[1] = fen::Ld32(r, r[fen::SP] + 12);
        FEN_CALL(HttpRequestSubmit);
        r[0] = r[0] != 0 ? 1 : 0;
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

namespace {

// r0 = a base64 copy of the decimal text of r0, in a block of its own (0 when
// the block could not be had); the 12-byte text is the frame's at SP +20.
fen::Flow DecimalBase64(fen::Frame& f, u32* r, int nth, u32 nthRegister, u32 nthHttpBase64Encode) {
    r[1] = r[0];
    r[0] = r[fen::SP] + 20;
    if (nth == 1)
        FEN_CALL_NTH(HttpForward, 1);
    else
        FEN_CALL_NTH(HttpForward, 2);
    r[7] = r[0];
    if (nth == 1)
        FEN_CALL_NTH(HttpBase64Length, 1);
    else
        FEN_CALL_NTH(HttpBase64Length, 2);
    r[0] += 1;
    FEN_DO(Allocate(f, r, fen::Ld32(r, kHttpQueryBAllocPool), nthRegister));
    if (r[0] == 0) return fen::Flow::Next;
    r[1] = r[fen::SP] + 20;
    r[2] = r[7];
    FEN_DO(EncodeTerminated(f, r, nthHttpBase64Encode));
    r[0] = r[6];
    return fen::Flow::Next;
}

// Releases the blocks of HttpQueryB that are set (r9 count text, r8 value
// text, r10 reply buffer), newest first.
fen::Flow ReleaseQueryB(fen::Frame& f, u32* r, u32 nth) {
    const u32 releaseWord = fen::Ld32(r, kHttpQueryBAllocPool) + kHglobFreeHook - kHglobAllocHook;
    if (r[9] != 0) {
        r[0] = r[9];
        FEN_DO(Release(f, r, releaseWord, nth));
    }
    if (r[8] != 0) {
        r[0] = r[8];
        FEN_DO(Release(f, r, releaseWord, nth + 1));
    }
    r[0] = r[10];
    return Release(f, r, releaseWord, nth + 2);
}

} // namespace

// Kind 2: the caller's array of entries, its value and the entry count go
// as two base64 header texts; the answer lands in a buffer of 256 bytes an
// entry.
FEN_FUNC(HttpQueryB) {
    FEN_CYCLES(18);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 36; // stack arguments, request, header set, the 12-byte text
    r[4] = r[0];
    r[5] = r[1];
    r[11] = r[2];
    r[8] = r[9] = 0;
    r[6] = r[11] * kHttpQueryBReplyPerEntry;
    fen::Subs(r, r[6], 256);
    if (fen::LT(r)) r[6] = kHttpQueryBSmallReply;
    fen::St32(r, r[fen::SP] + 32, r[6]);
    r[0] = r[6];
    FEN_DO(Allocate(f, r, fen::Ld32(r, kHttpQueryBAllocPool), 1));
    r[10] = r[0];
    if (r[10] != 0) {
        FEN_CYCLES(6);
        r[0] = r[5];
        FEN_DO(DecimalBase64(f, r, 1, 2, 1));
        r[8] = r[0];
    }
    if (r[10] != 0 && r[8] != 0) {
        FEN_CYCLES(6);
        r[0] = r[11];
        FEN_DO(DecimalBase64(f, r, 2, 3, 2));
        r[9] = r[0];
    }
    if (r[10] == 0 || r[8] == 0 || r[9] == 0) {
        FEN_CYCLES(8);
        if (r[10] != 0) FEN_DO(ReleaseQueryB(f, r, 4));
        r[0] = fen::Ld32(r, kHttpQueryBErrorPool);
        fen::St32(r, r[0], kHttpSessionNoMemory);
        r[0] = 0;
        r[fen::SP] += 36;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }

    FEN_CYCLES(12);
    fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + 32));
    fen::OutArg(r, 1, 0);
    r[0] = r[fen::SP] + 8;
    r[1] = r[fen::SP] + 12;
    r[2] = fen::Ld32(r, kHttpQueryBAddressPool);
    r[3] = r[10];
    FEN_CALL(HttpRequestCreate);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        FEN_DO(ReleaseQueryB(f, r, 7));
        r[0] = 0;
        r[fen::SP] += 36;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[0] = fen::Ld32(r, r[fen::SP] + 12);
    r[1] = fen::Ld32(r, kHttpQueryBValueNamePool);
    r[2] = r[8];
    FEN_CALL_NTH(HttpRequestAddFormField, 1);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[fen::SP] + 12);
        r[1] = fen::Ld32(r, kHttpQueryBCountNamePool);
        r[2] = r[9];
        FEN_CALL_NTH(HttpRequestAddFormField, 2);
    }
    if (r[0] == 0) {
        FEN_CYCLES(10);
        FEN_DO(ReleaseQueryB(f, r, 10));
        r[0] = fen::Ld32(r, r[fen::SP] + 8);
        r[1] = fen::Ld32(r, r[fen::SP] + 12);
        FEN_CALL(HttpRequestRelease);
        r[0] = fen::Ld32(r, kHttpQueryBErrorPool);
        fen::St32(r, r[0], kHttpSessionNoMemory);
        r[0] = 0;
        r[fen::SP] += 36;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }

    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[fen::SP] + 8);
    fen::St32(r, r[0] + kHrhKind, 2);
    fen::St32(r, r[0] + kHrhKindWordA, r[4]);
    fen::St32(r, r[0] + kHrhCodedTextA, r[8]);
    fen::St32(r, r[0] + kHrhCodedTextB, r[9]);
    fen::St32(r, r[0] + kHrhKindWordB, r[11]);
    fen::St32(r, r[0] + kHrhBodyBuffer, r[10]);
    r[1] = fen::Ld32(r, r[fen::SP] + 12);
    FEN_CALL(HttpRequestSubmit);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        FEN_DO(ReleaseQueryB(f, r, 13));
        r[0] = 0;
    } else {
        r[0] = 1;
    }
    r[fen::SP] += 36;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Kind 3: the entry's text as a base64 header, the answer of the size the
// entry expects into the caller's buffer.
FEN_FUNC(HttpQueryC) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 16; // stack arguments, request, header set
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[3];
    r[9] = fen::Ld32(r, r[4] + kHttpQueryEntryNeed);
    fen::Subs(r, r[2], r[9]);
    if (fen::CC(r)) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kHttpQueryCErrorPool);
        fen::St32(r, r[0], kHttpSessionTooLong);
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    // Counting stops past the limit: a longer text is refused whatever its length.
    r[7] = 0;
    while (r[7] <= kHttpQueryEntryTextMax && fen::Ld8(r, r[4] + r[7]) != 0) {
        FEN_CYCLES(4);
        r[7]++;
    }
    if (r[7] > kHttpQueryEntryTextMax) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kHttpQueryCErrorPool);
        fen::St32(r, r[0], kHttpSessionTooLong);
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = 0;
    if (r[7] >= 1) {
        FEN_CYCLES(2);
        r[0] = r[7];
        FEN_CALL(HttpBase64Length);
    }
    r[0] += 1;
    FEN_DO(Allocate(f, r, fen::Ld32(r, kHttpQueryCAllocPool), 1));
    r[10] = r[0];
    if (r[10] == 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kHttpQueryCErrorPool);
        fen::St32(r, r[0], kHttpSessionNoMemory);
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }

    FEN_CYCLES(10);
    fen::OutArg(r, 0, r[9]);
    fen::OutArg(r, 1, r[8]);
    r[0] = r[fen::SP] + 8;
    r[1] = r[fen::SP] + 12;
    r[2] = fen::Ld32(r, kHttpQueryCAddressPool);
    r[3] = r[5];
    FEN_CALL(HttpRequestCreate);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[10];
        FEN_DO(Release(f, r, fen::Ld32(r, kHttpQueryCReleasePool), 2));
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    if (r[7] >= 1) {
        FEN_CYCLES(10);
        r[0] = r[10];
        r[1] = r[4];
        r[2] = r[7];
        FEN_DO(EncodeTerminated(f, r, 1));
        r[0] = fen::Ld32(r, r[fen::SP] + 12);
        r[1] = fen::Ld32(r, kHttpQueryCNamePool);
        r[2] = r[10];
        FEN_CALL(HttpRequestAddFormField);
        if (r[0] == 0) {
            FEN_CYCLES(8);
            r[0] = fen::Ld32(r, r[fen::SP] + 8);
            r[1] = fen::Ld32(r, r[fen::SP] + 12);
            FEN_CALL(HttpRequestRelease);
            r[0] = r[10];
            FEN_DO(Release(f, r, fen::Ld32(r, kHttpQueryCReleasePool), 3));
            r[0] = fen::Ld32(r, kHttpQueryCErrorPool);
            fen::St32(r, r[0], kHttpSessionNoMemory);
            r[0] = 0;
            r[fen::SP] += 16;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
    }

    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[fen::SP] + 8);
    fen::St32(r, r[0] + kHrhKind, 3);
    fen::St32(r, r[0] + kHrhKindWordA, r[10]);
    fen::St32(r, r[0] + kHrhKindWordB, r[9]);
    r[1] = fen::Ld32(r, r[fen::SP] + 12);
    FEN_CALL(HttpRequestSubmit);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[10];
        FEN_DO(Release(f, r, fen::Ld32(r, kHttpQueryCReleasePool), 4));
        r[0] = 0;
    } else {
        r[0] = 1;
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Cancels the request in progress; with the busy flag free there is none.
FEN_FUNC(HttpQueryCancel) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(HttpBusyTrySet);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        FEN_CALL(HttpBusyClear);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(8);
    FEN_CALL(HttpLockEnter);
    r[4] = fen::Ld32(r, fen::Ld32(r, kHttpCurrentRequestPool));
    FEN_CALL(HttpLockLeave);
    r[0] = r[4];
    FEN_CALL(HttpRequestCancel);
    FEN_POP_RETURN(kR4);
}
