// The library's self-contained bounded formatter (no caller in the program)
// and its three output routines over a room-and-pointer sink.
#include "game/declarations/hooks.h"

namespace {
using Tessarin::u32;
using Tessarin::s32;
using namespace fen::regs;

// ClibBoundedSink.
constexpr u32 kSinkRoom = 0, kSinkPointer = 4;

// Specification flags.
constexpr u32 kFlagSpace = 0x0001, kFlagPlus = 0x0002, kFlagAddress = 0x0004, kFlagLeft = 0x0008, kFlagZero = 0x0010,
              kFlagL = 0x0020, kFlagH = 0x0040, kFlagLL = 0x0080, kFlagHH = 0x0100, kFlagUnsigned = 0x1000;

// The engine's frame.
constexpr u32 kFrameSize = 48, kFrameBufferSize = 0, kFrameLeft = 4, kFramePrefix = 8, kFrameSink = 12,
              kFrameStart = 20, kFrameDigits = 24;

inline u32 Min(u32 a, u32 b) { return a < b ? a : b; }
inline s32 S(u32 v) { return static_cast<s32>(v); }
// Lead byte of a two-byte Shift_JIS character.
inline bool IsLeadByte(u32 c) { return ((c ^ 0x20) - 0xA1) < 0x3C; }
} // namespace

// Stores one byte while there is room; the pointer always advances.
FEN_FUNC(ClibBoundedPutChar) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, r[0] + kSinkRoom);
    if (r[2] != 0) {
        fen::St8(r, fen::Ld32(r, r[0] + kSinkPointer), r[1]);
        fen::St32(r, r[0] + kSinkRoom, r[2] - 1);
    }
    fen::St32(r, r[0] + kSinkPointer, fen::Ld32(r, r[0] + kSinkPointer) + 1);
    FEN_RETURN_LR();
}

// Stores a byte n times as far as the room allows; the pointer advances by n.
FEN_FUNC(ClibBoundedPutRepeat) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if (S(r[2]) > 0) {
        r[3] = Min(fen::Ld32(r, r[0] + kSinkRoom), r[2]);
        r[12] = fen::Ld32(r, r[0] + kSinkPointer);
        fen::St32(r, r[0] + kSinkRoom, fen::Ld32(r, r[0] + kSinkRoom) - r[3]);
        for (r[4] = 0; r[4] < r[3]; r[4]++) {
            FEN_CYCLES(4);
            fen::St8(r, r[12] + r[4], r[1]);
        }
        fen::St32(r, r[0] + kSinkPointer, r[12] + r[2]);
    }
    FEN_POP_RETURN(kR4);
}

// Copies n bytes as far as the room allows; the pointer advances by n.
FEN_FUNC(ClibBoundedPutBytes) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if (S(r[2]) > 0) {
        r[3] = Min(fen::Ld32(r, r[0] + kSinkRoom), r[2]);
        r[12] = fen::Ld32(r, r[0] + kSinkPointer);
        fen::St32(r, r[0] + kSinkRoom, fen::Ld32(r, r[0] + kSinkRoom) - r[3]);
        for (r[4] = 0; r[4] < r[3]; r[4]++) {
            FEN_CYCLES(6);
            fen::St8(r, r[12] + r[4], fen::Ld8(r, r[1] + r[4]));
        }
        fen::St32(r, r[0] + kSinkPointer, r[12] + r[2]);
    }
    FEN_POP_RETURN(kR4);
}

// Output helpers of the engine: each is one call of an output routine.
#define BOUNDED_PUT_CHAR(byte, nth)            \
    do {                                       \
        r[0] = r[fen::SP] + kFrameSink;        \
        r[1] = (byte);                         \
        FEN_CALL_NTH(ClibBoundedPutChar, nth); \
    } while (0)
#define BOUNDED_PUT_REPEAT(byte, n, nth)         \
    do {                                         \
        r[0] = r[fen::SP] + kFrameSink;          \
        r[1] = (byte);                           \
        r[2] = (n);                              \
        FEN_CALL_NTH(ClibBoundedPutRepeat, nth); \
    } while (0)
