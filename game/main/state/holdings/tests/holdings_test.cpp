// Holdings lists over the real store and record routines; holdings are the ids
// 169 to 172 (wide) and any id the class routine answers 0 for.
#include <algorithm>

#include "game/main/state/tests/save_fakes.h"

namespace holdings_test {
namespace {

using namespace state3test;

constexpr u32 kClassRoutine = 0x02410100, kPackRoutine = 0x02410200;

struct Entry {
    u32 source;
    s32 index;
    bool operator==(const Entry&) const = default;
};
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.source << "," << e.index << "}";
}

class HoldingsTest : public State3Test {
protected:
    void SetUp() override {
        State3Test::SetUp();
        Plant32(0x0200CAF8, kClassRoutine);
        // Ids 1000 and up are holdings by class.
        Fake<kClassRoutine>([](u32* r) { return static_cast<s32>(r[0]) >= 1000 ? 0u : 3u; });
        Plant32(0x0200F38C, kPackRoutine);
        Fake<kPackRoutine>([](u32* r) { return r[0]; });
        Plant32(0x02012558, 0x1234BEEF);
        State3Test::Fill(kHeapBase, 0x4000, 0xEE); // blocks come as the heap left them
    }
    // Builds; the block and its entries must be `want`, the freed work arrays aside nothing else may change.
    u32 BuildLeaving(u32 wide, const std::vector<Entry>& want) {
        allocs.clear(), frees.clear(), state2test::calls.clear();
        const std::vector<u8> heap = Bytes(kHeapBase, 0x4000);
        MemoryWatch watch = WatchMemory();
        const u32 block = Call(HoldListBuild_routine, {wide}).r0;
        std::vector<ChangedBytes> bytes;
        // The freed work arrays hold the matching indices as {u16 index, u8 0}, the 4th byte as the heap left it:
        // the store's first, then the records'.
        std::vector<u32> freed;
        for (const Alloc& a : allocs)
            if (std::count(frees.begin(), frees.end(), a.address))
                freed.push_back(static_cast<u32>(&a - allocs.data()));
        const bool anyStore = std::any_of(want.begin(), want.end(), [](const Entry& e) { return e.source == 1; });
        for (u32 f = 0; f < freed.size(); f++) {
            const Alloc& a = allocs[freed[f]];
            const u32 source = freed.size() == 2 ? (f == 0 ? 1u : 0u) : (anyStore ? 1u : 0u);
            std::vector<u8> left(heap.begin() + (a.address - kHeapBase),
                                 heap.begin() + (a.address - kHeapBase + a.size));
            u32 k = 0;
            for (const Entry& e : want) {
                if (e.source != source) continue;
                left.at(4 * k) = static_cast<u8>(e.index), left.at(4 * k + 1) = static_cast<u8>(e.index >> 8);
                left.at(4 * k + 2) = 0;
                k++;
            }
            bytes.push_back({a.address, left});
        }
        const u32 array = want.empty() ? 0 : allocs.back().address;
        bytes.push_back(At32(block, array));
        bytes.push_back(At32(block + 4, static_cast<u32>(want.size())));
        for (u32 k = 0; k < want.size(); k++) {
            const u32 e = array + 8 * k;
            bytes.insert(bytes.end(), {At32(e, want[k].source), At16(e + 4, static_cast<u32>(want[k].index)),
                                       At8(e + 6, 0), At8(e + 7, 0)});
        }
        watch.ExpectChanges(bytes);
        // Each entry field at its width: the source a word, the index a halfword, mark and spare bytes.
        const u32 end = array + 8 * static_cast<u32>(want.size());
        watch.ExpectFieldWidths([array, end](u32 a) {
            if (!array || a < array || a >= end) return 0u;
            const u32 o = (a - array) % 8;
            return o == 0 ? 4u : o == 4 ? 2u : 1u;
        });
        EXPECT_EQ(block, allocs.at(0).address);
        return block;
    }
    // ns matching slots (among others) and nr matching records (among others).
    void Fill(u32 ns, u32 nr) {
        u32 slot = 0;
        for (u32 i = 0; i < ns; i++) {
            PutSlot(slot++, static_cast<s32>(1000 + i), i);
            PutSlot(slot++, 5, 1); // not a holding
        }
        for (u32 i = 0; i < nr; i++) {
            PutRec(RecAddr(0, 2 * i), {1, 0, 7, 1100 + static_cast<s32>(i)});
            PutRec(RecAddr(0, 2 * i + 1), {1, 0, 1, 6});
        }
    }
    static std::vector<Entry> Want(u32 ns, u32 pad, u32 nr) {
        std::vector<Entry> out;
        for (u32 i = 0; i < ns; i++) out.push_back({1, static_cast<s32>(2 * i)});
        for (u32 i = 0; i < pad; i++) out.push_back({2, -1});
        for (u32 i = 0; i < nr; i++) out.push_back({0, static_cast<s32>(2 * i)});
        return out;
    }
};

TEST_F(HoldingsTest, RecordsStartOnAFreshGroupOfEight) {
    const struct { u32 ns, nr, pad; } cases[] = {{13, 2, 3}, {16, 2, 0}, {0, 2, 0}, {5, 0, 0}, {1, 1, 7}, {8, 3, 0}};
    for (auto c : cases) {
        for (u32 i = 0; i < 1000; i++) PutSlot(i, 0, 0);
        for (u32 i = 0; i < 50; i++) PutRec(RecAddr(0, i), {0, 0, 0, 0});
        Fill(c.ns, c.nr);
        const std::vector<Entry> entries = Want(c.ns, c.pad, c.nr);
        BuildLeaving(0, entries);
        // A work array per source that has used entries, then the entry array; the work arrays are freed,
        // records' first.
        std::vector<ArgList> sizes = {{8, 6}};
        if (c.ns > 0) sizes.push_back({4 * 2 * c.ns, 6});
        if (c.nr > 0) sizes.push_back({4 * 2 * c.nr, 6});
        sizes.push_back({8 * static_cast<u32>(entries.size()), 6});
        ExpectCallsTo(MemAlloc_routine, sizes);
        std::vector<ArgList> want;
        ASSERT_GE(allocs.size(), 2u);
        if (c.nr > 0) want.push_back({allocs[c.ns > 0 ? 2 : 1].address});
        if (c.ns > 0) want.push_back({allocs[1].address});
        ExpectCallsTo(MemFree_routine, want);
        if (HasFailure()) FAIL() << c.ns << " " << c.nr;
    }
}

TEST_F(HoldingsTest, NothingMatchingGivesAnEmptyBlockAndItsCopy) {
    PutSlot(0, 5, 1);
    const u32 block = BuildLeaving(1, {});
    ExpectCallsTo(MemAlloc_routine, {{8, 6}, {4, 6}});
    state2test::calls.clear();
    MemoryWatch watch = WatchMemory();
    const u32 copy = Call(HoldListDup_routine, {block}).r0;
    ExpectCallsTo(MemAlloc_routine, {{8, 6}, {0, 6}}); // a zero-sized array is still allocated
    EXPECT_EQ(copy, allocs[allocs.size() - 2].address);
    watch.ExpectChanges({At32(copy, allocs.back().address), At32(copy + 4, 0)});
}

TEST_F(HoldingsTest, WideTakesInIds169To172AndOnlyPackedSlotsAreWalked) {
    PutSlot(0, 170, 4), PutSlot(1, 1000, 2), PutSlot(2, 0, 0), PutSlot(5, 1001, 1);
    PutRec(RecAddr(0, 0), {1, 0, 1, 169});
    PutRec(RecAddr(0, 1), {1, 0, 1, -5}); // signed: below 1000, no holding
    // Any non-zero word is wide, one with a zero low half too.
    const size_t from = callLog.calls.size();
    BuildLeaving(0x10000, {{1, 0}, {1, 1}, {2, -1}, {2, -1}, {2, -1}, {2, -1}, {2, -1}, {2, -1}, {0, 0}});
    // The block, a work array for the three used slots and one for the two used records, then nine entries; the
    // records' work array is freed first.
    ExpectCallsTo(MemAlloc_routine, {{8, 6}, {12, 6}, {8, 6}, {72, 6}}, from);
    ASSERT_EQ(allocs.size(), 4u);
    ExpectCallsTo(MemFree_routine, {{allocs[2].address}, {allocs[1].address}}, from);
    BuildLeaving(0, {{1, 1}}); // slot 5 lies beyond the three used slots
    // A slot index past a byte is carried whole through the work array.
    for (u32 i = 0; i < 300; i++) PutSlot(i, 5, 1);
    PutSlot(300, 1000, 2);
    PutRec(RecAddr(0, 0), {0, 0, 0, 0});
    BuildLeaving(0, {{1, 300}});
}

TEST_F(HoldingsTest, EntryIdAndValueReadTheNamedRecordOrSlot) {
    Select(1);
    PutRec(RecAddr(1, 3), {1, 0, 0x8123, -9});
    PutSlot(7, -4, 0xFEDC);
    PutSlot(0x180, 0x234, 0x5678);
    PutRec(RecAddr(1, 4), {1, 0, 5, 0x180});
    Put16(2, 0x9ABC), Put16(4, 0x8765);            // what GameRecAt's null record holds
    PutRec(RecAddr(1, 0), {1, 0, 0x4321, 0x2345}); // what an index read as a byte would find
    // Slot -0x100 lies 0x200 bytes before each store array.
    Put16(kState + gamestate::kStoreIds - 0x200, 0x9876), Put16(kState + gamestate::kStoreValues - 0x200, 0x8432);
    constexpr u32 kE = 0x02175000;
    const struct {
        u32 source;
        s32 index;
        u32 id, value;
    } cases[] = {
        {0, 3, static_cast<u32>(-9), 0x8123},
        {1, 7, static_cast<u32>(-4), 0xFEDC},
        {1, 0x180, 0x234, 0x5678},       // a slot index past a signed byte
        {0, 4, 0x180, 5},                // a record id past a signed byte
        {0, -1, 0xFFFF8765, 0x9ABC},     // a signed index: no record, the fields at 0 are read
        {0, -0x100, 0xFFFF8765, 0x9ABC}, // negative past a byte: still no record
        {1, -0x100, 0xFFFF9876, 0x8432}, // the slot index handed on sign-extended
        {2, -1, 0, 0x1234BEEF},
        {0x10001, 7, 0, 0x1234BEEF}, // the source is a whole word: no slot
        {9, 3, 0, 0x1234BEEF},
    };
    for (auto c : cases) {
        Plant32(kE, c.source);
        Put16(kE + 4, static_cast<u32>(c.index));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HoldEntryId_routine, {kE}).r0, c.id) << c.source;
        EXPECT_EQ(Call(HoldEntryValue_routine, {kE}).r0, c.value) << c.source;
        watch.ExpectUnchanged();
    }
}

