// The small routines every grid-mode routine reaches its entity records with:
// the data block, the tile under the entity, the existence test, the pixel
// position setters and the scratch-record initialiser.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// CallWithEntityXY: the tile lookup it hands the position to.
constexpr u32 kTileLookupPool = 0x022E163C;
} // namespace

// The entity's data block.
FEN_FUNC(EntityDataBlock) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kEntData);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(EntityDataBlock, 0x022E1610, 29, 0);

// The grid tile the entity stands on.
FEN_FUNC(CallWithEntityXY) {
    FEN_CYCLES(5);
    r[1] = fen::LdS16(r, r[0] + kEntTileY);
    r[0] = fen::LdS16(r, r[0] + kEntTileX);
    r[12] = fen::Ld32(r, kTileLookupPool);
    FEN_JUMP(r[12]);
}

// 1 when r0 is a record in use; a null pointer is never read. Most source
// files of the grid mode carry their own copy of this test: the copies below.
FEN_FUNC(EntityExists) {
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kEntKind) != kKindFree ? 1 : 0;
    FEN_RETURN_LR();
}
FEN_ALSO_AT(EntityExists, 0x022E0354, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022E32E8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022E37B8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022E95F4, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022EC608, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022ECDC0, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022EE348, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022EF7A0, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022F0590, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022F528C, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022F62A8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022F7364, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022FC99C, 29, 0);
FEN_ALSO_AT(EntityExists, 0x022FED98, 29, 0);
FEN_ALSO_AT(EntityExists, 0x023000E4, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02302A38, 29, 0);
FEN_ALSO_AT(EntityExists, 0x023047B8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0230558C, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02305C04, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02307EF8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0230827C, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02308FBC, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0230E8F0, 29, 0); // the periodic spawn's own copy
FEN_ALSO_AT(EntityExists, 0x0230F008, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02311010, 29, 0);
FEN_ALSO_AT(EntityExists, 0x023118B4, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02315118, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02318D34, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02318E4C, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02319F8C, 29, 0); // also reached by address from ITCM
FEN_ALSO_AT(EntityExists, 0x0231B194, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0231CBC8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0231EDD8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0231F570, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0231FBFC, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0232017C, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02320764, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02321438, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02325620, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0232800C, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0232A3D8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0232C500, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0232E250, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0232E840, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02333FAC, 29, 0);
FEN_ALSO_AT(EntityExists, 0x023350D8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02337CA8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02344AF8, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02345698, 29, 0);
FEN_ALSO_AT(EntityExists, 0x02347BA4, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0234987C, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0234DDD0, 29, 0);
FEN_ALSO_AT(EntityExists, 0x0234EC14, 29, 0);

// Pixel position from the pair at r1, or, with r1 = 0, the spot an actor
// stands on in its tile.
FEN_FUNC(SetEntityPixelFromTile) {
    FEN_CYCLES(2);
    if (r[1] != 0) {
        FEN_CYCLES(6);
        fen::St32(r, r[0] + kEntPixelX, fen::Ld32(r, r[1]));
        fen::St32(r, r[0] + kEntPixelY, fen::Ld32(r, r[1] + 4));
        FEN_RETURN_LR();
    }
    FEN_CYCLES(12);
    r[2] = kTileUnits;
    r[1] = fen::LdS16(r, r[0] + kEntTileX);
    fen::St32(r, r[0] + kEntPixelX, r[1] * r[2] + kActorOffsetX);
    r[1] = fen::LdS16(r, r[0] + kEntTileY);
    fen::St32(r, r[0] + kEntPixelY, r[1] * r[2] + kActorOffsetY);
    FEN_RETURN_LR();
}

// Pixel position = (r1, r2).
FEN_FUNC(SetEntityPixelPos) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kEntPixelX, r[1]);
    fen::St32(r, r[0] + kEntPixelY, r[2]);
    FEN_RETURN_LR();
}

// Pixel position moved by (r1, r2).
FEN_FUNC(MoveEntityPixelPos) {
    FEN_CYCLES(9);
    r[3] = fen::Ld32(r, r[0] + kEntPixelX);
    r[1] = r[3] + r[1];
    fen::St32(r, r[0] + kEntPixelX, r[1]);
    r[1] = fen::Ld32(r, r[0] + kEntPixelY) + r[2];
    fen::St32(r, r[0] + kEntPixelY, r[1]);
    FEN_RETURN_LR();
}

// A scratch record (kind 6) at the origin that stands in for an entity; its
// data block, active byte and display object are left as they are.
FEN_FUNC(InitEntityRecord) {
    FEN_CYCLES(8);
    r[1] = kKindScratch;
    r[2] = 0;
    fen::St32(r, r[0] + kEntKind, r[1]);
    fen::St16(r, r[0] + kEntTileX, r[2]);
    fen::St16(r, r[0] + kEntTileY, r[2]);
    fen::St32(r, r[0] + kEntPixelX, r[2]);
    fen::St32(r, r[0] + kEntPixelY, r[2]);
    fen::St16(r, r[0] + kEntSerial, r[2]);
    fen::St8(r, r[0] + kEntByte22, r[2]);
    FEN_RETURN_LR();
}
