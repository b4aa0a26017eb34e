// The C library's zero-terminated string routines.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
// Size of the byte-value set of the span routine, just below its saved registers.
constexpr u32 kSpanSetSize = 32;

// The word-at-a-time zero-byte test with the pool's addend and mask.
inline u32 ZeroByteTest(u32 w, u32 k1, u32 k2) { return (w + k1) & ~w & k2; }
} // namespace

// Length of a byte string.
FEN_FUNC(StrLength) {
    FEN_CYCLES(2);
    r[2] = 0xFFFFFFFF;
    do {
        FEN_CYCLES(6);
        r[1] = fen::LdS8(r, r[0]++);
        r[2] += 1;
    } while (r[1] != 0);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// String copy; whole words when source and destination share their alignment.
FEN_FUNC(StrCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[12] = r[0];
    r[2] = r[0] & 3;
    r[3] = r[1] & 3;
    if (r[2] == r[3]) {
        if (r[2] != 0) {
            // Head bytes up to the word boundary.
            r[4] = fen::Ld8(r, r[1]);
            fen::St8(r, r[12], r[4]);
            if (r[4] == 0) FEN_POP_RETURN(kR3 | kR4 | kR5);
            for (r[3] = 3 - r[2]; r[3] != 0; r[3]--) {
                FEN_CYCLES(7);
                r[4] = fen::Ld8(r, ++r[1]);
                fen::St8(r, ++r[12], r[4]);
                if (r[4] == 0) FEN_POP_RETURN(kR3 | kR4 | kR5);
            }
            r[1] += 1;
            r[12] += 1;
        }
        FEN_CYCLES(6);
        r[2] = fen::Ld32(r, 0x02089754);
        r[3] = fen::Ld32(r, 0x02089758);
        r[5] = fen::Ld32(r, r[1]);
        while (ZeroByteTest(r[5], r[2], r[3]) == 0) {
            FEN_CYCLES(7);
            fen::St32(r, r[12], r[5]);
            r[12] += 4;
            r[1] += 4;
            r[5] = fen::Ld32(r, r[1]);
        }
    }
    do {
        FEN_CYCLES(7);
        r[4] = fen::Ld8(r, r[1]++);
        fen::St8(r, r[12]++, r[4]);
    } while (r[4] != 0);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Bounded copy: zero-pads after a copied terminator, leaves a long source unterminated.
FEN_FUNC(StrCopyN) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[12] = r[0];
    while (r[2] != 0) {
        FEN_CYCLES(9);
        r[3] = fen::Ld8(r, r[1]++);
        fen::St8(r, r[12], r[3]);
        r[3] = fen::Ld8(r, r[12]++);
        if (r[3] == 0) {
            for (r[2] -= 1; r[2] != 0; r[2]--) {
                FEN_CYCLES(4);
                fen::St8(r, r[12]++, 0);
            }
            break;
        }
        r[2] -= 1;
    }
    FEN_POP_RETURN(kR3);
}

// Appends a string over the destination's terminator.
FEN_FUNC(StrConcat) {
    FEN_CYCLES(3);
    r[12] = r[0];
    while (fen::Ld8(r, r[12]) != 0) {
        FEN_CYCLES(5);
        r[12] += 1;
    }
    do {
        FEN_CYCLES(8);
        r[2] = fen::Ld8(r, r[1]++);
        fen::St8(r, r[12], r[2]);
        r[2] = fen::Ld8(r, r[12]++);
    } while (r[2] != 0);
    FEN_RETURN_LR();
}

// Appends at most n bytes and always terminates.
FEN_FUNC(StrConcatN) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[12] = r[0];
    while (fen::Ld8(r, r[12]) != 0) {
        FEN_CYCLES(5);
        r[12] += 1;
    }
    while (r[2] != 0) {
        FEN_CYCLES(9);
        r[3] = fen::Ld8(r, r[1]++);
        fen::St8(r, r[12], r[3]);
        r[3] = fen::Ld8(r, r[12]++);
        if (r[3] == 0) {
            r[12] -= 1;
            break;
        }
        r[2] -= 1;
    }
    fen::St8(r, r[12], 0);
    FEN_POP_RETURN(kR3);
}

