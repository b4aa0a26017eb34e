// The auxiliary request layer: HTTPS requests started without waiting, one
// record per pending request in SvcAuxList, failures turned into the service
// layer's error pair and the caller's completion callback run once.
#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"

using namespace ov00;

namespace {
u32 AuxListHead(u32* r) { return fen::Ld32(r, kSvcAuxListHeadPool); }

// Releases one block of the service layers' allocator.
fen::Flow Release(fen::Frame& f, u32* r, u32 block, u32 nth) {
    r[0] = kSvarAllocKind;
    r[1] = block;
    FEN_CALL_NTH(SysgCallHook, nth);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(SvcAuxPoll) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SvcqErrorPending);
    if (r[0] == 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(UpHttpsPollForward);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// r0 = the four words user, completion, progress, release flag.
FEN_FUNC(SvcAuxRecordNew) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = kSvarAllocKind;
    r[1] = kSvarBytes;
    FEN_CALL(SysgForward6);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(14);
    for (u32 i = 0; i < 4; i++) fen::St32(r, r[0] + kSvarUser + 4 * i, fen::Ld32(r, r[4] + 4 * i));
    fen::St32(r, r[0] + kSvarBuffer, 0);
    r[1] = AuxListHead(r);
    fen::St32(r, r[0] + kSvarNext, fen::Ld32(r, r[1]));
    fen::St32(r, r[1], r[0]);
    FEN_POP_RETURN(kR4);
}

// A record not in the list is left alone; its receive buffer is the caller's.
FEN_FUNC(SvcAuxUnlink) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = AuxListHead(r); // the link that points at r3
    for (r[3] = fen::Ld32(r, r[2]); r[3] != 0; r[3] = fen::Ld32(r, r[2])) {
        FEN_CYCLES(4);
        if (r[3] == r[4]) {
            fen::St32(r, r[2], fen::Ld32(r, r[3] + kSvarNext));
            FEN_DO(Release(f, r, r[4], 1));
            FEN_POP_RETURN(kR4);
        }
        r[2] = r[3] + kSvarNext;
    }
    FEN_POP_RETURN(kR4);
}

