// The records in their three places on the real record routines: a party
// entity's carried record stored into the game records and copied back (the
// round trip), detached when its holder is gone; releases by mask; the
// update over every place with the holder bytes kept; the settlement of id
// 183 and of the marks; the random pick and its marks; a new record's mark
// and value index; the usability tests of the selected record. The routines
// behind the game state's words (its record init, update and store, the
// class of an id, the slot word's store, the progress note) are the ROM's
// and answer as planted; the record capacity is the real one over game
// variable 0x49's row; the kind lists' id test runs over a planted kind table.
#include "game/overlays/ov29/effect_drivers/tests/drivers_fixture.h"
#include "game/overlays/ov29/tests/record_capacity.h"

namespace party_records_test {
namespace {
using namespace drivers_fixture;
using fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kKindLists = KindListsHaveId_routine.address;
constexpr u32 kUpdate = 0x022B8000, kSlotStore = 0x022B8100, kNote = 0x022B8400, kHolders = 0x022B8500,
              kValues = 0x022B8600, kThresholds = 0x022B8800, kSelector = 0x022B8A00, kGlobalByte = 0x022B8A10,
              kClassValues = 0x022B8A20, kKindEntriesWord = 0x022B8B00, kKindListEmpty = 0x022B8B10,
              kKindList7 = 0x022B8B20, kStateList = 0x022B8B40, kKindList9 = 0x022B8B50, kKindEntries = 0x022BA000;

class PartyRecordsTest : public DriversFixture, public ov29capacity::WithRecordCapacity<PartyRecordsTest> {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        UseRecordCapacity(50);
        // The kinds' entry table behind its words: every valid kind's lists
        // (word +0, 7-bit numbers ended by 0) hold the number 7 alone.
        Plant32(0x020138F0, 600);
        Plant32(0x020138C8, kKindEntriesWord);
        Plant32(kKindEntriesWord, kKindEntries);
        Plant32(0x020138C4, kKindListEmpty);
        Put8(kKindListEmpty, 0);
        Put8(kKindList7, 7);
        Put8(kKindList7 + 1, 0);
        for (u32 k = 0; k < 600; k++) Plant32(kKindEntries + 12 * k, kKindList7);
        // Their second lists (word +4) empty.
        Plant32(0x0201393C, kKindEntriesWord);
        Plant32(0x02013938, kKindListEmpty);
        for (u32 k = 0; k < 600; k++) Plant32(kKindEntries + 12 * k + 4, kKindListEmpty);
        Put8(kKindList9, 9);
        Put8(kKindList9 + 1, 0);
        // The target check's state list: one state no actor is in.
        Plant32(0x02324694, kStateList);
        Put8(kStateList, 0x4C);
        Put8(kStateList + 1, 0);
        Plant32(0x02053DCC, 599); // the kind that takes no list
        MainThrough(kKindLists, &KindListsHaveId);
        Plant32(0x0200CF68, kUpdate);
        Fake(kUpdate, [](u32* r) {
            EXPECT_EQ(r[1], 85u);
            EXPECT_EQ(r[2], 0u);
            RecompWrite8(r[0] + 1, 0xEE); // the update may write the holder byte
            RecompWrite16(r[0] + 2, RecompRead16(r[0] + 2) + 1);
        });
        Plant32(0x0200ED80, kSlotStore);
        Fake(kSlotStore, [this](u32* r) { slotWord = r[0]; });
        UseRecordRoutines();
        Plant32(0x0200EB60, kNote);
        Returns(kNote, 0);
        Plant32(0x0200E39C, 0);
        Plant32(0x02346F10, kHolders);
        for (u32 i = 0; i < 4; i++) Put8(kHolders + i, i + 1); // party slot i's holder byte
        Plant32(0x0200D8DC, kValues);
        for (u32 v = 0; v < 100; v++) Plant32(kValues + 4 * v, 1000 + v);
        Plant32(0x020562B4, 10); // the roster's index bound
        Fill(kMembers, 104 * 4, 0);
        Plant32(0x02346884, kThresholds);
        for (u32 i = 0; i < 100; i++) Plant32(kThresholds + 4 * i, 10 * i);
        Plant32(0x022EBB94, kSelector);
        Put8(kSelector, 1); // game record 0
        Plant32(0x022EBBA4, kGlobalByte);
        Put8(kGlobalByte, 0);
        Plant32(0x022EB604, 777);
        Plant32(0x022EB608, kClassValues);
        for (u32 c = 0; c < 8; c++) Put16(kClassValues + 2 * c, c == 0 ? 0 : 9);
        Plant32(0x0200CBF0, 400); // IdInListA's base id
        ForgetCalls();
    }
    u32 Party(u32 slot) {
        const u32 e = PutActor(slot);
        Put16(ActorData(slot) + kDataId, 25);
        return e;
    }
    u32 Carried(u32 slot) { return ActorData(slot) + kDataHeldItem; }
    // Calls under a watch: exactly `rows` changed, and the generator's state
    // its draws move; with `redraw` the party redraw's own effect too: the
    // party's condition-65 byte cleared (no actor has it), the members'
    // refreshed points and halfword +0x13E (its own tests see them).
    u32 Changing(const fen::Routine& routine, std::initializer_list<u32> args, std::vector<ChangedBytes> rows,
                 bool redraw = false) {
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(routine, args).r0;
        std::vector<std::pair<u32, u32>> theirs{{ov29generator::kState, ov29generator::kState + 0x40}};
        if (redraw) {
            rows.push_back(At8(Ms(kMsPartyCond65), 0));
            for (u32 slot = 0; slot < 4; slot++) {
                theirs.push_back({ActorData(slot) + kDataPoints, ActorData(slot) + kDataBaseMax + 2});
                theirs.push_back({ActorData(slot) + 0x13E, ActorData(slot) + 0x140});
            }
        }
        watch.ExpectChanges(rows + watch.AsLeftWithin(theirs));
        return out;
    }
    static ChangedBytes R(u32 at, Rec r) {
        const u32 id = static_cast<u32>(r.id);
        return {at,
                {static_cast<u8>(r.flags), static_cast<u8>(r.holder), static_cast<u8>(r.value),
                 static_cast<u8>(r.value >> 8), static_cast<u8>(id), static_cast<u8>(id >> 8)}};
    }
    u32 slotWord = 0;
};

TEST_F(PartyRecordsTest, ACarriedRecordGoesToTheGameRecordsAndComesBack) {
    Party(0);
    Party(2);
    PutRec(RecAt(0), {0x01, 0, 1, 9});
    PutRec(Carried(2), {0x05, 0, 7, 42});
    // The first free record, with slot 2's holder byte.
    EXPECT_EQ(Changing(PartyRecordSync_routine, {ActorData(2)},
                       {R(RecAt(1), {0x05, 3, 7, 42}), At8(Carried(2) + kGameRecOwner, 3)}),
              0u);
    // The persistent records change; the party's copies follow them.
    Put16(RecAt(1) + 2, 99);
    PutRec(RecAt(49), {0x01, 1, 3, 5}); // held by slot 0, the last of the fifty
    Changing(GameRecsToParty_routine, {}, {R(Carried(0), {0x01, 1, 3, 5}), R(Carried(2), {0x05, 3, 99, 42})});
    // A holder whose entity is gone: the record is detached.
    PutRec(RecAt(3), {0x19, 0x02, 3, 5}); // slot 1: no entity there
    PutRec(RecAt(4), {0x19, 0xC8, 3, 5}); // past the entity table
    // Holder and bits 3 and 4 gone, also for a holder past the table; the
    // copies written again as they are.
    Changing(GameRecsToParty_routine, {},
             {R(RecAt(3), {0x01, 0, 3, 5}), R(RecAt(4), {0x01, 0, 3, 5}), R(Carried(0), {0x01, 1, 3, 5}),
              R(Carried(2), {0x05, 3, 99, 42})});
}

TEST_F(PartyRecordsTest, TheSyncTakesOnlyTheFirstCapacityRecordsAndTheHolderByteOfPartyBlocks) {
    for (u32 i = 0; i < 3; i++) PutRec(RecAt(i), {0x01, 0, 1, 1});
    Capacity(3);
    PutRec(Carried(0), {0x01, 0, 2, 2});
    EXPECT_EQ(Call(PartyRecordSync_routine, {ActorData(0)}).r0, 1u);
    EXPECT_EQ(GetRec(RecAt(3)), (Rec{0, 0, 0, 0})) << "record 3 is free but beyond the capacity";
    Capacity(0);
    EXPECT_EQ(Call(PartyRecordSync_routine, {ActorData(0)}).r0, 1u);
    Capacity(50);
    Put8(ActorData(0) + kDataSide, 1);
    EXPECT_EQ(Call(PartyRecordSync_routine, {ActorData(0)}).r0, 0u);
    EXPECT_EQ(GetRec(RecAt(3)).holder, 0u) << "a side-1 block has no holder byte";
    const u32 other = kScratchRecords;
    Fill(other, 0x80, 0);
    EXPECT_EQ(CallChanging(PartySlotHolderByte_routine, {other}, {}), 0u);
    PlantZero(ActorData(3) + kDataSide, 1); // a party block
    EXPECT_EQ(CallChanging(PartySlotHolderByte_routine, {ActorData(3)}, {}), 4u);
    PlantZero(ActorData(4) + kDataSide, 1); // the first block after the party's
    Put8(kHolders + 4, 5);
    EXPECT_EQ(CallChanging(PartySlotHolderByte_routine, {ActorData(4)}, {}), 0u);
    EXPECT_EQ(CallChanging(PartySlotOfCarriedRecord_routine, {Carried(2)}, {}), 2u);
    EXPECT_EQ(CallChanging(PartySlotOfCarriedRecord_routine, {Carried(3)}, {}), 3u) << "the party's last slot";
    EXPECT_EQ(CallChanging(PartySlotOfCarriedRecord_routine, {Carried(2) + 2}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallChanging(PartySlotOfCarriedRecord_routine, {Carried(4)}, {}), 0xFFFFFFFFu) << "not a party block";
}

TEST_F(PartyRecordsTest, ReleasesByMaskAndTheMaskTest) {
    PutRec(RecAt(0), {0x03, 0, 1, 1});
    PutRec(RecAt(1), {0x05, 0, 1, 1});
    PutRec(RecAt(2), {0x02, 0, 1, 1});  // not in use
    PutRec(RecAt(49), {0x03, 0, 2, 2}); // the last of the fifty
    Changing(GameRecsReleaseByMask_routine, {0x02}, {ZerosAt(RecAt(0), 6), ZerosAt(RecAt(49), 6)}, true);
    EXPECT_EQ(GetRec(RecAt(0)), (Rec{0, 0, 0, 0}));
    EXPECT_EQ(GetRec(RecAt(49)), (Rec{0, 0, 0, 0}));
    EXPECT_EQ(GetRec(RecAt(1)).flags, 0x05u);
    EXPECT_EQ(GetRec(RecAt(2)).flags, 0x02u);
    ExpectCallsTo(kHandedOn, {{RecAt(0), 50}}); // the array after the loop
    ForgetCalls();
    PutRec(RecAt(49), {0x41, 0, 1, 1});
    EXPECT_EQ(CallChanging(RecordFlagMaskAny_routine, {0x40}, {}), 1u) << "found in the last record";
    PutRec(RecAt(49), {0, 0, 0, 0});
    ForgetCalls();
    EXPECT_EQ(CallChanging(RecordFlagMaskAny_routine, {0x04}, {}), 1u);
    EXPECT_TRUE(CallsTo(kHandedOn).empty()) << "found before the party scan";
    EXPECT_EQ(Changing(RecordFlagMaskAny_routine, {0}, {}, true), 0u); // the party redrawn before its scan
    ExpectCallsTo(kHandedOn, {{RecAt(0), 50}});                        // handed on once even when nothing is found
    Party(3);
    PutRec(Carried(3), {0x11, 0, 1, 1});
    EXPECT_EQ(Changing(RecordFlagMaskAny_routine, {0x10}, {}, true), 1u)
        << "the carried record of the party's last member";
    PutRec(Carried(3), {0x01, 0, 1, 1});
    PutActor(4);
    PutRec(Carried(4), {0x11, 0, 1, 1});
    EXPECT_EQ(Changing(RecordFlagMaskAny_routine, {0x10}, {}, true), 0u) << "the entity after the party";
}

TEST_F(PartyRecordsTest, TheRedrawAfterAPartyChangeHandsTheRecordsOnAndRefreshesThePanels) {
    PutRec(RecAt(0), {0x03, 0, 1, 1}); // records in use are left as they are
    PutRec(RecAt(49), {0x41, 0, 2, 2});
    SetMs8(kMsPartyCond65, 1); // no actor has condition 65: cleared
    Changing(RedrawAfterPartyChange_routine, {}, {}, true);
    ExpectCallsTo(kHandedOn, {{RecAt(0), 50}}); // (the array, its capacity)
    EXPECT_EQ(Ms8(kMsPartyCond65), 0u);
}

TEST_F(PartyRecordsTest, TheUpdateRunsOnEveryPlaceAndKeepsTheHolders) {
    Plant32(0x0200CC34, 600);
    Party(3); // the party's last slot
    PutRec(Carried(3), {0x03, 0x12, 1, 430});
    Put8(kMembers + 104 * 2, 0x03);
    Put16(kMembers + 104 * 2 + 8, 2);
    PutRec(kMembers + 104 * 2 + 0x3E, {0x03, 0x07, 1, 440});
    // Roster index 0x102 is past the roster, whatever its low byte says.
    Put8(kMembers + 104 * 3, 0x03);
    Put16(kMembers + 104 * 3 + 8, 0x0102);
    PutRec(kMembers + 104 * 3 + 0x3E, {0x03, 0x08, 1, 441});
    // The record after the roster's four: no member's.
    Fill(kMembers + 104 * 4, 104, 0);
    Put8(kMembers + 104 * 4, 0x03);
    Put16(kMembers + 104 * 4 + 8, 2);
    PutRec(kMembers + 104 * 4 + 0x3E, {0x03, 0x07, 1, 442});
    PutRec(RecAt(5), {0x03, 0x09, 1, 450});
    PutRec(RecAt(6), {0x01, 0x09, 1, 450}); // bit 1 clear: not updated
    // A freed party slot's data still holds a marked record: left alone.
    const u32 freed = Party(1);
    PutRec(Carried(1), {0x03, 0x13, 1, 431});
    Plant32(freed + kEntKind, 0);
    MainThrough(ProgressMarkId_routine.address, &ProgressMarkId); // recorded: whose id is marked
    Changing(CarriedRecordsUpdate85_routine, {},
             {R(Carried(3), {0x03, 0x12, 2, 430}), R(kMembers + 104 * 2 + 0x3E, {0x03, 0x07, 2, 440}),
              R(RecAt(5), {0x03, 0x09, 2, 450})},
             true);
    // Party, roster, persistent records in turn: (record, 85, 0) through the veneer.
    ExpectCallsTo(kUpdate, {{Carried(3), 85, 0, 0}, {kMembers + 104 * 2 + 0x3E, 85, 0, 0}, {RecAt(5), 85, 0, 0}});
    ExpectCallsTo(ProgressMarkId_routine.address, {{RecAt(5)}}); // the persistent record's id alone
    EXPECT_EQ(GetRec(Carried(3)), (Rec{0x03, 0x12, 2, 430}));
    EXPECT_EQ(GetRec(kMembers + 104 * 2 + 0x3E), (Rec{0x03, 0x07, 2, 440}));
    EXPECT_EQ(GetRec(RecAt(5)), (Rec{0x03, 0x09, 2, 450}));
    EXPECT_EQ(GetRec(RecAt(6)).value, 1u);
}

TEST_F(PartyRecordsTest, TheSettlementTurnsId183IntoItsValueAndClearsTheMarks) {
    Put8(kMembers + 104 * 1, 0x01);
    PutRec(kMembers + 104 * 1 + 0x3E, {0x01, 0, 0, 183});
    PutRec(kMembers + 104 * 0 + 0x3E, {0x01, 0, 0, 183});
    PutRec(RecAt(0), {0x09, 2, 4, 183});   // held by roster record 1
    PutRec(RecAt(1), {0x0B, 0, 0, 20});    // bit 1: removed
    PutRec(RecAt(2), {0x09, 0, 0, 0x1B7}); // 183 in its low byte alone: not settled
    Changing(
        GameRecsSettle183_routine, {},
        {ZerosAt(RecAt(0), 6), ZerosAt(kMembers + 104 * 1 + 0x3E, 6), ZerosAt(RecAt(1), 6), At8(RecAt(2), 0x01)});
    EXPECT_EQ(slotWord, 1004u) << "the value of index 4";
    EXPECT_EQ(GetRec(RecAt(0)), (Rec{0, 0, 0, 0}));
    EXPECT_EQ(GetRec(kMembers + 104 * 1 + 0x3E), (Rec{0, 0, 0, 0})) << "the holder's copy of 183";
    EXPECT_EQ(GetRec(kMembers + 104 * 0 + 0x3E).id, 183) << "not held: kept";
    EXPECT_EQ(GetRec(RecAt(1)), (Rec{0, 0, 0, 0}));
    EXPECT_EQ(GetRec(RecAt(2)).flags, 0x01u);
    // The roster's own carried records: marks off, 183 settled.
    Put8(kMembers, 0x01);
    PutRec(kMembers + 0x3E, {0x09, 0, 2, 183});
    Put8(kMembers + 104 * 3, 0x01);
    PutRec(kMembers + 104 * 3 + 0x3E, {0x09, 0x07, 2, 0x1B7}); // a holder byte beside the flags, kept
    // Record 2's mark cleared again as it is.
    Changing(RecordsSettleWithRoster_routine, {},
             {ZerosAt(kMembers + 0x3E, 6), At8(kMembers + 104 * 3 + 0x3E, 0x01), At8(RecAt(2), 0x01)}, true);
    EXPECT_EQ(GetRec(kMembers + 0x3E), (Rec{0, 0, 0, 0}));
    EXPECT_EQ(slotWord, 1002u);
    EXPECT_EQ(GetRec(kMembers + 104 * 3 + 0x3E).flags, 0x01u);
    // Bit 2 of every used record, the holder byte beside the flags kept.
    PutRec(RecAt(3), {0x05, 0x33, 0, 1});
    PutRec(RecAt(4), {0x04, 0x34, 0, 1});
    PutRec(RecAt(49), {0x05, 0x35, 0, 1});
    Changing(GameRecsClearBit2_routine, {}, {At8(RecAt(3), 0x01), At8(RecAt(49), 0x01)});
    EXPECT_EQ(GetRec(RecAt(3)).flags, 0x01u);
    EXPECT_EQ(GetRec(RecAt(49)).flags, 0x01u) << "the last of the fifty";
    EXPECT_EQ(GetRec(RecAt(4)).flags, 0x04u);
}

TEST_F(PartyRecordsTest, TheSettlementThenEveryMarkOfTheRosterAndTheRecordsCleared) {
    Put8(kMembers + 104 * 1, 0x01);
    PutRec(kMembers + 104 * 1 + 0x3E, {0x01, 0, 0, 183});
    PutRec(RecAt(0), {0x09, 2, 4, 183}); // held by roster record 1
    PutRec(RecAt(2), {0x09, 0, 0, 21});
    PutRec(RecAt(3), {0x08, 0, 0, 22}); // not in use: its mark cleared all the same
    Put8(kMembers + 104 * 3, 0x01);
    PutRec(kMembers + 104 * 3 + 0x3E, {0x09, 0, 2, 20});
    std::vector<ChangedBytes> rows{ZerosAt(RecAt(0), 6), ZerosAt(kMembers + 104 * 1 + 0x3E, 6), At8(RecAt(2), 0x01),
                                   At8(RecAt(3), 0x00), At8(kMembers + 104 * 3 + 0x3E, 0x01)};
    for (u32 k : {1u, 4u, 25u, 49u}) PutRec(RecAt(k), {0x08, 0, 0, 30}); // the last of the fifty too
    for (u32 k = 1; k < 50; k++)
        if (k != 2 && k != 3) rows.push_back(At8(RecAt(k), Peek8(RecAt(k)) & ~0x08u));
    Changing(RecordsSettleClearBit3_routine, {}, rows);
    EXPECT_EQ(slotWord, 1004u) << "183 settled by the value of index 4";
    EXPECT_EQ(GetRec(RecAt(49)).flags, 0u);
}

TEST_F(PartyRecordsTest, TheRandomPickMarksTheRecordAndItsHoldersCopy) {
    Party(1);
    // Ids past a byte: listed, compared and returned as the whole halfword.
    PutRec(Carried(1), {0x01, 0x02, 0, 0x105});
    PutRec(RecAt(0), {0x01, 0x02, 0, 0x105}); // held: excluded by the list
    PutRec(RecAt(1), {0x01, 0, 0, 0x105});
    PutRec(RecAt(2), {0x09, 0, 0, 0x106}); // marked
    PutRec(RecAt(3), {0x01, 0x02, 0, 0x107});
    const u32 list = kScratchRecords;
    Put16(list, 0x105);
    Put16(list + 2, 0);
    PlantDraws({ov29generator::Draw{0x10000, 1}}); // 1 mod 2: the second candidate
    EXPECT_EQ(Changing(GameRecPickRandom_routine, {list}, {At8(RecAt(3), 0x09), At8(Carried(1), 0x09)}), 0x107u);
    EXPECT_EQ(GetRec(RecAt(3)).flags, 0x09u);
    EXPECT_EQ(GetRec(Carried(1)).flags, 0x09u) << "party slot 1's copy marked";
    PlantDraws({ov29generator::Draw{0x10000, 0}});
    EXPECT_EQ(Call(GameRecPickRandom_routine, {list}).r0, 0x105u) << "a listed id without a holder stays";
    PlantDraws({ov29generator::Draw{0x10000, 0}});
    EXPECT_EQ(Call(GameRecPickRandom_routine, {0}).r0, 0x105u) << "no list: the held record too";
    EXPECT_EQ(Call(GameRecPickRandom_routine, {0}).r0, 0u) << "every record marked now";
    // Ids past 0x7FFF: the list's and the record's compared as s16, the
    // one picked returned sign-extended.
    PutRec(RecAt(4), {0x01, 0x02, 0, static_cast<s32>(0x8123)}); // held: excluded by the list
    PutRec(RecAt(5), {0x01, 0, 0, static_cast<s32>(0x8124)});
    Put16(list, 0x8123);
    PlantDraws({ov29generator::Draw{0x10000, 0}});
    EXPECT_EQ(Call(GameRecPickRandom_routine, {list}).r0, 0xFFFF8124u);
    PlantDraws({ov29generator::Draw{0x10000, 0}});
    EXPECT_EQ(Call(GameRecPickRandom_routine, {0}).r0, 0xFFFF8123u);
}

TEST_F(PartyRecordsTest, ANewRecordsMarkAndValueIndex) {
    const u32 rec = kScratchRecords;
    SetMs8(0x286BC, 50);
    // The record as its init writes it, with the mark by mode (0 by the
    // roll against the percentage, 1 always, 2 never) and nothing else.
    const struct {
        u32 id, mode, roll, flags;
    } cases[] = {{30, 0, 10, 0x09}, {30, 1, 10, 0x09}, {30, 2, 10, 0x01},  {30, 0, 49, 0x09},
                 {30, 0, 50, 0x01}, {30, 0, 60, 0x01}, {183, 1, 10, 0x01}, {183, 0, 10, 0x01}};
    for (const auto& c : cases) {
        PlantDistinct(rec, 6, c.roll);
        PlantDraws({ov29generator::Draw{100, c.roll}});
        Changing(GameRecInitRandom_routine, {rec, c.id, 4, c.mode},
                 {R(rec, {c.flags, 0, 4, static_cast<s32>(c.id)})});
    }
    // The mark goes into the flags byte alone: the owner byte beside it,
    // which the init has just cleared, is no part of that store.
    {
        PlantDistinct(rec, 6, 3);
        PlantDraws({ov29generator::Draw{100, 10}});
        MemoryWatch watch = WatchMemory();
        Call(GameRecInitRandom_routine, {rec, 30, 4, 1});
        std::vector<fentest::BusStore> marks;
        for (const auto& st : watch.Stores())
            if (st.address == rec + kGameRecFlags && st.value == 0x09) marks.push_back(st);
        EXPECT_EQ(marks, (std::vector<fentest::BusStore>{{rec + kGameRecFlags, 1, 0x09}}));
    }
    SetMs8(0x286BC, 200); // a percentage byte past 0x7F: every roll marks
    PlantDistinct(rec, 6, 99);
    PlantDraws({ov29generator::Draw{100, 99}});
    Changing(GameRecInitRandom_routine, {rec, 30, 4, 0}, {R(rec, {0x09, 0, 4, 30})});
    // Class 6: the value index drawn (90) and halved below the threshold:
    // the base byte (unsigned) times 5, or 40 when the word is not 0.
    classes[30] = 6;
    const struct {
        u32 base, word7CC, index;
    } values[] = {
        {3, 0, 1},        // threshold 15: 90 halved down to 1
        {180, 0, 90},     // 900: 90 at once
        {3, 0x10000, 11}, // 120: 90, 45, 22, then 11
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.base);
        SetMs8(0x286C9, v.base);
        SetMs32(kMsRunParamAC, v.word7CC);
        PlantDraws({ov29generator::Draw{100, 90}});
        Changing(GameRecInitRandom_routine, {rec, 30, 4, 2}, {R(rec, {0x01, 0, v.index, 30})});
    }
}

TEST_F(PartyRecordsTest, TheValueIndexHalvesUntilItsThresholdFitsOrGivesUp) {
    const u32 rec = kScratchRecords;
    const struct {
        u32 roll, limit, index;
    } cases[] = {{90, 1000, 90}, {90, 900, 90}, {90, 899, 45},      {90, 450, 45}, {90, 100, 5},
                 {90, 0, 0},     {1, 5, 0},     {90, 0xFFFFFFFF, 1}}; // no threshold under a negative limit
    for (const auto& c : cases) {
        Put16(rec + kGameRecValue, 0xA5C3);
        PlantDraws({ov29generator::Draw{100, c.roll}});
        Changing(GameRecTableIndexRandom_routine, {rec, c.limit}, {fentest::At16(rec + kGameRecValue, c.index)});
    }
    for (u32 i = 0; i < 100; i++) Plant32(kThresholds + 4 * i, 500);
    PlantDraws({ov29generator::Draw{100, 40}});
    Put16(rec + kGameRecValue, 0xA5C3);
    // Every threshold above the limit: 1 after 200 passes.
    Changing(GameRecTableIndexRandom_routine, {rec, 10}, {fentest::At16(rec + kGameRecValue, 1)});
    // Thresholds are whole words: 0x10005 is above 0x10004 and fits 0x10005.
    for (u32 i = 0; i < 100; i++) Plant32(kThresholds + 4 * i, 0x10005);
    for (auto [limit, index] : {std::pair<u32, u32>{0x10004, 1}, {0x10005, 40}}) {
        PlantDraws({ov29generator::Draw{100, 40}});
        Put16(rec + kGameRecValue, 0xA5C3);
        Changing(GameRecTableIndexRandom_routine, {rec, limit}, {fentest::At16(rec + kGameRecValue, index)});
    }
}

TEST_F(PartyRecordsTest, TheSelectedRecordsUsability) {
    // The leader holds no status that keeps it from using a record.
    PlantZero(ActorData(0) + kDataStatusBD, 1);
    PlantZero(ActorData(0) + kDataByte104, 2);
    const u32 leader = Party(0);
    Put8(ActorData(0) + kDataLeader, 1);
    CacheLeader(leader);
    PutRec(RecAt(0), {0x01, 0, 0, 30});
    classes[30] = 2;
    EXPECT_EQ(CallChanging(SelectedRecordUsable_routine, {leader}, {}), 1u) << "class value 9, not of class 5";
    PutRec(RecAt(0), {0x09, 0, 0, 30});
    EXPECT_EQ(CallChanging(SelectedRecordUsable_routine, {leader}, {}), 0u) << "marked";
    // The global byte from 144 up, unsigned, allows all.
    for (auto [global, usable] : {std::pair<u32, u32>{143, 0}, {144, 1}, {0xC8, 1}}) {
        Put8(kGlobalByte, global);
        EXPECT_EQ(CallChanging(SelectedRecordUsable_routine, {leader}, {}), usable) << global;
    }
    Put8(kGlobalByte, 0);
    classes[30] = 0;
    EXPECT_EQ(CallChanging(SelectedRecordUsable_routine, {leader}, {}), 1u) << "class value 0";
    // Class 5: a party member whose kind lists take the id's kind number.
    classes[30] = 5;
    PutRec(RecAt(0), {0x01, 0, 0, 30});
    Put16(kRec16Table + 16 * 30 + 8, 7); // the id's kind number
    IdRecord(30, 0, 1, 1);
    Put16(kRec16Table + 16 * 30 + 8, 7);
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 1u);
    Put16(kRec16Table + 16 * 30 + 8, 8);
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 0u) << "no member takes kind 8";
    // One past the party, an actor whose lists take kind 8 is no member.
    const u32 list8 = kKindList7 + 0x10;
    Put8(list8, 8);
    Put8(list8 + 1, 0);
    PlantNoStatuses(PutActor(4));
    PlantZero(ActorData(4) + kDataByte104, 2);
    // A kind id past a byte: its own entry's lists, not those of its low byte.
    constexpr u32 kWideKind = 0x11A;
    Put16(ActorData(4) + kDataId, kWideKind);
    Plant32(kKindEntries + 12 * kWideKind, list8);
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 0u) << "slot 4 is past the party";
    Put16(ActorData(0) + kDataId, kWideKind);
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 1u) << "the same kind in the party";
    // That member already knows the kind's number as an action (its third record, in use).
    const u32 action = ActorData(0) + 0x124 + 8 * 2;
    const std::vector<u8> kept = Bytes(action, 8);
    PlantBytes(action, {0x01, 0x5A, 0x00, 0x07, 8, 0, 0x13, 0xA7});
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 0u) << "the member knows action 8";
    PlantBytes(action, kept);
    Put16(kRec16Table + 16 * 30 + 8, 9);
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 0u) << "kind 9 in neither list";
    Plant32(kKindEntries + 12 * kWideKind + 4, kKindList9);
    Put8(ActorData(0) + kDataStatusD2, 0x8C);
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 1u) << "kind 9 in the second list";
    Put8(kStateList + 1, 0x8C);
    Put8(kStateList + 2, 0);
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 0u) << "the member's state is listed";
    Put8(kStateList + 1, 0);
    Put16(ActorData(0) + kDataId, 25);
    PutRec(RecAt(0), {0x01, 0, 0, 400});
    classes[400] = 5;
    EXPECT_EQ(CallChanging(RecordUsableByParty_routine, {RecAt(0)}, {}), 0u) << "an id of list A";
    classes[30] = 5;
    PutRec(RecAt(0), {0x01, 0, 0, 30});
    Put16(kRec16Table + 16 * 30 + 8, 7);
    // The party's test runs for real; its answer alone would not tell the record's address
    // from one a byte off, whose id halfword reads the same.
    Ov29Through(RecordUsableByParty_routine.address, &RecordUsableByParty);
    ForgetCalls();
    EXPECT_EQ(CallChanging(SelectedRecordUsable_routine, {leader}, {}), 1u);
    ExpectCallsTo(RecordUsableByParty_routine.address, {{RecAt(0)}});
    // A kind no member takes: refused before the status test.
    Put8(ActorData(0) + kDataByteD8, 0);
    Put16(kRec16Table + 16 * 30 + 8, 8);
    EXPECT_EQ(CallChanging(SelectedRecordUsable_routine, {leader}, {}), 0u) << "refused by the party";
    Put16(kRec16Table + 16 * 30 + 8, 7);
    Put8(ActorData(0) + kDataByteD8, 6);
    EXPECT_EQ(CallChanging(SelectedRecordUsable_routine, {leader}, {}), 0u) << "status +0xD8 value 6 on the entity";
}

} // namespace
} // namespace party_records_test
