// The GameRecs held by team records, the record walks, the record accessors
// and forwarders, the rebuild and refresh for an id, and the preparation
// around the grid mode.
#include <algorithm>

#include "game/main/roster/tests/block_fixture.h"

namespace records_test {
namespace {
using namespace rostertest;

class TeamRecordsTest : public BlockTest {
protected:
    static constexpr u32 kGameRecs = 0x02300000, kMapOut = 0x02300100;
    void SetUp() override {
        BlockTest::SetUp();
        Spy(DebugFormat256_routine.address);
        Spy(GameRecsRemapByte1In_routine.address);
        Fake<GameRecMatchClearByte1_routine.address>([](u32* r) { return fen::Ld16(r[0] + 4) == 0xDEAD ? 0u : 1u; });
        Fake<GameRecAt_routine.address>([](u32* r) { return kGameRecs + 6 * r[0]; });
        Spy(GameRecSetByte1_routine.address);
        Fake<RosterTeamRecordSet_routine.address>([](u32* r) {
            if ((fen::Ld8(r[0]) & 1) == 0) fen::St8(r[0], 1);
            fen::St16(r[0] + kRecMember, r[1]);
            fen::St8(r[0] + kRecSelected, 0);
            return 0u;
        });
    }
    u32 R0(const fen::Routine& routine, std::initializer_list<u32> args = {}) { return Call(routine, args).r0; }
    void Hold(u32 k, u32 flags, u32 holder, u32 id) {
        Put8(Record(0, k) + 62, flags), Put8(Record(0, k) + 63, holder), Put16(Record(0, k) + 64, 0x1111 * (k + 1));
        Put16(Record(0, k) + 66, id);
    }
};

TEST_F(TeamRecordsTest, PositionMap) {
    PutRecord(0, 0, 1, 5), PutRecord(0, 2, 3, 6);
    PutRecord(0, 1, 2, 8); // bit 0 clear: not in use
    PutRecord(0, 3, 3, 7); // the last record counts too
    Fill(kMapOut, 5, 0xEE);
    CallChanging(RosterTeamPositionMap_routine, {kMapOut}, {{kMapOut, {0, 1, 0, 2, 3}}});
}

TEST_F(TeamRecordsTest, TakingHeldGameRecsBack) {
    for (u32 k = 0; k < 4; k++) PutRecord(0, k, 1, 5 + k);
    Hold(0, 0x19, 1, 40); // locked (bit 3), bit 4 set
    Hold(1, 0x11, 0, 41); // no holder position
    Hold(2, 0x11, 3, 42);
    Hold(3, 0x10, 4, 43); // nothing held
    EXPECT_EQ(CallChanging(RosterTeamHeldReturn_routine, {0}, {}), 0u);
    EXPECT_EQ(CallChanging(RosterTeamHeldReturn_routine, {1}, {}), 0u);
    EXPECT_EQ(CallChanging(RosterTeamHeldReturn_routine, {3}, {}), 0u);
    EXPECT_TRUE(CallsTo(GameRecMatchClearByte1_routine.address).empty());
    // The held GameRec cleared whole; the list's release gets a copy on the stack (2 pushed, then 8).
    EXPECT_EQ(CallChanging(RosterTeamHeldReturn_routine, {2}, {ZerosAt(Record(0, 2) + 62, 6)}), 1u);
    ExpectCallsTo(GameRecMatchClearByte1_routine, {{kStackTop - 16}});
    EXPECT_EQ(Bytes(kStackTop - 16, 6), (std::vector<u8>{0x01, 3, 0x33, 0x33, 42, 0})) << "bit 4 cleared";

    // By holder position: the lock is honoured only when asked.
    EXPECT_EQ(CallChanging(RosterTeamHeldReturnAt_routine, {0, 0}, {}), 0u);
    EXPECT_EQ(CallChanging(RosterTeamHeldReturnAt_routine, {1, 1}, {}), 0u);
    EXPECT_EQ(CallChanging(RosterTeamHeldReturnAt_routine, {2, 0}, {}), 0u);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(RosterTeamHeldReturnAt_routine, {1, 0}, {ZerosAt(Record(0, 0) + 62, 6)}), 1u);
    ExpectCallsTo(GameRecMatchClearByte1_routine, {{kStackTop - 16}}); // the copy on the stack, as above
    Hold(1, 0x01, 2, 0xDEAD);
    // The release found no match: taken off all the same.
    EXPECT_EQ(CallChanging(RosterTeamHeldReturnAt_routine, {2, 1}, {ZerosAt(Record(0, 1) + 62, 6)}), 0u);
    Hold(3, 0x11, 4, 43); // the last record
    EXPECT_EQ(CallChanging(RosterTeamHeldReturnAt_routine, {4, 1}, {ZerosAt(Record(0, 3) + 62, 6)}), 1u);
}

TEST_F(TeamRecordsTest, GivingGameRecs) {
    PutRecord(0, 0, 1, 5), PutRecord(0, 1, 0, 6), PutRecord(0, 2, 1, 7), PutRecord(0, 3, 1, 8);
    Put16(Record(0, 0) + kRecPosition, 3), Put16(Record(0, 2) + kRecPosition, 1),
        Put16(Record(0, 3) + kRecPosition, 2);
    PlantBytes(kGameRecs + 6 * 4, {0x13, 0, 0x22, 0x22, 77, 0});
    EXPECT_EQ(CallChanging(RosterTeamHeldGive_routine, {1, 4}, {}), 0u) << "a record not in use";
    // An empty holder takes the GameRec with holder position = position + 1.
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(RosterTeamHeldGive_routine, {0, 4}, {{Record(0, 0) + 62, {0x03, 4, 0x22, 0x22, 77, 0}}}),
              1u);
    // (GameRec index, the GameRec, holder position)
    ExpectCallList({{GameRecAt_routine.address, {4}}, {GameRecSetByte1_routine.address, {4, kGameRecs + 24, 4}}});
    // Locked without a holder: nothing changes.
    Hold(2, 0x09, 0, 50);
    EXPECT_EQ(CallChanging(RosterTeamHeldGive_routine, {2, 4}, {}), 1u);
    // Unlocked without a holder: swapped, through two copies on the stack (5 pushed, then 16): the old one
    // for the list's release, the new one for the list.
    Hold(2, 0x11, 0, 50);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(RosterTeamHeldGive_routine, {2, 4}, {{Record(0, 2) + 62, {0x03, 2, 0x22, 0x22, 77, 0}}}),
              1u);
    const u32 copies = kStackTop - 20 - 16;
    ExpectCallList({{GameRecAt_routine.address, {4}},
                    {GameRecMatchClearByte1_routine.address, {copies}},
                    {GameRecSetByte1_routine.address, {4, copies + 8, 2}}});
    EXPECT_EQ(Bytes(copies, 6), (std::vector<u8>{0x01, 0, 0x33, 0x33, 50, 0})) << "the old one, bit 4 cleared";
    EXPECT_EQ(Bytes(copies + 8, 6), (std::vector<u8>{0x03, 2, 0x22, 0x22, 77, 0}));

    // By holder position. Position 0 names no holder: a record in use at position -1 is not taken for it.
    Put16(Record(0, 2) + kRecPosition, 0xFFFF);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(RosterTeamHeldGiveAt_routine, {4, 0}, {}), 0u);
    ExpectCallList({});
    Put16(Record(0, 2) + kRecPosition, 1);
    Hold(0, 0x01, 3, 40); // record 0 at position 3 holds another
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(RosterTeamHeldGiveAt_routine, {4, 4}, {{Record(0, 0) + 62, {0x03, 4, 0x22, 0x22, 77, 0}}}),
              1u);
    ExpectCallsTo(GameRecSetByte1_routine, {{4, kStackTop - 4 - 20 - 16 + 8, 4}}); // GameRec 4 changes hands
    // Record 3 at position 2, the last one; record 1 is not in use.
    EXPECT_EQ(CallChanging(RosterTeamHeldGiveAt_routine, {4, 3}, {{Record(0, 3) + 62, {0x03, 3, 0x22, 0x22, 77, 0}}}),
              1u);
    Put16(Record(0, 1) + kRecPosition, 0);
    EXPECT_EQ(CallChanging(RosterTeamHeldGiveAt_routine, {4, 1}, {}), 0u);
}

