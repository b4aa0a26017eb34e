// The kind resource table: each kind loaded once with its size counted,
// twins sharing a handle by their kind bytes and files, the companion groups,
// the kind pair with its own buffer, the swap, the unloading and the mode's
// start-up load. The kind-table accessors, the id tests, the member lookups,
// the floor goal's walk, the main program's heap and the release veneer are
// the real routines, and so is the pack dispatch to the entry size over
// pack 0's entry table; the resource loader (it reads the game's packs), the
// release behind the veneer's word and the mode's flag test are doubled.
#include <array>

#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/tests/fixture/main_services.h"

namespace kind_resources_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kBufferSlots = 0x02242000, kRecordTablePtr = 0x02242010, kRecordTable = 0x02243000;
constexpr u32 kPairTable = 0x02244000;
constexpr u32 kRosterBlockPtr = 0x02242020, kRosterBlock = 0x02245000, kMembers = 0x0224F000;
constexpr u32 kTableLength = 1200;
constexpr u32 kGroupA = 500, kGroupId3 = 510, kGroupId4 = 511, kGroupE = 470, kFirstKind = 1, kReplacement = 2;
constexpr u32 kOwnBufferKind = 900, kModeKind = 0x177; // the mode's kind past a byte
constexpr u32 kLoadEx = Res56LoadEx_routine.address, kLoadInto = Res56LoadIntoBuffer_routine.address,
              kReload = Res56Reload_routine.address, kPack = PackRecordDispatch_routine.address,
              kAreaFlag = ModeByte748CheckIfFlag_routine.address;
// The resource release the veneer's word leads to.
constexpr u32 kRelease = 0x020F0600;
// The pack records behind the dispatch's word and pack 0's entry rows from
// file 0x1000 on.
constexpr u32 kPackTableVar = 0x02242030, kPackRecords = 0x02246000, kPackRows = 0x02247000, kFirstFile = 0x1000;

