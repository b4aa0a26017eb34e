// The storage list builder against a host model of its admission rules and
// category pass; the kind pass, the re-pack that carries the marks, the mark
// array and the list lookups.
#include "game/main/prompts/storage_list/tests/storage_fixture.h"

namespace builder_test {
namespace {

using namespace storagetest;

struct Built {
    std::vector<s32> list; // capacity entries
    s32 result;
    u32 order;
};

// The builder written from its rules, over the fixture's game rules.
Built Model(u32 mode, u32 order, const std::vector<u32>& ids, const std::vector<u32>& partners, u32 capacity) {
    const bool filtered = mode >= 5 && mode <= 7;
    std::vector<s32> list;
    for (u32 slot = 0; slot < capacity && slot < ids.size() && ids[slot] != 0; slot++) {
        const u32 id = ids[slot];
        if (filtered && !StorageTest::Admitted(id)) continue;
        if (mode == 7) {
            if (!StorageTest::Flag2(id)) continue;
            if (StorageTest::Class12To14(id) && !StorageTest::Flag2(partners[slot])) continue;
        }
        list.push_back(static_cast<s32>(slot));
    }
    const size_t n = list.size();
    list.resize(capacity, -1);
    if (n == 0) return {list, -1, 9};
    if (order == 9) return {list, static_cast<s32>(n), 9};
    // Categories kept by orders 0 to 7.
    const std::vector<std::vector<u32>> rows = {{0, 1}, {2, 3}, {4}, {5, 11}, {9}, {15}, {12, 13, 14}, {6, 7, 8, 10}};
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        const u32 id = ids[static_cast<u32>(list[i])];
        const u32 cat = id == 92 || (id >= 400 && id <= 427) ? 7 : StorageTest::Category(id);
        bool keep = order >= 8;
        if (!keep)
            for (u32 c : rows[order]) keep |= c == cat;
        if (keep) std::swap(list[k++], list[i]);
    }
    return {list, k > 0 ? static_cast<s32>(k) : -1, order};
}

class BuilderTest : public StorageTest {
protected:
    // A slot list as the work object holds it, from entry 0 on.
    ChangedBytes ListBytes(const std::vector<s32>& list) {
        ChangedBytes out{Work() + 4, {}};
        for (s32 v : list) out.bytes.push_back(static_cast<u8>(v)), out.bytes.push_back(static_cast<u8>(v >> 8));
        return out;
    }
    // The ends of the always-kept id range (400-427, and 92) with a neighbour each side; ids and
    // a partner of class 12 to 14 are signed, so two negative ones.
    const std::vector<u32> ids = {5,  92,          401, 18,  33,  7,   20, 15, 17, 96, 25,
                                  44, 0xFFFF8015u, 427, 400, 428, 399, 91, 93, 0,  8};
    const std::vector<u32> partners = {4, 0, 0, 0, 0, 0, 2, 3, 0, 0, 0xFFFF8009u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

TEST_F(BuilderTest, ListsWhatTheModeAdmitsKeptByTheOrdersCategories) {
    // A full storage as well: slot numbers and counts past a byte, moved by the category pass.
    std::vector<u32> many(ids.begin(), ids.begin() + 19), manyPartners(partners.begin(), partners.begin() + 19);
    for (u32 i = 0; i < 700; i++) many.push_back(1000 + 7 * i), manyPartners.push_back(i % 11);
    many.push_back(0), many.push_back(8), manyPartners.push_back(0), manyPartners.push_back(0);
    const struct {
        const std::vector<u32>& ids;
        const std::vector<u32>& partners;
        std::vector<u32> caps;
    } storages[] = {{ids, partners, {1000, 6}}, {many, manyPartners, {1000}}};
    for (const auto& st : storages) {
        PutStorage(st.ids, st.partners);
        for (u32 cap : st.caps) {
            capacity = cap;
            for (u32 mode : {0u, 3u, 4u, 5u, 6u, 7u, 8u}) { // the filtered modes 5-7 and either side
                for (u32 order : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 0x00010003u,
                                  0xFFFFFFFFu}) { // a whole word: 0x00010003 is no order 3
                    PlantWork(mode);
                    Plant32(kG01 + 16, 1234);
                    const Built want = Model(mode, order, st.ids, st.partners, cap);
                    SCOPED_TRACE(testing::Message() << "mode " << mode << " order " << order << " capacity " << cap
                                                    << " storage " << st.ids.size());
                    const u32 before = Count(kRuleCategory);
                    MemoryWatch watch = WatchMemory();
                    const s32 got = static_cast<s32>(Call(G01ListBuild_routine, {order, 0}).r0);
                    EXPECT_EQ(got, want.result);
                    // The list to the capacity and nothing past it, the order kept; the storage as it was.
                    watch.ExpectChanges({ListBytes(want.list), At32(kG01 + 16, want.order)});
                    const u32 queries = Count(kRuleCategory) - before;
                    if (order == 9) {
                        EXPECT_EQ(queries, 0u);
                    }
                    if (order == 8) {
                        EXPECT_EQ(static_cast<s32>(queries), want.result);
                    }
                }
            }
        }
    }
}

TEST_F(BuilderTest, EmptyStorageListsNothingAndFallsBackToOrder9) {
    PutStorage({0, 5, 7});
    PlantWork(0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(G01ListBuild_routine, {3, 0}).r0, kNoChoice);
        watch.ExpectChanges({ListBytes(std::vector<s32>(1000, -1)), At32(kG01 + 16, 9)});
    }
    // A category pass that keeps nothing leaves the order asked for.
    PutStorage({18, 33});
    PlantWork(0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(G01ListBuild_routine, {4, 0}).r0, kNoChoice);
    std::vector<s32> list(1000, -1);
    list[0] = 0, list[1] = 1;
    watch.ExpectChanges({ListBytes(list), At32(kG01 + 16, 4)});
}

TEST_F(BuilderTest, RepackCarriesMarksWithTheirEntries) {
    const struct {
        u32 panel, panel2;
        std::vector<ArgList> redrawn;
    } cases[] = {{0xFE, 12, {{12}}}, {0xA1, 0xFE, {{0xFFFFFFA1}}}, {0xA1, 12, {{0xFFFFFFA1}, {12}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel << " " << c.panel2);
        PutStorage({33, 18, 7});
        const u32 w = PlantWork(0);
        Put8(w + 0x7d5, c.panel), Put8(w + 0x7d6, c.panel2);
        frees.clear();
        Call(G01SubAlloc1000_routine, {});
        const u32 marks = Marks();
        Put8(marks + 0, 1), Put8(marks + 1, 2), Put8(marks + 2, 0), Put8(marks + 999, 1);
        // The game's re-pack reverses the three used entries with their bytes.
        std::vector<u8> seen;
        Fake<GameStoreNormalize_routine.address>([&seen, this](u32* r) {
            seen = Bytes(r[0], 3);
            EXPECT_EQ(r[1], capacity);
            std::vector<u8> b = Bytes(r[0], 3);
            for (u32 i = 0; i < 3; i++) RecompWrite8(r[0] + i, b[2 - i]);
            PutStorage({7, 18, 33});
        });
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(G01ListBuild_routine, {9, 1}).r0, 3u);
        EXPECT_EQ(seen, (std::vector<u8>{1, 0, 0})) << "a mark byte of 2 counts as unmarked";
        ExpectCallsTo(WinKindHSetB_routine, c.redrawn); // only the panels that exist, their ids read signed
        ASSERT_FALSE(allocs.empty());
        const Alloc copy = allocs.back();
        EXPECT_EQ(copy.size, 1000u);
        EXPECT_EQ(copy.kind, 8u);
        EXPECT_EQ(frees, (std::vector<u32>{copy.address}));
        // The copy and the marks both end as the re-packed marks, the last slot's mark kept; the
        // re-pack's own two moved ids; the list of the three slots in order 9.
        std::vector<u8> moved(1000, 0);
        moved[2] = 1, moved[999] = 1;
        std::vector<s32> list(capacity, -1);
        list[0] = 0, list[1] = 1, list[2] = 2;
        watch.ExpectChanges({{copy.address, moved},
                             {marks, moved},
                             At16(kState + 906, 7),
                             At16(kState + 906 + 4, 33),
                             ListBytes(list),
                             At32(kG01 + 16, 9)});
    }
}

TEST_F(BuilderTest, KindPassMovesFittingSlotsToTheFront) {
    // Slots past a byte, each with a high byte of its own, so that every move shows whole.
    const u32 slots[] = {0x3E0, 0x2A1, 0x100, 0x0C2, 0x013};
    const u32 slotIds[] = {50, 44, 30, 0xFFFF8015u, 10}; // a negative id goes to the rule with its sign
    PutStorage({});
    for (u32 i = 0; i < 5; i++) PutSlot(slots[i], slotIds[i]);
    const u32 w = PlantWork(0);
    Returns(KindDefByte20At_routine.address, 0x33);
    Fake<Rec16Kind15Match_routine.address>([](u32* r) {
        EXPECT_EQ(r[2], 0x33u);
        return r[0] % r[1] == 0 ? 1u : 0u;
    });
    for (u32 i = 0; i < 5; i++) Put16(w + 4 + 2 * i, slots[i]);
    Put16(w + 0x910, 5);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(G01ListBuildKind_routine, {10}).r0, 3u);
        watch.ExpectChanges({ListBytes({0x3E0, 0x100, 0x013, 0x0C2, 0x2A1})}); // the count is the caller's
        ExpectCallsTo(KindDefByte20At_routine, {{10, 0}});
        // Every listed slot's id to the last, with the kind and its byte.
        ExpectCallsTo(Rec16Kind15Match_routine,
                      {{50, 10, 0x33}, {44, 10, 0x33}, {30, 10, 0x33}, {0xFFFF8015u, 10, 0x33}, {10, 10, 0x33}});
    }
    for (u32 count : {0u, 0xFFFFu}) { // the count is signed: -1 lists nothing
        Put16(w + 0x910, count);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(G01ListBuildKind_routine, {10}).r0, 0u);
        watch.ExpectUnchanged();
    }
}

