// Forwarders of the roster range that fix one argument before continuing at
// a routine their pool word names, and two constant stubs.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

// Continues at its pool word's routine with every register unchanged.
FEN_FUNC(RosterVeneerA) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x02058C38));
}

// 7-bit fields: continue with r2 = 7.
FEN_FUNC(RosterForwardR2Seven) {
    FEN_CYCLES(4);
    r[2] = 7;
    FEN_JUMP(fen::Ld32(r, 0x02059AF4));
}

FEN_FUNC(RosterForwardR2SevenB) {
    FEN_CYCLES(4);
    r[2] = 7;
    FEN_JUMP(fen::Ld32(r, 0x02059B04));
}

FEN_FUNC(RosterForwardR0Ten) {
    FEN_CYCLES(4);
    r[0] = 10;
    FEN_JUMP(fen::Ld32(r, 0x02059B14));
}

// Continues with r1 = the table halfword of r1 and r2 = 64.
FEN_FUNC(RosterForwardTable64) {
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, fen::Ld32(r, 0x0205A448) + fen::Lsl(r[1], 1));
    r[2] = 64;
    FEN_JUMP(fen::Ld32(r, 0x0205A44C));
}

// Continues with r1 = the caller's r0 and r0 = a constant.
FEN_FUNC(RosterForwardConstFirst) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = fen::Ld32(r, 0x0205B0B4);
    FEN_JUMP(fen::Ld32(r, 0x0205B0B0));
}

FEN_FUNC(RosterConstWord) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, 0x0205B448);
    FEN_RETURN_LR();
}

// Sets the three-word record of the start-up to its constants.
FEN_FUNC(RosterTripleInit) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, 0x0205B46C);
    fen::St32(r, r[0] + 0, fen::Ld32(r, 0x0205B468));
    fen::St32(r, r[0] + 4, fen::Ld32(r, 0x0205B474));
    fen::St32(r, r[0] + 8, fen::Ld32(r, 0x0205B470));
    FEN_RETURN_LR();
}
