// Removing the entity of a slot with a question: the empty slot, the question
// and closing message chosen by the entity's member record, a refusal, and
// the removal whose closing message names the entity from the copy taken
// before the mode is reset (a long name cut so that it stays a string). The
// naming down to the creature names, the member record's two tests behind
// their veneers, the message boxes (message_boxes.h), the removal from the
// grid, the party's condition-65 note, the mode's reset and the party panels
// run for real, and so do the grid's drawing flags and the tile's redraw
// (recorded; no overview glyphs are loaded, so nothing is painted); doubled
// by their contracts are the routines without a translation (the tests behind
// the veneers' words, the effect behind its veneer's word, the entity's
// blocks' release, the mode's word 20 and overlay 10's panel fill).
#include <string>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/message_boxes.h"
#include "game/overlays/ov29/tests/panel_rebuild.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace removal_test {
namespace {
using namespace party_area_fixture;
using ov29boxes::BoxPrint;

// The effect routine behind EffectVeneer690C's pool word, and its effect id.
constexpr u32 kEffectTarget = 0x02001800, kEffectId = 0x2A;
constexpr u32 kDrawFlags = GridDrawFlagsSet_routine.address, kDrawTiles = DrawGridTiles_routine.address,
              kBlocks = ReleaseEntityBlocks_routine.address, kWord20 = ModeGlobalWord20_routine.address;
constexpr u32 kEmpty = 0x970, kM = 0x980, kSecondClosing = 0x990;
// The routines behind the two veneers' words; the global byte record of the panels' test.
constexpr u32 kTargetA = 0x02237000, kTargetB = 0x02237100, kGlobalBytes = 0x02237200;
constexpr u32 kControlVar = 0x02237300, kControl = 0x02237400;
constexpr u32 kRemovalWord = 0x02237A00, kIconVar = 0x02237A10, kIcons = 0x02237A20;
// The overview's switch records, the overview record (no glyphs) and the
// default glyphs, all 0; the draw state's layer A byte.
constexpr u32 kSwitchRecord = 0x02238200, kOverview = 0x02238220, kOverviewSwitches = 0x02238240,
              kGlyphDefaults = 0x02238250, kDsLayerADrawn = 0xE447;
constexpr u32 kVictimKind = 0x1C2, kRemovalCause = 604;
constexpr u32 kCond65 = 65, kMemberId = 0x8155;
// The id as its tests are handed it: extended from the signed halfword.
constexpr u32 kMemberIdArg = 0xFFFF8155;

class EntityRemovalTest : public PartyAreaTest,
                          public ov29real::WithPanelRebuild<EntityRemovalTest>,
                          public ov29names::WithCreatureNames<EntityRemovalTest>,
                          public ov29colours::WithGridColours<EntityRemovalTest>,
                          public ov29boxes::WithMessageBoxes<EntityRemovalTest> {
protected:
    using ov29names::WithCreatureNames<EntityRemovalTest>::UseCreatureNames,
        ov29names::WithCreatureNames<EntityRemovalTest>::kNameMembers;
    void SetUp() override {
        PartyAreaTest::SetUp();
        // The control block the reset and the panels' refresh use, its panels
        // rebuilt over overlay 10 (the ModeState block bound anew, its tables laid out).
        Plant32(0x022E8CE4, kControlVar);
        Plant32(0x022E8240, kControlVar);
        Plant32(kControlVar, kControl);
        Fill(kControl, 0x230, 0);
        UsePanelRebuild(kControlVar);
        UsePanelFill();
        LayOutTables();
        UseGameHeap();
        UseMessageLog();
        UseCreatureNames();
        UseMessageBoxes();
        UseBoxFrames();
        // Effects shown, not a restored floor, the area's property +0x12 0.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        SetMs8(kMsAreaProperty012, 0);
        Plant32(0x022F5F0C, kEmpty);
        Plant32(0x022E6920, kEffectTarget);
        Plant32(0x022E6924, kEffectId);
        Plant32(0x022F5F10, kM);
        Plant32(0x022F5F14, kSecondClosing);
        leader = Leader(0);
        NameActor(0);
        victim = SecondActor(7);
        Put16(ActorData(7) + kDataKindId, kVictimKind);
        NameActor(7);
        Place(victim, 12, 10);
        Plant32(TileAt(12, 10) + kTrOccupant, victim);
        Put16(ActorData(7) + kDataMember, 2);
        // The member record's id, signed: its tests see it extended from the halfword.
        Put16(kNameMembers + 2 * roster::kTeamRecSize + 8, kMemberId);
        Plant32(0x022F9C48, kTargetA);
        Plant32(0x022F9C70, kTargetB);
        Ov29Fake(kTargetA, [this](u32* r) {
            EXPECT_EQ(r[0], kMemberIdArg);
            return testA;
        });
        Ov29Fake(kTargetB, [this](u32* r) {
            EXPECT_EQ(r[0], kMemberIdArg);
            return testB;
        });
        // The panels are not shown (global byte +2 is 0): their refresh resets the mode's panels.
        Fill(kGlobalBytes, 8, 0);
        Plant32(0x0204AF74, kGlobalBytes);
        // The removal's words: its cleared word, the causes that skip the
        // question (none of them this one), the status icons with no element.
        Plant32(0x022F85D4, kRemovalWord);
        for (u32 pool = 0x022F85D8; pool <= 0x022F85EC; pool += 4) Plant32(pool, 0x250);
        Plant32(0x022DD838, kIconVar);
        Plant32(kIconVar, kIcons);
        Fill(kIcons, 4 + 22 * 80, 0);
        // The grid's drawing flags and the tile redraw, recorded, over the
        // grid-mode bytes, the overview's switch records and an overview
        // without glyphs; ReleaseEntityBlocks (entity, 1) recorded; the effect
        // (id, entity) sees whether the entity is still on the grid; the
        // mode's word 20 is 0.
        Ov29Through(kDrawFlags, &GridDrawFlagsSet);
        Ov29Through(kDrawTiles, &DrawGridTiles);
        for (u32 pool : {0x0204AEACu, 0x0204AECCu, 0x0204AEDCu, 0x0204AF54u}) Plant32(pool, kGlobalBytes);
        const std::pair<u32, u32> drawPools[] = {{0x0233A158, kSwitchRecord},
                                                 {0x023398CC, kOverview},
                                                 {0x023398D0, kOverviewSwitches},
                                                 {0x023398C4, kGlyphDefaults}};
        for (const auto& [pool, value] : drawPools) Plant32(pool, value);
        Fill(kSwitchRecord, 0x80, 0);
        Put8(Ms(kMsGridDrawState + kDsLayerADrawn), 1);
        Ov29Double(kBlocks);
        Ov29Returns(kWord20, 0);
        Fake(kEffectTarget, [this](u32* r) { effectOnLiveVictim = Peek32(r[1] + kEntKind) != kKindFree; });
        // The condition test of the party's note: condition 65 where the test sets it.
        Ov29Through(EntityHasConditionB_routine.address, &EntityHasConditionB, [this](u32* r) {
            ov29conditions::SetConditionBit(r[0], r[1], r[0] == leader && r[1] == kCond65 && leaderHas65);
        });
        // Translated since the fixture doubled them: the real ones answer.
        UseRealTileLookups(kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
    }
    void Remove() {
        ForgetCalls();
        boxPrints.clear();
        // The slot index a byte among set bytes: a wider read of it finds no slot.
        PlantDistinct(kScratch, 8, 52);
        Put8(kScratch + 4, 7);
        Call(RemoveSlotEntityAndEndMode_routine, {kScratch});
    }
    // A box with the text of `id`, and the name in slot 0 as it printed.
    static BoxPrint Box(u32 id, const std::string& slot0, bool asks = false) {
        return {"T" + std::to_string(id), slot0, asks};
    }
    std::string VictimName() { return ActorName(7); }
    // The mode's words a box's wait stores, as the floor starts them: no run
    // flag to pass on while the box waits.
    void WaitWordsAsTheFloorStarts() {
        SetMs32(kMsHalf1D8, 0xFFFFFFFF);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78C, 0);
    }
    // Nothing of the mode's block changes but those words, stored as they were.
    void ExpectOnlyTheWaitWordsStored(fentest::MemoryWatch& watch) {
        watch.ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}},
                                  {fentest::At32(Ms(kMsHalf1D8), 0xFFFFFFFF), fentest::At8(Ms(kMsByte78B), 0),
                                   fentest::At8(Ms(kMsByte78C), 0)});
    }
    u32 leader = 0, victim = 0, testA = 0, testB = 0;
    bool leaderHas65 = false, effectOnLiveVictim = false;
};

