// Passing one status group from the user of an action to its target: the
// group's setter is asked whether the target can take the user's value, the
// group's bytes are copied when it can, and the user loses the status once
// a setter was asked. The answer is 0x00 (nothing), 0x01 (taken from the
// user) or 0x11 (also given to the target).
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
constexpr u32 kTaken = 0x01, kGiven = 0x11;

constexpr u32 kBDKeepFacing = 0x378;
constexpr u32 kC4SetterArg = 0x7E;

// Registers through a member: r4 user, r5 target, r6 and r7 their data
// blocks, r8 the answer, r9 consulted, r10 accepted, r11 the user's value.
void Begin(u32* r) {
    r[4] = r[0];
    r[5] = r[1];
    r[8] = 0;
    r[9] = 0;
    r[10] = 0;
}

// r0 = 0 when entity r0 is gone.
fen::Flow Exists(fen::Frame& f, u32* r, u32 entity, u32 nth) {
    r[0] = entity;
    FEN_CALL_NTH(EntityExists_at_02305C04, nth);
    return fen::Flow::Next;
}

// The user's name into slot 0, the target's into slot 1.
fen::Flow Names(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 1);
    r[0] = 1;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL_NTH(FormatEntityName, 2);
    return fen::Flow::Next;
}

// Sets up a setter's call on (user, target, a, b), with two stacked words
// when s0 is given; returns the stack bytes reserved.
u32 Prepare(u32* r, u32 args, u32 a, u32 b = 0, s32 s0 = -1, s32 s1 = -1) {
    FEN_CYCLES(4);
    const u32 stackBytes = s0 < 0 ? 0 : 8;
    r[fen::SP] -= stackBytes;
    if (s0 >= 0) fen::OutArg(r, 0, static_cast<u32>(s0));
    if (s1 >= 0) fen::OutArg(r, 1, static_cast<u32>(s1));
    r[0] = r[4];
    r[1] = r[5];
    if (args > 2) r[2] = a;
    if (args > 3) r[3] = b;
    return stackBytes;
}

// The setter's answer noted: consulted, and accepted when non-zero.
void Noted(u32* r, u32 stackBytes) {
    r[fen::SP] += stackBytes;
    FEN_CYCLES(2);
    r[9] = 1;
    r[10] = r[0];
}

// The group's bytes from the user's block to the target's.
void CopyBytes(u32* r, u32 field, u32 count) {
    for (u32 i = 0; i < count; i++) fen::St8(r, r[7] + field + i, fen::Ld8(r, r[6] + field + i));
}
void CopyWords(u32* r, u32 field, u32 count) {
    for (u32 i = 0; i < count; i++) fen::St32(r, r[7] + field + 4 * i, fen::Ld32(r, r[6] + field + 4 * i));
}

// Steps 6 and 7: the copy when accepted, the user's status byte cleared
// when consulted.
void Settle(u32* r, u32 field, u32 count) {
    FEN_CYCLES(3);
    if (r[10] != 0) {
        CopyBytes(r, field, count);
        r[8] |= kGiven;
    }
    if (r[9] != 0) {
        fen::St8(r, r[6] + field, 0);
        r[8] |= kTaken;
    }
}

fen::Flow RefreshBoth(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(RefreshStatusMask, 1);
    r[0] = r[5];
    FEN_CALL_NTH(RefreshStatusMask, 2);
    return fen::Flow::Next;
}

// Opens a member that tests both entities: false when either is gone.
// Leaves the data blocks in r6 and r7.
fen::Flow OpenBoth(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[6] = 0;
    FEN_DO(Exists(f, r, r[4], nth));
    if (r[0] == 0) return fen::Flow::Next;
    FEN_DO(Exists(f, r, r[5], nth + 1));
    if (r[0] == 0) return fen::Flow::Next;
    FEN_CYCLES(2);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::Ld32(r, r[5] + kEntData);
    return fen::Flow::Next;
}

// Asks a setter, given by name, with Prepare's arguments (its nth call).
#define ASK_NTH(setter, nth, ...)                          \
    do {                                                   \
        const u32 fenStackBytes = Prepare(r, __VA_ARGS__); \
        FEN_CALL_NTH(setter, nth);                         \
        Noted(r, fenStackBytes);                           \
    } while (0)
#define ASK(setter, ...) ASK_NTH(setter, 1, __VA_ARGS__)

