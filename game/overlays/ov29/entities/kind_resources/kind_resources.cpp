// The mode's table of kind resources: one handle per kind id, each kind
// loaded once, twins 600 ids apart sharing a resource, fixed companion kinds
// loaded in groups, the swap for a changed kind, and the unloading.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kClearLengthPool = 0x022F72FC, kFirstKindPool = 0x022F7300, kReplacementKindPool = 0x022F7304;
constexpr u32 kLoadTableOffsetPool = 0x022F75C8, kLoadBufferSlotPool = 0x022F75CC, kLoadRecordTablePool = 0x022F75D0;
constexpr u32 kSwapRecordTablePool = 0x022F7650;
constexpr u32 kFirstRangePool = 0x022F7748, kGroupAPool = 0x022F7750, kSecondRangePool = 0x022F7754,
              kGroupId3Pool = 0x022F7758, kGroupId4Pool = 0x022F775C, kGroupEPool = 0x022F7760,
              kThirdRangePool = 0x022F7764;
constexpr u32 kUnloadTableOffsetPool = 0x022F77F8, kUnloadRecordTablePool = 0x022F77FC,
              kUnloadBufferSlotPool = 0x022F7800, kUnloadLengthPool = 0x022F7830;
constexpr u32 kTableReadPointerPool = 0x022F73A0, kTableReadOffsetPool = 0x022F73A4;
constexpr u32 kGroupFixedId = 380, kGroupTwoFixedId = 460;
constexpr u32 kTwinDistance = 600, kNeverShares = 3;
constexpr u32 kMemberInUseAndPresent = 3, kMemberKind = 12, kRosterEntryKind = 4;
constexpr u32 kGridKindWithRoster = 110;

// Whether id lies in the range whose test word is at `pool` (the sum as an
// unsigned halfword at most `span`).
bool InRange(u32* r, u32 pool, u32 id, u32 span) { return ((fen::Ld32(r, pool) + id) & 0xFFFF) <= span; }
} // namespace

// Clears the table and loads the kinds the floor starts with.
FEN_FUNC(LoadModeKindResources) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = ModeState(r);
    r[1] = fen::Ld32(r, kClearLengthPool);
    r[0] = 0;
    do {
        FEN_CYCLES(4);
        fen::St16(r, r[5] + kMsHalves19914 + 2 * r[0], 0);
        r[0]++;
    } while (static_cast<s32>(r[0]) < static_cast<s32>(r[1]));
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kMsWord2CB0C, 0);
    r[0] = fen::Ld32(r, kFirstKindPool);
    r[1] = 1;
    FEN_CALL_NTH(LoadKindResourceGroup, 1);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[5] + kMsIdListCount)); r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[5] + kMsIdList + 8 * r[4];
        FEN_CALL(ListEntryIdGet);
        FEN_CYCLES(2);
        r[1] = 1;
        FEN_CALL_NTH(LoadKindResourceGroup, 2);
    }
    FEN_CALL(FloorGoalKindsApply);
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[5] + kMsHalf7A8);
    if (r[0] != 0) {
        FEN_CYCLES(2);
        r[1] = 1;
        FEN_CALL_NTH(LoadKindResourceGroup, 3);
    }
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(3);
        if ((fen::Ld8(r, r[0]) & kMemberInUseAndPresent) != kMemberInUseAndPresent) continue;
        r[6] = fen::LdS16(r, r[0] + kMemberKind);
        r[0] = r[6];
        FEN_CALL(KindIdInPoolPair);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_CALL(ModeByte748CheckIfFlag);
            FEN_CYCLES(2);
            if (r[0] != 0) r[6] = fen::Ld32(r, kReplacementKindPool);
        }
        FEN_CYCLES(2);
        r[0] = r[6];
        r[1] = 0;
        FEN_CALL_NTH(LoadKindResourceGroup, 4);
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[5] + kMsGridKind) == kGridKindWithRoster) {
        for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
            FEN_CYCLES(3);
            r[0] = r[4];
            FEN_CALL(RosterRecvEntryAt);
            FEN_CYCLES(3);
            if ((fen::Ld8(r, r[0]) & 1) == 0) continue;
            r[0] = fen::LdS16(r, r[0] + kRosterEntryKind);
            r[1] = 1;
            FEN_CALL_NTH(LoadKindResourceGroup, 5);
        }
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The kinds of the entities already in the third list.
FEN_FUNC(LoadListKindResources) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = ModeState(r) + kMsThirdListPtrs;
    for (r[5] = 0; r[5] < kThirdListSlots; r[5]++) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[6] + 4 * r[5]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[0] = fen::LdS16(r, fen::Ld32(r, r[4] + kEntData) + kDataKindId);
        r[1] = 0;
        FEN_CALL(LoadKindResourceGroup);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 = a kind id; r1 = 0 lets an id of the first range stand for the
// mode's own kind, non-zero loads exactly this id's group.
FEN_FUNC(LoadKindResourceGroup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[1] == 0 && InRange(r, kFirstRangePool, r[4], 3)) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, ModeState(r) + kMsHalf3E3A);
        FEN_CALL_NTH(LoadKindResource, 1);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL_NTH(LoadKindResource, 2);
    FEN_CYCLES(6);
    const u32 a = fen::Ld32(r, kGroupAPool);
    if (r[4] == a || r[4] == kGroupFixedId || r[4] == a + 2 || r[4] == a + 3 ||
        InRange(r, kSecondRangePool, r[4], 3)) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kGroupAPool);
        FEN_CALL_NTH(LoadKindResource, 3);
        r[0] = kGroupFixedId;
        FEN_CALL_NTH(LoadKindResource, 4);
        r[0] = fen::Ld32(r, kGroupId3Pool);
        FEN_CALL_NTH(LoadKindResource, 5);
        r[0] = fen::Ld32(r, kGroupId4Pool);
        FEN_CALL_NTH(LoadKindResource, 6);
    }
    FEN_CYCLES(5);
    if (r[4] == kGroupTwoFixedId || r[4] == fen::Ld32(r, kGroupEPool) || InRange(r, kThirdRangePool, r[4], 1)) {
        FEN_CYCLES(2);
        r[0] = kGroupTwoFixedId;
        FEN_CALL_NTH(LoadKindResource, 7);
        r[0] = fen::Ld32(r, kGroupEPool);
        FEN_CALL_NTH(LoadKindResource, 8);
    }
    FEN_POP_RETURN(kR4);
}

