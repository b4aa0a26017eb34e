// Game variables by id: references through the descriptor tables, reads and
// writes by kind (bits, bytes, halfwords, words, and the computed ids that
// call out), clearing and resetting every element, sums, comparisons and raw
// byte copies, and the storage behind computed variable 0x49.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
// Pool words of GameVarRef: the global and local descriptor tables, the global area.
constexpr u32 kRefGlobalTablePool = 0x0204B4E0, kRefAreaPool = 0x0204B4E4, kRefLocalTablePool = 0x0204B4E8;

// Computed ids.
constexpr u32 kIdOne = 0x3A, kIdRoster = 0x3B, kIdSlotWord = 0x3C, kIdWord5024 = 0x3D, kIdTextByte = 0x47,
              kIdMode = 0x48, kIdModeWord = 0x49, kIdStoredByte = 0x70;

// The descriptor of `id` in the tables the two pool words name.
inline u32 Descriptor(u32* r, u32 id, u32 globalPool, u32 localPool) {
    return static_cast<s32>(id) < static_cast<s32>(kFirstLocalId)
               ? fen::Ld32(r, globalPool) + id * kDescSize
               : fen::Ld32(r, localPool) + (id - kFirstLocalId) * kDescSize;
}

// The bit mask of a kind-1 variable's element 0: bit numbers of 8 and up give 0.
inline u32 BitMask(u32* r, u32 desc) { return fen::Lsl(1, fen::LdS16(r, desc + kDescBit) & 0xFF) & 0xFF; }

// Element i of a kind-1 array: the byte that holds it and its bit there.
inline u32 BitByte(u32* r, u32 desc, u32 address, u32 i) {
    return address + fen::Lsr((fen::LdS16(r, desc + kDescBit) + i) & 0xFFFF, 3);
}
inline u32 BitOfByte(u32* r, u32 desc, u32 i) { return fen::Lsl(1, (fen::LdS16(r, desc + kDescBit) + i) & 7); }

// Reads element 0 (Indexed false) or element r5 (Indexed true) of variable
// r4 once GameVarRef has filled the record at SP, then returns.
template <bool Indexed>
fen::Flow ReadByKind(fen::Frame& f, u32* r, u32 saved) {
    FEN_CYCLES(6);
    const u32 desc = fen::Ld32(r, r[fen::SP] + kRefDesc);
    const u32 a = fen::Ld32(r, r[fen::SP] + kRefAddress);
    const u32 i = Indexed ? r[5] : 0;
    r[1] = fen::LdS16(r, desc + kDescKind);
    if (r[1] > kKindComputed) r[1] = kKindNone;
    switch (r[1]) {
    case kKindNone: r[0] = 0; break;
    case kKindBit:
        r[0] = Indexed ? (fen::Ld8(r, BitByte(r, desc, a, i)) & BitOfByte(r, desc, i)) != 0
                       : (fen::Ld8(r, a) & BitMask(r, desc)) != 0;
        break;
    case kKindU8:
    case kKindU8b: r[0] = fen::Ld8(r, a + i); break;
    case kKindS8: r[0] = fen::LdS8(r, a + i); break;
    case kKindU16: r[0] = fen::Ld16(r, a + 2 * i); break;
    case kKindS16: r[0] = fen::LdS16(r, a + 2 * i); break;
    case kKindWord:
    case kKindWordB: r[0] = fen::Ld32(r, a + 4 * i); break;
    default: // computed: by the id itself
        FEN_CYCLES(4);
        switch (r[4]) {
        case kIdOne: r[0] = 1; break;
        case kIdRoster:
            r[0] = 0;
            FEN_CALL(RosterActiveList);
            break;
        case kIdSlotWord: FEN_CALL(GameSlotWordGet); break;
        case kIdWord5024: FEN_CALL(GameWord5024Get); break;
        case kIdTextByte: FEN_CALL(TextGlobalByte1); break;
        case kIdMode: FEN_CALL_NTH(GlobalByte0Get, 1); break;
        case kIdModeWord:
            FEN_CALL_NTH(GlobalByte0Get, 2);
            FEN_CYCLES(3);
            if (r[0] == 1) {
                FEN_CALL(GameVar49WordGet);
            } else if (r[0] == 3) {
                FEN_CALL(GameVar4AGet);
            } else {
                r[0] = ~0u;
            }
            break;
        case kIdStoredByte: FEN_CALL(StoredByteGet); break;
        default: r[0] = 0; break;
        }
    }
    FEN_CYCLES(3);
    r[fen::SP] += kRefSize;
    FEN_POP_RETURN(saved);
}

