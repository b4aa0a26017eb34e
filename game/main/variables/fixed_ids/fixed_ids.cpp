// Game variables named by a fixed id: ordered pairs and their comparisons,
// flag arrays with their tests and setters, the eight-way query that mode 3
// overrides, the value derived from variable 0x49, and forwarders.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kPairFromMode3 = 3, kPairChangeClears = 0x33, kUnsetPairHead = 53;
constexpr u32 kMode3 = 3;

inline s32 S(u32 v) { return static_cast<s32>(v); }

enum class PairTest { Less, LessEq, Equal, GreaterEq, Greater };

// Compares the pair variable r0 with (r1, r2); element 0 equal to 53 fails
// every ordering test, and a negative r2 accepts any element 1.
template <PairTest T>
fen::Flow ComparePair(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = r[4];
    r[0] = 0;
    r[2] = 0;
    FEN_CALL_NTH(GameVarGetAt, 1);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[1] = r[4];
    r[0] = 0;
    r[2] = 1;
    FEN_CALL_NTH(GameVarGetAt, 2);
    FEN_CYCLES(6);
    const s32 e0 = S(r[7]), e1 = S(r[0]), a = S(r[5]), b = S(r[6]);
    bool result;
    if (T != PairTest::Equal && e0 == static_cast<s32>(kUnsetPairHead))
        result = false;
    else if (e0 != a)
        result = T == PairTest::Equal ? false : (e0 < a) == (T == PairTest::Less || T == PairTest::LessEq);
    else if (b < 0)
        result = T == PairTest::LessEq || T == PairTest::Equal || T == PairTest::GreaterEq;
    else
        switch (T) {
        case PairTest::Less: result = e1 < b; break;
        case PairTest::LessEq: result = e1 <= b; break;
        case PairTest::Equal: result = e1 == b; break;
        case PairTest::GreaterEq: result = e1 >= b; break;
        default: result = e1 > b; break;
        }
    r[0] = result;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Whether element (r0 & 0xFFFF) of the flag array `id` is non-zero.
template <u32 Id>
fen::Flow FlagTest(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[2] = r[0] & 0xFFFF;
    r[0] = 0;
    r[1] = Id;
    FEN_CALL(GameVarGetAt);
    FEN_CYCLES(3);
    r[0] = r[0] != 0;
    FEN_POP_RETURN(0);
}

// Forwards (0, id, r0 & 0xFFFF, 1 when r1 is non-zero) to the pool word's routine.
fen::Flow FlagForward(u32* r, u32 id, u32 pool) {
    FEN_CYCLES(5);
    r[3] = r[1] != 0;
    r[2] = r[0] & 0xFFFF;
    r[0] = 0;
    r[1] = id;
    FEN_JUMP(fen::Ld32(r, pool));
}

// Forwards (0, id) and, with a value, r0 as the third argument.
fen::Flow IdForward(u32* r, u32 id, u32 pool, bool withValue) {
    FEN_CYCLES(4);
    if (withValue) r[2] = r[0];
    r[0] = 0;
    r[1] = id;
    FEN_JUMP(fen::Ld32(r, pool));
}
} // namespace

// Copies the two elements of a pair variable to the caller's words.
FEN_FUNC(GameVarPairGet) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = r[4];
    r[0] = 0;
    r[2] = 0;
    FEN_CALL_NTH(GameVarGetAt, 1);
    FEN_CYCLES(5);
    fen::St32(r, r[5], r[0]);
    r[1] = r[4];
    r[0] = 0;
    r[2] = 1;
    FEN_CALL_NTH(GameVarGetAt, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[6], r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Writes both elements of a pair variable; a change of pair 3 clears 0x33.
FEN_FUNC(GameVarUpdatePair) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[1] = r[4];
    r[0] = 0;
    r[2] = 0;
    FEN_CALL_NTH(GameVarGetAt, 1);
    FEN_CYCLES(4);
    r[7] = r[0];
    r[1] = r[4];
    r[0] = 0;
    r[2] = 1;
    FEN_CALL_NTH(GameVarGetAt, 2);
    FEN_CYCLES(9);
    r[8] = r[0];
    fen::OutArg(r, 0, r[8]);
    fen::OutArg(r, 1, r[5]);
    fen::OutArg(r, 2, r[6]);
    r[3] = r[7];
    r[2] = r[4];
    r[1] = fen::Ld32(r, 0x0204C6C4);
    r[0] = 9;
    FEN_CALL(DebugPrintStub);
    FEN_CYCLES(4);
    if (r[4] == kPairFromMode3 && (r[7] != r[5] || r[8] != r[6])) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = kPairChangeClears;
        r[2] = 0;
        FEN_CALL(GameVarSet);
    }
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    r[3] = r[5];
    FEN_CALL_NTH(GameVarSetAt, 1);
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = r[4];
    r[2] = 1;
    r[3] = r[6];
    FEN_CALL_NTH(GameVarSetAt, 2);
    FEN_CYCLES(2);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Whether a pair variable is below (a, b).
