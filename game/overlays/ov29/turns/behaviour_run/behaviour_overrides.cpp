// Before an entity's behaviour is chosen the normal way, its statuses may
// settle the turn: both routines name the entity, reset its behaviour record
// to kind 1 and walk the same status bytes. One may instead give a random
// step, the other pick the action record that +0xD4 names.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;
using gamestate::kInstFlags;
using gamestate::kInstSize;
using gamestate::kJoinsPrevious;
using gamestate::kUsed;

namespace {
// Text pools of BehaviourOverrideStep: +0xC4 = 1, 3, 4; +0xD0 = 3, 7; +0xD2 = 1.
constexpr u32 kStepTextC4One = 0x022FF3DC, kStepTextC4Three = 0x022FF3E0, kStepTextC4Four = 0x022FF3E4,
              kStepTextD0Three = 0x022FF3E8, kStepTextD0Seven = 0x022FF3EC, kStepTextD2 = 0x022FF3F0;
// And of ChooseSlotBehaviour: +0xBD first, then the same rows and +0xD0 = 2.
constexpr u32 kSlotTextBD = 0x022FF60C, kSlotTextC4One = 0x022FF610, kSlotTextC4Three = 0x022FF614,
              kSlotTextC4Four = 0x022FF618, kSlotTextD0Three = 0x022FF61C, kSlotTextD0Seven = 0x022FF620,
              kSlotTextD2 = 0x022FF624, kSlotTextD0Two = 0x022FF628;
constexpr u32 kKindIdle = 1;

fen::Flow Log(fen::Frame& f, u32* r, u32 textPool, u32 nth) {
    r[0] = r[4];
    r[1] = fen::Ld32(r, textPool);
    FEN_CALL_NTH(LogMessageIfSeen, nth);
    return fen::Flow::Next;
}

// The common start for entity r4 (data r5): r0 = 1 when +0xBD or +0xC4
// settle the turn (logging with the given pools; bdPool 0 logs nothing for +0xBD).
fen::Flow CommonStart(fen::Frame& f, u32* r, u32 bdPool, u32 c4One, u32 c4Three, u32 c4Four, u32 nth) {
    r[0] = 0;
    r[1] = r[4];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    r[0] = r[5] + kDataAction;
    r[1] = kKindIdle;
    FEN_CALL(InitActionRecord);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[5] + kDataStatusBD);
    if (r[0] == 1 || r[0] == 3 || r[0] == 5) {
        if (bdPool != 0) FEN_DO(Log(f, r, bdPool, nth));
        r[0] = 1;
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    switch (fen::Ld8(r, r[5] + kDataStatusC4)) {
    case 1: FEN_DO(Log(f, r, c4One, nth + 1)); break;
    case 3: FEN_DO(Log(f, r, c4Three, nth + 2)); break;
    case 4: FEN_DO(Log(f, r, c4Four, nth + 3)); break;
    case 6: break;
    default: r[0] = 0; return fen::Flow::Next;
    }
    r[0] = 1;
    return fen::Flow::Next;
}

// A fresh behaviour record of entity r4's kind.
fen::Flow ResetRecord(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[5] + kDataAction;
    r[1] = fen::LdS16(r, r[5] + kDataId);
    FEN_CALL_NTH(InitActionRecordForKind, nth);
    return fen::Flow::Next;
}

// A random direction into +0x4C.
fen::Flow RandomDirection(fen::Frame& f, u32* r, u32 nth) {
    r[0] = kDirections;
    FEN_CALL_NTH(StreamRandBelow, nth);
    fen::St8(r, r[5] + kDataDirection, r[0]);
    return fen::Flow::Next;
}

#define SETTLED(value)                   \
    do {                                 \
        r[0] = (value);                  \
        FEN_POP_RETURN(kR4 | kR5 | kR6); \
    } while (0)
} // namespace

