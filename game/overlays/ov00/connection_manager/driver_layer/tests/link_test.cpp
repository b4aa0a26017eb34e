// Link set-up, reception, link loss and the disconnect's replies over the
// real driver interface; the signal sample routine (left to the interpreter)
// is doubled at its address, the received frame's handler is a test routine.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/connmgr_fixture.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

namespace {
using namespace cmtest;

class ConnMgrLinkTest : public ConnMgrTest {
protected:
    static constexpr u32 kHandlerRecord = 0x02195000, kHandler = 0x02312000, kFrame = kRecord + kCmScanBuffer;
    std::vector<u32> samples;
    struct Delivery {
        u32 source, destination, body, length;
        bool operator==(const Delivery&) const = default;
    };
    std::vector<Delivery> delivered;

    void SetUp() override {
        ConnMgrTest::SetUp();
        Wr(0x022D70CC, kHandlerRecord);
        Fill(kHandlerRecord, 64, 0);
        // (raw sample byte 0 to 255)
        Fake(ConnMgrSignalSample_routine.address, [this](u32* r) { samples.push_back(r[0]); });
        Fake(kHandler, [this](u32* r) { delivered.push_back({r[0], r[1], r[2], r[3]}); });
        DriverUp(8);
        Planted(kCmsConnecting, kCmOpConnect);
    }
    void Connect(u32 result, u32 status, u32 id = 0, u32 failStatus = 0) {
        Reply(ConnMgrOnConnectReply_routine.address, 12, result, {0, 0, status, id, 0, failStatus});
    }
    void Receive(u32 result, u32 kind) { Reply(ConnMgrOnReceiveReply_routine.address, 17, result, {kind}); }
    // Each store into the record's link fields at the field's width: the pending operation and
    // the link id are neighbouring halfwords, so a word store to one writes the other too.
    static void ExpectRecordWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) {
            if (a == kRecord + kCmState) return 4u;
            if (a == kRecord + kCmLinkId || a == kRecord + kCmPendingOp || a == kRecord + kCmConnectFailStatus)
                return 2u;
            return a == kRecord + kCmResetIssued ? 1u : 0u;
        });
    }
};

TEST_F(ConnMgrLinkTest, ALinkUpStartsReceptionAndItsFirstReplyConnects) {
    Wr16(kRecord + kCmLinkId, 0x5555);
    PlantReply(12, 0, {0, 0, 7, 0x0123});
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnConnectReply_routine.address, {kReplyRecord});
        ExpectEffect(watch, {fentest::At16(kRecord + kCmLinkId, 0x0123)}); // connected only on reception's reply
        ExpectRecordWidths(watch);
    }
    const Sent rx = OneSent(17);
    EXPECT_EQ(Callback(17), ConnMgrOnReceiveReply_routine.address);
    EXPECT_EQ((std::vector<u32>{Param(rx, 0), Param(rx, 1)}), (std::vector<u32>{kFrame, kCmScanBufferBytes}));
    EXPECT_EQ(Rd16(kRecord + kCmLinkId), 0x0123u);
    EXPECT_EQ(State(), kCmsConnecting);
    Receive(0, 14);
    EXPECT_EQ(State(), kCmsConnected);
    EXPECT_EQ(Armed(), std::vector<u32>{kAlarm}) << "the link alarm runs while connected";
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnCompleted, kApDesc, 0, Site(0x022D6788)}}));
    Run(SysAlarmCancel_routine.address, {kAlarm});
}

TEST_F(ConnMgrLinkTest, LinkIdentifiersOutsideTheLimitReset) {
    for (u32 id : {0u, kLinkIdLimit + 1}) {
        SCOPED_TRACE(id);
        Planted(kCmsConnecting, kCmOpConnect);
        nds->ARM9Write8(kRecord + kCmResetIssued, 0);
        Connect(0, 7, id);
        EXPECT_EQ(OneSent(1).command, 1u);
        EXPECT_EQ(Rd16(kRecord + kCmLinkId), 0u);
        EXPECT_EQ(State(), kCmsConnecting);
    }
    Planted(kCmsConnecting, kCmOpConnect);
    nds->ARM9Write8(kRecord + kCmResetIssued, 0);
    Connect(0, 7, kLinkIdLimit);
    EXPECT_EQ(OneSent(17).command, 17u);
}

