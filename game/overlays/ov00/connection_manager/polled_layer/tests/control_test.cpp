// Layer 2's areas, control record and public operations on a console with
// overlay 0 loaded: the client's allocation and release callbacks are doubles
// that hand out fixed areas and log what they are given back. The start runs
// layer 1's real registration and the real flash read of the stored settings
// (the firmware flash fixture's scripted ARM7 plays the flash); the link's
// name comes from a layer-1 record through the real link lookup and coded-name
// reader. The stage step routines are doubled where the test checks which one
// the step dispatches to, and the error mapping and stop step where the test
// checks what is done with their results; the kernel's fill, copy, interrupt
// and cache routines and the C library's string compare are the real ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/flash_fixture.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/tests/last_stores.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_layer2_control_test {
namespace {
using namespace ov00;

constexpr u32 kTable = 0x02110000, kControl = 0x02120000, kWork = 0x02121000, kSock = 0x02128000, kHooks = 0x02128100,
              kRecord = 0x02130000, kConfig = 0x02108000;
constexpr u32 kAllocCb = 0x02300000, kReleaseCb = 0x02300100;
constexpr u32 kWorkBytes = 3400;

struct Released {
    u32 bit, address, size;
    bool operator==(const Released&) const = default;
};

class Layer2ControlTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Plant32(kCmAreaTableStartPool, kTable);
        Plant32(kCmAreaTablePool, kTable);
        for (u32 pool : {kCmWorkBytesStartPool, kCmWorkBytesReleaseAllPool, kCmWorkBytesReleaseSearchPool})
            Plant32(pool, kWorkBytes);
        for (u32 i = 0; i < 20; i += 4) Plant32(kTable + i, 0);
        Fake(kAllocCb, [this](u32* r) {
            allocs.push_back({r[0], r[1]});
            switch (r[0]) {
            case kCmAreaControl: r[0] = kControl; break;
            case kCmAreaRecord: r[0] = recordArea; break;
            case kCmAreaSockConfig: r[0] = kSock; break;
            case kCmAreaHooks: r[0] = kHooks; break;
            case kCmAreaWork: r[0] = kWork; break;
            default: r[0] = 0;
            }
        });
        Fake(kReleaseCb, [this](u32* r) { released.push_back({r[0], r[1], r[2]}); });
    }

    // Layer 2 started with every area held, in `stage`.
    void Started(u32 stage, u32 mask = 0x1F) {
        Plant32(kTable + kCmAtRecord, kRecord), Plant32(kTable + kCmAtSockConfig, kSock);
        Plant32(kTable + kCmAtHooks, kHooks), Plant32(kTable + kCmAtControl, kControl);
        Plant32(kTable + kCmAtWork, kWork);
        Fill(kControl, kCmControlBytes, 0);
        Fill(kWork, kWorkBytes, 0);
        Plant32(kControl + kCcAlloc, kAllocCb), Plant32(kControl + kCcRelease, kReleaseCb);
        Put8(kControl + kCcAllocMask, mask);
        Put8(kControl + kCcStage, stage);
        Put8(kControl + kCcPeakStage, stage <= 15 ? stage : 15);
    }
    u8 Ctl(u32 offset) { return Peek8(kControl + offset); }
    u32 Candidate(u32 k) { return kWork + kCwCandDesc + kCmCandDescBytes * k; }
    void SetCandidate(u32 k, u32 kind, const std::string& name, u32 length = 0) {
        Put8(kWork + kCwCandStatus + 4 * k + kCcsKind, kind);
        // Each its own BSSID, just before the name length: the length is a halfword.
        for (u32 i = 0; i < 6; i++) Put8(Candidate(k) + kCcdBssid + i, 0xA0 + 8 * k + i);
        Put16(Candidate(k) + kCcdNameLength, length ? length : static_cast<u32>(name.size()));
        Fill(Candidate(k) + kCcdName, 32, 0);
        PlantString(Candidate(k) + kCcdName, name);
    }

    std::vector<std::pair<u32, u32>> allocs;
    std::vector<Released> released;
    u32 recordArea = kRecord;
};

// The start over the real layer-1 registration and the flash read of the
// stored settings; the flash is the flash fixture's, the areas the client's.
class Layer2StartTest : public flashtest::SvcAuxFlashTest {
protected:
    static constexpr u32 kRecordPtr = 0x02140000, kRegA = 0x02140010, kRegC = 0x02140014, kSettings = 0x3F400;
    static constexpr u32 kDefaultOptions = 0x00003FFE;

