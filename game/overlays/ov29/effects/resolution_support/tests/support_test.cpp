// The class-15 id copied into an entity's data block with its flag bits, on
// the real record search, and the three veneers through their routine words.
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/class15_records.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace support_test {
namespace {
using namespace entity_grid_fixture;


class UpkSupportTest : public EntityGridFixture, public class15_records::WithClass15<UpkSupportTest> {};

TEST_F(UpkSupportTest, RecordIdAndFlagBitsGoToTheFirstEntity) {
    UseClass15();
    const u32 a = PutActor(0), b = PutActor(6, 90);
    Put8(ActorData(6) + kDataKindBytes, 4);
    Put8(ActorData(6) + kDataKindBytes + 1, 8);
    Class15Id(460, 3, 8);
    Class15Id(461, 3, 5);
    Record(0, 0x01, 0, 1, 461);
    Record(1, 0x01, 0, 1, 460);
    // Bits held and added in both halves: a halfword merge shows.
    Plant32(ActorData(0) + kDataFlags18C, 0x80010100);
    Put16(ActorData(0) + kDataRequestValue, 0xEEEE);
    Put16(ActorData(0) + kDataRequestValue + 2, 0x7171);
    Plant32(ActorData(0) + kDataProgress, 0x72727272);
    Put16(ActorData(6) + kDataRequestValue, 0x6B6B);
    ov29watch::RecordWatch watch(
        *nds, {{a, kGridEntityBytes}, {ActorData(0), kDataBytes}, {b, kGridEntityBytes}, {ActorData(6), kDataBytes}});
    Call(SetWord18CHalf190_routine, {a, b, 3, 0x00200021});
    watch.ExpectChanges({fentest::At32(ActorData(0) + kDataFlags18C, 0x80210121),
                         fentest::At16(ActorData(0) + kDataRequestValue, 460)});
    EXPECT_EQ(Peek32(ActorData(0) + kDataFlags18C), 0x80210121u);
    EXPECT_EQ(Peek16(ActorData(0) + kDataRequestValue), 460u);
    EXPECT_EQ(Peek16(ActorData(6) + kDataRequestValue), 0x6B6Bu) << "the second entity is only read";
}

TEST_F(UpkSupportTest, WithNoRecordTheFlagBitsAreStillSet) {
    UseClass15();
    const u32 a = PutActor(0), b = PutActor(6, 90);
    Plant32(ActorData(0) + kDataFlags18C, 0x40000100);
    Put16(ActorData(0) + kDataRequestValue, 0xEEEE);
    ov29watch::RecordWatch watch(
        *nds, {{a, kGridEntityBytes}, {ActorData(0), kDataBytes}, {b, kGridEntityBytes}, {ActorData(6), kDataBytes}});
    Call(SetWord18CHalf190_routine, {a, b, 3, 0x00080004});
    // The flag word, and the id halfword written all the same (with a value
    // of the routine's choosing): nothing wider, nothing else.
    watch.ExpectChanges({fentest::At32(ActorData(0) + kDataFlags18C, 0x40080104),
                         fentest::At16(ActorData(0) + kDataRequestValue, Peek16(ActorData(0) + kDataRequestValue))});
    EXPECT_EQ(Peek32(ActorData(0) + kDataFlags18C), 0x40080104u) << "the bits added to those held";
}

TEST_F(UpkSupportTest, VeneersJumpThroughTheirWordsWithEveryRegisterKept) {
    constexpr u32 kTarget = 0x02244000;
    const struct {
        const fen::Routine* veneer;
        u32 word;
    } veneers[] = {{&PoolJumpVeneerA_routine, 0x0230F148},
                   {&PoolJumpVeneerB_routine, 0x0230F154},
                   {&PoolJumpVeneerC_routine, 0x0230F160}};
    for (const auto& v : veneers) {
        ForgetCalls();
        Plant32(v.word, kTarget + 0x10 * (v.word & 0xF));
        // The target: (r0..r3) unchanged, returns r0 + r3 to the veneer's caller.
        Fake(kTarget + 0x10 * (v.word & 0xF), [](u32* r) { return r[0] + r[3]; });
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(*v.veneer, {1, 2, 3, 40}, {0x55});
        watch.ExpectUnchanged(); // no frame of its own, nothing stored
        EXPECT_EQ(out.r0, 41u);
        // r0-r3 and the stack as the caller left them.
        ExpectCallsTo(kTarget + 0x10 * (v.word & 0xF), {{1, 2, 3, 40, 0x55}});
        const std::vector<fentest::Call> calls = CallsTo(kTarget + 0x10 * (v.word & 0xF));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return address";
    }
}

} // namespace
} // namespace support_test
