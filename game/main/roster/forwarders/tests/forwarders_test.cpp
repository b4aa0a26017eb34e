// The roster range's forwarders pass control on with one argument fixed; the
// constant stubs.
#include "game/main/roster/tests/roster_fixture.h"

namespace forwarders_test {
namespace {
using namespace rostertest;

class ForwardersTest : public RosterTest {};

TEST_F(ForwardersTest, EachForwarderFixesItsArgumentAndKeepsTheRest) {
    constexpr u32 kTable = kData + 0x100;
    Plant32(0x0205A448, kTable);
    Put16(kTable + 2 * 3, 0xBEEF);
    Plant32(0x0205B0B4, 0x84440444); // a whole word
    struct Case {
        const fen::Routine* routine;
        u32 targetWord, target;
        u32 r0, r1, r2, r3;
    } cases[] = {
        {&RosterVeneerA_routine, 0x02058C38, 0x02071000, 1, 2, 3, 4},
        {&RosterForwardR2Seven_routine, 0x02059AF4, 0x02071100, 1, 2, 7, 4},
        {&RosterForwardR2SevenB_routine, 0x02059B04, 0x02071200, 1, 2, 7, 4},
        {&RosterForwardR0Ten_routine, 0x02059B14, 0x02071300, 10, 2, 3, 4},
        {&RosterForwardConstFirst_routine, 0x0205B0B0, 0x02071400, 0x84440444, 1, 3, 4},
        {&RosterForwardTable64_routine, 0x0205A44C, 0x02071500, 1, 0xBEEF, 64, 4},
    };
    for (const Case& c : cases) {
        Plant32(c.targetWord, c.target);
        Spy(c.target);
        CallChanging(*c.routine, {1, c.routine == &RosterForwardTable64_routine ? 3u : 2u, 3, 4},
                     {}); // stores nothing
        ExpectCallsTo(c.target, {{c.r0, c.r1, c.r2, c.r3}});
        ASSERT_EQ(CallsTo(c.target).size(), 1u);
        EXPECT_EQ(CallsTo(c.target)[0].sp, kStackTop) << "the stack is untouched";
    }
}

TEST_F(ForwardersTest, ConstantStubs) {
    Plant32(0x0205B448, 0x12345678);
    EXPECT_EQ(CallChanging(RosterConstWord_routine, {0x0BADF00D}, {}), 0x12345678u);
    // Words past their low half, each its own.
    Plant32(0x0205B46C, kData), Plant32(0x0205B468, 0x81010001), Plant32(0x0205B474, 0x82020002),
        Plant32(0x0205B470, 0x83030003);
    MemoryWatch watch = WatchMemory();
    Call(RosterTripleInit_routine, {});
    watch.ExpectChanges({At32(kData, 0x81010001), At32(kData + 4, 0x82020002), At32(kData + 8, 0x83030003)});
}

} // namespace
} // namespace forwarders_test
