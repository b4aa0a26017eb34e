// The entry list on the upper library's real arrays: made on first use, zeroed
// entries appended, found by cookie from index 0, deleted with the later
// entries moving down.
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace upmsg_entries_test {
namespace {
using namespace upmsg_test;
using fentest::MemoryWatch;

class UpMsgEntriesTest : public UpMsgTest {
protected:
    std::vector<u32> Cookies() {
        std::vector<u32> out;
        for (u32 i = 0; i < Count(); i++)
            out.push_back(Peek32(Peek32(List() + kUlaData) + i * kUpMsgEntryBytes + kUpMsgEntryCookie));
        return out;
    }
};

TEST_F(UpMsgEntriesTest, AddMakesTheListOnFirstUseAndHandsOutZeroedEntries) {
    Fill(kHeap, 0x2000, 0xA5); // whatever the allocator's blocks held before
    MemoryWatch made = WatchMemory();
    const u32 first = Call(UpMsgEntryAdd_routine, {}).r0;
    const u32 list = List();
    ASSERT_NE(list, 0u);
    // The list's word, the array the real creator made (its own tests check it) and the zeroed entry.
    made.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(kListWord, list),
                                                          fentest::ZerosAt(first, kUpMsgEntryBytes)} +
                       made.AsLeftWithin({{list, list + kULibArrayBytes}}));
    EXPECT_EQ(Peek32(list + kUlaElementSize), kUpMsgEntryBytes);
    EXPECT_EQ(Peek32(list + kUlaCapacity), 4u);
    EXPECT_EQ(Peek32(list + kUlaRelease), 0u);
    EXPECT_EQ(first, Peek32(list + kUlaData));
    EXPECT_EQ(Bytes(first, kUpMsgEntryBytes), std::vector<u8>(kUpMsgEntryBytes, 0));
    for (u32 i = 1; i < 5; i++) { // the fifth grows the list
        SCOPED_TRACE(i);
        const u32 data = Peek32(list + kUlaData);
        Fill(data + i * kUpMsgEntryBytes, kUpMsgEntryBytes, 0xA5);
        MemoryWatch watch = WatchMemory();
        const u32 e = Call(UpMsgEntryAdd_routine, {}).r0;
        EXPECT_EQ(e, Peek32(list + kUlaData) + i * kUpMsgEntryBytes);
        if (i < 4) {
            watch.ExpectChanges({fentest::At32(list + kUlaCount, i + 1), fentest::ZerosAt(e, kUpMsgEntryBytes)});
        } else {
            // The growth moves the entries to a new block (the array's own tests check the move).
            const u32 moved = Peek32(list + kUlaData);
            watch.ExpectChanges(watch.AsLeftWithin({{list, list + kULibArrayBytes},
                                                    {data, data + i * kUpMsgEntryBytes},
                                                    {moved, moved + (i + 1) * kUpMsgEntryBytes}}));
            EXPECT_EQ(Bytes(e, kUpMsgEntryBytes), std::vector<u8>(kUpMsgEntryBytes, 0));
        }
    }
    EXPECT_EQ(Count(), 5u);
}

TEST_F(UpMsgEntriesTest, AddGivesZeroWhenTheListCannotBeMadeOrGrow) {
    failAt = 1;
    EXPECT_EQ(CallChanging(UpMsgEntryAdd_routine, {}, {fentest::At32(kListWord, 0)}), 0u); // the failed list kept

    failAt = 0;
    for (u32 i = 0; i < 4; i++) AddEntry(100 + i, kUpMsgHello);
    // A full list whose growth fails must not hand out its last entry again.
    failAt = allocations + 1;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpMsgEntryAdd_routine, {}).r0, 0u);
    watch.ExpectChanges({watch.Kept(List() + kUlaCapacity, 4)}); // the array's growth put its capacity back
    EXPECT_EQ(Cookies(), (std::vector<u32>{100, 101, 102, 103}));
}

TEST_F(UpMsgEntriesTest, FindGivesTheLowestIndexWithTheCookie) {
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpMsgEntryFind_routine, {0x1234}).r0, 0u) << "no list yet";
        watch.ExpectUnchanged();
    }
    AddEntry(0x80011234, kUpMsgHello); // the cookie's low half, not the cookie
    AddEntry(0x1234, kUpMsgHello);
    AddEntry(0x5678, kUpMsgHello);
    AddEntry(0x1234, kUpMsgPinging);
    AddEntry(0x9ABC, kUpMsgHello);              // the last entry is looked at too
    const u32 data = Peek32(List() + kUlaData); // where the growth left them
    const u32 decoy = data, a = data + kUpMsgEntryBytes, b = data + 2 * kUpMsgEntryBytes,
              c = data + 4 * kUpMsgEntryBytes;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpMsgEntryFind_routine, {0x1234}).r0, a);
    EXPECT_EQ(Call(UpMsgEntryFind_routine, {0x5678}).r0, b);
    EXPECT_EQ(Call(UpMsgEntryFind_routine, {0x9ABC}).r0, c);
    EXPECT_EQ(Call(UpMsgEntryFind_routine, {0x9999}).r0, 0u);
    EXPECT_EQ(Call(UpMsgEntryFind_routine, {0x80011234}).r0, decoy);
    watch.ExpectUnchanged(); // it removes nothing
}

TEST_F(UpMsgEntriesTest, DeleteRemovesTheEntryAtThatAddressOnly) {
    {
        MemoryWatch watch = WatchMemory();
        Call(UpMsgEntryDelete_routine, {0x02200000}); // no list: nothing happens
        watch.ExpectUnchanged();
    }
    const u32 a = AddEntry(1, kUpMsgHello);
    const u32 b = AddEntry(2, kUpMsgHello);
    AddEntry(3, kUpMsgHello);
    AddEntry(4, kUpMsgHello);
    {
        MemoryWatch watch = WatchMemory();
        Call(UpMsgEntryDelete_routine, {b + 4}); // inside an entry, not one's address
        watch.ExpectUnchanged();
    }
    Call(UpMsgEntryDelete_routine, {b});
    EXPECT_EQ(Cookies(), (std::vector<u32>{1, 3, 4}));
    EXPECT_EQ(Peek32(b + kUpMsgEntryCookie), 3u) << "the later entries moved down";
    // Found at index 0: removed there and the walk ends, the later entries not looked at.
    Spy(ULibArrayCount_routine.address, [](u32*) { fentest::RunReal(ULibArrayCount); });
    Spy(ULibArrayRemoveAt_routine.address, [](u32*) { fentest::RunReal(ULibArrayRemoveAt); });
    const u32 list = List();
    fentest::callLog.calls.clear();
    Call(UpMsgEntryDelete_routine, {a});
    fentest::ExpectCallList(
        {{ULibArrayCount_routine.address, {list}}, {ULibArrayRemoveAt_routine.address, {list, 0}}});
    EXPECT_EQ(Cookies(), (std::vector<u32>{3, 4}));
}

} // namespace
} // namespace upmsg_entries_test
