// Device operations over a fake device whose slots are doubles: the read slot
// serves a host-side file of a chosen size, byte i holding i * 7 mod 251.
#include "game/tests/fixture/file_fixture.h"

namespace handle_ops_test {
namespace {

using namespace filetest;

constexpr u32 kHandle = 0x02100000, kReply = 0x02100100, kDev = 0x02100200, kPath = 0x02100300, kBuf = 0x02100400,
              kSem = 0x02100500, kDst = 0x02200000;
constexpr u32 kSlot = 0x02110000;                     // slot n's routine at kSlot + 0x100 * n
constexpr u32 kKind = 0x00030003, kUnit = 0x00050005; // past a halfword: bound and cleared whole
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
        Log<FileDeviceFind_routine.address>();
        Act(FileDeviceFind_routine.address, [](u32* r) { r[0] = kDev; });
        Log<FileHandleDevice_routine.address>();
        Act(FileHandleDevice_routine.address, [](u32* r) { r[0] = kDev; });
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
    void OpenHandle(u32 size) {
        Plant32(kHandle, kKind);
        Plant32(kHandle + 16, size);
        nds->ARM9Write8(kHandle + 12, 0);
        Plant32(kHandle + 20, 0);
    }
    // The first n bytes of the fake file landed at `address`.
    static ChangedBytes FileData(u32 address, u32 n) {
        ChangedBytes c{address, std::vector<u8>(n)};
        for (u32 i = 0; i < n; i++) c.bytes[i] = FileByte(i);
        return c;
    }
    // The handle's published words as they must read, and the same in the reply.
    static std::vector<ChangedBytes> HandleAndReply(std::vector<u8> head) {
        return {{kHandle, head}, {kReply, head}};
    }
    static void Word(std::vector<u8>& head, u32 offset, u32 v) {
        for (u32 i = 0; i < 4; i++) head[offset + i] = static_cast<u8>(v >> (8 * i));
    }
    // The device lookup of a handle and one of its slots, by contract (handle only).
    static std::vector<CallRow> Slot(u32 slot) {
        return {{FileHandleDevice_routine.address, {kHandle}}, {slot, {kHandle}}};
    }
    // A read slot call, with the cache flushed before it.
    static std::vector<CallRow> ReadCall(u32 dst, u32 chunk) {
        return {{SysDCacheFlushAll_routine.address, {}}, {kRead, {kHandle, dst, chunk}}};
    }
    static void Append(std::vector<CallRow>& rows, const std::vector<CallRow>& more) {
        rows.insert(rows.end(), more.begin(), more.end());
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
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*c.routine, {kHandle, kReply, kPath, 0x02120000}, {0x321}).r0, result);
            // Bound: kind, unit and +8; a reset handle also reads closed, the open's size set by the device.
            std::vector<u8> head(28, 0xEE);
            if (c.resets) {
                std::fill(head.begin(), head.end(), 0);
                Word(head, 16, c.slot == kOpen ? 0 : kFailed);
                head[13] = head[14] = head[15] = 0xEE;
            }
            Word(head, 0, kKind);
            Word(head, 4, kUnit);
            Word(head, 8, 0);
            watch.ExpectChanges(HandleAndReply(head));
            const auto parse = doubles.Of(FilePathParse_routine.address);
            ASSERT_EQ(parse.size(), 1u);
            const u32 parsed = parse[0].r0;
            std::vector<CallRow> rows = {{FilePathParse_routine.address, {parsed, kPath}},
                                         {FileDeviceFind_routine.address, {parsed + 12}}};
            if (c.flushes) rows.push_back({SysDCacheFlushAll_routine.address, {}});
            if (c.slot == kWrite)
                rows.push_back({c.slot, {kHandle, parsed, 0x02120000, 0x321}});
            else
                rows.push_back({c.slot, {kHandle, parsed}});
            ExpectCallList(rows);
        }
    }
}

