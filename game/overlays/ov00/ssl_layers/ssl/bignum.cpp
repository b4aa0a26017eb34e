// The SSL layer's multi-precision integers: arrays of 16-bit digits in guest
// memory, least significant first, with the digit count n passed to every
// operation and all storage the caller's. Sums and products wrap modulo
// 65536^n, so they hold for two's-complement operands too.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {

u32 Digit(u32* r, u32 number, u32 i) { return fen::Ld16(r, number + 2 * i); }
void SetDigit(u32* r, u32 number, u32 i, u32 v) { fen::St16(r, number + 2 * i, v); }

// The larger significant length of r[1] and r[2] plus a digit for the carry
// (unless that would pass n), left in r[7]; n stays in r[8].
fen::Flow SumLength(fen::Frame& f, u32* r) {
    r[0] = r[5];
    r[1] = r[8];
    FEN_CALL_NTH(BnLength, 1);
    r[7] = r[0];
    r[0] = r[6];
    r[1] = r[8];
    FEN_CALL_NTH(BnLength, 2);
    FEN_CYCLES(5);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[7])) r[7] = r[0];
    if (r[7] != r[8]) r[7] += 1;
    return fen::Flow::Next;
}

// Clears r[from .. n-1] of the number at `number`.
void ClearFrom(u32* r, u32 number, u32 from, u32 n) {
    for (u32 i = from; static_cast<s32>(i) < static_cast<s32>(n); i++) SetDigit(r, number, i, 0);
}

} // namespace

