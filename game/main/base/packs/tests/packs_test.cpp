// Pack files built on the host, read through the real retrying wrappers from a
// host file system: six packs, one of them empty, with entries of size 0.
#include <array>

#include "game/tests/fixture/file_fixture.h"

namespace packs_test {
namespace {

using namespace filetest;

constexpr u32 kTableWord = 0x02100000, kNames = 0x02100010, kNameStrings = 0x02100100, kDst = 0x02200000,
              kBuf = 0x02100300;
constexpr u32 kRecordSize = 84;

struct Pack {
    u32 header;
    std::vector<std::vector<u8>> entries;
};

// Header, count, the entry table, then the entries in reverse order with gaps.
std::vector<u8> Build(const Pack& p) {
    const u32 n = static_cast<u32>(p.entries.size());
    std::vector<u8> out(8 + 8 * n, 0);
    const auto put = [&](u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) out[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(0, p.header);
    put(4, n);
    for (u32 i = n; i-- > 0;) {
        out.insert(out.end(), 3, 0xAB);
        put(8 + 8 * i, static_cast<u32>(out.size()));
        put(12 + 8 * i, static_cast<u32>(p.entries[i].size()));
        out.insert(out.end(), p.entries[i].begin(), p.entries[i].end());
    }
    return out;
}

class PacksTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        HeapDoubles();
        FileSystemDoubles();
        Log<FileAccessBegin_routine.address>();
        Log<FileAccessEnd_routine.address>();
        Log<FatalErrorCheck_routine.address>();
        Log<DebugFormat256_routine.address>();
        Plant32(0x0200820C, FsFileInit_routine.address); // the file veneer prepares the record
        for (u32 pool : {0x0200C334u, 0x0200C354u, 0x0200C384u, 0x0200C3DCu}) Plant32(pool, kTableWord);
        Plant32(0x0200C338, kNames);
        Plant32(0x0200C358, PackEntrySize_routine.address);
        Plant32(0x0200C470, 0x02100400);
        // Headers in every byte; the last pack's second entry is past a halfword long, and the
        // first, which follows it in the file, lies past a halfword too.
        packs = {
            {0x8A110011, {Pattern(10, 1), Pattern(0, 0), Pattern(300, 2)}},
            {0x8A220022, {}},
            {0x8A330033, {Pattern(2048, 3)}},
            {0x8A440044, {Pattern(1, 4), Pattern(5, 5), Pattern(7, 6), Pattern(0, 0)}},
            {0x8A550055, {Pattern(64, 7)}},
            {0x8A660066, {Pattern(12, 9), Pattern(0x10000 + 3, 8)}},
        };
        for (u32 n = 0; n < 6; n++) {
            const std::string name = "pack/p" + std::to_string(n) + ".bin";
            AddFile(name, Build(packs[n]));
            PlantString(kNameStrings + 0x20 * n, name);
            Plant32(kNames + 4 * n, kNameStrings + 0x20 * n);
        }
        // The open writes its table word and the blocks it allocates, nothing else (the
        // test below reads the records and tables back).
        MemoryWatch watch = WatchMemory();
        Call(PackOpen_routine, {});
        watch.ExpectChanges(watch.AsLeftWithin({{kHeap, kHeap + 0x1000}}) +
                            std::vector<ChangedBytes>{At32(kTableWord, kHeap)});
        table = Peek32(kTableWord);
        // The readers reach the records through pool words of their own, each naming its own
        // copy of the table word; the open's word no longer holds it, so reading it shows.
        for (u32 i = 0; i < 3; i++) {
            const u32 pool = std::array<u32, 3>{0x0200C354, 0x0200C384, 0x0200C3DC}[i];
            Plant32(kTableWord + 4 + 4 * i, table);
            Plant32(pool, kTableWord + 4 + 4 * i);
        }
        Plant32(kTableWord, 0);
    }
    u32 Record(u32 n) const { return table + kRecordSize * n; }
    std::vector<Pack> packs;
    u32 table = 0;
};

TEST_F(PacksTest, OpenReadsEveryPacksHeaderAndEntryTable) {
    EXPECT_EQ(table, kHeap);
    // The records' block of kind 0, then each pack in turn under the access lock; N = 0 asks for 0 bytes.
    std::vector<CallRow> calls{{MemAlloc_routine.address, {6 * kRecordSize, 0}}};
    u32 block = kHeap + 6 * kRecordSize;
    for (u32 n = 0; n < 6; n++) {
        const u32 count = static_cast<u32>(packs[n].entries.size());
        calls.push_back({FileAccessBegin_routine.address, {}});
        calls.push_back({FsFileInit_routine.address, {Record(n) + 12}});
        calls.push_back({MemAlloc_routine.address, {8 * count, 0}});
        calls.push_back({DebugFormat256_routine.address,
                         {0x02100400, packs[n].header, count, 8 * count, kNameStrings + 0x20 * n}});
        calls.push_back({FileAccessEnd_routine.address, {}});
        EXPECT_EQ(Peek32(Record(n)), block) << n;
        block += 8 * count;
    }
    ExpectCallList(calls);
    for (u32 n = 0; n < 6; n++) {
        SCOPED_TRACE(n);
        const u32 count = static_cast<u32>(packs[n].entries.size());
        // The whole record was cleared: the file record holds only what the open and the reads set.
        EXPECT_EQ(Bytes(Record(n) + 12, 36), std::vector<u8>(36, 0));
        EXPECT_EQ(Bytes(Record(n) + 12 + 48, 24), std::vector<u8>(24, 0));
        EXPECT_EQ(Peek32(Record(n) + 12 + 44), fs.files[n].start + 8 + 8 * count);
        EXPECT_EQ(Peek32(Record(n) + 4), packs[n].header);
        EXPECT_EQ(Peek32(Record(n) + 8), count);
        const std::vector<u8> file = Build(packs[n]);
        EXPECT_EQ(Bytes(Peek32(Record(n)), 8 * count),
                  std::vector<u8>(file.begin() + 8, file.begin() + 8 + 8 * count));
        EXPECT_EQ(Peek32(Record(n) + 12 + 36), fs.files[n].start) << "the file stays open";
    }
    // The header, then the table after a seek to its start (an empty one reads nothing).
    std::vector<u32> reads;
    for (const Pack& p : packs) {
        reads.push_back(8);
        if (!p.entries.empty()) reads.push_back(8 * static_cast<u32>(p.entries.size()));
    }
    EXPECT_EQ(fs.reads, reads);

    // One pack read on its own into a record of distinct bytes: the same calls, its three words, its file
    // record as the open and the reads leave it, and the table in a new block of its size.
    constexpr u32 kOwn = 0x02100500;
    PlantDistinct(kOwn, kRecordSize, 7);
    const u32 blockAt = doubles.heapNext, name = kNameStrings + 0x20 * 5;
    doubles.events.clear();
    fs.reads.clear();
    MemoryWatch one = WatchMemory();
    Call(PackReadTable_routine, {kOwn, name});
    one.ExpectChanges(one.AsLeftWithin({{kOwn + 12, kOwn + kRecordSize}, {blockAt, blockAt + 16}}) +
                      std::vector{At32(kOwn, blockAt), At32(kOwn + 4, packs[5].header), At32(kOwn + 8, 2)});
    ExpectCallList({{FileAccessBegin_routine.address, {}},
                    {FsFileInit_routine.address, {kOwn + 12}},
                    {MemAlloc_routine.address, {16, 0}},
                    {DebugFormat256_routine.address, {0x02100400, packs[5].header, 2, 16, name}},
                    {FileAccessEnd_routine.address, {}}});
    const std::vector<u8> file = Build(packs[5]);
    EXPECT_EQ(Bytes(blockAt, 16), std::vector<u8>(file.begin() + 8, file.begin() + 24));
    EXPECT_EQ(fs.reads, (std::vector<u32>{8, 16}));
}

TEST_F(PacksTest, EntriesReadBackByteForByteAndAgain) {
    for (u32 n = 0; n < 6; n++) {
        for (u32 i = 0; i < packs[n].entries.size(); i++) {
            SCOPED_TRACE(testing::Message() << "pack " << n << " entry " << i);
            const std::vector<u8>& entry = packs[n].entries[i];
            const u32 size = static_cast<u32>(entry.size());
            EXPECT_EQ(CallChanging(PackRecordDispatch_routine, {n, i}, {}), size);
            const u32 offset = Peek32(Peek32(Record(n)) + 8 * i);
            for (int pass = 0; pass < 2; pass++) {
                Fill(kDst, size + 4, 0xEE);
                // The entry, nothing past it, and the file's position after it.
                MemoryWatch watch = WatchMemory();
                EXPECT_EQ(Call(PackReadEntryInto_routine, {n, i, kDst}).r0, size);
                watch.ExpectChanges({{kDst, entry}, At32(Record(n) + 12 + 44, fs.files[n].start + offset + size)});
            }
        }
    }
    EXPECT_EQ(doubles.Count(FileAccessBegin_routine.address), doubles.Count(FileAccessEnd_routine.address));
}

TEST_F(PacksTest, LoadEntryAllocatesItsSizeAndFillsTheBuffer) {
    struct Case {
        u32 pack, entry, kind;
    } cases[] = {{0, 2, 0x70D}, {0, 1, 3}, {5, 0, 1}, {3, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pack << "/" << c.entry);
        doubles.events.clear();
        const std::vector<u8>& entry = packs[c.pack].entries[c.entry];
        const u32 size = static_cast<u32>(entry.size());
        const u32 block = doubles.heapNext;
        Fill(kBuf, 8, 0xEE);
        const u32 file = Record(c.pack) + 12;
        const u32 offset = Peek32(Peek32(Record(c.pack)) + 8 * c.entry);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PackLoadEntry_routine, {c.pack, c.entry, kBuf, c.kind}).r0, size);
        // Allocates before taking the lock.
        ExpectCallList({{MemAlloc_routine.address, {size, c.kind}},
                        {FileAccessBegin_routine.address, {}},
                        {FileAccessEnd_routine.address, {}}});
        watch.ExpectChanges({At32(kBuf, block),
                             At32(kBuf + 4, size),
                             {block, entry},
                             At32(file + 44, fs.files[c.pack].start + offset + size)});
    }
}

} // namespace
} // namespace packs_test
