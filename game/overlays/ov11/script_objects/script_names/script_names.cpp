// The first script-object module: its variant byte, the 8-character script
// names that name script sets and host requests, the veneers to ROM routines
// beside them, and the decoding of script operand words into integers, 1/256
// values and tile positions.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// Pool words.
constexpr u32 kInitVariantPool = 0x022E45D8, kFreeVariantPool = 0x022E45F0, kBlankNamePool = 0x022E4658,
              kNameEqualsPool = 0x022E4668, kJumpCPool = 0x022E46F8, kDecodeMaskPool = 0x022E48DC,
              kDecodeFixedMaskPool = 0x022E4908;
constexpr u32 kNameMax = 8;
constexpr u32 kHalfTile = 0x400;

// Copies at most 8 bytes of a name up to its zero, optionally lower-cased, then
// a zero: the body of the two copy-out routines (r0 source, r1 destination).
template <bool Lower>
fen::Flow CopyOut(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = 0;
    for (;;) {
        FEN_CYCLES(5);
        if (r[4] >= kNameMax) break;
        r[0] = fen::Ld8(r, r[6] + r[4]);
        if (r[0] == 0) break;
        if constexpr (Lower) {
            FEN_CALL(CharToLowerAscii);
            FEN_CYCLES(2);
        }
        fen::St8(r, r[5] + r[4], r[0]);
        r[4] += 1;
    }
    FEN_CYCLES(4);
    fen::St8(r, r[5] + r[4], 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The 15-bit value of an operand word with bit 14 as its sign.
inline u32 OperandValue(u32* r, u32 word, u32 maskPool) {
    return (word & 0x4000) ? (word | 0xFFFF8000u) : (word & fen::Ld32(r, maskPool));
}

// One coordinate of a tile pair once its tile value is decoded (r0): times 8
// in 1/256 pixel, plus half a tile when bit 1 of the flags (r4) is set.
inline void TileStore(u32* r, u32 address, u32 value, u32 flags) {
    fen::St32(r, address, fen::Lsl(value, 3));
    if (flags & 2) fen::St32(r, address, fen::Ld32(r, address) + kHalfTile);
}
} // namespace

// Refreshes the module's variant byte at mode start.
FEN_FUNC(ScriptObjModule1Init) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(TextGlobalByte0);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kInitVariantPool), r[0]);
    FEN_POP_RETURN(kR3);
}

// Refreshes the variant byte again at teardown; frees nothing.
FEN_FUNC(ScriptObjModule1Free) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(TextGlobalByte0);
    FEN_CYCLES(3);
    fen::St8(r, fen::Ld32(r, kFreeVariantPool), r[0]);
    FEN_POP_RETURN(kR3);
}

// Empties a name buffer.
FEN_FUNC(ScriptNameClear) {
    FEN_CYCLES(3);
    r[1] = 0;
    fen::St8(r, r[0], r[1]);
    FEN_RETURN_LR();
}

// Copies a name (destination, source) up to and with its zero, at most 8
// bytes: an 8-character name stays unterminated.
FEN_FUNC(ScriptNameCopyN) {
    FEN_CYCLES(2);
    r[3] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[2] = fen::Ld8(r, r[1] + r[3]);
        fen::St8(r, r[0] + r[3], r[2]);
        r[3] += 1;
        if (r[2] == 0 || r[3] >= kNameMax) break;
    }
    FEN_RETURN_LR();
}

// Whether a name is missing, empty, or the blank name of the pool word.
FEN_FUNC(ScriptNameIsBlank) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (r[0] == 0 || fen::Ld8(r, r[0]) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kBlankNamePool);
    r[2] = kNameMax;
    FEN_CALL(StrMatchN);
    FEN_POP_RETURN(kR3);
}

// Compares two names over 8 characters through the ROM routine of the pool word.
FEN_FUNC(ScriptNameEquals) {
    FEN_CYCLES(4);
    r[2] = kNameMax;
    FEN_JUMP(fen::Ld32(r, kNameEqualsPool));
}

// Copies a name (source, destination) into a 9-byte buffer, terminated.
FEN_FUNC(ScriptNameCopyOut) { return CopyOut<false>(f, r); }

// The same, lower-casing A to Z.
FEN_FUNC(ScriptNameCopyLower) { return CopyOut<true>(f, r); }

