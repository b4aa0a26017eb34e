// The C library's formatted input: sscanf over a text in guest memory.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using Tessarin::s32;
using namespace fen::regs;

constexpr u32 kFlagSuppress = 0x2000, kFlagUnsigned = 0x1000, kFlagHH = 0x0100, kFlagLL = 0x0080, kFlagH = 0x0040,
              kFlagL = 0x0020, kFlagMinus = 0x0008, kFlagPlus = 0x0002;

// The engine's frame.
constexpr u32 kFrameSize = 52, kFrameArgs = 0, kFrameCount = 4, kFramePolarity = 8, kFrameDone = 12,
              kFrameTextStart = 16, kFrameSet = 20, kSetSize = 32;
constexpr u32 kNoWidth = 0x7FFFFFFF;

inline bool IsLeadByte(u32 c) { return ((c ^ 0x20) - 0xA1) < 0x3C; }
inline u32 TakeDestination(u32* r, u32 sp) {
    const u32 args = fen::Ld32(r, sp + kFrameArgs);
    fen::St32(r, sp + kFrameArgs, args + 4);
    return fen::Ld32(r, args);
}
inline u32 SetBit(u32* r, u32 sp, u32 c) { return fen::Ld32(r, sp + kFrameSet + 4 * (c >> 5)) >> (c & 31) & 1; }
inline void SetMember(u32* r, u32 sp, u32 c) {
    const u32 word = sp + kFrameSet + 4 * (c >> 5);
    fen::St32(r, word, fen::Ld32(r, word) | 1u << (c & 31));
}
} // namespace