// Unsigned byte comparison; whole words when both strings share their alignment.
FEN_FUNC(StrCompare) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[2] = fen::Ld8(r, r[0]);
    r[3] = fen::Ld8(r, r[1]);
    if (r[2] != r[3]) {
        r[0] = r[2] - r[3];
        FEN_POP_RETURN(kR4);
    }
    r[4] = r[0] & 3;
    if (r[4] == (r[1] & 3)) {
        if (r[4] != 0) {
            if (r[2] == 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4);
            }
            for (r[4] ^= 3; r[4] != 0; r[4]--) {
                FEN_CYCLES(9);
                r[2] = fen::Ld8(r, ++r[0]);
                r[3] = fen::Ld8(r, ++r[1]);
                if (r[2] != r[3]) {
                    r[0] = r[2] - r[3];
                    FEN_POP_RETURN(kR4);
                }
                if (r[2] == 0) {
                    r[0] = 0;
                    FEN_POP_RETURN(kR4);
                }
            }
            r[0] += 1;
            r[1] += 1;
        }
        FEN_CYCLES(8);
        r[12] = fen::Ld32(r, 0x02089938);
        r[4] = fen::Ld32(r, 0x0208993C);
        r[2] = fen::Ld32(r, r[0]);
        const u32 firstTest = ZeroByteTest(r[2], r[12], r[4]);
        r[3] = fen::Ld32(r, r[1]);
        bool zeroInWord = firstTest != 0;
        while (!zeroInWord && r[2] == r[3]) {
            // The loop's own test leaves out the NOT term; the byte loop settles any word it flags.
            FEN_CYCLES(8);
            r[0] += 4;
            r[1] += 4;
            r[2] = fen::Ld32(r, r[0]);
            r[3] = fen::Ld32(r, r[1]);
            zeroInWord = ((r[2] + r[12]) & r[4]) != 0;
        }
        if (zeroInWord) {
            r[2] = fen::Ld8(r, r[0]);
            r[3] = fen::Ld8(r, r[1]);
            if (r[2] != r[3]) {
                r[0] = r[2] - r[3];
                FEN_POP_RETURN(kR4);
            }
        } else {
            // Words differ: back up one so the byte loop starts at their first byte.
            r[0] -= 1;
            r[1] -= 1;
            r[2] = 1;
        }
    }
    // The last pair compared was equal, with r2 its byte (non-zero for a stepped-back word).
    for (;;) {
        FEN_CYCLES(9);
        if (r[2] == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
        r[2] = fen::Ld8(r, ++r[0]);
        r[3] = fen::Ld8(r, ++r[1]);
        if (r[2] != r[3]) {
            r[0] = r[2] - r[3];
            FEN_POP_RETURN(kR4);
        }
    }
}

// Bounded unsigned byte comparison.
FEN_FUNC(StrCompareN) {
    FEN_CYCLES(3);
    for (; r[2] != 0; r[2]--) {
        FEN_CYCLES(10);
        r[3] = fen::Ld8(r, r[0]++);
        r[12] = fen::Ld8(r, r[1]++);
        if (r[3] != r[12]) {
            r[0] = r[3] - r[12];
            FEN_RETURN_LR();
        }
        if (r[3] == 0) break;
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// First occurrence of a character; the terminator itself for character 0.
FEN_FUNC(StrFindChar) {
    FEN_CYCLES(4);
    r[1] = static_cast<u32>(static_cast<Tessarin::s32>(static_cast<Tessarin::s8>(r[1])));
    for (;;) {
        FEN_CYCLES(7);
        r[2] = fen::LdS8(r, r[0]);
        if (r[2] == 0) break;
        if (r[2] == r[1]) FEN_RETURN_LR();
        r[0] += 1;
    }
    if (r[1] != 0) r[0] = 0;
    FEN_RETURN_LR();
}

// Length of the leading run of bytes outside a set, with the set as a bitmap on the stack.
FEN_FUNC(StrSpanExcluding) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kSpanSetSize;
    r[12] = 0;
    for (r[3] = 0; r[3] < kSpanSetSize; r[3] += 4) {
        FEN_CYCLES(6);
        fen::St8(r, r[fen::SP] + r[3], r[12]);
        fen::St8(r, r[fen::SP] + r[3] + 1, r[12]);
        fen::St8(r, r[fen::SP] + r[3] + 2, r[12]);
        fen::St8(r, r[fen::SP] + r[3] + 3, r[12]);
    }
    for (;;) {
        FEN_CYCLES(10);
        r[2] = fen::Ld8(r, r[1]++);
        if (r[2] == 0) break;
        r[3] = r[fen::SP] + (r[2] >> 3);
        r[4] = fen::Ld8(r, r[3]);
        fen::St8(r, r[3], r[4] | 1u << (r[2] & 7));
    }
    r[12] = r[0];
    for (;;) {
        FEN_CYCLES(10);
        r[2] = fen::Ld8(r, r[12]);
        if (r[2] == 0) break;
        r[3] = fen::Ld8(r, r[fen::SP] + (r[2] >> 3));
        if (r[3] & 1u << (r[2] & 7)) break;
        r[12] += 1;
    }
    r[0] = r[12] - r[0];
    r[fen::SP] += kSpanSetSize;
    FEN_POP_RETURN(kR4);
}

// Direct substring search.
FEN_FUNC(StrFindSubstring) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (r[1] == 0) FEN_POP_RETURN(kR4);
    r[4] = fen::Ld8(r, r[1]);
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    for (;;) {
        FEN_CYCLES(6);
        r[2] = fen::Ld8(r, r[0]);
        if (r[2] == 0) break;
        if (r[2] == r[4]) {
            r[3] = r[0] + 1;
            r[12] = r[1] + 1;
            for (;;) {
                FEN_CYCLES(9);
                r[2] = fen::Ld8(r, r[12]);
                const u32 t = fen::Ld8(r, r[3]);
                if (t != r[2] || t == 0) break;
                r[3] += 1;
                r[12] += 1;
            }
            if (r[2] == 0) FEN_POP_RETURN(kR4);
        }
        r[0] += 1;
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Length of a string of 16-bit units.
FEN_FUNC(WStrLength) {
    FEN_CYCLES(2);
    r[2] = 0xFFFFFFFF;
    do {
        FEN_CYCLES(6);
        r[1] = fen::Ld16(r, r[0]);
        r[0] += 2;
        r[2] += 1;
    } while (r[1] != 0);
    r[0] = r[2];
    FEN_RETURN_LR();
}
