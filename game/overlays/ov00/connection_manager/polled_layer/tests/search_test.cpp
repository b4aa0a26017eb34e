// Layer 2's search stages over the real layer 1: the driver open, the scans
// and the scan stop go through layer 1's record and the real driver
// interface, and what the scripted ARM7 was sent (or what layer 1 holds as
// the running scan's parameters) is checked against the scan command's
// contract; the scan results reach the candidate table through layer 1's
// scan reply and layer 2's notification routine. The tick count is doubled
// so that each test sets the time a step sees; the divisors are 64, so a
// period counts plain ticks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/tests/layer2_fixture.h"

namespace ov0_layer2_search_test {
namespace {
using namespace ov00;
using ByteVec = std::vector<u8>;
using l2test::ScanParams;

constexpr u32 kData = 0x02108000;
constexpr u32 kChannels = kData, kBeginAddr = kData + 0x100, kBeginName = kData + 0x110, kSweepAddr = kData + 0x120,
              kSweepName = kData + 0x130, kStartAddr = kData + 0x140, kStartName = kData + 0x150,
              kNameAddr = kData + 0x160, kFixed = kData + 0x170, kHeard = kData + 0x400;
constexpr u32 kSweepMode = 1, kDirectedMode = 0; // the scan mode bits 0x200000 and 0x300000 select
// A tick count past 16 bits in both its words: the stamp is read and stored whole.
constexpr std::uint64_t kStartTick = 0x00012345123403E8;

class Layer2SearchTest : public l2test::Layer2OnLayer1Test {
protected:
    void SetUp() override {
        Layer2OnLayer1Test::SetUp();
        // Entry i selects channel i + 1, with the channel group's given bit.
        for (u32 i = 0; i < 13; i++) Wr(kChannels + 4 * i, 0x8000 | 1u << (i + 1));
        Wr(kCmChannelTablePool, kChannels);
        for (u32 pool : {kCmSweepDivisorPool, kCmApProbeDivisorPool, kCmNameProbeDivisorPool}) Wr(pool, 64);
        const std::pair<u32, u32> words[] = {
            {kCmBeginAddressPool, kBeginAddr},      {kCmBeginNamePool, kBeginName},
            {kCmSweepAddressPool, kSweepAddr},      {kCmSweepNamePool, kSweepName},
            {kCmProbeStartAddressPool, kStartAddr}, {kCmProbeStartNamePool, kStartName},
            {kCmNameProbeAddressPool, kNameAddr}};
        for (auto [pool, at] : words) Wr(pool, at);
        PlantBytes(kBeginAddr, {0xB0, 1, 2, 3, 4, 5}), PlantString(kBeginName, "begin");
        PlantBytes(kSweepAddr, {0xC0, 1, 2, 3, 4, 5}), PlantString(kSweepName, "sweep");
        PlantBytes(kStartAddr, {0xD0, 1, 2, 3, 4, 5}), PlantString(kStartName, "start");
        PlantBytes(kNameAddr, {0xE0, 1, 2, 3, 4, 5});
        PlantString(kFixed, "FIXNAME8FIXNAME6FIXNAME9FIXNAME10");
        for (u32 pool : {kCmFixedName6Pool, kCmFixedName8Pool, kCmFixedName9Pool, kCmFixedName10Pool})
            Wr(pool, kFixed);
        for (u32 i = 0; i < 3; i++) Put8(kWork + 256 * i + kCssStatus, 255);
        Put8(kWork + kCwSelector, 3); // slot 2 only, and it is unused: no names unless a test plants them
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = static_cast<u32>(now), r[1] = static_cast<u32>(now >> 32);
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Stage(2);
    }
    // One search step as ConnMgrStep makes it: the new stage is stored.
    u32 Search() {
        const u32 next = Run(ConnMgrStepSearch_routine.address, {});
        Stage(next);
        return next;
    }
    void Candidate(u32 k, u32 outcome, u32 rating, u32 channel) {
        Put8(kWork + kCwCandStatus + 4 * k + kCcsOutcome, outcome);
        Put8(kWork + kCwCandStatus + 4 * k + kCcsKind, 1 + k % 6); // a kind beside the outcome byte
        Put8(kWork + kCwCandStatus + 4 * k + kCcsRating, rating);
        Heard(Desc(k), "cand" + std::to_string(k), 100, channel, static_cast<u8>(0xA0 + k));
    }
    u32 Entry(u32 j) { return kWork + kCwNames + kCmNameEntryBytes * j; }
    u32 Pass() { return Peek8(kWork + kCwOptions) >> 4; }
    s32 Channel() { return static_cast<s8>(Peek8(kWork + kCwChannel)); }