TEST_F(EntityRemovalTest, EmptySlotOnlySaysSo) {
    Plant32(Ms(kMsEntityPtrTable) + 4 * 7, 0);
    WaitWordsAsTheFloorStarts();
    fentest::MemoryWatch watch = WatchMemory();
    Remove();
    ExpectOnlyTheWaitWordsStored(watch);
    EXPECT_EQ(boxPrints, std::vector<BoxPrint>{Box(kEmpty, "")});
    EXPECT_EQ(ScreenModes().back(), 0u) << "the box's screen mode";
    EXPECT_TRUE(NoBoxOpen());
    EXPECT_TRUE(CallsTo(kDrawTiles).empty());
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
        {0, 1, 1, 0, kM + 3, kM + 6}, // member 0 has its record too
        {2, 0, 1, 0, kM + 1, kSecondClosing},
        {2, 0, 1, 185, kM + 2, kSecondClosing},
    };
    Put16(kNameMembers + 8, kMemberId); // member 0's record, of the same id
    for (const Case& c : cases) {
        Plant32(victim + kEntKind, kKindActor);
        Put16(ActorData(7) + kDataMember, static_cast<u32>(c.member));
        testA = c.testA, testB = c.testB;
        SetMs8(kMsAreaId, c.area);
        Remove();
        EXPECT_EQ(boxPrints,
                  (std::vector<BoxPrint>{Box(c.question, VictimName(), true), Box(c.closes, VictimName())}))
            << c.member << c.testA << c.testB << c.area;
        if (c.member < 0) {
            EXPECT_TRUE(CallsTo(kTargetA).empty());
        }
    }
    // A member past a byte has its own record, not that of its low byte's member.
    Put16(kNameMembers + 0x102 * roster::kTeamRecSize + 8, kMemberId);
    Put16(kNameMembers + 2 * roster::kTeamRecSize + 8, 0x1234);
    Plant32(victim + kEntKind, kKindActor);
    Put16(ActorData(7) + kDataMember, 0x102);
    testA = 1, testB = 1;
    SetMs8(kMsAreaId, 0);
    Remove();
    EXPECT_EQ(boxPrints, (std::vector<BoxPrint>{Box(kM + 3, VictimName(), true), Box(kM + 6, VictimName())}));
    ExpectCallsTo(kTargetA, {{kMemberIdArg}});
}