class KindResourcesTest : public EntityGridFixture,
                          public fentest::ClibFormat<KindResourcesTest>,
                          public ov29services::MainServices<KindResourcesTest> {
protected:
    void SetUp() override {
        EntityGridFixture::SetUp();
        UseGameHeap();
        Plant32(0x0201D734, kRelease);
        for (u32 pool : {0x022F75C8u, 0x022F77F8u, 0x022F73A4u}) Plant32(pool, kMsHalves19914);
        Plant32(0x022F73A0, kModeStatePointerWord);
        for (u32 pool : {0x022F75CCu, 0x022F7800u}) Plant32(pool, kBufferSlots);
        for (u32 pool : {0x022F75D0u, 0x022F7650u, 0x022F77FCu}) Plant32(pool, kRecordTablePtr);
        Plant32(kRecordTablePtr, kRecordTable);
        Plant32(kBufferSlots, 0);
        for (u32 pool : {0x022F72FCu, 0x022F7830u}) Plant32(pool, kTableLength);
        Plant32(0x022F7300, kFirstKind);
        Plant32(0x022F7304, kReplacement);
        // Ranges: 600..603, 700..703 and 800..801 by their test words.
        Plant32(0x022F7748, static_cast<u32>(-600));
        Plant32(0x022F7750, kGroupA);
        Plant32(0x022F7754, static_cast<u32>(-700));
        Plant32(0x022F7758, kGroupId3);
        Plant32(0x022F775C, kGroupId4);
        Plant32(0x022F7760, kGroupE);
        Plant32(0x022F7764, static_cast<u32>(-800));
        Plant32(0x02054AD0, static_cast<u32>(-static_cast<s32>(kOwnBufferKind))); // the pair 900, 901
        Plant32(0x02052838, kPairTable);
        Fill(kPairTable, 1200, 0);
        SetMs16(kMsHalf3E3A, kModeKind);
        for (u32 k = 0; k < 1200; k++) Put16(KindEntry(k) + 16, 0x1000 + k); // a file of its own
        Fill(Ms(kMsHalves19914), 2 * kTableLength + 2, 0xEE);

        // The resource loads read the game's packs.
        Fake(kLoadEx, [this](u32*) { return 0x100 + nextHandle_++; });
        Fake(kLoadInto, [this](u32*) { return 0x100 + nextHandle_++; });
        Fake(kReload, [](u32*) { return 0x7777u; });
        // The dispatch (recorded) hands pack 0's record to the entry size,
        // whose rows give file f a size of f's low byte.
        Plant32(0x0200C354, kPackTableVar);
        Plant32(kPackTableVar, kPackRecords);
        Plant32(0x0200C358, PackEntrySize_routine.address);
        Fill(kPackRecords, 6 * 84, 0);
        Plant32(kPackRecords, kPackRows - 8 * kFirstFile);
        for (u32 k = 0; k < kTableLength; k++) Plant32(kPackRows + 8 * k + 4, (kFirstFile + k) & 0xFF);
        MainThrough(kPack, &PackRecordDispatch);
        Spy(kRelease);
        // The area test for real (recorded): the form flag off.
        Ov29Through(kAreaFlag, &ModeByte748CheckIfFlag);
        // Translated since the fixture doubled them: the real ones answer.
        UseRealLookups();
    }
    u32 Entry(u32 kind) { return Peek16(Ms(kMsHalves19914) + 2 * kind); }
    void SetEntry(u32 kind, u32 v) { Put16(Ms(kMsHalves19914) + 2 * kind, v); }
    void ClearTable() { Fill(Ms(kMsHalves19914), 2 * kTableLength, 0); }
    static constexpr u32 EntryAt(u32 kind) { return kModeStateBlock + kMsHalves19914 + 2 * kind; }
    std::vector<u32> LoadedFiles() {
        std::vector<u32> out;
        for (const auto& c : fentest::callLog.calls)
            if (c.address == kLoadEx || c.address == kLoadInto) out.push_back(c.r2 - 0x1000);
        return out;
    }
    // The entries of `kinds` loaded in this order from handle `first` on, and
    // the total grown from `total` by their sizes (a file's low byte).
    std::vector<fentest::ChangedBytes> LoadedRows(const std::vector<u32>& kinds, u32 first, u32 total) {
        std::vector<fentest::ChangedBytes> rows;
        for (u32 k : kinds) {
            rows.push_back(fentest::At16(EntryAt(k), 0x100 + first++));
            total += (0x1000 + k) & 0xFF;
        }
        rows.push_back(fentest::At32(Ms(kMsWord2CB0C), total));
        return rows;
    }
    u32 nextHandle_ = 1;
};

TEST_F(KindResourcesTest, LoadsOnceAndCountsItsSize) {
    ClearTable();
    SetMs32(kMsWord2CB0C, 0x1FFF0); // the sum carries into the upper half
    // The handle in its halfword and the size added to the total; nothing else.
    fentest::MemoryWatch first = WatchMemory();
    Call(LoadKindResource_routine, {40});
    first.ExpectChanges(
        {fentest::At16(EntryAt(40), 0x101), fentest::At32(Ms(kMsWord2CB0C), 0x1FFF0u + ((0x1000 + 40) & 0xFF))});
    fentest::MemoryWatch again = WatchMemory();
    Call(LoadKindResource_routine, {40});
    again.ExpectUnchanged();
    // (record table, 0, file, 0, stacked 1); the pack's entry size of pack 0.
    ExpectCallsTo(kLoadEx, {{kRecordTable, 0, 0x1000u + 40, 0, 1}});
    ExpectCallsTo(kPack, {{0, 0x1000u + 40}}); // (pack, file)
    SetEntry(41, 0x8001);
    fentest::MemoryWatch read = WatchMemory();
    EXPECT_EQ(Call(ModeTable16B_routine, {40}).r0, 0x101u);
    EXPECT_EQ(Call(ModeTable16B_routine, {41}).r0, 0xFFFF8001u) << "sign-extended";
    read.ExpectUnchanged();
}

