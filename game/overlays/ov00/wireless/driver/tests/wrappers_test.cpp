// The command wrappers on the real interface: which driver states each one
// accepts, what the request block the ARM7 receives carries, the argument and
// status refusals, and that a refusal registers and sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace drv_wrappers_test {
namespace {
using namespace ov00test;

constexpr u32 kCallback = 0x02300000, kBuffer = 0x02120000, kSettings = 0x02121000;

class DrvWrappersTest : public IrqPairedDriverTest {
protected:
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        Fake(kCallback, [](u32*) {}); // the caller's completion routine
        ASSERT_EQ(Start(), 0u);
    }
    // A refused command (3: not in a state for it, 6: a bad argument) stores
    // nothing: no callback, no request block, no ring index.
    u32 Run(u32 address, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Ov0DriverTest::Run(address, args);
        if (result == 3 || result == 6) watch.ExpectUnchanged();
        return result;
    }
    // A call with stack words, refusals watched as above.
    u32 CallStack(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stack) {
        u32 out = 0;
        OnGame([&] {
            u32& sp = recomp.regs[13];
            sp -= 4 * static_cast<u32>(stack.size());
            u32 i = 0;
            for (u32 w : stack) Wr(sp + 4 * i++, w);
            fentest::MemoryWatch watch = WatchMemory();
            out = Call(address, args);
            if (out == 3 || out == 6) watch.ExpectUnchanged();
            sp += 4 * static_cast<u32>(stack.size());
        });
        return out;
    }
    u32 CallbackOf(u32 command) { return Rd(kStaging + kDsCallbacks + 4 * command); }
    // The one block sent since the last look, or 0.
    u32 Sent() {
        const std::vector<u32> words = Arm7Received();
        EXPECT_LE(words.size(), 1u);
        return words.empty() ? 0 : words.back() >> 6;
    }
    std::vector<u32> Words(u32 block, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Rd(block + kDrParams + 4 * i));
        return out;
    }
    // Marks every block's parameter area so that unwritten words show.
    void MarkBlocks() {
        for (u32 i = 0; i < kDrvRequestCount; i++) Fill(Block(i) + kDrParams, 32, 0xEE);
    }
};

TEST_F(DrvWrappersTest, EachWrapperAcceptsOnlyItsDriverStates) {
    struct Case {
        const fen::Routine& routine;
        u32 command, words;      // its parameter words
        std::vector<u32> states; // empty: 2 and above
    } cases[] = {
        {DrvCmdSend1_routine, 1, 0, {}},       {DrvCmdSend2_routine, 2, 0, {2}},   {DrvCmdSend4_routine, 4, 0, {1}},
        {DrvCmdSend5_routine, 5, 0, {1}},      {DrvCmdSend6_routine, 6, 0, {2}},   {DrvCmdSend8_routine, 8, 1, {2}},
        {DrvCmdSend9_routine, 9, 0, {7}},      {DrvCmdSend11_routine, 11, 0, {5}}, {DrvCmdSend25_routine, 25, 1, {}},
        {DrvCmdSend33_routine, 33, 1, {7, 9}}, {DrvCmdSend3_routine, 3, 4, {0}},
    };
    for (const Case& c : cases) {
        for (u32 state = 0; state <= 12; state++) {
            SetState(state);
            const bool allowed =
                c.states.empty() ? state >= 2 : std::find(c.states.begin(), c.states.end(), state) != c.states.end();
            Wr(kStaging + kDsCallbacks + 4 * c.command, 0x1111);
            MarkBlocks();
            const u32 result = Run(c.routine.address, {kCallback, 0});
            const u32 block = Sent();
            EXPECT_EQ(result, allowed ? 2u : 3u) << c.command << " in state " << state;
            EXPECT_EQ(CallbackOf(c.command), allowed ? kCallback : 0x1111) << c.command << " in state " << state;
            if (allowed) {
                EXPECT_NE(block, 0u) << c.command;
                EXPECT_EQ(Rd16(block), c.command);
                // No word past the command's own count is written.
                const std::vector<u32> words = Words(block, 8);
                EXPECT_EQ(std::vector<u32>(words.begin() + c.words, words.end()),
                          std::vector<u32>(8 - c.words, 0xEEEEEEEE))
                    << c.command;
                Arm7Reply(block, 1); // a failure: a command-2 success would finish the interface
            } else {
                EXPECT_EQ(block, 0u) << c.command << " in state " << state;
            }
        }
    }
}

