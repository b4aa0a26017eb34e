// Whether one grid position sees another: from inside a room everything in
// the room's rectangle (with the wall row and column before it) is in sight;
// elsewhere a range of tiles, or for the near test one step and two steps
// with the tiles between open.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kTileRoom = 7, kNoRoom = 255;
constexpr u32 kRoomRecords = 0xEEE8, kRoomBytes = 28;
constexpr u32 kRoomX0 = 2, kRoomY0 = 4, kRoomX1 = 6, kRoomY1 = 8;
constexpr s32 kNearReach = 2;

// B (r[5]) inside room `room`'s rectangle, widened by one before x0 and y0.
bool InRoom(u32* r, u32 room) {
    const u32 rec = ModeState(r) + kRoomRecords + room * kRoomBytes;
    const s32 x = static_cast<s32>(fen::LdS16(r, r[5])), y = static_cast<s32>(fen::LdS16(r, r[5] + 2));
    const s32 x0 = static_cast<s32>(fen::LdS16(r, rec + kRoomX0)),
              y0 = static_cast<s32>(fen::LdS16(r, rec + kRoomY0));
    const s32 x1 = static_cast<s32>(fen::LdS16(r, rec + kRoomX1)),
              y1 = static_cast<s32>(fen::LdS16(r, rec + kRoomY1));
    return x0 - 1 <= x && x < x1 + 1 && y0 - 1 <= y && y < y1 + 1;
}
} // namespace

// 1 when position r1 is in sight of position r0; r2 nonzero applies the
// range even inside a room.
FEN_FUNC(TileInSight) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(ModeStateByte1A23D);
    FEN_CYCLES(3);
    r[7] = r[0];
    r[0] = fen::LdS16(r, r[4]);
    r[1] = fen::LdS16(r, r[4] + 2);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[0] + kTileRoom);
    if (r[6] == 0 && r[0] != kNoRoom) {
        FEN_CYCLES(14);
        r[0] = InRoom(r, r[0]) ? 1 : 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::LdS16(r, r[4]) - fen::LdS16(r, r[5]);
    FEN_CALL_NTH(IntAbs, 1);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[7])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = fen::LdS16(r, r[4] + 2) - fen::LdS16(r, r[5] + 2);
    FEN_CALL_NTH(IntAbs, 2);
    FEN_CYCLES(3);
    r[0] = static_cast<s32>(r[0]) <= static_cast<s32>(r[7]) ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// 1 when position r1 is close to position r0: in A's room (r2 = 0), one
// step away, or two steps away with the way open.
FEN_FUNC(TileInNearSight) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::LdS16(r, r[4]);
    r[1] = fen::LdS16(r, r[4] + 2);
    FEN_CALL(GetTilePtr);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[0] + kTileRoom);
    if (r[0] != kNoRoom && r[6] == 0) {
        FEN_CYCLES(14);
        if (InRoom(r, r[0])) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[4] + 2) - fen::LdS16(r, r[5] + 2);
    FEN_CALL_NTH(IntAbs, 1);
    r[7] = r[0];
    r[0] = fen::LdS16(r, r[4]) - fen::LdS16(r, r[5]);
    FEN_CALL_NTH(IntAbs, 2);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[7])) r[7] = r[0];
    if (static_cast<s32>(r[7]) > kNearReach) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (static_cast<s32>(r[7]) < kNearReach) {
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(ReachWithinTwo);
    FEN_CYCLES(2);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
