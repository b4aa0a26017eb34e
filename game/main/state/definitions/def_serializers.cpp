// Definition slots (21 bits) and instances (29 bits) in the save image and the
// exchange records: fields written least significant bit first, narrower than
// in memory.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kFlagBits = 4, kFlags2Bits = 1, kIdBits = 10, kCountBits = 7, kExtraBits = 7, kBlockByteBits = 8;
} // namespace

// Flags (4 bits), id (10), extra byte (7).
FEN_FUNC(DefSlotWrite) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[2] = kFlagBits;
    FEN_CALL_NTH(BitStreamWriteBits, 1);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4] + kSlotId;
    r[2] = kIdBits;
    FEN_CALL_NTH(BitStreamWriteBits, 2);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4] + kSlotExtra;
    r[2] = kExtraBits;
    FEN_CALL_NTH(BitStreamWriteBits, 3);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Reads a slot back; bytes +1 and +5 keep what they held.
FEN_FUNC(DefSlotRead) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[2] = kFlagBits;
    FEN_CALL_NTH(BitStreamReadBits, 1);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4] + kSlotId;
    r[2] = kIdBits;
    FEN_CALL_NTH(BitStreamReadBits, 2);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4] + kSlotExtra;
    r[2] = kExtraBits;
    FEN_CALL_NTH(BitStreamReadBits, 3);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// The four slots of a block, 84 bits.
FEN_FUNC(DefSlotsWrite) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = r[5] + r[4] * kSlotSize;
        FEN_CALL(DefSlotWrite);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}

FEN_FUNC(DefSlotsRead) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = r[5] + r[4] * kSlotSize;
        FEN_CALL(DefSlotRead);
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}

// Flags (4 bits), bit 0 of the +2 flags, id (10), count (7), extra byte (7).
FEN_FUNC(DefInstWrite) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[2] = kFlagBits;
    FEN_CALL_NTH(BitStreamWriteBits, 1);
    const u32 fields[4][2] = {
        {kInstFlags2, kFlags2Bits}, {kInstId, kIdBits}, {kInstCount, kCountBits}, {kInstExtra, kExtraBits}};
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4] + fields[i][0];
        r[2] = fields[i][1];
        switch (i) {
        case 0: FEN_CALL_NTH(BitStreamWriteBits, 2); break;
        case 1: FEN_CALL_NTH(BitStreamWriteBits, 3); break;
        case 2: FEN_CALL_NTH(BitStreamWriteBits, 4); break;
        default: FEN_CALL_NTH(BitStreamWriteBits, 5); break;
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Clears the instance, then reads its 29 bits: nothing else survives.
FEN_FUNC(DefInstRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[4];
    r[1] = 0;
    r[2] = kInstSize;
    FEN_CALL(MemSet);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[4] + kInstFlags;
    r[2] = kFlagBits;
    FEN_CALL_NTH(BitStreamReadBits, 1);
    const u32 fields[4][2] = {
        {kInstFlags2, kFlags2Bits}, {kInstId, kIdBits}, {kInstCount, kCountBits}, {kInstExtra, kExtraBits}};
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[4] + fields[i][0];
        r[2] = fields[i][1];
        switch (i) {
        case 0: FEN_CALL_NTH(BitStreamReadBits, 2); break;
        case 1: FEN_CALL_NTH(BitStreamReadBits, 3); break;
        case 2: FEN_CALL_NTH(BitStreamReadBits, 4); break;
        default: FEN_CALL_NTH(BitStreamReadBits, 5); break;
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// The four instances of a block and its byte +32: 124 bits.
FEN_FUNC(DefInstsWrite) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = r[5] + r[4] * kInstSize;
        FEN_CALL(DefInstWrite);
    }
    FEN_CYCLES(4);
    r[0] = r[6];
    r[1] = r[5] + kInstBlockByte;
    r[2] = kBlockByteBits;
    FEN_CALL(BitStreamWriteBits);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}

FEN_FUNC(DefInstsRead) {
    FEN_CYCLES(4);
    fen::Push(r, kR4ToR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[6];
        r[1] = r[5] + r[4] * kInstSize;
        FEN_CALL(DefInstRead);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[5] + kInstBlockByte, 0);
    r[0] = r[6];
    r[1] = r[5] + kInstBlockByte;
    r[2] = kBlockByteBits;
    FEN_CALL(BitStreamReadBits);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4ToR6);
}