TEST_F(TeamRecordsTest, LockBitsAndSettling) {
    for (u32 k = 0; k < 4; k++) PutRecord(0, k, k == 3 ? 0 : 1, 5 + k);
    Hold(0, 0x09, 1, 183), Hold(1, 0x09, 2, 20), Hold(2, 0x08, 3, 183), Hold(3, 0x09, 4, 183);
    // The record just past the four, in use and holding a locked GameRec, is no team record.
    const u32 past = Record(0, 3) + kTeamRecSize;
    Put8(past + kRecFlags, 1), Put8(past + 62, 0x09), Put16(past + 66, 183);
    // Record 2 holds nothing, record 3 is not in use.
    CallChanging(RosterTeamHeldBit3Clear_routine, {}, {At8(Record(0, 0) + 62, 0x01), At8(Record(0, 1) + 62, 0x01)});

    Hold(0, 0x09, 1, 183), Hold(1, 0x09, 2, 20);
    Returns(GameRecCalc_routine.address, 0x4242);
    Spy(GameSlotWordCall_routine.address);
    Spy(GameRecsClearBit3_routine.address);
    Spy(GameRecsSettleB_routine.address);
    callLog.calls.clear();
    // Id 183 handed back (its copy under the return's frame: 3 pushed, then 2 and 8), id 20 unlocked and kept.
    CallChanging(RosterTeamHeldSettle_routine, {}, {ZerosAt(Record(0, 0) + 62, 6), At8(Record(0, 1) + 62, 0x01)});
    ExpectCallList({{GameRecCalc_routine.address, {Record(0, 0) + 62}},
                    {GameSlotWordCall_routine.address, {0x4242}},
                    {GameRecMatchClearByte1_routine.address, {kStackTop - 12 - 16}},
                    {GameRecsClearBit3_routine.address, {}},
                    {GameRecsSettleB_routine.address, {}}});
}

TEST_F(TeamRecordsTest, Walks) {
    PutMember(0, 1), PutMember(6, 2), PutMember(7, 3);
    mode = 3; // member 0 not usable
    PutRecord(1, 0, 1, 6), PutRecord(1, 1, 1, 0), PutRecord(1, 2, 1, kNone), PutRecord(1, 3, 1, 7);
    Spy(RosterTeamRecordSetFor_routine.address);
    Spy(RosterMemberAtForward_routine.address);
    CallChanging(RosterTeamRecordsRefill_routine, {1}, {});
    ExpectCallsTo(RosterTeamRecordSetFor_routine, {{Record(1, 0), 6, 0, 1}, {Record(1, 3), 7, 3, 1}});
    CallChanging(RosterTeamRecordsApply_routine, {1}, {});
    ExpectCallsTo(RosterMemberAtForward_routine, {{6, Record(1, 0)}, {7, Record(1, 3)}});

    Spy(RandomWordPick_routine.address);
    PutRecord(0, 1, 1, 6), PutRecord(0, 3, 2, 7);
    CallChanging(RosterTeamRecordsRepick_routine, {}, {});
    ExpectCallsTo(RandomWordPick_routine, {{Record(0, 1) + 90}});
}

