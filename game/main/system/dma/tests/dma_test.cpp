#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace dma_test {
namespace {

using namespace fentest;

constexpr u32 kSrc = 0x02200000, kDst = 0x02280000, kCallback = 0x02300000, kSettle = 0x02100000;

// The ARM9's DMA channels of the core run between slices, as the frame loop
// runs them while the CPU is off the bus.
class DmaTest : public systemtest::CheckedIrqTest {
protected:
    // An asynchronous start called from the game with its two stack words (the callback and its argument).
    void CallWithStackWords(u32 routine, std::initializer_list<u32> args, u32 callback, u32 argument) {
        OnGame([&] {
            recomp.regs[13] -= 8;
            Wr(recomp.regs[13], callback), Wr(recomp.regs[13] + 4, argument);
            Call(routine, args);
            recomp.regs[13] += 8;
        });
    }
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Fake(SysHaltForever_routine.address, [this](u32*) { halts++; });
        Fake(SysIrqDmaHandlerSet_routine.address, [this](u32* r) { handlers.push_back({r[0], r[1], r[2]}); });
        Fake(kCallback, [this](u32* r) { callbacks.push_back(r[0]); });
        Wr(0x01FF9B10, kSettle), Wr(0x01FF9B98, kSettle);
        Wr(0x01FF9B14, 0x01400001), Wr(0x01FF9B9C, 0x01400002), Wr(0x0207C160, 0x01400003),
            Wr(0x0207C1DC, 0x01400004);
        Wr(0x0207BFA0, 0x84400000), Wr(0x0207C0D8, 0x80400000), Wr(0x0207C7C0, 0xAF000001);
        for (u32 i = 0; i < 256; i++) Wr(kSrc + 4 * i, 0x11223344u * (i + 1));
        peer = [this](int) {
            if (dmaRuns)
                for (int c = 0; c < 4; c++) nds->dmas[c].Run();
        };
    }
    u32 Control(u32 c) { return nds->dmas[c].control; }
    // Channel 0 as another user left it, idle: a transfer on another channel leaves it so.
    void MarkChannelZero() {
        nds->dmas[0].source = 0x0300AAA0, nds->dmas[0].destination = 0x0300BBB0, nds->dmas[0].control = 0x00001235;
    }
    void ExpectChannelZeroKept() {
        EXPECT_EQ(nds->dmas[0].source, 0x0300AAA0u);
        EXPECT_EQ(nds->dmas[0].destination, 0x0300BBB0u);
        EXPECT_EQ(Control(0), 0x00001235u);
    }
    // Channel 0 as the follow-up leaves it: source and destination 0, the pool's control.
    void ExpectFollowUp(u32 control) {
        EXPECT_EQ(nds->dmas[0].source, 0u);
        EXPECT_EQ(nds->dmas[0].destination, 0u);
        EXPECT_EQ(Control(0), control);
    }
    // A call whose effect lies in the DMA registers alone (read back from the channels): no memory changes.
    u32 Channel(u32 routine, std::initializer_list<u32> args) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Run(routine, args);
        watch.ExpectChanges(watch.AsLeftWithin({{0x040000B0, 0x040000F0}}));
        return result;
    }
    bool dmaRuns = true;
    int halts = 0;
    std::vector<std::vector<u32>> handlers;
    std::vector<u32> callbacks;
};

