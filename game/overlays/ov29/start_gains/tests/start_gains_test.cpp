// The party's floor-start gains: the points gain by bit 72, the counter
// rise (one random short record per member; then a full rise by bit 71),
// the counter notice, and the direction toward the anchor by sign pair.
// The real definition counts, bit tests, seeded draws, entity names and
// argument words of the messages, frame waits, leader, mode check and grid
// kind veneer, the rise's effect cue, the class-15 record search (no record
// planted); the points change, the directed effect and the messages doubled
// to their contracts.
#include <vector>

#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/upk_class15.h"

namespace start_gains_test {
namespace {
using namespace placement_fixture;
using ov29generator::Draw;

constexpr u32 kPointsChange = AdjustEntityPoints_routine.address, kSlotCount = DefInstCountS16_routine.address,
              kLog = LogMessageIfSeen_routine.address, kCheck5E = StatusCheck5E_routine.address,
              kShow = ShowMessageArg_routine.address, kRefill = RefillDefInstCounts_routine.address,
              kAnchor = GetKeyPos1_routine.address, kDirected = EntityDirectedEffect634_routine.address;

// The ROM routine the grid kind veneer reaches through its pool word.
constexpr u32 kKindRoutine = 0x020F0100;
constexpr u32 kRiseEffect = 0x0155;

class StartGainsTest
    : public ov29generator::WithGenerator<
          upk_class15::WithClass15<grid_services::WithMessageArgs<ov29conditions::WithConditions<PlacementTest>>>> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
        RealConditionB(conditions);
        UseGenerator();
        UseMessageArgs();
        UseFrameSteps();
        for (u32 a : {kPointsChange, kLog, kShow, kDirected}) Ov29Double(a);
        UseEffectCues();
        Plant32(0x022E49B0, kRiseEffect); // the rise's effect, a literal of its wrapper
        Ov29Fake(kSlotCount, [](u32* r) {
            const u32 id = RecompRead16(r[0] + 4);
            return id == 0 ? 0u : id % 50 + 1; // as DefInstCount gives it
        });
        Plant32(0x022E089C, kKindRoutine);
        Fake(kKindRoutine, [this](u32*) { return kindAnswer; });
        Plant32(0x022E0430, kModeStatePointerWord); // the mode check's state
        Ov29Fake(kAnchor, [this](u32* r) {
            RecompWrite16(r[0], anchorX);
            RecompWrite16(r[1], anchorY);
        });
        UseClass15();
        Ov29Through(kCheck5E, &StatusCheck5E);
        for (u32 id = 1; id < 100; id++) Def(id, id % 50 + 1);
        Def(0, 0);
        a = PutActor(0);
        b = PutActor(1);
        SetParty({a, b});
        for (u32 e : {a, b}) {
            Fill(Data(e) + kDataStatsBits, 16, 0);
            for (u32 i = 0; i < 4; i++) SetAction(Data(e), i, 0, 0, 0);
        }
    }
    void Bit(u32 e, u32 n) {
        Put8(Data(e) + kDataStatsBits + n / 8, Peek8(Data(e) + kDataStatsBits + n / 8) | 1u << (n % 8));
    }

    u32 kindAnswer = 0;
    u32 anchorX = 0, anchorY = 0;
    u32 a = 0, b = 0;
};

TEST_F(StartGainsTest, PointGainByBit72) {
    constexpr u32 kAmount = 25;
    Plant32(0x022FAD48, kAmount);
    Bit(b, 72);
    Call(PartyPointGainBit72_routine, {1});
    EXPECT_EQ(ArgsOf(kPointsChange, 5), (std::vector<std::vector<u32>>{{b, b, kAmount, 0, 1}}));
    Put8(Data(b) + kDataSide, 1);
    ForgetCalls();
    Call(PartyPointGainBit72_routine, {0});
    EXPECT_TRUE(CallsTo(kPointsChange).empty()) << "the other side never has the bit";
}

