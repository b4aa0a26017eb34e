// The system glue's identity handles: a 43-bit number, a kind with four flag
// bits in the word above it, and a second word by kind (the console's random
// word, a code's check word, or nothing). Every flag change goes through the
// bit-field store on word 0.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"

using namespace ov00;

namespace {
// r0 = the handle's flag field F; r4 = the handle.
fen::Flow Flags(fen::Frame& f, u32* r) {
    r[0] = r[4];
    FEN_CALL(SysgHandleFlagsGet);
    return fen::Flow::Next;
}
// F with `bit` set or cleared, written back; r4 = the handle, r5 = on.
fen::Flow UpdateFlag(fen::Frame& f, u32* r, u32 bit) {
    FEN_DO(Flags(f, r));
    r[1] = r[5] != 0 ? r[0] | bit : r[0] & ~bit;
    r[0] = r[4];
    FEN_CALL(SysgHandleFlagsSet);
    return fen::Flow::Next;
}
} // namespace

// Stores `value` into the field at `shift` under `mask`; refuses a value
// with bits outside the mask.
FEN_FUNC(SysgBitFieldSet) {
    FEN_CYCLES(8);
    if ((r[1] & ~r[3]) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[12] = fen::Ld32(r, r[0]);
    const u32 field = r[2] >= 32 ? 0 : r[3] << r[2], value = r[2] >= 32 ? 0 : r[1] << r[2];
    fen::St32(r, r[0], (r[12] & ~field) | value);
    r[0] = 1;
    FEN_RETURN_LR();
}

// The number: low word, masked high part.
FEN_FUNC(SysgHandleIdGet) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kShWord0) & fen::Ld32(r, kShHighGetMaskPool);
    r[0] = fen::Ld32(r, r[0] + kShLow);
    FEN_RETURN_LR();
}

// The second word.
FEN_FUNC(SysgHandleExtraGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kShExtra);
    FEN_RETURN_LR();
}

// A kind-2 handle's code: low word and check word.
FEN_FUNC(SysgHandleCodeGet) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[0] + kShExtra);
    r[0] = fen::Ld32(r, r[0] + kShLow);
    FEN_RETURN_LR();
}

// The number's low word.
FEN_FUNC(SysgHandleLowGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kShLow);
    FEN_RETURN_LR();
}

// Sets the number; the low word is stored even when the high part is refused.
FEN_FUNC(SysgHandleIdSet) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = r[2];
    r[2] = 0;
    r[3] = fen::Ld32(r, kShHighSetMaskPool);
    FEN_CALL(SysgBitFieldSet);
    fen::St32(r, r[4] + kShLow, r[5]);
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets the second word.
FEN_FUNC(SysgHandleExtraSet) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kShExtra, r[1]);
    FEN_RETURN_LR();
}

// Sets the low word and the second word.
FEN_FUNC(SysgStubStore) {
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kShLow, r[1]);
    fen::St32(r, r[0] + kShExtra, r[2]);
    FEN_RETURN_LR();
}

// Sets the low word.
FEN_FUNC(SysgHandleLowSet) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kShLow, r[1]);
    FEN_RETURN_LR();
}

// The flag field.
FEN_FUNC(SysgHandleFlagsGet) {
    FEN_CYCLES(5);
    r[0] = fen::Lsr(fen::Ld32(r, r[0] + kShWord0), kShFlagShift) & fen::Ld32(r, kShFlagsGetMaskPool);
    FEN_RETURN_LR();
}

// The kind: 0 empty, 1 own identity, 2 code form, 3 plain number.
FEN_FUNC(SysgHandleKind) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SysgHandleFlagsGet);
    r[0] &= kShKindMask;
    FEN_POP_RETURN(kR3);
}

// 1 for a marked kind-3 handle with flag A.
FEN_FUNC(SysgHandleCheckA) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysgHandleKind3Flag);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(SysgHandleBitsA);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// 1 for a kind-3 handle with its mark.
FEN_FUNC(SysgHandleKind3Flag) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysgHandleKind);
    if (r[0] == 3) {
        FEN_DO(Flags(f, r));
        r[0] = (r[0] & kShFlagKind3Mark) != 0 ? 1 : 0;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// Flag A.
FEN_FUNC(SysgHandleBitsA) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SysgHandleFlagsGet);
    r[0] = fen::Lsr(r[0], 3) & 1;
    FEN_POP_RETURN(kR3);
}