// Loads kind r0's resource once and adds its size to the mode's total.
FEN_FUNC(LoadKindResource) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[7] = ModeState(r) + fen::Ld32(r, kLoadTableOffsetPool);
    if (fen::Ld16(r, r[7] + 2 * r[4]) != 0) {
        FEN_CYCLES(2);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(KindDefHalf16);
    FEN_CYCLES(2);
    r[5] = r[0];
    r[0] = r[4];
    FEN_CALL(KindIdInPoolPair);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[4];
        FEN_CALL(KindDefPairByte);
        FEN_CYCLES(2);
        r[1] = 0;
        FEN_CALL(MemAlloc);
        FEN_CYCLES(8);
        r[3] = r[0];
        fen::St32(r, fen::Ld32(r, kLoadBufferSlotPool), r[3]);
        fen::OutArg(r, 0, 1);
        r[0] = fen::Ld32(r, fen::Ld32(r, kLoadRecordTablePool));
        r[1] = 0;
        r[2] = r[5];
        FEN_CALL(Res56LoadIntoBuffer);
    } else {
        FEN_CYCLES(7);
        fen::OutArg(r, 0, 1);
        r[0] = fen::Ld32(r, fen::Ld32(r, kLoadRecordTablePool));
        r[1] = 0;
        r[2] = r[5];
        r[3] = 0;
        FEN_CALL(Res56LoadEx);
    }
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(StoreKindResourceHandle);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = r[5];
    FEN_CALL(PackRecordDispatch);
    FEN_CYCLES(6);
    r[6] = ModeState(r);
    fen::St32(r, r[6] + kMsWord2CB0C, fen::Ld32(r, r[6] + kMsWord2CB0C) + r[0]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Entry of kind r0 = handle r1, shared with its twin 600 ids away when the
// twin uses the same file and may share.
FEN_FUNC(StoreKindResourceHandle) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[8] = ModeState(r) + kMsHalves19914;
    FEN_CALL_NTH(KindDefHalf16, 1);
    FEN_CYCLES(4);
    r[6] = r[0];
    fen::St16(r, r[8] + 2 * r[4], r[5]);
    r[0] = r[4];
    FEN_CALL(KindDefByte18);
    FEN_CYCLES(3);
    if (r[0] == kNeverShares) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[7] = static_cast<s32>(r[4]) < static_cast<s32>(kTwinDistance) ? r[4] + kTwinDistance : r[4] - kTwinDistance;
    r[0] = r[4];
    r[1] = r[7];
    FEN_CALL(KindTypeAny3);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[7];
    FEN_CALL_NTH(KindDefHalf16, 2);
    FEN_CYCLES(3);
    if (r[0] == r[6]) fen::St16(r, r[8] + 2 * r[7], fen::Ld16(r, r[8] + 2 * r[4]));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Kind r0's resource reloaded as kind r1's: the new kind takes the handle.
FEN_FUNC(SwapKindResource) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = ModeState(r) + kMsHalves19914;
    r[0] = r[5];
    FEN_CALL(KindDefHalf16);
    FEN_CYCLES(7);
    r[3] = r[0];
    fen::OutArg(r, 0, 1);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSwapRecordTablePool));
    r[1] = fen::Ld16(r, r[6] + 2 * r[4]);
    r[2] = 0;
    FEN_CALL(Res56Reload);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL(StoreKindResourceHandle);
    FEN_CYCLES(5);
    fen::St16(r, r[6] + 2 * r[5], fen::Ld16(r, r[6] + 2 * r[4]));
    fen::St16(r, r[6] + 2 * r[4], 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Releases kind r0's resource, and the own buffer of the kind pair that has one.
FEN_FUNC(UnloadKindResource) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = ModeState(r) + fen::Ld32(r, kUnloadTableOffsetPool) + 2 * r[4];
    r[1] = fen::Ld16(r, r[5]);
    if (r[1] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kUnloadRecordTablePool));
    FEN_CALL(ObjRecVeneer1d72c);
    FEN_CYCLES(3);
    fen::St16(r, r[5], 0);
    r[0] = r[4];
    FEN_CALL(KindIdInPoolPair);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[6] = fen::Ld32(r, kUnloadBufferSlotPool);
    r[0] = fen::Ld32(r, r[6]);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(MemFree);
    FEN_CYCLES(2);
    fen::St32(r, r[6], 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Every kind of the table released.
FEN_FUNC(UnloadAllKindResources) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, kUnloadLengthPool));
         r[4] = fen::Sext16(r[4] + 1)) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(UnloadKindResource);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}

// Kind r0's handle, sign-extended; 0 when not loaded.
FEN_FUNC(ModeTable16B) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, fen::Ld32(r, kTableReadPointerPool));
    r[2] = fen::Ld32(r, kTableReadOffsetPool);
    r[0] = fen::LdS16(r, r[1] + 2 * r[0] + r[2]);
    FEN_RETURN_LR();
}
