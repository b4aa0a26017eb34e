// Whether the party leader's run goes on for one more step: it stops at an
// object under or beside the leader, an entity ahead, a blocked tile, a room
// entrance or exit, and a side opening of a corridor.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// DirectionStepTable: 8 entries of (s16 dx, s16 dy); one pool word for each half.
constexpr u32 kStepDxPool = 0x022F35D8, kStepDyPool = 0x022F35DC;
constexpr u32 kStopObjectKind = 3, kStopKind2 = 2;
constexpr u32 kTileRoomEntry = 0x8, kTileBlocksRun = 0x200;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

// Frame: the probe pair handed to NeighbourTileTestD, the three tiles behind
// the leader, the leader's facing and tile.
constexpr u32 kProbe = 0x00, kBehind = 0x04, kFacing = 0x10, kLeaderTile = 0x14, kFrameBytes = 0x18;

inline u32 StepDx(u32* r, u32 d) { return fen::LdS16(r, fen::Ld32(r, kStepDxPool) + fen::Lsl(d & 7, 2)); }
inline u32 StepDy(u32* r, u32 d) { return fen::LdS16(r, fen::Ld32(r, kStepDyPool) + fen::Lsl(d & 7, 2)); }

// r0 = NeighbourTileTestD (leader r4, (x, y)) through the frame's probe pair.
#define PROBE(x, y, n)                             \
    do {                                           \
        fen::St16(r, fen::Sp(r, kProbe), (x));     \
        fen::St16(r, fen::Sp(r, kProbe + 2), (y)); \
        r[0] = r[4];                               \
        r[1] = fen::Sp(r, kProbe);                 \
        FEN_CALL_NTH(NeighbourTileTestD, n);       \
    } while (0)
} // namespace

