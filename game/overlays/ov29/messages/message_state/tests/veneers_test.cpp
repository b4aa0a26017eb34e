// The message routines' veneers: each reaches the routine of its own word as
// a tail call, with the register it sets and the others as its caller left
// them; and the face descriptor the boxes show.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace veneers_test {
namespace {
using namespace ov29msgtest;

constexpr u32 kTargets = 0x02310000;
constexpr u32 kCallerLr = fentest::kTestReturn;

class Ov29VeneersTest : public Ov29MessagesTest {};

TEST_F(Ov29VeneersTest, EachVeneerTailCallsTheRoutineOfItsWord) {
    enum Set { kNone, kR0Zero, kR0Eighty, kR2Zero, kR2One, kZeroAndArg };
    struct Case {
        const fen::Routine* routine;
        u32 pool;
        Set set;
    } cases[] = {
        {&Veneer34b294_routine, 0x0234B2A0, kR0Eighty}, {&Veneer34b340_routine, 0x0234B34C, kR2Zero},
        {&Veneer34b4bc_routine, 0x0234B4C8, kR2One},    {&Veneer34bb10_routine, 0x0234BB1C, kR0Zero},
        {&Veneer34bb20_routine, 0x0234BB28, kNone},     {&Veneer34bb2c_routine, 0x0234BB34, kNone},
        {&Veneer34bb38_routine, 0x0234BB40, kNone},     {&LogLineVeneer_routine, 0x0234BB4C, kNone},
        {&Veneer34bb50_routine, 0x0234BB58, kNone},     {&Veneer34d650_routine, 0x0234D658, kNone},
        {&Veneer34d65c_routine, 0x0234D664, kNone},     {&CallWithZeroAndArg_routine, 0x0234D8B0, kZeroAndArg},
    };
    u32 target = kTargets;
    for (const Case& c : cases) {
        target += 0x10;
        Plant32(c.pool, target);
        Fake(target, [](u32*) { return 0x77u; });
    }
    target = kTargets;
    for (const Case& c : cases) {
        target += 0x10;
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(*c.routine, {0xA0, 0xA1, 0xA2, 0xA3}).r0;
        watch.ExpectUnchanged(); // a tail jump stores nothing of its own
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        std::vector<u32> want{0xA0, 0xA1, 0xA2, 0xA3};
        switch (c.set) {
        case kNone: break;
        case kR0Zero: want[0] = 0; break;
        case kR0Eighty: want[0] = 80; break;
        case kR2Zero: want[2] = 0; break;
        case kR2One: want[2] = 1; break;
        case kZeroAndArg: want[0] = 0, want[1] = 0xA0; break;
        }
        ExpectCallsTo(target, {want});
        ASSERT_EQ(CallsTo(target).size(), 1u);
        EXPECT_EQ(CallsTo(target)[0].lr, kCallerLr) << "a tail call keeps the caller's return";
        EXPECT_EQ(result, 0x77u);
    }
}

TEST_F(Ov29VeneersTest, TheFaceDescriptorGetsItsIdByteAndDefaults) {
    constexpr u32 kFace = kScratch;
    PlantDistinct(kFace - 4, 24, 7);
    fentest::MemoryWatch watch = WatchMemory();
    Call(InitRec16Default_routine, {kFace, 0x1BEEF, 0x1C2});
    // The id's low half, the byte's low byte, the defaults; nothing past the 16 bytes.
    watch.ExpectChanges({{kFace, {0xEF, 0xBE, 0xC2, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 1}}});
    // Over the record's own clear the fields are stored all the same, each
    // at its width, then byte +15 by its setter.
    const std::vector<fentest::BusStore> stores = watch.Stores();
    ASSERT_GE(stores.size(), 9u);
    EXPECT_EQ(std::vector<fentest::BusStore>(stores.end() - 9, stores.end()),
              (std::vector<fentest::BusStore>{{kFace + 0, 2, 0xBEEF},
                                              {kFace + 2, 1, 0xC2},
                                              {kFace + 3, 1, 0},
                                              {kFace + 4, 4, 2},
                                              {kFace + 8, 4, 9},
                                              {kFace + 12, 1, 0},
                                              {kFace + 13, 1, 0},
                                              {kFace + 14, 1, 0},
                                              {kFace + 15, 1, 1}}));
}

} // namespace
} // namespace veneers_test
