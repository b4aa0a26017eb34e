// Removing the entity of a slot with a question: the empty slot, the question
// and closing message chosen by the entity's member record, a refusal, and
// the removal whose closing message names the entity from the copy taken
// before the mode is reset (a long name cut so that it stays a string). The
// name routine, the member record's two tests behind their veneers and the
// party panels run for real down to the creature-name formatter, the tests'
// target routines and the mode's reset.
#include <string>

#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace removal_test {
namespace {
using namespace party_area_fixture;

// The effect routine behind EffectVeneer690C's pool word, and its effect id.
constexpr u32 kEffectTarget = 0x02001800, kEffectId = 0x2A;
constexpr u32 kBoxA = OpenMessageBoxA_routine.address, kBoxB = OpenMessageBoxB_routine.address,
              kQuestion = ShowMessageBoxById_routine.address, kName = FormatEntityName_routine.address,
              kTestA = PoolVeneer9C40_routine.address, kTestB = PoolVeneer9C68_routine.address,
              kDrawFlags = GridDrawFlagsSet_routine.address, kEffect = kEffectTarget,
              kRemove = RemoveEntityFromGrid_routine.address, kCond65 = UpdatePartyCondition65_routine.address,
              kReset = ModeResetViaOv10_routine.address, kPanels = PartyPanelsRefresh_routine.address,
              kCreature = FormatCreatureName_routine.address;
constexpr u32 kEmpty = 0x970, kM = 0x980, kSecondClosing = 0x990;
constexpr u32 kTextRecords = 0x02236000, kRosterCell = 0x02238000, kRoster = 0x02238100, kRecords = 0x02239000;
// The routines behind the two veneers' words; the global byte record of the panels' test.
constexpr u32 kTargetA = 0x02237000, kTargetB = 0x02237100, kGlobalBytes = 0x02237200;

class EntityRemovalTest : public PartyAreaTest {
protected:
    void SetUp() override {
        PartyAreaTest::SetUp();
        Plant32(0x022F5F0C, kEmpty);
        Plant32(0x022E6920, kEffectTarget);
        Plant32(0x022E6924, kEffectId);
        Plant32(0x022F5F10, kM);
        Plant32(0x022F5F14, kSecondClosing);
        Plant32(0x02024FC4, kTextRecords);
        Plant32(0x020563B8, kRosterCell);
        Plant32(kRosterCell, kRoster);
        Plant32(kRoster + 0x984C, kRecords);
        Leader(0);
        victim = SecondActor(7);
        Put16(ActorData(7) + kDataMember, 2);
        Put16(kRecords + 2 * 104 + 8, 0x55); // the member record's id
        // The name routine hands the victim's data block to the creature-name
        // formatter, which writes the name as message slot 0's text (record 0).
        Ov29Through(kName, &FormatEntityName);
        Ov29Fake(kCreature, [this](u32* r) {
            EXPECT_EQ(r[0], kSecondState + 0xC9C) << "the argument block";
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], ActorData(7));
            EXPECT_EQ(r[3], 0u);
            PlantString(kTextRecords, name);
        });
        Plant32(0x022F9C48, kTargetA);
        Plant32(0x022F9C70, kTargetB);
        Ov29Through(kTestA, &PoolVeneer9C40);
        Ov29Through(kTestB, &PoolVeneer9C68);
        Ov29Fake(kTargetA, [this](u32* r) {
            EXPECT_EQ(r[0], 0x55u);
            return testA;
        });
        Ov29Fake(kTargetB, [this](u32* r) {
            EXPECT_EQ(r[0], 0x55u);
            return testB;
        });
        // The panels are not shown (global byte +2 is 0): their refresh resets the mode's panels.
        Fill(kGlobalBytes, 8, 0);
        Plant32(0x0204AF74, kGlobalBytes);
        Ov29Through(kPanels, &PartyPanelsRefresh);
        Ov29Fake(kQuestion, [this](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[0], r[2], r[3], fen::StackArg(0)}), (std::vector<u32>{0, 1, 1, 1}));
            questions.push_back(r[1]);
            return answer;
        });
        // The mode's reset overwrites message slot 0.
        Ov29Fake(kReset, [this](u32*) { PlantString(kTextRecords, "gone"); });
        Ov29Fake(kBoxB, [this](u32* r) {
            closing.push_back({r[1], String(SecondWord(0xCD4, 0))});
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[2], 1u);
        });
        for (u32 a : {kBoxA, kDrawFlags, kRemove, kCond65}) Ov29Double(a);
        Spy(kEffectTarget);
    }
    void Remove() {
        Fill(kScratch, 8, 0);
        Put8(kScratch + 4, 7);
        Call(RemoveSlotEntityAndEndMode_routine, {kScratch});
    }
    u32 victim = 0, testA = 0, testB = 0, answer = 1;
    std::string name = "Brisk";
    std::vector<u32> questions;
    std::vector<std::pair<u32, std::string>> closing;
};

