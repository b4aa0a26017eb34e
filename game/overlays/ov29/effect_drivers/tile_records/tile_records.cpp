// Records lying on tiles as tile objects: a copy of a record put on a tile
// and taken off again, with the slot count and the value totals of flagged
// tiles kept; and the sprite of such an object (or of a record in flight)
// queued for the frame.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The byte that keeps placements out of the value totals while it is set.
constexpr u32 kTotalsHeldPool = 0x02345690;
constexpr u32 kTileCountsValue = 0x0020; // tile flags bit 5
constexpr u32 kRecordAltTotal = 0x02;    // record flags bit 1: valued into +0x7BC
constexpr u32 kPlacedClears = 0x30;      // record flags bits 4 and 5

// The sprite queue's words.
constexpr u32 kViewOffsetPool = 0x02345A24, kTemplatePool = 0x02345A28, kFlipTablePool = 0x02345A2C,
              kLookTablePool = 0x02345A30, kMaskPool = 0x02345A34, kQueuePool = 0x02345A38;
constexpr u32 kNoLookIndex = 0xFF, kFixedLook = 23, kFixedPalette = 0xA000, kPlainLook = 0, kPlainLook2 = 59;
constexpr s32 kScreenLeft = -32, kScreenTop = -32, kScreenRight = 287, kScreenBottom = 224;

// TileObjectCount = 1 + the highest pool slot whose object exists.
fen::Flow RecountTileObjects(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[5] = 0;
    for (r[4] = 0; r[4] < kPoolRecords; r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, ModeState(r) + kMsPoolTableA + 4 * r[4]);
        FEN_CALL(EntityExists_at_02345698);
        FEN_CYCLES(2);
        if (r[0] != 0) r[5] = r[4] + 1;
    }
    FEN_CYCLES(3);
    fen::St16(r, ModeState(r) + kMsKind3Count, r[5]);
    return fen::Flow::Next;
}

// The value of record r6 taken into (add) or out of the totals of the mode,
// r7 the operation's flag.
fen::Flow TotalsChange(fen::Frame& f, u32* r, bool add) {
    FEN_CYCLES(3);
    r[0] = r[6];
    if (fen::Ld8(r, r[6] + kGameRecFlags) & kRecordAltTotal) {
        if (r[7] == 0) return fen::Flow::Next;
        FEN_CALL(GameRecValueUsableA);
        FEN_CYCLES(5);
        r[1] = ModeState(r) + kMsWord7BC;
    } else {
        FEN_CALL(GameRecValueUsableB);
        FEN_CYCLES(5);
        r[1] = ModeState(r) + kMsWord7C0;
    }
    fen::St32(r, r[1], add ? fen::Ld32(r, r[1]) + r[0] : fen::Ld32(r, r[1]) - r[0]);
    return fen::Flow::Next;
}
} // namespace

// Puts a new tile object carrying a copy of record r1 on the position r0
// (two s16); r2 lets a bit-1 record count into its total. 0 when no object
// slot was free.
FEN_FUNC(TileEntityPairOpB) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    FEN_CALL(CreateKind3Entity);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[4] = r[0];
    FEN_CYCLES(14);
    fen::St16(r, fen::Ld32(r, r[4] + kEntData) + kGameRecFlags, fen::Ld16(r, r[6] + kGameRecFlags));
    fen::St16(r, fen::Ld32(r, r[4] + kEntData) + kGameRecValue, fen::Ld16(r, r[6] + kGameRecValue));
    fen::St16(r, fen::Ld32(r, r[4] + kEntData) + kGameRecId, fen::Ld16(r, r[6] + kGameRecId));
    r[0] = fen::Ld32(r, r[4] + kEntData);
    fen::St8(r, r[0] + kGameRecFlags, fen::Ld8(r, r[0] + kGameRecFlags) & ~kPlacedClears);
    if (fen::Ld8(r, r[6] + kGameRecOwner) != 0) {
        FEN_CYCLES(2);
        r[0] = r[6];
        FEN_CALL(GameRecRemoveMatchNoPack);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kEntActive, 1);
    r[0] = fen::LdS16(r, r[8] + 0);
    r[1] = fen::LdS16(r, r[8] + 2);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(6);
    r[5] = r[0];
    fen::St32(r, r[5] + kTrObject, r[4]);
    if (fen::Ld8(r, fen::Ld32(r, kTotalsHeldPool)) == 0 && (fen::Ld16(r, r[5] + kTrFlags) & kTileCountsValue)) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[6] + kGameRecId);
        FEN_CALL(IdHasBothValues);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(TotalsChange(f, r, true));
    }
    FEN_DO(RecountTileObjects(f, r));
    FEN_CALL(GameRecsCall);
    FEN_CALL(RefreshPartyAndFlag65);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Takes the kind-3 object off the position r0 (two s16), its value out of
