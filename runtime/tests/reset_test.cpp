#include <gtest/gtest.h>

#include <string>

#include "test_console.h"

namespace reset_test {
namespace {

using namespace fentest;

class ResetTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
        RecompUseRegistryTable({});
        // Every step of a fresh fiber's run loop ends its slice at once.
        nds->arm9Timestamp = nds->arm9Target = 1000;
    }
    void ParkFakeFibers(int n) {
        for (int i = 0; i < n; i++) {
            auto* f = new RecompFiber;
            RecompMaps().all.push_back(f);
            RecompMaps().parked[{0x02079D4C, 0x02300000u + 0x100u * i}] = f;
        }
        recomp.parkedCount = n;
    }
};

TEST_F(ResetTest, SoftResetRetiresEveryFiberAndRestartsAtTheHeaderEntry) {
    ParkFakeFibers(3);
    nds->Poke32(0x027FFE24, 0x02004000);
    nds->arm9.CPSR = 0x6000001F;
    for (int i = 0; i < 15; i++) nds->arm9.R[i] = 0x1000 + i;
    nds->arm9.halted = 1;
    recomp.resetSeen = true;
    testing::internal::CaptureStderr();
    GameFiberRunner game([] { RecompSoftReset(); });
    game.Run([](int) {}, 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[recomp] soft reset -> restarting game code at 02004000 (cpsr 6000001F, 3 parked fibers)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[recomp] fresh fiber running after reset (4 old fibers retired)\n"), std::string::npos);
    EXPECT_EQ(recomp.postResetLines, 6000);
    EXPECT_TRUE(RecompMaps().parked.empty());
    EXPECT_TRUE(RecompMaps().retired.empty()); // forgotten by the fresh fiber
    EXPECT_FALSE(game.done());                 // the old fiber is never resumed
    EXPECT_FALSE(recomp.resetSeen);
    EXPECT_EQ(recomp.counters.resets, 1u);
    EXPECT_EQ(nds->arm9.CPSR & 0xFF, 0xD3u);
    EXPECT_EQ(nds->arm9.halted, 0);
    for (int i = 0; i <= 12; i++) EXPECT_EQ(nds->arm9.R[i], 0u) << i;
    EXPECT_EQ(nds->arm9.R[14], 0u);
}

TEST_F(ResetTest, InvalidHeaderEntryFallsBackToTheProgramEntry) {
    for (u32 entry : {0x02400000u, 0x01FFFFFCu, 0u}) {
        nds->Poke32(0x027FFE24, entry);
        testing::internal::CaptureStderr();
        GameFiberRunner game([] { RecompSoftReset(); });
        game.Run([](int) {}, 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("restarting game code at 02000800"), std::string::npos)
            << std::hex << entry;
    }
}

TEST_F(ResetTest, SoftResetFromUserModeSwapsBanksBeforeClearing) {
    FEN_REQUIRE_INTERPRETER();
    nds->arm9.CPSR = 0x10;
    nds->arm9.R[13] = 0x02300000;
    nds->arm9.R_SVC[0] = 0x023F0000;
    nds->arm9.R_SVC[1] = 0x02001111;
    testing::internal::CaptureStderr();
    GameFiberRunner game([] { RecompSoftReset(); });
    game.Run([](int) {}, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nds->arm9.R[13], 0x023F0000u); // SVC's own stack pointer stays
    EXPECT_EQ(nds->arm9.R[14], 0u);
    EXPECT_EQ(nds->arm9.R_SVC[0], 0x02300000u);
}

TEST_F(ResetTest, Arm7RebootWaitEndsWhenTheEntrySlotChanges) {
    nds->Poke32(0x027FFE24, 0x02000800);
    nds->arm9.CPSR = 0x13;
    recomp.swiRing[0] = {3, 0x02001000, 0x023FFF00};
    recomp.swiCount = 1;
    nds->Poke32(0x01FFFEFC, 0xEF030000);
    testing::internal::CaptureStderr();
    GameFiberRunner game([] { RecompParkForArm7Reboot(); });
    const int slices = game.Run([&](int n) {
        EXPECT_EQ(nds->arm9Timestamp, nds->arm9Target);
        nds->arm9Target += 64;
        if (n == 2) nds->Poke32(0x027FFE24, 0x02400000); // not valid: keeps waiting
        if (n == 4) nds->Poke32(0x027FFE24, 0x02000900);
    });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(game.done());
    EXPECT_EQ(slices, 4);
    EXPECT_EQ(log.rfind("[recomp] ARM9 parked in BIOS reset; waiting for ARM7 (entry slot 02000800)\n"
                        "  how we got here: mode 13 ",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find("  recent native SWIs (n lr sp): [0 00000000 00000000]"), std::string::npos);
    EXPECT_NE(log.find(" [3 02001000 023FFF00]\n  ring: 00000000"), std::string::npos);
    EXPECT_NE(log.find("\n  ITCM swi word at trampoline: EF030000\n"), std::string::npos);
    EXPECT_NE(log.find("[recomp] ARM7 finished reboot after 4 slices, entry 02000900\n"), std::string::npos);
}

TEST_F(ResetTest, QuickloadDeletesOldFibersAndPreparesAFreshOne) {
    ParkFakeFibers(2);
    nds->arm9.R[15] = 0x02000808;
    nds->arm9.CPSR = 0x8000001F;
    recomp.haltReturnAddress = 0x02000100;
    testing::internal::CaptureStderr();
    RecompQuickload();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[recomp] quickload: resuming at 02000808 (cpsr 8000001F)\n");
    EXPECT_EQ(RecompMaps().all.size(), 1u);
    EXPECT_EQ(recomp.currentFiber, RecompMaps().all[0]);
    EXPECT_EQ(recomp.haltReturnAddress, 0u);
    EXPECT_EQ(recomp.N, 1u);
}

} // namespace
} // namespace reset_test
