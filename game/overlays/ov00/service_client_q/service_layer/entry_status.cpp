// What the game and the handle steps ask of a caller's handle: its session
// entry record and status, the entry checks before a message is handled, and
// the handle set's change routine.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace {
constexpr u32 kScratchBytes = 256; // a value of the entry's 256-byte text, with its zero
constexpr u32 kNoPosition = 0xFFFFFFFF;
} // namespace

// 1 once the request has completed.
FEN_FUNC(SvcqRequestDone) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolDone) + kSvcqRequestGlobalsRequest);
    r[0] = r[1] != 0 && fen::Ld32(r, r[1] + kSvcqRequestState) == kSvcqRequestStateDone ? 1 : 0;
    FEN_RETURN_LR();
}

// (r0, 0, 0, r1) to the routine the image names.
FEN_FUNC(SvcqForwardF) {
    FEN_CYCLES(5);
    r[3] = r[1];
    r[1] = 0;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kSvcqForwardFPool));
}

// Fills the 532-byte record with the session entry of the caller's handle.
FEN_FUNC(SvcqEntryRecordGet) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[5] = r[0];
    r[6] = r[1];
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolEntryRecordGet) + kSvcqHandleSetGlobalsHandleSet);
    fen::St32(r, r[fen::SP], kNoPosition);
    r[0] = 0;
    if (r[4] != 0) {
        FEN_CALL(SvcqRequestDone);
    }
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(SvcqCallerRecordGet);
    r[1] = r[5];
    FEN_CALL(SysgHandleNumber);
    FEN_CYCLES(4);
    r[7] = r[0];
    if (static_cast<s32>(r[7]) > 0) {
        r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetHolder);
        r[1] = r[7];
        r[2] = r[fen::SP];
        FEN_CALL(SvcqEntryLookupB);
        if (r[0] != 0) {
            r[0] = 0;
            r[fen::SP] += 12;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[fen::SP]);
    if (static_cast<s32>(r[7]) < 1 || r[1] == kNoPosition) {
        r[0] = 0;
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetHolder);
    r[2] = r[6];
    FEN_CALL(SvcqSessionEntryCopy);
    r[0] = r[0] == 0 ? 1 : 0;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
// Stores the byte value of a status field into *out (0 when the field is
// missing or empty); r4 = the record, r8 = the scratch area.
fen::Flow StatusField(fen::Frame& f, u32* r, u32 keyPool, u32 out, u32 nthSvcqStrField, u32 nthStrToLong) {
    FEN_CYCLES(6);
    r[5] = out;
    if (r[5] == 0) return fen::Flow::Next;
    r[0] = fen::Ld32(r, keyPool);
    r[1] = r[8];
    r[2] = r[4] + kSvcqSessionEntryRecordTextA;
    r[3] = '/';
    FEN_CALL_NTH(SvcqStrField, nthSvcqStrField);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) >= 1) {
        r[0] = r[8];
        r[1] = 0;
        r[2] = 10;
        FEN_CALL_NTH(StrToLong, nthStrToLong);
    } else {
        r[0] = 0;
    }
    fen::St8(r, r[5], r[0]);
    return fen::Flow::Next;
}
} // namespace

// The status byte of the caller's handle's entry, with two numbers of its
// status text and its second text where asked for.
FEN_FUNC(SvcqEntryStatusGet) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kSvcqSessionEntryRecordBytes + kScratchBytes;
    r[9] = r[1];
    r[10] = r[2];
    r[7] = r[3];
    r[4] = r[fen::SP];
    r[8] = r[4] + kSvcqSessionEntryRecordBytes;
    r[1] = r[4];
    FEN_CALL(SvcqEntryRecordGet);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        if (r[9] != 0) fen::St8(r, r[9], 0);
        if (r[10] != 0) fen::St8(r, r[10], 0);
        r[0] = 0;
        r[fen::SP] += kSvcqSessionEntryRecordBytes + kScratchBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[6] = fen::Ld32(r, r[4] + kSvcqSessionEntryRecordStatus);
    if (r[6] == kSvcqEntryStatusFields) {
        FEN_DO(StatusField(f, r, kSvcqStatusKeyAPool, r[9], 1, 1));
        FEN_DO(StatusField(f, r, kSvcqStatusKeyBPool, r[10], 2, 2));
    } else {
        FEN_CYCLES(4);
        if (r[9] != 0) fen::St8(r, r[9], 0);
        if (r[10] != 0) fen::St8(r, r[10], 0);
    }
    FEN_CYCLES(3);
    if (r[7] != 0) {
        r[0] = r[7];
        r[1] = r[4] + kSvcqSessionEntryRecordTextB;
        FEN_CALL(StrCopy);
    }
    r[0] = r[6] & 0xFF;
    r[fen::SP] += kSvcqSessionEntryRecordBytes + kScratchBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Sets the handle set's change routine and its argument; 0 without a handle set.
FEN_FUNC(SvcqHandleChangeRoutineSet) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet);
    if (r[2] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[2] + kSvcqHandleSetChangeRoutine, r[0]);
    fen::St32(r, r[2] + kSvcqHandleSetChangeArg, r[1]);
    r[0] = 1;
    FEN_RETURN_LR();
}

// 1 when the held session has an entry for the id with word +8 or +12 set.
FEN_FUNC(SvcqEntryLookupPair) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    if (r[4] == 0 || fen::Ld32(r, r[4]) == 0 || fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionIdle) != 0) {
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP];
    FEN_CALL_NTH(DocHashLookup, 1);
    FEN_CYCLES(4);
    if (r[0] != 0 && fen::Ld32(r, fen::Ld32(r, r[fen::SP]) + kDocEntryDetailA) != 0) {
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP];
    FEN_CALL_NTH(DocHashLookup, 2);
    FEN_CYCLES(4);
    r[0] = r[0] != 0 && fen::Ld32(r, fen::Ld32(r, r[fen::SP]) + kDocEntryDetailB) != 0 ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Hands one message for the id to the held session: 2 without a session or
// while it refuses messages, 0 while it is idle.
FEN_FUNC(SvcqEntryMessage) {
    FEN_CYCLES(6);
    if (r[0] == 0 || fen::Ld32(r, r[0]) == 0) {
        r[0] = 2;
        FEN_RETURN_LR();
    }
    r[3] = fen::Ld32(r, r[0]);
    if (fen::Ld32(r, r[3] + kDocSessionIdle) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    if (fen::Ld32(r, r[3] + kDocSessionState) == kDocSessionStateRefusing) {
        FEN_CYCLES(4);
        fen::Push(r, kR3 | kLr);
        r[1] = fen::Ld32(r, kSvcqEntryMessageRefusedTextPool);
        FEN_CALL(DocSetStatusText);
        r[0] = 2;
        FEN_POP_RETURN(kR3);
    }
    r[2] = 1;
    FEN_TAIL(DocEntryReleaseRequests);
}
