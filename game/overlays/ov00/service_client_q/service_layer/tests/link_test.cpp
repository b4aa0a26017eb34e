// The link record over the connection manager's real progress, link-kind,
// access-point and link-information routines (layer 2's control record and
// layer 1's record planted with their stage and state), the SSL layer's real
// settings word and the glue's real settings exchange: its set-up, step, scan
// end and release over its globals, the glue's allocator and release hook as
// doubles and the exchange's state as the driver's completions leave it. The
// manager's termination, stop and access-point hand-over run whole layer-2
// sequences on the ARM7's driver: on this fixture those, and the start, stand
// in as doubles on their contracts; the start runs for real on the flash
// fixture below.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/flash_fixture.h"
#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/svcq_fixture.h"

namespace svcq_link_test {
namespace {
using namespace svcqlayertest;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kLinkGlobals = 0x02111800, kLink = 0x02111900, kAreaTable = 0x02111A00, kControl = 0x02111A40,
              kSslSettings = 0x02111B00, kMgrPtr = 0x02111B40, kMgr = 0x02160000, kInfo = 0x02111C00,
              kSettingsPools = 0x02111D00;
// The settings exchange's globals, the glue's allocator and release hook and
// the blocks they hand out.
constexpr u32 kExGlobals = 0x02113000, kGlueAlloc = 0x02150100, kGlueRelease = 0x02150200, kGlueHeap = 0x02118000,
              kExBlockBytes = 0x100, kExContextBytes = 1940;
constexpr u32 kConfigA = 0xC0F16A00, kConfigB = 0xC0F16B00, kD1 = 0x0901, kD2 = 0x0902, kK = 0x7000,
              kNoScanCode = static_cast<u32>(-50123);

class SvcqLinkTest : public SvcqLayerFixture {
protected:
    void SetUp() override {
        SvcqLayerFixture::SetUp();
        for (u32 pool : {kSvcqLinkGlobalsPoolInit, kSvcqLinkGlobalsPoolStart, kSvcqLinkGlobalsPoolConnect,
                         kSvcqLinkGlobalsPoolStopCheck, kSvcqLinkGlobalsPoolEventStep, kSvcqLinkGlobalsPoolStep,
                         kSvcqLinkGlobalsPoolShutdown, kSvcqLinkGlobalsPoolRelease, kSvcqLinkGlobalsPoolLost})
            Plant32(pool, kLinkGlobals);
        Fill(kLinkGlobals, 8, 0);
        Plant32(kSvcqLinkConfigWordAPool, kConfigA);
        Plant32(kSvcqLinkConfigWordBPool, kConfigB);
        Plant32(kSvcqLinkStartDetailPool, kD1);
        Plant32(kSvcqLinkStepDetailPool, kD2);
        Plant32(kSvcqLinkLostBasePool, kK);
        // Layer 2's control record: its stage and result decide the progress.
        Plant32(kCmAreaTablePool, kAreaTable);
        Fill(kAreaTable, 20, 0);
        Plant32(kAreaTable + kCmAtControl, kControl);
        Fill(kControl, 0x40, 0);
        Plant32(kCmErrNoScanPool, kNoScanCode);
        SetError(0, 0); // none pending: a failure is recorded, a success leaves it so
        // Layer 1's record: connected, with the access point's address and name.
        Plant32(kConnMgrRecordPtrPool, kMgrPtr);
        Plant32(kMgrPtr, kMgr);
        Plant32(kMgr + kCmState, kCmsConnected);
        Put8(kMgr + kCmResetIssued, 0);
        PlantBytes(kMgr + kCmApDesc + kCdBssid, {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56});
        Put16(kMgr + kCmApDesc + kCdSsidLength, 5);
        PlantBytes(kMgr + kCmApDesc + kCdSsid, {'g', 'l', 'o', 'a', 'm', 'X', 'X'});
        for (u32 pool : {kSslSettingsPoolGet, kSslSettingsPoolSet}) Plant32(pool, kSslSettings);
        // The manager's start, termination and stop and the access-point hand-over.
        Fake(ConnMgrStart_routine.address, [this](u32* r) {
            config_ = Bytes(r[0], kSvcqLinkConfigBytes);
            return startResult_;
        });
        Returns(ConnMgrStep_routine.address, 0xFFFFFFF3);
        Fake(ConnMgrRequestStop_routine.address, [this](u32*) { return fentest::PopFront(stops_, 1); });
        Returns(ConnMgrSetDirectAp_routine.address, 0x5E7);
        Spy(SysThreadSleep_routine.address);
        // The glue's settings exchange: its globals, sizes, allocator and release hook.
        Plant32(kSysgExchangeGlobalsPool, kExGlobals);
        Fill(kExGlobals, 12, 0);
        Plant32(kSysgExchangeBlockSizePool, kExBlockBytes);
        Plant32(kSysgExchangeContextSizePool, kExContextBytes);
        Plant32(kSysgAllocTargetPool, kGlueAlloc);
        Fake(kGlueAlloc, [this](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[0], r[2]}), (std::vector<u32>{kSysgExchangePool, 32}));
            const u32 header = glueNext_;
            glueNext_ += kSysgBlockHeaderBytes + ((r[1] + 31) & ~31u);
            Plant32(header + kSysgHeaderSize, r[1]);
            return header + kSysgBlockHeaderBytes;
        });
        Plant32(kAllocHooks + kSvcqAllocHooksRelease, kGlueRelease);
        Spy(kGlueRelease);
    }
    // An exchange set up with a block and a context, in `state`.
    void PlantExchange(u32 state) {
        glueNext_ = kGlueHeap;
        Call(SysgTaskInitFill_routine, {kLink + kSvcqLinkRecordTasks, 1});
        ExState(state);
        fentest::callLog.calls.clear();
    }
    void ExState(u32 state) { Plant32(kExGlobals + kSegState, state); }
    // A fresh record in phase 1 and link state `state`, its loss watch on, over a failed exchange that an
    // end of the exchange would release.
    void InStateOverAFailedExchange(u32 state) {
        Init();
        PlantExchange(kSesFailed);
        Plant32(kLink + kSvcqLinkRecordState, state);
        Put16(kLink + kSvcqLinkRecordLossWatch, 1);
    }
    // The blocks the release hook was given back (header addresses), checked
    // against its contract: pool 1 and the whole block.
    std::vector<u32> GlueReleases() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kGlueRelease)) {
            EXPECT_EQ(c.r0, kSysgExchangePool);
            EXPECT_EQ(c.r2, Peek32(c.r1 + kSysgHeaderSize) + kSysgBlockHeaderBytes);
            out.push_back(c.r1);
        }
        return out;
    }
    // Whether the exchange's block and context (in the order the set-up took
    // them) went back to the release hook.
    bool Released() {
        return Peek32(kExGlobals + kSegBlock) == 0 && Peek32(kExGlobals + kSegContext) == 0 &&
               GlueReleases() == std::vector<u32>{kGlueHeap, kGlueHeap + 0x120};
    }
    void Init(u32 paramA = 0x0305, u32 ssl = 0x1C) {
        Plant32(kLinkGlobals + 4, 0);
        Fill(kLink, kSvcqLinkRecordBytes, 0xEE);
        EXPECT_EQ(Call(SvcqLinkRecordInit_routine, {kLink, paramA, 0, ssl}).r0, kLink);
        fentest::callLog.calls.clear();
    }
    void SetStage(u32 stage, u32 resultKind = 0) {
        Put8(kControl + kCcStage, stage);
        Plant32(kControl + kCcResultKind, resultKind);
    }
    // The error record's rows.
    static std::vector<ChangedBytes> ErrorRows(u32 code, u32 detail) {
        return {At32(kErrorRecord, code), At32(kErrorRecord + 4, detail)};
    }
    // The link record, its globals and the error record: what the link's routines own.
    static std::vector<std::pair<u32, u32>> LinkRanges() {
        return {{kLink, kLink + kSvcqLinkRecordBytes},
                {kLinkGlobals, kLinkGlobals + 8},
                {kErrorRecord, kErrorRecord + 8}};
    }
    // The stores into the link record, in order with their widths: its fields'
    // small values over zeros show a wrong width here only.
    static std::vector<fentest::BusStore> RecordStores(MemoryWatch& watch) {
        std::vector<fentest::BusStore> out;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address - kLink < kSvcqLinkRecordBytes) out.push_back(st);
        return out;
    }
    // The link record's fields, its globals' record word and the error record at their widths: a small
    // phase, state or flag over zeros shows a wrong width here only. The record's clear goes word by word.
    void CheckStoreWidths(MemoryWatch& watch) override {
        const auto widthOf = [](u32 a) -> u32 {
            for (u32 word : {kLink + kSvcqLinkRecordResult, kLink + kSvcqLinkRecordState,
                             kLinkGlobals + kSvcqLinkGlobalsRecord, kErrorRecord, kErrorRecord + 4})
                if (a == word) return 4;
            for (u32 half :
                 {kSvcqLinkRecordPhase, kSvcqLinkRecordLossWatch, kSvcqLinkRecordParamA, kSvcqLinkRecordParamB})
                if (a == kLink + half) return 2;
            return a == kLink + kSvcqLinkRecordFinal ? 1 : 0;
        };
        for (const fentest::BusStore& st : watch.Stores()) {
            const bool clear =
                st.width == 4 && st.value == 0 && st.address % 4 == 0 && st.address - kLink < kSvcqLinkRecordBytes;
            if (!clear && widthOf(st.address) != 0) {
                EXPECT_EQ(st.width, widthOf(st.address)) << "the store at " << std::hex << st.address;
            }
        }
    }
    u32 Phase() { return Peek16(kLink + kSvcqLinkRecordPhase); }
    u32 State() { return Peek32(kLink + kSvcqLinkRecordState); }
    u32 Step() { return Call(SvcqLinkStep_routine, {}).r0; }
    std::vector<u8> config_;
    u32 startResult_ = 1, glueNext_ = kGlueHeap;
    std::deque<u32> stops_;
};