TEST_F(EntityRemovalTest, RemovedOnYesWithTheNameKept) {
    leaderHas65 = true;
    Ov29Through(ChoiceSpecFill_routine.address, &ChoiceSpecFill);
    Remove();
    // The question's choice: the cursor on the first item, no cancel.
    ASSERT_EQ(CallsTo(ChoiceSpecFill_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ChoiceSpecFill_routine.address)[0].r1, 1u);
    EXPECT_EQ(CallsTo(ChoiceSpecFill_routine.address)[0].stack[0] & 0xFF, 1u);
    EXPECT_EQ(CallsTo(kDrawFlags)[0].r0, 0u);
    EXPECT_EQ(Peek8(Ms(kMsGridDrawState + kDsLayerADrawn)), 0u) << "layer A's drawing off";
    EXPECT_TRUE(effectOnLiveVictim) << "the effect plays before the entity leaves";
    // Off the grid: its tile and record free, the third list rebuilt.
    EXPECT_EQ(Peek32(victim + kEntKind), kKindFree);
    EXPECT_EQ(Peek32(TileAt(12, 10) + kTrOccupant), 0u);
    EXPECT_EQ(Ms8(kMsRebuildRequest), 1u);
    EXPECT_EQ(Arg(kDrawTiles, 0), std::vector<u32>{12});
    EXPECT_EQ(Arg(kDrawTiles, 1), std::vector<u32>{10});
    EXPECT_EQ(Arg(kBlocks, 0), std::vector<u32>{victim});
    EXPECT_EQ(Arg(kBlocks, 1), std::vector<u32>{1});
    EXPECT_EQ(Ms8(kMsPartyCond65), 1u) << "the party's condition-65 note";
    // The mode's reset refills the leader's panel, the closing box names the removed entity.
    EXPECT_FALSE(panelNames.empty());
    for (const std::string& n : panelNames) EXPECT_EQ(n, ActorName(0));
    EXPECT_EQ(boxPrints.back(), Box(kM + 4, VictimName()));
    EXPECT_EQ(ScreenModes().back(), 11u) << "left in screen mode 11";
    EXPECT_TRUE(NoBoxOpen());

    // A declined question changes nothing but the name slot.
    for (u32 a : {2u, 0u}) {
        Plant32(victim + kEntKind, kKindActor);
        Plant32(TileAt(12, 10) + kTrOccupant, victim);
        boxAnswer = a;
        fentest::MemoryWatch watch = WatchMemory();
        Remove();
        watch.ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}}, {}); // nothing there
        EXPECT_EQ(boxPrints, (std::vector<BoxPrint>{Box(kM, VictimName(), true)}));
        EXPECT_EQ(Peek32(victim + kEntKind), kKindActor);
        EXPECT_EQ(Peek32(TileAt(12, 10) + kTrOccupant), victim);
        EXPECT_TRUE(CallsTo(kDrawTiles).empty());
    }

    // A name of 64 characters or more is cut to 63 in the copy the closing names.
    boxAnswer = 1;
    ov29services::texts[kKindNameText + kVictimKind] = std::string(70, 'x');
    Remove();
    ASSERT_EQ(boxPrints.size(), 2u);
    EXPECT_EQ(boxPrints[0].slot0, "B78:" + std::string(70, 'x') + ":189") << "the whole name asked about";
    EXPECT_EQ(boxPrints[1].slot0, ("B78:" + std::string(70, 'x')).substr(0, 63));
}

