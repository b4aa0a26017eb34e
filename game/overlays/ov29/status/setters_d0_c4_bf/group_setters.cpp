// Setters of status groups +0xD0, +0xC4 and +0xBF: the D0 values 7 and 1
// with their refusals, the C4 values 7, 5 and 6 and the release of the
// entities bound by one link id, and BF value 1 on the whole party.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace setter_steps;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

// What tells SetStatusD0_B and SetStatusD0_C apart.
struct D0Setter {
    u32 value, condition, refusedPool;
    u32 bitPool, bitN; // a bit-set refusal when bitPool is not 0
    bool creatureName; // the name slot by FormatCreatureName, else FormatEntityName
    u32 alreadyPool, ratePool, setPool;
};
constexpr D0Setter kD0B{7, 41, 0x02312324, 0x02312328, 3, true, 0x02312334, 0x0231232C, 0x02312330};
constexpr D0Setter kD0C{1, 31, 0x02314534, 0, 0, false, 0x02314540, 0x02314538, 0x0231453C};

// User r0, target r1, log flag r2, check-only flag r3.
fen::Flow SetD0(fen::Frame& f, u32* r, const D0Setter& s) {
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[8] = r[3];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0 || FEN_VALUE(GuardGates(f, r, r[7]), r[0]) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_DO(TargetHas(f, r, s.condition));
    if (r[0] != 0) {
        FEN_DO(NameTarget(f, r));
        FEN_CYCLES(2);
        if (r[7] != 0) FEN_DO(LogPair(f, r, fen::Ld32(r, s.refusedPool)));
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    if (s.bitPool != 0) {
        FEN_CYCLES(8);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, s.bitN);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[7];
        r[3] = fen::Ld32(r, s.bitPool);
        FEN_CALL(TargetBlockCheckBit);
        r[fen::SP] += 8;
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(2);
    if (r[8] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kSaved);
    }
    if (s.creatureName)
        FEN_DO(NameCreature(f, r));
    else
        FEN_DO(NameTarget(f, r));
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (fen::Ld8(r, r[6] + kDataStatusD0) == s.value) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.alreadyPool)));
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataStatusD0, s.value);
        FEN_DO(DrawCounter(f, r, s.ratePool, 1));
        r[7] = r[0];
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kDataCounterD1, r[7]);
        r[0] = r[5];
        r[1] = r[7];
        if (s.value == kD0B.value)
            FEN_CALL(EntityEffect4C00);
        else
            FEN_CALL(EntityEffect539C);
        FEN_DO(LogPair(f, r, fen::Ld32(r, s.setPool)));
        if (s.value == kD0C.value) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(StackStatusIfCondition112);
        }
        FEN_DO(FollowUp(f, r));
    }
    FEN_DO(Refresh(f, r, r[5]));
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// SetStatusC4_5's pool; ReleaseStatusC4Links's pool (the address of the
// ModeState pointer word).
constexpr u32 kC45Rate = 0x023131E8, kC45TextSet = 0x023131EC, kC45TextAlready = 0x023131F0;
constexpr u32 kReleaseModeStatePool = 0x02313468;
constexpr u32 kC4Binding = 3, kC4Bound = 4, kC4Five = 5;

// +0xC4 byte 3 or 4: the entity is bound by its link id.
bool Bound(u32* r, u32 data) { return fen::Ld8(r, data + kDataStatusC4) - kC4Binding <= kC4Bound - kC4Binding; }

// SetStatusC4_B's pool; the word it writes.
constexpr u32 kC4BTextFive = 0x02312F68, kC4BRate = 0x02312F6C, kC4BTextSet = 0x02312F70,
              kC4BTextAlready = 0x02312F74;
constexpr u32 kC4Seven = 7;

// SetStatusBF_BOnParty's pool (the address of the ModeState pointer word).
constexpr u32 kPartyModeStatePool = 0x02312660;
} // namespace

// +0xD0 value 7 on target r1 by user r0 with a drawn counter; r2 log flag,
// r3 check-only. r0 = 0 refused, else 1.
FEN_FUNC(SetStatusD0_B) { return SetD0(f, r, kD0B); }

// +0xD0 value 1 on target r1 by user r0 with a drawn counter; r2 log flag,
// r3 check-only. r0 = 0 refused, else 1.
FEN_FUNC(SetStatusD0_C) { return SetD0(f, r, kD0C); }

// +0xC4 value 5 on target r1 by user r0, releasing the target's binding
// first; no gates.
FEN_FUNC(SetStatusC4_5) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (Bound(r, r[6])) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[6] + kDataLinkWord);
        FEN_CALL(ReleaseStatusC4Links);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataStatusC4) == kC4Five) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kC45TextAlready)));
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataStatusC4, kC4Five);
        FEN_DO(DrawCounter(f, r, kC45Rate, 0));
        const u32 counter = r[0];
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kDataC4Counter, counter);
        fen::St8(r, r[6] + kDataC4Counter2, 0);
        r[0] = r[5];
        r[1] = 0;
        FEN_CALL(EffectHookStub4D24);
        FEN_DO(LogPair(f, r, fen::Ld32(r, kC45TextSet)));
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// +0xC4 value 7 on target r1 by user r0 with a drawn counter and the word
// r2 in +0xC8; r3 is the guard gates' log flag. A binding is released
// first. r0 = 0 refused, else 1.
FEN_FUNC(SetStatusC4_B) {
    FEN_CYCLES(7);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    r[7] = r[3];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0 || FEN_VALUE(GuardGates(f, r, r[7]), r[0]) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kSaved);
    }
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (Bound(r, r[6])) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[6] + kDataLinkWord);
        FEN_CALL(ReleaseStatusC4Links);
    } else if (fen::Ld8(r, r[6] + kDataStatusC4) == kC4Five) {
        FEN_DO(NameTarget(f, r));
        FEN_DO(LogPair(f, r, fen::Ld32(r, kC4BTextFive)));
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataStatusC4) == kC4Seven) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kC4BTextAlready)));
    } else {
        FEN_CYCLES(2);
        fen::St8(r, r[6] + kDataStatusC4, kC4Seven);
        FEN_DO(DrawCounter(f, r, kC4BRate, 1));
        const u32 counter = r[0];
        FEN_CYCLES(5);
        fen::St8(r, r[6] + kDataC4Counter, counter);
        fen::St8(r, r[6] + kDataC4Counter2, 0);
        fen::St32(r, r[6] + kDataC4Word, r[8]);
        r[0] = r[5];
        FEN_CALL(EffectHookStub3F20_at_022E42E4);
        FEN_DO(LogPair(f, r, fen::Ld32(r, kC4BTextSet)));
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = kKeepFacing;
        FEN_CALL(SetEntityAnim6);
        FEN_DO(FollowUp(f, r));
    }
    FEN_DO(Refresh(f, r, r[5]));
    r[0] = 1;
    FEN_POP_RETURN(kSaved);
}

