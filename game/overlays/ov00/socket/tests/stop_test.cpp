// The socket layer's stop on real worker threads over the real IP stack:
// repeated steps close the user sockets, release them, close and forget the
// default record, then ask the stack's timer thread to end (a guest thread
// here) and clear the connection manager's receive routine; a stopped worker
// answers the commands left behind its end with -11.
#include <algorithm>

#include "game/overlays/ov00/ip/ip_layout.h"
#include "game/overlays/ov00/socket/socket_layout.h"
#include "game/overlays/ov00/socket/tests/sock_ip_fixture.h"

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
        Call(SockWorkerStop_routine.address, {w1});
        EXPECT_EQ(Rd(ThreadOf(w1) + kThreadState), 2u);
        EXPECT_EQ(Rd(w1 + kSwQueue + kMqCount), 0u) << "drained";
        EXPECT_EQ(FreeCount(), 4u);
        EXPECT_EQ(Rd(kReply + kMqCount), 1u);
        EXPECT_EQ(Rd(kReplyBuffer), Err(-11));
        Call(SockWorkerStop_routine.address, {0});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(handled, 0) << "nothing behind the zero word ran";
}

} // namespace
} // namespace sock_stop_test
