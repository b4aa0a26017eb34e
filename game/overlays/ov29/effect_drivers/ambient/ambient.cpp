// The grid-wide ambient index: eight per-index timers with their floors
// decide it each turn (a base index when none runs, 0 under the override),
// two countdown counters are announced when they run out, and a change fades
// the colour table toward the index's colour record, plays its cue and
// re-derives the type bytes and forms of the third list.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kMsAmbientIndex = kMsEventByteCD38, kMsAmbientBase = kMsEventByteCD39,
              kMsAmbientTimers = kMsEventHalvesCD3A, kMsAmbientFloors = kMsEventHalvesCD4A,
              kMsAmbientCycle = kMsEventByteCD5A, kMsAmbientCounterA = kMsEventByteCD5B,
              kMsAmbientCounterB = kMsEventByteCD5C, kMsAmbientOverride = kMsEventByteCD5D;
constexpr u32 kMsStoredAmbientBase = 0x286B6; // u8: 8 asks for a random base index
constexpr u32 kAmbientTimers = 8, kRandomBase = 8, kCyclePeriod = 9, kColourEntries = 256;
constexpr u32 kConditionHidesRecord = 111, kRecordHidesIndex = 52;

constexpr u32 kCounterRatePool = 0x023354B4, kCounterStartTextPools[] = {0x023354BC, 0x023354C0},
              kCounterEndTextPools[] = {0x02335668, 0x0233566C};

// The fade: a channel moves 10 a pass and snaps within 9 of its target.
constexpr u32 kFadeHeldPool = 0x0233503C, kFadePasses = 64, kFadeStep = 10, kFadeFrameTag = 37;
constexpr u32 kIndexTextBase = 2629;

constexpr u32 kFormRowsPool = 0x02335434, kFormRowBytes = 6;
constexpr u32 kFormIdPools[] = {0x02335438, 0x0233543C, 0x02335440, 0x02335444, 0x02335448}; // K1..K5
constexpr s32 kFormIdB = 460, kFormPairStep = 600;
constexpr u32 kConditionAmbientForm = 37;

bool Within(u32 id, u32 low, u32 span) {
    return static_cast<s32>(id) >= static_cast<s32>(low) && static_cast<s32>(id) <= static_cast<s32>(low + span);
}

// A counter counted down; its expiry announced near the leader.
fen::Flow CountDown(fen::Frame& f, u32* r, u32 counter, u32 textPool, u32 nthDecrementCounterByte,
                    u32 nthGetPartyLeader, u32 nthLogMessageIfSeen) {
    FEN_CYCLES(3);
    if (fen::Ld8(r, ModeState(r) + counter) == 0) return fen::Flow::Next;
    r[0] = ModeState(r) + counter;
    FEN_CALL_NTH(DecrementCounterByte, nthDecrementCounterByte);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    FEN_CALL_NTH(GetPartyLeader, nthGetPartyLeader);
    FEN_CYCLES(2);
    r[1] = fen::Ld32(r, textPool);
    FEN_CALL_NTH(LogMessageIfSeen, nthLogMessageIfSeen);
    return fen::Flow::Next;
}

// The form id of r5's data (r6) changed from r7: its display value and
// animation follow.
fen::Flow FormChanged(fen::Frame& f, u32* r, bool faceMoveDir, u32 nthModeTable16B, u32 nthPickEntityAnimation,
                      u32 nthStartEntityAnimation) {
    FEN_CYCLES(3);
    r[0] = fen::LdS16(r, r[6] + kDataKindId);
    FEN_CALL_NTH(ModeTable16B, nthModeTable16B);
    FEN_CYCLES(3);
    fen::St16(r, r[5] + kEntGfxResource, r[0]);
    r[0] = r[5];
    FEN_CALL_NTH(PickEntityAnimation, nthPickEntityAnimation);
    FEN_CYCLES(2);
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL_NTH(StartEntityAnimation, nthStartEntityAnimation);
    if (faceMoveDir) {
        FEN_CYCLES(2);
        r[0] = r[5];
        FEN_CALL(RefreshEntityTileClass);
    }
    return fen::Flow::Next;
}
} // namespace