TEST_F(HandleOpsTest, RawPathOperationsUseAFreshHandleAndPublishNothing) {
    for (auto [routine, slot] :
         {std::pair{&FileOpPathQuery_routine, kQuery}, std::pair{&FileOpPathAction_routine, kPathAction}}) {
        doubles.events.clear();
        Script(slot, {0x77});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*routine, {kPath}).r0, 0x77u);
        watch.ExpectUnchanged();
        const auto e = doubles.Of(slot);
        ASSERT_EQ(e.size(), 1u);
        // Two saved registers, then the unit word and the 140-byte handle on the routine's frame.
        const u32 local = kStackTop - 8 - 144 + 4;
        // The unit goes to a word of its own just below the local handle.
        ExpectCallList({{FileDeviceFindByPath_routine.address, {local - 4, kPath}}, {slot, {local, kPath}}});
        EXPECT_EQ(Peek32(local + 4), kFailed) << "a reset handle on the stack";
        EXPECT_EQ(Peek32(local + 16), kFailed);
    }
}

TEST_F(HandleOpsTest, CloseBeginEndAndHold) {
    OpenHandle(10);
    std::vector<u8> head = Bytes(kHandle, 28);
    Script(kClose, {0});
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Call(FileOpClose_routine, {kHandle, kReply}).r0, 0u);
    refused.ExpectUnchanged(); // a refused close leaves the handle bound and publishes nothing
    ExpectCallList(Slot(kClose));

    doubles.events.clear();
    Script(kClose, {5});
    MemoryWatch closed = WatchMemory();
    EXPECT_EQ(Call(FileOpClose_routine, {kHandle, kReply}).r0, 1u);
    Word(head, 0, 0);
    closed.ExpectChanges(HandleAndReply(head));
    ExpectCallList(Slot(kClose));

    doubles.events.clear();
    Plant32(kHandle + 20, 0x00010063); // a done word past a halfword: cleared whole
    Act(kBegin, [this](u32*) {
        EXPECT_EQ(Peek32(kReply + 24), 1u) << "published before the device begins";
        EXPECT_EQ(Peek32(kReply + 20), 0u);
    });
    Script(kBegin, {0x44});
    MemoryWatch begin = WatchMemory();
    EXPECT_EQ(Call(FileOpBegin_routine, {kHandle, kReply}).r0, 0x44u);
    Word(head, 20, 0);
    Word(head, 24, 1);
    begin.ExpectChanges(HandleAndReply(head));
    ExpectCallList(Slot(kBegin));

    doubles.events.clear();
    Plant32(kHandle + 24, 0x00010001); // a busy word past a halfword: cleared whole
    Act(kEnd, [this](u32*) { EXPECT_EQ(Peek32(kReply + 24), 0u); });
    Script(kEnd, {0x55});
    MemoryWatch end = WatchMemory();
    EXPECT_EQ(Call(FileOpEnd_routine, {kHandle, kReply}).r0, 0x55u);
    Word(head, 24, 0);
    end.ExpectChanges(HandleAndReply(head));
    ExpectCallList(Slot(kEnd));

    doubles.events.clear();
    Plant32(kHandle, 0x00070000); // each hold stores the kind whole over what the handle held
    MemoryWatch hold = WatchMemory();
    EXPECT_EQ(Call(FileHoldBegin_routine, {kHandle, kReply}).r0, 1u);
    Word(head, 0, 2);
    hold.ExpectChanges(HandleAndReply(head));
    Plant32(kHandle, 0x00070002);
    MemoryWatch release = WatchMemory();
    EXPECT_EQ(Call(FileHoldEnd_routine, {kHandle, kReply}).r0, 1u);
    Word(head, 0, 0);
    release.ExpectChanges(HandleAndReply(head));
    ExpectCallList({{FileAccessBegin_routine.address, {}}, {FileAccessEnd_routine.address, {}}});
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
        u32 landed; // bytes the device delivered, counted on in +20 and published
    } cases[] = {
        {"unaligned", kDst + 2, 100, 100, {}, 0, kFailed, {}, 0},
        {"nothing", kDst, 0, 100, {}, 0, 0, {}, 0},
        {"negative count", kDst, 0x80000000, 100, {}, 0, 0, {}, 0},
        {"one full chunk", kDst, 0x40000, kMiB, {}, 0, 0x40000, {0x40000}, 0x40000},
        {"full then partial", kDst, 0x50000, kMiB, {}, 0, 0x50000, {0x40000, 0x10000}, 0x50000},
        {"short device read", kDst, 200, 100, {}, 0, 100, {200}, 100},
        {"failed read", kDst, 0x50000, kMiB, {0x40000, 0xFFFFFFFF}, 0, kFailed, {0x40000, 0x10000}, 0x40000},
        {"cancel between chunks", kDst, kMiB, kMiB, {}, 1, kFailed, {0x40000}, 0x40000},
        {"cancel in the last chunk", kDst, 0x100, kMiB, {}, 1, kFailed, {0x100}, 0x100},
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
        std::vector<u8> head = Bytes(kHandle, 28);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FileOpReadChunked_routine, {kHandle, kReply, c.dst, c.count}).r0, c.result);
        std::vector<CallRow> calls = {{FileHandleDevice_routine.address, {kHandle}}};
        u32 offset = 0;
        for (u32 chunk : c.chunks) {
            Append(calls, ReadCall(c.dst + offset, chunk));
            offset += chunk;
        }
        ExpectCallList(calls);
        std::vector<ChangedBytes> rows;
        if (c.landed) {
            Word(head, 20, 7 + c.landed); // counts on from what the handle held
            if (c.cancelAfter) head[12] = 1;
            rows = HandleAndReply(head);
            rows.push_back(FileData(c.dst, c.landed));
        }
        watch.ExpectChanges(rows);
    }
}

