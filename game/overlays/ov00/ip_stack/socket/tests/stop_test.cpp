// The socket layer's stop on real worker threads over the real IP stack:
// repeated steps close the user sockets, release them, close and forget the
// default record, then ask the stack's timer thread to end (a guest thread
// here) and clear the connection manager's receive routine; a stopped worker
// answers the commands left behind its end with -11; the cleanup stops the
// IP stack and gives the library's resources back once every message is home.
#include <algorithm>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_ip_fixture.h"

namespace sock_stop_test {
namespace {
using namespace socktest;

constexpr u32 Err(s32 code) { return static_cast<u32>(code); }
constexpr u32 kDefaultWord = 0x02132000, kConfigWord = 0x02132004, kReply = 0x02132100, kReplyBuffer = 0x02132140;
constexpr u32 kTimerThread = 0x02132200, kTimerStackTop = 0x02134000, kConnMgrCallbacks = 0x02134000;
constexpr u32 kHandler = 0x02200500, kTimerEntry = 0x02200510, kRxRoutine = 0x02200520;
// IpTimerStopRequest's word naming the timer thread; the connection
// manager's callbacks record behind ConnMgrHookSet's word, its receive routine.
constexpr u32 kStopTimerThreadPool = 0x022C84F0, kConnMgrCallbacksPool = 0x022D7200, kConnMgrRxRoutine = 40;

class SockStopTest : public SockIpTest {
protected:
    int handled = 0, timerWakes = 0;

