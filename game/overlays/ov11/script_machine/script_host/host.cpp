// The script host of the scene mode: the global scripts' context, and the
// one-deep request slot through which scripts, the mode driver and the actor
// managers start global scripts and switch the scene's area and script sets
// (taken up at one step, driven for a frame, finished at the next step).
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// Pool words holding the address of the host pointer, one per routine.
constexpr u32 kCreatePool = 0x022F70C8, kOwnerKindPool = 0x022F70CC, kDestroyPool = 0x022F7100,
              kResetPool = 0x022F713C, kPost72Pool = 0x022F7184, kPostScriptPool = 0x022F71E0,
              kPost3Pool = 0x022F7228, kPost4Pool = 0x022F729C, kPost5Pool = 0x022F7350, kPost6Pool = 0x022F7404,
              kPost7Pool = 0x022F749C, kPost8Pool = 0x022F74FC, kPost9Pool = 0x022F7590, kIsBusyPool = 0x022F75EC,
              kIsWaitingPool = 0x022F764C, kStepPool = 0x022F7BB8, kFramePool = 0x022F7CB8,
              kStartRecordPool = 0x022F75BC, kSignalPool = 0x022F7664, kSignalTargetPool = 0x022F7668;
constexpr u32 kHostHeap = 6;
constexpr u32 kScript72 = 72;
constexpr u32 kNameBytes = 8;
constexpr u32 kNameBufferSize = 0x10;
constexpr u32 kRecordArea = 0x20; // the start record on the step's stack
constexpr u32 kActorOpDone = 10, kActorOpLeave = 11;

inline u32 Host(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 Pending(u32 host) { return host + kHostPending; }
inline u32 Current(u32 host) { return host + kHostCurrent; }

// A pending kind-1 request is never replaced: whether a post may write.
inline bool MayPost(u32* r, u32 host) { return fen::Ld32(r, Pending(host) + kReqKind) != 1; }

inline void CopyName(u32* r, u32 request, u32 name) {
    for (u32 i = 0; i < kNameBytes; i++) fen::St8(r, request + kReqSetName + i, fen::Ld8(r, name + i));
}

// The posts of kinds 5, 6, 7 and 9 prepare a terminated copy of the set name
// (r4) for their diagnostic line only while debug output is on.
fen::Flow NameForDiagnostic(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    OV11_HELPER_CALL_NTH(ReturnZeroB, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[fen::SP] -= kNameBufferSize;
        r[0] = r[4];
        r[1] = r[fen::SP];
        OV11_HELPER_CALL_NTH(ScriptNameCopyOut, 1);
        r[fen::SP] += kNameBufferSize;
    }
    return fen::Flow::Next;
}

// Start mode or save mode by a request's keep flag.
inline u32 KeepMode(u32* r, u32 request) { return fen::Ld8(r, request + kReqKeepFlag) != 0 ? 2 : 1; }

// Starts the script the lookup put in the record at SP with start mode `mode` (r4 = host).
fen::Flow StartFound(fen::Frame& f, u32* r, u32 mode) {
    FEN_CYCLES(5);
    fen::St16(r, r[fen::SP] + kStartMode, mode);
    r[0] = r[4];
    r[1] = 0;
    r[2] = r[fen::SP];
    OV11_HELPER_CALL_NTH(ScriptContextStart, 1);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kHostBusy, 1);
    return fen::Flow::Next;
}

// ScriptEntryFind(record at SP, 1, -1, class, byte): r0 = found.
fen::Flow Find(fen::Frame& f, u32* r, u32 cls, u32 byte) {
    FEN_CYCLES(6);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, byte);
    r[0] = r[fen::SP] + 8;
    r[1] = 1;
    r[2] = ~0u;
    r[3] = cls;
    OV11_HELPER_CALL_NTH(ScriptEntryFind, 1);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// EntityKind1ActorOp(actor 0, value).
fen::Flow ActorOp(fen::Frame& f, u32* r, u32 value) {
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = value;
    OV11_HELPER_CALL_NTH(EntityKind1SetControl, 1);
    return fen::Flow::Next;
}

// Halts the global context with save mode `mode` and marks the host busy.
fen::Flow Halt(fen::Frame& f, u32* r, u32 mode) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = mode;
    OV11_HELPER_CALL_NTH(ScriptContextHalt, 1);
    fen::St8(r, r[4] + kHostBusy, 1);
    return fen::Flow::Next;
}