TEST_F(DmaTest, SynchronousCopiesAndFillsMoveTheMemory) {
    struct Case {
        u32 routine, channel, size, followUp;
    } cases[] = {
        {SysDmaCopy32_routine.address, 1, 1024, 0}, {SysDmaCopy32_routine.address, 0, 64, 0x01400001},
        {SysDmaCopy16_routine.address, 3, 6, 0},    {SysDmaCopy16_routine.address, 0, 512, 0x01400001},
        {SysDmaFill32_routine.address, 2, 512, 0},  {SysDmaFill32_routine.address, 0, 8, 0x01400002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine << " ch" << c.channel);
        for (u32 i = 0; i < 300; i++) Wr(kDst + 4 * i, 0xEEEEEEEE);
        const bool fill = c.routine == SysDmaFill32_routine.address;
        std::vector<u8> moved(c.size);
        for (u32 b = 0; b < c.size; b++)
            moved[b] = fill ? static_cast<u8>(0xCAFEF00D >> 8 * (b & 3)) : nds->ARM9Read8(kSrc + b);
        if (c.channel != 0) MarkChannelZero();
        MemoryWatch watch = WatchMemory();
        if (fill)
            Run(c.routine, {c.channel, kDst, 0xCAFEF00D, c.size});
        else
            Run(c.routine, {c.channel, kSrc, kDst, c.size});
        // The size's bytes alone; the channels' registers are the core's (not in the watch), checked below.
        watch.ExpectChanges({{kDst, moved}});
        EXPECT_EQ(Control(c.channel) & 0x80000000, 0u);
        if (c.channel == 0) {
            ExpectFollowUp(c.followUp);
        } else {
            ExpectChannelZeroKept();
        }
        if (fill) {
            EXPECT_EQ(nds->dmaFill[c.channel], 0xCAFEF00Du);
        }
        EXPECT_EQ(irqDepth, 0);
    }
    EXPECT_EQ(halts, 0);
}

