// The upper library's big numbers: 260-byte records of up to 64 32-bit
// digits, their big-endian byte form, comparison, trimming, and addition,
// subtraction and multiplication of digit runs with per-operation timers.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
using fen::s32;
using fen::u64;

// Calls the timer routine `Begin` or `End` for `id`, keeping r0 to r3.
template <bool Begin>
fen::Flow ULibBigNumTimer(fen::Frame& f, u32* r, u32 id) {
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    r[0] = id;
    if constexpr (Begin) {
        FEN_CALL(ULibBigNumTimeBegin);
    } else {
        FEN_CALL(ULibBigNumTimeEnd);
    }
    fen::Pop(r, kR0 | kR1 | kR2 | kR3);
    return fen::Flow::Next;
}

u32 ULibDigit(u32* r, u32 run, u32 i) { return fen::Ld32(r, run + 4 * i); }
} // namespace

FEN_FUNC(ULibBigNumTimeBegin) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = 16 * r[0];
    if (fen::Ld32(r, fen::Ld32(r, kUbnTimeBeginActivePool) + r[4]) != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kUbnTimeBeginCountPool) + r[4];
    fen::St32(r, r[1], fen::Ld32(r, r[1]) + 1);
    FEN_CALL(ULibMicroseconds);
    fen::St32(r, fen::Ld32(r, kUbnTimeBeginStartPool) + r[4], r[0]);
    fen::St32(r, fen::Ld32(r, kUbnTimeBeginActivePool) + r[4], 1);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ULibBigNumTimeEnd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = 16 * r[0];
    if (fen::Ld32(r, fen::Ld32(r, kUbnTimeEndActivePool) + r[4]) != 1) FEN_POP_RETURN(kR4);
    FEN_CYCLES(8);
    FEN_CALL(ULibMicroseconds);
    r[1] = fen::Ld32(r, kUbnTimeEndTotalPool) + r[4];
    fen::St32(r, r[1], fen::Ld32(r, r[1]) + r[0] - fen::Ld32(r, fen::Ld32(r, kUbnTimeEndStartPool) + r[4]));
    fen::St32(r, fen::Ld32(r, kUbnTimeEndActivePool) + r[4], 0);
    FEN_POP_RETURN(kR4);
}

