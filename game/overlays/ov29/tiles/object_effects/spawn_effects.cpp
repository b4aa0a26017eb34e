// The effects of object kinds 4 (entities appear around the tile), 5 and 32
// (the actor drops off the grid through the tile), the object's kind changed
// with a redraw, and the spawner that kinds 4 and 24 share.
#include "game/overlays/ov29/tiles/object_effects/spawn_record.h"

using namespace ov29;
using namespace ov29::spawn;

namespace {
constexpr u32 kDropNoGridTextPool = 0x022EE984, kDropAmountPool = 0x022EE988, kDropKeptTextPool = 0x022EE98C,
              kDropTextPool = 0x022EE990;
constexpr u32 kDropShownKind = 32, kDropKind = 5, kDropSound = 776, kDropCause = 596, kDropRecordKind = 17;
constexpr u32 kGridModeKeepsLeader = 2, kModeEndDrop = 2;
constexpr u32 kMsModeEnd = kMsRestoredNoTurns; // u8 +6: 2 ends the mode after the drop

constexpr u32 kSpawnNoneTextPool = 0x022EEA24, kSpawnSoundPool = 0x022EEA28, kSpawnTextPool = 0x022EEA2C;
constexpr u32 kExcludedKindPool = 0x022EF5D0, kDirectionStepsPool = 0x022EF5D4;
constexpr u32 kExcludedKind380 = 380, kExcludedKind460 = 460, kExcludedKind461 = 461;

inline bool ExcludedKind(u32* r, u32 t) {
    const u32 k = fen::Ld32(r, kExcludedKindPool);
    return t == k || t == k + 2 || t == k + 3 || t == kExcludedKind380 || (t & 0xFFFF) == kExcludedKind460 ||
           (t & 0xFFFF) == kExcludedKind461;
}
} // namespace

// The tile object on tile r0 (if any) becomes kind r1; the view is redrawn
// for any entity found there.
FEN_FUNC(SetTileObjectKindRedraw) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[1];
    r[4] = fen::Ld32(r, r[0] + kTrObject);
    r[0] = r[4];
    FEN_CALL(EntityExists_at_022EE348);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[4] + kEntKind) == kKindObject2) fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kTodKind, r[5]);
    FEN_CALL(DrawGridView);
    FEN_POP_RETURN(kR4 | kR5);
}

// Kinds 5 and 32: the actor r1 leaves the grid through tile r2, shown as
// kind 32 while it happens unless r3 is set; a leader ends the mode instead.
FEN_FUNC(TileEffectDropEntity) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind);
    FEN_CALL(FixedKindByteD);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kDropNoGridTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[8] = 0;
    if ((r[7] & 0xFF) == 0) {
        r[0] = r[5];
        FEN_CALL(EntityShownCheck);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[6];
            r[1] = kDropShownKind;
            FEN_CALL_NTH(SetTileObjectKindRedraw, 1);
            FEN_CYCLES(2);
            r[0] = r[5];
            r[1] = kDropSound;
            FEN_CALL(PlaySoundIfSet);
            FEN_CYCLES(3);
            r[8] = 1;
            r[0] = 30;
            r[1] = 72;
            FEN_CALL_NTH(ModeWaitFrames, 1);
        }
    }
    FEN_CYCLES(3);
    r[7] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[7] + kDataLeader) == 0) {
        r[0] = 0;
        r[1] = r[5];
        r[2] = 0;
        FEN_CALL(FormatEntityName);
        FEN_CYCLES(3);
        r[0] = r[4];
        if (fen::Ld8(r, r[7] + kDataSide) == 0) {
            r[1] = fen::Ld32(r, kDropTextPool);
            FEN_CALL(LogMessageById);
        } else {
            r[1] = r[5];
            r[2] = fen::Ld32(r, kDropTextPool);
            FEN_CALL(LogMessageIfSeen2);
        }
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kDropCause;
        r[2] = r[4];
        FEN_CALL(RemoveEntityFromGrid);
    } else {
        FEN_CALL(ModeGridModeCheck);
        FEN_CYCLES(2);
        if (r[0] == kGridModeKeepsLeader) {
            r[0] = r[4];
            r[1] = fen::Ld32(r, kDropKeptTextPool);
            FEN_CALL_NTH(LogMessageIfSeen, 2);
        } else {
            FEN_CYCLES(4);
            fen::St8(r, r[7] + kDataByte172, 1);
            fen::St8(r, r[7] + kDataByte174, 1);
            r[0] = 40;
            r[1] = 75;
            FEN_CALL_NTH(ModeWaitFrames, 2);
            FEN_CYCLES(4);
            r[0] = r[5];
            r[1] = fen::LdS16(r, fen::Ld32(r, kDropAmountPool));
            r[2] = kDropRecordKind;
            r[3] = kDropCause;
            FEN_CALL(BuildEffectRecord);
            FEN_CYCLES(3);
            fen::St8(r, ModeState(r) + kMsModeEnd, kModeEndDrop);
            r[8] = 0;
        }
    }
    FEN_CYCLES(2);
    if (r[8] == 1) {
        r[0] = r[6];
        r[1] = kDropKind;
        FEN_CALL_NTH(SetTileObjectKindRedraw, 2);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Kind 4: two to four tries of the spawner around position r1, with a sound
// and a message naming stepper r0.
FEN_FUNC(TileEffectSpawnNear) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 3;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[0] = fen::Ld8(r, ModeState(r) + kMsGridKind);
    FEN_CALL(FixedKindByteD);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kSpawnNoneTextPool);
        FEN_CALL_NTH(LogMessageIfSeen, 1);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6] + 2;
    FEN_CALL(SpawnRandomEntitiesAround);
    FEN_CYCLES(3);
    r[6] = r[0];
    r[0] = r[5];
    r[1] = fen::Ld32(r, kSpawnSoundPool);
    FEN_CALL(PlaySoundNearView);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[6] == 0 ? kSpawnNoneTextPool : kSpawnTextPool);
    FEN_CALL_NTH(LogMessageIfSeen, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Up to r2 entities of picked kinds on the tiles around position r1, one
// direction after another from a random one; excluded kinds use up a try
// without turning. The number spawned.
FEN_FUNC(SpawnRandomEntitiesAround) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kSrBytes;
    r[5] = r[1];
    r[6] = r[2];
    r[0] = 8;
    FEN_CALL(StreamRandBelow);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[8] = 0;
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[6]); r[4]++) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_CALL(PickRandomListEntry);
        FEN_CYCLES(2);
        r[9] = r[0];
        FEN_CALL(KindBaseForm);
        FEN_CYCLES(8);
        if (ExcludedKind(r, r[0])) continue;
        r[7] &= 7;
        r[0] = r[9];
        r[1] = 0;
        FEN_CALL(Id151Check);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            FEN_CYCLES(14);
            r[2] = fen::Ld32(r, kDirectionStepsPool) + fen::Lsl(r[7], 2);
            r[0] = r[fen::SP];
            FillSpawnRecord(r, r[0], r[9], fen::Ld16(r, r[5] + 0) + fen::Ld16(r, r[2] + 0),
                            fen::Ld16(r, r[5] + 2) + fen::Ld16(r, r[2] + 2));
            r[1] = 1;
            FEN_CALL(SpawnEntityAt);
            FEN_CYCLES(2);
            if (r[0] != 0) r[8]++;
        }
        r[7]++;
    }
    FEN_CYCLES(2);
    r[0] = r[8];
    r[fen::SP] += kSrBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