TEST_F(ConnMgrLinkTest, ConnectRepliesByResultAndStatus) {
    struct Case {
        u32 state, result, status, failStatus;
        u32 newState, command, linkId, pending;
        std::vector<Notice> notices;
    };
    const u32 c5 = kCmOpConnect;
    for (const Case& c : std::vector<Case>{
             {kCmsWindDown, 0, 7, 0, kCmsConnecting, 1, 0x8855, c5, {}},
             {kCmsConnecting, 0, 8, 0, kCmsWindDown, 0, 0x8855, c5, {}},
             {kCmsConnected, 0, 9, 0, kCmsConnected, 1, 0, kCmOpDisconnect, {}},
             {kCmsDisconnecting, 0, 8, 0, kCmsWindDown, 0, 0, c5, {}},
             {kCmsWindDown, 0, 9, 0, kCmsWindDown, 1, 0x8855, c5, {}},
             {kCmsFailed, 0, 8, 0, kCmsFailed, 0, 0x8855, c5, {}},
             {kCmsIdle, 0, 8, 0, kCmsIdle, 0, 0x8855, c5, {}},
             {kCmsConnecting, 0, 6, 0, kCmsConnecting, 0, 0x8855, c5, {}},
             {kCmsConnecting, 0, 26, 0, kCmsConnecting, 0, 0x8855, c5, {}},
             {kCmsConnecting, 0, 5, 0, kCmsFailed, 0, 0x8855, 0, {{c5, kCmnFailed, kApDesc, 5, Site(0x022D65B4)}}},
             {kCmsConnecting, 0, 27, 0, kCmsFailed, 0, 0x8855, 0, {{c5, kCmnFailed, kApDesc, 27, Site(0x022D65B4)}}},
             // The notice carries the status as the halfword it is.
             {kCmsConnecting,
              0,
              0x8005,
              0,
              kCmsFailed,
              0,
              0x8855,
              0,
              {{c5, kCmnFailed, kApDesc, 0x8005, Site(0x022D65B4)}}},
             {kCmsWindDown, 1, 0, 0x8A12, kCmsConnecting, 1, 0x8855, c5, {}},
             {kCmsConnecting, 11, 0, 0, kCmsConnecting, 1, 0x8855, c5, {}},
             {kCmsWindDown, 6, 0, 0, kCmsConnecting, 1, 0x8855, c5, {}},
             {kCmsConnected, 12, 0, 0, kCmsConnecting, 1, 0x8855, c5, {}},
             {kCmsConnecting, 7, 0, 0, kCmsFailed, 0, 0x8855, 0, {{c5, kCmnFailed, kApDesc, 0, Site(0x022D65B8)}}},
             // Result and status are halfwords: a known low byte under a high one is unknown.
             {kCmsConnecting,
              0x0101,
              0,
              0,
              kCmsFailed,
              0,
              0x8855,
              0,
              {{c5, kCmnFailed, kApDesc, 0, Site(0x022D65B8)}}},
             {kCmsConnecting,
              0,
              0x0108,
              0,
              kCmsFailed,
              0,
              0x8855,
              0,
              {{c5, kCmnFailed, kApDesc, 0x0108, Site(0x022D65B4)}}}}) {
        SCOPED_TRACE(c.state * 10000 + c.result * 100 + c.status);
        Planted(c.state, kCmOpConnect);
        nds->ARM9Write8(kRecord + kCmResetIssued, 0);
        Wr16(kRecord + kCmLinkId, 0x8855);
        Wr16(kRecord + kCmConnectFailStatus, 0x7777);
        notices.clear();
        PlantReply(12, c.result, {0, 0, c.status, 0x66, 0, c.failStatus});
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnConnectReply_routine.address, {kReplyRecord});
        // Only a refused connect's reply carries the fail status.
        ExpectEffect(watch,
                     {fentest::At32(kRecord + kCmState, c.newState), fentest::At16(kRecord + kCmLinkId, c.linkId),
                      fentest::At16(kRecord + kCmPendingOp, c.pending),
                      fentest::At16(kRecord + kCmConnectFailStatus, c.result == 1 ? c.failStatus : 0x7777),
                      fentest::At8(kRecord + kCmResetIssued, c.command == 1 ? 1 : 0)});
        ExpectRecordWidths(watch);
        EXPECT_EQ(Commands(), c.command ? std::vector<u32>{c.command} : std::vector<u32>{});
        if (c.command == 1) {
            EXPECT_EQ(Callback(1), ConnMgrOnResetReply_routine.address);
        }
        EXPECT_EQ(notices, c.notices);
    }
}

