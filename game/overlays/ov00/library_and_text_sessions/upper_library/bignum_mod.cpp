// The upper library's modular arithmetic on big numbers: long division with
// quotient and remainder, the square modulo a modulus, Montgomery's constant
// and product, and the modular exponentiation of the public-key operation.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
using fen::s32;
using fen::u64;

u32 UbnDigit(u32* r, u32 run, u32 i) { return fen::Ld32(r, run + 4 * i); }

// Timer `Begin` or end for `id`, keeping r0 to r3.
template <bool Begin>
fen::Flow UbnTimer(fen::Frame& f, u32* r, u32 id) {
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

// MemSet(at, 0, bytes).
fen::Flow UbnClear(fen::Frame& f, u32* r, u32 at, u32 bytes, u32 nth) {
    r[0] = at;
    r[1] = 0;
    r[2] = bytes;
    FEN_CALL_NTH(MemSet, nth);
    return fen::Flow::Next;
}

fen::Flow UbnCopy(fen::Frame& f, u32* r, u32 to, u32 from, u32 bytes, u32 nth) {
    r[0] = to;
    r[1] = from;
    r[2] = bytes;
    FEN_CALL_NTH(MemCopy, nth);
    return fen::Flow::Next;
}

// r0 = CompareDigits(a, an, b, bn).
fen::Flow UbnCompare(fen::Frame& f, u32* r, u32 a, u32 an, u32 b, u32 bn, u32 nth) {
    r[0] = a, r[1] = an, r[2] = b, r[3] = bn;
    FEN_CALL_NTH(ULibBigNumCompareDigits, nth);
    return fen::Flow::Next;
}

// A record of one digit.
void UbnSetSmall(u32* r, u32 record, u32 count, u32 digit) {
    fen::St32(r, record + kUbnWordCount, count);
    fen::St32(r, record + kUbnWords, digit);
}

// r0 = MontMul(x, y, m, m', out).
fen::Flow UbnMontMul(fen::Frame& f, u32* r, u32 x, u32 y, u32 m, u32 mp, u32 out, u32 nth) {
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, out);
    r[0] = x, r[1] = y, r[2] = m, r[3] = mp;
    FEN_CALL_NTH(ULibBigNumMontMul, nth);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

// r0 = DivMod(num, m, q, rem).
fen::Flow UbnDivMod(fen::Frame& f, u32* r, u32 num, u32 m, u32 q, u32 rem, u32 nth) {
    r[0] = num, r[1] = m, r[2] = q, r[3] = rem;
    FEN_CALL_NTH(ULibBigNumDivMod, nth);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(ULibBigNumDivMod) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[3]);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = fen::Ld32(r, r[0] + kUbnWordCount);
    r[0] += kUbnWords;
    FEN_CALL(ULibBigNumDivDigits);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// (digits, count, modulus, quotient or 0, remainder): the long division.
FEN_FUNC(ULibBigNumDivDigits) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    // Q with room for the quotient digits of a 128-digit numerator, then N.
    r[fen::SP] -= kUbnDivAreaBytes;
    FEN_DO(UbnTimer<true>(f, r, kUbnTimerDiv));
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    const u32 q = r[fen::SP], n = r[fen::SP] + kUbnDivQuotientBytes;
    u32 result = 1;
    FEN_DO(UbnClear(f, r, n, kUbnWideBytes, 1));
    if (r[5] > kUbnMaxDigits && r[7] != 0) {
        result = 0;
    } else {
        while (r[5] > 0 && UbnDigit(r, r[4], r[5] - 1) == 0) r[5]--;
        u32 mn = fen::Ld32(r, r[6] + kUbnWordCount);
        while (mn > 0 && UbnDigit(r, r[6] + kUbnWords, mn - 1) == 0) mn--;
        FEN_DO(UbnCopy(f, r, n, r[4], 4 * r[5], 1));
        FEN_DO(UbnClear(f, r, q, kUbnDivQuotientBytes, 2));
        if (r[5] == 0 || mn == 0) {
            if (r[7] != 0) UbnSetSmall(r, r[7], 0, 0);
            if (r[8] != 0) UbnSetSmall(r, r[8], 0, 0);
            result = mn != 0 ? 1 : 0;
        } else if (FEN_VALUE(UbnCompare(f, r, n, r[5], r[6] + kUbnWords, mn, 1), r[0]) == ~0u) {
            if (r[7] != 0) UbnSetSmall(r, r[7], 0, 0);
            fen::St32(r, r[8] + kUbnWordCount, r[5]);
            FEN_DO(UbnCopy(f, r, r[8] + kUbnWords, n, 4 * r[5], 2));
        } else {
            s32 s = static_cast<s32>(r[5] - mn);
            u32 w = mn;
            for (;;) {
                FEN_CYCLES(12);
                const u32 window = n + 4 * static_cast<u32>(s);
                FEN_DO(UbnCompare(f, r, window, w, r[6] + kUbnWords, mn, 2));
                const u32 qd = q + kUbnWords + 4 * static_cast<u32>(s);
                if (r[0] == ~0u) {
                    if (s <= 0) break;
                    s--, w++;
                } else if (r[0] == 0) {
                    FEN_DO(UbnClear(f, r, window, 4 * w, 3));
                    fen::St32(r, qd, fen::Ld32(r, qd) + 1);
                    if (static_cast<u32>(s) + w > fen::Ld32(r, q)) fen::St32(r, q, static_cast<u32>(s) + w);
                    s--, w = 1;
                    if (s < 0) break;
                } else {
                    r[fen::SP] -= 16;
                    fen::St32(r, r[fen::SP] + 8, 0);
                    fen::OutArg(r, 1, r[fen::SP] + 8);
                    r[0] = window, r[1] = w, r[2] = r[6] + kUbnWords, r[3] = mn;
                    FEN_CALL(ULibBigNumDivStep);
                    const u32 d = fen::Ld32(r, r[fen::SP] + 8);
                    r[fen::SP] += 16;
                    if (r[0] == 0) {
                        result = 0;
                        break;
                    }
                    fen::St32(r, qd, fen::Ld32(r, qd) + d);
                    if (static_cast<u32>(s) + w > fen::Ld32(r, q)) fen::St32(r, q, static_cast<u32>(s) + w);
                    while (w > 1 && UbnDigit(r, n, static_cast<u32>(s) + w - 1) == 0) w--;
                    while (s > 1 && UbnDigit(r, n, static_cast<u32>(s) + w - 1) == 0) s--;
                }
            }
            if (result != 0) {
                if (s < 0) {
                    UbnSetSmall(r, r[8], 0, 0);
                } else {
                    fen::St32(r, r[8] + kUbnWordCount, w);
                    FEN_DO(UbnCopy(f, r, r[8] + kUbnWords, n + 4 * static_cast<u32>(s), 4 * w, 3));
                }
                if (r[7] != 0) {
                    fen::St32(r, r[7] + kUbnWordCount, fen::Ld32(r, q));
                    FEN_DO(UbnCopy(f, r, r[7] + kUbnWords, q + kUbnWords, 4 * fen::Ld32(r, q), 4));
                }
            }
        }
    }
    r[0] = result;
    FEN_DO(UbnTimer<false>(f, r, kUbnTimerDiv));
    r[fen::SP] += kUbnDivAreaBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (window, w, modulus digits, mn, -, quotient-digit word): window -= q x
// modulus for the estimated digit q.
FEN_FUNC(ULibBigNumDivStep) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 2 * kULibBigNumBytes + 16;
    FEN_DO(UbnTimer<true>(f, r, kUbnTimerDivStep));
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    const u32 t = r[fen::SP] + 16, p = t + kULibBigNumBytes;
    const u32 top = UbnDigit(r, r[6], r[7] - 1);
    if (r[5] > r[7]) {
        r[1] = UbnDigit(r, r[4], r[5] - 1);
        r[0] = UbnDigit(r, r[4], r[5] - 2) & top;
    } else {
        r[1] = 0;
        r[0] = UbnDigit(r, r[4], r[5] - 1);
    }
    r[2] = top;
    r[3] = 0;
    FEN_CALL(HookDivU64);
    r[8] = r[1] != 0 ? ~0u : r[0];
    u32 result = 1;
    for (bool first = true;; first = false) {
        FEN_CYCLES(12);
        if (!first) r[8] >>= 1;
        UbnSetSmall(r, t, 1, r[8]);
        fen::OutArg(r, 0, p + kUbnWords);
        fen::OutArg(r, 1, p);
        fen::OutArg(r, 2, kUbnMaxDigits);
        r[0] = r[6], r[1] = r[7], r[2] = t + kUbnWords, r[3] = 1;
        FEN_CALL(ULibBigNumMulDigits);
        if (r[0] == 0) {
            result = 0;
            break;
        }
        FEN_DO(UbnCompare(f, r, p + kUbnWords, fen::Ld32(r, p), r[4], r[5], 1));
        if (r[0] != 1) break;
    }
    if (result != 0) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, r[4]);
        fen::OutArg(r, 1, r[fen::SP] + 12);
        r[0] = p + kUbnWords, r[1] = fen::Ld32(r, p), r[2] = r[4], r[3] = r[5];
        FEN_CALL(ULibBigNumSubDigits);
        fen::St32(r, fen::InArg(r, f, 1), r[8]);
    }
    r[0] = result;
    FEN_DO(UbnTimer<false>(f, r, kUbnTimerDivStep));
    r[fen::SP] += 2 * kULibBigNumBytes + 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (a, modulus, result): a squared modulo the modulus.
