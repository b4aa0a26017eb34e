// The handle walk: binding the caller's handles to the held session's
// entries, then examining them one by one (duplicates dropped, unknown ids
// asked about, one search per key-only handle); and the small routines that
// keep the handle array consistent and report its changes.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

namespace {
constexpr u32 kWalkRegs = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
constexpr u32 kKindKeyOnly = 1, kKindCoded = 2, kKindBound = 3, kNoValue = 0xFFFFFFFF;
constexpr u32 kPhaseExamine = 1, kPhaseSearching = 2;
constexpr u32 kRequestAResultPool = 0x022E432C;
// The walk's frame: six outgoing words, the key record, the entry record, the entry count.
constexpr u32 kWalkKey = 24, kWalkEntry = 48, kWalkCount = kWalkEntry + kSvcqSessionEntryRecordBytes,
              kWalkFrame = kWalkCount + 4;
constexpr u32 kNotifyTextBytes = 268;

u32 HandleSet(u32* r) {
    return fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet);
}

// r0 = SvcqHandleValueAt(r0).
fen::Flow ValueAt(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(SvcqHandleValueAt, nth);
    return fen::Flow::Next;
}

// Marks handle r0 as confirmed for r1: kind 3 with that value and flag 0x4,
// and flag 0x10 when it also carries 0x8. r8 = the handle.
fen::Flow BindHandle(fen::Frame& f, u32* r) {
    r[8] = r[0];
    FEN_CALL(SysgHandleClear);
    r[0] = r[8];
    FEN_CALL(SysgHandleForwardKind3);
    r[0] = r[8];
    FEN_CALL(SysgHandleCheckA);
    if (r[0] != 0) {
        r[0] = r[8];
        r[1] = 1;
        FEN_CALL(SysgHandleUpdateB);
    }
    return fen::Flow::Next;
}

// Phase 0: every entry of the session bound to the handle that holds its id,
// or dismissed. r4 = H, r5 = array, r6 = count.
fen::Flow BindEntries(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetHolder);
    r[1] = r[fen::SP] + kWalkCount;
    FEN_CALL(SvcqSessionEntryCount);
    FEN_CALL_NTH(SvcqHandleSetCheckResult, 1);
    // A session that cannot count its entries has nothing to bind.
    if (r[0] != 0) return fen::Flow::Next;
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, r[fen::SP] + kWalkCount)); r[7]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetHolder);
        r[1] = r[7];
        r[2] = r[fen::SP] + kWalkEntry;
        FEN_CALL(SvcqSessionEntryCopy);
        FEN_CALL_NTH(SvcqHandleSetCheckResult, 2);
        r[9] = fen::Ld32(r, r[fen::SP] + kWalkEntry + kSvcqSessionEntryRecordId);
        for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[6]); r[10]++) {
            FEN_CYCLES(4);
            r[0] = r[10];
            FEN_DO(ValueAt(f, r, nth));
            if (r[0] == r[9]) break;
        }
        FEN_CYCLES(4);
        if (static_cast<s32>(r[10]) < static_cast<s32>(r[6])) {
            r[8] = r[5] + r[10] * kSysgHandleBytes;
            r[0] = r[8];
            FEN_CALL(SysgHandleKind3Flag);
            if (r[0] != 0) continue;
            r[0] = r[8];
            r[1] = r[9];
            FEN_DO(BindHandle(f, r));
            fen::St8(r, r[4] + kSvcqHandleSetChanged, 1);
            continue;
        }
        // The entry leaves the session: the same position holds the next one.
        r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetHolder);
        r[1] = r[9];
        FEN_CALL(SvcqEntryMessage);
        FEN_CALL_NTH(SvcqHandleSetCheckResult, 3);
        fen::St32(r, r[fen::SP] + kWalkCount, fen::Ld32(r, r[fen::SP] + kWalkCount) - 1);
        r[7]--;
    }
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kSvcqHandleSetPhase, kPhaseExamine);
    return fen::Flow::Next;
}

