// The chain, idle-step and reset reply callbacks, run on reply records as the
// driver hands them over; the commands they send go through the real driver
// interface and are read back from the request blocks.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/connmgr_fixture.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

namespace {
using namespace cmtest;

class ConnMgrRepliesTest : public ConnMgrTest {
protected:
    void SetUp() override {
        ConnMgrTest::SetUp();
        DriverUp(2);
    }
    void Chain(u32 command, u32 result) { Reply(ConnMgrOnChainReply_routine.address, command, result); }
    void ResetReply(u32 result) { Reply(ConnMgrOnResetReply_routine.address, 1, result); }
    // A reply as Reply hands it over, whose whole effect is `changes`.
    void ReplyChanging(u32 callback, u32 command, u32 result, const std::vector<fentest::ChangedBytes>& changes) {
        Fill(kReplyRecord, 64, 0);
        Wr16(kReplyRecord + kCmrpCommand, command);
        Wr16(kReplyRecord + kCmrpResult, result);
        fentest::MemoryWatch watch = WatchMemory();
        Run(callback, {kReplyRecord});
        watch.ExpectChanges(changes);
    }
};

TEST_F(ConnMgrRepliesTest, EachChainReplySendsTheNextCommandOrEndsTheStep) {
    struct Case {
        u32 command, pending, next, callback, driverState;
    };
    for (const Case& c : {Case{3, kCmOpOpen, 5, ConnMgrOnChainReply_routine.address, 1},
                          Case{6, kCmOpStop, 4, ConnMgrOnChainReply_routine.address, 1},
                          Case{29, kCmOpConnect, 25, ConnMgrOnChainReply_routine.address, 2},
                          Case{25, kCmOpConnect, 39, ConnMgrOnChainReply_routine.address, 2},
                          Case{39, kCmOpConnect, 12, ConnMgrOnConnectReply_routine.address, 2}}) {
        SCOPED_TRACE(c.command);
        SetState(c.driverState);
        Planted(kCmsConnecting, c.pending);
        notices.clear();
        Chain(c.command, 0);
        EXPECT_EQ(OneSent(c.next).command, c.next);
        EXPECT_EQ(Callback(c.next), c.callback);
        EXPECT_EQ(State(), kCmsConnecting) << "the step goes on";
        EXPECT_EQ(Pending(), c.pending);
        EXPECT_TRUE(notices.empty());
    }
}

TEST_F(ConnMgrRepliesTest, TheConnectChainHandsTheKeysAndTheDescriptionOn) {
    Planted(kCmsConnecting, kCmOpConnect);
    nds->ARM9Write8(kRecord + kCmWepMode, 2);
    nds->ARM9Write8(kRecord + kCmWepKeyIndex, 3);
    Chain(29, 0);
    EXPECT_EQ(Param(OneSent(25), 0), 0u) << "command 25 with flag 0";
    Chain(25, 0);
    const Sent keys = OneSent(39);
    EXPECT_EQ((std::vector<u32>{Param(keys, 0), Param(keys, 1), Param(keys, 2)}),
              (std::vector<u32>{2, kRecord + kCmWepKeys, 3}));
    // Command 12's two flags from optionFlags' (value, given) pairs 16/17 and 18/19.
    struct Case {
        u32 options, fourth, fifth;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{3u << 16, 0, 0}, Case{2u << 16, 1, 0}, Case{3u << 18, 1, 1},
                          Case{1u << 18, 1, 0}, Case{0xFu << 16, 0, 1}}) {
        SCOPED_TRACE(c.options);
        Wr(kRecord + kCmOptionFlags, c.options);
        Chain(39, 0);
        const Sent join = OneSent(12);
        EXPECT_EQ(Param(join, 0), kApDesc);
        EXPECT_EQ(Rd(join.block + 32), c.fourth);
        EXPECT_EQ(Rd16(join.block + 38), c.fifth);
    }
}