FEN_FUNC(GameVarPairLess) { return ComparePair<PairTest::Less>(f, r); }

// Whether a pair variable is at or below (a, b).
FEN_FUNC(GameVarPairLessEq) { return ComparePair<PairTest::LessEq>(f, r); }

// Whether a pair variable equals (a, b).
FEN_FUNC(GameVarPairEqual) { return ComparePair<PairTest::Equal>(f, r); }

// Whether a pair variable is at or above (a, b).
FEN_FUNC(GameVarPairGreaterEq) { return ComparePair<PairTest::GreaterEq>(f, r); }

// Whether a pair variable is above (a, b).
FEN_FUNC(GameVarPairGreater) { return ComparePair<PairTest::Greater>(f, r); }

// Sets variable 0x4A through the routine its pool word names.
FEN_FUNC(GameVar4ASet) { return IdForward(r, 0x4A, 0x0204C914, true); }

// Reads computed variable 0x49 through the routine its pool word names.
FEN_FUNC(GameVar49Get) { return IdForward(r, 0x49, 0x0204C948, false); }

// Whether flag n of array 0x4B is set.
FEN_FUNC(GameVar4BTest) { return FlagTest<0x4B>(f, r); }

// Sets or clears flag n of array 0x4B through the pool word's routine.
FEN_FUNC(GameVar4BForward) { return FlagForward(r, 0x4B, 0x0204C99C); }

// Whether the flag arrays 0x4B and 0x4C differ.
FEN_FUNC(GameVar4B4CDiffer) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = 0;
    r[1] = 0x4B;
    r[2] = 0x4C;
    FEN_CALL(GameVarEqual);
    FEN_CYCLES(3);
    r[0] = r[0] == 0;
    FEN_POP_RETURN(0);
}

// Whether flag n of array 0x4C is set.
FEN_FUNC(GameVar4CTest) { return FlagTest<0x4C>(f, r); }

// Sets or clears flag n of array 0x4C through the pool word's routine.
FEN_FUNC(GameVar4CForward) { return FlagForward(r, 0x4C, 0x0204CA18); }

// Whether flag n of array 0x4D is set.
FEN_FUNC(GameVar4DTest) { return FlagTest<0x4D>(f, r); }

// Sets or clears flag n of array 0x4D through the pool word's routine.
FEN_FUNC(GameVar4DForward) { return FlagForward(r, 0x4D, 0x0204CA6C); }

// Whether flag 0x6F is set.
FEN_FUNC(GameVar6FIsSet) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = 0;
    r[1] = 0x6F;
    FEN_CALL(GameVarGet);
    FEN_CYCLES(3);
    r[0] = r[0] != 0;
    FEN_POP_RETURN(0);
}

// Query n over the flags of 0x4E: 0 asks whether pair 3 is unset; mode 3
// answers 1 and 2 with yes and 3 to 7 with no.
FEN_FUNC(GameVarQuery8) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(4);
    if (r[4] == 0) {
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = kPairFromMode3;
        r[2] = 0;
        FEN_CALL_NTH(GameVarGetAt, 1);
        FEN_CYCLES(3);
        r[0] = r[0] == kUnsetPairHead;
        FEN_POP_RETURN(kR4);
    }
    if (r[0] == kMode3 && r[4] - 1 <= 6) {
        r[0] = r[4] <= 2;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[2] = r[4] & 0xFFFF;
    r[0] = 0;
    r[1] = 0x4E;
    FEN_CALL_NTH(GameVarGetAt, 2);
    FEN_CYCLES(2);
    r[0] &= 0xFF;
    FEN_POP_RETURN(kR4);
}