TEST_F(HandleOpsTest, WholeAndBoundedReadsOpenBeginReadEndAndClose) {
    struct Case {
        const fen::Routine* routine;
        u32 size, maximum;
        std::deque<u32> reads;
        u32 result, chunk, landed;
    } cases[] = {
        {&FileOpReadWhole_routine, 200, 0, {}, 200, 200, 200},
        {&FileOpReadWhole_routine, 200, 0, {100}, kFailed, 200, 100}, // short: still ends and closes
        {&FileOpReadMax_routine, 200, 50, {}, 50, 50, 50},
        {&FileOpReadMax_routine, 200, 500, {}, 200, 200, 200},
        {&FileOpReadMax_routine, 200, 0, {}, 0, 0, 0},
        {&FileOpReadWhole_routine, 0, 0, {}, 0, 0, 0},
        // Sizes past a halfword, and a negative maximum, which the signed minimum takes.
        {&FileOpReadWhole_routine, 0x10010, 0, {}, 0x10010, 0x10010, 0x10010},
        {&FileOpReadMax_routine, 0x10010, 0x10005, {}, 0x10005, 0x10005, 0x10005},
        {&FileOpReadMax_routine, 200, 0x80000000, {}, kFailed, 0, 0},
    };
    Act(kBegin, [this](u32*) { EXPECT_EQ(Peek32(kReply + 24), 1u) << "the begin publishes to the caller's reply"; });
    // The steps after the open are the real ones, each handed the handle and the reply as they came (a reply
    // pointer a byte off still lands its words).
    Through(FileOpBegin_routine.address, &FileOpBegin);
    Through(FileOpReadChunked_routine.address, &FileOpReadChunked);
    Through(FileOpEnd_routine.address, &FileOpEnd);
    Through(FileOpClose_routine.address, &FileOpClose);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " max " << c.maximum);
        fentest::callLog.calls.clear();
        doubles.events.clear();
        file = FakeFile{};
        file.size = c.size;
        file.reads = c.reads;
        Fill(kHandle, 140, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {kHandle, kReply, kDst, c.maximum}, {kPath}).r0, c.result);
        const auto parse = doubles.Of(FilePathParse_routine.address);
        ASSERT_EQ(parse.size(), 1u);
        std::vector<CallRow> calls = {{FilePathParse_routine.address, {parse[0].r0, kPath}},
                                      {FileDeviceFind_routine.address, {parse[0].r0 + 12}},
                                      {kOpen, {kHandle, parse[0].r0}}};
        calls.push_back({FileOpBegin_routine.address, {kHandle, kReply}});
        Append(calls, Slot(kBegin));
        // The bounded read asks for the smaller of the size and the maximum, compared signed.
        const bool bounded =
            c.routine == &FileOpReadMax_routine && static_cast<s32>(c.maximum) < static_cast<s32>(c.size);
        calls.push_back({FileOpReadChunked_routine.address, {kHandle, kReply, kDst, bounded ? c.maximum : c.size}});
        calls.push_back({FileHandleDevice_routine.address, {kHandle}});
        if (c.chunk) Append(calls, ReadCall(kDst, c.chunk));
        calls.push_back({FileOpEnd_routine.address, {kHandle, kReply}});
        Append(calls, Slot(kEnd));
        calls.push_back({FileOpClose_routine.address, {kHandle, kReply}});
        Append(calls, Slot(kClose));
        ExpectCallList(calls);
        // Closed again, bound to the device's unit, the file's size and what came in.
        std::vector<u8> head(28, 0);
        Word(head, 4, kUnit);
        Word(head, 16, c.size);
        Word(head, 20, c.landed);
        std::vector<ChangedBytes> rows = HandleAndReply(head);
        if (c.landed) rows.push_back(FileData(kDst, c.landed));
        watch.ExpectChanges(rows);
    }
    // A failed open ends the read at once, whole, bounded or sliced: nothing begun, read, posted or
    // closed, and nothing landed.
    for (const fen::Routine* routine :
         {&FileOpReadWhole_routine, &FileOpReadMax_routine, &FileOpReadWholeSliced_routine}) {
        SCOPED_TRACE(routine->address);
        Script(kOpen, {0});
        doubles.events.clear();
        Fill(kDst, 16, 0xEE);
        const bool sliced = routine == &FileOpReadWholeSliced_routine;
        const u32 r0 = sliced ? Call(*routine, {kHandle, kReply, kDst, 0}, {kPath, kSem, 128}).r0
                              : Call(*routine, {kHandle, kReply, kDst, 50}, {kPath}).r0;
        EXPECT_EQ(r0, kFailed);
        EXPECT_EQ(doubles.Count(kBegin) + doubles.Count(kRead) + doubles.Count(kClose) +
                      doubles.Count(SemaphorePostIfZero_routine.address),
                  0u);
        EXPECT_EQ(Bytes(kDst, 16), std::vector<u8>(16, 0xEE));
    }
}