TEST_F(EntityRemovalTest, TheRemovalCalledDirectlyNeverReadsItsFirstArgument) {
    // r0 (the leader) is no pointer here: the routine must not use it. The
    // entity is taken off by (entity, cause 604, 0) between the two boxes.
    constexpr u32 kRemove = RemoveEntityFromGrid_routine.address;
    Ov29Through(kRemove, &RemoveEntityFromGrid);
    // An empty slot given directly: only its message, nothing removed.
    ForgetCalls();
    boxPrints.clear();
    WaitWordsAsTheFloorStarts();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(RemoveEntityAndEndMode_routine, {0xC5A5A5A5, 0, 0});
        ExpectOnlyTheWaitWordsStored(watch);
    }
    EXPECT_EQ(boxPrints, std::vector<BoxPrint>{Box(kEmpty, "")});
    EXPECT_TRUE(CallsTo(kRemove).empty());
    ForgetCalls();
    boxPrints.clear();
    Call(RemoveEntityAndEndMode_routine, {0xC5A5A5A5, victim, 0});
    EXPECT_EQ(boxPrints, (std::vector<BoxPrint>{Box(kM, VictimName(), true), Box(kM + 4, VictimName())}));
    ExpectCallsTo(kRemove, {{victim, kRemovalCause, 0}});
    EXPECT_EQ(Peek32(victim + kEntKind), kKindFree);
}

} // namespace
} // namespace removal_test
