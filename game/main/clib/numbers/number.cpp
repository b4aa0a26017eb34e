// The C library's text-to-integer conversion: one scanner behind a character reader.
#include "game/declarations/hooks.h"

namespace {
using Tessarin::u32;
using Tessarin::s32;
using namespace fen::regs;

// Scanner states, one bit each.
constexpr u32 kStart = 1, kAfterSign = 2, kLeadingZero = 4, kFirstDigit = 8, kInDigits = 16, kEnded = 32,
              kFailed = 64;
constexpr u32 kSucceeded = kLeadingZero | kInDigits | kEnded, kFinished = kEnded | kFailed;

constexpr u32 kClassSpace = 0x100, kClassDigit = 0x08, kClassLetter = 0x01;
constexpr u32 kEndOfText = 0xFFFFFFFF;
constexpr u32 kErrorRange = 34;

// Scanner frame words.
constexpr u32 kCutOff = 0, kSpaceCount = 4, kLimit = 8;

// Class bits of a character; codes outside 0 to 127 belong to no class.
inline u32 CharClass(u32* r, u32 c) { return c < 128 ? fen::Ld16(r, fen::Ld32(r, 0x0208B1F8) + 2 * c) : 0; }
} // namespace

// Scans one unsigned magnitude with optional sign and base prefix through a character reader.
FEN_FUNC(StrScanNumber) {
    FEN_CYCLES(14);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 12;
    r[10] = r[0]; // base
    r[11] = r[1]; // limit
    r[9] = r[2];  // reader
    r[8] = r[3];  // reader record
    fen::St32(r, fen::InArg(r, f, 2), 0);
    fen::St32(r, fen::InArg(r, f, 1), 0);
    r[5] = 0; // value
    r[4] = 0; // character count
    fen::St32(r, r[fen::SP] + kSpaceCount, 0);
    fen::St32(r, r[fen::SP] + kCutOff, 0);
    fen::St32(r, r[fen::SP] + kLimit, r[11]);
    r[7] = kStart;
    if (static_cast<s32>(r[10]) < 0 || r[10] == 1 || static_cast<s32>(r[10]) > 36 || static_cast<s32>(r[11]) < 1) {
        r[7] = kFailed;
    } else {
        r[0] = r[8];
        r[1] = 0;
        r[2] = 0;
        FEN_CALL_ADDRESS_NTH(r[9], 1);
        r[6] = r[0];
        r[4] = 1;
        if (r[10] != 0) {
            r[0] = 0xFFFFFFFF;
            r[1] = r[10];
            FEN_CALL_NTH(HookDivU32, 1);
            fen::St32(r, r[fen::SP] + kCutOff, r[0]);
        }
    }
    for (;;) {
        FEN_CYCLES(8);
        if (static_cast<s32>(r[4]) > static_cast<s32>(fen::Ld32(r, r[fen::SP] + kLimit)) || r[6] == kEndOfText ||
            (r[7] & kFinished) != 0)
            break;
        switch (r[7]) {
        case kStart:
            if (CharClass(r, r[6]) & kClassSpace) {
                r[0] = r[8];
                r[1] = 0;
                r[2] = 0;
                FEN_CALL_ADDRESS_NTH(r[9], 2);
                r[6] = r[0];
                fen::St32(r, r[fen::SP] + kSpaceCount, fen::Ld32(r, r[fen::SP] + kSpaceCount) + 1);
                break;
            }
            if (r[6] == '+') {
                r[0] = r[8];
                r[1] = 0;
                r[2] = 0;
                FEN_CALL_ADDRESS_NTH(r[9], 3);
                r[6] = r[0];
                r[4] += 1;
            } else if (r[6] == '-') {
                r[0] = r[8];
                r[1] = 0;
                r[2] = 0;
                FEN_CALL_ADDRESS_NTH(r[9], 4);
                r[6] = r[0];
                r[4] += 1;
                fen::St32(r, fen::InArg(r, f, 1), 1);
            }
            r[7] = kAfterSign;
            break;
        case kAfterSign:
            if ((r[10] == 0 || r[10] == 16) && r[6] == '0') {
                r[0] = r[8];
                r[1] = 0;
                r[2] = 0;
                FEN_CALL_ADDRESS_NTH(r[9], 5);
                r[6] = r[0];
                r[4] += 1;
                r[7] = kLeadingZero;
            } else {
                r[7] = kFirstDigit;
            }
            break;
        case kLeadingZero:
            if (r[6] == 'X' || r[6] == 'x') {
                r[0] = r[8];
                r[1] = 0;
                r[2] = 0;
                FEN_CALL_ADDRESS_NTH(r[9], 6);
                r[6] = r[0];
                r[4] += 1;
                r[10] = 16;
                r[7] = kFirstDigit;
            } else {
                if (r[10] == 0) r[10] = 8;
                r[7] = kInDigits;
            }
            break;
        case kFirstDigit:
        case kInDigits: {
            if (r[10] == 0) r[10] = 10;
            if (fen::Ld32(r, r[fen::SP] + kCutOff) == 0) {
                r[0] = 0xFFFFFFFF;
                r[1] = r[10];
                FEN_CALL_NTH(HookDivU32, 2);
                fen::St32(r, r[fen::SP] + kCutOff, r[0]);
            }
            r[1] = 0xFFFFFFFF; // no digit
            if (CharClass(r, r[6]) & kClassDigit)
                r[1] = r[6] - 48;
            else if (CharClass(r, r[6]) & kClassLetter)
                r[1] = fen::Ld8(r, fen::Ld32(r, 0x0208B1FC) + r[6]) - 55;
            if (!(CharClass(r, r[6]) & (kClassDigit | kClassLetter)) ||
                static_cast<s32>(r[1]) >= static_cast<s32>(r[10])) {
                r[7] = r[7] == kInDigits ? kEnded : kFailed;
                break;
            }
            r[7] = kInDigits;
            if (r[5] > fen::Ld32(r, r[fen::SP] + kCutOff)) fen::St32(r, fen::InArg(r, f, 2), 1);
            r[2] = r[10] * r[5];
            if (r[1] > 0xFFFFFFFF - r[2]) fen::St32(r, fen::InArg(r, f, 2), 1);
            r[5] = r[2] + r[1];
            r[0] = r[8];
            r[1] = 0;
            r[2] = 0;
            FEN_CALL_ADDRESS_NTH(r[9], 7);
            r[6] = r[0];
            r[4] += 1;
            break;
        }
        }
    }
    FEN_CYCLES(10);
    if (r[7] & kSucceeded) {
        fen::St32(r, fen::InArg(r, f, 0), fen::Ld32(r, r[fen::SP] + kSpaceCount) + r[4] - 1);
    } else {
        fen::St32(r, fen::InArg(r, f, 0), 0);
        r[5] = 0;
    }
    r[0] = r[8];
    r[1] = r[6];
    r[2] = 1;
    FEN_CALL_ADDRESS_NTH(r[9], 8);
    r[0] = r[5];
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4ToR11);
}

