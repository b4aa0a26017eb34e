// The driver's upper module steps on the shared layer-R context; the upper
// library's arrays are the translated ones over planted records and the
// message module's cookie expiry is the real one over the channel's cookies.
// The message module's untranslated steps and the clock are doubles; the link
// module's and the peer manager's steps are doubles in the one table that
// shows which steps each upper step reaches.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace svcr_upper_steps_test {
namespace {
using namespace svcr_test;

class SvcrUpperStepsTest : public SvcrTest {
protected:
    static constexpr u32 kArrayWord = 0x02170000, kArray = 0x02170100, kArrayData = 0x02170200,
                         kDefaultHolder = 0x02170400, kDefaultChannel = 0x02171000, kHookTable = 0x02170500,
                         kFreeHook = 0x02170600, kElementBytes = 16,
                         kChannelBytes = kUpMsgReportCookies + kUpMsgCookieBytes * kUpMsgCookieSlots, kClock = 90000;
    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        Plant32(kSvcrMsgDefaultChannelPool, kDefaultHolder);
        Plant32(kDefaultHolder, kDefaultChannel);
        Plant32(kSvcrEntryDispatchArrayPool, kArrayWord);
        Plant32(kSvcrMsgArrayReleasePool, kArrayWord);
        Fill(kChannel, kChannelBytes, 0);
        Fill(kDefaultChannel, kChannelBytes, 0);
        for (u32 a : {SvcqSendTimed_routine.address, UpMsgSendRequest_routine.address,
                      UpMsgReceiveReply_routine.address, UpMsgReceiveLoop_routine.address, kFreeHook})
            Spy(a);
        Returns(ULibMilliseconds_routine.address, kClock);
        // The upper library's release hook behind its table's word.
        Fill(kHookTable, 24, 0);
        Plant32(kULibHookTablePool, kHookTable);
        Plant32(kHookTable + kUhtFree, kFreeHook);
    }
    // An array of n elements of 16 bytes with no release callback behind the module's word.
    void PlantArray(u32 n) {
        Fill(kArray, kULibArrayBytes, 0);
        Plant32(kArray + kUlaCount, n);
        Plant32(kArray + kUlaCapacity, 8);
        Plant32(kArray + kUlaElementSize, kElementBytes);
        Plant32(kArray + kUlaData, kArrayData);
        Plant32(kArrayWord, kArray);
    }
    // Cookie entry i of a channel, issued at `time`.
    void PlantCookie(u32 channel, u32 i, u32 time) {
        const u32 entry = channel + kUpMsgReportCookies + kUpMsgCookieBytes * i;
        PlantBytes(entry, {8, 2, 0x30, 0x39, 10, 0, 0, static_cast<u8>(i)});
        Plant32(entry + kUpMsgCookieValue, 0xC00C1E00 + i);
        Plant32(entry + kUpMsgCookieTime, time);
    }
    u32 CookieAddress(u32 channel, u32 i) {
        return Peek32(channel + kUpMsgReportCookies + kUpMsgCookieBytes * i + kSaAddress);
    }
    static std::vector<u32> FirstArgs(u32 address) {
        std::vector<u32> args;
        for (const auto& c : CallsTo(address)) args.push_back(c.r0);
        return args;
    }
};

TEST_F(SvcrUpperStepsTest, MessageStepSendsTheDatagramByRoleAndState) {
    struct Case {
        u32 role, state;
        bool sends;
    } cases[] = {
        {0, 1, true},  {0, 2, true},  {0, 3, true},   {0, 4, true},  {0, 6, true},   {0, 11, true}, {1, 1, true},
        {1, 11, true}, {0, 0, false}, {0, 5, false},  {0, 7, false}, {0, 12, false}, {1, 9, false}, {2, 11, true},
        {2, 1, false}, {2, 6, false}, {3, 11, false}, {3, 1, false}, {4, 11, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Set(c.state, c.role);
        Call(SvcrMsgStep_routine, {kChannel});
        EXPECT_EQ(FirstArgs(UpMsgReceiveReply_routine.address), std::vector<u32>{kChannel}) << "the request step";
        EXPECT_EQ(FirstArgs(SvcqSendTimed_routine.address), c.sends ? std::vector<u32>{kChannel} : std::vector<u32>{})
            << "role " << c.role << " state " << c.state;
    }
}

TEST_F(SvcrUpperStepsTest, MessageStepWithAPendingSendOrNoChannel) {
    Set(1, 0);
    Plant32(kChannel + kSvcqMsgChannelPending, 1);
    Call(SvcrMsgStep_routine, {kChannel});
    EXPECT_EQ(CallsTo(UpMsgReceiveReply_routine.address).size(), 1u);
    EXPECT_TRUE(CallsTo(SvcqSendTimed_routine.address).empty()) << "already pending: nothing more";

    TearDown();
    SetUp();
    Set(1, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcrMsgStep_routine, {0});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty()) << "no channel: no step at all, not even the default channel's";
}

