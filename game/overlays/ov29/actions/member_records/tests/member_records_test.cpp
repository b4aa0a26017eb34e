// Records applied to a chosen party member: the refusals with their boxes,
// the chooser flags each routine marks, the slot value kept, the member kept
// for action 53, and the member action menu loop with its codes, its
// confirmation and the record spent only after a code-32 entry. The chooser
// and the menus of overlay 31 (screens that run their windows and wait on the
// pad, whose choices this test scripts), the list-edit screen, the screen
// mode, the redraw after a party change (the party's bonus rebuild over the
// member records) and the message boxes (their print and wait have no
// translation) are doubled, and so are the ROM's routines
// behind the entry set-up's and the id class's words; the status gates, the
// slot search, the record's value, the kind lists, the entry added by id,
// the item spent or used up, the id list, the roster records, the
// action-record routines and the icon (over hidden entities) are the real
// routines.
#include <deque>
#include <map>
#include <utility>

#include "game/declarations/ov31.h"
#include "game/overlays/ov29/tests/move_fixture.h"
#include "game/overlays/ov29/tests/class15_records.h"

namespace member_records_test {
namespace {
using namespace move_fixture;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;

constexpr u32 kRecord = 0x02242000, kRoster = 0x02242400, kRosterObject = 0x02242300, kRosterCell = 0x02242380,
              kVeto = 0x02242800;
constexpr u32 kKindCell = 0x02242900, kKindWords = 0x0224A000, kLevelList = 0x02242A00, kEmptyList = 0x02242A10,
              kSetup = 0x02242B00, kStyle = 0x02242C00, kIdClass = 0x02242D00;
constexpr u32 kMarkedA = 1301, kListed = 1302, kMarkedB = 1311, kClosed = 1312, kMarkedC = 1321, kConfirm = 1322;
// The members' kinds from 0x1A0 and the special record's id: past a byte,
// their low bytes past 0x7F.
constexpr u32 kKind0 = 0x1A0;
constexpr u32 kSpendA = 0x55, kSpendB = 0x56, kSpecialRecord = 0x1F7, kValue = 0x1C2, kListK = 1000;
constexpr u32 kAddSound = 0x0E03, kAddText = 0x0E04, kAddAskText = 0x0E05, kKeptText = 0x0E06;
constexpr u32 kHeldId = 110; // the item the leader's record refers to, held by the leader
constexpr u32 kChoose = ChoosePartyMember_routine.address, kMenuA = RunMemberMovesScreenA_routine.address,
              kMenuB = RunMemberMovesScreenB_routine.address, kSort = ShowMoveInList_routine.address,
              kMark = ToggleMoveMark_routine.address, kToggle = ToggleMoveSwitch_routine.address,
              kJoin = JoinNextMoveSlot_routine.address, kSplit = SplitMoveChain_routine.address,
              kScreen = SetScreenMode_routine.address, kBox = OpenMessageBoxA_routine.address,
              kQuestion = ShowMessageBoxById_routine.address, kAddSlot = AddListEntryById_routine.address,
              kSpend = TransformItemByRef_routine.address, kRemove = ConsumeItemByRef_routine.address,
              kListEdit = 0x0238647C;

class MemberRecordsTest : public MoveFixture, public class15_records::WithClass15<MemberRecordsTest> {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        UseClass15();
        const u32 words[][2] = {{0x0231DBE0, kMarkedA},
                                {0x0231DBE4, kListed},
                                {0x0231DBE8, kModeStatePointerWord},
                                {0x0231DBEC, kSpendA},
                                {0x0231DD50, kMarkedB},
                                {0x0231DD54, kModeStatePointerWord},
                                {0x0231DD58, kClosed},
                                {0x0231DD5C, kSpendB},
                                {0x0231E04C, kMarkedC},
                                {0x0231E050, kModeStatePointerWord},
                                {0x0231E054, kSpecialRecord},
                                {0x0231E058, kConfirm},
                                {0x0200CBF0, kListK},
                                {0x022F9C3C, kVeto},
                                {0x020563B8, kRosterCell}};
        for (const auto& w : words) Plant32(w[0], w[1]);
        Plant32(kRosterCell, kRosterObject);
        Plant32(kRosterObject + 0x984C, kRoster);
        // The roster test behind the veneer's word: nonzero for the s16 7.
        Ov29Fake(kVeto, [](u32* r) { return static_cast<s16>(r[0]) == 7 ? 1u : 0u; });
        for (u32 a : {kSort, kMark, kToggle, kJoin, kSplit}) Spy(a);
        Ov29Double(kScreen);
        // The chooser (0, 1, 0, mode): the flags it sees, the member chosen.
        Spy(kChoose, fentest::ResultOf([this](u32* r) {
                EXPECT_EQ(r[0], 0u);
                EXPECT_EQ(r[1], 1u);
                EXPECT_EQ(r[2], 0u);
                modes.push_back(r[3]);
                flagsSeen.clear();
                for (u32 slot = 0; slot < 4; slot++) flagsSeen.push_back(Peek8(ActorData(slot) + kDataChoiceFlag));
                return chosen;
            }));
        // The menus (address of the chosen member's word, 1, 0, 0; stacked 1):
        // the scripted entry codes, then closed.
        const auto menu = [this](u32* r) {
            EXPECT_EQ(Peek32(r[0]), chosen);
            EXPECT_EQ(std::vector<u32>({r[1], r[2], r[3], fen::StackArg(0)}), std::vector<u32>({1, 0, 0, 1}));
            if (codes.empty()) return 1u;
            Put16(Data(leader) + kDataAction, codes.front());
            codes.pop_front();
            return 0u;
        };
        Spy(kMenuA, fentest::ResultOf(menu));
        Spy(kMenuB, fentest::ResultOf(menu));
        // The boxes: OpenMessageBoxA (0, text, 1) and the question (0, text,
        // b, 0; stacked d) answering from the script.
        Ov29Fake(kBox, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[2], 1u);
            boxes.push_back(r[1]);
        });
        Ov29Fake(kQuestion, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[3], 0u);
            questions.push_back({r[1], r[2], fen::StackArg(0) & 0xFF});
            const u32 a = answers.empty() ? 1 : answers.front();
            if (!answers.empty()) answers.pop_front();
            return a;
        });
        // The record's value: halfword +8 of its id's 16-byte definition.
        Plant32(0x0200EA9C, kDefBlock);
        Put8(kDefTable + 16 * 20 + 14, 1);
        Put16(kDefTable + 16 * 20 + 8, kValue);
        // The kinds' lists behind KindEntryWord0 (12-byte entries): the ones
        // a test names hold the value, the others nothing.
        Plant32(0x020138C8, kKindCell);
        Plant32(kKindCell, kKindWords);
        Plant32(0x020138F0, 500);
        Plant32(0x02053DCC, 0x7FFF);
        PlantBytes(kLevelList, {static_cast<u8>(0x80 | kValue >> 7), static_cast<u8>(kValue & 0x7F), 1, 0});
        Put8(kEmptyList, 0);
        ListsHold({});
        // The entry added by id: the set-up routine behind its veneer's word
        // (entry, id, value, list) puts the entry in use; the name line's
        // style writes nothing; overlay 31 is loaded for the list-edit
        // screen (entity, list, 1, flag), where the player cancels.
        Plant32(0x0231EA14, kSetup);
        Fake(kSetup, [](u32* r) {
            EXPECT_TRUE(r[0] >= r[3] && r[0] < r[3] + 64 && (r[0] - r[3]) % 8 == 0) << "an entry of the list r3";
            RecompWrite8(r[0], 5);
            RecompWrite16(r[0] + 2, 0);
            RecompWrite16(r[0] + 4, r[1]);
            RecompWrite16(r[0] + 6, 9);
        });
        Plant32(0x02013738, kStyle);
        Plant32(kStyle, 6);
        Put8(kStyle + 8, 1);
        Fake(CallWithConst34B_routine.address, [](u32*) { return 1u; });
        Fake(kListEdit, [](u32* r) {
            EXPECT_EQ(r[2], 1u);
            return 0u;
        });
        Ov29Through(kAddSlot, &AddListEntryById);
        // The entry's report: its sound and texts, the line shown in a box for
        // the entity (0, 0, text, 1), which no translation serves, then logged.
        Plant32(0x02303B08, kAddSound);
        Plant32(0x02303B0C, kAddText);
        Plant32(0x02303B10, kAddAskText);
        Plant32(0x02303B14, kKeptText);
        Ov29Fake(MessageBoxRunForEntity_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[3], 1u);
        });
        Plant32(0x0234B34C, LogAppend_routine.address);
        // OpenMessageBoxB (0, text, 1): the question before the list-edit screen.
        Ov29Fake(OpenMessageBoxB_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[2], 1u);
            boxes.push_back(r[1]);
        });
        // The items spent or used up: the class of an id behind its veneer's
        // word (none of class 5), the redraw after a party change.
        Plant32(0x0200CAF8, kIdClass);
        Fake(kIdClass, [](u32* r) {
            EXPECT_LT(r[0], 0x600u) << "an item id";
            return 0u;
        });
        Ov29Double(RedrawAfterPartyChange_routine.address);
        Ov29Through(kSpend, &TransformItemByRef);
        Ov29Through(kRemove, &ConsumeItemByRef);
        for (u32 slot = 0; slot < 4; slot++) {
            member[slot] = Stand(slot, 10 + static_cast<s32>(slot), 10);
            Put16(ActorData(slot) + kDataId, kKind0 + slot);
            Put16(ActorData(slot) + kDataMember, slot);
            // Not leading, no status +0xBD, not low on points: every member may be chosen.
            Put8(ActorData(slot) + kDataLeader, 0);
            Put8(ActorData(slot) + kDataStatusBD, 0);
            Put8(ActorData(slot) + kDataByte105, 0);
            hidden[member[slot]] = true;
        }
        // A live actor in the slot after the four, of the second list: no
        // member, never marked.
        Stand(4, 20, 10);
        Put16(ActorData(4) + kDataId, kKind0);
        Put16(ActorData(4) + kDataMember, 1);
        Put8(ActorData(4) + kDataLeader, 0), Put8(ActorData(4) + kDataStatusBD, 0);
        Put8(ActorData(4) + kDataByte105, 0), Put8(ActorData(4) + kDataChoiceFlag, 0x5C);
        leader = member[0];
        Put8(Data(leader) + kDataLeader, 1);
        // The leader's first reference is its own held item.
        Put8(Data(leader) + kDataRef0, 129);
        Held(kHeldId);
        CacheLeader(leader);
        chosen = member[2];
        PlantZero(kRecord, 4); // the record unmarked, its second byte 0
        Put16(kRecord + 4, 20);
        Forget();
    }
    u32 Run(fen::Routine routine) { return Call(routine, {leader, kRecord}).r0; }
    // Runs under a watch: within the party's data blocks (and the one after
    // them), the record and the leader change word exactly `rows` changed.
    // The entries of `entriesOf` are the entry routines' (their own tests
    // see them).
    u32 RunChanging(fen::Routine routine, const std::vector<ChangedBytes>& rows, s32 entriesOf = -1) {
        MemoryWatch watch = WatchMemory();
        const u32 out = Run(routine);
        std::vector<std::pair<u32, u32>> entries;
        if (entriesOf >= 0) {
            const u32 at = ActorData(static_cast<u32>(entriesOf)) + kDataObjects;
            entries.push_back({at, at + 4 * 8});
        }
        watch.ExpectChangesWithin(
            {{ActorData(0), ActorData(5)}, {kRecord, kRecord + 8}, {Ms(kMsLeaderChange), Ms(kMsLeaderChange) + 4}},
            rows + watch.AsLeftWithin(entries));
        return out;
    }
    // The chooser's flags of the four members, the leader's item used up.
    std::vector<ChangedBytes> Chosen(std::initializer_list<u32> flags) {
        std::vector<ChangedBytes> rows{ZerosAt(Data(leader) + kDataHeldItem, 6)};
        u32 slot = 0;
        for (u32 f : flags) rows.push_back(At8(ActorData(slot++) + kDataChoiceFlag, f));
        return rows;
    }
    // The kinds whose lists hold the value (of the members' four kinds).
    void ListsHold(std::set<u32> kinds) {
        for (u32 kind = kKind0; kind < kKind0 + 4; kind++)
            Plant32(kKindWords + 12 * kind, kinds.count(kind) ? kLevelList : kEmptyList);
    }
    void Held(u32 id) {
        Put8(Data(leader) + kDataHeldItem, 1);
        Put8(Data(leader) + kDataHeldItem + 1, 0);
        Put16(Data(leader) + kDataHeldItem + 4, id);
    }
    u32 HeldId() { return Peek8(Data(leader) + kDataHeldItem) & 1 ? Peek16(Data(leader) + kDataHeldItem + 4) : 0; }
    // The value in one of a member's four entries in use.
    bool HoldsValue(u32 slot) {
        for (u32 i = 0; i < 4; i++) {
            const u32 at = ActorData(slot) + kDataObjects + 8 * i;
            if ((Peek8(at) & 1) && Peek16(at + 4) == kValue) return true;
        }
        return false;
    }

    u32 member[4] = {};
    u32 leader = 0, chosen = 0;
    std::vector<u32> modes, flagsSeen, boxes;
    std::vector<std::vector<u32>> questions;
    std::deque<u32> codes, answers;
};