// The frame most members share: both entities tested, the early 0 for a
// user without the status when `early`, the names, the setter of the user's
// value (`ask`), the copy of `copied` bytes, the user's byte cleared and
// both masks rebuilt. r6 = 0 when it left early (r8 = 0 then).
fen::Flow Member(fen::Frame& f, u32* r, u32 field, u32 copied, bool early, fen::Flow (*ask)(fen::Frame&, u32*),
                 u32 nth) {
    Begin(r);
    FEN_DO(OpenBoth(f, r, nth));
    FEN_CYCLES(2);
    if (r[6] == 0) return fen::Flow::Next;
    if (early && fen::Ld8(r, r[6] + field) == 0) {
        r[6] = 0;
        return fen::Flow::Next;
    }
    FEN_DO(Names(f, r));
    FEN_CYCLES(2);
    r[11] = fen::Ld8(r, r[6] + field);
    FEN_DO(ask(f, r));
    Settle(r, field, copied);
    return RefreshBoth(f, r);
}

// The setters of each group by the user's value r11.
fen::Flow AskBF(fen::Frame& f, u32* r) {
    switch (r[11]) {
    case 1: ASK(SetStatusBF_B, 4, 0, 0, 1); break;
    case 2: ASK(SetStatusBF_A, 4, 0, 1); break;
    case 3: ASK(SetStatusBF_D, 4, 0, 1); break;
    case 4: ASK(SetStatusBF_C, 4, 0, 1); break;
    default: break;
    }
    return fen::Flow::Next;
}
fen::Flow AskEC(fen::Frame& f, u32* r) {
    if (r[11] == 2) ASK(SetStatusECTo2, 4, 0, 1);
    return fen::Flow::Next;
}
fen::Flow AskF3(fen::Frame& f, u32* r) {
    if (r[11] == 1) ASK(SetStatusF3To1, 3, 1);
    return fen::Flow::Next;
}
} // namespace

