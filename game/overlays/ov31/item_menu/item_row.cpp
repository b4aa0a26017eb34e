// The row routine of the item menu's list windows: the text of a bag row
// (through overlay 10's row text) or of the item under the entity, and the
// row's greyed flag in the item menu's row-flag array.
#include "game/main/state/layout.h"
#include "game/overlays/ov31/layout.h"

using namespace ov31;

namespace {
constexpr u32 kStatePool = 0x02383644, kGameStatePool = 0x02383648, kNameFormatPool = 0x0238364C,
              kNoItemPool = 0x02383650;
constexpr u32 kUnderfootFlag = kImRowFlags + kUnderfootRow;
} // namespace

// Row r1 (a bag index, or negative for the underfoot row) into the buffer
// r0 with the party ordinal map r2; returns the buffer.
FEN_FUNC(FormatItemRow) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = 1; // a normal row
    r[8] = Via(r, kStatePool);
    const bool bagRow = static_cast<s32>(r[5]) >= 0;
    if (bagRow) fen::St8(r, r[8] + kImRowFlags + r[5], 0);
    FEN_CYCLES(5);
    r[9] = fen::Ld32(r, gamestate::GameStateVia(r, kGameStatePool) + gamestate::kCurrentArray) + r[5] * kGameRecBytes;
    r[0] = fen::Ld32(r, r[8] + kImGreyRecord);
    if (r[0] != 0 && bagRow && (r[9] == r[0] || fen::Ld8(r, r[9] + kGameRecOwner) != 0)) {
        FEN_CYCLES(3);
        fen::St8(r, r[8] + kImRowFlags + r[5], kItemGreyed);
        r[7] = 0;
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[8] + kImUnderfootOnly) == 0 && bagRow) {
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, r[9] + kGameRecOwner);
        if ((fen::Ld8(r, r[9] + kGameRecFlags) & kIrInUse) && r[0] != 0) {
            // A record held by a member who has left goes back to the bag.
            r[0] = PartyEntity(r, r[0] - 1);
            FEN_CALL(EntityIsPresent_at_02383658);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = r[9];
                FEN_CALL(GameRecClearMarks);
            }
        }
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        r[3] = r[6];
        FEN_CALL_OVERLAY(Ov10ListEntryHook);
        FEN_CYCLES(2);
        r[0] = r[4];
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[8] + kImEntity);
    r[1] = fen::LdS16(r, r[0] + kEntTileY);
    r[0] = fen::LdS16(r, r[0] + kEntTileX);
    FEN_CALL_OVERLAY(GetTilePtr);
    r[0] = fen::Ld32(r, r[0] + kTrObject);
    FEN_CALL_OVERLAY(EntityDataBlock_at_022E1610);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[0] + kGameRecFlags) & kIrInUse) {
        FEN_CYCLES(6);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = fen::Ld32(r, kNameFormatPool);
        r[3] = r[7];
        fen::OutArg(r, 0, 1);
        FEN_CALL(GameRecFormatName);
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kUnderfootFlag, 0);
    } else {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kNoItemPool);
        FEN_CALL(StrCopy);
        FEN_CYCLES(2);
        fen::St8(r, r[8] + kUnderfootFlag, kItemGreyed);
    }
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