namespace {
// StrToULong / StrToLong frame: scanner argument words, reader record, result words.
constexpr u32 kFrameSize = 32, kRecord = 12, kOverflow = 20, kNegative = 24, kConsumed = 28;
} // namespace

// Text to unsigned long: negated after a minus sign, all ones on overflow.
FEN_FUNC(StrToULong) {
    FEN_CYCLES(16);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kFrameSize;
    r[5] = r[0];
    r[4] = r[1];
    fen::St32(r, r[fen::SP] + kRecord, r[5]);
    fen::St32(r, r[fen::SP] + kRecord + 4, 0);
    fen::OutArg(r, 0, r[fen::SP] + kConsumed);
    fen::OutArg(r, 1, r[fen::SP] + kNegative);
    fen::OutArg(r, 2, r[fen::SP] + kOverflow);
    r[0] = r[2];
    r[1] = 0x7FFFFFFF;
    r[2] = fen::Ld32(r, 0x0208B290);
    r[3] = r[fen::SP] + kRecord;
    FEN_CALL(StrScanNumber);
    FEN_CYCLES(8);
    if (r[4] != 0) fen::St32(r, r[4], r[5] + fen::Ld32(r, r[fen::SP] + kConsumed));
    if (fen::Ld32(r, r[fen::SP] + kOverflow) != 0) {
        r[1] = fen::Ld32(r, 0x0208B294);
        fen::St32(r, r[1], kErrorRange);
        r[0] = 0xFFFFFFFF;
    } else if (fen::Ld32(r, r[fen::SP] + kNegative) != 0) {
        r[0] = 0 - r[0];
    }
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Text to signed long, clamped to the limit of its sign on a range error.
FEN_FUNC(StrToLong) {
    FEN_CYCLES(16);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kFrameSize;
    r[5] = r[0];
    r[4] = r[1];
    fen::St32(r, r[fen::SP] + kRecord, r[5]);
    fen::St32(r, r[fen::SP] + kRecord + 4, 0);
    fen::OutArg(r, 0, r[fen::SP] + kConsumed);
    fen::OutArg(r, 1, r[fen::SP] + kNegative);
    fen::OutArg(r, 2, r[fen::SP] + kOverflow);
    r[0] = r[2];
    r[1] = 0x7FFFFFFF;
    r[2] = fen::Ld32(r, 0x0208B358);
    r[3] = r[fen::SP] + kRecord;
    FEN_CALL(StrScanNumber);
    FEN_CYCLES(10);
    if (r[4] != 0) fen::St32(r, r[4], r[5] + fen::Ld32(r, r[fen::SP] + kConsumed));
    r[2] = fen::Ld32(r, r[fen::SP] + kNegative);
    const bool rangeError = fen::Ld32(r, r[fen::SP] + kOverflow) != 0 || (r[2] == 0 && r[0] > 0x7FFFFFFF) ||
                            (r[2] != 0 && r[0] > 0x80000000);
    if (rangeError) {
        r[1] = fen::Ld32(r, 0x0208B35C);
        fen::St32(r, r[1], kErrorRange);
        r[0] = r[2] != 0 ? 0x80000000 : 0x7FFFFFFF;
    } else if (r[2] != 0) {
        r[0] = 0 - r[0];
    }
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Decimal text to int: a tail jump to the converter named in the pool.
FEN_FUNC(StrToInt) {
    FEN_CYCLES(4);
    r[12] = fen::Ld32(r, 0x0208B370);
    r[1] = 0;
    r[2] = 10;
    FEN_JUMP(r[12]);
}