TEST_F(KindResourcesTest, TwinSharesOnlyByItsKindBytesAndFile) {
    const struct {
        u32 id, twin, byteId, byteTwin;
        bool sameFile, shared;
    } cases[] = {
        {50, 650, 1, 2, true, true},   {650, 50, 2, 1, true, true}, {50, 650, 1, 1, true, false},
        {50, 650, 3, 2, true, false},  {50, 650, 1, 3, true, true}, {50, 650, 1, 2, false, false},
        {599, 1199, 1, 2, true, true},
    };
    for (const auto& c : cases) {
        // Every handle held before: the store's width and the twin's entry show.
        PlantDistinct(EntryAt(0), 2 * kTableLength, 0x3C);
        Put8(KindEntry(c.id) + 18, c.byteId);
        Put8(KindEntry(c.twin) + 18, c.byteTwin);
        Put16(KindEntry(c.twin) + 16, c.sameFile ? 0x1000 + c.id : 0x1000 + c.twin);
        // A handle with both bytes set, past the sign bit: copied to the twin whole.
        constexpr u32 kHandle = 0x8155;
        fentest::MemoryWatch watch = WatchMemory();
        Call(StoreKindResourceHandle_routine, {c.id, kHandle});
        std::vector<fentest::ChangedBytes> rows{fentest::At16(EntryAt(c.id), kHandle)};
        if (c.shared) rows.push_back(fentest::At16(EntryAt(c.twin), kHandle));
        watch.ExpectChanges(rows);
        EXPECT_EQ(Entry(c.id), kHandle) << c.id << " " << c.byteId << c.byteTwin << c.sameFile;
        Put16(KindEntry(c.twin) + 16, 0x1000 + c.twin);
        Put8(KindEntry(c.id) + 18, 0);
        Put8(KindEntry(c.twin) + 18, 0);
    }
}

TEST_F(KindResourcesTest, GroupsLoadTheirCompanionsOnce) {
    const struct {
        u32 id, flag;
        std::vector<u32> files;
    } cases[] = {
        {kGroupA + 2, 1, {kGroupA + 2, kGroupA, 380, kGroupId3, kGroupId4}},
        {702, 1, {702, kGroupA, 380, kGroupId3, kGroupId4}},
        {380, 0, {380, kGroupA, kGroupId3, kGroupId4}},
        {801, 1, {801, 460, kGroupE}},
        {kGroupE, 1, {kGroupE, 460}},
        {601, 0, {kModeKind}}, // the first range stands for the mode's kind
        {601, 1, {601}},
        {12, 0, {12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " flag " << c.flag);
        ClearTable();
        SetMs32(kMsWord2CB0C, 0x01020304);
        ForgetCalls();
        const u32 first = nextHandle_;
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(LoadKindResourceGroup_routine, {c.id, c.flag});
            watch.ExpectChanges(LoadedRows(c.files, first, 0x01020304));
        }
        EXPECT_EQ(LoadedFiles(), c.files);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(LoadKindResourceGroup_routine, {c.id, c.flag});
        watch.ExpectUnchanged();
        EXPECT_EQ(LoadedFiles().size(), 0u) << "all loaded already";
    }
}

TEST_F(KindResourcesTest, OwnBufferPairAllocatesAndFrees) {
    ClearTable();
    Put8(kPairTable + 2 * (kOwnBufferKind % 600), 3);
    Call(LoadKindResource_routine, {kOwnBufferKind});
    const auto blocks = LiveBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 3u << 9) << "the kind's buffer size";
    EXPECT_EQ(blocks[0].tag, 0u);
    const u32 buffer = blocks[0].address;
    EXPECT_EQ(Peek32(kBufferSlots), buffer);
    const auto into = CallsTo(kLoadInto);
    ASSERT_EQ(into.size(), 1u);
    EXPECT_EQ(into[0].r0, kRecordTable);
    EXPECT_EQ(into[0].r1, 0u);
    EXPECT_EQ(into[0].r2, 0x1000u + kOwnBufferKind);
    EXPECT_EQ(into[0].r3, buffer);
    EXPECT_EQ(into[0].stack[0], 1u);
    EXPECT_EQ(CallsTo(kLoadEx).size(), 0u);
    const u32 handle = Entry(kOwnBufferKind);

    // Another kind's release leaves the pair's buffer alone.
    SetEntry(40, 0x8055); // a handle past the sign bit of its halfword: handed on unsigned
    SetEntry(41, 0x66);   // a neighbour loaded as well: the release clears a halfword
    fentest::MemoryWatch other = WatchMemory();
    Call(UnloadKindResource_routine, {40});
    other.ExpectChanges({fentest::At16(EntryAt(40), 0)});
    ExpectCallsTo(kRelease, {{kRecordTable, 0x8055}}); // (record table, handle)
    EXPECT_EQ(LiveBlocks().size(), 1u) << "the pair's buffer kept";
    ForgetCalls();

    {
        const ov29watch::RecordWatch watch(*nds, {{EntryAt(0), 2 * kTableLength + 2}, {kBufferSlots, 8}});
        Call(UnloadKindResource_routine, {kOwnBufferKind});
        watch.ExpectChanges({fentest::At16(EntryAt(kOwnBufferKind), 0), fentest::At32(kBufferSlots, 0)});
    }
    ExpectCallsTo(kRelease, {{kRecordTable, handle}});
    EXPECT_TRUE(LiveBlocks().empty()) << "the buffer given back";
    EXPECT_TRUE(ov29services::strayFrees.empty());

    ForgetCalls();
    fentest::MemoryWatch none = WatchMemory();
    Call(UnloadKindResource_routine, {kOwnBufferKind});
    none.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kRelease).empty()) << "a kind not loaded is left alone";
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "nothing freed twice";
}