TEST_F(ConnMgrLinkTest, AReceptionStartRefusedOrWithoutABlock) {
    nds->Poke32(kStatus + kDstWord16, 1); // the driver takes no command 17
    Connect(0, 7, 3);
    EXPECT_EQ(State(), kCmsFailed);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnFailed, kApDesc, 0, Site(0x022D65B0)}}));
    nds->Poke32(kStatus + kDstWord16, 0);
    Planted(kCmsConnecting, kCmOpConnect);
    ExhaustRing(8);
    notices.clear();
    Connect(0, 7, 3);
    EXPECT_EQ(State(), kCmsWindDown);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnEnded, kApDesc, 0, Site(0x022D65AC)}}));
}

TEST_F(ConnMgrLinkTest, FramesAreSampledAndHandedOnInAnyState) {
    Wr(kHandlerRecord + 40, kHandler);
    for (u32 state : {kCmsConnected, kCmsIdle}) {
        SCOPED_TRACE(state);
        Planted(state, 0);
        samples.clear(), delivered.clear();
        Wr16(kFrame + 6, 0x05DC), Wr16(kFrame + 4, 0x4B1E); // the length and the halfword sharing its word
        Wr16(kFrame + 14, 0x82FF);
        Fill(kReplyRecord, 64, 0);
        Wr16(kReplyRecord + kCmrpCommand, 17);
        Wr16(kReplyRecord + kCmrpKind, 15);
        Wr(kReplyRecord + kCmrpFrame, kFrame);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnReceiveReply_routine.address, {kReplyRecord});
        watch.ExpectChanges({}); // the frame handed on as it is, the state kept
        EXPECT_EQ(samples, std::vector<u32>{0x82});
        EXPECT_EQ(delivered, (std::vector<Delivery>{{kFrame + 30, kFrame + 24, kFrame + 44, 0x05DC}}));
        EXPECT_EQ(State(), state);
        EXPECT_TRUE(notices.empty());
    }
    // No handler: dropped after sampling.
    Wr(kHandlerRecord + 40, 0);
    samples.clear(), delivered.clear();
    Run(ConnMgrOnReceiveReply_routine.address, {kReplyRecord});
    EXPECT_EQ(samples.size(), 1u);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(ConnMgrLinkTest, ReceiveRepliesThatEndTheStep) {
    Planted(kCmsWindDown, kCmOpConnect);
    Receive(0, 14);
    EXPECT_EQ(State(), kCmsConnecting);
    EXPECT_EQ(OneSent(1).command, 1u) << "wound down: reset instead of connected";
    EXPECT_TRUE(Armed().empty());
    for (auto [result, kind, notice] :
         {std::tuple{1u, 14u, Notice{kCmOpConnect, kCmnFailed, kApDesc, 0, Site(0x022D6790)}},
          std::tuple{0u, 16u, Notice{kCmOpConnect, kCmnFailed, kApDesc, 16, Site(0x022D678C)}},
          // a result in its high byte alone fails too
          std::tuple{0x0100u, 14u, Notice{kCmOpConnect, kCmnFailed, kApDesc, 0, Site(0x022D6790)}}}) {
        Planted(kCmsConnecting, kCmOpConnect);
        notices.clear();
        Receive(result, kind);
        EXPECT_EQ(State(), kCmsFailed);
        EXPECT_EQ(notices, std::vector<Notice>{notice});
    }
}

