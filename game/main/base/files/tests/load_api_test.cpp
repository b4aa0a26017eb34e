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

// Each entry's request as FileRequestRun receives it (a double here that answers
// through the reply and the information record): the head, every parameter word
// and the path, over the reply and record as their initialisers left them.
TEST_F(LoadApiTest, EntriesBuildTheirRequestAndAnswerFromTheReply) {
    constexpr u32 kSize = 0x80001234, kNone = 0xFFFFFFFF;
    struct Case {
        const char* name;
        u32 frame; // below the stack top, where the request sits: the entry's frame and its request builder's
        u32 address;
        std::vector<u32> args;
        u32 kind;
        std::vector<std::pair<u32, u32>> params; // offset, value; kInfo stands for the record the request names
        u32 infoState;                           // what the look-up answers (kind 6)
        u32 result;
    };
    Plant32(kRange, kDst), Plant32(kRange + 4, 0x00012345); // a length beyond a halfword
    const Case cases[] = {
        {"read", 320, FileReadToBuffer_routine.address, {kDst, kPath}, 8, {{12, kDst}, {20, kNone}}, 0, kSize},
        {"read a range",
         320,
         FileReadToRange_routine.address,
         {kRange, kPath},
         8,
         {{12, kDst}, {20, 0x00012345}},
         0,
         kSize},
        {"load",
         324,
         FileLoadToBuffer_routine.address,
         {kBuf, kPath, 0x70D},
         10,
         {{16, kBuf}, {36, 0x70D}},
         0,
         kSize},
        {"read request",
         272,
         FileReadRequestRun_routine.address,
         {kReply, kDst, kPath},
         8,
         {{12, kDst}, {20, kNone}},
         0,
         kSize},
        {"range request",
         272,
         FileReadRangeRequestRun_routine.address,
         {kReply, kRange, kPath},
         8,
         {{12, kDst}, {20, 0x00012345}},
         0,
         kSize},
        {"load request",
         276,
         FileLoadRequestRun_routine.address,
         {kReply, kBuf, kPath, 0x28001},
         10,
         {{16, kBuf}, {36, 0x28001}},
         0,
         kSize},
        {"stat, found", 272, FileStatRequestRun_routine.address, {kReply, kInfo, kPath}, 6, {{16, kInfo}}, 0, 1},
        {"stat, missing", 272, FileStatRequestRun_routine.address, {kReply, kInfo, kPath}, 6, {{16, kInfo}}, 2, 0},
        {"size, found", 344, FileGetSize_routine.address, {kPath}, 6, {{16, kInfo}}, 0, kSize},
        {"size, missing", 344, FileGetSize_routine.address, {kPath}, 6, {{16, kInfo}}, 2, kNone},
    };
    const std::string path = "rom:dir/file.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantString(kPath, path);
        Fill(kReply, 40, 0xEE), Fill(kInfo, 24, 0xEE);
        std::vector<u8> request, reply, info;
        Fake(FileRequestRun_routine.address, [&](u32* r) {
            request = Bytes(r[0], 256);
            const u32 replyAt = Peek32(r[0] + 4);
            reply = Bytes(replyAt, 40);
            if (c.kind == 6) {
                const u32 infoAt = Peek32(r[0] + 16);
                info = Bytes(infoAt, 24);
                nds->ARM9Write32(infoAt + 12, kSize), nds->ARM9Write32(infoAt + 20, c.infoState);
            } else {
                nds->ARM9Write32(replyAt + 16, kSize);
            }
        });
        callLog.calls.clear();
        std::vector<u32> args = c.args;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(c.address, args).r0, c.result);
        ASSERT_EQ(CallsTo(FileRequestRun_routine.address).size(), 1u);
        // (request): the request built at the bottom of the entry's frame, where the run is entered.
        ExpectCallsTo(FileRequestRun_routine, {{kStackTop - c.frame}});
        ASSERT_EQ(request.size(), 256u);
        // The reply: the one given, or one on the entry's own stack; the record likewise.
        const bool givenReply = c.args[0] == kReply;
        const u32 replyAt = RecompRead32(CallsTo(FileRequestRun_routine.address)[0].r0 + 4);
        if (givenReply) {
            EXPECT_EQ(replyAt, kReply);
        }
        std::vector<u8> head(40, 0);
        auto put = [&head](u32 at, u32 v) {
            for (u32 i = 0; i < 4; i++) head[at + i] = static_cast<u8>(v >> (8 * i));
        };
        put(0, c.kind), put(4, replyAt);
        head[10] = request[10], head[11] = request[11]; // the build leaves these two as the stack held them
        const bool stackInfo = c.address == FileGetSize_routine.address;
        for (auto [offset, value] : c.params) put(offset, value == kInfo && stackInfo ? replyAt + 40 : value);
        EXPECT_EQ(std::vector<u8>(request.begin(), request.begin() + 40), head);
        EXPECT_EQ(std::string(request.begin() + 40, request.begin() + 40 + static_cast<long>(path.size()) + 1),
                  path + std::string(1, '\0'));
        // FileReplyInit's reply (the low byte of +12 cleared), FileInfoInit's record.
        std::vector<u8> inited(40, 0);
        for (u32 at : {4u, 16u})
            for (u32 i = 0; i < 4; i++) inited[at + i] = 0xFF;
        if (givenReply) inited[13] = inited[14] = inited[15] = 0xEE;
        if (!givenReply) std::copy(reply.begin() + 13, reply.begin() + 16, inited.begin() + 13);
        EXPECT_EQ(reply, inited);
        std::vector<ChangedBytes> rows;
        if (c.kind == 6) {
            const std::vector<u8> pending = {0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0};
            EXPECT_EQ(info, pending);
        }
        if (givenReply) {
            std::vector<u8> left = inited;
            if (c.kind != 6)
                for (u32 i = 0; i < 4; i++) left[16 + i] = static_cast<u8>(kSize >> (8 * i));
            rows.push_back({kReply, left});
        }
        if (c.kind == 6 && !stackInfo) {
            std::vector<u8> left = info;
            for (u32 i = 0; i < 4; i++)
                left[12 + i] = static_cast<u8>(kSize >> (8 * i)),
                          left[20 + i] = static_cast<u8>(c.infoState >> (8 * i));
            rows.push_back({kInfo, left});
        }
        watch.ExpectChanges(rows);
    }
}

