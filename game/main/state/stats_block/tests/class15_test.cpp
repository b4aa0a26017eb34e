// Class-15 matching against a host model written from the rules, and the
// record searches and the id list over a planted record list.
#include "game/main/state/tests/save_fakes.h"

namespace class15_test {
namespace {

using namespace state2test;

constexpr u32 kCell = 0x02100000, kState = 0x02110000, kRecs = 0x02120000;
constexpr u32 kGroupsId = 0x02130000, kGroupsCopy = 0x02131000, kOut = 0x02132000;

struct IdRow {
    u32 cls, mode;
    s32 value;
};

class Class15MatchTest : public State2Test {
protected:
    void SetUp() override {
        State2Test::SetUp();
        Plant32(kGameStatePool, kCell);
        Plant32(kCell, kState);
        Plant32(kState + 900, kRecs);
        Plant32(0x02011164, kGroupsId);
        Plant32(0x0201121C, kGroupsCopy);
        // The accessors leave junk in r1 to r3, as any callee may.
        Fake<Rec16Byte4Cur_routine.address>([this](u32* r) { return Scratch(r), Row(r[0]).cls; });
        Fake<Rec16HighByte0_routine.address>([this](u32* r) { return Scratch(r), Row(r[0]).mode; });
        Fake<Rec16HighHalf2_routine.address>(
            [this](u32* r) { return Scratch(r), static_cast<u32>(Row(r[0]).value); });
        Fake<KindBaseForm_routine.address>([](u32* r) { return KindBase(r[0]); });
        Fake<KindDefHalf50_routine.address>([](u32* r) { return static_cast<u32>(Half50(r[0])); });
        Fake<KindDefByte20At_routine.address>([](u32* r) { return (r[0] * 3 + r[1]) & 0xFF; });
        Fake<GameRecCapacity_routine.address>([this](u32*) { return capacity; });
    }
    static void Scratch(u32* r) { r[1] = r[2] = r[3] = 0x5CA7C400; }
    IdRow Row(u32 id) const {
        auto it = ids.find(id);
        return it == ids.end() ? IdRow{0, 0, 0} : it->second;
    }
    static u32 KindBase(u32 kind) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(kind - 600))); }
    static s32 Half50(u32 kind) { return static_cast<s32>(kind) * 2 - 7; }
    // The fit, written from the rules.
    bool HostMatch(u32 id, u32 kind, u32 a, u32 b) const {
        const IdRow row = Row(id);
        if (row.cls != 15) return false;
        if (static_cast<s32>(kind) > 600) kind = KindBase(kind);
        if (row.mode == 0) return false;
        if (row.mode >= 1 && row.mode <= 4) {
            const u32 v = static_cast<u32>(row.value) & 0xFF;
            return v == a || v == b;
        }
        const s32 v = static_cast<s16>(row.value);
        if (row.mode == 9 || row.mode == 10) return v == static_cast<s32>(kind);
        return v == Half50(kind);
    }
    void Rec(u32 i, u32 flags, s32 id, u32 value = 0) {
        Put8(kRecs + 6 * i, flags);
        Put8(kRecs + 6 * i + 1, 0x5A);
        Put16(kRecs + 6 * i + 2, value);
        Put16(kRecs + 6 * i + 4, static_cast<u32>(id));
    }
    std::map<u32, IdRow> ids;
    u32 capacity = 50;
};

TEST_F(Class15MatchTest, IndexCountsFromTheFirstClass15Id) {
    ids[444] = {15, 1, 0};
    ids[500] = {15, 1, 0};
    ids[300] = {15, 1, 0};
    ids[600] = {14, 1, 0};
    const struct {
        u32 id;
        u32 want;
    } cases[] = {{444, 0}, {500, 56}, {300, static_cast<u32>(-144)}, {600, 0}, {0, 0}};
    for (auto c : cases) EXPECT_EQ(CallChanging(Rec16Kind15Index_routine, {c.id}, {}), c.want) << c.id;
}

