// Repeated actions: as many repetitions as the tile event allows, asked
// before each; the stops (leader state, the stop flags, the entity gone);
// the closing steps; the blocks and the front tile of the effect repetition.
#include <algorithm>

#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace repeated_test {
namespace {
using namespace party_area_fixture;

constexpr u32 kPresent = EntityIsPresentB_routine.address, kGridKind = FixedKindByteE_routine.address,
              kLog = LogMessageIfSeen_routine.address, kRoll = RollPreActionEffect_routine.address,
              kTileEvent = ApplyTileEvent_routine.address, kUseEntry = ResolveSlotEffect_routine.address,
              kHelper = EffectHandlerHelperA_routine.address, kChain = SlotChainMessage_routine.address,
              kAfter = ApplyCondition42Status_routine.address, kVeneer = ItemUseVeneer_routine.address,
              kResolve = ResolveEffectMid_routine.address, kReveal = ShowObjectsAtPos_routine.address,
              kPending = ApplyPendingPoints_routine.address, kName = FormatEntityName_routine.address;
constexpr u32 kGridRefuses = 0x9B0, kBlockedD0 = 0x9B1, kBlockedBF = 0x9B2, kSpecialFailed = 0x9B3;
constexpr u32 kResultWord = 0x02232000, kStepX = 0x02232100, kStepY = 0x02232200;
constexpr u32 kDefDescriptor = 0x02232300, kDefRecords = 0x02232400;

class RepeatedActionTest : public PartyAreaTest {
protected:
    void SetUp() override {
        PartyAreaTest::SetUp();
        const std::pair<u32, u32> pools[] = {{0x022F6054, kGridRefuses},   {0x022F61F8, kResultWord},
                                             {0x022F61FC, kBlockedD0},     {0x022F6200, kBlockedBF},
                                             {0x022F6204, kSpecialFailed}, {0x022F6208, kStepX},
                                             {0x022F620C, kStepY}};
        for (const auto& [pool, value] : pools) Plant32(pool, value);
        // The definition table DefInstInit counts from: every record's count 0.
        Plant32(0x02013AC0, kDefDescriptor);
        Plant32(kDefDescriptor + 8, kDefRecords);
        Fill(kDefRecords, 26 * 0x200, 0);
        // The step tables: direction 2 steps right.
        for (u32 dir = 0; dir < 8; dir++) {
            Put16(kStepX + 4 * dir, dir == 2 ? 1 : 0);
            Put16(kStepY + 4 * dir, dir == 4 ? 0xFFFF : 0);
        }
        e = Leader(0);
        Place(e, 10, 10);
        d = ActorData(0);
        Put8(d + 0x54, 2);
        Put8(d + kDataDirection, 2);
        Ov29Fake(kPresent, [this](u32*) { return present; });
        Ov29Fake(kGridKind, [this](u32*) { return gridAllows; });
        Ov29Fake(kRoll, [this](u32*) { return rolled; });
        Ov29Fake(kTileEvent, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            return repetitions;
        });
        Ov29Fake(kUseEntry, [this](u32*) {
            uses++;
            if (uses == stopAt) Put8(d + stopByte, 1);
        });
        Ov29Fake(kResolve, [this](u32* r) {
            uses++;
            instances.push_back({Peek8(fen::StackArg(1)), Peek8(fen::StackArg(1) + 6), Peek32(d + 0x18C), r[1]});
            Plant32(d + 0x18C, 7);
            if (uses == stopAt) Put8(d + stopByte, 1);
            if (resultSet) Plant32(kResultWord, 1);
        });
        for (u32 a : {kLog, kHelper, kChain, kAfter, kVeneer, kReveal, kPending}) Ov29Double(a);
        // The name routine hands the entity's data block to the creature-name formatter.
        Ov29Through(kName, &FormatEntityName);
        Ov29Double(FormatCreatureName_routine.address);
    }
    struct Instance {
        u32 byte0, count, cleared, special;
        bool operator==(const Instance&) const = default;
    };
    u32 e = 0, d = 0, present = 1, gridAllows = 1, rolled = 0, repetitions = 3, uses = 0, stopAt = 0,
        stopByte = 0x23E, resultSet = 0;
    std::vector<Instance> instances;
};

TEST_F(RepeatedActionTest, EntryUsedAsOftenAsTheTileEventAllows) {
    struct Case {
        u32 repetitions, stopAt, stopByte, leaderGone;
        u32 uses;
    };
    const Case cases[] = {{3, 0, 0x23E, 0, 3}, {0, 0, 0x23E, 0, 0}, {5, 2, 0x23E, 0, 2}, {5, 1, 0x163, 0, 1}};
    for (const Case& c : cases) {
        ForgetCalls();
        uses = 0;
        repetitions = c.repetitions;
        stopAt = c.stopAt;
        stopByte = c.stopByte;
        Put8(d + 0x163, 0);
        Put8(d + 0x23E, 9);
        Call(UseEntryRepeatedly_routine, {e});
        EXPECT_EQ(uses, c.uses) << c.repetitions << " " << c.stopAt;
        EXPECT_EQ(CallsTo(kTileEvent).size(), std::min(c.uses + 1, c.stopAt ? c.stopAt : c.uses + 1));
        for (const auto& call : CallsTo(kUseEntry))
            EXPECT_EQ((std::vector<u32>{call.r0, call.r1, call.r2, call.r3, call.stack[0]}),
                      (std::vector<u32>{e, 2, 1, 0, 0}));
        EXPECT_EQ(Arg(kHelper, 1), std::vector<u32>{1});
        EXPECT_EQ(Arg(kChain, 1), std::vector<u32>{2});
        EXPECT_EQ(Arg(kAfter, 0), std::vector<u32>{e});
    }
    // The roll sets the repeat mode, and the helper then gets 0.
    ForgetCalls();
    stopAt = 0;
    rolled = 1;
    Call(UseEntryRepeatedly_routine, {e});
    EXPECT_EQ(Peek8(d + 0x23F), 1u);
    EXPECT_EQ(Arg(kHelper, 1), std::vector<u32>{0});
}

