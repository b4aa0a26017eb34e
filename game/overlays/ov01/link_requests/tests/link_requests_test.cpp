// The target-state requests cell by cell, the driver steps with their
// accepted answers and error marking, the exchange start, and the sends with
// their size limit and the one-outstanding-send rule. The driver is the real
// one with the scripted ARM7: a step's command is taken in the driver states
// that allow it and refused (3) in the others.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov01/tests/link_fixture.h"

namespace link_requests_test {
namespace {
using namespace ov01link;

// A driver command a step sends: a driver state that takes it and one that
// refuses it, and the completion routine the step registers.
struct Command {
    u32 number, takes, refuses, completion;
};
const Command kStart{3, 0, 1, 0}, kStop{4, 1, 2, 0}, kUp{5, 1, 2, 0}, kReset{1, 2, 1, 0};

class Ov1LinkRequestsTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        UseRealDriver(2);
    }
    // Blocks the driver takes: a host block without user data, period 200 on
    // channel 3; a scan block over the scan result buffer, channel 3, time 33;
    // a scan result of 32 halfwords.
    void PlantStepBlocks() {
        Fill(kHostParamsAt, 64, 0);
        Put16(kHostParamsAt + 24, 200);
        Put16(kHostParamsAt + 50, 3);
        Fill(kScanParamsAt, 32, 0);
        Plant32(kScanParamsAt + kSpResult, kScanResultAt);
        Put16(kScanParamsAt + kSpChannel, 3);
        Put16(kScanParamsAt + kSpMacValue, 33);
        Put16(kScanResultAt, 32);
    }
    // The command sent since the last look, or ~0 when none was.
    u32 SentCommand() {
        const std::vector<u32> blocks = Arm7Received();
        EXPECT_LE(blocks.size(), 1u);
        return blocks.empty() ? ~0u : Peek16(blocks[0] + ov00::kDrCommand);
    }
};

// The link's state and target words, each stored whole.
u32 LinkWordWidths(u32 address) { return address == kState + kLsState || address == kState + kLsTarget ? 4 : 0; }

// What a request does in one state: the step's command (0 = none), and
// whether the target is written.
struct Cell {
    u32 command;
    bool target;
};
constexpr Cell kNothing{0, false}, kTargetOnly{0, true};