    // The running scan layer 1 holds: cleared, so that a probe shows.
    void ClearScan() { Fill(kRecord + kCmScanParams, 60, 0); }
    bool Probed() { return RecordParams().channelBit != 0; }
    // A probe of `address` and `name` on channel index `index`.
    ScanParams Probe(u32 address, const std::string& name, u32 index, u32 mode) {
        return {Bytes(address, 6), name, 1u << index, mode};
    }
    ScanParams ProbeOf(u32 k, u32 index) {
        return {Bytes(Desc(k) + kCcdBssid, 6), "cand" + std::to_string(k), 1u << index, kDirectedMode};
    }

    std::uint64_t now = kStartTick;
};

TEST_F(Layer2SearchTest, OpenWaitsForLayer1ThenOpensTheDriverWithTheNotificationRoutine) {
    struct Case {
        const char* what;
        u32 l1;
        bool arm7, driver, interfaceRunning;
        u32 stage, resultKind, l1After;
        std::vector<u32> sent;
    } cases[] = {
        {"no record", 0, true, true, false, 1, 0, 0, {}},
        {"open already", kCmsIdle, true, true, false, 1, 0, kCmsIdle, {}},
        {"opened", kCmsInitialised, true, true, false, 2, 0, kCmsOpening, {3}},
        {"no ARM7", kCmsInitialised, false, true, false, 17, 1, kCmsInitialised, {}},
        {"no driver", kCmsInitialised, true, false, false, 17, 1, kCmsInitialised, {}},
        {"interface running", kCmsInitialised, true, true, true, 17, 1, kCmsFailed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Wr16(kInterface + kDiStarted, 0), Wr(kInterface + kDiStaging, 0);
        Layer1(c.l1);
        if (c.l1 == 0) Wr(kRecordPtr, 0);
        Wr(kRecord + kCmNotifyCallback, 0);
        SetArm7Ready(c.arm7);
        Wr(kStatusWord, c.driver ? 1 : 0);
        if (c.interfaceRunning) {
            ASSERT_EQ(Start(), 0u);
        }
        Stage(1);
        Put8(kWork + kCwOpenByte, 0xC6);
        Put8(kWork + kCwSelector, 0);
        Put8(kWork + kCwNameCount, 0);
        Wr(kControl + kCcResultKind, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStepOpen_routine.address, {}), c.stage);
        // Layer 2's own bytes: a failure's result and stage, and the name list built before the open
        // (its first entry is the name builder's, its own tests see it; the rest of the table cleared).
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kControl + kCcResultKind, c.resultKind),
                                                fentest::At8(kWork + kCwNameCount, c.l1 == kCmsInitialised ? 1 : 0)};
        if (c.resultKind != 0) rows.push_back(fentest::At8(kControl + kCcResultStage, 1));
        watch.ExpectChangesWithin({{kControl, kControl + kCmControlBytes}, {kWork, kWork + kWorkBytes}},
                                  rows + watch.AsLeftWithin({{Entry(0), Entry(1)}}) +
                                      std::vector<fentest::ChangedBytes>{
                                          fentest::ZerosAt(Entry(1), kCmNameTableBytes - kCmNameEntryBytes)});
        if (c.l1 != 0) {
            EXPECT_EQ(State(), c.l1After);
        }
        EXPECT_EQ(Commands(), c.sent);
        if (!c.sent.empty()) {
            EXPECT_EQ(Rd(kRecord + kCmNotifyCallback), ConnMgrSearchEvent_routine.address);
            EXPECT_EQ(Rd(kRecord + kCmDmaChannel), 2u) << "the open byte's low bits";
            EXPECT_EQ(Rd(kRecord + kCmUserBuffer), 0u) << "no access-point list";
            EXPECT_EQ(Rd(kInterface + kDiStaging), kRecord);
        }
        EXPECT_EQ(Peek8(kWork + kCwNameCount), c.l1 == kCmsInitialised ? 1u : 0u)
            << "the first pass's name list is built before the open";
        EXPECT_EQ(irqDepth, 0);
    }
}