TEST_F(TeamRecordsTest, RecordsFromSlots) {
    SetSlots(0, {0x1A5, kNone, 0x1A9, kNone}, 2); // members past a byte
    PutRecord(0, 1, 3, 30), Put8(Record(0, 1) + 40, 0x44);
    PutRecord(0, 3, 1, 31);
    CallChanging(RosterTeamRecordFromSlot_routine, {kNone}, {});
    Put16(Record(0, 0) + kRecPosition, 0x7777);
    // The emptied records' selection bytes, beside the flag bytes that alone are cleared.
    Put8(Record(0, 1) + kRecSelected, 0x6A), Put8(Record(0, 3) + kRecSelected, 0x6B);
    Through(RosterTeamRecordFromSlot_routine.address, &RosterTeamRecordFromSlot);
    callLog.calls.clear();
    // The records of the two slots refilled from their members, placed at their positions (the lead
    // selected); the records of the empty slots taken out of use.
    MemoryWatch watch = WatchMemory();
    Call(RosterTeamRecordsFromSlots_routine, {});
    watch.ExpectChanges({At8(Record(0, 0), 3), At8(Record(0, 0) + kRecSelected, 0),
                         At16(Record(0, 0) + kRecMember, 0x1A5), At16(Record(0, 0) + kRecPosition, 0),
                         At8(Record(0, 1), 0), At8(Record(0, 2), 3), At8(Record(0, 2) + kRecSelected, 1),
                         At16(Record(0, 2) + kRecMember, 0x1A9), At16(Record(0, 2) + kRecPosition, 2),
                         At8(Record(0, 3), 0)});
    watch.ExpectFieldWidths([this](u32 a) -> u32 {
        if (a < Record(0, 0) || a >= Record(0, 4)) return 0;
        const u32 off = (a - Record(0, 0)) % kTeamRecSize;
        return off == kRecFlags || off == kRecSelected ? 1 : off == kRecMember || off == kRecPosition ? 2 : 0;
    });
    ExpectCallsTo(RosterTeamRecordSet_routine, {{Record(0, 0), 0x1A5}, {Record(0, 2), 0x1A9}});
    ExpectCallsTo(RosterTeamRecordFromSlot_routine, {{0}, {1}, {2}, {3}});
    EXPECT_EQ(Peek16(Record(0, 0) + kRecMember), 0x1A5u);
    EXPECT_EQ(Peek16(Record(0, 2) + kRecMember), 0x1A9u);
    EXPECT_EQ(Peek16(Record(0, 2) + kRecPosition), 2u);
    EXPECT_EQ(Peek8(Record(0, 0)) & 3, 3u);
    EXPECT_EQ(Peek8(Record(0, 0) + kRecSelected), 0u);
    EXPECT_EQ(Peek8(Record(0, 2) + kRecSelected), 1u);
    EXPECT_EQ(Peek8(Record(0, 1)), 0u);
    EXPECT_EQ(Peek8(Record(0, 1) + 40), 0x44u) << "only the flag byte";
    EXPECT_EQ(Peek8(Record(0, 3)), 0u);
}

