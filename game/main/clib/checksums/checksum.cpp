// The C library's table-driven CRCs, bit count and one-call SHA-1.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using namespace fen::regs;
constexpr u32 kSha1ContextSize = 104;
} // namespace

// Number of set bits of a word, by parallel sums of bits, pairs and nibbles.
FEN_FUNC(BitCount32) {
    FEN_CYCLES(16);
    const u32 m1 = fen::Ld32(r, 0x02084F6C), m2 = fen::Ld32(r, 0x02084F70), m3 = fen::Ld32(r, 0x02084F74);
    u32 d = r[0] - ((r[0] >> 1) & m1);
    d = (d & m2) + ((d >> 2) & m2);
    u32 g = d + (d >> 4);
    g = (g & m3) + ((g & m3) >> 8);
    r[0] = (g + (g >> 16)) & 0xFF;
    FEN_RETURN_LR();
}

// SHA-1 of one buffer, with the context on the stack.
FEN_FUNC(SysSha1Digest) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kSha1ContextSize;
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    r[0] = r[fen::SP];
    FEN_CALL(SysSha1Init);
    r[0] = r[fen::SP];
    r[1] = r[5];
    r[2] = r[4];
    FEN_CALL(SysSha1Update);
    r[0] = r[fen::SP];
    r[1] = r[6];
    FEN_CALL(SysSha1Final);
    FEN_CYCLES(4);
    r[fen::SP] += kSha1ContextSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// CRC-8 table, most-significant bit first; only bit 7 is tested, higher bits ride along.
FEN_FUNC(Crc8TableBuild) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[3] = 0; r[3] < 256; r[3]++) {
        FEN_CYCLES(36);
        r[2] = r[3];
        for (r[12] = 0; r[12] < 8; r[12]++) r[2] = (r[2] & 0x80) ? (r[2] << 1) ^ r[1] : r[2] << 1;
        fen::St8(r, r[0] + r[3], r[2]);
    }
    FEN_POP_RETURN(kR4);
}

// Feeds bytes into the CRC-8 held in a caller cell.
FEN_FUNC(Crc8Update) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld8(r, r[1]);
    for (; r[3] != 0; r[3]--) {
        FEN_CYCLES(8);
        r[4] = fen::Ld8(r, r[2]++);
        r[12] = fen::Ld8(r, r[0] + ((r[12] ^ r[4]) & 0xFF));
    }
    fen::St8(r, r[1], r[12]);
    FEN_POP_RETURN(kR4);
}

// CRC-16 table, reflected.
FEN_FUNC(Crc16TableBuild) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[3] = 0; r[3] < 256; r[3]++) {
        FEN_CYCLES(36);
        r[2] = r[3];
        for (r[12] = 0; r[12] < 8; r[12]++) r[2] = (r[2] & 1) ? (r[2] >> 1) ^ r[1] : r[2] >> 1;
        fen::St16(r, r[0] + 2 * r[3], r[2]);
    }
    FEN_POP_RETURN(kR4);
}

// Feeds bytes into the CRC-16 held in a caller cell.
FEN_FUNC(Crc16Update) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld16(r, r[1]);
    for (; r[3] != 0; r[3]--) {
        FEN_CYCLES(9);
        r[4] = fen::Ld8(r, r[2]++);
        r[12] = fen::Ld16(r, r[0] + 2 * ((r[12] ^ r[4]) & 0xFF)) ^ (r[12] >> 8);
    }
    fen::St16(r, r[1], r[12]);
    FEN_POP_RETURN(kR4);
}

// CRC-32 table, reflected.
FEN_FUNC(Crc32TableBuild) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[3] = 0; r[3] < 256; r[3]++) {
        FEN_CYCLES(36);
        r[2] = r[3];
        for (r[12] = 0; r[12] < 8; r[12]++) r[2] = (r[2] & 1) ? (r[2] >> 1) ^ r[1] : r[2] >> 1;
        fen::St32(r, r[0] + 4 * r[3], r[2]);
    }
    FEN_POP_RETURN(kR4);
}

// Feeds bytes into the CRC-32 held in a caller cell.
FEN_FUNC(Crc32Update) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[12] = fen::Ld32(r, r[1]);
    for (; r[3] != 0; r[3]--) {
        FEN_CYCLES(9);
        r[4] = fen::Ld8(r, r[2]++);
        r[12] = fen::Ld32(r, r[0] + 4 * ((r[12] ^ r[4]) & 0xFF)) ^ (r[12] >> 8);
    }
    fen::St32(r, r[1], r[12]);
    FEN_POP_RETURN(kR4);
}

// CRC-8 of a buffer; the running value lives in the saved-r3 slot.
FEN_FUNC(Crc8Calc) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    fen::St8(r, r[fen::SP], 0);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[fen::SP];
    FEN_CALL(Crc8Update);
    r[0] = fen::Ld8(r, r[fen::SP]);
    FEN_POP_RETURN(kR3);
}

// CRC-16 of a buffer; the running value lives in the saved-r3 slot.
FEN_FUNC(Crc16Calc) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    fen::St16(r, r[fen::SP], 0);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[fen::SP];
    FEN_CALL(Crc16Update);
    r[0] = fen::Ld16(r, r[fen::SP]);
    FEN_POP_RETURN(kR3);
}

// CRC-32 of a buffer: preset to all ones, result inverted.
FEN_FUNC(Crc32Calc) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    fen::St32(r, r[fen::SP], 0xFFFFFFFF);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[fen::SP];
    FEN_CALL(Crc32Update);
    r[0] = ~fen::Ld32(r, r[fen::SP]);
    FEN_POP_RETURN(kR3);
}
