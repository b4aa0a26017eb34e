// Starting an animation at once (fields, sequence by the special rules, the
// random phase, the party-side reset) and the sweeps over the third list and
// the party slots. The animation choice, the setters, the sequence setter,
// the kind handle table, the game's 16-bit generator and the sight test with
// its tile rule, the party panels' reset with the names and the sight test's
// own predicates and the held-record test (no entity holds one) are the real
// routines; the object's start (the object engine over the sprite resources)
// is recorded, the ROM's condition test answers by its contract.
#include <set>

#include "game/overlays/ov29/tests/animation_fixture.h"
#include "game/overlays/ov29/tests/planted_names.h"
#include "game/overlays/ov29/tests/party_panels.h"

namespace anim_start_test {
namespace {
using namespace animation_fixture;

constexpr u32 kHandleCell = 0x02242000, kHandles = 0x02242100, kRandCell = 0x02242300;
constexpr u32 kSequenceIndex = 9, kFixedSequence = 0x1F3;
constexpr u32 kStart = ObjRecSetupAndStart_routine.address, kSees = EntityCanSeeEntity_routine.address;
constexpr u32 kConditionTest = 0x023D5000;
constexpr u32 kObjRequestedSeq = 0x70, kObjCurrentSeq = 0x72, kObjFrame = 0x43;

class AnimStartTest : public AnimationFixture,
                      public ov29planted::WithPlantedNames<AnimStartTest>,
                      public ov29panels::WithPartyPanels<AnimStartTest> {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        Plant32(0x02304950, kSequenceIndex);
        Plant32(0x022F73A0, kHandleCell); // ModeTable16B's table
        Plant32(kHandleCell, kHandles);
        Plant32(0x022F73A4, 0);
        Fill(kHandles, 64, 0);
        Put16(kHandles + 2 * kSequenceIndex, kFixedSequence);
        Plant32(0x02002270, kRandCell); // Rand16Next's state
        Put16(kRandCell, 0);
        // ObjRecSetupAndStart(object, animation, facing, s16 first unit;
        // stacked palette, random mask, loop, target).
        Fake(kStart, [](u32* r) {
            EXPECT_LT(r[1], 0x100u) << "an animation";
            EXPECT_LT(r[2], 8u) << "a facing";
            EXPECT_LT(fen::StackArg(1), 4u) << "a random phase";
        });
        UsePartyPanels();
        UseTextRecords();
        UseFormatter();
        UsePlantedNames(kKindTablePtr);
        Plant32(0x02301D80, kConditionTest);
        Ov29Fake(kConditionTest, [](u32* r) {
            EXPECT_LT(r[1], 128u) << "a condition number";
            return 0u;
        });
    }
    // The next phase of the game's generator from its state.
    u32 NextPhase() { return (Peek16(kRandCell) * 109u + 1021u) & 3; }
};

TEST_F(AnimStartTest, StartRecordsIdAndDirectionAndStartsTheObject) {
    const u32 e = Stand(5, 3, 3, 6);
    Put8(e + kEntAnimStep, 1);
    Put8(e + kEntAnimState, 4);
    Put8(e + kEntAnimFlag, 1);
    Put16(e + kEntGfxResource, 0x0123);
    Put8(e + kEntAllocIndex, 0xC4); // an unsigned byte
    Put16(e + kEntFirstUnit, 0xFFF0);
    Put8(e + kEntAnimStep - 1, 0x61);
    Put8(e + kEntAnimStep + 1, 0x62);
    Put16(kRandCell, 0x1234);
    PlantZero(kModeStateBlock + kMsRestoreByte1A245, 1); // the entity's own sequence
    const u32 phase = NextPhase();
    const u32 nextState = (0x1234 * 109u + 1021u) & 0xFFFF;
    fentest::MemoryWatch watch = WatchMemory();
    Call(StartEntityAnimation_routine, {e, 0x18B}); // an id past 0x7F, as a byte
    // The id and direction as bytes, the step, state and flag cleared (not
    // their neighbours), the sequence requested and current, the frame
    // restarted, the generator stepped; the panels stay (not party-side).
    watch.ExpectChanges({fentest::At8(e + kEntAnimRequest, 0x8B), fentest::At8(e + kEntAnim, 0x8B),
                         fentest::At8(e + kEntFacingRequest, 6), fentest::At8(e + kEntFacing, 6),
                         fentest::At8(e + kEntAnimStep, 0), fentest::At8(e + kEntAnimState, 0),
                         fentest::At8(e + kEntAnimFlag, 0), fentest::At16(e + kEntObject + kObjRequestedSeq, 0x0123),
                         fentest::At16(e + kEntObject + kObjCurrentSeq, 0x0123),
                         fentest::At8(e + kEntObject + kObjFrame, 255), fentest::At16(kRandCell, nextState)});
    // The state and the flag beside it both end 0: only the stores' widths tell them apart.
    watch.ExpectFieldWidths(
        [e](u32 a) { return a == e + kEntAnimState || a == e + kEntAnimFlag || a == e + kEntAnimStep ? 1u : 0u; });
    // ObjRecSetupAndStart(object, animation, facing, s16 first unit; palette, phase, loop 0, target 0).
    ExpectCallsTo(kStart, {{e + kEntObject, 0x8B, 6, 0xFFFFFFF0, 0xC4, phase, 0, 0}});
    EXPECT_FALSE(PanelsShown());
}

TEST_F(AnimStartTest, SameIdRestartsWithANewPhase) {
    const u32 e = Stand(5, 3, 3, 2);
    std::vector<u32> phases;
    for (u32 i = 0; i < 4; i++) {
        phases.push_back(NextPhase());
        Call(StartEntityAnimation_routine, {e, 7});
    }
    const auto starts = CallsTo(kStart);
    ASSERT_EQ(starts.size(), 4u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(starts[i].stack[1], phases[i]) << i;
    EXPECT_NE(phases, std::vector<u32>(4, phases[0])) << "the phases change";
}

TEST_F(AnimStartTest, SequenceBySpecialRules) {
    const struct {
        u32 d8, modeSwitch;
        bool focus;
        u32 want;
    } cases[] = {
        {0, 0, false, 0x0123},        {0, 1, false, kFixedSequence}, {0, 1, true, 0x0123},
        {2, 0, true, kFixedSequence}, {2, 1, true, kFixedSequence},  {3, 0, false, 0x0123},
        {1, 0, false, 0x0123}, // only the special value 2 itself
    };
    const u32 e = Stand(5, 3, 3), d = ActorData(5);
    Put16(e + kEntGfxResource, 0x0123);
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(d + kDataByteD8, c.d8);
        SetMs8(kMsRestoreByte1A245, c.modeSwitch);
        SetMs32(kMsFollowed, c.focus ? e : Actor(6));
        Call(StartEntityAnimation_routine, {e, 5});
        EXPECT_EQ(Peek16(e + kEntObject + kObjRequestedSeq), c.want) << c.d8 << " " << c.modeSwitch << c.focus;
    }
}

TEST_F(AnimStartTest, PartySideEntityResetsTheModeDisplayAfterTheStart) {
    const u32 e = Stand(1, 3, 3);
    PlantZero(ActorData(1) + kDataNoExtraStep, 1); // a member the panels show,
    PlantZero(ActorData(1) + kDataMember, 2);      // member record 0
    Call(StartEntityAnimation_routine, {e, 5});
    // The object started, then the party's panels rebuilt: the entity, a
    // party member, on the first one under its member's name.
    std::vector<u32> order;
    for (u32 a : CallOrder())
        if (a == kStart || a == ov29panels::kPanelFill) order.push_back(a);
    EXPECT_EQ(order, (std::vector<u32>{kStart, ov29panels::kPanelFill}));
    EXPECT_TRUE(PanelUsed(0));
    EXPECT_EQ(PanelName(0), "Ally0");
    EXPECT_FALSE(PanelUsed(1));
    EXPECT_TRUE(PanelsShown());
}

TEST_F(AnimStartTest, BothRestartSweepsStartEveryLiveThirdListEntity) {
    for (const fen::Routine* sweep : {&RestartSlotAnimations_routine, &RestartSlotAnimations_at_02304954_routine}) {
        ForgetCalls();
        const u32 a = ThirdActor(0, 5), b = ThirdActor(19, 6), gone = ThirdActor(3, 7);
        Free(gone);
        Put8(ActorData(6) + kDataStatusBD, 3);
        for (u32 e : {a, b, gone}) Put8(e + kEntAnimRequest, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        Call(*sweep, {});
        watch.ExpectChangesWithin({{gone, gone + kGridEntityBytes}}, {}); // a free record is never started
        EXPECT_EQ(Peek8(a + kEntAnimRequest), 7u);
        EXPECT_EQ(Peek8(a + kEntAnim), 7u);
        EXPECT_EQ(Peek8(b + kEntAnimRequest), 5u);
        EXPECT_EQ(Peek8(gone + kEntAnimRequest), 0xEEu);
        const auto starts = CallsTo(kStart);
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[0].r0, a + kEntObject) << "slot order";
        EXPECT_EQ(starts[1].r0, b + kEntObject);
        // Every slot asked about, in order, with the pointer the list holds there.
        std::vector<fentest::ArgList> asked;
        for (u32 k = 0; k < kThirdListSlots; k++) asked.push_back({Peek32(Ms(kMsThirdListPtrs) + 4 * k)});
        ExpectCallsTo(EntityExists_at_023047B8_routine, asked);
    }
}

TEST_F(AnimStartTest, TurnCountersPoseOnEvenValues) {
    const struct {
        u32 counter, dir, left;
        bool posed;
        u32 facing;
    } cases[] = {{1, 0, 0, true, 7}, {2, 3, 1, false, 0xEE}, {3, 5, 2, true, 4}, {0, 5, 0, false, 0xEE}};
    const u32 thirdSlots[] = {0, 2, 4, 19}; // the list's last slot among them
    for (u32 k = 0; k < 4; k++) {
        const u32 e = ThirdActor(thirdSlots[k], 4 + k, 10, 10, cases[k].dir);
        Put8(ActorData(4 + k) + kDataTurnCounter - 1, 0x63);
        Put8(ActorData(4 + k) + kDataTurnCounter + 1, 0x64);
        Put8(ActorData(4 + k) + kDataTurnCounter, cases[k].counter);
        Put8(e + kEntFacingRequest, 0xEE);
        Put8(e + kEntAnimRequest, 0xEE);
    }
    // After the list's twenty, one whose counter runs: no slot of it.
    ThirdActor(20, 8, 10, 10, 0);
    Put8(ActorData(8) + kDataTurnCounter, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(StepTurnCounters_routine, {});
    // Each running counter one less (the neighbours kept); on an even value
    // left the pose: animation 0 restarted, facing the next direction.
    std::vector<fentest::ChangedBytes> rows;
    for (u32 k = 0; k < 4; k++) {
        const auto& c = cases[k];
        if (c.counter != 0) rows.push_back(fentest::At8(ActorData(4 + k) + kDataTurnCounter, c.left));
        if (c.posed)
            rows =
                rows + std::vector<fentest::ChangedBytes>{fentest::At8(Actor(4 + k) + kEntAnimRequest, 0),
                                                          fentest::At8(Actor(4 + k) + kEntAnimStep, 0),
                                                          fentest::At8(Actor(4 + k) + kEntFacingRequest, c.facing)};
    }
    watch.ExpectChanges(rows);
    for (u32 k = 0; k < 4; k++) {
        const auto& c = cases[k];
        EXPECT_EQ(Peek8(ActorData(4 + k) + kDataTurnCounter), c.left) << k;
        EXPECT_EQ(Peek8(Actor(4 + k) + kEntFacingRequest), c.facing) << k;
        EXPECT_EQ(Peek8(Actor(4 + k) + kEntAnimRequest), c.posed ? 0u : 0xEEu) << k;
        EXPECT_EQ(Peek8(ActorData(4 + k) + kDataDirection), c.dir) << "the data direction stays";
        EXPECT_EQ(Peek8(ActorData(4 + k) + kDataTurnCounter - 1), 0x63u) << "the counter's neighbours";
        EXPECT_EQ(Peek8(ActorData(4 + k) + kDataTurnCounter + 1), 0x64u);
    }
}

class PartyAreaTest : public AnimStartTest {
protected:
    void SetUp() override {
        AnimStartTest::SetUp();
        // The sight test runs for real; the tiles are corridor tiles, so the
        // range rule decides.
        Ov29Through(kSees, &EntityCanSeeEntity);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put8(Tile(x, y) + kTileArea, kTrNoRoom);
        SetMs8(kMsDisplay1A23D, 2);
    }
    u32 Member(u32 slot, s32 x, s32 y) { return Stand(slot, x, y); }
};

TEST_F(PartyAreaTest, FirstMemberInRangeAnswers) {
    const u32 me = Member(1, 10, 10);
    Member(0, 30, 30);
    Member(2, 12, 11);
    Member(3, 11, 10);
    EXPECT_EQ(CallChanging(PartyMemberAreaTest_routine, {me}, {}), 1u);
    // (seer, seen): slot 3 is not tried after slot 2 answered.
    ExpectCallsTo(kSees, {{me, Actor(0)}, {me, Actor(2)}});
    // The validity copy is asked of the members tried (and of the seer by the
    // sight test's own predicates), never of slot 3.
    const auto asked = Asked(EntityExists_at_023000E4_routine.address);
    EXPECT_EQ(std::set<u32>(asked.begin(), asked.end()), (std::set<u32>{Actor(0), me, Actor(2)}));

    // The last slot alone in range.
    Put16(Actor(2) + kEntTileX, 40);
    ForgetCalls();
    EXPECT_EQ(CallChanging(PartyMemberAreaTest_routine, {me}, {}), 1u);
    ExpectCallsTo(kSees, {{me, Actor(0)}, {me, Actor(2)}, {me, Actor(3)}});
}

TEST_F(PartyAreaTest, NoneInRangeOrOtherSide) {
    const u32 me = Member(1, 10, 10);
    Member(0, 30, 30);
    Free(Member(2, 11, 10));
    Member(4, 11, 11); // in range, in the slot after the party's four: no member
    EXPECT_EQ(CallChanging(PartyMemberAreaTest_routine, {me}, {}), 0u);
    ExpectCallsTo(kSees, {{me, Actor(0)}}); // only slot 0 is a live other member

    ForgetCalls();
    Member(3, 11, 10);
    Put8(ActorData(1) + kDataSide, 1);
    EXPECT_EQ(CallChanging(PartyMemberAreaTest_routine, {me}, {}), 0u);
    EXPECT_TRUE(CallOrder().empty()) << "a second-side entity asks nothing";
}

} // namespace
} // namespace anim_start_test