TEST_F(Layer2SearchTest, TheSearchBeginsOnceTheOpenChainHasRun) {
    Layer1(kCmsInitialised);
    Stage(1);
    ASSERT_EQ(Run(ConnMgrStepOpen_routine.address, {}), 2u);
    Stage(2);
    SetState(1);
    const Sent open = OneSent(3);
    EXPECT_EQ(Search(), 2u) << "layer 1 still opening";
    Arm7Reply(open.block, 0);
    SetState(2);
    const Sent reset = OneSent(5);
    EXPECT_EQ(Search(), 2u);
    Arm7Reply(reset.block, 0);
    ASSERT_EQ(State(), kCmsIdle);

    EXPECT_EQ(Search(), 3u);
    const Sent scan = OneSent(38);
    EXPECT_EQ(Callback(38), ConnMgrOnScanReply_routine.address);
    EXPECT_EQ(SentParams(scan.block), Probe(kBeginAddr, "begin", 0, kSweepMode));
    EXPECT_EQ(Rd(scan.block + 4), kRecord + kCmScanBuffer);
    EXPECT_EQ(State(), kCmsScanStarting);
    EXPECT_EQ(Rd(kWork + kCwTick), static_cast<u32>(kStartTick));
    EXPECT_EQ(Rd(kWork + kCwTick + 4), static_cast<u32>(kStartTick >> 32));

    // A driver that refuses the scan fails layer 1 (its result 7), and the search is in the sweep all the same.
    Stage(2);
    Layer1(kCmsIdle);
    Restart(1);
    EXPECT_EQ(Search(), 3u);
    EXPECT_EQ(State(), kCmsFailed);
}

TEST_F(Layer2SearchTest, SweepProbesEverySecondChannelInTwoPassesThenGivesUp) {
    Layer1Idle();
    Layer1(kCmsScanning);
    EXPECT_EQ(Search(), 2u) << "layer 1 not idle: no scan begins";
    EXPECT_TRUE(Commands().empty());
    Layer1(kCmsIdle);
    EXPECT_EQ(Search(), 3u);
    const Sent first = OneSent(38);
    EXPECT_EQ(SentParams(first.block), Probe(kBeginAddr, "begin", 0, kSweepMode));
    // The ARM7 answers with nothing heard: layer 1 scans on and sends the next command.
    SetState(5); // the ARM7's driver scans
    Arm7ScanReply(first.block, 1, {});
    EXPECT_EQ(State(), kCmsScanning);
    OneSent(38);

    // Pass 1: channels 1, 3, ... 13, one per 300 ticks, each a new target for the running scan.
    ClearScan();
    now += 299;
    EXPECT_EQ(Search(), 3u);
    EXPECT_FALSE(Probed());
    for (u32 index = 2; index <= 12; index += 2) {
        SCOPED_TRACE(index);
        now += 300;
        if (index < 12) {
            EXPECT_EQ(Search(), 3u);
        } else {
            // The pass's last channel: layer 2's own bytes are the channel and the period's start.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(ConnMgrStepSearch_routine.address, {}), 3u);
            watch.ExpectChangesWithin({{kControl, kControl + kCmControlBytes}, {kWork, kWork + kWorkBytes}},
                                      {fentest::At8(kWork + kCwChannel, 12),
                                       fentest::At32(kWork + kCwTick, static_cast<u32>(now)),
                                       fentest::At32(kWork + kCwTick + 4, static_cast<u32>(now >> 32))});
            Stage(3);
        }
        EXPECT_EQ(RecordParams(), Probe(kSweepAddr, "sweep", index, kSweepMode));
    }
    EXPECT_TRUE(Commands().empty()) << "the running scan is retargeted, not restarted";
    // Nothing heard: the second pass starts on channel 2 with the start's words.
    now += 300;
    EXPECT_EQ(Search(), 3u);
    EXPECT_EQ(Pass(), 1u);
    EXPECT_EQ(Channel(), 1);
    EXPECT_EQ(RecordParams(), Probe(kStartAddr, "start", 1, kSweepMode));
    for (u32 index = 3; index <= 11; index += 2) {
        now += 300;
        EXPECT_EQ(Search(), 3u);
        EXPECT_EQ(RecordParams(), Probe(kSweepAddr, "sweep", index, kSweepMode));
    }
    now += 300;
    EXPECT_EQ(Search(), 6u) << "after the second pass: the last resort";
    EXPECT_EQ(Search(), 17u);
    EXPECT_EQ(Rd(kControl + kCcResultKind), kCmResultNoCandidate);
}

