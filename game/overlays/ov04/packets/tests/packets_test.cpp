// The header-packet check (kind before sum, whatever the mode), the channel-1
// answer handler, the weighted kind pick against a host walk of the table,
// and the counter advanced once per replaced kind.
#include <array>

#include "game/overlays/ov04/tests/item_exchange_fixture.h"

namespace ov04_packets_test {
namespace {
using namespace ov04test;

constexpr u32 kPacket = 0x02354000, kBlockAt = 0x02360000, kTable = 0x02358000, kRec = 0x02359000;

class Ov4PacketsTest : public ItemExchangeTest {
protected:
    void SetUp() override {
        ItemExchangeTest::SetUp();
        Fill(kBlockAt, kWbMinBytes, 0);
        Plant32(kWorkPtr, kBlockAt);
        Plant32(kBlockAt + kWbKindTable, kTable);
    }
    // A header packet: kind, language, name bytes, count, and the right sum.
    void PlantHeader(u32 kind, u32 count) {
        Fill(kPacket, 26, 0);
        Put8(kPacket + kPkKind, kind);
        Put8(kPacket + kPkKind + 1, 0x9C); // the kind is one byte: its neighbour is no part of it
        Put8(kPacket + kPkLanguage, 1);
        for (u32 i = 0; i < 20; i++) Put8(kPacket + 4 + i, 0x41 + i);
        Put16(kPacket + 24, count);
        u32 sum = 0;
        for (u32 i = 4; i < 26; i++) sum += Peek8(kPacket + i);
        Put8(kPacket + kPkSum, sum);
    }
    void PlantTable(const std::vector<std::pair<int, int>>& entries, int count) {
        Put16(kTable, static_cast<u32>(count));
        for (size_t i = 0; i < entries.size(); i++) {
            Put16(kTable + 2 + 4 * static_cast<u32>(i), static_cast<u32>(entries[i].first));
            Put16(kTable + 4 + 4 * static_cast<u32>(i), static_cast<u32>(entries[i].second));
        }
    }
};

TEST_F(Ov4PacketsTest, HeaderCheckTestsKindBeforeSumInEitherMode) {
    const struct {
        u32 kind;
        bool breakSum;
        u32 expected;
    } kCases[] = {{20, false, 1}, {20, true, 3}, {19, false, 2}, {19, true, 2}, {0, false, 2}};
    for (u32 mode : {0u, 1u, 5u})
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " kind " << c.kind << " broken " << c.breakSum);
            Plant32(kGlobals + kGlobMode, mode);
            PlantHeader(c.kind, 1000);
            if (c.breakSum) Put8(kPacket + kPkSum, Peek8(kPacket + kPkSum) + 1);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Ov4CheckHeaderPacket_routine, {kPacket}).r0, c.expected);
            watch.ExpectUnchanged();
        }
    // Overlay 1's sum covers the 22 bytes after the header, no more.
    PlantHeader(20, 1000);
    Put8(kPacket + 26, 0x55);
    EXPECT_EQ(Call(Ov4CheckHeaderPacket_routine, {kPacket}).r0, 1u);
    Put8(kPacket + 25, Peek8(kPacket + 25) + 1);
    EXPECT_EQ(Call(Ov4CheckHeaderPacket_routine, {kPacket}).r0, 3u);
}

TEST_F(Ov4PacketsTest, AnswerKeepsThePartnersByteAndMovesToTheAnswerState) {
    Plant32(kAnswerStatePool, 0x12343400); // a whole word
    Spy(Ov1LinkHandlerAck_routine.address);
    for (u32 answer : {1u, 0u}) {
        Put8(kPacket, answer);
        Put8(kBlockAt + kWbAnswer, 7);
        Plant32(kBlockAt + kWbState, 0x3000);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov4AnswerReceived_routine, {0x11, kPacket});
        watch.ExpectChanges(
            {fentest::At8(kBlockAt + kWbAnswer, answer), fentest::At32(kBlockAt + kWbState, 0x12343400)});
        // The handler's arguments go on unchanged.
        ExpectCallsTo(Ov1LinkHandlerAck_routine.address, {{0x11, kPacket}});
    }
}

