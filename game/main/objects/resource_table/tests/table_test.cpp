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
    // The stand-in heap's bytes: the allocator's and the file layer's, whose fixtures fill them.
    static std::vector<std::pair<u32, u32>> HeapArea() { return {{Heap::kBase, heap.next}}; }
    // An entry's 56 bytes as a load leaves them.
    std::vector<u8> EntryBytes(const std::string& key, u32 kind, u32 pack, u32 packEntry, u32 size, u32 refs,
                               u32 data, u32 external = 0) {
        std::vector<u8> e(kResEntrySize, 0);
        std::copy(key.begin(), key.end(), e.begin());
        auto put = [&e](u32 at, u32 v, u32 n) {
            for (u32 b = 0; b < n; b++) e[at + b] = static_cast<u8>(v >> 8 * b);
        };
        e[kResExternal] = static_cast<u8>(external), e[kResKind] = static_cast<u8>(kind);
        put(kResPack, pack, 2), put(kResPackEntry, packEntry, 2), put(kResSize, size, 4), put(kResRefs, refs, 2);
        put(kResContent, Peek32(data + kRelocContent), 4), put(kResData, data, 4);
        return e;
    }
    u32 table = 0;
    // Every store at a field's start is as wide as the field (but the byte-wise clear's zeros and the
    // stand-in heap's 0xA5 fill): over an entry just cleared a wider or narrower store leaves the same bytes.
    void ExpectFieldStores(MemoryWatch& watch) {
        for (const BusStore& st : watch.Stores()) {
            if (st.width == 1 && (st.value == 0 || st.value == 0xA5)) continue;
            u32 width = 0;
            if (st.address == table + kResCount || st.address == table + kResCursor) width = 2;
            if (st.address == table + kResReady) width = 1;
            if (st.address == table + kResScratch || st.address == table + kResScratchSize) width = 4;
            if (st.address >= table && st.address < table + kResEntries * kResEntrySize) {
                switch ((st.address - table) % kResEntrySize) {
                case kResExternal:
                case kResKind: width = 1; break;
                case kResPack:
                case kResPackEntry:
                case kResRefs: width = 2; break;
                case kResSize:
                case kResContent:
                case kResData: width = 4; break;
                default: break;
                }
            }
            EXPECT_TRUE(width == 0 || st.width == width)
                << std::hex << "a store of " << st.width << " bytes of 0x" << st.value << " at 0x" << st.address
                << " (table 0x" << table << ")";
        }
    }
};

TEST_F(TableTest, CreateAllocatesClearsAndStartsTheCursor) {
    ExpectCallsTo(MemAlloc_routine, {{kTableBytes, 0}}); // (size, kind)
    EXPECT_EQ(Bytes(table, kResScratch + 8), std::vector<u8>(kResScratch + 8, 0));
    EXPECT_EQ(S16(table + kResCount), 96);
    EXPECT_EQ(S16(table + kResCursor), 1);
    EXPECT_EQ(Peek8(table + kResReady), 1u);

    // Again under a watch: the block named in the global, cleared whole (the allocator's fill past it), the
    // cursor and the ready byte; the count is the clear's.
    const u32 block = heap.next;
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(Res56TableCreate_routine, {});
    watch.ExpectChanges({At32(kGlobal + 4, block),
                         ZerosAt(block, kTableBytes),
                         At16(block + kResCursor, 1),
                         At8(block + kResReady, 1),
                         {block + kTableBytes, std::vector<u8>(16, 0xA5)}});
    table = block;
    ExpectFieldStores(watch);
    ExpectCallList({{MemAlloc_routine.address, {kTableBytes, 0}}});
    // The clear: the 96 entries and the count, not the scratch words, cursor or ready byte past them.
    PlantDistinct(block, kTableBytes, 7);
    CallChanging(Res56TableClear_routine, {block},
                 {ZerosAt(block, kResEntries * kResEntrySize), At16(block + kResCount, kResEntries)});
}