TEST_F(Ov1LinkRequestsTest, EachRequestActsOnlyInTheCellsOfItsRow) {
    const u32 start = kStart.number, stop = kStop.number, up = kUp.number, reset = kReset.number;
    const std::map<u32, std::pair<Command, u32>> commands = {
        {start, {kStart, Ov1OnStartDone_routine.address}},
        {stop, {kStop, Ov1OnStopDone_routine.address}},
        {up, {kUp, Ov1OnStepUpDone_routine.address}},
        {reset, {kReset, Ov1OnResetDone_routine.address}},
    };
    struct Row {
        const fen::Routine& request;
        u32 target;
        Cell cells[7]; // states 0 to 6
    } rows[] = {
        {Ov1LinkRequestStop_routine,
         0,
         {kNothing, {stop, true}, kNothing, kTargetOnly, {reset, true}, {reset, true}, kNothing}},
        {Ov1LinkRequestIdle_routine,
         1,
         {{start, true}, kNothing, kNothing, kTargetOnly, {reset, true}, {reset, true}, kNothing}},
        {Ov1LinkRequestHost_routine,
         4,
         {{start, true}, {up, true}, kNothing, kTargetOnly, kNothing, {reset, true}, kNothing}},
        {Ov1LinkRequestChild_routine,
         5,
         {{start, true}, {up, true}, kNothing, kTargetOnly, {reset, true}, kNothing, kNothing}},
    };
    for (const Row& row : rows) {
        // The state is a word: one past a halfword is no state of the row, whatever its low half.
        for (u32 state : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 0x10000u, 0x10001u, 0x10003u, 0x10004u, 0x10005u}) {
            for (bool accepted : {true, false}) {
                const Cell& cell = state < 7 ? row.cells[state] : kNothing;
                if (cell.command == 0 && !accepted) continue;
                SCOPED_TRACE(testing::Message() << std::hex << row.request.address << std::dec << " in state "
                                                << state << (accepted ? " taken" : " refused"));
                if (cell.command != 0) {
                    const Command& command = commands.at(cell.command).first;
                    RestartDriver(accepted ? command.takes : command.refuses);
                }
                SetLink(state, 0x77);
                Plant32(kState + kLsMeasure, 0xA5A5A500); // a store too narrow shows
                const u32 stamp = (Peek32(kSerialCell) + 1) & 0xFFFF;
                fentest::MemoryWatch watch = WatchMemory();
                const u32 r0 = Call(row.request, {0x02361100, 5}).r0;
                // Of the link's records: the host and child requests' data
                // (their own test below), the target, the state the step leaves,
                // and the channel measure a step up asks for.
                std::vector<fentest::ChangedBytes> rows;
                if (&row.request == &Ov1LinkRequestHost_routine)
                    rows = {fentest::At32(kRequest + kReqHostRecord, 0),
                            fentest::At32(kRequest + kReqAnnounce, 0x02361100),
                            fentest::At16(kRequest + kReqAnnounceLength, 5), fentest::At16(kState + kLsStamp, stamp)};
                if (&row.request == &Ov1LinkRequestChild_routine)
                    rows = {fentest::At32(kRequest + kReqJoinFilter, 0x02361100),
                            fentest::At32(kRequest + kReqHostRecord, 0)};
                if (cell.target) rows.push_back(fentest::At32(kState + kLsTarget, row.target));
                if (cell.command != 0)
                    rows.push_back(fentest::At32(kState + kLsState, accepted ? kLinkBusy : kLinkError));
                if (cell.command == up) rows.push_back(fentest::At32(kState + kLsMeasure, 1));
                watch.ExpectChangesWithin({{kState, kState + 0x200}}, rows);
                // The state and target are words: a busy state or a target below 0x100 stored over a
                // small one shows its width only here.
                watch.ExpectFieldWidths(LinkWordWidths);
                const u32 sent = SentCommand();
                if (cell.command != 0) {
                    EXPECT_EQ(sent, accepted ? cell.command : ~0u);
                    if (accepted) {
                        EXPECT_EQ(DriverCallback(cell.command), commands.at(cell.command).second);
                    }
                    EXPECT_EQ(r0, accepted ? 1u : 0u) << "the step's result";
                    EXPECT_EQ(State(), accepted ? kLinkBusy : kLinkError);
                } else {
                    EXPECT_EQ(sent, ~0u);
                    EXPECT_EQ(State(), state);
                }
                EXPECT_EQ(Target(), cell.target ? row.target : 0x77u);
            }
        }
    }
}

TEST_F(Ov1LinkRequestsTest, HostAndChildRequestsKeepTheirDataInEveryState) {
    for (u32 state : {kLinkError, kLinkBusy, kLinkHost}) {
        SCOPED_TRACE(state);
        Fill(kRequest, 0x18, 0xCC);
        Plant32(kState + kLsStamp, 0);
        Plant32(kSerialCell, 0x5677); // the driver's serial: the next is 0x5678
        SetLink(state, 1);
        fentest::MemoryWatch host = WatchMemory();
        Call(Ov1LinkRequestHost_routine, {0x02361100, 0x10024});
        // The request's words, the announce length the low half of r1, the
        // time stamp's low half as a halfword, the target; the state stays.
        std::vector<fentest::ChangedBytes> changes = {
            fentest::At32(kRequest + kReqHostRecord, 0), fentest::At32(kRequest + kReqAnnounce, 0x02361100u),
            fentest::At16(kRequest + kReqAnnounceLength, 0x24), fentest::At16(kState + kLsStamp, 0x5678),
            fentest::At32(kSerialCell, 0x5678)};
        // Only a busy link takes the target without a step of its own.
        if (state == kLinkBusy) changes.push_back(fentest::At32(kState + kLsTarget, 4));
        host.ExpectChanges(changes);
        Fill(kRequest, 0x18, 0xCC);
        SetLink(state, 1);
        fentest::MemoryWatch child = WatchMemory();
        Call(Ov1LinkRequestChild_routine, {kJoinFilter});
        EXPECT_EQ(Peek32(kRequest + kReqJoinFilter), kJoinFilter);
        EXPECT_EQ(Peek32(kRequest + kReqHostRecord), 0u);
        if (state != kLinkHost) { // a host's child request resets the link: the driver's too
            changes = {fentest::At32(kRequest + kReqJoinFilter, kJoinFilter),
                       fentest::At32(kRequest + kReqHostRecord, 0)};
            if (state == kLinkBusy) changes.push_back(fentest::At32(kState + kLsTarget, 5));
            child.ExpectChanges(changes);
        }
    }
}

