// Packed resource containers ("ZOTR", "AT4P", "AT3P"): a stream of literal
// bytes, back-references into the output and one-byte codes for nine two-byte
// nibble patterns, unpacked into bytes, into whole aligned words, or into one
// byte per nibble for the window text's 8-bit content.
#include "game/declarations/main.h"
#include "game/main/objects/layout.h"
#include "runtime/kit.h"

using namespace objects;

namespace {
using fen::s32;

constexpr u32 kWordStatePool = 0x0202046C, kPutStatePool = 0x020204C4, kFlushStatePool = 0x020204E8;
constexpr u32 kByteShiftPool = 0x020204C8;
constexpr u32 kVeneer1ff4cPool = 0x0201FF54;

// Header fields.
constexpr u32 kMode = 4, kLength = 5, kCodes = 7, kSize = 16, kStored = 0x4E;
constexpr u32 kCodeCount = 9, kPatternBase = 23, kPatternTop = 31, kWindow = 4096;
// Word-assembly state.
constexpr u32 kWordAt = 0, kWordValue = 4, kWordFill = 8, kWordStart = 12;
// The unpacker's frame: a pattern's second byte, a back-reference's distance
// and the bytes it has left, kept across the word variant's byte calls.
constexpr u32 kLocals = 16, kLocalSecond = 0, kLocalDistance = 4, kLocalLeft = 8;

enum class Output { Bytes, Nibbles, Words };
enum class Magic { None, Zotr, At4p, At3p };

constexpr u32 Tag(char a, char b, char c, char d) {
    return static_cast<u32>(a) | static_cast<u32>(b) << 8 | static_cast<u32>(c) << 16 | static_cast<u32>(d) << 24;
}
inline u32 MagicOf(u32* r, u32 container) {
    return fen::Ld8(r, container) | fen::Ld8(r, container + 1) << 8 | fen::Ld8(r, container + 2) << 16 |
           fen::Ld8(r, container + 3) << 24;
}
inline Magic Recognise(u32* r, u32 container) {
    switch (MagicOf(r, container)) {
    case Tag('Z', 'O', 'T', 'R'): return Magic::Zotr;
    case Tag('A', 'T', '4', 'P'): return Magic::At4p;
    case Tag('A', 'T', '3', 'P'): return Magic::At3p;
    default: return Magic::None;
    }
}
inline u32 Half(u32* r, u32 a) { return fen::Ld8(r, a) | fen::Ld8(r, a + 1) << 8; }
inline u32 Word(u32* r, u32 a) { return Half(r, a) | Half(r, a + 2) << 16; }

// The two bytes of pattern p for nibble n, as nibble offsets {hi, lo} per byte.
struct PatternBytes {
    u32 hi0, lo0, hi1, lo1;
};
constexpr u32 kPlus = 1, kMinus = 15; // n + 1 and n - 1, modulo 16
constexpr PatternBytes kPatterns[kCodeCount] = {
    {0, 0, 0, 0},      {0, kPlus, kPlus, kPlus}, {0, kMinus, 0, 0},
    {0, 0, kMinus, 0}, {0, 0, 0, kMinus},        {0, kMinus, kMinus, kMinus},
    {0, kPlus, 0, 0},  {0, 0, kPlus, 0},         {0, 0, 0, kPlus},
};
inline u32 NibbleByte(u32 n, u32 hi, u32 lo) { return ((n + hi) & 15) << 4 | ((n + lo) & 15); }

// One output byte through the variant's stage; r8 is the output position.
// Words go through ResUnpackPutByte, so this is a macro over the caller's frame.
#define UNPACK_EMIT(byteValue, nth)                                         \
    do {                                                                    \
        const u32 emitByte = (byteValue);                                   \
        if (out == Output::Bytes) {                                         \
            fen::St8(r, r[4] + r[8], emitByte);                             \
            r[8] += 1;                                                      \
        } else if (out == Output::Nibbles) {                                \
            const u32 lo = emitByte & 15, hi = emitByte >> 4;               \
            fen::St8(r, r[4] + r[8], lo != 0 ? (lo | r[7]) & 0xFF : 0);     \
            fen::St8(r, r[4] + r[8] + 1, hi != 0 ? (hi | r[7]) & 0xFF : 0); \
            r[8] += 2;                                                      \
        } else {                                                            \
            r[0] = emitByte;                                                \
            FEN_CALL_NTH(ResUnpackPutByte, nth);                            \
            r[8] += 1;                                                      \
        }                                                                   \
    } while (0)

#define UNPACK_RETURN()                                                  \
    do {                                                                 \
        r[fen::SP] += kLocals;                                           \
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11); \
    } while (0)

