#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "test_console.h"

namespace diagnostics_test {
namespace {

using namespace fentest;

std::string StatusText() {
    std::FILE* f = std::tmpfile();
    RecompPrintStatus(f);
    std::string text(std::ftell(f), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

int CountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

TEST_F(RuntimeTest, StatusBeforeBindingPrintsZerosAndNoArm7Line) {
    const std::string text = StatusText();
    EXPECT_EQ(text.find("ARM7"), std::string::npos);
    EXPECT_NE(text.find("\nARM9 R15=00000000 CPSR=00000000 Halted=0 IME=0 IE=00000000 IF=00000000\n"),
              std::string::npos);
    EXPECT_EQ(text.rfind("ring: 00000000", 0), 0u);
    EXPECT_NE(text.find("native calls 0, interpreted steps 0, fallbacks 0, diverts 0, fibers 0, thread switches 0, "
                        "parked 0, resets 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("host stack: deepest 0 KB on a game fiber since last report, guest unwinds 0\n"),
              std::string::npos);
}

TEST_F(RuntimeTest, StatusShowsBothCpusAndClearsTheDeepestStack) {
    AttachWithoutBinding(*nds);
    nds->arm9.R[15] = 0x02000808;
    nds->arm9.CPSR = 0x1F;
    nds->arm7.R[15] = 0x037F8004;
    nds->IME[1] = 1;
    nds->IE[1] = 0x10000;
    recomp.counters.deepestStack = 5 * 1024 + 1000;
    recomp.counters.nativeCalls = 12;
    for (u32 i = 1; i <= 30; i++) RecompRecordNative(0x02000000 + i);
    const std::string text = StatusText();
    EXPECT_EQ(text.rfind("ARM7 pc=037F8004 cpsr=", 0), 0u) << text;
    EXPECT_NE(text.find("| ARM7 IME=1 IE=00010000 IF=00000000\n"), std::string::npos);
    EXPECT_NE(text.find("ring: 02000007 02000008"), std::string::npos); // newest 24, oldest first
    EXPECT_NE(text.find(" 0200001E\nARM9 R15=02000808 CPSR=0000001F"), std::string::npos);
    EXPECT_NE(text.find("native calls 12,"), std::string::npos);
    EXPECT_NE(text.find("deepest 5 KB"), std::string::npos);
    EXPECT_EQ(recomp.counters.deepestStack, 0u);
}

TEST_F(RuntimeTest, TraceListsAtMost25InterpretedAddressesHighestFirst) {
    recomp.trace = true;
    for (u32 i = 0; i < 30; i++) RecompMaps().interpCounts[0x02000000 + 4 * i] = i < 2 ? 7 : 100 + i;
    const std::string text = StatusText();
    recomp.trace = false;
    EXPECT_EQ(CountOf(text, "  interp "), 25);
    EXPECT_NE(text.find("  interp 02000074 x129\n  interp 02000070 x128\n"), std::string::npos);
    EXPECT_EQ(text.find("x7\n"), std::string::npos);
}

TEST_F(RuntimeTest, StatusFromAnotherThreadLeavesOutTheInterpretationCounts) {
    recomp.trace = true;
    RecompMaps().interpCounts[0x02000000] = 5;
    RecompMarkEmulationThread();
    std::string fromWatchdog;
    std::thread([&] { fromWatchdog = StatusText(); }).join();
    const std::string fromEmulation = StatusText();
    recomp.trace = false;
    EXPECT_EQ(CountOf(fromWatchdog, "  interp "), 0);
    EXPECT_EQ(CountOf(fromEmulation, "  interp "), 1);
}

TEST_F(RuntimeTest, NativeRingPrintsTheLast40OldestFirstEightPerLine) {
    for (u32 i = 1; i <= 300; i++) RecompRecordNative(i);
    testing::internal::CaptureStderr();
    RecompPrintNativeRing();
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.rfind("[recomp] last native functions:\n 00000105 00000106", 0), 0u) << text;
    EXPECT_EQ(CountOf(text, "\n"), 6);
    EXPECT_NE(text.find(" 0000012C\n"), std::string::npos);
}

} // namespace
} // namespace diagnostics_test