// The ambient index as entity r0 sees it: 0 when it carries the record of id
// 52 (unless condition 111 hides the record); a null entity sees the index.
FEN_FUNC(AmbientIndexFor) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] != 0) {
        FEN_CYCLES(2);
        r[1] = kConditionHidesRecord;
        FEN_CALL(EntityHasCondition);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = kRecordHidesIndex;
            FEN_CALL(EntityFlags62);
        } else {
            r[0] = 0;
        }
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, ModeState(r) + kMsAmbientIndex);
    FEN_POP_RETURN(kR4);
}

// The state's start for a new grid: the stored base index (8 draws one), the
// condition flags, and a forced first update without announcement.
FEN_FUNC(AmbientStateStart) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GridStateCheck);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    r[4] = fen::Ld8(r, ModeState(r) + kMsStoredAmbientBase);
    if (r[4] == kRandomBase) {
        FEN_CYCLES(2);
        r[0] = kAmbientTimers;
        FEN_CALL(StreamRandBelow);
        r[4] = r[0] & 0xFF;
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(AmbientStateInit);
    FEN_CALL(RefreshConditionFlags);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = 1;
    FEN_CALL(AmbientTurnUpdate);
    FEN_POP_RETURN(kR4);
}

// Resets the state to base index r0: timers, floors, counters and the
// override cleared, the cycle at 9, the colour table the identity.
FEN_FUNC(AmbientStateInit) {
    FEN_CYCLES(12);
    r[3] = ModeState(r);
    fen::St8(r, r[3] + kMsAmbientBase, r[0]);
    fen::St8(r, r[3] + kMsAmbientIndex, fen::Ld8(r, r[3] + kMsAmbientBase));
    fen::St8(r, r[3] + kMsAmbientOverride, 0);
    for (r[0] = 0; r[0] < kAmbientTimers; r[0]++) {
        FEN_CYCLES(5);
        fen::St16(r, r[3] + kMsAmbientTimers + 2 * r[0], 0);
        fen::St16(r, r[3] + kMsAmbientFloors + 2 * r[0], 0);
    }
    FEN_CYCLES(6);
    fen::St8(r, r[3] + kMsAmbientCycle, kCyclePeriod);
    fen::St8(r, r[3] + kMsAmbientCounterA, 0);
    fen::St8(r, r[3] + kMsAmbientCounterB, 0);
    for (r[0] = 0; r[0] < kColourEntries; r[0]++) {
        FEN_CYCLES(6);
        r[2] = r[3] + kMsColourMap + 4 * r[0];
        fen::St8(r, r[2] + 0, r[0]);
        fen::St8(r, r[2] + 1, r[0]);
        fen::St8(r, r[2] + 2, r[0]);
    }
    FEN_RETURN_LR();
}