TEST_F(Ov1LinkRequestsTest, AbortForcesCommandOneFromEveryStateAndLeavesTargetStopped) {
    for (u32 state = 0; state < 6; state++) {
        for (bool taken : {true, false}) {
            SCOPED_TRACE(testing::Message() << state << (taken ? " taken" : " refused"));
            RestartDriver(taken ? kReset.takes : kReset.refuses);
            SetLink(state, 4);
            {
                // The link's state (busy, or failed on a refusal) and its target alone.
                fentest::MemoryWatch watch = WatchMemory();
                Call(Ov1LinkAbort_routine, {});
                watch.ExpectChanges(DriverAsLeft(watch) +
                                    std::vector{fentest::At32(kState + kLsState, taken ? kLinkBusy : kLinkError),
                                                fentest::At32(kState + kLsTarget, kLinkStopped)});
                watch.ExpectFieldWidths(LinkWordWidths);
            }
            EXPECT_EQ(SentCommand(), taken ? 1u : ~0u) << "only the abort's own reset";
            if (taken) {
                EXPECT_EQ(DriverCallback(1), Ov1OnResetDone_routine.address);
            }
            EXPECT_EQ(State(), taken ? kLinkBusy : kLinkError);
            EXPECT_EQ(Target(), kLinkStopped);
        }
    }
}