// (a, an, b, bn): -1, 0 or 1 by magnitude, zero top digits ignored.
FEN_FUNC(ULibBigNumCompareDigits) {
    FEN_CYCLES(8);
    while (r[1] > 0 && ULibDigit(r, r[0], r[1] - 1) == 0) r[1]--;
    while (r[3] > 0 && ULibDigit(r, r[2], r[3] - 1) == 0) r[3]--;
    if (r[1] != r[3]) {
        r[0] = r[1] < r[3] ? ~0u : 1;
        FEN_RETURN_LR();
    }
    for (u32 i = r[1]; i-- > 0;) {
        FEN_CYCLES(6);
        const u32 x = ULibDigit(r, r[0], i), y = ULibDigit(r, r[2], i);
        if (x != y) {
            r[0] = x < y ? ~0u : 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

FEN_FUNC(ULibBigNumTrim) {
    FEN_CYCLES(4);
    for (r[1] = fen::Ld32(r, r[0] + kUbnWordCount); r[1] > 0 && ULibDigit(r, r[0] + kUbnWords, r[1] - 1) == 0;) {
        FEN_CYCLES(5);
        r[1]--;
        fen::St32(r, r[0] + kUbnWordCount, r[1]);
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// (a, an, b, bn, result, result count, capacity): 1, or 0 when the sum does
// not fit.
FEN_FUNC(ULibBigNumAddDigits) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    FEN_DO(ULibBigNumTimer<true>(f, r, kUbnTimerAdd));
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    const u32 capacity = fen::InArg(r, f, 2);
    r[0] = 0;
    if (capacity >= r[5] && capacity >= r[7]) {
        const u32 shortCount = r[5] < r[7] ? r[5] : r[7], longCount = r[5] < r[7] ? r[7] : r[5];
        r[9] = r[5] < r[7] ? r[6] : r[4]; // the longer run, a when equal
        u32 carry = 0, i = 0;
        for (; i < shortCount; i++) {
            FEN_CYCLES(8);
            const u64 sum = u64{ULibDigit(r, r[4], i)} + ULibDigit(r, r[6], i) + carry;
            fen::St32(r, r[8] + 4 * i, static_cast<u32>(sum));
            carry = static_cast<u32>(sum >> 32);
        }
        for (; carry != 0 && i < longCount; i++) {
            FEN_CYCLES(6);
            const u32 d = ULibDigit(r, r[9], i) + 1;
            fen::St32(r, r[8] + 4 * i, d);
            carry = d == 0 ? 1 : 0;
        }
        bool fits = true;
        if (carry != 0) {
            if (longCount >= capacity) {
                fits = false;
            } else {
                fen::St32(r, r[8] + 4 * longCount, 1);
                i = longCount + 1;
            }
        }
        if (fits) {
            if (i < longCount) {
                if (r[8] != r[9]) {
                    FEN_CYCLES(6);
                    r[0] = r[8] + 4 * i;
                    r[1] = r[9] + 4 * i;
                    r[2] = 4 * (longCount - i);
                    FEN_CALL(MemCopy);
                }
                i = longCount;
            }
            fen::St32(r, fen::InArg(r, f, 1), i);
            r[0] = 1;
        } else {
            r[0] = 0;
        }
    }
    FEN_DO(ULibBigNumTimer<false>(f, r, kUbnTimerAdd));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (y, yn, x, xn, result, result count): result = x - y; 0 when x < y.
FEN_FUNC(ULibBigNumSubDigits) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    FEN_DO(ULibBigNumTimer<true>(f, r, kUbnTimerSub));
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    const u32 shortCount = r[5] < r[7] ? r[5] : r[7];
    u32 borrow = 0;
    for (u32 i = 0; i < r[7]; i++) {
        FEN_CYCLES(8);
        const u64 y = i < shortCount ? ULibDigit(r, r[4], i) : 0;
        const u64 x = ULibDigit(r, r[6], i);
        fen::St32(r, r[8] + 4 * i, static_cast<u32>(x - y - borrow));
        borrow = x < y + borrow ? 1 : 0;
    }
    r[0] = borrow == 0 ? 1 : 0;
    for (u32 i = r[7]; r[0] != 0 && i < r[5]; i++) {
        FEN_CYCLES(5);
        if (ULibDigit(r, r[4], i) != 0) r[0] = 0;
    }
    if (r[0] != 0) fen::St32(r, fen::InArg(r, f, 1), r[7]);
    FEN_DO(ULibBigNumTimer<false>(f, r, kUbnTimerSub));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (a, an, b, bn, result, result count, capacity): the trimmed product, built
// in a work area on the stack; 0 when it needs a digit at min(capacity, 64).
FEN_FUNC(ULibBigNumMulDigits) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kUbnMulAreaBytes;
    FEN_DO(ULibBigNumTimer<true>(f, r, kUbnTimerMul));
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    const u32 area = r[fen::SP], product = area + 4;
    u32 capacity = fen::InArg(r, f, 2);
    if (capacity > kUbnMaxDigits) capacity = kUbnMaxDigits;
    r[0] = area;
    r[1] = 0;
    r[2] = kUbnMulAreaBytes;
    FEN_CALL(MemSet);
    fen::St32(r, fen::InArg(r, f, 1), 0);
    u32 len = 0;
    bool fits = true;
    for (u32 j = 0; fits && j < r[7]; j++) {
        FEN_CYCLES(5);
        const u32 bj = ULibDigit(r, r[6], j);
        if (bj == 0) continue;
        for (u32 i = 0; fits && i < r[5]; i++) {
            FEN_CYCLES(10);
            u32 k = i + j;
            if (k >= capacity) {
                fits = false;
                break;
            }
            u64 p = u64{ULibDigit(r, r[4], i)} * bj;
            while (p != 0) {
                FEN_CYCLES(8);
                const u64 sum = u64{ULibDigit(r, product, k)} + static_cast<u32>(p);
                fen::St32(r, product + 4 * k, static_cast<u32>(sum));
                p = (p >> 32) + (sum >> 32);
                k++;
                if (k == capacity && p != 0) {
                    fits = false;
                    break;
                }
            }
            if (k > len) len = k;
        }
    }
    if (fits) {
        FEN_CYCLES(8);
        while (len > 0 && ULibDigit(r, product, len - 1) == 0) len--;
        fen::St32(r, area, len);
        r[0] = fen::InArg(r, f, 0);
        r[1] = product;
        r[2] = 4 * len;
        FEN_CALL(MemCopy);
        fen::St32(r, fen::InArg(r, f, 1), len);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_DO(ULibBigNumTimer<false>(f, r, kUbnTimerMul));
    r[fen::SP] += kUbnMulAreaBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

FEN_FUNC(ULibBigNumReverseBytes) {
    FEN_CYCLES(5);
    r[1] = r[0] + kUbnWords;
    r[2] = r[1] + 4 * fen::Ld32(r, r[0] + kUbnWordCount) - 1;
    for (; r[1] < r[2]; r[1]++, r[2]--) {
        FEN_CYCLES(7);
        r[3] = fen::Ld8(r, r[1]);
        fen::St8(r, r[1], fen::Ld8(r, r[2]));
        fen::St8(r, r[2], r[3]);
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// (record, bytes, length): the big-endian string as the record's value. A
// string longer than the record's 64 digits gives its low 256 bytes, so that
// a peer's oversized key cannot run over the record into the next one.
FEN_FUNC(ULibBigNumLoad) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    if (static_cast<s32>(r[2]) > static_cast<s32>(4 * kUbnMaxDigits)) {
        r[1] += r[2] - 4 * kUbnMaxDigits;
        r[2] = 4 * kUbnMaxDigits;
    }
    r[5] = r[2];
    fen::St32(r, r[4] + kUbnWords, 0);
    r[0] = r[4] + kUbnWords + ((0u - r[5]) & 3);
    FEN_CALL(MemCopy);
    fen::St32(r, r[4] + kUbnWordCount, (r[5] + 3) >> 2);
    r[0] = r[4];
    FEN_CALL(ULibBigNumReverseBytes);
    FEN_POP_RETURN(kR4 | kR5);
}

// (record, output): 4 x count big-endian bytes; the record stays as it is.
FEN_FUNC(ULibBigNumStore) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kULibBigNumBytes;
    r[5] = r[1];
    r[1] = r[0];
    r[0] = r[fen::SP];
    r[2] = kULibBigNumBytes;
    FEN_CALL_NTH(MemCopy, 1);
    r[0] = r[fen::SP];
    FEN_CALL(ULibBigNumReverseBytes);
    r[0] = r[5];
    r[1] = r[fen::SP] + kUbnWords;
    r[2] = 4 * fen::Ld32(r, r[fen::SP] + kUbnWordCount);
    FEN_CALL_NTH(MemCopy, 2);
    r[0] = 1;
    r[fen::SP] += kULibBigNumBytes;
    FEN_POP_RETURN(kR4 | kR5);
}