TEST_F(DrvWrappersTest, AFullRingFailsTheSubmitButKeepsTheCallback) {
    SetState(2);
    for (u32 i = 0; i < kDrvRequestCount; i++) ASSERT_EQ(Run(DrvCmdSend6_routine.address, {0x100 + i}), 2u);
    Arm7Received();
    Wr(kStaging + kDsPeerMask, 0x8A8B8C8D), Wr16(kStaging + kDsLinkWord, 0x1212); // every byte cleared
    EXPECT_EQ(Run(DrvCmdSend6_routine.address, {kCallback}), 8u);
    EXPECT_EQ(CallbackOf(6), kCallback);
    EXPECT_EQ(Run(DrvCmdSend8_routine.address, {kCallback, 5}), 8u);
    EXPECT_EQ(Rd(kStaging + kDsPeerMask), 0u); // cleared before the submit
    EXPECT_EQ(Rd16(kStaging + kDsLinkWord), 0u);
    EXPECT_TRUE(Arm7Received().empty());
}

TEST_F(DrvWrappersTest, StagingWordsCommandsCarryTheRegionAddresses) {
    MarkBlocks();
    SetState(0);
    EXPECT_EQ(Run(DrvCmdSend3_routine.address, {kCallback, 0xABCD}), 2u);
    u32 block = Sent();
    EXPECT_EQ(Words(block, 5),
              (std::vector<u32>{kStaging + 512, kStaging + 1280, kStaging + 3584, 0xABCD, 0xEEEEEEEE}));
    // Command 0 starts the interface itself; a started one refuses.
    EXPECT_EQ(Run(DrvCmdSend0_routine.address, {kStaging, kCallback, 2, 0x55}), 3u);
    Wr16(kInterface + kDiStarted, 0);
    SetState(0);
    Wr(kStaging + kDsCallbacks, 0);
    EXPECT_EQ(Run(DrvCmdSend0_routine.address, {kStaging, kCallback, 2, 0x55}), 2u);
    EXPECT_EQ(Rd16(kStaging + kDsDmaChannel), 2u);
    EXPECT_EQ(CallbackOf(0), kCallback);
    block = Sent();
    EXPECT_EQ(Rd16(block), 0u);
    EXPECT_EQ(Words(block, 4), (std::vector<u32>{kStaging + 512, kStaging + 1280, kStaging + 3584, 0x55}));
    Wr16(kInterface + kDiStarted, 0);
    EXPECT_EQ(Run(DrvCmdSend0_routine.address, {kStaging + 8, kCallback, 2, 0x55}), 6u); // DrvInit's own result
}

// Those with arguments of their own: refused outside their states, state 0
// (the list's unused slots) among them, before any argument is read.
TEST_F(DrvWrappersTest, ArgumentWrappersAreRefusedOutsideTheirStates) {
    struct Case {
        const fen::Routine& routine;
        std::vector<u32> states;
    } cases[] = {
        {DrvCmdSend16_routine, {9, 10}},
        {DrvCmdSend17_routine, {8}},
        {DrvCmdSend19_routine, {11}},
        {DrvCmdSend30_routine, {2}},
    };
    Wr(kStatus + kDstWord12, 1);
    Wr(kStatus + kDstWord16, 5);
    for (const Case& c : cases) {
        for (u32 state = 0; state <= 12; state++) {
            if (std::find(c.states.begin(), c.states.end(), state) != c.states.end()) continue;
            SetState(state);
            EXPECT_EQ(Run(c.routine.address, {kCallback, kBuffer, 16, 0}), 3u)
                << std::hex << c.routine.address << std::dec << " in state " << state;
            EXPECT_EQ(Sent(), 0u) << std::hex << c.routine.address << std::dec << " in state " << state;
        }
    }
}

