// The link layer's fixture: GameTest on the IPC console with overlay 1
// loaded (its signature words planted), the link records (`Ov1LinkState`,
// `Ov1LinkStatus`, `Ov1LinkRequest`) and a link configuration in guest memory
// behind every pool word the link routines read, the completion routines
// behind the pool words that hand them to the driver, and the main program's
// real heap. Overlay 0's driver interface is either the real one with the
// scripted ARM7 of game/tests/fixture/wireless_driver.h (UseRealDriver), or doubled at its
// addresses: each double checks its arguments against the driver's contract
// and answers as the driver does when it takes a request (2, or 0 for the
// routines that answer 0).
#pragma once

#include <functional>
#include <map>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov01/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov01link {
using namespace ov01;
using fentest::Call;

constexpr u32 kState = 0x02360000, kStatus = 0x02360100, kRequest = 0x02360140, kConfig = 0x02360200;
constexpr u32 kEvent = 0x02360300;        // a driver result record built by a test
constexpr u32 kHostParamsAt = 0x02360400; // 32-aligned blocks planted when no set-up ran
constexpr u32 kScanParamsAt = 0x02360480, kScanResultAt = 0x02360500;
constexpr u32 kShare1At = 0x02360600, kSendBufAt = 0x02360A00, kRecvBufAt = 0x02360C00;
constexpr u32 kEventHandler = 0x02361000, kRecvHandler = 0x02361010, kBrowse = 0x02361020, kJoinFilter = 0x02361030;
constexpr u32 kSendStations = 0xFFFE; // the destination bitmap behind the send's pool word

// Overlay 0's driver routines and what a test double of each answers by default.
struct DriverDefault {
    u32 address, result;
};

class LinkTest : public ov00test::WithOv0Driver<ov29services::WithMainServices<fentest::GameTest>> {
protected:
    void SetUp() override {
        WithOv0Driver::SetUp();
        UseIpcConsole();
        PlantOverlaySignature(1);
        UseGameHeap();
        Fill(kState, 0x200, 0);
        Fill(kConfig, 0x40, 0);
        for (u32 pool : {kHeadStatusPool, kDisconnectClearStatusPool, kLastErrorGetStatusPool,
                         kLastErrorClearStatusPool, kInitStatusPool, kShutdownStatusPool, kOnHostParamsDoneStatusPool,
                         kOnHostEventStatusPool, kOnConnectEventStatusPool})
            Plant32(pool, kStatus);
        for (u32 pool :
             {kReqHostRequestPool, kReqChildRequestPool, kHostParamsRequestPool, kOnStopDoneRequestPool,
              kOnStepUpDoneRequestPool, kOnResetDoneRequestPool, kOnScanEventRequestPool, kStepConnectRequestPool})
            Plant32(pool, kRequest);
        for (u32 pool : {kAbortStatePool,          kMeasureDoneStatePool,     kInitStatePool,
                         kShutdownStatePool,       kReqHostStatePool,         kReqChildStatePool,
                         kReqStopStatePool,        kReqIdleStatePool,         kStateGetPool,
                         kOwnSlotGetPool,          kSendHostStatePool,        kSendChildStatePool,
                         kSetRecvStatePool,        kSetEventStatePool,        kHostParamsStatePool,
                         kScanParamsStatePool,     kScanNextStatePool,        kOnStartDoneStatePool,
                         kOnStopDoneStatePool,     kOnStepUpDoneStatePool,    kOnStepDownDoneStatePool,
                         kOnIndicationStatePool,   kOnResetDoneStatePool,     kOnHostParamsDoneStatePool,
                         kOnHostEventStatePool,    kOnScanEventStatePool,     kOnScanEndDoneStatePool,
                         kOnConnectEventStatePool, kOnExchangeEventStatePool, kOnCmd33DoneStatePool,
                         kOnSendDoneStatePool,     kOnReceiveStatePool,       kStepStartStatePool,
                         kStepStopStatePool,       kStepUpStatePool,          kStepDownStatePool,
                         kStepIndicationStatePool, kCmdIssueStatePool,        kStepConnectStatePool,
                         kStepExchangeStatePool,   kSendDataStatePool})
            Plant32(pool, kState);
        const std::pair<u32, u32> routines[] = {
            {kMeasureDonePool, Ov1ChannelMeasureDone_routine.address},
            {kOnHostParamsDoneEventPool, Ov1OnHostEvent_routine.address},
            {kCmd33DonePool, Ov1OnCmd33Done_routine.address},
            {kStepStartDonePool, Ov1OnStartDone_routine.address},
            {kStepStopDonePool, Ov1OnStopDone_routine.address},
            {kStepUpDonePool, Ov1OnStepUpDone_routine.address},
            {kStepDownDonePool, Ov1OnStepDownDone_routine.address},
            {kStepIndicationPool, Ov1OnIndication_routine.address},
            {kCmdIssueDonePool, Ov1OnResetDone_routine.address},
            {kStepHostParamsDonePool, Ov1OnHostParamsDone_routine.address},
            {kStepScanDonePool, Ov1OnScanEvent_routine.address},
            {kStepScanEndDonePool, Ov1OnScanEndDone_routine.address},
            {kStepConnectDonePool, Ov1OnConnectEvent_routine.address},
            {kStepExchangeRecvPool, Ov1OnReceive_routine.address},
            {kStepExchangeDonePool, Ov1OnExchangeEvent_routine.address},
            // The send's two words as the driver takes them: r0 the completion
            // routine, the first stack word the destination bitmap.
            {kSendDataContextPool, Ov1OnSendDone_routine.address},
            {kSendDataDonePool, kSendStations},
        };
        for (auto [pool, value] : routines) Plant32(pool, value);
        // A link as the set-up leaves it, without the heap: blocks where a
        // test can see them.
        Plant32(kState + kLsConfig, kConfig);
        Plant32(kState + kLsHostParams, kHostParamsAt);
        Plant32(kState + kLsScanParams, kScanParamsAt);
        Plant32(kState + kLsScanResult, kScanResultAt);
        Plant32(kState + kLsShare1, kShare1At);
        Plant32(kState + kLsSendBuf, kSendBufAt);
        Plant32(kState + kLsRecvBuf, kRecvBufAt);
        DoubleDriver();
        RecompForgetLoadedOverlays();
    }

