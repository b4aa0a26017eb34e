// The turn upkeep's chance counter and its event on actors of the grid
// fixture with the mode's real generator, the real naming and message log.
// Doubled by their contracts: the record pick and the message-argument
// veneer (not translated).
#include <vector>

#include "game/overlays/ov29/tests/upk_fixture.h"

namespace upk_chance_event_test {
namespace {
using namespace upk_fixture;
using ov29generator::Draw;

constexpr u32 kEventRecord = 0x02244100, kChances = 0x02244200;
constexpr u32 kEventText = 0x0E07;
constexpr u32 kPick = GameRecPickRandom_routine.address, kArg = MessageArgVeneer_routine.address,
              kEvent = ChanceEvent107_routine.address;
constexpr u32 kCounter = 0x107;

class UpkChanceEventTest : public UpkFixture {
protected:
    void SetUp() override {
        UpkFixture::SetUp();
        // GameRecPickRandom(exclusion list): the id of the picked record, 0 none.
        Ov29Fake(kPick, [this](u32*) { return picked; });
        // MessageArgVeneer(slot, id): the record of the id as message argument.
        Ov29Double(kArg);
        Ov29Through(kEvent, &ChanceEvent107);
        Plant32(0x0230FB88, kEventRecord);
        Put16(kEventRecord, 0x00B7);
        Put16(kEventRecord + 2, 0);
        Plant32(0x0230FB8C, kEventText);
        Plant32(0x0230FC20, kChances);
        for (u32 i = 0; i < 20; i++) Put16(kChances + 2 * i, 5 * i);
        e = Named(1, 21);
        d = ActorData(1);
        Put8(d + kDataHeldFlags, 1);
        Put16(d + kDataHeldId, 13);
        shown = {e};
    }
    u32 Tick(u32 roll) {
        PlantDraws({{100, roll}});
        Call(TickChanceCounter107_routine, {e});
        return DrawsTaken();
    }
    u32 picked = 0x1C2, e = 0, d = 0;
};

TEST_F(UpkChanceEventTest, CounterRisesToNineteenAndItsChanceGrows) {
    const struct {
        u32 before, roll, after, event;
    } cases[] = {{0, 5, 1, 0},   {0, 4, 0, 1},    {3, 19, 0, 1},   {3, 20, 4, 0}, {18, 95, 19, 0},
                 {19, 94, 0, 1}, {19, 95, 19, 0}, {40, 95, 19, 0}, {255, 0, 0, 0}};
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(d + kCounter, c.before);
        EXPECT_EQ(Tick(c.roll), 1u) << c.before;
        EXPECT_EQ(Peek8(d + kCounter), c.after) << c.before << " roll " << c.roll;
        EXPECT_EQ(CallsTo(kEvent).size(), c.event) << c.before << " roll " << c.roll;
    }
}

TEST_F(UpkChanceEventTest, OnlyAPartyEntityWithTheRecordCounts) {
    const struct {
        const char* what;
        u32 heldId, side;
        bool condition111;
    } cases[] = {{"another record", 14, 0, false}, {"second side", 13, 1, false}, {"condition 111", 13, 0, true}};
    for (const auto& c : cases) {
        Put16(d + kDataHeldId, c.heldId);
        Put8(d + kDataSide, c.side);
        conditions.clear();
        if (c.condition111) conditions.insert({e, 111});
        Put8(d + kCounter, 5);
        EXPECT_EQ(Tick(0), 0u) << c.what << ": no draw";
        EXPECT_EQ(Peek8(d + kCounter), 5u) << c.what;
    }
}

TEST_F(UpkChanceEventTest, EventMarksARecordAndAnnouncesIt) {
    Put8(d + kCounter, 10);
    Tick(0);
    ASSERT_EQ(CallsTo(kPick).size(), 1u);
    const u32 list = CallsTo(kPick)[0].r0;
    EXPECT_EQ(Peek16(list), 0x00B7u) << "a copy of the event's exclusion list";
    EXPECT_EQ(Peek16(list + 2), 0u);
    EXPECT_NE(list, kEventRecord);
    ASSERT_EQ(CallsTo(kArg).size(), 1u);
    EXPECT_EQ(CallsTo(kArg)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kArg)[0].r1, 0x1C2u);
    const std::vector<ov29real::Logged> lines = TakeLogged();
    EXPECT_EQ(lines, std::vector<ov29real::Logged>{Line(e, kEventText)});
    EXPECT_NE(SlotName(0).find("K21"), std::string::npos) << SlotName(0);
    // No record to mark: nothing named, nothing logged, the count restarts.
    ForgetCalls();
    picked = 0;
    Put8(d + kCounter, 10);
    Tick(0);
    EXPECT_TRUE(CallsTo(kArg).empty());
    EXPECT_TRUE(TakeLogged().empty());
    EXPECT_EQ(Peek8(d + kCounter), 0u);
}

} // namespace
} // namespace upk_chance_event_test
