// Gathering distant objects: up to 25 objects more than two tiles from an
// entity leave their tiles, fly to free tiles around it on a 60-frame arc
// drawn with display records of a work block, and are set down there.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kMsPool = 0x0231FBE4, kBlockSizePool = 0x0231FBE8, kNoneTextPool = 0x0231FBEC,
              kOffsetsPool = 0x0231FBF0, kSoundPool = 0x0231FBF4, kGatheredTextPool = 0x0231FBF8;
constexpr u32 kRefusedText = 0xBD0, kBlockKind = 15;
constexpr u32 kMaxRecords = 25, kMaxOffsets = 30, kNear = 2;
constexpr s32 kOffsetsEnd = 99;
// The work block: display records, their object records, destinations, steps.
constexpr u32 kWbRecords = 0, kWbObjects = 0x11F8, kWbDestinations = 0x128E, kWbSteps = 0x12F4;
constexpr u32 kFlightFrames = 60, kAngleStep = 34, kArcHeight = 12, kTurnEvery = 4, kFlightTag = 0x13;
constexpr u32 kTerrainNoLanding = 0x200;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
constexpr u32 kTakenBytes = 32; // the 30 taken-marks, rounded up

u32 Record(u32 block, u32 i) { return block + kWbRecords + i * kGridEntityBytes; }
u32 Destination(u32 block, u32 i) { return block + kWbDestinations + 4 * i; }
u32 Steps(u32 block, u32 i) { return block + kWbSteps + 8 * i; }
bool Within(u32 a, u32 b) {
    const fen::s64 d = static_cast<fen::s64>(static_cast<s32>(a)) - static_cast<s32>(b);
    return d >= -static_cast<fen::s64>(kNear) && d <= static_cast<fen::s64>(kNear);
}
} // namespace