TEST_F(SvcrUpperStepsTest, RequestStepOnAChannelOrTheDefaultOne) {
    struct Case {
        u32 given, used, active;
    } cases[] = {{kChannel, kChannel, 1}, {kChannel, kChannel, 0}, {0, kDefaultChannel, 7}, {0, kDefaultChannel, 0}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Plant32(c.used + kSvcqMsgChannelActive, c.active);
        // On both channels: a cookie 4001 ms old, one 4000 ms old.
        for (u32 ch : {kChannel, kDefaultChannel}) {
            PlantCookie(ch, 0, kClock - 4001);
            PlantCookie(ch, 7, kClock - 4000);
        }
        const u32 other = c.used == kChannel ? kDefaultChannel : kChannel;
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrMsgRequestStep_routine, {c.given});
        // Only the expired cookie's address is cleared (the expiry's own store); both channels otherwise
        // as they were.
        watch.ExpectChangesWithin({{kChannel, kChannel + kUpMsgReportCookies + 8 * kUpMsgCookieBytes},
                                   {kDefaultChannel, kDefaultChannel + kUpMsgReportCookies + 8 * kUpMsgCookieBytes}},
                                  watch.AsLeftWithin({{c.used + kUpMsgReportCookies + kSaAddress,
                                                       c.used + kUpMsgReportCookies + kSaAddress + 4}}));
        std::vector<u32> expected;
        if (c.active != 0) expected.push_back(UpMsgSendRequest_routine.address);
        expected.push_back(UpMsgReceiveReply_routine.address);
        EXPECT_EQ(FirstArgs(UpMsgReceiveReply_routine.address), std::vector<u32>{c.used});
        if (c.active != 0) {
            EXPECT_EQ(FirstArgs(UpMsgSendRequest_routine.address), std::vector<u32>{c.used});
        }
        expected.push_back(ULibMilliseconds_routine.address);
        EXPECT_EQ(CallOrder(), expected) << std::hex << c.given << " active " << c.active << ": the expiry last";
        EXPECT_EQ(CookieAddress(c.used, 0), 0u) << "expired on the channel stepped";
        EXPECT_EQ(CookieAddress(c.used, 7), 0x0700000Au);
        EXPECT_EQ(CookieAddress(other, 0), 0x0000000Au) << "the other channel's cookies stay";
    }
}

TEST_F(SvcrUpperStepsTest, ArrayReleaseFreesOnceAndClearsTheWord) {
    PlantArray(0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcrMsgArrayRelease_routine, {});
    Call(SvcrMsgArrayRelease_routine, {}); // the second call finds the word 0
    watch.ExpectChanges({fentest::At32(kArrayWord, 0)});
    EXPECT_EQ(FirstArgs(kFreeHook), (std::vector<u32>{kArrayData, kArray})) << "the block, then the record, once";
}

// The file's one table of module-step doubles: it shows which steps each
// upper step reaches, in order, and on what.
TEST_F(SvcrUpperStepsTest, EachUpperStepReachesItsModulesSteps) {
    struct Case {
        const char* what;
        bool link;
        u32 receive, timers;
        std::vector<u32> order, args;
    } cases[] = {
        {"the link: the query step, then the connection's dispatch",
         true,
         0,
         0,
         {UpQueryStep_routine.address, UpLinkDispatch_routine.address},
         {kLink, kLink + kSvcLinkRecordConnection}},
        {"peer manager: nothing received", false, 0, 1, {UpPeerReceive_routine.address}, {kPeerManager}},
        {"peer manager: no timer asks for the sweep",
         false,
         1,
         0,
         {UpPeerReceive_routine.address, UpPeerTimers_routine.address},
         {kPeerManager, kPeerManager}},
        {"peer manager: all three",
         false,
         5,
         1,
         {UpPeerReceive_routine.address, UpPeerTimers_routine.address, UpPeerSweep_routine.address},
         {kPeerManager, kPeerManager, kPeerManager}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        for (u32 a : {UpQueryStep_routine.address, UpLinkDispatch_routine.address, UpPeerSweep_routine.address})
            Spy(a);
        Returns(UpPeerReceive_routine.address, c.receive);
        Returns(UpPeerTimers_routine.address, c.timers);
        fentest::MemoryWatch watch = WatchMemory();
        if (c.link)
            Call(SvcrUpperCall_routine, {kLink});
        else
            Call(SvcUpperHandlerStep_routine, {kPeerManager});
        watch.ExpectUnchanged(); // the module steps are doubles: nothing of the steps' own
        EXPECT_EQ(CallOrder(), c.order);
        std::vector<u32> args;
        for (u32 a : c.order) args.push_back(FirstArgs(a).at(0));
        EXPECT_EQ(args, c.args);
    }
}

TEST_F(SvcrUpperStepsTest, EntryDispatchWalksTheEntriesLastToFirst) {
    // No array, an empty one: the receive loop once without an entry.
    Plant32(kArrayWord, 0);
    CallChanging(SvcrEntryDispatch_routine, {}, {});
    EXPECT_EQ(FirstArgs(UpMsgReceiveLoop_routine.address), std::vector<u32>{0});
    TearDown();
    SetUp();
    PlantArray(0);
    CallChanging(SvcrEntryDispatch_routine, {}, {});
    EXPECT_EQ(FirstArgs(UpMsgReceiveLoop_routine.address), std::vector<u32>{0});

    // Three entries; each handler removes the entry it is given (the count drops).
    TearDown();
    SetUp();
    PlantArray(3);
    Fake(UpMsgReceiveLoop_routine.address,
         [this](u32*) { Plant32(kArray + kUlaCount, Peek32(kArray + kUlaCount) - 1); });
    // The walk itself stores nothing: the count is the handlers'.
    CallChanging(SvcrEntryDispatch_routine, {}, {fentest::At32(kArray + kUlaCount, 0)});
    EXPECT_EQ(FirstArgs(UpMsgReceiveLoop_routine.address),
              (std::vector<u32>{kArrayData + 2 * kElementBytes, kArrayData + kElementBytes, kArrayData}));
}

} // namespace
} // namespace svcr_upper_steps_test