// The turn's update: timers toward their floors, the index of the highest
// running timer (ties to the lower) or the base, the override, the fade on a
// change (r1 forces it, r0 announces), the cycle and the two counters.
// 1 when the fade ran.
FEN_FUNC(AmbientTurnUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[8] = r[0];
    r[9] = r[1];
    r[0] = 0;
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(4);
    r[7] = r[0];       // old
    r[5] = 0;          // best
    r[6] = 0xFFFFFFFF; // its index
    for (r[4] = 0; r[4] < kAmbientTimers; r[4]++) {
        FEN_CYCLES(7);
        r[2] = ModeState(r) + kMsAmbientTimers + 2 * r[4];
        r[0] = fen::Ld16(r, r[2]);
        r[1] = fen::Ld16(r, ModeState(r) + kMsAmbientFloors + 2 * r[4]);
        if (r[0] < r[1]) {
            fen::St16(r, r[2], r[1]);
        } else if (r[0] > r[1]) {
            r[0] = r[2];
            FEN_CALL(DecrementCounterHalf);
        }
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, ModeState(r) + kMsAmbientTimers + 2 * r[4]);
        if (static_cast<s32>(r[0]) > static_cast<s32>(r[5])) {
            r[5] = r[0];
            r[6] = r[4];
        }
    }
    FEN_CYCLES(8);
    r[1] = ModeState(r);
    fen::St8(r, r[1] + kMsAmbientIndex, static_cast<s32>(r[6]) >= 0 ? r[6] : fen::Ld8(r, r[1] + kMsAmbientBase));
    if (fen::Ld8(r, r[1] + kMsAmbientOverride) != 0) fen::St8(r, r[1] + kMsAmbientIndex, 0);
    r[4] = 0; // ran
    r[0] = 0;
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(3);
    if (r[0] != r[7] || r[9] != 0) {
        FEN_CYCLES(2);
        r[0] = r[8];
        FEN_CALL(AmbientColourFade);
        r[4] = 1;
    }
    FEN_CYCLES(5);
    r[1] = ModeState(r) + kMsAmbientCycle;
    r[0] = fen::Ld8(r, r[1]);
    fen::St8(r, r[1], r[0] != 0 ? r[0] - 1 : kCyclePeriod);
    FEN_DO(CountDown(f, r, kMsAmbientCounterA, kCounterEndTextPools[0], 1, 1, 1));
    FEN_DO(CountDown(f, r, kMsAmbientCounterB, kCounterEndTextPools[1], 2, 2, 2));
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Counter A (r0 = 0) or B set to a duration drawn from the rate record, with
// its start message near the leader.
FEN_FUNC(AmbientCounterStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 0;
    r[1] = fen::Ld32(r, kCounterRatePool);
    r[2] = 0;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(4);
    fen::St8(r, ModeState(r) + (r[4] == 0 ? kMsAmbientCounterA : kMsAmbientCounterB), r[0]);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(2);
    r[1] = fen::Ld32(r, kCounterStartTextPools[r[4] == 0 ? 0 : 1]);
    FEN_CALL(LogMessageIfSeen);
    FEN_POP_RETURN(kR4);
}

// The colour table faded to the current index's colour record (10 a pass, at
// most 64 passes, a frame each) after its cue; the second background layer
// takes the index's kind and the third list its forms.
FEN_FUNC(AmbientColourFade) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[11] = r[0];
    r[0] = 0;
    FEN_CALL_NTH(AmbientIndexFor, 1);
    FEN_CALL(ModeRecord1024At);
    FEN_CYCLES(2);
    r[10] = r[0]; // the target record
    r[0] = 0;
    FEN_CALL_NTH(AmbientIndexFor, 2);
    FEN_CYCLES(2);
    r[1] = r[11];
    FEN_CALL(FocusEntityCue);
    FEN_CYCLES(2);
    r[0] = kFadeFrameTag;
    FEN_CALL_NTH(ModeWaitFrame, 1);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL(WaitEffectsDone);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kFadeHeldPool);
    r[9] = fen::Ld8(r, r[0]);
    fen::St8(r, r[0], 1);
    for (r[8] = 0; r[8] < kFadePasses; r[8] = (r[8] + 1) & 0xFFFF) {
        FEN_CYCLES(3);
        r[0] = kFadeFrameTag;
        FEN_CALL_NTH(ModeWaitFrame, 2);
        FEN_CYCLES(2);
        r[7] = 0; // changed
        for (r[6] = 0; r[6] < kColourEntries * 4; r[6] += 4) {
            for (r[5] = 0; r[5] < 3; r[5]++) {
                FEN_CYCLES(7);
                r[4] = ModeState(r) + kMsColourMap + r[6] + r[5];
                r[0] = fen::Ld8(r, r[4]) - fen::Ld8(r, r[10] + r[6] + r[5]);
                FEN_CALL(IntAbs);
                FEN_CYCLES(6);
                r[1] = fen::Ld8(r, r[4]);
                r[2] = fen::Ld8(r, r[10] + r[6] + r[5]);
                if (static_cast<s32>(r[0]) < static_cast<s32>(kFadeStep)) {
                    r[1] = r[2];
                } else {
                    r[7] = 1;
                    if (r[1] < r[2])
                        r[1] += kFadeStep;
                    else if (r[1] > r[2])
                        r[1] -= kFadeStep;
                }
                fen::St8(r, r[4], r[1]);
            }
        }
        FEN_CALL(ModeFlag80Set);
        FEN_CYCLES(2);
        if (r[7] == 0) break;
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, ModeState(r) + kMsAmbientIndex);
    FEN_CALL(LayerObjectBSetKind);
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kFadeHeldPool), r[9]);
    r[0] = r[11];
    FEN_CALL(AmbientNotifyEntities);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The index's announcement near the focus entity (or the leader) when r0 is