TEST_F(HoldingsTest, DupCopiesEveryEntry) {
    Fill(3, 2);
    const u32 block = Call(HoldListBuild_routine, {0}).r0;
    Put8(Peek32(block) + 8 * 2 + 6, 1); // a mark goes along
    allocs.clear(), state2test::calls.clear();
    MemoryWatch watch = WatchMemory();
    const u32 copy = Call(HoldListDup_routine, {block}).r0;
    ExpectCallsTo(MemAlloc_routine, {{8, 6}, {80, 6}});
    ASSERT_EQ(allocs.size(), 2u);
    EXPECT_EQ(copy, allocs[0].address);
    watch.ExpectChanges(
        {At32(copy, allocs[1].address), At32(copy + 4, 10), {allocs[1].address, Bytes(Peek32(block), 80)}});
    // Both words of every entry are copied whole, whatever they hold.
    constexpr u32 kList = 0x02177000;
    PlantDistinct(kList + 16, 24, 41);
    Plant32(kList, kList + 16), Plant32(kList + 4, 3);
    allocs.clear(), state2test::calls.clear();
    MemoryWatch watch2 = WatchMemory();
    const u32 copy2 = Call(HoldListDup_routine, {kList}).r0;
    ExpectCallsTo(MemAlloc_routine, {{8, 6}, {24, 6}});
    ASSERT_EQ(allocs.size(), 2u);
    EXPECT_EQ(copy2, allocs[0].address);
    watch2.ExpectChanges(
        {At32(copy2, allocs[1].address), At32(copy2 + 4, 3), {allocs[1].address, Bytes(kList + 16, 24)}});
}