TEST_F(KindResourcesTest, SwapGivesTheNewKindTheOldHandle) {
    PlantDistinct(EntryAt(0), 2 * kTableLength, 0x2D);
    // A handle past a byte, and one past the sign bit of its halfword (unsigned).
    for (u32 handle : {0x321u, 0x8321u}) {
        SCOPED_TRACE(handle);
        SetEntry(30, handle);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(SwapKindResource_routine, {30, 31});
        // (record table, old handle, 0, new kind's file, stacked 1)
        ExpectCallsTo(kReload, {{kRecordTable, handle, 0, 0x1000u + 31, 1}});
        // The new kind holds the old handle (the reload's own one passed over), the old kind none.
        watch.ExpectChanges({fentest::At16(EntryAt(31), handle), fentest::At16(EntryAt(30), 0)});
    }
}

TEST_F(KindResourcesTest, UnloadAllReleasesEveryLoadedKind) {
    ClearTable();
    for (u32 k : {0u, 7u, 1199u}) SetEntry(k, 0x30 + k % 16);
    SetEntry(kTableLength, 0x3F); // past the table's end: not a kind
    fentest::MemoryWatch watch = WatchMemory();
    Call(UnloadAllKindResources_routine, {});
    ExpectCallsTo(kRelease, {{kRecordTable, 0x30}, {kRecordTable, 0x37}, {kRecordTable, 0x30 + 1199 % 16}});
    watch.ExpectChanges(
        {fentest::At16(EntryAt(0), 0), fentest::At16(EntryAt(7), 0), fentest::At16(EntryAt(1199), 0)});
}