    void SetUp() override {
        SvcAuxFlashTest::SetUp();
        for (u32 pool : {kCmAreaTableStartPool, kCmAreaTablePool}) Wr(pool, kTable);
        for (u32 pool : {kCmWorkBytesStartPool, kCmWorkBytesReleaseAllPool, kCmWorkBytesReleaseSearchPool})
            Wr(pool, kWorkBytes);
        Fill(kTable, 20, 0);
        // Layer 1's record word (no record yet), its default options, and the
        // tick and alarm services reporting themselves started.
        Wr(kConnMgrRecordPtrPool, kRecordPtr), Wr(kRecordPtr, 0);
        Wr(0x022D59F0, kDefaultOptions);
        Wr(0x0207ADD8, kRegA), Wr16(kRegA, 1);
        Wr(0x0207B03C, kRegC), Wr16(kRegC, 1);
        // Layer 1's send state's set-up is left to the interpreter; it takes no arguments.
        Fake(ConnMgrSendStateInit_routine.address, [](u32*) {});
        // The stored settings' first three entries in the flash's settings area.
        Wr(kAreaRecord + kSettingsAreaAddress, kSettings);
        for (u32 i = 0; i < 0x400; i++) flash[kSettings + i] = static_cast<u8>(0x11 + i);
        Fake(kAllocCb, [this](u32* r) {
            allocs.push_back({r[0], r[1]});
            switch (r[0]) {
            case kCmAreaControl: r[0] = kControl; break;
            case kCmAreaRecord: r[0] = recordArea; break;
            case kCmAreaSockConfig: r[0] = kSock; break;
            case kCmAreaHooks: r[0] = kHooks; break;
            case kCmAreaWork: r[0] = kWork; break;
            default: r[0] = 0;
            }
        });
        Fake(kReleaseCb, [this](u32* r) { released.push_back({r[0], r[1], r[2]}); });
        Wr(kConfig + kCmScAlloc, kAllocCb), Wr(kConfig + kCmScRelease, kReleaseCb);
    }

    std::vector<std::pair<u32, u32>> allocs;
    std::vector<Released> released;
    u32 recordArea = kRecord;
};

