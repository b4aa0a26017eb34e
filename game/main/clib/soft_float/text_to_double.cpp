// Text to double: the scanner behind strtod (decimal and hexadecimal numbers,
// the infinity and NaN words) and its string entry points. Decimal digits go
// to a decimal record for the exact conversion; hexadecimal digits are packed
// into bits and assembled directly.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {

using Tessarin::s32;
using Tessarin::u32;
using Tessarin::u64;

constexpr u32 kInfinityTextPool = 0x0208AABC, kNaNTextPool = 0x0208AAC0, kClassTablePool = 0x0208AAC4,
              kUpperTablePool = 0x0208AAC8, kFloatInfinityPool = 0x0208AACC, kExponentLimitPool = 0x0208AAD0,
              kDecimalSuccessPool = 0x0208AAD4, kHexSuccessPool = 0x0208AAD8, kHugePool = 0x0208AADC,
              kMaxDoubleHighPool = 0x0208AAE0;
constexpr u32 kStringReaderPool = 0x0208ADFC, kStrToDoubleMaxHighPool = 0x0208AE00, kErrorWordPool = 0x0208AE04,
              kNoEndTargetPool = 0x0208AE14;
constexpr u32 kRangeError = 34;
constexpr u32 kClassDigit = 0x08, kClassLetter = 0x01, kClassSpace = 0x100, kClassHexDigit = 0x400;
constexpr u32 kEof = 0xFFFFFFFF;

// Scanner states, one bit each.
// clang-format off
enum : u32 {
    kStart = 1, kMantissaStart = 2, kLeadingZeros = 4, kIntegerDigits = 8, kAfterLeadingPoint = 0x10,
    kFractionDigits = 0x20, kExponentMarker = 0x40, kExponentSign = 0x80, kFirstExponentDigit = 0x100,
    kExponentZeros = 0x200, kExponentDigits = 0x400, kEnded = 0x800, kFailed = 0x1000, kNaNWord = 0x2000,
    kInfinityWord = 0x4000, kHex = 0x8000,
};
// clang-format on
// Hexadecimal sub-states.
// clang-format off
enum : u32 {
    kHexX = 1, kHexLeadingZeros = 2, kHexInteger = 4, kHexFraction = 8, kHexExponentMarker = 0x10,
    kHexExponentSign = 0x20, kHexFirstExponentDigit = 0x40, kHexExponentZeros = 0x80, kHexExponentDigits = 0x100,
};
// clang-format on

// Frame of the scanner: the decimal record and the copies of the stored words.
constexpr u32 kRecord = 0, kInfinityText = 40, kNaNText = 52, kPayload = 60, kAssembly = 96, kFrameSize = 168;
constexpr u32 kRecExponent = 2, kRecCount = 4, kRecDigits = 5, kMaxStoredDigits = 20;

u32 CharClass(u32* r, u32 c) { return c < 128 ? fen::Ld16(r, fen::Ld32(r, kClassTablePool) + 2 * c) : 0; }
u32 Upper(u32* r, u32 c) { return c < 128 ? fen::Ld8(r, fen::Ld32(r, kUpperTablePool) + c) : c; }

} // namespace

