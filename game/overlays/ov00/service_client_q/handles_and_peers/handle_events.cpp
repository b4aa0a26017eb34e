// The routines the text-protocol session calls back: the completions of the
// handle-set job's search and list query, and the events that bind, mark or
// report handles for an id the session announces.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

namespace {
constexpr u32 kKindKeyOnly = 1, kKindCoded = 2, kKindBound = 3, kNoValue = 0xFFFFFFFF;
constexpr u32 kPhaseExamine = 1;
// The search answer: status, item count, result word, items of 172 bytes.
constexpr u32 kSearchStatus = 0, kSearchCount = 4, kSearchWord = 8, kSearchItems = 12, kSearchItemBytes = 172;
constexpr u32 kSearchUnknown = 1536, kSearchTaken = 1537;
// The list answer: status, item count, items of 28 bytes.
constexpr u32 kListStatus = 0, kListCount = 4, kListItems = 8, kListItemBytes = 28;
// An event: status, the announced id, the key text and the 4-character code.
constexpr u32 kEventStatus = 0, kEventId = 4, kEventKey = 142, kEventCode = 151, kEventCodeBytes = 4;
// An entry event: a handle value and a session entry's position.
constexpr u32 kEntryEventValue = 0, kEntryEventPosition = 8;
constexpr u32 kCodeFormatPool = 0x022E4C04, kChainARoutinePool = 0x022E3CB8, kChainBRoutinePool = 0x022E3CE8;
constexpr u32 kCodeBytes = 5;

u32 HandleSet(u32* r) {
    return fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet);
}
u32 HandleAt(u32* r, u32 set, u32 i) { return fen::Ld32(r, set + kSvcqHandleSetArray) + i * kSysgHandleBytes; }

// Sets flag 0x10 of handle r0 when it is kind 3 with 0x4 and 0x8. r12 is kept.
fen::Flow UpdateBIfCheckA(fen::Frame& f, u32* r, u32 handle, u32 nthSysgHandleCheckA, u32 nthSysgHandleUpdateB) {
    r[0] = handle;
    FEN_CALL_NTH(SysgHandleCheckA, nthSysgHandleCheckA);
    if (r[0] != 0) {
        r[0] = handle;
        r[1] = 1;
        FEN_CALL_NTH(SysgHandleUpdateB, nthSysgHandleUpdateB);
    }
    return fen::Flow::Next;
}

// Flag 0x8 of `handle` set or cleared.
fen::Flow UpdateA(fen::Frame& f, u32* r, u32 handle, u32 on, u32 nth) {
    r[0] = handle;
    r[1] = on;
    FEN_CALL_NTH(SysgHandleUpdateA, nth);
    return fen::Flow::Next;
}

// The walk goes on with the next handle. r4 = H.
void Advance(u32* r) {
    fen::St8(r, r[4] + kSvcqHandleSetNext, fen::Ld8(r, r[4] + kSvcqHandleSetNext) + 1);
    fen::St8(r, r[4] + kSvcqHandleSetPhase, kPhaseExamine);
}

// The key text of kind-1 handle r8 into the buffer at SP + `at`.
fen::Flow KeyText(fen::Frame& f, u32* r, u32 at) {
    FEN_CALL(SvcqCallerRecordGet);
    r[1] = r[8];
    r[2] = r[fen::SP] + at;
    FEN_CALL(SysgForward7);
    return fen::Flow::Next;
}
} // namespace

