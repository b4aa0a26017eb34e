// Layer 2's areas, control record and public operations on a console with
// overlay 0 loaded: the client's allocation and release callbacks are doubles
// that hand out fixed areas and log what they are given back; the stage step
// routines, layer 1's registration and link lookup, the flash read, the
// coded-name lookup and the error mapping are doubled by their contracts; the
// kernel's fill, copy, interrupt and cache routines and the C library's
// string compare are the real ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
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
    void SetCandidate(u32 k, u32 kind, const std::string& name) {
        Put8(kWork + kCwCandStatus + 4 * k + kCcsKind, kind);
        Put16(Candidate(k) + kCcdNameLength, static_cast<u32>(name.size()));
        Fill(Candidate(k) + kCcdName, 32, 0);
        PlantString(Candidate(k) + kCcdName, name);
    }

    std::vector<std::pair<u32, u32>> allocs;
    std::vector<Released> released;
    u32 recordArea = kRecord;
};

TEST_F(Layer2ControlTest, StartTakesEveryAreaAndTheConfiguration) {
    const std::pair<u32, u32> areas[] = {
        {kControl, 36}, {kWork, kWorkBytes}, {kRecord, 8960}, {kSock, 88}, {kHooks, 12}};
    for (auto [area, size] : areas) Fill(area, size, 0xAA);
    Plant32(kConfig + kCmScAlloc, kAllocCb), Plant32(kConfig + kCmScRelease, kReleaseCb);
    PlantBytes(kConfig + 8, {0x5C, 0xFE, 0xF3, 0xFD});
    std::vector<u32> readInto, initArgs;
    Fake(SvcAuxSettingsReadConn_routine.address, [&](u32* r) {
        readInto.push_back(r[0]);
        Fill(r[0], kCmSettingsReadBytes, 0x11);
        r[0] = 1;
    });
    Fake(ConnMgrInit_routine.address, [&](u32* r) {
        initArgs = {r[0], r[1]};
        r[0] = 0;
    });

    EXPECT_EQ(Call(ConnMgrStart_routine, {kConfig}).r0, 1u);

    EXPECT_EQ(allocs, (std::vector<std::pair<u32, u32>>{{1, 36}, {16, kWorkBytes}, {2, 8960}, {4, 88}, {8, 12}}));
    EXPECT_EQ(Peek32(kTable + kCmAtControl), kControl);
    EXPECT_EQ(Peek32(kTable + kCmAtWork), kWork);
    EXPECT_EQ(Peek32(kTable + kCmAtRecord), kRecord);
    EXPECT_EQ(Peek32(kTable + kCmAtSockConfig), kSock);
    EXPECT_EQ(Peek32(kTable + kCmAtHooks), kHooks);
    EXPECT_EQ(Peek32(kControl + kCcAlloc), kAllocCb);
    EXPECT_EQ(Peek32(kControl + kCcRelease), kReleaseCb);
    EXPECT_EQ(Ctl(kCcAllocMask), 0x1F);
    EXPECT_EQ(Ctl(kCcStage), 1);
    EXPECT_EQ(Ctl(kCcPeakStage), 1);
    for (u32 i = kCcResultStage; i < kCmControlBytes; i++) {
        EXPECT_EQ(Ctl(i), i == kCcPeakStage ? 1 : 0) << "control +" << i;
    }
    EXPECT_EQ(readInto, std::vector<u32>{kWork});
    EXPECT_EQ(initArgs, (std::vector<u32>{kRecord, 8960}));
    EXPECT_EQ(Bytes(kRecord, 8960), std::vector<u8>(8960, 0));
    EXPECT_EQ(Bytes(kSock, 88), std::vector<u8>(88, 0));
    EXPECT_EQ(Peek32(kHooks), kAllocCb);
    EXPECT_EQ(Peek32(kHooks + 4), kReleaseCb);
    EXPECT_EQ(Peek32(kHooks + 8), 0u);
    EXPECT_EQ(Peek8(kWork + 767), 0x11);
    EXPECT_EQ(Peek8(kWork + 768), 0);
    EXPECT_EQ(Peek8(kWork + kWorkBytes - 1), 0);
    EXPECT_EQ(Peek8(kWork + kCwOpenByte), 0x5C);
    EXPECT_EQ(Peek8(kWork + kCwOptions), 0x02);  // option A's low two bits only
    EXPECT_EQ(Peek8(kWork + kCwSelector), 0x13); // selector 3, byte 11's low bits at 4-5
}