// r0 the gathering entity.
FEN_FUNC(GatherDistantObjects) {
    FEN_CYCLES(8);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kTakenBytes;
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kMsPool));
    r[0] = fen::Ld8(r, r[5] + kMsGridKind);
    FEN_CALL(FixedKindFlagC);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = kRefusedText;
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        r[fen::SP] += kTakenBytes;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kBlockSizePool);
    r[1] = kBlockKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(2);
    r[6] = r[0]; // the work block
    if (r[6] == 0) {
        // A refused block gathers nothing rather than writing through address 0.
        r[fen::SP] += kTakenBytes;
        FEN_POP_RETURN(kSaved);
    }

    // Collect.
    r[7] = 0; // records made
    for (r[8] = 0; static_cast<s32>(r[8]) < static_cast<s32>(fen::LdS16(r, r[5] + kMsKind3Count)); r[8]++) {
        FEN_CYCLES(4);
        r[9] = fen::Ld32(r, r[5] + kMsPoolTableA + 4 * r[8]);
        r[0] = r[9];
        FEN_CALL_NTH(EntityExists_at_0231FBFC, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        if (r[7] == kMaxRecords) break;
        FEN_CYCLES(6);
        r[10] = fen::LdS16(r, r[9] + kEntTileX);
        r[11] = fen::LdS16(r, r[9] + kEntTileY);
        if (Within(r[10], fen::LdS16(r, r[4] + kEntTileX)) && Within(r[11], fen::LdS16(r, r[4] + kEntTileY)))
            continue;
        r[0] = r[10];
        r[1] = r[11];
        FEN_CALL_NTH(GetTilePtr, 1);
        FEN_CYCLES(2);
        if ((fen::Ld16(r, r[0] + kTrFlags) & kTerrainClassMask) == 0) continue;
        FEN_CYCLES(10);
        r[9] = Record(r[6], r[7]);
        fen::St32(r, r[9] + kEntKind, kKindObject3);
        fen::St16(r, r[9] + kEntTileX, r[10]);
        fen::St16(r, r[9] + kEntTileY, r[11]);
        r[0] = r[9];
        r[1] = r[10] * kTileUnits + kObjectOffset;
        r[2] = r[11] * kTileUnits + kObjectOffset;
        FEN_CALL(SetEntityPixelPos);
        FEN_CYCLES(12);
        fen::St16(r, r[9] + kEntSerial, 0);
        fen::St8(r, r[9] + kEntActive, 1);
        fen::St8(r, r[9] + kEntByte22, 0);
        fen::St32(r, r[9] + kEntHeight, 0);
        r[0] = r[6] + kWbObjects + kGameRecBytes * r[7];
        fen::St32(r, r[9] + kEntData, r[0]);
        r[1] = r[5] + kMsKind3Data + kGameRecBytes * r[8];
        for (u32 b = 0; b < kGameRecBytes; b += 2) fen::St16(r, r[0] + b, fen::Ld16(r, r[1] + b));
        r[7]++;
    }
    FEN_CYCLES(2);
    if (r[7] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kNoneTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 2);
        r[0] = r[6];
        FEN_CALL_NTH(MemFree, 1);
        r[fen::SP] += kTakenBytes;
        FEN_POP_RETURN(kSaved);
    }

    // Destinations, first free entry of the offset table each.
    for (u32 k = 0; k < kTakenBytes; k++) fen::St8(r, r[fen::SP] + k, 0);
    for (r[8] = 0; r[8] < r[7]; r[8]++) {
        FEN_CYCLES(4);
        bool found = false;
        for (r[9] = 0; r[9] < kMaxOffsets; r[9]++) {
            FEN_CYCLES(6);
            r[10] = fen::Ld32(r, kOffsetsPool) + 4 * r[9];
            if (fen::LdS16(r, r[10]) == static_cast<u32>(kOffsetsEnd)) break;
            if (fen::Ld8(r, r[fen::SP] + r[9]) != 0) continue;
            r[11] = fen::Sext16(fen::Ld16(r, r[4] + kEntTileX) + fen::Ld16(r, r[10]));
            r[10] = fen::Sext16(fen::Ld16(r, r[4] + kEntTileY) + fen::Ld16(r, r[10] + 2));
            r[0] = r[11];
            r[1] = r[10];
            FEN_CALL_NTH(GetTilePtr, 2);
            FEN_CYCLES(5);
            const u32 flags = fen::Ld16(r, r[0] + kTrFlags);
            if ((flags & kTerrainClassMask) != kTerrainOpen || (flags & kTerrainNoLanding) != 0 ||
                fen::Ld32(r, r[0] + kTrObject) != 0)
                continue;
            fen::St8(r, r[fen::SP] + r[9], 1);
            fen::St16(r, Destination(r[6], r[8]), r[11]);
            fen::St16(r, Destination(r[6], r[8]) + 2, r[10]);
            found = true;
            break;
        }
        if (!found) {
            FEN_CYCLES(4);
            fen::St32(r, Record(r[6], r[8]) + kEntKind, kKindFree);
            fen::St16(r, Destination(r[6], r[8]), 0xFFFF);
            fen::St16(r, Destination(r[6], r[8]) + 2, 0xFFFF);
        }
    }

    // Take off.
    for (r[8] = 0; r[8] < r[7]; r[8]++) {
        FEN_CYCLES(3);
        r[9] = Record(r[6], r[8]);
        r[0] = r[9];
        FEN_CALL_NTH(EntityExists_at_0231FBFC, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[9] + kEntTileX;
        r[1] = 1;
        FEN_CALL(TileEntityPairOp);
        r[0] = fen::LdS16(r, r[9] + kEntTileX);
        r[1] = fen::LdS16(r, r[9] + kEntTileY);
        FEN_CALL_NTH(DrawGridTiles, 1);
        FEN_CYCLES(12);
        r[10] = Destination(r[6], r[8]);
        r[11] = Steps(r[6], r[8]);
        fen::St32(r, r[11],
                  fen::DivS32(fen::LdS16(r, r[10]) * kTileUnits + kObjectOffset - fen::Ld32(r, r[9] + kEntPixelX),
                              kFlightFrames));
        fen::St32(r, r[11] + 4,
                  fen::DivS32(fen::LdS16(r, r[10] + 2) * kTileUnits + kObjectOffset - fen::Ld32(r, r[9] + kEntPixelY),
                              kFlightFrames));
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kSoundPool);
    FEN_CALL(PlaySoundIfSet);

    // Flight.
    r[10] = 0; // turning value
    for (r[11] = 0; r[11] < kFlightFrames; r[11]++) {
        for (r[8] = 0; r[8] < r[7]; r[8]++) {
            FEN_CYCLES(3);
            r[9] = Record(r[6], r[8]);
            r[0] = r[9];
            FEN_CALL_NTH(EntityExists_at_0231FBFC, 3);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            r[0] = r[9];
            r[1] = fen::Ld32(r, Steps(r[6], r[8]));
            r[2] = fen::Ld32(r, Steps(r[6], r[8]) + 4);
            FEN_CALL(MoveEntityPixelPos);
            r[0] = r[11] * kAngleStep;
            FEN_CALL(Sin4096);
            FEN_CYCLES(8);
            fen::St32(r, r[9] + kEntHeight, r[0] * kArcHeight);
            r[fen::SP] -= 4;
            fen::OutArg(r, 0, 0);
            r[0] = r[9];
            r[1] = fen::Ld8(r, r[5] + kMsRestoreByte1A245);
            r[2] = 0;
            r[3] = r[10] & 0xFF;
            FEN_CALL(TileGraphicsQueue);
            r[fen::SP] += 4;
        }
        FEN_CYCLES(3);
        r[0] = kFlightTag;
        FEN_CALL(ModeWaitFrame);
        if ((r[11] & (kTurnEvery - 1)) == 0) r[10] = (r[10] + 1) & 7;
    }

    // Landing.
    bool landed = false;
    for (r[8] = 0; r[8] < r[7]; r[8]++) {
        FEN_CYCLES(4);
        r[10] = Destination(r[6], r[8]);
        if (static_cast<s32>(fen::LdS16(r, r[10])) < 0) continue;
        r[0] = Record(r[6], r[8]);
        FEN_CALL(EntityDataBlock_at_022E1610);
        FEN_CYCLES(3);
        r[1] = r[0];
        r[0] = r[10];
        r[2] = 1;
        FEN_CALL(TileEntityPairOpB);
        r[0] = fen::LdS16(r, r[10]);
        r[1] = fen::LdS16(r, r[10] + 2);
        FEN_CALL_NTH(DrawGridTiles, 2);
        landed = true;
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, landed ? kGatheredTextPool : kNoneTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 3);
    r[0] = 1;
    FEN_CALL(LeaderEventSequence);
    r[0] = r[6];
    FEN_CALL_NTH(MemFree, 2);
    r[fen::SP] += kTakenBytes;
    FEN_POP_RETURN(kSaved);
}
