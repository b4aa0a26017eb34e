// Layer 2's association stages and stop sequence on a work area behind the
// real area, stage, name-matching and marker routines; layer 1's operations,
// the service worker's and the socket layer's stop (not translated here) and
// the kind-6 key routine behind its word are doubled by their contracts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_layer2_association_test {
namespace {
using namespace ov00;
using ByteVec = std::vector<u8>;

constexpr u32 kTable = 0x02110000, kControl = 0x02120000, kWork = 0x02121000, kData = 0x02108000;
constexpr u32 kMarker6 = kData, kFixed = kData + 0x10, kKind6Key = 0x02300000;
const std::string kFamily6 = "SIXMARK6-and-twenty-four-more-ch";

class Layer2AssociationTest : public fentest::GameTest {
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
        PlantString(kMarker6, "SIXMARK6");
        Plant32(kCmKind6MarkerPool, kMarker6);
        PlantString(kFixed, "FIXNAME8");
        Plant32(kCmMatchName8Pool, kFixed);
        Plant32(kCmKind6KeyRoutinePool, kKind6Key);
        // The kind-6 key routine: r0 the name from its thirteenth byte, r1 the 13-byte key.
        Fake(kKind6Key, [this](u32* r) { Fill(r[1], 13, 0x66); });
        Fake(ConnMgrIrqGuardedWord_routine.address, [this](u32* r) { r[0] = l1; });
        Fake(ConnMgrApConfigure_routine.address, [this](u32* r) {
            configures.push_back({r[0], r[1], r[2]});
            r[0] = 3;
        });
        Fake(SysTickGet_routine.address, [](u32* r) { r[0] = 0x89ABCDEF, r[1] = 0x12; });
        for (u32 a :
             {ConnMgrRelease_routine.address, ConnMgrSendCmd6_routine.address, ConnMgrScanStop_routine.address,
              ConnMgrSendCmd19_routine.address, ConnMgrDriverClose_routine.address, SvcqWorkerCancel_routine.address,
              SvcqWorkerRelease_routine.address})
            Returns(a, 2);
        Put8(kWork + kCwSelected, 1);
        Put8(kWork + kCwCandCount, 2);
    }
    u32 Desc(u32 k) { return kWork + kCwCandDesc + kCmCandDescBytes * k; }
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

    u32 l1 = kCmL1Idle;
    std::vector<std::vector<u32>> configures;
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
        Put8(kControl + kCcStage, 7);
        EXPECT_EQ(Call(ConnMgrStepConnect_routine, {}).r0, c.next);
        EXPECT_EQ(Peek8(kWork + kCwKind), c.kind);
        const u32 mode = c.name == "unknown" ? 1 : c.mode;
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
    Put8(kControl + kCcStage, 7);
    EXPECT_EQ(Call(ConnMgrStepConnect_routine, {}).r0, 9u);
    EXPECT_EQ(Outcome(1), kCmOutcomeKey);
}