TEST_F(Layer2StartTest, StartTakesEveryAreaRegistersLayer1AndReadsTheStoredSettings) {
    const std::pair<u32, u32> areas[] = {
        {kControl, 36}, {kWork, kWorkBytes}, {kRecord, 8960}, {kSock, 88}, {kHooks, 12}};
    for (auto [area, size] : areas) Fill(area, size, 0xAA);
    nds->Load(kConfig + 8, std::vector<u8>{0x5C, 0xFE, 0xF3, 0xFD});

    Through(SysCpuFill32_routine.address, &SysCpuFill32);
    const size_t from = fentest::callLog.calls.size();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(ConnMgrStart_routine.address, {kConfig}), 1u);
    // Each area cleared whole, the hooks too, though their three words are then stored over.
    const auto fills = CallsTo(SysCpuFill32_routine.address, from);
    ASSERT_GE(fills.size(), 5u);
    const std::pair<u32, u32> cleared[] = {
        {kControl, 36}, {kWork, kWorkBytes}, {kRecord, 8960}, {kSock, 88}, {kHooks, 12}};
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ((std::vector<u32>{fills[i].r0, fills[i].r1, fills[i].r2}),
                  (std::vector<u32>{0, cleared[i].first, cleared[i].second}));
    }
    {
        // The table, the control record and the three small areas whole; the work area's
        // stored slots, its three option bytes and the rest cleared; layer 1's record and
        // word are its registration's (checked below and by its own tests).
        std::vector<u8> control(kCmControlBytes, 0);
        for (u32 i = 0; i < 4; i++) control[kCcAlloc + i] = static_cast<u8>(kAllocCb >> 8 * i);
        for (u32 i = 0; i < 4; i++) control[kCcRelease + i] = static_cast<u8>(kReleaseCb >> 8 * i);
        control[kCcAllocMask] = 0x1F, control[kCcStage] = 1, control[kCcPeakStage] = 1;
        std::vector<u8> work(kWorkBytes, 0);
        for (u32 i = 0; i < 0x300; i++) work[i] = static_cast<u8>(0x11 + i);
        work[kCwOpenByte] = 0x5C, work[kCwOptions] = 0x02, work[kCwSelector] = 0x13;
        ExpectFlashEffect(watch, std::vector<fentest::ChangedBytes>{fentest::At32(kTable + kCmAtRecord, kRecord),
                                                                    fentest::At32(kTable + kCmAtSockConfig, kSock),
                                                                    fentest::At32(kTable + kCmAtHooks, kHooks),
                                                                    fentest::At32(kTable + kCmAtControl, kControl),
                                                                    fentest::At32(kTable + kCmAtWork, kWork),
                                                                    {kControl, control},
                                                                    {kWork, work},
                                                                    fentest::ZerosAt(kSock, 88),
                                                                    fentest::At32(kHooks, kAllocCb),
                                                                    fentest::At32(kHooks + 4, kReleaseCb),
                                                                    fentest::At32(kHooks + 8, 0),
                                                                    fentest::At32(kRecordPtr, kRecord)} +
                                     watch.AsLeftWithin({{kRecord, kRecord + 8960}}));
        // Over the fills, only the widths tell a byte stored as a halfword.
        ov00test::ExpectLastStoresFit(watch, {{kControl + kCcAlloc, 4},
                                              {kControl + kCcRelease, 4},
                                              {kControl + kCcAllocMask, 1},
                                              {kControl + kCcStage, 1},
                                              {kControl + kCcPeakStage, 1},
                                              {kWork + kCwOpenByte, 1},
                                              {kWork + kCwOptions, 1},
                                              {kWork + kCwSelector, 1},
                                              {kHooks + kCahAlloc, 4},
                                              {kHooks + kCahRelease, 4},
                                              {kHooks + 8, 4}});
    }

    EXPECT_EQ(allocs, (std::vector<std::pair<u32, u32>>{{1, 36}, {16, kWorkBytes}, {2, 8960}, {4, 88}, {8, 12}}));
    EXPECT_EQ(Rd(kTable + kCmAtControl), kControl);
    EXPECT_EQ(Rd(kTable + kCmAtWork), kWork);
    EXPECT_EQ(Rd(kTable + kCmAtRecord), kRecord);
    EXPECT_EQ(Rd(kTable + kCmAtSockConfig), kSock);
    EXPECT_EQ(Rd(kTable + kCmAtHooks), kHooks);
    EXPECT_EQ(Rd(kControl + kCcAlloc), kAllocCb);
    EXPECT_EQ(Rd(kControl + kCcRelease), kReleaseCb);
    EXPECT_EQ(nds->ARM9Read8(kControl + kCcAllocMask), 0x1F);
    EXPECT_EQ(nds->ARM9Read8(kControl + kCcStage), 1);
    for (u32 i = kCcResultStage; i < kCmControlBytes; i++) {
        EXPECT_EQ(nds->ARM9Read8(kControl + i), i == kCcPeakStage ? 1 : 0) << "control +" << i;
    }
    // Layer 1 registered on the cleared record area.
    EXPECT_EQ(Rd(kRecordPtr), kRecord);
    EXPECT_EQ(Rd(kRecord + kCmState), kCmsInitialised);
    EXPECT_EQ(Rd(kRecord + kCmOptionFlags), kDefaultOptions);
    EXPECT_EQ(Bytes(kRecord, kCmState), std::vector<u8>(kCmState, 0));
    EXPECT_EQ(Bytes(kSock, 88), std::vector<u8>(88, 0));
    EXPECT_EQ(Rd(kHooks), kAllocCb);
    EXPECT_EQ(Rd(kHooks + 4), kReleaseCb);
    EXPECT_EQ(Rd(kHooks + 8), 0u);
    // The flash read: 0x300 bytes from the settings area into the work area's slots.
    EXPECT_EQ(batches, (std::vector<std::vector<u32>>{ReadWords(kSettings, 0x300, kWork)}));
    for (u32 i : {0u, 255u, 767u}) EXPECT_EQ(nds->ARM9Read8(kWork + i), static_cast<u8>(0x11 + i)) << i;
    EXPECT_EQ(nds->ARM9Read8(kWork + 768), 0);
    EXPECT_EQ(nds->ARM9Read8(kWork + kWorkBytes - 1), 0);
    EXPECT_EQ(nds->ARM9Read8(kWork + kCwOpenByte), 0x5C);
    EXPECT_EQ(nds->ARM9Read8(kWork + kCwOptions), 0x02);  // option A's low two bits only
    EXPECT_EQ(nds->ARM9Read8(kWork + kCwSelector), 0x13); // selector 3, byte 11's low bits at 4-5
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(Layer2StartTest, StartRefusedByLayer1GivesEveryAreaBack) {
    struct Case {
        const char* what;
        u32 registered, area;
    } cases[] = {
        {"a record registered already", 0x02150000, kRecord},
        {"a record area off its alignment", 0, kRecord + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        released.clear();
        Fill(kTable, 20, 0);
        Wr(kRecordPtr, c.registered);
        recordArea = c.area;
        EXPECT_EQ(Run(ConnMgrStart_routine.address, {kConfig}), 0u);
        EXPECT_EQ(
            released,
            (std::vector<Released>{
                {16, kWork, kWorkBytes}, {8, kHooks, 12}, {4, kSock, 88}, {2, c.area, 8960}, {1, kControl, 36}}));
        EXPECT_EQ(Rd(kTable + kCmAtControl), 0u);
        EXPECT_EQ(Rd(kRecordPtr), c.registered) << "layer 1 keeps what it had";
        EXPECT_EQ(Run(ConnMgrStatus_routine.address, {}), 0u);
        EXPECT_EQ(Run(ConnMgrLinkByte23_routine.address, {}), 255u);
    }
}

TEST_F(Layer2ControlTest, StepRunsTheStageRoutineAndStoresTheNextStage) {
    struct Case {
        u32 stage, routine, next;
        s32 result;
        bool releasesSearch;
    } cases[] = {
        {1, ConnMgrStepOpen_routine.address, 2, 0, false},
        {0, ConnMgrStepSearch_routine.address, 2, 0, false},
        {4, ConnMgrStepSearch_routine.address, 7, 0, false},
        {7, ConnMgrStepConnect_routine.address, 8, 0, false},
        {8, ConnMgrStepConnect_routine.address, 9, 0, false},
        {9, ConnMgrStepLink_routine.address, 3, 0, false},
        {12, ConnMgrStepNetwork_routine.address, 11, 0, false},
        {15, ConnMgrStepNetwork_routine.address, 16, 1, true},
        {17, ConnMgrStepStopping_routine.address, 18, -1, true},
        {17, ConnMgrStepStopping_routine.address, 17, 0, false},
        // Each end of each stage range, and the stages no step routine runs for.
        {2, ConnMgrStepSearch_routine.address, 3, 0, false},
        {6, ConnMgrStepSearch_routine.address, 6, 0, false},
        {10, ConnMgrStepNetwork_routine.address, 12, 0, false},
        {16, 0, 16, 1, true},
        {18, 0, 18, -1, true},
        {19, 0, 19, 0, false},
    };
    const u32 steps[] = {ConnMgrStepOpen_routine.address,    ConnMgrStepSearch_routine.address,
                         ConnMgrStepConnect_routine.address, ConnMgrStepLink_routine.address,
                         ConnMgrStepNetwork_routine.address, ConnMgrStepStopping_routine.address};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Started(c.stage);
        released.clear();
        std::vector<u32> ran;
        bool masked = false;
        for (u32 step : steps)
            Fake(step, [&, step](u32* r) {
                ran.push_back(step);
                masked = (nds->arm9.CPSR & 0x80) != 0;
                fentest::SetsResults(1u << 0); // a stage that stays may equal the stale r0
                r[0] = c.next;
            });
        nds->arm9.CPSR &= ~0x80u;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(ConnMgrStep_routine, {}).r0), c.result);
        // The stage's own step alone, taking nothing.
        for (u32 step : steps)
            ExpectCallsTo(step,
                          step == c.routine ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        // The next stage, a new peak up to 15 (past the selection it notes its slot and outcome),
        // and the search's two areas given back once the step is over.
        const u32 peak = c.stage <= 15 ? c.stage : 15;
        const bool newPeak = c.next <= 15 && c.next > peak;
        std::vector<fentest::ChangedBytes> rows{fentest::At8(kControl + kCcStage, c.next),
                                                fentest::At8(kControl + kCcPeakStage, newPeak ? c.next : peak)};
        if (newPeak && c.next > 7)
            rows.push_back(fentest::At8(kControl + kCcPeakSlot, 0)),
                rows.push_back(fentest::At8(kControl + kCcPeakOutcome, 0));
        if (c.releasesSearch) rows.push_back(fentest::At8(kControl + kCcAllocMask, 0x07));
        watch.ExpectChanges(rows);
        EXPECT_EQ(ran, c.routine != 0 ? std::vector<u32>{c.routine} : std::vector<u32>{});
        EXPECT_EQ(masked, c.routine == ConnMgrStepSearch_routine.address);
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u) << "interrupts left off";
        EXPECT_EQ(Ctl(kCcStage), c.next);
        if (c.releasesSearch) {
            EXPECT_EQ(released, (std::vector<Released>{{8, kHooks, 12}, {16, kWork, kWorkBytes}}));
        } else {
            EXPECT_TRUE(released.empty());
        }
    }
}

