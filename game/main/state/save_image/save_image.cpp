// The game state's piece of the save image: its lasting fields packed least
// significant bit first, narrower than in memory (27,662 bits, no header or
// checksum), and the single-record and single-pair forms of the exchange data.
#include "game/main/state/layout.h"

using namespace gamestate;

namespace {
constexpr u32 kSavePool = 0x0200DC40, kLoadPool = 0x0200DF28;

// Field widths.
constexpr u32 kFlagsBits = 8, kValueBits = 11, kIdBits = 11, kOwnerBits = 3;
constexpr u32 kStoreBits = 11, kPickBits = 11, kPairBits = 10;
constexpr u32 kSlotWordBits = 24, kCounterWordBits = 24, kHalfABits = 12, kHalfBBits = 12, kHalfCBits = 8,
              kBoundByteBits = 8, kBoundWordBits = 16, kCountdownBits = 16, kPickedBits = 16;
constexpr u32 kArrays = 3, kPickSets = 2, kPick8 = 8, kPick4 = 4;
constexpr u32 kPick8SetBytes = 32, kPick4SetBytes = 16;

// One routine body serves both directions: the save writes each field, the
// load reads it back in the same order.
template <bool Write>
fen::Flow Bits(fen::Frame& f, u32* r, u32 source, u32 bits, u32 nthBitStreamWriteBits, u32 nthBitStreamReadBits) {
    r[0] = r[fen::SP], r[1] = source, r[2] = bits;
    if constexpr (Write)
        FEN_CALL_NTH(BitStreamWriteBits, nthBitStreamWriteBits);
    else
        FEN_CALL_NTH(BitStreamReadBits, nthBitStreamReadBits);
    return fen::Flow::Next;
}

#define STATE_BITS(source, bits, nthBitStreamWriteBits, nthBitStreamReadBits)                     \
    do {                                                                                          \
        FEN_CYCLES(4);                                                                            \
        FEN_DO(Bits<Write>(f, r, (source), (bits), nthBitStreamWriteBits, nthBitStreamReadBits)); \
    } while (0)

template <bool Write>
fen::Flow StateImage(fen::Frame& f, u32* r, u32 pool, u32 nthBitStreamWriteBits, u32 nthBitStreamReadBits) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kStreamSize;
    r[2] = r[1], r[1] = r[0], r[0] = r[fen::SP];
    if constexpr (Write)
        FEN_CALL(BitStreamInitClear);
    else
        FEN_CALL(BitStreamInit);

    // GameRec arrays: flags, value, id, owner.
    for (r[5] = 0; r[5] < kArrays; r[5]++) {
        for (r[6] = 0; r[6] < gamestate::kArrayRecords; r[6]++) {
            r[4] = GameStateVia(r, pool) + r[5] * gamestate::kArrayBytes + r[6] * kGameRecBytes;
            STATE_BITS(r[4] + kGameRecFlags, kFlagsBits, nthBitStreamWriteBits, nthBitStreamReadBits);
            STATE_BITS(r[4] + kGameRecValue, kValueBits, nthBitStreamWriteBits + 1, nthBitStreamReadBits + 1);
            STATE_BITS(r[4] + kGameRecId, kIdBits, nthBitStreamWriteBits + 2, nthBitStreamReadBits + 2);
            STATE_BITS(r[4] + kGameRecOwner, kOwnerBits, nthBitStreamWriteBits + 3, nthBitStreamReadBits + 3);
        }
    }
    // Store ids, then store values.
    r[4] = GameStateVia(r, pool);
    for (r[5] = 0; r[5] < gamestate::kStoreSlots; r[5]++)
        STATE_BITS(r[4] + gamestate::kStoreIds + 2 * r[5], kStoreBits, nthBitStreamWriteBits + 4,
                   nthBitStreamReadBits + 4);
    r[4] = GameStateVia(r, pool);
    for (r[5] = 0; r[5] < gamestate::kStoreSlots; r[5]++)
        STATE_BITS(r[4] + gamestate::kStoreValues + 2 * r[5], kStoreBits, nthBitStreamWriteBits + 5,
                   nthBitStreamReadBits + 5);
    // Pick sets: the 8-entry block, then the 4-entry block of each set.
    for (r[5] = 0; r[5] < kPickSets; r[5]++) {
        r[4] = GameStateVia(r, pool);
        for (r[6] = 0; r[6] < kPick8; r[6]++) {
            r[7] = r[4] + gamestate::kPick8Blocks + r[5] * kPick8SetBytes + r[6] * kPairBytes;
            STATE_BITS(r[7] + kPairId, kPickBits, nthBitStreamWriteBits + 6, nthBitStreamReadBits + 6);
            STATE_BITS(r[7] + kPairValue, kPickBits, nthBitStreamWriteBits + 7, nthBitStreamReadBits + 7);
        }
        for (r[6] = 0; r[6] < kPick4; r[6]++) {
            r[7] = r[4] + gamestate::kPick4Blocks + r[5] * kPick4SetBytes + r[6] * kPairBytes;
            STATE_BITS(r[7] + kPairId, kPickBits, nthBitStreamWriteBits + 8, nthBitStreamReadBits + 8);
            STATE_BITS(r[7] + kPairValue, kPickBits, nthBitStreamWriteBits + 9, nthBitStreamReadBits + 9);
        }
    }
    // Slot words and counters.
    r[4] = GameStateVia(r, pool);
    for (r[5] = 0; r[5] < kArrays; r[5]++)
        STATE_BITS(r[4] + gamestate::kSlotWords + 4 * r[5], kSlotWordBits, nthBitStreamWriteBits + 10,
                   nthBitStreamReadBits + 10);
    r[4] = GameStateVia(r, pool);
    STATE_BITS(r[4] + gamestate::kCounterWord, kCounterWordBits, nthBitStreamWriteBits + 11,
               nthBitStreamReadBits + 11);
    STATE_BITS(r[4] + gamestate::kCounterHalfA, kHalfABits, nthBitStreamWriteBits + 12, nthBitStreamReadBits + 12);
    STATE_BITS(r[4] + gamestate::kCounterHalfB, kHalfBBits, nthBitStreamWriteBits + 13, nthBitStreamReadBits + 13);
    STATE_BITS(r[4] + gamestate::kCounterHalfC, kHalfCBits, nthBitStreamWriteBits + 14, nthBitStreamReadBits + 14);
    STATE_BITS(r[4] + gamestate::kReqBoundByte, kBoundByteBits, nthBitStreamWriteBits + 15,
               nthBitStreamReadBits + 15);
    STATE_BITS(r[4] + gamestate::kReqBoundWord, kBoundWordBits, nthBitStreamWriteBits + 16,
               nthBitStreamReadBits + 16);
    STATE_BITS(r[4] + gamestate::kReqCountdown, kCountdownBits, nthBitStreamWriteBits + 17,
               nthBitStreamReadBits + 17);
    STATE_BITS(r[4] + gamestate::kReqPicked, kPickedBits, nthBitStreamWriteBits + 18, nthBitStreamReadBits + 18);

    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(BitStreamEnd);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize;
    FEN_POP_RETURN(kR4ToR7);
}

