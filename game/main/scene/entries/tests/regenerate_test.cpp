// The regeneration run's order, fill counts and retry cap with doubles for
// the template choosers; the candidate lists; the id publication; the symbol
// codes.
#include "game/declarations/hooks.h"
#include "game/main/scene/tests/scene_fixture.h"

namespace regenerate_test {
namespace {
using namespace scenetest;

constexpr u32 kGen = Entry32Generate_routine.address, kPick = TemplatePickRandom_routine.address;

class SceneRegenerateTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        PlantAnchorPools(
            {0x0205E948, 0x0205F7C0, 0x0205F89C, 0x0205F908, 0x0205F7F0, 0x0205F8CC, 0x0205F938, 0x0205F754});
        Fill(kAnchor, 0x18, 0);
        Fill(kBlock, 0x400, 0x11);
        Plant32(0x0205E94C, 0x800A0A0A);
        Plant32(0x0205E950, 0x800B0B0B);
        Script<Rand16Between_routine.address>({5, 4});
        Returns(GameVarQuery8_routine.address, 1);
        Returns(GlobalHalf0Get_routine.address, 0x1234);
        Returns(Rand16Next_routine.address, 0x5678);
        Returns(Mt19937Next_routine.address, 0x9999);
        for (u32 a : {Mt19937Seed_routine.address, StoreWordArg_routine.address, EntryIdListBuild_routine.address,
                      EntryByteListBuild_routine.address, EntryTableListBuild_routine.address,
                      EntryIdListFree_routine.address, EntryByteListFree_routine.address,
                      EntryTableListFree_routine.address, Entry32ArrayCompact_routine.address,
                      Entry32ArraySort_routine.address, TemplateWeightsFree_routine.address,
                      EntryParamPrepare_routine.address, Entry32IdPublish_routine.address})
            Spy(a);
        Returns(TemplateWeightsBuild_routine.address, 1);
        Returns(kPick, 0x02179000);
        Returns(kGen, 0);
    }
    std::vector<u32> Generated() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kGen)) out.push_back(c.r1 - kBlock);
        return out;
    }
    // One area's fill calls when every pick and generation succeeds.
    static void AreaFill(std::vector<CallRow>& rows, u32 area, u32 base, u32 last, u32 flag) {
        rows.push_back({TemplateWeightsBuild_routine.address, {area}});
        for (u32 i = 0; i <= last; i++) {
            const u32 entry = kBlock + base + 32 * i;
            rows.push_back({kPick, {}});
            rows.push_back({kGen, {0x02179000, entry}});
            rows.push_back({EntryParamPrepare_routine.address, {entry, flag}});
            if (area == 2) rows.push_back({Entry32IdPublish_routine.address, {entry}});
        }
        rows.push_back({TemplateWeightsFree_routine.address, {}});
    }
    // Only the state bytes of the generated areas are cleared.
    static std::vector<ChangedBytes> StatesCleared() {
        std::vector<ChangedBytes> out;
        for (u32 area : {0x000u, 0x200u})
            for (u32 i = 0; i < 8; i++) out.push_back(At8(kBlock + area + 32 * i, 0));
        out.push_back(At8(kBlock + 0x300, 0));
        out.push_back(At8(kBlock + 0x320, 0));
        return out;
    }
    u32 picks = 0;
};

TEST_F(SceneRegenerateTest, RunFillsTheAreasInOrder) {
    MemoryWatch watch = WatchMemory();
    Call(Entry32Regenerate_routine, {});
    watch.ExpectChanges(StatesCleared()); // area +0x100 and every other byte left alone
    std::vector<CallRow> rows = {
        {Rand16Between_routine.address, {4, 8}},  {Rand16Between_routine.address, {4, 8}},
        {GameVarQuery8_routine.address, {3}},     {GlobalHalf0Get_routine.address, {}},
        {Rand16Next_routine.address, {}},         {Mt19937Seed_routine.address, {0x12345678}},
        {EntryIdListBuild_routine.address, {}},   {EntryByteListBuild_routine.address, {}},
        {EntryTableListBuild_routine.address, {}}};
    // Areas 3, 2 (the flag set, its id published), then 0 to last0 = 5 and 1 to last1 = 4.
    AreaFill(rows, 3, 0x320, 0, 0), AreaFill(rows, 2, 0x300, 0, 1), AreaFill(rows, 0, 0x000, 5, 0);
    AreaFill(rows, 1, 0x200, 4, 0);
    rows.insert(rows.end(), {{EntryIdListFree_routine.address, {}},
                             {EntryByteListFree_routine.address, {}},
                             {EntryTableListFree_routine.address, {}},
                             {Entry32ArrayCompact_routine.address, {8, kBlock}},
                             {Entry32ArraySort_routine.address, {8, kBlock, 0x800A0A0A}},
                             {Entry32ArrayCompact_routine.address, {8, kBlock + 0x200}},
                             {Entry32ArraySort_routine.address, {8, kBlock + 0x200, 0x800B0B0B}},
                             {Mt19937Next_routine.address, {}},
                             {StoreWordArg_routine.address, {0x9999}}});
    ExpectCallList(rows);
}