TEST_F(SvcqLinkTest, RecordInitTakesAFreeSlotOnly) {
    {
        // The zeroed record's fields are stored at their own widths: a halfword
        // phase over a zero neighbour shows in the stores only.
        Plant32(kLinkGlobals + 4, 0);
        Fill(kLink, kSvcqLinkRecordBytes, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkRecordInit_routine, {kLink, 0xA305, 0, 0x1C}).r0, kLink);
        std::vector<fentest::BusStore> want;
        for (u32 i = 0; i < kSvcqLinkRecordBytes; i += 4) want.push_back({kLink + i, 4, 0});
        want.push_back({kLink + kSvcqLinkRecordPhase, 2, 1});
        want.push_back({kLink + kSvcqLinkRecordParamA, 2, 0xA305});
        want.push_back({kLink + kSvcqLinkRecordParamB, 2, 1});
        want.push_back({kLinkGlobals + 4, 4, kLink});
        std::vector<fentest::BusStore> own;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address != kSslSettings + kSslSettingsPriority) own.push_back(st);
        EXPECT_EQ(own, want);
    }
    Init(0x0305, 0x1C);
    EXPECT_EQ(Peek32(kLinkGlobals + 4), kLink);
    std::vector<u8> want(kSvcqLinkRecordBytes, 0);
    want[4] = 1, want[8] = 5, want[9] = 3, want[10] = 1;
    EXPECT_EQ(Bytes(kLink, kSvcqLinkRecordBytes), want);
    EXPECT_EQ(Peek32(kSslSettings + kSslSettingsPriority), 0x1Cu);

    constexpr u32 kOther = 0x02111F00;
    Fill(kOther, 8, 0xEE);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqLinkRecordInit_routine, {kOther, 1, 0, 0x77}).r0, kOther);
    watch.ExpectUnchanged(); // the slot is taken
    CheckStoreWidths(watch);
}