FEN_FUNC(ULibBigNumSqrMod) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 2 * kUbnWideBytes + 16;
    FEN_DO(UbnTimer<true>(f, r, kUbnTimerSqr));
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    const u32 tt = r[fen::SP] + 16, ss = tt + kUbnWideBytes, a = r[4] + kUbnWords;
    const u32 k = fen::Ld32(r, r[4] + kUbnWordCount);
    FEN_DO(UbnClear(f, r, tt, 2 * kUbnWideBytes, 1));
    for (u32 i = 1; i < k; i++) {
        u64 carry = 0;
        for (u32 j = 0; j < i; j++) {
            FEN_CYCLES(8);
            const u64 v = u64{UbnDigit(r, a, i)} * UbnDigit(r, a, j) + UbnDigit(r, tt, i + j) + carry;
            fen::St32(r, tt + 4 * (i + j), static_cast<u32>(v));
            carry = v >> 32;
        }
        if (carry != 0) fen::St32(r, tt + 8 * i, static_cast<u32>(carry));
    }
    for (u32 i = 2 * k; i-- > 0;) {
        FEN_CYCLES(5);
        const u32 below = i > 0 ? UbnDigit(r, tt, i - 1) >> 31 : 0;
        fen::St32(r, tt + 4 * i, UbnDigit(r, tt, i) << 1 | below);
    }
    for (u32 i = 0; i < k; i++) {
        FEN_CYCLES(6);
        const u64 v = u64{UbnDigit(r, a, i)} * UbnDigit(r, a, i);
        fen::St32(r, ss + 8 * i, static_cast<u32>(v));
        fen::St32(r, ss + 8 * i + 4, static_cast<u32>(v >> 32));
    }
    fen::OutArg(r, 0, ss);
    fen::OutArg(r, 1, r[fen::SP] + 12);
    fen::OutArg(r, 2, 2 * kUbnMaxDigits);
    r[0] = tt, r[1] = 2 * k, r[2] = ss, r[3] = 2 * k;
    FEN_CALL(ULibBigNumAddDigits);
    fen::OutArg(r, 0, r[6]);
    r[0] = ss, r[1] = fen::Ld32(r, r[fen::SP] + 12), r[2] = r[5], r[3] = 0;
    FEN_CALL(ULibBigNumDivDigits);
    FEN_DO(UbnTimer<false>(f, r, kUbnTimerSqr));
    r[fen::SP] += 2 * kUbnWideBytes + 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (modulus, out): -m0^-1 mod 2^32 by the bit loop.