TEST_F(ConnMgrRepliesTest, ChainEndsAndFailures) {
    struct Case {
        u32 command, result, pending, state;
        Notice notice;
    };
    for (const Case& c :
         {Case{5, 0, kCmOpOpen, kCmsIdle, {kCmOpOpen, kCmnCompleted, 0, 0, Site(0x022D5FE4)}},
          Case{7, 0, kCmOpOpen, kCmsFailed, {kCmOpOpen, kCmnFailed, 0, 0, Site(0x022D5FF0)}},
          Case{3, 1, kCmOpOpen, kCmsWindDown, {kCmOpOpen, kCmnEnded, 0, 0, Site(0x022D5FF4)}},
          Case{25, 1, kCmOpConnect, kCmsWindDown, {kCmOpConnect, kCmnEnded, kApDesc, 0, Site(0x022D5FF4)}},
          Case{29, 2, kCmOpConnect, kCmsFailed, {kCmOpConnect, kCmnFailed, kApDesc, 0, Site(0x022D5FF8)}},
          Case{6, 9, kCmOpStop, kCmsFailed, {kCmOpStop, kCmnFailed, 0, 0, Site(0x022D5FF8)}},
          // Command and result are whole halfwords: 0x0101 is no result 1, 0x0105 no command 5.
          Case{6, 0x0101, kCmOpStop, kCmsFailed, {kCmOpStop, kCmnFailed, 0, 0, Site(0x022D5FF8)}},
          Case{0x0105, 0, kCmOpOpen, kCmsFailed, {kCmOpOpen, kCmnFailed, 0, 0, Site(0x022D5FF0)}}}) {
        SCOPED_TRACE(c.command * 100 + c.result);
        Planted(kCmsOpening, c.pending);
        notices.clear();
        // The state and the operation the notice took.
        ReplyChanging(ConnMgrOnChainReply_routine.address, c.command, c.result,
                      {fentest::At32(kRecord + kCmState, c.state), fentest::At16(kRecord + kCmPendingOp, 0)});
        EXPECT_EQ(notices, std::vector<Notice>{c.notice});
        EXPECT_TRUE(Commands().empty());
    }
}

TEST_F(ConnMgrRepliesTest, TheCloseChainEndsOnlyWhenTheInterfaceEnds) {
    Planted(kCmsClosing, kCmOpClose);
    SetState(2);
    Chain(4, 0);
    EXPECT_EQ(State(), kCmsFailed) << "a driver not stopped keeps the interface";
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpClose, kCmnFailed, 0, 0, Site(0x022D5FE0)}}));
    notices.clear();
    Planted(kCmsClosing, kCmOpClose);
    SetState(0);
    Chain(4, 0);
    EXPECT_EQ(State(), kCmsInitialised);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpClose, kCmnCompleted, 0, 0, Site(0x022D5FDC)}}));
}

TEST_F(ConnMgrRepliesTest, ANextCommandRefusedFailsWithTheConnectsDescription) {
    Planted(kCmsConnecting, kCmOpConnect);
    Wr16(kInterface + kDiStarted, 0); // the interface refuses every command
    Chain(29, 0);
    EXPECT_EQ(State(), kCmsFailed);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnFailed, kApDesc, 0, Site(0x022D5FF0)}}));
}

TEST_F(ConnMgrRepliesTest, ANextCommandWithoutARequestBlockWindsTheStepDown) {
    Planted(kCmsOpening, kCmOpOpen);
    ExhaustRing(1);
    Chain(3, 0);
    EXPECT_EQ(State(), kCmsWindDown);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpOpen, kCmnEnded, 0, 0, 1711}}));
}