// (p, n): digits up to and including the highest nonzero one.
FEN_FUNC(BnLength) {
    FEN_CYCLES(3);
    while (r[1] != 0 && Digit(r, r[0], r[1] - 1) == 0) {
        FEN_CYCLES(5);
        r[1] -= 1;
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// (p, n): -1 when the top digit's bit 15 is set, else 1 for nonzero, 0 for zero.
FEN_FUNC(BnSign) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if ((Digit(r, r[0], r[1] - 1) & 0x8000) != 0) {
        r[0] = static_cast<u32>(-1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(BnLength);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// (r, a, b, n): r = a + b mod 65536^n.
FEN_FUNC(BnAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = r[3];
    FEN_DO(SumLength(f, r));
    u32 carry = 0, i = 0;
    for (; static_cast<s32>(i) < static_cast<s32>(r[7]); i++) {
        FEN_CYCLES(9);
        const u32 t = Digit(r, r[5], i) + Digit(r, r[6], i) + carry;
        SetDigit(r, r[4], i, t);
        carry = t >> 16;
    }
    FEN_CYCLES(4);
    if (r[4] != r[5] && r[4] != r[6]) ClearFrom(r, r[4], i, r[8]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (r, a, v, n): r = a + v (or a - v): the carry (borrow) runs up until it
// ends, then the rest of a is copied over when r is not a.
void DigitCarry(u32* r, bool subtract) {
    FEN_CYCLES(4);
    u32 i = 0;
    while (static_cast<s32>(i) < static_cast<s32>(r[3])) {
        FEN_CYCLES(subtract ? 9 : 8);
        const u32 t = subtract ? Digit(r, r[1], i) - r[2] : Digit(r, r[1], i) + r[2];
        SetDigit(r, r[0], i, t);
        r[2] = subtract ? fen::Lsr(t, 16) & 1 : t >> 16;
        if (r[2] == 0) break;
        i++;
    }
    FEN_CYCLES(3);
    if (r[0] != r[1]) {
        for (u32 k = i + 1; static_cast<s32>(k) < static_cast<s32>(r[3]); k++) {
            FEN_CYCLES(5);
            SetDigit(r, r[0], k, Digit(r, r[1], k));
        }
    }
}

FEN_FUNC(BnAddDigit) {
    DigitCarry(r, false);
    FEN_RETURN_LR();
}

// v at most one digit.
FEN_FUNC(BnSubDigit) {
    DigitCarry(r, true);
    FEN_RETURN_LR();
}

// (p, n): two's-complement negation in place.
FEN_FUNC(BnNegate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[1]); i++) {
        FEN_CYCLES(6);
        SetDigit(r, r[0], i, ~Digit(r, r[0], i));
    }
    r[3] = r[1];
    r[1] = r[0];
    r[2] = 1;
    FEN_CALL(BnAddDigit);
    FEN_POP_RETURN(kR4);
}

// (r, a, b, n): r = a - b mod 65536^n; a borrow runs on to the top digit.
FEN_FUNC(BnSub) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = r[3];
    FEN_DO(SumLength(f, r));
    u32 borrow = 0, i = 0;
    while (static_cast<s32>(i) < static_cast<s32>(r[7]) ||
           (static_cast<s32>(i) < static_cast<s32>(r[8]) && borrow != 0)) {
        FEN_CYCLES(10);
        const u32 t = Digit(r, r[5], i) - Digit(r, r[6], i) + borrow;
        SetDigit(r, r[4], i, t);
        borrow = fen::Asr(t, 16);
        i++;
    }
    FEN_CYCLES(4);
    if (r[4] != r[5] && r[4] != r[6]) ClearFrom(r, r[4], i, r[8]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (a, b, n): unsigned comparison from the top digit down.
FEN_FUNC(BnCompare) {
    FEN_CYCLES(3);
    for (u32 i = r[2] - 1; static_cast<s32>(i) >= 0; i--) {
        FEN_CYCLES(7);
        const u32 x = Digit(r, r[0], i), y = Digit(r, r[1], i);
        if (x > y) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
        if (x < y) {
            r[0] = static_cast<u32>(-1);
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// (p, v, k, n): adds v at digit k and carries up to digit n - 1.
FEN_FUNC(BnAddAt) {
    FEN_CYCLES(3);
    while (r[1] != 0 && static_cast<s32>(r[2]) < static_cast<s32>(r[3])) {
        FEN_CYCLES(8);
        const u32 t = Digit(r, r[0], r[2]) + r[1];
        SetDigit(r, r[0], r[2], t);
        r[1] = t >> 16;
        r[2] += 1;
    }
    FEN_RETURN_LR();
}

// (r, a, b, n): r = a * b mod 65536^n, each partial product carried at once;
// r is cleared first, so it must not be a or b.
FEN_FUNC(BnMul) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[1] = 0;
    r[2] = 2 * r[7];
    FEN_CALL(SysByteFill);
    r[0] = r[5];
    r[1] = r[7];
    FEN_CALL_NTH(BnLength, 1);
    r[8] = r[0]; // La
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL_NTH(BnLength, 2);
    r[9] = r[0]; // Lb
    for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[9]); r[10]++) {
        FEN_CYCLES(5);
        for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(r[8]) &&
                        static_cast<s32>(r[11]) < static_cast<s32>(r[7] - r[10]);
             r[11]++) {
            FEN_CYCLES(10);
            r[0] = r[4];
            r[1] = Digit(r, r[5], r[11]) * Digit(r, r[6], r[10]);
            r[2] = r[10] + r[11];
            r[3] = r[7];
            FEN_CALL(BnAddAt);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (r, a, d, n): r = a * d mod 65536^n; each digit of a is read before the
// same digit of r is written, so r may be a.
FEN_FUNC(BnMulDigit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    r[1] = r[7];
    FEN_CALL(BnLength);
    u32 carry = 0, i = 0;
    for (; static_cast<s32>(i) < static_cast<s32>(r[0]); i++) {
        FEN_CYCLES(8);
        const u32 t = Digit(r, r[5], i) * r[6] + carry;
        SetDigit(r, r[4], i, t);
        carry = t >> 16;
    }
    FEN_CYCLES(6);
    if (static_cast<s32>(i) < static_cast<s32>(r[7])) SetDigit(r, r[4], i++, carry);
    r[0] = r[4] + 2 * i;
    r[1] = 0;
    r[2] = 2 * (r[7] - i);
    FEN_CALL(SysByteFill);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (r, a, n): r = a^2 mod 65536^n: the diagonal squares written, each cross
// product added doubled (or twice, above the threshold where 2p would not fit).
FEN_FUNC(BnSquare) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(BnLength);
    r[7] = r[0]; // L
    FEN_CYCLES(4);
    if (static_cast<s32>(2 * r[7]) < static_cast<s32>(r[6])) ClearFrom(r, r[4], 2 * r[7], r[6]);
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[7]); i++) {
        FEN_CYCLES(9);
        const u32 k = 2 * i;
        if (static_cast<s32>(k) >= static_cast<s32>(r[6])) break;
        const u32 sq = Digit(r, r[5], i) * Digit(r, r[5], i);
        SetDigit(r, r[4], k, sq);
        if (k == r[6] - 1) break;
        SetDigit(r, r[4], k + 1, sq >> 16);
    }
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(r[7]); r[8]++) {
        FEN_CYCLES(5);
        for (r[9] = r[8] + 1; static_cast<s32>(r[9]) < static_cast<s32>(r[7]) &&
                              static_cast<s32>(r[8] + r[9]) < static_cast<s32>(r[6]);
             r[9]++) {
            FEN_CYCLES(12);
            r[10] = Digit(r, r[5], r[8]) * Digit(r, r[5], r[9]);
            if (r[10] <= fen::Ld32(r, kBnSquareThresholdPool)) {
                r[0] = r[4];
                r[1] = 2 * r[10];
                r[2] = r[8] + r[9];
                r[3] = r[6];
                FEN_CALL_NTH(BnAddAt, 1);
            } else {
                r[0] = r[4];
                r[1] = r[10];
                r[2] = r[8] + r[9];
                r[3] = r[6];
                FEN_CALL_NTH(BnAddAt, 2);
                r[0] = r[4];
                r[1] = r[10];
                r[2] = r[8] + r[9];
                r[3] = r[6];
                FEN_CALL_NTH(BnAddAt, 3);
            }
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (p, bytes, length, n): the big-endian string, two bytes per digit from its
// end; a string longer than 2n bytes keeps its low 2n bytes.
FEN_FUNC(BnFromBytes) {
    FEN_CYCLES(6);
    ClearFrom(r, r[0], 0, r[3]);
    u32 left = r[2], k = 0;
    while (static_cast<s32>(left) > 1 && static_cast<s32>(k) < static_cast<s32>(r[3])) {
        FEN_CYCLES(9);
        SetDigit(r, r[0], k++, fen::Ld8(r, r[1] + left - 2) << 8 | fen::Ld8(r, r[1] + left - 1));
        left -= 2;
    }
    FEN_CYCLES(3);
    if (left == 1 && static_cast<s32>(k) < static_cast<s32>(r[3])) SetDigit(r, r[0], k, fen::Ld8(r, r[1]));
    FEN_RETURN_LR();
}

// (out, p, length): the low 8 x length bits of p as big-endian bytes.
FEN_FUNC(BnToBytes) {
    FEN_CYCLES(4);
    u32 left = r[2], k = 0;
    while (static_cast<s32>(left) > 1) {
        FEN_CYCLES(9);
        const u32 d = Digit(r, r[1], k++);
        fen::St8(r, r[0] + left - 1, d);
        fen::St8(r, r[0] + left - 2, d >> 8);
        left -= 2;
    }
    FEN_CYCLES(3);
    if (left == 1) fen::St8(r, r[0], Digit(r, r[1], k));
    FEN_RETURN_LR();
}

// ---- Division ----
// The work area of a division: the product, then a 2n-digit register whose
// low part takes the quotient digits and whose upper part is the partial
// remainder, shifted up one digit per quotient digit.

namespace {

// Copies n digits.
void CopyDigits(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(n); i++) SetDigit(r, to, i, Digit(r, from, i));
}

// True when bit i of e counted from the top bit of digit n - 1 is set.
bool TopBit(u32* r, u32 e, u32 n, u32 i) {
    return (Digit(r, e, n - 1 - fen::Lsr(i, 4)) & fen::Lsl(1, 15 - (i & 15))) != 0;
}

// BnDivMod(quotient, dividend, divisor, remainder, n, work) with the two
// stack arguments placed below the current SP.
fen::Flow DivMod(fen::Frame& f, u32* r, u32 quotient, u32 dividend, u32 divisor, u32 remainder, u32 n, u32 work,
                 u32 nth) {
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, n);
    fen::OutArg(r, 1, work);
    r[0] = quotient, r[1] = dividend, r[2] = divisor, r[3] = remainder;
    switch (nth) {
    case 1: FEN_CALL_NTH(BnDivMod, 1); break;
    case 2: FEN_CALL_NTH(BnDivMod, 2); break;
    case 3: FEN_CALL_NTH(BnDivMod, 3); break;
    default: FEN_CALL_NTH(BnDivMod, 4); break;
    }
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

} // namespace

// Heads of a divisor and the window of a partial remainder, read downward
// from p[0]; 64-bit results in r0 (low) and r1 (high).
FEN_FUNC(BnHead1) {
    FEN_CYCLES(4);
    r[1] = fen::Ld16(r, r[0]);
    r[0] = 0;
    FEN_RETURN_LR();
}

FEN_FUNC(BnHead2) {
    FEN_CYCLES(5);
    r[1] = fen::Ld16(r, r[0]);
    r[0] = fen::Ld16(r, r[0] - 2) << 16;
    FEN_RETURN_LR();
}

FEN_FUNC(BnHead3) {
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, r[0]);
    r[0] = fen::Ld16(r, r[0] - 2) << 16 | fen::Ld16(r, r[0] - 4);
    FEN_RETURN_LR();
}

FEN_FUNC(BnHead4) {
    FEN_CYCLES(7);
    r[1] = fen::Ld16(r, r[0]) << 16 | fen::Ld16(r, r[0] - 2);
    r[0] = fen::Ld16(r, r[0] - 4) << 16 | fen::Ld16(r, r[0] - 6);
    FEN_RETURN_LR();
}

// (quotient, dividend, divisor, remainder, n, work): schoolbook division with
// 16-bit quotient digits estimated from the heads and corrected downward. The
// results are written from the work area at the end, so they may overlap the
// operands; a null quotient or remainder is not written.
FEN_FUNC(BnDivMod) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16;
    fen::St32(r, r[fen::SP] + 0, r[0]); // quotient
    fen::St32(r, r[fen::SP] + 4, r[3]); // remainder
    r[4] = r[1];                        // dividend
    r[5] = r[2];                        // divisor
    r[6] = fen::InArg(r, f, 0);         // n
    r[7] = fen::InArg(r, f, 1);         // work
    const auto low = [&] { return r[7] + 2 * r[6]; };
    const auto rest = [&] { return r[7] + 4 * r[6]; };
    r[0] = low();
    r[1] = 0;
    r[2] = 4 * r[6];
    FEN_CALL(SysByteFill);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL_NTH(BnLength, 1);
    r[8] = r[0]; // l1
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(BnLength, 2);
    r[9] = r[0]; // l2
    FEN_CYCLES(6);
    if (r[8] != 0 && r[9] != 0) {
        r[10] = r[9] + r[6] - r[8] - 1; // s
        if (static_cast<s32>(r[10]) >= static_cast<s32>(r[6])) {
            r[0] = r[4];
            r[1] = rest();
            r[2] = 2 * r[6];
            FEN_CALL_NTH(SysByteCopy, 1);
        } else if (static_cast<s32>(r[9]) < static_cast<s32>(r[6])) {
            // (A divisor as long as n would put the window past the work area:
            // such a call gives quotient 0 and remainder 0.)
            CopyDigits(r, low() + 2 * r[10], r[4], r[8]);
            r[0] = r[5] + 2 * (r[9] - 1);
            if (r[9] == 1)
                FEN_CALL(BnHead1);
            else if (r[9] == 2)
                FEN_CALL(BnHead2);
            else
                FEN_CALL(BnHead3);
            fen::St32(r, r[fen::SP] + 8, r[0]);
            fen::St32(r, r[fen::SP] + 12, r[1]);
            for (; static_cast<s32>(r[10]) < static_cast<s32>(r[6]); r[10]++) {
                FEN_CYCLES(12);
                r[0] = low() + 2;
                r[1] = low();
                r[2] = 2 * (2 * r[6] - 1);
                FEN_CALL(MemMove);
                r[0] = rest() + 2 * r[9];
                FEN_CALL(BnHead4);
                r[2] = fen::Ld32(r, r[fen::SP] + 8);
                r[3] = fen::Ld32(r, r[fen::SP] + 12);
                FEN_CALL(HookDivU64);
                r[11] = r[0];
                if (r[11] > fen::Ld32(r, kBnDigitMaxPool)) r[11] = fen::Ld32(r, kBnDigitMaxPool);
                for (;;) {
                    FEN_CYCLES(8);
                    r[0] = r[7];
                    r[1] = r[5];
                    r[2] = r[11] & 0xFFFF;
                    r[3] = r[6];
                    FEN_CALL(BnMulDigit);
                    r[0] = rest();
                    r[1] = r[7];
                    r[2] = r[6];
                    FEN_CALL(BnCompare);
                    if (static_cast<s32>(r[0]) >= 0) break;
                    r[11] -= 1;
                }
                r[0] = rest();
                r[1] = rest();
                r[2] = r[7];
                r[3] = r[6];
                FEN_CALL(BnSub);
                SetDigit(r, low(), 0, r[11]);
            }
        }
    }
    FEN_CYCLES(8);
    if (fen::Ld32(r, r[fen::SP] + 0) != 0) {
        r[0] = low();
        r[1] = fen::Ld32(r, r[fen::SP] + 0);
        r[2] = 2 * r[6];
        FEN_CALL_NTH(SysByteCopy, 2);
    }
    if (fen::Ld32(r, r[fen::SP] + 4) != 0) {
        r[0] = rest();
        r[1] = fen::Ld32(r, r[fen::SP] + 4);
        r[2] = 2 * r[6];
        FEN_CALL_NTH(SysByteCopy, 3);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// ---- Exponentiation ----

// (result, a, m, n, work): a^-1 mod m by the extended Euclidean algorithm on
// two's-complement numbers; work holds W0-W5 (W3 and W4 zero on entry) and a
// division work area.
FEN_FUNC(BnModInverse) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0]; // result
    r[5] = r[2]; // m
    r[6] = r[3]; // n
    r[7] = fen::InArg(r, f, 0);
    const auto w = [&](u32 k) { return r[7] + 2 * r[6] * k; };
    CopyDigits(r, w(0), r[1], r[6]);
    CopyDigits(r, w(2), r[5], r[6]);
    SetDigit(r, w(3), 0, 1);
    for (;;) {
        FEN_CYCLES(10);
        r[0] = w(0);
        r[1] = r[6];
        FEN_CALL(BnSign);
        if (static_cast<s32>(r[0]) <= 0) break;
        FEN_DO(DivMod(f, r, w(1), w(2), w(0), w(5), r[6], w(6), 1));
        CopyDigits(r, w(2), w(0), r[6]);
        CopyDigits(r, w(0), w(5), r[6]);
        r[0] = w(5);
        r[1] = w(1);
        r[2] = w(3);
        r[3] = r[6];
        FEN_CALL(BnMul);
        r[0] = w(5);
        r[1] = w(4);
        r[2] = w(5);
        r[3] = r[6];
        FEN_CALL(BnSub);
        CopyDigits(r, w(4), w(3), r[6]);
        CopyDigits(r, w(3), w(5), r[6]);
    }
    r[0] = w(4);
    r[1] = w(4);
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(BnAdd);
    FEN_DO(DivMod(f, r, 0, w(4), r[5], r[4], r[6], w(6), 2));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (acc, copy, y, n, len, m, m', low, high): acc = acc * y * R^-1 mod m, where
// y 1 squares acc and y 0 only reduces it; one final conditional subtraction.
FEN_FUNC(BnMontMul) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];                 // acc
    r[5] = r[1];                 // copy
    r[6] = r[2];                 // y
    r[7] = r[3];                 // n
    r[8] = fen::InArg(r, f, 0);  // len
    r[9] = fen::InArg(r, f, 1);  // m
    r[10] = fen::InArg(r, f, 3); // low
    r[11] = fen::InArg(r, f, 4); // high
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 2 * r[7];
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(4);
    if (r[6] == 1) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        FEN_CALL(BnSquare);
    } else if (r[6] != 0) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        FEN_CALL_NTH(BnMul, 1);
    }
    r[0] = r[10];
    r[1] = r[4];
    r[2] = fen::InArg(r, f, 2); // m'
    r[3] = r[8];
    FEN_CALL_NTH(BnMul, 2);
    ClearFrom(r, r[10], r[8], r[7]);
    r[0] = r[11];
    r[1] = r[10];
    r[2] = r[9];
    r[3] = r[7];
    FEN_CALL_NTH(BnMul, 3);
    r[0] = r[4];
    r[1] = r[4];
    r[2] = r[11];
    r[3] = r[7];
    FEN_CALL(BnAdd);
    r[0] = r[4];
    r[1] = r[4] + 2 * r[8];
    r[2] = 2 * (r[7] - r[8]);
    FEN_CALL(MemMove);
    ClearFrom(r, r[4], r[7] - r[8], r[7]);
    r[0] = r[4];
    r[1] = r[9];
    r[2] = r[7];
    FEN_CALL(BnCompare);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        ClearFrom(r, r[4], 0, r[7]);
    } else if (r[0] == 1) {
        r[0] = r[4];
        r[1] = r[4];
        r[2] = r[9];
        r[3] = r[7];
        FEN_CALL(BnSub);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (result, x, e, n, m): x^e mod m by square-and-multiply from e's leading one
// bit, dividing after every step (no reduction when m is 0). Returns 0 when
// the work area cannot be had, else the release hook's result.
FEN_FUNC(BnModExp) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];                // result
    r[5] = r[1];                // x
    r[6] = r[2];                // e
    r[7] = r[3];                // n
    r[8] = fen::InArg(r, f, 0); // m
    r[0] = 8 * r[7];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kBnModExpAllocHookPool)), 1);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    r[9] = r[0]; // work
    SetDigit(r, r[4], 0, 1);
    ClearFrom(r, r[4], 1, r[7]);
    r[0] = r[6];
    r[1] = r[7];
    FEN_CALL(BnLength);
    r[10] = 16 * (r[7] - r[0]); // i
    while (static_cast<s32>(r[10]) < static_cast<s32>(16 * r[7])) {
        FEN_CYCLES(8);
        const bool set = TopBit(r, r[6], r[7], r[10]);
        r[10] += 1;
        if (set) {
            CopyDigits(r, r[4], r[5], r[7]);
            break;
        }
    }
    while (static_cast<s32>(r[10]) < static_cast<s32>(16 * r[7])) {
        FEN_CYCLES(10);
        r[0] = r[9];
        r[1] = r[4];
        r[2] = r[7];
        FEN_CALL(BnSquare);
        CopyDigits(r, r[4], r[9], r[7]);
        if (r[8] != 0) FEN_DO(DivMod(f, r, 0, r[4], r[8], r[4], r[7], r[9] + 2 * r[7], 1));
        if (TopBit(r, r[6], r[7], r[10])) {
            r[0] = r[9];
            r[1] = r[4];
            r[2] = r[5];
            r[3] = r[7];
            FEN_CALL(BnMul);
            CopyDigits(r, r[4], r[9], r[7]);
            if (r[8] != 0) FEN_DO(DivMod(f, r, 0, r[4], r[8], r[4], r[7], r[9] + 2 * r[7], 2));
        }
        r[10] += 1;
    }
    r[0] = r[9];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kBnModExpReleaseHookPool)), 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