TEST_F(Layer2ControlTest, StatusFollowsTheStage) {
    // Failed (18 and above): the error code of the stored result, here a
    // socket layer that would not start (-8).
    const s32 expected[] = {0, 0, 1, 1, 1, 1, 1, 2, 2, 4, 3, 4, 3, 3, 3, 3, 5, 4, -8, -8};
    for (u32 stage = 0; stage < 20; stage++) {
        Started(stage);
        Plant32(kControl + kCcResultKind, 2);
        EXPECT_EQ(static_cast<s32>(CallChanging(ConnMgrStatus_routine, {}, {})), expected[stage])
            << "stage " << stage;
    }
}

TEST_F(Layer2ControlTest, SetStageNotesOnlyANewPeakUpToFifteen) {
    struct Case {
        u32 peak, stage, peakAfter;
        bool noted;
    } cases[] = {
        {12, 9, 12, false},
        {12, 13, 13, true},
        {12, 16, 12, false},
        {12, 17, 12, false},
        {1, 5, 5, false},
        {7, 8, 8, true},
        {15, 15, 15, false},
        // Stage 15 is the last peak noted, stage 7 the last one without its network.
        {12, 15, 15, true},
        {1, 7, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Started(2);
        // The record past the stage distinct, so that a store to a neighbour shows.
        PlantDistinct(kControl + kCcResultStage, kCmControlBytes - kCcResultStage, c.stage);
        Put8(kControl + kCcPeakStage, c.peak);
        Put8(kWork + kCwKind, 7); // slot number 4
        Put8(kWork + kCwSelected, 3);
        Put8(kWork + kCwCandStatus + 4 * 3 + kCcsOutcome, 2);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ConnMgrSetStage_routine, {c.stage});
        std::vector<fentest::ChangedBytes> changes{fentest::At8(kControl + kCcStage, c.stage),
                                                   fentest::At8(kControl + kCcPeakStage, c.peakAfter)};
        if (c.noted)
            changes.push_back(fentest::At8(kControl + kCcPeakSlot, 4)),
                changes.push_back(fentest::At8(kControl + kCcPeakOutcome, 2));
        watch.ExpectChanges(changes);
    }
}

