// Formatted-output forwarders of the system library: they gather the variable
// arguments into one run of words on the stack and hand them to the C library's
// formatter named in their literal pools.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
constexpr fen::u32 kArgRegs = 0xF, kSavedRegs = 1u << 3 | 1u << 14;
}

// Formats without a size limit: (buffer, format, ...).
FEN_FUNC(SysVariadicForwardA) {
    FEN_CYCLES(5);
    // r0-r3 go directly below the caller's stack arguments, so the arguments
    // after the format continue into them as one list.
    fen::Push(r, kArgRegs);
    fen::Push(r, kSavedRegs);
    r[1] = fen::Ld32(r, r[fen::SP] + 0x0C);
    r[2] = r[fen::SP] + 0x10;
    FEN_CALL(SysVariadicForwardAV);
    FEN_CYCLES(4);
    fen::Pop(r, kSavedRegs);
    r[fen::SP] += 0x10;
    FEN_RETURN_LR();
}

// Formats without a size limit from an argument list: (buffer, format, list).
FEN_FUNC(SysVariadicForwardAV) {
    FEN_CYCLES(5);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = 0x7FFFFFFF;
    FEN_JUMP(fen::Ld32(r, 0x02079118));
}

// Formats with a size limit: (buffer, size, format, ...).
FEN_FUNC(SysVariadicForwardB) {
    FEN_CYCLES(5);
    fen::Push(r, kArgRegs);
    fen::Push(r, kSavedRegs);
    r[2] = fen::Ld32(r, r[fen::SP] + 0x10);
    r[3] = r[fen::SP] + 0x14;
    FEN_CALL(SysVariadicForwardBV);
    FEN_CYCLES(4);
    fen::Pop(r, kSavedRegs);
    r[fen::SP] += 0x10;
    FEN_RETURN_LR();
}

// Formats with a size limit from an argument list: (buffer, size, format, list).
FEN_FUNC(SysVariadicForwardBV) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0207914C));
}