TEST_F(ConnMgrLinkTest, TheLinkLossIndicationWindsDownLikeALostLink) {
    struct Case {
        u32 state, a, b, c, newState;
        bool reset;
    };
    for (const Case& c :
         {Case{kCmsConnecting, 8, 22, 37, kCmsWindDown, false},
          Case{kCmsDisconnecting, 8, 22, 37, kCmsWindDown, false},
          Case{kCmsConnected, 8, 22, 37, kCmsConnected, true}, Case{kCmsWindDown, 8, 22, 37, kCmsWindDown, true},
          Case{kCmsIdle, 8, 22, 37, kCmsIdle, false}, Case{kCmsConnected, 8, 22, 36, kCmsConnected, false},
          Case{kCmsConnected, 9, 22, 37, kCmsConnected, false}}) {
        SCOPED_TRACE(c.state * 1000 + c.a * 100 + c.c);
        Planted(c.state, 0);
        nds->ARM9Write8(kRecord + kCmResetIssued, 0);
        Fill(kReplyRecord, 16, 0);
        Wr16(kReplyRecord + 2, c.a), Wr16(kReplyRecord + 4, c.b), Wr16(kReplyRecord + 6, c.c);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnLinkIndication_routine.address, {kReplyRecord});
        // Without a reset only the state may change; the operation is not set.
        if (!c.reset)
            watch.ExpectChanges(c.newState != c.state ? std::vector<fentest::ChangedBytes>{fentest::At32(
                                                            kRecord + kCmState, c.newState)}
                                                      : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(State(), c.newState);
        EXPECT_EQ(Commands(), c.reset ? std::vector<u32>{1} : std::vector<u32>{});
        EXPECT_EQ(Pending(), 0u) << "the operation is not set";
    }
}

TEST_F(ConnMgrLinkTest, TheDisconnectEndsThroughCommand13) {
    Planted(kCmsDisconnecting, kCmOpDisconnect);
    Wr16(kRecord + kCmLinkId, 0x8809);
    PlantReply(19, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnLinkStopReply_routine.address, {kReplyRecord});
        ExpectEffect(watch, {}); // the record as it was until command 13's reply
        ExpectRecordWidths(watch);
    }
    const Sent end = OneSent(13);
    EXPECT_EQ(Callback(13), ConnMgrOnLinkEndReply_routine.address);
    EXPECT_EQ(Param(end, 0), 1u) << "no peer: bit 0";
    EXPECT_TRUE(notices.empty());
    PlantReply(13, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnLinkEndReply_routine.address, {kReplyRecord});
        ExpectEffect(watch, {fentest::At32(kRecord + kCmState, kCmsIdle), fentest::At16(kRecord + kCmLinkId, 0),
                             fentest::At16(kRecord + kCmPendingOp, 0)});
        ExpectRecordWidths(watch);
    }
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpDisconnect, kCmnCompleted, kApDesc, 0, Site(0x022D667C)}}));
}