TEST_F(Layer2ControlTest, RequestStopStepsDownThenReleasesWhatIsLeft) {
    const std::vector<fentest::ChangedBytes> gone{fentest::At8(kControl + kCcAllocMask, 0),
                                                  fentest::At32(kTable + kCmAtControl, 0)};
    Started(0, 0x1F);
    EXPECT_EQ(CallChanging(ConnMgrRequestStop_routine, {}, gone), 1u);
    EXPECT_EQ(released.size(), 5u);

    // Failed: the search's areas went already; what stays is released.
    released.clear();
    Started(18, 0x07);
    EXPECT_EQ(CallChanging(ConnMgrRequestStop_routine, {}, gone), 1u);
    EXPECT_EQ(released, (std::vector<Released>{{4, kSock, 88}, {2, kRecord, 8960}, {1, kControl, 36}}));

    // Working: one step of the stop sequence on a copy of the stage, which it
    // rewrites: the socket layer (never started) is down, so stage 10 follows.
    released.clear();
    Started(12);
    constexpr u32 kRunning = 0x02109500;
    Plant32(kCmSockRunningWordPool, kRunning), Plant32(kRunning, 0);
    PlantDistinct(kControl + kCcResultStage, kCmControlBytes - kCcResultStage, 12);
    Put8(kControl + kCcPeakStage, 12);
    EXPECT_EQ(CallChanging(ConnMgrRequestStop_routine, {}, {fentest::At8(kControl + kCcStage, 10)}), 0u);
    EXPECT_TRUE(released.empty());

    // Not started: nothing to release.
    released.clear();
    Plant32(kTable + kCmAtControl, 0);
    EXPECT_EQ(CallChanging(ConnMgrRequestStop_routine, {}, {}), 1u);
    EXPECT_TRUE(released.empty());
}

