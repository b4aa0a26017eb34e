// Layer 1's fixture: overlay 0's driver fixture with the record on the
// staging block (its driver work area is the record's first 3840 bytes), the
// record word, the reply callbacks behind the literal words that name them,
// a site code per site word, the kernel's real alarm set and cancel over a
// planted alarm list, and a notification routine that keeps every notice.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace cmtest {
using namespace ov00;

struct Notice {
    u32 op, code, w1, w2, site;
    bool operator==(const Notice&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Notice& n) {
    return o << "{" << n.op << ", " << n.code << ", 0x" << std::hex << n.w1 << ", " << std::dec << n.w2 << ", "
             << n.site << "}";
}

class ConnMgrTest : public ov00test::IrqPairedDriverTest {
protected:
    static constexpr u32 kRecord = kStaging, kRecordPtr = 0x02190000, kNotify = 0x02310000;
    static constexpr u32 kApDesc = kRecord + kCmApDesc, kAlarm = kRecord + kCmLinkAlarm;
    static constexpr u32 kAlarmList = 0x02190100, kTickState = 0x02190120, kTimerColumns = 0x02190140,
                         kTimerRoutine = 0x020FF600, kRegA = 0x02190200, kRegC = 0x02190204;
    // The ROM image's words as the tests set them.
    static constexpr u32 kDefaultOptions = 0x00003FFE, kLinkTicks = 0x00123456, kRearmTicks = 0x00654321,
                         kAlarmHandler = 0x022D5C28, kLinkIdLimit = 2007;

    // Every site word holds its own address's low half, so that a notice's
    // site names the word it came from, under a high half that a load too
    // narrow drops.
    static constexpr u32 Site(u32 pool) { return 0x5E5E0000 | (pool & 0xFFFF); }

    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        // The game's unsigned division, as the runtime's hook answers it.
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Wr(kConnMgrRecordPtrPool, kRecordPtr);
        Wr(kRecordPtr, 0);
        Fill(kRecord, kConnMgrRecordBytes, 0);
        Wr(0x022D59F0, kDefaultOptions);
        Wr(0x022D5BAC, kLinkTicks), Wr(0x022D5BB0, kAlarmHandler);
        Wr(0x022D5C20, kRearmTicks), Wr(0x022D5C24, kAlarmHandler);
        // The reply callbacks each word names.
        Wr(0x022D4DDC, ConnMgrOnLinkIndication_routine.address);
        for (u32 pool : {0x022D4DE0u, 0x022D4ED0u, 0x022D5638u, 0x022D5FD8u, 0x022D6BD0u})
            Wr(pool, ConnMgrOnChainReply_routine.address);
        for (u32 pool : {0x022D563Cu, 0x022D5CC4u}) Wr(pool, ConnMgrOnResetReply_routine.address);
        for (u32 pool : {0x022D5FECu, 0x022D6BB8u}) Wr(pool, ConnMgrOnConnectReply_routine.address);
        for (u32 pool : {0x022D5068u, 0x022D62CCu}) Wr(pool, ConnMgrOnScanReply_routine.address);
        // The stop command's reply ends the scan step in state 3.
        Wr(0x022D62D0, ConnMgrOnIdleReply_routine.address);
        Wr(0x022D5310, ConnMgrOnChainReply_routine.address);
        // The disconnect's command 19 ends in the link-stop reply, which sends 13.
        Wr(0x022D542C, ConnMgrOnLinkStopReply_routine.address);
        Wr(0x022D68A4, ConnMgrOnLinkEndReply_routine.address);
        Wr(0x022D65A8, ConnMgrOnReceiveReply_routine.address);
        Wr(0x022D65A4, kLinkIdLimit);
        for (u32 pool : {0x022D5FDCu, 0x022D5FE0u, 0x022D5FE4u, 0x022D5FF0u, 0x022D5FF4u, 0x022D5FF8u, 0x022D6350u,
                         0x022D6354u, 0x022D6BB0u, 0x022D6BB4u, 0x022D6BBCu, 0x022D6BC0u, 0x022D6BC4u, 0x022D6BC8u,
                         0x022D6BCCu, 0x022D6BD4u, 0x022D6BD8u, 0x022D62BCu, 0x022D62C0u, 0x022D62C8u, 0x022D62D4u,
                         0x022D62D8u, 0x022D62DCu, 0x022D65ACu, 0x022D65B0u, 0x022D65B4u, 0x022D65B8u, 0x022D667Cu,
                         0x022D6680u, 0x022D6788u, 0x022D678Cu, 0x022D6790u, 0x022D68A8u, 0x022D68ACu})
            Wr(pool, Site(pool));
        // The tick and alarm services report themselves started.
        Wr(0x0207ADD8, kRegA), Wr16(kRegA, 1);
        Wr(0x0207B03C, kRegC), Wr16(kRegC, 1);
        // The kernel's alarm list, tick state (timer 0 at 0, no overflow) and timer 1 with its handler column.
        for (u32 pool : {0x0207B178u, 0x0207B26Cu}) Wr(pool, kAlarmList);
        Fill(kAlarmList, 12, 0), Fill(kTickState, 16, 0), Fill(kTimerColumns, 0x80, 0);
        Wr(0x0207AED8, 0x04000100), Wr(0x0207AEE0, kTickState), Wr(0x0207AEDC, 0x0000FFFF);
        Wr(0x0207AFE0, 0x04000106), Wr(0x0207AFEC, 0x04000104);
        Wr(0x0207AFE4, kTimerRoutine), Wr(0x0207AFE8, 0xFFFE);
        for (u32 i = 0; i < 3; i++) Wr(0x02078C30 + 4 * i, kTimerColumns + 0x20 * i);
        // The send state's set-up is left to the interpreter (its words are
        // not known one by one); it takes no arguments.
        Fake(ConnMgrSendStateInit_routine.address, [](u32*) {});
        Fake(kNotify, [this](u32* r) {
            notices.push_back({Rd16(r[0] + kCnOp), Rd16(r[0] + kCnCode), Rd(r[0] + kCnWord1), Rd(r[0] + kCnWord2),
                               Rd(r[0] + kCnSite)});
        });
    }