TEST_F(SvcqLinkTest, StartBuildsTheConfigurationFromTheIdlePhase) {
    Init(0x0305);
    Put16(kLink + kSvcqLinkRecordParamB, 0x0207);
    Put16(kLink + kSvcqLinkRecordLossWatch, 1); // the idle phase is its halfword alone
    CallChanging(SvcqLinkStart_routine, {}, {At16(kLink + kSvcqLinkRecordPhase, 2)});
    EXPECT_EQ(config_, (std::vector<u8>{0x00, 0x6A, 0xF1, 0xC0, 0x00, 0x6B, 0xF1, 0xC0, 0x05, 0x07, 0, 0}));
    CallChanging(SvcqLinkStart_routine, {}, {});
    EXPECT_EQ(CallsTo(ConnMgrStart_routine.address).size(), 1u) << "only from phase 1";

    Init();
    startResult_ = 0;
    CallChanging(SvcqLinkStart_routine, {},
                 std::vector<ChangedBytes>{At16(kLink + kSvcqLinkRecordPhase, 2)} + ErrorRows(9, kD1));

    SetError(0, 0);
    Plant32(kLinkGlobals + 4, 0);
    CallChanging(SvcqLinkStart_routine, {}, ErrorRows(9, kD1)); // no record
    EXPECT_EQ(CallsTo(ConnMgrStart_routine.address).size(), 1u);
}

TEST_F(SvcqLinkTest, StepFollowsTheManagersProgress) {
    struct Case {
        const char* what;
        u32 stage, resultKind;
        u8 final;
        u32 status, phase, errorCode, errorDetail;
    } cases[] = {
        {"starting", 1, 0, 0, 2, 2, 0, 0},
        {"searching", 5, 0, 0, 2, 2, 0, 0},
        {"connected", 16, 0, 0, 4, 4, 0, 0},
        {"layer 1 failed: -10", 18, kCmResultLayer1, 0, 8, 8, 9, kD2},
        {"no access point, final", 18, kCmResultNoCandidate, 1, 7, 7, 5, kNoScanCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetError(0, 0);
        Init();
        Put16(kLink + kSvcqLinkRecordPhase, 2);
        Put8(kLink + kSvcqLinkRecordFinal, c.final);
        Plant32(kLinkGlobals, 0xFFFFFFFF); // a kept result above the new one
        SetStage(c.stage, c.resultKind);
        Put16(kLink + kSvcqLinkRecordLossWatch, 0x0E0E);
        std::vector<ChangedBytes> rows{At16(kLink + kSvcqLinkRecordPhase, c.phase)};
        if (c.errorCode) rows = rows + ErrorRows(c.errorCode, c.errorDetail);
        if (c.status == 4) rows.push_back(At16(kLink + kSvcqLinkRecordLossWatch, 1));
        if (c.status == 4 || c.status == 8) rows.push_back(At8(kLink + kSvcqLinkRecordFinal, 1));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), c.status);
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
        std::vector<fentest::BusStore> stores;
        if (c.status == 4)
            stores = {{kLink + kSvcqLinkRecordPhase, 2, 4},
                      {kLink + kSvcqLinkRecordLossWatch, 2, 1},
                      {kLink + kSvcqLinkRecordFinal, 1, 1}};
        if (c.status == 8) stores = {{kLink + kSvcqLinkRecordFinal, 1, 1}, {kLink + kSvcqLinkRecordPhase, 2, 8}};
        if (c.status == 7) stores = {{kLink + kSvcqLinkRecordPhase, 2, 7}};
        EXPECT_EQ(RecordStores(watch), stores);
    }
}

TEST_F(SvcqLinkTest, StepByLinkStateAndThePhaseOne) {
    struct Case {
        u32 state, phase, status;
    } cases[] = {{1, 2, 2}, {2, 2, 2}, {4, 2, 7}, {5, 2, 5}, {0, 1, 1}, {6, 1, 1}, {0x00010002, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Init();
        Plant32(kLink + kSvcqLinkRecordState, c.state);
        Put16(kLink + kSvcqLinkRecordPhase, c.phase);
        Put16(kLink + kSvcqLinkRecordLossWatch, 1); // phase 1 read as its halfword alone
        SetStage(16);
        EXPECT_EQ(CallChanging(SvcqLinkStep_routine, {}, {}), c.status);
        EXPECT_TRUE(fentest::callLog.calls.empty()) << "nothing is called";
    }
    Plant32(kLinkGlobals + 4, 0);
    EXPECT_EQ(CallChanging(SvcqLinkStep_routine, {}, {}), 0u);
}

TEST_F(SvcqLinkTest, AFailedSettingsExchangeFailsTheLinkWithTheKeptResult) {
    Init();
    PlantExchange(kSesFailed);
    Plant32(kLinkGlobals, static_cast<u32>(-33));
    Plant32(kLink + kSvcqLinkRecordState, 3);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Step(), 7u);
    // The exchange's globals are the event step's callees' (Released() below).
    watch.ExpectChangesWithin(LinkRanges(), std::vector<ChangedBytes>{At16(kLink + kSvcqLinkRecordPhase, 7),
                                                                      At32(kLink + kSvcqLinkRecordState, 4),
                                                                      At32(kLink + kSvcqLinkRecordResult, 0xFFFFFFFF),
                                                                      At8(kLink + kSvcqLinkRecordFinal, 1)} +
                                                ErrorRows(5, static_cast<u32>(-33)));
    CheckStoreWidths(watch);
    EXPECT_EQ(RecordStores(watch), (std::vector<fentest::BusStore>{{kLink + kSvcqLinkRecordResult, 4, 0xFFFFFFFF},
                                                                   {kLink + kSvcqLinkRecordFinal, 1, 1},
                                                                   {kLink + kSvcqLinkRecordPhase, 2, 7},
                                                                   {kLink + kSvcqLinkRecordState, 4, 4}}));
    EXPECT_TRUE(Released()) << "the event step releases the exchange's blocks";
}

