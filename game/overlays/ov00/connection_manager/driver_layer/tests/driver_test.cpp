// Layer 1 opens, stops, closes and resets the wireless driver through overlay
// 0's real driver interface; a scripted ARM7 answers the request blocks
// through the real FIFO receive interrupt, so each chain runs to its end.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/connmgr_fixture.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

namespace {
using namespace cmtest;

class ConnMgrDriverTest : public ConnMgrTest {
protected:
    static constexpr u32 kConfig = 0x02192000, kUserBuffer = 0x02193000;

    void SetUp() override {
        ConnMgrTest::SetUp();
        Planted(kCmsInitialised);
        Wr(kStatusWord, 0x0001); // the ARM7's driver is there
    }
    void Config(u32 dma, u32 buffer, u32 size, u32 replace) {
        Wr(kConfig + kCcDmaChannel, dma), Wr(kConfig + kCcBuffer, buffer), Wr(kConfig + kCcBufferSize, size);
        Wr(kConfig + kCcReplaceOldest, replace);
    }
    u32 Open(u32 config) { return Run(ConnMgrDriverOpen_routine.address, {config, kNotify}); }
    // The ARM7 answers the one block just sent with `result`.
    void Answer(u32 command, u32 result) {
        const Sent s = OneSent(command);
        if (s.block != 0) Arm7Reply(s.block, result);
    }
};

TEST_F(ConnMgrDriverTest, TheOpenChainRunsCommandsThreeAndFiveToTheIdleState) {
    Config(6, kUserBuffer + 1, 15, 1);
    Fill(kUserBuffer, 32, 0xAA);
    EXPECT_EQ(Open(kConfig), kCmrStarted);
    EXPECT_EQ(State(), kCmsOpening);
    EXPECT_EQ(Pending(), kCmOpOpen);
    EXPECT_EQ(Rd(kRecord + kCmDmaChannel), 2u);
    EXPECT_EQ(Rd(kRecord + kCmUserBuffer), kUserBuffer + 4);
    EXPECT_EQ(Rd(kRecord + kCmUserBufferSize), 12u);
    EXPECT_EQ(Rd(kRecord + kCmApListReplaceOldest), 1u);
    EXPECT_EQ(Bytes(kUserBuffer, 20),
              (std::vector<u8>{0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(Rd(kInterface + kDiStaging), kRecord) << "the driver works in the record's first bytes";
    EXPECT_EQ(Rd(kStaging + kDsIndicationCb), ConnMgrOnLinkIndication_routine.address);
    EXPECT_EQ(irqDepth, 0);
    SetState(1);
    Answer(3, 0);
    SetState(2);
    EXPECT_EQ(Callback(5), ConnMgrOnChainReply_routine.address);
    Answer(5, 0);
    EXPECT_EQ(State(), kCmsIdle);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpOpen, kCmnCompleted, 0, 0, Site(0x022D5FE4)}}));
    EXPECT_EQ(Pending(), 0u);
    // Open again: already done, the configuration untouched.
    Config(1, 0, 0, 0);
    EXPECT_EQ(Open(kConfig), kCmrDone);
    EXPECT_EQ(Rd(kRecord + kCmDmaChannel), 2u);
}

TEST_F(ConnMgrDriverTest, TheConfigurationTakesABufferOnlyWithTwelveBytesPastItsAlignment) {
    struct Case {
        u32 config, buffer, size, userBuffer, userSize;
    };
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{kConfig, kUserBuffer + 1, 14, 0, 0},
                          Case{kConfig, kUserBuffer, 12, kUserBuffer, 12}, Case{kConfig, kUserBuffer, 11, 0, 0},
                          Case{kConfig, kUserBuffer + 3, 100, kUserBuffer + 4, 99},
                          Case{kConfig, kUserBuffer + 1, 0x1000F, kUserBuffer + 4, 0x1000C}}) {
        SCOPED_TRACE(c.size);
        Fill(kRecord + kCmDmaChannel, 20, 0xEE);
        Config(0xFFFF0001, c.buffer, c.size, 0x80010007);
        Fill(kUserBuffer, 128, 0xAA);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrApplyConfig_routine.address, {c.config, kNotify + 4});
        // The four settings and the callback; the buffer taken cleared to its last byte and no further.
        std::vector<fentest::ChangedBytes> rows{
            fentest::At32(kRecord + kCmDmaChannel, c.config ? 1 : 3),
            fentest::At32(kRecord + kCmUserBuffer, c.userBuffer),
            fentest::At32(kRecord + kCmUserBufferSize, c.userSize),
            fentest::At32(kRecord + kCmApListReplaceOldest, c.config ? 0x80010007 : 0),
            fentest::At32(kRecord + kCmNotifyCallback, kNotify + 4)};
        if (c.userSize) rows.push_back(fentest::ZerosAt(c.userBuffer, c.userSize));
        // The fill stores halfwords: an odd size writes the byte after the buffer back as it was.
        if (c.userSize % 2) rows.push_back(fentest::At8(c.userBuffer + c.userSize, 0xAA));
        watch.ExpectChanges(rows);
    }
}

