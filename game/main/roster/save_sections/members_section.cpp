// The member table's section of the save image with the received-records
// area behind it, and the received area's accessors.
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"
#include "game/main/variables/layout.h"

using namespace roster;

namespace {
using gamevars::kStreamSize, gamevars::kStreamBitIndex;
constexpr u32 kRecvVariable = 0xBE;
constexpr u32 kTransferMarker = 0, kTransferByte1 = 1, kTransferName = 2, kTransferMembers = 24,
              kTransferMemberSize = 76;
} // namespace

// Whether received entry 0 holds a kind.
FEN_FUNC(RosterRecvPresent) {
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, Block(r, 0x02058FC8) + kRecvEntries + kMemKind) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Takes over a received transfer record: marker, byte, name and four members.
FEN_FUNC(RosterRecvImport) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CYCLES(10);
    r[4] = r[0];
    r[5] = Block(r, 0x0205905C);
    fen::St8(r, r[5] + kRecvMarker, fen::Ld8(r, r[4] + kTransferMarker));
    fen::St8(r, r[5] + kRecvByte2, fen::Ld8(r, r[4] + kTransferByte1));
    r[0] = r[5] + kRecvName;
    r[1] = r[4] + kTransferName;
    r[2] = kRecvNameBytes;
    FEN_CALL(TextCopyPadded);
    for (r[6] = 0; r[6] < kRecvEntryCount; r[6]++) {
        FEN_CYCLES(5);
        r[0] = r[5] + kRecvEntries + kMemberSize * r[6];
        r[1] = r[4] + kTransferMembers + kTransferMemberSize * r[6];
        FEN_CALL(RosterMemberFromTransfer);
    }
    r[0] = kRecvVariable;
    r[1] = 1;
    FEN_CALL(GameVarSwitch4);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The received name (10 bytes) when an entry is present and its marker is
