// The +0xD5 tests callers ask before acting on an entity (1 for the group's
// value, 2 for the bit of the side-0 bit set that stands in for it), the bit
// set test they share, and the clear of the direction taken flags.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTest11Value = 11, kTest11Bit = 37, kTest11PercentPool = 0x023197A4;
constexpr u32 kSpecialValue = 14, kSpecialBit = 38;
constexpr u32 kTest12Value = 12, kTest12Bit = 39;
constexpr u32 kTakenFlagsPool = 0x0231987C;

// Gate B, then 1 for the value, else the bit test in r0 (r4 the entity).
fen::Flow D5Head(fen::Frame& f, u32* r, u32 value, u32 bit) {
    FEN_CYCLES(3);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_02318E4C);
    FEN_CYCLES(2);
    if (r[0] == 0) return fen::Flow::Next;
    FEN_CYCLES(4);
    if (fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataStatusD5) == value) {
        r[0] = 1;
        return fen::Flow::Next;
    }
    r[0] = r[4];
    r[1] = bit;
    FEN_CALL(EntityBitSet228Test);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 2 : 0;
    return fen::Flow::Next;
}

fen::Flow D5Test(fen::Frame& f, u32* r, u32 value, u32 bit) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_DO(D5Head(f, r, value, bit));
    FEN_POP_RETURN(kR4);
}

} // namespace

FEN_FUNC(StatusD5Special) { return D5Test(f, r, kSpecialValue, kSpecialBit); }
FEN_FUNC(StatusD5Test12) { return D5Test(f, r, kTest12Value, kTest12Bit); }

// As the other two, with a percentage roll behind the bit.
FEN_FUNC(StatusD5Test11) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_DO(D5Head(f, r, kTest11Value, kTest11Bit));
    FEN_CYCLES(2);
    if (r[0] != 2) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, fen::Ld32(r, kTest11PercentPool));
    FEN_CALL(StreamRandPercent);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 2 : 0;
    FEN_POP_RETURN(kR4);
}

// Bit r1 of entity r0's bit set; 0 for an entity off side 0.
FEN_FUNC(EntityBitSet228Test) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kEntData);
    if (fen::Ld8(r, r[2] + kDataSide) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] = r[2] + kDataStatsBits;
    FEN_TAIL(WordBitsTest);
}

// Zeroes the eight direction taken flags of the candidate table.
FEN_FUNC(ClearDirectionTakenFlags) {
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kTakenFlagsPool);
    r[2] = 0;
    for (r[0] = 0; r[0] < kDirections; r[0]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[1] + r[0], r[2]);
    }
    FEN_RETURN_LR();
}
