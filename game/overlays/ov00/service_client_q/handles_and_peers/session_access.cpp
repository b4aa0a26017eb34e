// Layer Q's wrappers over the held text-protocol session: entry count, copy
// and lookup, the search and list requests, the text request composed into
// the output text, and an entry's release and unreference. Each answers 2
// without a session, at once while the session is idle-flagged, and refuses
// with a status text while the session is in state 4.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace {
constexpr u32 kNoSession = 2, kNoValue = 0xFFFFFFFF;
constexpr u32 kCopyNoRecordTextPool = 0x022FF760, kCopyNoEntryTextPool = 0x022FF764;
constexpr u32 kRequestANoRoutineTextPool = 0x022FF1F0, kRequestAEmptyWordPool = 0x022FF1F4;
constexpr u32 kRequestCNoRoutineTextPool = 0x022FFC54, kRequestCRefusedTextPool = 0x022FFC58;
constexpr u32 kTextRefusedTextPool = 0x022FF478, kTextNoTextPool = 0x022FF47C, kTextLengthPool = 0x022FF480,
              kTextPieceAPool = 0x022FF484, kTextPieceBPool = 0x022FF488, kTextPieceCPool = 0x022FF48C,
              kTextPieceDPool = 0x022FF490, kTextPieceEPool = 0x022FF494;
constexpr u32 kReleaseRefusedTextPool = 0x022FF4E4, kUnrefRefusedTextPool = 0x022FF5A4;
constexpr u32 kHandleTextRequestTextPool = 0x022E4600;
constexpr u32 kTextBufferBytes = 1028;

// The session object the holder r0 holds; 0 without a holder or a session.
u32 SessionOf(u32* r, u32 holder) { return holder == 0 ? 0 : fen::Ld32(r, holder); }
bool Idle(u32* r, u32 session) { return fen::Ld32(r, session + kDocSessionIdle) != 0; }
bool Refusing(u32* r, u32 session) { return fen::Ld32(r, session + kDocSessionState) == kDocSessionRefusing; }

// The session's status text from the word at `pool`; r0 = 2. r4 = the holder.
fen::Flow Refuse(fen::Frame& f, u32* r, u32 pool, u32 nth) {
    r[0] = r[4];
    r[1] = fen::Ld32(r, pool);
    FEN_CALL_NTH(DocSetStatusText, nth);
    r[0] = kNoSession;
    return fen::Flow::Next;
}

// Copies the text at r1 (0: none) into the entry record's text at r0.
fen::Flow CopyText(fen::Frame& f, u32* r, u32 nth) {
    if (r[1] == 0) {
        fen::St8(r, r[0], 0);
        return fen::Flow::Next;
    }
    r[2] = kSvcqSessionEntryRecordTextBytes;
    FEN_CALL_NTH(DocCopyFixed, nth);
    return fen::Flow::Next;
}

// DocHashLookup(holder r4, id r5, result word at SP); r0 = the entry or 0.
template <int Nth>
fen::Flow LookUp(fen::Frame& f, u32* r) {
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP];
    FEN_CALL_NTH(DocHashLookup, Nth);
    r[0] = r[0] == 1 ? fen::Ld32(r, r[fen::SP]) : 0;
    return fen::Flow::Next;
}

// DocAppend(holder r4, output text of session r6, the text r2).
template <int Nth>
fen::Flow Append(fen::Frame& f, u32* r) {
    r[0] = r[4];
    r[1] = r[6] + kDocSessionOutput;
    FEN_CALL_NTH(DocAppend, Nth);
    return fen::Flow::Next;
}
template <int Nth>
fen::Flow AppendNumber(fen::Frame& f, u32* r) {
    r[0] = r[4];
    r[1] = r[6] + kDocSessionOutput;
    FEN_CALL_NTH(DocAppendFormat, Nth);
    return fen::Flow::Next;
}
} // namespace