// The unpacker's body, shared by the three variants: r0 destination, r1
// expected size or 0, r2 container, r3 colour base (nibbles).
fen::Flow Unpack(fen::Frame& f, u32* const r, Output out, u32 nth) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kLocals;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    if (out == Output::Words) {
        r[12] = fen::Ld32(r, kWordStatePool);
        fen::St32(r, r[12] + kWordAt, r[4]);
        fen::St32(r, r[12] + kWordValue, 0);
        fen::St32(r, r[12] + kWordFill, 0);
        fen::St32(r, r[12] + kWordStart, r[4]);
    }
    const Magic magic = Recognise(r, r[6]);
    u32 start = 0;
    bool sized = true;
    switch (magic) {
    case Magic::Zotr: start = 20, r[9] = Word(r, r[6] + kSize); break;
    case Magic::At4p: start = 18, r[9] = Half(r, r[6] + kSize); break;
    case Magic::At3p: start = 16, sized = false; break;
    case Magic::None:
        FEN_CYCLES(3);
        r[0] = 0;
        UNPACK_RETURN();
    }
    FEN_CYCLES(10);
    const bool stored = fen::Ld8(r, r[6] + kMode) == kStored;
    r[10] = Half(r, r[6] + kLength);
    if (out == Output::Nibbles && magic == Magic::At4p && stored) r[9] = r[10];
    if (r[5] != 0 && sized && r[9] != r[5]) {
        FEN_CYCLES(3);
        r[0] = 0;
        UNPACK_RETURN();
    }
    r[8] = 0;
    if (stored) {
        for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[10]); r[9] += 1) {
            FEN_CYCLES(7);
            UNPACK_EMIT(fen::Ld8(r, r[6] + kCodes + r[9]), nth);
        }
        r[0] = r[10];
    } else {
        // r9 the read offset, r10 the stream's end, r11 the flags byte with a
        // marker bit below its remaining bits, r5 the position limit.
        if (out == Output::Nibbles) r[5] = fen::Lsl(r[5], 1);
        r[9] = start;
        r[11] = 0;
        while (static_cast<s32>(r[9]) < static_cast<s32>(r[10])) {
            FEN_CYCLES(8);
            if (r[5] != 0 && static_cast<s32>(r[8]) >= static_cast<s32>(r[5])) {
                FEN_CYCLES(3);
                r[0] = 0;
                UNPACK_RETURN();
            }
            if ((r[11] & 0x7F) == 0) {
                r[11] = fen::Ld8(r, r[6] + r[9]) << 1 | 1;
                r[9] += 1;
            } else {
                r[11] = fen::Lsl(r[11], 1);
            }
            if (r[11] & 0x100) {
                FEN_CYCLES(6);
                r[11] &= 0xFF;
                r[0] = fen::Ld8(r, r[6] + r[9]);
                r[9] += 1;
                UNPACK_EMIT(r[0], nth + 1);
                continue;
            }
            FEN_CYCLES(30);
            r[11] &= 0xFF;
            r[12] = fen::Ld8(r, r[6] + r[9]);
            r[9] += 1;
            const u32 n = r[12] & 15;
            u32 v = (r[12] >> 4) + 3;
            for (u32 i = 0; i < kCodeCount; i++)
                if (v == fen::Ld8(r, r[6] + kCodes + i) + 3) v = kPatternTop - i;
            if (v >= kPatternBase) {
                FEN_CYCLES(12);
                const PatternBytes& p = kPatterns[kPatternTop - v];
                fen::St32(r, r[fen::SP] + kLocalSecond, NibbleByte(n, p.hi1, p.lo1));
                UNPACK_EMIT(NibbleByte(n, p.hi0, p.lo0), nth + 2);
                UNPACK_EMIT(fen::Ld32(r, r[fen::SP] + kLocalSecond), nth + 3);
                continue;
            }
            // Back-reference: v bytes from 4096 - d back, one at a time, so
            // that a source overlapping the bytes being written repeats them.
            const u32 distance = n << 8 | fen::Ld8(r, r[6] + r[9]);
            r[9] += 1;
            if (out == Output::Nibbles) {
                const u32 back = (kWindow - distance) * 2;
                for (u32 k = 0; k < 2 * v; k++) {
                    FEN_CYCLES(6);
                    fen::St8(r, r[4] + r[8], fen::Ld8(r, r[4] + r[8] - back));
                    r[8] += 1;
                }
                continue;
            }
            fen::St32(r, r[fen::SP] + kLocalDistance, distance);
            for (fen::St32(r, r[fen::SP] + kLocalLeft, v); fen::Ld32(r, r[fen::SP] + kLocalLeft) != 0;
                 fen::St32(r, r[fen::SP] + kLocalLeft, fen::Ld32(r, r[fen::SP] + kLocalLeft) - 1)) {
                FEN_CYCLES(8);
                const u32 from = r[8] + fen::Ld32(r, r[fen::SP] + kLocalDistance) - kWindow;
                u32 b;
                if (out == Output::Words) {
                    b = fen::Lsr(fen::Ld32(r, r[4] + (from & ~3u)), (from & 3) * 8) & 0xFF;
                } else {
                    b = fen::Ld8(r, r[4] + from);
                }
                UNPACK_EMIT(b, nth + 4);
            }
        }
        r[0] = r[8];
    }
    if (out == Output::Words) {
        FEN_CYCLES(3);
        r[4] = r[0];
        FEN_CALL(ResUnpackFlush);
        r[0] = r[4];
    }
    FEN_CYCLES(2);
    UNPACK_RETURN();
}
} // namespace

