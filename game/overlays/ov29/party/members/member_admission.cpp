// A candidate joining the four member records: the room test, admission
// with the release dialog, admission without it, and the release of members
// by their roster index at the mode's end.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// With the release dialog.
constexpr u32 kNoRoomTextA = 0x022F7BD4, kReleaseQuestionText = 0x022F7BD8, kAfterReleaseText = 0x022F7BDC,
              kEmptyListText = 0x022F7BE0, kRosterIndexA = 0x022F7BE4, kRosterBlockA = 0x022F7BE8,
              kFloorRecordA = 0x022F7BEC, kAdmittedTextA = 0x022F7BF0;
// Direct.
constexpr u32 kRefusalText = 0x022F7E1C, kNoRoomTextD = 0x022F7E20, kRosterIndexD = 0x022F7E24,
              kRosterBlockD = 0x022F7E28, kFloorRecordD = 0x022F7E2C, kAdmittedTextD = 0x022F7E30;
constexpr u32 kRangeNoRoomText = 0xC10;

constexpr u32 kCandFlags = 0, kCandClass = 2, kCandKind = 4;
constexpr u32 kReleaseClass = 0xFA, kRangeFirst = 217, kRangeLast = 227, kStrictExcluded = 214;
constexpr u32 kMemberFlags = 0x00, kMemberLeader = 0x01, kMemberClass = 0x03, kMemberFloor = 0x06,
              kMemberRosterIndex = 0x08, kMemberSlot = 0x0A, kMemberKind = 0x0C, kMemberGameRec = 0x3E,
              kMemberBits = 0x4C;
constexpr u32 kInUse = 1, kAdmitted = 2;
constexpr u32 kRosterSlotArray = 0x9870, kFloorValue = 0x20;
constexpr u32 kMaxPartySize = 6;
constexpr u32 kNameBuffer = 0x20;

bool InRange(u32 v) { return v >= kRangeFirst && v <= kRangeLast; }
} // namespace

// The admission steps into member record r7 (index r6) for candidate r4,
// with the routine's own roster index, roster block and floor record words.
#define FEN_ADMIT(rosterIndexPool, rosterBlockPool, floorRecordPool, nth)                    \
    do {                                                                                     \
        FEN_CYCLES(6);                                                                       \
        r[0] = r[7];                                                                         \
        r[1] = r[4];                                                                         \
        r[2] = fen::Ld32(r, rosterIndexPool);                                                \
        r[3] = r[6];                                                                         \
        FEN_CALL(RosterTeamRecordFill);                                                      \
        FEN_CYCLES(12);                                                                      \
        r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, rosterBlockPool)) + kRosterSlotArray); \
        fen::St16(r, r[0] + 2 * r[6], 0xFFFF);                                               \
        r[1] = fen::Ld32(r, fen::Ld32(r, floorRecordPool) + kFloorValue);                    \
        fen::St8(r, r[7] + kMemberFlags, fen::Ld8(r, r[7] + kMemberFlags) | kInUse);         \
        if (static_cast<s32>(fen::LdS16(r, r[7] + kMemberFloor)) < static_cast<s32>(r[1])) { \
            FEN_CYCLES(5);                                                                   \
            fen::St16(r, r[7] + kMemberFloor, r[1]);                                         \
            r[0] = r[7] + kMemberBits;                                                       \
            r[1] = fen::LdS16(r, r[7] + kMemberKind);                                        \
            r[2] = fen::LdS16(r, r[7] + kMemberFloor);                                       \
            FEN_CALL(BitSetBuildAll);                                                        \
        }                                                                                    \
        FEN_CYCLES(6);                                                                       \
        fen::St8(r, r[7] + kMemberFlags, fen::Ld8(r, r[7] + kMemberFlags) | kAdmitted);      \
        fen::St16(r, r[7] + kMemberSlot, r[6]);                                              \
        r[0] = r[7] + kMemberGameRec;                                                        \
        FEN_CALL(GameRecClear);                                                              \
        FEN_CYCLES(3);                                                                       \
        r[0] = 0;                                                                            \
        r[1] = fen::LdS16(r, r[4] + kCandKind);                                              \
        FEN_CALL_NTH(SetSecondWordC9C, nth);                                                 \
    } while (0)

