// Layer 2's network bring-up over the real layer 1 (its record's state, the
// link's name it hands on, the disconnect it sends the scripted ARM7) and the
// socket layer's real store of the name servers: the socket layer's start-up,
// stop and address query (they run or wait on the IP stack's threads, which
// this rig does not have) and the service worker (left to the interpreter) are
// doubled by their contracts; the tick count is doubled so that the address
// wait sees the time the test sets (divisor 64: plain ticks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/tests/layer2_fixture.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

namespace ov0_layer2_network_test {
namespace {
using namespace ov00;
using ByteVec = std::vector<u8>;

constexpr u32 kDefaults = 0x02108000, kModeWord = 0x02108100, kRunningWord = 0x02108104;

class Layer2NetworkTest : public l2test::Layer2OnLayer1Test {
protected:
    void SetUp() override {
        Layer2OnLayer1Test::SetUp();
        Wr(kTable + kCmAtSockConfig, kSock), Wr(kTable + kCmAtHooks, kHooks);
        // Linked: the driver in its connected state, disconnects allowed.
        Layer1(kCmsConnected);
        Restart(11);
        Wr(kStatus + kDstWord16, 1);
        Wr(kControl + kCcAlloc, 0x02300000), Wr(kControl + kCcRelease, 0x02300100);
        for (u32 i = 0; i < 88; i++) Put8(kDefaults + i, 0x40 + i);
        Wr(kCmSockDefaultsPool, kDefaults);
        Wr(kCmAddressDivisorPool, 64);
        Wr(kCmSockModeWordPool, kModeWord);
        Wr(kCmSockRunningWordPool, kRunningWord);
        Wr(kRunningWord, 1);
        Put8(kWork + kCwSelected, 1);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = static_cast<u32>(now), r[1] = static_cast<u32>(now >> 32);
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Fake(SockShutdownAll_routine.address, [this](u32* r) { r[0] = shutdownAll; });
        Fake(SockCleanupForward_routine.address, [this](u32* r) { r[0] = cleanup; });
    }
    void Slot(u32 slot, ByteVec address, ByteVec gateway, ByteVec dns1, ByteVec dns2, u32 prefix) {
        const u32 b = kWork + kCmSlotBytes * slot;
        PlantBytes(b + kCssAddress, address), PlantBytes(b + kCssGateway, gateway);
        PlantBytes(b + kCssDns1, dns1), PlantBytes(b + kCssDns2, dns2);
        Put8(b + kCssPrefix, prefix);
    }
    u32 Step(u32 stage) {
        Put8(kControl + kCcStage, stage);
        return Run(ConnMgrStepNetwork_routine.address, {});
    }
    // A step whose whole effect is `rows` (besides the driver's and kernel's own bytes).
    u32 StepChanging(u32 stage, const std::vector<fentest::ChangedBytes>& rows) {
        Put8(kControl + kCcStage, stage);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 next = Run(ConnMgrStepNetwork_routine.address, {});
        ExpectEffect(watch, rows);
        return next;
    }
    static constexpr u32 kOutcome = kWork + kCwCandStatus + 4 + kCcsOutcome;
    u32 Outcome() { return Peek8(kWork + kCwCandStatus + 4 + kCcsOutcome); }
    static u32 Word(ByteVec b) { return b[0] | b[1] << 8 | b[2] << 16 | static_cast<u32>(b[3]) << 24; }