    // The link's state and target words.
    void SetLink(u32 state, u32 target) {
        Plant32(kState + kLsState, state);
        Plant32(kState + kLsTarget, target);
    }
    u32 State() { return Peek32(kState + kLsState); }
    u32 Target() { return Peek32(kState + kLsTarget); }

    // A driver result record: result code, the kinds at +4 and +8, the value at +10.
    // The bytes between and past them differ from every field's, so a field
    // read one width wider shows.
    // The value beside the +8 kind is not 0 by default: a word read of the kind shows.
    u32 Event(u32 result, u32 kind4 = 0, u32 kind8 = 0, u32 value10 = 0xA5C3) {
        PlantDistinct(kEvent, 0x20, 23);
        Put16(kEvent + kEvResult, result);
        Put16(kEvent + kEvKind4, kind4);
        Put16(kEvent + kEvKind8, kind8);
        Put16(kEvent + kEvValue10, value10);
        return kEvent;
    }

    // The real driver instead of the doubles, started and in `state`; the
    // channels of `allowedChannels` allowed. The host period and scan time
    // come from the hardware address 00:09:BF:12:34:56 (byte sum 356) and the
    // mix word 45: (401 x 7) mod 65536 mod 20 + 200 = 207 and (401 x 13)
    // mod 65536 mod 10 + 30 = 33.
    static constexpr u32 kMixWord = 45, kMixCell = 0x02180500, kSerialCell = 0x02180510;
    static constexpr u32 kRealHostPeriod = 207, kRealScanTime = 33;
    void UseRealDriver(u32 state) {
        for (u32 a : DriverDoubles()) RemoveRow(a);
        UseOv0Driver();
        PlantZero(kDrvInterface + ov00::kDiStarted, 2); // the interface not started: StartDriver starts it
        for (u32 pool : {0x022BF778u, 0x022BF80Cu}) Plant32(pool, kMixCell);
        Plant32(kMixCell, kMixWord);
        for (u32 pool : {0x022BF77Cu, 0x022BF810u}) Plant32(pool, 0x66666667);
        Plant32(0x022BF9DC, kSerialCell);
        Plant32(kSerialCell, 0x5677);
        for (u32 pool : {0x022BF9ECu, 0x022BFDA8u}) Plant32(pool, DrvCmdSend3_routine.address);
        for (u32 pool : {0x022BFB20u, 0x022BFB38u}) Plant32(pool, DrvCmdSend0_routine.address);
        RecompForgetLoadedOverlays();
        realDriver = true;
        ASSERT_EQ(StartDriver(state), 0u);
        Allow(allowedChannels);
    }
    // The driver started afresh on its staging block: an empty request ring.
    void RestartDriver(u32 state) {
        Put16(kDrvInterface + ov00::kDiStarted, 0);
        ASSERT_EQ(StartDriver(state), 0u);
        Allow(allowedChannels);
    }
    // Lets DrvInit start the interface again (the link's own set-up starts it).
    void UnstartDriver() { Put16(kDrvInterface + ov00::kDiStarted, 0); }
    bool DriverStarted() { return Peek16(kDrvInterface + ov00::kDiStarted) != 0; }
    // Recording rows that run the real driver routines the link's steps and
    // completions call, so that DriverCalls lists them in order.
    void WatchDriver() {
        const std::pair<u32, void (*)()> routines[] = {
            {DrvForwardB_routine.address, &DrvForwardB},
            {DrvCmdSend4_routine.address, &DrvCmdSend4},
            {DrvCmdSend5_routine.address, &DrvCmdSend5},
            {DrvCmdSend6_routine.address, &DrvCmdSend6},
            {DrvCmdSend1_routine.address, &DrvCmdSend1},
            {DrvCmdSend7_routine.address, &DrvCmdSend7},
            {DrvCmdSend10_routine.address, &DrvCmdSend10},
            {DrvCmdSend11_routine.address, &DrvCmdSend11},
            {DrvCmdSend12_routine.address, &DrvCmdSend12},
            {DrvForwardE_routine.address, &DrvForwardE},
            {DrvSetIndicationCallback_routine.address, &DrvSetIndicationCallback},
            {DrvCmdSend30_routine.address, &DrvCmdSend30},
            {DrvCmdSend14Basic_routine.address, &DrvCmdSend14Basic},
            {DrvStatusWord_routine.address, &DrvStatusWord},
        };
        for (auto [address, real] : routines) Through(address, real);
    }
    // The channels the driver allows (its status word).
    void Allow(u32 mask) {
        allowedChannels = mask;
        if (realDriver) Put16(kDrvStatusWordCell, mask);
    }
    // The one block sent to the ARM7 since the last look: its command and
    // the completion routine registered for it.
    struct Sent {
        u32 block, command, callback;
    };
    Sent SentOne() {
        const std::vector<u32> blocks = Arm7Received();
        EXPECT_EQ(blocks.size(), 1u) << "one request";
        if (blocks.empty()) return {0, ~0u, 0};
        const u32 command = Peek16(blocks.back() + ov00::kDrCommand);
        return {blocks.back(), command, DriverCallback(command)};
    }
    bool realDriver = false;
    static std::vector<u32> DriverDoubles() {
        return {DrvForwardB_routine.address,
                DrvCmdSend4_routine.address,
                DrvCmdSend5_routine.address,
                DrvCmdSend6_routine.address,
                DrvCmdSend1_routine.address,
                DrvCmdSend11_routine.address,
                DrvForwardE_routine.address,
                DrvSetIndicationCallback_routine.address,
                DrvCmdSend7_routine.address,
                DrvCmdSend10_routine.address,
                DrvCmdSend12_routine.address,
                DrvCmdSend30_routine.address,
                DrvCmdSend33_routine.address,
                DrvCmdSend14Basic_routine.address,
                DrvCmdSendData_routine.address,
                DrvSetPortCallback_routine.address,
                DrvCmdSequenceA_routine.address,
                DrvCmdSequenceEnd_routine.address,
                DrvStatusWord_routine.address,
                DrvHostPeriodFromMac_routine.address,
                DrvScanTimeFromMac_routine.address,
                DrvClockSeededSerial_routine.address,
                DrvInit_routine.address,
                DrvFinish_routine.address};
    }