TEST_F(TeamRecordsTest, ForwardersAndNames) {
    const u32 target = 0x02380000, dest = 0x02300200;
    SetTeam(2);
    struct Fwd {
        const fen::Routine& routine;
        u32 pool;
        int reg;
        u32 value;
    };
    const Fwd fwds[] = {{ForwardTeamIndex_routine, 0x02057308, 0, 2},
                        {ForwardTeamIndexB_routine, 0x020573BC, 0, 2},
                        {ForwardTeamIndexC_routine, 0x02057460, 0, 2},
                        {ForwardTeamIndexR1_routine, 0x0205702C, 1, 2},
                        {ForwardRosterA_routine, 0x020582EC, 1, 1}};
    for (u32 i = 0; i < std::size(fwds); i++) {
        Plant32(fwds[i].pool, target + 0x10 * i);
        Returns(target + 0x10 * i, 100 + i);
        EXPECT_EQ(CallChanging(fwds[i].routine, {0x55, 0x66, 0x77, 0x88}, {}), 100 + i);
        ExpectCallsTo(target + 0x10 * i, {fwds[i].reg == 0 ? ArgList{fwds[i].value, 0x66, 0x77, 0x88}
                                                           : ArgList{0x55, fwds[i].value, 0x77, 0x88}});
    }
    Plant32(0x020585D4, target + 0x100), Returns(target + 0x100, 7);
    Put8(Record(2, 1) + kRecSelected, 0x80);
    EXPECT_EQ(CallChanging(ForwardByte1_routine, {0x55, Record(2, 1)}, {}), 7u);
    ExpectCallsTo(target + 0x100, {{0x55, Record(2, 1) + 94, 1}});

    Spy(ForwardFlagChar_routine.address), Spy(NameFormatByFlag_routine.address);
    CallChanging(RosterTeamNameFlagFormat_routine, {dest, 1}, {});
    CallChanging(RosterTeamNameFormat_routine, {dest, 1, 68}, {});
    CallChanging(RosterTeamNameFormat_routine, {dest, 0, 70}, {});
    Put8(Record(2, 1) + kRecSelected, 0);
    CallChanging(RosterTeamNameFormat_routine, {dest, 1, 68}, {});
    // (destination, name, whether selected); the other flags go to the formatter as they are.
    ExpectCallsTo(ForwardFlagChar_routine,
                  {{dest, Record(2, 1) + 94, 1}, {dest, Record(2, 1) + 94, 1}, {dest, Record(2, 1) + 94, 0}});
    ExpectCallsTo(NameFormatByFlag_routine, {{dest, Record(2, 0) + 94, 70}});

    PlantBytes(Record(2, 3) + 94, {'A', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    Fill(dest, 16, 0xEE);
    // At most 10 bytes and the terminator.
    CallChanging(RosterTeamNameCopy_routine, {dest, 3},
                 {{dest, {'A', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0}}});
    PlantString(Record(2, 3) + 94, "Al");
    MemoryWatch watch = WatchMemory();
    Call(RosterTeamNameCopy_routine, {dest, 3});
    watch.ExpectChanges(std::vector<ChangedBytes>{{dest, {'A', 'l', 0}}} +
                        watch.AsLeftWithin({{dest + 3, dest + 11}}));
    EXPECT_EQ(String(dest, 16), "Al");

    EXPECT_EQ(CallChanging(TextIdOffset26E5_routine, {0xFFFF}, {}), 0x26E4u);
    EXPECT_EQ(CallChanging(TextIdOffset26E5_routine, {3}, {}), 0x26E8u);
    CallChanging(RosterEmptyRoutine_routine, {}, {});
}

TEST_F(TeamRecordsTest, EntryMatchAndStore) {
    Fake<Rec16Half8CurU_routine.address>([](u32* r) { return r[0] & 0xFFFF; });
    Fake<KindListsHaveId_routine.address>([](u32* r) { return r[0] == 99 ? 1u : 0u; });
    PutRecord(0, 0, 0, 5);
    EXPECT_EQ(CallChanging(RosterTeamEntryMatch_routine, {0, 99}, {}), 0u);
    EXPECT_TRUE(CallsTo(Rec16Half8CurU_routine.address).empty()) << "not asked for a record not in use";
    PutRecord(0, 1, 1, 5), Put16(Record(0, 1) + kRecKind, 321);
    Put8(Record(0, 1) + 28 + 0, 0x81), Put16(Record(0, 1) + 28 + 0 + 4, 0x8005);
    Put8(Record(0, 1) + 28 + 16, 0), Put16(Record(0, 1) + 28 + 16 + 4, 13);
    Put8(Record(0, 1) + 28 + 24, 1), Put16(Record(0, 1) + 28 + 24 + 4, 12);
    // Each entry's count and the byte after it, beside its id halfword: a wider read of the id takes them in.
    for (u32 j = 0; j < 4; j++)
        Put8(Record(0, 1) + 28 + 8 * j + 6, 0x31 + j), Put8(Record(0, 1) + 28 + 8 * j + 7, 0xC5);
    EXPECT_EQ(CallChanging(RosterTeamEntryMatch_routine, {1, 12}, {}), 1u) << "the last entry";
    EXPECT_EQ(CallChanging(RosterTeamEntryMatch_routine, {1, 13}, {}), 0u) << "an entry not in use does not count";
    EXPECT_EQ(CallChanging(RosterTeamEntryMatch_routine, {1, 99}, {}), 1u);
    EXPECT_EQ(CallChanging(RosterTeamEntryMatch_routine, {1, 0x8005}, {}), 1u) << "an unsigned halfword";
    ExpectCallsTo(Rec16Half8CurU_routine, {{12}, {13}, {99}, {0x8005}});
    ExpectCallsTo(KindListsHaveId_routine, {{13, 321}, {99, 321}}); // (id, kind)
    // The record's kind is a signed halfword, handed on sign-extended.
    callLog.calls.clear();
    Put16(Record(0, 1) + kRecKind, 0xFFF6);
    EXPECT_EQ(CallChanging(RosterTeamEntryMatch_routine, {1, 13}, {}), 0u);
    ExpectCallsTo(KindListsHaveId_routine, {{13, 0xFFFFFFF6}});

    Script<ModeOneCheckA_routine.address>({0, 1});
    Spy(RosterMemberFromTeamRecord_routine.address);
    PutRecord(0, 2, 1, 0x109); // a member index past a byte (of 555)
    CallChanging(RosterTeamRecordStore_routine, {2}, {});
    EXPECT_TRUE(CallsTo(RosterMemberFromTeamRecord_routine.address).empty());
    CallChanging(RosterTeamRecordStore_routine, {2}, {});
    ExpectCallsTo(RosterMemberFromTeamRecord_routine, {{Member(0x109), Record(0, 2)}});
}

TEST_F(TeamRecordsTest, RebuildForAnId) {
    constexpr u32 kReorderFormat = 0x02301001;
    u32 team = 0; // the current team
    Plant32(0x020577B8, kReorderFormat);
    Plant32(0x0205628C, 0x3EB), Plant32(0x02056290, 0x3E9);
    Put8(kBlock + kBlockCurTeam - 1, 0x5A); // beside the team byte: team 2's flag, read by no one here
    // Members and kinds past a byte: the records' halfwords are read whole.
    PutMember(0x105, 1), PutMember(0x106, 1);
    Fake<Def12WordA_routine.address>([](u32* r) { return r[0] == 10 ? 1u : 0u; });
    Fake<KindFoldAShort_routine.address>([](u32* r) { return r[0] + 1000; });
    Spy(RosterMemberAtForward_routine.address);
    Spy(GameRecsClearBit3_routine.address), Spy(GameRecsSettleB_routine.address);
    // What the held GameRec's release is handed: the copy of the record's GameRec.
    std::vector<std::vector<u8>> released;
    Fake<GameRecMatchClearByte1_routine.address>([this, &released](u32* r) {
        released.push_back(Bytes(r[0], 6));
        return 1u;
    });
    auto plant = [&] {
        Fill(Record(team, 0), 4 * kTeamRecSize, 0);
        SetSlots(team, {kNone, kNone, kNone, kNone}, kNone);
        PutRecord(team, 0, 1, 0x105), Put8(Record(team, 0) + kRecSelected, 0),
            Put16(Record(team, 0) + kRecKind, 0x107);
        // A kind below 0, folded as the whole signed id.
        PutRecord(team, 1, 1, 0x106), Put8(Record(team, 1) + kRecSelected, 0x80),
            Put16(Record(team, 1) + kRecKind, 0xFF08);
        PutRecord(team, 2, 1, 0x3E9), Put16(Record(team, 2) + kRecKind, 9);
        // The fields beside the kind, which a wider store of the folded kind would spoil.
        for (u32 k = 0; k < 4; k++) Put16(Record(team, k) + kRecHalf14, 0xA1B0 + k);
        Hold(1, 1, 2, 20);
        callLog.calls.clear();
        released.clear();
    };
    // The slots rebuilt, the records as the fold, refills and reorder leave them (checked below), nothing else.
    auto rebuild = [this, &team](u32 id) {
        MemoryWatch watch = WatchMemory();
        Call(RosterTeamRebuildForId_routine, {id});
        std::vector<ChangedBytes> rows = {At16(Selected(team), 0)};
        const std::array<u32, 4> slots = {0x106, 0x105, kNone, kNone};
        for (u32 i = 0; i < 4; i++) rows.push_back(At16(Slot(team, i), slots[i]));
        watch.ExpectChanges(rows + watch.AsLeftWithin({{Record(team, 0), Record(team, 0) + 4 * kTeamRecSize}}));
        // Records 1 and 0 swapped into the member order, each with its own +14; the folded kinds stored whole.
        EXPECT_EQ(Peek16(Record(team, 0) + kRecHalf14), 0xA1B1u);
        EXPECT_EQ(Peek16(Record(team, 1) + kRecHalf14), 0xA1B0u);
        EXPECT_EQ(Peek16(Record(team, 2) + kRecHalf14), 0xA1B2u) << "the reserved member's record";
        EXPECT_EQ(Peek16(Record(team, 0) + kRecKind), (0xFFFFFF08u + 1000) & 0xFFFF);
        EXPECT_EQ(Peek16(Record(team, 2) + kRecKind), 9u) << "a reserved member's kind is not folded";
        ExpectCallsTo(KindFoldAShort_routine, {{0x107}, {0xFFFFFF08}}); // the reserved member's record passed over
        // The current team's reorder: its line (the team, two members) and its position map from its frame.
        ExpectCallsTo(DebugFormat256_routine, {{kReorderFormat, team, 2}});
        const auto remaps = CallsTo(GameRecsRemapByte1In_routine.address);
        ASSERT_EQ(remaps.size(), 1u);
        EXPECT_LE(remaps[0].r0 + 5, CallChecks().outerSp);
        EXPECT_GT(remaps[0].r0, CallChecks().outerSp - 0x200);
        ExpectCallsTo(GameRecsRemapByte1In_routine, {{remaps[0].r0, team}});
    };
    const std::vector<ArgList> forwarded = {{0x105, Record(team, 0)},
                                            {0x106, Record(team, 1)}}; // (member, its record)
    const std::vector<ArgList> refilled = {{Record(team, 0), 0x105},
                                           {Record(team, 1), 0x106}}; // (record, its member)
    plant();
    mode = 0; // alt: the member forwarder refills
    rebuild(255);
    EXPECT_TRUE(CallsTo(Def12WordA_routine.address).empty());
    ExpectCallsTo(RosterMemberAtForward_routine, forwarded);
    EXPECT_TRUE(CallsTo(RosterTeamRecordSet_routine.address).empty());
    EXPECT_EQ(Slots(team), (std::array<s32, 4>{0x106, 0x105, -1, -1})) << "reordered, selected first";
    EXPECT_EQ(Peek16(Record(team, 1) + kRecKind), 0x107u + 1000) << "kinds folded, record 0 moved to 1";
    EXPECT_EQ(Peek8(Record(team, 0) + 62), 1u) << "the held GameRec stays";
    EXPECT_TRUE(released.empty());

    plant();
    rebuild(10);
    ExpectCallsTo(Def12WordA_routine, {{10}});
    EXPECT_TRUE(CallsTo(RosterMemberAtForward_routine.address).empty()) << "w set: refilled, not forwarded";
    ExpectCallsTo(RosterTeamRecordSet_routine, refilled);
    // Record 1's GameRec handed back first, its bit 4 clear.
    EXPECT_EQ(released, (std::vector<std::vector<u8>>{{1, 2, 0x22, 0x22, 20, 0}}));

    plant();
    mode = 5;
    rebuild(11);
    ExpectCallsTo(Def12WordA_routine, {{11}});
    EXPECT_TRUE(CallsTo(RosterMemberAtForward_routine.address).empty());
    ExpectCallsTo(RosterTeamRecordSet_routine, refilled);
    EXPECT_TRUE(released.empty()) << "w clear: the held GameRec stays";
    EXPECT_EQ(Slots(team), (std::array<s32, 4>{0x106, 0x105, -1, -1}));

    // Team 1 current: its records, its slots and its reorder.
    team = 1;
    SetTeam(1);
    plant();
    mode = 0;
    rebuild(255);
    ExpectCallsTo(RosterMemberAtForward_routine, {{0x105, Record(1, 0)}, {0x106, Record(1, 1)}});
    EXPECT_EQ(Slots(1), (std::array<s32, 4>{0x106, 0x105, -1, -1}));
}

TEST_F(TeamRecordsTest, RefreshForAnId) {
    const u32 pair = 0x02300300;
    Plant32(0x02057A2C, pair);
    // Kinds past a byte, whose bytes +32 (in the fresh member) are past the sign bit.
    PutMember(5, 0x177), PutMember(6, 0x178), PutMember(7, 0x179), PutMember(8, 0x17A);
    Fake<Def12WordA_routine.address>([](u32* r) { return r[0] == 10 ? 1u : 0u; });
    u32 cap = 3;
    Fake<Def12ByteB_routine.address>([&cap](u32*) { return cap; });
    Fake<RosterMemberInitA_routine.address>([](u32* r) {
        for (u32 i = 0; i < 68; i++) fen::St8(r[0] + i, static_cast<fen::u8>(r[1] + i));
        return 0u;
    });
    Spy(DefInstsFromSlots_routine.address);
    Spy(RandomWordPick_routine.address);
    // Records over stale bytes, so a store wider than its field shows in the neighbour it spoils.
    auto plant = [&] {
        PlantDistinct(Record(0, 0), 4 * kTeamRecSize, 27);
        SetSlots(0, {5, 6, 7, 8}, 2);
        for (u32 k = 0; k < 4; k++) PutRecord(0, k, 3, 5 + k), Put8(Record(0, k) + kRecSelected, 0);
        Put8(Record(0, 2) + kRecSelected, 0x80);
        Put8(Record(0, 3) + kRecSelected,
             0x3C); // after the lead: not the lead, and beside a flag byte the trim clears
    };
    // The widths of the record fields the refresh and trim write, the slots and the selection.
    auto widthOf = [this](u32 a) -> u32 {
        if (a >= Slot(0, 0) && a < Slot(0, 4)) return 2;
        if (a == Selected(0)) return 2;
        if (a < Record(0, 0) || a >= Record(0, 4)) return 0;
        const u32 off = (a - Record(0, 0)) % kTeamRecSize;
        if (off == kRecFlags || off == kRecByte2 || off == kRecByte88) return 1;
        if (off >= kRecBytes18 && off < kRecBytes18 + 4) return 1;
        if (off == kRecHalf6 || off == kRecHalf14 || off == kRecHalf16) return 2;
        if (off == kRecWord24 || (off >= kRecIdSet && off < kRecIdSet + kIdSetBytes)) return 4;
        return 0;
    };
    // A team's slots and selection.
    auto slotRows = [this](std::array<u32, 4> slots, u32 selected) {
        std::vector<ChangedBytes> rows = {At16(Selected(0), selected)};
        for (u32 i = 0; i < 4; i++) rows.push_back(At16(Slot(0, i), slots[i]));
        return rows;
    };
    plant();
    // Each record's kind fields from the member built for its kind (byte i of it = kind + i); cap 3: the
    // lead (record 2) and records 0 and 1 stay, record 3 leaves the team.
    std::vector<ChangedBytes> refresh = slotRows({5, 6, 7, kNone}, 2);
    for (u32 k = 0; k < 4; k++) {
        const u32 rec = Record(0, k), kind = 0x177 + k;
        auto from = [&](u32 at, u32 field, u32 n) {
            std::vector<u8> b;
            for (u32 i = 0; i < n; i++) b.push_back(static_cast<u8>(kind + field + i));
            refresh.push_back({rec + at, b});
        };
        from(kRecByte2, kMemByte1, 1), from(kRecHalf6, kMemHalf8, 2), from(kRecHalf14, kMemHalf10, 2);
        from(kRecHalf16, kMemHalf10, 2), from(kRecBytes18, kMemBytes12, 4), from(kRecWord24, kMemWord16, 4);
        from(kRecIdSet, kMemIdSet, kIdSetBytes), from(kRecByte88, kMemByte32, 1);
    }
    refresh.push_back(At8(Record(0, 3), 0));
    const u32 formats[] = {0x02300A24, 0x02300A30, 0x02300A34}; // the three debug lines' formats
    Plant32(0x02057A24, formats[0]), Plant32(0x02057A30, formats[1]), Plant32(0x02057A34, formats[2]);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(RosterTeamRefreshForId_routine, {10});
    watch.ExpectChanges(refresh);
    watch.ExpectFieldWidths(widthOf);
    ExpectCallsTo(DebugFormat256_routine, {{formats[0], 10}, {formats[1], 10}, {formats[2], 10}});
    ExpectCallsTo(Def12ByteB_routine, {{10}}); // the cap is the id's
    ExpectCallsTo(Def12WordA_routine, {{10}});
    // Each record's fresh member (template in the frame, its member's kind, no name, the two bytes, no cells),
    // then the record's entries from the template's cells and its byte +32.
    const auto init = CallsTo(RosterMemberInitA_routine.address);
    ASSERT_EQ(init.size(), 4u);
    const u32 tmpl = init[0].r0;
    EXPECT_LE(tmpl + 68, CallChecks().outerSp);
    EXPECT_GT(tmpl, CallChecks().outerSp - 0x200);
    std::vector<ArgList> inits, entries;
    for (u32 k = 0; k < 4; k++) {
        inits.push_back({tmpl, 0x177 + k, 0, pair, 0});
        entries.push_back({Record(0, k) + 28, tmpl + 34, (0x177 + k + 32) & 0xFF});
    }
    ExpectCallsTo(RosterMemberInitA_routine, inits);
    ExpectCallsTo(DefInstsFromSlots_routine, entries);
    const u32 rec = Record(0, 1);
    EXPECT_EQ(Peek8(rec + 2), 0x79u);
    EXPECT_EQ(Peek16(rec + 6), 0x8180u);
    EXPECT_EQ(Peek16(rec + 14), Peek16(rec + 16));
    EXPECT_EQ(Peek16(rec + 14), 0x8382u);
    EXPECT_EQ(Peek8(rec + 18), 0x84u);
    EXPECT_EQ(Peek8(rec + 76), 0x8Cu);
    EXPECT_EQ(Peek8(rec + 88), 0x98u);
    // Cap 3: the lead (record 2) and records 0 and 1 stay.
    EXPECT_EQ(Peek8(Record(0, 3)), 0u);
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{5, 6, 7, -1}));
    EXPECT_EQ(Peek8(Record(0, 0)), 3u);
    // The pairs drawn again for the three records left in use, each at its own record's +90.
    ExpectCallsTo(RandomWordPick_routine, {{Record(0, 0) + 90}, {Record(0, 1) + 90}, {Record(0, 2) + 90}});

    // A record not in use (placed though) gets no fresh member.
    plant();
    PutRecord(0, 3, 2, 8);
    callLog.calls.clear();
    Call(RosterTeamRefreshForId_routine, {10});
    std::vector<ArgList> inUse;
    for (u32 k = 0; k < 3; k++) inUse.push_back({tmpl, 0x177 + k, 0, pair, 0});
    ExpectCallsTo(RosterMemberInitA_routine, inUse);

    // 255 refreshes nothing but still trims; cap 1 keeps only the lead.
    plant();
    PutRecord(0, 3, 1, 8); // bit 1 clear: neither counted nor removed
    cap = 1;
    callLog.calls.clear();
    CallChanging(RosterTeamRefreshForId_routine, {255},
                 slotRows({kNone, kNone, 7, 8}, 2) +
                     std::vector<ChangedBytes>{At8(Record(0, 0), 0), At8(Record(0, 1), 0)});
    ExpectCallsTo(DebugFormat256_routine, {{formats[0], 255}, {formats[2], 255}}); // no refresh line
    ExpectCallsTo(Def12ByteB_routine, {{255}});
    EXPECT_TRUE(CallsTo(RosterMemberInitA_routine.address).empty());
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{-1, -1, 7, 8}));
    EXPECT_EQ(Peek8(Record(0, 2)), 3u);
    EXPECT_EQ(Peek8(Record(0, 3)), 1u);
    ExpectCallsTo(RandomWordPick_routine, {{Record(0, 2) + 90}, {Record(0, 3) + 90}});
    EXPECT_TRUE(CallsTo(DefInstsFromSlots_routine.address).empty());
    // Without a lead record, record 0 counts as the lead.
    plant();
    Put8(Record(0, 2) + kRecSelected, 0), Put8(Record(0, 3) + kRecSelected, 0);
    cap = 0;
    callLog.calls.clear();
    // The selected member leaves the team with its record; id 11's flag is clear: no refresh, but its line.
    CallChanging(RosterTeamRefreshForId_routine, {11},
                 slotRows({5, kNone, kNone, kNone}, kNone) +
                     std::vector<ChangedBytes>{At8(Record(0, 1), 0), At8(Record(0, 2), 0), At8(Record(0, 3), 0)});
    EXPECT_EQ(Slots(0), (std::array<s32, 4>{5, -1, -1, -1}));
    ExpectCallList({{DebugFormat256_routine.address, {formats[0], 11}},
                    {Def12WordA_routine.address, {11}},
                    {DebugFormat256_routine.address, {formats[1], 11}},
                    {DebugFormat256_routine.address, {formats[2], 11}},
                    {Def12ByteB_routine.address, {11}},
                    {RandomWordPick_routine.address, {Record(0, 0) + 90}}});

    // Caps either side of the count: a lead after a selected record not yet placed (bit 1 clear, so
    // neither the lead nor counted), cap 2 keeps the lead and the first other, cap 3 keeps all three.
    struct Row {
        u32 cap;
        std::vector<u32> removed;
    };
    const Row rows[] = {{2, {3}}, {3, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cap);
        plant();
        PutRecord(0, 0, 1, 5), Put8(Record(0, 0) + kRecSelected, 1);
        cap = row.cap;
        std::array<u32, 4> slots = {5, 6, 7, 8};
        std::vector<ChangedBytes> rows2;
        for (u32 k : row.removed) slots[k] = kNone, rows2.push_back(At8(Record(0, k), 0));
        callLog.calls.clear();
        MemoryWatch trim = WatchMemory();
        Call(RosterTeamRefreshForId_routine, {255});
        trim.ExpectChanges(row.removed.empty() ? std::vector<ChangedBytes>{} : slotRows(slots, 2) + rows2);
        trim.ExpectFieldWidths(widthOf);
        std::vector<ArgList> picks;
        for (u32 k = 0; k < 4; k++)
            if (std::find(row.removed.begin(), row.removed.end(), k) == row.removed.end())
                picks.push_back({Record(0, k) + 90});
        ExpectCallsTo(RandomWordPick_routine, picks);
    }
    // A trimmed member past 0x7F leaves its slot by its whole index.
    plant();
    SetSlots(0, {5, 0x186, 7, 8}, 2);
    PutRecord(0, 1, 3, 0x186);
    cap = 2;
    CallChanging(RosterTeamRefreshForId_routine, {255},
                 slotRows({5, kNone, 7, kNone}, 2) +
                     std::vector<ChangedBytes>{At8(Record(0, 1), 0), At8(Record(0, 3), 0)});
}

