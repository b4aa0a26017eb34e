// The compact bit form of a state entry (at most 256 bits) in which an
// entry travels as a code of characters.
#include "game/declarations/main.h"
#include "game/main/roster/state_table/state_layout.h"

using namespace roster;

namespace {
constexpr u32 kHighBit = 10, kLowBits = 10;
constexpr u32 kStreamBits = 0; // the scratch byte at the frame's base
} // namespace

// Reads the compact form into an entry, rebuilding what it does not carry.
FEN_FUNC(StateEntryReadCompact) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[4], r[1] = r[5] + kStKind, r[2] = 4;
    FEN_CALL_NTH(BitStreamReadBits, 1);
    r[0] = r[4], r[1] = r[5] + kStByteA;
    FEN_CALL(BitStreamReadPair7);
    r[6] = fen::Ld8(r, r[5] + kStKind);
    if (r[6] == kStKindOwn) {
        r[0] = r[4], r[1] = r[5] + kStRandom24, r[2] = 24;
        FEN_CALL_NTH(BitStreamReadBits, 2);
    } else {
        fen::St32(r, r[5] + kStRandom24, 0);
    }
    fen::St32(r, r[5] + kStCountLo, 0);
    fen::St32(r, r[5] + kStCountHi, 0);
    r[0] = r[4], r[1] = r[5] + kStId, r[2] = 64;
    FEN_CALL_NTH(BitStreamReadBits, 3);
    r[0] = r[4], r[1] = r[5] + kStPrinterByte, r[2] = 4;
    FEN_CALL_NTH(BitStreamReadBits, 4);
    r[0] = r[4], r[1] = r[5] + kStName, r[2] = 80;
    FEN_CALL_NTH(BitStreamReadBits, 5);
    if (r[6] == kStKindOwn) {
        fen::St16(r, r[5] + kStValue160, 0);
        fen::St16(r, r[5] + kStValue162, 0);
    } else {
        r[0] = r[4], r[1] = r[5] + kStValue160, r[2] = kLowBits;
        FEN_CALL_NTH(BitStreamReadBits, 6);
        r[0] = r[4], r[1] = r[5] + kStValue162, r[2] = kLowBits;
        FEN_CALL_NTH(BitStreamReadBits, 7);
    }
    r[0] = r[4], r[1] = r[5] + kStData164, r[2] = 64;
    FEN_CALL_NTH(BitStreamReadBits, 8);
    r[0] = fen::Ld8(r, r[5] + kStByteA);
    FEN_CALL(Def12SByte);
    fen::St8(r, r[5] + kStByte172, r[0]);
    fen::St8(r, r[5] + kStFlag173, 1);
    r[0] = r[4], r[1] = r[fen::SP] + kStreamBits, r[2] = 1;
    FEN_CALL_NTH(BitStreamReadBits, 9);
    fen::St8(r, r[5] + kStMode, fen::Ld8(r, r[fen::SP] + kStreamBits) != 0 ? 1 : 0);
    r[0] = r[4], r[1] = r[fen::SP] + kStreamBits, r[2] = 1;
    FEN_CALL_NTH(BitStreamReadBits, 10);
    if (fen::Ld8(r, r[fen::SP] + kStreamBits) == 1)
        fen::St8(r, r[5] + kStMode, fen::Ld8(r, r[5] + kStMode) | kModeCreated);
    if (r[6] != kStKindOwn) {
        r[0] = fen::Ld8(r, r[5] + kStMode);
        FEN_CALL(ModeToFlagsMap);
        if (r[0] == 0) {
            r[0] = r[4], r[1] = r[fen::SP] + kStreamBits, r[2] = 1;
            FEN_CALL_NTH(BitStreamReadBits, 11);
            fen::St16(r, r[5] + kStValue160,
                      fen::Ld16(r, r[5] + kStValue160) | (fen::Ld8(r, r[fen::SP] + kStreamBits) & 1) << kHighBit);
            r[0] = r[4], r[1] = r[fen::SP] + kStreamBits, r[2] = 1;
            FEN_CALL_NTH(BitStreamReadBits, 12);
            fen::St16(r, r[5] + kStValue162,
                      fen::Ld16(r, r[5] + kStValue162) | (fen::Ld8(r, r[fen::SP] + kStreamBits) & 1) << kHighBit);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Appends an entry's compact form.
FEN_FUNC(StateEntryWriteCompact) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld8(r, r[5] + kStKind);
    r[0] = r[4], r[1] = r[5] + kStKind, r[2] = 4;
    FEN_CALL_NTH(BitStreamWriteBits, 1);
    r[0] = r[4], r[1] = r[5] + kStByteA;
    FEN_CALL(BitStreamWritePair7);
    if (r[6] == kStKindOwn) {
        r[0] = r[4], r[1] = r[5] + kStRandom24, r[2] = 24;
        FEN_CALL_NTH(BitStreamWriteBits, 2);
    }
    r[0] = r[4], r[1] = r[5] + kStId, r[2] = 64;
    FEN_CALL_NTH(BitStreamWriteBits, 3);
    r[0] = r[4], r[1] = r[5] + kStPrinterByte, r[2] = 4;
    FEN_CALL_NTH(BitStreamWriteBits, 4);
    r[0] = r[4], r[1] = r[5] + kStName, r[2] = 80;
    FEN_CALL_NTH(BitStreamWriteBits, 5);
    if (r[6] != kStKindOwn) {
        r[0] = r[4], r[1] = r[5] + kStValue160, r[2] = kLowBits;
        FEN_CALL_NTH(BitStreamWriteBits, 6);
        r[0] = r[4], r[1] = r[5] + kStValue162, r[2] = kLowBits;
        FEN_CALL_NTH(BitStreamWriteBits, 7);
    }
    r[0] = r[4], r[1] = r[5] + kStData164, r[2] = 64;
    FEN_CALL_NTH(BitStreamWriteBits, 8);
    r[0] = r[4], r[1] = fen::Ld32(r, (fen::Ld8(r, r[5] + kStMode) & 1) != 0 ? 0x0205C684 : 0x0205C680), r[2] = 1;
    FEN_CALL_NTH(BitStreamWriteBits, 9);
    r[0] = r[4], r[1] = fen::Ld32(r, 0x0205C684), r[2] = 1;
    FEN_CALL_NTH(BitStreamWriteBits, 10);
    if (r[6] != kStKindOwn) {
        r[0] = fen::Ld8(r, r[5] + kStMode);
        FEN_CALL(ModeToFlagsMap);
        if (r[0] == 0) {
            fen::St8(r, r[fen::SP], fen::Ld16(r, r[5] + kStValue160) >> kHighBit & 1);
            r[0] = r[4], r[1] = r[fen::SP], r[2] = 1;
            FEN_CALL_NTH(BitStreamWriteBits, 11);
            fen::St8(r, r[fen::SP], fen::Asr(fen::LdS16(r, r[5] + kStValue162), kHighBit) & 1);
            r[0] = r[4], r[1] = r[fen::SP], r[2] = 1;
            FEN_CALL_NTH(BitStreamWriteBits, 12);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