TEST_F(SceneRegenerateTest, RetriesStopAfterThirtyAndEmptyListsStopAtOnce) {
    // Area 3 always fails: 30 tries; area 2 reports empty lists: one try.
    Fake(kGen, [](u32* r) { return r[1] == kBlock + 0x320 ? 1u : r[1] == kBlock + 0x300 ? 2u : 0u; });
    Call(Entry32Regenerate_routine, {});
    std::vector<u32> tries(30, 0x320);
    tries.push_back(0x300);
    for (u32 i = 0; i <= 5; i++) tries.push_back(0x000 + 32 * i);
    for (u32 i = 0; i <= 4; i++) tries.push_back(0x200 + 32 * i);
    EXPECT_EQ(Generated(), tries);
    ExpectCallsTo(Entry32IdPublish_routine, {});
    // Only the successful entries are prepared: (entry, 0), areas 0 and 1 never flagged.
    EXPECT_EQ(CallsTo(EntryParamPrepare_routine.address).size(), 11u);
    std::vector<ArgList> prepared;
    for (u32 i = 0; i <= 5; i++) prepared.push_back({kBlock + 32 * i, 0});
    for (u32 i = 0; i <= 4; i++) prepared.push_back({kBlock + 0x200 + 32 * i, 0});
    ExpectCallsTo(EntryParamPrepare_routine, prepared);
    // A template pick of 0 counts as a failed try.
    callLog.calls.clear();
    Script<Rand16Between_routine.address>({4, 4});
    Fake(kPick, [this](u32*) { return picks++ % 2 ? 0x02179000u : 0u; });
    Returns(kGen, 0);
    Call(Entry32Regenerate_routine, {});
    EXPECT_EQ(Generated().size(), 2u + 5 + 5);
}

TEST_F(SceneRegenerateTest, ClosedRunChangesNothing) {
    Returns(GameVarQuery8_routine.address, 0);
    MemoryWatch watch = WatchMemory();
    Call(Entry32Regenerate_routine, {});
    watch.ExpectUnchanged();
    // Both last indexes are drawn from 4 up to 8 before the query.
    ExpectCallList({{Rand16Between_routine.address, {4, 8}},
                    {Rand16Between_routine.address, {4, 8}},
                    {GameVarQuery8_routine.address, {3}}});
}