TEST_F(Class15MatchTest, MatchFollowsTheModeOfTheId) {
    struct Case {
        IdRow row;
        u32 kind, a, b;
        u32 want;
        // Accessors asked after the class, in order: B the kind's base form, M the mode,
        // V the value, H the kind's halfword +50.
        const char* asks;
        const char* what;
    } cases[] = {
        {{14, 1, 7}, 10, 7, 7, 0, "", "other class never fits"},
        {{15, 0, 7}, 10, 7, 7, 0, "M", "mode 0 never fits"},
        {{15, 1, 7}, 10, 7, 9, 1, "MV", "mode 1 fits a"},
        {{15, 4, 9}, 10, 7, 9, 1, "MV", "mode 4 fits b"},
        {{15, 2, 8}, 10, 7, 9, 0, "MV", "mode 2 fits neither"},
        {{15, 3, 0x1FF}, 10, 0xFF, 0, 1, "MV", "only the low byte is compared"},
        {{15, 3, -1}, 10, 0, 0xFF, 1, "MV", "a negative value's low byte"},
        {{15, 3, 7}, 10, 0x107, 0, 0, "MV", "a and b as passed"},
        {{15, 9, 33}, 33, 0, 0, 1, "MV", "mode 9 compares the kind"},
        {{15, 10, 33}, 633, 0, 0, 1, "BMV", "mode 10 after normalising the kind"},
        {{15, 10, 600}, 600, 0, 0, 1, "MV", "600 is not normalised"},
        {{15, 9, 0}, 600, 0, 0, 0, "MV", "600 is not normalised (0 would fit 600 - 600)"},
        {{15, 9, -1}, 0xFFFFFFFF, 0, 0, 1, "MV", "a negative kind is not normalised"},
        {{15, 9, -3}, 597 + 600, 0, 0, 0, "BMV", "kind 1197 normalises to 597, not -3"},
        {{15, 5, 13}, 10, 13, 13, 1, "MVH", "mode 5 compares the kind's halfword +50"},
        {{15, 11, 13}, 10, 0, 0, 1, "MVH", "any other mode as well"},
        {{15, 5, 13}, 610, 0, 0, 1, "BMVH", "after normalising"},
        {{15, 5, 14}, 10, 14, 14, 0, "MVH", "mode 5 ignores a and b"},
        {{15, 5, static_cast<s32>(0xFFFFFFF9)}, 0, 0, 0, 1, "MVH", "signed halfword -7"},
    };
    for (const Case& c : cases) {
        ids[1000] = c.row;
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(Rec16Kind15Match_routine, {1000, c.kind, c.a, c.b}, {}), c.want) << c.what;
        EXPECT_EQ(c.want != 0, HostMatch(1000, c.kind, c.a, c.b)) << c.what;
        // The id's accessors take the id, the kind's the normalised kind; each only as far as the mode needs.
        std::vector<CallRow> calls = {{Rec16Byte4Cur_routine.address, {1000}}};
        u32 kind = c.kind; // H takes the fake base form's return once B was asked
        for (const char* a = c.asks; *a; a++) {
            if (*a == 'B') calls.push_back({KindBaseForm_routine.address, {c.kind}}), kind = KindBase(c.kind);
            if (*a == 'M') calls.push_back({Rec16HighByte0_routine.address, {1000}});
            if (*a == 'V') calls.push_back({Rec16HighHalf2_routine.address, {1000}});
            if (*a == 'H') calls.push_back({KindDefHalf50_routine.address, {kind}});
        }
        ExpectCallList(calls);
    }
}

