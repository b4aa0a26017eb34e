// Backup memory requests against a scripted ARM7 that serves a host save array:
// each command's reply carries out the command block's transfer and answers on
// tag 11 through the card's FIFO callback.
#include <deque>

#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace backup_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kBlock = 0x02100400, kAccess = 0x02100500, kThreadInfo = 0x02100C00,
              kBuffer = 0x02200000, kDone = 0x02300000,
              kStartMask = 0x5A000003; // bits past a halfword, which the device's bits are added to
constexpr u32 kHigh = 0x00A50000;      // state flag bits no request touches
constexpr u32 kCurrentThread = 0x02150000;
using Log = std::vector<std::vector<u32>>;
// The n-th flash timing word of the library's table.
constexpr u32 W(u32 n) { return 0x00010000 * n + 0x1000 * n + 7; }

class CardBackupTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        for (u32 pool :
             {0x02083808u, 0x02083A14u, 0x02083AF0u, 0x02083B10u, 0x02083B24u, 0x02083B38u, 0x02083C6Cu, 0x020843B0u})
            Wr(pool, kState);
        Wr(0x0208380C, kStartMask);
        for (u32 i = 0; i < 6; i++) Wr(0x02083810 + 4 * i, W(i + 1)); // the timing words, each past 16 bits
        Wr(0x02083AF8, CardBackupExecute_routine.address), Wr(0x02083AFC, kThreadInfo), Wr(0x02083C70, kThreadInfo);
        Wr(0x02083364, kAccess), Wr(kAccess, 1), Wr(kThreadInfo + 4, kCurrentThread);
        Wr(kState, kBlock), Wr(kState + 276, kHigh | 1);
        save.assign(0x20000, 0xFF);
        Fake(SysByteCopy_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) nds->ARM9Write8(r[1] + i, nds->ARM9Read8(r[0] + i));
        });
        Fake(SysByteFill_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) nds->ARM9Write8(r[0] + i, r[1]);
        });
        Fake(SysDCacheFlushRange_routine.address, [this](u32* r) { cache.push_back({kFlush, r[0], r[1]}); });
        Fake(SysDCacheInvalidateRange_routine.address, [this](u32* r) {
            cache.push_back({kInvalidate, r[0], r[1]});
        });
        for (u32 a : {SysWriteBufferDrain_routine.address, SysThreadWakeupQueue_routine.address})
            Fake(a, [](u32*) {});
        Fake(SysFifoIsRemoteTagReady_routine.address, [this](u32* r) {
            polled.push_back({r[0], r[1]});
            r[0] = ++readyPolls >= 3;
        });
        Fake(SysSpinWait_routine.address, [this](u32* r) { spins.push_back(r[0]); });
        Fake(SysThreadWakeupDirect_routine.address, [this](u32* r) { woken.push_back(r[0]); });
        Fake(SysHaltForever_routine.address, [this](u32*) { halts++; });
        Fake(kDone, [this](u32* r) { done.push_back({r[0], Rd(kState + 276)}); });
        // The ARM9's sends: the command number, then (command 0) the block address.
        Fake(SysFifoSend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 11u);
            EXPECT_EQ(r[2], 1u);
            if (refusals > 0) {
                refusals--;
                r[0] = 0xFFFFFFFE;
                return;
            }
            sent.push_back(r[1]);
            r[0] = 0;
        });
        // The thread sleeps until the reply: the ARM7 does the work, then answers on tag 11.
        Fake(SysThreadSleepOn_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            Serve();
            u32 saved[16];
            std::copy(r, r + 16, saved);
            Call(CardFifoCallback_routine.address, {11, 0, 1});
            std::copy(saved, saved + 16, r);
        });
    }
    // Every request ends by waking the threads waiting on the card's request queue, and no other queue.
    void TearDown() override {
        const size_t wakes = CallsTo(SysThreadWakeupQueue_routine.address).size();
        ExpectCallsTo(SysThreadWakeupQueue_routine, std::vector<ArgList>(wakes, {kState + 268}));
        CheckedIrqTest::TearDown();
    }
    // The ARM7: carries out the command in +4 of CardState on the block's fields.
    void Serve() {
        const u32 command = Rd(kState + 4), src = Rd(kBlock + 12), dst = Rd(kBlock + 16), len = Rd(kBlock + 20);
        commands.push_back({command, len});
        transfers.push_back({src, dst});
        u32 result = 0;
        if (!results.empty()) result = results.front(), results.pop_front();
        if (result == 0 && command == 6)
            for (u32 i = 0; i < len; i++) nds->ARM9Write8(dst + i, save.at(src + i));
        if (result == 0 && command == 8)
            for (u32 i = 0; i < len; i++) save.at(dst + i) = nds->ARM9Read8(src + i);
        Wr(kBlock, result);
    }
    u32 Request(u32 src, u32 dst, u32 len, u32 command, u32 tries, u32 mode, u32 async = 0, u32 callback = 0) {
        u32 out = 0;
        OnGame([&] {
            u32* r = recomp.regs;
            r[13] -= 24;
            const u32 args[] = {0x5A, async, command, tries, mode};
            for (u32 i = 0; i < 5; i++) RecompWrite32(r[13] + 4 * i, args[i]);
            r[0] = src, r[1] = dst, r[2] = len, r[3] = callback;
            r[14] = fentest::kTestReturn;
            RecompCallAddress(CardBackupRequest_routine.address);
            EXPECT_EQ(recomp.nextPc, fentest::kTestReturn);
            out = r[0];
            r[13] += 24;
        });
        return out;
    }
    // The state's and the command block's fields: words, but for the block's byte parameter (+84) and the
    // bounce buffer's bytes.
    static u32 FieldWidth(u32 a) {
        if (a >= kBlock && a < kBlock + 96) return a - kBlock >= 84 && a - kBlock < 88 ? 1 : 4;
        if (a >= kState + 288 && a < kState + 544) return 1;
        if (a >= kState && a < kState + 288) return 4;
        return 0;
    }
    std::vector<u8> save;
    std::vector<u32> sent, spins, woken;
    static constexpr u32 kFlush = 0, kInvalidate = 1;
    Log commands, transfers, done, cache, polled; // polled: tag and processor; transfers: the block's source and
                                                  // destination; cache: kind, address, size
    std::deque<u32> results;
    int readyPolls = 0, refusals = 0, halts = 0;
};