// 1 when candidate r0 does not fit: four members, or sizes above 6.
FEN_FUNC(MemberRecordsFullTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = 0;
    for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL_NTH(StateRecord104At, 1);
        FEN_CYCLES(3);
        if ((fen::Ld8(r, r[0] + kMemberFlags) & kInUse) != 0) r[5]++;
    }
    FEN_CYCLES(2);
    if (r[5] == kPartySlots) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[5] = 0;
    for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL_NTH(StateRecord104At, 2);
        FEN_CYCLES(3);
        if ((fen::Ld8(r, r[0] + kMemberFlags) & kInUse) == 0) continue;
        r[0] = fen::LdS16(r, r[0] + kMemberKind);
        FEN_CALL_NTH(KindDefByte19, 1);
        FEN_CYCLES(2);
        r[5] += r[0];
    }
    FEN_CYCLES(2);
    r[0] = fen::LdS16(r, r[4] + kCandKind);
    FEN_CALL_NTH(KindDefByte19, 2);
    FEN_CYCLES(3);
    r[5] += r[0];
    r[0] = static_cast<s32>(r[5]) > static_cast<s32>(kMaxPartySize) ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Candidate r0 of class 0xFA joins, the player releasing members through
// the choice menu while there is no room; 1 when admitted.
FEN_FUNC(AdmitCandidateWithRelease) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 16 + kNameBuffer + 8;
    r[4] = r[0];
    if ((fen::Ld8(r, r[4] + kCandFlags) & 1) == 0 || fen::LdS16(r, r[4] + kCandKind) == 0 ||
        fen::Ld8(r, r[4] + kCandClass) != kReleaseClass) {
        FEN_CYCLES(2);
        r[0] = 0;
        r[fen::SP] += 16 + kNameBuffer + 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    for (;;) {
        FEN_CYCLES(3);
        r[0] = r[4];
        FEN_CALL(MemberRecordsFullTest);
        FEN_CYCLES(2);
        if (r[0] == 0) break;
        r[0] = 0;
        r[1] = fen::LdS16(r, r[4] + kCandKind);
        FEN_CALL_NTH(SetSecondWordC9C, 1);
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = fen::Ld32(r, kNoRoomTextA);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 1);
        FEN_CALL(ModeByte75CAllows);
        FEN_CYCLES(3);
        r[8] = r[0] != 0 ? 1 : 0;
        r[5] = 0;
        for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
            FEN_CYCLES(3);
            r[0] = r[6];
            FEN_CALL(StateRecord104At);
            FEN_CYCLES(5);
            r[7] = r[0];
            if ((fen::Ld8(r, r[7] + kMemberFlags) & kInUse) == 0 || fen::Ld8(r, r[7] + kMemberLeader) != 0) continue;
            if (r[8] != 0) {
                FEN_CYCLES(3);
                r[0] = fen::Ld8(r, r[7] + kMemberClass);
                if (r[0] == kStrictExcluded) continue;
                FEN_CALL(IdIs215Class);
                FEN_CYCLES(2);
                if (r[0] != 0) continue;
            }
            FEN_CYCLES(3);
            fen::St32(r, r[fen::SP] + 4 * r[5], r[7]);
            r[5]++;
        }
        FEN_CYCLES(2);
        if (r[5] == 0) {
            // Nobody may be released.
            r[0] = 0;
            r[1] = fen::LdS16(r, r[4] + kCandKind);
            FEN_CALL_NTH(SetSecondWordC9C, 2);
            FEN_CYCLES(4);
            r[0] = 0;
            r[1] = fen::Ld32(r, kEmptyListText);
            r[2] = 1;
            FEN_CALL_NTH(OpenMessageBoxA, 2);
            FEN_CYCLES(2);
            r[0] = 0;
            r[fen::SP] += 16 + kNameBuffer + 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        r[0] = r[fen::SP];
        r[1] = r[5];
        FEN_CALL(RosterChoiceDialog);
        FEN_CYCLES(2);
        r[9] = r[0];
        if (r[9] == 0) continue;
        r[0] = r[fen::SP] + 16;
        r[1] = r[9];
        FEN_CALL(ForwardByte1);
        FEN_CYCLES(2);
        r[0] = 1;
        r[1] = r[fen::SP] + 16;
        FEN_CALL(SetSecondWordCD4);
        FEN_CYCLES(7);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 1);
        r[0] = 0;
        r[1] = fen::Ld32(r, kReleaseQuestionText);
        r[2] = 0;
        r[3] = 1;
        FEN_CALL(ShowMessageBoxById);
        FEN_CYCLES(2);
        r[fen::SP] += 8;
        if (r[0] != 1) continue;
        r[0] = 0;
        r[1] = fen::Ld32(r, kAfterReleaseText);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 3);
        FEN_CYCLES(2);
        r[0] = fen::LdS16(r, r[9] + kMemberRosterIndex);
        FEN_CALL(RosterSlotRemove);
        FEN_CYCLES(2);
        fen::St8(r, r[9] + kMemberFlags, 0);
    }

    for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL_NTH(StateRecord104At, 2);
        FEN_CYCLES(3);
        r[7] = r[0];
        if ((fen::Ld8(r, r[7] + kMemberFlags) & kInUse) != 0) continue;
        FEN_ADMIT(kRosterIndexA, kRosterBlockA, kFloorRecordA, 3);
        break;
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = fen::LdS16(r, r[4] + kCandKind);
    FEN_CALL_NTH(SetSecondWordC9C, 4);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = fen::Ld32(r, kAdmittedTextA);
    r[2] = 1;
    FEN_CALL_NTH(OpenMessageBoxA, 4);
    FEN_CYCLES(2);
    r[0] = 1;
    r[fen::SP] += 16 + kNameBuffer + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// Candidate r0 joins without the release dialog when the area allows it
