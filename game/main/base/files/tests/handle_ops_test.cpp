// Device operations over a fake device whose slots are doubles: the read slot
// serves a host-side file of a chosen size, byte i holding i * 7 mod 251.
#include "game/tests/fixture/file_fixture.h"

namespace handle_ops_test {
namespace {

using namespace filetest;

constexpr u32 kHandle = 0x02100000, kReply = 0x02100100, kDev = 0x02100200, kPath = 0x02100300, kBuf = 0x02100400,
              kSem = 0x02100500, kDst = 0x02200000;
constexpr u32 kSlot = 0x02110000; // slot n's routine at kSlot + 0x100 * n
constexpr u32 kKind = 3, kUnit = 5;
constexpr u32 kFailed = 0xFFFFFFFF;

template <u32 Offset>
constexpr u32 SlotAt = kSlot + 0x100 * (Offset / 4);
constexpr u32 kQuery = SlotAt<20>, kStat = SlotAt<24>, kOpen = SlotAt<28>, kClose = SlotAt<32>, kBegin = SlotAt<36>,
              kEnd = SlotAt<40>, kRead = SlotAt<44>, kWrite = SlotAt<52>, kParsedAction = SlotAt<56>,
              kPathAction = SlotAt<60>;

u8 FileByte(u32 i) { return static_cast<u8>(i * 7 % 251); }

struct FakeFile {
    u32 size = 0, position = 0;
    std::deque<u32> reads; // scripted results of the read slot (bytes or negative)
    std::function<void(u32 readNumber)> afterRead;
    u32 readCount = 0;
    std::vector<u32> chunks; // the byte counts asked for
};
FakeFile file;

void DeviceRead() {
    u32* r = recomp.regs;
    doubles.events.push_back({kRead, r[0], r[1], r[2], 0, 0, 0});
    file.chunks.push_back(r[2]);
    u32 n;
    if (!file.reads.empty()) {
        n = file.reads.front();
        file.reads.pop_front();
    } else {
        n = std::min(r[2], file.size - file.position);
    }
    if (static_cast<s32>(n) > 0) {
        std::vector<u8> bytes(n);
        for (u32 i = 0; i < n; i++) bytes[i] = FileByte(file.position + i);
        for (u32 i = 0; i < n; i++) RecompWrite8(r[1] + i, bytes[i]);
        file.position += n;
    }
    if (file.afterRead) file.afterRead(++file.readCount);
    r[0] = n;
    fen::ReturnToLr();
}

class HandleOpsTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        file = FakeFile{};
        HeapDoubles();
        Fill(kDev, 64, 0);
        Plant32(kDev, kKind);
        for (u32 off = 20; off <= 60; off += 4) Plant32(kDev + off, kSlot + 0x100 * (off / 4));
        Log<kQuery>();
        Log<kStat>();
        Log<kOpen>();
        // An open sets the size, as the ROM device does.
        Act(kOpen, [](u32* r) { RecompWrite32(r[0] + 16, file.size); });
        Log<kClose>();
        Log<kBegin>();
        Log<kEnd>();
        Double(kRead, DeviceRead);
        Log<kWrite>();
        Log<kParsedAction>();
        Log<kPathAction>();
        // Parsing writes the unit; every lookup finds the fake device.
        Log<FilePathParse_routine.address>();
        Act(FilePathParse_routine.address, [](u32* r) { RecompWrite32(r[0] + 4, kUnit); });
        for (u32 a : {FileDeviceFind_routine.address, FileHandleDevice_routine.address})
            Double(a, [] {
                recomp.regs[0] = kDev;
                fen::ReturnToLr();
            });
        Log<FileDeviceFindByPath_routine.address>();
        Act(FileDeviceFindByPath_routine.address, [](u32* r) { r[0] = kDev; });
        Log<SysDCacheFlushAll_routine.address>();
        Log<SemaphorePostIfZero_routine.address>();
        Log<FileAccessBegin_routine.address>();
        Log<FileAccessEnd_routine.address>();
        Fill(kHandle, 140, 0xEE);
        Fill(kReply, 40, 0xDD);
        PlantString(kPath, "rom:x");
    }
    // The reply holds the handle's first 28 bytes; its tail is untouched.
    void ExpectPublished() {
        EXPECT_EQ(Bytes(kReply, 28), Bytes(kHandle, 28));
        EXPECT_EQ(Peek32(kReply + 28), 0xDDDDDDDDu);
    }
    void OpenHandle(u32 size) {
        Plant32(kHandle, kKind);
        Plant32(kHandle + 16, size);
        nds->ARM9Write8(kHandle + 12, 0);
        Plant32(kHandle + 20, 0);
    }
    bool DataAt(u32 address, u32 n) {
        for (u32 i = 0; i < n; i++)
            if (Peek8(address + i) != FileByte(i)) return false;
        return true;
    }
};

