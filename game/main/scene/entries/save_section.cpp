// The entry block's section of the save image and the 130-bit entry format
// that the save image, the entry code and the wireless exchange share.
#include "game/main/scene/layout.h"
#include "game/main/variables/layout.h"

using namespace scene;

namespace {
using gamevars::kStreamSize, gamevars::kStreamBitIndex;

// The entry's fields up to the extra flag, in stream order: offset and width.
constexpr struct {
    u32 at, bits;
} kHead[] = {{kEntryState, 4}, {kEntryKind, 4}, {kEntryVariant, 4},   {kEntryIdA, 11},  {kEntryIdB, 11},
             {kEntryIdC, 11},  {kEntryIdD, 10}, {kEntryParamKind, 4}, {kEntryParam, 11}};
} // namespace

// Appends an entry's 130 bits to a bit stream.
FEN_FUNC(Entry32Write) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1];
    fen::St8(r, r[fen::SP], 0);
    fen::St8(r, r[fen::SP] + 1, 0xFF);
    u32 site = 0;
    for (const auto& field : kHead) {
        r[0] = r[4], r[1] = r[5] + field.at, r[2] = field.bits;
        switch (++site) { // one call site per field
        case 1: FEN_CALL_NTH(BitStreamWriteBits, 1); break;
        case 2: FEN_CALL_NTH(BitStreamWriteBits, 2); break;
        case 3: FEN_CALL_NTH(BitStreamWriteBits, 3); break;
        case 4: FEN_CALL_NTH(BitStreamWriteBits, 4); break;
        case 5: FEN_CALL_NTH(BitStreamWriteBits, 5); break;
        case 6: FEN_CALL_NTH(BitStreamWriteBits, 6); break;
        case 7: FEN_CALL_NTH(BitStreamWriteBits, 7); break;
        case 8: FEN_CALL_NTH(BitStreamWriteBits, 8); break;
        default: FEN_CALL_NTH(BitStreamWriteBits, 9); break;
        }
    }
    r[0] = r[4];
    r[1] = r[fen::SP] + (fen::Ld8(r, r[5] + kEntryExtra) == 1 ? 1 : 0);
    r[2] = 1;
    FEN_CALL_NTH(BitStreamWriteBits, 10);
    r[0] = r[4], r[1] = r[5] + kEntryExtraValue, r[2] = 11;
    FEN_CALL_NTH(BitStreamWriteBits, 11);
    r[0] = r[4], r[1] = r[5] + kEntryRandom, r[2] = 24;
    FEN_CALL_NTH(BitStreamWriteBits, 12);
    r[0] = r[4], r[1] = r[5] + kEntryKey;
    FEN_CALL(BitStreamWritePair);
    r[0] = r[4], r[1] = r[5] + kEntrySymbol, r[2] = 8;
    FEN_CALL_NTH(BitStreamWriteBits, 13);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR5);
}

// Reads an entry's 130 bits from a bit stream.
FEN_FUNC(Entry32Read) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1];
    u32 site = 0;
    for (const auto& field : kHead) {
        r[0] = r[4], r[1] = r[5] + field.at, r[2] = field.bits;
        switch (++site) {
        case 1: FEN_CALL_NTH(BitStreamReadBits, 1); break;
        case 2: FEN_CALL_NTH(BitStreamReadBits, 2); break;
        case 3: FEN_CALL_NTH(BitStreamReadBits, 3); break;
        case 4: FEN_CALL_NTH(BitStreamReadBits, 4); break;
        case 5: FEN_CALL_NTH(BitStreamReadBits, 5); break;
        case 6: FEN_CALL_NTH(BitStreamReadBits, 6); break;
        case 7: FEN_CALL_NTH(BitStreamReadBits, 7); break;
        case 8: FEN_CALL_NTH(BitStreamReadBits, 8); break;
        default: FEN_CALL_NTH(BitStreamReadBits, 9); break;
        }
    }
    r[0] = r[4], r[1] = r[fen::SP], r[2] = 1;
    FEN_CALL_NTH(BitStreamReadBits, 10);
    fen::St8(r, r[5] + kEntryExtra, fen::Ld8(r, r[fen::SP]) != 0 ? 1 : 0);
    r[0] = r[4], r[1] = r[5] + kEntryExtraValue, r[2] = 11;
    FEN_CALL_NTH(BitStreamReadBits, 11);
    r[0] = r[4], r[1] = r[5] + kEntryRandom, r[2] = 24;
    FEN_CALL_NTH(BitStreamReadBits, 12);
    r[0] = r[4], r[1] = r[5] + kEntryKey;
    FEN_CALL(BitStreamReadPair);
    r[0] = r[4], r[1] = r[5] + kEntrySymbol, r[2] = 8;
    FEN_CALL_NTH(BitStreamReadBits, 13);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR5);
}