TEST_F(Layer2AssociationTest, AttemptsFollowTheRefusalReasons) {
    struct Step {
        u32 l1, reason, next, option, outcome;
    };
    struct Case {
        const char* what;
        u32 optionA;
        std::vector<Step> steps;
    } cases[] = {
        {"13 then 15",
         0,
         {{kCmL1Idle, 0, 8, 0xA0000 | 0x40000, 0},
          {7, 0, 8, 0, 0},
          {kCmL1Idle, 1, 8, 0xA0000, 0},
          {kCmL1Idle, 2, 9, 0, kCmOutcomeKey}}},
        {"three other refusals",
         1,
         {{kCmL1Idle, 0, 8, 0xF0000, 0},
          {kCmL1Idle, 4, 8, 0xF0000, 0},
          {kCmL1Idle, 4, 8, 0xB0000, 0},
          {kCmL1Idle, 4, 9, 0, kCmOutcomeAttempts}}},
        {"full", 0, {{kCmL1Idle, 0, 8, 0xE0000, 0}, {kCmL1Idle, 3, 9, 0, kCmOutcomeFull}}},
        {"linked", 0, {{kCmL1Idle, 0, 8, 0xE0000, 0}, {kCmL1Connected, 0, 10, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put8(kWork + kCwOptions, 0x04 | c.optionA); // with the key choice
        Put8(kWork + kCwAttempts, 0);
        Put8(kWork + kCwCandStatus + 4 + kCcsOutcome, 0);
        for (const Step& s : c.steps) {
            configures.clear();
            l1 = s.l1;
            Put8(kWork + kCwRefusal, s.reason);
            Put8(kControl + kCcStage, 8);
            EXPECT_EQ(Call(ConnMgrStepConnect_routine, {}).r0, s.next);
            if (s.option) {
                EXPECT_EQ(configures, (std::vector<std::vector<u32>>{{Desc(1), kWork + kCwSecurity, s.option}}));
            } else {
                EXPECT_TRUE(configures.empty());
            }
            EXPECT_EQ(Outcome(1), s.outcome);
        }
        if (c.steps.back().next == 10) {
            EXPECT_EQ(Peek32(kWork + kCwTick), 0x89ABCDEFu);
            EXPECT_EQ(Peek32(kWork + kCwTick + 4), 0x12u);
        }
        EXPECT_EQ(Peek8(kWork + kCwAttempts), c.steps.back().next == 8 ? 3 : 0);
    }
}

TEST_F(Layer2AssociationTest, ACandidateMatchingTwoNamesIsTriedWithEach) {
    Names({{0, "twin"}, {2, "other"}, {5, "twin"}});
    Candidate("twin", false);
    EXPECT_EQ(Call(ConnMgrPickKind_routine, {kWork}).r0, 0u);
    EXPECT_EQ(Peek8(Entry(2)) >> 4, 1);
    EXPECT_EQ(Peek8(kWork + kCwSelector) >> 6, 1);
    EXPECT_EQ(Call(ConnMgrPickKind_routine, {kWork}).r0, 5u);
    EXPECT_EQ(Peek8(Entry(2)) >> 4, 0);
    EXPECT_EQ(Peek8(kWork + kCwSelector) >> 6, 0);
    // A family member keeps its family's kind; the matching entries are pending.
    Names({{1, kFamily6}});
    Candidate(kFamily6, true);
    EXPECT_EQ(Call(ConnMgrPickKind_routine, {kWork}).r0, 6u);
    EXPECT_EQ(Peek8(Entry(0)) >> 4, 1);
    EXPECT_EQ(Call(ConnMgrPickKind_routine, {kWork}).r0, 1u);
}

TEST_F(Layer2AssociationTest, StopStepTakesTheNetworkThenLayer1Down) {
    constexpr u32 kByte = 0x0210A000;
    struct Case {
        u32 stage, l1, ipDown;
        u32 result, after, callee;
    } cases[] = {
        {14, 9, 0, 0, 12, SvcqWorkerRelease_routine.address},
        {16, 9, 0, 0, 16, ConnMgrIpShutdown_routine.address},
        {16, 9, 1, 0, 10, ConnMgrIpShutdown_routine.address},
        {11, 9, 1, 0, 10, ConnMgrIpShutdown_routine.address},
        {17, 9, 1, 0, 10, ConnMgrIpShutdown_routine.address},
        {18, 9, 1, 0, 18, 0},
        {10, 9, 0, 0, 10, ConnMgrSendCmd19_routine.address},
        {9, 6, 0, 0, 9, ConnMgrScanStop_routine.address},
        {5, 3, 0, 0, 5, ConnMgrSendCmd6_routine.address},
        {0, 1, 0, 0, 0, ConnMgrRelease_routine.address},
        {0, 12, 0, 0, 0, ConnMgrDriverClose_routine.address},
        {3, 0, 0, 1, 0, 0},
        {8, 11, 0, 1, 18, 0},
        {8, 4, 0, 0, 8, 0},
    };
    u32 ipDown = 0;
    Fake(ConnMgrIpShutdown_routine.address, [&](u32* r) { r[0] = ipDown; });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " state " << c.l1);
        fentest::callLog.calls.clear();
        ipDown = c.ipDown;
        l1 = c.l1;
        Plant32(kControl + kCcResultKind, 9);
        Put8(kByte, c.stage);
        EXPECT_EQ(Call(ConnMgrStopStep_routine, {kByte}).r0, c.result);
        EXPECT_EQ(Peek8(kByte), c.after);
        std::vector<u32> called;
        for (u32 a : CallOrder())
            if (a != ConnMgrIrqGuardedWord_routine.address) called.push_back(a);
        if (c.stage == 14) {
            EXPECT_EQ(called,
                      (std::vector<u32>{SvcqWorkerCancel_routine.address, SvcqWorkerRelease_routine.address}));
        } else {
            EXPECT_EQ(called, c.callee ? std::vector<u32>{c.callee} : std::vector<u32>{});
        }
        EXPECT_EQ(Peek32(kControl + kCcResultKind), c.l1 == 11 && c.stage <= 10 ? 0u : 9u);
    }
}

} // namespace
} // namespace ov0_layer2_association_test