TEST_F(ConnMgrLinkTest, DisconnectRepliesThatResetOrFail) {
    struct Case {
        u32 callback, state, result, newState;
        bool reset;
        std::vector<Notice> notices;
    };
    const u32 stop = ConnMgrOnLinkStopReply_routine.address, end = ConnMgrOnLinkEndReply_routine.address;
    const u32 op = kCmOpDisconnect;
    for (const Case& c : std::vector<Case>{
             {stop, kCmsWindDown, 0, kCmsDisconnecting, true, {}},
             {stop, kCmsDisconnecting, 1, kCmsDisconnecting, true, {}},
             {stop, kCmsDisconnecting, 3, kCmsDisconnecting, true, {}},
             {stop, kCmsDisconnecting, 2, kCmsFailed, false, {{op, kCmnFailed, kApDesc, 0, Site(0x022D68AC)}}},
             {end, kCmsWindDown, 0, kCmsDisconnecting, true, {}},
             {end, kCmsDisconnecting, 3, kCmsDisconnecting, true, {}},
             {end, kCmsDisconnecting, 4, kCmsFailed, false, {{op, kCmnFailed, kApDesc, 0, Site(0x022D6680)}}},
             // the result is a halfword
             {stop, kCmsDisconnecting, 0x0101, kCmsFailed, false, {{op, kCmnFailed, kApDesc, 0, Site(0x022D68AC)}}},
             {end, kCmsDisconnecting, 0x0103, kCmsFailed, false, {{op, kCmnFailed, kApDesc, 0, Site(0x022D6680)}}}}) {
        SCOPED_TRACE((c.callback == stop ? 1000 : 2000) + c.state * 10 + c.result);
        Planted(c.state, op);
        nds->ARM9Write8(kRecord + kCmResetIssued, 0);
        Wr16(kRecord + kCmLinkId, 0x8809);
        notices.clear();
        PlantReply(19, c.result);
        fentest::MemoryWatch watch = WatchMemory();
        Run(c.callback, {kReplyRecord});
        // A reset keeps the link id and operation for its reply; a failure reports and clears the operation.
        ExpectEffect(watch, {fentest::At32(kRecord + kCmState, c.newState),
                             fentest::At16(kRecord + kCmPendingOp, c.reset ? op : 0),
                             fentest::At8(kRecord + kCmResetIssued, c.reset ? 1 : 0)});
        ExpectRecordWidths(watch);
        EXPECT_EQ(Commands(), c.reset ? std::vector<u32>{1} : std::vector<u32>{});
        EXPECT_EQ(notices, c.notices);
    }
    // Command 13 refused by the driver's state (3): reset; without a block: wound down.
    Planted(kCmsDisconnecting, op);
    nds->ARM9Write8(kRecord + kCmResetIssued, 0);
    SetState(2);
    Reply(stop, 19, 0);
    EXPECT_EQ(State(), kCmsDisconnecting);
    EXPECT_EQ(Commands(), std::vector<u32>{1});
    Planted(kCmsDisconnecting, op);
    ExhaustRing(8);
    notices.clear();
    Reply(stop, 19, 0);
    EXPECT_EQ(State(), kCmsWindDown);
    EXPECT_EQ(notices, (std::vector<Notice>{{op, kCmnEnded, kApDesc, 0, Site(0x022D68A8)}}));
}

TEST_F(ConnMgrLinkTest, LinkLevelAndLinkInformationOnlyWhileConnected) {
    u32 average = 0;
    Fake(ConnMgrSignalAverage_routine.address, [&](u32*) { return average; });
    Planted(kCmsConnected);
    struct Level {
        u32 average, level;
    };
    for (const Level& l : {Level{0, 0}, Level{15, 0}, Level{16, 1}, Level{21, 1}, Level{22, 2}, Level{27, 2},
                           Level{28, 3}, Level{255, 3}}) {
        average = l.average;
        EXPECT_EQ(RunChanging(ConnMgrLinkLevel_routine.address, {}, {}), l.level) << l.average;
    }
    Wr16(kApDesc + kCdSsidLength, 11);
    const u32 out = 0x02195100;
    Wr16(out, 0xEEEE), Wr16(out + 2, 0xEEEE);
    {
        // The SSID length's halfword alone; none through a null pointer.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrCopyLinkInfo_routine.address, {out}), kApDesc + kCdSsid);
        watch.ExpectChanges({fentest::At16(out, 11)});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrCopyLinkInfo_routine.address, {0}), kApDesc + kCdSsid);
        watch.ExpectChanges({});
    }
    for (auto [state, resetIssued] : {std::pair{kCmsConnected, 1}, std::pair{kCmsConnecting, 0}}) {
        Planted(state);
        nds->ARM9Write8(kRecord + kCmResetIssued, resetIssued);
        Wr16(out, 0xEEEE);
        EXPECT_EQ(Run(ConnMgrCopyLinkInfo_routine.address, {out}), 0u);
        EXPECT_EQ(Rd16(out), 0u);
        average = 30;
        EXPECT_EQ(Run(ConnMgrLinkLevel_routine.address, {}), state == kCmsConnected ? 3u : 0u);
    }
    Wr(kRecordPtr, 0);
    EXPECT_EQ(Run(ConnMgrLinkLevel_routine.address, {}), 0u);
    EXPECT_EQ(Run(ConnMgrCopyLinkInfo_routine.address, {out}), 0u);
    EXPECT_EQ(irqDepth, 0);
}

} // namespace
