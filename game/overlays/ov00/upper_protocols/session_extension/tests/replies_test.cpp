// The service connection's reply stream: the final marker in hand-written
// runs, and the veneer to the readiness test behind its word.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_upext_replies_test {
namespace {
using namespace ov00;

class ReplyStreamTest : public fentest::GameTest {
protected:
    static constexpr u32 kRun = 0x02110000;
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
    }
};

TEST_F(ReplyStreamTest, FinalMarkerIsTheFirstWhollyInsideTheRun) {
    struct Case {
        std::string run;
        u32 length;
        s32 at; // -1: none
    } cases[] = {
        {"abc\\final\\", 10, 3},          // ends exactly with the marker
        {"\\final\\", 7, 0},              // nothing but the marker
        {"ab\\final\\", 8, -1},           // the marker would cross the end
        {"x\\final\\y\\final\\", 16, 1},  // two: the first
        {"\\fina\\final\\", 12, 5},       // a near miss before it
        {"\\FINAL\\ \\final \\", 16, -1}, // case and spacing count
        {"\\final\\", 6, -1},             // shorter than the marker
        {"\\final\\", 0, -1},
        {"\\final\\", 0xFFFFFFFF, -1}, // a negative length holds nothing
    };
    for (const Case& c : cases) {
        Fill(kRun, 64, 0);
        PlantString(kRun, c.run);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 found = Call(UpReqFindFinal_routine, {kRun, c.length}).r0;
        EXPECT_EQ(found, c.at < 0 ? 0u : kRun + static_cast<u32>(c.at)) << c.run << " / " << c.length;
        watch.ExpectUnchanged();
    }
}

TEST_F(ReplyStreamTest, VeneerHandsEveryRegisterToTheRoutineItsWordNames) {
    constexpr u32 kTarget = 0x02180100;
    Plant32(kUpReqVeneerTargetPool, kTarget);
    Fake(kTarget, [](u32* r) { return r[0] + r[1] + r[2] + r[3]; });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpReqVeneer_routine, {7, 100, 1000, 10000}).r0, 11107u);
    watch.ExpectUnchanged(); // a veneer stores nothing
    ExpectCallsTo(kTarget, {{7, 100, 1000, 10000}});
    ASSERT_EQ(CallsTo(kTarget).size(), 1u);
    EXPECT_EQ(CallsTo(kTarget)[0].lr, fentest::kTestReturn) << "the caller's return address";
}

} // namespace
} // namespace ov0_upext_replies_test
