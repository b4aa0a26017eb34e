// The nearest double to a decimal record: the decimal half of the text-to-float
// scanner. An approximation in double arithmetic is checked and corrected one
// unit in the last place at a time against the record's exact digits.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {

using Tessarin::s32;
using Tessarin::u32;
using Tessarin::u64;

constexpr u32 kRecSign = 0, kRecExponent = 2, kRecCount = 4, kRecDigits = 5, kRecSize = 38;
constexpr u32 kPositiveCarrierPool = 0x0208DCE4, kNegativeCarrierPool = 0x0208DCE8;
constexpr u32 kFloatInfinityPool = 0x0208DCEC, kNaNHighPool = 0x0208DCF0, kMaxDoubleTextPool = 0x0208DCF4;
constexpr u32 kPowersOfTenPool = 0x0208DCF8, kPowerBasePool = 0x0208DCFC, kMaxDoubleHighPool = 0x0208DD00;
constexpr s32 kMaxDoubleExponent = 308;

// Frame: the working records.
constexpr u32 kCopy = 0, kMaxRecord = 38, kCurrent = 76, kTrial = 114, kBelowError = 152, kAboveError = 190;
constexpr u32 kFrameSize = 232;

} // namespace

// Nearest double to the record at r0 (ties to an even last bit).
FEN_FUNC(DecimalToDouble) {
    FEN_CYCLES(20);
    fen::Push(r, 0x0FF0u | 1u << fen::LR);
    r[fen::SP] -= kFrameSize;
    const u32 frame = r[fen::SP];
    const u32 in = r[0];
    r[4] = in;
    const u32 negative = fen::Ld8(r, in + kRecSign) != 0;
    const u32 count = fen::Ld8(r, in + kRecCount);
    const u32 first = fen::Ld8(r, in + kRecDigits);
    u64 x = 0;
    auto setX = [&](u64 v) { r[0] = static_cast<u32>(v), r[1] = static_cast<u32>(v >> 32); };
    auto carrier = [&] {
        r[2] = 0;
        r[3] = fen::Ld32(r, negative ? kNegativeCarrierPool : kPositiveCarrierPool);
    };

    // Zeros, infinities and NaNs.
    if (count == 0 || first == '0') {
        r[0] = 0, r[1] = 0;
        carrier();
        FEN_CALL(DoubleCopySign);
        goto done;
    }
    if (first == 'N') {
        r[0] = 0;
        r[1] = fen::Ld32(r, kNaNHighPool) | 0x00080000 | (negative ? 0x80000000 : 0);
        goto done;
    }
    if (first != 'I') {
        // The copy in scientific form, digits as values.
        for (u32 i = 0; i < kRecSize; i += 2) fen::St16(r, frame + kCopy + i, fen::Ld16(r, in + i));
        for (u32 i = 0; i < count; i++)
            fen::St8(r, frame + kCopy + kRecDigits + i, fen::Ld8(r, frame + kCopy + kRecDigits + i) - 0x30);
        s32 n = static_cast<s32>(fen::LdS16(r, in + kRecExponent)) + static_cast<s32>(count) - 1;
        fen::St16(r, frame + kCopy + kRecExponent, static_cast<u32>(n));

        r[0] = frame + kMaxRecord, r[1] = fen::Ld32(r, kMaxDoubleTextPool),
        r[2] = static_cast<u32>(kMaxDoubleExponent);
        FEN_CALL(DecimalFromDigitText);
        r[0] = frame + kMaxRecord, r[1] = frame + kCopy;
        FEN_CALL(DecimalLess);
        if (r[0] == 0) {
            // Eight digits at a time into one integer, then one multiply-add.
            r[0] = fen::Ld8(r, frame + kCopy + kRecDigits);
            FEN_CALL(DoubleFromUint);
            r[5] = r[0], r[6] = r[1];
            for (u32 pos = 1; pos < count;) {
                FEN_CYCLES(30);
                u32 k = (count - pos) & 7;
                if (k == 0) k = 8;
                u32 c = 0;
                for (u32 i = 0; i < k; i++) c = c * 10 + fen::Ld8(r, frame + kCopy + kRecDigits + pos + i);
                const u32 power = fen::Ld32(r, kPowersOfTenPool) + 8 * (k - 1);
                r[0] = r[5], r[1] = r[6], r[2] = fen::Ld32(r, power), r[3] = fen::Ld32(r, power + 4);
                FEN_CALL(DoubleMultiply);
                r[7] = r[0], r[8] = r[1];
                r[0] = c;
                FEN_CALL_NTH(DoubleFromUint, 2);
                r[2] = r[0], r[3] = r[1], r[0] = r[7], r[1] = r[8];
                FEN_CALL(DoubleAdd);
                r[9] = r[0], r[10] = r[1];
                if (c != 0) {
                    r[2] = r[7], r[3] = r[8];
                    FEN_CALL(DoubleCompareEq);
                    if (fen::EQ(r)) break; // the remaining digits cannot change x
                }
                r[5] = r[9], r[6] = r[10];
                n -= static_cast<s32>(k);
                pos += k;
            }
            // x x 10^n as x x 5^n x 2^n.
            r[0] = static_cast<u32>(n < 0 ? -n : n);
            FEN_CALL(DoubleFromInt);
            r[2] = r[0], r[3] = r[1], r[0] = 0, r[1] = fen::Ld32(r, kPowerBasePool);
            FEN_CALL(DoublePow);
            r[2] = r[0], r[3] = r[1], r[0] = r[5], r[1] = r[6];
            if (n < 0)
                FEN_CALL(DoubleDivide);
            else
                FEN_CALL_NTH(DoubleMultiply, 2);
            r[2] = static_cast<u32>(n);
            FEN_CALL(DoubleScalePow2);
            r[5] = r[0], r[6] = r[1];
            FEN_CALL(DoubleClassify);
            if (r[0] == 2) r[5] = 0xFFFFFFFF, r[6] = fen::Ld32(r, kMaxDoubleHighPool);

            // Check, then walk one unit in the last place at a time.
            u32 current = frame + kCurrent, trial = frame + kTrial;
            r[0] = current, r[1] = r[5], r[2] = r[6];
            FEN_CALL(DecimalFromDouble);
            r[0] = current, r[1] = frame + kCopy;
            FEN_CALL(DecimalEqual);
            x = u64{r[6]} << 32 | r[5];
            if (r[0] == 0) {
                r[0] = current, r[1] = frame + kCopy;
                FEN_CALL_NTH(DecimalLess, 2);
                const bool up = r[0] != 0;
                u64 lower, upper;
                u32 lowerRec, upperRec;
                for (;;) {
                    FEN_CYCLES(40);
                    const u64 next = up ? x + 1 : x - 1;
                    if (up) {
                        setX(next);
                        FEN_CALL_NTH(DoubleClassify, 2);
                        if (r[0] == 2) goto walked;
                    }
                    r[0] = trial, r[1] = static_cast<u32>(next), r[2] = static_cast<u32>(next >> 32);
                    FEN_CALL_NTH(DecimalFromDouble, 2);
                    if (up)
                        r[0] = trial, r[1] = frame + kCopy;
                    else
                        r[0] = frame + kCopy, r[1] = trial;
                    FEN_CALL_NTH(DecimalLess, 3);
                    if (r[0] != 0) {
                        x = next;
                        const u32 t = current;
                        current = trial, trial = t;
                        continue;
                    }
                    if (up)
                        lower = x, lowerRec = current, upper = next, upperRec = trial;
                    else
                        lower = next, lowerRec = trial, upper = x, upperRec = current;
                    break;
                }
                // The nearer candidate; a tie goes to the even one.
                r[0] = frame + kBelowError, r[1] = frame + kCopy, r[2] = lowerRec;
                FEN_CALL(DecimalSubtract);
                r[0] = frame + kAboveError, r[1] = upperRec, r[2] = frame + kCopy;
                FEN_CALL_NTH(DecimalSubtract, 2);
                r[0] = frame + kBelowError, r[1] = frame + kAboveError;
                FEN_CALL_NTH(DecimalEqual, 2);
                if (r[0] != 0) {
                    x = (lower & 1) == 0 ? lower : upper;
                } else {
                    r[0] = frame + kBelowError, r[1] = frame + kAboveError;
                    FEN_CALL_NTH(DecimalLess, 4);
                    x = r[0] != 0 ? lower : upper;
                }
            }
        walked:
            setX(x);
            if (negative) {
                r[2] = r[0], r[3] = r[1], r[0] = 0, r[1] = 0;
                FEN_CALL(DoubleSubtract);
            }
            goto done;
        }
    }
    // Infinity of the record's sign.
    r[0] = fen::Ld32(r, fen::Ld32(r, kFloatInfinityPool));
    FEN_CALL(FloatToDouble);
    carrier();
    FEN_CALL_NTH(DoubleCopySign, 2);
done:
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(0x0FF0u);
}