    std::uint64_t now = 5000;
    u32 shutdownAll = 0, cleanup = 0, startResult = 0, workerStart = 0;
};

TEST_F(Layer2NetworkTest, SocketConfigurationFollowsTheChosenSlot) {
    Slot(1, {192, 168, 1, 20}, {192, 168, 1, 1}, {8, 8, 4, 4}, {1, 1, 1, 1}, 24);
    Slot(2, {10, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 8);
    Slot(0, {0, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, 16);
    struct Case {
        u32 kind, dhcp;
        ByteVec address, netmask, gateway, dns1, dns2;
    } cases[] = {
        {4, 0, {192, 168, 1, 20}, {255, 255, 255, 0}, {192, 168, 1, 1}, {8, 8, 4, 4}, {1, 1, 1, 1}},
        {1, 0, {192, 168, 1, 20}, {255, 255, 255, 0}, {192, 168, 1, 1}, {8, 8, 4, 4}, {1, 1, 1, 1}},
        {2, 0, {10, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {3, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // The defaults copied whole, then the callbacks and (below kind 6) the slot's settings.
    auto config = [&](const Case* c) {
        ByteVec out = Bytes(kDefaults, 88);
        auto put = [&](u32 at, const ByteVec& b) { std::copy(b.begin(), b.end(), out.begin() + at); };
        put(kCscAlloc, {0x00, 0x00, 0x30, 0x02});
        put(kCscRelease, {0x00, 0x01, 0x30, 0x02});
        if (c != nullptr) {
            put(kCscDhcp, {static_cast<u8>(c->dhcp), 0, 0, 0});
            put(kCscAddress, c->address), put(kCscNetmask, c->netmask), put(kCscGateway, c->gateway);
            put(kCscDns1, c->dns1), put(kCscDns2, c->dns2);
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Put8(kWork + kCwKind, c.kind);
        Fill(kSock, 88, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrBuildIpConfig_routine.address, {kControl, kWork, kSock});
        watch.ExpectChanges({{kSock, config(&c)}});
    }
    // A fixed network kind keeps the defaults but for the callbacks.
    Put8(kWork + kCwKind, 7);
    Fill(kSock, 88, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Run(ConnMgrBuildIpConfig_routine.address, {kControl, kWork, kSock});
    watch.ExpectChanges({{kSock, config(nullptr)}});
}

TEST_F(Layer2NetworkTest, PrefixLengthsBecomeNetmasks) {
    const std::pair<u32, ByteVec> cases[] = {
        {24, {255, 255, 255, 0}},   {32, {255, 255, 255, 255}}, {33, {255, 255, 255, 255}},
        {0, {0, 0, 0, 0}},          {1, {128, 0, 0, 0}},        {0xFFFFFFFB, {0, 0, 0, 0}},
        {0x80000000, {0, 0, 0, 0}}, {12, {255, 240, 0, 0}},     {31, {255, 255, 255, 254}}};
    for (const auto& [prefix, mask] : cases)
        EXPECT_EQ(RunChanging(ConnMgrPrefixMask_routine.address, {prefix}, {}), Word(mask)) << prefix;
    PlantBytes(0x02109001, {1, 2, 3, 4});
    EXPECT_EQ(RunChanging(ConnMgrLoadAddress_routine.address, {0x02109001}, {}), 0x04030201u);
}

TEST_F(Layer2NetworkTest, StagesBringTheNetworkUpAndTestIt) {
    Slot(0, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0);
    // Stage 10: the socket layer starts on the configuration built above.
    u32 startedWith = 0;
    Fake(SockStartup_routine.address, [&](u32* r) {
        startedWith = r[0];
        r[0] = startResult;
    });
    EXPECT_EQ(Step(10), 12u);
    EXPECT_EQ(startedWith, kSock);
    EXPECT_EQ(Peek32(kModeWord), 4u);
    EXPECT_EQ(Peek32(kSock + kCscDhcp), 1u);
    // Refused: the result noted with the stage it failed in; the configuration built all the same.
    startResult = 5;
    Put8(kControl + kCcResultStage, 0x66), Wr(kControl + kCcResultKind, 0x5A5A5A5A);
    EXPECT_EQ(StepChanging(10, {fentest::At8(kControl + kCcResultStage, 10),
                                fentest::At32(kControl + kCcResultKind, kCmResultSockStart),
                                fentest::At32(kModeWord, 4),
                                {kSock, Bytes(kSock, 88)}}),
              17u);

    // Stage 12: an address, or 10 ticks since the link came up (the tenth tick gives up).
    // The stamp just before its low word wraps: both words are read whole, the borrow taken.
    constexpr std::uint64_t kStamp = 0x00012345FFFFFFFCull;
    Wr(kWork + kCwTick, static_cast<u32>(kStamp)), Wr(kWork + kCwTick + 4, static_cast<u32>(kStamp >> 32));
    Returns(SockGetHostId_routine.address, 0);
    // The ticks since the stamp times 64 go to the divisor's pool word, both 64-bit.
    now = kStamp + 9;
    fentest::callLog.calls.clear();
    EXPECT_EQ(StepChanging(12, {}), 12u);
    ExpectCallsTo(HookDivU64_routine.address, {{9u << 6, 0, 64, 0}});
    now = kStamp + 10;
    Put8(kOutcome, 0x5A);
    fentest::callLog.calls.clear();
    EXPECT_EQ(StepChanging(12, {fentest::At8(kOutcome, kCmOutcomeNoNetwork)}), 11u);
    ExpectCallsTo(HookDivU64_routine.address, {{10u << 6, 0, 64, 0}});
    Returns(SockGetHostId_routine.address, 0x1401A8C0);
    EXPECT_EQ(StepChanging(12, {}), 13u);
    Put8(kWork + kCwSelector, 0x10); // the test is skipped
    EXPECT_EQ(StepChanging(12, {}), 15u);

    // Stage 13: the worker gets the allocation hooks.
    std::vector<u32> workerHooks;
    Fake(SvcqWorkerStart_routine.address, [&](u32* r) {
        workerHooks.push_back(r[0]);
        r[0] = workerStart;
    });
    EXPECT_EQ(StepChanging(13, {}), 14u);
    workerStart = 4;
    EXPECT_EQ(StepChanging(13, {fentest::At8(kControl + kCcResultStage, 13),
                                fentest::At32(kControl + kCcResultKind, kCmResultWorkerStart)}),
              17u);
    EXPECT_EQ(workerHooks, (std::vector<u32>{kHooks, kHooks}));
}

// The stages called on their own with the work area in r0 (the dispatcher
// holds it in r4 as well): the same outcome as through the dispatcher.
TEST_F(Layer2NetworkTest, EachStageTakesTheWorkAreaItIsGiven) {
    Slot(0, {192, 168, 1, 20}, {192, 168, 1, 1}, {8, 8, 8, 8}, {0, 0, 0, 0}, 24);
    Fake(SockStartup_routine.address, [](u32* r) { r[0] = 0; });
    ASSERT_EQ(Step(10), 12u);
    const ByteVec config = Bytes(kSock, 88);
    Fill(kSock, 88, 0xEE);
    const size_t from = fentest::callLog.calls.size();
    EXPECT_EQ(Run(ConnMgrStepIpStart_routine.address, {kWork}), 12u);
    EXPECT_EQ(Bytes(kSock, 88), config) << "the slot's configuration";
    ExpectCallsTo(SockStartup_routine, {{kSock}}, from);

    Returns(SockGetHostId_routine.address, 0x1401A8C0);
    for (auto [selector, next] : {std::pair{0x10u, 15u}, {0x00u, 13u}}) {
        Put8(kWork + kCwSelector, selector);
        EXPECT_EQ(Run(ConnMgrStepIpAddress_routine.address, {kWork}), next) << selector;
    }

    Returns(SvcqWorkerState_routine.address, 11);
    Returns(SvcqWorkerDetail_routine.address, 0);
    Returns(SvcqWorkerRelease_routine.address, 0);
    Put8(kWork + kCwKind, 4);
    Put8(kControl + kCcPeakSlot, 2);
    EXPECT_EQ(Run(ConnMgrStepTestWait_routine.address, {kWork}), 15u);
    // A failed test marks the selected candidate of that work area.
    Returns(SvcqWorkerState_routine.address, 5);
    Put8(kWork + kCwKind, 1);
    Put8(kControl + kCcPeakSlot, 1);
    Put8(kOutcome, 0);
    EXPECT_EQ(Run(ConnMgrStepTestWait_routine.address, {kWork}), 11u);
    EXPECT_EQ(Outcome(), 1u);
}

TEST_F(Layer2NetworkTest, TestVerdictKeepsTheDetailForThePeakSlot) {
    struct Case {
        u32 state, kind, peakSlot, next, outcome;
        s32 detail;
    } cases[] = {
        {0, 1, 1, 14, 0, 0},    {11, 1, 1, 15, 0, -123}, {11, 4, 2, 15, 0, 0},
        {5, 1, 1, 11, 1, -123}, {12, 7, 4, 11, 1, -123}, {1, 0, 1, 11, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " kind " << c.kind);
        fentest::callLog.calls.clear();
        Put8(kWork + kCwCandStatus + 4, 0);
        Put8(kWork + kCwKind, c.kind);
        Put8(kControl + kCcPeakSlot, c.peakSlot);
        Wr(kControl + kCcResultDetail, 0);
        Returns(SvcqWorkerState_routine.address, c.state);
        Returns(SvcqWorkerDetail_routine.address, static_cast<u32>(-123));
        Returns(SvcqWorkerRelease_routine.address, 0);
        Put8(kOutcome, 0);
        Wr(kControl + kCcResultDetail, 0x5A5A5A5A);
        // The detail (signed) for the peak slot, -123 kept whole, and the candidate's verdict.
        EXPECT_EQ(StepChanging(14, {fentest::At32(kControl + kCcResultDetail,
                                                  c.detail ? static_cast<u32>(c.detail) : 0x5A5A5A5A),
                                    fentest::At8(kOutcome, c.outcome)}),
                  c.next);
        EXPECT_EQ(CallsTo(SvcqWorkerRelease_routine.address).size(), c.state ? 1u : 0u);
        // The worker's state once; its detail only for the peak slot's verdict; released once it has one.
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(SvcqWorkerState_routine, {{}});
        ExpectCallsTo(SvcqWorkerDetail_routine, c.detail != 0 ? Rows{{}} : Rows{});
        ExpectCallsTo(SvcqWorkerRelease_routine, c.state != 0 ? Rows{{}} : Rows{});
    }
}

TEST_F(Layer2NetworkTest, SocketLayerStopsBeforeTheSearchResumes) {
    struct Case {
        u32 shutdownAll, cleanup, stop, shutdown;
    } cases[] = {{0, 0, 9, 1},
                 {0, static_cast<u32>(-39), 9, 1},
                 {0, static_cast<u32>(-26), 11, 0},
                 {static_cast<u32>(-26), 0, 11, 0}};
    for (const Case& c : cases) {
        shutdownAll = c.shutdownAll, cleanup = c.cleanup;
        EXPECT_EQ(Step(11), c.stop);
        EXPECT_EQ(RunChanging(ConnMgrIpShutdown_routine.address, {}, {}), c.shutdown);
    }
    // A socket layer that never ran is down already.
    fentest::callLog.calls.clear();
    Wr(kRunningWord, 0);
    shutdownAll = 5;
    EXPECT_EQ(RunChanging(ConnMgrIpShutdown_routine.address, {}, {}), 1u);
    EXPECT_TRUE(CallsTo(SockShutdownAll_routine.address).empty());
}

TEST_F(Layer2NetworkTest, LostLinkSendsTheCandidateBack) {
    Layer1(kCmsScanning);
    for (u32 stage : {10u, 12u, 13u}) {
        Put8(kWork + kCwCandStatus + 4, 0);
        EXPECT_EQ(Step(stage), 11u) << stage;
        EXPECT_EQ(Outcome(), kCmOutcomeLinkLost);
    }
    Returns(SvcqWorkerCancel_routine.address, 0);
    Returns(SvcqWorkerRelease_routine.address, 0);
    fentest::callLog.calls.clear();
    EXPECT_EQ(Step(14), 11u);
    EXPECT_EQ(CallsTo(SvcqWorkerCancel_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(SvcqWorkerRelease_routine.address).size(), 1u);
    // The worker is stopped before its records go, and its state is not asked.
    ExpectCallsTo(SvcqWorkerCancel_routine, {{}});
    ExpectCallsTo(SvcqWorkerRelease_routine, {{}});
    ExpectCallsTo(SvcqWorkerState_routine, {});
    const auto at = [](u32 address) {
        const auto& calls = fentest::callLog.calls;
        return std::find_if(calls.begin(), calls.end(), [&](const fentest::Call& c) { return c.address == address; });
    };
    EXPECT_LT(at(SvcqWorkerCancel_routine.address), at(SvcqWorkerRelease_routine.address));
    EXPECT_EQ(Step(11), 9u) << "the socket layer's stop still runs";
    // The link record completes without the link (layer 1 has no name to hand
    // on): connected, kind noted.
    Put8(kWork + kCwKind, 4);
    EXPECT_EQ(Step(15), 16u);
    EXPECT_EQ(Peek8(kControl + kCcLinkKind), 1);
}

TEST_F(Layer2NetworkTest, ALinkTheDriverLosesSendsTheCandidateBackToTheSearch) {
    // Waiting for an address on a link the driver joined (command 12's reply
    // callback is layer 1's, as the join left it).
    constexpr u32 kLinkRecord = 0x02196000;
    Restart(8);
    Wr(kStaging + kDsCallbacks + 4 * 12, ConnMgrOnConnectReply_routine.address);
    Wr16(kRecord + kCmLinkId, 0x0123);
    Returns(SockGetHostId_routine.address, 0);
    Wr(kWork + kCwTick, static_cast<u32>(now)), Wr(kWork + kCwTick + 4, static_cast<u32>(now >> 32));
    Put8(kWork + kCwCandStatus + 4, 0);
    EXPECT_EQ(Step(12), 12u);

    // The ARM7 reports the link lost (status 8): layer 1 resets the link.
    Fill(kLinkRecord, kDrvRequestBytes, 0);
    Wr16(kLinkRecord + kDrCommand, 12), Wr16(kLinkRecord + kCmrpStatus, 8);
    Arm7Send(kLinkRecord);
    const Sent reset = OneSent(1);
    EXPECT_EQ(Rd16(kRecord + kCmLinkId), 0u);
    EXPECT_EQ(Pending(), kCmOpDisconnect);
    EXPECT_EQ(Run(ConnMgrCopyLinkInfo_routine.address, {0}), 0u) << "no link name while the reset runs";
    EXPECT_EQ(Step(12), 12u) << "layer 1 connected until the reset ends";
    Arm7Reply(reset.block, 0);
    EXPECT_EQ(State(), kCmsIdle);

    // Layer 2 gives the candidate up, stops the socket layer and returns to the search.
    EXPECT_EQ(Step(12), 11u);
    EXPECT_EQ(Outcome(), kCmOutcomeLinkLost);
    EXPECT_EQ(Step(11), 9u);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Layer2NetworkTest, NameServersOfADhcpSlotAreApplied) {
    struct Case {
        u32 kind;
        ByteVec address, dns1, dns2;
        bool applied;
    } cases[] = {
        {0, {0, 0, 0, 0}, {8, 8, 8, 8}, {8, 8, 4, 4}, true},
        {3, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, true},
        {0, {0, 0, 0, 0}, {0, 0, 0, 0}, {8, 8, 4, 4}, false},
        {0, {10, 0, 0, 2}, {8, 8, 8, 8}, {8, 8, 4, 4}, false},
        {6, {0, 0, 0, 0}, {8, 8, 8, 8}, {8, 8, 4, 4}, false},
        // Kinds past the first slot read their own slot, never slot 0's.
        {1, {0, 0, 0, 0}, {9, 9, 9, 9}, {9, 9, 4, 4}, true},
        {5, {0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, true},
        {4, {10, 0, 0, 2}, {8, 8, 8, 8}, {8, 8, 4, 4}, false},
        {2, {0, 0, 0, 0}, {0, 0, 0, 0}, {8, 8, 4, 4}, false},
        // A server address is four plain bytes: 255.1.0.0 counts as set.
        {0, {0, 0, 0, 0}, {0xFF, 1, 0, 0}, {0x80, 8, 4, 0xC4}, true},
    };
    // The socket layer's interface has an address; its configured pair of
    // servers is kept in host byte order.
    constexpr u32 kIfAddress = 0x02108200, kIfFirst = 0x02108204, kIfPair = 0x02108208;
    Wr(kSockIfAddressPool, kIfAddress), Wr(kIfAddress, 0x1401A8C0);
    Wr(kSockIfFirstPool, kIfFirst), Wr(kIfFirst, 0x1401A8C0);
    Wr(kSockIfPairPool, kIfPair);
    const auto host = [](const ByteVec& b) { return static_cast<u32>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Slot 0 would apply servers of its own.
        Slot(0, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}, {5, 6, 7, 8}, 24);
        Slot(c.kind < 3 ? c.kind : c.kind < 6 ? c.kind - 3 : 0, c.address, {0, 0, 0, 0}, c.dns1, c.dns2, 24);
        Put8(kWork + kCwKind, c.kind);
        Fill(kIfPair, 8, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrApplyNameServers_routine.address, {kWork});
        // The pair in host order, or nothing.
        watch.ExpectChanges(c.applied ? std::vector<fentest::ChangedBytes>{fentest::At32(kIfPair, host(c.dns1)),
                                                                           fentest::At32(kIfPair + 4, host(c.dns2))}
                                      : std::vector<fentest::ChangedBytes>{});
    }
}

TEST_F(Layer2NetworkTest, FailureStageUnwindsFromTheStageOfTheFailure) {
    // Failed in stage 10 with layer 1 gone already: done at once.
    auto Stopping = [&](u32 next, const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStepStopping_routine.address, {}), next);
        ExpectEffect(watch, rows);
    };
    Wr(kRecordPtr, 0);
    Put8(kControl + kCcResultStage, 10);
    Stopping(18, {fentest::At8(kControl + kCcResultStage, 0)});
    // Failed in stage 13: the socket layer goes first, then layer 1 step by step.
    Layer1(kCmsConnected);
    Put8(kControl + kCcResultStage, 13);
    Stopping(17, {fentest::At8(kControl + kCcResultStage, 10)});
    Stopping(17, {fentest::At32(kRecord + kCmState, kCmsDisconnecting),
                  fentest::At16(kRecord + kCmPendingOp, kCmOpDisconnect)});
    EXPECT_EQ(Commands(), std::vector<u32>{19}) << "the disconnect";
    EXPECT_EQ(Callback(19), ConnMgrOnLinkStopReply_routine.address);
    Stopping(17, {});
    EXPECT_TRUE(Commands().empty()) << "layer 1 busy: nothing more";
}

} // namespace
} // namespace ov0_layer2_network_test