// The table walk as a host model: the first entry whose cumulative weight
// exceeds r, the last one when none does; a count of 1 or less is the first.
int ModelPick(const std::vector<std::pair<int, int>>& entries, int count, int rnd) {
    size_t p = 0;
    while (count > 1 && rnd >= entries[p].first) p++, count--;
    return entries[p].second;
}

TEST_F(Ov4PacketsTest, RandomKindWalksTheCumulativeWeightsForEveryDraw) {
    // Kinds past a byte: the kind halfword is passed on whole.
    const std::vector<std::pair<int, int>> kWeights = {{100, 0x0B11}, {500, 0x1622}, {1000, 0x2133}, {1023, 0x2C44}};
    const std::vector<std::pair<int, int>> kNegativeFirst = {{-5, 11}, {600, 22}, {1023, 33}}; // weights are signed
    const std::vector<std::pair<int, int>> kNegativeKinds = {{512, -2}, {1023, -0x53BC}};      // and so are kinds
    const struct {
        const std::vector<std::pair<int, int>>& entries;
        int count;
        u32 rnd;
    } kCases[] = {{kWeights, 4, 0},       {kWeights, 4, 99},        {kWeights, 4, 100},     {kWeights, 4, 499},
                  {kWeights, 4, 500},     {kWeights, 4, 999},       {kWeights, 4, 1022},    {kWeights, 4, 1023},
                  {kWeights, 1, 1023},    {kWeights, 0, 600},       {kWeights, -3, 600},    {kWeights, 2, 700},
                  {kNegativeFirst, 3, 0}, {kNegativeFirst, 3, 700}, {kNegativeKinds, 2, 0}, {kNegativeKinds, 2, 800}};
    Plant32(kGlobals + kGlobVariant, 1); // a list: one draw
    Spy(GameStateVeneerB_routine.address);
    for (const auto& c : kCases) {
        const auto& entries = c.entries;
        SCOPED_TRACE(testing::Message() << "count " << c.count << " r " << c.rnd);
        PlantTable(entries, c.count);
        Returns(Rand16Below_routine.address, c.rnd);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov4RandomKindPick_routine, {kRec});
        watch.ExpectUnchanged();
        ExpectCallList({{Rand16Below_routine.address, {1024}},
                        {GameStateVeneerB_routine.address,
                         {kRec, static_cast<u32>(ModelPick(entries, c.count, static_cast<int>(c.rnd))), 0}}});
    }
}

TEST_F(Ov4PacketsTest, ASingleItemIsDrawnAgainUntilItsKindPassesTheFlagTest) {
    PlantTable({{300, 7}, {1024, -0x7E10}}, 2); // the second kind 0x81F0
    Plant32(kGlobals + kGlobVariant, 0);
    u32 draw = 0;
    Fake(Rand16Below_routine.address, [&draw](u32*) { return std::array<u32, 3>{10, 900, 20}[draw++ % 3]; });
    // GameStateVeneerB (record, kind, c) gives the record the kind (+4).
    Fake(GameStateVeneerB_routine.address, [this](u32* r) { Put16(r[0] + kGameRecId, r[1]); });
    // Passes on the low half alone, so that a kind read unsigned still ends the loop.
    Fake(Rec16Flag2_routine.address, [](u32* r) { return (r[0] & 0xFFFF) == 0x81F0 ? 1u : 0u; });
    Call(Ov4RandomKindPick_routine, {kRec});
    EXPECT_EQ(CallsTo(Rand16Below_routine.address).size(), 2u);
    const auto tests = CallsTo(Rec16Flag2_routine.address);
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(tests[0].r0, 7u);
    EXPECT_EQ(tests[1].r0, 0xFFFF81F0u) << "the kind is read back as a signed halfword";
    EXPECT_EQ(Peek16(kRec + kGameRecId), 0x81F0u);
}

TEST_F(Ov4PacketsTest, CounterAdvancesOncePerReplacedKind) {
    Spy(ForwardCounterPlus1_routine.address);
    for (u32 count : {0u, 3u, 0xFFFFFFFFu, 0x80000000u}) {
        ForgetCalls();
        Plant32(kBlockAt + kWbReplacedCount, count);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov4CounterAdvance_routine, {});
        watch.ExpectUnchanged();
        EXPECT_EQ(CallsTo(ForwardCounterPlus1_routine.address).size(), count == 3 ? 3u : 0u) << count;
    }
}

} // namespace
} // namespace ov04_packets_test
