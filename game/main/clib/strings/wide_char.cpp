// Library routines beside the streams: the stored float constant, absolute value,
// case-insensitive comparison and the wide-character conversions of the locale.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using Tessarin::s32;
using namespace fen::regs;
// Locale record -> conversion record -> wide-to-multibyte routine.
constexpr u32 kLocaleConversion = 8, kConversionWideToMultibyte = 4;
} // namespace

// A stored single-precision constant, widened to a double by the routine named in the pool.
FEN_FUNC(ClibStoredConstDouble) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Ld32(r, 0x02086460));
    r[12] = fen::Ld32(r, 0x02086464);
    FEN_JUMP(r[12]);
}

// Absolute value; the most negative value stays as it is.
FEN_FUNC(IntAbs) {
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < 0) r[0] = 0 - r[0];
    FEN_RETURN_LR();
}

// Bounded comparison through the library's case table: -1, 0 or 1.
FEN_FUNC(StrCompareNoCaseN) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[3] = fen::Ld32(r, 0x02086CE8);
    r[0] -= 1;
    r[1] -= 1;
    for (r[14] = 0; static_cast<s32>(r[14]) < static_cast<s32>(r[2]); r[14]++) {
        FEN_CYCLES(16);
        r[4] = fen::LdS8(r, ++r[0]);
        r[5] = fen::LdS8(r, ++r[1]);
        if (r[4] < 128) r[4] = fen::LdS8(r, r[3] + r[4]);
        if (r[5] < 128) r[5] = fen::LdS8(r, r[3] + r[5]);
        if (static_cast<s32>(r[4]) < static_cast<s32>(r[5])) {
            r[0] = 0xFFFFFFFF;
            FEN_POP_RETURN(kR3 | kR4 | kR5);
        }
        if (static_cast<s32>(r[4]) > static_cast<s32>(r[5])) {
            r[0] = 1;
            FEN_POP_RETURN(kR3 | kR4 | kR5);
        }
        if (r[4] == 0) break;
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// One byte to one wide character: 1, 0 at a terminator, -1 for an empty limit.
FEN_FUNC(ClibCharToWide) {
    FEN_CYCLES(4);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    if (r[2] == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    r[2] = fen::Ld8(r, r[1]);
    if (r[0] != 0) fen::St16(r, r[0], r[2]);
    r[0] = r[2] != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// One wide character to one byte.
FEN_FUNC(ClibWideToChar) {
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::St8(r, r[0], r[1]);
    r[0] = 1;
    FEN_RETURN_LR();
}

// One wide character through the current locale's conversion routine.
FEN_FUNC(ClibWideToMultibyte) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[2] = fen::Ld32(r, 0x02087220);
    r[2] = fen::Ld32(r, r[2] + kLocaleConversion);
    r[2] = fen::Ld32(r, r[2] + kConversionWideToMultibyte);
    FEN_CALL_ADDRESS(r[2]);
    FEN_POP_RETURN(kR3);
}

// A wide string to multibyte text of at most n bytes, terminated when it fits.
FEN_FUNC(ClibWideStringToMultibyte) {
    FEN_CYCLES(6);
    fen::Push(r, kR3ToR9 | kLr);
    r[9] = r[0];
    r[8] = r[1];
    r[7] = r[2];
    r[6] = 0;
    if (r[9] == 0 || r[8] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR3ToR9);
    }
    for (;;) {
        FEN_CYCLES(8);
        r[1] = fen::Ld16(r, r[8]);
        if (r[1] == 0) {
            fen::St8(r, r[9] + r[6], 0);
            break;
        }
        // The saved-r3 slot is the buffer of one converted character.
        r[0] = r[fen::SP];
        FEN_CALL(ClibWideToMultibyte);
        r[5] = r[0];
        r[8] += 2;
        if (r[6] + r[5] > r[7]) break;
        r[0] = r[9] + r[6];
        r[1] = r[fen::SP];
        r[2] = r[5];
        FEN_CALL(StrCopyN);
        r[6] += r[5];
        if (r[6] > r[7]) break;
    }
    r[0] = r[6];
    FEN_POP_RETURN(kR3ToR9);
}
