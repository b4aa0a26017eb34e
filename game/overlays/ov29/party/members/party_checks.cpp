// The start-up pass that takes departing party members out of play, the
// state-record and id-151 tests, the parity id choice, the leader's tile
// flags at mode start, and the veneers through pool words of this stretch.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kEvenIdPool = 0x022F7404, kOddIdPool = 0x022F7408;
constexpr u32 kVeneer73A8Pool = 0x022F73B0;
constexpr u32 kVeneer9C34Pool = 0x022F9C3C, kVeneer9C40Pool = 0x022F9C48, kVeneer9C68Pool = 0x022F9C70;
constexpr u32 kOddAreaId = 91, kOddAreaFloor = 10;
constexpr u32 kTileReadAtStart = 0x20;
constexpr u32 kMemberRosterIndex = 0x08;
constexpr u32 kBlockedId = 151;
constexpr u32 kDepartWaitFrames = 30, kDepartWaitStep = 74;
} // namespace

// Every leader, and every member whose state record asks for it, leaves
// play at the mode's start; then a 30-frame wait.
FEN_FUNC(PartyLeaveChecks) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = ModeState(r) + kMsEntityPtrTable;
    for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
        FEN_CYCLES(4);
        r[4] = fen::Ld32(r, r[7] + 4 * r[6]);
        r[0] = r[4];
        FEN_CALL(EntityExists_at_022F7364);
        FEN_CYCLES(3);
        if (r[0] == 0) continue;
        r[5] = fen::Ld32(r, r[4] + kEntData);
        if (fen::Ld8(r, r[5] + kDataLeader) != 0) {
            FEN_CYCLES(2);
            fen::St8(r, r[5] + kDataNoExtraStep, 1);
            FEN_CALL_NTH(ModeResetViaOv10, 1);
            FEN_CALL_NTH(PartyPanelsRefresh, 1);
            FEN_CALL_NTH(GlobalObjWord24, 1);
            FEN_CYCLES(3);
            if (r[0] == 1) {
                r[0] = r[4];
                FEN_CALL(EffectVeneer68D8);
            } else {
                r[0] = r[4];
                FEN_CALL_NTH(CallWithConst5, 1);
            }
            FEN_CYCLES(2);
            fen::St8(r, r[4] + kEntActive, 0);
            continue;
        }
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::LdS16(r, r[5] + kDataMember)) < 0) continue;
        r[0] = fen::LdS16(r, r[5] + kDataMember);
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(2);
        r[5] = r[0];
        FEN_CALL_NTH(GlobalObjWord24, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS16(r, r[5] + kMemberRosterIndex);
            FEN_CALL(RosterIndexReserved);
            FEN_CYCLES(2);
            if (r[0] == 0) {
                r[0] = fen::LdS16(r, r[5] + kMemberRosterIndex);
                FEN_CALL(RosterIndexValid);
                FEN_CYCLES(2);
                if (r[0] == 0) continue;
            }
        }
        FEN_CYCLES(3);
        fen::St8(r, fen::Ld32(r, r[4] + kEntData) + kDataNoExtraStep, 1);
        FEN_CALL_NTH(ModeResetViaOv10, 2);
        FEN_CALL_NTH(PartyPanelsRefresh, 2);
        FEN_CYCLES(2);
        r[0] = r[4];
        FEN_CALL_NTH(CallWithConst5, 2);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kEntActive, 0);
    }
    FEN_CYCLES(3);
    r[0] = kDepartWaitFrames;
    r[1] = kDepartWaitStep;
    FEN_CALL(ModeWaitFrames);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Whether entity r0's state record holds one of the two reserved roster ids.
FEN_FUNC(StateRecordSpecialCheck) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS16(r, fen::Ld32(r, r[0] + kEntData) + kDataMember);
    FEN_CALL(StateRecord104At);
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[0] + kMemberRosterIndex);
    FEN_CALL(RosterIndexReserved);
    FEN_POP_RETURN(kR3);
}

// 1 for every id but 151, which passes only with r1 set and the mode's
// switch clear.
FEN_FUNC(Id151Check) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(PredicateTrue);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (r[4] != kBlockedId) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, ModeState(r) + kMsByte3E39) == 0 && r[5] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when the floor number is even, except on area 91's floor 10.
FEN_FUNC(ModeByte749EvenTest) {
    FEN_CYCLES(6);
    r[1] = ModeState(r);
    r[2] = fen::Ld8(r, r[1] + kMsFloor);
    if (fen::Ld8(r, r[1] + kMsAreaId) == kOddAreaId && r[2] == kOddAreaFloor) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    r[0] = (r[2] & 1) == 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// One of two ids by the floor's parity.
FEN_FUNC(ChooseIdByEvenTest) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ModeByte749EvenTest);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] != 0 ? kEvenIdPool : kOddIdPool);
    FEN_POP_RETURN(kR3);
}

// The turn bytes cleared at mode start and, with a leader, its tile's
// start flag copied and its area's visibility checked.
FEN_FUNC(ResetLeaderTileFlags) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(8);
    r[4] = r[0];
    r[5] = ModeState(r);
    fen::St8(r, r[5] + kMsByte78B, 0);
    fen::St8(r, r[5] + kMsByte78C, 0);
    fen::St8(r, r[5] + kMsTurnUsed, 0);
    fen::St32(r, r[5] + kMsWordCC, 0);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(CallWithEntityXY);
    FEN_CYCLES(7);
    r[1] = (fen::Ld16(r, r[0]) & kTileReadAtStart) != 0 ? 1 : 0;
    fen::St8(r, r[5] + kMsByte7C8, r[1]);
    fen::St8(r, r[5] + kMsByte7C9, r[1]);
    r[0] = r[4] + kEntTileX;
    FEN_CALL(RevealAreaAt);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Veneers: on to the routine named in the pool word, arguments untouched.
FEN_FUNC(LiteralRoutineVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneer73A8Pool);
    FEN_JUMP(r[12]);
}
FEN_FUNC(PoolVeneer9C34) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneer9C34Pool);
    FEN_JUMP(r[12]);
}
FEN_FUNC(PoolVeneer9C40) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneer9C40Pool);
    FEN_JUMP(r[12]);
}
FEN_FUNC(PoolVeneer9C68) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneer9C68Pool);
    FEN_JUMP(r[12]);
}