TEST_F(TeamRecordsTest, GridModePreparation) {
    Fake<DefInstCount_routine.address>([](u32* r) { return fen::Ld8(r[0]) >> 4; });
    Plant32(0x0205628C, 0x3E8), Plant32(0x02056290, 0x3E9);
    Plant32(0x0205625C, 0x3E8), Plant32(0x02056260, 0x3E9);
    // Every record byte apart, so a store wider than its field spoils a neighbour that shows.
    PlantDistinct(Record(0, 0), 4 * kTeamRecSize, 41);
    PutRecord(0, 0, 1, 5), PutRecord(0, 1, 8, 0x3E8), PutRecord(0, 2, 0, 6), PutRecord(0, 3, 0x81, 7);
    for (u32 k = 0; k < 4; k++) {
        Put16(Record(0, k) + kRecHalf16, 0x100 + k), Put16(Record(0, k) + kRecPosition, 0x109); // both bytes set
        Put8(Record(0, k) + 28, 0x51), Put16(Record(0, k) + 30, 0xABCD);
        Put8(Record(0, k) + 36, 0x60);                                // entry 1 not used
        Put8(Record(0, k) + 44, 0xE2), Put8(Record(0, k) + 52, 0x7E); // nor entries 2 and 3
        Put8(Record(0, k) + 28 + 6, 0x9D);                            // the count a new one replaces
    }
    const u32 unusedCount = Peek8(Record(0, 0) + 36 + 6); // entry 1's, which no count replaces
    // Each record in use or with bit 3: +14 from +16, both Num1000 fields, each used entry's count and
    // halfword, the position, the flags; the reserved member back into team 0's slots.
    std::vector<ChangedBytes> reset = {At8(Record(0, 0), 1), At8(Record(0, 1), 1), At8(Record(0, 3), 0x81),
                                       At16(Slot(0, 0), 0x3E8)};
    for (u32 k : {0u, 1u, 3u}) {
        const u32 rec = Record(0, k);
        reset.push_back(At16(rec + kRecHalf14, 0x100 + k)), reset.push_back({rec + 68, {100, 0, 0, 0, 100, 0, 0, 0}});
        reset.push_back(At8(rec + 28 + 6, 5)), reset.push_back(At16(rec + 30, 0));
        reset.push_back(At16(rec + kRecPosition, k));
    }
    callLog.calls.clear();
    CallChanging(RosterTeamRecordsReset_routine, {}, reset);
    ExpectCallsTo(DefInstCount_routine, {{Record(0, 0) + 28}, {Record(0, 1) + 28}, {Record(0, 3) + 28}});
    for (u32 k : {0u, 1u, 3u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Peek16(Record(0, k) + kRecHalf14), 0x100 + k);
        EXPECT_EQ(Peek16(Record(0, k) + kRecPosition), k);
        EXPECT_EQ(Bytes(Record(0, k) + 68, 8), (std::vector<u8>{100, 0, 0, 0, 100, 0, 0, 0}));
        EXPECT_EQ(Peek8(Record(0, k) + 28 + 6), 5u);
        EXPECT_EQ(Peek16(Record(0, k) + 30), 0u);
    }
    EXPECT_EQ(Peek8(Record(0, 0) + 36 + 6), unusedCount);
    EXPECT_EQ(Peek8(Record(0, 1)), 1u) << "bit 3 taken in: bit 0 set, bit 3 cleared";
    EXPECT_EQ(Peek8(Record(0, 3)), 0x81u);
    EXPECT_EQ(Peek16(Record(0, 2) + kRecPosition), 0x109u) << "neither bit: untouched";
    EXPECT_EQ(Slots(0)[0], 0x3E8) << "the reserved member put into team 0's slots";

    // The entry flag trim and the drop of reserved members.
    Put8(Record(0, 0) + 28, 0xF1), Put8(Record(0, 0) + 36, 0xF0);
    MemoryWatch trim = WatchMemory();
    Call(RosterTeamEntryFlagsTrim_routine, {});
    // Only the flag bytes of entries with bit 0, in the records in use (record 2 is not).
    trim.ExpectStores({{Record(0, 0) + 28, 1, 0x01}, {Record(0, 1) + 28, 1, 0x01}, {Record(0, 3) + 28, 1, 0x01}});
    CallChanging(RosterTeamSpecialDrop_routine, {}, {At8(Record(0, 1), 0)});
    EXPECT_EQ(Peek8(Record(0, 0)), 1u);

    // Restore: only records in use (0 and 3); the entry counts anew, the halfwords kept.
    Put16(Record(0, 0) + kRecHalf14, 0), Put16(Record(0, 0) + kRecPosition, 0x107);
    Put16(Record(0, 3) + kRecHalf14, 0), Put16(Record(0, 3) + kRecPosition, 0x107);
    Put16(Record(0, 2) + kRecPosition, 0x107);
    Put8(Record(0, 3) + 28, 0x21), Put16(Record(0, 3) + 30, 0x1234);
    Plant32(Record(0, 3) + 68, 0x11112222), Plant32(Record(0, 3) + 72, 0x33334444);
    std::vector<ChangedBytes> restore;
    for (auto [k, count] : {std::pair{0u, 0u}, std::pair{3u, 2u}}) {
        const u32 rec = Record(0, k);
        restore.push_back(At16(rec + kRecHalf14, 0x100 + k)),
            restore.push_back({rec + 68, {100, 0, 0, 0, 100, 0, 0, 0}});
        restore.push_back(At8(rec + 28 + 6, count)), restore.push_back(At16(rec + kRecPosition, k));
    }
    CallChanging(RosterTeamRecordsRestore_routine, {}, restore);

    // The Num1000 reset on its own: four halfword stores in its order, over fields that held other values.
    const u32 rec = Record(1, 2);
    PlantDistinct(rec + 64, 16, 8);
    MemoryWatch numbers = WatchMemory();
    Call(RosterTeamRecordNum1000Reset_routine, {rec});
    numbers.ExpectStores({{rec + 72, 2, 100}, {rec + 68, 2, 100}, {rec + 74, 2, 0}, {rec + 70, 2, 0}});
    numbers.ExpectChanges({{rec + 68, {100, 0, 0, 0, 100, 0, 0, 0}}});
}