TEST_F(CardBackupTest, ParamsDescribeEachDeviceKindAndSize) {
    struct Case {
        u32 type;
        std::vector<std::pair<u32, u32>> words; // offset, value
        u8 byteParam;
        u32 mask;
    } cases[] = {
        {0x0901, {{24, 512}, {28, 16}, {36, 16}, {40, 1}, {44, 5}}, 0xF0, 0x4340},
        {0x0D01, {{24, 8192}, {28, 32}, {36, 32}, {40, 2}, {44, 5}}, 0, 0x4340},
        {0x1001, {{24, 65536}, {28, 128}, {36, 128}, {40, 2}, {44, 10}}, 0, 0x4340},
        {0x1101, {{24, 131072}, {28, 256}, {36, 256}, {40, 3}, {44, 5}}, 0, 0x4340},
        {0x1302,
         {{24, 0x80000}, {28, 65536}, {36, 256}, {40, 3}, {44, 5}, {48, 25}, {52, 300}, {64, W(1)}, {80, 300}},
         0xFF,
         0xB40 | 0x480},
        {0x1502,
         {{28, 65536},
          {36, 256},
          {40, 3},
          {44, 5},
          {48, 23},
          {52, 300},
          {56, 2 * W(1)},
          {60, W(2)},
          {64, 500},
          {68, W(1)}},
         0,
         0x5480 | 0xB40},
        {0x1602,
         {{28, 65536},
          {32, 4096},
          {36, 256},
          {40, 3},
          {44, 5},
          {56, W(3)},
          {60, W(4)},
          {64, 600},
          {68, 3000},
          {72, 70},
          {76, 150}},
         0,
         0xD000 | 0xB40},
        {0x011702,
         {{28, 65536}, {36, 256}, {40, 3}, {44, 5}, {56, W(5)}, {60, W(6)}, {64, 1000}, {68, 3000}},
         0x84,
         0x5000 | 0xB40},
        {0x021702, {{28, 65536}, {36, 256}, {40, 3}, {44, 5}}, 0xFF, 0xB40},
        {0x0F03, {{24, 32768}, {28, 32768}, {36, 32768}, {40, 2}, {44, 0}}, 0, 0x4340},
    };
    // The words from +24 on as the routine leaves them: cleared, then the size and the device's fields.
    auto tail = [](u32 size, const std::vector<std::pair<u32, u32>>& words, u8 byteParam, u32 mask) {
        std::vector<u8> t(72, 0);
        auto put = [&](u32 offset, u32 v) {
            for (u32 k = 0; k < 4; k++) t[offset - 24 + k] = static_cast<u8>(v >> 8 * k);
        };
        put(24, size);
        for (auto [offset, value] : words) put(offset, value);
        t[84 - 24] = byteParam;
        put(88, mask);
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        for (u32 o = 0; o < 96; o += 4) Wr(kBlock + o, 0xABABABAB);
        MemoryWatch watch = WatchMemory();
        Run(CardBackupParamsSet_routine.address, {c.type});
        // The result word and +8 to +23 stay.
        watch.ExpectChanges(
            {At32(kBlock + 4, c.type),
             {kBlock + 24, tail(1u << ((c.type >> 8) & 0xFF), c.words, c.byteParam, kStartMask | c.mask)}});
        watch.ExpectFieldWidths(FieldWidth);
    }
    for (u32 type : {0x2001u, 0x0E01u, 0x0004u, 0x1102u}) { // exponent 32, unknown sizes and kinds
        SCOPED_TRACE(type);
        for (u32 o = 0; o < 96; o += 4) Wr(kBlock + o, 0xABABABAB);
        MemoryWatch watch = WatchMemory();
        Run(CardBackupParamsSet_routine.address, {type});
        // The byte parameter was set before the kind was looked at.
        watch.ExpectChanges({At32(kBlock, 3), At32(kBlock + 4, 0), {kBlock + 24, tail(0, {}, 0xFF, kStartMask)}});
        watch.ExpectFieldWidths(FieldWidth);
    }
    for (u32 o = 0; o < 96; o += 4) Wr(kBlock + o, 0xABABABAB);
    MemoryWatch watch = WatchMemory();
    Run(CardBackupParamsSet_routine.address, {0});
    watch.ExpectChanges({At32(kBlock + 4, 0), {kBlock + 24, tail(0, {}, 0, kStartMask)}}); // no device
    watch.ExpectFieldWidths(FieldWidth);
}