// Group +0xBD; the caller has tested the user already.
FEN_FUNC(PassStatusBD) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    Begin(r);
    FEN_DO(Exists(f, r, r[5], 1));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kSaved);
    r[6] = fen::Ld32(r, r[4] + kEntData);
    r[7] = fen::Ld32(r, r[5] + kEntData);
    FEN_DO(Names(f, r));
    FEN_CYCLES(2);
    r[11] = fen::Ld8(r, r[6] + kDataStatusBD);
    if (r[11] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    if (r[11] == 1 || r[11] == 3 || r[11] == 4)
        ASK(StatusGateBDByte, 4, 1, 1, 0);
    else if (r[11] == 5)
        ASK_NTH(StatusGateBDByte, 2, 4, 0, 0, 0);
    Settle(r, kDataStatusBD, 2);
    FEN_CYCLES(2);
    if (r[9] != 0) {
        r[0] = r[4];
        r[1] = kBDKeepFacing;
        FEN_CALL(SetEntityAnimation);
    }
    FEN_DO(RefreshBoth(f, r));
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

// Group +0xBF.
FEN_FUNC(PassStatusBF) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    FEN_DO(Member(f, r, kDataStatusBF, 4, true, AskBF, 1));
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

// Group +0xC4; a link status (3 or 4) on either side stops the pass.
FEN_FUNC(PassStatusC4) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    Begin(r);
    FEN_DO(OpenBoth(f, r, 1));
    FEN_CYCLES(2);
    if (r[6] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(6);
    r[11] = fen::Ld8(r, r[6] + kDataStatusC4);
    const u32 theirs = fen::Ld8(r, r[7] + kDataStatusC4);
    if (r[11] == 3 || r[11] == 4 || theirs == 3 || theirs == 4) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    if (r[11] == 2)
        ASK(SetStatusC4_A, 3, 1);
    else if (r[11] == 7)
        ASK(SetStatusC4_B, 4, kC4SetterArg, 1);
    FEN_CYCLES(3);
    if (r[10] != 0) {
        CopyWords(r, kDataStatusC4, 3);
        r[8] |= kGiven;
    }
    if (r[9] != 0) {
        fen::St8(r, r[6] + kDataStatusC4, 0);
        r[8] |= kTaken;
    }
    FEN_DO(RefreshBoth(f, r));
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

// Group +0xEC.
FEN_FUNC(PassStatusEC) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    FEN_DO(Member(f, r, kDataStatusEC, 2, false, AskEC, 1));
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

// Group +0xF3.
FEN_FUNC(PassStatusF3) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    FEN_DO(Member(f, r, kDataStatusF3, 2, false, AskF3, 1));
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

namespace {
// PassStatusD8's pool: the block whose byte +0x0E value 4 raises;
// PassStatusE0's: the ModeState pointer word.
constexpr u32 kD8BlockPool = 0x023076BC, kE0ModeStatePool = 0x023077F8;
constexpr u32 kD8Bytes = 5, kD8BlockByte = 0x0E;
constexpr u32 kNoSlot = 0xFF;
constexpr u32 kRedrawWaitFrame = 0x31;

fen::Flow AskD0(fen::Frame& f, u32* r) {
    switch (r[11]) {
    case 1: ASK(SetStatusD0_C, 4, 0, 1); break;
    case 2: ASK(SetStatusD0_D, 4, 0, 1); break;
    case 3: ASK(SetStatusD0_A, 4, 1, 0, 0, 1); break;
    case 4: ASK(SetStatusD0To4, 4, 0, 1); break;
    case 5: ASK(SetStatusD0To5, 3, 1); break;
    case 6: ASK(SetStatusD0To6, 3, 1); break;
    case 7: ASK(SetStatusD0_B, 4, 0, 1); break;
    default: break;
    }
    return fen::Flow::Next;
}
fen::Flow AskF1(fen::Frame& f, u32* r) {
    switch (r[11]) {
    case 1: ASK(SetStatusF1To1, 4, 1, 0); break;
    case 2: ASK(SetStatusF1To2, 3, 1); break;
    case 4: ASK(SetStatusF1To4, 2, 0); break;
    default: break;
    }
    return fen::Flow::Next;
}
fen::Flow AskF5(fen::Frame& f, u32* r) {
    if (r[11] == 1) ASK(SetStatusF5To1, 3, 1);
    return fen::Flow::Next;
}

// Both masks rebuilt, the user's first, by the routine's `nth` pair of calls.
fen::Flow RefreshPair(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(RefreshStatusMask, nth);
    r[0] = r[5];
    FEN_CALL_NTH(RefreshStatusMask, nth + 1);
    return fen::Flow::Next;
}

// The target's mask alone.
fen::Flow RefreshTarget(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_NTH(RefreshStatusMask, nth);
    return fen::Flow::Next;
}

// ClearStatusD8 on the user (the target as the other entity), reason
// `reason`, no messages.
fen::Flow EndUsersD8(fen::Frame& f, u32* r, u32 reason, u32 nth) {
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = reason;
    r[3] = 0;
    FEN_CALL_NTH(ClearStatusD8, nth);
    r[8] |= kTaken;
    return fen::Flow::Next;
}

// The +0xD8 group given to the target: the link words of a value 3 it held
// reset, the user's five bytes copied.
fen::Flow GiveD8(fen::Frame& f, u32* r, u32 nth) {
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(StatusD8ThreeCleanup, nth);
    FEN_CYCLES(4);
    CopyBytes(r, kDataByteD8, kD8Bytes);
    return fen::Flow::Next;
}
} // namespace

// Group +0xD0.
FEN_FUNC(PassStatusD0) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    FEN_DO(Member(f, r, kDataStatusD0, 2, true, AskD0, 1));
    FEN_CYCLES(2);
    if (r[6] != 0) {
        r[0] = r[4];
        FEN_CALL_NTH(EntityShownCheck1, 1);
        r[0] = r[5];
        FEN_CALL_NTH(EntityShownCheck1, 2);
    }
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

// Group +0xD8: the setter of the user's value asked first, then the status
// given and taken; value 2's setter gives it itself and leaves the user's.
FEN_FUNC(PassStatusD8) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    Begin(r);
    FEN_DO(OpenBoth(f, r, 1));
    FEN_CYCLES(2);
    if (r[6] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(Names(f, r));
    FEN_CYCLES(3);
    r[11] = fen::Ld8(r, r[6] + kDataByteD8);
    switch (r[11]) {
    case 1:
        r[9] = 1;
        r[10] = 1;
        break;
    case 2: ASK(SetStatusD8To2, 4, 0, 0, 1); break;
    case 4: ASK(SetStatusD8To4, 4, 0, 1); break;
    case 5: ASK(SetStatusD8To5, 4, 0, 1); break;
    case 6: ASK(SetStatusD8To6, 4, 0, 1); break;
    default: break;
    }
    FEN_CYCLES(3);
    r[11] = fen::Ld8(r, r[6] + kDataByteD8);
    switch (r[11]) {
    case 1:
        if (r[10] != 0) {
            FEN_DO(GiveD8(f, r, 1));
            r[8] |= kGiven;
        }
        if (r[9] != 0) FEN_DO(EndUsersD8(f, r, 1, 1));
        break;
    case 2:
        if (r[10] != 0) {
            FEN_CYCLES(5);
            r[fen::SP] -= 8;
            fen::OutArg(r, 0, 0);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 1;
            r[3] = 0;
            FEN_CALL_NTH(SetStatusD8To2, 2);
            r[fen::SP] += 8;
            r[8] |= kGiven;
        }
        break;
    case 4:
        if (r[10] != 0) {
            FEN_DO(GiveD8(f, r, 2));
            FEN_CYCLES(6);
            r[1] = fen::Ld32(r, fen::Ld32(r, kD8BlockPool));
            fen::St8(r, r[1] + kD8BlockByte, 1);
            r[0] = r[5];
            r[2] = 1;
            FEN_CALL(Ov29ReturnZero);
            FEN_DO(RefreshTarget(f, r, 1));
            r[8] |= kGiven;
        }
        if (r[9] != 0) FEN_DO(EndUsersD8(f, r, 4, 2));
        break;
    case 5:
    case 6:
        if (r[10] != 0) {
            FEN_DO(GiveD8(f, r, 3));
            FEN_DO(RefreshTarget(f, r, 2));
            r[8] |= kGiven;
        }
        if (r[9] != 0) FEN_DO(EndUsersD8(f, r, r[11], 3));
        break;
    default: break;
    }
    FEN_DO(RefreshPair(f, r, 3));
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

// Group +0xE0: the link goes with it, to the user's third-list slot and
// record key when the user stands in the list.
FEN_FUNC(PassStatusE0) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    Begin(r);
    FEN_DO(OpenBoth(f, r, 1));
    FEN_CYCLES(2);
    if (r[6] == 0 || fen::Ld8(r, r[6] + kDataStatusE0) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(Names(f, r));
    FEN_CYCLES(2);
    r[11] = fen::Ld8(r, r[6] + kDataStatusE0);
    if (r[11] == 1) ASK(SetStatusE0To1, 4, 0, 1);
    FEN_CYCLES(3);
    if (r[10] != 0) {
        CopyWords(r, kDataStatusE0, 3);
        fen::St8(r, r[7] + kDataE0Slot, kNoSlot);
        const u32 list = fen::Ld32(r, fen::Ld32(r, kE0ModeStatePool)) + kMsThirdListPtrs;
        for (u32 i = 0; i < kThirdListSlots; i++) {
            FEN_CYCLES(5);
            if (fen::Ld32(r, list + 4 * i) != r[4]) continue;
            fen::St8(r, r[7] + kDataE0Slot, i);
            fen::St32(r, r[7] + kDataE0Link, fen::Ld32(r, r[6] + kDataRecordKey));
        }
        r[8] |= kGiven;
    }
    if (r[9] != 0) {
        fen::St8(r, r[6] + kDataStatusE0, 0);
        r[8] |= kTaken;
    }
    FEN_DO(RefreshBoth(f, r));
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

// Group +0xF1; the leader's view is redrawn after a frame.
FEN_FUNC(PassStatusF1) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    FEN_DO(Member(f, r, kDataByteF1, 2, false, AskF1, 1));
    FEN_CYCLES(3);
    if (r[6] != 0 && fen::Ld8(r, r[6] + kDataLeader) != 0) {
        r[0] = kRedrawWaitFrame;
        FEN_CALL(ModeWaitFrame);
        FEN_CALL(DrawGridView);
        FEN_CALL(RedrawGridArea);
    }
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

// Group +0xF5.
FEN_FUNC(PassStatusF5) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    FEN_DO(Member(f, r, kDataStatusF5, 2, false, AskF5, 1));
    r[0] = r[8];
    FEN_POP_RETURN(kSaved);
}

#undef ASK
#undef ASK_NTH
