// Reactions to the mode's action-tile code: whether an entity is shielded
// from the current code (reported once through the message log), and the
// entity's level 0..4 from its counters, kind, conditions and the same code.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kShieldBitsPool = 0x023000DC, kShieldTextPool = 0x023000E0;
constexpr u32 kLevelBitsPool = 0x022FFF18, kKindLPool = 0x022FFF1C, kKindKPool = 0x022FFF20,
              kRecordPtrPool = 0x022FFF24;
constexpr u32 kShieldText = 3120;
constexpr u32 kCodeWater = 4, kCodeDry = 1, kCodeBoost = 7;
constexpr u32 kTraitWater = 27, kTraitDry = 74, kTraitAll = 84;
constexpr u32 kShieldMask = 0x40;
constexpr u32 kShielded = 2, kExposed = 1;
constexpr u32 kCounters = 5, kRaisers = 0x114, kLowerers = 0x119;
constexpr u32 kBF4 = 4, kKind5E = 6, kCondition58 = 58, kLKindStep = 114, kKKindStep = 600;
constexpr u32 kRecordByte790 = 0x790;
constexpr u32 kLevelTop = 4;
constexpr u32 kArgRecord = 0; // the 6-byte argument record in the frame
} // namespace

// r0 = 0 for no valid entity r0, 2 when it is shielded from the mode's
// action-tile code, else 1; r1 non-zero reports a new shield.
FEN_FUNC(ApplyTileEvent) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(EntityExists_at_023000E4);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[6] = 0; // shielded
    r[7] = 0; // shielded by a trait
    r[8] = 0; // shielded by the bit
    r[0] = r[4];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(3);
    r[9] = r[0];
    if (r[9] == kCodeWater || r[9] == kCodeDry) {
        r[0] = r[4];
        r[1] = r[9] == kCodeWater ? kTraitWater : kTraitDry;
        FEN_CALL_NTH(EntityHasTrait, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) r[6] = r[7] = 1;
    }
    FEN_CYCLES(3);
    r[10] = fen::Ld8(r, fen::Ld32(r, kShieldBitsPool) + r[9]);
    if (r[10] != 0) {
        r[0] = r[4];
        r[1] = r[10];
        FEN_CALL(EntityBit228Test);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[8] = r[10];
            r[6] = 1;
        }
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    r[1] = kTraitAll;
    FEN_CALL_NTH(EntityHasTrait, 2);
    FEN_CYCLES(4);
    if (r[0] != 0 && fen::Ld16(r, fen::Ld32(r, r[4] + kEntData) + kDataHeldItem + kGameRecId) == 0) r[6] = r[7] = 1;
    if (r[5] != 0 && (r[7] != 0 || r[8] != 0)) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kEntData);
        r[1] = kShieldMask;
        r[2] = r[6];
        FEN_CALL(TrackFlagRise);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL(EntityEffect655C);
            if (r[7] != 0) {
                FEN_CYCLES(3);
                r[0] = r[4];
                r[1] = kShieldText;
                FEN_CALL_NTH(LogMessageIfSeen, 1);
            } else {
                FEN_CYCLES(4);
                r[0] = 0;
                r[1] = r[4];
                r[2] = 0;
                FEN_CALL(FormatEntityName);
                FEN_CYCLES(4);
                r[0] = r[4];
                r[1] = r[8];
                r[2] = r[fen::SP] + kArgRecord;
                FEN_CALL(StatusCheck5E);
                FEN_CYCLES(3);
                r[0] = 0;
                r[1] = r[fen::SP] + kArgRecord;
                FEN_CALL(ShowMessageArg);
                FEN_CYCLES(3);
                r[0] = r[4];
                r[1] = fen::Ld32(r, kShieldTextPool);
                FEN_CALL_NTH(LogMessageIfSeen, 2);
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[6] != 0 ? kShielded : kExposed;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// r0 = entity r0's level 0..4 by step r1 (signed), stored in its data block.
FEN_FUNC(UpdateEntityLevel110) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4] + kEntData);
    FEN_CALL_NTH(AmbientIndexFor, 1);
    r[7] = r[0];
    r[8] = 0;
    for (u32 i = 0; i < kCounters; i++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[6] + kLowerers + i) != 0) r[8] -= r[5];
        if (fen::Ld8(r, r[6] + kRaisers + i) != 0) r[8] += r[5];
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[6] + kDataStatusBF) == kBF4) r[8] -= 1;
    r[0] = fen::LdS16(r, r[6] + kDataId);
    FEN_CALL(KindDefHalf6);
    FEN_CYCLES(3);
    r[8] += r[0];
    r[0] = r[4];
    r[1] = kKind5E;
    FEN_CALL(EntityByte5EIs);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL_NTH(AmbientIndexFor, 2);
        FEN_CYCLES(2);
        if (r[0] == kCodeBoost) r[8] += 1;
    }
    r[0] = r[4];
    r[1] = kCondition58;
    FEN_CALL(EntityHasConditionB);
    FEN_CYCLES(4);
    if (r[0] != 0) r[8] += 1;
    r[1] = fen::Ld8(r, fen::Ld32(r, kLevelBitsPool) + r[7]);
    if (r[1] != 0) {
        r[0] = r[4];
        FEN_CALL(EntityBit228Test);
        FEN_CYCLES(2);
        if (r[0] != 0) r[8] += 1;
    }
    FEN_CYCLES(10);
    r[0] = fen::LdS16(r, r[6] + kDataKindId);
    r[1] = fen::Ld32(r, kKindLPool);
    if (r[0] == r[1] || r[0] == r[1] + kLKindStep) r[8] += 1;
    r[0] = fen::LdS16(r, r[6] + kDataId);
    r[1] = fen::Ld32(r, kKindKPool);
    if ((r[0] == r[1] || r[0] == r[1] + kKKindStep) && fen::Ld8(r, r[6] + kDataSide) != 0 &&
        fen::Ld8(r, fen::Ld32(r, fen::Ld32(r, kRecordPtrPool)) + kRecordByte790) != 0)
        r[8] += 1;
    if (static_cast<s32>(r[8]) < 0) r[8] = 0;
    if (static_cast<s32>(r[8]) > static_cast<s32>(kLevelTop)) r[8] = kLevelTop;
    fen::St32(r, r[6] + kDataLevel110, r[8]);
    r[0] = r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