TEST_F(Ov1LinkRequestsTest, StepsReportTheirDriversAnswerAndOnlyTheMarkingOnesFail) {
    // The indication routine is no command: the driver takes it while
    // started (command ~0 below) and refuses it once finished.
    // Each step's one driver call, with its whole arguments (the connect's
    // host record from the request, r2 0, r3 1 and its stack word 0; the
    // command 33 step hands on its own r0).
    constexpr u32 kHostRecord = 0x02361200, kCmd33Value = 0x4321;
    struct Step {
        const fen::Routine& step;
        Command command;
        bool marks;
        const fen::Routine& driver;
        fentest::ArgList args;
    } steps[] = {
        {Ov1StepStart_routine,
         {3, 0, 1, Ov1OnStartDone_routine.address},
         true,
         DrvForwardB_routine,
         {Ov1OnStartDone_routine.address}},
        {Ov1StepStop_routine,
         {4, 1, 2, Ov1OnStopDone_routine.address},
         true,
         DrvCmdSend4_routine,
         {Ov1OnStopDone_routine.address}},
        {Ov1StepUp_routine,
         {5, 1, 2, Ov1OnStepUpDone_routine.address},
         true,
         DrvCmdSend5_routine,
         {Ov1OnStepUpDone_routine.address}},
        {Ov1StepDown_routine,
         {6, 2, 1, Ov1OnStepDownDone_routine.address},
         true,
         DrvCmdSend6_routine,
         {Ov1OnStepDownDone_routine.address}},
        {Ov1StepIndication_routine,
         {~0u, 2, 2, 0},
         true,
         DrvSetIndicationCallback_routine,
         {Ov1OnIndication_routine.address}},
        {Ov1StepHostParams_routine,
         {7, 2, 1, Ov1OnHostParamsDone_routine.address},
         false,
         DrvCmdSend7_routine,
         {Ov1OnHostParamsDone_routine.address, kHostParamsAt}},
        {Ov1StepScan_routine,
         {10, 2, 1, Ov1OnScanEvent_routine.address},
         false,
         DrvCmdSend10_routine,
         {Ov1OnScanEvent_routine.address, kScanParamsAt}},
        {Ov1StepScanEnd_routine,
         {11, 5, 2, Ov1OnScanEndDone_routine.address},
         false,
         DrvCmdSend11_routine,
         {Ov1OnScanEndDone_routine.address}},
        {Ov1StepConnect_routine,
         {12, 2, 1, Ov1OnConnectEvent_routine.address},
         false,
         DrvCmdSend12_routine,
         {Ov1OnConnectEvent_routine.address, kHostRecord, 0, 1, 0}},
        {Ov1StepCmd33_routine,
         {33, 7, 2, Ov1OnCmd33Done_routine.address},
         false,
         DrvCmdSend33_routine,
         {Ov1OnCmd33Done_routine.address, kCmd33Value}},
    };
    PlantStepBlocks();
    WatchDriver();
    Through(DrvCmdSend33_routine.address, &DrvCmdSend33);
    Plant32(kRequest + kReqHostRecord, kHostRecord);
    Put16(kHostRecord, 32);
    for (const Step& s : steps) {
        for (bool taken : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << s.step.address << std::dec << (taken ? " taken" : " refused"));
            RestartDriver(taken ? s.command.takes : s.command.refuses);
            const bool indication = s.command.number == ~0u;
            const u32 interfaceIndication = kDrvStaging + ov00::kDsIndicationCb;
            if (indication) {
                Plant32(interfaceIndication, 0);
                if (!taken) UnstartDriver();
            }
            SetLink(kLinkBusy, 4);
            Plant32(kState + kLsMeasure, 0xA5A5A500); // a store too narrow shows
            if (&s.step == &Ov1StepUp_routine)
                Through(DrvCmdSend5_routine.address, &DrvCmdSend5,
                        [this](u32*) { EXPECT_EQ(Peek32(kState + kLsMeasure), 1u) << "set before the command"; });
            ForgetCalls();
            fentest::MemoryWatch watch = WatchMemory();
            const u32 r0 = Call(s.step, {&s.step == &Ov1StepCmd33_routine ? kCmd33Value : 0}).r0;
            EXPECT_EQ(r0, taken ? 1u : 0u);
            ExpectCallsTo(s.driver, {s.args});
            // Of the link's records only the state (busy while the step's
            // command is out, the error mark for a marking step refused) and
            // the step up's channel measure, asked for either way.
            std::vector<fentest::ChangedBytes> rows{
                fentest::At32(kState + kLsState, !taken && s.marks ? kLinkError : kLinkBusy)};
            if (&s.step == &Ov1StepUp_routine) rows.push_back(fentest::At32(kState + kLsMeasure, 1));
            watch.ExpectChangesWithin({{kState, kState + 0x200}}, rows);
            EXPECT_EQ(State(), !taken && s.marks ? kLinkError : kLinkBusy);
            if (indication) {
                EXPECT_EQ(Peek32(interfaceIndication), taken ? Ov1OnIndication_routine.address : 0u);
                continue;
            }
            EXPECT_EQ(SentCommand(), taken ? s.command.number : ~0u);
            if (taken) {
                EXPECT_EQ(DriverCallback(s.command.number), s.command.completion);
            }
        }
    }
}