TEST_F(TeamRecordsTest, KindSwapAndRestore) {
    Plant32(0x02058640, 300), Plant32(0x020586E8, 301), Plant32(0x020586EC, 400);
    Plant32(0x0205625C, 0x3E8), Plant32(0x02056260, 0x3E9);
    Fake<IdIn103To176_routine.address>([](u32* r) { return r[0] >= 103 && r[0] <= 176 ? 1u : 0u; });
    // The records' other bytes apart from the kinds' new values, so a wider kind store shows in +14.
    PlantDistinct(Record(0, 0), 4 * kTeamRecSize, 43);
    for (u32 k = 0; k < 4; k++) PutRecord(0, k, k == 3 ? 0 : 1, 5), Put16(Record(0, k) + kRecKind, 300);
    for (u32 id : {102u, 177u, 0xFFFFFFF0u}) CallChanging(RosterTeamKindSwapIn_routine, {id}, {});
    // Record 3 is not in use.
    CallChanging(
        RosterTeamKindSwapIn_routine, {103},
        {At16(Record(0, 0) + kRecKind, 536), At16(Record(0, 1) + kRecKind, 536), At16(Record(0, 2) + kRecKind, 536)});
    ExpectCallsTo(IdIn103To176_routine, {{102}, {177}, {0xFFFFFFF0}, {103}});
    // A record's kind is a signed halfword: 0xFFFE is the kind -2, which the whole word 0xFFFE is not.
    Plant32(0x02058640, 0xFFFFFFFE);
    Put16(Record(0, 0) + kRecKind, 0xFFFE);
    CallChanging(RosterTeamKindSwapIn_routine, {103}, {At16(Record(0, 0) + kRecKind, 536)});
    Plant32(0x02058640, 0xFFFE);
    Put16(Record(0, 0) + kRecKind, 0xFFFE);
    CallChanging(RosterTeamKindSwapIn_routine, {103}, {});
    Plant32(0x02058640, 300);

    struct Case {
        u32 kind, flags, want;
    };
    const Case cases[] = {{536, 3, 301}, {536, 1, 536}, {536, 2, 301}, {400, 1, 399}, {400, 2, 400}, {400, 3, 399}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.flags);
        Put16(Record(0, 1) + kRecKind, c.kind);
        CallChanging(RosterTeamKindRestore_routine, {1, c.flags},
                     c.want != c.kind ? std::vector<ChangedBytes>{At16(Record(0, 1) + kRecKind, c.want)}
                                      : std::vector<ChangedBytes>{});
    }
    // K3 at a high-byte boundary: K3 - 1 is stored as a whole halfword.
    Plant32(0x020586EC, 0x200);
    Put16(Record(0, 1) + kRecKind, 0x200);
    CallChanging(RosterTeamKindRestore_routine, {1, 1}, {At16(Record(0, 1) + kRecKind, 0x1FF)});
    // Either change, not both: a kind turned back into K2 is not taken for K3 as well.
    Plant32(0x020586EC, 301);
    Put16(Record(0, 1) + kRecKind, 536);
    CallChanging(RosterTeamKindRestore_routine, {1, 3}, {At16(Record(0, 1) + kRecKind, 301)});
    Plant32(0x020586EC, 400);
    Put16(Record(0, 1) + kRecKind, 536);
    CallChanging(RosterTeamKindRestore_routine, {kNone, 3}, {});
    // A reserved index has no record to restore, even where one in use would lie.
    const u32 beyond = Record(0, 0) + 0x3E8 * kTeamRecSize;
    Put8(beyond + kRecFlags, 1), Put16(beyond + kRecKind, 536);
    CallChanging(RosterTeamKindRestore_routine, {0x3E8, 3}, {});

    // Every record to the last (record 3 not in use).
    Put16(Record(0, 0) + kRecKind, 536), Put16(Record(0, 2) + kRecKind, 400), Put16(Record(0, 3) + kRecKind, 536);
    CallChanging(
        RosterTeamKindRestoreAll_routine, {kNone},
        {At16(Record(0, 0) + kRecKind, 301), At16(Record(0, 1) + kRecKind, 301), At16(Record(0, 2) + kRecKind, 399)});
    Put8(Record(0, 3), 1);
    CallChanging(RosterTeamKindRestoreAll_routine, {2}, {At16(Record(0, 3) + kRecKind, 301)});
}

