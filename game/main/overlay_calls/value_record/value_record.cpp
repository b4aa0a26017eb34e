// The value record that scripts set and the value resolvers read back, the
// 12-byte value descriptors, the random pair and name store, and forwarders
// that hand a caller's argument to a routine of their literal pool.
#include "game/main/overlay_calls/layout.h"

using namespace ovcalls;

namespace {
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kRec12Size = 12, kRec12Kind = 0, kRec12Half8 = 8;
constexpr u32 kPairEntries = 18, kPairEntrySize = 4;
constexpr u32 kNameBytes = 16;
constexpr u32 kFileRecordBytes = 12;

inline u32 Rec12(u32* r, u32 pool, u32 code) {
    return fen::Ld32(r, pool) + static_cast<u32>(static_cast<s16>(code)) * kRec12Size;
}
} // namespace

// Pair-word clear: (r0, 12) to the routine of its pool word.
FEN_FUNC(PoolJumpClear12) {
    FEN_CYCLES(3);
    r[1] = 12;
    FEN_JUMP(fen::Ld32(r, 0x020635D4));
}

// Releases a 12-byte file-buffer record's data, if any, and clears it.
FEN_FUNC(FileBufRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (fen::Ld32(r, r[4]) != 0) FEN_CALL(FileBufferFree);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kFileRecordBytes;
    FEN_CALL(MemZero8);
    FEN_POP_RETURN(kR4);
}

// (r0, 24) to the routine of its pool word.
FEN_FUNC(PoolJumpClear24) {
    FEN_CYCLES(3);
    r[1] = 24;
    FEN_JUMP(fen::Ld32(r, 0x0206360C));
}

// The first word of the value code's descriptor.
FEN_FUNC(OvlRecord12At) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, Rec12(r, 0x02065010, r[0]) + kRec12Kind);
    FEN_RETURN_LR();
}

// Whether a value code is plain: none, or a descriptor kind other than 5, 6 and 8.
FEN_FUNC(Rec12KindPlain) {
    FEN_CYCLES(4);
    if (r[0] == kNone) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(5);
    r[1] = fen::LdS16(r, Rec12(r, 0x0206504C, r[0]) + kRec12Kind);
    r[0] = r[1] == 5 || r[1] == 6 || r[1] == 8 ? 0 : 1;
    FEN_RETURN_LR();
}

// Halfword +8 of the value code's descriptor; 0 for no code.
FEN_FUNC(Rec12Half8) {
    FEN_CYCLES(4);
    if (r[0] == kNone) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, Rec12(r, 0x02065B38, r[0]) + kRec12Half8);
    FEN_RETURN_LR();
}

// Value record +0x18 and +0x16.
FEN_FUNC(ValueRecSet24And22) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, 0x02065B4C);
    fen::St16(r, r[2] + 0x18, r[0]);
    fen::St16(r, r[2] + 0x16, r[1]);
    FEN_RETURN_LR();
}

// Value record +0x18.
FEN_FUNC(Rec24SetHalf24) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x02065B5C) + 0x18, r[0]);
    FEN_RETURN_LR();
}

// Value record +0x16.
FEN_FUNC(Rec24SetHalf22) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x02065B6C) + 0x16, r[0]);
    FEN_RETURN_LR();
}

// Value record +0x14.
FEN_FUNC(ValueRecSet20) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x02065B7C) + 0x14, r[0]);
    FEN_RETURN_LR();
}

// Value record +0x10 and +0x0E.
FEN_FUNC(ValueRecSet16And14) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, 0x02065B90);
    fen::St16(r, r[2] + 0x10, r[0]);
    fen::St16(r, r[2] + 0x0E, r[1]);
    FEN_RETURN_LR();
}

// (0, 68, r0) to the routine of its pool word.
FEN_FUNC(PoolJumpFill68) {
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = 0;
    r[1] = 68;
    FEN_JUMP(fen::Ld32(r, 0x02065BA8));
}

// Value record +0x02, +0x00, +0x08 and +0x06.
FEN_FUNC(ValueRecSet4) {
    FEN_CYCLES(7);
    r[12] = fen::Ld32(r, 0x02065BC4);
    fen::St16(r, r[12] + 0x02, r[0]);
    fen::St16(r, r[12] + 0x00, r[1]);
    fen::St16(r, r[12] + 0x08, r[2]);
    fen::St16(r, r[12] + 0x06, r[3]);
    FEN_RETURN_LR();
}

// Value record +0x0C.
FEN_FUNC(ValueRecSet12) {
    FEN_CYCLES(4);
    fen::St16(r, fen::Ld32(r, 0x02065BD4) + 0x0C, r[0]);
    FEN_RETURN_LR();
}

// (r0, its pool constant, r1) to the routine of its pool word.
FEN_FUNC(PoolJumpPoolArg) {
    FEN_CYCLES(5);
    r[2] = r[1];
    r[1] = fen::Ld32(r, 0x02065BEC);
    FEN_JUMP(fen::Ld32(r, 0x02065BE8));
}

// (r0, its pool constant, 10) to the routine of its pool word.
FEN_FUNC(PoolJumpTen) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02065C04);
    r[2] = 10;
    FEN_JUMP(fen::Ld32(r, 0x02065C00));
}

// Copies n bytes into the 16-byte name buffer and zeroes the rest.
FEN_FUNC(Name16Store) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, 0x02065C44);
    for (r[3] = 0; r[3] < r[1]; r[3]++) {
        FEN_CYCLES(5);
        fen::St8(r, r[2] + r[3], fen::Ld8(r, r[0] + r[3]));
    }
    for (; r[3] < kNameBytes; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[2] + r[3], 0);
    }
    FEN_RETURN_LR();
}

// One random entry of the two pair tables into value record +0x0A and +0x04.
FEN_FUNC(ValueRecRandomPair) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kPairEntries;
    FEN_CALL(Rand16Below);
    FEN_CYCLES(9);
    r[4] = fen::Ld32(r, 0x02065C80);
    r[1] = r[0] * kPairEntrySize;
    fen::St16(r, r[4] + 0x0A, fen::Ld16(r, fen::Ld32(r, 0x02065C78) + r[1]));
    fen::St16(r, r[4] + 0x04, fen::Ld16(r, fen::Ld32(r, 0x02065C7C) + r[1]));
    FEN_POP_RETURN(kR4);
}