// Clears the word at r0 and hands it to the ROM loader of the pool word (r2 = 0).
FEN_FUNC(ScriptLiteralJumpC) {
    FEN_CYCLES(5);
    r[2] = 0;
    fen::St32(r, r[0], r[2]);
    FEN_JUMP(fen::Ld32(r, kJumpCPool));
}

// An operand word as a whole number: a 1/256 value rounds toward zero.
FEN_FUNC(ScriptOperandDecode) {
    FEN_CYCLES(6);
    r[1] = OperandValue(r, r[0] & 0xFFFF, kDecodeMaskPool);
    if (r[0] & 0x8000) {
        if (r[1] & 0x80000000u) r[1] += 255;
        r[1] = fen::Asr(r[1], 8);
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// An operand word in 1/256 units: a whole number is scaled up.
FEN_FUNC(ScriptOperandDecodeFixed) {
    FEN_CYCLES(6);
    r[1] = OperandValue(r, r[0] & 0xFFFF, kDecodeFixedMaskPool);
    r[0] = (r[0] & 0x8000) ? r[1] : fen::Lsl(r[1], 8);
    FEN_RETURN_LR();
}

// Four operand words (flags x, flags y, tile x, tile y) to a position pair;
// bit 2 of a flag value keeps that coordinate.
FEN_FUNC(ScriptOperandTilePair) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = r[1];
    r[0] = fen::Ld16(r, r[7]);
    FEN_CALL_NTH(ScriptOperandDecode, 1);
    r[4] = r[0];
    r[0] = fen::Ld16(r, r[7] + 2);
    FEN_CALL_NTH(ScriptOperandDecode, 2);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (!(r[4] & 4)) {
        r[0] = fen::Ld16(r, r[7] + 4);
        FEN_CALL_NTH(ScriptOperandDecodeFixed, 1);
        FEN_CYCLES(4);
        TileStore(r, r[6], r[0], r[4]);
    }
    FEN_CYCLES(3);
    if (!(r[5] & 4)) {
        r[0] = fen::Ld16(r, r[7] + 6);
        FEN_CALL_NTH(ScriptOperandDecodeFixed, 2);
        FEN_CYCLES(4);
        TileStore(r, r[6] + 4, r[0], r[5]);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Six operand words (flags x, flags y, tile x, tile y, delta x, delta y) to a
// start and an end pair; a kept coordinate starts at the current pair's.
FEN_FUNC(ScriptOperandTilePairDelta) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    r[0] = fen::Ld16(r, r[8]);
    FEN_CALL_NTH(ScriptOperandDecode, 1);
    r[4] = r[0];
    r[0] = fen::Ld16(r, r[8] + 2);
    FEN_CALL_NTH(ScriptOperandDecode, 2);
    fen::Push(r, kR0); // fy
    r[0] = fen::Ld16(r, r[8] + 8);
    FEN_CALL_NTH(ScriptOperandDecodeFixed, 1);
    fen::Push(r, kR0); // dx
    r[0] = fen::Ld16(r, r[8] + 10);
    FEN_CALL_NTH(ScriptOperandDecodeFixed, 2);
    fen::Push(r, kR0); // dy
    FEN_CYCLES(3);
    if (r[4] & 4) {
        fen::St32(r, r[7], fen::Ld32(r, r[5]));
    } else {
        r[0] = fen::Ld16(r, r[8] + 4);
        FEN_CALL_NTH(ScriptOperandDecodeFixed, 3);
        FEN_CYCLES(4);
        TileStore(r, r[7], r[0], r[4]);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[6], fen::Ld32(r, r[7]) + fen::Lsl(fen::Ld32(r, r[fen::SP] + 4), 3));
    r[4] = fen::Ld32(r, r[fen::SP] + 8);
    if (r[4] & 4) {
        fen::St32(r, r[7] + 4, fen::Ld32(r, r[5] + 4));
    } else {
        r[0] = fen::Ld16(r, r[8] + 6);
        FEN_CALL_NTH(ScriptOperandDecodeFixed, 4);
        FEN_CYCLES(4);
        TileStore(r, r[7] + 4, r[0], r[4]);
    }
    FEN_CYCLES(5);
    fen::St32(r, r[6] + 4, fen::Ld32(r, r[7] + 4) + fen::Lsl(fen::Ld32(r, r[fen::SP]), 3));
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