// Finishes the request driven last frame (r4 = host, the record at SP).
fen::Flow Finish(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kHostState, 0);
    r[5] = Current(r[4]);
    switch (fen::Ld32(r, r[5] + kReqKind)) {
    case 3:
        FEN_DO(Find(f, r, 1, 0));
        if (r[0] != 0) {
            FEN_DO(StartFound(f, r, 1));
            FEN_DO(ActorOp(f, r, kActorOpDone));
        }
        break;
    case 4:
    case 5:
        FEN_DO(Find(f, r, fen::Ld32(r, r[5] + kReqKind) == 4 ? 1 : 2, fen::Ld8(r, r[5] + kReqSetNumber)));
        if (r[0] != 0) {
            FEN_DO(StartFound(f, r, KeepMode(r, r[5])));
            if (fen::Ld8(r, r[5] + kReqKeepFlag) == 0) FEN_DO(ActorOp(f, r, kActorOpDone));
        }
        break;
    case 6:
        FEN_DO(Find(f, r, 3, fen::Ld8(r, r[5] + kReqSetNumber)));
        if (r[0] != 0) {
            FEN_DO(StartFound(f, r, KeepMode(r, r[5])));
        } else {
            FEN_DO(ActorOp(f, r, kActorOpDone));
        }
        break;
    case 7:
        FEN_CYCLES(3);
        r[0] = KeepMode(r, r[5]);
        OV11_HELPER_CALL_NTH(ScriptSharedHostStart, 1);
        fen::St8(r, r[4] + kHostBusy, 1);
        break;
    case 8:
        FEN_CYCLES(2);
        OV11_HELPER_CALL_NTH(ScriptSharedHostStartDefault, 1);
        fen::St8(r, r[4] + kHostBusy, 1);
        break;
    default: break;
    }
    return fen::Flow::Next;
}

// Takes the pending request up and starts it (r4 = host, the record at SP).
fen::Flow TakeUp(fen::Frame& f, u32* r) {
    FEN_CYCLES(12);
    r[5] = Current(r[4]);
    for (u32 i = 0; i < kReqSize; i += 4) fen::St32(r, r[5] + i, fen::Ld32(r, Pending(r[4]) + i));
    fen::St32(r, r[4] + kHostState, 1);
    fen::St32(r, Pending(r[4]) + kReqKind, 0);
    const u32 kind = fen::Ld32(r, r[5] + kReqKind);
    switch (kind) {
    case 1:
    case 2:
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        r[1] = fen::LdS16(r, r[5] + kReqScriptId);
        OV11_HELPER_CALL_NTH(ScriptStartRecordFromTable, 1);
        if (r[0] != 0) FEN_DO(StartFound(f, r, KeepMode(r, r[5])));
        fen::St32(r, r[4] + kHostState, 0);
        break;
    case 3:
    case 4:
        FEN_DO(Halt(f, r, kind == 3 ? 1 : KeepMode(r, r[5])));
        r[0] = fen::LdS16(r, r[5] + kReqAreaId);
        OV11_HELPER_CALL_NTH(ScriptAreaCheck, 1);
        break;
    case 5:
        FEN_DO(Halt(f, r, KeepMode(r, r[5])));
        r[0] = fen::LdS16(r, r[5] + kReqAreaId);
        r[1] = r[5] + kReqSetName;
        OV11_HELPER_CALL_NTH(ScriptClass2AreaCheck, 1);
        break;
    case 6:
        FEN_DO(ActorOp(f, r, kActorOpLeave));
        FEN_DO(Halt(f, r, KeepMode(r, r[5])));
        r[0] = fen::LdS16(r, r[5] + kReqAreaId);
        r[1] = r[5] + kReqSetName;
        OV11_HELPER_CALL_NTH(ScriptClass3AreaCheck, 1);
        break;
    case 7:
    case 8:
        FEN_DO(ActorOp(f, r, kActorOpLeave));
        FEN_DO(Halt(f, r, kind == 7 ? KeepMode(r, r[5]) : 1));
        r[0] = fen::LdS16(r, r[5] + kReqValue1);
        OV11_HELPER_CALL_NTH(ScriptSharedCheck, 1);
        break;
    case 9:
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[5] + kReqAreaId);
        r[1] = r[5] + kReqSetName;
        OV11_HELPER_CALL_NTH(ScriptClass2Check, 1);
        break;
    default: fen::St32(r, r[4] + kHostState, 0); break;
    }
    return fen::Flow::Next;
}
} // namespace

// Allocates the host and its global context at mode start.
FEN_FUNC(ScriptHostCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kHostSize;
    r[1] = kHostHeap;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kCreatePool), r[0]);
    r[1] = fen::Ld32(r, kOwnerKindPool);
    r[2] = 0;
    FEN_CALL(ScriptContextCreate);
    FEN_CALL(ScriptHostReset);
    FEN_POP_RETURN(kR4);
}