// Flag C.
FEN_FUNC(SysgHandleBitsB) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SysgHandleFlagsGet);
    r[0] = fen::Lsr(r[0], 5) & 1;
    FEN_POP_RETURN(kR3);
}

// Writes the flag field through the bit-field store.
FEN_FUNC(SysgHandleFlagsSet) {
    FEN_CYCLES(4);
    r[2] = kShFlagShift;
    r[3] = fen::Ld32(r, kShFlagsSetMaskPool);
    FEN_JUMP(fen::Ld32(r, kShFlagsSetRoutinePool));
}

// Gives the handle a kind; the other flags stay.
FEN_FUNC(SysgHandleForward) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Flags(f, r));
    r[1] = (r[0] & ~kShKindMask) | r[5];
    r[0] = r[4];
    FEN_CALL(SysgHandleFlagsSet);
    FEN_POP_RETURN(kR4 | kR5);
}

// Marks a kind-3 handle; other kinds are left alone (r0 = their kind).
FEN_FUNC(SysgHandleForwardKind3) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysgHandleKind);
    if (r[0] == 3) {
        FEN_DO(Flags(f, r));
        r[1] = r[0] | kShFlagKind3Mark;
        r[0] = r[4];
        FEN_CALL(SysgHandleFlagsSet);
    }
    FEN_POP_RETURN(kR4);
}

// Sets or clears flag A.
FEN_FUNC(SysgHandleUpdateA) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(UpdateFlag(f, r, kShFlagA));
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets or clears flag B.
FEN_FUNC(SysgHandleUpdateB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(UpdateFlag(f, r, kShFlagB));
    FEN_POP_RETURN(kR4 | kR5);
}

// Sets or clears flag C.
FEN_FUNC(SysgHandleUpdateC) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(UpdateFlag(f, r, kShFlagC));
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 for the console's own identity.
FEN_FUNC(SysgHandleIsKind1) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SysgHandleKind);
    r[0] = r[0] == 1 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}

// A kind-2 handle's code, 0 and 0 for any other kind.
FEN_FUNC(SysgHandleCodeIfKind2) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SysgHandleKind);
    if (r[0] == 2) {
        r[0] = fen::Ld32(r, r[4] + kShLow);
        r[1] = fen::Ld32(r, r[4] + kShExtra);
    } else {
        r[0] = 0;
        r[1] = 0;
    }
    FEN_POP_RETURN(kR4);
}

// Makes a kind-3 handle of a plain number.
FEN_FUNC(SysgHandleClear) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = 0;
    r[2] = kSysgHandleBytes;
    FEN_CALL(SysByteFill);
    fen::St32(r, r[4] + kShLow, r[5]);
    r[0] = r[4];
    r[1] = 3;
    FEN_CALL(SysgHandleForward);
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when two handles of the same non-empty kind name the same identity.
FEN_FUNC(SysgHandleEqual) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(SysgHandleKind, 1);
    r[6] = r[0];
    r[0] = r[5];
    FEN_CALL_NTH(SysgHandleKind, 2);
    FEN_CYCLES(6);
    if (r[0] != r[6]) {
        r[0] = 0;
    } else if (r[6] == 3) {
        r[0] = fen::Ld32(r, r[4] + kShLow) == fen::Ld32(r, r[5] + kShLow) ? 1 : 0;
    } else if (r[6] == 1) {
        r[0] = r[4];
        FEN_CALL_NTH(SysgHandleIdGet, 1);
        r[6] = r[0];
        r[7] = r[1];
        r[0] = r[5];
        FEN_CALL_NTH(SysgHandleIdGet, 2);
        r[0] = r[0] == r[6] && r[1] == r[7] && fen::Ld32(r, r[4] + kShExtra) == fen::Ld32(r, r[5] + kShExtra) ? 1 : 0;
    } else if (r[6] == 2) {
        r[0] = fen::Ld32(r, r[4] + kShLow) == fen::Ld32(r, r[5] + kShLow) &&
                       fen::Ld32(r, r[4] + kShExtra) == fen::Ld32(r, r[5] + kShExtra)
                   ? 1
                   : 0;
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
