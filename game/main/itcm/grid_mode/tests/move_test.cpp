// The flee test and clearing the move target; the move decision itself stays
// with the interpreter.
#include "game/main/itcm/tests/itcm_fixture.h"

namespace move_test {
namespace {

using namespace itcmtest;

constexpr u32 kTileInteract = EntityStatus104Notice_routine.address;
constexpr u32 kEntity = 0x02300000, kData = 0x02300100;

class MoveTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kTileInteract>();
        Wr32(kEntity + 0xB4, kData);
        Wr16(kEntity + 4, 0x010A), Wr16(kEntity + 6, 0x020C); // halfwords past a byte
    }
};

TEST_F(MoveTest, FleesWhenTheTileSaysSoOrByBehaviourThree) {
    struct Case {
        u32 interact, behaviour, flees;
    } cases[] = {{0, 0, 0}, {0, 3, 1}, {5, 0, 1}, {0, 4, 0}, {0, 0x83, 0}, {0x100, 0, 1}};
    for (const Case& c : cases) {
        u32 flag = 0;
        doubles.behaviours.clear();
        doubles.log.clear();
        On(kTileInteract, [&](u32* r) {
            EXPECT_EQ(r[0], kEntity);
            flag = r[1];
            r[0] = c.interact;
        });
        Wr8(kData + 0xBC, c.behaviour);
        EXPECT_EQ(RunChanging(EntityShouldFlee_routine.address, {kEntity, 7}), c.flees)
            << c.interact << " " << c.behaviour;
        EXPECT_EQ(flag, 7u) << "the caller's flag goes through";
        ExpectCallsTo(kTileInteract, {{kEntity, 7}}); // (entity, flag), asked once
    }
}

TEST_F(MoveTest, ClearingTheMoveTargetPointsItAtTheEntitysTile) {
    Wr8(kData + 0x7C, 4), Wr32(kData + 0x84, 0x1234), Wr16(kData + 0x80, 9);
    fentest::MemoryWatch watch = WatchMemory();
    Run(EntityClearMoveTarget_routine.address, {kEntity});
    // Each at its width over the data's poison: the neighbours of the byte and the halfwords stay.
    watch.ExpectChanges({fentest::At8(kData + 0x7C, 0), fentest::At16(kData + 0x80, 0),
                         fentest::At32(kData + 0x84, 0), fentest::At16(kData + 0x8C, 0x010A),
                         fentest::At16(kData + 0x8E, 0x020C)});
}

} // namespace
} // namespace move_test