// Undoes the bindings of link id r0 among the third list's entities: a 3 or
// 4 in +0xC4 becomes 0, the id word 0; every existing entity's mask is
// rebuilt.
FEN_FUNC(ReleaseStatusC4Links) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    r[6] = fen::Ld32(r, fen::Ld32(r, kReleaseModeStatePool));
    for (r[4] = 0; r[4] < kThirdListSlots; r[4]++) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, r[6] + kMsEntityPtrTable + 4 * (kThirdListFirst + r[4]));
        r[0] = r[5];
        FEN_CALL(EntityExists_at_023118B4);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        FEN_CYCLES(4);
        const u32 data = fen::Ld32(r, r[5] + kEntData);
        if (fen::Ld32(r, data + kDataLinkWord) == r[7]) {
            FEN_CYCLES(3);
            if (Bound(r, data)) fen::St8(r, data + kDataStatusC4, 0);
            fen::St32(r, data + kDataLinkWord, 0);
        }
        FEN_CYCLES(1);
        r[0] = r[5];
        FEN_CALL(RefreshStatusMask);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// SetStatusBF_B on each party entity as its own user, shown and logged.
FEN_FUNC(SetStatusBF_BOnParty) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = fen::Ld32(r, fen::Ld32(r, kPartyModeStatePool));
    for (r[4] = 0; r[4] < kPartySlots; r[4]++) {
        FEN_CYCLES(7);
        fen::OutArg(r, 0, 0);
        r[0] = fen::Ld32(r, r[5] + kMsEntityPtrTable + 4 * r[4]);
        r[1] = r[0];
        r[2] = 1;
        r[3] = 1;
        FEN_CALL(SetStatusBF_B);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

namespace {
// SetStatusC4_6's pool.
constexpr u32 kC46RateLeader = 0x023135E8, kC46RateOther = 0x023135EC, kC46TextSet = 0x023135F0,
              kC46TextAlready = 0x023135F4, kC46ModeStatePool = 0x023135F8;
constexpr u32 kC4Six = 6;
// A party member directed at an entity (plan byte 1) drops it (plan 6).
constexpr u32 kPlanDirected = 1, kPlanDropped = 6;
} // namespace

// +0xC4 value 6 on target r1 by user r0 with a drawn counter (the leader's
// rate or the others'), releasing the target's binding first; the party
// members directed at a target of the other side let go of it.
FEN_FUNC(SetStatusC4_6) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(EntityExists_at_023118B4);
    FEN_CYCLES(2);
    if (r[0] == 0 || FEN_VALUE(GuardGates(f, r, 1), r[0]) != 0) FEN_POP_RETURN(kSaved);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL(PlayEffectLitE);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    if (Bound(r, r[6])) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[6] + kDataLinkWord);
        FEN_CALL(ReleaseStatusC4Links);
    }
    FEN_DO(NameTarget(f, r));
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataStatusC4) == kC4Six) {
        FEN_DO(LogPair(f, r, fen::Ld32(r, kC46TextAlready)));
    } else {
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataStatusC4, kC4Six);
        FEN_DO(DrawCounter(f, r, fen::Ld8(r, r[6] + kDataLeader) != 0 ? kC46RateLeader : kC46RateOther, 1));
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataC4Counter, r[0]);
        fen::St8(r, r[6] + kDataC4Counter2, 0);
        FEN_DO(LogPair(f, r, fen::Ld32(r, kC46TextSet)));
        FEN_DO(FollowUp(f, r));
    }
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[6] + kDataSide) != 0) {
        r[8] = fen::Ld32(r, fen::Ld32(r, kC46ModeStatePool));
        for (r[7] = 0; r[7] < kPartySlots; r[7]++) {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[8] + kMsEntityPtrTable + 4 * r[7]);
            const u32 member = r[0];
            FEN_CALL(EntityExists_at_023118B4);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
            FEN_CYCLES(5);
            const u32 data = fen::Ld32(r, member + kEntData);
            if (fen::Ld8(r, data + kDataTravel) != kPlanDirected || fen::Ld32(r, data + kDataPartner) != r[5])
                continue;
            FEN_CYCLES(4);
            fen::St8(r, data + kDataTravel, kPlanDropped);
            fen::St32(r, data + kDataPartner, 0);
            fen::St16(r, data + kDataPartnerKey, 0);
            fen::St8(r, data + kDataTravel7E, 0);
        }
    }
    FEN_DO(Refresh(f, r, r[5]));
    FEN_POP_RETURN(kSaved);
}