TEST_F(Layer2ControlTest, DirectAccessPointFillsSlotZero) {
    constexpr u32 kName = 0x02109000, kKey = 0x02109100, kIdent = 0x02109200;
    for (u32 i = 0; i < 16; i++) Put8(kKey + i, 0xA0 + i);
    PlantBytes(kIdent, {'Q', 'F', '7', 'E', '-', '0', '1', '2', '3', '4'});
    struct Case {
        std::string name;
        bool key;
        u32 mode, copied, modeByte;
    } cases[] = {
        {"home", true, 1, 5, 1},
        {"home", true, 2, 13, 2},
        {"home", true, 3, 16, 3},
        {"home", false, 2, 0, 0},
        {"home", true, 0, 0, 0},
        {std::string(40, 'n'), true, 7, 16, 3},
        {std::string(32, 'x'), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " mode " + std::to_string(c.mode));
        Started(1);
        Fill(kWork, 256, 0xEE);
        Put8(kWork + kCwSelector, 0xA4);
        Put8(kWork + kCwKind, 0x06); // the byte after the selector keeps its value
        Put8(kWork + kCssKeyMode, 0xFF);
        PlantString(kName, c.name);
        PlantDistinct(kControl + kCcApIdent, 10, c.mode);
        Put8(kControl + kCcDirectKind, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result =
            Call(ConnMgrSetDirectAp_routine, {kName, c.key ? kKey : 0, c.mode, c.key ? kIdent : 0}, {0x1308}).r0;
        EXPECT_EQ(result & 0xFF, c.modeByte);
        // The settings part of slot 0 whole (name cut at 32, key bytes by mode, the rest cleared), the
        // selector's low half, the identifier (or none) and the link kind's byte of the stack word.
        std::vector<u8> slot(240, 0);
        for (size_t i = 0; i < c.name.size() && i < 32; i++) slot[kCssName + i] = static_cast<u8>(c.name[i]);
        for (u32 i = 0; i < c.copied; i++) slot[kCssKey + i] = static_cast<u8>(0xA0 + i);
        slot[kCssKeyMode] = static_cast<u8>(c.modeByte);
        watch.ExpectChanges({{kWork, slot},
                             fentest::At8(kWork + kCwSelector, 0xA1),
                             {kControl + kCcApIdent, c.key ? Bytes(kIdent, 10) : std::vector<u8>(10, 0)},
                             fentest::At8(kControl + kCcDirectKind, 8)});
        ov00test::ExpectLastStoresFit(
            watch, {{kWork + kCssKeyMode, 1}, {kWork + kCwSelector, 1}, {kControl + kCcDirectKind, 1}});
        // The slot's part on its own, (name, key, mode) in r0-r2: slot 0 and the selector alone.
        Fill(kWork, 256, 0xEE);
        Put8(kWork + kCwSelector, 0xA4);
        Put8(kWork + kCssKeyMode, 0xFF);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Call(ConnMgrFillDirectSlot_routine, {kName, c.key ? kKey : 0, c.mode}).r0, c.modeByte);
        own.ExpectChanges({{kWork, slot}, fentest::At8(kWork + kCwSelector, 0xA1)});
    }
}

TEST_F(Layer2ControlTest, LinkQueriesAnswerOnlyWhileTheNetworkIsUp) {
    struct Case {
        u32 stage, linkKind, byte23, copied;
    } cases[] = {
        {12, 8, 8, 1},
        {12, 3, 3, 0},
        {10, 4, 4, 1},
        {16, 4, 4, 1},
        {9, 4, 255, 0},
        {17, 8, 255, 0},
        {0, 8, 255, 0},
        // Only kinds 4 and 8 carry an identifier: their neighbours do not.
        {12, 5, 5, 0},
        {12, 7, 7, 0},
        {12, 9, 9, 0},
        {12, 12, 12, 0},
        {12, 0, 0, 0},
        {12, 0xFC, 0xFC, 0},
    };
    constexpr u32 kDest = 0x02109300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Started(c.stage);
        Put8(kControl + kCcLinkKind, c.linkKind);
        PlantBytes(kControl + kCcApIdent, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'});
        Fill(kDest, 12, 0x55);
        EXPECT_EQ(CallChanging(ConnMgrLinkByte23_routine, {}, {}), c.byte23);
        EXPECT_EQ(CallChanging(ConnMgrCopyApRecord_routine, {kDest},
                               c.copied
                                   ? std::vector<fentest::ChangedBytes>{{kDest, Bytes(kControl + kCcApIdent, 10)}}
                                   : std::vector<fentest::ChangedBytes>{}),
                  c.copied);
    }
}

