// Signal delivery with recording doubles of the receivers: the pending flag,
// the slot order, slots 0 and 20 as the first and last, every receiver's
// call with its slot, and the host's hand-over.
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
    PlantZero(bytes, 21); // no slot raised but these
    for (u32 slot : {20u, 0u, 3u}) Put8(bytes + slot, 0x80);
    Put8(bytes + 21, 1);
    Put8(block + 1, 0);
    MemoryWatch diff = WatchMemory();
    Call(ScriptSignalDeliver_routine, {});
    diff.ExpectUnchanged();
    ExpectCallList({});

    Put8(block + 1, 0x40);
    MemoryWatch diff2 = WatchMemory();
    Call(ScriptSignalDeliver_routine, {});
    diff2.ExpectChanges({At8(block + 1, 0), At8(bytes + 0, 0), At8(bytes + 3, 0), At8(bytes + 20, 0)});
    ExpectFrameWidths(diff2);
    std::vector<CallRow> expected;
    for (u32 slot : {0u, 3u, 20u})
        for (u32 a : receivers) expected.push_back({a, {slot}});
    ExpectCallList(expected); // slot 21 lies beyond the 21 slots
}

TEST_F(SignalsTest, TheHostHandsItsRecordToTheRomReceiver) {
    const u32 ptr = PlantPool(0x022F7664);
    Plant32(ptr, 0x02104000);
    Plant32(0x022F7668, 0x02310000);
    Returns(0x02310000, 4);
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Call(ScriptHostSignal_routine, {7}).r0, 4u);
    diff.ExpectUnchanged();
    ExpectCallList({{0x02310000, {0x02104000, 7}}});
}

} // namespace
} // namespace signals_test