// One GameRec in 33 bits (flags, value, id, owner) on the caller's stream.
template <bool Write>
fen::Flow RecordForm(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0], r[4] = r[1];
    const u32 fields[4][2] = {
        {kGameRecFlags, kFlagsBits}, {kGameRecValue, kValueBits}, {kGameRecId, kIdBits}, {kGameRecOwner, kOwnerBits}};
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(4);
        r[0] = r[5], r[1] = r[4] + fields[i][0], r[2] = fields[i][1];
        if constexpr (Write) {
            switch (i) {
            case 0: FEN_CALL_NTH(BitStreamWriteBits, 1); break;
            case 1: FEN_CALL_NTH(BitStreamWriteBits, 2); break;
            case 2: FEN_CALL_NTH(BitStreamWriteBits, 3); break;
            default: FEN_CALL_NTH(BitStreamWriteBits, 4); break;
            }
        } else {
            switch (i) {
            case 0: FEN_CALL_NTH(BitStreamReadBits, 1); break;
            case 1: FEN_CALL_NTH(BitStreamReadBits, 2); break;
            case 2: FEN_CALL_NTH(BitStreamReadBits, 3); break;
            default: FEN_CALL_NTH(BitStreamReadBits, 4); break;
            }
        }
    }
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}

// One GamePair in 20 bits (id, value).
template <bool Write>
fen::Flow PairForm(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0], r[4] = r[1];
    r[1] = r[4] + kPairId, r[2] = kPairBits;
    if constexpr (Write)
        FEN_CALL_NTH(BitStreamWriteBits, 1);
    else
        FEN_CALL_NTH(BitStreamReadBits, 1);
    FEN_CYCLES(4);
    r[0] = r[5], r[1] = r[4] + kPairValue, r[2] = kPairBits;
    if constexpr (Write)
        FEN_CALL_NTH(BitStreamWriteBits, 2);
    else
        FEN_CALL_NTH(BitStreamReadBits, 2);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5);
}
} // namespace

// Packs the game state into the buffer (cleared first); r0 = the stream's bit
// index in its last byte.
FEN_FUNC(GameStateSave) { return StateImage<true>(f, r, kSavePool, 1, 1); }

// Reads the game state back from an image; fields beyond their saved width keep
// their high bits, the current-array and pick-set selections stay as they are.
FEN_FUNC(GameStateLoad) { return StateImage<false>(f, r, kLoadPool, 1, 1); }

FEN_FUNC(GameRecWrite) { return RecordForm<true>(f, r); }

FEN_FUNC(GameRecRead) { return RecordForm<false>(f, r); }

FEN_FUNC(GamePairWrite) { return PairForm<true>(f, r); }

FEN_FUNC(GamePairRead) { return PairForm<false>(f, r); }
