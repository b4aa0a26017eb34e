// The layout's key positions: KeyPos1 read and compared with its area, the
// KeyPos2 tests, its object placed hidden and later shown with an effect and
// a message, the objects shown at a position, and the eight position slots.
#include "game/overlays/ov29/tiles/tiles.h"

using namespace ov29;

namespace {
constexpr u32 kShownMessagePool = 0x0233884C;
constexpr u32 kPositionSlots = 8, kNoSlotByte = 0xFF, kUnset = 0xFFFF;
constexpr u32 kShowEffect = 65;

// r0, r1 = KeyPos2 (x, y) from a fresh ModeState read.
void KeyPos2Xy(u32* r) {
    const u32 ms = ModeState(r);
    r[0] = fen::LdS16(r, ms + kMsKeyPos2);
    r[1] = fen::LdS16(r, ms + kMsKeyPos2 + 2);
}
} // namespace

// r0 the address of an s16 x, r1 of an s16 y: KeyPos1 written there.
FEN_FUNC(GetKeyPos1) {
    FEN_CYCLES(8);
    const u32 ms = ModeState(r);
    fen::St16(r, r[0], fen::Ld16(r, ms + kMsKeyPos1));
    fen::St16(r, r[1], fen::Ld16(r, ms + kMsKeyPos1 + 2));
    FEN_RETURN_LR();
}

// r0 x, r1 y as words: 1 when they are KeyPos1.
FEN_FUNC(IsKeyPos1) {
    FEN_CYCLES(9);
    const u32 ms = ModeState(r);
    r[0] = r[0] == fen::LdS16(r, ms + kMsKeyPos1) && r[1] == fen::LdS16(r, ms + kMsKeyPos1 + 2) ? 1 : 0;
    FEN_RETURN_LR();
}

// The area byte of KeyPos1's tile.
FEN_FUNC(KeyPos1AreaIndex) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    const u32 ms = ModeState(r);
    r[0] = fen::LdS16(r, ms + kMsKeyPos1);
    r[1] = fen::LdS16(r, ms + kMsKeyPos1 + 2);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + kTrRoom);
    FEN_POP_RETURN(0);
}

// The eight position slots unset: (-1, -1) and byte 0xFF each.
FEN_FUNC(ResetPositionSlots) {
    FEN_CYCLES(3);
    const u32 ms = ModeState(r);
    for (r[1] = 0; r[1] < kPositionSlots; r[1]++) {
        FEN_CYCLES(7);
        fen::St16(r, ms + kMsPairsCCEC + 4 * r[1], kUnset);
        fen::St16(r, ms + kMsPairsCCEC + 4 * r[1] + 2, kUnset);
        fen::St8(r, ms + kMsBytesCD0C + r[1], kNoSlotByte);
    }
    FEN_RETURN_LR();
}

// 1 when neither coordinate of KeyPos2 is -1.
FEN_FUNC(KeyPos2Valid) {
    FEN_CYCLES(9);
    const u32 ms = ModeState(r);
    r[0] = fen::LdS16(r, ms + kMsKeyPos2) != ~0u && fen::LdS16(r, ms + kMsKeyPos2 + 2) != ~0u ? 1 : 0;
    FEN_RETURN_LR();
}

// r0 a position pointer: 1 when it holds KeyPos2.
FEN_FUNC(IsKeyPos2) {
    FEN_CYCLES(10);
    const u32 ms = ModeState(r);
    r[0] = fen::LdS16(r, r[0]) == fen::LdS16(r, ms + kMsKeyPos2) &&
                   fen::LdS16(r, r[0] + 2) == fen::LdS16(r, ms + kMsKeyPos2 + 2)
               ? 1
               : 0;
    FEN_RETURN_LR();
}

// The KeyPos2 object placed on its tile, hidden, when KeyPos2 is set.
FEN_FUNC(KeyPos2Prepare) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(KeyPos2Valid);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = ModeState(r) + kMsKeyPos2;
        FEN_CALL(PlaceKind5EntityOnTile);
    }
    FEN_POP_RETURN(0);
}

// r0 announce: the KeyPos2 object shown and its tile and the view redrawn;
// announced with display effect 65 and a message unless a view switch keeps
// it quiet. Nothing for an object shown already.
FEN_FUNC(ShowKeyPos2Object) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(KeyPos2Valid);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    KeyPos2Xy(r);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    r[5] = r[0];
    if (fen::Ld8(r, fen::Ld32(r, r[5] + kTrObject) + kEntActive) != 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(6);
    const u32 ms = ModeState(r);
    if (fen::Ld8(r, ms + kMsDisplay1A246) == 0 && fen::Ld8(r, ms + kMsHiddenDrawn) == 0 && r[4] != 0) {
        FEN_CYCLES(4);
        r[0] = ModeState(r) + kMsKeyPos2;
        r[1] = kShowEffect;
        r[2] = 1;
        FEN_CALL(PlayEffectAtTile);
        FEN_CALL(GetPartyLeader);
        FEN_CYCLES(2);
        r[1] = fen::Ld32(r, kShownMessagePool);
        FEN_CALL(LogMessageIfSeen);
    }
    FEN_CYCLES(6);
    fen::St8(r, fen::Ld32(r, r[5] + kTrObject) + kEntActive, 1);
    KeyPos2Xy(r);
    FEN_CALL(DrawGridTiles);
    FEN_CALL(DrawGridView);
    FEN_POP_RETURN(kR4 | kR5);
}

// r0 a position pointer: a kind-2 object there shown with the view redrawn;
// the KeyPos2 object too when the position is KeyPos2.
FEN_FUNC(ShowObjectsAtPos) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = 1;
    FEN_CALL(RevealTileObject);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(IsKeyPos2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL(ShowKeyPos2Object);
    }
    FEN_POP_RETURN(kR4);
}