TEST_F(LoadApiTest, BufferRecords) {
    // An empty block still goes to MemFree; the size word is cleared whatever it held.
    for (u32 data : {0u, 0x02300040u}) {
        SCOPED_TRACE(data);
        doubles.events.clear();
        Plant32(kBuf, data);
        Plant32(kBuf + 4, 0x80012345);
        MemoryWatch watch = WatchMemory();
        Call(FileBufferFree_routine, {kBuf});
        ExpectCallList({{MemFree_routine.address, {data}}});
        watch.ExpectChanges({ZerosAt(kBuf, 8)});
    }
    struct Case {
        u32 data, size, empty;
    } cases[] = {
        {0, 0xFFFFFFFF, 1}, {0x02300040, 0, 0}, {0, 0, 1}, {4, 5, 0}, {0x02300000, 0x100, 0}}; // the whole word
    for (const Case& c : cases) {
        Plant32(kBuf, c.data);
        Plant32(kBuf + 4, c.size);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FileBufferIsEmpty_routine, {kBuf}).r0, c.empty) << c.data << "/" << c.size;
        watch.ExpectUnchanged();
    }
    doubles.events.clear();
    Plant32(kBuf, 0x02300040);
    Plant32(kBuf + 4, 0x12000); // a size with an upper half
    MemoryWatch clear = WatchMemory();
    Call(FileBufferClear_routine, {kBuf});
    clear.ExpectChanges({ZerosAt(kBuf, 8)});
    ExpectCallList({}); // clearing releases nothing
}

} // namespace
} // namespace load_api_test
