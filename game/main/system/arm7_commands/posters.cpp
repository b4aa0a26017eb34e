// One poster per ARM7 command: packs the caller's values into a command
// record's id and four argument words and posts it (never flushes).
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
constexpr u32 kFrame = 1u << 3 | 1u << 14; // push {r3, lr}: the r3 slot carries argument word 3
} // namespace

// Posts a command whose argument words are the caller's r0-r3, word 3 from
// the caller's r3 slot; shared by the four-argument posters.
#define POST4(id)                          \
    FEN_CYCLES(6);                         \
    fen::Push(r, kFrame);                  \
    fen::OutArg(r, 0, r[3]);               \
    r[3] = r[2], r[2] = r[1], r[1] = r[0]; \
    r[0] = (id);                           \
    FEN_CALL(SysArm7CmdPost);              \
    FEN_POP_RETURN(1u << 3)

// Two values: id; a, b, 0, 0.
#define POST2(id)             \
    FEN_CYCLES(6);            \
    fen::Push(r, kFrame);     \
    fen::OutArg(r, 0, 0);     \
    r[2] = r[1], r[1] = r[0]; \
    r[3] = 0;                 \
    r[0] = (id);              \
    FEN_CALL(SysArm7CmdPost); \
    FEN_POP_RETURN(1u << 3)

// Sound-unit command 1 (argument word 2 is whatever the caller left in r3).
FEN_FUNC(SysArm7Cmd01) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame);
    fen::OutArg(r, 0, 0);
    r[1] = r[0], r[2] = 0;
    r[0] = 1;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}

// Command 2 with four values.
FEN_FUNC(SysArm7Cmd02) { POST4(2); }

// Command 3 (argument word 2 is whatever the caller left in r3).
FEN_FUNC(SysArm7Cmd03) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame);
    fen::OutArg(r, 0, 0);
    r[1] = r[0], r[2] = 0;
    r[0] = 3;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}

// Veneer: (a, 6, b, 2) to the routine of the pool.
FEN_FUNC(SysArm7CmdParamForward6) {
    FEN_CYCLES(5);
    r[2] = r[1], r[1] = 6, r[3] = 2;
    FEN_JUMP(fen::Ld32(r, 0x0207C858));
}

// Veneer: (a, 4, b, 1) to the routine of the pool.
FEN_FUNC(SysArm7CmdParamForward4) {
    FEN_CYCLES(5);
    r[2] = r[1], r[1] = 4, r[3] = 1;
    FEN_JUMP(fen::Ld32(r, 0x0207C870));
}

// Command 7 at offset 12 with 2 in the top byte of its first word.
FEN_FUNC(SysArm7Cmd07Offset12) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame);
    fen::OutArg(r, 0, 2);
    r[3] = r[2], r[2] = 12;
    FEN_CALL(SysArm7Cmd07);
    FEN_POP_RETURN(1u << 3);
}

// Command 9 with three values.
FEN_FUNC(SysArm7Cmd09) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame);
    fen::OutArg(r, 0, 0);
    r[3] = r[2], r[2] = r[1], r[1] = r[0];
    r[0] = 9;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}

// Command 12 with four values.
FEN_FUNC(SysArm7Cmd12) { POST4(12); }