TEST_F(SceneRegenerateTest, CandidateLists) {
    RemoveRow(EntryIdListBuild_routine.address);
    RemoveRow(EntryByteListBuild_routine.address);
    RemoveRow(EntryTableListBuild_routine.address);
    RemoveRow(EntryIdListFree_routine.address);
    Fake(PoolJumpFlagOne_routine.address, [](u32* r) { return r[0] % 100 == 0 ? 1u : 0u; });
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntryIdListBuild_routine, {}).r0, 5u);
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 1072u);
        EXPECT_EQ(allocs[0].kind, 15u);
        const u32 ids = allocs[0].address;
        std::vector<BusStore> stores;
        for (u32 i = 0; i < 5; i++) stores.push_back({ids + 2 * i, 2, 100 * (i + 1)});
        stores.push_back({kAnchor + 0x10, 4, ids}), stores.push_back({kAnchor + 0x14, 4, 5});
        watch.ExpectStores(stores);
        std::vector<ArgList> asked;
        for (u32 id = 1; id <= 535; id++) asked.push_back({id});
        ExpectCallsTo(PoolJumpFlagOne_routine, asked);
    }
    const u32 ids = Peek32(kAnchor + 0x10);
    Plant32(kScratch, 0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntryIdListGet_routine, {kScratch}).r0, 5u);
        watch.ExpectStores({{kScratch, 4, ids}});
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntryIdListGet_routine, {0}).r0, 5u);
        watch.ExpectUnchanged();
    }
    // Each release frees its own list and clears its count and pointer, no other list's words.
    RemoveRow(EntryByteListFree_routine.address);
    RemoveRow(EntryTableListFree_routine.address);
    Plant32(kAnchor + 0x08, 0x02179200), Plant32(kAnchor + 0x0C, 7);
    Plant32(kAnchor + 0x00, 0x02179300), Plant32(kAnchor + 0x04, 9);
    struct Release {
        const fen::Routine& free;
        u32 list, pointer;
    } releases[] = {{EntryIdListFree_routine, 0x10, ids},
                    {EntryByteListFree_routine, 0x08, 0x02179200},
                    {EntryTableListFree_routine, 0x00, 0x02179300}};
    for (const Release& rel : releases) {
        for (u32 round = 0; round < 2; round++) {
            SCOPED_TRACE(testing::Message() << "list at +" << rel.list << " round " << round);
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            Call(rel.free, {});
            if (round == 0) {
                watch.ExpectStores({{kAnchor + rel.list + 4, 4, 0}, {kAnchor + rel.list, 4, 0}});
                ExpectCallsTo(MemFree_routine, {{rel.pointer}});
            } else { // a second release finds the pointer 0 and changes nothing
                watch.ExpectUnchanged();
                ExpectCallsTo(MemFree_routine, {});
            }
        }
    }

    Fake(KeyOfferable_routine.address, [](u32* r) { return r[0] == 7 || r[0] == 179 ? 1u : 0u; });
    {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntryByteListBuild_routine, {}).r0, 2u);
        const Alloc keys = allocs.back();
        EXPECT_EQ(keys.size, 180u);
        EXPECT_EQ(keys.kind, 15u);
        watch.ExpectStores({{keys.address, 1, 7},
                            {keys.address + 1, 1, 179},
                            {kAnchor + 0x08, 4, keys.address},
                            {kAnchor + 0x0C, 4, 2}});
        std::vector<ArgList> asked;
        for (u32 key = 0; key < 180; key++) asked.push_back({key});
        ExpectCallsTo(KeyOfferable_routine, asked);
    }
    // The marked values' list: the collector fills the buffer, the anchor takes it and the count.
    Fake(MarkedValuesCollect_routine.address, [this](u32* r) {
        Put16(r[0], 0xFFF3), Put16(r[0] + 2, 44), Put16(r[0] + 4, 45);
        return 3u;
    });
    {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntryTableListBuild_routine, {}).r0, 3u);
        const Alloc values = allocs.back();
        watch.ExpectStores({{kAnchor + 0x00, 4, values.address}, {kAnchor + 0x04, 4, 3}});
        ExpectCallList(
            {{MemAlloc_routine.address, {728, 15}}, {MarkedValuesCollect_routine.address, {values.address}}});
    }
    // An empty list frees its buffer and leaves the anchor words.
    Returns(PoolJumpFlagOne_routine.address, 0);
    Returns(KeyOfferable_routine.address, 0);
    Returns(MarkedValuesCollect_routine.address, 0);
    struct Empty {
        const fen::Routine& build;
        u32 anchor, bytes;
    } empties[] = {{EntryIdListBuild_routine, 0x10, 1072},
                   {EntryByteListBuild_routine, 0x08, 180},
                   {EntryTableListBuild_routine, 0x00, 728}};
    for (const Empty& e : empties) {
        SCOPED_TRACE(e.anchor);
        Plant32(kAnchor + e.anchor, 0xAAAA);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(e.build, {}).r0, 0u);
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ(allocs.back().size, e.bytes);
        EXPECT_EQ(allocs.back().kind, 15u);
        ExpectCallsTo(MemFree_routine, {{allocs.back().address}});
        watch.ExpectStores({}); // the anchor's words stay
        if (e.anchor == 0) ExpectCallsTo(MarkedValuesCollect_routine, {{allocs.back().address}});
    }
}

