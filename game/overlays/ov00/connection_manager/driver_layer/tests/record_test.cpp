// Layer 1's record: registration and release, the state setter's link alarm
// (the kernel's real alarm list) and the notice path to the caller.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/connmgr_fixture.h"

namespace {
using namespace cmtest;

class ConnMgrRecordTest : public ConnMgrTest {
protected:
    struct AlarmCall {
        u32 alarm, low, high, handler, arg;
        bool operator==(const AlarmCall&) const = default;
    };
    std::vector<AlarmCall> sets;
    std::vector<u32> cancels;
    // A guarded routine gives back, last, exactly what its own outer disable
    // returned (the kernel's alarm routines nest guards of their own inside).
    void ExpectOuterGuard() {
        EXPECT_FALSE(irqRestores.empty());
        if (!irqRestores.empty()) {
            EXPECT_EQ(irqRestores.back(), 0x80u);
        }
        irqRestores.clear();
    }

    void SetUp() override {
        ConnMgrTest::SetUp();
        // The real alarm routines run; their calls are noted on the way.
        MarkPassThrough(SysAlarmSet_routine.address);
        Fake(SysAlarmSet_routine.address, [this](u32* r) {
            sets.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
            SysAlarmSet();
        });
        MarkPassThrough(SysAlarmCancel_routine.address);
        Fake(SysAlarmCancel_routine.address, [this](u32* r) {
            cancels.push_back(r[0]);
            SysAlarmCancel();
        });
    }
};

TEST_F(ConnMgrRecordTest, InitTakesOnlyAnAlignedFreshAreaOfFullSize) {
    struct Case {
        u32 area, size, result;
    };
    for (const Case& c : {Case{kRecord, kConnMgrRecordBytes - 1, kCmrAreaTooSmall},
                          Case{kRecord + 16, kConnMgrRecordBytes, kCmrRefused},
                          Case{0, kConnMgrRecordBytes, kCmrRefused}, Case{kRecord, kConnMgrRecordBytes, kCmrDone}}) {
        SCOPED_TRACE(c.area);
        Fill(kRecord, kConnMgrRecordBytes + 16, 0xEE);
        Wr(kRecordPtr, 0);
        irqRestores.clear();
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrInit_routine.address, {c.area, c.size}), c.result);
        EXPECT_EQ(irqDepth, 0);
        EXPECT_EQ(irqRestores, std::vector<u32>{0x80}) << "the state the mask handed back";
        if (c.result != kCmrDone) {
            watch.ExpectChanges({}); // nothing touched, under the interrupt guard
            ExpectCallList({{SysIrqDisable_routine.address, {}}, {SysIrqRestore_routine.address, {0x80}}});
            continue;
        }
        // The fields it owns; the rest of the area is the caller's.
        watch.ExpectChanges({fentest::At32(kRecordPtr, kRecord), fentest::At32(kRecord + kCmState, kCmsInitialised),
                             fentest::At16(kRecord + kCmPendingOp, 0),
                             fentest::At16(kRecord + kCmScanValueOverride, 0),
                             fentest::At8(kRecord + kCmApListFrozen, 0), fentest::At8(kRecord + kCmResetIssued, 0),
                             fentest::At16(kRecord + kCmLinkId, 0), fentest::At16(kRecord + kCmConnectFailStatus, 0),
                             fentest::At32(kRecord + kCmOptionFlags, kDefaultOptions),
                             // The link alarm's record as the kernel's initialiser leaves it.
                             fentest::ZerosAt(kAlarm, 4), fentest::ZerosAt(kAlarm + 8, 4)});
        // The cleared fields sit side by side, each cleared: only the widths show a store too wide.
        watch.ExpectFieldWidths([](u32 a) {
            const u32 o = a - kRecord;
            if (a == kRecordPtr || o == kCmState || o == kCmOptionFlags) return 4u;
            if (o == kCmPendingOp || o == kCmScanValueOverride || o == kCmLinkId || o == kCmConnectFailStatus)
                return 2u;
            return o == kCmApListFrozen || o == kCmResetIssued ? 1u : 0u;
        });
        EXPECT_EQ(RunChanging(ConnMgrIrqGuardedWord_routine.address, {}, {}), kCmsInitialised);
        EXPECT_EQ(CallsTo(ConnMgrSendStateInit_routine.address).size(), 1u);
    }
    // A second registration is refused and keeps the first.
    EXPECT_EQ(Run(ConnMgrInit_routine.address, {kRecord + 0x4000, kConnMgrRecordBytes}), kCmrRefused);
    EXPECT_EQ(Rd(kRecordPtr), kRecord);
}