TEST_F(HandleOpsTest, ParsedPathOperationsBindPublishAndReturnTheSlotResult) {
    struct Case {
        const fen::Routine* routine;
        u32 slot;
        bool resets;
        bool flushes;
    } cases[] = {
        {&FileOpStat_routine, kStat, true, false},
        {&FileOpOpen_routine, kOpen, true, false},
        {&FileOpWrite_routine, kWrite, false, true},
        {&FileOpParsedAction_routine, kParsedAction, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        for (u32 result : {0u, 1u}) {
            doubles.events.clear();
            Fill(kHandle, 140, 0xEE);
            Fill(kReply, 40, 0xDD);
            Script(c.slot, {result});
            EXPECT_EQ(Call(*c.routine, {kHandle, kReply, kPath, 0x02120000}, {0x321}).r0, result);
            EXPECT_EQ(Peek32(kHandle), kKind);
            EXPECT_EQ(Peek32(kHandle + 4), kUnit);
            EXPECT_EQ(Peek32(kHandle + 8), 0u);
            EXPECT_EQ(Peek32(kHandle + 16), c.resets ? (c.slot == kOpen ? 0u : kFailed) : 0xEEEEEEEEu);
            ExpectPublished();
            const auto parse = doubles.Of(FilePathParse_routine.address);
            ASSERT_EQ(parse.size(), 1u);
            EXPECT_EQ(parse[0].r1, kPath);
            const auto slot = doubles.Of(c.slot);
            ASSERT_EQ(slot.size(), 1u);
            EXPECT_EQ(slot[0].r0, kHandle);
            EXPECT_EQ(slot[0].r1, parse[0].r0) << "the parsed path";
            if (c.slot == kWrite) {
                EXPECT_EQ(slot[0].r2, 0x02120000u);
                EXPECT_EQ(slot[0].r3, 0x321u);
            }
            EXPECT_EQ(doubles.Count(SysDCacheFlushAll_routine.address), c.flushes ? 1u : 0u);
        }
    }
}

TEST_F(HandleOpsTest, RawPathOperationsUseAFreshHandleAndPublishNothing) {
    for (auto [routine, slot] :
         {std::pair{&FileOpPathQuery_routine, kQuery}, std::pair{&FileOpPathAction_routine, kPathAction}}) {
        doubles.events.clear();
        Script(slot, {0x77});
        EXPECT_EQ(Call(*routine, {kPath}).r0, 0x77u);
        const auto e = doubles.Of(slot);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].r1, kPath);
        EXPECT_EQ(Peek32(e[0].r0 + 4), kFailed) << "a reset handle on the stack";
        EXPECT_EQ(Peek32(e[0].r0 + 16), kFailed);
        ASSERT_FALSE(doubles.Of(FileDeviceFindByPath_routine.address).empty());
        EXPECT_EQ(doubles.Of(FileDeviceFindByPath_routine.address)[0].r1, kPath);
        EXPECT_EQ(Peek32(kReply), 0xDDDDDDDDu);
    }
}

