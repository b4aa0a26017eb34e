// The overlay-1 routines the scene overlays and the main program call by
// constant address: the byte sum that guards exchanged records and the check
// of a kind-0x11 record, the auxiliary flag, the shared mode-code update, two
// call-through routines and the notice step built on them.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
constexpr u32 kForwardATargetPool = 0x0233989C, kForwardAArgPool = 0x023398A0, kForwardBTargetPool = 0x023398AC;
constexpr u32 kNoticePhasePool = 0x0233AE60;
constexpr u32 kForwardAMode = 28;
constexpr u32 kModeShared = 13, kModeLocal = 11;
constexpr u32 kRecordValid = 1, kRecordWrongKind = 2, kRecordWrongSum = 3;
constexpr u32 kNoticeRunning = 1, kNoticeDone = 4;
constexpr u32 kGameCall = 23;
} // namespace

// Sum of the bytes modulo 256; a length of 0 or less (signed) gives 0.
FEN_FUNC(Ov1ByteSum8) {
    FEN_CYCLES(3);
    r[2] = 0;
    r[3] = 0;
    for (;;) {
        FEN_CYCLES(2);
        fen::Subs(r, r[3], r[1]);
        if (!fen::LT(r)) break;
        FEN_CYCLES(6);
        r[12] = fen::Ld8(r, r[0] + r[3]);
        r[3] += 1;
        r[2] = (r[2] + r[12]) & 0xFF;
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// A kind-0x11 record: 1 valid, 2 wrong kind tag, 3 wrong sum (the tag first).
FEN_FUNC(Ov1RecordCheck17) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kRhBytes;
    r[1] = kRhPayload11;
    FEN_CALL(Ov1ByteSum8);
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, r[4] + kRhKind);
    if (r[1] != kRhKind11) {
        r[0] = kRecordWrongKind;
        FEN_POP_RETURN(kR4);
    }
    r[1] = fen::Ld8(r, r[4] + kRhSum);
    r[0] = r[0] == r[1] ? kRecordValid : kRecordWrongSum;
    FEN_POP_RETURN(kR4);
}

// The auxiliary flag; 1 while there is no record.
FEN_FUNC(Ov1AuxFlagGet) {
    FEN_CYCLES(6);
    r[0] = HandleRecord(r, kAwGetPool);
    r[0] = r[0] == 0 ? 1 : fen::Ld8(r, r[0] + kAwFlag);
    FEN_RETURN_LR();
}

// Sets the auxiliary flag when the record exists.
FEN_FUNC(Ov1AuxFlagSet) {
    FEN_CYCLES(6);
    r[1] = HandleRecord(r, kAwSetPool);
    if (r[1] != 0) fen::St8(r, r[1] + kAwFlag, r[0]);
    FEN_RETURN_LR();
}

// Mode 13 for a shared link (the mode code before it stays saved), or back to
// the local mode 11 saving the one it leaves; then the link byte.
FEN_FUNC(Ov1SharedLinkUpdate) {
    FEN_CYCLES(7);
    r[2] = HandleRecord(r, kShLinkUpdatePool);
    if (r[0] == 0) {
        fen::St32(r, r[2] + kShSavedMode, fen::Ld32(r, r[2] + kShMode));
        fen::St32(r, r[2] + kShMode, kModeLocal);
    } else {
        fen::St32(r, r[2] + kShMode, kModeShared);
    }
    fen::St8(r, r[2] + kShLinkByte, r[1]);
    FEN_RETURN_LR();
}

// Call-through with (28, its argument word, 0); the target returns to our caller.
FEN_FUNC(Ov1ForwardA) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kForwardATargetPool);
    r[1] = fen::Ld32(r, kForwardAArgPool);
    r[0] = kForwardAMode;
    r[2] = 0;
    FEN_JUMP(r[12]);
}

// Call-through with the caller's registers.
FEN_FUNC(Ov1ForwardB) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForwardBTargetPool));
}

// Starts the notice once through Ov1ForwardA, then polls Ov1ForwardB; when it
// answers, closes with the prompt forwarder and overlay 0's game call 23 and
// reports 4. The phase word is never reset, so later calls poll again.
FEN_FUNC(Ov1NoticeStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kNoticePhasePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) {
        FEN_CALL(Ov1ForwardA);
        FEN_CYCLES(3);
        fen::St32(r, r[4], 1);
        r[0] = kNoticeRunning;
        FEN_POP_RETURN(kR4);
    }
    if (r[0] != 1) {
        r[0] = kNoticeRunning;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov1ForwardB);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = kNoticeRunning;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(ForwardPromptA);
    FEN_CYCLES(2);
    r[0] = kGameCall;
    FEN_CALL_OVERLAY(Ovl0GameCall23);
    FEN_CYCLES(2);
    r[0] = kNoticeDone;
    FEN_POP_RETURN(kR4);
}
