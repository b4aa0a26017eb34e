// The loaded-resource table over host files and pack entries: shared entries
// and their reference counts (against a host model in a random run), the free
// entry search and its cursor, a full table, caller buffers, packed entries
// through the scratch buffer, reloads, and the accessors and forwarders.
#include <random>

#include "game/main/objects/tests/objects_fixture.h"

namespace table_test {
namespace {

using namespace objtest;

constexpr u32 kGlobal = 0x021E0000, kPath = 0x021E0100, kBuffer = 0x021C0000;
constexpr u32 kTableBytes = 0x1510;

std::vector<u8> Resource(u8 kind, u8 seed) {
    ResourceSpec spec;
    spec.kind = kind;
    spec.groups = {{{{{4, seed, 0, 0, 0, 0, 0}, {0}}}, 0}};
    spec.sprites = {{{0, 0, 0, 0x0800, 0}}};
    spec.cells = {{seed, 2, 3, 4}};
    return BuildResource(spec).block;
}
// A "ZOTR" container of literals only: eight literals behind each 0xFF flag byte.
std::vector<u8> Packed(const std::vector<u8>& data) {
    std::vector<u8> stream;
    for (size_t i = 0; i < data.size(); i++) {
        if (i % 8 == 0) stream.push_back(0xFF);
        stream.push_back(data[i]);
    }
    std::vector<u8> out = {'Z', 'O', 'T', 'R', 0};
    const u32 length = 20 + static_cast<u32>(stream.size()), size = static_cast<u32>(data.size());
    out.push_back(static_cast<u8>(length)), out.push_back(static_cast<u8>(length >> 8));
    out.insert(out.end(), 9, 0xFF);
    for (u32 i = 0; i < 4; i++) out.push_back(static_cast<u8>(size >> (8 * i)));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

class TableTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        FileDoubles();
        Plant32(0x0201D7D8, kTableBytes);
        Plant32(0x0201D3B8, kTableBytes);
        for (u32 pool : {0x0201D7DCu, 0x0201DA9Cu}) Plant32(pool, kGlobal);
        Plant32(0x0201F594, RelocContainerOpen_routine.address);
        Plant32(0x0201F5C8, ResUnpack_routine.address);
        Call(Res56TableCreate_routine, {});
        table = Peek32(kGlobal + 4);
        Call(Res56TableClear_routine, {table});
        files.byPath["res/a"] = Resource(0, 1);
        files.byPath["res/b"] = Resource(1, 2);
        files.byEntry[{3, 7}] = Resource(3, 3);
        files.byEntry[{3, 8}] = Resource(2, 4);
    }
    u32 Entry(u32 i) const { return table + i * kResEntrySize; }
    u32 Load(const std::string& path, u32 kind = 0) {
        PlantString(kPath, path);
        return Call(Res56Load_routine, {table, kPath, kind}).r0;
    }
    u32 LoadEx(u32 pack, u32 entry, u32 packed = 0) {
        return Call(Res56LoadEx_routine, {table, pack, entry, 1}, {packed}).r0;
    }
    void Release(u32 i) { Call(Res56Release_routine, {table, i}); }
    s32 Refs(u32 i) { return S16(Entry(i) + kResRefs); }
    // Marks entries as in use by giving them a data word.
    void Occupy(u32 first, u32 last) {
        for (u32 i = first; i <= last; i++) Plant32(Entry(i) + kResData, 0x02FF0000);
    }
    u32 table = 0;
};

TEST_F(TableTest, CreateAllocatesClearsAndStartsTheCursor) {
    ExpectCallsTo(MemAlloc_routine, {{kTableBytes, 0}}); // (size, kind)
    EXPECT_EQ(Bytes(table, kResScratch + 8), std::vector<u8>(kResScratch + 8, 0));
    EXPECT_EQ(S16(table + kResCount), 96);
    EXPECT_EQ(S16(table + kResCursor), 1);
    EXPECT_EQ(Peek8(table + kResReady), 1u);
}

TEST_F(TableTest, TheSamePathSharesOneEntryUntilItsLastRelease) {
    const u32 i = Load("res/a", 4);
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(Load("res/a", 4), i);
    ASSERT_EQ(CallsTo(FileLoadToBuffer_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(FileLoadToBuffer_routine.address)[0].r2, 4u);
    const u32 e = Entry(i), block = Peek32(e + kResData);
    EXPECT_EQ(String(e + kResKey), "res/a");
    EXPECT_EQ(Peek8(e + kResKind), kResByPath);
    EXPECT_EQ(Peek32(e + kResSize), files.byPath["res/a"].size());
    EXPECT_EQ(Refs(i), 2);
    EXPECT_EQ(Peek8(block + 3), 'O') << "opened as a container";
    EXPECT_EQ(Peek32(e + kResContent), Peek32(block + 4));
    MemoryWatch first = WatchMemory();
    Release(i);
    first.ExpectChanges({At16(e + kResRefs, 1)});
    EXPECT_TRUE(heap.freed.empty());
    // The last release clears its own 56 bytes and not its neighbours'.
    PlantDistinct(Entry(i - 1), kResEntrySize, 1);
    PlantDistinct(Entry(i + 1), kResEntrySize, 2);
    callLog.calls.clear();
    MemoryWatch last = WatchMemory();
    Release(i);
    last.ExpectChanges({ZerosAt(e, kResEntrySize)});
    ExpectCallList({{MemFree_routine.address, {block}}});
    // A free entry, or one with data but no reference, is left alone.
    PlantDistinct(Entry(5), kResEntrySize, 3);
    Put16(Entry(5) + kResRefs, 0);
    Put8(Entry(5) + kResExternal, 0);
    callLog.calls.clear();
    MemoryWatch idle = WatchMemory();
    Release(i);
    Release(5);
    idle.ExpectUnchanged();
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(TableTest, PathsAndPackEntriesNeverMatchEachOther) {
    const u32 a = Load("res/a"), p = LoadEx(3, 7);
    EXPECT_NE(a, p);
    EXPECT_EQ(Peek8(Entry(p) + kResKind), kResFromPack);
    EXPECT_EQ(Peek16(Entry(p) + kResPack), 3u);
    EXPECT_EQ(Peek16(Entry(p) + kResPackEntry), 7u);
    EXPECT_EQ(Peek32(Entry(p) + kResSize), files.Entry(3, 7).size());
    struct Case {
        u32 routine;
        u32 a, b;
        u32 index;
    };
    PlantString(kPath, "res/a");
    PlantString(kPath + 0x20, "res/");
    PlantString(kPath + 0x40, "");
    const Case cases[] = {
        {Res56FindByName_routine.address, kPath, 0, a},
        {Res56FindByName_routine.address, kPath + 0x20, 0, kResNotFound},
        {Res56FindByName_routine.address, kPath + 0x40, 0, kResNotFound},
        {Res56FindByPackEntry_routine.address, 3, 7, p},
        {Res56FindByPackEntry_routine.address, 3, 8, kResNotFound},
        {Res56FindByPackEntry_routine.address, 7, 3, kResNotFound},
        {Res56FindByPackEntry_routine.address, 0, 0, kResNotFound}, // the path's entry has pack 0, entry 0
    };
    for (const Case& c : cases) EXPECT_EQ(CallAt(c.routine, {table, c.a, c.b}).r0, c.index) << c.a << " " << c.b;
}

TEST_F(TableTest, FreeSearchStartsAtTheCursorAndWraps) {
    struct Case {
        const char* what;
        u32 usedFirst, usedLast, cursor;
        u32 found, cursorAfter;
    };
    const Case cases[] = {
        {"cursor on a free entry", 1, 4, 10, 10, 11},
        {"skips used entries", 10, 20, 10, 21, 22},
        {"cursor at the count wraps to 1", 50, 60, 96, 1, 2},
        {"past the last to 1", 90, 95, 90, 1, 2},
        {"95 handed out: the cursor is 1 again", 1, 94, 95, 95, 1},
        {"all used", 1, 95, 40, kResNotFound, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call(Res56TableClear_routine, {table});
        Occupy(c.usedFirst, c.usedLast);
        Put16(table + kResCursor, c.cursor);
        std::vector<ChangedBytes> changes;
        if (c.found != kResNotFound) {
            // Free by its data word alone; the entry after it is distinct so a wider clear shows.
            PlantDistinct(Entry(c.found), kResEntrySize, c.found);
            Plant32(Entry(c.found) + kResData, 0);
            if (c.found + 1 < kResEntries) PlantDistinct(Entry(c.found + 1), kResEntrySize, c.found + 1);
            changes = {ZerosAt(Entry(c.found), kResEntrySize), At16(table + kResCursor, c.cursorAfter)};
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Res56FindFree_routine, {table}).r0, c.found);
        watch.ExpectChanges(changes);
    }
}

TEST_F(TableTest, AFullTableRefusesNewKeysAndWritesNothing) {
    Occupy(1, 95);
    Fill(table - kResEntrySize, kResEntrySize, 0x3C);
    EXPECT_EQ(Load("res/a"), kResNotFound);
    EXPECT_EQ(LoadEx(3, 7), kResNotFound);
    EXPECT_EQ(Call(Res56LoadIntoBuffer_routine, {table, 3, 8, kBuffer}, {0}).r0, kResNotFound);
    EXPECT_TRUE(CallsTo(FileLoadToBuffer_routine.address).empty());
    EXPECT_TRUE(CallsTo(PackReadEntryInto_routine.address).empty());
    EXPECT_EQ(Bytes(table - kResEntrySize, kResEntrySize), std::vector<u8>(kResEntrySize, 0x3C));
}

TEST_F(TableTest, CallerBuffersArePutBackButNeverFreed) {
    const u32 i = Call(Res56LoadIntoBuffer_routine, {table, 3, 8, kBuffer}, {0}).r0;
    const u32 e = Entry(i);
    EXPECT_EQ(Peek32(e + kResData), kBuffer);
    EXPECT_EQ(Peek8(e + kResExternal), 1u);
    EXPECT_EQ(Peek8(e + kResKind), kResFromPack);
    EXPECT_EQ(Peek32(e + kResContent), Peek32(kBuffer + 4)) << "opened in the buffer";
    EXPECT_TRUE(CallsTo(MemAlloc_routine.address).size() == 1u) << "only the table's own block";
    EXPECT_EQ(Call(Res56LoadIntoBuffer_routine, {table, 3, 8, kBuffer}, {0}).r0, i);
    EXPECT_EQ(Refs(i), 2);
    MemoryWatch watch = WatchMemory();
    Release(i); // an external buffer clears at once
    watch.ExpectChanges({ZerosAt(e, kResEntrySize)});
    EXPECT_TRUE(heap.freed.empty());
}

TEST_F(TableTest, PackedEntriesUnpackFromTheScratchBuffer) {
    const std::vector<u8> plain = Resource(1, 9);
    files.byEntry[{4, 1}] = Packed(plain);
    Call(Res56ScratchAlloc_routine, {table, 0x800, 3});
    const u32 scratch = Peek32(table + kResScratch);
    EXPECT_EQ(Peek32(table + kResScratchSize), 0x800u);
    Call(Res56ScratchAlloc_routine, {table, 0x900, 3});
    EXPECT_EQ(heap.freed, std::vector<u32>{scratch}) << "the first scratch buffer goes first";
    EXPECT_EQ(Peek32(table + kResScratchSize), 0x900u);

    const u32 i = LoadEx(4, 1, 1);
    const u32 e = Entry(i), block = Peek32(e + kResData);
    const auto allocs = CallsTo(MemAlloc_routine.address);
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().r0, plain.size()) << "the unpacked size";
    EXPECT_EQ(allocs.back().r1, 1u);
    EXPECT_EQ(Peek32(e + kResSize), 0u) << "the packed path leaves the size";
    std::vector<u8> opened = plain;
    opened[3] = 'O';
    EXPECT_EQ(Bytes(block, 4), std::vector<u8>(opened.begin(), opened.begin() + 4));
    EXPECT_EQ(Peek32(e + kResContent), Peek32(block + 4));
    ASSERT_FALSE(CallsTo(PackReadEntryInto_routine.address).empty());
    EXPECT_EQ(CallsTo(PackReadEntryInto_routine.address).back().r2, Peek32(table + kResScratch));

    // A reload reads another entry over the same block and rebinds the key.
    Call(Res56Reload_routine, {table, i, 3, 7}, {0});
    EXPECT_EQ(Peek32(e + kResData), block);
    EXPECT_EQ(Peek16(e + kResPack), 3u);
    EXPECT_EQ(Peek16(e + kResPackEntry), 7u);
    EXPECT_EQ(Refs(i), 1);
    EXPECT_EQ(Peek8(Peek32(e + kResContent) + kDataKind), 3u) << "the new entry's content";
    EXPECT_EQ(Call(Res56Reload_routine, {table, i, 4, 1}, {1}).r0, 1u);
    EXPECT_EQ(Peek8(Peek32(e + kResContent) + kDataKind), 1u);

    Call(Res56ScratchFree_routine, {table});
    EXPECT_EQ(Peek32(table + kResScratch), 0u);
    EXPECT_EQ(Peek32(table + kResScratchSize), 0u);
    const size_t frees = heap.freed.size();
    Call(Res56ScratchFree_routine, {table});
    EXPECT_EQ(heap.freed.size(), frees);
}

TEST_F(TableTest, RandomLoadsAndReleasesFollowAHostModel) {
    std::mt19937 rng(56);
    const std::vector<std::string> paths = {"res/a", "res/b"};
    const std::vector<std::pair<u32, u32>> entries = {{3, 7}, {3, 8}};
    std::map<std::string, std::pair<u32, s32>> model; // key -> index, references
    for (int step = 0; step < 200; step++) {
        const u32 k = rng() % 4;
        const std::string key = k < 2 ? paths[k] : std::to_string(entries[k - 2].second);
        auto& [index, refs] = model[key];
        if (rng() % 3 != 0 || refs == 0) {
            const u32 got = k < 2 ? Load(paths[k]) : LoadEx(entries[k - 2].first, entries[k - 2].second);
            if (refs != 0) {
                EXPECT_EQ(got, index) << key;
            }
            index = got;
            refs++;
        } else {
            Release(index);
            refs--;
        }
        for (const auto& [name, state] : model) {
            SCOPED_TRACE(testing::Message() << "step " << step << " key " << name);
            if (state.second == 0) {
                EXPECT_EQ(Peek32(Entry(state.first) + kResData), 0u);
                continue;
            }
            EXPECT_EQ(Refs(state.first), state.second);
        }
    }
    // Every block loaded was freed once its key's count reached 0, never twice.
    std::vector<u32> freed = heap.freed;
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(std::adjacent_find(freed.begin(), freed.end()), freed.end());
}

TEST_F(TableTest, AccessorsAndForwardersReachEntryContents) {
    const u32 a = Load("res/a"), b = Load("res/b"), p = LoadEx(3, 7);
    const u32 global = table;
    EXPECT_EQ(Call(ResKindById_routine, {a}).r0, 0u);
    EXPECT_EQ(Call(ResKindById_routine, {b}).r0, 1u);
    EXPECT_EQ(Call(ResKindById_routine, {p | 0xABCD0000}).r0, 3u) << "the index's low 16 bits";
    const u32 content = Peek32(Entry(b) + kResContent);
    ExpectForward(ResGroupCheck_routine, 0x0201DAA0, {b, 5, 0, 9}, {content, 5, 56, global});
    ExpectForward(ResContentForward_routine, 0x0201DA40, {b, 5, 6, 9}, {content, 56, global, 9});
    ExpectForward(Res56GlobalForwardA_routine, 0x0201D800, {0xF000, 0, 7, 8}, {global, 0xF000, 0, 8});
    ExpectForward(Res56GlobalForwardB_routine, 0x0201D818, {4, 5, 6, 7}, {global, 4, 6, 7});
    for (auto [routine, pool] :
         {std::pair{&ObjRecVeneer1d72c_routine, 0x0201D734u}, std::pair{&Res56OpenVeneer_routine, 0x0201F594u},
          std::pair{&Res56UnpackVeneer_routine, 0x0201F5C8u}})
        ExpectForward(*routine, pool, {1, 2, 3, 4}, {1, 2, 3, 4});
}

TEST_F(TableTest, TwelveByteDescriptor) {
    constexpr u32 kDesc = 0x021D0000;
    Fill(kDesc, 16, 0xEE);
    // Six stores in field order, each at its width; +12 on is not the descriptor's.
    MemoryWatch watch = WatchMemory();
    Call(Rec12SetFields_routine, {kDesc, 0x02123456, 0x10010, 0x20020}, {0x7FFF8001, 0x1FF});
    watch.ExpectStores({{kDesc, 4, 0x02123456},
                        {kDesc + 4, 2, 0x0010},
                        {kDesc + 6, 2, 0x0020},
                        {kDesc + 8, 2, 0x8001},
                        {kDesc + 10, 1, 0xFF},
                        {kDesc + 11, 1, 0}});
}

} // namespace
} // namespace table_test