// Drops the requests, lets the ROM routine see the host, and frees it.
FEN_FUNC(ScriptHostDestroy) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(ScriptHostReset);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, kDestroyPool);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(ScriptLiteralJump);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// Drops the current and the pending request and clears the global context.
FEN_FUNC(ScriptHostReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Host(r, kResetPool);
    fen::St32(r, r[4] + kHostState, 0);
    fen::St32(r, Pending(r[4]) + kReqKind, 0);
    r[0] = r[4];
    FEN_CALL(ScriptContextClear);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kHostBusy, 0);
    FEN_POP_RETURN(kR4);
}

// Posts global script 72, over any pending request.
FEN_FUNC(ScriptHostPostScript72) {
    FEN_CYCLES(8);
    const u32 p = Pending(Host(r, kPost72Pool));
    fen::St32(r, p + kReqKind, 1);
    fen::St16(r, p + kReqScriptId, kScript72);
    fen::St8(r, p + kReqKeepFlag, 0);
    FEN_RETURN_LR();
}

// Posts a global script by number (r1: keep the running one).
FEN_FUNC(ScriptHostPostScript) {
    FEN_CYCLES(6);
    const u32 host = Host(r, kPostScriptPool);
    if (MayPost(r, host)) {
        fen::St32(r, Pending(host) + kReqKind, 2);
        fen::St16(r, Pending(host) + kReqScriptId, r[0]);
        fen::St8(r, Pending(host) + kReqKeepFlag, r[1]);
    }
    FEN_RETURN_LR();
}

// Posts a change of area.
FEN_FUNC(ScriptHostPostKind3) {
    FEN_CYCLES(6);
    const u32 host = Host(r, kPost3Pool);
    if (MayPost(r, host)) {
        fen::St32(r, Pending(host) + kReqKind, 3);
        fen::St16(r, Pending(host) + kReqAreaId, r[0]);
    }
    FEN_RETURN_LR();
}

// Posts a change of area with a group number and the keep flag.
FEN_FUNC(ScriptHostPostKind4) {
    FEN_CYCLES(7);
    const u32 host = Host(r, kPost4Pool);
    if (MayPost(r, host)) {
        fen::St32(r, Pending(host) + kReqKind, 4);
        fen::St16(r, Pending(host) + kReqAreaId, r[0]);
        fen::St8(r, Pending(host) + kReqSetNumber, r[1]);
        fen::St8(r, Pending(host) + kReqKeepFlag, r[2]);
    }
    FEN_RETURN_LR();
}