// 1 to take one more step of the run, 0 to stop it.
FEN_FUNC(RunContinueCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrameBytes;
    if (fen::Ld8(r, ModeState(r) + kMsByte78B) == 0) {
        r[0] = 0;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(8);
    r[4] = r[0];
    r[5] = fen::LdS16(r, r[4] + kEntTileX);
    r[6] = fen::LdS16(r, r[4] + kEntTileY);
    r[7] = fen::Ld8(r, fen::Ld32(r, r[4] + kEntData) + kDataDirection);
    fen::St32(r, fen::Sp(r, kFacing), r[7]);
    fen::St16(r, fen::Sp(r, kLeaderTile), r[5]);
    fen::St16(r, fen::Sp(r, kLeaderTile + 2), r[6]);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(GetTilePtr, 1);
    FEN_CYCLES(3);
    r[8] = r[0]; // T
    if (fen::Ld32(r, r[8] + kTrObject) != 0) goto stop;
    FEN_CYCLES(2);
    PROBE(r[5], r[6], 1);
    FEN_CYCLES(2);
    if (r[0] != 0) goto stop;
    r[0] = r[4];
    r[1] = r[7];
    FEN_CALL(NeighbourTileTestG);
    FEN_CYCLES(3);
    if (r[0] == 0) goto stop;
    r[9] = fen::Ld8(r, r[8] + kTrRoom);
    if (r[9] == kTrNoRoom) {
        FEN_CYCLES(4);
        r[0] = r[5] + StepDx(r, r[7]);
        r[1] = r[6] + StepDy(r, r[7]);
        FEN_CALL_NTH(GetTilePtr, 2);
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[0] + kTrRoom) != kTrNoRoom) goto stop;
    } else if (fen::Ld16(r, r[8] + kTrFlags) & kTileRoomEntry) {
        goto stop;
    }
    // Ahead: the facing and its two neighbours.
    for (r[10] = 0; r[10] < 3; r[10]++) {
        FEN_CYCLES(6);
        r[11] = r[7] + r[10] - 1;
        r[0] = r[5] + StepDx(r, r[11]);
        r[1] = r[6] + StepDy(r, r[11]);
        FEN_CALL_NTH(GetTilePtr, 3);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[0] + kTrOccupant) != 0 || (fen::Ld16(r, r[0] + kTrFlags) & kTileBlocksRun) != 0) goto stop;
    }
    // The three tiles behind: d + 3, d + 4, d + 5.
    for (r[10] = 0; r[10] < 3; r[10]++) {
        FEN_CYCLES(5);
        r[11] = r[7] + 3 + r[10];
        fen::St16(r, fen::Sp(r, kBehind + 4 * r[10]), r[5] + StepDx(r, r[11]));
        fen::St16(r, fen::Sp(r, kBehind + 4 * r[10] + 2), r[6] + StepDy(r, r[11]));
    }
    // The neighbourhood, x offset outside, y offset inside.
    for (r[10] = ~0u; r[10] != 2; r[10]++) {
        for (r[11] = ~0u; r[11] != 2; r[11]++) {
            FEN_CYCLES(6);
            r[0] = r[5] + r[10];
            r[1] = r[6] + r[11];
            FEN_CALL_NTH(GetTilePtr, 4);
            FEN_CYCLES(4);
            r[9] = r[0]; // C
            {
                const u32 cx = (r[5] + r[10]) & 0xFFFF, cy = (r[6] + r[11]) & 0xFFFF;
                bool behind = false, directlyBehind = false;
                for (u32 i = 0; i < 3; i++) {
                    FEN_CYCLES(3);
                    if (fen::Ld16(r, fen::Sp(r, kBehind + 4 * i)) == cx &&
                        fen::Ld16(r, fen::Sp(r, kBehind + 4 * i + 2)) == cy) {
                        behind = true;
                        if (i == 1) directlyBehind = true;
                    }
                }
                r[0] = fen::Ld32(r, r[9] + kTrObject);
                if (r[0] != 0) {
                    FEN_CYCLES(4);
                    r[1] = fen::Ld32(r, r[0] + kEntKind);
                    if (!behind && r[1] == kStopObjectKind) goto stop;
                    const bool diagonal = (r[7] & 1) != 0;
                    if (r[1] == kStopKind2 && (diagonal || r[10] == 0 || r[11] == 0) &&
                        (fen::Ld8(r, r[0] + kEntActive) != 0 || fen::Ld8(r, ModeState(r) + kMsHiddenDrawn) != 0))
                        goto stop;
                }
                if ((r[10] == 0) != (r[11] == 0) && !directlyBehind) {
                    PROBE(r[5] + r[10], r[6] + r[11], 2);
                    FEN_CYCLES(4);
                    r[2] = fen::Ld8(r, r[8] + kTrRoom);
                    if (r[0] == 0 && r[2] != kTrNoRoom && fen::Ld8(r, r[9] + kTrRoom) != r[2]) goto stop;
                }
            }
        }
    }
    FEN_CYCLES(3);
    if (r[7] & 1) {
        r[0] = 1;
        r[fen::SP] += kFrameBytes;
        FEN_POP_RETURN(kSaved);
    }
    // Side openings: two lines beside the run, each probed end, middle, end.
    for (r[10] = 0; r[10] < 2; r[10]++) {
        u32 ends = 0, middle = 0;
        const u32 line = r[10] == 0 ? ~0u : 1u;
        for (r[11] = ~0u; r[11] != 2; r[11]++) {
            FEN_CYCLES(5);
            if (r[7] == 2 || r[7] == 6)
                PROBE(r[5] + r[11], r[6] + line, 3);
            else
                PROBE(r[5] + line, r[6] + r[11], 4);
            FEN_CYCLES(2);
            if (r[11] == 0)
                middle = r[0];
            else
                ends |= r[0];
        }
        if (middle == 0 && ends != 0) goto stop;
    }
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
stop:
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += kFrameBytes;
    FEN_POP_RETURN(kSaved);
}

#undef PROBE