// Command 13; first cancels the callbacks still on their way for the slots
// named by bits 0-7 of the third value.
FEN_FUNC(SysArm7Cmd13) {
    FEN_CYCLES(8);
    fen::Push(r, 0x1F8u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    for (r[8] = 0;; r[8]++) {
        FEN_CYCLES(5);
        if (r[8] >= 8 || fen::Lsr(r[6], r[8]) == 0) break;
        if (fen::Lsr(r[6], r[8]) & 1) {
            r[0] = r[8];
            FEN_CALL(SysArm7CallbackSlotBump);
        }
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[7]);
    r[0] = 13, r[1] = r[4], r[2] = r[5], r[3] = r[6];
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(0x1F8u);
}

// Command 17: two values and five flag bits packed into the top of word 2.
FEN_FUNC(SysArm7Cmd17) {
    FEN_CYCLES(12);
    fen::Push(r, kFrame);
    r[12] = fen::Lsl(r[0], 31) | fen::Lsl(r[1], 30) | fen::Lsl(fen::InArg(r, f, 0), 29) |
            fen::Lsl(fen::InArg(r, f, 1), 28) | fen::Lsl(fen::InArg(r, f, 2), 27);
    fen::OutArg(r, 0, 0);
    r[1] = r[2], r[2] = r[3], r[3] = r[12];
    r[0] = 17;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}

// Command 18: arms callback slot a and posts its new sequence number.
FEN_FUNC(SysArm7Cmd18) {
    FEN_CYCLES(8);
    fen::Push(r, 0x78u | 1u << 14);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[1] = r[3], r[2] = fen::InArg(r, f, 0);
    FEN_CALL(SysArm7CallbackSlotSet);
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = 18, r[1] = r[4], r[2] = r[5], r[3] = r[6];
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(0x78u);
}

// Command 26 with two values.
FEN_FUNC(SysArm7Cmd26) { POST2(26); }

// Command 27 with two values.
FEN_FUNC(SysArm7Cmd27) { POST2(27); }

// Command 19 with two values.
FEN_FUNC(SysArm7Cmd19) { POST2(19); }

// Command 20 with three values.
FEN_FUNC(SysArm7Cmd20) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame);
    fen::OutArg(r, 0, 0);
    r[3] = r[2], r[2] = r[1], r[1] = r[0];
    r[0] = 20;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}

// Command 21 with two values.
FEN_FUNC(SysArm7Cmd21) { POST2(21); }

// Command 14: ten values packed into four words.
FEN_FUNC(SysArm7Cmd14) {
    FEN_CYCLES(20);
    fen::Push(r, kFrame);
    const u32 e = fen::InArg(r, f, 0), ff = fen::InArg(r, f, 1), g = fen::InArg(r, f, 2), h = fen::InArg(r, f, 3);
    const u32 i = fen::InArg(r, f, 4), j = fen::InArg(r, f, 5);
    fen::OutArg(r, 0, e | fen::Lsl(j, 16) | fen::Lsl(r[1], 24) | fen::Lsl(r[3], 26));
    r[1] = r[0] | fen::Lsl(i, 16);
    r[3] = ff | fen::Lsl(h, 22) | fen::Lsl(g, 24);
    r[0] = 14;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}

// Command 15: six values packed into four words.
FEN_FUNC(SysArm7Cmd15) {
    FEN_CYCLES(12);
    fen::Push(r, kFrame);
    fen::OutArg(r, 0, r[1]);
    r[1] = r[0];
    r[2] = r[2] | fen::Lsl(r[3], 8);
    r[3] = fen::Lsl(fen::InArg(r, f, 0), 8) | fen::InArg(r, f, 1);
    r[0] = 15;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}

// Command 16: five values packed into three words.
FEN_FUNC(SysArm7Cmd16) {
    FEN_CYCLES(12);
    fen::Push(r, kFrame);
    fen::OutArg(r, 0, 0);
    r[12] = fen::InArg(r, f, 0) | fen::Lsl(r[3], 8);
    r[2] = r[1] | fen::Lsl(r[2], 8);
    r[1] = r[0];
    r[3] = r[12];
    r[0] = 16;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}

// Command 31 with two values.
FEN_FUNC(SysArm7Cmd31) { POST2(31); }

// Command 32 with two values.
FEN_FUNC(SysArm7Cmd32) { POST2(32); }

// Command 25 with four values.
FEN_FUNC(SysArm7Cmd25) { POST4(25); }

// Command 6 with four values.
FEN_FUNC(SysArm7Cmd06) { POST4(6); }

// Command 7: four values, the fifth in the top byte of the first word.
FEN_FUNC(SysArm7Cmd07) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame);
    fen::OutArg(r, 0, r[3]);
    r[3] = r[2], r[2] = r[1];
    r[1] = r[0] | fen::Lsl(fen::InArg(r, f, 0), 24);
    r[0] = 7;
    FEN_CALL(SysArm7CmdPost);
    FEN_POP_RETURN(1u << 3);
}
