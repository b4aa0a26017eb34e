// One-byte accessors over global records, each through a pool word of its own:
// the mode byte the main routine sets before each mode, the touch flag byte,
// the grid mode's bytes, byte +9 and the stored byte behind game variable 0x70.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
// The unsigned byte at `offset` of the record named by `pool`.
inline u32 RecordByte(u32* r, u32 pool, u32 offset) { return fen::Ld8(r, fen::Ld32(r, pool) + offset); }
} // namespace

// The stored byte behind game variable 0x70.
FEN_FUNC(StoredByteGet) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x020484AC, 0);
    FEN_RETURN_LR();
}

// Stores the low byte of r0 as game variable 0x70's byte.
FEN_FUNC(StoreByteArg) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, 0x020484BC), r[0]);
    FEN_RETURN_LR();
}

// Whether the flag byte consulted before touch input is non-zero.
FEN_FUNC(GlobalFlagIsSet) {
    FEN_CYCLES(6);
    r[0] = RecordByte(r, 0x0204AE7C, 0) != 0;
    FEN_RETURN_LR();
}

// Whether the flag byte is 2 or more (unsigned).
FEN_FUNC(GlobalFlagAtLeast2) {
    FEN_CYCLES(6);
    r[0] = RecordByte(r, 0x0204AE9C, 0) >= 2;
    FEN_RETURN_LR();
}

// The grid mode's byte +2.
FEN_FUNC(GlobalByte2Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AEAC, 2);
    FEN_RETURN_LR();
}

// Sets the grid mode's byte +2.
FEN_FUNC(GlobalByte2Set) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, 0x0204AEBC) + 2, r[0]);
    FEN_RETURN_LR();
}

// The grid mode's byte +1.
FEN_FUNC(GlobalByte1Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AECC, 1);
    FEN_RETURN_LR();
}

// The grid mode's bytes +3 to +8.
FEN_FUNC(GlobalByte3Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AEDC, 3);
    FEN_RETURN_LR();
}

FEN_FUNC(GlobalByte4Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AEEC, 4);
    FEN_RETURN_LR();
}

FEN_FUNC(GlobalByte5Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AEFC, 5);
    FEN_RETURN_LR();
}

FEN_FUNC(GlobalByte6Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AF0C, 6);
    FEN_RETURN_LR();
}

FEN_FUNC(GlobalByte7Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AF1C, 7);
    FEN_RETURN_LR();
}

FEN_FUNC(GlobalByte8Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AF2C, 8);
    FEN_RETURN_LR();
}

// Whether byte +1 is 1 or 2, or else byte +2 is 3 (read only when needed).
FEN_FUNC(GlobalBytes12Test) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, 0x0204AF54);
    r[0] = fen::Ld8(r, r[1] + 1);
    if (r[0] - 1 <= 1) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[1] + 2) == 3;
    FEN_RETURN_LR();
}

// Whether the grid mode's byte +2 is 1.
FEN_FUNC(GlobalByte2Is1) {
    FEN_CYCLES(6);
    r[0] = RecordByte(r, 0x0204AF74, 2) == 1;
    FEN_RETURN_LR();
}

// Whether the grid mode's byte +2 is 2.
FEN_FUNC(GlobalByte2Is2) {
    FEN_CYCLES(6);
    r[0] = RecordByte(r, 0x0204AF94, 2) == 2;
    FEN_RETURN_LR();
}

// Copies byte +9 to the caller's byte.
FEN_FUNC(GlobalByte9Copy) {
    FEN_CYCLES(6);
    fen::St8(r, r[0], RecordByte(r, 0x0204AFA8, 9));
    FEN_RETURN_LR();
}

// Stores the caller's byte as byte +9.
FEN_FUNC(GlobalByte9Store) {
    FEN_CYCLES(6);
    fen::St8(r, fen::Ld32(r, 0x0204AFBC) + 9, fen::Ld8(r, r[0]));
    FEN_RETURN_LR();
}

// The mode byte: 2 to 5 while a mode runs.
FEN_FUNC(GlobalByte0Get) {
    FEN_CYCLES(5);
    r[0] = RecordByte(r, 0x0204AFCC, 0);
    FEN_RETURN_LR();
}

// Whether the mode byte is 2 or 3.
FEN_FUNC(GlobalByte0InRange2To3) {
    FEN_CYCLES(7);
    r[0] = RecordByte(r, 0x0204AFF4, 0) - 2 <= 1;
    FEN_RETURN_LR();
}

// Whether the mode byte is 4.
FEN_FUNC(GlobalByte0Is4) {
    FEN_CYCLES(6);
    r[0] = RecordByte(r, 0x0204B014, 0) == 4;
    FEN_RETURN_LR();
}

// Sets the mode byte before a mode starts.
FEN_FUNC(GlobalByte0Set) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, 0x0204B024), r[0]);
    FEN_RETURN_LR();
}

// Start-up step: hands the record's halfword +36, the pool value and 0x400 to
// the routine its pool word names.
FEN_FUNC(GlobalRec36Forward) {
    FEN_CYCLES(7);
    r[1] = fen::LdS16(r, fen::Ld32(r, 0x0204B040) + 36);
    r[0] = fen::Ld32(r, 0x0204B048);
    r[2] = 0x400;
    FEN_JUMP(fen::Ld32(r, 0x0204B044));
}
