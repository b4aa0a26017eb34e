// The state table's section of the save image: the section word, the 32
// entries, the member slot with two of its extra halfwords, and the identity
// ring, as fixed-width fields of a least-significant-bit-first stream.
#include "game/declarations/main.h"
#include "game/main/roster/state_table/state_layout.h"

using namespace roster;

namespace {
constexpr u32 kStream = 0, kFrame = 16;
constexpr u32 kStreamBitPos = 8;
constexpr u32 kSectionWordBits = 32, kRingIndexBits = 32, kIdBits = 64, kExtraBits = 11;

// How a field moves: plain bits, two 8-bit bytes, a 7-bit byte through the
// forwarders, the four cells.
enum FieldKind : u32 { kBits, kPair, kSeven, kCells };
struct Field {
    u32 offset, bits, kind;
};
// clang-format off
constexpr Field kEntryFields[] = {
    {kStKind, 4, kBits}, {kStByteA, 16, kPair}, {kStRandom24, 24, kBits}, {kStCountLo, 64, kBits}, {kStId, 64, kBits},
    {kStPrinterByte, 4, kBits}, {kStName, 80, kBits}, {kStData50, 288, kBits}, {kStData86, 576, kBits},
    {kStValue160, 11, kBits}, {kStValue162, 11, kBits}, {kStData164, 64, kBits}, {kStByte172, 8, kBits},
};
constexpr Field kMemberFields[] = {
    {kMemFlags, 4, kBits}, {kMemByte1, 7, kBits}, {kMemByte2, 16, kPair}, {kMemKind, 11, kBits},
    {kMemByte6, 7, kSeven}, {kMemByte7, 7, kSeven}, {kMemHalf8, 10, kBits}, {kMemHalf10, 10, kBits},
    {kMemBytes12, 8, kBits}, {kMemBytes12 + 1, 8, kBits}, {kMemBytes14, 8, kBits}, {kMemBytes14 + 1, 8, kBits},
    {kMemWord16, 24, kBits}, {kMemIdSet, 69, kBits}, {kMemByte32, 4, kBits}, {kMemCells, 0, kCells},
    {kMemName, 80, kBits},
};
// clang-format on
constexpr u32 kEntryFieldCount = sizeof(kEntryFields) / sizeof(kEntryFields[0]);
constexpr u32 kMemberFieldCount = sizeof(kMemberFields) / sizeof(kMemberFields[0]);
constexpr u32 kFlagBits = 1, kModeBits = 2;
} // namespace

// Opens the stream over the buffer (r0, r1 bytes), moves the section word and
// the 32 entries; leaves the head in r4 and the member slot in r6.
#define SECTION_OPEN(initOp, bitsOp, wordPool, headPool, entryOp)                                     \
    FEN_CYCLES(8);                                                                                    \
    fen::Push(r, kR4 | kR5 | kR6 | kLr);                                                              \
    r[fen::SP] -= kFrame;                                                                             \
    r[2] = r[1];                                                                                      \
    r[1] = r[0];                                                                                      \
    r[0] = r[fen::SP] + kStream;                                                                      \
    FEN_CALL(initOp);                                                                                 \
    r[0] = r[fen::SP] + kStream, r[1] = fen::Ld32(r, wordPool), r[2] = kSectionWordBits;              \
    FEN_CALL_NTH(bitsOp, 1);                                                                          \
    r[4] = fen::Ld32(r, headPool);                                                                    \
    for (r[5] = 0; r[5] < kStateEntries; r[5]++) {                                                    \
        FEN_CYCLES(5);                                                                                \
        r[0] = r[fen::SP] + kStream, r[1] = fen::Ld32(r, r[4] + kHeadTable) + kStateEntrySize * r[5]; \
        FEN_CALL(entryOp);                                                                            \
    }                                                                                                 \
    r[6] = fen::Ld32(r, r[4] + kHeadSlot)

// The member fields of the slot at r6, through the stream at the frame's base.
#define SECTION_MEMBER(bitsOp, pairOp, sevenOp, cellsOp)                                                        \
    for (r[5] = 0; r[5] < kMemberFieldCount; r[5]++) {                                                          \
        FEN_CYCLES(6);                                                                                          \
        r[0] = r[fen::SP] + kStream, r[1] = r[6] + kMemberFields[r[5]].offset, r[2] = kMemberFields[r[5]].bits; \
        switch (kMemberFields[r[5]].kind) {                                                                     \
        case kPair: FEN_CALL(pairOp); break;                                                                    \
        case kSeven: FEN_CALL(sevenOp); break;                                                                  \
        case kCells: FEN_CALL(cellsOp); break;                                                                  \
        default: FEN_CALL_NTH(bitsOp, 2); break;                                                                \
        }                                                                                                       \
    }

