// Layer 2's search stages on a work area behind the real area, stage, list
// and candidate routines; layer 1's operations (not translated here) are
// doubled by their contracts, with a layer-1 state the test sets; the tick
// count is doubled too, so that each test sets the time a step sees; the
// divisors are 64, so a period counts plain ticks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_layer2_search_test {
namespace {
using namespace ov00;

constexpr u32 kTable = 0x02110000, kControl = 0x02120000, kWork = 0x02121000, kData = 0x02108000;
constexpr u32 kChannels = kData, kBeginAddr = kData + 0x100, kBeginName = kData + 0x110, kSweepAddr = kData + 0x120,
              kSweepName = kData + 0x130, kStartAddr = kData + 0x140, kStartName = kData + 0x150,
              kNameAddr = kData + 0x160, kFixed = kData + 0x170, kSearchEvent = 0x022D84BC;

struct Probe {
    u32 address, name, option;
    bool operator==(const Probe&) const = default;
};

class Layer2SearchTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Plant32(kCmAreaTablePool, kTable);
        Plant32(kTable + kCmAtControl, kControl);
        Plant32(kTable + kCmAtWork, kWork);
        Fill(kControl, kCmControlBytes, 0);
        Fill(kWork, 3352, 0);
        for (u32 i = 0; i < 13; i++) Plant32(kChannels + 4 * i, 1u << i);
        Plant32(kCmChannelTablePool, kChannels);
        for (u32 pool : {kCmSweepDivisorPool, kCmApProbeDivisorPool, kCmNameProbeDivisorPool}) Plant32(pool, 64);
        Plant32(kCmBeginAddressPool, kBeginAddr), Plant32(kCmBeginNamePool, kBeginName);
        Plant32(kCmSweepAddressPool, kSweepAddr), Plant32(kCmSweepNamePool, kSweepName);
        Plant32(kCmProbeStartAddressPool, kStartAddr), Plant32(kCmProbeStartNamePool, kStartName);
        Plant32(kCmNameProbeAddressPool, kNameAddr);
        Plant32(kCmSearchEventPool, kSearchEvent);
        PlantString(kFixed, "FIXNAME8FIXNAME6FIXNAME9FIXNAME10");
        for (u32 pool : {kCmFixedName6Pool, kCmFixedName8Pool, kCmFixedName9Pool, kCmFixedName10Pool})
            Plant32(pool, kFixed);
        for (u32 i = 0; i < 3; i++) Put8(kWork + 256 * i + kCssStatus, 255);
        Put8(kWork + kCwSelector, 3); // slot 2 only, and it is unused: no names unless a test plants them
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Fake(SysTickGet_routine.address,
             [this](u32* r) { r[0] = static_cast<u32>(now), r[1] = static_cast<u32>(now >> 32); });
        Fake(ConnMgrIrqGuardedWord_routine.address, [this](u32* r) { r[0] = l1; });
        Fake(ConnMgrScanControl_routine.address, [this](u32* r) {
            probes.push_back({r[0], r[1], r[2]});
            r[0] = 3;
        });
        Fake(ConnMgrScanStop_routine.address, [this](u32* r) { r[0] = scanStop; });
        Returns(ConnMgrSendCmd19_routine.address, 2);
        Returns(ConnMgrDriverClose_routine.address, 3);
    }
    void Stage(u32 s) { Put8(kControl + kCcStage, s); }
    // One search step as ConnMgrStep makes it: the new stage is stored.
    u32 Search() {
        const u32 next = Call(ConnMgrStepSearch_routine, {}).r0;
        Stage(next);
        return next;
    }
    void Candidate(u32 k, u32 outcome, u32 rating, u32 channel) {
        Put8(kWork + kCwCandStatus + 4 * k + kCcsOutcome, outcome);
        Put8(kWork + kCwCandStatus + 4 * k + kCcsRating, rating);
        Put16(kWork + kCwCandDesc + kCmCandDescBytes * k + kCcdChannel, channel);
    }
    u32 Desc(u32 k) { return kWork + kCwCandDesc + kCmCandDescBytes * k; }
    u32 Entry(u32 j) { return kWork + kCwNames + kCmNameEntryBytes * j; }
    u32 Pass() { return Peek8(kWork + kCwOptions) >> 4; }
    s32 Channel() { return static_cast<s8>(Peek8(kWork + kCwChannel)); }

    std::uint64_t now = 1000;
    u32 l1 = kCmL1Idle, scanStop = 2;
    std::vector<Probe> probes;
};