    // Overlay 0's routines the link calls, doubled: each checks what the
    // driver's contract asks of its caller, then answers `result`.
    void DoubleDriver() {
        allowedChannels = 0x1FFF;
        auto completion = [this](u32 address, u32 routine, u32 result) {
            Fake(address, [routine, result](u32* r) {
                EXPECT_EQ(r[0], routine) << "the completion routine the step hands the driver";
                return result;
            });
        };
        completion(DrvForwardB_routine.address, Ov1OnStartDone_routine.address, 2);
        completion(DrvCmdSend4_routine.address, Ov1OnStopDone_routine.address, 2);
        completion(DrvCmdSend5_routine.address, Ov1OnStepUpDone_routine.address, 2);
        completion(DrvCmdSend6_routine.address, Ov1OnStepDownDone_routine.address, 2);
        completion(DrvCmdSend1_routine.address, Ov1OnResetDone_routine.address, 2);
        completion(DrvCmdSend11_routine.address, Ov1OnScanEndDone_routine.address, 2);
        completion(DrvForwardE_routine.address, Ov1OnHostEvent_routine.address, 2);
        completion(DrvSetIndicationCallback_routine.address, Ov1OnIndication_routine.address, 0);
        Fake(DrvCmdSend7_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], Ov1OnHostParamsDone_routine.address);
            EXPECT_EQ(r[1] & 31, 0u) << "the host parameter block is 32-aligned";
            return 2u;
        });
        Fake(DrvCmdSend10_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], Ov1OnScanEvent_routine.address);
            return 2u;
        });
        Fake(DrvCmdSend12_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], Ov1OnConnectEvent_routine.address);
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(r[3], 1u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            return 2u;
        });
        Fake(DrvCmdSend30_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], Ov1ChannelMeasureDone_routine.address);
            EXPECT_EQ(r[1], 3u);
            EXPECT_EQ(r[2], 17u);
            EXPECT_EQ(fen::StackArg(0), 30u);
            return 2u;
        });
        Fake(DrvCmdSend33_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], Ov1OnCmd33Done_routine.address);
            return 2u;
        });
        Fake(DrvCmdSend14Basic_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], Ov1OnExchangeEvent_routine.address);
            EXPECT_EQ(fen::StackArg(1), 1u);
            return 2u;
        });
        Fake(DrvCmdSendData_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], Ov1OnSendDone_routine.address) << "the completion routine";
            EXPECT_EQ(r[1], 0u) << "its argument";
            EXPECT_EQ(fen::StackArg(0), kSendStations) << "the destination bitmap";
            EXPECT_EQ(fen::StackArg(1), kLinkPort);
            EXPECT_EQ(fen::StackArg(2), 2u);
            return 2u;
        });
        Fake(DrvSetPortCallback_routine.address, [](u32* r) {
            EXPECT_LE(r[0], 15u) << "a port number";
            return 0u;
        });
        Fake(DrvCmdSequenceA_routine.address, [](u32* r) {
            EXPECT_EQ(r[1], kSharingPort);
            return 0u;
        });
        Returns(DrvCmdSequenceEnd_routine.address, 0);
        Fake(DrvStatusWord_routine.address, [this](u32*) { return allowedChannels; });
        Returns(DrvHostPeriodFromMac_routine.address, 205);
        Returns(DrvScanTimeFromMac_routine.address, 33);
        Returns(DrvClockSeededSerial_routine.address, 0x12345678);
        Fake(DrvInit_routine.address, [](u32* r) {
            EXPECT_EQ(r[0] & 31, 0u) << "the work area is 32-aligned";
            EXPECT_EQ(r[1], 2u);
            return 0u;
        });
        Returns(DrvFinish_routine.address, 0);
    }
    u32 allowedChannels = 0x1FFF;

    // The driver routines called, in order, among `among`.
    std::vector<u32> DriverCalls(std::initializer_list<u32> among) {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            for (u32 b : among)
                if (a == b) out.push_back(a);
        return out;
    }
    u32 Count(u32 address) { return fentest::callLog.Count(address); }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    // A guest routine called by address, standing in for an application
    // handler: records its call and returns 0.
    void Handler(u32 address, u32 result = 0) { Returns(address, result); }
    // Whether interrupts are masked (CPSR I bit).
    bool IrqMasked() { return (nds->arm9.CPSR & 0x80) != 0; }
    // The real driver's memory (interface, FIFO, staging block, I/O) as a watched call left it.
    std::vector<fentest::ChangedBytes> DriverAsLeft(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{ov00test::kDrvTestInterface, ov00test::kDrvTestInterface + 0x2000},
                                   {ov00test::kDrvTestFifoCallbacks, ov00test::kDrvTestFifoCallbacks + 0x200},
                                   {ov00test::kDrvTestFifoShared, ov00test::kDrvTestFifoShared + 0x1000},
                                   {kDrvStaging, kDrvStaging + ov00::kDrvStagingBytes},
                                   {0x04000000, 0x04001000}});
    }
};

} // namespace ov01link