TEST_F(ConnMgrDriverTest, OpenOutcomes) {
    // No ARM7 driver: DrvInit cannot start the interface.
    SetArm7Ready(false);
    Config(1, 0, 0, 5);
    EXPECT_EQ(Open(kConfig), kCmrNoDriver);
    EXPECT_EQ(State(), kCmsInitialised);
    EXPECT_EQ(Rd(kRecord + kCmApListReplaceOldest), 5u) << "the configuration is applied first";
    SetArm7Ready(true);
    // The interface starts but reports no driver: it is ended again.
    Wr(kStatusWord, 0);
    EXPECT_EQ(Open(0), kCmrNoDriver);
    EXPECT_EQ(State(), kCmsInitialised);
    EXPECT_EQ(Rd(kInterface + kDiStarted) & 0xFFFF, 0u);
    EXPECT_EQ(Rd(kRecord + kCmDmaChannel), 3u);
    Wr(kStatusWord, 1);
    // The interface already runs: failed for good.
    ASSERT_EQ(Start(), 0u);
    EXPECT_EQ(Open(0), kCmrFailed);
    EXPECT_EQ(State(), kCmsFailed);
    EXPECT_EQ(Open(0), kCmrRefused);
    EXPECT_EQ(irqDepth, 0);
    for (auto [state, result] : {std::pair{kCmsOpening, kCmrBusy}, std::pair{kCmsScanning, kCmrRefused},
                                 std::pair{kCmsWindDown, kCmrRefused}}) {
        Wr(kRecord + kCmState, state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Open(0), result);
        watch.ExpectChanges({}); // refused before anything is taken
    }
    Wr(kRecordPtr, 0);
    Wr(kCmState, kCmsIdle); // where a null record's state would be read
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Open(0), kCmrRefused);
    watch.ExpectChanges({});
}

TEST_F(ConnMgrDriverTest, AStopWithoutARequestBlockChangesNothing) {
    Planted(kCmsIdle);
    DriverUp(2);
    Wr16(kRecord + kCmPendingOp, kCmOpScanStart);
    ExhaustRing(2);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(ConnMgrSendCmd6_routine.address, {}), kCmrNoRequest);
    ExpectEffect(watch, {});
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ConnMgrDriverTest, TheStopChainRunsSixAndFourThenEndsTheInterface) {
    Planted(kCmsIdle, kCmOpScanStart);
    DriverUp(2);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrSendCmd6_routine.address, {}), kCmrStarted);
        ExpectEffect(watch, {fentest::At32(kRecord + kCmState, kCmsStopping),
                             fentest::At16(kRecord + kCmPendingOp, kCmOpStop)});
    }
    EXPECT_EQ(Callback(6), ConnMgrOnChainReply_routine.address);
    EXPECT_EQ(Run(ConnMgrSendCmd6_routine.address, {}), kCmrBusy);
    SetState(1);
    Answer(6, 0);
    SetState(0);
    Answer(4, 0);
    EXPECT_EQ(State(), kCmsInitialised);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpStop, kCmnCompleted, 0, 0, Site(0x022D5FDC)}}));
    EXPECT_EQ(Rd(kInterface + kDiStaging), 0u) << "the interface ended";
    EXPECT_EQ(Run(ConnMgrSendCmd6_routine.address, {}), kCmrDone);
    for (u32 state : {kCmsConnected, kCmsFailed, kCmsScanning}) {
        Wr(kRecord + kCmState, state);
        EXPECT_EQ(Run(ConnMgrSendCmd6_routine.address, {}), kCmrRefused);
    }
    // Refused by the driver interface (not started): failed.
    Wr(kRecord + kCmState, kCmsIdle);
    EXPECT_EQ(Run(ConnMgrSendCmd6_routine.address, {}), kCmrFailed);
    EXPECT_EQ(State(), kCmsFailed);
    // No record: refused.
    Wr(kRecordPtr, 0);
    Wr(kCmState, kCmsInitialised); // where a null record's state would be read
    EXPECT_EQ(Run(ConnMgrSendCmd6_routine.address, {}), kCmrRefused);
}

