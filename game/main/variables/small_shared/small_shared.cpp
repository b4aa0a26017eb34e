// Small routines several subsystems share: a member record filled from a
// preset under the kind's own name, forwarders with a constant from the pool,
// a tick counter, text-id offsets, a name with a default text, two queries of
// the 16-byte rank table and byte pairs in save streams.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kPresetSize = 36, kPresetKind = 4, kPresetName = 0, kNameLength = 10;
constexpr u32 kMemberSize = 68, kMembersAt = 28, kPresetUsedFlag = 15;
constexpr u32 kTickWhole = 0, kTickSub = 4, kTicksPerCount = 60;
constexpr u32 kRankEntries = 12, kRankEntryMax = 8, kRankQuery = 22;
} // namespace

// Fills member slot `index` of a record from a preset, named after its kind.
FEN_FUNC(MemberFromPresetNamed) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 60;
    r[6] = r[0], r[5] = r[1], r[4] = r[2];
    const u32 copy = r[fen::SP], name = r[fen::SP] + kPresetSize;
    for (u32 i = 0; i < kPresetSize; i += 4) {
        FEN_CYCLES(2);
        fen::St32(r, copy + i, fen::Ld32(r, r[4] + i));
    }
    FEN_CYCLES(4);
    fen::St8(r, r[6] + kPresetUsedFlag, 1);
    r[0] = fen::LdS16(r, copy + kPresetKind);
    FEN_CALL(KindNameText);
    FEN_CYCLES(3);
    r[1] = r[0], r[0] = name, r[2] = kNameLength;
    FEN_CALL(TextCopyUnescapeBounded);
    FEN_CYCLES(5);
    fen::St32(r, copy + kPresetName, name);
    r[0] = r[6] + kMembersAt + kMemberSize * r[5];
    r[1] = copy;
    FEN_CALL(RosterMemberFromPreset);
    FEN_CYCLES(2);
    r[fen::SP] += 60;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6);
}

// Jumps to the pool routine with the pool constant in r0.
FEN_FUNC(ForwardLitCallA) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0204F9DC);
    FEN_JUMP(fen::Ld32(r, 0x0204F9D8));
}

// Jumps to the pool routine with the pool constant in r0.
FEN_FUNC(ForwardLitCallB) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x0204F9F0);
    FEN_JUMP(fen::Ld32(r, 0x0204F9EC));
}

// Jumps to the pool routine with the pool constant and the caller's r0 after it
// (used by the save-image section writer).
FEN_FUNC(ForwardLitArgCallA) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = fen::Ld32(r, 0x0204FA08);
    FEN_JUMP(fen::Ld32(r, 0x0204FA04));
}

// The same for the matching section loader.
FEN_FUNC(ForwardLitArgCallB) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = fen::Ld32(r, 0x0204FA20);
    FEN_JUMP(fen::Ld32(r, 0x0204FA1C));
}

// Stores the pool constant into the pool's global word.
FEN_FUNC(GlobalWordSetConst) {
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, 0x0204FA38), fen::Ld32(r, 0x0204FA34));
    FEN_RETURN_LR();
}

// Does nothing (a step of the grid mode's set-up).
FEN_FUNC(ReturnAtOnce) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// A text id at a fixed offset from n.
FEN_FUNC(TextIdOffset365A) {
    FEN_CYCLES(4);
    r[0] = (r[0] + 0x365A) & 0xFFFF;
    FEN_RETURN_LR();
}

// A byte of the pool's byte table.
FEN_FUNC(ByteTableAt) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, 0x02050970) + r[0]);
    FEN_RETURN_LR();
}