constexpr u32 kSweep = kCmSweepFlags, kDirected = kCmProbeFlags;

TEST_F(Layer2SearchTest, OpenWaitsForLayer1ThenOpensWithTheNotificationRoutine) {
    struct Case {
        u32 l1, openResult, stage, resultKind, opens;
    } cases[] = {{3, 0, 1, 0, 0}, {0, 0, 1, 0, 0},  {1, 0, 2, 0, 1},  {1, 2, 2, 0, 1},
                 {1, 3, 2, 0, 1}, {1, 1, 17, 1, 1}, {1, 5, 17, 1, 1}, {1, 7, 17, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.l1 << " open " << c.openResult);
        l1 = c.l1;
        Stage(1);
        Put8(kWork + kCwOpenByte, 0xC4);
        Put8(kWork + kCwSelector, 0);
        Plant32(kControl + kCcResultKind, 0);
        std::vector<u32> block;
        Fake(ConnMgrDriverOpen_routine.address, [&](u32* r) {
            for (u32 i = 0; i < 16; i += 4) block.push_back(Peek32(r[0] + i));
            block.push_back(r[1]);
            r[0] = c.openResult;
        });
        EXPECT_EQ(Call(ConnMgrStepOpen_routine, {}).r0, c.stage);
        EXPECT_EQ(Peek32(kControl + kCcResultKind), c.resultKind);
        EXPECT_EQ(block, c.opens ? (std::vector<u32>{0xC4, 0, 0, 0, kSearchEvent}) : std::vector<u32>{});
        if (c.opens) {
            EXPECT_EQ(Peek8(kWork + kCwNameCount), 1) << "the first pass's name list is built";
        }
    }
}

TEST_F(Layer2SearchTest, SweepProbesEverySecondChannelInTwoPassesThenGivesUp) {
    Stage(2);
    l1 = kCmL1Scanning;
    EXPECT_EQ(Search(), 2u);
    EXPECT_TRUE(probes.empty());
    l1 = kCmL1Idle;
    EXPECT_EQ(Search(), 3u);
    EXPECT_EQ(probes, (std::vector<Probe>{{kBeginAddr, kBeginName, kSweep | 1}}));

    // Pass 1: channels 1, 3, ... 13, one per 300 ticks.
    probes.clear();
    now += 299;
    EXPECT_EQ(Search(), 3u);
    EXPECT_TRUE(probes.empty());
    for (u32 index = 2; index <= 12; index += 2) {
        now += 300;
        EXPECT_EQ(Search(), 3u);
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes.back(), (Probe{kSweepAddr, kSweepName, kSweep | 1u << index}));
        probes.clear();
    }
    // Nothing heard: the second pass starts on channel 2 with the start's words.
    now += 300;
    EXPECT_EQ(Search(), 3u);
    EXPECT_EQ(Pass(), 1u);
    EXPECT_EQ(Channel(), 1);
    EXPECT_EQ(probes, (std::vector<Probe>{{kStartAddr, kStartName, kSweep | 2}}));
    for (u32 index = 3; index <= 11; index += 2) {
        now += 300;
        EXPECT_EQ(Search(), 3u);
    }
    now += 300;
    EXPECT_EQ(Search(), 6u) << "after the second pass: the last resort";
    EXPECT_EQ(Search(), 17u);
    EXPECT_EQ(Peek32(kControl + kCcResultKind), kCmResultNoCandidate);
}

