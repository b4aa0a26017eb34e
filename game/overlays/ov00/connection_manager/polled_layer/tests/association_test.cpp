// Layer 2's association stages and stop sequence over the real layer 1: the
// connects, stops and closes go through layer 1's record and the real driver
// interface to the scripted ARM7, whose join replies (a refusal with its
// status, or the link up and reception) come back through layer 1's reply
// callbacks and its notice to layer 2's notification routine. The service
// worker (left to the interpreter), the socket layer's stop (it walks the IP
// stack's threads, which this rig does not run) and the kind-6 key routine
// behind its word are doubled by their contracts; the tick count is doubled
// so that the link's time stamp is known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/tests/last_stores.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/tests/layer2_fixture.h"

namespace ov0_layer2_association_test {
namespace {
using namespace ov00;
using ByteVec = std::vector<u8>;

constexpr u32 kData = 0x02108000;
constexpr u32 kMarker6 = kData, kFixed = kData + 0x10, kRunning = kData + 0x20, kKind6Key = 0x02320000;
const std::string kFamily6 = "SIXMARK6-and-twenty-four-more-ch";

class Layer2AssociationTest : public l2test::Layer2OnLayer1Test {
protected:
    void SetUp() override {
        Layer2OnLayer1Test::SetUp();
        PlantString(kMarker6, "SIXMARK6");
        Wr(kCmKind6MarkerPool, kMarker6);
        PlantString(kFixed, "FIXNAME8");
        Wr(kCmMatchName8Pool, kFixed);
        Wr(kCmKind6KeyRoutinePool, kKind6Key);
        // The kind-6 key routine: r0 the name from its thirteenth byte, r1 the 13-byte key.
        Fake(kKind6Key, [this](u32* r) { Fill(r[1], 13, 0x66); });
        Fake(SysTickGet_routine.address, [](u32* r) {
            r[0] = 0x89ABCDEF, r[1] = 0x00012345; // both words past a halfword
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Wr(kCmSockRunningWordPool, kRunning), Wr(kRunning, 0);
        Put8(kWork + kCwSelected, 1);
        Put8(kWork + kCwCandCount, 2);
        Layer1Idle();
    }
    u32 Entry(u32 j) { return kWork + kCwNames + kCmNameEntryBytes * j; }
    u32 Outcome(u32 k) { return Peek8(kWork + kCwCandStatus + 4 * k + kCcsOutcome); }
    void Candidate(const std::string& name, bool privacy) {
        Fill(Desc(1), kCmCandDescBytes, 0);
        Put16(Desc(1) + kCcdNameLength, static_cast<u32>(name.size()));
        PlantBytes(Desc(1) + kCcdName, ByteVec(name.begin(), name.end()));
        Put16(Desc(1) + kCcdCapability, privacy ? 0x0011 : 0x0001);
    }
    void Names(const std::vector<std::pair<u32, std::string>>& names) {
        for (u32 j = 0; j < names.size(); j++) {
            Fill(Entry(j), kCmNameEntryBytes, 0);
            Put8(Entry(j) + kCneKind, names[j].first);
            Put8(Entry(j) + kCneLength, static_cast<u32>(names[j].second.size()));
            PlantBytes(Entry(j) + kCneName, ByteVec(names[j].second.begin(), names[j].second.end()));
        }
        Put8(kWork + kCwNameCount, static_cast<u32>(names.size()));
    }
    void Slot1Keys() {
        for (u32 i = 0; i < 16; i++) Put8(kWork + 256 + kCssKey + i, 0xB0 + i);
        for (u32 i = 0; i < 5; i++) Put8(kWork + 256 + kCssKey2 + i, 0xD0 + i);
        Put8(kWork + 256 + kCssKeyMode, 0xFE); // key mode 2
    }
    u32 Connect() {
        Stage(8);
        return Run(ConnMgrStepConnect_routine.address, {});
    }
    // The ARM7 runs the connect chain layer 1 started (commands 29, 25 and 39)
    // and answers the join (command 12) with `result`, the link status, the
    // link's number and the status of a refusal.
    void Arm7Join(u32 result, u32 status, u32 linkId, u32 failStatus) {
        SetState(2);
        for (u32 command : {29u, 25u, 39u}) {
            const Sent s = OneSent(command);
            if (s.block == 0) return;
            Arm7Reply(s.block, 0);
        }
        const Sent join = OneSent(12);
        if (join.block == 0) return;
        joined = {Param(join, 0), Rd(join.block + 32), Rd16(join.block + 38)};
        Wr16(join.block + 8, status), Wr16(join.block + 10, linkId), Wr16(join.block + 14, failStatus);
        SetState(8); // the driver joins
        Arm7Reply(join.block, result);
    }
    // What the join (command 12) carried: the description, and its fourth
    // and fifth words, the flags of option pairs 16/17 and 18/19.
    std::vector<u32> joined;
    // The ARM7 refuses the join with `failStatus`; layer 1 resets the link
    // (command 1) and reports the connect ended.
    void Arm7Refuse(u32 failStatus) {
        Arm7Join(1, 0, 0, failStatus);
        const Sent reset = OneSent(1);
        if (reset.block != 0) Arm7Reply(reset.block, 0);
        EXPECT_EQ(State(), kCmsIdle);
    }
};

TEST_F(Layer2AssociationTest, PrepareChoosesTheKindAndKeyAndChecksPrivacy) {
    Slot1Keys();
    struct Case {
        std::string name;
        bool privacy;
        u32 kind, next, mode, keyBytes, keyFrom;
    } cases[] = {
        {"homenet", true, 1, 8, 2, 16, kWork + 256 + kCssKey},
        {"homenet", false, 1, 9, 2, 16, kWork + 256 + kCssKey},
        {"homenet-2", true, 4, 8, 1, 5, kWork + 256 + kCssKey2},
        {"FIXNAME8", false, 8, 8, 0, 0, 0},
        {"freenet", false, 9, 8, 0, 0, 0},
        {"freenet", true, 9, 9, 0, 0, 0},
        {"unknown", false, 0, 9, 0, 0, 0}, // no name matches: kind 0, and slot 0 has a key
        {kFamily6, true, 6, 8, 2, 13, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.privacy ? " protected" : " open"));
        Names({{1, "homenet"}, {4, "homenet-2"}, {9, "freenet"}});
        Candidate(c.name, c.privacy);
        Put8(kWork + 0 + kCssKeyMode, c.name == "unknown" ? 1 : 0);
        Put8(kWork + kCwCandStatus + 4 + kCcsOutcome, 0);
        Put8(kWork + kCwOptions, 0xF1); // key choice bits start set
        Put8(kWork + kCwAttempts, 2), Put8(kWork + kCwRefusal, 2);
        Fill(kWork + kCwSecurity, kCmSecurityBytes, 0xEE);
        Stage(7);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStepConnect_routine.address, {}), c.next);
        EXPECT_EQ(Peek8(kWork + kCwKind), c.kind);
        const u32 mode = c.name == "unknown" ? 1 : c.mode;
        // Outside the security block (its bytes below): the kind, the key
        // choice, and the attempt counters reset or the refusal's outcome.
        std::vector<fentest::ChangedBytes> changes = {
            fentest::At8(kWork + kCwKind, c.kind), fentest::At8(kWork + kCwOptions, (0xF1 & ~0xC) | (mode ? 4 : 0))};
        if (c.next == 8)
            changes.insert(changes.end(),
                           {fentest::At8(kWork + kCwAttempts, 0), fentest::At8(kWork + kCwRefusal, 0)});
        else
            changes.push_back(fentest::At8(kWork + kCwCandStatus + 4 + kCcsOutcome, kCmOutcomeKey));
        // The security block cleared whole, then its mode and key.
        std::vector<u8> block(kCmSecurityBytes, 0);
        block[kCsbMode] = static_cast<u8>(mode);
        for (u32 i = 0; i < c.keyBytes; i++) block[kCsbKey + i] = c.keyFrom ? Peek8(c.keyFrom + i) : 0x66;
        changes.push_back({kWork + kCwSecurity, block});
        watch.ExpectChangesWithin({{kWork, kWork + kCmRecordBytes}}, changes);
        // Over the cleared block and counters, only the widths tell a byte stored as a halfword.
        std::vector<std::pair<u32, u32>> bytes = {{kWork + kCwKind, 1}, {kWork + kCwOptions, 1}};
        if (mode != 0) bytes.push_back({kWork + kCwSecurity + kCsbMode, 1}); // else the clear's 0
        if (c.next == 8)
            bytes.insert(bytes.end(), {{kWork + kCwAttempts, 1}, {kWork + kCwRefusal, 1}});
        else
            bytes.push_back({kWork + kCwCandStatus + 4 + kCcsOutcome, 1});
        ov00test::ExpectLastStoresFit(watch, bytes);
        EXPECT_EQ(Peek8(kWork + kCwSecurity + kCsbMode), mode);
        EXPECT_EQ(Peek8(kWork + kCwOptions), (0xF1 & ~0xC) | (mode ? 4 : 0));
        for (u32 i = 0; i < c.keyBytes; i++) {
            EXPECT_EQ(Peek8(kWork + kCwSecurity + kCsbKey + i), c.keyFrom ? Peek8(c.keyFrom + i) : 0x66) << i;
        }
        EXPECT_EQ(Peek8(kWork + kCwSecurity + kCsbKey + c.keyBytes), 0) << "the block is cleared first";
        EXPECT_EQ(Outcome(1), c.next == 9 ? kCmOutcomeKey : 0);
        EXPECT_EQ(Peek8(kWork + kCwAttempts), c.next == 8 ? 0 : 2);
    }
    // Kind 6 without its tenth name byte is refused.
    std::string blank = kFamily6;
    blank[9] = '\0';
    Candidate(blank, true);
    Stage(7);
    EXPECT_EQ(Run(ConnMgrStepConnect_routine.address, {}), 9u);
    EXPECT_EQ(Outcome(1), kCmOutcomeKey);
}

TEST_F(Layer2AssociationTest, AttemptsFollowTheRefusalReasonsLayer1Reports) {
    // Each attempt: the option word the connect merges into layer 1's
    // options, then the join's refusal status (0: the link comes up).
    struct Attempt {
        u32 option, failStatus;
    };
    struct Case {
        const char* what;
        u32 optionA;
        std::vector<Attempt> attempts;
        u32 reason, next, outcome;
    } cases[] = {
        {"13 then 15", 0, {{0xA0000 | 0x40000, 13}, {0xA0000, 15}}, 2, 9, kCmOutcomeKey},
        {"three other refusals", 1, {{0xF0000, 1}, {0xF0000, 1}, {0xB0000, 1}}, 4, 9, kCmOutcomeAttempts},
        {"full", 0, {{0xE0000, 17}}, 3, 9, kCmOutcomeFull},
        {"linked", 0, {{0xE0000, 0}}, 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Layer1Idle();
        Put8(kWork + kCwOptions, 0x04 | c.optionA); // with the key choice
        Put8(kWork + kCwAttempts, 0), Put8(kWork + kCwRefusal, 0);
        Put8(kWork + kCwCandStatus + 4 + kCcsOutcome, 0);
        Candidate("homenet", true);
        Put8(kWork + kCwCandStatus + 4 + kCcsKind, 3); // beside the outcome, left alone
        Fill(kWork + kCwSecurity, kCmSecurityBytes, 0);
        Put8(kWork + kCwSecurity + kCsbMode, 1);
        for (u32 i = 0; i < 5; i++) Put8(kWork + kCwSecurity + kCsbKey + i, 0x70 + i);
        for (const Attempt& a : c.attempts) {
            EXPECT_EQ(Connect(), 8u);
            EXPECT_EQ(State(), kCmsConnecting);
            EXPECT_EQ(Rd(kRecord + kCmOptionFlags) & 0xF0000, a.option);
            EXPECT_EQ(Bytes(kApDesc, 46), Bytes(Desc(1), 46)) << "the candidate's description";
            EXPECT_EQ(Bytes(kRecord + kCmWepKeys, 5), (ByteVec{0x70, 0x71, 0x72, 0x73, 0x74}));
            EXPECT_EQ(Peek8(kRecord + kCmWepMode), 1u);
            EXPECT_EQ(Connect(), 8u) << "layer 1 still connecting: nothing new";
            joined.clear();
            if (a.failStatus != 0) {
                Arm7Refuse(a.failStatus);
            } else {
                Arm7Join(0, 7, 0x0123, 0);
                const Sent rx = OneSent(17);
                Wr16(rx.block + kCmrpKind, 14); // reception started
                Arm7Reply(rx.block, 0);
                EXPECT_EQ(State(), kCmsConnected);
            }
            const u32 fourth = (a.option & 0x30000) == 0x30000 ? 0 : 1, fifth = (a.option & 0xC0000) == 0xC0000;
            EXPECT_EQ(joined, (std::vector<u32>{kApDesc, fourth, fifth}));
        }
        EXPECT_EQ(Peek8(kWork + kCwRefusal), c.reason);
        EXPECT_EQ(Connect(), c.next);
        EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(Outcome(1), c.outcome);
        EXPECT_EQ(Peek8(kWork + kCwCandStatus + 4 + kCcsKind), 3u);
        if (c.next == 10) {
            EXPECT_EQ(Rd(kWork + kCwTick), 0x89ABCDEFu);
            EXPECT_EQ(Rd(kWork + kCwTick + 4), 0x00012345u);
            Run(SysAlarmCancel_routine.address, {kAlarm});
        }
        EXPECT_EQ(Peek8(kWork + kCwAttempts), 0u);
        EXPECT_EQ(irqDepth, 0);
    }
}

TEST_F(Layer2AssociationTest, ACandidateMatchingTwoNamesIsTriedWithEach) {
    Names({{0, "twin"}, {2, "other"}, {5, "twin"}});
    Candidate("twin", false);
    for (u32 j = 0; j < 3; j++) Put8(Entry(j) + kCneStatus, 0x0A + j);
    Put8(kWork + kCwSelector, 0x2B);
    // The first match taken; the last one left pending (its status's high half) and the selector's
    // top bits say so; the statuses' low halves kept.
    EXPECT_EQ(RunChanging(ConnMgrPickKind_routine.address, {kWork},
                          {fentest::At8(Entry(2) + kCneStatus, 0x1C), fentest::At8(kWork + kCwSelector, 0x6B)}),
              0u);
    EXPECT_EQ(RunChanging(ConnMgrPickKind_routine.address, {kWork},
                          {fentest::At8(Entry(2) + kCneStatus, 0x0C), fentest::At8(kWork + kCwSelector, 0x2B)}),
              5u);
    // A family member keeps its family's kind; the matching entries are pending.
    Names({{1, kFamily6}});
    Candidate(kFamily6, true);
    Put8(kWork + kCwSelector, 0);
    EXPECT_EQ(Run(ConnMgrPickKind_routine.address, {kWork}), 6u);
    EXPECT_EQ(Peek8(Entry(0)) >> 4, 1);
    EXPECT_EQ(Run(ConnMgrPickKind_routine.address, {kWork}), 1u);
}

TEST_F(Layer2AssociationTest, StopStepTakesTheNetworkThenLayer1Down) {
    constexpr u32 kByte = 0x0210A000;
    struct Case {
        const char* what;
        u32 stage, l1, driverState, running, ipBusy;
        u32 result, after, l1After, pendingAfter;
        std::vector<u32> sent;
    } cases[] = {
        {"socket layer up", 16, kCmsConnected, 11, 1, 1, 0, 16, kCmsConnected, 0, {}},
        {"socket layer stopped", 16, kCmsConnected, 11, 1, 0, 0, 10, kCmsConnected, 0, {}},
        {"socket layer never ran", 11, kCmsConnected, 11, 0, 0, 0, 10, kCmsConnected, 0, {}},
        {"stopping", 17, kCmsConnected, 11, 0, 0, 0, 10, kCmsConnected, 0, {}},
        {"failed already", 18, kCmsConnected, 11, 0, 0, 0, 18, kCmsConnected, 0, {}},
        {"linked: disconnect", 10, kCmsConnected, 11, 0, 0, 0, 10, kCmsDisconnecting, kCmOpDisconnect, {19}},
        {"scanning: scan stop", 9, kCmsScanning, 5, 0, 0, 0, 9, kCmsScanStopping, kCmOpScanStop, {}},
        {"idle: driver stop", 5, kCmsIdle, 2, 0, 0, 0, 5, kCmsStopping, kCmOpStop, {6}},
        {"wound down: close", 0, kCmsWindDown, 2, 0, 0, 0, 0, kCmsClosing, kCmOpClose, {6}},
        {"failed", 8, kCmsFailed, 2, 0, 0, 1, 18, kCmsFailed, 0, {}},
        {"busy", 8, kCmsConnecting, 2, 0, 0, 0, 8, kCmsConnecting, 0, {}},
    };
    u32 ipBusy = 0;
    Fake(SockShutdownAll_routine.address, [&](u32* r) { r[0] = ipBusy; });
    Fake(SockCleanupForward_routine.address, [](u32* r) { r[0] = 0; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Layer1(c.l1);
        Restart(c.driverState);
        Wr(kStatus + kDstWord16, 1);
        Wr(kRunning, c.running);
        ipBusy = c.ipBusy;
        Wr(kControl + kCcResultKind, 9);
        Put8(kByte, c.stage);
        Put8(kControl + kCcStage, 0x77), Put8(kControl + kCcResultStage, 0x66);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStopStep_routine.address, {kByte}), c.result);
        // The stage byte, layer 1's state and operation for the command it started, and a
        // failure's result noted with the control's stage.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(kByte, c.after),
                                                fentest::At32(kRecord + kCmState, c.l1After),
                                                fentest::At16(kRecord + kCmPendingOp, c.pendingAfter)};
        if (c.l1 == kCmsFailed)
            rows.push_back(fentest::At32(kControl + kCcResultKind, kCmResultLayer1)),
                rows.push_back(fentest::At8(kControl + kCcResultStage, 0x77));
        ExpectEffect(watch, rows);
        EXPECT_EQ(Commands(), c.sent);
        EXPECT_EQ(irqDepth, 0);
    }
    // The service worker's stop comes first from stage 14.
    Returns(SvcqWorkerCancel_routine.address, 0);
    Returns(SvcqWorkerRelease_routine.address, 0);
    Put8(kByte, 14);
    EXPECT_EQ(Run(ConnMgrStopStep_routine.address, {kByte}), 0u);
    EXPECT_EQ(Peek8(kByte), 12u);
    std::vector<u32> worker;
    for (u32 a : CallOrder())
        if (a == SvcqWorkerCancel_routine.address || a == SvcqWorkerRelease_routine.address) worker.push_back(a);
    EXPECT_EQ(worker, (std::vector<u32>{SvcqWorkerCancel_routine.address, SvcqWorkerRelease_routine.address}));
    ExpectCallsTo(SvcqWorkerCancel_routine, {{}}); // once each, taking nothing
    ExpectCallsTo(SvcqWorkerRelease_routine, {{}});
    // Layer 1 only initialised: its record is given up; with none left the sequence ends.
    Layer1(kCmsInitialised);
    Put8(kByte, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStopStep_routine.address, {kByte}), 0u);
        ExpectEffect(watch, {fentest::At32(kRecordPtr, 0), fentest::At8(kByte, 0)});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStopStep_routine.address, {kByte}), 1u);
        ExpectEffect(watch, {fentest::At8(kByte, 0)});
    }
}

} // namespace
} // namespace ov0_layer2_association_test