// 1 when entity r0's statuses settle its turn (with a message, or a random
// step for a confused one); 0 when its behaviour is to be chosen normally.
FEN_FUNC(BehaviourOverrideStep) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    FEN_DO(CommonStart(f, r, 0, kStepTextC4One, kStepTextC4Three, kStepTextC4Four, 1));
    if (r[0] != 0) SETTLED(1);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[5] + kDataStatusD0);
    if (r[0] == 3 || r[0] == 7) {
        FEN_DO(Log(f, r, r[0] == 3 ? kStepTextD0Three : kStepTextD0Seven, 5));
        SETTLED(1);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kDataStatusD2) == 1) {
        FEN_DO(Log(f, r, kStepTextD2, 6));
        SETTLED(1);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kDataByteD8) == 2) {
        FEN_DO(ResetRecord(f, r, 1));
        FEN_DO(RandomDirection(f, r, 1));
        FEN_CYCLES(6);
        fen::St16(r, r[5] + kDataFrontX, fen::Ld16(r, r[4] + kEntTileX));
        fen::St16(r, r[5] + kDataFrontY, fen::Ld16(r, r[4] + kEntTileY) - 1);
        SETTLED(1);
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[5] + kDataKeep) == 1) SETTLED(1);
    r[0] = r[4];
    r[1] = 1;
    FEN_CALL(EntityKind1LeaderTest);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(2);
        if (fen::Ld8(r, r[5] + kDataByteF1) != 2) SETTLED(0);
        FEN_DO(ResetRecord(f, r, 2));
        FEN_DO(RandomDirection(f, r, 2));
        SETTLED(1);
    }
    r[0] = r[4];
    r[1] = fen::Ld8(r, r[5] + kDataDirection);
    FEN_CALL(NeighbourTileTestF);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_DO(ResetRecord(f, r, 3));
        SETTLED(1);
    }
    r[0] = 2;
    FEN_CALL_NTH(StreamRandBelow, 3);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL(EntityDecideSkill);
        SETTLED(1);
    }
    r[0] = kDirections;
    FEN_CALL_NTH(StreamRandBelow, 4);
    FEN_CYCLES(3);
    fen::St8(r, r[5] + kDataDirection, r[0] & 7);
    FEN_DO(ResetRecord(f, r, 4));
    SETTLED(1);
}

// 1 when entity r0's statuses settle its turn, or when it is to use the
// action record +0xD4 names (behaviour kind 20 with the first record of its
// chain); 0 when its behaviour is to be chosen normally.
FEN_FUNC(ChooseSlotBehaviour) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kEntData);
    FEN_DO(CommonStart(f, r, kSlotTextBD, kSlotTextC4One, kSlotTextC4Three, kSlotTextC4Four, 1));
    if (r[0] != 0) SETTLED(1);
    FEN_CYCLES(3);
    r[6] = 0; // +0xD0 = 2 seen
    r[0] = fen::Ld8(r, r[5] + kDataStatusD0);
    if (r[0] == 2)
        r[6] = 1;
    else if (r[0] == 3 || r[0] == 7) {
        FEN_DO(Log(f, r, r[0] == 3 ? kSlotTextD0Three : kSlotTextD0Seven, 5));
        SETTLED(1);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[5] + kDataStatusD2);
    if (r[0] == 1) {
        FEN_DO(Log(f, r, kSlotTextD2, 6));
        SETTLED(1);
    }
    if (r[0] == 0 || r[0] == 11 || r[0] == 12) SETTLED(0);
    FEN_CYCLES(2);
    if (r[6] == 1) {
        FEN_DO(Log(f, r, kSlotTextD0Two, 7));
        r[0] = r[4];
        FEN_CALL_NTH(ClearStatusD2, 1);
        SETTLED(0);
    }
    for (r[6] = 0; r[6] < kObjectEntries; r[6]++) {
        FEN_CYCLES(5);
        r[1] = r[5] + kDataObjects + kInstSize * r[6];
        if ((fen::Ld8(r, r[1] + kInstFlags) & kUsed) == 0) continue;
        r[0] = r[4];
        FEN_CALL(EffectTargetCheckB);
        FEN_CYCLES(3);
        if (r[0] != 0 && r[6] == fen::Ld8(r, r[5] + kDataChosenRecord)) break;
    }
    FEN_CYCLES(2);
    if (r[6] == kObjectEntries) {
        r[0] = r[4];
        FEN_CALL_NTH(ClearStatusD2, 2);
        SETTLED(0);
    }
    while (static_cast<s32>(r[6]) >= 1 &&
           (fen::Ld8(r, r[5] + kDataObjects + kInstSize * r[6] + kInstFlags) & kJoinsPrevious) != 0) {
        FEN_CYCLES(5);
        r[6]--;
    }
    r[0] = r[5] + kDataAction;
    r[1] = fen::Ld8(r, r[5] + kDataRef0);
    r[2] = r[6];
    FEN_CALL(PresetAction20);
    SETTLED(1);
}

#undef SETTLED