TEST_F(MemberRecordsTest, RefusalsShowTheirBox) {
    Put8(kRecord, 0x08);
    EXPECT_EQ(RunChanging(UseRecOnMemberByKindList_routine, {}), 0u);
    EXPECT_EQ(RunChanging(UseRecOnMemberByRoster_routine, {}), 0u);
    EXPECT_EQ(RunChanging(RecMemberActionMenu_routine, {}), 0u);
    Put8(kRecord, 0x01);
    Put16(kRecord + 4, kListK + 5);
    EXPECT_EQ(RunChanging(UseRecOnMemberByKindList_routine, {}), 0u);
    SetMs8(0x75C, 0);
    EXPECT_EQ(RunChanging(UseRecOnMemberByRoster_routine, {}), 0u);
    EXPECT_EQ(boxes, (std::vector<u32>{kMarkedA, kMarkedB, kMarkedC, kListed, kClosed}));
    EXPECT_TRUE(CallsTo(kChoose).empty());
}

TEST_F(MemberRecordsTest, KindListMarksChoosesAndKeepsTheValue) {
    ListsHold({kKind0, kKind0 + 1, kKind0 + 2});
    // Member 1 already holds the value in a used slot; member 3 is absent and
    // keeps its old flag.
    Put8(ActorData(1) + kDataObjects, 1);
    Put16(ActorData(1) + kDataObjects + 4, kValue);
    Free(member[3]);
    Put8(ActorData(3) + kDataChoiceFlag, 9);
    // Member 0 is out of play (status 250): not choosable.
    const u32 status0 = Peek8(ActorData(0) + kDataStatus);
    Put8(ActorData(0) + kDataStatus, 250);
    EXPECT_EQ(RunChanging(UseRecOnMemberByKindList_routine, Chosen({0, 0, 1}), 2), 1u); // member 3's flag kept
    EXPECT_EQ(flagsSeen, (std::vector<u32>{0, 0, 1, 9}));
    Put8(ActorData(0) + kDataStatus, status0);
    EXPECT_EQ(modes, (std::vector<u32>{0}));
    EXPECT_TRUE(HoldsValue(2)) << "the chosen member's entry of the value";
    // The record's first reference spent with the kind list's value.
    ExpectCallsTo(kSpend, {{leader, 0, kSpendA}});
    EXPECT_EQ(HeldId(), 0u) << "the leader's item used up";
    // Refused by the slots (a full list, the player cancels the edit), or no
    // member chosen: nothing spent.
    for (u32 i = 0; i < 4; i++) {
        Put8(ActorData(2) + kDataObjects + 8 * i, 1);
        Put16(ActorData(2) + kDataObjects + 8 * i + 4, 30 + i);
    }
    for (u32 who : {1u, 0u}) {
        Forget();
        Held(kHeldId);
        chosen = who ? member[2] : 0;
        EXPECT_EQ(Run(UseRecOnMemberByKindList_routine), 0u);
        EXPECT_TRUE(CallsTo(kSpend).empty());
        EXPECT_EQ(HeldId(), kHeldId);
    }
    EXPECT_FALSE(HoldsValue(2));
}