TEST_F(HandleOpsTest, CloseBeginEndAndHold) {
    OpenHandle(10);
    Script(kClose, {0});
    EXPECT_EQ(Call(FileOpClose_routine, {kHandle, kReply}).r0, 0u);
    EXPECT_EQ(Peek32(kHandle), kKind) << "a refused close leaves the handle bound";
    EXPECT_EQ(Peek32(kReply), 0xDDDDDDDDu);
    Script(kClose, {5});
    EXPECT_EQ(Call(FileOpClose_routine, {kHandle, kReply}).r0, 1u);
    EXPECT_EQ(Peek32(kHandle), 0u);
    ExpectPublished();

    Plant32(kHandle + 20, 99);
    Act(kBegin, [this](u32*) {
        EXPECT_EQ(Peek32(kReply + 24), 1u) << "published before the device begins";
        EXPECT_EQ(Peek32(kReply + 20), 0u);
    });
    Script(kBegin, {0x44});
    EXPECT_EQ(Call(FileOpBegin_routine, {kHandle, kReply}).r0, 0x44u);
    EXPECT_EQ(Peek32(kHandle + 24), 1u);
    Act(kEnd, [this](u32*) { EXPECT_EQ(Peek32(kReply + 24), 0u); });
    Script(kEnd, {0x55});
    EXPECT_EQ(Call(FileOpEnd_routine, {kHandle, kReply}).r0, 0x55u);
    ExpectPublished();

    doubles.events.clear();
    EXPECT_EQ(Call(FileHoldBegin_routine, {kHandle, kReply}).r0, 1u);
    EXPECT_EQ(Peek32(kReply), 2u);
    EXPECT_EQ(Call(FileHoldEnd_routine, {kHandle, kReply}).r0, 1u);
    EXPECT_EQ(Peek32(kReply), 0u);
    EXPECT_EQ(doubles.Order(), (std::vector<u32>{FileAccessBegin_routine.address, FileAccessEnd_routine.address}));
}