TEST_F(DmaTest, ChannelZeroSourcesAreCheckedBeforeTheSizeExceptBy16BitCopies) {
    Run(SysDmaCopy32_routine.address, {0, 0x04000000, kDst, 0});
    EXPECT_EQ(halts, 1);
    Run(SysDmaCopy16_routine.address, {0, 0x04000000, kDst, 0});
    EXPECT_EQ(halts, 1);
    // clang-format off
    struct Case {
        u32 channel, source, size, direction;
        bool halts;
    } cases[] = {
        {0, 0x02000000, 0x100, 0, false},
        {1, 0x04000000, 0x100, 0, false},          // only channel 0 is guarded
        {0, 0x03FFFF00, 0x100, 0, true},           // the end reaches I/O space
        {0, 0x03FFFF00, 0x100, 0x01000000, false}, // fixed: only the start counts
        {0, 0x05000000, 0x00FFFFFF, 0x00800000, true}, // decrements into I/O space
        {0, 0x08000000, 0, 0, true},
        {0, 0x07FFFFFC, 4, 0, true},
        {0, 0xFFFF0000, 0, 0, true},
        {0, 0x01FF8000, 0x100, 0, false},
        {0, 0x05000000, 0x100, 0, false},          // palette: the start's own region is no I/O
        {0, 0x04FFFF00, 0x200, 0, true},           // the start alone is in I/O space
        {0, 0x04000000, 0x100, 0x00800000, true},  // decrements out of I/O space
        {0, 0x08000000, 0x100, 0x00800000, true},  // the start alone is in the slot area
        {0, 0x03FFFF00, 0x100, 0x00000001, false}, // any other direction is fixed
        {0, 0x03FFFF00, 0x100, 0x00800001, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        halts = 0;
        RunChanging(SysDmaCheckSource_routine.address, {c.channel, c.source, c.size, c.direction}, {});
        EXPECT_EQ(halts, c.halts ? 1 : 0) << std::hex << c.source << "+" << c.size;
    }
}

// A zero size moves nothing: the channel is never touched (nor, being another, channel 0).
TEST_F(DmaTest, ZeroSizedSynchronousTransfersLeaveTheChannel) {
    for (u32 routine : {SysDmaCopy32_routine.address, SysDmaCopy16_routine.address, SysDmaFill32_routine.address}) {
        SCOPED_TRACE(testing::Message() << std::hex << routine);
        nds->dmas[1].source = 0x0300CCC0, nds->dmas[1].destination = 0x0300DDD0, nds->dmas[1].control = 0x12345;
        nds->dmaFill[1] = 0x0BADF111;
        MarkChannelZero();
        MemoryWatch watch = WatchMemory();
        // (channel, source, destination, size); the fill takes (channel, destination, value, size).
        const bool fill = routine == SysDmaFill32_routine.address;
        Run(routine, {1, fill ? kDst : kSrc, fill ? 0xCAFEF00D : kDst, 0});
        watch.ExpectChanges({});
        EXPECT_EQ(nds->dmas[1].source, 0x0300CCC0u);
        EXPECT_EQ(nds->dmas[1].destination, 0x0300DDD0u);
        EXPECT_EQ(Control(1), 0x12345u);
        EXPECT_EQ(nds->dmaFill[1], 0x0BADF111u);
        ExpectChannelZeroKept();
        EXPECT_EQ(irqDepth, 0);
    }
    EXPECT_EQ(halts, 0);
}

TEST_F(DmaTest, AutoStartConflicts) {
    dmaRuns = false;
    // clang-format off
    struct Case {
        u32 running[4];
        u32 channel, timing;
        bool halts;
    } cases[] = {
        {{0, 0, 0, 0x88000000}, 0, 0xFFFFFFFF, false},         // channel 3 is not examined
        {{0x88000000, 0, 0, 0}, 0, 0xFFFFFFFF, false},         // nor the channel asked for
        {{0x08000000, 0, 0, 0}, 1, 0xFFFFFFFF, false},         // not enabled
        {{0, 0x88000000, 0, 0}, 0, 0x10000000, false},         // V-blank beside H-blank
        {{0, 0, 0x90000000, 0}, 0, 0x08000000, false},
        {{0, 0x88000000, 0, 0}, 0, 0x08000000, false},         // the same timing
        {{0, 0x88000000, 0, 0}, 0, 0x00000000, true},          // V-blank against immediate
        {{0, 0xA8000000, 0, 0}, 2, 0xFFFFFFFF, true},          // a card transfer
        {{0, 0xB8000000, 0, 0}, 2, 0x18000000, true},
        {{0, 0, 0x90000000, 0}, 1, 0x18000000, true},          // H-blank against another timing
        {{0, 0x98000000, 0, 0}, 2, 0x10000000, true},          // another timing against H-blank
        {{0x98000000, 0, 0, 0}, 1, 0x08000000, true},          // and against V-blank
        {{0, 0, 0x80000000, 0}, 1, 0x08000000, false},         // an immediate transfer is no auto-start
    };
    // clang-format on
    for (const Case& c : cases) {
        for (u32 ch = 0; ch < 4; ch++) nds->dmas[ch].control = c.running[ch];
        halts = 0;
        RunChanging(SysDmaCheckAutoStart_routine.address, {c.channel, c.timing}, {});
        EXPECT_EQ(halts, c.halts ? 1 : 0) << c.channel << " " << std::hex << c.timing;
    }
}

TEST_F(DmaTest, AsynchronousStartsBuildTheirControlWordsAndArmTheCallback) {
    struct Case {
        u32 routine, callback, size, control;
    } cases[] = {
        {SysDmaCopy32Async_routine.address, 0, 64, 0x84000010},
        {SysDmaCopy32Async_routine.address, kCallback, 64, 0xC4000010},
        {SysDmaCopy16Async_routine.address, 0, 64, 0x80000020},
        {SysDmaCopy16Async_routine.address, kCallback, 64, 0xC0000020},
        {SysDmaSend32Async_routine.address, 0, 64, 0x84400010},
        {SysDmaSend32Async_routine.address, kCallback, 64, 0xC4400010},
        {SysDmaSend16Async_routine.address, 0, 64, 0x80400020},
        {SysDmaSend16Async_routine.address, kCallback, 64, 0xC0400020},
        {SysDmaFill32Async_routine.address, 0, 64, 0x85000010},
        {SysDmaFill32Async_routine.address, kCallback, 64, 0xC5000010},
    };
    for (const Case& c : cases) {
        Fresh();
        nds->dmas[2].control = 0;
        MarkChannelZero();
        handlers.clear();
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        CallWithStackWords(c.routine, {2, kSrc, kDst, c.size}, c.callback, 0x77);
        // (channel, handler, argument), with a callback only
        ExpectCallsTo(SysIrqDmaHandlerSet_routine.address,
                      c.callback ? std::vector<ArgList>{{2, kCallback, 0x77}} : std::vector<ArgList>{}, from);
        // Nothing beyond the transfer's own 64 bytes and the channel's registers (and the stack arguments the
        // test wrote).
        const bool filling = c.routine == SysDmaFill32Async_routine.address;
        watch.ExpectChanges(watch.AsLeftWithin({{filling ? kSrc : kDst, (filling ? kSrc : kDst) + 64},
                                                {0x040000B0, 0x040000F0},
                                                {kStackTop - 8, kStackTop}}));
        // Immediate transfers have ended by now: the enable bit is clear again.
        EXPECT_EQ(Control(2) | 0x80000000, c.control) << std::hex << c.routine;
        const bool fill = c.routine == SysDmaFill32Async_routine.address;
        EXPECT_EQ(nds->dmas[2].source, fill ? 0x040000E8u : kSrc);
        EXPECT_EQ(nds->dmas[2].destination, fill ? kSrc : kDst); // a fill's destination is r1
        if (c.callback) {
            EXPECT_EQ(handlers, (std::vector<std::vector<u32>>{{2, kCallback, 0x77}}));
        } else {
            EXPECT_TRUE(handlers.empty());
        }
        ExpectChannelZeroKept();
        EXPECT_EQ(irqDepth, 0);
    }
}

// A size past the sign bit shifts down unsigned: its top bit lands on the control word's bit 29 alone, never
// on the interrupt bit beside it. The channel setter is a double, so nothing runs.
TEST_F(DmaTest, ControlWordsTakeTheSizeUnsigned) {
    constexpr u32 kSize = 0x80000040, kFillRegister = 0x040000E4;
    struct Case {
        u32 routine, setter, source, control;
    } cases[] = {
        {SysDmaCopy32_routine.address, SysDmaSetWaitItcm_routine.address, kSrc, 0xA4000010},
        {SysDmaFill32_routine.address, SysDmaFillItcm_routine.address, kFillRegister, 0xA5000010},
        {SysDmaCopy32Async_routine.address, SysDmaSetItcm_routine.address, kSrc, 0xA4000010},
        {SysDmaSend32Async_routine.address, SysDmaSetItcm_routine.address, kSrc, 0xA4400010},
        {SysDmaFill32Async_routine.address, SysDmaSetRawItcm_routine.address, kFillRegister, 0xA5000010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        Fresh();
        Fake(c.setter, [](u32*) {});
        callLog.calls.clear();
        const bool fill = c.source == kFillRegister;
        // No callback (stack word 0).
        CallWithStackWords(c.routine, {1, fill ? kDst : kSrc, fill ? 0xCAFEF00D : kDst, kSize}, 0, 0x77);
        ExpectCallsTo(c.setter, {{1, c.source, kDst, c.control}});
        if (fill) {
            EXPECT_EQ(nds->dmaFill[1], 0xCAFEF00Du);
        }
        EXPECT_EQ(halts, 0);
    }
}

TEST_F(DmaTest, AnEmptyAsynchronousStartCallsBackAtOnce) {
    for (u32 routine : {SysDmaCopy32Async_routine.address, SysDmaFill32Async_routine.address}) {
        Fresh();
        callbacks.clear();
        nds->dmas[1].control = 0x12345;
        const size_t from = callLog.calls.size();
        OnGame([&] {
            recomp.regs[13] -= 8;
            Wr(recomp.regs[13], kCallback), Wr(recomp.regs[13] + 4, 0x99);
            Call(routine, {1, kSrc, kDst, 0});
            Wr(recomp.regs[13], 0);
            Call(routine, {1, kSrc, kDst, 0}); // no callback: nothing at all
            recomp.regs[13] += 8;
        });
        EXPECT_EQ(callbacks, (std::vector<u32>{0x99}));
        ExpectCallsTo(kCallback, {{0x99}}, from); // (argument): the first call's alone
        EXPECT_EQ(Control(1), 0x12345u);
        EXPECT_TRUE(handlers.empty());
    }
}

TEST_F(DmaTest, WaitStopAndBusy) {
    // An H-blank repeat transfer never ends by itself: busy until stopped.
    dmaRuns = false;
    for (u32 ch : {0u, 1u}) {
        Fresh();
        nds->ARM9IOWrite32(0x040000B8 + 12 * ch, 0x92000010);
        EXPECT_EQ(RunChanging(SysDmaIsBusy_routine.address, {ch}, {}), 1u);
        Channel(SysDmaStopChannel_routine.address, {ch});
        EXPECT_EQ(RunChanging(SysDmaIsBusy_routine.address, {ch}, {}), 0u);
        if (ch == 0) {
            ExpectFollowUp(0x01400004);
        } else {
            EXPECT_EQ(Control(ch), 0x00000010u); // repeat, timing and enable cleared
        }
        EXPECT_EQ(irqDepth, 0);
    }
    // Every timing bit and repeat cleared; the word size, the interrupt bit and the count kept.
    Fresh();
    nds->ARM9IOWrite32(0x040000C4, 0xFE000010);
    Channel(SysDmaStopChannel_routine.address, {1});
    EXPECT_EQ(Control(1), 0x44000010u);
    // Waiting on an idle channel 0 still writes the follow-up; other channels get nothing.
    nds->dmas[0].control = 0x5;
    Channel(SysDmaWait_routine.address, {0});
    ExpectFollowUp(0x01400003);
    nds->dmas[1].control = 0x6;
    Channel(SysDmaWait_routine.address, {1});
    EXPECT_EQ(Control(1), 0x6u);
    // A busy channel is waited for.
    dmaRuns = true;
    nds->ARM9IOWrite32(0x040000C8, kSrc), nds->ARM9IOWrite32(0x040000CC, kDst);
    nds->ARM9IOWrite32(0x040000D0, 0x84000100);
    Run(SysDmaWait_routine.address, {2});
    EXPECT_EQ(Control(2) & 0x80000000, 0u);
    EXPECT_EQ(Rd(kDst + 0x3FC), Rd(kSrc + 0x3FC));
    // A copy on a busy channel is programmed only once the running transfer has ended.
    for (u32 i = 0; i < 16; i++) Wr(kDst + 0x800 + 4 * i, 0xEEEEEEEE);
    nds->ARM9IOWrite32(0x040000D0, 0x84000100);
    Run(SysDmaCopy32_routine.address, {2, kSrc + 0x100, kDst + 0x800, 64});
    for (u32 i = 0; i < 16; i++) ASSERT_EQ(Rd(kDst + 0x800 + 4 * i), Rd(kSrc + 0x100 + 4 * i)) << i;
    // A size whose quarter reaches the start-timing bits programs a V-blank transfer:
    // the copy returns only once that has run.
    int slices = 0;
    peer = [&](int) {
        if (++slices == 50 && (Control(1) & 0x80000000)) nds->dmas[1].Start();
        for (int c = 0; c < 4; c++) nds->dmas[c].Run();
    };
    Wr(kDst + 0xA00, 0xEEEEEEEE);
    Run(SysDmaCopy32_routine.address, {1, kSrc, kDst + 0xA00, 0x20000004});
    EXPECT_GE(slices, 50);
    EXPECT_EQ(Control(1), 0x0C000001u) << "ended";
    EXPECT_EQ(Rd(kDst + 0xA00), Rd(kSrc));
}

TEST_F(DmaTest, CardSetupArmsTheChannelWithThePoolControlWord) {
    dmaRuns = false;
    MarkChannelZero();
    Channel(SysDmaCardSetup_routine.address, {2, 0x04100010, kDst, 512});
    ExpectChannelZeroKept();
    EXPECT_EQ(Control(2), 0xAF000001u);
    EXPECT_EQ(nds->dmas[2].source, 0x04100010u);
    EXPECT_EQ(nds->dmas[2].destination, kDst);
    EXPECT_EQ(halts, 0);
    // Another auto-started transfer stops the program; channel 0 may not read I/O.
    Run(SysDmaCardSetup_routine.address, {1, 0x04100010, kDst, 0});
    EXPECT_EQ(halts, 1);
    nds->dmas[2].control = 0;
    Run(SysDmaCardSetup_routine.address, {0, 0x04100010, kDst, 0});
    EXPECT_EQ(halts, 2);
}

} // namespace
} // namespace dma_test