TEST_F(Ov1LinkRequestsTest, StepsHandTheDriverTheirBlocksAndTheHostRecordOrTheScanFind) {
    PlantStepBlocks();
    // Command 7 carries the host parameter block.
    Call(Ov1StepHostParams_routine, {});
    Sent sent = SentOne();
    EXPECT_EQ(sent.command, 7u);
    EXPECT_EQ(RequestWords(sent.block, 1), std::vector<u32>{kHostParamsAt});
    // Command 10's image: the scan block's channel, result buffer and time.
    Call(Ov1StepScan_routine, {});
    sent = SentOne();
    EXPECT_EQ(sent.command, 10u);
    EXPECT_EQ((std::vector<u32>{Peek16(sent.block + 2), Peek32(sent.block + 4), Peek16(sent.block + 8)}),
              (std::vector<u32>{3, kScanResultAt, 33}));
    // Command 33 carries the caller's r0.
    RestartDriver(7);
    Call(Ov1StepCmd33_routine, {0x4321});
    sent = SentOne();
    EXPECT_EQ(sent.command, 33u);
    EXPECT_EQ(RequestWords(sent.block, 1), std::vector<u32>{0x4321});
    // Command 12 joins the scan's find, or the host record when there is one.
    RestartDriver(2);
    for (u32 record : {0u, 0x02361200u}) {
        Plant32(kRequest + kReqHostRecord, record);
        Put16(0x02361200, 32);
        Call(Ov1StepConnect_routine, {});
        sent = SentOne();
        EXPECT_EQ(sent.command, 12u);
        EXPECT_EQ(Peek32(sent.block + 4), record != 0 ? record : kScanResultAt);
    }
}

TEST_F(Ov1LinkRequestsTest, ExchangeSetsThePortRoutineWithoutSharingAndStartsOverTheBuffers) {
    // The port routine is refused (3) by a driver that is not started;
    // command 14 is taken in driver state 7 and refused (3) in state 2.
    struct Case {
        u32 sharing;
        bool started;
        u32 driverState, result;
        bool sent;
    } cases[] = {
        {0, true, 7, 1, true},  {0, false, 7, 0, false}, {1, false, 7, 0, false},     {1, true, 7, 1, true},
        {0, true, 2, 0, false}, {1, true, 2, 0, false},  {0x10000, true, 7, 1, true}, // the sharing word is whole:
                                                                                      // set in its upper half alone,
                                                                                      // it shares
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sharing " << c.sharing << (c.started ? " started" : "") << " driver "
                                        << c.driverState);
        RestartDriver(c.driverState);
        if (!c.started) UnstartDriver();
        const u32 ports = kDrvStaging + ov00::kDsPortCallbacks;
        Plant32(ports + 4 * kLinkPort, 0);
        Plant32(kDrvStaging + ov00::kDsPortArgs + 4 * kLinkPort, 0x77);
        Plant32(kState + kLsSharing, c.sharing);
        Plant32(kState + kLsRecvSize, 0x30280);
        Plant32(kState + kLsSendSize, 0x100A0);
        SetLink(kLinkBusy, kLinkHost);
        {
            // Nothing of the link's own: the port routine and the command are the driver's.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Ov1StepExchange_routine, {}).r0, c.result);
            watch.ExpectChanges(DriverAsLeft(watch));
        }
        // Without sharing the receive routine is the port's, with argument 0.
        const bool portSet = c.sharing == 0 && c.started;
        EXPECT_EQ(Peek32(ports + 4 * kLinkPort), portSet ? Ov1OnReceive_routine.address : 0u);
        EXPECT_EQ(Peek32(kDrvStaging + ov00::kDsPortArgs + 4 * kLinkPort), portSet ? 0u : 0x77u);
        // Command 14: receive buffer, half the receive size, send buffer, send size.
        const std::vector<u32> blocks = Arm7Received();
        ASSERT_EQ(blocks.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(Peek16(blocks[0] + ov00::kDrCommand), 14u);
            EXPECT_EQ(DriverCallback(14), Ov1OnExchangeEvent_routine.address);
            EXPECT_EQ((std::vector<u32>{Peek32(blocks[0] + 4), Peek32(blocks[0] + 8), Peek32(blocks[0] + 12),
                                        Peek32(blocks[0] + 16)}),
                      (std::vector<u32>{kRecvBufAt, 0x0280 / 2, kSendBufAt, 0x00A0}))
                << "the low 16 bits of the sizes";
            // The default parameter block, each of its two halfwords 1.
            EXPECT_EQ((std::vector<u32>{Peek32(blocks[0] + 48), Peek16(blocks[0] + 52), Peek16(blocks[0] + 54),
                                        Peek32(blocks[0] + 56), Peek32(blocks[0] + 60)}),
                      (std::vector<u32>{3, 1, 1, 0, 0}));
        }
    }
    // The port routine refused (3) by a driver that would take command 14: the step ends there, 0.
    RestartDriver(7);
    Plant32(kState + kLsSharing, 0);
    SetLink(kLinkBusy, kLinkHost);
    Returns(DrvSetPortCallback_routine.address, 3);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov1StepExchange_routine, {}).r0, 0u);
    watch.ExpectChanges(DriverAsLeft(watch));
    ExpectCallsTo(DrvSetPortCallback_routine, {{kLinkPort, Ov1OnReceive_routine.address, 0}}); // (port, routine, arg)
    EXPECT_TRUE(Arm7Received().empty()) << "no command 14";
}