TEST_F(Layer2SearchTest, ScanResultsFillTheCandidateTableThroughLayer1) {
    // Two stored names; the sweep hears one of them twice, a stranger and a hidden network.
    Put8(kWork + kCwSelector, 1);
    Put8(kWork + kCssStatus, 0);
    PlantString(kWork + kCssName, "homenet");
    Layer1Idle();
    Run(ConnMgrBuildCandidates_routine.address, {0});
    ASSERT_EQ(Peek8(kWork + kCwNameCount), 1u);
    Stage(2);
    ASSERT_EQ(Search(), 3u);
    const Sent scan = OneSent(38);
    Heard(kHeard, "homenet", 60, 6, 1);
    Heard(kHeard + 0x100, "stranger", 200, 6, 2);
    Heard(kHeard + 0x200, "", 90, 9, 3);
    Heard(kHeard + 0x300, "homenet", 100, 6, 4);
    SetState(5); // the ARM7's driver scans
    Arm7ScanReply(scan.block, 1u << 5, {kHeard, kHeard + 0x100, kHeard + 0x200, kHeard + 0x300});
    EXPECT_EQ(State(), kCmsScanning);
    EXPECT_EQ(Peek8(kControl + kCcScanSeen), 1u);
    ASSERT_EQ(Peek8(kWork + kCwCandCount), 2u);
    EXPECT_EQ(Peek8(Desc(0) + kCcdBssid + 5), 4u) << "the stronger sighting first";
    EXPECT_EQ(Peek8(Desc(1) + kCcdBssid + 5), 1u);
    EXPECT_EQ(Peek16(kWork + kCwChannelMask), 1u << 8) << "the hidden network's channel";
    // The next channel's command follows, from the channel the ARM7 reported.
    const Sent next = OneSent(38);
    EXPECT_EQ(Rd16(next.block + 2), 1u << 0) << "the options allow channel 1 only";

    // Rated 25 + 25 = 50: the next step takes it at once and asks layer 1 to stop the scan.
    EXPECT_EQ(Search(), 7u);
    EXPECT_EQ(Peek8(kWork + kCwSelected), 0u);
    EXPECT_EQ(Peek8(kWork + kCwResumeStage), 3u);
    EXPECT_EQ(State(), kCmsScanStopping);
    EXPECT_EQ(Pending(), kCmOpScanStop);
    // Layer 1 stops on the scan's next reply (command 11) and is idle after it.
    Arm7ScanReply(next.block, 1, {});
    const Sent stop = OneSent(11);
    Arm7Reply(stop.block, 0);
    EXPECT_EQ(State(), kCmsIdle);
}

TEST_F(Layer2SearchTest, GoodUntriedCandidateIsTakenAtOnce) {
    struct Case {
        u32 stage, l1, outcome0, rating1, next, l1After;
    } cases[] = {
        {3, kCmsIdle, 1, 20, 7, kCmsIdle},
        {4, kCmsScanning, 2, 25, 7, kCmsScanStopping},
        {2, kCmsScanning, 1, 20, 7, kCmsScanStopping},
        {6, kCmsScanStopping, 1, 3, 7, kCmsScanStopping}, // the stop already asked for
        {3, kCmsIdle, 1, 19, 3, kCmsIdle},
        {3, kCmsIdle, 1, 0xC8, 7, kCmsIdle},          // a rating past a byte's sign is still good
        {6, kCmsConnecting, 1, 3, 6, kCmsConnecting}, // layer 1 refuses the stop: the stage stays
        {5, kCmsOpening, 1, 90, 5, kCmsOpening},
    };
    Layer1Idle();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " state " << c.l1 << " rating " << c.rating1);
        Stage(c.stage);
        Layer1(c.l1);
        Put8(kWork + kCwCandCount, 2);
        Candidate(0, c.outcome0, 90, 1);
        Candidate(1, 0, c.rating1, 6);
        Put8(kWork + kCwResumeStage, 0), Put8(kWork + kCwSelected, 9);
        Wr(kWork + kCwTick, static_cast<u32>(now)),
            Wr(kWork + kCwTick + 4, static_cast<u32>(now >> 32)); // no period has passed
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStepSearch_routine.address, {}), c.next);
        // Layer 2's own bytes: the pick and the stage to resume (layer 1's record is read back below).
        const bool picked = c.next == 7 || c.l1 == kCmsConnecting;
        std::vector<fentest::ChangedBytes> rows{fentest::At8(kWork + kCwSelected, picked ? 1 : 9)};
        if (c.next == 7) rows.push_back(fentest::At8(kWork + kCwResumeStage, c.stage));
        watch.ExpectChangesWithin({{kControl, kControl + kCmControlBytes}, {kWork, kWork + kWorkBytes}}, rows);
        Stage(c.next);
        EXPECT_EQ(State(), c.l1After);
        EXPECT_EQ(Pending(), c.l1After == kCmsScanStopping && c.l1 == kCmsScanning ? kCmOpScanStop : 0u);
        EXPECT_TRUE(Commands().empty()) << "a scan stop waits for the scan's reply";
    }
    // The last resort takes any untried candidate; with every one tried it fails.
    Layer1(kCmsIdle);
    Stage(6);
    Candidate(1, 0, 3, 6);
    EXPECT_EQ(Search(), 7u);
    Stage(6);
    Candidate(1, 4, 3, 6);
    EXPECT_EQ(Search(), 17u);
    EXPECT_EQ(Rd(kControl + kCcResultKind), kCmResultAllTried);
    // A search already stopping stays so, a good untried candidate notwithstanding.
    Candidate(1, 0, 90, 6);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(ConnMgrPickCandidate_routine.address, {kWork, 17}), 17u);
    watch.ExpectUnchanged();
}