// Writes r6 into element 0 (Indexed false) or element r5 (Indexed true) of
// variable r4 once GameVarRef has filled the record at SP, then returns.
template <bool Indexed>
fen::Flow WriteByKind(fen::Frame& f, u32* r, u32 saved) {
    FEN_CYCLES(6);
    const u32 desc = fen::Ld32(r, r[fen::SP] + kRefDesc);
    const u32 a = fen::Ld32(r, r[fen::SP] + kRefAddress);
    const u32 i = Indexed ? r[5] : 0;
    const u32 v = r[6];
    r[1] = fen::LdS16(r, desc + kDescKind);
    switch (r[1]) {
    case kKindBit: {
        const u32 at = Indexed ? BitByte(r, desc, a, i) : a;
        const u32 mask = Indexed ? BitOfByte(r, desc, i) : BitMask(r, desc);
        fen::St8(r, at, v != 0 ? fen::Ld8(r, at) | mask : fen::Ld8(r, at) & ~mask);
        break;
    }
    case kKindU8:
    case kKindU8b:
    case kKindS8: fen::St8(r, a + i, v); break;
    case kKindU16:
    case kKindS16: fen::St16(r, a + 2 * i, v); break;
    case kKindWord:
    case kKindWordB: fen::St32(r, a + 4 * i, v); break;
    case kKindComputed:
        FEN_CYCLES(4);
        switch (r[4]) {
        case kIdSlotWord:
            r[0] = v;
            FEN_CALL(GameSlotWordSet);
            r[0] = 0;
            FEN_CALL(GameSlotWordCall);
            break;
        case kIdWord5024:
            r[0] = v;
            FEN_CALL(GameWord5024Set);
            break;
        case kIdModeWord:
            FEN_CALL(GlobalByte0Get);
            FEN_CYCLES(3);
            if (r[0] == 1) {
                r[0] = r[6];
                FEN_CALL(GameVar49WordSet);
            }
            break;
        case kIdStoredByte:
            r[0] = v != 0;
            FEN_CALL(StoreByteArg);
            break;
        default: break;
        }
        break;
    default: break; // kind 0 and unknown kinds write nothing
    }
    FEN_CYCLES(3);
    r[fen::SP] += kRefSize;
    FEN_POP_RETURN(saved);
}

// Writes `value` (Reset: the descriptor's start value) into every element,
// the count re-read from the descriptor on every step.
template <bool Reset>
fen::Flow EveryElement(fen::Frame& f, u32* r, u32 globalPool, u32 localPool) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = Descriptor(r, r[5], globalPool, localPool);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::LdS16(r, r[6] + kDescCount));
         r[7] = (r[7] + 1) & 0xFFFF) {
        FEN_CYCLES(7);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        r[3] = Reset ? fen::LdS16(r, r[6] + kDescStart) : 0;
        FEN_CALL(GameVarSetAt);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
// (id, buffer, n): n bytes between a global variable and the buffer, out of
// the variable (Out) or into it; signed count, no look at kind or count.
template <bool Out>
fen::Flow CopyBytes(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kRefSize;
    r[4] = r[1];
    r[5] = r[2];
    r[2] = r[0];
    r[1] = 0;
    r[0] = r[fen::SP];
    FEN_CALL(GameVarRef);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, r[fen::SP] + kRefAddress);
    for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(r[5]); r[0]++) {
        FEN_CYCLES(5);
        if (Out)
            fen::St8(r, r[4] + r[0], fen::Ld8(r, r[1] + r[0]));
        else
            fen::St8(r, r[1] + r[0], fen::Ld8(r, r[4] + r[0]));
    }
    FEN_CYCLES(3);
    r[fen::SP] += kRefSize;
    FEN_POP_RETURN(kR4 | kR5);
}
} // namespace

// Gives every element of a variable its descriptor's start value.
FEN_FUNC(GameVarReset) { return EveryElement<true>(f, r, 0x0204B42C, 0x0204B430); }

// Sets every element of a variable to 0.
FEN_FUNC(GameVarClear) { return EveryElement<false>(f, r, 0x0204B494, 0x0204B498); }

