// Small helpers at the start of the display code: a forwarding veneer, a
// CRC-32 over a buffer, and 24-bit colours to the console's 15-bit colour word.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using fen::u32;
using namespace fen::regs;
constexpr u32 kVeneerTargetPool = 0x02004F7C, kCrcPolynomialPool = 0x02004FC8;
constexpr u32 kCrcTableSize = 1024, kCrcTableHeapKind = 15;
constexpr u32 kChannelBits = 0xF8;
} // namespace

// Continues in a routine of the game image with every register as the caller left it.
FEN_FUNC(PoolWordVeneer) {
    FEN_CYCLES(5);
    r[12] = fen::Ld32(r, kVeneerTargetPool);
    FEN_JUMP(r[12]);
}

// CRC-32 of a buffer, with a table built for this call and freed after it.
FEN_FUNC(Crc32Buffer) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[0] = kCrcTableSize;
    r[1] = kCrcTableHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[1] = fen::Ld32(r, kCrcPolynomialPool);
    FEN_CALL(Crc32TableBuild);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[5];
    FEN_CALL(Crc32Calc);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Stores a 24-bit colour as a 15-bit colour word, dropping each channel's low three bits.
FEN_FUNC(ColorRgb8To15) {
    FEN_CYCLES(14);
    r[2] = fen::Ld8(r, r[1]) & kChannelBits;
    r[3] = fen::Ld8(r, r[1] + 1) & kChannelBits;
    r[12] = fen::Ld8(r, r[1] + 2) & kChannelBits;
    r[2] = fen::Lsr(r[2], 3) | fen::Lsl(r[3], 2) | fen::Lsl(r[12], 7);
    fen::St16(r, r[0], r[2]);
    FEN_RETURN_LR();
}
