// Small routines on the bit pattern of a double (sign, class, exponent split,
// power-of-two scaling) that the decimal and text conversions lean on, and the
// library's veneers to routines named by literal words.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {

using Tessarin::s32;
using Tessarin::u32;

constexpr u32 kSign = 0x80000000;

// The argument registers go to the 16 bytes below SP, where the routines read
// their operands from.
void SpillArguments(u32* r) {
    for (u32 i = 0; i < 4; i++) fen::St32(r, r[fen::SP] - 16 + 4 * i, r[i]);
}

constexpr u32 kPowTargetPool = 0x0208C8E4, kStrCompareNTargetPool = 0x0208DEB8, kStrCompareTargetPool = 0x0208DEC4;
constexpr u32 kSplitExponentMask = 0x0208C680, kSplitScaleHigh = 0x0208C684, kSplitKeepMask = 0x0208C688,
              kSplitExponentBias = 0x0208C68C;
constexpr u32 kScaleExponentMask = 0x0208C8B0, kScaleUpHigh = 0x0208C8B4, kScaleUnderflowBound = 0x0208C8B8,
              kTinyLow = 0x0208C8BC, kTinyHigh = 0x0208C8C0, kAllOnesExponent = 0x0208C8C4, kHugeLow = 0x0208C8C8,
              kHugeHigh = 0x0208C8CC, kScaleKeepMask = 0x0208C8D0, kScaleOverflowBound = 0x0208C8D4,
              kScaleDownHigh = 0x0208C8D8;
constexpr u32 kClassifyExponentMask = 0x0208DE14, kClassifyFractionMask = 0x0208DE18;
constexpr u32 kCaseTablePool = 0x0208DEAC;

} // namespace

// x with y's sign.
FEN_FUNC(DoubleCopySign) {
    FEN_CYCLES(8);
    SpillArguments(r);
    r[1] = (r[1] & ~kSign) | (r[3] & kSign);
    FEN_RETURN_LR();
}

// |x|, a NaN's payload untouched.
FEN_FUNC(DoubleAbs) {
    FEN_CYCLES(6);
    SpillArguments(r);
    r[1] &= ~kSign;
    FEN_RETURN_LR();
}

// Splits x into a fraction of magnitude [0.5, 1) and a power of two stored at r2.
FEN_FUNC(DoubleSplitExponent) {
    FEN_CYCLES(12);
    SpillArguments(r);
    r[fen::SP] -= 16;
    fen::Push(r, 1u << 4 | 1u << fen::LR);
    r[4] = r[2];
    fen::St32(r, r[4], 0);
    u32 magnitude = r[1] & ~kSign;
    if (magnitude >= fen::Ld32(r, kSplitExponentMask) || (magnitude | r[0]) == 0) {
        FEN_CYCLES(4);
    } else {
        if (magnitude < 0x00100000) {
            FEN_CYCLES(6);
            r[2] = 0;
            r[3] = fen::Ld32(r, kSplitScaleHigh);
            FEN_CALL(DoubleMultiply);
            fen::St32(r, r[4], static_cast<u32>(-54));
            magnitude = r[1] & ~kSign;
        }
        FEN_CYCLES(8);
        fen::St32(r, r[4], (magnitude >> 20) + fen::Ld32(r, kSplitExponentBias) + fen::Ld32(r, r[4]));
        r[1] = (r[1] & fen::Ld32(r, kSplitKeepMask)) | 0x3FE00000;
    }
    const u32 ret = fen::Pop(r, 1u << 4 | 0x8000u);
    r[fen::SP] += 16;
    FEN_RETURN(ret);
}