TEST_F(Layer2SearchTest, DirectedProbesSkipAnsweredCandidates) {
    Layer1Idle();
    Layer1(kCmsScanning);
    // The sweep heard three access points, none rated good enough to take at once.
    Put8(kWork + kCwCandCount, 3);
    Candidate(0, 0, 5, 4);
    Candidate(1, 0, 5, 9);
    Candidate(2, 0, 5, 11);
    Put8(kWork + kCwChannel, 12);
    Wr(kWork + kCwTick, static_cast<u32>(now - 300)), Wr(kWork + kCwTick + 4, static_cast<u32>((now - 300) >> 32));
    Stage(3);
    // Candidate 0 already answered on its channel (index 3): the probes start at 1.
    Put8(kWork + kCwCandStatus + kCcsChannel, 3);
    ClearScan();
    EXPECT_EQ(Search(), 4u);
    EXPECT_EQ(Peek8(kWork + kCwIndex), 1);
    EXPECT_EQ(RecordParams(), ProbeOf(1, 8));

    ClearScan();
    now += 149;
    EXPECT_EQ(Search(), 4u);
    EXPECT_FALSE(Probed());
    // Candidate 2 answers meanwhile: once 1's period ends, 2 is passed over and the phase ends.
    Put8(kWork + kCwCandStatus + 8 + kCcsChannel, 0x80);
    now += 1;
    EXPECT_EQ(Search(), 3u) << "no traffic heard: the second pass";
    EXPECT_EQ(Peek8(kWork + kCwIndex), 0u);
    EXPECT_EQ(Pass(), 1u);
    EXPECT_EQ(RecordParams(), Probe(kStartAddr, "start", 1, kSweepMode));
    EXPECT_TRUE(Commands().empty());

    // Had candidate 2 not answered, its probe would follow 1's period at once.
    Stage(4);
    Layer1(kCmsScanning);
    Put8(kWork + kCwIndex, 1);
    Put8(kWork + kCwCandStatus + 4 + kCcsChannel, 8), Put8(kWork + kCwCandStatus + 8 + kCcsChannel, 10);
    Wr(kWork + kCwTick, static_cast<u32>(now - 150)), Wr(kWork + kCwTick + 4, static_cast<u32>((now - 150) >> 32));
    ClearScan();
    {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 next = Run(ConnMgrStepSearch_routine.address, {});
        watch.ExpectChangesWithin({{kWork, kWork + kWorkBytes}},
                                  {fentest::At8(kWork + kCwCandStatus + 4 + kCcsChannel, 0x88),
                                   fentest::At8(kWork + kCwIndex, 2),
                                   fentest::At32(kWork + kCwTick, static_cast<u32>(now)),
                                   fentest::At32(kWork + kCwTick + 4, static_cast<u32>(now >> 32))});
        EXPECT_EQ(next, 4u);
    }
    EXPECT_EQ(RecordParams(), ProbeOf(2, 10));
}