TEST_F(HoldingsTest, RemoveMarkedTakesMarkedRecordsAndSlotsThenPacks) {
    Fill(3, 2); // slots 0, 2, 4 and records 0, 2 are holdings
    const u32 block = Call(HoldListBuild_routine, {0}).r0;
    const u32 array = Peek32(block);
    ASSERT_EQ(Peek32(block + 4), 10u);
    for (u32 k : {0u, 2u, 3u, 9u}) Put8(array + 8 * k + 6, 1); // slots 0 and 4, a blank, record 2
    PutRec(RecAddr(0, 2), {1, 0x83, 7, 1101}); // owned (the byte unsigned): released through the roster
    for (u32 i = 6; i < 1000; i++) PutSlot(i, 0, 0x4000 + i); // empty slots whose values the compaction clears
    Fake<ForwardRosterA_routine.address>([](u32* r) { return r[0]; });
    state2test::calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(HoldListRemoveMarked_routine, {0xDEAD, block});
    // Slots 0 and 4 go and the store is compacted to its last slot; record 2 is cleared where it stands (the
    // records' pack is a double here); the list itself is left.
    const std::pair<u32, u32> slots[] = {{5, 1}, {1001, 1}, {5, 1}, {5, 1}, {0, 0}, {0, 0}};
    std::vector<ChangedBytes> want = {ZerosAt(RecAddr(0, 2), 6), ZerosAt(kState + kStoreValues + 12, 2 * 994),
                                      watch.Kept(kState + kStoreIds + 12, 2 * 994)};
    for (u32 i = 0; i < 6; i++)
        want.push_back(At16(kState + kStoreIds + 2 * i, slots[i].first)),
            want.push_back(At16(kState + kStoreValues + 2 * i, slots[i].second));
    watch.ExpectChanges(want);
    ExpectCallsTo(ForwardRosterA_routine, {{0x83}});
    // The records' pack over the current array and its 50 records, once, after the removals.
    ExpectCallsTo(kPackRoutine, {{Peek32(kState + gamestate::kCurrentArray), 50}});
    // A slot index past a signed byte names that slot.
    for (u32 i = 0; i < 1000; i++) PutSlot(i, i <= 0x90 ? 5 : 0, i <= 0x90 ? i + 1 : 0);
    constexpr u32 kList = 0x02177000;
    Plant32(kList, kList + 16), Plant32(kList + 4, 1);
    Plant32(kList + 16, 1), Put16(kList + 20, 0x90), Put8(kList + 22, 1), Put8(kList + 23, 0);
    // Unmarked with a non-zero spare byte: kept. A marked source past a halfword names neither store.
    Plant32(kList + 24, 1), Put16(kList + 28, 0x10), Put8(kList + 30, 0), Put8(kList + 31, 0x81);
    Plant32(kList + 32, 0x10000), Put16(kList + 36, 0), Put8(kList + 38, 1), Put8(kList + 39, 0);
    Plant32(kList + 4, 3);
    PutRec(RecAddr(0, 0), {1, 0, 7, 1100});
    const std::vector<u8> rec0 = Bytes(RecAddr(0, 0), 6);
    Call(HoldListRemoveMarked_routine, {0, kList});
    EXPECT_EQ(Slot(0x90), std::make_pair(0, 0u));
    EXPECT_EQ(Slot(0x8F), std::make_pair(5, 0x90u));
    EXPECT_EQ(Slot(0x10), std::make_pair(5, 0x11u));
    EXPECT_EQ(Bytes(RecAddr(0, 0), 6), rec0);
}

} // namespace
} // namespace holdings_test