TEST_F(ConnMgrRepliesTest, TheIdleReplyEndsTheStepOrResets) {
    auto Idle = [&](u32 result, const std::vector<fentest::ChangedBytes>& rows) {
        PlantReply(11, result);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnIdleReply_routine.address, {kReplyRecord});
        ExpectEffect(watch, rows);
    };
    Planted(kCmsScanStopping, kCmOpScanStop);
    Idle(0, {fentest::At32(kRecord + kCmState, kCmsIdle), fentest::At16(kRecord + kCmPendingOp, 0)});
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpScanStop, kCmnCompleted, 0, 0, Site(0x022D6350)}}));
    notices.clear();
    Planted(kCmsScanStopping, kCmOpScanStop);
    Idle(1, {fentest::At8(kRecord + kCmResetIssued, 1)});
    EXPECT_EQ(OneSent(1).command, 1u);
    EXPECT_TRUE(notices.empty());
    Idle(4, {fentest::At32(kRecord + kCmState, kCmsFailed), fentest::At16(kRecord + kCmPendingOp, 0)});
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpScanStop, kCmnFailed, 0, 0, Site(0x022D6354)}}));
    // The result is a halfword: 0x0100 is no success and 0x0101 no reset.
    for (u32 result : {0x0100u, 0x0101u}) {
        SCOPED_TRACE(result);
        notices.clear();
        Planted(kCmsScanStopping, kCmOpScanStop);
        Idle(result, {fentest::At32(kRecord + kCmState, kCmsFailed), fentest::At16(kRecord + kCmPendingOp, 0)});
        EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpScanStop, kCmnFailed, 0, 0, Site(0x022D6354)}}));
        EXPECT_TRUE(Commands().empty());
    }
}

TEST_F(ConnMgrRepliesTest, TheResetReplyFinishesTheStepItWoundDown) {
    struct Case {
        u32 state, pending, newState;
        Notice notice;
    };
    for (const Case& c :
         {Case{kCmsScanStarting, kCmOpScanStart, kCmsIdle, {kCmOpScanStart, kCmnEnded, 0, 0, Site(0x022D6BB0)}},
          Case{kCmsScanning, kCmOpScanResult, kCmsIdle, {kCmOpScanResult, kCmnEnded, 0, 0, Site(0x022D6BB0)}},
          Case{kCmsScanStopping, kCmOpScanStop, kCmsIdle, {kCmOpScanStop, kCmnCompleted, 0, 0, Site(0x022D6BB4)}},
          Case{kCmsConnected,
               kCmOpDisconnect,
               kCmsIdle,
               {kCmOpDisconnect, kCmnCompleted, kApDesc, 1, Site(0x022D6BC8)}},
          Case{kCmsWindDown, 0, kCmsIdle, {0, kCmnCompleted, kApDesc, 1, Site(0x022D6BC8)}},
          Case{kCmsDisconnecting,
               kCmOpDisconnect,
               kCmsIdle,
               {kCmOpDisconnect, kCmnCompleted, kApDesc, 0, Site(0x022D6BCC)}},
          Case{kCmsConnecting, kCmOpConnect, kCmsIdle, {kCmOpConnect, kCmnEnded, kApDesc, 0, Site(0x022D6BC4)}},
          Case{kCmsIdle, kCmOpScanStart, kCmsFailed, {kCmOpScanStart, kCmnFailed, 0, kCmsFailed, 2393}},
          Case{kCmsStopping, kCmOpStop, kCmsFailed, {kCmOpStop, kCmnFailed, 0, kCmsFailed, 2393}}}) {
        SCOPED_TRACE(c.state);
        Planted(c.state, c.pending);
        nds->ARM9Write8(kRecord + kCmResetIssued, 1);
        Wr(kRecord + kCmDmaChannel, 2);    // beside the reset flag, left alone
        Wr16(kRecord + kCmLinkId, 0x5A55); // both bytes cleared
        notices.clear();
        std::vector<fentest::ChangedBytes> rows{
            fentest::At32(kRecord + kCmState, c.newState), fentest::At16(kRecord + kCmPendingOp, 0),
            fentest::At8(kRecord + kCmResetIssued, 0), fentest::At16(kRecord + kCmLinkId, 0)};
        // A connect's failure status is taken (and cleared) for the retry.
        if (c.state == kCmsConnecting) rows.push_back(fentest::At16(kRecord + kCmConnectFailStatus, 0));
        ReplyChanging(ConnMgrOnResetReply_routine.address, 1, 0, rows);
        EXPECT_EQ(notices, std::vector<Notice>{c.notice});
        EXPECT_TRUE(Commands().empty());
    }
    // Closing goes on with command 6.
    Planted(kCmsClosing, kCmOpClose);
    notices.clear();
    ResetReply(0);
    EXPECT_EQ(OneSent(6).command, 6u);
    EXPECT_EQ(Callback(6), ConnMgrOnChainReply_routine.address);
    EXPECT_EQ(State(), kCmsClosing);
    EXPECT_TRUE(notices.empty());
    // A driver that refuses command 6 (its ring full in state 1) fails the close.
    Planted(kCmsClosing, kCmOpClose);
    ExhaustRing(1);
    notices.clear();
    ResetReply(0);
    EXPECT_EQ(State(), kCmsFailed);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpClose, kCmnFailed, 0, 0, Site(0x022D6BD8)}}));
    notices.clear();
    // A failed reset: the flag stays, no second reset can be sent. One whose result is in its high byte
    // alone fails the same way.
    for (u32 result : {2u, 0x0100u}) {
        SCOPED_TRACE(result);
        notices.clear();
        Planted(kCmsConnected, kCmOpDisconnect);
        nds->ARM9Write8(kRecord + kCmResetIssued, 1);
        ResetReply(result);
        EXPECT_EQ(State(), kCmsFailed);
        EXPECT_EQ(ResetIssued(), 1u);
        EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpDisconnect, kCmnFailed, 0, 0, 2400}}));
    }
}