// Scans one number through a character reader and converts it.
FEN_FUNC(ClibTextFloat) {
    FEN_CYCLES(40);
    const u32 rangeFlag = fen::InArg(r, f, 0);
    fen::Push(r, 0x0FF8u | 1u << fen::LR);
    r[fen::SP] -= kFrameSize;
    const u32 frame = r[fen::SP];
    const s32 limit = static_cast<s32>(r[0]);
    const u32 reader = r[1], readerRecord = r[2], countWord = r[3];
    for (u32 i = 0; i < 38; i++) fen::St8(r, frame + kRecord + i, 0);
    fen::St32(r, rangeFlag, 0);
    for (u32 i = 0; i < 9; i++)
        fen::St8(r, frame + kInfinityText + i, fen::Ld8(r, fen::Ld32(r, kInfinityTextPool) + i));
    for (u32 i = 0; i < 5; i++) fen::St8(r, frame + kNaNText + i, fen::Ld8(r, fen::Ld32(r, kNaNTextPool) + i));
    const u32 expLimit = fen::Ld32(r, kExponentLimitPool);

    u32 ch, count = 0, state = kStart, sub = 0, whiteSpace = 0, digits = 0;
    bool signSeen = false, negative = false, expNegative = false, hexExpNegative = false;
    s32 expValue = 0, expAdjust = 0, hexExp = 0;
    u32 hexDigits = 0, hexExtra = 0, nibbleIndex = 0;
    u64 nibbles = 0;
    u64 x = 0;

#define READ_CHAR(nth)                           \
    do {                                         \
        r[0] = readerRecord, r[1] = 0, r[2] = 0; \
        FEN_CALL_ADDRESS_NTH(reader, nth);       \
        ch = r[0];                               \
    } while (0)

    READ_CHAR(1);
    count = 1;
    auto appendDigit = [&](u32 c) {
        fen::St8(r, frame + kRecord + kRecDigits + digits, c);
        digits++;
        fen::St8(r, frame + kRecord + kRecCount, digits);
    };
    auto finishWord = [&](u32 consumed) { fen::St32(r, countWord, whiteSpace + consumed + (signSeen ? 1 : 0)); };

    while (static_cast<s32>(count) <= limit && ch != kEof && state != kEnded && state != kFailed) {
        FEN_CYCLES(12);
        const u32 cls = CharClass(r, ch), up = Upper(r, ch);
        const bool digit = cls & kClassDigit;
        switch (state) {
        case kStart:
            if (cls & kClassSpace) {
                READ_CHAR(4);
                whiteSpace++;
            } else if (up == 'I') {
                READ_CHAR(5);
                count++;
                state = kInfinityWord;
            } else if (up == 'N') {
                READ_CHAR(6);
                count++;
                state = kNaNWord;
            } else if (ch == '+') {
                READ_CHAR(7);
                count++;
                signSeen = true;
            } else if (ch == '-') {
                negative = true;
                READ_CHAR(8);
                count++;
                signSeen = true;
            } else
                state = kMantissaStart;
            break;
        case kMantissaStart:
            if (ch == '.') {
                READ_CHAR(9);
                count++;
                state = kAfterLeadingPoint;
            } else if (ch == '0') {
                READ_CHAR(10);
                count++;
                if (Upper(r, ch) == 'X')
                    sub = kHexX, state = kHex;
                else
                    state = kLeadingZeros;
            } else if (digit)
                state = kIntegerDigits;
            else
                state = kFailed;
            break;
        case kLeadingZeros:
            if (ch == '0') {
                READ_CHAR(11);
                count++;
            } else
                state = kIntegerDigits;
            break;
        case kIntegerDigits:
            if (digit) {
                if (digits < kMaxStoredDigits)
                    appendDigit(ch);
                else
                    expAdjust++;
                READ_CHAR(12);
                count++;
            } else if (ch == '.') {
                READ_CHAR(13);
                count++;
                state = kFractionDigits;
            } else
                state = kExponentMarker;
            break;
        case kAfterLeadingPoint: state = digit ? kFractionDigits : kFailed; break;
        case kFractionDigits:
            if (digit) {
                if (digits < kMaxStoredDigits) {
                    if (ch != '0' || digits != 0) appendDigit(ch);
                    expAdjust--;
                }
                READ_CHAR(14);
                count++;
            } else
                state = kExponentMarker;
            break;
        case kExponentMarker:
            if (up == 'E') {
                READ_CHAR(15);
                count++;
                state = kExponentSign;
            } else
                state = kEnded;
            break;
        case kExponentSign:
            if (ch == '+') {
                READ_CHAR(16);
                count++;
            } else if (ch == '-') {
                READ_CHAR(17);
                count++;
                expNegative = true;
            }
            state = kFirstExponentDigit;
            break;
        case kFirstExponentDigit:
            if (ch == '0') {
                READ_CHAR(18);
                count++;
                state = kExponentZeros;
            } else
                state = digit ? kExponentDigits : kFailed;
            break;
        case kExponentZeros:
            if (ch == '0') {
                READ_CHAR(19);
                count++;
            } else
                state = kExponentDigits;
            break;
        case kExponentDigits:
            if (digit) {
                expValue = static_cast<s32>(static_cast<u32>(expValue) * 10 + (ch - '0'));
                if (expValue > static_cast<s32>(expLimit)) fen::St32(r, rangeFlag, 1);
                READ_CHAR(20);
                count++;
            } else
                state = kEnded;
            break;
        case kNaNWord: {
            u32 i = 1;
            while (i < 4 && Upper(r, ch) == fen::Ld8(r, frame + kNaNText + i)) {
                READ_CHAR(21);
                count++;
                i++;
            }
            if (i == 4) {
                u32 payload = 0;
                while (payload < 32 && ((CharClass(r, ch) & (kClassDigit | kClassLetter)) || ch == '.')) {
                    FEN_CYCLES(8);
                    fen::St8(r, frame + kPayload + payload++, ch);
                    READ_CHAR(22);
                    count++;
                }
                if (ch != ')') {
                    state = kFailed;
                    break;
                }
                i += payload + 1;
            } else if (i != 3) {
                state = kFailed;
                break;
            }
            FEN_CALL(ClibStoredConstDouble);
            if (negative) {
                r[2] = r[0], r[3] = r[1], r[0] = 0, r[1] = 0;
                FEN_CALL(DoubleSubtract);
            }
            finishWord(i);
            r[fen::SP] += kFrameSize;
            FEN_POP_RETURN(0x0FF8u);
        }
        case kInfinityWord: {
            u32 i = 1;
            while (i < 8 && Upper(r, ch) == fen::Ld8(r, frame + kInfinityText + i)) {
                READ_CHAR(23);
                count++;
                i++;
            }
            if (i != 3 && i != 8) {
                state = kFailed;
                break;
            }
            r[0] = fen::Ld32(r, fen::Ld32(r, kFloatInfinityPool));
            if (negative) {
                r[1] = r[0], r[0] = 0;
                FEN_CALL(FloatSubtract);
            }
            FEN_CALL(FloatToDouble);
            finishWord(i);
            r[fen::SP] += kFrameSize;
            FEN_POP_RETURN(0x0FF8u);
        }
        case kHex: {
            const bool hexDigit = cls & kClassHexDigit;
            const u32 value = up < 'A' ? up - 48 : up - 55;
            switch (sub) {
            case kHexX:
                nibbles = 0, hexDigits = 0, nibbleIndex = 0;
                READ_CHAR(24);
                count++;
                sub = kHexLeadingZeros;
                break;
            case kHexLeadingZeros:
                if (ch == '0') {
                    READ_CHAR(25);
                    count++;
                } else
                    sub = kHexInteger;
                break;
            case kHexInteger:
                if (hexDigit) {
                    if (hexDigits < 14) {
                        hexDigits++;
                        nibbles |= u64{value & 15} << (60 - 4 * nibbleIndex++);
                    } else
                        hexExtra += 4;
                    READ_CHAR(26);
                    count++;
                } else if (ch == '.') {
                    READ_CHAR(27);
                    count++;
                    sub = kHexFraction;
                } else
                    sub = kHexExponentMarker;
                break;
            case kHexFraction:
                if (hexDigit) {
                    if (hexDigits < 14 && nibbleIndex < 16) nibbles |= u64{value & 15} << (60 - 4 * nibbleIndex++);
                    READ_CHAR(28);
                    count++;
                } else
                    sub = kHexExponentMarker;
                break;
            case kHexExponentMarker:
                if (up == 'P') {
                    READ_CHAR(29);
                    count++;
                    sub = kHexExponentSign;
                } else
                    state = kEnded;
                break;
            case kHexExponentSign:
                if (ch == '-') {
                    hexExpNegative = true;
                    READ_CHAR(30);
                    count++;
                } else if (ch == '+') {
                    READ_CHAR(31);
                    count++;
                } else {
                    r[0] = readerRecord, r[1] = ch, r[2] = 1;
                    FEN_CALL_ADDRESS_NTH(reader, 2);
                    READ_CHAR(32);
                }
                sub = kHexFirstExponentDigit;
                break;
            case kHexFirstExponentDigit:
                if (ch == '0') {
                    READ_CHAR(33);
                    count++;
                    sub = kHexExponentZeros;
                } else if (digit)
                    sub = kHexExponentDigits;
                else
                    state = kFailed;
                break;
            case kHexExponentZeros:
                if (ch == '0') {
                    READ_CHAR(34);
                    count++;
                } else
                    sub = kHexExponentDigits;
                break;
            case kHexExponentDigits:
                if (digit) {
                    hexExp = static_cast<s32>(static_cast<u32>(hexExp) * 10 + (ch - '0'));
                    if (hexExp > static_cast<s32>(expLimit)) fen::St32(r, rangeFlag, 1);
                    READ_CHAR(35);
                    count++;
                } else
                    state = kEnded;
                break;
            default: FEN_BAD_JUMP(sub);
            }
            break;
        }
        default: FEN_BAD_JUMP(state);
        }
    }

    const bool success = state == kHex ? count > 3 && (sub & fen::Ld32(r, kHexSuccessPool)) != 0
                                       : (state & fen::Ld32(r, kDecimalSuccessPool)) != 0;
    fen::St32(r, countWord, success ? whiteSpace + count - 1 : 0);
    r[0] = readerRecord, r[1] = ch, r[2] = 1;
    FEN_CALL_ADDRESS_NTH(reader, 3);
#undef READ_CHAR

    if (sub != 0) {
        // The hexadecimal double, assembled from the nibbles without rounding.
        // The exponent digits accumulate with wrap-around: so does the sum.
        const u32 hexExpWord = static_cast<u32>(hexExp);
        s32 e = static_cast<s32>(4 * hexDigits + hexExtra + (hexExpNegative ? 0u - hexExpWord : hexExpWord));
        if (nibbles == 0) {
            x = negative ? 0x8000000000000000ull : 0;
        } else {
            const u32 zeros = static_cast<u32>(__builtin_clzll(nibbles));
            e = static_cast<s32>(static_cast<u32>(e) - zeros);
            const u64 fraction = zeros + 1 >= 64 ? 0 : nibbles << (zeros + 1);
            const u32 biased = static_cast<u32>(e) + 0x3FE;
            if (biased >= 0x800) {
                fen::St32(r, rangeFlag, 1);
                x = 0;
            } else {
                x = (negative ? 0x8000000000000000ull : 0) | (u64{biased} << 52) | (fraction >> 12);
            }
        }
        fen::St32(r, frame + kAssembly, static_cast<u32>(x));
        fen::St32(r, frame + kAssembly + 4, static_cast<u32>(x >> 32));
        r[0] = static_cast<u32>(x), r[1] = static_cast<u32>(x >> 32);
    } else {
        if (expNegative) expValue = static_cast<s32>(0u - static_cast<u32>(expValue));
        while (digits > 0 && fen::Ld8(r, frame + kRecord + kRecDigits + digits - 1) == '0') digits--, expAdjust++;
        if (digits == 0) {
            fen::St8(r, frame + kRecord + kRecDigits, '0');
            digits = 1;
        }
        fen::St8(r, frame + kRecord + kRecCount, digits);
        const s32 exponent = static_cast<s32>(static_cast<u32>(expValue) + static_cast<u32>(expAdjust));
        if (exponent < -0x8000 || exponent > 0x7FFF) fen::St32(r, rangeFlag, 1);
        const u32 huge = fen::Ld32(r, kHugePool);
        if (fen::Ld32(r, rangeFlag) != 0) {
            if (expNegative) {
                r[0] = 0, r[1] = 0;
            } else {
                r[0] = fen::Ld32(r, huge), r[1] = fen::Ld32(r, huge + 4);
                if (negative) {
                    r[2] = r[0], r[3] = r[1], r[0] = 0, r[1] = 0;
                    FEN_CALL_NTH(DoubleSubtract, 2);
                }
            }
        } else {
            fen::St16(r, frame + kRecord + kRecExponent, static_cast<u32>(exponent));
            r[0] = frame + kRecord, r[1] = static_cast<u32>(exponent);
            FEN_CALL(DecimalToDouble);
            r[4] = r[0], r[5] = r[1];
            r[2] = 0, r[3] = 0;
            FEN_CALL(DoubleCompareNe);
            bool tiny = false;
            if (fen::NE(r)) {
                r[0] = r[4], r[1] = r[5], r[2] = 0, r[3] = 0x00100000;
                FEN_CALL(DoubleCompareLt);
                tiny = fen::CC(r);
            }
            if (tiny) {
                fen::St32(r, rangeFlag, 1);
            } else {
                r[0] = r[4], r[1] = r[5], r[2] = 0xFFFFFFFF, r[3] = fen::Ld32(r, kMaxDoubleHighPool);
                FEN_CALL(DoubleCompareGt);
                if (fen::HI(r)) {
                    fen::St32(r, rangeFlag, 1);
                    r[4] = fen::Ld32(r, huge), r[5] = fen::Ld32(r, huge + 4);
                }
            }
            r[0] = r[4], r[1] = r[5];
            if (negative && (state & fen::Ld32(r, kDecimalSuccessPool)) != 0) {
                r[2] = r[0], r[3] = r[1], r[0] = 0, r[1] = 0;
                FEN_CALL_NTH(DoubleSubtract, 3);
            }
        }
    }
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(0x0FF8u);
}

