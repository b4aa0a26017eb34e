// An entity's kind byte pair and traits refreshed from its kind (or, under
// condition 37, from the action-tile code's entry), the form id of the two
// four-id families, the mode's condition flags rebuilt from the field, and the
// condition test a user's condition 83 can suppress.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kCodeByteTablePool = 0x022F9234; // 6-byte entries: byte 0 the kind byte
constexpr u32 kFamilyAPool = 0x022F94E0, kFamilyBPool = 0x022F94E8;
constexpr u32 kCodeHalfTablePool = 0x022F94EC; // 6-byte entries: s16 0 the form id
constexpr u32 kCodeEntryBytes = 6, kFamilySpan = 3;
constexpr u32 kConditionCodeKind = 37, kConditionSuppresses = 83;
constexpr u32 kConditionsWithFlags[][2] = {
    {4, kMsCondFlag4}, {28, kMsCondFlag28}, {49, kMsCondFlag49}, {120, kMsCondFlag120}};
constexpr u32 kConditionMarkA = 8, kConditionMarkB = 45;

// base <= id <= base + 3, signed.
bool InFamily(u32 base, u32 id) {
    const fen::s64 b = static_cast<s32>(base), v = static_cast<s32>(id);
    return v >= b && v <= b + kFamilySpan;
}
} // namespace

// Kind bytes and traits of entity r0 from its kind; raises the rebuild request.
FEN_FUNC(RefreshKindBytesAndTraits) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    r[1] = kConditionCodeKind;
    FEN_CALL(EntityHasCondition);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(AmbientIndexFor);
        FEN_CYCLES(6);
        fen::St8(r, r[5] + kDataKindBytes, fen::Ld8(r, fen::Ld32(r, kCodeByteTablePool) + kCodeEntryBytes * r[0]));
        fen::St8(r, r[5] + kDataKindBytes + 1, 0);
    } else {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, r[5] + kDataId);
        r[1] = 0;
        FEN_CALL_NTH(KindDefByte20At, 1);
        FEN_CYCLES(4);
        fen::St8(r, r[5] + kDataKindBytes, r[0]);
        r[0] = fen::LdS16(r, r[5] + kDataId);
        r[1] = 1;
        FEN_CALL_NTH(KindDefByte20At, 2);
        FEN_CYCLES(2);
        fen::St8(r, r[5] + kDataKindBytes + 1, r[0]);
    }
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[5] + kDataId);
    r[1] = 0;
    FEN_CALL_NTH(KindDefByte24At, 1);
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kDataTraits, r[0]);
    r[0] = fen::LdS16(r, r[5] + kDataId);
    r[1] = 1;
    FEN_CALL_NTH(KindDefByte24At, 2);
    FEN_CYCLES(4);
    fen::St8(r, r[5] + kDataTraits + 1, r[0]);
    fen::St8(r, ModeState(r) + kMsRebuildRequest, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Kind id r1 resolved for entity r0 (or 0): a family id becomes its base,
// or the action-tile code's entry for a condition-37 entity.
FEN_FUNC(ResolveFormKindId) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kFamilyAPool);
    bool family = InFamily(r[6], r[5]);
    if (!family) {
        FEN_CYCLES(4);
        r[6] = fen::Ld32(r, kFamilyBPool);
        family = InFamily(r[6], r[5]);
    }
    if (!family) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    if (r[4] != 0) {
        r[0] = r[4];
        r[1] = kConditionCodeKind;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL(AmbientIndexFor);
            FEN_CYCLES(4);
            r[0] = fen::LdS16(r, fen::Ld32(r, kCodeHalfTablePool) + kCodeEntryBytes * r[0]);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The mode's condition flags from the third list, once per rebuild request.
FEN_FUNC(RefreshConditionFlags) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    FEN_CALL(GridStateCheck);
    FEN_CYCLES(4);
    r[6] = ModeState(r);
    if (r[0] != 0 || fen::Ld8(r, r[6] + kMsRebuildRequest) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(3);
    fen::St8(r, r[6] + kMsRebuildRequest, 0);
    fen::St8(r, r[6] + kMsEventByteCD5D, 0);
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[6] + kMsThirdListPtrs + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        for (r[7] = 0; r[7] < 4; r[7]++) {
            FEN_CYCLES(4);
            r[0] = r[4];
            r[1] = kConditionsWithFlags[r[7]][0];
            FEN_CALL_NTH(EntityHasCondition, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                fen::St16(r, r[6] + kConditionsWithFlags[r[7]][1], 1);
                break;
            }
        }
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = kConditionMarkA;
        FEN_CALL_NTH(EntityHasCondition, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = kConditionMarkB;
            FEN_CALL_NTH(EntityHasCondition, 3);
        }
        FEN_CYCLES(2);
        if (r[0] != 0) fen::St8(r, r[6] + kMsEventByteCD5D, 1);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Condition r2 of target r1, unless a distinct kind-1 user r0 with
// condition 83 suppresses it (r3 non-zero lets it).
FEN_FUNC(TargetHasCondition) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] != r[5]) {
        FEN_CALL(EntityIsKind1_at_022F9720);
        FEN_CYCLES(2);
        if (r[0] == 1 && r[7] != 0) {
            r[0] = r[4];
            r[1] = kConditionSuppresses;
            FEN_CALL_NTH(EntityHasCondition, 1);
            FEN_CYCLES(2);
            if (r[0] != 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL_NTH(EntityHasCondition, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
