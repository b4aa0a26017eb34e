// The roster block's accessors, the team slot editing and the special members
// of ordinary play and mode 3.
#include "game/main/roster/tests/block_fixture.h"

namespace block_test {
namespace {
using namespace rostertest;

class RosterBlockTest : public BlockTest {
protected:
    // An accessor's r0; it stores nothing.
    u32 R0(const fen::Routine& routine, std::initializer_list<u32> args = {}) {
        return CallChanging(routine, args, {});
    }
    // The same, the mode byte asked for once when `asks`, else never.
    u32 R0Asking(bool asks, const fen::Routine& routine, std::initializer_list<u32> args = {}) {
        callLog.calls.clear();
        const u32 r0 = R0(routine, args);
        ExpectCallsTo(GlobalByte0Get_routine, asks ? std::vector<ArgList>{{}} : std::vector<ArgList>{});
        return r0;
    }
    // A call whose whole effect on memory is `want`; its r0.
    u32 Changes(const fen::Routine& routine, std::initializer_list<u32> args, const std::vector<ChangedBytes>& want) {
        MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(routine, args).r0;
        watch.ExpectChanges(want);
        return r0;
    }
    // What a team clear stores: its slots and selection -1, its flag byte and its records' flag bytes 0.
    std::vector<ChangedBytes> Cleared(u32 t) {
        std::vector<ChangedBytes> out = {At16(Selected(t), 0xFFFF), At8(kBlock + 0x9874 + t, 0)};
        for (u32 k = 0; k < 4; k++) out.push_back(At16(Slot(t, k), 0xFFFF)), out.push_back(At8(Record(t, k), 0));
        return out;
    }
};

TEST_F(RosterBlockTest, EntriesAndCurrentRecords) {
    EXPECT_EQ(R0(StateBlockEntryAt_routine, {kNone}), 0u);
    EXPECT_EQ(R0(StateBlockEntryAt_routine, {0}), kBlock);
    EXPECT_EQ(R0(StateBlockEntryAt_routine, {554}), kBlock + 68 * 554);
    EXPECT_EQ(R0(StateRecord104At_routine, {kNone}), 0u);
    EXPECT_EQ(R0(StateRecord104At_routine, {2}), kBlock + 0x936C + 208);

    // Over pointers of another half: both words are stored whole.
    Plant32(kBlock + 0x984C, 0x5A5A5A5A), Plant32(kBlock + 0x9870, 0xA5A5A5A5);
    Changes(
        RosterTeamSetup_routine, {1},
        {At8(kBlock + 0x9877, 1), At32(kBlock + 0x984C, kBlock + 0x950C), At32(kBlock + 0x9870, kBlock + 0x985E)});
    EXPECT_EQ(R0(StateRecord104At_routine, {0}), kBlock + 0x950C);
    SetSlots(1, {kNone, 40, kNone, kNone}, 1);
    EXPECT_EQ(R0(RosterSlotIndex_routine, {40}), 1u);
    EXPECT_EQ(R0(RosterTeamMember_routine), 40u);
}

TEST_F(RosterBlockTest, IndexTests) {
    Plant32(0x0205625C, 0x3E8), Plant32(0x02056260, 0x3E9);
    Plant32(0x0205628C, 0x3E9), Plant32(0x02056290, 0x3EA);
    struct Case {
        u32 v, valid, reserved, noEntry, negative;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0},     {554, 1, 0, 0, 0},        {555, 0, 0, 0, 0},
        {kNone, 0, 0, 1, 1}, {0xFFFFFFFB, 0, 0, 1, 1}, {0x3E8, 0, 0, 1, 0},
        {0x3E9, 0, 1, 1, 0}, {0x3EA, 0, 1, 0, 0},      {0x80000000, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(R0(RosterIndexValid_routine, {c.v}), c.valid);
        EXPECT_EQ(R0(RosterIndexReserved_routine, {c.v}), c.reserved);
        EXPECT_EQ(R0(RosterIndexNoEntry_routine, {c.v}), c.noEntry);
        EXPECT_EQ(R0(RosterIndexNegative_routine, {c.v}), c.negative);
    }
}

TEST_F(RosterBlockTest, SlotQueries) {
    constexpr u32 kA = 0x107, kB = 0x20C, kC = 0x11E, kD = 0x12C; // ids past a byte
    SetSlots(0, {kA, kNone, kB, kNone}, 2);
    SetSlots(1, {kC, kB, kNone, kNone}, 0); // its first slot is the halfword after team 0's last
    EXPECT_EQ(R0(RosterSlotIndex_routine, {kB}), 2u);
    EXPECT_EQ(R0(RosterSlotIndex_routine, {kC}), kNone);
    EXPECT_EQ(R0(RosterSlotContains_routine, {kC}), 0u);
    EXPECT_EQ(R0(RosterTeamContains_routine, {kC, 0}), 0u);
    EXPECT_EQ(R0(RosterSlotIndex_routine, {kNone}), kNone) << "-1 is refused before the scan";
    EXPECT_EQ(R0(RosterSlotContains_routine, {kA}), 1u);
    EXPECT_EQ(R0(RosterSlotContains_routine, {kNone}), 0u);
    EXPECT_EQ(R0(RosterSlotContains_routine, {kA + 0x10000}), 0u) << "the whole word is compared";
    EXPECT_EQ(R0(RosterMemberIsSelected_routine, {kA}), 0u);
    EXPECT_EQ(R0(RosterMemberIsSelected_routine, {kB}), 1u);
    EXPECT_EQ(R0(RosterTeamMember_routine), kB);
    EXPECT_EQ(R0(RosterTeamEntry_routine), 2u);
    EXPECT_EQ(R0(RosterSelectedMemberPtr_routine), Member(kB));
    EXPECT_EQ(R0(RosterTeamContains_routine, {kC, 1}), 1u);
    EXPECT_EQ(R0(RosterTeamContains_routine, {kA, 1}), 0u);
    EXPECT_EQ(R0(RosterTeamContains_routine, {kNone, 0}), 0u);
    EXPECT_EQ(R0(RosterTeamSelectedIs_routine, {kC, 1}), 1u);
    EXPECT_EQ(R0(RosterTeamSelectedIs_routine, {kB, 1}), 0u);
    EXPECT_EQ(R0(RosterTeamSelectedMember_routine, {1}), kC);
    EXPECT_EQ(R0(RosterTeamSelectedMember_routine, {2}), kNone);
    SetSlots(2, {kNone, kNone, kNone, kD}, 3);
    EXPECT_EQ(R0(RosterTeamContains_routine, {kD, 2}), 1u) << "the last slot";
    EXPECT_EQ(R0(RosterTeamSelectedIs_routine, {kD, 2}), 1u);
    // Member 0 in a slot and selected: -1 still stands nowhere.
    SetSlots(0, {0, kNone, kNone, kNone}, 0);
    SetSlots(1, {0, kNone, kNone, kNone}, 0);
    EXPECT_EQ(R0(RosterSlotContains_routine, {kNone}), 0u);
    EXPECT_EQ(R0(RosterMemberIsSelected_routine, {kNone}), 0u);
    EXPECT_EQ(R0(RosterTeamContains_routine, {kNone, 1}), 0u);
    EXPECT_EQ(R0(RosterTeamSelectedIs_routine, {kNone, 1}), 0u);
    EXPECT_EQ(R0(RosterTeamSelectedMember_routine, {2}), kD);

    // The current team's queries follow the current team.
    SetTeam(2);
    EXPECT_EQ(R0(RosterSlotIndex_routine, {kD}), 3u);
    EXPECT_EQ(R0(RosterSlotIndex_routine, {kB}), kNone);
    EXPECT_EQ(R0(RosterSlotContains_routine, {kD}), 1u);
    EXPECT_EQ(R0(RosterMemberIsSelected_routine, {kD}), 1u);
    EXPECT_EQ(R0(RosterTeamMember_routine), kD);
    EXPECT_EQ(R0(RosterTeamEntry_routine), 3u);
    EXPECT_EQ(R0(RosterSelectedMemberPtr_routine), Member(kD));
    SetTeam(0);

    // A slot id with bit 15 set is a signed halfword: it answers for the sign-extended word only.
    constexpr u32 kHigh = 0x8105, kHighWord = 0xFFFF8105;
    SetSlots(0, {kA, kHigh, kB, kNone}, 1);
    SetSlots(1, {kNone, kNone, kHigh, kNone}, 2);
    struct HighRow {
        u32 query, want;
    };
    for (const HighRow& h : {HighRow{kHighWord, 1}, HighRow{kHigh, 0}}) {
        SCOPED_TRACE(h.query);
        EXPECT_EQ(R0(RosterMemberIsSelected_routine, {h.query}), h.want);
        EXPECT_EQ(R0(RosterTeamSelectedIs_routine, {h.query, 1}), h.want);
        EXPECT_EQ(R0(RosterSlotContains_routine, {h.query}), h.want);
        EXPECT_EQ(R0(RosterTeamContains_routine, {h.query, 1}), h.want);
        EXPECT_EQ(R0(RosterSlotIndex_routine, {h.query}), h.want ? 1u : kNone);
    }
    EXPECT_EQ(R0(RosterTeamMember_routine), kHighWord);
    EXPECT_EQ(R0(RosterTeamSelectedMember_routine, {1}), kHighWord);
    SetSlots(1, {kB, kC, kNone, kNone}, 1);

    // The selected slot on an empty slot, then no selection at all.
    SetSlots(0, {kA, kNone, kB, kNone}, 1);
    EXPECT_EQ(R0(RosterTeamMember_routine), kNone);
    EXPECT_EQ(R0(RosterSelectedMemberPtr_routine), 0u);
    EXPECT_EQ(R0(RosterMemberIsSelected_routine, {kNone}), 0u);
    EXPECT_EQ(R0(RosterTeamSelectedIs_routine, {kNone, 0}), 0u) << "-1 is no member, even on an empty selected slot";
    SetSlots(0, {kA, kNone, kB, kNone}, kNone);
    EXPECT_EQ(R0(RosterTeamMember_routine), kNone);
    EXPECT_EQ(R0(RosterTeamEntry_routine), kNone);
    EXPECT_EQ(R0(RosterSelectedMemberPtr_routine), 0u);
    // No selection is the halfword -1, not slot 0xFFFF: the member planted where that slot would lie is not selected.
    Put16(Slot(0, 0) + 2 * 0xFFFF, kA);
    EXPECT_EQ(R0(RosterTeamSelectedIs_routine, {kA, 0}), 0u);
    EXPECT_EQ(R0(RosterMemberIsSelected_routine, {kA}), 0u);
}

TEST_F(RosterBlockTest, TeamFlagBytes) {
    SetTeam(2);
    Changes(RosterTeamFlagSet_routine, {0x1A5}, {At8(kBlock + 0x9876, 0xA5)}); // the byte alone
    EXPECT_EQ(R0(RosterActiveTeamByte_routine), 0xA5u);
    EXPECT_EQ(R0(RosterTeamFlagAny01_routine), 0u) << "team 2's byte is not read";
    Put8(kBlock + 0x9875, 1);
    EXPECT_EQ(R0(RosterTeamFlagAny01_routine), 1u);
    Put8(kBlock + 0x9875, 0), Put8(kBlock + 0x9874, 0x80);
    EXPECT_EQ(R0(RosterTeamFlagAny01_routine), 1u);
}

TEST_F(RosterBlockTest, TeamTablesClear) {
    for (u32 t = 0; t < 3; t++) {
        SetSlots(t, {1, 2, 3, 4}, 2);
        Put8(kBlock + 0x9874 + t, 9);
        // The byte past each flag byte is live, so a halfword store of the flag shows.
        for (u32 k = 0; k < 4; k++) PutRecord(t, k, 0xFF, 0x55), Put8(Record(t, k) + kRecSelected, 0x3C + k);
    }
    // Only the records' flag bytes; the other teams untouched.
    Changes(RosterTeam1Clear_routine, {}, Cleared(1));
    Changes(RosterTeam2Clear_routine, {}, Cleared(2));
    std::vector<ChangedBytes> all;
    for (u32 t = 0; t < 3; t++)
        for (const ChangedBytes& c : Cleared(t)) all.push_back(c);
    Changes(RosterTeamTablesClear_routine, {}, all);
}

TEST_F(RosterBlockTest, SlotSelectAndAdd) {
    SetSlots(0, {kNone, kNone, kNone, 0x109}, kNone);
    // -1 is never put into an empty slot, though one holds -1.
    EXPECT_EQ(Changes(RosterSlotAdd_routine, {kNone}, {}), kNone);
    EXPECT_EQ(Changes(RosterSlotSelect_routine, {kNone}, {}), kNone);
    EXPECT_EQ(Changes(RosterTeamSlotAdd_routine, {kNone, 1}, {}), kNone);
    EXPECT_EQ(Changes(RosterSlotSelect_routine, {0x109}, {At16(Selected(0), 3)}), 3u)
        << "the slot already holding it wins";
    EXPECT_EQ(Changes(RosterSlotAdd_routine, {11}, {At16(Slot(0, 0), 11)}), 0u) << "adding does not select";
    EXPECT_EQ(Changes(RosterSlotSelect_routine, {12}, {At16(Slot(0, 1), 12), At16(Selected(0), 1)}), 1u);
    EXPECT_EQ(Changes(RosterSlotAdd_routine, {13}, {At16(Slot(0, 2), 13)}), 2u);
    EXPECT_EQ(Changes(RosterSlotAdd_routine, {11}, {}), 0u);
    // Full of other members: nothing changes.
    EXPECT_EQ(Changes(RosterSlotSelect_routine, {20}, {}), kNone);
    EXPECT_EQ(Changes(RosterSlotAdd_routine, {20}, {}), kNone);
    EXPECT_EQ(Changes(RosterSlotAdd_routine, {kNone}, {}), kNone);
    EXPECT_EQ(Changes(RosterSlotSelect_routine, {kNone}, {}), kNone);

    // Another team's slots only.
    EXPECT_EQ(Changes(RosterTeamSlotAdd_routine, {21, 1}, {At16(Slot(1, 0), 21)}), 0u);
    EXPECT_EQ(Changes(RosterTeamSlotAdd_routine, {22, 1}, {At16(Slot(1, 1), 22)}), 1u);
    EXPECT_EQ(Changes(RosterTeamSlotAdd_routine, {21, 1}, {}), 0u);

    // The current team's slots and selection, team 2 current.
    SetTeam(2);
    SetSlots(2, {30, 31, 32, kNone}, kNone);
    EXPECT_EQ(Changes(RosterSlotSelect_routine, {33}, {At16(Slot(2, 3), 33), At16(Selected(2), 3)}), 3u)
        << "the last slot";
    EXPECT_EQ(Changes(RosterSlotSelect_routine, {31}, {At16(Selected(2), 1)}), 1u);
    EXPECT_EQ(Changes(RosterSlotAdd_routine, {34}, {}), kNone);
}

TEST_F(RosterBlockTest, SlotSetRemoveAndClear) {
    SetSlots(0, {5, 0x106, 0x207, kNone}, 1);
    Changes(RosterSlotSet_routine, {2, kNone}, {});                // -1 is not written
    Changes(RosterSlotSet_routine, {3, 5}, {At16(Slot(0, 3), 5)}); // no duplicate check
    // Another slot keeps the selection; the selected one's removal drops it.
    EXPECT_EQ(Changes(RosterSlotRemove_routine, {0x207}, {At16(Slot(0, 2), 0xFFFF)}), 2u);
    EXPECT_EQ(Changes(RosterSlotRemove_routine, {0x106}, {At16(Slot(0, 1), 0xFFFF), At16(Selected(0), 0xFFFF)}), 1u);
    EXPECT_EQ(Changes(RosterSlotRemove_routine, {0x106}, {}), kNone);
    EXPECT_EQ(Changes(RosterSlotRemove_routine, {kNone}, {}), kNone);
    Put16(Selected(0), 3);
    EXPECT_EQ(Changes(RosterSlotsClear_routine, {},
                      {At16(Slot(0, 0), 0xFFFF), At16(Slot(0, 3), 0xFFFF), At16(Selected(0), 0xFFFF)}),
              1u);
    Put16(Selected(0), 2);
    // The selection is cleared all the same.
    EXPECT_EQ(Changes(RosterSlotsClear_routine, {}, {At16(Selected(0), 0xFFFF)}), 0u);

    // Team 1 current: its slots and selection only.
    SetTeam(1);
    SetSlots(1, {kNone, 0x108, kNone, 0x209}, 3);
    Put16(Selected(0), 3);
    Changes(RosterSlotSet_routine, {0, 10}, {At16(Slot(1, 0), 10)});
    EXPECT_EQ(Changes(RosterSlotRemove_routine, {0x108}, {At16(Slot(1, 1), 0xFFFF)}), 1u);
    EXPECT_EQ(Changes(RosterSlotRemove_routine, {0x209}, {At16(Slot(1, 3), 0xFFFF), At16(Selected(1), 0xFFFF)}), 3u);
    Put16(Selected(1), 0);
    EXPECT_EQ(Changes(RosterSlotsClear_routine, {}, {At16(Slot(1, 0), 0xFFFF), At16(Selected(1), 0xFFFF)}), 1u);
    // Member 0x1FF (of 555), whose low byte is -1's, is a member all the same.
    SetSlots(1, {kNone, 0x1FF, kNone, kNone}, 1);
    EXPECT_EQ(Changes(RosterSlotsClear_routine, {}, {At16(Slot(1, 1), 0xFFFF), At16(Selected(1), 0xFFFF)}), 1u);
}

TEST_F(RosterBlockTest, FreeRecordsOfTheCurrentTeam) {
    SetTeam(1);
    PutRecord(1, 0, 1, 5), PutRecord(1, 2, 3, 6), PutRecord(1, 3, 2, 7);
    PutRecord(0, 1, 1, 8);
    EXPECT_EQ(CallChanging(RosterTeamRecordsFree_routine, {}, {}), 2u);
}

TEST_F(RosterBlockTest, SpecialMembersByMode) {
    for (u32 i = 0; i < 5; i++) PutMember(i, 100 + i);
    PutMember(5, 50), PutMember(7, 50);
    PutMember(8, 50, 2); // flag byte without bit 0
    struct Case {
        u32 mode;
        u32 a, b, c, ptrA, ptrB, ptrC;
    };
    const Case cases[] = {
        {0, 0, 1, kNone, kBlock, kBlock + 68, 0},
        {1, 0, 1, kNone, kBlock, kBlock + 68, 0},
        {4, 0, 1, kNone, kBlock, kBlock + 68, 0},
        {3, 2, 3, 4, kBlock + 2 * 68, kBlock + 3 * 68, kBlock + 4 * 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        mode = c.mode;
        EXPECT_EQ(R0Asking(true, RosterModeAdjustA_routine), c.a);
        EXPECT_EQ(R0Asking(true, RosterModeAdjustB_routine), c.b);
        EXPECT_EQ(R0Asking(true, RosterFlag272_routine), c.c);
        EXPECT_EQ(R0Asking(true, RosterModeAdjustPtrA_routine), c.ptrA);
        EXPECT_EQ(R0Asking(true, RosterModeAdjustPtrB_routine), c.ptrB);
        EXPECT_EQ(R0Asking(true, RosterFlag272Ptr_routine), c.ptrC);
        EXPECT_EQ(R0Asking(false, RosterMember0Index_routine), 0u);
        EXPECT_EQ(R0Asking(false, RosterMember1Index_routine), 1u);
        EXPECT_EQ(R0Asking(false, RosterMember0Ptr_routine), kBlock);
        EXPECT_EQ(R0Asking(false, RosterMember1Ptr_routine), kBlock + 68);
        for (u32 i : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u}) {
            SCOPED_TRACE(i);
            const bool inUse = i < 6 || i == 7;
            const bool special = c.mode == 3 ? (i >= 2 && i <= 4) : i <= 1;
            // The mode is asked for an entry in use, but not for an ordinary member that two tests answer at once.
            EXPECT_EQ(R0Asking(inUse && i < 5, RosterSpecialActive_routine, {i}), inUse && special ? 1u : 0u);
            EXPECT_EQ(R0Asking(inUse && i < 5, RosterMemberUsable_routine, {i}),
                      inUse && (i >= 5 || special) ? 1u : 0u);
            EXPECT_EQ(R0Asking(inUse, RosterIdScanA_routine, {i}), i == c.a ? 1u : 0u);
            EXPECT_EQ(R0Asking(inUse, RosterIdScanB_routine, {i}), i == c.b ? 1u : 0u);
            EXPECT_EQ(R0Asking(inUse, RosterIdScanC_routine, {i}), i == c.c ? 1u : 0u);
        }
    }
}

TEST_F(RosterBlockTest, SpecialMembersNotInUse) {
    PutMember(1, 100);
    PutMember(3, 100);
    mode = 0;
    EXPECT_EQ(R0(RosterModeAdjustA_routine), kNone);
    EXPECT_EQ(R0(RosterModeAdjustPtrA_routine), 0u);
    EXPECT_EQ(R0(RosterMember0Index_routine), kNone);
    EXPECT_EQ(R0(RosterMember0Ptr_routine), 0u);
    EXPECT_EQ(R0(RosterModeAdjustB_routine), 1u);
    mode = 3;
    EXPECT_EQ(R0(RosterModeAdjustA_routine), kNone);
    EXPECT_EQ(R0(RosterFlag272_routine), kNone);
    EXPECT_EQ(R0(RosterFlag272Ptr_routine), 0u);
    EXPECT_EQ(R0(RosterModeAdjustB_routine), 3u);
    EXPECT_EQ(R0(RosterIdScanA_routine, {2}), 0u);
    // An index test of an entry not in use does not ask the mode.
    const u32 before = static_cast<u32>(CallsTo(GlobalByte0Get_routine.address).size());
    EXPECT_EQ(R0(RosterMemberUsable_routine, {2}), 0u);
    EXPECT_EQ(R0(RosterSpecialActive_routine, {0}), 0u);
    EXPECT_EQ(CallsTo(GlobalByte0Get_routine.address).size(), before);
}

} // namespace
} // namespace block_test