FEN_FUNC(ULibBigNumMontInverse) {
    FEN_CYCLES(10);
    const u64 m0 = fen::Ld32(r, r[0] + kUbnWords);
    u64 y = 1;
    for (u32 i = 2; i <= 32; i++) {
        FEN_CYCLES(6);
        const u64 mask = (u64{1} << i) - 1;
        if (((m0 * y) & mask) > (u64{1} << (i - 1))) y += u64{1} << (i - 1);
    }
    fen::St32(r, r[1], static_cast<u32>(0 - y));
    r[0] = 1;
    FEN_RETURN_LR();
}

// (x, y, modulus, m', result): x y R^-1 mod m.
FEN_FUNC(ULibBigNumMontMul) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kUbnWideBytes + 4 + 16;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    // T has one digit more than a product's 128 for the last carry.
    const u32 tlenAt = r[fen::SP] + 12, tt = r[fen::SP] + 16, m = r[6] + kUbnWords;
    FEN_DO(UbnClear(f, r, tt, kUbnWideBytes + 4, 1));
    fen::St32(r, tlenAt, 0);
    fen::OutArg(r, 0, tt);
    fen::OutArg(r, 1, tlenAt);
    fen::OutArg(r, 2, 2 * kUbnMaxDigits);
    r[0] = r[4] + kUbnWords, r[1] = fen::Ld32(r, r[4] + kUbnWordCount), r[2] = r[5] + kUbnWords,
    r[3] = fen::Ld32(r, r[5] + kUbnWordCount);
    FEN_CALL(ULibBigNumMulDigits);
    if (r[0] == 0) {
        r[fen::SP] += kUbnWideBytes + 4 + 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    const u32 n = fen::Ld32(r, r[6] + kUbnWordCount);
    u32 tlen = fen::Ld32(r, tlenAt);
    if (tlen < 2 * n) {
        FEN_DO(UbnClear(f, r, tt + 4 * tlen, 4 * (2 * n - tlen), 2));
        tlen = 2 * n;
    }
    for (u32 i = 0; i < n; i++) {
        FEN_CYCLES(8);
        const u32 u = UbnDigit(r, tt, i) * r[7];
        u64 carry = 0;
        for (u32 j = 0; j < n; j++) {
            FEN_CYCLES(8);
            const u64 v = u64{UbnDigit(r, tt, i + j)} + u64{u} * UbnDigit(r, m, j) + carry;
            fen::St32(r, tt + 4 * (i + j), static_cast<u32>(v));
            carry = v >> 32;
        }
        for (u32 k = i + n; carry != 0 && k + 1 <= tlen; k++) {
            FEN_CYCLES(6);
            const u32 d = UbnDigit(r, tt, k) + static_cast<u32>(carry);
            fen::St32(r, tt + 4 * k, d);
            carry = d < static_cast<u32>(carry) ? 1 : 0;
        }
        if (carry != 0) {
            fen::St32(r, tt + 4 * tlen, static_cast<u32>(carry));
            tlen++;
        }
    }
    FEN_DO(UbnCompare(f, r, tt + 4 * n, tlen - n, m, n, 1));
    if (r[0] == ~0u) {
        FEN_DO(UbnClear(f, r, r[8], kULibBigNumBytes, 3));
        fen::St32(r, r[8] + kUbnWordCount, n);
        FEN_DO(UbnCopy(f, r, r[8] + kUbnWords, tt + 4 * n, 4 * (tlen - n), 1));
        r[0] = 1;
    } else {
        fen::OutArg(r, 0, r[8] + kUbnWords);
        fen::OutArg(r, 1, r[8] + kUbnWordCount);
        r[0] = m, r[1] = n, r[2] = tt + 4 * n, r[3] = tlen - n;
        FEN_CALL(ULibBigNumSubDigits);
        if (r[0] == 0) FEN_DO(UbnClear(f, r, r[8], kULibBigNumBytes, 4));
        r[0] = r[0] != 0 ? 1 : 0;
    }
    r[fen::SP] += kUbnWideBytes + 4 + 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (base, exponent, modulus, result): base^exponent mod modulus, by
// Montgomery products from the top exponent bit down.
FEN_FUNC(ULibBigNumModExp) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8 * kULibBigNumBytes + 16;
    FEN_DO(UbnTimer<true>(f, r, kUbnTimerModExp));
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    const u32 mp = r[fen::SP] + 12, x = r[fen::SP] + 16, y = x + kULibBigNumBytes, z = y + kULibBigNumBytes,
              a = z + kULibBigNumBytes, b = a + kULibBigNumBytes, c = b + kULibBigNumBytes, d = c + kULibBigNumBytes,
              e = d + kULibBigNumBytes;
    u32 result = 1;
    FEN_DO(UbnClear(f, r, a, 5 * kULibBigNumBytes, 1));
    FEN_DO(UbnCopy(f, r, x, r[4], kULibBigNumBytes, 1));
    FEN_DO(UbnCopy(f, r, y, r[5], kULibBigNumBytes, 2));
    FEN_DO(UbnCopy(f, r, z, r[6], kULibBigNumBytes, 3));
    r[0] = x;
    FEN_CALL_NTH(ULibBigNumTrim, 1);
    r[0] = y;
    FEN_CALL_NTH(ULibBigNumTrim, 2);
    r[0] = z;
    FEN_CALL_NTH(ULibBigNumTrim, 3);
    const u32 zn = fen::Ld32(r, z + kUbnWordCount), yn = fen::Ld32(r, y + kUbnWordCount);
    if (zn == 0) {
        fen::St32(r, r[7] + kUbnWordCount, 0);
        result = 0;
    } else if (zn == 1 && fen::Ld32(r, z + kUbnWords) == 1) {
        UbnSetSmall(r, r[7], 0, 0);
    } else if (yn == 0) {
        UbnSetSmall(r, r[7], 1, 1);
    } else if ((fen::Ld32(r, z + kUbnWords) & 1) == 0) {
        UbnSetSmall(r, r[7], 0, 0);
        result = 0;
    } else {
        FEN_DO(UbnCompare(f, r, x + kUbnWords, fen::Ld32(r, x + kUbnWordCount), z + kUbnWords, zn, 1));
        if (r[0] != ~0u) FEN_DO(UbnDivMod(f, r, x, z, 0, x, 1));
        if (fen::Ld32(r, x + kUbnWordCount) == 0) {
            UbnSetSmall(r, r[7], 0, 0);
        } else {
            const u32 top = UbnDigit(r, y + kUbnWords, yn - 1);
            const u32 bits = 32 * (yn - 1) + (32 - fen::Clz(top));
            FEN_DO(UbnClear(f, r, a, kULibBigNumBytes, 2));
            fen::St32(r, a + kUbnWordCount, zn + 1);
            if (zn > kUbnMaxDigits - 1) {
                result = 0;
            } else {
                fen::St32(r, a + kUbnWords + 4 * zn, 1);
                r[0] = z, r[1] = mp;
                FEN_CALL(ULibBigNumMontInverse);
                const u32 m = fen::Ld32(r, mp);
                if (FEN_VALUE(UbnDivMod(f, r, a, z, 0, b, 2), r[0]) == 0) {
                    result = 0;
                } else {
                    r[0] = b, r[1] = z, r[2] = c;
                    FEN_CALL(ULibBigNumSqrMod);
                    if (r[0] == 0 || FEN_VALUE(UbnMontMul(f, r, x, c, z, m, e, 1), r[0]) == 0) {
                        result = 0;
                    } else {
                        FEN_DO(UbnCopy(f, r, r[7], b, kULibBigNumBytes, 4));
                        for (u32 bit = bits; bit-- > 0;) {
                            FEN_CYCLES(10);
                            FEN_DO(UbnMontMul(f, r, r[7], r[7], z, m, r[7], 2));
                            if ((UbnDigit(r, y + kUbnWords, bit / 32) >> (bit % 32) & 1) != 0)
                                FEN_DO(UbnMontMul(f, r, r[7], e, z, m, r[7], 3));
                        }
                        UbnSetSmall(r, d, 1, 1);
                        FEN_DO(UbnMontMul(f, r, r[7], d, z, m, r[7], 4));
                    }
                }
            }
        }
    }
    r[0] = result;
    FEN_DO(UbnTimer<false>(f, r, kUbnTimerModExp));
    r[fen::SP] += 8 * kULibBigNumBytes + 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