// The sends on the real driver: command 15 is taken in driver states 9 and
// 10 with a station present, and refused otherwise (3 for the state, 6 for
// no bytes, 7 for no station); a refusal makes the link ready to send again.
TEST_F(Ov1LinkRequestsTest, SendsKeepToTheirLimitAndToOneOutstandingSend) {
    constexpr u32 kData = 0x02366000;
    // Limits past a byte: both are halfwords.
    Put16(kHostParamsAt + kHpSendSize, 0x0120);
    Put16(kConfig + kCfgChildSendSize, 0x011E);
    // The configuration's host size beside it: a word load there rotates it into the limit's upper half.
    Put16(kConfig + kCfgHostSendSize, 0x0200);
    struct Case {
        const fen::Routine& send;
        u32 size, ready, driverState, stations;
        bool sent;
        u32 result, readyAfter;
    } cases[] = {
        {Ov1SendAsHost_routine, 0x0120, 1, 9, 2, true, 1, 0},
        {Ov1SendAsHost_routine, 0x0121, 1, 9, 2, false, kData, 1},
        {Ov1SendAsHost_routine, 0, 1, 9, 2, false, 0, 1},
        {Ov1SendAsHost_routine, 10, 0, 9, 2, false, kData, 0},
        {Ov1SendAsHost_routine, 10, 1, 2, 2, false, 0, 1},
        {Ov1SendAsChild_routine, 0x011E, 1, 10, 1, true, 1, 0},
        {Ov1SendAsChild_routine, 0x011F, 1, 10, 1, false, kData, 1},
        {Ov1SendAsChild_routine, 0xFFFFFFFF, 1, 10, 1, false, kData, 1},
        {Ov1SendAsChild_routine, 5, 0, 10, 1, false, kData, 0},
        {Ov1SendAsChild_routine, 5, 1, 10, 0, false, 0, 1},
        // The ready flag is a word: one set in its upper half alone still lets the send go, and is cleared whole.
        {Ov1SendAsHost_routine, 10, 0x00010000, 9, 2, true, 1, 0},
        {Ov1SendAsChild_routine, 5, 0x00010000, 10, 1, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.send.address << std::dec << " " << c.size << " ready "
                                        << c.ready << " driver " << c.driverState);
        DriverState(c.driverState);
        Put16(kDrvStatus + ov00::kDstPeerBitmap, c.stations);
        Plant32(kState + kLsSendReady, c.ready);
        {
            // The send-ready word alone of the link's own.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(c.send, {kData, c.size}).r0, c.result) << "a refused check leaves r0 as passed";
            watch.ExpectChanges(DriverAsLeft(watch) +
                                std::vector{fentest::At32(kState + kLsSendReady, c.readyAfter)});
        }
        const std::vector<u32> blocks = Arm7Received();
        ASSERT_EQ(blocks.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(Peek16(blocks[0] + ov00::kDrCommand), 15u);
            EXPECT_EQ(RequestWords(blocks[0], 7), (std::vector<u32>{kData, c.size, kSendStations, kLinkPort, 2,
                                                                    Ov1OnSendDone_routine.address, 0}))
                << "data, length, stations, port, mode, completion routine and its argument";
        }
        EXPECT_EQ(Peek32(kState + kLsSendReady), c.readyAfter);
    }
    // Limits past the sign bit: halfwords compared unsigned, so a size one above is refused with r0 kept.
    Put16(kHostParamsAt + kHpSendSize, 0x8000);
    Put16(kConfig + kCfgChildSendSize, 0x8000);
    for (const fen::Routine* send : {&Ov1SendAsHost_routine, &Ov1SendAsChild_routine}) {
        DriverState(send == &Ov1SendAsHost_routine ? 9 : 10);
        Plant32(kState + kLsSendReady, 1);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*send, {kData, 0x8001}).r0, kData);
        watch.ExpectChanges(DriverAsLeft(watch));
        EXPECT_TRUE(Arm7Received().empty());
    }
    Put16(kHostParamsAt + kHpSendSize, 0x0120);
    Put16(kConfig + kCfgChildSendSize, 0x011E);
    // Two sends in a row: the second finds the link busy sending until the
    // ARM7 reports the first done through the completion routine, which
    // tells the application.
    constexpr u32 kIndication = 0x02367000;
    DriverState(9);
    Put16(kDrvStatus + ov00::kDstPeerBitmap, 2);
    Handler(kEventHandler);
    Plant32(kState + kLsEventHandler, kEventHandler);
    Plant32(kState + kLsSendReady, 1);
    EXPECT_EQ(Call(Ov1SendAsHost_routine, {kData, 8}).r0, 1u);
    EXPECT_EQ(Call(Ov1SendAsHost_routine, {kData + 8, 8}).r0, kData + 8);
    const std::vector<u32> blocks = Arm7Received();
    ASSERT_EQ(blocks.size(), 1u);
    Arm7SendDone(blocks[0], kIndication, 0);
    EXPECT_EQ(Peek32(kState + kLsSendReady), 1u);
    ASSERT_EQ(CallsTo(kEventHandler).size(), 1u);
    EXPECT_EQ(CallsTo(kEventHandler)[0].r0, kIndication);
    EXPECT_EQ(Call(Ov1SendAsHost_routine, {kData + 8, 8}).r0, 1u);
    EXPECT_EQ(Arm7Received().size(), 1u);
}