// strtod: the scanner on a string, the end pointer, and error 34 on a range error.
FEN_FUNC(StrToDouble) {
    FEN_CYCLES(20);
    fen::Push(r, 0xF0u | 1u << fen::LR);
    r[fen::SP] -= 20;
    const u32 frame = r[fen::SP];
    r[6] = r[0], r[7] = r[1];
    fen::St32(r, frame + 0, frame + 12); // the range-flag word's address, passed on the stack
    fen::St32(r, frame + 4, r[6]);
    fen::St32(r, frame + 8, 0);
    r[0] = 0x7FFFFFFF, r[1] = fen::Ld32(r, kStringReaderPool), r[2] = frame + 4, r[3] = frame + 16;
    FEN_CALL(ClibTextFloat);
    r[4] = r[0], r[5] = r[1];
    if (r[7] != 0) fen::St32(r, r[7], r[6] + fen::Ld32(r, frame + 16));
    FEN_CALL(DoubleAbs);
    const u32 absLo = r[0], absHi = r[1];
    bool rangeError = fen::Ld32(r, frame + 12) != 0;
    if (!rangeError) {
        r[0] = r[4], r[1] = r[5], r[2] = 0, r[3] = 0;
        FEN_CALL(DoubleCompareNe);
        if (fen::NE(r)) {
            r[0] = absLo, r[1] = absHi, r[2] = 0, r[3] = 0x00100000;
            FEN_CALL(DoubleCompareLt);
            rangeError = fen::CC(r);
            if (!rangeError) {
                r[0] = absLo, r[1] = absHi, r[2] = 0xFFFFFFFF, r[3] = fen::Ld32(r, kStrToDoubleMaxHighPool);
                FEN_CALL(DoubleCompareGt);
                rangeError = fen::HI(r);
            }
        }
    }
    if (rangeError) fen::St32(r, fen::Ld32(r, kErrorWordPool), kRangeError);
    r[0] = r[4], r[1] = r[5];
    r[fen::SP] += 20;
    FEN_POP_RETURN(0xF0u);
}

// strtod without an end pointer: a veneer to the routine named by its literal word.
FEN_FUNC(StrToDoubleNoEnd) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kNoEndTargetPool);
    r[1] = 0;
    FEN_JUMP(r[12]);
}
