// Records applied to a chosen party member: the refusals with their boxes,
// the chooser flags each routine marks, the slot value kept, the member kept
// for action 53, and the member action menu loop with its codes, its
// confirmation and the record spent only after a code-32 entry. The chooser
// and the menus of overlay 31 and the screen mode are doubled; the status
// gates, the slot search, the id list, the roster records, the action-record
// routines and the icon (over hidden entities) are the real routines.
#include <deque>
#include <utility>

#include "game/declarations/ov31.h"
#include "game/overlays/ov29/tests/move_fixture.h"

namespace member_records_test {
namespace {
using namespace move_fixture;

constexpr u32 kRecord = 0x02242000, kRoster = 0x02242400, kRosterObject = 0x02242300, kRosterCell = 0x02242380,
              kVeto = 0x02242800;
constexpr u32 kMarkedA = 1301, kListed = 1302, kMarkedB = 1311, kClosed = 1312, kMarkedC = 1321, kConfirm = 1322;
constexpr u32 kSpendA = 0x55, kSpendB = 0x56, kSpecialRecord = 0x77, kValue = 0x1C2, kListK = 1000;
constexpr u32 kChoose = ChoosePartyMember_routine.address, kMenuA = RunMemberMovesScreenA_routine.address,
              kMenuB = RunMemberMovesScreenB_routine.address, kSort = ShowMoveInList_routine.address,
              kMark = ToggleMoveMark_routine.address, kToggle = ToggleMoveSwitch_routine.address,
              kJoin = JoinNextMoveSlot_routine.address, kSplit = SplitMoveChain_routine.address,
              kScreen = SetScreenMode_routine.address, kBox = OpenMessageBoxA_routine.address,
              kQuestion = ShowMessageBoxById_routine.address, kValueOf = Rec16Half8CurU_routine.address,
              kKindLists = KindListsHaveId_routine.address, kAddSlot = AddListEntryById_routine.address,
              kSpend = TransformItemByRef_routine.address, kRemove = ConsumeItemByRef_routine.address;

class MemberRecordsTest : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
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
        // The record's value (a 16-byte record field) and the kind lists.
        Fake(kValueOf, [](u32*) { return kValue; });
        Fake(kKindLists, [this](u32* r) {
            EXPECT_EQ(r[0], kValue);
            return listsHold.count(r[1]) ? 1u : 0u;
        });
        Ov29Fake(kAddSlot, [this](u32* r) {
            EXPECT_EQ(r[1], kValue);
            return keeps;
        });
        Ov29Double(kSpend);
        Ov29Double(kRemove);
        for (u32 slot = 0; slot < 4; slot++) {
            member[slot] = Stand(slot, 10 + static_cast<s32>(slot), 10);
            Put16(ActorData(slot) + kDataId, 100 + slot);
            Put16(ActorData(slot) + kDataMember, slot);
            hidden[member[slot]] = true;
        }
        leader = member[0];
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
        chosen = member[2];
        Put16(kRecord + 4, 20);
        Forget();
    }
    u32 Run(fen::Routine routine) { return Call(routine, {leader, kRecord}).r0; }

    u32 member[4] = {};
    u32 leader = 0, chosen = 0, keeps = 1;
    std::vector<u32> modes, flagsSeen, boxes;
    std::vector<std::vector<u32>> questions;
    std::deque<u32> codes, answers;
    std::set<u32> listsHold;
};

TEST_F(MemberRecordsTest, RefusalsShowTheirBox) {
    Put8(kRecord, 0x08);
    EXPECT_EQ(Run(UseRecOnMemberByKindList_routine), 0u);
    EXPECT_EQ(Run(UseRecOnMemberByRoster_routine), 0u);
    EXPECT_EQ(Run(RecMemberActionMenu_routine), 0u);
    Put8(kRecord, 0x01);
    Put16(kRecord + 4, kListK + 5);
    EXPECT_EQ(Run(UseRecOnMemberByKindList_routine), 0u);
    SetMs8(0x75C, 0);
    EXPECT_EQ(Run(UseRecOnMemberByRoster_routine), 0u);
    EXPECT_EQ(boxes, (std::vector<u32>{kMarkedA, kMarkedB, kMarkedC, kListed, kClosed}));
    EXPECT_TRUE(CallsTo(kChoose).empty());
}

