// The status overrides of a turn: which status settles it and with which
// message in each routine, the random step and its target tile, the leader
// test's paths, and the action record chosen through +0xD4 with its chain
// walked back. The behaviour-record presets, the entity names of the
// messages and the seeded draws are the real ones.
#include <vector>

#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace behaviour_overrides_test {
namespace {
using namespace placement_fixture;
using ov29generator::Draw;

constexpr u32 kLog = LogMessageIfSeen_routine.address, kLeaderTest = EntityKind1LeaderTest_routine.address,
              kTileTest = NeighbourTileTestF_routine.address, kSkill = EntityDecideSkill_routine.address,
              kClearD2 = ClearStatusD2_routine.address, kTargetCheck = EffectTargetCheckB_routine.address;
constexpr u32 kStepTexts = 0x022FF3DC, kSlotTexts = 0x022FF60C;

class BehaviourOverridesTest : public ov29generator::WithGenerator<grid_services::WithMessageArgs<PlacementTest>> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
        UseGenerator();
        UseMessageArgs();
        for (u32 a : {kLog, kSkill, kClearD2}) Ov29Double(a);
        // Each text pool word holds its own address, so a logged text names its row.
        for (u32 i = 0; i < 6; i++) Plant32(kStepTexts + 4 * i, kStepTexts + 4 * i);
        for (u32 i = 0; i < 8; i++) Plant32(kSlotTexts + 4 * i, kSlotTexts + 4 * i);
        Ov29Fake(kLeaderTest, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            return leader;
        });
        Ov29Fake(kTileTest, [this](u32*) { return open; });
        Ov29Fake(kTargetCheck, [this](u32* r) { return (targetable >> ((r[1] - (d + kDataObjects)) / 8)) & 1; });
        e = PutActor(6);
        d = Data(e);
        Put16(d + kDataId, 33);
        Put16(e + kEntTileX, 8);
        Put16(e + kEntTileY, 3);
    }
    struct Status {
        u32 bd, c4, d0, d2;
    };
    void Set(Status s) {
        Put8(d + kDataStatusBD, s.bd);
        Put8(d + kDataStatusC4, s.c4);
        Put8(d + kDataStatusD0, s.d0);
        Put8(d + kDataStatusD2, s.d2);
        Put16(d + kDataAction, 0x77);
        ForgetCalls();
    }
    // The text logged, 0 when none.
    u32 Logged() {
        const auto calls = CallsTo(kLog);
        EXPECT_LE(calls.size(), 1u);
        return calls.empty() ? 0 : calls[0].r1;
    }

    u32 leader = 1, open = 1, targetable = 0;
    u32 e = 0, d = 0;
};

TEST_F(BehaviourOverridesTest, StatusesThatSettleTheTurn) {
    const struct {
        Status s;
        u32 stepResult, stepText, slotResult, slotText;
    } cases[] = {
        {{3, 0, 0, 0}, 1, 0, 1, kSlotTexts},
        {{0, 1, 0, 0}, 1, kStepTexts, 1, kSlotTexts + 4},
        {{0, 4, 0, 0}, 1, kStepTexts + 8, 1, kSlotTexts + 12},
        {{0, 6, 0, 0}, 1, 0, 1, 0},
        {{0, 0, 7, 0}, 1, kStepTexts + 16, 1, kSlotTexts + 20},
        {{0, 0, 0, 1}, 1, kStepTexts + 20, 1, kSlotTexts + 24},
        {{0, 5, 0, 0}, 1, 0, 0, 0}, // goes on: the step settles by its open tile; no record for the slot
        {{0, 0, 2, 0}, 1, 0, 0, 0},
        {{0, 0, 2, 4}, 1, 0, 0, kSlotTexts + 28},
    };
    for (const auto& c : cases) {
        Set(c.s);
        EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, c.stepResult) << c.s.bd << c.s.c4 << c.s.d0 << c.s.d2;
        EXPECT_EQ(Logged(), c.stepText) << c.s.bd << c.s.c4 << c.s.d0 << c.s.d2;
        EXPECT_EQ(Named().at(0), (std::vector<u32>{0, d, 0})) << "the entity's name in slot 0";
        Set(c.s);
        EXPECT_EQ(Call(ChooseSlotBehaviour_routine, {e}).r0, c.slotResult) << c.s.bd << c.s.c4 << c.s.d0 << c.s.d2;
        EXPECT_EQ(Logged(), c.slotText) << c.s.bd << c.s.c4 << c.s.d0 << c.s.d2;
        EXPECT_EQ(Peek16(d + kDataAction), c.slotResult && c.slotText == 0 && c.s.c4 != 6 ? 20u : 1u);
    }
}