TEST_F(Layer2ControlTest, StartRefusedByLayer1GivesEveryAreaBack) {
    for (u32 refusal : {1u, 6u}) {
        SCOPED_TRACE(refusal);
        released.clear();
        Plant32(kConfig + kCmScAlloc, kAllocCb), Plant32(kConfig + kCmScRelease, kReleaseCb);
        Returns(SvcAuxSettingsReadConn_routine.address, 1);
        Returns(ConnMgrInit_routine.address, refusal);
        EXPECT_EQ(Call(ConnMgrStart_routine, {kConfig}).r0, 0u);
        EXPECT_EQ(
            released,
            (std::vector<Released>{
                {16, kWork, kWorkBytes}, {8, kHooks, 12}, {4, kSock, 88}, {2, kRecord, 8960}, {1, kControl, 36}}));
        EXPECT_EQ(Peek32(kTable + kCmAtControl), 0u);
        EXPECT_EQ(Call(ConnMgrStatus_routine, {}).r0, 0u);
        EXPECT_EQ(Call(ConnMgrLinkByte23_routine, {}).r0, 255u);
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
                r[0] = c.next;
            });
        nds->arm9.CPSR &= ~0x80u;
        EXPECT_EQ(static_cast<s32>(Call(ConnMgrStep_routine, {}).r0), c.result);
        EXPECT_EQ(ran, std::vector<u32>{c.routine});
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
    Fake(ConnMgrErrorCode_routine.address, [](u32* r) { r[0] = static_cast<u32>(-50110); });
    const s32 expected[] = {0, 0, 1, 1, 1, 1, 1, 2, 2, 4, 3, 4, 3, 3, 3, 3, 5, 4, -50110, -50110};
    for (u32 stage = 0; stage < 20; stage++) {
        Started(stage);
        EXPECT_EQ(static_cast<s32>(Call(ConnMgrStatus_routine, {}).r0), expected[stage]) << "stage " << stage;
    }
    EXPECT_EQ(CallsTo(ConnMgrErrorCode_routine.address).size(), 2u);
}

TEST_F(Layer2ControlTest, SetStageNotesOnlyANewPeakUpToFifteen) {
    struct Case {
        u32 peak, stage, peakAfter;
        bool noted;
    } cases[] = {
        {12, 9, 12, false}, {12, 13, 13, true}, {12, 16, 12, false}, {12, 17, 12, false},
        {1, 5, 5, false},   {7, 8, 8, true},    {15, 15, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Started(2);
        Put8(kControl + kCcPeakStage, c.peak);
        Put8(kWork + kCwKind, 7); // slot number 4
        Put8(kWork + kCwSelected, 3);
        Put8(kWork + kCwCandStatus + 4 * 3 + kCcsOutcome, 2);
        Call(ConnMgrSetStage_routine, {c.stage});
        EXPECT_EQ(Ctl(kCcStage), c.stage);
        EXPECT_EQ(Ctl(kCcPeakStage), c.peakAfter);
        EXPECT_EQ(Ctl(kCcPeakSlot), c.noted ? 4 : 0);
        EXPECT_EQ(Ctl(kCcPeakOutcome), c.noted ? 2 : 0);
    }
}

TEST_F(Layer2ControlTest, RequestStopStepsDownThenReleasesWhatIsLeft) {
    Started(0, 0x1F);
    EXPECT_EQ(Call(ConnMgrRequestStop_routine, {}).r0, 1u);
    EXPECT_EQ(released.size(), 5u);
    EXPECT_EQ(Peek32(kTable + kCmAtControl), 0u);

    // Failed: the search's areas went already; what stays is released.
    released.clear();
    Started(18, 0x07);
    EXPECT_EQ(Call(ConnMgrRequestStop_routine, {}).r0, 1u);
    EXPECT_EQ(released, (std::vector<Released>{{4, kSock, 88}, {2, kRecord, 8960}, {1, kControl, 36}}));

    // Working: one step of the stop sequence on a stage byte it rewrites.
    released.clear();
    Started(12);
    u32 seen = 0;
    Fake(ConnMgrStopStep_routine.address, [&](u32* r) {
        seen = nds->ARM9Read8(r[0]);
        nds->ARM9Write8(r[0], 10);
        r[0] = 0;
    });
    EXPECT_EQ(Call(ConnMgrRequestStop_routine, {}).r0, 0u);
    EXPECT_EQ(seen, 12u);
    EXPECT_EQ(Ctl(kCcStage), 10);
    EXPECT_TRUE(released.empty());

    // Not started: nothing to release.
    released.clear();
    Plant32(kTable + kCmAtControl, 0);
    EXPECT_EQ(Call(ConnMgrRequestStop_routine, {}).r0, 1u);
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
        Put8(kWork + kCssKeyMode, 0xFF);
        PlantString(kName, c.name);
        const u32 result =
            Call(ConnMgrSetDirectAp_routine, {kName, c.key ? kKey : 0, c.mode, c.key ? kIdent : 0}, {0x1308}).r0;
        EXPECT_EQ(result & 0xFF, c.modeByte);
        EXPECT_EQ(Peek8(kWork + kCwSelector), 0xA1);
        std::vector<u8> name(32, 0);
        for (size_t i = 0; i < c.name.size() && i < 32; i++) name[i] = static_cast<u8>(c.name[i]);
        EXPECT_EQ(Bytes(kWork + kCssName, 32), name);
        for (u32 i = 0; i < 16; i++)
            EXPECT_EQ(Peek8(kWork + kCssKey + i), i < c.copied ? 0xA0 + i : 0) << "key byte " << i;
        EXPECT_EQ(Peek8(kWork + kCssKeyMode), c.modeByte);
        EXPECT_EQ(Peek8(kWork + 0), 0);
        EXPECT_EQ(Peek8(kWork + 239), 0);
        EXPECT_EQ(Peek8(kWork + 240), 0xEE); // only the settings part of the slot
        EXPECT_EQ(Bytes(kControl + kCcApIdent, 10), c.key ? Bytes(kIdent, 10) : std::vector<u8>(10, 0));
        EXPECT_EQ(Ctl(kCcDirectKind), 8);
    }
}