// Variadic front end: the destination addresses continue from r2 into the caller's stack words.
FEN_FUNC(StrScanFormat) {
    FEN_CYCLES(8);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR3 | kLr);
    r[2] = r[fen::SP] + 16;
    FEN_CALL(ClibFormatInput);
    fen::Pop(r, kR3 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// White space by the library's mask of the characters 9 to 32.
FEN_FUNC(ClibScanIsSpace) {
    FEN_CYCLES(6);
    r[1] = r[0] - 9;
    r[0] = r[1] <= 23 ? fen::Ld32(r, 0x02085384) >> r[1] & 1 : 0;
    FEN_RETURN_LR();
}

// Sets the bits first to end - 1 of a bit map of words.
FEN_FUNC(ClibBitmapSetRange) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    while (r[1] < r[2]) {
        FEN_CYCLES(12);
        r[3] = r[1] & 31;
        r[4] = (r[1] | 31) + 1 < r[2] ? 32 : r[2] - (r[1] & ~31u); // end within this word
        r[5] = fen::Ld32(r, r[0] + 4 * (r[1] >> 5));
        for (u32 b = r[3]; b < r[4]; b++) r[5] |= 1u << b;
        fen::St32(r, r[0] + 4 * (r[1] >> 5), r[5]);
        r[1] = (r[1] | 31) + 1;
        if (r[1] == 0) break;
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

#define SCAN_IS_SPACE(ch, nth)              \
    do {                                    \
        r[0] = (ch);                        \
        FEN_CALL_NTH(ClibScanIsSpace, nth); \
    } while (0)

// The scanning engine: returns the number of assignments, or -1 at the end of the text before any conversion.
FEN_FUNC(ClibFormatInput) {
    u32 c, base, digits;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrameSize;
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP] + kFrameArgs, r[2]);
    fen::St32(r, r[fen::SP] + kFrameCount, 0);
    fen::St32(r, r[fen::SP] + kFrameDone, 0);
    fen::St32(r, r[fen::SP] + kFrameTextStart, r[4]);
    while ((c = fen::LdS8(r, r[5])) != 0) {
        FEN_CYCLES(8);
        SCAN_IS_SPACE(c, 1);
        if (r[0]) {
            for (;;) {
                FEN_CYCLES(5);
                SCAN_IS_SPACE(fen::LdS8(r, r[5]), 2);
                if (!r[0]) break;
                r[5] += 1;
            }
            for (;;) {
                FEN_CYCLES(5);
                SCAN_IS_SPACE(fen::LdS8(r, r[4]), 3);
                if (!r[0]) break;
                r[4] += 1;
            }
            continue;
        }
        if (c != '%') {
            if (fen::LdS8(r, r[4]) != c) break;
            if (IsLeadByte(c & 0xFF)) {
                r[0] = fen::LdS8(r, r[4] + 1);
                if (fen::LdS8(r, r[5] + 1) != r[0] || r[0] == 0) break;
                r[4] += 2;
                r[5] += 2;
            } else {
                r[4] += 1;
                r[5] += 1;
            }
            continue;
        }
        if (fen::LdS8(r, r[5] + 1) == '%') {
            if (fen::LdS8(r, r[4]) != '%') break;
            r[5] += 2;
            r[4] += 1;
            continue;
        }
        r[5] += 1;
        r[6] = 0;
        r[7] = 0;
        r[8] = r[9] = 0;
        if (fen::LdS8(r, r[5]) == '*') r[6] |= kFlagSuppress, r[5] += 1;
        while ((c = fen::LdS8(r, r[5])) >= '0' && c <= '9') {
            FEN_CYCLES(6);
            r[7] = r[7] * 10 + (c - '0');
            r[5] += 1;
        }
        if (c == 'h') {
            r[5] += 1;
            if (fen::LdS8(r, r[5]) == 'h')
                r[6] |= kFlagHH, r[5] += 1;
            else
                r[6] |= kFlagH;
        } else if (c == 'l') {
            r[5] += 1;
            if (fen::LdS8(r, r[5]) == 'l')
                r[6] |= kFlagLL, r[5] += 1;
            else
                r[6] |= kFlagL;
        }
        c = fen::LdS8(r, r[5]);
        base = 0;
        switch (c) {
        case 'd': base = 10; break;
        case 'i': base = 1; break; // from the text
        case 'o': base = 8; break;
        case 'u':
            base = 10;
            r[6] |= kFlagUnsigned;
            break;
        case 'x':
        case 'X':
        case 'p':
            base = 16;
            r[6] |= kFlagUnsigned;
            break;
        case 'n':
            r[5] += 1;
            r[8] = r[4] - fen::Ld32(r, r[fen::SP] + kFrameTextStart);
            r[9] = fen::Asr(r[8], 31);
            // The store below counts; n does not.
            fen::St32(r, r[fen::SP] + kFrameCount, fen::Ld32(r, r[fen::SP] + kFrameCount) - 1);
            goto store;
        case 'c':
            r[5] += 1;
            fen::St32(r, r[fen::SP] + kFrameDone, 1);
            r[11] = 0;
            if (!(r[6] & kFlagSuppress)) {
                r[11] = TakeDestination(r, r[fen::SP]);
                fen::St32(r, r[fen::SP] + kFrameCount, fen::Ld32(r, r[fen::SP] + kFrameCount) + 1);
            }
            if (r[7] == 0) r[7] = 1;
            while (fen::Ld8(r, r[4]) != 0 && r[7] != 0) {
                FEN_CYCLES(8);
                if (r[11]) fen::St8(r, r[11]++, fen::Ld8(r, r[4]));
                r[4] += 1;
                r[7] -= 1;
            }
            if (r[11] && r[7] != 0) fen::St8(r, r[11], 0);
            continue;
        case 's':
            r[5] += 1;
            fen::St32(r, r[fen::SP] + kFrameDone, 1);
            r[11] = 0;
            if (!(r[6] & kFlagSuppress)) {
                r[11] = TakeDestination(r, r[fen::SP]);
                fen::St32(r, r[fen::SP] + kFrameCount, fen::Ld32(r, r[fen::SP] + kFrameCount) + 1);
            }
            if (r[7] == 0) r[7] = kNoWidth;
            for (;;) {
                FEN_CYCLES(5);
                SCAN_IS_SPACE(fen::LdS8(r, r[4]), 4);
                if (!r[0]) break;
                r[4] += 1;
            }
            for (;;) {
                FEN_CYCLES(8);
                if (fen::Ld8(r, r[4]) == 0 || r[7] == 0) break;
                SCAN_IS_SPACE(fen::LdS8(r, r[4]), 5);
                if (r[0]) break;
                if (r[11]) fen::St8(r, r[11]++, fen::Ld8(r, r[4]));
                r[4] += 1;
                r[7] -= 1;
            }
            if (r[11]) fen::St8(r, r[11], 0);
            continue;
        case '[': {
            r[5] += 1;
            r[0] = 0;
            r[1] = r[fen::SP] + kFrameSet;
            r[2] = kSetSize;
            FEN_CALL(SysCpuFill32);
            fen::St32(r, r[fen::SP] + kFramePolarity, 1);
            if (fen::Ld8(r, r[5]) == '^') fen::St32(r, r[fen::SP] + kFramePolarity, 0), r[5] += 1;
            if (fen::Ld8(r, r[5]) == ']') SetMember(r, r[fen::SP], ']'), r[5] += 1;
            r[10] = 0; // previous member
            r[11] = 0; // range mark
            while ((c = fen::Ld8(r, r[5])) != 0 && c != ']') {
                FEN_CYCLES(10);
                if (r[11]) {
                    if (r[10] > c) {
                        SetMember(r, r[fen::SP], r[10]);
                        SetMember(r, r[fen::SP], '-');
                        SetMember(r, r[fen::SP], c);
                    } else {
                        r[0] = r[fen::SP] + kFrameSet;
                        r[1] = r[10];
                        r[2] = c + 1;
                        FEN_CALL(ClibBitmapSetRange);
                    }
                    r[11] = 0;
                    r[10] = 0;
                } else if (c == '-' && r[10] != 0) {
                    r[11] = 1;
                } else {
                    SetMember(r, r[fen::SP], c);
                    r[10] = c;
                }
                r[5] += 1;
            }
            if (r[11]) {
                SetMember(r, r[fen::SP], r[10]);
                SetMember(r, r[fen::SP], '-');
            }
            if (c == ']') r[5] += 1;
            fen::St32(r, r[fen::SP] + kFrameDone, 1);
            r[11] = 0;
            if (!(r[6] & kFlagSuppress)) {
                r[11] = TakeDestination(r, r[fen::SP]);
                fen::St32(r, r[fen::SP] + kFrameCount, fen::Ld32(r, r[fen::SP] + kFrameCount) + 1);
            }
            if (r[7] == 0) r[7] = kNoWidth;
            for (;;) {
                FEN_CYCLES(9);
                c = fen::Ld8(r, r[4]);
                if (c == 0 || r[7] == 0 || SetBit(r, r[fen::SP], c) != fen::Ld32(r, r[fen::SP] + kFramePolarity))
                    break;
                if (r[11]) fen::St8(r, r[11]++, c);
                r[4] += 1;
                r[7] -= 1;
            }
            if (r[11]) fen::St8(r, r[11], 0);
            continue;
        }
        default: goto finish;
        }
        // A number.
        r[5] += 1;
        for (;;) {
            FEN_CYCLES(5);
            SCAN_IS_SPACE(fen::LdS8(r, r[4]), 6);
            if (!r[0]) break;
            r[4] += 1;
        }
        for (;;) {
            FEN_CYCLES(6);
            c = fen::LdS8(r, r[4]);
            if (c == '+')
                r[6] |= kFlagPlus;
            else if (c == '-')
                r[6] |= kFlagMinus;
            else
                break;
            r[4] += 1;
        }
        if (base == 1) {
            base = 10;
            if (fen::LdS8(r, r[4]) == '0') {
                c = fen::LdS8(r, r[4] + 1);
                base = c == 'x' || c == 'X' ? 16 : 8;
            }
        }
        if (base == 16 && fen::LdS8(r, r[4]) == '0' &&
            (fen::LdS8(r, r[4] + 1) == 'x' || fen::LdS8(r, r[4] + 1) == 'X'))
            r[4] += 2;
        if (r[7] == 0) r[7] = kNoWidth;
        for (digits = 0; static_cast<s32>(digits) < static_cast<s32>(r[7]); digits++) {
            FEN_CYCLES(14);
            c = fen::LdS8(r, r[4]);
            if (c >= '0' && c <= '9')
                r[0] = c - '0';
            else if (c >= 'a' && c <= 'f')
                r[0] = c - 87;
            else if (c >= 'A' && c <= 'F')
                r[0] = c - 55;
            else
                break;
            if (r[0] >= base) break;
            // value = value * base + digit, modulo 2^64
            r[2] = r[8];
            fen::UMull(r[8], r[3], r[2], base);
            r[9] = r[9] * base + r[3];
            r[8] += r[0];
            if (r[8] < r[0]) r[9] += 1;
            r[4] += 1;
        }
        if (digits == 0) goto finish;
        if (r[6] & kFlagMinus) {
            r[8] = 0 - r[8];
            r[9] = 0 - r[9] - (r[8] != 0 ? 1 : 0);
        }
        fen::St32(r, r[fen::SP] + kFrameDone, 1);
    store:
        if (r[6] & kFlagSuppress) continue;
        fen::St32(r, r[fen::SP] + kFrameCount, fen::Ld32(r, r[fen::SP] + kFrameCount) + 1);
        r[11] = TakeDestination(r, r[fen::SP]);
        if (r[6] & kFlagHH)
            fen::St8(r, r[11], r[8]);
        else if (r[6] & kFlagH)
            fen::St16(r, r[11], r[8]);
        else if (r[6] & kFlagLL)
            fen::St32(r, r[11], r[8]), fen::St32(r, r[11] + 4, r[9]);
        else
            fen::St32(r, r[11], r[8]);
    }
finish:
    FEN_CYCLES(8);
    r[0] = fen::Ld8(r, r[4]) == 0 && fen::Ld32(r, r[fen::SP] + kFrameDone) == 0
               ? 0xFFFFFFFF
               : fen::Ld32(r, r[fen::SP] + kFrameCount);
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR4ToR11);
}
#undef SCAN_IS_SPACE