TEST_F(Layer2SearchTest, NameProbesVisitEveryNameOnEachChannelWithTraffic) {
    Layer1Idle();
    Layer1(kCmsScanning);
    Put8(kWork + kCwSelector, 1);
    PlantString(kWork + kCssName, "alpha");
    Put8(kWork + kCssStatus, 0);
    PlantString(kWork + kCssName2, "alpha-2");
    Put8(kWork + kCssStatus, 1);
    Put16(kWork + kCwChannelMask, 1u << 6 | 1u << 9); // traffic on channels 7 and 10
    Put8(kWork + kCwOptions, 0x10);                   // second pass
    Put8(kWork + kCwChannel, 14);
    Wr(kWork + kCwTick, static_cast<u32>(now - 300)), Wr(kWork + kCwTick + 4, static_cast<u32>((now - 300) >> 32));
    Stage(3);
    EXPECT_EQ(Search(), 5u);
    EXPECT_EQ(Peek8(kWork + kCwNameCount), 2u);
    EXPECT_EQ(Channel(), 6);
    EXPECT_EQ(RecordParams(), Probe(kStartAddr, "alpha", 6, kDirectedMode));
    // The first name answers: the next step moves on without waiting.
    Put8(Entry(0), 0x21);
    {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 next = Run(ConnMgrStepSearch_routine.address, {});
        // Only the status byte's low bits go; the index moves on and the probe is stamped.
        watch.ExpectChangesWithin({{kWork, kWork + kWorkBytes}},
                                  {fentest::At8(Entry(0), 0x20), fentest::At8(kWork + kCwIndex, 1),
                                   fentest::At32(kWork + kCwTick, static_cast<u32>(now)),
                                   fentest::At32(kWork + kCwTick + 4, static_cast<u32>(now >> 32))});
        EXPECT_EQ(next, 5u);
        Stage(next);
    }
    EXPECT_EQ(RecordParams(), Probe(kNameAddr, "alpha-2", 6, kDirectedMode));
    // An entry status other than answered (1) before the period ends: the step waits.
    Put8(Entry(1), 0x22);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStepSearch_routine.address, {}), 5u);
        watch.ExpectUnchanged();
    }
    // Past the last name: the names again on the next channel with traffic.
    now += 150;
    EXPECT_EQ(Search(), 5u);
    EXPECT_EQ(Peek8(kWork + kCwAttempts), 1u);
    EXPECT_EQ(Channel(), 9);
    EXPECT_EQ(RecordParams(), Probe(kNameAddr, "alpha", 9, kDirectedMode));
    now += 150;
    EXPECT_EQ(Search(), 5u);
    EXPECT_EQ(RecordParams(), Probe(kNameAddr, "alpha-2", 9, kDirectedMode));
    now += 150;
    EXPECT_EQ(Search(), 6u);
    EXPECT_EQ(Peek8(kWork + kCwAttempts), 0u);
}