TEST_F(ConnMgrDriverTest, CloseWalksTheDriverDownFromItsLevel) {
    struct Case {
        u32 state, driverState;
        u8 resetIssued;
        u32 result, newState;
        std::vector<u32> commands;
    };
    for (const Case& c :
         {Case{kCmsIdle, 0, 0, kCmrDone, kCmsInitialised, {}}, Case{kCmsIdle, 1, 0, kCmrStarted, kCmsClosing, {4}},
          Case{kCmsWindDown, 2, 0, kCmrStarted, kCmsClosing, {6}},
          Case{kCmsConnected, 5, 0, kCmrStarted, kCmsClosing, {1}},
          Case{kCmsConnected, 5, 1, kCmrStarted, kCmsClosing, {}},
          Case{kCmsScanning, 5, 0, kCmrStarted, kCmsClosing, {}},
          Case{kCmsInitialised, 5, 0, kCmrDone, kCmsInitialised, {}},
          Case{kCmsClosing, 5, 0, kCmrBusy, kCmsClosing, {}},
          Case{kCmsConnecting, 5, 0, kCmrRefused, kCmsConnecting, {}},
          Case{kCmsFailed, 0, 0, kCmrRefused, kCmsFailed, {}}}) {
        SCOPED_TRACE(c.state * 100 + c.driverState);
        Fresh();
        Planted(c.state, kCmOpScanStart);
        nds->ARM9Write8(kRecord + kCmResetIssued, c.resetIssued);
        Wr16(kInterface + kDiStarted, 0);
        Wr(kInterface + kDiStaging, 0);
        DriverUp(c.driverState);
        Wr16(kStatus + 2, 0x5A3C); // the ARM7's halfword after the state, in its word
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrDriverClose_routine.address, {}), c.result);
        // Closed at once clears the pending operation; a started close names its own.
        const u32 pending = c.result == kCmrStarted                                ? kCmOpClose
                            : c.newState == kCmsInitialised && c.state == kCmsIdle ? 0
                                                                                   : kCmOpScanStart;
        const bool reset = c.commands == std::vector<u32>{1};
        ExpectEffect(watch,
                     {fentest::At32(kRecord + kCmState, c.newState), fentest::At16(kRecord + kCmPendingOp, pending),
                      fentest::At8(kRecord + kCmResetIssued, reset ? 1 : c.resetIssued)});
        EXPECT_EQ(Commands(), c.commands);
        if (reset) {
            EXPECT_EQ(Callback(1), ConnMgrOnResetReply_routine.address);
        } else if (!c.commands.empty()) {
            EXPECT_EQ(Callback(c.commands[0]), ConnMgrOnChainReply_routine.address);
        }
        EXPECT_EQ(irqDepth, 0);
    }
    // No record: refused before any state is read, even where a state sits at the null record's field.
    Fresh();
    Planted(kCmsConnected);
    Wr(kRecordPtr, 0);
    Wr(kCmState, kCmsScanning);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(ConnMgrDriverClose_routine.address, {}), kCmrRefused);
    watch.ExpectChanges({});
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(ConnMgrDriverTest, TheCloseChainFromALinkEndsWithTheInterface) {
    Planted(kCmsConnected);
    DriverUp(5);
    ASSERT_EQ(Run(ConnMgrDriverClose_routine.address, {}), kCmrStarted);
    SetState(2);
    Answer(1, 0);
    EXPECT_EQ(ResetIssued(), 0u);
    SetState(1);
    Answer(6, 0);
    SetState(0);
    Answer(4, 0);
    EXPECT_EQ(State(), kCmsInitialised);
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpClose, kCmnCompleted, 0, 0, Site(0x022D5FDC)}}));
}

TEST_F(ConnMgrDriverTest, ACloseWhoseResetFindsNoRequestBlockCanBeRepeated) {
    Planted(kCmsConnected);
    DriverUp(5);
    ExhaustRing(5);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(ConnMgrDriverClose_routine.address, {}), kCmrNoRequest);
    // No reset runs: the flag set for command 1 is put back; state and pending operation stay.
    ExpectEffect(watch, {watch.Kept(kRecord + kCmResetIssued, 1)});
    EXPECT_EQ(State(), kCmsConnected);
    EXPECT_EQ(ResetIssued(), 0u);
    // Blocks back: the repeated close sends the reset instead of waiting for one.
    Wr16(kInterface + kDiStarted, 0);
    Wr(kInterface + kDiStaging, 0);
    DriverUp(5);
    EXPECT_EQ(Run(ConnMgrDriverClose_routine.address, {}), kCmrStarted);
    EXPECT_EQ(Commands(), std::vector<u32>{1});
}

TEST_F(ConnMgrDriverTest, TheResetIsSentOnceAndARefusalIsReported) {
    Planted(kCmsConnected, kCmOpDisconnect);
    DriverUp(5);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrResetLink_routine.address, {});
        ExpectEffect(watch, {fentest::At8(kRecord + kCmResetIssued, 1)});
    }
    EXPECT_EQ(Callback(1), ConnMgrOnResetReply_routine.address);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrResetLink_routine.address, {});
        watch.ExpectUnchanged(); // sent already: nothing is sent again
    }
    EXPECT_EQ(Commands(), std::vector<u32>{1});
    EXPECT_TRUE(notices.empty());
    // The interface gone: command 1 is refused.
    Planted(kCmsConnecting, kCmOpConnect);
    nds->ARM9Write8(kRecord + kCmResetIssued, 0);
    Wr16(kInterface + kDiStarted, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(ConnMgrResetLink_routine.address, {});
    // The flag stays set (no reply clears it), the pending operation is reported and cleared.
    ExpectEffect(watch, {fentest::At8(kRecord + kCmResetIssued, 1), fentest::At32(kRecord + kCmState, kCmsFailed),
                         fentest::At16(kRecord + kCmPendingOp, 0)});
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnFailed, 0, 0, 1552}}));
    EXPECT_TRUE(Commands().empty());
}

} // namespace
