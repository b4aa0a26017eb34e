// Numbers held as a whole part and thousandths (two halfwords of one word):
// add, subtract, minimum, conversions, ceiling and their save-stream form.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kWhole = 0, kThousandths = 2;

// The halves of a spilled operand, read back as the routines do.
u32 Packed(u32* r, u32 at) { return fen::Ld16(r, at + kWhole) | fen::Ld16(r, at + kThousandths) << 16; }
} // namespace

// Sum of two numbers, carried into the whole part once.
FEN_FUNC(Num1000Add) {
    FEN_CYCLES(12);
    r[fen::SP] -= 16;
    const u32 sp = r[fen::SP];
    fen::St32(r, sp + 0, r[0]), fen::St32(r, sp + 4, r[1]), fen::St32(r, sp + 8, r[2]), fen::St32(r, sp + 12, r[3]);
    fen::St16(r, sp + kThousandths, fen::LdS16(r, sp + kThousandths) + fen::LdS16(r, sp + 4 + kThousandths));
    fen::St16(r, sp + kWhole, fen::LdS16(r, sp + kWhole) + fen::LdS16(r, sp + 4 + kWhole));
    if (static_cast<s32>(fen::LdS16(r, sp + kThousandths)) >= 1000) {
        FEN_CYCLES(4);
        fen::St16(r, sp + kThousandths, fen::LdS16(r, sp + kThousandths) - 1000);
        fen::St16(r, sp + kWhole, fen::LdS16(r, sp + kWhole) + 1);
    }
    FEN_CYCLES(4);
    r[0] = Packed(r, sp);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Difference of two numbers, borrowed once; a negative result becomes zero.
FEN_FUNC(Num1000Sub) {
    FEN_CYCLES(12);
    r[fen::SP] -= 16;
    const u32 sp = r[fen::SP];
    fen::St32(r, sp + 0, r[0]), fen::St32(r, sp + 4, r[1]), fen::St32(r, sp + 8, r[2]), fen::St32(r, sp + 12, r[3]);
    fen::St16(r, sp + kThousandths, fen::LdS16(r, sp + kThousandths) - fen::LdS16(r, sp + 4 + kThousandths));
    fen::St16(r, sp + kWhole, fen::LdS16(r, sp + kWhole) - fen::LdS16(r, sp + 4 + kWhole));
    if (static_cast<s32>(fen::LdS16(r, sp + kThousandths)) < 0) {
        FEN_CYCLES(4);
        fen::St16(r, sp + kThousandths, fen::LdS16(r, sp + kThousandths) + 1000);
        fen::St16(r, sp + kWhole, fen::LdS16(r, sp + kWhole) - 1);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::LdS16(r, sp + kWhole)) < 0) {
        FEN_CYCLES(3);
        fen::St16(r, sp + kWhole, 0);
        fen::St16(r, sp + kThousandths, 0);
    }
    FEN_CYCLES(4);
    r[0] = Packed(r, sp);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// The smaller of two numbers, the first on a tie.
FEN_FUNC(Num1000Min) {
    FEN_CYCLES(10);
    r[fen::SP] -= 16;
    const u32 sp = r[fen::SP];
    fen::St32(r, sp + 0, r[0]), fen::St32(r, sp + 4, r[1]), fen::St32(r, sp + 8, r[2]), fen::St32(r, sp + 12, r[3]);
    const s32 wa = static_cast<s32>(fen::LdS16(r, sp + kWhole)),
              wb = static_cast<s32>(fen::LdS16(r, sp + 4 + kWhole));
    u32 pick = sp;
    if (wa > wb) {
        pick = sp + 4;
    } else if (wa == wb) {
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::LdS16(r, sp + kThousandths)) >
            static_cast<s32>(fen::LdS16(r, sp + 4 + kThousandths)))
            pick = sp + 4;
    }
    FEN_CYCLES(4);
    r[0] = Packed(r, pick);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// A whole number with no thousandths.
FEN_FUNC(Num1000FromShort) {
    FEN_CYCLES(6);
    r[fen::SP] -= 4;
    const u32 sp = r[fen::SP];
    fen::St16(r, sp + kWhole, r[0]);
    fen::St16(r, sp + kThousandths, 0);
    r[0] = Packed(r, sp);
    r[fen::SP] += 4;
    FEN_RETURN_LR();
}

// The unsigned 16.16 fixed-point word at +4 of a record, in thousandths.
FEN_FUNC(Num1000FromFixed) {
    FEN_CYCLES(9);
    r[fen::SP] -= 4;
    const u32 sp = r[fen::SP];
    const u32 w = fen::Ld32(r, r[0] + 4);
    fen::St16(r, sp + kWhole, w >> 16);
    fen::St16(r, sp + kThousandths, ((w & 0xFFFF) * 1000) >> 16);
    r[0] = Packed(r, sp);
    r[fen::SP] += 4;
    FEN_RETURN_LR();
}

// The whole part rounded up when any thousandths remain.
FEN_FUNC(Num1000Ceil) {
    FEN_CYCLES(8);
    r[fen::SP] -= 16;
    const u32 sp = r[fen::SP];
    fen::St32(r, sp + 0, r[0]), fen::St32(r, sp + 4, r[1]), fen::St32(r, sp + 8, r[2]), fen::St32(r, sp + 12, r[3]);
    const u32 whole = fen::LdS16(r, sp + kWhole), th = fen::LdS16(r, sp + kThousandths);
    if (whole != 0)
        r[0] = th != 0 ? whole + 1 : whole;
    else
        r[0] = th != 0 ? 1 : 0;
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Reads a number from a save stream: the whole part, then the thousandths.
FEN_FUNC(Num1000Read) { SMALLTABLES_TWO_FIELDS(BitStreamReadBits, false, kWhole, 16, kThousandths, 16); }

// Writes a number to a save stream: the whole part, then the thousandths.
FEN_FUNC(Num1000Write) { SMALLTABLES_TWO_FIELDS(BitStreamWriteBits, false, kWhole, 16, kThousandths, 16); }