TEST_F(ConnMgrRepliesTest, AConnectRefusedWithStatus18IsTriedOnceMore) {
    Planted(kCmsConnecting, kCmOpConnect);
    Wr16(kApDesc + kCdJoinFlags, 0x0003);
    Wr16(kApDesc + kCdJoinFlags + 2, 0x6B5A); // the description's next halfword, kept
    Wr16(kRecord + kCmConnectFailStatus, 18);
    ResetReply(0);
    const Sent retry = OneSent(12);
    EXPECT_EQ(Param(retry, 0), kApDesc);
    EXPECT_EQ(Callback(12), ConnMgrOnConnectReply_routine.address);
    EXPECT_EQ(Rd16(kApDesc + kCdJoinFlags), 0x0027u);
    EXPECT_EQ(Rd16(kApDesc + kCdJoinFlags + 2), 0x6B5Au);
    EXPECT_EQ(Rd16(kRecord + kCmConnectFailStatus), 0u);
    EXPECT_EQ(State(), kCmsConnecting);
    EXPECT_TRUE(notices.empty());
    // Refused again with 18: the retry flags are set, the connect ends.
    Wr16(kRecord + kCmConnectFailStatus, 18);
    ResetReply(0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(State(), kCmsIdle);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnEnded, kApDesc, 18, Site(0x022D6BC4)}}));
    // Another status is not retried, even one whose low byte is 18; the whole halfword reaches the notice.
    Planted(kCmsConnecting, kCmOpConnect);
    Wr16(kApDesc + kCdJoinFlags, 0);
    Wr16(kRecord + kCmConnectFailStatus, 0x8012);
    notices.clear();
    ResetReply(0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnEnded, kApDesc, 0x8012, Site(0x022D6BC4)}}));
    // Only one of the two retry flags set: the retry still runs and sets both.
    Planted(kCmsConnecting, kCmOpConnect);
    Wr16(kApDesc + kCdJoinFlags, 0x8020);
    Wr16(kRecord + kCmConnectFailStatus, 18);
    notices.clear();
    ResetReply(0);
    EXPECT_EQ(Param(OneSent(12), 0), kApDesc);
    EXPECT_EQ(Rd16(kApDesc + kCdJoinFlags), 0x8024u);
    EXPECT_TRUE(notices.empty());
    // A refused retry fails the connect.
    Planted(kCmsConnecting, kCmOpConnect);
    Wr16(kApDesc + kCdJoinFlags, 0);
    Wr16(kRecord + kCmConnectFailStatus, 18);
    ExhaustRing(1);
    notices.clear();
    ResetReply(0);
    EXPECT_EQ(State(), kCmsFailed);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnFailed, kApDesc, 18, Site(0x022D6BC0)}}));
}

} // namespace