TEST_F(MemberRecordsTest, RosterMarksKeepsTheMemberAndSpends) {
    SetMs8(0x75C, 1);
    Put16(ActorData(2) + kDataMember, 4); // roster index 4: never
    Put16(kRoster + 104 * 3 + 8, 7);      // member 3's roster test refuses
    Put16(ActorData(1) + kDataMember, 1);
    Put8(ActorData(1) + kDataByteBC, 4); // only +0xBC of 7 excludes
    chosen = member[1];
    Ov29Through(EntityStatusGate_routine.address, &EntityStatusGate);
    EXPECT_EQ(RunChanging(UseRecOnMemberByRoster_routine,
                          Chosen({0, 1, 0, 0}) + std::vector<ChangedBytes>{At32(Ms(kMsLeaderChange), member[1])}),
              1u);
    EXPECT_EQ(flagsSeen, (std::vector<u32>{0, 1, 0, 0})) << "the leader, index 4 and the refused one";
    // Every member's status gate, the refused ones too, not as the leader.
    ExpectCallsTo(EntityStatusGate_routine, {{member[0], 0}, {member[1], 0}, {member[2], 0}, {member[3], 0}});
    EXPECT_EQ(modes, (std::vector<u32>{1}));
    EXPECT_EQ(Ms32(kMsLeaderChange), member[1]);
    ExpectCallsTo(kSpend, {{leader, 0, kSpendB}});
    EXPECT_EQ(HeldId(), 0u) << "the leader's item used up";

    // +0xBC 7 excludes member 1, whatever status sits beside it in +0xBD.
    Forget();
    Held(kHeldId);
    Put8(ActorData(1) + kDataByteBC, 7);
    Put8(ActorData(1) + kDataStatusBD, 2);
    chosen = 0;
    EXPECT_EQ(Run(UseRecOnMemberByRoster_routine), 0u);
    EXPECT_EQ(flagsSeen, (std::vector<u32>{0, 0, 0, 0}));
    EXPECT_TRUE(CallsTo(kSpend).empty());
    EXPECT_EQ(HeldId(), kHeldId);

    // A roster index of -1 is below 4, not past it: the roster test is asked
    // with +8 of the record StateRecord104At gives for none, address 0.
    Forget();
    Put8(ActorData(1) + kDataByteBC, 4);
    Put8(ActorData(1) + kDataStatusBD, 0);
    Put16(ActorData(2) + kDataMember, 0xFFFF);
    Put16(0x00000008, 0x21);
    const auto at8 = [this](u32 record) { return static_cast<u32>(static_cast<s16>(Peek16(record + 8))); };
    EXPECT_EQ(Run(UseRecOnMemberByRoster_routine), 0u);
    EXPECT_EQ(flagsSeen, (std::vector<u32>{0, 1, 1, 0}));
    ExpectCallsTo(kVeto, {{at8(kRoster)}, {at8(kRoster + 104)}, {0x21}, {7}});
    EXPECT_TRUE(CallsTo(kSpend).empty());

    // An index past a byte is past 4 as well, not its low byte 1: no roster test.
    Forget();
    Put16(ActorData(2) + kDataMember, 0x101);
    EXPECT_EQ(Run(UseRecOnMemberByRoster_routine), 0u);
    EXPECT_EQ(flagsSeen, (std::vector<u32>{0, 1, 0, 0}));
    ExpectCallsTo(kVeto, {{at8(kRoster)}, {at8(kRoster + 104)}, {7}});
}