TEST_F(SvcqLinkTest, ALostConnectionRestartsThroughTheSettingsExchange) {
    Init(0x0305, 0x1C);
    Put16(kLink + kSvcqLinkRecordPhase, 2);
    Plant32(kLink + kSvcqLinkRecordResult, 0x44);
    Plant32(kSslSettings + kSslSettingsPriority, 0x2D);
    SetStage(18, kCmResultNoCandidate);
    stops_ = {1};
    Plant32(kLink + kSvcqLinkRecordState, 0x0E0E0E0E);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Step(), 2u);
    // The record set up anew is the init's (its own test sees it): the step's own are the kept
    // result, the record taken back, the state and the result cleared.
    watch.ExpectChangesWithin(LinkRanges(), watch.AsLeftWithin({{kLink, kLink + kSvcqLinkRecordBytes}}) +
                                                std::vector<ChangedBytes>{At32(kLinkGlobals, kNoScanCode),
                                                                          At32(kLinkGlobals + 4, kLink),
                                                                          At32(kLink + kSvcqLinkRecordState, 1),
                                                                          At32(kLink + kSvcqLinkRecordResult, 0)});
    CheckStoreWidths(watch);
    EXPECT_EQ(Peek32(kLinkGlobals), kNoScanCode);
    EXPECT_EQ(Peek32(kLinkGlobals + 4), kLink) << "the record is taken back";
    EXPECT_EQ(Phase(), 1u);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Peek32(kLink + kSvcqLinkRecordResult), 0u);
    EXPECT_EQ(Peek16(kLink + kSvcqLinkRecordParamA), 0x0305u);
    EXPECT_EQ(Peek32(kSslSettings + kSslSettingsPriority), 0x2Du) << "the SSL word is kept";
    EXPECT_EQ(CallsTo(ConnMgrRequestStop_routine.address).size(), 1u) << "the shutdown stopped the manager";
    // The exchange set up anew for the link's settings record.
    const u32 context = Peek32(kExGlobals + kSegContext);
    EXPECT_EQ(Peek32(kExGlobals + kSegBlock), kGlueHeap + kSysgBlockHeaderBytes);
    EXPECT_EQ(context, kGlueHeap + 0x120 + kSysgBlockHeaderBytes);
    EXPECT_EQ(Peek32(context + kSecOwner), kLink + kSvcqLinkRecordTasks);
    EXPECT_EQ(Peek32(context + kSecParameter), 1u);
    EXPECT_EQ(Peek32(kExGlobals + kSegState), kSesSetUp);
    EXPECT_EQ(Peek32(kErrorRecord), 0u);
}

TEST_F(SvcqLinkTest, FinalFailureReportsTheSmallerResult) {
    Init();
    Put16(kLink + kSvcqLinkRecordPhase, 2);
    Put8(kLink + kSvcqLinkRecordFinal, 1);
    SetStage(18, kCmResultNoCandidate);
    Plant32(kLinkGlobals, static_cast<u32>(-60000));
    // The smaller of the kept and the new result, signed.
    EXPECT_EQ(CallChanging(SvcqLinkStep_routine, {},
                           std::vector<ChangedBytes>{At16(kLink + kSvcqLinkRecordPhase, 7)} +
                               ErrorRows(5, static_cast<u32>(-60000))),
              7u);
}

TEST_F(SvcqLinkTest, EventStepByState) {
    // Phase 2: the manager's termination result is kept, in state 0 and in any
    // state above 5 (one whose low halfword reads as the exchange's too); the
    // loss watch beside the phase does not make it another phase.
    for (u32 state : {kSvcqLinkStateConnect, 6u, 0x00010001u}) {
        SCOPED_TRACE(state);
        Init();
        Plant32(kLink + kSvcqLinkRecordState, state);
        Put16(kLink + kSvcqLinkRecordPhase, 2);
        Put16(kLink + kSvcqLinkRecordLossWatch, 1);
        MemoryWatch watch = WatchMemory();
        Call(SvcqLinkEventStep_routine, {});
        watch.ExpectChanges({At32(kLink + kSvcqLinkRecordResult, 0xFFFFFFF3)});
        CheckStoreWidths(watch);
        ExpectCallList({{ConnMgrStep_routine.address, {}}});
    }
    // A failed link (4) or one being released (5) is left alone whatever its phase.
    for (u32 state : {kSvcqLinkStateFailed, kSvcqLinkStateRelease}) {
        Init();
        Plant32(kLink + kSvcqLinkRecordState, state);
        Put16(kLink + kSvcqLinkRecordPhase, 2);
        MemoryWatch watch = WatchMemory();
        Call(SvcqLinkEventStep_routine, {});
        watch.ExpectUnchanged();
        CheckStoreWidths(watch);
        ExpectCallList({});
    }

    // Phase 4 with the watch on: the manager's state decides.
    for (u32 mgrState : {kCmsConnected, kCmsDisconnecting}) {
        Init();
        Put16(kLink + kSvcqLinkRecordPhase, 4);
        Put16(kLink + kSvcqLinkRecordLossWatch, 1);
        Plant32(kMgr + kCmState, mgrState);
        MemoryWatch watch = WatchMemory();
        Call(SvcqLinkEventStep_routine, {});
        const bool lost = mgrState != kCmsConnected;
        EXPECT_EQ(Call(SvcqLinkLost_routine, {}).r0, lost ? 1u : 0u);
        // A lost link: the watch ends and the phase says so; nothing else stored.
        watch.ExpectChanges(lost ? std::vector{At16(kLink + kSvcqLinkRecordLossWatch, 0),
                                               At16(kLink + kSvcqLinkRecordPhase, kSvcqLinkPhaseLost)}
                                 : std::vector<ChangedBytes>{});
        CheckStoreWidths(watch);
    }
    // Lost only at the lost phase itself, read as a halfword beside a non-zero loss watch.
    for (u32 phase : {kSvcqLinkPhaseLost - 1, kSvcqLinkPhaseLost, kSvcqLinkPhaseLost + 1}) {
        Put16(kLink + kSvcqLinkRecordPhase, phase), Put16(kLink + kSvcqLinkRecordLossWatch, 0x0101);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkLost_routine, {}).r0, phase == kSvcqLinkPhaseLost ? 1u : 0u) << phase;
        watch.ExpectUnchanged();
        CheckStoreWidths(watch);
    }
    Plant32(kLinkGlobals + 4, 0);
    EXPECT_EQ(Call(SvcqLinkLost_routine, {}).r0, 0u) << "no link record";

    // State 1: the exchange's result becomes the state.
    Init();
    Plant32(kLink + kSvcqLinkRecordState, 1);
    Plant32(kLink + kSvcqLinkRecordResult, 0x00090009); // cleared as a whole word
    // The exchange closed with candidate 0 chosen: its record goes to the link's.
    PlantExchange(kSesClosed);
    const u32 context = Peek32(kExGlobals + kSegContext);
    Plant32(context + kSecChosen, 0);
    std::vector<u8> first(kSpFieldBytes);
    for (u32 i = 0; i < kSpFieldBytes; i++) first[i] = static_cast<u8>(0x40 + i);
    PlantBytes(context + kSecCandidates + kScPayload + kSpFirst, first);
    CallSeeingWidths(SvcqLinkEventStep_routine, {}); // states are small words over zero upper halves
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Peek32(kLink + kSvcqLinkRecordResult), 0u);
    EXPECT_EQ(Bytes(kLink + kSvcqLinkRecordTasks + kSoFirst, kSpFieldBytes), first);

    // State 2: the lists go to the manager through a connect, then state 0.
    Plant32(kLink + kSvcqLinkRecordWord84, 0x84A48C84);
    SetStage(1);
    fentest::callLog.calls.clear();
    CallSeeingWidths(SvcqLinkEventStep_routine, {});
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Phase(), 2u) << "the connect started the manager";
    auto lists = CallsTo(ConnMgrSetDirectAp_routine.address);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ((std::vector<u32>{lists[0].r0, lists[0].r1, lists[0].r2, lists[0].r3, lists[0].stack[0]}),
              (std::vector<u32>{kLink + 20, kLink + 52, 0x84A48C84, kLink + 88, 8}));
    EXPECT_TRUE(Released());
    EXPECT_EQ(CallOrder().front(), kGlueRelease) << "the blocks go back before the connect";
}