TEST_F(SceneRegenerateTest, IdPublicationAndSymbols) {
    RemoveRow(Entry32IdPublish_routine.address);
    Spy(PoolJumpFill68_routine.address);
    const u32 list = kScratch + 0x400;
    Plant32(kAnchor + 0x10, list);
    Put16(list, 40);
    Put16(list + 2, 41);
    struct Case {
        u32 kind, count;
        std::vector<u32> draws;
        s32 published; // -1: no call
    } cases[] = {{11, 2, {0, 1}, 41}, {11, 1, {0}, -1}, {14, 2, {0}, 40}, {5, 2, {}, 40}, {11, 0, {}, -1}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        Plant32(kAnchor + 0x14, c.count);
        Script<Rand16Below_routine.address>(c.draws);
        PutEntry(kScratch, {.kind = c.kind, .idA = 40});
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.count);
        MemoryWatch watch = WatchMemory();
        Call(Entry32IdPublish_routine, {kScratch});
        watch.ExpectUnchanged();
        std::vector<ArgList> draws(c.draws.size(), ArgList{c.count});
        ExpectCallsTo(Rand16Below_routine, draws); // over the list's whole count each time
        if (c.published < 0) {
            ExpectCallsTo(PoolJumpFill68_routine, {});
        } else {
            ExpectCallsTo(PoolJumpFill68_routine, {{static_cast<u32>(c.published)}});
        }
    }

    // Ids are signed halfwords on both sides: a listed -40 is entry's own id A -40; ids past a byte
    // are whole halfwords.
    struct Signed {
        u32 first, second;
        s32 idA;
        u32 kind;
        std::vector<u32> draws;
        u32 published;
    } signedIds[] = {{0xFFD8, 41, -40, 11, {0, 1}, 41},       {0xFFD8, 41, -40, 14, {0}, 0xFFFFFFD8},
                     {0xFFD8, 41, -40, 5, {}, 0xFFFFFFD8},    {0x0128, 0xFF10, 0x128, 11, {0, 1}, 0xFFFFFF10},
                     {0x0128, 0xFF10, 0x128, 14, {0}, 0x128}, {0x0128, 0xFF10, 0x128, 5, {}, 0x128}};
    for (const Signed& c : signedIds) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.idA);
        callLog.calls.clear();
        Put16(list, c.first), Put16(list + 2, c.second);
        Plant32(kAnchor + 0x14, 2);
        Script<Rand16Below_routine.address>(c.draws);
        PutEntry(kScratch, {.kind = c.kind, .idA = c.idA});
        CallChanging(Entry32IdPublish_routine, {kScratch}, {});
        ExpectCallsTo(PoolJumpFill68_routine, {{c.published}});
    }

    Spy(HookDivS32_routine.address, SignedDivide);
    // A string for each pool word, so that a symbol drawn from the wrong one shows.
    PlantString(kScratch + 0x500, "ABCDEFGHIJKLMNOPQRS");
    PlantString(kScratch + 0x520, "abcdefghijklmnopqrs");
    PlantString(kScratch + 0x540, "0123456789abcdefghi");
    Plant32(0x02060078, kScratch + 0x500), Plant32(0x0206007C, kScratch + 0x520),
        Plant32(0x02060080, kScratch + 0x540);
    Returns(Rand16Next_routine.address, 17);
    struct Symbol {
        u32 kind, variant, query, symbol;
    } symbols[] = {{3, 1, 0, 0xA5},  {3, 2, 0, 0x6F},  {3, 3, 0, 0},    {3, 0, 0, 0},    {11, 3, 0, 0x93},
                   {11, 1, 0, 0x91}, {11, 5, 0, 0x95}, {11, 6, 0, 0},   {11, 0, 0, 'r'}, {10, 6, 0, 'R'},
                   {10, 5, 0, 0},    {10, 7, 0, 0},    {10, 0, 0, 0},   {7, 6, 0, 0},    {6, 0, 0, 0},
                   {12, 0, 1, 'h'},  {12, 0, 0, '2'},  {12, 7, 0, '2'}, {7, 0, 0, 0},    {13, 0, 1, 0}};
    for (const Symbol& s : symbols) {
        Returns(GameVarQuery8_routine.address, s.query);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(EntrySymbolPick_routine, {s.kind, s.variant}, {}), s.symbol)
            << s.kind << "/" << s.variant;
        // Only kind 12 asks whether every symbol is open.
        ExpectCallsTo(GameVarQuery8_routine, s.kind == 12 ? std::vector<ArgList>{{9}} : std::vector<ArgList>{});
    }
    PlantString(kScratch + 0x600, "");
    EXPECT_EQ(CallChanging(StrRandomChar_routine, {kScratch + 0x600, 0xFFFFFFFF}, {}), 0u)
        << "an empty string gives 0";
    EXPECT_EQ(CallChanging(StrRandomChar_routine, {kScratch + 0x500, 0}, {}), 0x41u)
        << "a limit of 0 takes the first byte";
    // The bytes are unsigned, the first one too.
    PlantString(kScratch + 0x600, "\xC1\xC2\xC3");
    EXPECT_EQ(CallChanging(StrRandomChar_routine, {kScratch + 0x600, 0}, {}), 0xC1u);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(StrRandomChar_routine, {kScratch + 0x600, 0xFFFFFFFF}, {}), 0xC3u) << "17 % 3 is 2";
    ExpectCallList({{Rand16Next_routine.address, {}}, {HookDivS32_routine.address, {17, 3}}}); // (draw, length)
    // A limit as long as the string keeps it; one below cuts it.
    for (auto [limit, byte] : {std::pair{3u, 0xC3u}, {2u, 0xC2u}, {4u, 0xC3u}}) {
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(StrRandomChar_routine, {kScratch + 0x600, limit}, {}), byte) << limit;
        ExpectCallsTo(HookDivS32_routine, {{17, std::min(limit, 3u)}});
    }
}

} // namespace
} // namespace regenerate_test