// The search answer for handle r2: binds it to the first id the session
// knows (or drops it as a duplicate) and moves the walk on.
FEN_FUNC(SvcqRequestAResult) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = HandleSet(r);
    r[5] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    r[8] = HandleAt(r, r[4], r[7]);
    r[0] = r[8];
    FEN_CALL(Ovl0ForwardB);
    r[10] = r[0];
    r[0] = fen::Ld32(r, r[6] + kSearchStatus);
    if (r[0] == 0 && fen::Ld32(r, r[6] + kSearchCount) != 0 && r[10] != 0) {
        if (fen::Ld32(r, r[4] + kSvcqHandleSetState) != 1) {
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
        for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(fen::Ld32(r, r[6] + kSearchCount)); r[9]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetArray);
            r[1] = r[7];
            r[2] = fen::Ld32(r, fen::Ld32(r, r[6] + kSearchItems) + r[9] * kSearchItemBytes);
            FEN_CALL(SvcqHandleDupCheck);
            if (r[0] == 1) {
                Advance(r);
                fen::St32(r, r[6] + kSearchWord, kSearchTaken);
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
        }
        for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(fen::Ld32(r, r[6] + kSearchCount)); r[9]++) {
            FEN_CYCLES(8);
            r[10] = fen::Ld32(r, fen::Ld32(r, r[6] + kSearchItems) + r[9] * kSearchItemBytes);
            r[0] = r[5];
            r[1] = r[10];
            r[2] = r[fen::SP];
            FEN_CALL(SvcqEntryLookupB);
            FEN_CALL_NTH(SvcqHandleSetCheckResult, 1);
            if (fen::Ld32(r, r[fen::SP]) != kNoValue) {
                FEN_CYCLES(10);
                r[0] = r[8];
                r[1] = r[10];
                FEN_CALL(SysgHandleClear);
                r[0] = r[8];
                FEN_CALL(SysgHandleForwardKind3);
                FEN_DO(UpdateA(f, r, r[8], 1, 1));
                FEN_DO(UpdateBIfCheckA(f, r, r[8], 1, 1));
                r[0] = r[7];
                FEN_CALL(SvcqHandleNotify);
                Advance(r);
                fen::St32(r, r[6] + kSearchWord, kSearchTaken);
                fen::St8(r, r[4] + kSvcqHandleSetChanged, 1);
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
            r[0] = r[10];
            FEN_CALL(SvcqHandleTextRequest);
            r[0] = r[8];
            r[1] = 1;
            FEN_CALL(SysgHandleUpdateC);
        }
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[6] + kSearchWord) != kSearchUnknown) Advance(r);
    } else if (r[0] == 0) {
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kSvcqHandleSetState) == 1 || r[10] == 0) Advance(r);
    } else {
        FEN_CALL_NTH(SvcqHandleSetCheckResult, 2);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// The list answer: flag 0x8 follows whether each bound handle's id is in it;
// the job completes whatever the answer's status.
FEN_FUNC(SvcqRequestCResult) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = HandleSet(r);
    r[5] = r[1];
    r[1] = fen::Ld32(r, r[4] + kSvcqHandleSetResult);
    if (r[1] != 0) {
        r[0] = kSysgHookItem;
        r[2] = 0;
        FEN_CALL(SysgCallHook);
        fen::St32(r, r[4] + kSvcqHandleSetResult, 0);
    }
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[5] + kListStatus) == 0) {
        for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, r[4] + kSvcqHandleSetCount)); r[6]++) {
            FEN_CYCLES(5);
            r[7] = HandleAt(r, r[4], r[6]);
            r[0] = r[7];
            FEN_CALL(Ovl0ForwardB);
            if (r[0] != kKindBound) continue;
            r[0] = r[6];
            FEN_CALL(SvcqHandleValueAt);
            r[8] = r[0];
            for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(fen::Ld32(r, r[5] + kListCount)); r[9]++) {
                FEN_CYCLES(4);
                if (fen::Ld32(r, fen::Ld32(r, r[5] + kListItems) + r[9] * kListItemBytes) == r[8]) break;
            }
            r[0] = r[7];
            FEN_CALL(SysgHandleBitsA);
            if (static_cast<s32>(r[9]) < static_cast<s32>(fen::Ld32(r, r[5] + kListCount))) {
                if (r[0] == 0) {
                    fen::St8(r, r[4] + kSvcqHandleSetChanged, 1);
                    FEN_DO(UpdateA(f, r, r[7], 1, 1));
                    FEN_DO(UpdateBIfCheckA(f, r, r[7], 1, 1));
                }
            } else if (r[0] == 1) {
                fen::St8(r, r[4] + kSvcqHandleSetChanged, 1);
                FEN_DO(UpdateA(f, r, r[7], 0, 2));
            }
            FEN_DO(UpdateBIfCheckA(f, r, r[7], 2, 2));
        }
    }
    FEN_CALL(SvcqHandleSetComplete);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// An announced id: handles whose key or id and code match it are marked and
