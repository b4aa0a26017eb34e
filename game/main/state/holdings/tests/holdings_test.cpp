// Holdings lists over the real store and record routines; holdings are the ids
// 169 to 172 (wide) and any id the class routine answers 0 for.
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
std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << "{" << e.source << "," << e.index << "}"; }

class HoldingsTest : public State3Test {
protected:
    void SetUp() override {
        State3Test::SetUp();
        Plant32(0x0200CAF8, kClassRoutine);
        // Ids 1000 and up are holdings by class.
        Fake<kClassRoutine>([](u32* r) { return static_cast<s32>(r[0]) >= 1000 ? 0u : 3u; });
        Plant32(0x0200F38C, kPackRoutine);
        Fake<kPackRoutine>([](u32* r) { return r[0]; });
        Plant32(0x02012558, 0xBEEF);
        State3Test::Fill(kHeapBase, 0x4000, 0xEE); // blocks come as the heap left them
    }
    std::vector<Entry> Entries(u32 block) {
        std::vector<Entry> out;
        const u32 array = Peek32(block);
        for (u32 k = 0; k < Peek32(block + 4); k++) {
            const u32 e = array + 8 * k;
            EXPECT_EQ(Peek8(e + 6), 0u);
            EXPECT_EQ(Peek8(e + 7), 0u);
            out.push_back({Peek32(e), PeekS16(e + 4)});
        }
        return out;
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
        allocs.clear();
        frees.clear();
        const u32 block = Call(HoldListBuild_routine, {0}).r0;
        EXPECT_EQ(Entries(block), Want(c.ns, c.pad, c.nr)) << c.ns << " " << c.nr;
        // The two work arrays are freed, records' first.
        std::vector<u32> want;
        ASSERT_GE(allocs.size(), 2u);
        if (c.nr > 0) want.push_back(allocs[c.ns > 0 ? 2 : 1].address);
        if (c.ns > 0) want.push_back(allocs[1].address);
        EXPECT_EQ(frees, want) << c.ns << " " << c.nr;
    }
}

TEST_F(HoldingsTest, NothingMatchingGivesAnEmptyBlockAndItsCopy) {
    PutSlot(0, 5, 1);
    const u32 block = Call(HoldListBuild_routine, {1}).r0;
    EXPECT_EQ(Peek32(block), 0u);
    EXPECT_EQ(Peek32(block + 4), 0u);
    const size_t before = allocs.size();
    const u32 copy = Call(HoldListDup_routine, {block}).r0;
    EXPECT_EQ(Peek32(copy + 4), 0u);
    ASSERT_EQ(allocs.size(), before + 2);
    EXPECT_EQ(allocs.back().size, 0u) << "a zero-sized array is still allocated";
    EXPECT_EQ(Peek32(copy), allocs.back().address);
}

TEST_F(HoldingsTest, WideTakesInIds169To172AndOnlyPackedSlotsAreWalked) {
    PutSlot(0, 170, 4), PutSlot(1, 1000, 2), PutSlot(2, 0, 0), PutSlot(5, 1001, 1);
    PutRec(RecAddr(0, 0), {1, 0, 1, 169});
    EXPECT_EQ(Entries(Call(HoldListBuild_routine, {1}).r0),
              (std::vector<Entry>{{1, 0}, {1, 1}, {2, -1}, {2, -1}, {2, -1}, {2, -1}, {2, -1}, {2, -1}, {0, 0}}));
    EXPECT_EQ(Entries(Call(HoldListBuild_routine, {0}).r0), (std::vector<Entry>{{1, 1}}))
        << "slot 5 lies beyond the three used slots";
}

TEST_F(HoldingsTest, EntryIdAndValueReadTheNamedRecordOrSlot) {
    Select(1);
    PutRec(RecAddr(1, 3), {1, 0, 0x8123, -9});
    PutSlot(7, -4, 0xFEDC);
    constexpr u32 kE = 0x02175000;
    const struct {
        u32 source;
        s32 index;
        u32 id, value;
    } cases[] = {
        {0, 3, static_cast<u32>(-9), 0x8123},
        {1, 7, static_cast<u32>(-4), 0xFEDC},
        {2, -1, 0, 0xBEEF},
        {9, 3, 0, 0xBEEF},
    };
    for (auto c : cases) {
        Plant32(kE, c.source);
        Put16(kE + 4, static_cast<u32>(c.index));
        EXPECT_EQ(Call(HoldEntryId_routine, {kE}).r0, c.id) << c.source;
        EXPECT_EQ(Call(HoldEntryValue_routine, {kE}).r0, c.value) << c.source;
    }
}

TEST_F(HoldingsTest, DupCopiesEveryEntry) {
    Fill(3, 2);
    const u32 block = Call(HoldListBuild_routine, {0}).r0;
    Put8(Peek32(block) + 8 * 2 + 6, 1); // a mark goes along
    const u32 copy = Call(HoldListDup_routine, {block}).r0;
    EXPECT_NE(Peek32(copy), Peek32(block));
    EXPECT_EQ(Peek32(copy + 4), 10u);
    EXPECT_EQ(Bytes(Peek32(copy), 80), Bytes(Peek32(block), 80));
}

TEST_F(HoldingsTest, RemoveMarkedTakesMarkedRecordsAndSlotsThenPacks) {
    Fill(3, 2); // slots 0, 2, 4 and records 0, 2 are holdings
    const u32 block = Call(HoldListBuild_routine, {0}).r0;
    const u32 array = Peek32(block);
    ASSERT_EQ(Peek32(block + 4), 10u);
    for (u32 k : {0u, 2u, 3u, 9u}) Put8(array + 8 * k + 6, 1); // slots 0 and 4, a blank, record 2
    PutRec(RecAddr(0, 2), {1, 3, 7, 1101});                    // owned: released through the roster
    Fake<ForwardRosterA_routine.address>([](u32* r) { return r[0]; });
    state2test::calls.clear();
    Call(HoldListRemoveMarked_routine, {0xDEAD, block});
    EXPECT_EQ(Slot(0).first, 5);
    EXPECT_EQ(Slot(1).first, 1001) << "compacted";
    EXPECT_EQ(Slot(2).first, 5);
    EXPECT_EQ(Slot(3).first, 5);
    EXPECT_EQ(Slot(4).first, 0);
    EXPECT_EQ(GetRec(RecAddr(0, 0)).id, 1100);
    EXPECT_EQ(GetRec(RecAddr(0, 2)), (Rec{0, 0, 0, 0}));
    ASSERT_EQ(CallsTo(ForwardRosterA_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ForwardRosterA_routine.address)[0].r0, 3u);
    EXPECT_EQ(CallsTo(kPackRoutine).size(), 1u);
}

} // namespace
} // namespace holdings_test