// The number of the session's entries into the word r1.
FEN_FUNC(SvcqSessionEntryCount) {
    FEN_CYCLES(5);
    r[2] = SessionOf(r, r[0]);
    if (r[2] == 0) {
        r[0] = kNoSession;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[1], Idle(r, r[2]) ? 0 : fen::Ld32(r, r[2] + kDocSessionCount));
    r[0] = 0;
    FEN_RETURN_LR();
}

// Copies the entry at position r1 into the 532-byte record r2, from its
// detail record B when that one carries a status, else from record A.
FEN_FUNC(SvcqSessionEntryCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = SessionOf(r, r[4]);
    if (r[7] == 0) {
        r[0] = kNoSession;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (Idle(r, r[7])) {
        // An idle session answers with an empty record; a null record is not written.
        if (r[6] != 0) {
            r[0] = r[6], r[1] = 0, r[2] = kSvcqSessionEntryRecordBytes;
            FEN_CALL(MemSet);
        }
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    if (r[6] == 0) {
        FEN_DO(Refuse(f, r, kCopyNoRecordTextPool, 1));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (static_cast<s32>(r[5]) < 0 ||
        static_cast<s32>(r[5]) >= static_cast<s32>(fen::Ld32(r, r[7] + kDocSessionCount))) {
        FEN_DO(Refuse(f, r, kCopyNoEntryTextPool, 2));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(DocFindEntryForRequest);
    r[5] = r[0];
    if (r[5] == 0) {
        FEN_DO(Refuse(f, r, kCopyNoEntryTextPool, 3));
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[6] + kSvcqSessionEntryRecordId, fen::Ld32(r, r[5] + kDocEntryId));
    r[7] = fen::Ld32(r, r[5] + kDocEntryDetailB);
    if (r[7] != 0 && fen::Ld32(r, r[7] + kDocDetailStatus) != 0) {
        FEN_CYCLES(10);
        fen::St32(r, r[6] + kSvcqSessionEntryRecordStatus, fen::Ld32(r, r[7] + kDocDetailStatus));
        fen::St8(r, r[6] + kSvcqSessionEntryRecordTextA, 0);
        fen::St8(r, r[6] + kSvcqSessionEntryRecordTextB, 0);
        fen::St32(r, r[6] + kSvcqSessionEntryRecordWord, fen::Ld32(r, r[7] + kDocDetailBWord));
        fen::St32(r, r[6] + kSvcqSessionEntryRecordHalf, fen::Ld16(r, r[7] + kDocDetailBHalf));
        fen::St32(r, r[6] + kSvcqSessionEntryRecordWordC, fen::Ld32(r, r[7] + kDocDetailBWordC));
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(12);
    r[7] = fen::Ld32(r, r[5] + kDocEntryDetailA);
    fen::St32(r, r[6] + kSvcqSessionEntryRecordStatus, fen::Ld32(r, r[7] + kDocDetailStatus));
    r[0] = r[6] + kSvcqSessionEntryRecordTextA;
    r[1] = fen::Ld32(r, r[7] + kDocDetailATextA);
    FEN_DO(CopyText(f, r, 1));
    r[0] = r[6] + kSvcqSessionEntryRecordTextB;
    r[1] = fen::Ld32(r, r[7] + kDocDetailATextB);
    FEN_DO(CopyText(f, r, 2));
    fen::St32(r, r[6] + kSvcqSessionEntryRecordWord, fen::Ld32(r, r[7] + kDocDetailAWord));
    fen::St32(r, r[6] + kSvcqSessionEntryRecordHalf, fen::Ld16(r, r[7] + kDocDetailAHalf));
    fen::St32(r, r[6] + kSvcqSessionEntryRecordWordC, fen::Ld32(r, r[7] + kDocDetailAWordC));
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The first word of id r1's detail record (A before B) into the word r2; -1
// when the session has none.
FEN_FUNC(SvcqEntryLookupB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[3] = SessionOf(r, r[4]);
    if (r[3] == 0) {
        r[0] = kNoSession;
    } else if (Idle(r, r[3])) {
        fen::St32(r, r[6], 0);
        r[0] = 0;
    } else {
        FEN_CYCLES(6);
        FEN_DO(LookUp<1>(f, r));
        if (r[0] != 0 && fen::Ld32(r, r[0] + kDocEntryDetailA) != 0) {
            fen::St32(r, r[6], fen::Ld32(r, fen::Ld32(r, r[0] + kDocEntryDetailA) + kDocDetailFirst));
        } else {
            FEN_DO(LookUp<2>(f, r));
            if (r[0] != 0 && fen::Ld32(r, r[0] + kDocEntryDetailB) != 0)
                fen::St32(r, r[6], fen::Ld32(r, fen::Ld32(r, r[0] + kDocEntryDetailB) + kDocDetailFirst));
            else
                fen::St32(r, r[6], kNoValue);
        }
        r[0] = 0;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Queues the search request; an idle session completes it at once with an empty result.
FEN_FUNC(SvcqSessionRequestA) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 28;
    r[4] = r[0];
    r[5] = fen::InArg(r, f, 4);
    r[6] = fen::InArg(r, f, 5);
    r[7] = SessionOf(r, r[4]);
    if (r[7] == 0) {
        r[0] = kNoSession;
    } else if (r[5] == 0) {
        FEN_DO(Refuse(f, r, kRequestANoRoutineTextPool, 1));
    } else if (Idle(r, r[7])) {
        FEN_CYCLES(8);
        r[3] = fen::Ld32(r, kRequestAEmptyWordPool);
        fen::St32(r, r[fen::SP] + 0, 0);
        fen::St32(r, r[fen::SP] + 4, 0);
        fen::St32(r, r[fen::SP] + 8, r[3]);
        fen::St32(r, r[fen::SP] + 12, 0);
        r[0] = r[4];
        r[1] = r[fen::SP];
        r[2] = r[6];
        FEN_CALL_ADDRESS(r[5]);
        r[0] = 0;
    } else {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, fen::InArg(r, f, 0));
        fen::OutArg(r, 1, fen::InArg(r, f, 1));
        fen::OutArg(r, 2, fen::InArg(r, f, 2));
        fen::OutArg(r, 3, 0);
        fen::OutArg(r, 4, fen::InArg(r, f, 3));
        fen::OutArg(r, 5, r[5]);
        fen::OutArg(r, 6, r[6]);
        r[0] = r[4];
        FEN_CALL(DocComposeMessageA);
    }
    r[fen::SP] += 28;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Queues the list query of r2 values at r1; an idle session completes it at
// once with an empty answer.
FEN_FUNC(SvcqSessionRequestC) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = fen::InArg(r, f, 0);
    r[6] = fen::InArg(r, f, 1);
    r[7] = SessionOf(r, r[4]);
    if (r[7] == 0) {
        r[0] = kNoSession;
    } else if (r[5] == 0) {
        FEN_DO(Refuse(f, r, kRequestCNoRoutineTextPool, 1));
    } else if (Refusing(r, r[7])) {
        FEN_DO(Refuse(f, r, kRequestCRefusedTextPool, 2));
    } else if (Idle(r, r[7])) {
        FEN_CYCLES(8);
        fen::St32(r, r[fen::SP] + 0, 0);
        fen::St32(r, r[fen::SP] + 4, 0);
        fen::St32(r, r[fen::SP] + 8, 0);
        r[0] = r[4];
        r[1] = r[fen::SP];
        r[2] = r[6];
        r[3] = 0;
        FEN_CALL_ADDRESS(r[5]);
        r[0] = 0;
    } else {
        FEN_CYCLES(5);
        fen::OutArg(r, 0, r[5]);
        fen::OutArg(r, 1, r[6]);
        r[0] = r[4];
        FEN_CALL(DocComposeMessageC);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Composes the text request for value r1 and text r2 into the session's output
// text; backslashes of the text become slashes.
FEN_FUNC(SvcqSessionTextRequest) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kTextBufferBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[6] = SessionOf(r, r[4]);
    if (r[6] == 0) {
        r[0] = kNoSession;
    } else if (Idle(r, r[6])) {
        r[0] = 0;
    } else if (Refusing(r, r[6])) {
        FEN_DO(Refuse(f, r, kTextRefusedTextPool, 1));
    } else if (r[7] == 0) {
        FEN_DO(Refuse(f, r, kTextNoTextPool, 2));
    } else {
        FEN_CYCLES(6);
        r[0] = r[fen::SP];
        r[1] = r[7];
        r[2] = fen::Ld32(r, kTextLengthPool);
        // The copy stays within the local buffer whatever the game's length word says.
        if (r[2] > kTextBufferBytes) r[2] = kTextBufferBytes;
        FEN_CALL(DocCopyFixed);
        for (r[3] = r[fen::SP]; (r[2] = fen::Ld8(r, r[3])) != 0; r[3]++) {
            FEN_CYCLES(4);
            if (r[2] == '\\') fen::St8(r, r[3], '/');
        }
        FEN_CYCLES(10);
        r[2] = fen::Ld32(r, kTextPieceAPool);
        FEN_DO(Append<1>(f, r));
        r[2] = fen::Ld32(r, kTextPieceBPool);
        FEN_DO(Append<2>(f, r));
        r[2] = fen::Ld32(r, r[6] + kDocSessionNumber);
        FEN_DO(AppendNumber<1>(f, r));
        r[2] = fen::Ld32(r, kTextPieceCPool);
        FEN_DO(Append<3>(f, r));
        r[2] = r[5];
        FEN_DO(AppendNumber<2>(f, r));
        r[2] = fen::Ld32(r, kTextPieceDPool);
        FEN_DO(Append<4>(f, r));
        r[2] = r[fen::SP];
        FEN_DO(Append<5>(f, r));
        r[2] = fen::Ld32(r, kTextPieceEPool);
        FEN_DO(Append<6>(f, r));
        r[0] = 0;
    }
    r[fen::SP] += kTextBufferBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Releases the session's entry for id r1.
FEN_FUNC(SvcqSessionEntryRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = SessionOf(r, r[4]);
    if (r[5] == 0) {
        r[0] = kNoSession;
    } else if (Idle(r, r[5])) {
        r[0] = 0;
    } else if (Refusing(r, r[5])) {
        FEN_DO(Refuse(f, r, kReleaseRefusedTextPool, 1));
    } else {
        r[0] = r[4];
        FEN_CALL(DocHandleRelease);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Drops one reference to id r1's entry; the last one frees its buffer and,
// unless the session keeps entries, removes an entry left empty.
FEN_FUNC(SvcqSessionEntryUnref) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = SessionOf(r, r[4]);
    if (r[6] == 0) {
        r[0] = kNoSession;
    } else if (Idle(r, r[6])) {
        r[0] = 0;
    } else if (Refusing(r, r[6])) {
        FEN_DO(Refuse(f, r, kUnrefRefusedTextPool, 1));
    } else {
        FEN_DO(LookUp<1>(f, r));
        r[5] = r[0];
        if (r[5] != 0) {
            FEN_CYCLES(6);
            fen::St32(r, r[5] + kDocEntryRefs, fen::Ld32(r, r[5] + kDocEntryRefs) - 1);
            if (fen::Ld32(r, r[6] + kDocSessionKeep) == 0 &&
                static_cast<s32>(fen::Ld32(r, r[5] + kDocEntryRefs)) <= 0) {
                r[0] = fen::Ld32(r, r[5] + kDocEntryBuffer);
                FEN_CALL(ULibFree);
                fen::St32(r, r[5] + kDocEntryBuffer, 0);
                r[0] = r[5];
                FEN_CALL(DocEntryIsEmpty);
                if (r[0] == 1) {
                    r[0] = r[4];
                    r[1] = r[5];
                    FEN_CALL(DocHashForward);
                }
            }
        }
        r[0] = 0;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Asks the held session about value r0 with the game's request text; a
// failure ends the handle-set job.
FEN_FUNC(SvcqHandleTextRequest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[1] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet) +
                            kSvcqHandleSetHolder);
    r[2] = fen::Ld32(r, kHandleTextRequestTextPool);
    FEN_CALL(SvcqSessionTextRequest);
    r[4] = r[0];
    FEN_CALL(SvcqHandleSetCheckResult);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}