    void SetUp() override {
        SockIpTest::SetUp();
        Wr(kSockCloseHandlerPool, SockCloseHandler_routine.address);
        for (u32 pool : {kSockStopDefaultPool, kSockCloseAllDefaultPool}) Wr(pool, kDefaultWord);
        Wr(kSockCloseAllLivePool, kLiveHead);
        for (u32 pool : {kSockCloseAllClosedPool, kSockReleaseClosedHeadPool}) Wr(pool, kClosedHead);
        Wr(kSockReleaseConfigWordPool, kConfigWord);
        Wr(kConfigWord, kStackConfig);
        Wr(kStopTimerThreadPool, kTimerThread);
        Wr(kConnMgrCallbacksPool, kConnMgrCallbacks);
        Wr(kConnMgrCallbacks + kConnMgrRxRoutine, kRxRoutine);
        for (u32 a = 0; a < 0xC0; a += 4) Wr(kTimerThread + a, 0);
        // The timer thread as far as its stop goes: it sleeps until the
        // stack's stop word is set, then leaves its loop and ends.
        Fake(kTimerEntry, [this](u32*) {
            while (Rd(kIpState + kIpTimerStop) == 0) {
                Call(SysThreadSleepOn_routine.address, {0});
                timerWakes++;
            }
        });
        Fake(kHandler, [this](u32*) {
            handled++;
            return 0u;
        });
    }
    void StartTimerThread() {
        RecompWrite32(recomp.regs[13] - 8, 0x400);
        RecompWrite32(recomp.regs[13] - 4, 3);
        recomp.regs[13] -= 8;
        Call(SysThreadCreate_routine.address, {kTimerThread, kTimerEntry, 0, kTimerStackTop});
        recomp.regs[13] += 8;
        Call(SysThreadWakeupDirect_routine.address, {kTimerThread});
    }
    u32 MakeSocket(const KindTemplate& t) {
        PlantTemplate(kTemplates, t);
        const u32 s = Call(SockRecordNew_routine.address, {kTemplates});
        Created(s);
        return s;
    }
};

TEST_F(SockStopTest, RepeatedStepsReleaseEverySocketThenStopTheIpStack) {
    std::vector<u32> results;
    u32 def = 0, stream = 0, datagram = 0, queued = 0;
    size_t freesBefore = 0;
    std::vector<fentest::ArgList> workers;
    Start([&] {
        StartReceiveThread();
        StartTimerThread();
        MakePool(6);
        def = MakeSocket({2, 1, 0, 0, 100, 0, 0, 128, 0, {0, 0, 0}, {512, 5, 4}});
        Wr(kLayerState + kSockLayerDefaultRecord, def);
        Wr(kDefaultWord, def);
        stream = MakeSocket({0, 1, 64, 0, 100, 0, 0, 128, 0, {512, 5, 4}, {512, 5, 4}});
        datagram = MakeSocket({1, 1, 64, 0, 0, 0, 0, 0, 64, {512, 5, 4}, {0, 0, 0}});
        queued = Call(SockLibAlloc_routine.address, {12 + 4});
        Wr(queued + kSdNext, 0);
        Wr(Rd(datagram + kSockWorkerBlock1) + kSw1DatagramHead, queued);
        Wr(Rd(datagram + kSockWorkerBlock1) + kSw1DatagramTail, queued);
        nds->ARM9Write16(Rd(datagram + kSockWorkerBlock1) + kSw1DatagramBytes, 4);
        freesBefore = frees.size();
        // Taken now: a released record's words are the heap's again.
        workers = {{Rd(stream + kSockWorkerBlock2)},
                   {Rd(stream + kSockWorkerBlock1)},
                   {Rd(datagram + kSockWorkerBlock1)},
                   {Rd(def + kSockWorkerBlock2)}};
        Spy(SockWorkerStop_routine.address, [](u32*) { fentest::RunReal(SockWorkerStop); });
        fentest::callLog.calls.clear();
        for (int i = 0; i < 8; i++) {
            results.push_back(Call(SockShutdownAll_routine.address, {}));
            if (results.back() == 0) break;
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, (std::vector<u32>{Err(-26), Err(-26), Err(-26), Err(-26), 0}));
    EXPECT_EQ(Rd(kDefaultWord), 0u) << "the default record forgotten";
    EXPECT_TRUE(List(kLiveHead).empty());
    EXPECT_TRUE(List(kClosedHead).empty());
    // The first request woke the timer thread, which ended; the second saw it ended.
    EXPECT_EQ(timerWakes, 1);
    EXPECT_EQ(Rd(kIpState + kIpTimerStop), 1u);
    EXPECT_EQ(Rd(kTimerThread + kThreadState), 2u);
    EXPECT_EQ(Rd(kConnMgrCallbacks + kConnMgrRxRoutine), 0u) << "no more frames to the stack";
    EXPECT_TRUE(segments.empty()) << "nothing was connected";
    EXPECT_EQ(Rd(stream + kIcOwner), 0u);
    std::vector<u32> freed;
    for (size_t i = freesBefore; i < frees.size(); i++) freed.push_back(frees[i].block + 4);
    std::sort(freed.begin(), freed.end());
    std::vector<u32> expected{def, stream, datagram, queued};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(freed, expected) << "every record and the queued datagram returned";
    for (u32 w : {Rd(def + kSockWorkerBlock2), Rd(stream + kSockWorkerBlock1), Rd(stream + kSockWorkerBlock2),
                  Rd(datagram + kSockWorkerBlock1)})
        EXPECT_EQ(Rd(ThreadOf(w) + kThreadState), 2u);
    EXPECT_EQ(FreeCount(), 6u);
    // The stream record's release stops its second worker, then its first.
    const u32 w2 = Rd(stream + kSockWorkerBlock2), w1 = Rd(stream + kSockWorkerBlock1);
    std::vector<u32> seen;
    for (const fentest::Call& c : fentest::callLog.calls)
        if (c.address == SockWorkerStop_routine.address) seen.push_back(c.r0);
    const auto at = std::find(seen.begin(), seen.end(), w2);
    ASSERT_NE(at, seen.end()) << "the stream's second worker stopped";
    ASSERT_NE(at + 1, seen.end());
    EXPECT_EQ(at[1], w1) << "then its first";
    // (worker block): the user sockets in the order they were made, each stream's second worker
    // first, the datagram's single one; the default record's last, once nothing else is left.
    ExpectCallsTo(SockWorkerStop_routine, workers);
}

// A user socket whose close is already posted is not closed again, but keeps the close
// unfinished as long as it is live; so does any record still on the closed list.
TEST_F(SockStopTest, TheCloseOfTheUserSocketsIsDoneOnlyWithNothingButTheDefaultLeft) {
    constexpr u32 kDef = 0x02138000, kUser = 0x02138100, kStillClosed = 0x02138200;
    Spy(SockClose_routine.address);
    Wr(kDefaultWord, kDef);
    nds->ARM9Write16(kDef + kSockFlags, 0x0100);
    nds->ARM9Write16(kUser + kSockFlags, 0x0100 | kSockFlagClosePosted);
    struct Case {
        const char* what;
        std::vector<u32> live;
        u32 closed, result;
    } cases[] = {
        {"nothing left", {}, 0, 0},
        {"the default record alone", {kDef}, 0, 0},
        {"a posted user socket behind the default", {kDef, kUser}, 0, Err(-26)},
        {"a posted user socket ahead of the default", {kUser, kDef}, 0, Err(-26)},
        {"a posted user socket alone", {kUser}, 0, Err(-26)},
        {"the default alone, a record not yet released", {kDef}, kStillClosed, Err(-26)},
    };
    std::vector<u32> results, expected;
    Start([&] {
        for (const Case& c : cases) {
            Wr(kLiveHead, c.live.empty() ? 0 : c.live[0]);
            for (size_t i = 0; i < c.live.size(); i++)
                Wr(c.live[i] + kSockNext, i + 1 < c.live.size() ? c.live[i + 1] : 0);
            Wr(kClosedHead, c.closed);
            // Nothing to close: the walk stores nothing, the interrupt mask put back as it was.
            fentest::MemoryWatch watch = WatchMemory();
            results.push_back(Call(SockCloseUserSockets_routine.address, {}));
            watch.ExpectUnchanged();
            expected.push_back(c.result);
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(results, expected);
    EXPECT_TRUE(fentest::callLog.To(SockClose_routine.address).empty());
}

TEST_F(SockStopTest, AStoppedWorkerAnswersTheCommandsLeftBehindItsEnd) {
    u32 record = 0;
    Start([&] {
        StartReceiveThread();
        MakePool(4);
        record = MakeSocket({0, 1, 64, 0, 100, 0, 0, 128, 0, {512, 20, 4}, {512, 20, 4}});
        const u32 w1 = Rd(record + kSockWorkerBlock1);
        Call(SysMessageQueueInit_routine.address, {kReply, kReplyBuffer, 1});
        Call(SockMsgPost_routine.address, {w1 + kSwQueue, 0});
        const u32 m = Call(SockMsgNew_routine.address, {kHandler, record, 0});
        Wr(m + kSmReply, kReply); // a caller waits on this queue
        Call(SockMsgPost_routine.address, {w1 + kSwQueue, m});
        const u32 other = Call(SockMsgNew_routine.address, {kHandler, record, 0});
        Call(SockMsgPost_routine.address, {w1 + kSwQueue, other});
        EXPECT_EQ(FreeCount(), 2u);
        {
            // The waiting caller answered -11 on its queue; of the layer's
            // state and lists only the free queue moves (the queues' own
            // words, their tests check them).
            fentest::MemoryWatch watch = WatchMemory();
            Call(SockWorkerStop_routine.address, {w1});
            watch.ExpectChangesWithin(
                {{kSettings, kTemplates}, {kReply, kReply + kMqBytes}, {kReplyBuffer, kReplyBuffer + 8}},
                watch.AsLeftWithin({{kFreeQueue, kFreeQueue + kMqBytes}, {kReply, kReply + kMqBytes}}) +
                    std::vector<fentest::ChangedBytes>{fentest::At32(kReplyBuffer, Err(-11))});
        }
        EXPECT_EQ(Rd(ThreadOf(w1) + kThreadState), 2u);
        EXPECT_EQ(Rd(w1 + kSwQueue + kMqCount), 0u) << "drained";
        EXPECT_EQ(FreeCount(), 4u);
        EXPECT_EQ(Rd(kReply + kMqCount), 1u);
        EXPECT_EQ(Rd(kReplyBuffer), Err(-11));
        fentest::MemoryWatch watch = WatchMemory();
        Call(SockWorkerStop_routine.address, {0});
        watch.ExpectUnchanged();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(handled, 0) << "nothing behind the zero word ran";
}

// The cleanup over the whole stop: the IP stack's threads end, its address
// configuration and second hook go, the work area it allocated itself (none
// when the caller gave one) and the configuration word are given back.
class SockCleanupTest : public SockStopTest, public testing::WithParamInterface<bool> {
protected:
    static constexpr u32 kFill = 0x02132010, kFillSource = 0x02132014, kStackAreaRecord = 0x02132020;
    static constexpr u32 kTableClear = 0x02200540, kTable = 0x02132400;
    void SetUp() override {
        SockStopTest::SetUp();
        Wr(0x022CECAC, kFill), Wr(0x022CECB0, kFillSource), Wr(0x022CECB4, kConfigWord);
        Wr(0x022CECB8, kStackAreaRecord);
        Wr(kFill, 0), Wr(kFillSource, 0x5A5A0001);
        Wr(0x022C8544, kTimerThread), Wr(0x022C8548, kRxThread);
        Wr(kArpCachePoolClear, kArpCache), Wr(0x022C8230, kInfo), Wr(kReasmSlotsPoolClear, kReasmSlots);
        // The address table's clearing routine is ROM data: a fill of (table, 0, 368).
        Wr(0x022D2C68, kTableClear), Wr(0x022D2C6C, kTable);
        Spy(kTableClear);
        Wr(kIpState + kIpSecondHook, 0x02200530);
    }
};

TEST_P(SockCleanupTest, StopsTheLibraryAndGivesBackItsResources) {
    const bool callerArea = GetParam();
    Wr(kStackConfig + 40, callerArea ? 0x02190000 : 0);
    u32 result = 1, def = 0, area = 0;
    size_t freesBefore = 0;
    Start([&] {
        StartReceiveThread();
        StartTimerThread();
        MakePool(4);
        def = MakeSocket({2, 1, 0, 0, 100, 0, 0, 128, 0, {0, 0, 0}, {512, 5, 4}});
        Wr(kLayerState + kSockLayerDefaultRecord, def);
        Wr(kDefaultWord, def);
        MakeSocket({0, 1, 64, 0, 100, 0, 0, 128, 0, {512, 5, 4}, {512, 5, 4}});
        area = Call(SockLibAlloc_routine.address, {64});
        Wr(kStackAreaRecord + 28, area);
        freesBefore = frees.size();
        result = Call(SockCleanup_routine.address, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Rd(kDefaultWord), 0u);
    EXPECT_TRUE(List(kLiveHead).empty());
    EXPECT_EQ(Rd(kPoolWord), 0u) << "the command pool released";
    EXPECT_EQ(Rd(kTimerThread + kThreadState), 2u);
    EXPECT_EQ(Rd(kIpState + kIpOwnAddr), 0u) << "the address configuration dropped";
    // The further table cleared whole: (table, 0, 368).
    ExpectCallsTo(kTableClear, {{kTable, 0, 368}});
    EXPECT_EQ(Rd(kIpState + kIpRxRingBase), 0u);
    EXPECT_EQ(Rd(kIpState + kIpSecondHook), 0u);
    EXPECT_EQ(Rd(kConfigWord), 0u) << "a later start begins afresh";
    EXPECT_EQ(Rd(kFill), 0x5A5A0001u);
    bool areaFreed = false;
    for (size_t i = freesBefore; i < frees.size(); i++) areaFreed |= frees[i].block + 4 == area;
    EXPECT_EQ(areaFreed, !callerArea);
}
INSTANTIATE_TEST_SUITE_P(WorkArea, SockCleanupTest, testing::Bool());

// With a command message still out, the cleanup stops the sockets but keeps
// the IP stack and the configuration.
TEST_F(SockCleanupTest, AMessageStillOutKeepsTheStackAndTheConfiguration) {
    u32 result = 0;
    Wr(kFill, 0x00070000); // set, though its low halfword is 0
    Start([&] {
        StartReceiveThread();
        StartTimerThread();
        MakePool(2);
        Wr(kDefaultWord, 0);
        EXPECT_NE(Call(SockMsgTake_routine.address, {0}), 0u);
        result = Call(SockCleanup_routine.address, {});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, Err(-1));
    EXPECT_EQ(Rd(kTimerThread + kThreadState), 2u) << "the stop itself ran";
    EXPECT_NE(Rd(kPoolWord), 0u);
    EXPECT_EQ(Rd(kIpState + kIpOwnAddr), kOwnAddr);
    EXPECT_TRUE(CallsTo(kTableClear).empty());
    EXPECT_EQ(Rd(kIpState + kIpSecondHook), 0x02200530u);
    EXPECT_EQ(Rd(kConfigWord), kStackConfig);
    EXPECT_EQ(Rd(kFill), 0x00070000u) << "a word already set is kept";
}

} // namespace
} // namespace sock_stop_test