// Writes the entry block into its section of the save image; returns the stream's bit position.
FEN_FUNC(Entry32BlockSave) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kStreamSize;
    r[2] = r[1], r[1] = r[0], r[0] = r[fen::SP];
    FEN_CALL(BitStreamInitClear);
    r[4] = fen::Ld32(r, 0x0205FD84);
    for (u32 area : {kArea0, kArea256, kArea512}) {
        for (r[5] = 0; r[5] < kAreaEntries; r[5]++) {
            FEN_CYCLES(6);
            r[0] = r[fen::SP], r[1] = fen::Ld32(r, r[4] + kAnchorBlock) + area + fen::Lsl(r[5], 5);
            FEN_CALL_NTH(Entry32Write, 1);
        }
    }
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, r[4] + kAnchorBlock) + kArea768;
    FEN_CALL_NTH(Entry32Write, 2);
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, r[4] + kAnchorBlock) + kArea800;
    FEN_CALL_NTH(Entry32Write, 3);
    for (r[5] = 0; r[5] < kHistoryRecords; r[5]++) {
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, r[4] + kAnchorBlock) + kHistory + r[5] * kHistoryRecordBytes;
        r[0] = r[fen::SP], r[1] = r[6] + kTailDigest, r[2] = 32;
        FEN_CALL_NTH(BitStreamWriteBits, 1);
        r[0] = r[fen::SP], r[1] = r[6] + kTailRandom, r[2] = 24;
        FEN_CALL_NTH(BitStreamWriteBits, 2);
        r[0] = r[fen::SP], r[1] = r[6] + kTailKey;
        FEN_CALL(BitStreamWritePair);
    }
    r[0] = r[fen::SP];
    FEN_CALL(BitStreamEnd);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize;
    FEN_POP_RETURN(kR4ToR6);
}

// Reads the entry block from its section of the save image; returns the
// stream's bit position and leaves a fresh random word behind.
FEN_FUNC(Entry32BlockLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kStreamSize;
    r[2] = r[1], r[1] = r[0], r[0] = r[fen::SP];
    FEN_CALL(BitStreamInit);
    r[4] = fen::Ld32(r, 0x0205FC1C);
    for (u32 area : {kArea0, kArea256, kArea512}) {
        for (r[5] = 0; r[5] < kAreaEntries; r[5]++) {
            FEN_CYCLES(6);
            r[0] = r[fen::SP], r[1] = fen::Ld32(r, r[4] + kAnchorBlock) + area + fen::Lsl(r[5], 5);
            FEN_CALL_NTH(Entry32Read, 1);
        }
    }
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, r[4] + kAnchorBlock) + kArea768;
    FEN_CALL_NTH(Entry32Read, 2);
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, r[4] + kAnchorBlock) + kArea800;
    FEN_CALL_NTH(Entry32Read, 3);
    for (r[5] = 0; r[5] < kHistoryRecords; r[5]++) {
        FEN_CYCLES(8);
        r[6] = fen::Ld32(r, r[4] + kAnchorBlock) + kHistory + r[5] * kHistoryRecordBytes;
        r[0] = r[fen::SP], r[1] = r[6] + kTailDigest, r[2] = 32;
        FEN_CALL_NTH(BitStreamReadBits, 1);
        r[0] = r[fen::SP], r[1] = r[6] + kTailRandom, r[2] = 24;
        FEN_CALL_NTH(BitStreamReadBits, 2);
        r[0] = r[fen::SP], r[1] = r[6] + kTailKey;
        FEN_CALL(BitStreamReadPair);
    }
    r[0] = r[fen::SP];
    FEN_CALL(BitStreamEnd);
    FEN_CALL(Rand16Next);
    FEN_CALL(StoreWordArg);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize;
    FEN_POP_RETURN(kR4ToR6);
}