TEST_F(HandleOpsTest, SlicedReadsPostProgressAndRepeatAnEmptySlice) {
    file.size = 250;
    file.reads = {100, 0};
    OpenHandle(250);
    Plant32(kHandle + 20, 0x00010063);
    std::vector<u8> head = Bytes(kHandle, 28);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(FileOpReadSliced_routine, {kHandle, kReply, kDst, 250}, {kSem, 100}).r0, 250u);
    // An empty slice is asked for again at the same place, and still posts.
    std::vector<CallRow> calls;
    const std::pair<u32, u32> slices[] = {{0, 100}, {100, 100}, {100, 100}, {200, 50}};
    for (auto [at, n] : slices) {
        calls.push_back({FileHandleDevice_routine.address, {kHandle}});
        Append(calls, ReadCall(kDst + at, n));
        calls.push_back({SemaphorePostIfZero_routine.address, {kSem}});
    }
    ExpectCallList(calls);
    Word(head, 20, 250); // started again from 0
    std::vector<ChangedBytes> rows = HandleAndReply(head);
    rows.push_back(FileData(kDst, 250));
    watch.ExpectChanges(rows);
    // Whole file in slices: one post after the open, one per slice; no semaphore, no posts.
    Act(kBegin, [this](u32*) { EXPECT_EQ(Peek32(kReply + 24), 1u) << "the begin publishes to the caller's reply"; });
    // The steps are the real ones; each is handed the handle and the reply as they came (a reply pointer a
    // byte off still lands its words).
    const fen::Routine* steps[] = {&FileOpOpen_routine, &FileOpBegin_routine, &FileOpReadSliced_routine,
                                   &FileOpEnd_routine, &FileOpClose_routine};
    Through(FileOpOpen_routine.address, &FileOpOpen);
    Through(FileOpBegin_routine.address, &FileOpBegin);
    Through(FileOpReadSliced_routine.address, &FileOpReadSliced);
    Through(FileOpEnd_routine.address, &FileOpEnd);
    Through(FileOpClose_routine.address, &FileOpClose);
    for (u32 sem : {kSem, 0u}) {
        doubles.events.clear();
        fentest::callLog.calls.clear();
        file = FakeFile{};
        file.size = 300;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(FileOpReadWholeSliced_routine, {kHandle, kReply, kDst, 0}, {kPath, sem, 128}).r0, 300u);
        const ArgList stepArgs[] = {{kHandle, kReply, kPath},
                                    {kHandle, kReply},
                                    {kHandle, kReply, kDst, 300, sem, 128},
                                    {kHandle, kReply},
                                    {kHandle, kReply}};
        for (size_t i = 0; i < 5; i++) ExpectCallsTo(steps[i]->address, {stepArgs[i]});
        // The file in the destination, the handle's and the reply's published words (their
        // values the slice tests above check) and nothing else.
        watch.ExpectChanges(watch.AsLeftWithin({{kHandle, kHandle + 40}, {kReply, kReply + 40}}) +
                            std::vector<ChangedBytes>{FileData(kDst, 300)});
        EXPECT_EQ(file.chunks, (std::vector<u32>{128, 128, 44}));
        const auto posts = doubles.Of(SemaphorePostIfZero_routine.address);
        EXPECT_EQ(posts.size(), sem ? 4u : 0u);
        for (const Event& e : posts) EXPECT_EQ(e.r0, kSem);
    }
    doubles.events.clear();
    file = FakeFile{};
    file.size = 300;
    file.reads = {128, 0xFFFFFFFF};
    EXPECT_EQ(Call(FileOpReadWholeSliced_routine, {kHandle, kReply, kDst, 0}, {kPath, 0, 128}).r0, kFailed);
    EXPECT_EQ(doubles.Count(kEnd) + doubles.Count(kClose), 2u) << "a failed slice still ends and closes the file";
    // A file past 64 KiB is read whole.
    doubles.events.clear();
    file = FakeFile{};
    file.size = 0x10010;
    EXPECT_EQ(Call(FileOpReadWholeSliced_routine, {kHandle, kReply, kDst, 0}, {kPath, 0, 0x8000}).r0, 0x10010u);
    EXPECT_EQ(file.chunks, (std::vector<u32>{0x8000, 0x8000, 0x10}));
    EXPECT_EQ(Bytes(kDst, 0x10010), FileData(kDst, 0x10010).bytes);
    // A count below 0 is no count above 0: nothing is read, the cleared done word comes back.
    doubles.events.clear();
    file = FakeFile{};
    file.size = 250;
    OpenHandle(250);
    Plant32(kHandle + 20, 0x00010063);
    EXPECT_EQ(Call(FileOpReadSliced_routine, {kHandle, kReply, kDst, 0xFFFFFF00}, {kSem, 100}).r0, 0u);
    EXPECT_TRUE(file.chunks.empty());
    EXPECT_EQ(doubles.Count(SemaphorePostIfZero_routine.address), 0u);
}