// the totals (a bit-1 record only when r1 is set); 0 when there is none.
FEN_FUNC(TileEntityPairOp) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[1];
    r[1] = fen::LdS16(r, r[0] + 2);
    r[0] = fen::LdS16(r, r[0] + 0);
    FEN_CALL(GridCellLookup);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[4] = fen::Ld32(r, r[5] + kTrObject);
    if (r[4] == 0 || fen::Ld32(r, r[4] + kEntKind) != kKindObject3) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[4];
    FEN_CALL(EntityDataBlock_at_022E1610);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (fen::Ld16(r, r[5] + kTrFlags) & kTileCountsValue) {
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[6] + kGameRecId);
        FEN_CALL(IdHasBothValues);
        FEN_CYCLES(2);
        if (r[0] != 0) FEN_DO(TotalsChange(f, r, false));
    }
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kTrObject, 0);
    fen::St32(r, r[4] + kEntKind, kKindFree);
    FEN_DO(RecountTileObjects(f, r));
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Queues the sprite of object r0 for the frame: r1 the fixed look, r2 the
// tile check, r3 the look table index (0xFF none), stack byte the priority by
// depth. 0 when the object is gone, hidden or off screen.
FEN_FUNC(TileGraphicsQueue) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3] & 0xFF;
    r[11] = fen::InArg<u8>(r, f, 0);
    r[8] = 0; // object mode
    FEN_CALL(EntityExists_at_02345698);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    if (r[6] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[4] + kEntTileX);
        r[1] = fen::LdS16(r, r[4] + kEntTileY);
        FEN_CALL(GetTilePtr);
        FEN_CYCLES(3);
        r[0] = fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask;
        if (r[0] == 0) {
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        if (r[0] == 2) r[8] = 1;
        r[0] = r[4];
        FEN_CALL(EntityShownCheck);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
    }
    FEN_CYCLES(20);
    r[2] = ModeState(r);
    r[3] = r[2] + fen::Ld32(r, kViewOffsetPool);
    r[1] = fen::Ld32(r, r[2] + kMsViewOffsetY);                                    // the vertical screen offset
    r[9] = fen::Asr(fen::Ld32(r, r[4] + kEntPixelX), 8) - fen::LdS16(r, r[3] + 0); // X
    r[10] = r[1] + fen::Asr(fen::Ld32(r, r[4] + kEntPixelY) - fen::Ld32(r, r[4] + kEntHeight), 8) - // Y
            fen::LdS16(r, r[3] + 2);
    r[12] = r[1] - fen::LdS16(r, r[3] + 2) + fen::Asr(fen::Ld32(r, r[4] + kEntPixelY), 8) + 8;
    r[6] = fen::DivPow2(r[12], 1); // the depth
    if (static_cast<s32>(r[9]) < kScreenLeft || static_cast<s32>(r[10]) < kScreenTop ||
        static_cast<s32>(r[9]) > kScreenRight || static_cast<s32>(r[10]) > kScreenBottom) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(4);
    r[3] = fen::Ld32(r, kTemplatePool);
    fen::St16(r, r[3] + 2, fen::Ld16(r, r[3] + 2) & ~0x3E00u);
    if (r[5] != 0) {
        FEN_CYCLES(4);
        fen::St16(r, r[3] + 4, (fen::Ld16(r, r[3] + 4) & 0x0FFF) | kFixedPalette);
        r[5] = kFixedLook;
    } else {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kGameRecId);
        FEN_CALL(Rec16Byte5Cur);
        FEN_CYCLES(3);
        r[5] = r[0];
        if (r[7] != kNoLookIndex && (r[5] == kPlainLook || r[5] == kPlainLook2)) {
            FEN_CYCLES(8);
            r[3] = fen::Ld32(r, kTemplatePool);
            r[0] = fen::Ld8(r, fen::Ld32(r, kFlipTablePool) + r[7]) & 3;
            fen::St16(r, r[3] + 2, (fen::Ld16(r, r[3] + 2) & 0xC1FF) | fen::Lsl(r[0], 12));
            r[5] = fen::Ld8(r, fen::Ld32(r, kLookTablePool) + r[7]);
        }
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kGameRecId);
        FEN_CALL(GameStateVeneerK);
        FEN_CYCLES(4);
        r[3] = fen::Ld32(r, kTemplatePool);
        fen::St16(r, r[3] + 4, (fen::Ld16(r, r[3] + 4) & 0x0FFF) | fen::Lsl(r[0] & 15, 12));
    }
    FEN_CYCLES(24);
    r[3] = fen::Ld32(r, kTemplatePool);
    r[2] = fen::Ld32(r, kMaskPool);
    fen::St16(r, r[3] + 6, (fen::Ld16(r, r[3] + 6) & r[2]) | fen::Lsr(fen::Lsl(r[10], 20), 16));
    fen::St16(r, r[3] + 2, (fen::Ld16(r, r[3] + 2) & fen::Asr(r[2], 7)) | (r[9] & fen::Lsr(r[2], 23)));
    fen::St16(r, r[3] + 0, (fen::Ld16(r, r[3] + 0) & ~0xC00u) | fen::Lsl(r[8], 10));
    fen::St16(r, r[3] + 4, fen::Ld16(r, r[3] + 4) | 0xC00);
    fen::St16(r, r[3] + 4, (fen::Ld16(r, r[3] + 4) & fen::Asr(r[2], 6)) | ((2 * r[5] + 0x110) & fen::Lsr(r[2], 22)));
    r[2] = r[11] != 0 ? r[6] : 1;
    r[1] = r[3];
    r[0] = fen::Ld32(r, fen::Ld32(r, kQueuePool));
    FEN_CALL(GfxOamEntryAdd);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