TEST_F(MemberRecordsTest, MenuLoopSpendsOnlyAfterCode32) {
    for (u32 h = 0; h < 20; h += 2) Put16(Data(leader) + kDataAction + h, 0x100 + h);
    Put16(Data(leader) + kDataAction + 20, 0x5A5A); // the bytes after the record
    struct Case {
        const char* what;
        u32 recordId;
        std::vector<u32> codes, answers;
        u32 result;
        std::vector<u32> calls;
        size_t questions;
    } cases[] = {
        {"closed at once", 20, {}, {}, 0, {}, 0},
        {"entries without 32", 20, {29, 30, 31, 33, 51, 7}, {}, 0, {kSort, kMark, kToggle, kSplit, kMark}, 0},
        {"32, then closed and confirmed", 20, {32}, {1}, 1, {kJoin}, 1},
        {"32, closed, not confirmed, closed again, confirmed", 20, {32}, {0, 1}, 1, {kJoin}, 2},
    };
    Record(3, 1, 0, 0, kHeldId);
    for (const auto& c : cases) {
        Forget();
        Put16(kRecord + 4, c.recordId);
        codes.assign(c.codes.begin(), c.codes.end());
        answers.assign(c.answers.begin(), c.answers.end());
        questions.clear();
        EXPECT_EQ(Run(RecMemberActionMenu_routine), c.result) << c.what;
        std::vector<u32> calls;
        for (u32 a : CallOrder())
            if (a == kSort || a == kMark || a == kToggle || a == kJoin || a == kSplit) calls.push_back(a);
        EXPECT_EQ(calls, c.calls) << c.what;
        // Each pass opens the first menu: (the chosen member's word in the frame, 1, 0, 0, stacked 1).
        EXPECT_FALSE(CallsTo(kMenuA).empty()) << c.what;
        for (const auto& m : CallsTo(kMenuA)) {
            EXPECT_EQ((std::vector<u32>{m.r1, m.r2, m.r3, m.stack[0]}), (std::vector<u32>{1, 0, 0, 1})) << c.what;
            EXPECT_GE(m.r0, m.sp) << c.what;
            EXPECT_LT(m.r0, kStackTop) << c.what;
        }
        // Each entry on the leader's action record, the mark and the split with message flag 0;
        // every entry but the sort under screen mode 11.
        const u32 record = Data(leader) + kDataAction;
        std::map<u32, std::vector<fentest::ArgList>> entries;
        std::vector<fentest::ArgList> screens;
        for (u32 a : c.calls) {
            entries[a].push_back(a == kMark || a == kSplit ? fentest::ArgList{record, 0} : fentest::ArgList{record});
            if (a != kSort) screens.push_back({11});
        }
        for (u32 a : {kSort, kMark, kToggle, kJoin, kSplit}) ExpectCallsTo(a, entries[a]);
        ExpectCallsTo(kScreen, screens);
        EXPECT_EQ(questions.size(), c.questions) << c.what;
        for (const auto& q : questions) EXPECT_EQ(q, (std::vector<u32>{kConfirm, 0, 0})) << c.what;
        ExpectCallsTo(kRemove, std::vector<fentest::ArgList>(c.result, {leader, 0, 110}));
        // The saved record's first reference, code 4, names game record 3.
        EXPECT_EQ(Peek8(kGsRecords + 6 * 3) & 1, c.result ? 0u : 1u) << c.what << ": used up only when spent";
        Record(3, 1, 0, 0, kHeldId);
        if (c.result) {
            EXPECT_EQ(Peek16(Data(leader) + kDataAction), 44u) << c.what;
            EXPECT_EQ(Peek16(Data(leader) + kDataAction + 2), 0x102u) << "the saved record is back";
            EXPECT_EQ(Peek16(Data(leader) + kDataAction + 18), 0x112u) << "to its last halfword";
            EXPECT_EQ(Peek16(Data(leader) + kDataAction + 20), 0x5A5Au) << "and no further";
        } else {
            EXPECT_EQ(Peek16(Data(leader) + kDataAction), 0u) << c.what;
        }
        for (u32 h = 0; h < 20; h += 2) Put16(Data(leader) + kDataAction + h, 0x100 + h);
    }
}