TEST_F(TableTest, TheSamePathSharesOneEntryUntilItsLastRelease) {
    files.byPath["res/a"].resize(0x10008); // a file past 64 KiB: its size word is whole
    PlantString(kPath, "res/a");
    const u32 loaded = heap.next;
    callLog.calls.clear();
    MemoryWatch load = WatchMemory();
    const u32 i = Call(Res56Load_routine, {table, kPath, 4}).r0;
    EXPECT_EQ(i, 1u);
    // The entry whole, the cursor moved on; the block is the file layer's, opened in place.
    const u32 size = static_cast<u32>(files.byPath["res/a"].size());
    load.ExpectChanges(std::vector<ChangedBytes>{{Entry(1), EntryBytes("res/a", kResByPath, 0, 0, size, 1, loaded)},
                                                 At16(table + kResCursor, 2)} +
                       load.AsLeftWithin(HeapArea()));
    ExpectFieldStores(load);
    // (the frame's file buffer, path, allocation kind)
    ExpectCallsTo(FileLoadToBuffer_routine, {{kStackTop - 52, kPath, 4}});
    EXPECT_EQ(callLog.calls.size(), 1u);
    EXPECT_EQ(CallChanging(Res56Load_routine, {table, kPath, 4}, {At16(Entry(i) + kResRefs, 2)}), i);
    EXPECT_EQ(CallsTo(FileLoadToBuffer_routine.address).size(), 1u);
    const u32 e = Entry(i), block = Peek32(e + kResData);
    EXPECT_EQ(String(e + kResKey), "res/a");
    EXPECT_EQ(Peek8(e + kResKind), kResByPath);
    EXPECT_EQ(Peek32(e + kResSize), files.byPath["res/a"].size());
    EXPECT_EQ(Refs(i), 2);
    // The count goes up whole past a byte.
    Put16(e + kResRefs, 0x1FF);
    EXPECT_EQ(CallChanging(Res56Load_routine, {table, kPath, 4}, {At16(e + kResRefs, 0x200)}), i);
    Put16(e + kResRefs, 2);
    EXPECT_EQ(Peek8(block + 3), 'O') << "opened as a container";
    EXPECT_EQ(Peek32(e + kResContent), Peek32(block + 4));
    MemoryWatch first = WatchMemory();
    Release(i);
    first.ExpectChanges({At16(e + kResRefs, 1)});
    ExpectFieldStores(first);
    EXPECT_TRUE(heap.freed.empty());
    // The last release clears its own 56 bytes and not its neighbours'.
    PlantDistinct(Entry(i - 1), kResEntrySize, 1);
    PlantDistinct(Entry(i + 1), kResEntrySize, 2);
    callLog.calls.clear();
    MemoryWatch last = WatchMemory();
    Release(i);
    last.ExpectChanges({ZerosAt(e, kResEntrySize)});
    ExpectFieldStores(last);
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
    // A count past a byte (0x100 references) goes down by one whole, freeing nothing.
    Put16(Entry(5) + kResRefs, 0x100);
    MemoryWatch many = WatchMemory();
    Release(5);
    many.ExpectChanges({At16(Entry(5) + kResRefs, 0xFF)});
    ExpectFieldStores(many);
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(TableTest, PathsAndPackEntriesNeverMatchEachOther) {
    const u32 a = Load("res/a");
    const u32 block = heap.next, size = static_cast<u32>(files.Entry(3, 7).size());
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    const u32 p = LoadEx(3, 7);
    EXPECT_EQ(p, 2u);
    watch.ExpectChanges(std::vector<ChangedBytes>{{Entry(p), EntryBytes("", kResFromPack, 3, 7, size, 1, block)},
                                                  At16(table + kResCursor, 3)} +
                        watch.AsLeftWithin(HeapArea()));
    ExpectFieldStores(watch);
    ExpectCallList({{PackRecordDispatch_routine.address, {3, 7}},
                    {MemAlloc_routine.address, {size, 1}},
                    {PackReadEntryInto_routine.address, {3, 7, block}}});
    EXPECT_NE(a, p);
    Put16(Entry(p) + kResRefs, 0x1FF); // counted up whole past a byte
    MemoryWatch again = WatchMemory();
    EXPECT_EQ(LoadEx(3, 7), p);
    again.ExpectChanges({At16(Entry(p) + kResRefs, 0x200)});
    ExpectFieldStores(again);
    Put16(Entry(p) + kResRefs, 2);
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
    for (const Case& c : cases) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallAt(c.routine, {table, c.a, c.b}).r0, c.index) << c.a << " " << c.b;
        watch.ExpectUnchanged(); // a search stores nothing
    }
    // The search stops before the count: an entry at index = count is not one of the table's.
    Put16(table + kResCount, p);
    EXPECT_EQ(CallAt(Res56FindByPackEntry_routine.address, {table, 3, 7}).r0, kResNotFound);
    Put16(table + kResCount, 96);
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
        ExpectFieldStores(watch);
    }
}