#define BOUNDED_PUT_BYTES(source, n, nth)       \
    do {                                        \
        r[0] = r[fen::SP] + kFrameSink;         \
        r[1] = (source);                        \
        r[2] = (n);                             \
        FEN_CALL_NTH(ClibBoundedPutBytes, nth); \
    } while (0)

// Formats into a buffer of a given size like vsnprintf; returns the whole length.
FEN_FUNC(ClibFormatOutputBounded) {
    u32 c, base, prefixLength, digits, zeros, padding, pad;
    FEN_CYCLES(12);
    fen::Push(r, kR3ToR11 | kLr);
    r[fen::SP] -= kFrameSize;
    fen::St32(r, r[fen::SP] + kFrameBufferSize, r[1]);
    fen::St32(r, r[fen::SP] + kFrameSink + kSinkRoom, r[1]);
    fen::St32(r, r[fen::SP] + kFrameSink + kSinkPointer, r[0]);
    fen::St32(r, r[fen::SP] + kFrameStart, r[0]);
    r[4] = r[2]; // format
    r[5] = r[3]; // argument list
    while ((c = fen::Ld8(r, r[4])) != 0) {
        FEN_CYCLES(8);
        if (IsLeadByte(c)) {
            BOUNDED_PUT_CHAR(c, 1);
            if (fen::Ld8(r, r[4] + 1) == 0) {
                r[4] += 1;
                break;
            }
            BOUNDED_PUT_CHAR(fen::Ld8(r, r[4] + 1), 2);
            r[4] += 2;
            continue;
        }
        if (c != '%') {
            BOUNDED_PUT_CHAR(c, 3);
            r[4] += 1;
            continue;
        }
        r[9] = r[4]; // the '%'
        r[6] = 0;
        r[7] = 0;
        r[8] = 0xFFFFFFFF;
        r[4] += 1;
        for (;;) {
            FEN_CYCLES(6);
            c = fen::Ld8(r, r[4]);
            if (c == ' ')
                r[6] |= kFlagSpace;
            else if (c == '-')
                r[6] |= kFlagLeft;
            else if (c == '0')
                r[6] |= kFlagZero;
            else if (c == '+' && fen::Ld8(r, r[4] - 1) == ' ')
                r[6] |= kFlagPlus;
            else
                break;
            r[4] += 1;
        }
        if (c == '*') {
            r[7] = fen::Ld32(r, r[5]);
            r[5] += 4;
            if (S(r[7]) < 0) {
                r[6] |= kFlagLeft;
                r[7] = 0 - r[7];
            }
            r[4] += 1;
        } else {
            while ((c = fen::Ld8(r, r[4])) >= '0' && c <= '9') {
                FEN_CYCLES(6);
                r[7] = r[7] * 10 + (c - '0');
                r[4] += 1;
            }
        }
        if (fen::Ld8(r, r[4]) == '.') {
            r[4] += 1;
            if (fen::Ld8(r, r[4]) == '*') {
                r[8] = fen::Ld32(r, r[5]);
                r[5] += 4;
                if (S(r[8]) < 0) r[8] = 0xFFFFFFFF;
                r[4] += 1;
            } else {
                r[8] = 0;
                while ((c = fen::Ld8(r, r[4])) >= '0' && c <= '9') {
                    FEN_CYCLES(6);
                    r[8] = r[8] * 10 + (c - '0');
                    r[4] += 1;
                }
            }
        }
        c = fen::Ld8(r, r[4]);
        if (c == 'h') {
            r[4] += 1;
            r[6] |= kFlagH;
            if (fen::Ld8(r, r[4]) == 'h') r[6] = (r[6] & ~kFlagH) | kFlagHH, r[4] += 1;
        } else if (c == 'l') {
            r[4] += 1;
            r[6] |= kFlagL;
            if (fen::Ld8(r, r[4]) == 'l') r[6] = (r[6] & ~kFlagL) | kFlagLL, r[4] += 1;
        }
        c = fen::Ld8(r, r[4]);
        base = 0;
        switch (c) {
        case 'd':
        case 'i': base = 10; break;
        case 'u':
            base = 10;
            r[6] |= kFlagUnsigned;
            break;
        case 'o':
            base = 8;
            r[6] |= kFlagUnsigned;
            break;
        case 'x':
        case 'X':
            base = 16;
            r[6] |= kFlagUnsigned;
            break;
        case 'p':
            base = 16;
            r[6] |= kFlagUnsigned | kFlagAddress;
            r[8] = 8;
            break;
        case 'c':
            if (S(r[8]) >= 0) goto unchanged;
            r[10] = fen::Ld32(r, r[5]) & 0xFF;
            r[5] += 4;
            if (r[6] & kFlagLeft) {
                BOUNDED_PUT_CHAR(r[10], 4);
                BOUNDED_PUT_REPEAT(' ', r[7] - 1, 1);
            } else {
                BOUNDED_PUT_REPEAT(r[6] & kFlagZero ? '0' : ' ', r[7] - 1, 2);
                BOUNDED_PUT_CHAR(r[10], 5);
            }
            r[4] += 1;
            continue;
        case 's':
            r[10] = fen::Ld32(r, r[5]);
            r[5] += 4;
            for (r[11] = 0; S(r[8]) < 0 || r[11] < r[8]; r[11]++) {
                FEN_CYCLES(5);
                if (fen::Ld8(r, r[10] + r[11]) == 0) break;
            }
            if (r[6] & kFlagLeft) {
                BOUNDED_PUT_BYTES(r[10], r[11], 1);
                BOUNDED_PUT_REPEAT(' ', r[7] - r[11], 3);
            } else {
                BOUNDED_PUT_REPEAT(r[6] & kFlagZero ? '0' : ' ', r[7] - r[11], 4);
                BOUNDED_PUT_BYTES(r[10], r[11], 2);
            }
            r[4] += 1;
            continue;
        case 'n':
            r[10] = fen::Ld32(r, r[fen::SP] + kFrameSink + kSinkPointer) - fen::Ld32(r, r[fen::SP] + kFrameStart);
            if (!(r[6] & kFlagHH)) {
                r[11] = fen::Ld32(r, r[5]);
                r[5] += 4;
                if (r[6] & kFlagH) {
                    fen::St16(r, r[11], r[10]);
                } else if (r[6] & kFlagLL) {
                    fen::St32(r, r[11], r[10]);
                    fen::St32(r, r[11] + 4, fen::Asr(r[10], 31));
                } else {
                    fen::St32(r, r[11], r[10]);
                }
            }
            r[4] += 1;
            continue;
        case '%':
            if (r[4] == r[9] + 1) {
                BOUNDED_PUT_CHAR('%', 6);
                r[4] += 1;
            } else {
                BOUNDED_PUT_BYTES(r[9], r[4] - r[9], 3);
            }
            continue;
        default:
        unchanged:
            // The text up to the character goes out as it is; the main loop takes the character.
            BOUNDED_PUT_BYTES(r[9], r[4] - r[9], 4);
            continue;
        }
        // A number.
        FEN_CYCLES(12);
        if (r[6] & kFlagLeft) r[6] &= ~kFlagZero;
        if (S(r[8]) >= 0)
            r[6] &= ~kFlagZero;
        else
            r[8] = 1;
        fen::St32(r, r[fen::SP] + kFrameLeft, r[6] & kFlagLeft);
        if (r[6] & kFlagLL) {
            r[10] = fen::Ld32(r, r[5]);
            r[11] = fen::Ld32(r, r[5] + 4);
            r[5] += 8;
        } else {
            r[10] = fen::Ld32(r, r[5]);
            r[5] += 4;
            if (r[6] & kFlagHH)
                r[10] = r[6] & kFlagUnsigned ? r[10] & 0xFF : static_cast<u32>(static_cast<Tessarin::s8>(r[10]));
            if (r[6] & kFlagH)
                r[10] = r[6] & kFlagUnsigned ? r[10] & 0xFFFF : static_cast<u32>(static_cast<Tessarin::s16>(r[10]));
            r[11] = r[6] & kFlagUnsigned ? 0 : fen::Asr(r[10], 31);
        }
        prefixLength = 0;
        if (!(r[6] & kFlagUnsigned)) {
            if (S(r[11]) < 0) {
                r[10] = 0 - r[10];
                r[11] = 0 - r[11] - (r[10] != 0 ? 1 : 0);
                fen::St8(r, r[fen::SP] + kFramePrefix, '-');
                prefixLength = 1;
            } else if ((r[10] | r[11]) == 0 && r[8] == 0) {
            } else if (r[6] & kFlagPlus) {
                fen::St8(r, r[fen::SP] + kFramePrefix, '+');
                prefixLength = 1;
            } else if (r[6] & kFlagSpace) {
                fen::St8(r, r[fen::SP] + kFramePrefix, ' ');
                prefixLength = 1;
            }
        } else {
            r[6] &= ~(kFlagSpace | kFlagPlus);
            if ((r[6] & kFlagAddress) && (r[10] | r[11]) != 0) {
                fen::St8(r, r[fen::SP] + kFramePrefix, 'x');
                fen::St8(r, r[fen::SP] + kFramePrefix + 1, '0');
                prefixLength = 2;
            }
        }
        for (digits = 0; (r[10] | r[11]) != 0; digits++) {
            FEN_CYCLES(10);
            if (base != 10) {
                const u32 bits = base == 8 ? 3 : 4;
                r[1] = r[10] & (base - 1);
                r[10] = fen::Lsr(r[10], bits) | fen::Lsl(r[11], 32 - bits);
                r[11] = fen::Lsr(r[11], bits);
            } else if (r[11] == 0) {
                r[0] = fen::Lsr(fen::UMulHi(r[10], fen::Ld32(r, 0x0208644C)), 3);
                r[1] = r[10] - 10 * r[0];
                r[10] = r[0];
            } else {
                r[0] = r[10];
                r[1] = r[11];
                r[2] = 10;
                r[3] = 0;
                FEN_CALL(HookDivU64);
                r[2] = r[10] - 10 * r[0];
                r[10] = r[0];
                r[11] = r[1];
                r[1] = r[2];
            }
            r[1] = r[1] < 10 ? r[1] + '0' : r[1] + (c == 'X' ? 'A' - 10 : 'a' - 10);
            fen::St8(r, r[fen::SP] + kFrameDigits + digits, r[1]);
        }
        zeros = r[8] - digits;
        if ((r[6] & kFlagZero) && S(r[7] - (digits + prefixLength)) > S(zeros))
            zeros = r[7] - (digits + prefixLength);
        padding = r[7] - (prefixLength + digits + (S(zeros) > 0 ? zeros : 0));
        pad = ' ';
        if (!fen::Ld32(r, r[fen::SP] + kFrameLeft)) BOUNDED_PUT_REPEAT(pad, padding, 5);
        for (u32 i = prefixLength; i != 0; i--) BOUNDED_PUT_CHAR(fen::Ld8(r, r[fen::SP] + kFramePrefix + i - 1), 7);
        BOUNDED_PUT_REPEAT('0', zeros, 6);
        for (u32 i = digits; i != 0; i--) {
            FEN_CYCLES(6);
            BOUNDED_PUT_CHAR(fen::Ld8(r, r[fen::SP] + kFrameDigits + i - 1), 8);
        }
        if (fen::Ld32(r, r[fen::SP] + kFrameLeft)) BOUNDED_PUT_REPEAT(pad, padding, 7);
        r[4] += 1;
    }
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[fen::SP] + kFrameSink + kSinkPointer);
    if (fen::Ld32(r, r[fen::SP] + kFrameSink + kSinkRoom) != 0)
        fen::St8(r, r[0], 0);
    else if (fen::Ld32(r, r[fen::SP] + kFrameBufferSize) != 0)
        fen::St8(r, fen::Ld32(r, r[fen::SP] + kFrameStart) + fen::Ld32(r, r[fen::SP] + kFrameBufferSize) - 1, 0);
    r[0] -= fen::Ld32(r, r[fen::SP] + kFrameStart);
    r[fen::SP] += kFrameSize;
    FEN_POP_RETURN(kR3ToR11);
}
#undef BOUNDED_PUT_CHAR
#undef BOUNDED_PUT_REPEAT
#undef BOUNDED_PUT_BYTES