namespace {

// One BnMontMul(result, area 5, y, n, len, m, area 1, area 3, area 4) of the
// Montgomery exponentiation, its block in r9, n in r7, len in r10, m in r8.
fen::Flow MontStep(fen::Frame& f, u32* r, u32 y, u32 nth) {
    const auto area = [&](u32 k) { return r[9] + 2 * r[7] * k; };
    r[fen::SP] -= 24;
    fen::OutArg(r, 0, r[10]);
    fen::OutArg(r, 1, r[8]);
    fen::OutArg(r, 2, area(1));
    fen::OutArg(r, 3, area(3));
    fen::OutArg(r, 4, area(4));
    r[0] = r[4];
    r[1] = area(5);
    r[2] = y;
    r[3] = r[7];
    switch (nth) {
    case 1: FEN_CALL_NTH(BnMontMul, 1); break;
    case 2: FEN_CALL_NTH(BnMontMul, 2); break;
    default: FEN_CALL_NTH(BnMontMul, 3); break;
    }
    r[fen::SP] += 24;
    return fen::Flow::Next;
}

} // namespace

// (result, x, e, n, m): x^e mod m in Montgomery form for an odd m, over all
// 16 len bits of e's low len digits, with m' derived through the inverse of R.
FEN_FUNC(BnModExpMont) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];                // result
    r[5] = r[1];                // x
    r[6] = r[2];                // e
    r[7] = r[3];                // n
    r[8] = fen::InArg(r, f, 0); // m
    r[0] = 22 * r[7];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kBnModExpMontAllocHookPool)), 1);
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    r[9] = r[0];
    const auto area = [&](u32 k) { return r[9] + 2 * r[7] * k; };
    r[1] = 0;
    r[2] = 22 * r[7];
    FEN_CALL(SysByteFill);
    r[0] = r[8];
    r[1] = r[7];
    FEN_CALL(BnLength);
    r[10] = r[0]; // len
    SetDigit(r, area(0), r[10], 1);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, area(2));
    r[0] = area(1);
    r[1] = area(0);
    r[2] = r[8];
    r[3] = r[7];
    FEN_CALL(BnModInverse);
    r[fen::SP] += 8;
    r[0] = area(3);
    r[1] = area(0);
    r[2] = area(1);
    r[3] = r[7];
    FEN_CALL_NTH(BnMul, 1);
    r[0] = area(1);
    r[1] = area(3);
    r[2] = 1;
    r[3] = r[7];
    FEN_CALL(BnSubDigit);
    FEN_DO(DivMod(f, r, area(1), area(1), r[8], 0, r[7], area(6), 1));
    r[0] = area(2);
    r[1] = r[5];
    r[2] = area(0);
    r[3] = r[7];
    FEN_CALL_NTH(BnMul, 2);
    FEN_DO(DivMod(f, r, 0, area(2), r[8], area(2), r[7], area(6), 2));
    FEN_DO(DivMod(f, r, 0, area(0), r[8], r[4], r[7], area(6), 3));
    for (r[11] = 0; static_cast<s32>(r[11]) < static_cast<s32>(16 * r[10]); r[11]++) {
        FEN_CYCLES(8);
        FEN_DO(MontStep(f, r, 1, 1));
        if (TopBit(r, r[6], r[10], r[11])) FEN_DO(MontStep(f, r, area(2), 2));
    }
    FEN_DO(MontStep(f, r, 0, 3));
    r[0] = r[9];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kBnModExpMontReleaseHookPool)), 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