TEST_F(Layer2ControlTest, LinkQueriesAnswerOnlyWhileTheNetworkIsUp) {
    struct Case {
        u32 stage, linkKind, byte23, copied;
    } cases[] = {
        {12, 8, 8, 1}, {12, 3, 3, 0}, {10, 4, 4, 1}, {16, 4, 4, 1}, {9, 4, 255, 0}, {17, 8, 255, 0}, {0, 8, 255, 0},
    };
    constexpr u32 kDest = 0x02109300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Started(c.stage);
        Put8(kControl + kCcLinkKind, c.linkKind);
        PlantBytes(kControl + kCcApIdent, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'});
        Fill(kDest, 12, 0x55);
        EXPECT_EQ(Call(ConnMgrLinkByte23_routine, {}).r0, c.byte23);
        EXPECT_EQ(Call(ConnMgrCopyApRecord_routine, {kDest}).r0, c.copied);
        EXPECT_EQ(String(kDest, 10), c.copied ? "ABCDEFGHIJ" : "UUUUUUUUUU");
        EXPECT_EQ(Peek8(kDest + 10), 0x55);
    }
}

TEST_F(Layer2ControlTest, LinkKindAndIdentifierAreNotedWhenTheLinkCompletes) {
    constexpr u32 kSsid = 0x02109400;
    struct Case {
        u32 directKind, kind, ssid;
        std::string coded;
        u32 linkKind;
        std::string ident;
    } cases[] = {
        {0, 7, kSsid, "0123456789", 4, "0123456789"},
        {0, 2, kSsid, "", 2, "KEPTKEPT!!"},
        {8, 7, kSsid, "abcdefghij", 8, "abcdefghij"},
        {0, 10, 0, "", 7, "KEPTKEPT!!"},
        {0, 7, kSsid,
         "01234\x7f"
         "6789",
         4, ""},
        {0, 7, kSsid, "0123 5678\x1f", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Started(15);
        Put8(kControl + kCcDirectKind, c.directKind);
        PlantBytes(kControl + kCcApIdent, {'K', 'E', 'P', 'T', 'K', 'E', 'P', 'T', '!', '!'});
        std::vector<u32> lookups;
        Fake(ConnMgrCopyLinkInfo_routine.address, [&](u32* r) {
            lookups.push_back(r[0]);
            r[0] = c.ssid;
        });
        std::vector<u32> coded;
        Fake(ConnMgrCodedIdentifier_routine.address, [&](u32* r) {
            coded = {r[0], r[1]};
            if (c.coded.empty()) return;
            for (u32 i = 0; i < 10; i++) nds->ARM9Write8(r[1] + i, static_cast<u8>(c.coded[i]));
        });
        Call(ConnMgrNoteLinkKind_routine, {c.kind});
        EXPECT_EQ(Ctl(kCcLinkKind), c.linkKind);
        EXPECT_EQ(lookups, std::vector<u32>{0});
        EXPECT_EQ(coded, c.ssid ? (std::vector<u32>{kSsid, kControl + kCcApIdent}) : std::vector<u32>{});
        const std::string expect = c.ident.empty() ? std::string(10, '\0') : c.ident;
        const std::vector<u8> ident = Bytes(kControl + kCcApIdent, 10);
        EXPECT_EQ(std::string(ident.begin(), ident.end()), expect);
    }
}

TEST_F(Layer2ControlTest, SlotNumberOfANetworkKind) {
    const std::pair<u32, u32> cases[] = {{0, 0}, {2, 2}, {3, 0}, {5, 2}, {6, 3}, {10, 7}, {2, 2}, {258, 255}};
    for (auto [kind, slot] : cases) EXPECT_EQ(Call(ConnMgrSlotNumber_routine, {kind}).r0, slot) << kind;
}

TEST_F(Layer2ControlTest, ConnectedResultTellsWhetherTheNetworkWasHeardTwice) {
    struct Case {
        u32 connectedKind;
        u32 otherKind;
        std::string otherName;
        u32 result;
    } cases[] = {
        {1, 4, "homenet", 2}, {1, 4, "homenex", 1}, {1, 4, "homene", 1},  {1, 6, "homenet", 1},
        {6, 4, "homenet", 1}, {0, 0, "homenet", 2}, {5, 5, "homenet", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherName);
        Started(16);
        Put8(kWork + kCwKind, c.connectedKind);
        Put8(kWork + kCwCandCount, 3);
        Put8(kWork + kCwSelected, 1);
        SetCandidate(0, 2, "elsewhere");
        SetCandidate(1, c.connectedKind, "homenet");
        SetCandidate(2, c.otherKind, c.otherName);
        EXPECT_EQ(Call(ConnMgrFinishResult_routine, {}).r0, c.result);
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
    Call(ConnMgrCopyConfig_routine, {2, kSrc});
    EXPECT_EQ(Bytes(kWork + 512, 240), Bytes(kSrc, 240));
    EXPECT_EQ(Peek8(kWork + 512 + 240), 0);
    EXPECT_EQ(Peek8(kWork + 511), 0);
}

TEST_F(Layer2ControlTest, AreasAreTakenAndGivenBackOnlyOnce) {
    Started(1, 0x1D);
    EXPECT_EQ(Call(ConnMgrAreaAlloc_routine, {kCmAreaHooks, 12}).r0, 0u);
    EXPECT_TRUE(allocs.empty());
    EXPECT_EQ(Call(ConnMgrAreaAlloc_routine, {kCmAreaRecord, 8960}).r0, kRecord);
    EXPECT_EQ(allocs, (std::vector<std::pair<u32, u32>>{{2, 8960}}));
    EXPECT_EQ(Ctl(kCcAllocMask), 0x1F);

    Call(ConnMgrAreaRelease_routine, {kCmAreaSockConfig, kSock, 88});
    Call(ConnMgrAreaRelease_routine, {kCmAreaSockConfig, kSock, 88});
    EXPECT_EQ(released, (std::vector<Released>{{4, kSock, 88}}));
    EXPECT_EQ(Ctl(kCcAllocMask), 0x1B);
    Call(ConnMgrAreaRelease_routine, {kCmAreaControl, kControl, 36});
    EXPECT_EQ(Peek32(kTable + kCmAtControl), 0u);
    released.clear();
    Call(ConnMgrAreaRelease_routine, {kCmAreaWork, kWork, kWorkBytes});
    Call(ConnMgrReleaseAll_routine, {});
    EXPECT_TRUE(released.empty()) << "nothing is released once the control record is gone";

    // Lookup: the lowest bit set picks the area.
    Started(1);
    const std::pair<u32, u32> lookups[] = {{1, kControl},  {0x1E, kRecord}, {0x1C, kSock},
                                           {0x18, kHooks}, {0x10, kWork},   {0x20, 0}};
    for (auto [bits, area] : lookups) EXPECT_EQ(Call(ConnMgrArea_routine, {bits}).r0, area) << bits;
}

TEST_F(Layer2ControlTest, ResultKeepsTheKindAndTheStageItWasSetIn) {
    Started(8);
    Call(ConnMgrSetResult_routine, {0x2B});
    EXPECT_EQ(Peek32(kControl + kCcResultKind), 0x2Bu);
    EXPECT_EQ(Ctl(kCcResultStage), 8);
    EXPECT_EQ(Call(ConnMgrResult_routine, {}).r0, 0x2Bu);
}

} // namespace
} // namespace ov0_layer2_control_test