TEST_F(TableTest, FreeSearchCountsAndCursorsPastAByte) {
    // A table of 0x140 entries: the count and the cursor are halfwords, the cursor's low byte past the
    // sign bit; entries 0xFE to 0x101 in use, the cursor moves past the byte's end.
    table = 0x02300000;
    Put16(table + kResCount, 0x140), Put16(table + kResCursor, 0xFE);
    Occupy(0xFE, 0x101);
    Plant32(Entry(1) + kResData, 0); // free, but only after the wrap
    PlantDistinct(Entry(0x102), kResEntrySize, 9);
    Plant32(Entry(0x102) + kResData, 0);
    PlantDistinct(Entry(0x103), kResEntrySize, 10);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Res56FindFree_routine, {table}).r0, 0x102u);
    watch.ExpectChanges({ZerosAt(Entry(0x102), kResEntrySize), At16(table + kResCursor, 0x103)});
}

TEST_F(TableTest, PackEntrySearchComparesWholeHalfwords) {
    // Pack and entry numbers past a byte and the sign bit; the halfword past the entry number is not
    // read with it.
    Put8(Entry(5) + kResKind, kResFromPack);
    Put16(Entry(5) + kResPack, 0x8103), Put16(Entry(5) + kResPackEntry, 0x8207);
    Put16(Entry(5) + kResPackEntry + 2, 0x5A5B);
    const struct {
        u32 pack, entry, found;
    } cases[] = {{0x8103, 0x8207, 5}, {0x0003, 0x8207, kResNotFound}, {0x8103, 0x0007, kResNotFound}};
    for (const auto& c : cases)
        EXPECT_EQ(Call(Res56FindByPackEntry_routine, {table, c.pack, c.entry}).r0, c.found)
            << std::hex << c.pack << " " << c.entry;
}

TEST_F(TableTest, AFullTableRefusesNewKeysAndWritesNothing) {
    Occupy(1, 95);
    Fill(table - kResEntrySize, kResEntrySize, 0x3C);
    PlantString(kPath, "res/a");
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Res56Load_routine, {table, kPath, 0}).r0, kResNotFound);
    EXPECT_EQ(LoadEx(3, 7), kResNotFound);
    EXPECT_EQ(LoadEx(3, 7, 1), kResNotFound);
    EXPECT_EQ(Call(Res56LoadIntoBuffer_routine, {table, 3, 8, kBuffer}, {0}).r0, kResNotFound);
    watch.ExpectUnchanged();
    EXPECT_TRUE(callLog.calls.empty());
    EXPECT_TRUE(CallsTo(FileLoadToBuffer_routine.address).empty());
    EXPECT_TRUE(CallsTo(PackReadEntryInto_routine.address).empty());
    EXPECT_EQ(Bytes(table - kResEntrySize, kResEntrySize), std::vector<u8>(kResEntrySize, 0x3C));
}

TEST_F(TableTest, CallerBuffersArePutBackButNeverFreed) {
    const u32 size = static_cast<u32>(files.Entry(3, 8).size());
    callLog.calls.clear();
    MemoryWatch load = WatchMemory();
    const u32 i = Call(Res56LoadIntoBuffer_routine, {table, 3, 8, kBuffer}, {0}).r0;
    const u32 e = Entry(i);
    EXPECT_EQ(i, 1u);
    // Read and opened in the buffer, which is marked the caller's.
    load.ExpectChanges(std::vector<ChangedBytes>{{e, EntryBytes("", kResFromPack, 3, 8, size, 1, kBuffer, 1)},
                                                 At16(table + kResCursor, 2)} +
                       load.AsLeftWithin({{kBuffer, kBuffer + size}}));
    ExpectFieldStores(load);
    ExpectCallList(
        {{PackRecordDispatch_routine.address, {3, 8}}, {PackReadEntryInto_routine.address, {3, 8, kBuffer}}});
    EXPECT_EQ(Peek32(e + kResContent), Peek32(kBuffer + 4)) << "opened in the buffer";
    Put16(e + kResRefs, 0x1FF); // counted up whole past a byte
    MemoryWatch again = WatchMemory();
    EXPECT_EQ(Call(Res56LoadIntoBuffer_routine, {table, 3, 8, kBuffer}, {0}).r0, i);
    again.ExpectChanges({At16(e + kResRefs, 0x200)});
    ExpectFieldStores(again);
    Put16(e + kResRefs, 2);
    MemoryWatch watch = WatchMemory();
    Release(i); // an external buffer clears at once
    watch.ExpectChanges({ZerosAt(e, kResEntrySize)});
    ExpectFieldStores(watch);
    EXPECT_TRUE(heap.freed.empty());
}