TEST_F(ConnMgrRecordTest, InitStartsTheTickAndAlarmServicesOnlyWhenThatIsNeeded) {
    for (u32 started : {0u, 1u}) {
        SCOPED_TRACE(started);
        Fake(SysTickInit_routine.address, [](u32*) {});
        Fake(SysAlarmSystemInit_routine.address, [](u32*) {});
        Wr16(kRegA, started), Wr16(kRegC, started);
        Wr(kRecordPtr, 0);
        ASSERT_EQ(Run(ConnMgrInit_routine.address, {kRecord, kConnMgrRecordBytes}), kCmrDone);
        EXPECT_EQ(CallsTo(SysTickInit_routine.address).size(), started ? 0u : 1u);
        EXPECT_EQ(CallsTo(SysAlarmSystemInit_routine.address).size(), started ? 0u : 1u);
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(SysTickInit_routine, started ? Rows{} : Rows{{}});
        ExpectCallsTo(SysAlarmSystemInit_routine, started ? Rows{} : Rows{{}});
        fentest::callLog.calls.clear();
    }
}

TEST_F(ConnMgrRecordTest, ReleaseOnlyInTheClosedState) {
    irqRestores.clear();
    EXPECT_EQ(Run(ConnMgrRelease_routine.address, {}), kCmrRefused) << "no record";
    ExpectOuterGuard();
    for (u32 state : {kCmsIdle, kCmsFailed}) {
        Planted(state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrRelease_routine.address, {}), kCmrRefused);
        watch.ExpectChanges({});
        ExpectOuterGuard();
        EXPECT_EQ(RunChanging(ConnMgrBlock_routine.address, {}, {}), kRecord);
    }
    Planted(kCmsInitialised);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(ConnMgrRelease_routine.address, {}), kCmrDone);
    watch.ExpectChanges({fentest::At32(kRecordPtr, 0)});
    ExpectOuterGuard();
    EXPECT_EQ(RunChanging(ConnMgrBlock_routine.address, {}, {}), 0u);
    EXPECT_EQ(RunChanging(ConnMgrIrqGuardedWord_routine.address, {}, {}), 0u);
    ExpectOuterGuard();
    EXPECT_EQ(State(), kCmsInitialised) << "the area itself stays";
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(ConnMgrRecordTest, SetStateKeepsTheLinkAlarmArmedExactlyWhileConnected) {
    const AlarmCall arm{kAlarm, kLinkTicks, 0, kAlarmHandler, 0};
    struct Case {
        u32 from, to, state;
        bool armedBefore, cancelled, armed;
    };
    for (const Case& c : {Case{kCmsIdle, kCmsConnected, kCmsConnected, false, false, true},
                          Case{kCmsConnected, kCmsIdle, kCmsIdle, true, true, false},
                          Case{kCmsConnected, kCmsWindDown, kCmsWindDown, true, true, false},
                          Case{kCmsFailed, kCmsIdle, kCmsFailed, false, false, false},
                          Case{kCmsFailed, kCmsConnected, kCmsFailed, false, false, true},
                          Case{kCmsConnecting, kCmsDisconnecting, kCmsDisconnecting, false, false, false}}) {
        SCOPED_TRACE(c.from * 100 + c.to);
        Planted(kCmsIdle);
        Run(SysAlarmRecordInit_routine.address, {kAlarm});
        if (c.armedBefore) Run(ConnMgrSetState_routine.address, {kCmsConnected});
        Wr(kRecord + kCmState, c.from);
        sets.clear(), cancels.clear(), irqRestores.clear(), fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrSetState_routine.address, {c.to});
        // (alarm) and (alarm, ticks low, ticks high, handler, [sp] argument).
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(SysAlarmCancel_routine, c.cancelled ? Rows{{kAlarm}} : Rows{});
        ExpectCallsTo(SysAlarmSet_routine, c.armed ? Rows{{kAlarm, kLinkTicks, 0, kAlarmHandler, 0}} : Rows{});
        ExpectOuterGuard();
        // The state word alone (state 11 is kept); the alarm's bytes are the kernel's.
        ExpectEffect(watch, {fentest::At32(kRecord + kCmState, c.state)});
        EXPECT_EQ(cancels, c.cancelled ? std::vector<u32>{kAlarm} : std::vector<u32>{});
        EXPECT_EQ(sets, c.armed ? std::vector<AlarmCall>{arm} : std::vector<AlarmCall>{});
        EXPECT_EQ(Armed(), c.armed ? std::vector<u32>{kAlarm} : std::vector<u32>{});
        EXPECT_EQ(irqDepth, 0);
        if (c.armed) Run(SysAlarmCancel_routine.address, {kAlarm});
    }
}