TEST_F(CardBackupTest, IdentifyOpensTheChannelOnceAndReadsOneByte) {
    refusals = 2;
    const u32 length = Rd(kBlock + 20); // commands 0 and 2 leave the length as it was
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(CardBackupIdentify_routine.address, {0x0D01}), 1u);
    // No callback, the requesting thread, the channel open and the last command (6) done; its one byte read
    // into the bounce buffer; the block as the device's parameters (their own test) and command 6 left it.
    watch.ExpectChanges(watch.AsLeftWithin({{kBlock, kBlock + 96}}) +
                        std::vector<ChangedBytes>{At32(kState + 4, 6), ZerosAt(kState + 56, 8),
                                                  At32(kState + 260, kCurrentThread), At32(kState + 276, kHigh | 0x3),
                                                  At8(kState + 288, 0xFF), ZerosAt(kBlock, 4),
                                                  At32(kBlock + 4, 0x0D01), ZerosAt(kBlock + 12, 4),
                                                  At32(kBlock + 16, kState + 288), At32(kBlock + 20, 1)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(sent, (std::vector<u32>{0, kBlock, 2, 6}));
    EXPECT_EQ(commands, (Log{{0, length}, {2, length}, {6, 1}}));
    // Each command flushes the whole block before it is sent and invalidates it once answered.
    Log blockCache;
    for (int i = 0; i < 3; i++)
        blockCache.push_back({kFlush, kBlock, 96}), blockCache.push_back({kInvalidate, kBlock, 96});
    EXPECT_EQ(cache, blockCache);
    EXPECT_EQ(spins, (std::vector<u32>{100, 100}));
    EXPECT_EQ(polled, (Log(3, {11, 1}))) << "tag 11 of the ARM7, until ready";
    EXPECT_EQ(woken, (std::vector<u32>(3, kCurrentThread)));
    // The same calls as the callees' own arguments: the block cleared from the size on, the open command
    // sent until the FIFO took it, and the sleeps on no queue.
    ExpectCallsTo(SysByteFill_routine, {{kBlock + 24, 0, 72}});
    ExpectCallsTo(SysFifoSend_routine, {{11, 0, 1}, {11, 0, 1}, {11, 0, 1}, {11, kBlock, 1}, {11, 2, 1}, {11, 6, 1}});
    ExpectCallsTo(SysFifoIsRemoteTagReady_routine, {{11, 1}, {11, 1}, {11, 1}});
    ExpectCallsTo(SysSpinWait_routine, {{100}, {100}});
    ExpectCallsTo(SysDCacheFlushRange_routine, std::vector<ArgList>(3, {kBlock, 96}));
    ExpectCallsTo(SysDCacheInvalidateRange_routine, std::vector<ArgList>(3, {kBlock, 96}));
    ExpectCallsTo(SysWriteBufferDrain_routine, std::vector<ArgList>(3, ArgList{}));
    ExpectCallsTo(SysThreadSleepOn_routine, std::vector<ArgList>(3, {0}));
    ExpectCallsTo(SysThreadWakeupDirect_routine, std::vector<ArgList>(3, {kCurrentThread}));
    EXPECT_EQ(RunChanging(CardBackupTypeGet_routine.address, {}, {}), 0x0D01u);
    EXPECT_EQ(RunChanging(CardBackupSizeGet_routine.address, {}, {}), 8192u);
    EXPECT_EQ(RunChanging(CardBackupSectorSizeGet_routine.address, {}, {}), 32u);
    // An 8 MiB flash of vendor 1: the type, size and sector size past a halfword are read whole.
    Wr(kBlock + 4, 0x00011702), Wr(kBlock + 24, 0x800000), Wr(kBlock + 28, 0x10000);
    EXPECT_EQ(RunChanging(CardBackupTypeGet_routine.address, {}, {}), 0x00011702u);
    EXPECT_EQ(RunChanging(CardBackupSizeGet_routine.address, {}, {}), 0x800000u);
    EXPECT_EQ(RunChanging(CardBackupSectorSizeGet_routine.address, {}, {}), 0x10000u);
    Wr(kBlock + 4, 0x0D01), Wr(kBlock + 24, 8192), Wr(kBlock + 28, 32);

    sent.clear();
    results = {0, 5};
    EXPECT_EQ(Run(CardBackupIdentify_routine.address, {0x0D01}), 0u);
    EXPECT_EQ(sent, (std::vector<u32>{2, 6}));
    EXPECT_EQ(halts, 0);
    Run(CardBackupIdentify_routine.address, {0});
    EXPECT_EQ(halts, 1);
    ExpectCallsTo(SysHaltForever_routine, {{}});
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CardBackupTest, WritesAndReadsRoundTripInChunks) {
    constexpr u32 kAt = 0xFF80;
    Wr(kState + 276, kHigh | 0x3); // channel open
    for (u32 i = 0; i < 600; i++) nds->ARM9Write8(kBuffer + i, static_cast<u8>(i * 13 + 1));
    MemoryWatch watch = WatchMemory();
    // The save offset crosses 64 KiB: the request's offsets are whole words.
    EXPECT_EQ(Request(kBuffer, kAt, 600, 8, 10, 2), 1u);
    EXPECT_EQ(commands, (Log{{8, 256}, {9, 256}, {8, 256}, {9, 256}, {8, 88}, {9, 88}}));
    // The request's words as the last chunk left them; the bounce buffer holds the last chunk over the one before.
    std::vector<u8> bounce(256);
    for (u32 k = 0; k < 256; k++) bounce[k] = static_cast<u8>((k < 88 ? 512 + k : 256 + k) * 13 + 1);
    // The request's own frames lie above the reply's nested call, where the watch's stack begins.
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kState + 4, 9),
                                                  At32(kState + 28, kBuffer + 600),
                                                  At32(kState + 32, kAt + 600),
                                                  ZerosAt(kState + 36, 4),
                                                  At32(kState + 44, 8),
                                                  At32(kState + 48, 10),
                                                  At32(kState + 52, 2),
                                                  ZerosAt(kState + 56, 4),
                                                  At32(kState + 60, 0x5A),
                                                  At32(kState + 260, kCurrentThread),
                                                  At32(kState + 276, kHigh | 0x3),
                                                  {kState + 288, bounce},
                                                  ZerosAt(kBlock, 4),
                                                  At32(kBlock + 12, kState + 288),
                                                  At32(kBlock + 16, kAt + 512),
                                                  At32(kBlock + 20, 88)} +
                        watch.AsLeftWithin({{kStackTop - 0x400, kStackTop}}));
    watch.ExpectFieldWidths(FieldWidth);
    // Each chunk flushed from the bounce buffer at its own length, then the block around each command.
    Log expectCache;
    for (u32 n : {256u, 256u, 88u}) {
        expectCache.push_back({kFlush, kState + 288, n});
        for (int i = 0; i < 2; i++)
            expectCache.push_back({kFlush, kBlock, 96}), expectCache.push_back({kInvalidate, kBlock, 96});
    }
    EXPECT_EQ(cache, expectCache);
    for (u32 i = 0; i < 600; i++) ASSERT_EQ(save[kAt + i], static_cast<u8>(i * 13 + 1)) << i;
    EXPECT_EQ(save[kAt - 1], 0xFF);
    EXPECT_EQ(save[kAt + 600], 0xFF);
    // Each chunk copied into the bounce buffer from where the source has moved to, at the chunk's length.
    ExpectCallsTo(
        SysByteCopy_routine,
        {{kBuffer, kState + 288, 256}, {kBuffer + 256, kState + 288, 256}, {kBuffer + 512, kState + 288, 88}});
    ExpectCallsTo(SysFifoSend_routine, {{11, 8, 1}, {11, 9, 1}, {11, 8, 1}, {11, 9, 1}, {11, 8, 1}, {11, 9, 1}});
    ExpectCallsTo(SysDCacheFlushRange_routine, {{kState + 288, 256},
                                                {kBlock, 96},
                                                {kBlock, 96},
                                                {kState + 288, 256},
                                                {kBlock, 96},
                                                {kBlock, 96},
                                                {kState + 288, 88},
                                                {kBlock, 96},
                                                {kBlock, 96}});
    const size_t readFrom = callLog.calls.size();

    commands.clear();
    cache.clear();
    for (u32 i = 0; i < 700; i++) nds->ARM9Write8(kBuffer + 0x1000 + i, 0);
    EXPECT_EQ(Request(kAt, kBuffer + 0x1000, 600, 6, 1, 0), 1u);
    EXPECT_EQ(commands, (Log{{6, 256}, {6, 256}, {6, 88}}));
    // Reading, the bounce buffer's chunk is invalidated before the ARM7 fills it.
    expectCache.clear();
    for (u32 n : {256u, 256u, 88u})
        expectCache.insert(expectCache.end(),
                           {{kInvalidate, kState + 288, n}, {kFlush, kBlock, 96}, {kInvalidate, kBlock, 96}});
    EXPECT_EQ(cache, expectCache);
    for (u32 i = 0; i < 600; i++) ASSERT_EQ(nds->ARM9Read8(kBuffer + 0x1000 + i), static_cast<u8>(i * 13 + 1)) << i;
    EXPECT_EQ(nds->ARM9Read8(kBuffer + 0x1000 + 600), 0);
    // Each chunk copied out of the bounce buffer to where the destination has moved to.
    ExpectCallsTo(SysByteCopy_routine,
                  {{kState + 288, kBuffer + 0x1000, 256},
                   {kState + 288, kBuffer + 0x1100, 256},
                   {kState + 288, kBuffer + 0x1200, 88}},
                  readFrom);
    ExpectCallsTo(
        SysDCacheInvalidateRange_routine,
        {{kState + 288, 256}, {kBlock, 96}, {kState + 288, 256}, {kBlock, 96}, {kState + 288, 88}, {kBlock, 96}},
        readFrom);
    ExpectCallsTo(SysFifoSend_routine, {{11, 6, 1}, {11, 6, 1}, {11, 6, 1}}, readFrom);
    EXPECT_EQ(Rd(kState + 276), kHigh | 0x3u);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(CardBackupTest, RetriesFailuresCancelAndEmptyRequests) {
    Wr(kState + 276, kHigh | 0x3);
    struct Case {
        const char* name;
        u32 len, command, tries, mode, flagsBefore;
        std::deque<u32> results;
        Log expected;
        u32 ret, finalResult;
    } cases[] = {
        {"retry then success", 16, 8, 3, 1, 0x3, {4, 4, 0}, {{8, 16}, {8, 16}, {8, 16}}, 1, 0},
        {"retries run out", 16, 8, 2, 1, 0x3, {4, 4, 0}, {{8, 16}, {8, 16}}, 0, 4},
        {"zero tries still sends once", 16, 8, 0, 1, 0x3, {4}, {{8, 16}}, 0, 4},
        {"a count past a halfword", 16, 8, 0x10000, 1, 0x3, {4, 4, 0}, {{8, 16}, {8, 16}, {8, 16}}, 1, 0},
        {"a negative count sends once", 16, 8, 0x80000001, 1, 0x3, {4, 4, 0}, {{8, 16}}, 0, 4},
        {"failing verify ends the request", 300, 8, 1, 2, 0x3, {0, 6}, {{8, 256}, {9, 256}}, 0, 6},
        {"failure ends the request", 300, 6, 1, 0, 0x3, {2}, {{6, 256}}, 0, 2},
        {"empty request sends one command", 0, 6, 1, 3, 0x3, {}, {{6, 0}}, 1, 0},
        {"cancel", 300, 6, 1, 0, 0x43, {}, {}, 0, 7},
        {"other commands pass through in mode 3", 40, 12, 1, 3, 0x3, {}, {{12, 40}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        done.clear();
        results = c.results;
        Wr(kState + 276, kHigh | c.flagsBefore);
        Wr(kBlock, 0x5A5A5A5A); // the result word is stored whole
        const bool toDevice = c.mode == 1 || c.mode == 2;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Request(toDevice ? kBuffer : 0x10, toDevice ? 0x10 : kBuffer, c.len, c.command, c.tries, c.mode, 0,
                          kDone),
                  c.ret);
        EXPECT_EQ(commands, c.expected);
        EXPECT_EQ(Rd(kBlock), c.finalResult);
        EXPECT_EQ(done, (Log{{0x5A, kHigh | 0x3}})) << "a failed request still completes";
        watch.ExpectFieldWidths(FieldWidth);
    }
    // A mode past 3 sends the command with the source and destination the block already holds: nothing
    // copied through the bounce buffer, no cache line of it touched.
    commands.clear(), transfers.clear(), cache.clear(), done.clear();
    Wr(kBlock + 12, 0x02345678), Wr(kBlock + 16, 0x02456780);
    Wr(kState + 276, kHigh | 0x3);
    const size_t from = callLog.calls.size();
    EXPECT_EQ(Request(0x10, kBuffer, 40, 12, 1, 4, 0, kDone), 1u);
    EXPECT_EQ(commands, (Log{{12, 40}}));
    EXPECT_EQ(transfers, (Log{{0x02345678, 0x02456780}}));
    EXPECT_EQ(cache, (Log{{kFlush, kBlock, 96}, {kInvalidate, kBlock, 96}})); // the command block's own
    ExpectCallsTo(SysByteCopy_routine, {}, from);
    EXPECT_EQ(done, (Log{{0x5A, kHigh | 0x3}}));
}

TEST_F(CardBackupTest, SectorAndCommand15ChunkSizesAndAsynchronousRequests) {
    Wr(kState + 276, kHigh | 0x3);
    Wr(kBlock + 28, 100), Wr(kBlock + 32, 64);
    Request(0x10, 0x20, 250, 11, 1, 3);
    Request(0x1000, 0x3000, 130, 15, 1, 3);
    EXPECT_EQ(commands, (Log{{11, 100}, {11, 100}, {11, 50}, {15, 64}, {15, 64}, {15, 2}}));
    // Both ends move on by each chunk.
    EXPECT_EQ(transfers,
              (Log{{0x10, 0x20}, {0x74, 0x84}, {0xD8, 0xE8}, {0x1000, 0x3000}, {0x1040, 0x3040}, {0x1080, 0x3080}}));
    // A length and a chunk past a halfword; after two chunks 0x20000 remain, not none.
    commands.clear();
    transfers.clear();
    Wr(kBlock + 32, 0x10040);
    Request(0x12000, 0x34000, 0x30040, 15, 1, 3);
    EXPECT_EQ(commands, (Log{{15, 0x10040}, {15, 0x10040}, {15, 0xFFC0}}));
    EXPECT_EQ(transfers, (Log{{0x12000, 0x34000}, {0x22040, 0x44040}, {0x32080, 0x54080}}));

    Fake(CardRequestSubmit_routine.address, [this](u32* r) { sent.push_back(0x1000 + r[0]); });
    sent.clear();
    EXPECT_EQ(Request(0, 0, 16, 6, 1, 0, 1, kDone), 1u);
    EXPECT_EQ(sent, (std::vector<u32>{0x1000 + CardBackupExecute_routine.address}));
    ExpectCallsTo(CardRequestSubmit_routine, {{CardBackupExecute_routine.address}});
    EXPECT_EQ(Rd(kState + 276), kHigh | 0x7u);
    EXPECT_EQ(Rd(kState + 44), 6u);

    // The card thread runs the task: the callback comes at its completion.
    Wr(kState + 260, kState + 68);
    MemoryWatch watch = WatchMemory();
    Run(CardBackupExecute_routine.address, {kState});
    // Command 6 through the bounce buffer (the ARM7's bytes, then the copy's to the destination at 0): the
    // request's source and destination moved on by the 16 bytes, none remaining, the flags back to idle.
    const std::vector<u8> erased(16, 0xFF);
    watch.ExpectChanges({At32(kState + 4, 6),
                         At32(kState + 28, 16),
                         At32(kState + 32, 16),
                         ZerosAt(kState + 36, 4),
                         At32(kState + 276, kHigh | 0x3),
                         ZerosAt(kBlock + 12, 4),
                         At32(kBlock + 16, kState + 288),
                         At32(kBlock + 20, 16),
                         {kState + 288, erased},
                         {0x01FF8000, erased}});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(done, (Log{{0x5A, kHigh | 0x3}}));
    ASSERT_FALSE(woken.empty());
    EXPECT_EQ(woken.back(), kState + 68);
}

TEST_F(CardBackupTest, FifoCallbackWakesOnlyOnFlaggedTag11Replies) {
    Wr(kState + 260, kCurrentThread);
    for (auto [tag, flag, wakes] : {std::tuple{11u, 1u, true}, {11u, 0u, false}, {14u, 1u, false}}) {
        woken.clear();
        const size_t from = callLog.calls.size();
        Wr(kState + 276, kHigh | 0x27);
        MemoryWatch watch = WatchMemory();
        Run(CardFifoCallback_routine.address, {tag, 0x3FFFFFF, flag});
        watch.ExpectChanges({At32(kState + 276, kHigh | (wakes ? 0x7u : 0x27u))});
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(woken, wakes ? std::vector<u32>{kCurrentThread} : std::vector<u32>{});
        ExpectCallsTo(SysThreadWakeupDirect_routine,
                      wakes ? std::vector<ArgList>{{kCurrentThread}} : std::vector<ArgList>{}, from);
    }
}

} // namespace
} // namespace backup_test
