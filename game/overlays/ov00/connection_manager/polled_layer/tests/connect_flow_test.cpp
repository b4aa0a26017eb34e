// Layer 2's public step from the driver open to the link, over the real
// layer 1, the real driver interface and the scripted ARM7: each stage's
// commands are answered as the driver answers them, the scan hears the stored
// network, and the status the client polls follows. The tick count is doubled
// (a controlled clock); the divisors are 64, so a period counts plain ticks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/connection_manager/polled_layer/tests/layer2_fixture.h"

namespace ov0_layer2_connect_flow_test {
namespace {
using namespace ov00;

constexpr u32 kData = 0x02108000;
constexpr u32 kChannels = kData, kProbeAddr = kData + 0x100, kProbeName = kData + 0x110, kHeard = kData + 0x400;

class Layer2ConnectFlowTest : public l2test::Layer2OnLayer1Test {
protected:
    void SetUp() override {
        Layer2OnLayer1Test::SetUp();
        for (u32 i = 0; i < 13; i++) Wr(kChannels + 4 * i, 0x8000 | 1u << (i + 1));
        Wr(kCmChannelTablePool, kChannels);
        for (u32 pool : {kCmSweepDivisorPool, kCmApProbeDivisorPool, kCmNameProbeDivisorPool}) Wr(pool, 64);
        for (u32 pool : {kCmBeginAddressPool, kCmSweepAddressPool, kCmProbeStartAddressPool, kCmNameProbeAddressPool})
            Wr(pool, kProbeAddr);
        for (u32 pool : {kCmBeginNamePool, kCmSweepNamePool, kCmProbeStartNamePool}) Wr(pool, kProbeName);
        Fill(kProbeAddr, 6, 0xFF), Fill(kProbeName, 32, 0);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = static_cast<u32>(now), r[1] = static_cast<u32>(now >> 32);
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        // Layer 2 started: every area held, stage 1; one stored network, open, in slot 0.
        Put8(kControl + kCcAllocMask, 0x1F);
        Put8(kControl + kCcStage, 1), Put8(kControl + kCcPeakStage, 1);
        for (u32 i = 0; i < 3; i++) Put8(kWork + 256 * i + kCssStatus, 255);
        Put8(kWork + kCssStatus, 0);
        PlantString(kWork + kCssName, "homenet");
        Put8(kWork + kCwSelector, 1);
        Layer1(kCmsInitialised);
    }
    s32 Step() { return static_cast<s32>(Run(ConnMgrStep_routine.address, {})); }
    u32 Status() { return Run(ConnMgrStatus_routine.address, {}); }
    u32 StageNow() { return Peek8(kControl + kCcStage); }
    // The ARM7 answers the one command sent with `result`, the driver then in `driverState`.
    void Answer(u32 command, u32 driverState, u32 result = 0) {
        const Sent s = OneSent(command);
        SetState(driverState);
        if (s.block != 0) Arm7Reply(s.block, result);
    }

    // Far past 2^32 ticks, with the low word's sign bit set: both words of the stamp count.
    static constexpr std::uint64_t kEpoch = 0x0000000280000000ull;
    std::uint64_t now = kEpoch + 1000;
};

TEST_F(Layer2ConnectFlowTest, TheStepTakesTheStoredNetworkFromTheOpenToTheLink) {
    // The open: commands 3 and 5, then layer 1 is idle.
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(StageNow(), 2u);
    EXPECT_EQ(Status(), 1u) << "searching";
    Answer(3, 1);
    Answer(5, 2);
    ASSERT_EQ(State(), kCmsIdle);

    // The sweep's first scan; the ARM7 hears the stored network on channel 6.
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(StageNow(), 3u);
    const Sent scan = OneSent(38);
    Heard(kHeard, "homenet", 100, 6, 0x42, 0x0001);
    SetState(5);
    Arm7ScanReply(scan.block, 1u << 5, {kHeard});
    ASSERT_EQ(Peek8(kWork + kCwCandCount), 1u);
    const Sent next = OneSent(38);

    // Rated well enough to be taken at once: the scan is stopped on its next reply.
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(StageNow(), 7u);
    EXPECT_EQ(Status(), 2u) << "associating";
    EXPECT_EQ(State(), kCmsScanStopping);
    Arm7ScanReply(next.block, 1, {});
    Answer(11, 2);
    ASSERT_EQ(State(), kCmsIdle);

    // Open network, no key: the connect goes to layer 1 with the heard description.
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(StageNow(), 8u);
    EXPECT_EQ(Peek8(kWork + kCwKind), 0u) << "slot 0's network";
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(State(), kCmsConnecting);
    EXPECT_EQ(Bytes(kApDesc + kCcdBssid, 6), Bytes(kHeard + kCcdBssid, 6));
    EXPECT_EQ(nds->ARM9Read8(kRecord + kCmWepMode), 0u);
    EXPECT_EQ(Peek8(kControl + kCcPeakStage), 8u);
    EXPECT_EQ(Peek8(kControl + kCcPeakSlot), 0u);

    // The ARM7 runs the chain and the join; the link comes up and reception starts.
    for (u32 command : {29u, 25u, 39u}) Answer(command, 2);
    const Sent join = OneSent(12);
    Wr16(join.block + 8, 7), Wr16(join.block + 10, 0x0042);
    SetState(8);
    Arm7Reply(join.block, 0);
    const Sent rx = OneSent(17);
    Wr16(rx.block + kCmrpKind, 14);
    Arm7Reply(rx.block, 0);
    ASSERT_EQ(State(), kCmsConnected);
    EXPECT_EQ(Rd16(kRecord + kCmLinkId), 0x0042u);

    now = kEpoch + 5000;
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(StageNow(), 10u);
    EXPECT_EQ(Status(), 3u) << "the network's set-up";
    EXPECT_EQ((std::vector<u32>{Rd(kWork + kCwTick), Rd(kWork + kCwTick + 4)}),
              (std::vector<u32>{0x80000000u + 5000, 2}))
        << "the whole 64-bit stamp";
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(irqDepth, 0);
    Run(SysAlarmCancel_routine.address, {kAlarm});
}

} // namespace
} // namespace ov0_layer2_connect_flow_test