namespace {
// Kinds 5 and 6: area r0, set name r1, number r2, keep flag r3.
fen::Flow PostNamedSet(fen::Frame& f, u32* r, u32 pool, u32 kind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = Host(r, pool);
    if (!MayPost(r, r[8])) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[5] = r[0];
    r[4] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(NameForDiagnostic(f, r));
    FEN_CYCLES(12);
    const u32 p = Pending(r[8]);
    fen::St32(r, p + kReqKind, kind);
    fen::St16(r, p + kReqAreaId, r[5]);
    CopyName(r, p, r[4]);
    fen::St8(r, p + kReqSetNumber, r[6]);
    fen::St8(r, p + kReqKeepFlag, r[7]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
} // namespace

// Posts the loading of a class-2 script set of an area.
FEN_FUNC(ScriptHostPostKind5) { return PostNamedSet(f, r, kPost5Pool, 5); }

// Posts the loading of a class-3 script set of an area.
FEN_FUNC(ScriptHostPostKind6) { return PostNamedSet(f, r, kPost6Pool, 6); }

// Posts a class-6 script by name (r1: keep the running one).
FEN_FUNC(ScriptHostPostKind7) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = Host(r, kPost7Pool);
    if (!MayPost(r, r[6])) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(NameForDiagnostic(f, r));
    FEN_CYCLES(10);
    const u32 p = Pending(r[6]);
    fen::St32(r, p + kReqKind, 7);
    fen::St16(r, p + kReqValue1, 6);
    CopyName(r, p, r[4]);
    fen::St8(r, p + kReqKeepFlag, r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Posts a class-4 or class-5 script (selector, number).
FEN_FUNC(ScriptHostPostKind8) {
    FEN_CYCLES(7);
    const u32 host = Host(r, kPost8Pool);
    if (MayPost(r, host)) {
        fen::St32(r, Pending(host) + kReqKind, 8);
        fen::St16(r, Pending(host) + kReqValue1, r[0]);
        fen::St16(r, Pending(host) + kReqValue2, r[1]);
    }
    FEN_RETURN_LR();
}

// Posts a class-2 script set without the area test.
FEN_FUNC(ScriptHostPostKind9) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = Host(r, kPost9Pool);
    if (!MayPost(r, r[6])) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[5] = r[0];
    r[4] = r[1];
    FEN_DO(NameForDiagnostic(f, r));
    FEN_CYCLES(10);
    const u32 p = Pending(r[6]);
    fen::St32(r, p + kReqKind, 9);
    fen::St16(r, p + kReqAreaId, r[5]);
    CopyName(r, p, r[4]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether a request is pending or running, else whether the global context had a script.
FEN_FUNC(ScriptHostIsBusy) {
    FEN_CYCLES(6);
    const u32 host = Host(r, kIsBusyPool);
    if (fen::Ld32(r, Pending(host) + kReqKind) != 0 || fen::Ld32(r, host + kHostState) != 0)
        r[0] = 1;
    else
        r[0] = fen::Ld8(r, host + kHostBusy);
    FEN_RETURN_LR();
}

// Whether a request is pending or the global script waits on a busy context.
FEN_FUNC(ScriptHostIsWaiting) {
    FEN_CYCLES(5);
    r[0] = Host(r, kIsWaitingPool);
    if (fen::Ld32(r, Pending(r[0]) + kReqKind) != 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_TAIL(ScriptContextIsBusyWaiting);
}

// Per-frame step: finishes the request driven last frame or takes the pending
// one up; with no request running, runs the global context.
FEN_FUNC(ScriptHostStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kRecordArea;
    r[4] = Host(r, kStepPool);
    const u32 state = fen::Ld32(r, r[4] + kHostState);
    if (state == 2) {
        FEN_DO(Finish(f, r));
    } else if (state == 0 && fen::Ld32(r, Pending(r[4]) + kReqKind) != 0) {
        FEN_DO(TakeUp(f, r));
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kHostState) == 0) {
        r[0] = r[4];
        FEN_CALL(ScriptContextRun);
    }
    r[0] = r[4];
    FEN_CALL(ScriptContextIsActive);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kHostBusy, r[0]);
    r[fen::SP] += kRecordArea;
    FEN_POP_RETURN(kR4 | kR5);
}

// Per-frame drive: loads what the request started, or finishes the global
// script's suspended instruction.
FEN_FUNC(ScriptHostFrame) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Host(r, kFramePool);
    if (fen::Ld32(r, r[4] + kHostState) == 1) {
        const u32 req = Current(r[4]);
        FEN_CYCLES(4);
        switch (fen::Ld32(r, req + kReqKind)) {
        case 3:
        case 4:
            r[0] = fen::LdS16(r, req + kReqAreaId);
            FEN_CALL(ScriptAreaSet);
            break;
        case 5:
        case 9:
            r[0] = fen::LdS16(r, req + kReqAreaId);
            r[1] = req + kReqSetName;
            r[2] = fen::Ld32(r, req + kReqKind) == 5 ? fen::LdS8(r, req + kReqSetNumber) : 0;
            FEN_CALL(ScriptClass2Set);
            break;
        case 6:
            r[0] = fen::LdS16(r, req + kReqAreaId);
            r[1] = req + kReqSetName;
            r[2] = fen::LdS8(r, req + kReqSetNumber);
            FEN_CALL(ScriptClass3Set);
            break;
        case 7:
            r[0] = req + kReqSetName;
            FEN_CALL(ScriptClass6Set);
            break;
        case 8:
            r[0] = fen::LdS16(r, req + kReqValue1);
            r[1] = fen::LdS16(r, req + kReqValue2);
            FEN_CALL(ScriptClass45Set);
            break;
        default: break;
        }
        FEN_CYCLES(2);
        fen::St32(r, r[4] + kHostState, 2);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kHostState) == 0) {
        r[0] = r[4];
        FEN_CALL(ScriptFrameUpdate);
    }
    FEN_POP_RETURN(kR4);
}

// Starts the host's context on a start record and marks the host busy.
FEN_FUNC(ScriptHostStartRecord) {
    FEN_CYCLES(6);
    r[2] = r[0];
    r[0] = Host(r, kStartRecordPool);
    fen::St8(r, r[0] + kHostBusy, 1);
    r[1] = 0;
    FEN_TAIL(ScriptContextStart);
}

// Hands signal slot r0 to the ROM routine of the pool word with the live host.
FEN_FUNC(ScriptHostSignal) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = Host(r, kSignalPool);
    FEN_JUMP(fen::Ld32(r, kSignalTargetPool));
}