TEST_F(DrvWrappersTest, StatusPreconditions) {
    struct Case {
        const char* what;
        const fen::Routine& routine;
        u32 state, word12, word16, length;
        u32 result;
    } cases[] = {
        {"16: +12 is 0", DrvCmdSend16_routine, 9, 0, 0, 0, 3},
        {"16: +12 set above its low byte", DrvCmdSend16_routine, 10, 0x100, 0, 0, 2},
        {"16: state 11", DrvCmdSend16_routine, 11, 1, 0, 0, 3},
        {"19: +16 is 0", DrvCmdSend19_routine, 11, 0, 0, 0, 3},
        {"19: +16 set above its low half", DrvCmdSend19_routine, 11, 0, 0x50000, 0, 2},
        {"17: +16 is 1, before the arguments", DrvCmdSend17_routine, 8, 0, 1, 2, 3},
        {"17: 15 bytes", DrvCmdSend17_routine, 8, 0, 0, 15, 6},
        {"17: 16 bytes", DrvCmdSend17_routine, 8, 0, 0, 16, 2},
        {"17: +16 is 0x101, not 1", DrvCmdSend17_routine, 8, 0, 0x101, 16, 2},
        {"17: 0x80000010 bytes, a large length", DrvCmdSend17_routine, 8, 0, 0, 0x80000010, 2},
        {"17: state 7", DrvCmdSend17_routine, 7, 0, 0, 16, 3},
    };
    for (const Case& c : cases) {
        SetState(c.state);
        Wr(kStatus + kDstWord12, c.word12);
        Wr(kStatus + kDstWord16, c.word16);
        fentest::callLog.calls.clear();
        MarkBlocks();
        const u32 result = Run(c.routine.address, {kCallback, kBuffer, c.length});
        const u32 block = Sent();
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(block != 0, c.result == 2) << c.what;
        // 16 and 19 carry no word, 17 its buffer and length.
        if (block != 0) {
            const u32 n = c.routine.address == DrvCmdSend17_routine.address ? 2 : 0;
            std::vector<u32> want(8, 0xEEEEEEEE);
            if (n == 2) want[0] = kBuffer, want[1] = c.length;
            EXPECT_EQ(Words(block, 8), want) << c.what;
        }
        if (block != 0) Arm7Reply(block, 0);
        // The reply reaches the callback the command registered: (reply block).
        ExpectCallsTo(kCallback, block ? std::vector<fentest::ArgList>{{block}} : std::vector<fentest::ArgList>{});
    }
    SetState(8);
    Wr(kStatus + kDstWord16, 0);
    EXPECT_EQ(Run(DrvCmdSend17_routine.address, {kCallback, 0, 64}), 6u) << "no buffer";
    EXPECT_EQ(Run(DrvCmdSend17_routine.address, {kCallback, kBuffer, 64}), 2u);
    EXPECT_EQ(Words(Sent(), 2), (std::vector<u32>{kBuffer, 64}));
}