TEST_F(StartGainsTest, CounterStepOneRandomShortRecord) {
    Ov29Double(kRefill);
    conditions = {{a, 55}, {b, 55}};
    // a: records 1 and 3 are short (full counts 11 and 13); b: all full. The
    // draw below 2 picks the candidate.
    const struct { u32 draw, raised, other; } cases[] = {{0, 1, 3}, {1, 3, 1}};
    for (const auto& c : cases) {
        ForgetCalls();
        SetAction(Data(a), 0, 0x01, 10, 11);
        SetAction(Data(a), 1, 0x01, 10, 2);
        SetAction(Data(a), 2, 0x00, 10, 0);
        SetAction(Data(a), 3, 0x01, 12, 3);
        SetAction(Data(b), 0, 0x01, 10, 11);
        Fill(grid_services::kArgState + kSsWordsCAC, 20, 0);
        PlantDraws({{2, c.draw}});
        Call(PartyActionCounterStep_routine, {0});
        EXPECT_EQ(DrawsTaken(), 1u) << "one draw for a, none for b";
        EXPECT_EQ(Counter(Data(a), c.raised), c.raised == 1 ? 3u : 4u) << "candidate " << c.draw;
        EXPECT_EQ(Counter(Data(a), c.other), c.other == 1 ? 2u : 3u);
        EXPECT_EQ(Counter(Data(b), 0), 11u);
        EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{a, kRiseEffect}}));
        EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, Data(a), 0}}));
        EXPECT_EQ(ArgWord(kSsWordsCAC, 1), 55u) << "the condition as number 1";
        EXPECT_EQ(ArgsOf(kLog, 2), (std::vector<std::vector<u32>>{{a, 0xC20}}));
        EXPECT_TRUE(CallsTo(kRefill).empty()) << "no bit 71";
    }

    ForgetCalls();
    PlantDraws({{2, 0}});
    Call(PartyActionCounterStep_routine, {1});
    EXPECT_EQ(Cues().size(), 1u) << "the effect even when quiet";
    EXPECT_TRUE(Named().empty()) << "quiet";
    EXPECT_TRUE(CallsTo(kLog).empty()) << "quiet";
}

TEST_F(StartGainsTest, FullRiseByBit71) {
    Ov29Double(kRefill);
    Plant32(0x022FAC94, 0x0C94);
    SetAction(Data(a), 0, 0x00, 10, 2); // short, not in use: still counts here
    SetAction(Data(b), 0, 0x01, 10, 11);
    Bit(a, 71);
    Bit(b, 71);
    Call(PartyActionCounterStep_routine, {0});
    EXPECT_EQ(DrawsTaken(), 0u);
    EXPECT_EQ(ArgsOf(kRefill, 4), (std::vector<std::vector<u32>>{{a, a, 1, 0}}));
    EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, Data(a), 0}}));
    EXPECT_EQ(ArgsOf(kCheck5E, 2), (std::vector<std::vector<u32>>{{a, 71}}));
    EXPECT_EQ(ArgsOf(kShow, 1), (std::vector<std::vector<u32>>{{1}}));
    EXPECT_EQ(Bytes(CallsTo(kShow)[0].r1, 6), std::vector<u8>(6, 0)) << "an argument left empty by the check";
    EXPECT_EQ(ArgsOf(kLog, 2), (std::vector<std::vector<u32>>{{a, 0x0C94}}));
}

