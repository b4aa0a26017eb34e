#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace nds_test {
namespace {

using testing::MakeConsole;
using testing::StderrCapture;

TEST(Crc32, KnownVectors) {
    const u8 abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Crc32(abc, 3, 0), 0x352441C2u);
    const u8 check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(check, 9, 0), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 4, 0), 0x2144DF1Cu);
    EXPECT_EQ(Crc32(abc, 0, 0), 0u);
}

TEST(Crc32, ContinuesFromAPreviousResult) {
    const u8 check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(check + 4, 5, Crc32(check, 4, 0)), 0xCBF43926u);
}

TEST(Console, StateAfterConstructionAndReset) {
    auto nds = MakeConsole();
    EXPECT_EQ(nds->keyInput, 0x007F03FFu);
    for (int cpu = 0; cpu < 2; cpu++) {
        EXPECT_EQ(nds->IME[cpu], 0u);
        EXPECT_EQ(nds->IE[cpu], 0u);
        EXPECT_EQ(nds->IF[cpu], 0u);
        EXPECT_EQ(nds->EXMEMCNT[cpu], 0x6000);
    }
    EXPECT_EQ(nds->mainRamMask, 0x3FFFFFu);
    EXPECT_EQ(nds->arm9ClockShift, 1u);
    EXPECT_EQ(nds->arm7Wram, nds->mainRam + 0x1000000);
    EXPECT_EQ(nds->sharedWram, nds->mainRam + 0x1010000);
    EXPECT_EQ(nds->cartSlot, &nds->ndsCartSlot);
    EXPECT_EQ(nds->cartSlot2, nullptr);
    EXPECT_FALSE(nds->running);
}

TEST(Console, BuiltinBiosNeedsDirectBootAndIsNotNative) {
    auto nds = MakeConsole();
    EXPECT_FALSE(nds->arm9BiosNative);
    EXPECT_FALSE(nds->arm7BiosNative);
    EXPECT_TRUE(nds->NeedsDirectBoot());
}

TEST(Console, LoadBiosReturnsItsCrc) {
    auto nds = MakeConsole();
    std::vector<u8> image(kArm9BiosSize, 0x5A);
    EXPECT_EQ(nds->LoadArm9Bios(image.data()), Crc32(image.data(), kArm9BiosSize, 0));
    EXPECT_EQ(nds->arm9Bios[100], 0x5A);
}

TEST(Console, ResetClearsMemoryButKeepsCountersAndRunningFlag) {
    auto nds = MakeConsole();
    nds->mainRam[0x1234] = 7;
    nds->arm7Wram[0x10] = 7;
    nds->sharedWram[0x20] = 7;
    nds->frameCount = 5;
    nds->Start();
    nds->Reset();
    EXPECT_EQ(nds->mainRam[0x1234], 0);
    EXPECT_EQ(nds->arm7Wram[0x10], 0);
    EXPECT_EQ(nds->sharedWram[0x20], 0);
    EXPECT_EQ(nds->frameCount, 5u);
    EXPECT_TRUE(nds->running);
}

TEST(Console, StopReasonsAndLogLevels) {
    struct Case {
        int reason;
        const char* text;
        bool needsVerbose;
    };
    const Case cases[] = {
        {1, "External", true},
        {2, "GBAModeNotSupported", false},
        {3, "BadExceptionRegion", false},
        {4, "PowerOff", true},
        {7, "Unknown", false},
    };
    for (bool verbose : {false, true}) {
        if (verbose)
            setenv("REF_VERBOSE", "1", 1);
        else
            unsetenv("REF_VERBOSE");
        for (const Case& c : cases) {
            auto nds = MakeConsole();
            nds->Start();
            StderrCapture capture;
            nds->Stop(c.reason);
            std::string expected = std::string("Stopping emulated console (Reason: ") + c.text + ")\n";
            bool shown = verbose || !c.needsVerbose;
            EXPECT_EQ(capture.Text().find(expected) != std::string::npos, shown)
                << c.reason << " verbose=" << verbose;
            EXPECT_FALSE(nds->running);
        }
    }
    unsetenv("REF_VERBOSE");
}

TEST(Console, SaveSettersIgnoreEmptyInput) {
    auto nds = MakeConsole();
    nds->SetNdsSave(nullptr, 16);
    u8 byte = 0;
    nds->SetNdsSave(&byte, 0);
    nds->SetGbaSave(nullptr, 0);
    SUCCEED();
}

TEST(Console, CurrentConsoleIsPerThread) {
    auto nds = MakeConsole();
    nds->Start();
    nds->RunFrame();
    EXPECT_EQ(*CurrentNds(), nds.get());
    NDS* seen = reinterpret_cast<NDS*>(1);
    std::thread([&] { seen = *CurrentNds(); }).join();
    EXPECT_EQ(seen, nullptr);
    *CurrentNds() = nullptr;
}

} // namespace
} // namespace nds_test
} // namespace Tessarin

namespace Tessarin {
namespace nds_test {
namespace {

TEST(Console, ArmNineOwnsSharedWramAfterReset) {
    auto nds = testing::MakeConsole();
    nds->sharedWram[0x10] = 0x5A;
    nds->Reset();
    nds->ARM9Write8(0x03000010, 0x77);
    EXPECT_EQ(nds->ARM9Read8(0x03000010), 0x77);
    EXPECT_EQ(nds->sharedWram[0x10], 0x77);
}

} // namespace
} // namespace nds_test
} // namespace Tessarin