// No member chosen: the menu ends there, nothing run or spent.
TEST_F(MemberRecordsTest, TheMenuEndsWhenNoMemberIsChosen) {
    Record(3, 1, 0, 0, kHeldId);
    Put16(kRecord + 4, 20);
    for (u32 h = 0; h < 20; h += 2) Put16(Data(leader) + kDataAction + h, 0x100 + h);
    chosen = 0;
    codes = {32};
    answers = {1};
    EXPECT_EQ(Run(RecMemberActionMenu_routine), 0u);
    EXPECT_EQ(modes.size(), 1u) << "the chooser asked once";
    EXPECT_TRUE(CallsTo(kMenuA).empty());
    EXPECT_TRUE(CallsTo(kMenuB).empty());
    EXPECT_TRUE(CallsTo(kRemove).empty());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(Peek8(kGsRecords + 6 * 3) & 1, 1u) << "not used up";
    EXPECT_EQ(Peek16(Data(leader) + kDataAction), 0x100u) << "the leader's record untouched";
}

TEST_F(MemberRecordsTest, TheSpecialRecordUsesTheSecondMenuAndTheConfirmingBox) {
    Put16(kRecord + 4, kSpecialRecord);
    codes = {32};
    answers = {1};
    EXPECT_EQ(Run(RecMemberActionMenu_routine), 1u);
    EXPECT_EQ(CallsTo(kMenuA).size(), 0u);
    // (the word in the caller's frame that holds the chosen member, 1, 0, 0, stacked 1), the same word each pass.
    ASSERT_EQ(CallsTo(kMenuB).size(), 2u);
    const auto m = CallsTo(kMenuB)[0];
    EXPECT_GE(m.r0, m.sp);
    EXPECT_LT(m.r0, kStackTop);
    ExpectCallsTo(kMenuB, {{m.r0, 1, 0, 0, 1}, {m.r0, 1, 0, 0, 1}});
    EXPECT_EQ(questions, (std::vector<std::vector<u32>>{{kConfirm, 1, 1}}));
    // Screen mode 11 for the entry, then 0 after the confirming answer.
    ExpectCallsTo(kScreen, {{11}, {0}});
}

} // namespace
} // namespace member_records_test