TEST_F(MemberRecordsTest, KindListMarksChoosesAndKeepsTheValue) {
    listsHold = {100, 101, 102};
    // Member 1 already holds the value in a used slot; member 3 is absent and
    // keeps its old flag.
    Put8(ActorData(1) + kDataObjects, 1);
    Put16(ActorData(1) + kDataObjects + 4, kValue);
    Free(member[3]);
    Put8(ActorData(3) + kDataChoiceFlag, 9);
    EXPECT_EQ(Run(UseRecOnMemberByKindList_routine), 1u);
    EXPECT_EQ(flagsSeen, (std::vector<u32>{1, 0, 1, 9}));
    EXPECT_EQ(modes, (std::vector<u32>{0}));
    const auto spend = CallsTo(kSpend);
    ASSERT_EQ(spend.size(), 1u);
    EXPECT_EQ(std::vector<u32>({spend[0].r0, spend[0].r1, spend[0].r2}), std::vector<u32>({leader, 0, kSpendA}));
    // Refused by the slots, or no member chosen: nothing spent.
    for (const auto& [keep, who] : {std::pair<u32, u32>{0, 1}, {1, 0}}) {
        Forget();
        keeps = keep;
        chosen = who ? member[2] : 0;
        EXPECT_EQ(Run(UseRecOnMemberByKindList_routine), 0u);
        EXPECT_TRUE(CallsTo(kSpend).empty());
    }
}

TEST_F(MemberRecordsTest, RosterMarksKeepsTheMemberAndSpends) {
    SetMs8(0x75C, 1);
    Put16(ActorData(2) + kDataMember, 4); // roster index 4: never
    Put16(kRoster + 104 * 3 + 8, 7);      // member 3's roster test refuses
    Put16(ActorData(1) + kDataMember, 1);
    chosen = member[1];
    EXPECT_EQ(Run(UseRecOnMemberByRoster_routine), 1u);
    EXPECT_EQ(flagsSeen, (std::vector<u32>{0, 1, 0, 0})) << "the leader, index 4 and the refused one";
    EXPECT_EQ(modes, (std::vector<u32>{1}));
    EXPECT_EQ(Ms32(kMsLeaderChange), member[1]);
    const auto spend = CallsTo(kSpend);
    ASSERT_EQ(spend.size(), 1u);
    EXPECT_EQ(spend[0].r2, kSpendB);
}

TEST_F(MemberRecordsTest, MenuLoopSpendsOnlyAfterCode32) {
    for (u32 h = 0; h < 20; h += 2) Put16(Data(leader) + kDataAction + h, 0x100 + h);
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
        EXPECT_EQ(questions.size(), c.questions) << c.what;
        for (const auto& q : questions) EXPECT_EQ(q, (std::vector<u32>{kConfirm, 0, 0})) << c.what;
        EXPECT_EQ(CallsTo(kRemove).size(), c.result) << c.what;
        if (c.result) {
            const auto rem = CallsTo(kRemove)[0];
            EXPECT_EQ(std::vector<u32>({rem.r0, rem.r1, rem.r2}), std::vector<u32>({leader, 0, 110})) << c.what;
            EXPECT_EQ(Peek16(Data(leader) + kDataAction), 44u) << c.what;
            EXPECT_EQ(Peek16(Data(leader) + kDataAction + 2), 0x102u) << "the saved record is back";
        } else {
            EXPECT_EQ(Peek16(Data(leader) + kDataAction), 0u) << c.what;
        }
        for (u32 h = 0; h < 20; h += 2) Put16(Data(leader) + kDataAction + h, 0x100 + h);
    }
}

TEST_F(MemberRecordsTest, TheSpecialRecordUsesTheSecondMenuAndTheConfirmingBox) {
    Put16(kRecord + 4, kSpecialRecord);
    codes = {32};
    answers = {1};
    EXPECT_EQ(Run(RecMemberActionMenu_routine), 1u);
    EXPECT_EQ(CallsTo(kMenuA).size(), 0u);
    EXPECT_EQ(CallsTo(kMenuB).size(), 2u);
    EXPECT_EQ(questions, (std::vector<std::vector<u32>>{{kConfirm, 1, 1}}));
    // Screen mode 11 for the entry, then 0 after the confirming answer.
    std::vector<u32> screens;
    for (const auto& s : CallsTo(kScreen)) screens.push_back(s.r0);
    EXPECT_EQ(screens, (std::vector<u32>{11, 0}));
}

} // namespace
} // namespace member_records_test