// Phase 1 from the next-index byte on; stops at a search. r4 = H, r5 = array, r6 = count.
fen::Flow ExamineHandles(fen::Frame& f, u32* r, u32 nth) {
    for (;;) {
        FEN_CYCLES(5);
        r[7] = fen::Ld8(r, r[4] + kSvcqHandleSetNext);
        if (static_cast<s32>(r[7]) >= static_cast<s32>(r[6])) return fen::Flow::Next;
        r[8] = r[5] + r[7] * kSysgHandleBytes;
        r[0] = r[8];
        FEN_CALL(SysgHandleBitsB);
        if (r[0] == 0) {
            FEN_CYCLES(3);
            r[0] = r[7];
            FEN_DO(ValueAt(f, r, nth));
            r[9] = r[0];
            if (r[9] != 0) {
                FEN_CYCLES(4);
                r[0] = r[5], r[1] = r[7], r[2] = r[9];
                FEN_CALL(SvcqHandleDupCheck);
                if (r[0] != 1) {
                    FEN_CYCLES(6);
                    r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetHolder);
                    r[1] = r[9];
                    r[2] = r[fen::SP] + kWalkCount;
                    FEN_CALL(SvcqEntryLookupB);
                    FEN_CALL_NTH(SvcqHandleSetCheckResult, 4);
                    if (fen::Ld32(r, r[fen::SP] + kWalkCount) == kNoValue) {
                        r[0] = r[9];
                        FEN_CALL(SvcqHandleTextRequest);
                        r[0] = r[8];
                        r[1] = 1;
                        FEN_CALL(SysgHandleUpdateC);
                    }
                }
            } else {
                FEN_CALL_NTH(SvcqCallerRecordGet, 1);
                r[1] = r[8];
                FEN_CALL(SysgHandleNumber);
                if (r[0] == kNoValue) {
                    FEN_CYCLES(16);
                    FEN_CALL_NTH(SvcqCallerRecordGet, 2);
                    r[1] = r[8];
                    r[2] = r[fen::SP] + kWalkKey;
                    FEN_CALL(SysgForward7);
                    fen::OutArg(r, 0, 0);
                    fen::OutArg(r, 1, r[fen::SP] + kWalkKey);
                    fen::OutArg(r, 2, 0);
                    fen::OutArg(r, 3, 0);
                    fen::OutArg(r, 4, fen::Ld32(r, kRequestAResultPool));
                    fen::OutArg(r, 5, r[7]);
                    r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetHolder);
                    r[1] = 0, r[2] = 0, r[3] = 0;
                    FEN_CALL(SvcqSessionRequestA);
                    fen::St8(r, r[4] + kSvcqHandleSetPhase, kPhaseSearching);
                    // A refused search never completes: it ends the job rather than
                    // leaving the walk waiting for good.
                    FEN_CALL_NTH(SvcqHandleSetCheckResult, 5);
                    return fen::Flow::Next;
                }
            }
        }
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kSvcqHandleSetNext, fen::Ld8(r, r[4] + kSvcqHandleSetNext) + 1);
    }
}

// Drops h[r1] (r4 = H, r5 = array) in favour of h[r2] and marks the change.
fen::Flow DropFor(fen::Frame& f, u32* r) {
    r[0] = r[5];
    FEN_CALL(SvcqHandleDrop);
    fen::St8(r, HandleSet(r) + kSvcqHandleSetChanged, 1);
    return fen::Flow::Next;
}
} // namespace

// Phases 0 and 1 of the handle-set job's walk.
FEN_FUNC(SvcqHandleWalk) {
    FEN_CYCLES(6);
    fen::Push(r, kWalkRegs | kLr);
    r[fen::SP] -= kWalkFrame;
    r[4] = fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsWalkPool) + kSvcqHandleSetGlobalsHandleSet);
    r[5] = r[0];
    r[6] = r[1];
    if (r[2] == 0) FEN_DO(BindEntries(f, r, 1));
    FEN_DO(ExamineHandles(f, r, 2));
    r[fen::SP] += kWalkFrame;
    FEN_POP_RETURN(kWalkRegs);
}