TEST_F(Layer2SearchTest, AfterARefusalLayer1IsBroughtBackThenTheSearchResumes) {
    struct Case {
        const char* what;
        u32 l1, driverState, pending, resume, next, resultKind, l1After;
        std::vector<u32> sent;
        bool probes;
    } cases[] = {
        {"scanning: stopped", kCmsScanning, 2, 0, 4, 9, 9, kCmsScanStopping, {}, false},
        {"linked: disconnected", kCmsConnected, 11, 0, 4, 9, 9, kCmsDisconnecting, {19}, false},
        {"failed", kCmsFailed, 2, 0, 4, 17, 0, kCmsFailed, {}, false},
        {"wound down: closed", kCmsWindDown, 2, 0, 4, 17, 4, kCmsClosing, {6}, false},
        {"busy", kCmsScanStarting, 2, 0, 4, 9, 9, kCmsScanStarting, {}, false},
        {"idle: the probe phase again", kCmsIdle, 2, 0, 4, 4, 9, kCmsScanStarting, {38}, true},
        {"idle: the sweep again", kCmsIdle, 2, 0, 3, 3, 9, kCmsScanStarting, {38}, true},
        {"idle: the last resort", kCmsIdle, 2, 0, 6, 6, 9, kCmsIdle, {}, false},
        {"idle: the candidate's other name", kCmsIdle, 2, 1, 4, 7, 9, kCmsIdle, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Layer1(c.l1);
        Restart(c.driverState);
        Wr(kStatus + kDstWord16, 1);
        Wr(kControl + kCcResultKind, 9);
        Put8(kWork + kCwSelector, c.pending << 6);
        Put8(kWork + kCwResumeStage, c.resume);
        Put8(kWork + kCwCandCount, 2);
        Put8(kWork + kCwSelected, 1);
        Put8(kWork + kCwIndex, 0);
        Put8(kWork + kCwChannel, 5); // the sweep's channel index
        Candidate(0, 0, 5, 3);
        Candidate(1, 2, 5, 6);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrStepLink_routine.address, {}), c.next);
        // Layer 2's own bytes: the result, and the refused candidate's outcome cleared when it has
        // another name to try (layer 1's record is checked below and by its own tests).
        std::vector<fentest::ChangedBytes> rows{
            fentest::At32(kControl + kCcResultKind, c.resultKind),
            fentest::At8(kWork + kCwCandStatus + 4 + kCcsOutcome, c.pending ? 0 : 2)};
        if (c.resultKind != 9) rows.push_back(fentest::At8(kControl + kCcResultStage, Peek8(kControl + kCcStage)));
        // The probe phase again: its period starts now.
        if (c.probes)
            rows.push_back(fentest::At32(kWork + kCwTick, static_cast<u32>(kStartTick))),
                rows.push_back(fentest::At32(kWork + kCwTick + 4, static_cast<u32>(kStartTick >> 32)));
        watch.ExpectChangesWithin({{kControl, kControl + kCmControlBytes}, {kWork, kWork + kWorkBytes}}, rows);
        EXPECT_EQ(State(), c.l1After);
        const std::vector<Sent> sent = SentCommands();
        std::vector<u32> commands;
        for (const Sent& s : sent) commands.push_back(s.command);
        EXPECT_EQ(commands, c.sent);
        if (c.probes && sent.size() == 1) {
            EXPECT_EQ(SentParams(sent[0].block),
                      c.resume == 3 ? Probe(kStartAddr, "start", 5, kSweepMode) : ProbeOf(0, 2));
        }
        EXPECT_EQ(Peek8(kWork + kCwCandStatus + 4 + kCcsOutcome), c.pending ? 0 : 2);
        EXPECT_EQ(irqDepth, 0);
    }
}

TEST_F(Layer2SearchTest, ProbeOnAChannelPastTheTableUsesChannelThirteen) {
    Layer1Idle();
    Layer1(kCmsScanning);
    const std::pair<u32, u32> cases[] = {{0, 0}, {12, 12}, {13, 12}, {200, 12}};
    for (auto [index, bit] : cases) {
        SCOPED_TRACE(index);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrProbeIssue_routine.address, {kSweepAddr, kSweepName, index, kCmSweepFlags});
        // Layer 2 stores nothing of its own: the probe is layer 1's scan parameters (read back below).
        watch.ExpectChangesWithin({{kControl, kControl + kCmControlBytes}, {kWork, kWork + kWorkBytes}}, {});
        EXPECT_EQ(RecordParams(), Probe(kSweepAddr, "sweep", bit, kSweepMode));
    }
}

// Called on its own with the stage in r0: the first probe of that stage, its
// period stamped; any other stage probes nothing and stamps nothing.
TEST_F(Layer2SearchTest, ProbeStartIssuesTheFirstProbeOfTheStageItIsGiven) {
    Layer1Idle();
    Layer1(kCmsScanning);
    PlantString(Entry(0) + kCneName, "alpha");
    Put8(kWork + kCwNameCount, 1);
    Put8(kWork + kCwCandCount, 1);
    Candidate(0, 0, 90, 3);
    Put8(kWork + kCwIndex, 0);
    for (u32 stage : {3u, 4u, 5u, 6u, 2u}) {
        SCOPED_TRACE(stage);
        ClearScan();
        Put8(kWork + kCwChannel, 5);
        Wr(kWork + kCwTick, 0x11111111), Wr(kWork + kCwTick + 4, 0x22222222);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrProbeStart_routine.address, {stage});
        const bool probes = stage >= 3 && stage <= 5;
        std::vector<fentest::ChangedBytes> rows;
        if (probes)
            rows = {fentest::At32(kWork + kCwTick, static_cast<u32>(now)),
                    fentest::At32(kWork + kCwTick + 4, static_cast<u32>(now >> 32))};
        watch.ExpectChangesWithin({{kControl, kControl + kCmControlBytes}, {kWork, kWork + kWorkBytes}}, rows);
        if (stage == 3) {
            EXPECT_EQ(RecordParams(), Probe(kStartAddr, "start", 5, kSweepMode));
        } else if (stage == 4) {
            EXPECT_EQ(RecordParams(), ProbeOf(0, 2));
        } else if (stage == 5) {
            EXPECT_EQ(RecordParams(), Probe(kStartAddr, "alpha", 5, kDirectedMode));
        } else {
            EXPECT_FALSE(Probed());
        }
    }
}

