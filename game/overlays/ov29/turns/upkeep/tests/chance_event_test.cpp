// The turn upkeep's chance counter on actors of the grid fixture with the
// mode's real generator. The record event it starts is not translated: a
// recorder at its address takes the entity it is handed.
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/upkeep_fixture.h"

namespace chance_event_test {
namespace {
using namespace upkeep_fixture;
using ov29generator::Draw;

constexpr u32 kChances = 0x02244200;
constexpr u32 kEvent = ChanceEvent107_routine.address;

class UpkChanceEventTest : public UpkeepFixture {
protected:
    void SetUp() override {
        UpkeepFixture::SetUp();
        // ChanceEvent107(entity): r0 the GridEntity, no result.
        Ov29Double(kEvent);
        Plant32(0x0230FC20, kChances);
        for (u32 i = 0; i < 20; i++) Put16(kChances + 2 * i, 5 * i);
        e = Named(1, 21);
        d = ActorData(1);
        Put8(d + kDataHeldItem + kGameRecFlags, 1);
        Put16(d + kDataHeldItem + kGameRecId, 13);
        // The bytes beside the counter, kept.
        Put8(d + kDataChanceCounter - 1, 0x5B);
        Put8(d + kDataChanceCounter + 1, 0x5A);
        shown = {e};
    }
    // One tick after a draw of `roll`, checked to change at most the
    // counter byte of the entity and its data block.
    u32 Tick(u32 roll) {
        PlantDraws({{100, roll}});
        const u32 before = Peek8(d + kDataChanceCounter);
        ov29watch::RecordWatch records(*nds, {{e, kGridEntityBytes}, {d, kDataBytes}});
        Call(TickChanceCounter107_routine, {e});
        const u32 after = Peek8(d + kDataChanceCounter);
        if (after == before) {
            records.ExpectUnchanged();
        } else {
            records.ExpectChanges({fentest::At8(d + kDataChanceCounter, after)});
        }
        return DrawsTaken();
    }
    u32 e = 0, d = 0;
};

TEST_F(UpkChanceEventTest, CounterRisesToNineteenAndItsChanceGrows) {
    const struct {
        u32 before, roll, after, event;
    } cases[] = {{0, 5, 1, 0},   {0, 4, 0, 1},    {3, 19, 0, 1},   {3, 20, 4, 0}, {18, 95, 19, 0},
                 {19, 94, 0, 1}, {19, 95, 19, 0}, {40, 95, 19, 0}, {255, 0, 0, 0}};
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(d + kDataChanceCounter, c.before);
        EXPECT_EQ(Tick(c.roll), 1u) << c.before;
        EXPECT_EQ(Peek8(d + kDataChanceCounter), c.after) << c.before << " roll " << c.roll;
        SCOPED_TRACE(std::to_string(c.before) + " roll " + std::to_string(c.roll));
        ExpectCallsTo(kEvent, c.event ? std::vector<fentest::ArgList>{{e}} : std::vector<fentest::ArgList>{});
    }
    // A chance is a signed halfword: a negative one never passes.
    Put16(kChances + 2 * 8, 0xFFF6);
    Put8(d + kDataChanceCounter, 7);
    ForgetCalls();
    Tick(0);
    EXPECT_TRUE(CallsTo(kEvent).empty());
    EXPECT_EQ(Peek8(d + kDataChanceCounter), 8u);
    // And read whole: one past a byte passes any roll.
    Put16(kChances + 2 * 8, 0x0105);
    Put8(d + kDataChanceCounter, 7);
    ForgetCalls();
    Tick(99);
    ExpectCallsTo(kEvent, {{e}});
    EXPECT_EQ(Peek8(d + kDataChanceCounter), 0u);
}

TEST_F(UpkChanceEventTest, OnlyAPartyEntityWithTheRecordCounts) {
    const struct {
        const char* what;
        u32 heldId, side;
        bool condition111;
    } cases[] = {{"another record", 14, 0, false},
                 {"a record whose low byte is 13", 0x010D, 0, false},
                 {"second side", 13, 1, false},
                 {"condition 111", 13, 0, true}};
    for (const auto& c : cases) {
        Put16(d + kDataHeldItem + kGameRecId, c.heldId);
        Put8(d + kDataSide, c.side);
        conditions.clear();
        if (c.condition111) conditions.insert({e, 111});
        Put8(d + kDataChanceCounter, 5);
        ForgetCalls();
        EXPECT_EQ(Tick(0), 0u) << c.what << ": no draw";
        ExpectCallsTo(kEvent, {});
        EXPECT_EQ(Peek8(d + kDataChanceCounter), 5u) << c.what;
    }
}

} // namespace
} // namespace chance_event_test