// The value handle r0 stands for; 0 for none (0 or -1) and without a handle array.
FEN_FUNC(SvcqHandleValueAt) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = HandleSet(r);
    if (fen::Ld32(r, r[5] + kSvcqHandleSetArray) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(SvcqCallerRecordGet);
    r[1] = fen::Ld32(r, r[5] + kSvcqHandleSetArray) + r[4] * kSysgHandleBytes;
    FEN_CALL(SysgHandleNumber);
    if (r[0] == kNoValue) r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// The first handle whose value is r0; -1 for none, for value 0 and without a handle set.
FEN_FUNC(SvcqHandleIndexOf) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = HandleSet(r);
    if (r[5] != 0 && r[4] != 0) {
        for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, r[5] + kSvcqHandleSetCount)); r[6]++) {
            FEN_CYCLES(5);
            r[0] = r[6];
            FEN_CALL(SvcqHandleValueAt);
            if (r[0] == r[4]) {
                r[0] = r[6];
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
        }
    }
    FEN_CYCLES(2);
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears handle r1 of array r0 and tells the drop routine (dropped, kept r2).
FEN_FUNC(SvcqHandleDrop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = HandleSet(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[0] + r[5] * kSysgHandleBytes;
    r[1] = 0;
    r[2] = kSysgHandleBytes;
    FEN_CALL(SysByteFill);
    r[12] = fen::Ld32(r, r[4] + kSvcqHandleSetDropRoutine);
    if (r[12] != 0) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = fen::Ld32(r, r[4] + kSvcqHandleSetDropArg);
        FEN_CALL_ADDRESS(r[12]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Drops one of h[k] (r1) and an earlier handle of the same value r2: the
// earlier one stays unless only h[k] is confirmed. 1 when one was dropped.
FEN_FUNC(SvcqHandleDupCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[0] = r[5] + r[6] * kSysgHandleBytes;
    FEN_CALL(Ovl0ForwardB);
    if (r[0] != kKindKeyOnly) {
        for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[6]); r[8]++) {
            FEN_CYCLES(5);
            r[0] = r[8];
            FEN_CALL(SvcqHandleValueAt);
            if (r[0] == 0 || r[0] != r[7]) continue;
            FEN_CYCLES(6);
            r[0] = r[5] + r[6] * kSysgHandleBytes;
            FEN_CALL_NTH(SysgHandleKind3Flag, 1);
            r[4] = r[0];
            r[0] = r[5] + r[8] * kSysgHandleBytes;
            FEN_CALL_NTH(SysgHandleKind3Flag, 2);
            if (r[4] != 0 && r[0] == 0) {
                r[1] = r[8], r[2] = r[6];
            } else {
                r[1] = r[6], r[2] = r[8];
            }
            FEN_DO(DropFor(f, r));
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Folds every later handle of a value into the first that holds it; r0 = the
// first handle holding r2, -1 for none.
FEN_FUNC(SvcqHandleMerge) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[11] = 0xFFFFFFFF;
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[6]); r[8]++) {
        FEN_CYCLES(4);
        r[0] = r[8];
        FEN_CALL_NTH(SvcqHandleValueAt, 1);
        r[9] = r[0];
        if (r[9] == 0) continue;
        if (r[9] == r[7]) r[11] = r[8];
        for (r[10] = r[8] + 1; static_cast<s32>(r[10]) < static_cast<s32>(r[6]); r[10]++) {
            FEN_CYCLES(4);
            r[0] = r[10];
            FEN_CALL_NTH(SvcqHandleValueAt, 2);
            if (r[0] != r[9]) continue;
            FEN_CYCLES(6);
            r[4] = r[5] + r[8] * kSysgHandleBytes;
            r[0] = r[4];
            FEN_CALL_NTH(Ovl0ForwardB, 1);
            if (r[0] == kKindCoded) {
                r[0] = r[5] + r[10] * kSysgHandleBytes;
                FEN_CALL_NTH(Ovl0ForwardB, 2);
                if (r[0] == kKindBound) {
                    r[0] = r[4];
                    r[1] = r[9];
                    FEN_CALL(SysgHandleClear);
                }
            }
            FEN_CYCLES(3);
            r[0] = r[5] + r[10] * kSysgHandleBytes;
            FEN_CALL(SysgHandleKind3Flag);
            if (r[0] != 0) {
                r[0] = r[4];
                FEN_CALL(SysgHandleForwardKind3);
                r[0] = r[4];
                FEN_CALL(SysgHandleCheckA);
                if (r[0] != 0) {
                    r[0] = r[4];
                    r[1] = 1;
                    FEN_CALL(SysgHandleUpdateB);
                }
            }
            r[1] = r[10], r[2] = r[8];
            FEN_DO(DropFor(f, r));
        }
    }
    FEN_CYCLES(2);
    r[0] = r[11];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Tells the caller about handle r0: the change routine outside a running job,
// the entry routine with the handle's status and description.
FEN_FUNC(SvcqHandleNotify) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kNotifyTextBytes;
    r[4] = HandleSet(r);
    r[5] = r[0];
    r[12] = fen::Ld32(r, r[4] + kSvcqHandleSetChangeRoutine);
    if (r[12] != 0 && fen::Ld32(r, r[4] + kSvcqHandleSetState) != 1) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kSvcqHandleSetChangeArg);
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[4] + kSvcqHandleSetEntryRoutine) != 0) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetArray) + r[5] * kSysgHandleBytes;
        r[1] = r[fen::SP];
        FEN_CALL(SvcqForwardF);
        r[1] = r[0];
        r[0] = r[5];
        r[2] = r[fen::SP];
        r[3] = fen::Ld32(r, r[4] + kSvcqHandleSetEntryArg);
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[4] + kSvcqHandleSetEntryRoutine), 2);
    }
    r[fen::SP] += kNotifyTextBytes;
    FEN_POP_RETURN(kR4 | kR5);
}
