// The file loading API end to end: the requester's entry routines, the file
// thread, the ROM device and a host file system.
#include "game/main/base/files/tests/file_layer_fixture.h"

namespace load_api_test {
namespace {

using namespace filetest;

constexpr u32 kBuf = 0x02140000, kRange = 0x02140010, kReply = 0x02140100, kInfo = 0x02140200, kPath = 0x02140300,
              kDst = 0x02200000;

class LoadApiTest : public FileLayerTest {
protected:
    u32 Run(u32 address, std::initializer_list<u32> args, const char* path) {
        u32 result = 0;
        AsRequester([&] {
            PlantString(kPath, path);
            result = CallIn(address, args);
        });
        return result;
    }
};

TEST_F(LoadApiTest, LoadAFileOfTwoChunksIntoANewBlock) {
    AddFile("data/big.bin", Pattern(300000, 9));
    Fill(kBuf, 8, 0xEE);
    EXPECT_EQ(Run(FileLoadToBuffer_routine.address, {kBuf, kPath, 0x70D}, "rom:data/big.bin"), 300000u);
    EXPECT_EQ(fs.reads, (std::vector<u32>{262144, 37856}));
    const auto alloc = doubles.Of(HeapAlloc_routine.address);
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].r0, 0u) << "the default heap";
    EXPECT_EQ(alloc[0].r1, 300000u);
    EXPECT_EQ(alloc[0].r2, 0x70Du);
    const u32 block = Peek32(kBuf);
    EXPECT_EQ(block, doubles.heapNext - 300000) << "the block HeapAlloc gave last";
    EXPECT_EQ(Peek32(kBuf + 4), 300000u);
    EXPECT_EQ(Bytes(block, 300000), Pattern(300000, 9));
    EXPECT_GE(Sleeps(), 1u);
}

TEST_F(LoadApiTest, LoadsAndReadsOfAMissingFileWaitUntilItCanBeOpened) {
    // Each failed open is reported; here the third report finds the file in place.
    doubles.actions[FatalErrorCheck_routine.address] = [this](u32*) {
        if (doubles.Count(FatalErrorCheck_routine.address) == 3) AddFile("late.bin", Pattern(64, 2));
    };
    EXPECT_EQ(Run(FileLoadToBuffer_routine.address, {kBuf, kPath, 1}, "rom:late.bin"), 64u);
    EXPECT_EQ(fs.failedOpens, 3u);
    for (const Event& e : doubles.Of(FatalErrorCheck_routine.address)) EXPECT_EQ(e.r0, 1u);
    EXPECT_EQ(Bytes(Peek32(kBuf), 64), Pattern(64, 2));
}

TEST_F(LoadApiTest, ReadsFillTheCallersBufferWithTheWholeFile) {
    AddFile("w.bin", Pattern(3000, 4));
    Fill(kDst, 3100, 0xEE);
    EXPECT_EQ(Run(FileReadToBuffer_routine.address, {kDst, kPath}, "rom:w.bin"), 3000u);
    EXPECT_EQ(Bytes(kDst, 3000), Pattern(3000, 4));
    EXPECT_EQ(Peek8(kDst + 3000), 0xEEu);
    // A range shorter than the file still receives all of it.
    Fill(kDst, 3100, 0xEE);
    Plant32(kRange, kDst);
    Plant32(kRange + 4, 100);
    EXPECT_EQ(Run(FileReadToRange_routine.address, {kRange, kPath}, "rom:w.bin"), 3000u);
    EXPECT_EQ(Bytes(kDst, 3000), Pattern(3000, 4));
}

TEST_F(LoadApiTest, SizesAndInformation) {
    AddFile("empty.bin", {});
    AddFile("f.bin", Pattern(77, 0));
    struct Case {
        const char* path;
        u32 size, found;
        std::vector<u32> info;
    } cases[] = {
        {"rom:empty.bin", 0, 1, {0, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0}},
        {"rom:f.bin", 77, 1, {0, 0xFFFFFFFF, 0, 77, 0xFFFFFFFF, 0}},
        {"rom:none.bin", 0xFFFFFFFF, 0, {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const u32 opensBefore = fs.opens;
        EXPECT_EQ(Run(FileGetSize_routine.address, {kPath}, c.path), c.size);
        EXPECT_EQ(fs.opens, opensBefore + 1) << "one look-up, no retry";
        Fill(kInfo, 24, 0xEE);
        EXPECT_EQ(Run(FileStatRequestRun_routine.address, {kReply, kInfo, kPath}, c.path), c.found);
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(Peek32(kInfo + 4 * i), c.info[i]) << i;
        EXPECT_EQ(Peek32(kReply + 32), 6u);
        EXPECT_EQ(Peek32(kReply + 36), 0u);
    }
}

TEST_F(LoadApiTest, BufferRecords) {
    // An empty block still goes to MemFree; the size word is cleared whatever it held.
    for (u32 data : {0u, 0x02300040u}) {
        SCOPED_TRACE(data);
        doubles.events.clear();
        Plant32(kBuf, data);
        Plant32(kBuf + 4, 12);
        MemoryWatch watch = WatchMemory();
        Call(FileBufferFree_routine, {kBuf});
        ExpectCallList({{MemFree_routine.address, {data}}});
        watch.ExpectChanges({ZerosAt(kBuf, 8)});
    }
    struct Case {
        u32 data, size, empty;
    } cases[] = {{0, 0xFFFFFFFF, 1}, {0x02300040, 0, 0}, {0, 0, 1}, {4, 5, 0}};
    for (const Case& c : cases) {
        Plant32(kBuf, c.data);
        Plant32(kBuf + 4, c.size);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FileBufferIsEmpty_routine, {kBuf}).r0, c.empty) << c.data << "/" << c.size;
        watch.ExpectUnchanged();
    }
    doubles.events.clear();
    Plant32(kBuf, 0x02300040);
    Plant32(kBuf + 4, 12);
    MemoryWatch clear = WatchMemory();
    Call(FileBufferClear_routine, {kBuf});
    clear.ExpectChanges({ZerosAt(kBuf, 8)});
    ExpectCallList({}); // clearing releases nothing
}

} // namespace
} // namespace load_api_test