// the session's entry released, then the id is asked about; an id no handle
// wants is unreferenced.
FEN_FUNC(SvcqSessionEventA) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 48; // three outgoing words, the code at +12, the key text at +20
    r[5] = r[0];
    r[6] = r[1];
    if (fen::Ld32(r, r[6] + kEventStatus) != 0) {
        r[fen::SP] += 48;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[4] = HandleSet(r);
    r[9] = 0;
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, r[4] + kSvcqHandleSetCount)); r[7]++) {
        FEN_CYCLES(5);
        r[8] = HandleAt(r, r[4], r[7]);
        r[0] = r[8];
        FEN_CALL(Ovl0ForwardB);
        if (r[0] == kKindKeyOnly) {
            FEN_CYCLES(4);
            FEN_DO(KeyText(f, r, 20));
            r[0] = r[fen::SP] + 20;
            r[1] = r[6] + kEventKey;
            FEN_CALL(StrCompare);
            if (r[0] != 0) continue;
            FEN_CYCLES(8);
            r[0] = r[5];
            r[1] = fen::Ld32(r, r[6] + kEventId);
            FEN_CALL_NTH(SvcqSessionEntryRelease, 1);
            r[0] = r[8];
            r[1] = fen::Ld32(r, r[6] + kEventId);
            FEN_CALL(SysgHandleClear);
        } else if (r[0] == kKindBound || r[0] == kKindCoded) {
            FEN_CYCLES(12);
            FEN_CALL_NTH(SvcqCallerRecordGet, 2);
            r[3] = fen::Ld32(r, r[0] + kSirCode);
            fen::OutArg(r, 0, fen::Lsr(r[3], 16) & 0xFF);
            fen::OutArg(r, 1, fen::Lsr(r[3], 8) & 0xFF);
            fen::OutArg(r, 2, r[3] & 0xFF);
            r[3] = fen::Lsr(r[3], 24);
            r[0] = r[fen::SP] + 12;
            r[1] = kCodeBytes;
            r[2] = fen::Ld32(r, kCodeFormatPool);
            FEN_CALL(SysVariadicForwardB);
            FEN_CALL_NTH(SvcqCallerRecordGet, 3);
            r[1] = r[8];
            FEN_CALL(SysgHandleNumber);
            if (r[0] != fen::Ld32(r, r[6] + kEventId)) continue;
            r[0] = r[fen::SP] + 12;
            r[1] = r[6] + kEventCode;
            r[2] = kEventCodeBytes;
            FEN_CALL(MemCompare);
            if (r[0] != 0) continue;
            r[0] = r[5];
            r[1] = fen::Ld32(r, r[6] + kEventId);
            FEN_CALL_NTH(SvcqSessionEntryRelease, 2);
        } else {
            continue;
        }
        FEN_DO(UpdateA(f, r, r[8], 1, 1));
        FEN_DO(UpdateBIfCheckA(f, r, r[8], 1, 1));
        r[9] = 1;
    }
    FEN_CYCLES(4);
    if (r[9] != 0) {
        r[0] = fen::Ld32(r, r[6] + kEventId);
        FEN_CALL(SvcqHandleTextRequest);
    } else {
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[6] + kEventId);
        FEN_CALL(SvcqSessionEntryUnref);
    }
    r[fen::SP] += 48;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// An announced id: handles with its key, or with its id but not yet