TEST_F(Layer2ControlTest, LinkKindAndIdentifierAreNotedWhenTheLinkCompletes) {
    // Layer 1's record with the link's name, a coded name made with the
    // identity permutation and zero keys (its record is the plain decoding).
    constexpr u32 kL1RecordPtr = 0x02140000, kL1Record = 0x02160000, kP24 = 0x02109400, kT24 = 0x02109420,
                  kZeroKey = 0x02109440, kMarker = 0x02109460;
    for (u32 j = 0; j < 24; j++) Put8(kP24 + j, j);
    Fill(kZeroKey, 24, 0);
    Plant32(kT24 + kCmT24KeyA, kZeroKey), Plant32(kT24 + kCmT24KeyB, kZeroKey);
    Plant32(kCmP24Pool, kP24), Plant32(kCmT24Pool, kT24);
    PlantString(kMarker, "IDMARKER");
    Plant32(kCmIdentMarkerPool, kMarker);
    Plant32(kConnMgrRecordPtrPool, kL1RecordPtr), Plant32(kL1RecordPtr, kL1Record);
    const auto coded = [](const std::string& record) {
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string s;
        for (size_t i = 0; i + 2 < record.size(); i += 3) {
            const u32 v = static_cast<u8>(record[i]) << 16 | static_cast<u8>(record[i + 1]) << 8 |
                          static_cast<u8>(record[i + 2]);
            for (int k = 18; k >= 0; k -= 6) s += alphabet[(v >> k) & 63];
        }
        return s;
    };
    struct Case {
        const char* what;
        u32 directKind, kind, l1State, resetIssued;
        std::string record;
        u32 linkKind;
        std::string ident;
    } cases[] = {
        {"identifier", 0, 7, kCmsConnected, 0, "IDMARKER0123456789zzzzzz", 4, "0123456789"},
        {"another marker", 0, 2, kCmsConnected, 0, "IDMARKEX0123456789zzzzzz", 2, "KEPTKEPT!!"},
        {"direct access point", 8, 7, kCmsConnected, 0, "IDMARKERabcdefghijzzzzzz", 8, "abcdefghij"},
        {"not linked", 0, 10, kCmsIdle, 0, "IDMARKER0123456789zzzzzz", 7, "KEPTKEPT!!"},
        {"link being reset", 0, 7, kCmsConnected, 1, "IDMARKER0123456789zzzzzz", 4, "KEPTKEPT!!"},
        {"a delete byte", 0, 7, kCmsConnected, 0,
         "IDMARKER01234\x7f"
         "6789zzzzzz",
         4, ""},
        {"a control byte", 0, 7, kCmsConnected, 0, "IDMARKER0123 5678\x1fzzzzzz", 4, ""},
        {"a space and a tilde are printable", 0, 7, kCmsConnected, 0, "IDMARKER ab~defghizzzzzz", 4, " ab~defghi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started(15);
        Put8(kControl + kCcDirectKind, c.directKind);
        PlantBytes(kControl + kCcApIdent, {'K', 'E', 'P', 'T', 'K', 'E', 'P', 'T', '!', '!'});
        Fill(kL1Record, kConnMgrRecordBytes, 0);
        Plant32(kL1Record + kCmState, c.l1State);
        Put8(kL1Record + kCmResetIssued, c.resetIssued);
        const std::string name = coded(c.record);
        Put16(kL1Record + kCmApDesc + kCdSsidLength, static_cast<u32>(name.size()));
        PlantString(kL1Record + kCmApDesc + kCdSsid, name);
        Put8(kControl + kCcLinkKind, 0xA5);
        Spy(SysDCacheInvalidateRange_routine.address);
        const size_t before = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ConnMgrNoteLinkKind_routine, {c.kind});
        // The link's name is read past the cache: the SSID the copy reports, its 32 bytes and no more.
        const bool linked = c.l1State == kCmsConnected && c.resetIssued == 0;
        ExpectCallsTo(SysDCacheInvalidateRange_routine.address,
                      linked ? std::vector<fentest::ArgList>{{kL1Record + kCmApDesc + kCdSsid, 32}}
                             : std::vector<fentest::ArgList>{},
                      before);
        // The kind's byte and the ten identifier bytes (cleared for a record that is no name).
        const std::string expect = c.ident.empty() ? std::string(10, '\0') : c.ident;
        watch.ExpectChanges({fentest::At8(kControl + kCcLinkKind, c.linkKind),
                             {kControl + kCcApIdent, std::vector<u8>(expect.begin(), expect.end())}});
    }
}

TEST_F(Layer2ControlTest, SlotNumberOfANetworkKind) {
    const std::pair<u32, u32> cases[] = {{0, 0}, {2, 2}, {3, 0}, {5, 2}, {6, 3}, {10, 7}, {2, 2}, {258, 255}};
    fentest::MemoryWatch watch = WatchMemory();
    for (auto [kind, slot] : cases) EXPECT_EQ(Call(ConnMgrSlotNumber_routine, {kind}).r0, slot) << kind;
    watch.ExpectUnchanged();
}

TEST_F(Layer2ControlTest, ConnectedResultTellsWhetherTheNetworkWasHeardTwice) {
    struct Case {
        u32 connectedKind;
        u32 otherKind;
        std::string otherName;
        u32 result;
        u32 length = 0, otherLength = 0; // the u16 name lengths when not the names' own
    } cases[] = {
        {1, 4, "homenet", 2},
        {1, 4, "homenex", 1},
        {1, 4, "homene", 1},
        {1, 6, "homenet", 1},
        {6, 4, "homenet", 1},
        {0, 0, "homenet", 2},
        {5, 5, "homenet", 2},
        // Lengths past 0x7FFF are unsigned, and the high byte counts.
        {1, 4, "homenet", 2, 0x8007, 0x8007},
        {1, 4, "homenet", 1, 0x0007, 0x0107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherName);
        Started(16);
        Put8(kWork + kCwKind, c.connectedKind);
        Put8(kWork + kCwCandCount, 3);
        Put8(kWork + kCwSelected, 1);
        SetCandidate(0, 2, "elsewhere");
        SetCandidate(1, c.connectedKind, "homenet", c.length);
        SetCandidate(2, c.otherKind, c.otherName, c.otherLength);
        EXPECT_EQ(CallChanging(ConnMgrFinishResult_routine, {}, {}), c.result);
    }
    // The selected candidate alone never counts as a second hearing.
    Started(16);
    Put8(kWork + kCwCandCount, 1);
    SetCandidate(0, 1, "homenet");
    EXPECT_EQ(Call(ConnMgrFinishResult_routine, {}).r0, 1u);
}

