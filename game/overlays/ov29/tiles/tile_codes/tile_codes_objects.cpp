// The objects the tile codes place: the id inside a container drawn from a
// zero-terminated list (placeholders standing for the team member's kind
// entries), the 8-byte instance record of an id, and its placement on a
// tile as an object entity.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kPlaceholderPool = 0x023443B0, kPlaceholders = 4, kFourthKindEntry = 3;
constexpr u32 kFallbackId = 73;
constexpr u32 kMemberKind = 0x0C;
constexpr u32 kCategoryCounted = 6;
constexpr u32 kDiFlags = 0, kDiAmount = 2;
constexpr u32 kMsObjectsPlaced = kMsHalf3FC2;
// PlaceDefInstAt's frame: the position record, then the DefInst.
constexpr u32 kPositionAt = 0, kDefInstAt = 4, kPlaceFrameBytes = 12;
} // namespace

// r0 a zero-terminated list of ids: one drawn from the current stream, 73
// for an empty list; a placeholder K..K+3 gives the team member's kind entry
// (the fourth when its own is 0).
FEN_FUNC(PickRandomListId) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[0] = 0;
    while (fen::LdS16(r, r[4] + fen::Lsl(r[0], 1)) != 0) {
        FEN_CYCLES(4);
        r[0]++;
    }
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(6);
    r[4] = fen::LdS16(r, r[4] + fen::Lsl(r[0], 1));
    if (r[4] == 0) {
        r[0] = kFallbackId;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[5] = fen::Ld32(r, kPlaceholderPool);
    if (static_cast<s32>(r[4]) < static_cast<s32>(r[5]) ||
        static_cast<s32>(r[4]) > static_cast<s32>(r[5] + kPlaceholders - 1)) {
        r[0] = r[4];
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(RosterTeamEntry);
    FEN_CALL(StateRecord104At);
    FEN_CYCLES(4);
    r[5] = r[4] - r[5]; // the placeholder's entry
    r[4] = fen::LdS16(r, r[0] + kMemberKind);
    r[0] = 0;
    if (r[5] < kFourthKindEntry) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(KindDefHalf52At, 1);
        FEN_CYCLES(2);
    }
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = kFourthKindEntry;
        FEN_CALL_NTH(KindDefHalf52At, 2);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// r0 DefInst, r1 id, r2 amount, r3 flag byte: the instance initialised for
// the id with its amount (counted ids without a positive amount get their
// own default), the flag byte ORed into +0.
FEN_FUNC(BuildDefInst) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    FEN_CALL(GameStateVeneerA);
    FEN_CYCLES(4);
    if (r[0] == kCategoryCounted && static_cast<s32>(r[6]) <= 0) {
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL(CallLiteralWith0And2);
    } else {
        const bool counted = r[0] == kCategoryCounted;
        r[0] = r[4];
        r[1] = r[5];
        r[2] = 0;
        if (counted)
            FEN_CALL_NTH(GameStateVeneerB, 1);
        else
            FEN_CALL_NTH(GameStateVeneerB, 2);
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kDiAmount, static_cast<s32>(r[6]) > 0 ? r[6] : 0);
    }
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kDiFlags, fen::Ld8(r, r[4] + kDiFlags) | (r[7] & 0xFF));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// r0 id, r1 x, r2 y, r3 amount; stack: flag byte, check byte. The object
// placed on the tile and counted; with the check byte an id the player holds
// already is placed as 73.
FEN_FUNC(PlaceDefInstAt) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kPlaceFrameBytes;
    r[4] = r[0];
    r[5] = r[3];
    fen::St16(r, r[fen::SP] + kPositionAt, r[1]);
    fen::St16(r, r[fen::SP] + kPositionAt + 2, r[2]);
    if (fen::InArg<u8>(r, f, 1) != 0) {
        FEN_CALL(GameRecHasId);
        FEN_CYCLES(2);
        if (r[0] != 0) r[4] = kFallbackId;
    }
    FEN_CYCLES(5);
    r[0] = r[fen::SP] + kDefInstAt;
    r[1] = r[4];
    r[2] = r[5];
    r[3] = fen::InArg<u8>(r, f, 0);
    FEN_CALL(BuildDefInst);
    FEN_CYCLES(4);
    r[0] = r[fen::SP] + kPositionAt;
    r[1] = r[fen::SP] + kDefInstAt;
    r[2] = 1;
    FEN_CALL(TileEntityPairOpB);
    FEN_CYCLES(5);
    const u32 count = ModeState(r) + kMsObjectsPlaced;
    fen::St16(r, count, fen::Ld16(r, count) + 1);
    r[fen::SP] += kPlaceFrameBytes;
    FEN_POP_RETURN(kR4 | kR5);
}