// (or its class lies in 217..227); 0 only when there is no candidate.
FEN_FUNC(AdmitCandidateDirect) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    if ((fen::Ld8(r, r[4] + kCandFlags) & 1) == 0 || fen::LdS16(r, r[4] + kCandKind) == 0) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(4);
    r[8] = InRange(fen::Ld8(r, r[4] + kCandClass)) ? 1 : 0;
    r[5] = ModeState(r);
    r[0] = fen::Ld8(r, r[5] + kMsAreaId);
    FEN_CALL(Def12WordB);
    FEN_CYCLES(3);
    if ((r[0] == 0 || fen::Ld8(r, r[5] + kMsRunParam06) == 0) && r[8] == 0) {
        r[0] = 0;
        r[1] = fen::LdS16(r, r[4] + kCandKind);
        FEN_CALL_NTH(SetSecondWordC9C, 1);
        FEN_CYCLES(4);
        r[0] = 0;
        r[1] = fen::Ld32(r, kRefusalText);
        r[2] = 1;
        FEN_CALL_NTH(OpenMessageBoxA, 1);
        FEN_CYCLES(2);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MemberRecordsFullTest);
    FEN_CYCLES(2);
    if (r[0] != 1) {
        for (r[6] = 0; r[6] < kPartySlots; r[6]++) {
            FEN_CYCLES(3);
            r[0] = r[6];
            FEN_CALL(StateRecord104At);
            FEN_CYCLES(3);
            r[7] = r[0];
            if ((fen::Ld8(r, r[7] + kMemberFlags) & kInUse) != 0) continue;
            FEN_ADMIT(kRosterIndexD, kRosterBlockD, kFloorRecordD, 2);
            FEN_CYCLES(2);
            if (r[8] == 0) {
                r[0] = 0;
                r[1] = fen::Ld32(r, kAdmittedTextD);
                r[2] = 1;
                FEN_CALL_NTH(OpenMessageBoxA, 2);
            }
            FEN_CYCLES(2);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = fen::LdS16(r, r[4] + kCandKind);
    FEN_CALL_NTH(SetSecondWordC9C, 3);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[8] != 0 ? kRangeNoRoomText : fen::Ld32(r, kNoRoomTextD);
    r[2] = 1;
    FEN_CALL_NTH(OpenMessageBoxA, 3);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
#undef FEN_ADMIT

// Members whose roster index is one of the reserved ids, or has no entry,
// are dropped.
FEN_FUNC(ReleaseMembersByRange) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[5] = 0; r[5] < kPartySlots; r[5]++) {
        FEN_CYCLES(3);
        r[0] = r[5];
        FEN_CALL(StateRecord104At);
        FEN_CYCLES(3);
        r[4] = r[0];
        if ((fen::Ld8(r, r[4] + kMemberFlags) & kInUse) == 0) continue;
        r[0] = fen::LdS16(r, r[4] + kMemberRosterIndex);
        FEN_CALL(RosterIndexReserved);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = fen::LdS16(r, r[4] + kMemberRosterIndex);
            FEN_CALL(RosterIndexNoEntry);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
        }
        fen::St8(r, r[4] + kMemberFlags, 0);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