// Unpacks a container byte by byte; reached through a computed branch.
FEN_FUNC(ResUnpack) { return Unpack(f, r, Output::Bytes, 1); }

// Unpacks a container into one byte per nibble, the non-zero ones on a colour base.
FEN_FUNC(ResUnpackNibbles) { return Unpack(f, r, Output::Nibbles, 1); }

// Continues in the unpacker of its pool word (the mode launcher's entry).
FEN_FUNC(ObjRecVeneer1ff4c) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneer1ff4cPool);
    FEN_JUMP(r[12]);
}

// Unpacks a container writing only whole aligned words.
FEN_FUNC(ResUnpackWords) { return Unpack(f, r, Output::Words, 1); }

// Adds a byte to the word being assembled and stores the word.
FEN_FUNC(ResUnpackPutByte) {
    FEN_CYCLES(16);
    r[1] = fen::Ld32(r, kPutStatePool);
    r[2] = fen::Ld32(r, r[1] + kWordFill);
    r[3] = fen::Ld32(r, fen::Ld32(r, kByteShiftPool) + fen::Lsl(r[2], 2));
    r[12] = fen::Lsl(r[0] & 0xFF, r[3]) | fen::Ld32(r, r[1] + kWordValue);
    fen::St32(r, r[1] + kWordValue, r[12]);
    fen::St32(r, fen::Ld32(r, r[1] + kWordAt), r[12]);
    r[2] += 1;
    fen::St32(r, r[1] + kWordFill, r[2]);
    if (r[2] == 4) {
        FEN_CYCLES(6);
        fen::St32(r, r[1] + kWordAt, fen::Ld32(r, r[1] + kWordAt) + 4);
        fen::St32(r, r[1] + kWordValue, 0);
        fen::St32(r, r[1] + kWordFill, 0);
    }
    FEN_RETURN_LR();
}

// Stores the partly filled word again when it holds a byte.
FEN_FUNC(ResUnpackFlush) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kFlushStatePool);
    if (fen::Ld32(r, r[0] + kWordFill) != 0) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, r[0] + kWordAt), fen::Ld32(r, r[0] + kWordValue));
    }
    FEN_RETURN_LR();
}

// The unpacked size a container's header gives; 0 for "AT3P" and unknown headers.
FEN_FUNC(ResUnpackedSize) {
    FEN_CYCLES(10);
    switch (Recognise(r, r[0])) {
    case Magic::Zotr: r[0] = Word(r, r[0] + kSize); break;
    case Magic::At4p: r[0] = Half(r, r[0] + kSize); break;
    default: r[0] = 0; break;
    }
    FEN_RETURN_LR();
}

#undef UNPACK_EMIT
#undef UNPACK_RETURN