// Fills a reference record: the variable's descriptor and its address (the
// global area for ids below 0x400, 4-byte slots from the context above).
FEN_FUNC(GameVarRef) {
    FEN_CYCLES(8);
    r[3] = Descriptor(r, r[2], kRefGlobalTablePool, kRefLocalTablePool);
    if (static_cast<s32>(r[2]) < static_cast<s32>(kFirstLocalId))
        r[1] = fen::Ld32(r, kRefAreaPool) + fen::LdS16(r, r[3] + kDescOffset);
    else
        r[1] = r[1] + 4 * fen::LdS16(r, r[3] + kDescOffset);
    fen::St32(r, r[0] + kRefDesc, r[3]);
    fen::St32(r, r[0] + kRefAddress, r[1]);
    FEN_RETURN_LR();
}

// The value of a variable's element 0.
FEN_FUNC(GameVarGet) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kRefSize;
    r[4] = r[1];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(GameVarRef);
    return ReadByKind<false>(f, r, kR4);
}

// The value of one element of a variable.
FEN_FUNC(GameVarGetAt) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kRefSize;
    r[4] = r[1];
    r[5] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(GameVarRef);
    return ReadByKind<true>(f, r, kR4 | kR5);
}

// Writes a variable's element 0.
FEN_FUNC(GameVarSet) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kRefSize;
    r[4] = r[1];
    r[6] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(GameVarRef);
    return WriteByKind<false>(f, r, kR4 | kR5 | kR6);
}

// Writes one element of a variable.
FEN_FUNC(GameVarSetAt) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kRefSize;
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(GameVarRef);
    return WriteByKind<true>(f, r, kR4 | kR5 | kR6);
}

// The 32-bit sum of all elements of a variable.
FEN_FUNC(GameVarSum) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kRefSize;
    r[4] = r[0];
    r[5] = r[1];
    r[2] = r[1];
    r[1] = 0;
    r[0] = r[fen::SP];
    FEN_CALL(GameVarRef);
    FEN_CYCLES(3);
    r[8] = fen::Ld32(r, r[fen::SP] + kRefDesc);
    r[6] = 0;
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::LdS16(r, r[8] + kDescCount)); r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        FEN_CALL(GameVarGetAt);
        r[6] += r[0];
    }
    FEN_CYCLES(3);
    r[0] = r[6];
    r[fen::SP] += kRefSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Copies n bytes out of a global variable, whatever its kind.
FEN_FUNC(GameVarReadBytes) { return CopyBytes<true>(f, r); }

// Copies n bytes out of a global variable and ends them with a zero byte.
FEN_FUNC(GameVarReadString) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    FEN_CALL(GameVarReadBytes);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + r[5], 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Copies n bytes into a global variable, whatever its kind.
FEN_FUNC(GameVarWriteBytes) { return CopyBytes<false>(f, r); }

// Whether every element of A equals B's element of the same index (A's count).
FEN_FUNC(GameVarEqual) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 2 * kRefSize;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[2] = r[5];
    r[1] = r[4];
    r[0] = r[fen::SP];
    FEN_CALL_NTH(GameVarRef, 1);
    FEN_CYCLES(4);
    r[2] = r[6];
    r[1] = r[4];
    r[0] = r[fen::SP] + kRefSize;
    FEN_CALL_NTH(GameVarRef, 2);
    FEN_CYCLES(2);
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(fen::LdS16(r, fen::Ld32(r, r[fen::SP]) + kDescCount));
         r[7]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        FEN_CALL_NTH(GameVarGetAt, 1);
        FEN_CYCLES(4);
        r[8] = r[0];
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[7];
        FEN_CALL_NTH(GameVarGetAt, 2);
        FEN_CYCLES(2);
        if (r[0] != r[8]) {
            r[0] = 0;
            r[fen::SP] += 2 * kRefSize;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 2 * kRefSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Game variable 0x4A: forwards (0, 0x4A) to the routine its pool word names.
FEN_FUNC(GameVar4AGet) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = 0x4A;
    FEN_JUMP(fen::Ld32(r, 0x0204C8FC));
}

// The storage word of computed variable 0x49 in mode 1.
FEN_FUNC(GameVar49WordGet) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x0204C924));
    FEN_RETURN_LR();
}

// Sets the storage word of computed variable 0x49.
FEN_FUNC(GameVar49WordSet) {
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, 0x0204C934), r[0]);
    FEN_RETURN_LR();
}