TEST_F(ConnMgrRecordTest, TheAlarmTickKeepsTheLinkAliveAndRearmsWhileConnected) {
    Fake(ConnMgrKeepAlive_routine.address, [](u32*) {});
    for (u32 state : {kCmsConnected, kCmsIdle}) {
        SCOPED_TRACE(state);
        Planted(kCmsIdle);
        Run(SysAlarmRecordInit_routine.address, {kAlarm});
        Run(ConnMgrSetState_routine.address, {kCmsConnected});
        Wr(kRecord + kCmState, state);
        sets.clear(), cancels.clear(), irqRestores.clear(), fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrAlarmTick_routine.address, {0});
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(ConnMgrKeepAlive_routine, {{}});
        ExpectCallsTo(SysAlarmCancel_routine, {{kAlarm}});
        ExpectCallsTo(SysAlarmSet_routine,
                      state == kCmsConnected ? Rows{{kAlarm, kRearmTicks, 0, kAlarmHandler, 0}} : Rows{});
        ExpectOuterGuard();
        ExpectEffect(watch, {}); // the alarm's own bytes only
        EXPECT_EQ(CallsTo(ConnMgrKeepAlive_routine.address).size(), 1u);
        EXPECT_EQ(cancels, std::vector<u32>{kAlarm});
        const std::vector<AlarmCall> rearmed{{kAlarm, kRearmTicks, 0, kAlarmHandler, 0}};
        EXPECT_EQ(sets, state == kCmsConnected ? rearmed : std::vector<AlarmCall>{});
        EXPECT_EQ(Armed().size(), state == kCmsConnected ? 1u : 0u);
        if (state == kCmsConnected) Run(SysAlarmCancel_routine.address, {kAlarm});
        fentest::callLog.calls.clear();
    }
}

TEST_F(ConnMgrRecordTest, NoticesCarryThePendingOperationAndClearIt) {
    Planted(kCmsIdle, kCmOpConnect);
    fentest::MemoryWatch watch = WatchMemory(); // the notice lives on the stack for the call only
    // The code is its low halfword only.
    Run(ConnMgrNotifyPending_routine.address, {0x5A5A0000 | kCmnEnded, kApDesc, 18, 0x022D6BC4});
    watch.ExpectChanges({fentest::At16(kRecord + kCmPendingOp, 0)});
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpConnect, kCmnEnded, kApDesc, 18, 0x022D6BC4}}));
    // Without a callback the operation is still taken.
    Wr(kRecord + kCmNotifyCallback, 0);
    Wr16(kRecord + kCmPendingOp, kCmOpScanStart);
    Run(ConnMgrNotifyPending_routine.address, {kCmnCompleted, 0, 0, 1});
    EXPECT_EQ(Pending(), 0u);
    EXPECT_EQ(notices.size(), 1u);
}

} // namespace