TEST_F(StartGainsTest, NoticeNeedsAPositiveCounterAndNoQuiet) {
    constexpr u32 kOffset = 0x1000;
    Plant32(0x022FAFCC, kOffset);
    Plant32(0x022FAFD0, 0x0FD0);
    conditions = {{b, 54}};
    SetMs8(kMsGridKind, 7);
    const struct {
        s32 value;
        u32 quiet, kindAnswer;
        bool shown;
    } cases[] = {{3, 0, 0, true}, {0, 0, 0, false}, {-2, 0, 0, false}, {3, 1, 0, false}, {3, 0, 1, false}};
    for (const auto& c : cases) {
        ForgetCalls();
        kindAnswer = c.kindAnswer;
        Plant32(grid_services::kArgState + kSsWordsCC0, 0xEEEE);
        SetMs16(kOffset, static_cast<u32>(c.value));
        Call(PartyCondition54Notice_routine, {c.quiet});
        EXPECT_EQ(ArgsOf(kKindRoutine, 1), (std::vector<std::vector<u32>>{{7}})) << "the grid kind";
        EXPECT_EQ(CallsTo(kLog).size(), c.shown ? 1u : 0u) << c.value << c.quiet << c.kindAnswer;
        EXPECT_EQ(ArgWord(kSsWordsCC0, 0), c.shown ? 3u : 0xEEEEu) << "the counter as word 0";
        if (c.shown) {
            EXPECT_EQ(ArgsOf(kLog, 2)[0], (std::vector<u32>{b, 0x0FD0}));
            EXPECT_EQ(Frames(), std::vector<u32>(120, 10)) << "120 frames, tag 10";
        } else {
            EXPECT_TRUE(Frames().empty());
        }
    }
}

TEST_F(StartGainsTest, DirectionTowardTheAnchor) {
    Plant32(0x022FAF04, 0x0F04);
    conditions = {{b, 26}};
    CacheLeader(a);
    Put16(a + kEntTileX, 10);
    Put16(a + kEntTileY, 10);
    SetMs16(0xCCE4, 3);
    SetMs16(0xCCE6, 3);
    const struct {
        s32 x, y;
        u32 direction;
    } cases[] = {{10, 12, 0}, {12, 12, 1}, {12, 10, 2}, {12, 8, 3}, {10, 8, 4},
                 {8, 8, 5},   {8, 10, 6},  {8, 12, 7},  {10, 10, 0}};
    for (const auto& c : cases) {
        ForgetCalls();
        anchorX = static_cast<u32>(c.x);
        anchorY = static_cast<u32>(c.y);
        Call(PartyDirectionHint_routine, {1});
        EXPECT_EQ(ArgsOf(kDirected, 2), (std::vector<std::vector<u32>>{{a, c.direction}})) << c.x << " " << c.y;
        EXPECT_TRUE(CallsTo(kLog).empty()) << "quiet keeps only the log away";
    }
    // (-1, 5) still runs; only both -1 stop it.
    SetMs16(0xCCE4, 0xFFFF);
    SetMs16(0xCCE6, 5);
    ForgetCalls();
    Call(PartyDirectionHint_routine, {0});
    EXPECT_EQ(CallsTo(kDirected).size(), 1u);
    EXPECT_EQ(ArgsOf(kLog, 2)[0], (std::vector<u32>{b, 0x0F04}));
    SetMs16(0xCCE6, 0xFFFF);
    ForgetCalls();
    Call(PartyDirectionHint_routine, {0});
    EXPECT_TRUE(CallsTo(kDirected).empty());
    // A member in the 217..227 band does not count.
    SetMs16(0xCCE6, 5);
    Put8(Data(b) + kDataStatus, 220);
    ForgetCalls();
    Call(PartyDirectionHint_routine, {0});
    EXPECT_TRUE(CallsTo(kDirected).empty());
    conditions.insert({a, 26});
    Call(PartyDirectionHint_routine, {0});
    EXPECT_EQ(CallsTo(kDirected).size(), 1u);
    // Not in an ordinary grid kind's mode: nothing.
    SetMs8(kMsGridKind, 5);
    ForgetCalls();
    Call(PartyDirectionHint_routine, {0});
    EXPECT_TRUE(CallsTo(kDirected).empty());
    EXPECT_TRUE(CallsTo(kLog).empty());
}

} // namespace
} // namespace start_gains_test