TEST_F(HandleOpsTest, LoadsAllocateTheFilesSizeAndGiveTheBlockBackOnFailure) {
    struct Case {
        const char* name;
        bool sliced;
        u32 size;
        u32 cancelAfter;
        u32 result;
        std::vector<u32> chunks;
        u32 landed;
        bool closeRefused = false; // the load's result does not depend on the close
    } cases[] = {
        {"empty file", false, 0, 0, 1, {}, 0},
        {"two chunks", false, 300000, 0, 1, {262144, 37856}, 300000},
        {"cancelled 1 MiB", false, 0x100000, 1, 0, {0x40000}, 0x40000},
        {"sliced", true, 3000, 0, 1, {1024, 1024, 952}, 3000},
        {"sliced, the close refused", true, 3000, 0, 1, {1024, 1024, 952}, 3000, true},
        {"the close refused", false, 300000, 0, 1, {262144, 37856}, 300000, true},
        {"sliced cancelled", true, 3000, 2, 0, {1024, 1024}, 2048},
    };
    std::vector<u32> doneAtLookup;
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
        // The reply's done word at each device lookup: the end's shows the reads' progress was
        // published into the reply, not only by the end.
        doneAtLookup.clear();
        Act(FileHandleDevice_routine.address, [&doneAtLookup](u32* r) {
            doneAtLookup.push_back(RecompRead32(kReply + 20));
            r[0] = kDev;
        });
        MemoryWatch watch = WatchMemory();
        const u32 r0 =
            c.sliced
                ? Call(FileOpLoadSliced_routine, {kHandle, kReply, kBuf, kPath}, {0x02380000, 0x70D, kSem, 1024}).r0
                : Call(FileOpLoad_routine, {kHandle, kReply, kBuf, kPath}, {0x02380000, 0x70D}).r0;
        EXPECT_EQ(r0, c.result);
        // Open, allocate, (post), begin, the reads into the block, end, close, (free).
        const auto parse = doubles.Of(FilePathParse_routine.address);
        ASSERT_EQ(parse.size(), 1u);
        std::vector<CallRow> calls = {{FilePathParse_routine.address, {parse[0].r0, kPath}},
                                      {FileDeviceFind_routine.address, {parse[0].r0 + 12}},
                                      {kOpen, {kHandle, parse[0].r0}},
                                      {HeapAlloc_routine.address, {0x02380000, c.size, 0x70D}}};
        if (c.sliced) calls.push_back({SemaphorePostIfZero_routine.address, {kSem}});
        Append(calls, Slot(kBegin));
        if (!c.sliced) calls.push_back({FileHandleDevice_routine.address, {kHandle}});
        u32 at = 0;
        for (size_t i = 0; i < c.chunks.size(); i++) {
            if (c.sliced) calls.push_back({FileHandleDevice_routine.address, {kHandle}});
            Append(calls, ReadCall(kHeap + at, c.chunks[i]));
            at += c.chunks[i];
            const bool cut = c.cancelAfter && i + 1 == c.chunks.size();
            if (c.sliced && !cut) calls.push_back({SemaphorePostIfZero_routine.address, {kSem}});
        }
        Append(calls, Slot(kEnd));
        Append(calls, Slot(kClose));
        if (!c.result) calls.push_back({MemFree_routine.address, {kHeap}});
        ExpectCallList(calls);
        ExpectCallsTo(HeapAlloc_routine, {{0x02380000, c.size, 0x70D}});
        ASSERT_GE(doneAtLookup.size(), 2u);
        EXPECT_EQ(doneAtLookup[doneAtLookup.size() - 2], c.landed) << "the end's lookup, before the close's";
        EXPECT_EQ(file.chunks, c.chunks);
        EXPECT_EQ(doubles.Count(kClose), 1u);
        ExpectCallsTo(MemFree_routine, c.result ? std::vector<ArgList>{} : std::vector<ArgList>{{kHeap}});
        // One post after the allocation and one per slice that came in whole.
        ExpectCallsTo(SemaphorePostIfZero_routine,
                      std::vector<ArgList>(c.sliced ? 1 + c.chunks.size() - (c.cancelAfter ? 1 : 0) : 0, {kSem}));
        std::vector<u8> head(28, 0);
        Word(head, 0, c.closeRefused ? kKind : 0);
        Word(head, 4, kUnit);
        head[12] = c.cancelAfter ? 1 : 0;
        Word(head, 16, c.size);
        Word(head, 20, c.landed);
        std::vector<ChangedBytes> rows = HandleAndReply(head);
        rows.push_back(At32(kBuf, c.result ? kHeap : 0));
        rows.push_back(At32(kBuf + 4, c.result ? c.size : kFailed));
        if (c.landed) rows.push_back(FileData(kHeap, c.landed));
        watch.ExpectChanges(rows);
    }
    // A failed open leaves the buffer alone, sliced or not.
    for (const bool sliced : {false, true}) {
        SCOPED_TRACE(sliced);
        Script(kOpen, {0});
        doubles.events.clear();
        Fill(kBuf, 8, 0xEE);
        const u32 r0 = sliced ? Call(FileOpLoadSliced_routine, {kHandle, kReply, kBuf, kPath}, {0, 0, kSem, 1024}).r0
                              : Call(FileOpLoad_routine, {kHandle, kReply, kBuf, kPath}, {0, 0}).r0;
        EXPECT_EQ(r0, 0u);
        EXPECT_EQ(Bytes(kBuf, 8), std::vector<u8>(8, 0xEE)) << "neither the block nor the size word";
        EXPECT_EQ(doubles.Count(HeapAlloc_routine.address) + doubles.Count(SemaphorePostIfZero_routine.address), 0u);
    }
}

TEST_F(HandleOpsTest, ResetAndEntryInit) {
    Fill(kHandle, 140, 0xEE);
    MemoryWatch reset = WatchMemory();
    Call(FileHandleReset_routine, {kHandle});
    reset.ExpectChanges({At32(kHandle, 0), At32(kHandle + 4, kFailed), At32(kHandle + 8, 0), At8(kHandle + 12, 0),
                         At32(kHandle + 16, kFailed), At32(kHandle + 20, 0), At32(kHandle + 24, 0)});
    MemoryWatch entry = WatchMemory();
    Call(FileEntryInit_routine, {kHandle + 28});
    entry.ExpectChanges({At32(kHandle + 28, 0), At8(kHandle + 32, 0), At32(kHandle + 48, 0),
                         At32(kHandle + 52, kFailed), At32(kHandle + 56, kFailed), At32(kHandle + 60, kFailed)});
}

} // namespace
} // namespace handle_ops_test