TEST_F(BuilderTest, MarkArrayAndTheListLookups) {
    Plant32(kG01 + 16, 3);
    Put16(kG01 + 0, 0x814D); // the chosen kind, both bytes set
    Put16(kG01 + 2, 6);
    {
        MemoryWatch watch = WatchMemory();
        Call(G01SubAlloc1000_routine, {});
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ(allocs.back().size, 1000u);
        EXPECT_EQ(allocs.back().kind, 8u);
        watch.ExpectChanges({At32(kG01 + 8, allocs.back().address), ZerosAt(allocs.back().address, 1000)});
    }
    EXPECT_EQ(CallChanging(G01MarkFirst_routine, {}, {}), kNoChoice);
    Put8(Marks() + 700, 3), Put8(Marks() + 12, 0x82), Put8(Marks() + 13, 0x02), Put8(Marks() + 999, 1);
    EXPECT_EQ(CallChanging(G01MarkCount_routine, {}, {}), 2u);
    EXPECT_EQ(CallChanging(G01MarkFirst_routine, {}, {}), 700u);
    EXPECT_EQ(CallChanging(G01MarkGet_routine, {12}, {}), 0x82u) << "the byte as it is, its neighbour apart";
    {
        MemoryWatch watch = WatchMemory();
        Call(Counter9Init_routine, {});
        watch.ExpectChanges({At32(kG01 + 16, 9), At16(kG01 + 0, 0)}); // the position stays
    }
    const u32 marks = Marks();
    {
        MemoryWatch watch = WatchMemory();
        Call(G01MarksClear_routine, {});
        watch.ExpectChanges({ZerosAt(marks, 1000)});
    }
    Put8(marks + 999, 1);
    EXPECT_EQ(CallChanging(G01MarkFirst_routine, {}, {}), 999u) << "the last slot is looked at";
    EXPECT_EQ(CallChanging(G01MarkCount_routine, {}, {}), 1u);
    MemoryWatch watch = WatchMemory();
    Call(G01SubFree_routine, {});
    EXPECT_EQ(frees, (std::vector<u32>{marks}));
    watch.ExpectChanges({At32(kG01 + 8, 0)});

    const u32 w = PlantWork(0);
    const std::vector<s32> list = {4, 0x2F9, 2, 0x185, -1, 7};
    for (u32 i = 0; i < list.size(); i++) Put16(w + 4 + 2 * i, static_cast<u32>(list[i]));
    const struct { u32 slot, index; } cases[] = {{4, 0}, {0x2F9, 1}, {0x185, 3}, {7, 0}, {99, 0}};
    for (auto c : cases) {
        EXPECT_EQ(CallChanging(G01ListIndexOfSlot_routine, {c.slot}, {}), c.index) << c.slot;
        Put16(kG01 + 2, 0x5555);
        CallChanging(G01PositionSetBySlot_routine, {c.slot}, {At16(kG01 + 2, c.index)});
    }
    EXPECT_EQ(CallChanging(G01ListSlotAt_routine, {4}, {}), kNoChoice);
    EXPECT_EQ(CallChanging(G01ListSlotAt_routine, {3}, {}), 0x185u);
    // With no -1 entry the search runs to the last index.
    Put16(w + 4 + 2 * 4, 0x3333), Put16(w + 4 + 2 * 999, 77);
    EXPECT_EQ(CallChanging(G01ListIndexOfSlot_routine, {77}, {}), 999u);
    // The position is a halfword: its neighbours stay.
    CallChanging(G01PositionSet_routine, {0x12345}, {At16(kG01 + 2, 0x2345)});
    CallChanging(HalfPairClear_routine, {}, {ZerosAt(kG01 + 2, 2)});
}

} // namespace
} // namespace builder_test