// Sets flag n of 0x4E; mode 3 keeps flags 1 to 7 as they are.
FEN_FUNC(GameVarFlag4ESet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(4);
    if (r[4] - 1 <= 6 && r[0] == kMode3) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(5);
    r[3] = r[5] != 0;
    r[2] = r[4] & 0xFFFF;
    r[0] = 0;
    r[1] = 0x4E;
    FEN_CALL(GameVarSetAt);
    FEN_POP_RETURN(kR4 | kR5);
}

// A value derived from variable 0x49: its fall-back byte (0x14, else 0x13)
// when 0x49 is -1, else 1 for 0 and 3 for anything else.
FEN_FUNC(GameVarDerived49) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = 0;
    r[1] = 0x49;
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(3);
    if (r[0] == ~0u) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[1] = 0x14;
        FEN_CALL_NTH(GameVarGet, 2);
        FEN_CYCLES(2);
        if (S(r[0]) < 0) {
            r[0] = 0;
            r[1] = 0x13;
            FEN_CALL_NTH(GameVarGet, 3);
        }
        FEN_CYCLES(2);
        r[0] &= 0xFF;
        FEN_POP_RETURN(0);
    }
    r[0] = r[0] == 0 ? 1 : 3;
    FEN_POP_RETURN(0);
}

// Reads variable 0x56 through the routine its pool word names.
FEN_FUNC(GameVar56Forward) { return IdForward(r, 0x56, 0x0204CDC8, false); }

// Variable 0x57 as a signed byte.
FEN_FUNC(GameVar57Get) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = 0;
    r[1] = 0x57;
    FEN_CALL(GameVarGet);
    FEN_CYCLES(2);
    r[0] = static_cast<u32>(static_cast<s32>(static_cast<fen::s8>(r[0])));
    FEN_POP_RETURN(0);
}

// Sets variable 0x57 through the routine its pool word names.
FEN_FUNC(GameVar57Set) { return IdForward(r, 0x57, 0x0204CDFC, true); }

// Whether element n of the mode's array (0x56 in mode 3, else 0x55) is set.
FEN_FUNC(GameVar55Or56Test) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(5);
    r[1] = r[0] == kMode3 ? 0x56 : 0x55;
    r[2] = r[4] & 0xFFFF;
    r[0] = 0;
    FEN_CALL(GameVarGetAt);
    FEN_CYCLES(3);
    r[0] = r[0] != 0;
    FEN_POP_RETURN(kR4);
}

// Writes element n of the mode's array (0x56 in mode 3, else 0x55).
FEN_FUNC(GameVar55Or56Set) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(6);
    r[1] = r[0] == kMode3 ? 0x56 : 0x55;
    r[2] = r[4] & 0xFFFF;
    r[3] = r[5];
    r[0] = 0;
    FEN_CALL(GameVarSetAt);
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether flag n of array 0x50 is set.
FEN_FUNC(GameVar50Test) { return FlagTest<0x50>(f, r); }

// Whether flag n of array 0x52 is set.
FEN_FUNC(GameVar52Test) { return FlagTest<0x52>(f, r); }

// Sets an element of 0x52; once every element of the completion list is set,
// marks bit 35 of the game's bit set and answers with its word.
FEN_FUNC(GameVar52SetAndCheck) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[3] = r[1];
    r[2] = r[0] & 0xFFFF;
    r[0] = 0;
    r[1] = 0x52;
    FEN_CALL(GameVarSetAt);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, 0x0204CF98);
    for (;;) {
        FEN_CYCLES(4);
        r[2] = fen::Ld8(r, r[4]);
        if (r[2] == 0xFF) break;
        r[0] = 0;
        r[1] = 0x52;
        FEN_CALL(GameVarGetAt);
        FEN_CYCLES(3);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
        r[4]++;
    }
    FEN_CYCLES(3);
    r[0] = 35;
    FEN_CALL(FlagBitSet);
    FEN_POP_RETURN(kR4);
}