TEST_F(SvcqLinkTest, ConnectHandsOverOnlyWhileInProgress) {
    Init();
    SetStage(1);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkConnect_routine, {1, 2, 3, 4}, {5}).r0, 0x5E7u);
        // The step's phase, then the final flag of the handed-over connect.
        watch.ExpectChanges({At16(kLink + kSvcqLinkRecordPhase, 2), At8(kLink + kSvcqLinkRecordFinal, 1)});
        CheckStoreWidths(watch);
        ExpectCallsTo(ConnMgrSetDirectAp_routine, {{1, 2, 3, 4, 5}});
    }
    fentest::callLog.calls.clear();
    SetStage(16);
    Put8(kLink + kSvcqLinkRecordFinal, 0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqLinkConnect_routine, {1, 2, 3, 4}, {5}).r0, 4u) << "connected: the step's status";
    watch.ExpectChanges({At16(kLink + kSvcqLinkRecordPhase, 4), At16(kLink + kSvcqLinkRecordLossWatch, 1),
                         At8(kLink + kSvcqLinkRecordFinal, 1)});
    CheckStoreWidths(watch);
    EXPECT_TRUE(CallsTo(ConnMgrSetDirectAp_routine.address).empty());
}

TEST_F(SvcqLinkTest, StopCheckNeedsAResult) {
    Init();
    struct Check {
        u32 result;
        std::vector<fentest::ChangedBytes> changes;
    };
    auto check = [&](const Check& c) { EXPECT_EQ(CallChanging(SvcqLinkStopCheck_routine, {}, c.changes), c.result); };
    check({0, {}});
    Plant32(kLink + kSvcqLinkRecordResult, 0xFFFFFFF3);
    SetStage(5);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkStopCheck_routine, {}).r0, 0u);
        EXPECT_EQ(RecordStores(watch), (std::vector<fentest::BusStore>{{kLink + kSvcqLinkRecordPhase, 2, 3}}));
    }
    Put16(kLink + kSvcqLinkRecordPhase, 1);
    check({0, {At16(kLink + kSvcqLinkRecordPhase, 3)}});
    Put8(kLink + kSvcqLinkRecordFinal, 1);
    Put16(kLink + kSvcqLinkRecordPhase, 0);
    check({1, {At16(kLink + kSvcqLinkRecordPhase, 3)}});
}

TEST_F(SvcqLinkTest, WatchRecordsTheLossOnce) {
    struct Case {
        u32 kind, detail;
    } cases[] = {{3, kK - 3}, {99, kK - 99}, {100, kK - 99}, {255, kK - 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SetError(0, 0);
        Init();
        Put16(kLink + kSvcqLinkRecordPhase, 4);
        Put16(kLink + kSvcqLinkRecordLossWatch, 1);
        Plant32(kMgr + kCmState, kCmsDisconnecting);
        SetStage(c.kind == 255 ? 18 : 12);
        Put8(kControl + kCcLinkKind, c.kind);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkWatch_routine, {}).r0, 1u);
        // The loss recorded, the link lost and its watch off: once.
        watch.ExpectChanges({At32(kErrorRecord, 8), At32(kErrorRecord + 4, c.detail),
                             At16(kLink + kSvcqLinkRecordPhase, 6), At16(kLink + kSvcqLinkRecordLossWatch, 0)});
        CheckStoreWidths(watch);
        EXPECT_EQ(RecordStores(watch), (std::vector<fentest::BusStore>{{kLink + kSvcqLinkRecordLossWatch, 2, 0},
                                                                       {kLink + kSvcqLinkRecordPhase, 2, 6}}));
    }
    Init();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqLinkWatch_routine, {}).r0, 0u);
    Plant32(kLinkGlobals + 4, 0);
    EXPECT_EQ(Call(SvcqLinkWatch_routine, {}).r0, 0u) << "no record";
    watch.ExpectChanges({At32(kLinkGlobals + 4, 0)}); // the test's own
    CheckStoreWidths(watch);
}