TEST_F(RepeatedActionTest, EntryStopsOnLeaderChangeAndRefusedGrid) {
    // The leader gone after the first use: no closing steps but the helper.
    uses = 0;
    Ov29Fake(kUseEntry, [this](u32*) {
        uses++;
        Plant32(kLeaderCacheCell, 0);
        Free(e);
    });
    present = 1;
    Call(UseEntryRepeatedly_routine, {e});
    EXPECT_EQ(uses, 1u);
    EXPECT_EQ(CallsTo(kHelper).size(), 1u);
    EXPECT_TRUE(CallsTo(kChain).empty());
    EXPECT_TRUE(CallsTo(kAfter).empty());

    // A grid kind that refuses: the message before any use.
    ForgetCalls();
    e = Leader(0);
    uses = 0;
    gridAllows = 0;
    SetMs8(kMsGridKind, 5);
    Call(UseEntryRepeatedly_routine, {e});
    EXPECT_EQ(Arg(kGridKind, 0), std::vector<u32>{5});
    EXPECT_EQ(Arg(kLog, 1), std::vector<u32>{kGridRefuses});
    EXPECT_EQ(uses, 0u);
    EXPECT_TRUE(CallsTo(kTileEvent).empty());
}

TEST_F(RepeatedActionTest, EffectIdRepeatedWithATenCountInstance) {
    Put8(d + kDataLeader, 1);
    Call(UseEffectIdRepeatedly_routine, {e, 0x40});
    EXPECT_EQ(instances.size(), 3u);
    // DefInstInit's flags 0x05 with 0x0C added, and the count 10 over the definition's.
    for (const Instance& i : instances) EXPECT_EQ(i, (Instance{0x0D, 10, 0, 0})) << "+0x18C cleared before each";
    EXPECT_EQ(CallsTo(kVeneer).size(), 3u);
    ASSERT_EQ(CallsTo(kReveal).size(), 1u);
    EXPECT_EQ(Peek16(CallsTo(kReveal)[0].r0), 11u) << "the tile in front";
    EXPECT_EQ(Peek16(CallsTo(kReveal)[0].r0 + 2), 10u);
    EXPECT_EQ(Arg(kPending, 0), std::vector<u32>{e});
    EXPECT_TRUE(CallsTo(kLog).empty());

    // Effect 352: special, never reveals; its message when the result word stays 0.
    for (u32 result : {0u, 1u}) {
        ForgetCalls();
        instances.clear();
        resultSet = result;
        Call(UseEffectIdRepeatedly_routine, {e, 352});
        EXPECT_EQ(instances[0].special, 1u);
        EXPECT_TRUE(CallsTo(kReveal).empty());
        EXPECT_EQ(Arg(kLog, 1), result ? std::vector<u32>{} : std::vector<u32>{kSpecialFailed});
    }
    // No repetition at all: the closing steps still run.
    ForgetCalls();
    repetitions = 0;
    Call(UseEffectIdRepeatedly_routine, {e, 0x40});
    EXPECT_TRUE(CallsTo(kResolve).empty());
    EXPECT_EQ(CallsTo(kPending).size(), 1u);
}

TEST_F(RepeatedActionTest, EffectIdBlocksAndStops) {
    const struct { u32 d0, bf, message; } blocks[] = {{1, 0, kBlockedD0}, {1, 4, kBlockedD0}, {0, 4, kBlockedBF}};
    for (const auto& b : blocks) {
        ForgetCalls();
        Put8(d + 0xD0, b.d0);
        Put8(d + 0xBF, b.bf);
        Call(UseEffectIdRepeatedly_routine, {e, 0x40});
        EXPECT_EQ(Arg(kLog, 1), std::vector<u32>{b.message});
        EXPECT_EQ(Arg(kName, 1), std::vector<u32>{e});
        // Its name in argument slot 0: the creature name of its data block.
        const auto names = CallsTo(FormatCreatureName_routine.address);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ((std::vector<u32>{names[0].r0, names[0].r1, names[0].r2}),
                  (std::vector<u32>{kSecondState + 0xC9C, 0, d}));
        EXPECT_TRUE(CallsTo(kTileEvent).empty());
    }
    Put8(d + 0xD0, 0);
    Put8(d + 0xBF, 0);
    // The stop flag +0x163 is cleared at the start and ends the loop when raised.
    ForgetCalls();
    Put8(d + 0x163, 1);
    uses = 0;
    stopAt = 2;
    stopByte = 0x163;
    repetitions = 5;
    Call(UseEffectIdRepeatedly_routine, {e, 0x40});
    EXPECT_EQ(uses, 2u);
    // Gone after a use: nothing more.
    ForgetCalls();
    uses = 0;
    stopAt = 0;
    Ov29Fake(kPresent, [](u32*) { return 0u; });
    Call(UseEffectIdRepeatedly_routine, {e, 0x40});
    EXPECT_EQ(uses, 1u);
    EXPECT_TRUE(CallsTo(kPending).empty());
}

} // namespace
} // namespace repeated_test