    // The alarms armed, first to last.
    std::vector<u32> Armed() {
        std::vector<u32> out;
        for (u32 a = Rd(kAlarmList + 4); a != 0 && out.size() < 8; a = Rd(a + 24)) out.push_back(a);
        return out;
    }

    // The bytes the real driver interface and kernel keep for themselves
    // (their own tests check them): the driver's work area at the record's
    // start, its statics and request ring, the FIFO's shared block and
    // registers, the alarm list, tick state and timers.
    std::vector<std::pair<u32, u32>> DriverOwn() const {
        return {{kRecord, kRecord + kCmSendBuffer},
                {kInterface, kRequests + kDrvRequestCount * kDrvRequestBytes},
                {kFifoCallbacks, kFifoCallbacks + 0x200},
                {kFifoShared, kFifoShared + 0x1000},
                {0x04000000, 0x04001000},
                {kAlarm, kAlarm + 44},
                {kAlarmList, kTimerColumns + 0x80}};
    }
    // A call's whole effect: `rows` in the record and elsewhere, the driver's
    // and kernel's own bytes as the call left them, nothing else.
    void ExpectEffect(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChanges(rows + watch.AsLeftWithin(DriverOwn()));
    }

    u32 State() { return Rd(kRecord + kCmState); }
    u32 Pending() { return Rd16(kRecord + kCmPendingOp); }
    u32 ResetIssued() { return nds->ARM9Read8(kRecord + kCmResetIssued); }
    // A record as ConnMgrInit leaves it, with the notification routine, in `state`.
    void Planted(u32 state, u32 pending = 0) {
        Wr(kRecordPtr, kRecord);
        Wr(kRecord + kCmState, state);
        Wr16(kRecord + kCmPendingOp, pending);
        Wr(kRecord + kCmNotifyCallback, kNotify);
        Wr(kRecord + kCmDmaChannel, 3);
    }
    // The driver interface started on the record's work area, the driver in `driverState`.
    void DriverUp(u32 driverState) {
        ASSERT_EQ(Start(), 0u);
        SetState(driverState);
    }

    struct Sent {
        u32 command, block;
    };
    // The commands the ARM9 has sent since the last look, oldest first.
    std::vector<Sent> SentCommands() {
        std::vector<Sent> out;
        for (u32 word : Arm7Received()) out.push_back({Rd16((word >> 6) + kDrCommand) & 0x7FFFu, word >> 6});
        return out;
    }
    std::vector<u32> Commands() {
        std::vector<u32> out;
        for (const Sent& s : SentCommands()) out.push_back(s.command);
        return out;
    }
    // The one command sent since the last look.
    Sent OneSent(u32 command) {
        const std::vector<Sent> sent = SentCommands();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.size() != 1) return {0, 0};
        EXPECT_EQ(sent[0].command, command);
        return sent[0];
    }
    u32 Param(const Sent& s, u32 i) { return Rd(s.block + kDrParams + 4 * i); }
    // The callback registered for a command.
    u32 Callback(u32 command) { return Rd(kStaging + kDsCallbacks + 4 * command); }
    // Runs a reply callback directly on a reply record at `reply`.
    void Reply(u32 callback, u32 command, u32 result, std::initializer_list<u32> halves = {}) {
        PlantReply(command, result, halves);
        Run(callback, {kReplyRecord});
    }
    // The reply record alone, for a test that watches the callback's call.
    void PlantReply(u32 command, u32 result, std::initializer_list<u32> halves = {}) {
        Fill(kReplyRecord, 64, 0);
        Wr16(kReplyRecord + kCmrpCommand, command);
        Wr16(kReplyRecord + kCmrpResult, result);
        u32 at = kReplyRecord + 4;
        for (u32 h : halves) Wr16(at, h), at += 2;
    }
    // Requests the ARM7 never answers until the ring has no free block; the
    // driver is then in `driverState`.
    void ExhaustRing(u32 driverState) {
        SetState(1);
        for (int i = 0; i < 16 && Run(DrvCmdSend5_routine.address, {kNotify}) == kDrvResultAccepted; i++) {
        }
        ASSERT_EQ(Run(DrvCmdSend5_routine.address, {kNotify}), kDrvResultNoBlock);
        Arm7Received();
        SetState(driverState);
    }

    static constexpr u32 kReplyRecord = 0x02191000;
    std::vector<Notice> notices;
};

} // namespace cmtest