TEST_F(TeamRecordsTest, PreparationSequences) {
    Plant32(0x0205628C, 0x3E8), Plant32(0x02056290, 0x3E9);
    Plant32(0x0205625C, 0x3E8), Plant32(0x02056260, 0x3E9);
    Fill(Record(0, 0), 4 * 104, 0);
    const auto empty = Bytes(Record(0, 0), 4 * 104);
    MarkPassThrough(RosterTeamKindRestoreAll_routine.address);
    Spy(RosterTeamKindRestoreAll_routine.address, [](u32*) { RosterTeamKindRestoreAll(); });
    CallChanging(RosterTeamPrepare_routine, {}, {}); // a team without records in use
    EXPECT_EQ(Bytes(Record(0, 0), 4 * 104), empty);

    Spy(RosterTeamRebuildForId_routine.address);
    Put8(kBlock + 0x9874, 5);
    CallChanging(RosterTeamPrepareForId_routine, {42}, {At8(kBlock + 0x9874, 0)});
    ExpectCallsTo(RosterTeamRebuildForId_routine, {{42}});
    ExpectCallsTo(RosterTeamKindRestoreAll_routine, {{0xFFFFFFFF}, {0xFFFFFFFF}}); // every restore flag
}

} // namespace
} // namespace records_test