// Extra halfwords B and C of the slot at r6, then the ring's index and identities (head in r4).
#define SECTION_EXTRAS_AND_RING(bitsOp)                                                        \
    FEN_CYCLES(6);                                                                             \
    r[0] = r[fen::SP] + kStream, r[1] = r[6] + kSlotExtra + 2, r[2] = kExtraBits;              \
    FEN_CALL_NTH(bitsOp, 3);                                                                   \
    r[0] = r[fen::SP] + kStream, r[1] = r[6] + kSlotExtra + 4, r[2] = kExtraBits;              \
    FEN_CALL_NTH(bitsOp, 4);                                                                   \
    r[6] = fen::Ld32(r, r[4] + kHeadRing);                                                     \
    r[0] = r[fen::SP] + kStream, r[1] = r[6] + kRingNext, r[2] = kRingIndexBits;               \
    FEN_CALL_NTH(bitsOp, 5);                                                                   \
    for (r[5] = 0; r[5] < kRingCount; r[5]++) {                                                \
        FEN_CYCLES(5);                                                                         \
        r[0] = r[fen::SP] + kStream, r[1] = r[6] + kRingIds + kIdBytes * r[5], r[2] = kIdBits; \
        FEN_CALL_NTH(bitsOp, 6);                                                               \
    }

// Appends one entry record.
FEN_FUNC(StateEntryWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; r[6] < kEntryFieldCount; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[4], r[1] = r[5] + kEntryFields[r[6]].offset, r[2] = kEntryFields[r[6]].bits;
        if (kEntryFields[r[6]].kind == kPair) {
            FEN_CALL(BitStreamWritePair);
        } else {
            FEN_CALL_NTH(BitStreamWriteBits, 1);
        }
    }
    FEN_CYCLES(6);
    r[0] = r[4];
    r[1] = fen::Ld32(r, fen::Ld8(r, r[5] + kStFlag173) == 1 ? 0x0205C540 : 0x0205C544);
    r[2] = kFlagBits;
    FEN_CALL_NTH(BitStreamWriteBits, 2);
    r[0] = r[4], r[1] = r[5] + kStMode, r[2] = kModeBits;
    FEN_CALL_NTH(BitStreamWriteBits, 3);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Reads one entry record into an entry.
FEN_FUNC(StateEntryRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; r[6] < kEntryFieldCount; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[4], r[1] = r[5] + kEntryFields[r[6]].offset, r[2] = kEntryFields[r[6]].bits;
        if (kEntryFields[r[6]].kind == kPair) {
            FEN_CALL(BitStreamReadPair);
        } else {
            FEN_CALL_NTH(BitStreamReadBits, 1);
        }
    }
    FEN_CYCLES(6);
    r[0] = r[4], r[1] = r[fen::SP], r[2] = kFlagBits;
    FEN_CALL_NTH(BitStreamReadBits, 2);
    fen::St8(r, r[5] + kStFlag173, fen::Ld8(r, r[fen::SP]) != 0 ? 1 : 0);
    r[0] = r[4], r[1] = r[5] + kStMode, r[2] = kModeBits;
    FEN_CALL_NTH(BitStreamReadBits, 3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Writes the whole section; the stream's final bit position.
FEN_FUNC(StateTableSave) {
    SECTION_OPEN(BitStreamInitClear, BitStreamWriteBits, 0x0205C194, 0x0205C198, StateEntryWrite);
    SECTION_MEMBER(BitStreamWriteBits, BitStreamWritePair, RosterForwardR2SevenB, DefSlotsWrite);
    SECTION_EXTRAS_AND_RING(BitStreamWriteBits);
    r[0] = r[fen::SP] + kStream;
    FEN_CALL(BitStreamEnd);
    r[0] = fen::Ld32(r, r[fen::SP] + kStream + kStreamBitPos);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Reads the whole section back; the seed word is drawn afresh.
FEN_FUNC(StateTableLoad) {
    SECTION_OPEN(BitStreamInit, BitStreamReadBits, 0x0205BFA8, 0x0205BFAC, StateEntryRead);
    r[0] = r[6], r[1] = 0, r[2] = kMemberSize;
    FEN_CALL_NTH(MemSet, 1);
    SECTION_MEMBER(BitStreamReadBits, BitStreamReadPair, RosterForwardR2Seven, DefSlotsRead);
    FEN_CYCLES(6);
    // Extra halfword A is not stored: it comes back as 0.
    r[0] = r[6] + kSlotExtra, r[1] = 0, r[2] = 6;
    FEN_CALL_NTH(MemSet, 2);
    SECTION_EXTRAS_AND_RING(BitStreamReadBits);
    r[0] = r[fen::SP] + kStream;
    FEN_CALL(BitStreamEnd);
    FEN_CALL(Rand16Next);
    FEN_CALL(StoreWordArg);
    r[0] = fen::Ld32(r, r[fen::SP] + kStream + kStreamBitPos);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

#undef SECTION_OPEN
#undef SECTION_MEMBER
#undef SECTION_EXTRAS_AND_RING
