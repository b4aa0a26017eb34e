// Start-up hooks at the end of the library code, and the character channel to a
// debugger through the semihosting software interrupt (unused by the game).
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
constexpr fen::u32 kSemihosting = 0x12;
constexpr fen::u32 kSemihostWriteChar = 3, kSemihostReadChar = 7;
} // namespace

// Start-up hook with nothing to do in this game.
FEN_FUNC(SysStartupHook) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Sends the character at r0 to the debugger.
FEN_FUNC(SysDebugCharOut) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    r[1] = r[0];
    r[0] = kSemihostWriteChar;
    FEN_SYNCED(RecompSwi(kSemihosting));
    FEN_CYCLES(5);
    FEN_POP_RETURN(0);
}

// Reads one character from the debugger into r0.
FEN_FUNC(SysDebugCharIn) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 14);
    r[0] = kSemihostReadChar;
    FEN_SYNCED(RecompSwi(kSemihosting));
    FEN_CYCLES(5);
    FEN_POP_RETURN(0);
}

// Reads up to *r2 characters into r1, stopping after a line end; r0 = 0.
FEN_FUNC(SysDebugReadLine) {
    constexpr fen::u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14;
    FEN_CYCLES(7);
    fen::Push(r, kSaved);
    r[4] = r[1];
    r[5] = r[2];
    r[7] = fen::Ld32(r, r[5]);
    r[6] = 0;
    for (;;) {
        FEN_CYCLES(3);
        fen::Subs(r, r[6], r[7]);
        if (!fen::LT(r)) break;
        FEN_CALL(SysDebugCharIn);
        FEN_CYCLES(6);
        fen::St8(r, r[4] + r[6], r[0]);
        r[0] &= 0xFF;
        r[6] += 1;
        if (r[0] == 13 || r[0] == 10) {
            FEN_CYCLES(2);
            fen::St32(r, r[5], r[6]);
            break;
        }
    }
    FEN_CYCLES(6);
    r[0] = 0;
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Sends *r2 characters from r1 to the debugger; r0 = 0.
FEN_FUNC(SysDebugWrite) {
    constexpr fen::u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14;
    FEN_CYCLES(6);
    fen::Push(r, kSaved);
    r[4] = r[1];
    r[5] = fen::Ld32(r, r[2]);
    r[6] = 0;
    for (;;) {
        FEN_CYCLES(3);
        fen::Subs(r, r[6], r[5]);
        if (!fen::LT(r)) break;
        r[0] = r[4] + r[6];
        FEN_CALL(SysDebugCharOut);
        r[6] += 1;
    }
    FEN_CYCLES(6);
    r[0] = 0;
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Runs the table of static initialisers before the main routine.
FEN_FUNC_GUARDED(SysRunStaticInitializers, 0x20) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, 0x020908D0);
    if (r[4] != 0) {
        for (;;) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[4]);
            if (r[0] == 0) break;
            FEN_CALL_ADDRESS(r[0]);
            r[4] += 4;
        }
    }
    FEN_CYCLES(5);
    FEN_POP_RETURN(1u << 4);
}