// set, and the form update of every third-list entity.
FEN_FUNC(AmbientNotifyEntities) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, ModeState(r) + kMsFollowed);
    if (r[4] == 0) {
        FEN_CALL(GetPartyLeader);
        r[4] = r[0];
    }
    FEN_CYCLES(2);
    if (r[5] != 0) {
        r[0] = 0;
        FEN_CALL(AmbientIndexFor);
        FEN_CYCLES(4);
        r[1] = (kIndexTextBase + r[0]) & 0xFFFF;
        r[0] = r[4];
        FEN_CALL(LogMessageIfSeen);
    }
    for (r[6] = 0; r[6] < kThirdListSlots; r[6]++) {
        FEN_CYCLES(5);
        r[4] = fen::Ld32(r, ModeState(r) + kMsThirdListPtrs + 4 * r[6]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_023350D8);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        FEN_CALL(EntityAmbientFormUpdate);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The colour record of the current index copied whole into the table, for
// upload.
FEN_FUNC(AmbientColourApply) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = 0;
    FEN_CALL(AmbientIndexFor);
    FEN_CALL(ModeRecord1024At);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[3] = ModeState(r) + kMsColourMap;
    for (r[2] = 0; r[2] < kColourEntries * 4; r[2] += 4) {
        FEN_CYCLES(10);
        for (r[1] = 0; r[1] < 4; r[1]++) fen::St8(r, r[3] + r[2] + r[1], fen::Ld8(r, r[4] + r[2] + r[1]));
    }
    FEN_CALL(ModeFlag80Set);
    FEN_POP_RETURN(kR4);
}