// Pending HTTPS requests stay as they are: only the layer's records go.
FEN_FUNC(SvcAuxFreeAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = AuxListHead(r);
    for (r[4] = fen::Ld32(r, r[6]); r[4] != 0; r[4] = r[5]) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, r[4] + kSvarNext);
        r[1] = fen::Ld32(r, r[4] + kSvarBuffer);
        if (r[1] != 0) FEN_DO(Release(f, r, r[1], 1));
        FEN_DO(Release(f, r, r[4], 2));
    }
    fen::St32(r, r[6], 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The HTTPS client's progress routine; the handle is not passed on.
FEN_FUNC(SvcAuxOnProgress) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::InArg(r, f, 2);
    r[12] = fen::Ld32(r, r[4] + kSvarProgress);
    if (r[12] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(8);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::InArg(r, f, 1));
    fen::OutArg(r, 1, fen::Ld32(r, r[4] + kSvarUser));
    r[0] = r[1];
    r[1] = r[2];
    r[2] = r[3];
    r[3] = fen::InArg(r, f, 0);
    FEN_CALL_ADDRESS(r[12]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The HTTPS client's completion routine. Returns 0 when the caller keeps the
// data buffer: a success with a release flag other than 1.
FEN_FUNC(SvcAuxOnDone) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = fen::InArg(r, f, 0);
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld32(r, r[4] + kSvarReleaseFlag);
    r[12] = fen::Ld32(r, r[4] + kSvarDone);
    if (r[12] != 0) {
        if (r[5] == 0) {
            FEN_CYCLES(4);
            r[0] = r[6];
            r[1] = r[7];
            r[2] = 0;
            r[3] = fen::Ld32(r, r[4] + kSvarUser);
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        } else {
            r[0] = r[5];
            FEN_CALL(SvcAuxSetError);
            FEN_CYCLES(5);
            r[0] = 0;
            r[1] = 0;
            r[2] = r[5];
            r[3] = fen::Ld32(r, r[4] + kSvarUser);
            r[12] = fen::Ld32(r, r[4] + kSvarDone);
            FEN_CALL_ADDRESS_NTH(r[12], 2);
        }
    }
    if (r[5] != 0 || r[8] == 1) {
        FEN_CYCLES(3);
        r[1] = fen::Ld32(r, r[4] + kSvarBuffer);
        if (r[1] != 0)
            FEN_DO(Release(f, r, r[1], 1));
        else
            r[8] = 1;
    }
    r[0] = r[4];
    FEN_CALL(SvcAuxUnlink);
    r[0] = r[8] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// A start that failed: the error pair, then the completion callback with the
// code (stack word 1 of the start is the callback, word 2 the user word).
fen::Flow StartFailed(fen::Frame& f, u32* r, u32 code, u32 nthSvcAuxSetError, u32 nthRegister) {
    r[0] = code;
    FEN_CALL_NTH(SvcAuxSetError, nthSvcAuxSetError);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = 0;
    r[2] = code;
    r[3] = fen::InArg(r, f, 2);
    r[12] = fen::InArg(r, f, 1);
    FEN_CALL_ADDRESS_NTH(r[12], nthRegister);
    return fen::Flow::Next;
}
} // namespace

// r0 URL, r1 receive-buffer size (none for 0 or less), r2 release flag, r3
// address of the header-source word or 0; stack: progress, completion, user.
FEN_FUNC(SvcAuxStart) {
    constexpr u32 kWords = 24, kFrame = kWords + 16 + 4;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SvcqErrorPending);
    if (r[0] == 1) {
        r[0] = kSvarNoService;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kWords + 0, fen::InArg(r, f, 2));
    fen::St32(r, r[fen::SP] + kWords + 4, fen::InArg(r, f, 1));
    fen::St32(r, r[fen::SP] + kWords + 8, fen::InArg(r, f, 0));
    fen::St32(r, r[fen::SP] + kWords + 12, r[6]);
    r[0] = r[fen::SP] + kWords;
    FEN_CALL(SvcAuxRecordNew);
    r[8] = r[0];
    if (r[8] == 0) {
        FEN_DO(StartFailed(f, r, kSvarOutOfMemory, 1, 1));
        r[0] = kSvarOutOfMemory;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    if (static_cast<s32>(r[5]) > 0) {
        r[0] = kSvarAllocKind;
        r[1] = r[5];
        FEN_CALL(SysgForward6);
        if (r[0] == 0) {
            FEN_DO(StartFailed(f, r, kSvarOutOfMemory, 2, 2));
            r[0] = r[8];
            FEN_CALL_NTH(SvcAuxUnlink, 1);
            r[0] = kSvarOutOfMemory;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        fen::St32(r, r[8] + kSvarBuffer, r[0]);
    }
    FEN_CYCLES(12);
    fen::OutArg(r, 0, r[7] != 0 ? fen::Ld32(r, r[7]) : 0);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, 0);
    fen::OutArg(r, 3, SvcAuxOnProgress_routine.address);
    fen::OutArg(r, 4, SvcAuxOnDone_routine.address);
    fen::OutArg(r, 5, r[8]);
    r[0] = r[4];
    r[1] = 0;
    r[2] = fen::Ld32(r, r[8] + kSvarBuffer);
    r[3] = r[5];
    FEN_CALL(UpHttpsRequestStart);
    r[9] = r[0];
    if (static_cast<s32>(r[9]) < 0) {
        FEN_DO(StartFailed(f, r, r[9], 3, 3));
        r[1] = fen::Ld32(r, r[8] + kSvarBuffer);
        if (r[1] != 0) FEN_DO(Release(f, r, r[1], 1));
        r[0] = r[8];
        FEN_CALL_NTH(SvcAuxUnlink, 2);
        r[0] = r[9];
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    fen::St32(r, r[8] + kSvarHandle, r[9]);
    r[0] = r[9];
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// SvcAuxStart without a header source.
FEN_FUNC(SvcAuxStartSimple) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, r[3]);
    fen::OutArg(r, 1, fen::InArg(r, f, 0));
    fen::OutArg(r, 2, fen::InArg(r, f, 1));
    r[3] = 0;
    FEN_CALL(SvcAuxStart);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// The completion callback is not called for a cancelled request.
FEN_FUNC(SvcAuxCancel) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(UpHttpsRequestCancel);
    r[0] = r[4];
    FEN_CALL(SvcAuxListWalk);
    r[5] = r[0];
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[1] = fen::Ld32(r, r[5] + kSvarBuffer);
    if (r[1] != 0) FEN_DO(Release(f, r, r[1], 1));
    r[0] = r[5];
    FEN_CALL(SvcAuxUnlink);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