TEST_F(Layer2ControlTest, CopyConfigWritesTheSettingsPartOfASlot) {
    Started(1);
    constexpr u32 kSrc = 0x02109800;
    for (u32 i = 0; i < 256; i++) Put8(kSrc + i, i ^ 0x5A);
    PlantDistinct(kWork + 256, 768, 2); // slots 1 to 3: the zero at +0x5A shows, as would a neighbour's
    fentest::MemoryWatch watch = WatchMemory();
    Call(ConnMgrCopyConfig_routine, {2, kSrc});
    watch.ExpectChanges({{kWork + 512, Bytes(kSrc, 240)}});
}

TEST_F(Layer2ControlTest, AreasAreTakenAndGivenBackOnlyOnce) {
    Started(1, 0x1D);
    EXPECT_EQ(CallChanging(ConnMgrAreaAlloc_routine, {kCmAreaHooks, 12}, {}), 0u);
    EXPECT_TRUE(allocs.empty());
    EXPECT_EQ(
        CallChanging(ConnMgrAreaAlloc_routine, {kCmAreaRecord, 8960}, {fentest::At8(kControl + kCcAllocMask, 0x1F)}),
        kRecord);
    EXPECT_EQ(allocs, (std::vector<std::pair<u32, u32>>{{2, 8960}}));
    // The area's own bit taken off the mask, the other bits kept; a second release finds it gone.
    CallChanging(ConnMgrAreaRelease_routine, {kCmAreaSockConfig, kSock, 88},
                 {fentest::At8(kControl + kCcAllocMask, 0x1B)});
    CallChanging(ConnMgrAreaRelease_routine, {kCmAreaSockConfig, kSock, 88}, {});
    EXPECT_EQ(released, (std::vector<Released>{{4, kSock, 88}}));
    CallChanging(ConnMgrAreaRelease_routine, {kCmAreaControl, kControl, 36},
                 {fentest::At8(kControl + kCcAllocMask, 0x1A), fentest::At32(kTable + kCmAtControl, 0)});
    EXPECT_EQ(released, (std::vector<Released>{{4, kSock, 88}, {1, kControl, 36}}));
    released.clear();
    CallChanging(ConnMgrAreaRelease_routine, {kCmAreaWork, kWork, kWorkBytes}, {});
    CallChanging(ConnMgrReleaseAll_routine, {}, {});
    EXPECT_TRUE(released.empty()) << "nothing is released once the control record is gone";
    // Everything held: the work area first, the control record last and its table word cleared.
    Started(1, 0x1F);
    CallChanging(ConnMgrReleaseAll_routine, {},
                 {fentest::At8(kControl + kCcAllocMask, 0), fentest::At32(kTable + kCmAtControl, 0)});
    EXPECT_EQ(released,
              (std::vector<Released>{
                  {16, kWork, kWorkBytes}, {8, kHooks, 12}, {4, kSock, 88}, {2, kRecord, 8960}, {1, kControl, 36}}));

    // Lookup: the lowest bit set picks the area.
    Started(1);
    const std::pair<u32, u32> lookups[] = {{1, kControl},  {0x1E, kRecord}, {0x1C, kSock},
                                           {0x18, kHooks}, {0x10, kWork},   {0x20, 0}};
    fentest::MemoryWatch watch = WatchMemory();
    for (auto [bits, area] : lookups) EXPECT_EQ(Call(ConnMgrArea_routine, {bits}).r0, area) << bits;
    watch.ExpectUnchanged();
}

TEST_F(Layer2ControlTest, ResultKeepsTheKindAndTheStageItWasSetIn) {
    Started(8);
    PlantDistinct(kControl + kCcResultStage, kCmControlBytes - kCcResultStage, 8);
    fentest::MemoryWatch watch = WatchMemory();
    // The kind is a whole word: its high half is kept and read back.
    constexpr u32 kKind = 0x8001002B;
    Call(ConnMgrSetResult_routine, {kKind});
    watch.ExpectChanges({fentest::At8(kControl + kCcResultStage, 8), fentest::At32(kControl + kCcResultKind, kKind)});
    fentest::MemoryWatch read = WatchMemory();
    EXPECT_EQ(Call(ConnMgrResult_routine, {}).r0, kKind);
    read.ExpectUnchanged();
}

} // namespace
} // namespace ov0_layer2_control_test