// confirmed, are bound to it, folded together and reported.
FEN_FUNC(SvcqSessionEventB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 40;
    r[5] = r[0];
    r[6] = r[1];
    if (fen::Ld32(r, r[6] + kEventStatus) != 0) {
        r[fen::SP] += 40;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[4] = HandleSet(r);
    r[9] = 0;  // bound
    r[10] = 0; // known
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, r[4] + kSvcqHandleSetCount)); r[7]++) {
        FEN_CYCLES(5);
        r[8] = HandleAt(r, r[4], r[7]);
        r[0] = r[8];
        FEN_CALL(Ovl0ForwardB);
        if (r[0] == kKindKeyOnly) {
            FEN_CYCLES(4);
            FEN_DO(KeyText(f, r, 8));
            r[0] = r[fen::SP] + 8;
            r[1] = r[6] + kEventKey;
            FEN_CALL(StrCompare);
            if (r[0] != 0) continue;
        } else if (r[0] == kKindBound || r[0] == kKindCoded) {
            FEN_CYCLES(4);
            FEN_CALL_NTH(SvcqCallerRecordGet, 2);
            r[1] = r[8];
            FEN_CALL(SysgHandleNumber);
            if (r[0] != fen::Ld32(r, r[6] + kEventId)) continue;
            r[0] = r[8];
            FEN_CALL(SysgHandleKind3Flag);
            if (r[0] == 1) {
                r[10] = 1;
                continue;
            }
        } else {
            continue;
        }
        FEN_CYCLES(6);
        r[0] = r[8];
        r[1] = fen::Ld32(r, r[6] + kEventId);
        FEN_CALL(SysgHandleClear);
        r[0] = r[8];
        FEN_CALL(SysgHandleForwardKind3);
        FEN_DO(UpdateBIfCheckA(f, r, r[8], 1, 1));
        r[9] = 1;
    }
    FEN_CYCLES(4);
    if (r[9] == 1) {
        r[0] = fen::Ld32(r, r[4] + kSvcqHandleSetArray);
        r[1] = fen::Ld32(r, r[4] + kSvcqHandleSetCount);
        r[2] = fen::Ld32(r, r[6] + kEventId);
        FEN_CALL(SvcqHandleMerge);
        r[7] = r[0];
        if (r[10] == 0) {
            FEN_CYCLES(4);
            r[8] = HandleAt(r, r[4], r[7]);
            FEN_DO(UpdateA(f, r, r[8], 1, 1));
            FEN_DO(UpdateBIfCheckA(f, r, r[8], 2, 2));
            r[0] = r[7];
            FEN_CALL(SvcqHandleNotify);
        }
        fen::St8(r, r[4] + kSvcqHandleSetChanged, 1);
    }
    r[fen::SP] += 40;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// A changed entry, reported to the caller's entry routine for the handle that holds its id.
FEN_FUNC(SvcqSessionEventEntry) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kSvcqSessionEntryRecordBytes;
    r[4] = HandleSet(r);
    r[5] = r[0];
    r[6] = r[1];
    if (fen::Ld32(r, r[4] + kSvcqHandleSetEntryRoutine) != 0) {
        r[0] = fen::Ld32(r, r[6] + kEntryEventValue);
        FEN_CALL(SvcqHandleIndexOf);
        r[7] = r[0];
        if (r[7] != 0xFFFFFFFF) {
            FEN_CYCLES(10);
            r[0] = r[5];
            r[1] = fen::Ld32(r, r[6] + kEntryEventPosition);
            r[2] = r[fen::SP];
            FEN_CALL(SvcqSessionEntryCopy);
            r[0] = r[7];
            r[1] = fen::Ld8(r, r[fen::SP] + kSvcqSessionEntryRecordStatus);
            r[2] = r[fen::SP] + kSvcqSessionEntryRecordTextB;
            r[3] = fen::Ld32(r, r[4] + kSvcqHandleSetEntryArg);
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kSvcqHandleSetEntryRoutine));
        }
    }
    r[fen::SP] += kSvcqSessionEntryRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {
// SvcqSessionRequest(holder r0, the event's value, 0, 0; the routine at `pool`, 0).
fen::Flow ChainRequest(fen::Frame& f, u32* r, u32 pool) {
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::Ld32(r, pool));
    fen::OutArg(r, 1, 0);
    r[1] = fen::Ld32(r, r[1] + kEntryEventValue);
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(SvcqSessionRequest);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
} // namespace

// Answers an entry event with a further request while the set has a handle array.
FEN_FUNC(SvcqSessionEventChainA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld32(r, HandleSet(r) + kSvcqHandleSetArray) != 0) FEN_DO(ChainRequest(f, r, kChainARoutinePool));
    FEN_POP_RETURN(kR4);
}

// Answers an entry event with a further request.
FEN_FUNC(SvcqSessionEventChainB) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_DO(ChainRequest(f, r, kChainBRoutinePool));
    FEN_POP_RETURN(kR4);
}