TEST_F(SvcqLinkTest, ShutdownWaitsForTheExchangeOrTheStop) {
    // The exchange waits for the driver's scan until a completion fails it.
    Init();
    Plant32(kLink + kSvcqLinkRecordState, 1);
    PlantExchange(kSesScanning);
    nds->arm9.R[13] = kStackTop;
    int failedAt = -1;
    const auto out = CallOnGame(SvcqLinkShutdown_routine.address, {}, {}, [&](int slice) {
        if (slice == 3) {
            EXPECT_TRUE(GlueReleases().empty()) << "still polling";
            ExState(kSesFailed);
            failedAt = slice;
        }
    });
    EXPECT_TRUE(out.returned);
    EXPECT_EQ(failedAt, 3);
    EXPECT_EQ(Peek32(kExGlobals + kSegState), kSesFailed);
    EXPECT_TRUE(Released());
    EXPECT_EQ(Peek32(kLinkGlobals + 4), 0u);

    Init();
    Put16(kLink + kSvcqLinkRecordPhase, 4);
    Put16(kLink + kSvcqLinkRecordLossWatch, 1); // established: its watch on beside the phase
    stops_ = {0, 0, 1};
    // The record let go, nothing else of the link's.
    CallChanging(SvcqLinkShutdown_routine, {}, {At32(kLinkGlobals + 4, 0)});
    ExpectCallList({{ConnMgrRequestStop_routine.address, {}},
                    {SysThreadSleep_routine.address, {10}},
                    {ConnMgrRequestStop_routine.address, {}},
                    {SysThreadSleep_routine.address, {10}},
                    {ConnMgrRequestStop_routine.address, {}}});

    // Phase 1 in another state (one whose low halfword reads as the exchange's
    // too): nothing to wait for.
    for (u32 state : {2u, 0x00010001u}) {
        SCOPED_TRACE(state);
        InStateOverAFailedExchange(state);
        CallChanging(SvcqLinkShutdown_routine, {}, {At32(kLinkGlobals + 4, 0)});
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
    CallChanging(SvcqLinkShutdown_routine, {}, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no record";
}

TEST_F(SvcqLinkTest, ReleaseIsPolled) {
    struct Poll {
        u32 result, phase, state;
        bool kept;
    };
    // Phase 1, state 1: the scan is ended, then the exchange is polled.
    // A completed scan is ended first; the command that follows is still out
    // at the second poll, and a failed exchange lets the record go.
    Init();
    Plant32(kLink + kSvcqLinkRecordState, 1);
    PlantExchange(kSesScanDone);
    const struct {
        Poll poll;
        u32 exchangeAfter, exchangeNext;
    } polls[] = {{{0, 1, 5, true}, kSesScanOver, kSesCmd11},
                 {{0, 1, 5, true}, kSesCmd11, kSesFailed},
                 {{1, 1, 5, false}, kSesFailed, kSesFailed}};
    for (const auto& p : polls) {
        const u32 stateBefore = State();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkRelease_routine, {}).r0, p.poll.result);
        // The exchange's globals are its own (checked below).
        std::vector<ChangedBytes> rows;
        if (stateBefore != p.poll.state) rows.push_back(At32(kLink + kSvcqLinkRecordState, p.poll.state));
        if (!p.poll.kept) rows.push_back(At32(kLinkGlobals + 4, 0));
        watch.ExpectChangesWithin(LinkRanges(), rows);
        CheckStoreWidths(watch);
        EXPECT_EQ(Phase(), p.poll.phase);
        EXPECT_EQ(Peek32(kExGlobals + kSegState), p.exchangeAfter);
        ExState(p.exchangeNext); // the driver's completion
    }
    EXPECT_TRUE(Released());

    // Another phase: the manager is stopped.
    Init();
    Put16(kLink + kSvcqLinkRecordPhase, 4);
    Put16(kLink + kSvcqLinkRecordLossWatch, 1); // established: its watch on beside the phase
    stops_ = {0, 1};
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkRelease_routine, {}).r0, 0u);
        watch.ExpectChanges({At16(kLink + kSvcqLinkRecordPhase, 5)});
        CheckStoreWidths(watch);
        EXPECT_EQ(RecordStores(watch), (std::vector<fentest::BusStore>{{kLink + kSvcqLinkRecordPhase, 2, 5}}));
    }
    EXPECT_EQ(
        CallChanging(SvcqLinkRelease_routine, {}, {At16(kLink + kSvcqLinkRecordPhase, 5), At32(kLinkGlobals + 4, 0)}),
        1u);
    EXPECT_EQ(CallChanging(SvcqLinkRelease_routine, {}, {}), 1u) << "no record";
    ExpectCallsTo(ConnMgrRequestStop_routine, {{}, {}});

    // Phase 1 in a state above 5 (its low halfword the exchange's, then the
    // release's): let go at once, nothing called.
    for (u32 state : {0x00010001u, 0x00010005u}) {
        SCOPED_TRACE(state);
        InStateOverAFailedExchange(state);
        EXPECT_EQ(CallChanging(SvcqLinkRelease_routine, {}, {At32(kLinkGlobals + 4, 0)}), 1u);
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }

    // A phase-8 record stays.
    Init();
    Put16(kLink + kSvcqLinkRecordPhase, 8);
    Put16(kLink + kSvcqLinkRecordLossWatch, 1); // lost after it was established
    EXPECT_EQ(CallChanging(SvcqLinkRelease_routine, {}, {}), 0u);
    for (int i = 0; i < 2; i++) EXPECT_EQ(Call(SvcqLinkRelease_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kLinkGlobals + 4), kLink);
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(SvcqLinkTest, InfoDescribesTheEstablishedLink) {
    Init();
    Put16(kLink + kSvcqLinkRecordPhase, 4);
    SetStage(16);
    struct Case {
        u32 kind;
        u16 nameLength;
        const char* apText;
        u32 result, slot, digit;
        std::string name, rest;
    } cases[] = {
        {1, 5, nullptr, 1, 1, 0xFF, "gloam", ""},
        {4, 5, "7abcdefghi", 1, 4, 7, "", "abcdefghi"},
        {8, 5, "Zabcdefghi", 1, 8, 0xFF, "", "abcdefghi"},
        {2, 40, nullptr, 1, 2, 0xFF, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Put8(kControl + kCcLinkKind, c.kind);
        Put16(kMgr + kCmApDesc + kCdSsidLength, c.nameLength);
        if (c.apText) {
            PlantBytes(kControl + kCcApIdent, std::vector<u8>(c.apText, c.apText + 10));
        }
        Fill(kInfo, 64, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkInfoCollect_routine, {kInfo}).r0, c.result);
        // The whole 60 bytes (the link step's own stores are its tests'); a name of more than 32 bytes
        // is the manager's, as copied.
        std::vector<u8> want(kSvcqLinkInfoBytes, 0);
        want[kSvcqLinkInfoSlot] = static_cast<u8>(c.slot);
        want[kSvcqLinkInfoDigit] = static_cast<u8>(c.digit);
        for (size_t i = 0; i < c.rest.size(); i++) want[kSvcqLinkInfoApText + i] = static_cast<u8>(c.rest[i]);
        for (size_t i = 0; i < c.name.size(); i++) want[kSvcqLinkInfoName + i] = static_cast<u8>(c.name[i]);
        const u8 address[] = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};
        for (u32 i = 0; i < 6; i++) want[kSvcqLinkInfoAddress + i] = address[i];
        std::vector<ChangedBytes> rows{{kInfo, want}};
        if (c.nameLength > 32)
            rows = rows + watch.AsLeftWithin({{kInfo + kSvcqLinkInfoName, kInfo + kSvcqLinkInfoName + 32}});
        watch.ExpectChangesWithin({{kInfo, kInfo + 64}}, rows);
        CheckStoreWidths(watch);
        // Every store's place and width: the words zeroed, the digit word set
        // twice, the slot word, then the copies byte by byte.
        std::vector<std::pair<u32, u32>> places, seen;
        for (u32 i = 0; i < kSvcqLinkInfoBytes; i += 4) places.push_back({kInfo + i, 4});
        places.push_back({kInfo + kSvcqLinkInfoDigit, 4});
        places.push_back({kInfo + kSvcqLinkInfoSlot, 4});
        for (u32 i = 0; i < 6; i++) places.push_back({kInfo + kSvcqLinkInfoAddress + i, 1});
        if (c.slot <= 2)
            for (u32 i = 0; i < std::min<u32>(c.nameLength, 32); i++)
                places.push_back({kInfo + kSvcqLinkInfoName + i, 1});
        places.push_back({kInfo + kSvcqLinkInfoDigit, 4});
        if (!c.rest.empty())
            for (u32 i = 0; i < 9; i++) places.push_back({kInfo + kSvcqLinkInfoApText + i, 1});
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address - kInfo < 64) seen.push_back({st.address, st.width});
        EXPECT_EQ(seen, places);
        EXPECT_EQ(Peek32(kInfo + kSvcqLinkInfoSlot), c.slot);
        EXPECT_EQ(Peek32(kInfo + kSvcqLinkInfoDigit), c.digit);
        EXPECT_EQ(Bytes(kInfo + kSvcqLinkInfoAddress, 6), (std::vector<u8>{0x00, 0x09, 0xBF, 0x12, 0x34, 0x56}));
        EXPECT_EQ(Peek8(kInfo + 57), 0u);
        EXPECT_EQ(Peek8(kInfo + 60), 0xEEu) << "60 bytes only";
        if (c.nameLength <= 32) {
            EXPECT_EQ(String(kInfo + kSvcqLinkInfoName, 33), c.name);
        } else {
            EXPECT_EQ(Peek8(kInfo + kSvcqLinkInfoName + 32), 0u) << "the name field keeps its zero";
        }
        EXPECT_EQ(String(kInfo + kSvcqLinkInfoApText, 9), c.rest);
        EXPECT_EQ(Peek8(kInfo + 17), 0u);
    }
}