// x x 2^n with rounding, overflow to an infinity and underflow to a denormal or zero.
FEN_FUNC(DoubleScalePow2) {
    FEN_CYCLES(12);
    SpillArguments(r);
    const u32 argBase = r[fen::SP] - 16; // x low, x high, n
    r[fen::SP] -= 16;
    fen::Push(r, 1u << 4 | 1u << fen::LR);
    const s32 n = static_cast<s32>(r[2]);
    auto loadX = [&] { r[0] = fen::Ld32(r, argBase), r[1] = fen::Ld32(r, argBase + 4); };
    auto storeX = [&] { fen::St32(r, argBase, r[0]), fen::St32(r, argBase + 4, r[1]); };
    auto leave = [&] {
        const u32 ret = fen::Pop(r, 1u << 4 | 0x8000u);
        r[fen::SP] += 16;
        return ret;
    };
    FEN_CALL(DoubleClassify);
    if (r[0] == 1 || r[0] == 2) {
        loadX();
        FEN_RETURN(leave());
    }
    r[0] = 0, r[1] = 0;
    r[2] = fen::Ld32(r, argBase), r[3] = fen::Ld32(r, argBase + 4);
    FEN_CALL(DoubleCompareEq);
    if (fen::EQ(r)) {
        loadX();
        FEN_RETURN(leave());
    }
    loadX();
    const u32 mask = fen::Ld32(r, kScaleExponentMask);
    s32 k = static_cast<s32>((r[1] & mask) >> 20);
    if (k == 0) {
        FEN_CYCLES(8);
        if (((r[1] & ~kSign) | r[0]) == 0) FEN_RETURN(leave());
        r[2] = 0, r[3] = fen::Ld32(r, kScaleUpHigh);
        FEN_CALL(DoubleMultiply);
        storeX();
        k = static_cast<s32>((r[1] & mask) >> 20) - 54;
        if (n < static_cast<s32>(fen::Ld32(r, kScaleUnderflowBound))) {
            r[2] = r[0], r[3] = r[1];
            r[0] = fen::Ld32(r, kTinyLow), r[1] = fen::Ld32(r, kTinyHigh);
            FEN_CALL_NTH(DoubleMultiply, 2);
            FEN_RETURN(leave());
        }
    }
    const s32 allOnes = static_cast<s32>(fen::Ld32(r, kAllOnesExponent));
    if (k == allOnes) {
        r[2] = r[0], r[3] = r[1];
        FEN_CALL(DoubleAdd);
        FEN_RETURN(leave());
    }
    k = static_cast<s32>(static_cast<u32>(k) + static_cast<u32>(n));
    if (k > static_cast<s32>(static_cast<u32>(allOnes) - 1)) {
        // huge x copysign(huge, x): an infinity of x's sign.
        r[2] = fen::Ld32(r, argBase), r[3] = fen::Ld32(r, argBase + 4);
        r[0] = fen::Ld32(r, kHugeLow), r[1] = fen::Ld32(r, kHugeHigh);
        FEN_CALL(DoubleCopySign);
        r[2] = r[0], r[3] = r[1];
        r[0] = fen::Ld32(r, kHugeLow), r[1] = fen::Ld32(r, kHugeHigh);
        FEN_CALL_NTH(DoubleMultiply, 3);
        FEN_RETURN(leave());
    }
    const u32 keep = fen::Ld32(r, kScaleKeepMask);
    if (k > 0) {
        r[1] = (r[1] & keep) | (static_cast<u32>(k) << 20);
        FEN_RETURN(leave());
    }
    if (k <= -54) {
        if (n > static_cast<s32>(fen::Ld32(r, kScaleOverflowBound))) {
            // huge x copysign(huge, x): an infinity of x's sign.
            r[2] = fen::Ld32(r, argBase), r[3] = fen::Ld32(r, argBase + 4);
            r[0] = fen::Ld32(r, kHugeLow), r[1] = fen::Ld32(r, kHugeHigh);
            FEN_CALL(DoubleCopySign);
            r[2] = r[0], r[3] = r[1];
            r[0] = fen::Ld32(r, kHugeLow), r[1] = fen::Ld32(r, kHugeHigh);
            FEN_CALL_NTH(DoubleMultiply, 3);
            FEN_RETURN(leave());
        }
        // tiny x copysign(tiny, x): a zero of x's sign.
        r[2] = r[0], r[3] = r[1];
        r[0] = fen::Ld32(r, kTinyLow), r[1] = fen::Ld32(r, kTinyHigh);
        FEN_CALL_NTH(DoubleCopySign, 2);
        r[2] = r[0], r[3] = r[1];
        r[0] = fen::Ld32(r, kTinyLow), r[1] = fen::Ld32(r, kTinyHigh);
        FEN_CALL_NTH(DoubleMultiply, 4);
        FEN_RETURN(leave());
    }
    // A denormal result: the exponent lifted by 54, then a rounding multiply by 2^-54.
    r[3] = (r[1] & keep) | (static_cast<u32>(k + 54) << 20);
    r[2] = r[0];
    r[0] = 0, r[1] = fen::Ld32(r, kScaleDownHigh);
    FEN_CALL_NTH(DoubleMultiply, 5);
    FEN_RETURN(leave());
}