TEST_F(BehaviourOverridesTest, RandomStepPaths) {
    // +0xD8 = 2: a random direction and the tile above, whatever the direction.
    Set({0, 0, 0, 0});
    Put8(d + kDataByteD8, 2);
    PlantDraws({{8, 5}});
    EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, 1u);
    EXPECT_EQ(DrawsTaken(), 1u);
    EXPECT_EQ(Peek8(d + kDataDirection), 5u);
    EXPECT_EQ(S16(d + kDataFrontX), 8);
    EXPECT_EQ(S16(d + kDataFrontY), 2);
    Put8(d + kDataByteD8, 0);

    const struct {
        u32 leader, f1, open, coin;
        u32 result;
        std::vector<u32> draws;
        bool skill;
    } cases[] = {
        {0, 0, 1, 1, 0, {}, false},     // not the leader kind, +0xF1 not 2
        {0, 2, 1, 1, 1, {8}, false},    // +0xF1 = 2: a random direction
        {1, 0, 1, 1, 1, {}, false},     // the step is open
        {1, 0, 0, 0, 1, {2}, true},     // blocked, heads: the skill routine
        {1, 0, 0, 1, 1, {2, 8}, false}, // blocked, tails: a random direction
    };
    for (const auto& c : cases) {
        Set({0, 0, 0, 0});
        leader = c.leader;
        open = c.open;
        // A coin below 2, a direction below 8 (5).
        std::vector<Draw> script;
        for (u32 bound : c.draws) script.push_back({bound, bound == 2 ? c.coin : 5});
        PlantDraws(script);
        Put8(d + kDataDirection, 0);
        Put8(d + kDataByteF1, c.f1);
        EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, c.result) << c.leader << c.f1 << c.open << c.coin;
        EXPECT_EQ(DrawsTaken(), c.draws.size()) << c.leader << c.f1 << c.open << c.coin;
        if (!c.draws.empty() && c.draws.back() == 8) {
            EXPECT_EQ(Peek8(d + kDataDirection), 5u) << "the direction drawn";
        }
        EXPECT_EQ(CallsTo(kSkill).size(), c.skill ? 1u : 0u);
    }
    Set({0, 0, 0, 0});
    Put8(d + kDataKeep, 1);
    EXPECT_EQ(Call(BehaviourOverrideStep_routine, {e}).r0, 1u) << "+0x09 = 1";
    EXPECT_TRUE(CallsTo(kLeaderTest).empty());
}

TEST_F(BehaviourOverridesTest, SlotChosenByD4WithItsChain) {
    const struct {
        u32 chained[4];
        u32 chosen, want;
    } cases[] = {{{0, 2, 2, 2}, 3, 0}, {{0, 0, 0, 2}, 3, 2}, {{0, 0, 0, 0}, 1, 1}, {{0, 2, 0, 0}, 1, 0}};
    for (const auto& c : cases) {
        for (u32 i = 0; i < 4; i++) SetAction(d, i, 0x01 | c.chained[i], 10 + i, 1);
        targetable = 0xF;
        Set({0, 0, 0, 3});
        Put8(d + kDataChosenRecord, c.chosen);
        EXPECT_EQ(Call(ChooseSlotBehaviour_routine, {e}).r0, 1u);
        EXPECT_EQ(Peek16(d + kDataAction), 20u);
        EXPECT_EQ(Peek8(d + 0x54), c.want) << c.chosen;
    }
    // A record that is not in use, or not a target, is never chosen.
    for (u32 flags : {0x00u, 0x01u}) {
        SetAction(d, 2, flags, 12, 1);
        targetable = flags ? 0xB : 0xF;
        Set({0, 0, 0, 3});
        Put8(d + kDataChosenRecord, 2);
        EXPECT_EQ(Call(ChooseSlotBehaviour_routine, {e}).r0, 0u) << flags;
        EXPECT_EQ(ArgsOf(kClearD2, 1), (std::vector<std::vector<u32>>{{e}}));
    }
}

} // namespace
} // namespace behaviour_overrides_test