TEST_F(KindResourcesTest, ModeStartLoadsTheFloorsKinds) {
    // Two list records, the special kind, members 0 (present) and 2 (in
    // use only), and member 3 of the own-buffer pair in the flagged area.
    SetMs32(kMsIdListCount, 2);
    Plant32(0x0205449C, 600);
    Put16(Ms(kMsIdList) + 6, 620);
    Put16(Ms(kMsIdList) + 8 + 6, 33);
    SetMs16(kMsHalf7A8, 144); // past a byte's sign
    Plant32(0x020563B8, kRosterBlockPtr);
    Plant32(kRosterBlockPtr, kRosterBlock);
    Plant32(kRosterBlock + 0x984C, kMembers);
    Fill(kMembers, 4 * 104, 0);
    Put8(kMembers, 3);
    Put16(kMembers + 12, 55);
    Put8(kMembers + 2 * 104, 1);
    Put16(kMembers + 2 * 104 + 12, 66);
    Put8(kMembers + 3 * 104, 3);
    Put16(kMembers + 3 * 104 + 12, kOwnBufferKind + 1);
    // The record after the party's four, in use and present: no member's.
    Fill(kMembers + 4 * 104, 104, 0);
    Put8(kMembers + 4 * 104, 3);
    Put16(kMembers + 4 * 104 + 12, 77);
    // The entity of the id pair in its second form, in an area of 103 to 176.
    SetMs8(kMsFormFlag, 1);
    SetMs8(kMsAreaId, 140);
    SetMs32(kMsWord2CB0C, 0x10063);

    const std::vector<u32> kinds{kFirstKind, 20, 33, 144, 55, kReplacement};
    {
        // The table cleared to its end, the total from 0, then the loads.
        fentest::MemoryWatch watch = WatchMemory();
        Call(LoadModeKindResources_routine, {});
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::ZerosAt(EntryAt(0), 2 * kTableLength)} +
                            LoadedRows(kinds, 1, 0));
    }
    EXPECT_EQ(LoadedFiles(), kinds);
    ASSERT_EQ(CallsTo(kAreaFlag).size(), 1u);
    EXPECT_EQ(CallsTo(kAreaFlag)[0].r0, 0u);
    EXPECT_EQ(Entry(kTableLength - 1), 0u) << "the table cleared to its end";
    EXPECT_EQ(Peek16(Ms(kMsHalves19914) + 2 * kTableLength), 0xEEEEu);
    u32 size = 0;
    for (u32 k : {kFirstKind, 20u, 33u, 144u, 55u, kReplacement}) size += (0x1000 + k) & 0xFF;
    EXPECT_EQ(Ms32(kMsWord2CB0C), size) << "the total starts again at 0";

    // Grid kind 110 loads the received roster entries' kinds too, with the
    // group flag set: entries 0 and 3 in use (bit 0), 1 with bit 1 alone.
    Plant32(0x02059114, kRosterBlockPtr); // the entries' view of the roster block
    constexpr u32 kEntries = kRosterBlock + 0x9898;
    Fill(kEntries, 5 * 68, 0);
    // The entry after the four, in use: no entry of the party's.
    Put8(kEntries + 68 * 4, 0x01);
    Put16(kEntries + 68 * 4 + 4, 79);
    // Entry 3's kind lies in the first range, which only the group flag loads as itself.
    for (auto [k, flags, kind] : {std::array<u32, 3>{0, 0x01, 70}, {1, 0x02, 71}, {2, 0x00, 73}, {3, 0x81, 601}}) {
        Put8(kEntries + 68 * k, flags);
        Put16(kEntries + 68 * k + 4, kind);
    }
    for (u32 kind : {109u, 110u}) {
        ForgetCalls();
        SetMs8(kMsGridKind, kind);
        Call(LoadModeKindResources_routine, {});
        std::vector<u32> want = {kFirstKind, 20, 33, 144, 55, kReplacement};
        if (kind == 110) want.insert(want.end(), {70, 601});
        EXPECT_EQ(LoadedFiles(), want) << "grid kind " << kind;
    }

    // The special kind and a member's kind are signed halves: the group load
    // (doubled here) gets them sign-extended, with its flag by source.
    ForgetCalls();
    SetMs8(kMsGridKind, 110);
    SetMs16(kMsHalf7A8, 0xFFD6);
    Put16(kMembers + 12, 0x9055);
    Put16(kEntries + 4, 0x9046); // a roster entry's kind too
    Spy(LoadKindResourceGroup_routine.address);
    Call(LoadModeKindResources_routine, {});
    ExpectCallsTo(LoadKindResourceGroup_routine.address, {{kFirstKind, 1},
                                                          {20, 1},
                                                          {33, 1},
                                                          {0xFFFFFFD6u, 1},
                                                          {0xFFFF9055u, 0},
                                                          {kReplacement, 0},
                                                          {0xFFFF9046u, 1},
                                                          {601, 1}});
}

TEST_F(KindResourcesTest, ThirdListKindsByTheirFormIds) {
    ClearTable();
    PutActor(5, 90);
    PutActor(6, 601); // first range: the mode's kind
    Third(0, Actor(5));
    Third(3, Actor(6));
    Third(4, Actor(7));  // no entity
    Third(19, Actor(8)); // the last slot
    PutActor(8, 91);
    Third(kThirdListSlots, Actor(9)); // past it: the next table's first pointer
    PutActor(9, 92);
    SetMs32(kMsWord2CB0C, 0x01020304);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LoadListKindResources_routine, {});
    watch.ExpectChanges(LoadedRows({90, kModeKind, 91}, 1, 0x01020304));
    EXPECT_EQ(LoadedFiles(), (std::vector<u32>{90, kModeKind, 91}));
}

} // namespace
} // namespace kind_resources_test