// The phase steps called on their own with the work area in r0 (their caller
// holds it in r4 as well): before their period ends each waits, reading only
// the area it is given.
TEST_F(Layer2SearchTest, PhaseStepsWaitOutTheirPeriodOnTheWorkAreaTheyAreGiven) {
    Layer1Idle();
    Layer1(kCmsScanning);
    Put8(kWork + kCwCandCount, 1);
    Candidate(0, 0, 90, 3);
    Put8(kWork + kCwCandStatus + kCcsChannel, 0x05); // not yet answered
    Put8(kWork + kCwIndex, 0);
    Put8(kWork + kCwNameCount, 1);
    Put8(Entry(0) + kCneStatus, 0x20);
    Wr(kWork + kCwTick, static_cast<u32>(now)), Wr(kWork + kCwTick + 4, static_cast<u32>(now >> 32));
    const std::pair<u32, u32> steps[] = {{ConnMgrStepSweep_routine.address, 3},
                                         {ConnMgrStepApProbe_routine.address, 4},
                                         {ConnMgrStepNameProbe_routine.address, 5}};
    for (auto [routine, stage] : steps) {
        SCOPED_TRACE(stage);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(routine, {kWork}), stage);
        watch.ExpectUnchanged();
    }
}

// The phase end called on its own with the work area and the ended stage:
// the next stage, and its first probe where it has one.
TEST_F(Layer2SearchTest, PhaseEndTakesTheWorkAreaAndTheStageItIsGiven) {
    Layer1Idle();
    Layer1(kCmsScanning);
    const struct {
        u32 stage, options, next;
        bool probes;
    } cases[] = {
        {3, 0x00, 3, true},  // nothing heard in the first pass: the second pass's first probe
        {5, 0x10, 6, false}, // nothing more in the second: the last resort
        {4, 0x10, 6, false}, // no traffic for name probes either
        {7, 0x00, 7, false}, // another stage is handed back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        ClearScan();
        Put8(kWork + kCwOptions, c.options);
        Put8(kWork + kCwCandCount, 0), Put16(kWork + kCwChannelMask, 0);
        Put8(kWork + kCwChannel, 9);
        EXPECT_EQ(Run(ConnMgrSearchPhaseEnd_routine.address, {kWork, c.stage}), c.next);
        if (c.probes) {
            EXPECT_EQ(Pass(), 1u);
            EXPECT_EQ(Channel(), 1);
            EXPECT_EQ(RecordParams(), Probe(kStartAddr, "start", 1, kSweepMode));
        } else {
            EXPECT_FALSE(Probed());
            EXPECT_EQ(Channel(), 9);
        }
    }
    // The phases' beginnings on their own, the work area in r0 alone.
    ClearScan();
    Put8(kWork + kCwOptions, 0x10);
    EXPECT_EQ(Run(ConnMgrNameProbesBegin_routine.address, {kWork}), 6u) << "no traffic in the second pass";
    Put8(kWork + kCwOptions, 0x00), Put8(kWork + kCwAttempts, 2);
    EXPECT_EQ(Run(ConnMgrNameProbesBegin_routine.address, {kWork}), 3u) << "no traffic in the first pass";
    EXPECT_EQ(Pass(), 1u);
    EXPECT_EQ(Channel(), 1);
    EXPECT_EQ(Peek8(kWork + kCwAttempts), 0u);
    EXPECT_FALSE(Probed()) << "the new pass alone probes nothing";
    Put8(kWork + kCwOptions, 0x13), Put8(kWork + kCwChannel, 9), Put8(kWork + kCwAttempts, 2);
    EXPECT_EQ(Run(ConnMgrNewPass_routine.address, {kWork}), 3u);
    EXPECT_EQ(Peek8(kWork + kCwOptions), 0x23u) << "the pass counted in the high bits, the low ones kept";
    EXPECT_EQ(Channel(), 1);
    EXPECT_EQ(Peek8(kWork + kCwAttempts), 0u);
    EXPECT_EQ(Run(ConnMgrSearchBegin_routine.address, {kWork}), 3u);
    EXPECT_EQ(Channel(), 0);
    EXPECT_EQ(RecordParams(), Probe(kBeginAddr, "begin", 0, kSweepMode));
}

} // namespace
} // namespace ov0_layer2_search_test