TEST_F(TableTest, PackedEntriesUnpackFromTheScratchBuffer) {
    const std::vector<u8> plain = Resource(1, 9);
    files.byEntry[{4, 1}] = Packed(plain);
    // Each call's effect: its table words, the stand-in heap's bytes as its fixture left them, its calls.
    // (Rows as the call leaves them: an entry's content word is the opener's.)
    auto effectOf = [this](auto&& call, auto&& rows, std::vector<CallRow> calls) {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        call();
        watch.ExpectChanges(rows() + watch.AsLeftWithin(HeapArea()));
        ExpectFieldStores(watch);
        ExpectCallList(calls);
    };
    using Rows = std::vector<ChangedBytes>;
    const u32 scratch = heap.next;
    effectOf(
        [&] {
            Call(Res56ScratchAlloc_routine, {table, 0x800, 3});
        },
        [&] {
            return Rows{At32(table + kResScratch, scratch), At32(table + kResScratchSize, 0x800)};
        },
        {{MemAlloc_routine.address, {0x800, 3}}});
    const u32 scratch2 = heap.next;
    // The first scratch buffer goes first.
    effectOf(
        [&] {
            Call(Res56ScratchAlloc_routine, {table, 0x900, 3});
        },
        [&] {
            return Rows{At32(table + kResScratch, scratch2), At32(table + kResScratchSize, 0x900)};
        },
        {{MemFree_routine.address, {scratch}}, {MemAlloc_routine.address, {0x900, 3}}});

    // Read into the scratch buffer, unpacked into a block of the unpacked size; the packed path leaves the
    // size word as the free search cleared it.
    const u32 block = heap.next;
    const u32 i = 1, e = Entry(i);
    u32 result = 0;
    effectOf([&] { result = LoadEx(4, 1, 1); },
             [&] {
                 return Rows{{e, EntryBytes("", kResFromPack, 4, 1, 0, 1, block)}, At16(table + kResCursor, 2)};
             },
             {{PackRecordDispatch_routine.address, {4, 1}},
              {PackReadEntryInto_routine.address, {4, 1, scratch2}},
              {MemAlloc_routine.address, {static_cast<u32>(plain.size()), 1}}});
    EXPECT_EQ(result, i);
    std::vector<u8> opened = plain;
    opened[3] = 'O';
    EXPECT_EQ(Bytes(block, 4), std::vector<u8>(opened.begin(), opened.begin() + 4));
    EXPECT_EQ(Peek32(e + kResContent), Peek32(block + 4));
    ASSERT_FALSE(CallsTo(PackReadEntryInto_routine.address).empty());
    EXPECT_EQ(CallsTo(PackReadEntryInto_routine.address).back().r2, Peek32(table + kResScratch));

    // Into the caller's buffer: read into the scratch buffer and unpacked into the caller's, no block of its own.
    const std::vector<u8> plain2 = Resource(2, 11);
    files.byEntry[{4, 2}] = Packed(plain2);
    const u32 e2 = Entry(2);
    // (The opened buffer's own bytes are the opener's.)
    callLog.calls.clear();
    MemoryWatch into = WatchMemory();
    EXPECT_EQ(Call(Res56LoadIntoBuffer_routine, {table, 4, 2, kBuffer}, {1}).r0, 2u);
    into.ExpectChanges(Rows{{e2, EntryBytes("", kResFromPack, 4, 2, 0, 1, kBuffer, 1)}, At16(table + kResCursor, 3)} +
                       into.AsLeftWithin({{kBuffer, kBuffer + static_cast<u32>(plain2.size())}}) +
                       into.AsLeftWithin(HeapArea()));
    ExpectFieldStores(into);
    ExpectCallList(
        {{PackRecordDispatch_routine.address, {4, 2}}, {PackReadEntryInto_routine.address, {4, 2, scratch2}}});
    std::vector<u8> opened2 = plain2;
    opened2[3] = 'O';
    EXPECT_EQ(Bytes(kBuffer, 4), std::vector<u8>(opened2.begin(), opened2.begin() + 4));
    EXPECT_EQ(Peek32(e2 + kResContent), Peek32(kBuffer + 4));

    // A reload reads another entry over the same block and rebinds the key; the size and references stay.
    PlantDistinct(Entry(i + 1), kResEntrySize, 9);
    Put8(e + kResKind, 0x7E); // a kind the reload must write back
    effectOf(
        [&] {
            result = Call(Res56Reload_routine, {table, i, 3, 7}, {0}).r0;
        },
        [&] {
            return Rows{{e, EntryBytes("", kResFromPack, 3, 7, 0, 1, block)}};
        },
        {{PackRecordDispatch_routine.address, {3, 7}}, {PackReadEntryInto_routine.address, {3, 7, block}}});
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(Peek8(Peek32(e + kResContent) + kDataKind), 3u) << "the new entry's content";
    Put8(e + kResKind, 0x7E);
    effectOf(
        [&] {
            result = Call(Res56Reload_routine, {table, i, 4, 1}, {1}).r0;
        },
        [&] {
            return Rows{{e, EntryBytes("", kResFromPack, 4, 1, 0, 1, block)}};
        },
        {{PackRecordDispatch_routine.address, {4, 1}}, {PackReadEntryInto_routine.address, {4, 1, scratch2}}});
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(Peek8(Peek32(e + kResContent) + kDataKind), 1u);

    effectOf([&] { Call(Res56ScratchFree_routine, {table}); }, [&] { return Rows{ZerosAt(table + kResScratch, 8)}; },
             {{MemFree_routine.address, {scratch2}}});
    effectOf([&] { Call(Res56ScratchFree_routine, {table}); }, [] { return Rows{}; }, {});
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
    EXPECT_EQ(CallChanging(ResKindById_routine, {a}, {}), 0u);
    EXPECT_EQ(CallChanging(ResKindById_routine, {b}, {}), 1u);
    EXPECT_EQ(CallChanging(ResKindById_routine, {p | 0xABCD0000}, {}), 3u) << "the index's low 16 bits";
    const u32 content = Peek32(Entry(b) + kResContent);
    // A kind byte past the sign bit, its neighbour not read with it.
    Put8(content + kDataKind, 0x83), Put8(content + kDataKind + 1, 0x5A);
    EXPECT_EQ(CallChanging(ResKindById_routine, {b}, {}), 0x83u);
    // A forwarder stores nothing (its pool word planted before the watch).
    auto forward = [this](const fen::Routine& routine, u32 pool, std::array<u32, 4> args, std::array<u32, 4> expect) {
        Plant32(pool, 0x02380000);
        MemoryWatch watch = WatchMemory();
        ExpectForward(routine, pool, args, expect);
        watch.ExpectUnchanged();
    };
    forward(ResGroupCheck_routine, 0x0201DAA0, {b, 5, 0, 9}, {content, 5, 56, global});
    forward(ResContentForward_routine, 0x0201DA40, {b, 5, 6, 9}, {content, 56, global, 9});
    forward(Res56GlobalForwardA_routine, 0x0201D800, {0xF000, 0, 7, 8}, {global, 0xF000, 0, 8});
    forward(Res56GlobalForwardB_routine, 0x0201D818, {4, 5, 6, 7}, {global, 4, 6, 7});
    for (auto [routine, pool] :
         {std::pair{&ObjRecVeneer1d72c_routine, 0x0201D734u}, std::pair{&Res56OpenVeneer_routine, 0x0201F594u},
          std::pair{&Res56UnpackVeneer_routine, 0x0201F5C8u}})
        forward(*routine, pool, {1, 2, 3, 4}, {1, 2, 3, 4});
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