// Veneer to the power function named by its literal word.
FEN_FUNC(DoublePow) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kPowTargetPool);
    FEN_JUMP(r[12]);
}

// The sign bit of x.
FEN_FUNC(DoubleSignBit) {
    FEN_CYCLES(6);
    SpillArguments(r);
    r[0] = r[1] & kSign;
    FEN_RETURN_LR();
}

// Class of x: 1 NaN, 2 infinite, 3 zero, 4 normal, 5 denormal.
FEN_FUNC(DoubleClassify) {
    FEN_CYCLES(10);
    SpillArguments(r);
    const u32 mask = fen::Ld32(r, kClassifyExponentMask);
    const u32 e = r[1] & mask;
    const bool fraction = (r[1] & fen::Ld32(r, kClassifyFractionMask)) != 0 || r[0] != 0;
    if (e == mask)
        r[0] = fraction ? 1 : 2;
    else if (e != 0)
        r[0] = 4;
    else
        r[0] = fraction ? 5 : 3;
    FEN_RETURN_LR();
}

// x x 2^n by splitting x and scaling its fraction.
FEN_FUNC(DoubleRescale) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 3 | 1u << 4 | 1u << fen::LR);
    r[4] = r[2];
    r[2] = r[fen::SP]; // the exponent lands in the r3 slot
    FEN_CALL(DoubleSplitExponent);
    r[2] = fen::Ld32(r, r[fen::SP]) + r[4];
    FEN_CALL(DoubleScalePow2);
    FEN_POP_RETURN(1u << 3 | 1u << 4);
}

// Case-folding comparison of two strings through the library's case table.
FEN_FUNC(StrCompareNoCase) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 3 | 1u << fen::LR);
    const u32 table = fen::Ld32(r, kCaseTablePool);
    for (;;) {
        FEN_CYCLES(12);
        u32 c1 = fen::Ld8(r, r[0]++);
        if (c1 < 0x80) c1 = fen::Ld8(r, table + c1);
        u32 c2 = fen::Ld8(r, r[1]++);
        if (c2 < 0x80) c2 = fen::Ld8(r, table + c2);
        if (c1 < c2) {
            r[0] = static_cast<u32>(-1);
            break;
        }
        if (c1 > c2) {
            r[0] = 1;
            break;
        }
        if (c1 == 0) {
            r[0] = 0;
            break;
        }
    }
    FEN_POP_RETURN(1u << 3);
}

// Veneer to the bounded string comparison named by its literal word.
FEN_FUNC(StrCompareNVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kStrCompareNTargetPool);
    FEN_JUMP(r[12]);
}

// Veneer to the string comparison named by its literal word.
FEN_FUNC(StrCompareVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kStrCompareTargetPool);
    FEN_JUMP(r[12]);
}