TEST_F(DrvWrappersTest, SettingsBlocksByIndex) {
    SetState(2);
    struct Case {
        const char* what;
        u32 index, block, result;
    } cases[] = {
        {"index 0 without a block", 0, 0, 2},
        {"index 3 with a block", 3, kSettings, 2},
        {"index 4", 4, kSettings, 6},
        {"index 2 without a block", 2, 0, 6},
    };
    Spy(SysDCacheCleanRange_routine.address);
    // Only a block sent with its index is cleaned, its 80 bytes.
    size_t seen = 0;
    const auto blockCleans = [&seen] {
        const auto calls = CallsTo(SysDCacheCleanRange_routine.address);
        std::vector<std::vector<u32>> out;
        for (size_t i = seen; i < calls.size(); i++)
            if (calls[i].r1 == 80) out.push_back({calls[i].r0, calls[i].r1});
        seen = calls.size();
        return out;
    };
    for (const Case& c : cases) {
        const std::vector<std::vector<u32>> cleans = c.result == 2 && c.index != 0
                                                         ? std::vector<std::vector<u32>>{{c.block, 80}}
                                                         : std::vector<std::vector<u32>>{};
        MarkBlocks();
        blockCleans();
        EXPECT_EQ(Run(DrvCmdSend20_routine.address, {kCallback, c.index, c.block}), c.result) << c.what;
        EXPECT_EQ(blockCleans(), cleans) << c.what;
        u32 block = Sent();
        if (c.result == 2) {
            EXPECT_EQ(Words(block, 3), (std::vector<u32>{c.index, c.block, 0xEEEEEEEE})) << c.what;
            Arm7Reply(block, 0);
        }
        blockCleans();
        EXPECT_EQ(Run(DrvCmdSend39_routine.address, {kCallback, c.index, 0x3939, c.block}), c.result) << c.what;
        EXPECT_EQ(blockCleans(), cleans) << c.what;
        block = Sent();
        if (c.result == 2) {
            EXPECT_EQ(Words(block, 4), (std::vector<u32>{c.index, c.block, 0x3939, 0xEEEEEEEE})) << c.what;
            Arm7Reply(block, 0);
        }
    }
    SetState(1);
    EXPECT_EQ(Run(DrvCmdSend20_routine.address, {kCallback, 0, 0}), 3u);
}

TEST_F(DrvWrappersTest, WordsAndImages) {
    SetState(2);
    MarkBlocks();
    EXPECT_EQ(Run(DrvCmdSend25_routine.address, {kCallback, 2}), 6u);
    EXPECT_EQ(Run(DrvCmdSend25_routine.address, {kCallback, 1}), 2u);
    EXPECT_EQ(Words(Sent(), 2), (std::vector<u32>{1, 0xEEEEEEEE}));
    EXPECT_EQ(Run(DrvCmdSend8_routine.address, {kCallback, 0x8888}), 2u);
    EXPECT_EQ(Words(Sent(), 2), (std::vector<u32>{0x8888, 0xEEEEEEEE}));
    // The stack halfword past its sign bit: it goes as the halfword, zero-extended.
    EXPECT_EQ(CallStack(DrvCmdSend29_routine.address, {kCallback, 1, 2, 3}, {0xFFFF9234}), 2u);
    u32 block = Sent();
    EXPECT_EQ(Rd16(block), 29u);
    EXPECT_EQ(Words(block, 5), (std::vector<u32>{1, 2, 3, 0x9234, 0xEEEEEEEE}));
    EXPECT_EQ(CallbackOf(29), kCallback);
    // Command 30 goes as an image of five halfwords.
    EXPECT_EQ(CallStack(DrvCmdSend30_routine.address, {kCallback, 0x12345, 0xA0001, 0x7}, {0xBEEF0042}), 2u);
    block = Sent();
    EXPECT_EQ(Bytes(block, 12), (std::vector<u8>{30, 0, 0x45, 0x23, 1, 0, 7, 0, 0x42, 0, 0xEE, 0xEE}));
    EXPECT_EQ(CallbackOf(30), kCallback);
    SetState(3);
    EXPECT_EQ(CallStack(DrvCmdSend30_routine.address, {kCallback, 1, 2, 3}, {4}), 3u);
    SetState(9);
    EXPECT_EQ(Run(DrvCmdSend33_routine.address, {kCallback, 0x3333}), 2u);
    EXPECT_EQ(Words(Sent(), 2), (std::vector<u32>{0x3333, 0xEEEEEEEE}));
}

} // namespace
} // namespace drv_wrappers_test