TEST_F(HandleOpsTest, ChunkedReadsStopAtShortChunksFailuresAndCancels) {
    constexpr u32 kMiB = 0x100000;
    struct Case {
        const char* name;
        u32 dst, count, size;
        std::deque<u32> reads;
        u32 cancelAfter; // set the cancel byte after this many reads (0: never)
        u32 result;
        std::vector<u32> chunks;
    } cases[] = {
        {"unaligned", kDst + 2, 100, 100, {}, 0, kFailed, {}},
        {"nothing", kDst, 0, 100, {}, 0, 0, {}},
        {"one full chunk", kDst, 0x40000, kMiB, {}, 0, 0x40000, {0x40000}},
        {"full then partial", kDst, 0x50000, kMiB, {}, 0, 0x50000, {0x40000, 0x10000}},
        {"short device read", kDst, 200, 100, {}, 0, 100, {200}},
        {"failed read", kDst, 0x50000, kMiB, {0x40000, 0xFFFFFFFF}, 0, kFailed, {0x40000, 0x10000}},
        {"cancel between chunks", kDst, kMiB, kMiB, {}, 1, kFailed, {0x40000}},
        {"cancel in the last chunk", kDst, 0x100, kMiB, {}, 1, kFailed, {0x100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doubles.events.clear();
        file = FakeFile{};
        file.size = c.size;
        file.reads = c.reads;
        if (c.cancelAfter)
            file.afterRead = [this, c](u32 n) {
                if (n == c.cancelAfter) nds->ARM9Write8(kHandle + 12, 1);
            };
        OpenHandle(c.size);
        Plant32(kHandle + 20, 7);
        EXPECT_EQ(Call(FileOpReadChunked_routine, {kHandle, kReply, c.dst, c.count}).r0, c.result);
        EXPECT_EQ(file.chunks, c.chunks);
        EXPECT_EQ(doubles.Count(SysDCacheFlushAll_routine.address), c.chunks.size()) << "a flush before every chunk";
        if (c.result != kFailed) {
            EXPECT_EQ(Peek32(kHandle + 20), 7 + c.result) << "counts on from what the handle held";
            EXPECT_TRUE(DataAt(c.dst, c.result));
            if (!c.chunks.empty()) ExpectPublished();
        }
    }
}

TEST_F(HandleOpsTest, WholeAndBoundedReadsOpenBeginReadEndAndClose) {
    struct Case {
        const fen::Routine* routine;
        u32 size, maximum;
        std::deque<u32> reads;
        u32 result;
    } cases[] = {
        {&FileOpReadWhole_routine, 200, 0, {}, 200},
        {&FileOpReadWhole_routine, 200, 0, {100}, kFailed}, // short: still ends and closes
        {&FileOpReadMax_routine, 200, 50, {}, 50},
        {&FileOpReadMax_routine, 200, 500, {}, 200},
        {&FileOpReadWhole_routine, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " max " << c.maximum);
        doubles.events.clear();
        file = FakeFile{};
        file.size = c.size;
        file.reads = c.reads;
        Fill(kHandle, 140, 0);
        Act(kBegin,
            [this](u32*) { EXPECT_EQ(Peek32(kReply + 24), 1u) << "the begin publishes to the caller's reply"; });
        EXPECT_EQ(Call(*c.routine, {kHandle, kReply, kDst, c.maximum}, {kPath}).r0, c.result);
        std::vector<u32> slots;
        for (u32 a : doubles.Order())
            if (a >= kSlot && a < kSlot + 0x1000) slots.push_back(a);
        std::vector<u32> expected{kOpen, kBegin};
        if (c.size && (c.maximum || c.routine == &FileOpReadWhole_routine)) expected.push_back(kRead);
        expected.insert(expected.end(), {kEnd, kClose});
        EXPECT_EQ(slots, expected);
        ASSERT_FALSE(doubles.Of(kOpen).empty());
        EXPECT_EQ(doubles.Of(kOpen)[0].r0, kHandle);
        if (c.result != kFailed) {
            EXPECT_TRUE(DataAt(kDst, c.result));
        }
    }
    // A failed open ends the read at once.
    doubles.events.clear();
    Script(kOpen, {0});
    EXPECT_EQ(Call(FileOpReadWhole_routine, {kHandle, kReply, kDst, 0}, {kPath}).r0, kFailed);
    EXPECT_EQ(doubles.Count(kBegin) + doubles.Count(kClose), 0u);
}

TEST_F(HandleOpsTest, SlicedReadsPostProgressAndRepeatAnEmptySlice) {
    file.size = 250;
    file.reads = {100, 0};
    OpenHandle(250);
    Plant32(kHandle + 20, 99);
    EXPECT_EQ(Call(FileOpReadSliced_routine, {kHandle, kReply, kDst, 250}, {kSem, 100}).r0, 250u);
    EXPECT_EQ(file.chunks, (std::vector<u32>{100, 100, 100, 50}));
    EXPECT_TRUE(DataAt(kDst, 250));
    const auto posts = doubles.Of(SemaphorePostIfZero_routine.address);
    EXPECT_EQ(posts.size(), 4u);
    for (const Event& e : posts) EXPECT_EQ(e.r0, kSem);
    // Whole file in slices: one post after the open, one per slice; no semaphore, no posts.
    Act(kBegin, [this](u32*) { EXPECT_EQ(Peek32(kReply + 24), 1u) << "the begin publishes to the caller's reply"; });
    for (u32 sem : {kSem, 0u}) {
        doubles.events.clear();
        file = FakeFile{};
        file.size = 300;
        EXPECT_EQ(Call(FileOpReadWholeSliced_routine, {kHandle, kReply, kDst, 0}, {kPath, sem, 128}).r0, 300u);
        EXPECT_EQ(file.chunks, (std::vector<u32>{128, 128, 44}));
        EXPECT_EQ(doubles.Count(SemaphorePostIfZero_routine.address), sem ? 4u : 0u);
    }
    file = FakeFile{};
    file.size = 300;
    file.reads = {128, 0xFFFFFFFF};
    EXPECT_EQ(Call(FileOpReadWholeSliced_routine, {kHandle, kReply, kDst, 0}, {kPath, 0, 128}).r0, kFailed);
}

TEST_F(HandleOpsTest, LoadsAllocateTheFilesSizeAndGiveTheBlockBackOnFailure) {
    struct Case {
        const char* name;
        bool sliced;
        u32 size;
        u32 cancelAfter;
        u32 result;
        std::vector<u32> chunks;
        bool closeRefused = false; // the load's result does not depend on the close
    } cases[] = {
        {"empty file", false, 0, 0, 1, {}},
        {"two chunks", false, 300000, 0, 1, {262144, 37856}},
        {"cancelled 1 MiB", false, 0x100000, 1, 0, {0x40000}},
        {"sliced", true, 3000, 0, 1, {1024, 1024, 952}},
        {"sliced, the close refused", true, 3000, 0, 1, {1024, 1024, 952}, true},
        {"the close refused", false, 300000, 0, 1, {262144, 37856}, true},
        {"sliced cancelled", true, 3000, 2, 0, {1024, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doubles.events.clear();
        doubles.heapNext = kHeap;
        file = FakeFile{};
        file.size = c.size;
        if (c.cancelAfter)
            file.afterRead = [this, c](u32 n) {
                if (n == c.cancelAfter) nds->ARM9Write8(kHandle + 12, 1);
            };
        if (c.closeRefused) {
            Script(kClose, {0});
        } else {
            Log<kClose>();
        }
        Fill(kHandle, 140, 0);
        Fill(kBuf, 8, 0xEE);
        const u32 r0 =
            c.sliced
                ? Call(FileOpLoadSliced_routine, {kHandle, kReply, kBuf, kPath}, {0x02380000, 0x70D, kSem, 1024}).r0
                : Call(FileOpLoad_routine, {kHandle, kReply, kBuf, kPath}, {0x02380000, 0x70D}).r0;
        EXPECT_EQ(r0, c.result);
        const auto alloc = doubles.Of(HeapAlloc_routine.address);
        ASSERT_EQ(alloc.size(), 1u);
        EXPECT_EQ(alloc[0].r0, 0x02380000u);
        EXPECT_EQ(alloc[0].r1, c.size);
        EXPECT_EQ(alloc[0].r2, 0x70Du);
        EXPECT_EQ(file.chunks, c.chunks);
        EXPECT_EQ(doubles.Count(kClose), 1u);
        if (c.result) {
            EXPECT_EQ(Peek32(kBuf), kHeap);
            EXPECT_EQ(Peek32(kBuf + 4), c.size);
            EXPECT_TRUE(DataAt(kHeap, c.size));
            EXPECT_EQ(doubles.Count(MemFree_routine.address), 0u);
        } else {
            EXPECT_EQ(Peek32(kBuf), 0u);
            EXPECT_EQ(Peek32(kBuf + 4), kFailed);
            ASSERT_EQ(doubles.Count(MemFree_routine.address), 1u);
            EXPECT_EQ(doubles.Of(MemFree_routine.address)[0].r0, kHeap);
        }
        // One post after the allocation and one per slice that came in whole.
        if (c.sliced) {
            EXPECT_EQ(doubles.Count(SemaphorePostIfZero_routine.address),
                      1 + c.chunks.size() - (c.cancelAfter ? 1 : 0));
        }
    }
    // A failed open leaves the buffer alone.
    doubles.events.clear();
    Script(kOpen, {0});
    Fill(kBuf, 8, 0xEE);
    EXPECT_EQ(Call(FileOpLoad_routine, {kHandle, kReply, kBuf, kPath}, {0, 0}).r0, 0u);
    EXPECT_EQ(Peek32(kBuf), 0xEEEEEEEEu);
    EXPECT_EQ(doubles.Count(HeapAlloc_routine.address), 0u);
}

TEST_F(HandleOpsTest, ResetAndEntryInit) {
    Fill(kHandle, 140, 0xEE);
    Call(FileHandleReset_routine, {kHandle});
    const u32 head[7] = {0, kFailed, 0, 0xEEEEEE00, kFailed, 0, 0};
    for (u32 i = 0; i < 7; i++) EXPECT_EQ(Peek32(kHandle + 4 * i), head[i]) << i;
    EXPECT_EQ(Peek32(kHandle + 28), 0xEEEEEEEEu);
    Call(FileEntryInit_routine, {kHandle + 28});
    const u32 entry[9] = {0, 0xEEEEEE00, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0, kFailed, kFailed, kFailed};
    for (u32 i = 0; i < 9; i++) EXPECT_EQ(Peek32(kHandle + 28 + 4 * i), entry[i]) << i;
}

} // namespace
} // namespace handle_ops_test