// The stored name when there is one and it may be used, else the default text.
FEN_FUNC(TextNameOrDefaultCopy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 64;
    r[4] = r[0];
    r[0] = 1;
    FEN_CALL(GameVarQuery8);
    FEN_CYCLES(3);
    if (r[0] != 0 && fen::Ld8(r, fen::Ld32(r, 0x02050B70)) != 0) {
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = fen::Ld32(r, 0x02050B74), r[2] = kNameLength;
        FEN_CALL(TextCopyN);
    } else {
        FEN_CYCLES(3);
        r[0] = r[fen::SP], r[1] = fen::Ld32(r, 0x02050B78);
        FEN_CALL(TextCopyByIdVeneer);
        FEN_CYCLES(3);
        r[0] = r[4], r[1] = r[fen::SP], r[2] = kNameLength;
        FEN_CALL(TextCopyUnescapeBounded);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 64;
    FEN_POP_RETURN(kR4);
}

// How far the rank entry reached lies from the global record's value.
FEN_FUNC(Table16EntryDelta) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(RankTableScan);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[0] = kRankQuery;
    FEN_CALL(GameVarQuery8);
    FEN_CYCLES(4);
    if ((r[0] != 0 && r[4] == kRankEntries) || (r[0] == 0 && r[4] >= kRankEntryMax)) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    const u32 entry = fen::Ld32(r, 0x02051800) + 16 * r[4];
    r[0] = fen::Ld32(r, entry + 4) - fen::Ld32(r, fen::Ld32(r, 0x02050C0C) + 12);
    FEN_POP_RETURN(kR4);
}

// The rank scan, at most 8.
FEN_FUNC(Table16ScanMax8) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(RankTableScan);
    FEN_CYCLES(2);
    if (r[0] > kRankEntryMax) r[0] = kRankEntryMax;
    FEN_POP_RETURN(kR3);
}

// Resets a tick counter.
FEN_FUNC(Tick60Clear) {
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kTickSub, 0);
    fen::St32(r, r[0] + kTickWhole, 0);
    FEN_RETURN_LR();
}

// One tick: every 60 ticks the whole count goes up, held at its limit.
FEN_FUNC(Tick60Step) {
    FEN_CYCLES(5);
    const u32 sub = (fen::Ld8(r, r[0] + kTickSub) + 1) & 0xFF;
    fen::St8(r, r[0] + kTickSub, sub);
    if (sub >= kTicksPerCount) {
        FEN_CYCLES(5);
        fen::St8(r, r[0] + kTickSub, 0);
        const u32 whole = fen::Ld32(r, r[0] + kTickWhole);
        if (whole < fen::Ld32(r, 0x02050E50)) fen::St32(r, r[0] + kTickWhole, whole + 1);
    }
    FEN_RETURN_LR();
}

// The whole count of a tick counter.
FEN_FUNC(Tick60Get) {
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[0] + kTickWhole);
    FEN_RETURN_LR();
}

// Writes a tick counter to a save stream: the sub-count, then the whole count.
FEN_FUNC(Tick60Write) { SMALLTABLES_TWO_FIELDS(BitStreamWriteBits, true, kTickSub, 6, kTickWhole, 32); }

// Reads a tick counter from a save stream.
FEN_FUNC(Tick60Read) { SMALLTABLES_TWO_FIELDS(BitStreamReadBits, true, kTickSub, 6, kTickWhole, 32); }

// Writes two bytes of 8 bits to a save stream.
FEN_FUNC(BitStreamWritePair) { SMALLTABLES_TWO_FIELDS(BitStreamWriteBits, false, 0, 8, 1, 8); }

// Reads two bytes of 8 bits from a save stream.
FEN_FUNC(BitStreamReadPair) {
    fen::St8(r, r[1], 0), fen::St8(r, r[1] + 1, 0);
    SMALLTABLES_TWO_FIELDS(BitStreamReadBits, false, 0, 8, 1, 8);
}

// Writes two bytes of 7 bits to a save stream.
FEN_FUNC(BitStreamWritePair7) { SMALLTABLES_TWO_FIELDS(BitStreamWriteBits, false, 0, 7, 1, 7); }

// Reads two bytes of 7 bits from a save stream.
FEN_FUNC(BitStreamReadPair7) {
    fen::St8(r, r[1], 0), fen::St8(r, r[1] + 1, 0);
    SMALLTABLES_TWO_FIELDS(BitStreamReadBits, false, 0, 7, 1, 7);
}