// The manager's block is read between one disable and its restore, each read
// invalidated over what it reads: every interrupt state handed back is the one
// its own disable gave, and a name the manager cannot give ends the collection.
TEST_F(SvcqLinkTest, InfoReadsTheBlockWithInterruptsOff) {
    std::vector<u32> restored;
    u32 disables = 0;
    Fake(SysIrqDisable_routine.address, [&](u32*) { return 0xA0 + disables++; });
    Fake(SysIrqRestore_routine.address, [&](u32* r) { restored.push_back(r[0]); });
    Spy(SysDCacheInvalidateRange_routine.address);
    const u32 bssid = kMgr + kCmApDesc + kCdBssid, ssid = kMgr + kCmApDesc + kCdSsid;
    struct Case {
        const char* what;
        u32 kind;
        bool nameFails;
        u32 result;
        std::vector<u32> restored;
        std::vector<std::vector<u32>> invalidated;
    } cases[] = {
        // The link step and the slot take no lock: the collection's disable is
        // the first, the address's (0xA1) and the name's (0xA2) nest inside it.
        {"slot 1: address and name", 1, false, 1, {0xA1, 0xA2, 0xA0}, {{bssid, 6}, {ssid, 32}}},
        {"slot 4: the address only", 4, false, 1, {0xA1, 0xA0}, {{bssid, 6}}},
        {"slot 2: no name", 2, true, 0, {0xA1, 0xA0}, {{bssid, 6}, {0, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Init();
        Put16(kLink + kSvcqLinkRecordPhase, 4);
        SetStage(16);
        Put8(kControl + kCcLinkKind, c.kind);
        if (c.nameFails)
            Fake(ConnMgrCopyLinkInfo_routine.address, [this](u32* r) {
                Put16(r[0], 0); // its contract: length 0 and no name
                return 0u;
            });
        else
            RemoveRow(ConnMgrCopyLinkInfo_routine.address);
        Fill(kInfo, 64, 0xEE);
        restored.clear(), disables = 0;
        fentest::callLog.calls.clear();
        EXPECT_EQ(Call(SvcqLinkInfoCollect_routine, {kInfo}).r0, c.result);
        EXPECT_EQ(restored, c.restored);
        EXPECT_EQ(disables, c.restored.size());
        ExpectCallsTo(SysDCacheInvalidateRange_routine, c.invalidated);
        if (c.nameFails) {
            // Stopped before the name and the access-point text: the slot and the address only.
            std::vector<u8> info(kSvcqLinkInfoBytes, 0);
            info[kSvcqLinkInfoSlot] = static_cast<u8>(c.kind);
            info[kSvcqLinkInfoDigit] = 0xFF;
            const u8 address[] = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};
            for (u32 i = 0; i < 6; i++) info[kSvcqLinkInfoAddress + i] = address[i];
            EXPECT_EQ(Bytes(kInfo, kSvcqLinkInfoBytes), info);
        }
    }
}

TEST_F(SvcqLinkTest, InfoWithoutAnEstablishedLink) {
    struct Case {
        const char* what;
        u32 phase, stage, kind, mgrState, slot;
    } cases[] = {
        {"not connected", 2, 5, 1, kCmsConnected, 0},
        {"slot above 99", 4, 16, 120, kCmsConnected, 99},
        {"no link information", 4, 16, 1, kCmsDisconnecting, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Init();
        Put16(kLink + kSvcqLinkRecordPhase, c.phase);
        SetStage(c.stage);
        Put8(kControl + kCcLinkKind, c.kind);
        Plant32(kMgr + kCmState, c.mgrState);
        Fill(kInfo, 64, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqLinkInfoCollect_routine, {kInfo}).r0, 0u);
        std::vector<u8> want(60, 0);
        want[0] = static_cast<u8>(c.slot);
        want[4] = 0xFF;
        watch.ExpectChangesWithin({{kInfo, kInfo + 64}}, {{kInfo, want}});
        CheckStoreWidths(watch);
    }
}

// The link's start over the connection manager's real start: layer 2's areas
// from the link's two configuration routines (doubles handing out fixed
// areas), layer 1's real registration and the real flash read of the stored
// settings, the firmware flash played by the flash fixture's scripted ARM7.
class SvcqLinkStartTest : public flashtest::SvcAuxFlashTest {
protected:
    static constexpr u32 kLinkGlobals = 0x02111800, kLink = 0x02111900, kSslSettings = 0x02111B00,
                         kErrorRecord = 0x02111B80, kTable = 0x02110000, kControl = 0x02120000, kWork = 0x02121000,
                         kSock = 0x02128000, kHooks = 0x02128100, kRecord = 0x02130000, kRecordPtr = 0x02140000,
                         kRegA = 0x02140010, kRegC = 0x02140014, kSettings = 0x3F400, kAllocCb = 0x02300000,
                         kReleaseCb = 0x02300100, kWorkBytes = 3400, kD1 = 0x0901;
    std::vector<std::pair<u32, u32>> allocs;
    std::vector<u32> released;

    void SetUp() override {
        SvcAuxFlashTest::SetUp();
        for (u32 pool : {kSvcqLinkGlobalsPoolInit, kSvcqLinkGlobalsPoolStart}) Wr(pool, kLinkGlobals);
        Fill(kLinkGlobals, 8, 0);
        for (u32 pool : {kSslSettingsPoolGet, kSslSettingsPoolSet}) Wr(pool, kSslSettings);
        for (u32 pool : {kSvcqErrorRecordPoolSet, kSvcqErrorRecordPoolGet}) Wr(pool, kErrorRecord);
        Fill(kErrorRecord, 8, 0);
        Wr(kSvcqLinkConfigWordAPool, kAllocCb);
        Wr(kSvcqLinkConfigWordBPool, kReleaseCb);
        Wr(kSvcqLinkStartDetailPool, kD1);
        // Layer 2's table and work size, layer 1's record word and defaults,
        // the tick and alarm services reporting themselves started.
        for (u32 pool : {kCmAreaTableStartPool, kCmAreaTablePool}) Wr(pool, kTable);
        for (u32 pool : {kCmWorkBytesStartPool, kCmWorkBytesReleaseAllPool, kCmWorkBytesReleaseSearchPool})
            Wr(pool, kWorkBytes);
        Fill(kTable, 20, 0);
        Wr(kConnMgrRecordPtrPool, kRecordPtr), Wr(kRecordPtr, 0);
        Wr(0x022D59F0, 0x00003FFE);
        Wr(0x0207ADD8, kRegA), Wr16(kRegA, 1);
        Wr(0x0207B03C, kRegC), Wr16(kRegC, 1);
        // Layer 1's send state's set-up is left to the interpreter; it takes no arguments.
        Fake(ConnMgrSendStateInit_routine.address, [](u32*) {});
        Wr(kAreaRecord + kSettingsAreaAddress, kSettings);
        for (u32 i = 0; i < 0x400; i++) flash[kSettings + i] = static_cast<u8>(0x11 + i);
        // The link's configuration routines: (area bit, size) -> the area; (bit, area, size).
        Fake(kAllocCb, [this](u32* r) {
            allocs.push_back({r[0], r[1]});
            switch (r[0]) {
            case kCmAreaControl: return kControl;
            case kCmAreaRecord: return kRecord;
            case kCmAreaSockConfig: return kSock;
            case kCmAreaHooks: return kHooks;
            case kCmAreaWork: return kWork;
            default: return 0u;
            }
        });
        Fake(kReleaseCb, [this](u32* r) { released.push_back(r[1]); });
        Fill(kLink, kSvcqLinkRecordBytes, 0xEE);
        EXPECT_EQ(Run(SvcqLinkRecordInit_routine.address, {kLink, 0x0305, 0, 0x1C}), kLink);
        Wr16(kLink + kSvcqLinkRecordParamB, 0x0207);
    }
    u32 Phase() { return nds->ARM9Read16(kLink + kSvcqLinkRecordPhase); }
};

TEST_F(SvcqLinkStartTest, StartTakesLayerTwosAreasThroughTheLinksRoutines) {
    Run(SvcqLinkStart_routine.address, {});
    EXPECT_EQ(Phase(), 2u);
    EXPECT_EQ(Rd(kErrorRecord), 0u);
    EXPECT_EQ(allocs, (std::vector<std::pair<u32, u32>>{{1, 36}, {16, kWorkBytes}, {2, 8960}, {4, 88}, {8, 12}}));
    EXPECT_EQ(Rd(kControl + kCcAlloc), kAllocCb) << "the configuration's first word";
    EXPECT_EQ(Rd(kControl + kCcRelease), kReleaseCb);
    EXPECT_EQ(nds->ARM9Read8(kControl + kCcStage), 1u);
    EXPECT_EQ(Rd(kRecordPtr), kRecord) << "layer 1 registered";
    // The configuration's bytes 8 and 9: the link's two parameters' low bytes.
    EXPECT_EQ(nds->ARM9Read8(kWork + kCwOpenByte), 0x05u);
    EXPECT_EQ(batches.size(), 1u) << "the stored settings read from the flash";
}

TEST_F(SvcqLinkStartTest, ARefusedStartRecordsTheFailure) {
    Wr(kRecordPtr, 0x02150000); // a layer-1 record registered already
    Run(SvcqLinkStart_routine.address, {});
    EXPECT_EQ(Phase(), 2u);
    EXPECT_EQ(Rd(kErrorRecord), 9u);
    EXPECT_EQ(Rd(kErrorRecord + 4), kD1);
    EXPECT_EQ(released, (std::vector<u32>{kWork, kHooks, kSock, kRecord, kControl})) << "every area given back";
}

} // namespace
} // namespace svcq_link_test