TEST_F(Class15MatchTest, RecordMatchNeedsAUsedUnmarkedRecord) {
    ids[450] = {15, 1, 5};
    const struct { u32 flags, want; } cases[] = {{0x01, 1}, {0x00, 0}, {0x09, 0}, {0x08, 0}, {0x13, 1}, {0xF7, 1}};
    for (auto c : cases) {
        Rec(0, c.flags, 450);
        EXPECT_EQ(CallChanging(GameRecKind15Match_routine, {kRecs, 10, 5, 0}, {}), c.want) << c.flags;
    }
}

TEST_F(Class15MatchTest, SearchesReturnTheFirstFitOfTheGroupWithinCapacity) {
    // Ids 450..453 fit (mode 1, value 5); 454 does not. Groups by index.
    for (u32 id = 450; id <= 454; id++) ids[id] = {15, 1, id == 454 ? 6 : 5};
    const u8 groups[] = {3, 0x87, 0x87, 3, 0x87}; // a group byte with its top bit set is unsigned
    for (u32 i = 0; i < 5; i++) {
        Put8(kGroupsId + 2 * (6 + i), groups[i]);
        Put8(kGroupsCopy + 2 * (6 + i), static_cast<u8>(groups[i] + 1));
    }
    Rec(0, 0x01, 454);
    Rec(1, 0x09, 451); // marked
    Rec(2, 0x01, 452, 77);
    Rec(3, 0x01, 451, 88);
    Rec(4, 0x01, 453);
    Rec(5, 0x00, 450);
    Rec(6, 0x01, 450);
    struct Case {
        u32 capacity, group, id;
        const char* what;
    } cases[] = {
        {50, 0x87, 452, "the first fitting record of group 0x87"},
        {50, 3, 453, "group 3: record 4"},
        {4, 3, 0, "record 4 lies beyond the capacity"},
        {0, 0x87, 0, "capacity 0"},
        {0xFFFFFFFF, 0x87, 0, "a negative capacity holds no record"},
        {50, 9, 0, "no record of group 9"},
        {5, 3, 453, "record 4 is the last inside capacity 5"},
    };
    for (const Case& c : cases) {
        capacity = c.capacity;
        // Group 3 in the id table is group 4 in the copy table.
        EXPECT_EQ(CallChanging(GameRecsFindKind15Id_routine, {c.group, 10, 5, 0}, {}), c.id) << c.what;
        nds->Load(kOut, std::vector<u8>(6, 0xEE));
        MemoryWatch watch = WatchMemory();
        const u32 found = Call(GameRecsFindKind15Copy_routine, {kOut, c.group + 1, 10, 0}, {5}).r0;
        EXPECT_EQ(found, c.id ? 1u : 0u) << c.what;
        // The hit's three halfwords; without one the output is left.
        if (c.id)
            watch.ExpectChanges({{kOut, Bytes(kRecs + 6 * (c.id == 452 ? 2 : 4), 6)}});
        else
            watch.ExpectUnchanged();
        if (HasFailure()) FAIL() << c.what;
    }
    capacity = 50;
    // Ids compared by kind: the first record fits only kind 34, the next only 33.
    ids[460] = {15, 9, 34};
    ids[461] = {15, 9, 33};
    Put8(kGroupsId + 2 * (460 - 444), 3), Put8(kGroupsId + 2 * (461 - 444), 3);
    Put8(kGroupsCopy + 2 * (460 - 444), 4), Put8(kGroupsCopy + 2 * (461 - 444), 4);
    Rec(0, 0x01, 460, 0x1234);
    Rec(1, 0x01, 461, 0x5678);
    const struct { u32 kind, id; } kinds[] = {{34, 460}, {33, 461}, {35, 0}};
    for (auto k : kinds) {
        EXPECT_EQ(CallChanging(GameRecsFindKind15Id_routine, {3, k.kind, 0, 0}, {}), k.id) << k.kind;
        nds->Load(kOut, std::vector<u8>(6, 0xEE));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GameRecsFindKind15Copy_routine, {kOut, 4, k.kind, 0}, {0}).r0, k.id ? 1u : 0u) << k.kind;
        if (k.id)
            watch.ExpectChanges({{kOut, Bytes(kRecs + 6 * (k.id - 460), 6)}});
        else
            watch.ExpectUnchanged();
    }
    Rec(0, 0x01, 454);
    Rec(1, 0x09, 451);
    Call(GameRecsFindKind15Copy_routine, {kOut, 0x88, 10, 0}, {5});
    EXPECT_EQ(Bytes(kOut, 6), (std::vector<u8>{0x01, 0x5A, 77, 0, 452 & 0xFF, 452 >> 8}));
}