TEST_F(Layer2SearchTest, GoodUntriedCandidateIsTakenAtOnce) {
    struct Case {
        u32 stage, l1, outcome0, rating1, scanStop, next;
    } cases[] = {
        {3, kCmL1Idle, 1, 20, 0, 7}, {4, kCmL1Scanning, 2, 25, 2, 7}, {2, kCmL1Scanning, 1, 20, 3, 7},
        {3, kCmL1Idle, 1, 19, 0, 3}, {3, kCmL1Idle, 1, 20, 1, 3},     {5, 2, 1, 90, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " rating " << c.rating1);
        Stage(c.stage);
        l1 = c.l1;
        scanStop = c.scanStop;
        Put8(kWork + kCwCandCount, 2);
        Candidate(0, c.outcome0, 90, 1);
        Candidate(1, 0, c.rating1, 6);
        Put8(kWork + kCwResumeStage, 0), Put8(kWork + kCwSelected, 9);
        Plant32(kWork + kCwTick, static_cast<u32>(now)); // no period has passed
        EXPECT_EQ(Search(), c.next);
        EXPECT_EQ(Peek8(kWork + kCwResumeStage), c.next == 7 ? c.stage : 0);
        EXPECT_EQ(Peek8(kWork + kCwSelected), c.next == 7 || c.scanStop == 1 ? 1 : 9);
        EXPECT_EQ(CallsTo(ConnMgrScanStop_routine.address).size(), c.next == 7 || c.scanStop == 1 ? 1u : 0u);
        fentest::callLog.calls.clear();
    }
    // The last resort takes any untried candidate; with every one tried it fails.
    Stage(6);
    Candidate(1, 0, 3, 6);
    EXPECT_EQ(Search(), 7u);
    Stage(6);
    Candidate(1, 4, 3, 6);
    EXPECT_EQ(Search(), 17u);
    EXPECT_EQ(Peek32(kControl + kCcResultKind), kCmResultAllTried);
}

TEST_F(Layer2SearchTest, DirectedProbesSkipAnsweredCandidates) {
    // The sweep heard three access points, none rated good enough to take at once.
    Put8(kWork + kCwCandCount, 3);
    Candidate(0, 0, 5, 4);
    Candidate(1, 0, 5, 9);
    Candidate(2, 0, 5, 11);
    Put8(kWork + kCwChannel, 12);
    Plant32(kWork + kCwTick, static_cast<u32>(now - 300));
    Stage(3);
    // Candidate 0 already answered on its channel (index 3): the probes start at 1.
    Put8(kWork + kCwCandStatus + kCcsChannel, 3);
    EXPECT_EQ(Search(), 4u);
    EXPECT_EQ(Peek8(kWork + kCwIndex), 1);
    EXPECT_EQ(probes.back(), (Probe{Desc(1) + kCcdBssid, Desc(1) + kCcdName, kDirected | 1u << 8}));
    probes.clear();

    now += 149;
    EXPECT_EQ(Search(), 4u);
    EXPECT_TRUE(probes.empty());
    // Candidate 2 answers meanwhile: once 1's period ends, 2 is passed over and the phase ends.
    Put8(kWork + kCwCandStatus + 8 + kCcsChannel, 0x80);
    now += 1;
    EXPECT_EQ(Search(), 3u) << "no traffic heard: the second pass";
    EXPECT_EQ(Peek8(kWork + kCwIndex), 0u);
    EXPECT_EQ(Pass(), 1u);
}

