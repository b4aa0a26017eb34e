// The tiles of the other entities an entity could aim an item at: those
// within reach that pass a percent roll.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTileModeStatePool = 0x0230F13C, kTileCountPool = 0x0230F138;
constexpr u32 kReach = 10;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

u32 ThirdListEntity(u32* r, u32 slot) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kTileModeStatePool)) + kMsThirdListPtrs + 4 * slot);
}

} // namespace

FEN_FUNC(CollectTargetTiles) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[10] = r[0]; // the entity
    r[9] = r[1];  // the chance routine's value
    r[8] = r[2];  // the output
    r[7] = r[3];  // no roll
    r[6] = 0;     // the count
    fen::St32(r, fen::Ld32(r, kTileCountPool), 0);
    for (r[11] = 0; r[11] < kThirdListSlots; r[11]++) {
        FEN_CYCLES(5);
        r[4] = ThirdListEntity(r, r[11]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_0230F008);
        FEN_CYCLES(2);
        if (r[0] == 0 || r[4] == r[10]) continue;
        r[0] = r[10];
        r[1] = r[4];
        FEN_CALL(EntityCanSeeEntity);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[10];
        r[1] = r[4];
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(EntityConditionState);
        FEN_CYCLES(4);
        if (r[0] != 1) continue;
        r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileY)) - static_cast<u32>(fen::LdS16(r, r[10] + kEntTileY));
        FEN_CALL_NTH(IntAbs, 1);
        FEN_CYCLES(3);
        r[5] = r[0];
        r[0] = static_cast<u32>(fen::LdS16(r, r[4] + kEntTileX)) - static_cast<u32>(fen::LdS16(r, r[10] + kEntTileX));
        FEN_CALL_NTH(IntAbs, 2);
        FEN_CYCLES(4);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[5])) r[5] = r[0];
        if (static_cast<s32>(r[5]) > static_cast<s32>(kReach)) continue;
        if (r[7] == 0) {
            r[0] = r[4];
            r[1] = r[9];
            r[2] = 1;
            FEN_CALL(RecUseScore);
            FEN_CALL(StreamRandPercent);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
        }
        FEN_CYCLES(7);
        fen::St16(r, r[8] + 4 * r[6], fen::Ld16(r, r[4] + kEntTileX));
        fen::St16(r, r[8] + 4 * r[6] + 2, fen::Ld16(r, r[4] + kEntTileY));
        r[6] += 1;
        fen::St32(r, fen::Ld32(r, kTileCountPool), r[6]);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kSaved);
}