TEST_F(Class15MatchTest, ListHoldsEveryFittingIdAscending) {
    Plant32(0x020114F4, 520);
    // The kind's type bytes are 3 x kind and 3 x kind + 1; kind 612 normalises to 12.
    for (u32 id = 440; id < 530; id++) {
        const u32 k = id % 6;
        ids[id] = {id % 11 == 0 ? 14u : 15u,
                   k == 0   ? 0u
                   : k <= 2 ? 1u
                   : k == 3 ? 9u
                            : 5u,
                   k == 1   ? 36
                   : k == 2 ? static_cast<s32>(id & 1 ? 37 : 38)
                   : k == 3 ? 12
                            : 17};
    }
    for (u32 kind : {12u, 612u}) {
        SCOPED_TRACE(kind);
        allocs.clear();
        frees.clear();
        calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 header = Call(Rec16Kind15List_routine, {kind}).r0;
        std::vector<u32> want;
        for (u32 id = 444; id < 520; id++)
            if (HostMatch(id, kind, (kind * 3) & 0xFF, (kind * 3 + 1) & 0xFF)) want.push_back(id);
        ASSERT_FALSE(want.empty());
        ExpectCallsTo(MemAlloc_routine, {{8, 0}, {2800, 0}, {2 * static_cast<u32>(want.size()), 0}});
        ExpectCallsTo(KindDefByte20At_routine, {{kind, 0}, {kind, 1}});
        ASSERT_EQ(allocs.size(), 3u);
        EXPECT_EQ(allocs[0].address, header);
        ExpectCallsTo(MemFree_routine, {{allocs[1].address}});
        // The header and the ids ascending; the scratch block is the routine's own.
        const u32 array = allocs[2].address;
        std::vector<ChangedBytes> bytes = {At32(header, array),
                                           At32(header + 4, static_cast<u32>(want.size())),
                                           {allocs[1].address, Bytes(allocs[1].address, 2800)}};
        for (u32 i = 0; i < want.size(); i++) bytes.push_back(At16(array + 2 * i, want[i]));
        watch.ExpectChanges(bytes);
    }
}

TEST_F(Class15MatchTest, EmptyListAndABoundPastTheScratch) {
    // A bound at the first class-15 id or below it (the difference signed) keeps the scratch's own size.
    for (u32 bound : {444u, 100u}) {
        SCOPED_TRACE(bound);
        Plant32(0x020114F4, bound);
        allocs.clear(), state2test::calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 header = Call(Rec16Kind15List_routine, {5}).r0;
        ExpectCallsTo(MemAlloc_routine, {{8, 0}, {2800, 0}, {0, 0}});
        ASSERT_EQ(allocs.size(), 3u);
        watch.ExpectChanges({At32(header, allocs[2].address), At32(header + 4, 0)});
    }
    // Ids up to 1899 all fit: the scratch grows with the bound and the list is whole.
    for (u32 id = 444; id < 1900; id++) ids[id] = {15, 9, 5};
    Plant32(0x020114F4, 1900);
    allocs.clear();
    const u32 wide = Call(Rec16Kind15List_routine, {5}).r0;
    EXPECT_EQ(Peek32(wide + 4), 1456u);
    EXPECT_EQ(allocs[1].size, 2912u);
    EXPECT_EQ(Peek16(Peek32(wide) + 2 * 1455), 1899u);
}

} // namespace
} // namespace class15_test