TEST_F(EntityRemovalTest, EmptySlotOnlySaysSo) {
    Plant32(Ms(kMsEntityPtrTable) + 4 * 7, 0);
    Remove();
    ASSERT_EQ(CallsTo(kBoxA).size(), 1u);
    EXPECT_EQ(CallsTo(kBoxA)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kBoxA)[0].r1, kEmpty);
    EXPECT_EQ(CallsTo(kBoxA)[0].r2, 1u);
    EXPECT_EQ(CallOrder(), std::vector<u32>{kBoxA});
}

TEST_F(EntityRemovalTest, QuestionAndClosingByTheMemberRecord) {
    struct Case {
        s32 member;
        u32 testA, testB, area, question, closes;
    };
    const Case cases[] = {
        {-1, 1, 1, 0, kM, kM + 4},
        {2, 0, 0, 0, kM, kM + 4},
        {2, 1, 1, 0, kM + 3, kM + 6},
        {2, 0, 1, 0, kM + 1, kSecondClosing},
        {2, 0, 1, 185, kM + 2, kSecondClosing},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        questions.clear();
        closing.clear();
        Plant32(victim + kEntKind, kKindActor);
        Put16(ActorData(7) + kDataMember, static_cast<u32>(c.member));
        testA = c.testA, testB = c.testB;
        SetMs8(kMsAreaId, c.area);
        Remove();
        EXPECT_EQ(questions, std::vector<u32>{c.question}) << c.member << c.testA << c.testB << c.area;
        EXPECT_EQ(closing, (std::vector<std::pair<u32, std::string>>{{c.closes, "Brisk"}}));
        if (c.member < 0) {
            EXPECT_TRUE(CallsTo(kTestA).empty());
        }
    }
}

TEST_F(EntityRemovalTest, RemovedOnYesWithTheNameKept) {
    Remove();
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kName, kCreature, kTestA, kTargetA, kTestB, kTargetB, kQuestion,
                                             kDrawFlags, kEffect, kRemove, kCond65, kReset, kPanels, kReset, kBoxB}));
    EXPECT_EQ(CallsTo(kDrawFlags)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kEffect)[0].r0, kEffectId);
    EXPECT_EQ(CallsTo(kEffect)[0].r1, victim);
    const auto remove = CallsTo(kRemove)[0];
    EXPECT_EQ((std::vector<u32>{remove.r0, remove.r1, remove.r2}), (std::vector<u32>{victim, 604, 0}));
    EXPECT_EQ(closing.back().second, "Brisk") << "the copy, not the slot the reset rewrote";

    // A declined question changes nothing but the name slot.
    for (u32 a : {2u, 0u}) {
        ForgetCalls();
        answer = a;
        Remove();
        EXPECT_EQ(CallOrder().back(), kQuestion);
    }

    // A name of 64 characters or more is cut to 63.
    ForgetCalls();
    answer = 1;
    name = std::string(70, 'x');
    closing.clear();
    Remove();
    EXPECT_EQ(closing.back().second, std::string(63, 'x'));
}

} // namespace
} // namespace removal_test
