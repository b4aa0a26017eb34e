// Signal delivery with recording doubles of the receivers: the pending flag,
// the slot order, slot 20 as the last one, and the host's hand-over.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace signals_test {
namespace {
using namespace ov11test;

class SignalsTest : public Ov11Test {};

TEST_F(SignalsTest, RaisedSlotsReachEveryReceiverInOrder) {
    const u32 block = PlantPool(0x022E43DC), bytes = kData;
    Plant32(0x022E43E4, bytes);
    const u32 receivers[] = {ScriptHostSignal_routine.address, EntityKind1SignalAll_routine.address,
                             EntityKind2SignalAll_routine.address, EntityKind3SignalAll_routine.address};
    for (u32 a : receivers) Ov11Double(a);
    Fill(bytes, 24, 0);
    for (u32 slot : {20u, 3u, 21u}) Put8(bytes + slot, 1);
    Put8(block + 1, 0);
    Call(ScriptSignalDeliver_routine, {});
    EXPECT_TRUE(CallOrder().empty()) << "nothing pending";
    Put8(block + 1, 1);
    Call(ScriptSignalDeliver_routine, {});
    std::vector<u32> expected;
    for (int i = 0; i < 2; i++) expected.insert(expected.end(), std::begin(receivers), std::end(receivers));
    EXPECT_EQ(CallOrder(), expected);
    EXPECT_EQ(CallsTo(receivers[0]).at(0).r0, 3u);
    EXPECT_EQ(CallsTo(receivers[3]).at(1).r0, 20u);
    EXPECT_EQ(Peek8(block + 1), 0);
    EXPECT_EQ(Peek8(bytes + 3), 0);
    EXPECT_EQ(Peek8(bytes + 20), 0);
    EXPECT_EQ(Peek8(bytes + 21), 1) << "beyond the 21 slots";
}

TEST_F(SignalsTest, TheHostHandsItsRecordToTheRomReceiver) {
    const u32 ptr = PlantPool(0x022F7664);
    Plant32(ptr, 0x02104000);
    Plant32(0x022F7668, 0x02310000);
    Returns(0x02310000, 4);
    EXPECT_EQ(Call(ScriptHostSignal_routine, {7}).r0, 4u);
    EXPECT_EQ(CallsTo(0x02310000).at(0).r0, 0x02104000u);
    EXPECT_EQ(CallsTo(0x02310000).at(0).r1, 7u);
}

} // namespace
} // namespace signals_test