// the printer's, else the fixed text.
FEN_FUNC(RosterRecvNameGet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(RosterRecvPresent);
    if (r[0] == 1) {
        FEN_CYCLES(3);
        FEN_CALL(TextGlobalByte1);
        r[5] = Block(r, 0x020590B8);
        if (fen::LdS8(r, r[5] + kRecvMarker) == r[0]) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = r[5] + kRecvName;
            r[2] = kNameBytes;
            FEN_CALL(TextCopyBounded);
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, 0x020590BC);
    FEN_CALL(TextCopyByIdVeneer);
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(RosterRecvWordsGet) {
    FEN_CYCLES(5);
    r[2] = Block(r, 0x020590D8);
    r[0] = fen::Ld32(r, r[2] + kRecvWordA);
    r[1] = fen::Ld32(r, r[2] + kRecvWordB);
    FEN_RETURN_LR();
}

FEN_FUNC(RosterRecvWordsSet) {
    FEN_CYCLES(5);
    r[2] = Block(r, 0x020590F4);
    fen::St32(r, r[2] + kRecvWordA, r[0]);
    fen::St32(r, r[2] + kRecvWordB, r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(RosterRecvEntryAt) {
    FEN_CYCLES(4);
    r[0] = Block(r, 0x02059114) + kRecvEntries + kMemberSize * r[0];
    FEN_RETURN_LR();
}

// The received area's header fields after the member table (stream at SP,
// block in r5): words A and B, marker, byte 2, the first 10 name bytes.
#define RECV_HEADER(bits)      \
    FEN_CYCLES(8);             \
    r[0] = r[fen::SP];         \
    r[1] = r[5] + kRecvWordA;  \
    r[2] = 64;                 \
    FEN_CALL_NTH(bits, 1);     \
    r[0] = r[fen::SP];         \
    r[1] = r[5] + kRecvMarker; \
    r[2] = 4;                  \
    FEN_CALL_NTH(bits, 2);     \
    r[0] = r[fen::SP];         \
    r[1] = r[5] + kRecvByte2;  \
    r[2] = 4;                  \
    FEN_CALL_NTH(bits, 3);     \
    r[0] = r[fen::SP];         \
    r[1] = r[5] + kRecvName;   \
    r[2] = 8 * kNameBytes;     \
    FEN_CALL_NTH(bits, 4)

// The whole section: N members, the received header and its four entries.
#define MEMBERS_SECTION(open, record, bits, blockPool, countPool)  \
    FEN_CYCLES(8);                                                 \
    fen::Push(r, kR4 | kR5 | kR6 | kLr);                           \
    r[fen::SP] -= kStreamSize;                                     \
    r[2] = r[1];                                                   \
    r[1] = r[0];                                                   \
    r[0] = r[fen::SP];                                             \
    FEN_CALL(open);                                                \
    r[5] = Block(r, blockPool);                                    \
    for (r[4] = 0; S(r[4]) < S(fen::Ld32(r, countPool)); r[4]++) { \
        FEN_CYCLES(5);                                             \
        r[0] = r[fen::SP];                                         \
        r[1] = r[5] + kMemberSize * r[4];                          \
        FEN_CALL_NTH(record, 1);                                   \
    }                                                              \
    RECV_HEADER(bits);                                             \
    for (r[4] = 0; r[4] < kRecvEntryCount; r[4]++) {               \
        FEN_CYCLES(5);                                             \
        r[0] = r[fen::SP];                                         \
        r[1] = r[5] + kRecvEntries + kMemberSize * r[4];           \
        FEN_CALL_NTH(record, 2);                                   \
    }                                                              \
    r[0] = r[fen::SP];                                             \
    FEN_CALL(BitStreamEnd)

// Writes the member table's section into a cleared buffer; returns the bit
// position within the last byte.
FEN_FUNC(RosterMembersSave) {
    MEMBERS_SECTION(BitStreamInitClear, RosterMemberWrite, BitStreamWriteBits, 0x0205921C, 0x02059220);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Reads the member table's section back, then finishes the load.
FEN_FUNC(RosterMembersLoad) {
    MEMBERS_SECTION(BitStreamInit, RosterMemberRead, BitStreamReadBits, 0x0205932C, 0x02059330);
    FEN_CALL(RosterLoadFinish);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
#undef MEMBERS_SECTION
#undef RECV_HEADER

// One field of a member record: `bits` bits at +offset (stream r4, member r5).
#define FIELD(fn, nth, offset, bits) \
    FEN_CYCLES(4);                   \
    r[0] = r[4];                     \
    r[1] = r[5] + (offset);          \
    r[2] = (bits);                   \
    FEN_CALL_NTH(fn, nth)
// A member record's 362 bits in stream order.
#define MEMBER_RECORD(bits, pair, cells)  \
    FIELD(bits, 1, kMemFlags, 1);         \
    FIELD(bits, 2, kMemByte1, 7);         \
    FIELD(bits, 3, kMemKind, 11);         \
    FIELD(pair, 1, kMemByte2, 0);         \
    FIELD(bits, 4, kMemByte6, 7);         \
    FIELD(bits, 5, kMemByte7, 7);         \
    FIELD(bits, 6, kMemHalf8, 10);        \
    FIELD(bits, 7, kMemHalf10, 10);       \
    FIELD(bits, 8, kMemBytes12, 8);       \
    FIELD(bits, 9, kMemBytes12 + 1, 8);   \
    FIELD(bits, 10, kMemBytes14, 8);      \
    FIELD(bits, 11, kMemBytes14 + 1, 8);  \
    FIELD(bits, 12, kMemWord16, 24);      \
    FIELD(bits, 13, kMemIdSet, kIdCount); \
    FIELD(bits, 14, kMemByte32, 4);       \
    FIELD(cells, 1, kMemCells, 0);        \
    FIELD(bits, 15, kMemName, 8 * kNameBytes)

// Appends one member record to the stream.
FEN_FUNC(RosterMemberWrite) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    MEMBER_RECORD(BitStreamWriteBits, BitStreamWritePair, DefSlotsWrite);
    FEN_POP_RETURN(kR4 | kR5);
}

// Reads one member record into a cleared entry.
FEN_FUNC(RosterMemberRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    r[1] = 0;
    r[2] = kMemberSize;
    FEN_CALL(MemSet);
    MEMBER_RECORD(BitStreamReadBits, BitStreamReadPair, DefSlotsRead);
    FEN_POP_RETURN(kR4 | kR5);
}
#undef MEMBER_RECORD
#undef FIELD