TEST_F(Layer2SearchTest, NameProbesVisitEveryNameOnEachChannelWithTraffic) {
    Put8(kWork + kCwSelector, 1);
    PlantString(kWork + kCssName, "alpha");
    Put8(kWork + kCssStatus, 0);
    PlantString(kWork + kCssName2, "alpha-2");
    Put8(kWork + kCssStatus, 1);
    Put16(kWork + kCwChannelMask, 1u << 6); // traffic on channel 7 only
    Put8(kWork + kCwOptions, 0x10);         // second pass
    Put8(kWork + kCwChannel, 14);
    Plant32(kWork + kCwTick, static_cast<u32>(now - 300));
    Stage(3);
    EXPECT_EQ(Search(), 5u);
    EXPECT_EQ(Peek8(kWork + kCwNameCount), 2u);
    EXPECT_EQ(Channel(), 6);
    EXPECT_EQ(probes, (std::vector<Probe>{{kStartAddr, Entry(0) + kCneName, kDirected | 1u << 6}}));
    probes.clear();
    // The first name answers: the next step moves on without waiting.
    Put8(Entry(0), 0x21);
    EXPECT_EQ(Search(), 5u);
    EXPECT_EQ(Peek8(Entry(0)), 0x20);
    EXPECT_EQ(probes, (std::vector<Probe>{{kNameAddr, Entry(1) + kCneName, kDirected | 1u << 6}}));
    now += 150;
    EXPECT_EQ(Search(), 6u);
    EXPECT_EQ(Peek8(kWork + kCwAttempts), 0u);
}

TEST_F(Layer2SearchTest, AfterARefusalLayer1IsBroughtBackThenTheSearchResumes) {
    struct Case {
        u32 l1, pending, resume, next, resultKind;
        u32 scanStops, disconnects, closes, probes;
    } cases[] = {
        {kCmL1Scanning, 0, 4, 9, 9, 1, 0, 0, 0},
        {kCmL1Connected, 0, 4, 9, 9, 0, 1, 0, 0},
        {kCmL1Failed, 0, 4, 17, 0, 0, 0, 0, 0},
        {kCmL1OpenUnqueued, 0, 4, 17, 4, 0, 0, 1, 0},
        {5, 0, 4, 9, 9, 0, 0, 0, 0},
        {kCmL1Idle, 0, 4, 4, 9, 0, 0, 0, 1},
        {kCmL1Idle, 0, 6, 6, 9, 0, 0, 0, 0},
        {kCmL1Idle, 1, 4, 7, 9, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.l1 << " resume " << c.resume);
        fentest::callLog.calls.clear();
        probes.clear();
        l1 = c.l1;
        Plant32(kControl + kCcResultKind, 9);
        Put8(kWork + kCwSelector, c.pending << 6);
        Put8(kWork + kCwResumeStage, c.resume);
        Put8(kWork + kCwCandCount, 2);
        Put8(kWork + kCwSelected, 1);
        Put8(kWork + kCwIndex, 0);
        Candidate(0, 0, 5, 3);
        Candidate(1, 2, 5, 6);
        EXPECT_EQ(Call(ConnMgrStepLink_routine, {}).r0, c.next);
        EXPECT_EQ(Peek32(kControl + kCcResultKind), c.resultKind);
        EXPECT_EQ(CallsTo(ConnMgrScanStop_routine.address).size(), c.scanStops);
        EXPECT_EQ(CallsTo(ConnMgrSendCmd19_routine.address).size(), c.disconnects);
        EXPECT_EQ(CallsTo(ConnMgrDriverClose_routine.address).size(), c.closes);
        EXPECT_EQ(probes.size(), c.probes);
        if (c.probes) {
            EXPECT_EQ(probes[0], (Probe{Desc(0) + kCcdBssid, Desc(0) + kCcdName, kDirected | 1u << 2}));
        }
        EXPECT_EQ(Peek8(kWork + kCwCandStatus + 4 + kCcsOutcome), c.pending ? 0 : 2);
    }
}

TEST_F(Layer2SearchTest, ProbeOnAChannelPastTheTableUsesChannelThirteen) {
    const std::pair<u32, u32> cases[] = {{0, 1}, {12, 1u << 12}, {13, 1u << 12}, {200, 1u << 12}};
    for (auto [index, bits] : cases) {
        probes.clear();
        Call(ConnMgrProbeIssue_routine, {0x11, 0x22, index, kSweep});
        EXPECT_EQ(probes, (std::vector<Probe>{{0x11, 0x22, kSweep | bits}})) << index;
    }
}

} // namespace
} // namespace ov0_layer2_search_test