// Entity r0's type bytes and form re-derived for the index it sees: the
// index's row byte under condition 37, else its kind's bytes back; the two
// form ranges switch forms by the index, with the display value and the
// animation; the cue shows when something changed.
FEN_FUNC(EntityAmbientFormUpdate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[5] = r[0];
    FEN_CALL(EntityExists_at_023350D8);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(8);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[8] = 0; // changed
    r[9] = 0; // restored
    r[7] = fen::LdS16(r, r[6] + kDataKindId);
    r[10] = fen::Ld8(r, r[6] + kDataKindBytes);
    r[11] = fen::Ld8(r, r[6] + kDataKindBytes + 1);
    r[0] = r[5];
    FEN_CALL(EntityShownCheck1);
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = kConditionAmbientForm;
    FEN_CALL_NTH(EntityHasCondition, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL_NTH(AmbientIndexFor, 1);
        FEN_CYCLES(5);
        fen::St8(r, r[6] + kDataKindBytes, fen::Ld8(r, fen::Ld32(r, kFormRowsPool) + r[0] * kFormRowBytes));
        fen::St8(r, r[6] + kDataKindBytes + 1, 0);
    } else {
        r[0] = r[5];
        FEN_CALL(StatusD5Test12);
        FEN_CYCLES(4);
        if (r[0] == 0 && fen::Ld8(r, r[6] + kDataKindReplaced) == 0 && fen::Ld8(r, r[6] + kDataPairReplaced) == 0) {
            FEN_CYCLES(3);
            r[0] = fen::LdS16(r, r[6] + kDataId);
            r[1] = 0;
            FEN_CALL_NTH(KindDefByte20At, 1);
            FEN_CYCLES(3);
            fen::St8(r, r[6] + kDataKindBytes, r[0]);
            r[0] = fen::LdS16(r, r[6] + kDataId);
            r[1] = 1;
            FEN_CALL_NTH(KindDefByte20At, 2);
            FEN_CYCLES(2);
            fen::St8(r, r[6] + kDataKindBytes + 1, r[0]);
            r[9] = 1;
        }
    }
    FEN_CYCLES(6);
    if ((fen::Ld8(r, r[6] + kDataKindBytes) != r[10] || fen::Ld8(r, r[6] + kDataKindBytes + 1) != r[11]) && r[9] == 0)
        r[8] = 1;
    r[4] = fen::LdS16(r, r[6] + kDataId);
    r[10] = fen::Ld32(r, kFormIdPools[0]); // K1
    r[11] = fen::Ld32(r, kFormIdPools[1]); // K2
    if (Within(r[4], r[10], 3) || Within(r[4], r[11], 3)) {
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kConditionAmbientForm;
        FEN_CALL_NTH(EntityHasCondition, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = r[5];
            r[1] = r[4];
            FEN_CALL(ResolveFormKindId);
        } else {
            r[0] = Within(r[4], r[10], 3) ? r[10] : r[11];
        }
        FEN_CYCLES(3);
        fen::St16(r, r[6] + kDataKindId, r[0]);
        if (fen::LdS16(r, r[6] + kDataKindId) != r[7]) {
            FEN_DO(FormChanged(f, r, true, 1, 1, 1));
            r[8] = 1;
        }
    } else {
        FEN_CYCLES(4);
        r[10] = fen::Ld32(r, kFormIdPools[2]); // K3
        r[11] = fen::Ld32(r, kFormIdPools[3]); // K4
        if ((static_cast<s32>(r[4]) >= kFormIdB && static_cast<s32>(r[4]) <= static_cast<s32>(r[10])) ||
            Within(r[4], r[11], 1)) {
            r[0] = r[5];
            FEN_CALL_NTH(AmbientIndexFor, 2);
            FEN_CYCLES(8);
            r[1] = fen::Ld32(r, kFormIdPools[4]); // K5
            r[2] = r[6] + kDataKindId;
            if (r[0] == 1) {
                if (r[4] == static_cast<u32>(kFormIdB))
                    fen::St16(r, r[2], r[10]);
                else if (r[4] == r[11])
                    fen::St16(r, r[2], r[11] + 1);
                if (r[4] == r[10] && fen::LdS16(r, r[2]) == static_cast<u32>(kFormIdB))
                    fen::St16(r, r[2], r[10]);
                else if (r[4] == r[1] && fen::LdS16(r, r[2]) == r[1] - 1)
                    fen::St16(r, r[2], r[1]);
            } else {
                if (r[4] == r[10])
                    fen::St16(r, r[2], kFormIdB);
                else if (r[4] == r[10] + kFormPairStep)
                    fen::St16(r, r[2], r[11]);
                if (r[4] == static_cast<u32>(kFormIdB) && fen::LdS16(r, r[2]) == r[10])
                    fen::St16(r, r[2], kFormIdB);
                else if (r[4] == r[11] && fen::LdS16(r, r[2]) == r[11] + 1)
                    fen::St16(r, r[2], r[11]);
            }
            if (fen::LdS16(r, r[2]) != r[7]) {
                FEN_DO(FormChanged(f, r, false, 2, 2, 2));
                r[8] = 1;
            }
        }
    }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityEffect65F4);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
