// The 64-bit status mask an actor's markers are drawn from: rebuilt whole
// from its fifteen status bytes through their tables, plus the fixed bits
// for low points and for values below their floor.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// Fifteen table bases, one per status byte, then the points cap and the
// address of the ModeState pointer word, consecutive in the rebuild's pool.
constexpr u32 kStatusTablesPool = 0x022E3D94;
constexpr u32 kStatusBytes[] = {0xBD, 0xBF, 0xC4, 0xD0, 0xD2, 0xD5, 0xD8, 0xE0,
                                0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF5, 0xF7};
constexpr u32 kStatusGroups = sizeof(kStatusBytes) / sizeof(kStatusBytes[0]);
constexpr u32 kPointsCapPool = kStatusTablesPool + 4 * kStatusGroups;
constexpr u32 kModeStateWordPool = kPointsCapPool + 4;

// Actors created as id 185 or 785 carry group +0xBD's value 127 without its marker.
constexpr s32 kExemptIdA = 185, kExemptIdB = 785;
constexpr u32 kExemptStatusBE = 127;

constexpr u32 kBitLowPoints = 1u << 13, kBitFD = 1u << 24, kBitFE = 1u << 25, kBitBelowFloor = 1u << 27;
// The ten values tested against their floors: four words (floor 256) and six
// halfwords (floor 10).
constexpr u32 kFloorWords[] = {0x34, 0x38, 0x3C, 0x40};
constexpr u32 kFloorHalves[] = {0x24, 0x26, 0x28, 0x2A, 0x2C, 0x2E};
constexpr s32 kWordFloor = 256, kHalfFloor = 10;

bool BelowFloor(u32* r, u32 data) {
    for (u32 offset : kFloorWords)
        if (static_cast<s32>(fen::Ld32(r, data + offset)) < kWordFloor) return true;
    for (u32 offset : kFloorHalves)
        if (static_cast<s32>(fen::LdS16(r, data + offset)) < kHalfFloor) return true;
    return false;
}
} // namespace

// Copies entity r1's mask to r0, low word first.
FEN_FUNC(GetStatusMask) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[1] + kEntData);
    fen::St32(r, r[0], fen::Ld32(r, r[1] + kDataStatusMask));
    fen::St32(r, r[0] + 4, fen::Ld32(r, r[1] + kDataStatusMask + 4));
    FEN_RETURN_LR();
}

// Rebuilds the mask of every third-list entity; r0 nonzero also marks each.
FEN_FUNC(RefreshAllStatusMasks) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022E37B8);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        if (r[6] != 0) {
            FEN_CYCLES(3);
            fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kDataByte156, 1);
        }
        r[0] = r[4];
        FEN_CALL(RefreshStatusMask);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Rebuilds entity r0's mask from its status bytes and values.
FEN_FUNC(RefreshStatusMask) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_022E37B8);
    FEN_CYCLES(6);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[12] = fen::Ld32(r, r[4] + kEntData);
    r[0] = 0; // low word
    r[1] = 0; // high word
    const s32 id = static_cast<s32>(fen::LdS16(r, r[12] + kDataId));
    const bool exempt =
        (id == kExemptIdA || id == kExemptIdB) && fen::Ld8(r, r[12] + kDataStatusBE) == kExemptStatusBE;
    for (u32 g = exempt ? 1 : 0; g < kStatusGroups; g++) {
        FEN_CYCLES(7);
        r[2] = fen::Ld32(r, kStatusTablesPool + 4 * g) + 8 * fen::Ld8(r, r[12] + kStatusBytes[g]);
        r[0] |= fen::Ld32(r, r[2]);
        r[1] |= fen::Ld32(r, r[2] + 4);
    }
    FEN_CYCLES(6);
    if (fen::Ld8(r, r[12] + kDataFlagFD) != 0) r[0] |= kBitFD;
    if (fen::Ld8(r, r[12] + kDataFlagFE) != 0) r[0] |= kBitFE;
    if (fen::Ld8(r, r[12] + kDataSide) == 0) {
        FEN_CYCLES(10);
        r[2] = fen::LdS16(r, r[12] + kDataBonusMax) + fen::LdS16(r, r[12] + kDataBaseMax);
        r[3] = fen::Ld32(r, kPointsCapPool);
        if (static_cast<s32>(r[2]) > static_cast<s32>(r[3])) r[2] = r[3];
        r[2] = fen::DivPow2(r[2], 2);
        if (static_cast<s32>(fen::LdS16(r, r[12] + kDataPoints)) < static_cast<s32>(r[2])) r[0] |= kBitLowPoints;
    }
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, fen::Ld32(r, kModeStateWordPool));
    if (fen::Ld8(r, r[2] + kMsByte78D) != 0 && (fen::Ld8(r, r[12] + kDataHeldItem + kGameRecFlags) & 1) != 0)
        r[0] |= kBitLowPoints;
    FEN_CYCLES(12);
    if (BelowFloor(r, r[12])) r[0] |= kBitBelowFloor;
    fen::St32(r, r[12] + kDataStatusMask, r[0]);
    fen::St32(r, r[12] + kDataStatusMask + 4, r[1]);
    FEN_POP_RETURN(kR4);
}
