// The C library's formatted output: the conversion parser, the integer
// converters, the digit rounding of the decimal converter, the engine, its
// string sink and the string front ends.
#include "game/declarations/hooks.h"

namespace {
using Tessarin::u32;
using Tessarin::s32;
using Tessarin::s64;
using namespace fen::regs;

// ClibFormatSpec fields.
constexpr u32 kSpecJustify = 0, kSpecSign = 1, kSpecPrecisionGiven = 2, kSpecAlternate = 3, kSpecLength = 4,
              kSpecConversion = 5, kSpecWidth = 8, kSpecPrecision = 12, kSpecSize = 16;
constexpr u32 kJustifyLeft = 0, kJustifyRight = 1, kJustifyZero = 2;
constexpr u32 kSignMinusOnly = 0, kSignAlways = 1, kSignSpace = 2;
constexpr u32 kLenNone = 0, kLenHH = 1, kLenH = 2, kLenL = 3, kLenLL = 4, kLenWide = 5, kLenJ = 6, kLenZ = 7,
              kLenT = 8, kLenBigL = 9;
constexpr u32 kInvalid = 0xFF;

// DecimalRecord fields.
constexpr u32 kDecRecordSign = 0, kDecExponent = 2, kDecCount = 4, kDecDigits = 5;

constexpr u32 kClassDigit = 0x08;

// Takes one 4-byte argument through the argument-pointer word.
inline u32 TakeArg32(u32* r, u32 apWord) {
    const u32 ap = fen::Ld32(r, apWord) + 4;
    fen::St32(r, apWord, ap);
    return fen::Ld32(r, ap - 4);
}
inline bool IsDigit(u32* r, u32 c) {
    return c < 128 && (fen::Ld16(r, fen::Ld32(r, 0x020879C0) + 2 * c) & kClassDigit);
}
} // namespace

// Parses one conversion specification after a percent sign.
FEN_FUNC(ClibFormatParseSpec) {
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= kSpecSize;
    const u32 spec = r[fen::SP];
    r[4] = r[0];
    r[5] = r[1]; // argument-pointer word
    r[6] = r[2]; // caller's record
    fen::St8(r, spec + kSpecJustify, kJustifyRight);
    fen::St8(r, spec + kSpecSign, kSignMinusOnly);
    fen::St8(r, spec + kSpecPrecisionGiven, 0);
    fen::St8(r, spec + kSpecAlternate, 0);
    fen::St8(r, spec + kSpecLength, kLenNone);
    fen::St32(r, spec + kSpecWidth, 0);
    fen::St32(r, spec + kSpecPrecision, 0);
    r[7] = fen::LdS8(r, ++r[4]);
    if (r[7] == '%') {
        fen::St8(r, spec + kSpecConversion, r[7]);
    } else {
        for (bool flag = true; flag;) {
            FEN_CYCLES(8);
            switch (r[7]) {
            case '-': fen::St8(r, spec + kSpecJustify, kJustifyLeft); break;
            case '0':
                if (fen::Ld8(r, spec + kSpecJustify) != kJustifyLeft) fen::St8(r, spec + kSpecJustify, kJustifyZero);
                break;
            case ' ':
                if (fen::Ld8(r, spec + kSpecSign) != kSignAlways) fen::St8(r, spec + kSpecSign, kSignSpace);
                break;
            case '+': fen::St8(r, spec + kSpecSign, kSignAlways); break;
            case '#': fen::St8(r, spec + kSpecAlternate, 1); break;
            default: flag = false; continue;
            }
            r[7] = fen::LdS8(r, ++r[4]);
        }
        if (r[7] == '*') {
            r[0] = TakeArg32(r, r[5]);
            if (static_cast<s32>(r[0]) < 0) {
                fen::St8(r, spec + kSpecJustify, kJustifyLeft);
                r[0] = 0 - r[0];
            }
            fen::St32(r, spec + kSpecWidth, r[0]);
            r[7] = fen::LdS8(r, ++r[4]);
        } else {
            while (IsDigit(r, r[7])) {
                FEN_CYCLES(8);
                fen::St32(r, spec + kSpecWidth, fen::Ld32(r, spec + kSpecWidth) * 10 + (r[7] - 48));
                r[7] = fen::LdS8(r, ++r[4]);
            }
        }
        if (static_cast<s32>(fen::Ld32(r, spec + kSpecWidth)) > static_cast<s32>(fen::Ld32(r, 0x020879C4))) {
            fen::St8(r, spec + kSpecConversion, kInvalid);
        } else {
            if (r[7] == '.') {
                fen::St8(r, spec + kSpecPrecisionGiven, 1);
                r[7] = fen::LdS8(r, ++r[4]);
                if (r[7] == '*') {
                    r[0] = TakeArg32(r, r[5]);
                    if (static_cast<s32>(r[0]) < 0) fen::St8(r, spec + kSpecPrecisionGiven, 0);
                    fen::St32(r, spec + kSpecPrecision, r[0]);
                    r[7] = fen::LdS8(r, ++r[4]);
                } else {
                    while (IsDigit(r, r[7])) {
                        FEN_CYCLES(8);
                        fen::St32(r, spec + kSpecPrecision, fen::Ld32(r, spec + kSpecPrecision) * 10 + (r[7] - 48));
                        r[7] = fen::LdS8(r, ++r[4]);
                    }
                }
            }
            r[8] = kLenNone;
            switch (r[7]) {
            case 'h':
                r[8] = kLenH;
                if (fen::LdS8(r, r[4] + 1) == 'h') r[8] = kLenHH, r[4]++;
                break;
            case 'l':
                r[8] = kLenL;
                if (fen::LdS8(r, r[4] + 1) == 'l') r[8] = kLenLL, r[4]++;
                break;
            case 'j': r[8] = kLenJ; break;
            case 'z': r[8] = kLenZ; break;
            case 't': r[8] = kLenT; break;
            case 'L': r[8] = kLenBigL; break;
            }
            if (r[8] != kLenNone) r[7] = fen::LdS8(r, ++r[4]);
            fen::St8(r, spec + kSpecLength, r[8]);
            fen::St8(r, spec + kSpecConversion, r[7]);
            const bool given = fen::Ld8(r, spec + kSpecPrecisionGiven) != 0;
            bool rejected = false;
            switch (r[7]) {
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                rejected = r[8] == kLenBigL;
                if (!given)
                    fen::St32(r, spec + kSpecPrecision, 1);
                else if (fen::Ld8(r, spec + kSpecJustify) == kJustifyZero)
                    fen::St8(r, spec + kSpecJustify, kJustifyRight);
                break;
            case 'p':
                fen::St8(r, spec + kSpecConversion, 'x');
                fen::St8(r, spec + kSpecAlternate, 1);
                fen::St8(r, spec + kSpecLength, kLenL);
                fen::St32(r, spec + kSpecPrecision, 8);
                break;
            case 'c':
            case 's':
                rejected = (r[7] == 'c' && given) || (r[8] != kLenNone && r[8] != kLenL);
                if (!rejected && r[8] == kLenL) fen::St8(r, spec + kSpecLength, kLenWide);
                break;
            case 'n': rejected = r[8] == kLenBigL; break;
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                rejected = r[8] == kLenH || r[8] == kLenHH || r[8] == kLenLL || r[8] == kLenJ || r[8] == kLenZ ||
                           r[8] == kLenT;
                if ((r[7] == 'g' || r[7] == 'G') && fen::Ld32(r, spec + kSpecPrecision) == 0)
                    fen::St32(r, spec + kSpecPrecision, 1);
                if (!given) fen::St32(r, spec + kSpecPrecision, 6);
                break;
            case 'f':
            case 'F':
                rejected = r[8] == kLenH || r[8] == kLenLL || r[8] == kLenJ || r[8] == kLenZ || r[8] == kLenT;
                if (!given) fen::St32(r, spec + kSpecPrecision, 6);
                break;
            case 'a':
            case 'A':
                rejected = r[8] == kLenH || r[8] == kLenHH || r[8] == kLenLL || r[8] == kLenJ || r[8] == kLenZ ||
                           r[8] == kLenT;
                if (!given) fen::St32(r, spec + kSpecPrecision, 13);
                break;
            default: rejected = true; break;
            }
            if (rejected) fen::St8(r, spec + kSpecConversion, kInvalid);
        }
    }
    FEN_CYCLES(10);
    for (u32 i = 0; i < kSpecSize; i += 4) fen::St32(r, r[6] + i, fen::Ld32(r, spec + i));
    r[0] = r[4] + 1;
    r[fen::SP] += kSpecSize;
    FEN_POP_RETURN(kR4ToR8);
}