// The send itself: the image's two words passed through unchanged, the block and its size, port 13
// and mode 2; only the driver's 2 counts as queued, any other answer makes the link ready again.
TEST_F(Ov1LinkRequestsTest, SendDataHandsTheDriverTheBlockAndReArmsOnARefusal) {
    constexpr u32 kData = 0x02366000, kWordA = 0x02367A01, kWordB = 0x02367B02;
    Plant32(kSendDataContextPool, kWordA), Plant32(kSendDataDonePool, kWordB);
    u32 answer = 0;
    Fake(DrvCmdSendData_routine.address, [&answer](u32*) { return answer; });
    for (u32 a : {2u, 3u, 6u, 7u, 1u}) {
        SCOPED_TRACE(a);
        answer = a;
        ForgetCalls();
        Plant32(kState + kLsSendReady, 0x00A50000); // old bytes in the upper half: the flag is stored whole
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1SendData_routine, {kData, 0x1FF}).r0, a == 2 ? 1u : 0u);
        watch.ExpectChanges(a == 2 ? std::vector<fentest::ChangedBytes>{}
                                   : std::vector{fentest::At32(kState + kLsSendReady, 1)});
        ExpectCallsTo(DrvCmdSendData_routine, {{kWordA, 0, kData, 0x1FF, kWordB, kLinkPort, 2}});
    }
}

} // namespace
} // namespace link_requests_test