// A 32-bit integer to text, built backwards from the end of the conversion area.
FEN_FUNC(ClibFormatInt32) {
    FEN_CYCLES(12);
    fen::Push(r, kR0ToR3);
    const u32 spec = r[fen::SP] + 8; // words 0 and 1 from r2 and r3, 2 and 3 the caller's stack words
    fen::Push(r, kR3ToR11 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];      // value
    r[11] = r[1];     // end
    r[5] = r[11] - 1; // p
    fen::St8(r, r[5], 0);
    r[6] = fen::Ld32(r, spec + kSpecPrecision);
    r[7] = fen::Ld8(r, spec + kSpecSign);
    r[8] = fen::Ld8(r, spec + kSpecConversion);
    r[9] = 0;  // digits
    r[10] = 0; // negative
    const bool alternate = fen::Ld8(r, spec + kSpecAlternate) != 0;
    if (r[4] == 0 && r[6] == 0 && !(alternate && r[8] == 'o')) {
        r[0] = r[5];
        r[fen::SP] += 16;
        fen::Pop(r, kR3ToR11 | kLr);
        r[fen::SP] += 16;
        FEN_RETURN_LR();
    }
    switch (r[8]) {
    case 'o':
        fen::St32(r, r[fen::SP], 8);
        r[7] = 0;
        break;
    case 'u':
        fen::St32(r, r[fen::SP], 10);
        r[7] = 0;
        break;
    case 'x':
    case 'X':
        fen::St32(r, r[fen::SP], 16);
        r[7] = 0;
        break;
    default:
        fen::St32(r, r[fen::SP], 10);
        if (static_cast<s32>(r[4]) < 0) {
            r[10] = 1;
            r[4] = 0 - r[4];
        }
        break;
    }
    do {
        FEN_CYCLES(12);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[fen::SP]);
        FEN_CALL_NTH(HookDivU32, 1);
        fen::St32(r, r[fen::SP] + 4, r[1]); // the digit, kept over the second division
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[fen::SP]);
        FEN_CALL_NTH(HookDivU32, 2);
        r[4] = r[0];
        r[3] = fen::Ld32(r, r[fen::SP] + 4);
        r[3] = r[3] < 10 ? r[3] + 48 : r[3] + (r[8] == 'x' ? 87 : 55);
        fen::St8(r, --r[5], r[3]);
        r[9] += 1;
    } while (r[4] != 0);
    FEN_CYCLES(14);
    const u32 base = fen::Ld32(r, r[fen::SP]);
    if (base == 8 && alternate && fen::Ld8(r, r[5]) != 48) {
        fen::St8(r, --r[5], 48);
        r[9] += 1;
    }
    if (fen::Ld8(r, spec + kSpecJustify) == kJustifyZero) {
        r[6] = fen::Ld32(r, spec + kSpecWidth);
        if (r[10] == 1 || r[7] != 0) r[6] -= 1;
        if (base == 16 && alternate) r[6] -= 2;
    }
    if (static_cast<s32>(r[6] + (r[11] - r[5])) > static_cast<s32>(fen::Ld32(r, 0x02087C10))) {
        r[0] = 0;
    } else {
        while (static_cast<s32>(r[9]) < static_cast<s32>(r[6])) {
            FEN_CYCLES(5);
            fen::St8(r, --r[5], 48);
            r[9] += 1;
        }
        if (base == 16 && alternate) {
            fen::St8(r, --r[5], r[8]);
            fen::St8(r, --r[5], 48);
        }
        if (r[10] != 0)
            fen::St8(r, --r[5], 45);
        else if (r[7] == kSignAlways)
            fen::St8(r, --r[5], 43);
        else if (r[7] == kSignSpace)
            fen::St8(r, --r[5], 32);
        r[0] = r[5];
    }
    r[fen::SP] += 16;
    fen::Pop(r, kR3ToR11 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// A 64-bit integer to text, built backwards from the end of the conversion area.
FEN_FUNC(ClibFormatInt64) {
    FEN_CYCLES(12);
    fen::Push(r, kR0ToR3);
    const u32 spec = r[fen::SP] + 12; // word 0 from r3, words 1 to 3 the caller's stack words
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 28;
    r[4] = r[0];      // value, low
    r[5] = r[1];      // value, high
    r[11] = r[2];     // end
    r[6] = r[11] - 1; // p
    fen::St8(r, r[6], 0);
    r[7] = fen::Ld32(r, spec + kSpecPrecision);
    r[8] = fen::Ld8(r, spec + kSpecSign);
    r[9] = 0;  // digits
    r[10] = 0; // negative
    const u32 conversion = fen::Ld8(r, spec + kSpecConversion);
    const bool alternate = fen::Ld8(r, spec + kSpecAlternate) != 0;
    if ((r[4] | r[5]) == 0 && r[7] == 0 && !(alternate && conversion == 'o')) {
        r[0] = r[6];
        r[fen::SP] += 28;
        fen::Pop(r, kR4ToR11 | kLr);
        r[fen::SP] += 16;
        FEN_RETURN_LR();
    }
    switch (conversion) {
    case 'o':
        fen::St32(r, r[fen::SP], 8);
        r[8] = 0;
        break;
    case 'u':
        fen::St32(r, r[fen::SP], 10);
        r[8] = 0;
        break;
    case 'x':
    case 'X':
        fen::St32(r, r[fen::SP], 16);
        r[8] = 0;
        break;
    default:
        fen::St32(r, r[fen::SP], 10);
        if (static_cast<s32>(r[5]) < 0) {
            r[10] = 1;
            r[4] = 0 - r[4];
            r[5] = 0 - r[5] - (r[4] != 0 ? 1 : 0);
        }
        break;
    }
    do {
        FEN_CYCLES(16);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, r[fen::SP]);
        r[3] = 0;
        FEN_CALL(HookModU64);
        fen::St32(r, r[fen::SP] + 4, r[0]);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = fen::Ld32(r, r[fen::SP]);
        r[3] = 0;
        FEN_CALL(HookDivU64);
        r[4] = r[0];
        r[5] = r[1];
        r[3] = fen::Ld32(r, r[fen::SP] + 4);
        r[3] = r[3] < 10 ? r[3] + 48 : r[3] + (conversion == 'x' ? 87 : 55);
        fen::St8(r, --r[6], r[3]);
        r[9] += 1;
    } while ((r[4] | r[5]) != 0);
    FEN_CYCLES(14);
    const u32 base = fen::Ld32(r, r[fen::SP]);
    if (base == 8 && alternate && fen::Ld8(r, r[6]) != 48) {
        fen::St8(r, --r[6], 48);
        r[9] += 1;
    }
    if (fen::Ld8(r, spec + kSpecJustify) == kJustifyZero) {
        r[7] = fen::Ld32(r, spec + kSpecWidth);
        if (r[10] == 1 || r[8] != 0) r[7] -= 1;
        if (base == 16 && alternate) r[7] -= 2;
    }
    if (static_cast<s32>(r[7] + (r[11] - r[6])) > static_cast<s32>(fen::Ld32(r, 0x02087F0C))) {
        r[0] = 0;
    } else {
        while (static_cast<s32>(r[9]) < static_cast<s32>(r[7])) {
            FEN_CYCLES(5);
            fen::St8(r, --r[6], 48);
            r[9] += 1;
        }
        if (base == 16 && alternate) {
            fen::St8(r, --r[6], conversion);
            fen::St8(r, --r[6], 48);
        }
        if (r[10] != 0)
            fen::St8(r, --r[6], 45);
        else if (r[8] == kSignAlways)
            fen::St8(r, --r[6], 43);
        else if (r[8] == kSignSpace)
            fen::St8(r, --r[6], 32);
        r[0] = r[6];
    }
    r[fen::SP] += 28;
    fen::Pop(r, kR4ToR11 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

namespace {
// ClibFormatHexFloat's frame: outgoing words, digit request, decimal record, the double's bytes high first.
constexpr u32 kHexFrameSize = 68, kHexRequest = 8, kHexRecord = 12, kHexBytes = 52;
} // namespace

// a and A: a double as 0x1.hhh...p+e, the fraction cut after the precision's digits.
FEN_FUNC(ClibFormatHexFloat) {
    u32 upper, digit;
    FEN_CYCLES(14);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3ToR10 | kLr);
    r[9] = r[fen::SP] + 36 + 12; // word 0 from r3, words 1 to 3 the caller's stack words
    r[fen::SP] -= kHexFrameSize;
    r[4] = r[2]; // end
    r[8] = r[fen::SP] + kHexRecord;
    r[7] = fen::Ld32(r, r[9] + kSpecPrecision);
    upper = fen::Ld8(r, r[9] + kSpecConversion) == 'A';
    if (static_cast<s32>(r[7]) > static_cast<s32>(fen::Ld32(r, 0x020883C0))) {
        r[0] = 0;
        goto leave;
    }
    fen::St8(r, r[fen::SP] + kHexRequest, 0);
    fen::St16(r, r[fen::SP] + kHexRequest + 2, 32);
    r[0] = r[fen::SP] + kHexRequest;
    r[2] = r[1];
    r[1] = fen::Ld32(r, r[9] - 12);
    r[3] = r[8];
    FEN_CALL(DecimalFromDoubleDigits);
    r[0] = fen::Ld32(r, r[9] - 12);
    r[1] = fen::Ld32(r, r[9] - 8);
    FEN_CALL(DoubleAbs);
    r[2] = r[0];
    r[3] = r[1];
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(DoubleCompareEq);
    FEN_CYCLES(10);
    if (fen::EQ(r)) {
        r[1] = fen::Ld32(r, 0x020883C4);
        r[5] = r[4] - 6;
        goto special;
    }
    if (fen::Ld8(r, r[8] + kDecDigits) == 'I' || fen::Ld8(r, r[8] + kDecDigits) == 'N') {
        r[0] = fen::Ld8(r, r[8] + kDecDigits) == 'I' ? 0x020883C8 : 0x020883D8;
        if (fen::Ld8(r, r[8] + kDecRecordSign) != 0) {
            r[5] = r[4] - 5;
        } else {
            r[0] += 8;
            r[5] = r[4] - 4;
        }
        r[1] = fen::Ld32(r, r[0] + (upper ? 0 : 4));
        goto special;
    }
    for (u32 i = 0; i < 8; i++) fen::St8(r, r[fen::SP] + kHexBytes + i, fen::Ld8(r, r[9] - 12 + 7 - i));
    r[10] = fen::Ld32(r, 0x020883E8);
    r[0] = (((fen::Ld8(r, r[fen::SP] + kHexBytes) << 25 | fen::Ld8(r, r[fen::SP] + kHexBytes + 1) << 17) >> 21) &
            r[10]) -
           r[10] + 1024;
    r[1] = r[4];
    r[2] = 1 | 1u << 8;   // right-justified, always signed
    r[3] = 'd' << 8;      // no length, conversion d
    fen::OutArg(r, 0, 0); // width
    fen::OutArg(r, 1, 1); // precision
    FEN_CALL(ClibFormatInt32);
    r[5] = r[0];
    fen::St8(r, --r[5], upper ? 'P' : 'p');
    for (r[6] = r[7]; static_cast<s32>(r[6]) >= 1; r[6]--) {
        FEN_CYCLES(10);
        digit = 0;
        if (r[6] <= 13) {
            const u32 bit = 8 + 4 * r[6];
            const u32 byte = fen::Ld8(r, r[fen::SP] + kHexBytes + (bit >> 3));
            digit = (bit & 7) ? byte & 0xF : byte >> 4;
        }
        fen::St8(r, --r[5], digit < 10 ? '0' + digit : (upper ? 'A' : 'a') + digit - 10);
    }
    if (r[7] != 0 || fen::Ld8(r, r[9] + kSpecAlternate) != 0) fen::St8(r, --r[5], '.');
    fen::St8(r, --r[5], '1');
    fen::St8(r, --r[5], upper ? 'X' : 'x');
    fen::St8(r, --r[5], '0');
    if (fen::Ld8(r, r[8] + kDecRecordSign) != 0)
        fen::St8(r, --r[5], '-');
    else if (fen::Ld8(r, r[9] + kSpecSign) == kSignAlways)
        fen::St8(r, --r[5], '+');
    else if (fen::Ld8(r, r[9] + kSpecSign) == kSignSpace)
        fen::St8(r, --r[5], ' ');
    r[0] = r[5];
    goto leave;
special:
    for (r[2] = 0; r[5] + r[2] < r[4]; r[2]++) fen::St8(r, r[5] + r[2], fen::Ld8(r, r[1] + r[2]));
    r[0] = r[5];
leave:
    r[fen::SP] += kHexFrameSize;
    fen::Pop(r, kR3ToR10 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Rounds a decimal record's digits to n, half to even, dropping trailing zeros.
FEN_FUNC(ClibDecimalRound) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[2] = fen::Ld8(r, r[0] + kDecCount);
    r[3] = r[0] + kDecDigits;
    if (static_cast<s32>(r[1]) >= 0 && static_cast<s32>(r[1]) >= static_cast<s32>(r[2])) FEN_POP_RETURN(kR4);
    if (static_cast<s32>(r[1]) >= 0) {
        r[4] = fen::Ld8(r, r[3] + r[1]) - 48;
        if (static_cast<s32>(r[4]) > 5) {
            r[12] = 1;
        } else if (static_cast<s32>(r[4]) < 5) {
            r[12] = 0;
        } else {
            r[12] = 2; // a tie unless a later digit is not zero
            for (u32 i = r[1] + 1; i < r[2]; i++) {
                FEN_CYCLES(5);
                if (fen::Ld8(r, r[3] + i) != 48) r[12] = 1;
            }
            if (r[12] == 2) r[12] = r[1] == 0 ? 1 : (fen::Ld8(r, r[3] + r[1] - 1) - 48) & 1;
        }
        while (r[1] != 0) {
            FEN_CYCLES(8);
            r[4] = fen::Ld8(r, r[3] + r[1] - 1) - 48 + r[12];
            if (r[4] > 9 || r[4] == 0) {
                r[1] -= 1;
                continue;
            }
            fen::St8(r, r[3] + r[1] - 1, 48 + r[4]);
            break;
        }
        if (r[12] == 1 && r[1] == 0) {
            fen::St8(r, r[3], 49);
            fen::St8(r, r[0] + kDecCount, 1);
            fen::St16(r, r[0] + kDecExponent, fen::Ld16(r, r[0] + kDecExponent) + 1);
            FEN_POP_RETURN(kR4);
        }
        if (r[1] != 0) {
            fen::St8(r, r[0] + kDecCount, r[1]);
            FEN_POP_RETURN(kR4);
        }
    }
    fen::St8(r, r[3], 48);
    fen::St16(r, r[0] + kDecExponent, 0);
    fen::St8(r, r[0] + kDecCount, 1);
    FEN_POP_RETURN(kR4);
}

namespace {
// ClibFormatDecFloat's frame: the digit request, then the decimal record.
constexpr u32 kDecFrameSize = 44, kDecRequest = 0, kDecRecord = 4;
constexpr u32 kClassUpper = 0x200;
inline s32 Max0(s32 v) { return v > 0 ? v : 0; }
// The precision is a guest word (any value up to the limit gets here, and the
// alternate form's precision - 1 wraps): sums and differences wrap as on the console.
inline s32 Plus(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline s32 Minus(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b)); }
} // namespace

// e, E, f, F, g and G: a double to text through its 32 significant decimal digits.
FEN_FUNC(ClibFormatDecFloat) {
    s32 q, count, exponent, form, fraction, whole, stored;
    u32 letter, pool;
    FEN_CYCLES(14);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR4ToR11 | kLr);
    r[9] = r[fen::SP] + 36 + 12; // word 0 from r3, words 1 to 3 the caller's stack words
    r[fen::SP] -= kDecFrameSize;
    r[4] = r[2]; // end
    r[8] = r[fen::SP] + kDecRecord;
    r[7] = fen::Ld8(r, r[9] + kSpecConversion);
    q = static_cast<s32>(fen::Ld32(r, r[9] + kSpecPrecision));
    if (q > static_cast<s32>(fen::Ld32(r, 0x02088C48))) {
        r[0] = 0;
        goto leave;
    }
    fen::St8(r, r[fen::SP] + kDecRequest, 0);
    fen::St16(r, r[fen::SP] + kDecRequest + 2, 32);
    r[0] = r[fen::SP] + kDecRequest;
    r[2] = r[1];
    r[1] = fen::Ld32(r, r[9] - 12);
    r[3] = r[8];
    FEN_CALL(DecimalFromDoubleDigits);
    FEN_CYCLES(10);
    count = static_cast<s32>(fen::Ld8(r, r[8] + kDecCount));
    exponent = static_cast<Tessarin::s16>(fen::Ld16(r, r[8] + kDecExponent));
    while (count > 1 && fen::Ld8(r, r[8] + kDecDigits + count - 1) == '0') count--, exponent++;
    pool = r[7] < 128 && (fen::Ld16(r, fen::Ld32(r, 0x02088C4C) + 2 * r[7]) & kClassUpper) ? 0 : 4;
    switch (fen::Ld8(r, r[8] + kDecDigits)) {
    case 'I':
        r[0] = fen::Ld32(r, r[9] - 12);
        r[1] = fen::Ld32(r, r[9] - 8);
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(DoubleCompareLt);
        if (!fen::CS(r)) {
            r[1] = fen::Ld32(r, 0x02088C50 + pool), r[5] = r[4] - 5;
        } else {
            r[1] = fen::Ld32(r, 0x02088C58 + pool), r[5] = r[4] - 4;
        }
        goto special;
    case 'N':
        if (fen::Ld8(r, r[8] + kDecRecordSign) != 0)
            r[1] = fen::Ld32(r, 0x02088C60 + pool), r[5] = r[4] - 5;
        else
            r[1] = fen::Ld32(r, 0x02088C68 + pool), r[5] = r[4] - 4;
        goto special;
    case '0': exponent = 0; break;
    }
    exponent = count + exponent - 1;
    fen::St8(r, r[8] + kDecCount, static_cast<u32>(count));
    fen::St16(r, r[8] + kDecExponent, static_cast<u32>(exponent));
    r[5] = r[4] - 1;
    fen::St8(r, r[5], 0);
    switch (r[7]) {
    case 'e':
    case 'E':
        form = 1;
        letter = r[7];
        break;
    case 'f':
    case 'F':
        form = 2;
        letter = 0;
        break;
    case 'g':
    case 'G': {
        const s32 precision = q;
        if (count > precision) {
            r[0] = r[8];
            r[1] = static_cast<u32>(precision);
            FEN_CALL_NTH(ClibDecimalRound, 1);
            count = static_cast<s32>(fen::Ld8(r, r[8] + kDecCount));
            exponent = static_cast<Tessarin::s16>(fen::Ld16(r, r[8] + kDecExponent));
        }
        const bool alternate = fen::Ld8(r, r[9] + kSpecAlternate) != 0;
        if (exponent < -4 || exponent >= precision) {
            form = 1;
            letter = r[7] == 'g' ? 'e' : 'E';
            q = alternate ? Minus(precision, 1) : count - 1;
        } else {
            form = 2;
            letter = 0;
            q = alternate ? Minus(precision, exponent + 1) : Max0(count - (exponent + 1));
        }
        break;
    }
    default: r[0] = r[5]; goto leave;
    }
    if (form == 1) {
        if (count > Plus(q, 1)) {
            r[0] = r[8];
            r[1] = static_cast<u32>(q) + 1;
            FEN_CALL_NTH(ClibDecimalRound, 2);
            count = static_cast<s32>(fen::Ld8(r, r[8] + kDecCount));
            exponent = static_cast<Tessarin::s16>(fen::Ld16(r, r[8] + kDecExponent));
        }
        FEN_CYCLES(16);
        r[6] = static_cast<u32>(exponent);
        r[10] = '+';
        if (exponent < 0) r[10] = '-', r[6] = 0 - r[6];
        stored = 0;
        do {
            FEN_CYCLES(8);
            r[0] = fen::Asr(fen::SMulHi(r[6], fen::Ld32(r, 0x02088C70)), 2) + (r[6] >> 31);
            fen::St8(r, --r[5], 48 + r[6] - 10 * r[0]);
            r[6] = r[0];
            stored++;
        } while (r[6] != 0);
        if (stored < 2) fen::St8(r, --r[5], '0');
        fen::St8(r, --r[5], r[10]);
        fen::St8(r, --r[5], letter);
        if (Plus(q, static_cast<s32>(r[4] - r[5])) > static_cast<s32>(fen::Ld32(r, 0x02088C48))) {
            r[0] = 0;
            goto leave;
        }
        for (s32 i = count; i < Plus(q, 1); i++) fen::St8(r, --r[5], '0');
        for (s32 i = count - 1; i >= 1; i--) fen::St8(r, --r[5], fen::Ld8(r, r[8] + kDecDigits + i));
        if (q != 0 || fen::Ld8(r, r[9] + kSpecAlternate) != 0) fen::St8(r, --r[5], '.');
        fen::St8(r, --r[5], fen::Ld8(r, r[8] + kDecDigits));
    } else {
        fraction = Max0(count - exponent - 1);
        if (fraction > q) {
            r[0] = r[8];
            r[1] = static_cast<u32>(count) - static_cast<u32>(Minus(fraction, q));
            FEN_CALL_NTH(ClibDecimalRound, 3);
            count = static_cast<s32>(fen::Ld8(r, r[8] + kDecCount));
            exponent = static_cast<Tessarin::s16>(fen::Ld16(r, r[8] + kDecExponent));
            fraction = Max0(count - exponent - 1);
        }
        FEN_CYCLES(16);
        whole = Max0(exponent + 1);
        // The area holds 512 bytes: a text that the limit word lets through but the area
        // cannot hold fails like the limit test.
        if (whole + fraction > static_cast<s32>(fen::Ld32(r, 0x02088C48)) ||
            s64{q > fraction ? q : fraction} + whole + 3 > 512) {
            r[0] = 0;
            goto leave;
        }
        for (s32 i = fraction; i < q; i++) fen::St8(r, --r[5], '0');
        stored = fraction < count ? fraction : count;
        for (s32 i = 0; i < stored; i++) fen::St8(r, --r[5], fen::Ld8(r, r[8] + kDecDigits + count - 1 - i));
        for (s32 i = stored; i < fraction; i++) fen::St8(r, --r[5], '0');
        if (q != 0 || fen::Ld8(r, r[9] + kSpecAlternate) != 0) fen::St8(r, --r[5], '.');
        if (whole == 0) {
            fen::St8(r, --r[5], '0');
        } else {
            for (s32 i = count; i < whole; i++) fen::St8(r, --r[5], '0');
            for (s32 i = count - stored - 1; i >= 0; i--) fen::St8(r, --r[5], fen::Ld8(r, r[8] + kDecDigits + i));
        }
    }
    if (fen::Ld8(r, r[8] + kDecRecordSign) != 0)
        fen::St8(r, --r[5], '-');
    else if (fen::Ld8(r, r[9] + kSpecSign) == kSignAlways)
        fen::St8(r, --r[5], '+');
    else if (fen::Ld8(r, r[9] + kSpecSign) == kSignSpace)
        fen::St8(r, --r[5], ' ');
    r[0] = r[5];
    goto leave;
special:
    // The special text is copied with its terminator so that it ends at the area's last byte.
    for (r[2] = 0; r[5] + r[2] < r[4]; r[2]++) fen::St8(r, r[5] + r[2], fen::Ld8(r, r[1] + r[2]));
    r[0] = r[5];
leave:
    r[fen::SP] += kDecFrameSize;
    fen::Pop(r, kR4ToR11 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

namespace {
// The engine's frame, from its SP after the prologue.
constexpr u32 kFrameSize = 556, kOutPercent = 12, kOutInt64 = 16, kOutPadSpace = 24, kOutPadChar = 25, kOutSpec = 28,
              kOutArea = 44, kOutAreaEnd = 556, kOutTerminator = 555, kOutArgPointer = 604;
constexpr u32 kAreaSize = 512;
} // namespace

// Sends one piece of text to the sink; a refusal ends the engine with -1.
#define CLIB_SINK(text, length, nth)      \
    do {                                  \
        r[0] = r[9];                      \
        r[1] = (text);                    \
        r[2] = (length);                  \
        FEN_CALL_ADDRESS_NTH(r[10], nth); \
        if (r[0] == 0) goto refused;      \
    } while (0)

// The formatting engine: literal runs and converted arguments go to the sink.
FEN_FUNC(ClibFormatOutput) {
    u32 spec, conversion, length, justify, width;
    FEN_CYCLES(10);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrameSize;
    spec = r[fen::SP] + kOutSpec;
    r[10] = r[0]; // sink
    r[9] = r[1];  // sink state
    r[4] = r[2];  // format
    r[5] = 0;     // count
    fen::St8(r, r[fen::SP] + kOutPadChar, 32);
    if (fen::Ld8(r, r[4]) == 0) {
        r[0] = 0;
        goto done;
    }
    for (;;) {
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = 37;
        FEN_CALL(StrFindChar);
        if (r[0] == 0) {
            r[0] = r[4];
            FEN_CALL_NTH(StrLength, 1);
            r[6] = r[0];
            r[5] += r[6];
            if (r[6] != 0) CLIB_SINK(r[4], r[6], 1);
            r[0] = r[5];
            goto done;
        }
        fen::St32(r, r[fen::SP] + kOutPercent, r[0]);
        r[6] = r[0] - r[4];
        r[5] += r[6];
        if (r[6] != 0) CLIB_SINK(r[4], r[6], 2);
        r[0] = fen::Ld32(r, r[fen::SP] + kOutPercent);
        r[1] = r[fen::SP] + kOutArgPointer;
        r[2] = spec;
        FEN_CALL(ClibFormatParseSpec);
        r[4] = r[0];
        FEN_CYCLES(10);
        conversion = fen::Ld8(r, spec + kSpecConversion);
        length = fen::Ld8(r, spec + kSpecLength);
        r[6] = r[fen::SP] + kOutArea; // T
        switch (conversion) {
        case '%':
            fen::St8(r, r[6], 37);
            r[7] = 1;
            break;
        case 'c':
            fen::St8(r, r[6], TakeArg32(r, r[fen::SP] + kOutArgPointer));
            r[7] = 1;
            break;
        case 's':
            if (length == kLenWide) {
                r[1] = TakeArg32(r, r[fen::SP] + kOutArgPointer);
                if (r[1] == 0) r[1] = fen::Ld32(r, 0x02089490);
                r[0] = r[6];
                r[2] = kAreaSize;
                FEN_CALL(ClibWideStringToMultibyte);
                if (static_cast<s32>(r[0]) < 0) goto invalid;
            } else {
                r[6] = TakeArg32(r, r[fen::SP] + kOutArgPointer);
            }
            if (r[6] == 0) r[6] = fen::Ld32(r, 0x02089494);
            if (fen::Ld8(r, spec + kSpecAlternate) != 0) {
                r[7] = fen::Ld8(r, r[6]);
                r[6] += 1;
                if (fen::Ld8(r, spec + kSpecPrecisionGiven) != 0 && r[7] > fen::Ld32(r, spec + kSpecPrecision))
                    r[7] = fen::Ld32(r, spec + kSpecPrecision);
            } else if (fen::Ld8(r, spec + kSpecPrecisionGiven) != 0) {
                r[7] = fen::Ld32(r, spec + kSpecPrecision);
                r[0] = r[6];
                r[1] = 0;
                r[2] = r[7];
                FEN_CALL(MemFindByte);
                if (r[0] != 0) r[7] = r[0] - r[6];
            } else {
                r[0] = r[6];
                FEN_CALL_NTH(StrLength, 2);
                r[7] = r[0];
            }
            break;
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (length == kLenLL || length == kLenJ) {
                r[0] = fen::Ld32(r, r[fen::SP] + kOutArgPointer) + 8;
                fen::St32(r, r[fen::SP] + kOutArgPointer, r[0]);
                fen::St32(r, r[fen::SP] + kOutInt64, fen::Ld32(r, r[0] - 8));
                fen::St32(r, r[fen::SP] + kOutInt64 + 4, fen::Ld32(r, r[0] - 4));
                r[0] = fen::Ld32(r, r[fen::SP] + kOutInt64);
                r[1] = fen::Ld32(r, r[fen::SP] + kOutInt64 + 4);
                r[2] = r[fen::SP] + kOutAreaEnd;
                r[3] = fen::Ld32(r, spec);
                fen::OutArg(r, 0, fen::Ld32(r, spec + 4));
                fen::OutArg(r, 1, fen::Ld32(r, spec + 8));
                fen::OutArg(r, 2, fen::Ld32(r, spec + 12));
                FEN_CALL(ClibFormatInt64);
            } else {
                r[0] = TakeArg32(r, r[fen::SP] + kOutArgPointer);
                const bool isSigned = conversion == 'd' || conversion == 'i';
                if (length == kLenH) r[0] = isSigned ? fen::Sext16(r[0]) : r[0] & 0xFFFF;
                if (length == kLenHH) r[0] = isSigned ? fen::Sext8(r[0]) : r[0] & 0xFF;
                r[1] = r[fen::SP] + kOutAreaEnd;
                r[2] = fen::Ld32(r, spec);
                r[3] = fen::Ld32(r, spec + 4);
                fen::OutArg(r, 0, fen::Ld32(r, spec + 8));
                fen::OutArg(r, 1, fen::Ld32(r, spec + 12));
                FEN_CALL(ClibFormatInt32);
            }
            if (r[0] == 0) goto invalid;
            r[6] = r[0];
            r[7] = r[fen::SP] + kOutTerminator - r[6];
            break;
        case 'n':
            r[0] = TakeArg32(r, r[fen::SP] + kOutArgPointer);
            switch (length) {
            case kLenH: fen::St16(r, r[0], r[5]); break;
            case kLenHH: break;
            case kLenLL:
            case kLenJ:
                fen::St32(r, r[0], r[5]);
                fen::St32(r, r[0] + 4, fen::Asr(r[5], 31));
                break;
            default: fen::St32(r, r[0], r[5]); break;
            }
            goto next;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            r[2] = fen::Ld32(r, r[fen::SP] + kOutArgPointer) + 8;
            fen::St32(r, r[fen::SP] + kOutArgPointer, r[2]);
            r[0] = fen::Ld32(r, r[2] - 8);
            r[1] = fen::Ld32(r, r[2] - 4);
            r[2] = r[fen::SP] + kOutAreaEnd;
            r[3] = fen::Ld32(r, spec);
            fen::OutArg(r, 0, fen::Ld32(r, spec + 4));
            fen::OutArg(r, 1, fen::Ld32(r, spec + 8));
            fen::OutArg(r, 2, fen::Ld32(r, spec + 12));
            if (conversion == 'a' || conversion == 'A')
                FEN_CALL(ClibFormatHexFloat);
            else
                FEN_CALL(ClibFormatDecFloat);
            if (r[0] == 0) goto invalid;
            r[6] = r[0];
            r[7] = r[fen::SP] + kOutTerminator - r[6];
            break;
        default: goto invalid;
        }
        // Padding around the text: r8 counts the characters of the field.
        FEN_CYCLES(10);
        justify = fen::Ld8(r, spec + kSpecJustify);
        width = fen::Ld32(r, spec + kSpecWidth);
        r[8] = r[7];
        if (justify != kJustifyLeft) {
            fen::St8(r, r[fen::SP] + kOutPadChar, justify == kJustifyZero ? 48 : 32);
            if (justify == kJustifyZero) {
                r[0] = fen::Ld8(r, r[6]);
                if (r[0] == '+' || r[0] == '-' || r[0] == ' ') {
                    CLIB_SINK(r[6], 1, 3);
                    r[6] += 1;
                    r[7] -= 1;
                }
            }
            while (static_cast<s32>(r[8]) < static_cast<s32>(width)) {
                FEN_CYCLES(8);
                CLIB_SINK(r[fen::SP] + kOutPadChar, 1, 4);
                r[8] += 1;
            }
        }
        if (r[7] != 0) CLIB_SINK(r[6], r[7], 5);
        if (justify == kJustifyLeft) {
            while (static_cast<s32>(r[8]) < static_cast<s32>(width)) {
                FEN_CYCLES(8);
                fen::St8(r, r[fen::SP] + kOutPadSpace, 32);
                CLIB_SINK(r[fen::SP] + kOutPadSpace, 1, 6);
                r[8] += 1;
            }
        }
        r[5] += r[8];
    next:
        if (fen::Ld8(r, r[4]) == 0) {
            r[0] = r[5];
            goto done;
        }
    }
invalid:
    // The rest of the format from the percent sign on goes out unchanged.
    r[0] = fen::Ld32(r, r[fen::SP] + kOutPercent);
    FEN_CALL_NTH(StrLength, 3);
    r[6] = r[0];
    if (r[6] != 0) CLIB_SINK(fen::Ld32(r, r[fen::SP] + kOutPercent), r[6], 7);
    r[0] = r[5] + r[6];
    goto done;
refused:
    r[0] = 0xFFFFFFFF;
done:
    r[fen::SP] += kFrameSize;
    fen::Pop(r, kR4ToR11 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
#undef CLIB_SINK

// The string sink: copies what still fits and counts it; it never refuses.
FEN_FUNC(StrPrintSink) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    r[3] = fen::Ld32(r, r[4] + 8);
    r[5] = r[3] + r[2] <= fen::Ld32(r, r[4] + 4) ? r[2] : fen::Ld32(r, r[4] + 4) - r[3];
    r[0] = fen::Ld32(r, r[4]) + r[3];
    r[2] = r[5];
    FEN_CALL(MemCopy);
    fen::St32(r, r[4] + 8, fen::Ld32(r, r[4] + 8) + r[5]);
    r[0] = 1;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Formats into a buffer of a given size; returns the full length the format produced.
FEN_FUNC(StrPrintFormatNV) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP], r[4]);
    fen::St32(r, r[fen::SP] + 4, r[5]);
    fen::St32(r, r[fen::SP] + 8, 0);
    r[0] = fen::Ld32(r, 0x02089540);
    r[1] = r[fen::SP];
    FEN_CALL(ClibFormatOutput);
    FEN_CYCLES(8);
    if (r[4] != 0) {
        if (r[0] < r[5])
            fen::St8(r, r[4] + r[0], 0);
        else if (r[5] != 0)
            fen::St8(r, r[4] + r[5] - 1, 0);
    }
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5);
}

// Argument-pointer front end without a size limit: a jump into the bounded one.
FEN_FUNC(StrPrintFormatV) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, 0x02089558);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = 0xFFFFFFFF;
    FEN_JUMP(r[12]);
}

// Variadic front end with a buffer size.
FEN_FUNC(StrPrintFormatN) {
    FEN_CYCLES(8);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[3] = r[fen::SP] + 20; // the first variable argument, in r3's slot
    FEN_CALL(StrPrintFormatNV);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Variadic front end without a size limit.
FEN_FUNC(StrPrintFormat) {
    FEN_CYCLES(8);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[3] = r[fen::SP] + 16; // the first variable argument, in r2's slot
    r[2] = r[1];
    r[1] = 0xFFFFFFFF;
    FEN_CALL(StrPrintFormatNV);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
