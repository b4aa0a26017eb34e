#include <vector>

#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace io_irq_test {
namespace {

using test::MakeConsole;

TEST(Interrupts, LineAndPendingRules) {
    struct Case {
        u32 cpu;
        u32 ime, ie;
        bool line, pending;
    };
    // Interrupt 0 requested in every case.
    // clang-format off
    const Case cases[] = {
        {0, 0, 1, false, false}, {0, 1, 1, true, true},  {0, 1, 0, false, false},
        {1, 0, 1, false, true}, // a halted ARM7 wakes whatever IME says
        {1, 1, 1, true, true},   {1, 1, 2, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto n = MakeConsole();
        n->IME[c.cpu] = c.ime;
        n->IE[c.cpu] = c.ie;
        n->SetIrq(c.cpu, 0);
        EXPECT_EQ(n->IF[c.cpu], 1u);
        ARM& arm = c.cpu ? static_cast<ARM&>(n->arm7) : static_cast<ARM&>(n->arm9);
        EXPECT_EQ(arm.irqLine, c.line ? 1 : 0) << c.cpu << " " << c.ime << " " << c.ie;
        EXPECT_EQ(n->IrqPending(c.cpu), c.pending) << c.cpu << " " << c.ime << " " << c.ie;
        n->ClearIrq(c.cpu, 0);
        EXPECT_EQ(arm.irqLine, 0);
    }
}

TEST(Interrupts, EnablingLaterRaisesTheLine) {
    auto n = MakeConsole();
    n->SetIrq(0, IRQ_Timer0);
    n->ARM9IOWrite32(0x04000210, 1u << IRQ_Timer0);
    EXPECT_EQ(n->arm9.irqLine, 0);
    n->ARM9IOWrite32(0x04000208, 1);
    EXPECT_EQ(n->arm9.irqLine, 1);
    n->ARM9IOWrite32(0x04000214, 1u << IRQ_Timer0);
    EXPECT_EQ(n->arm9.irqLine, 0);
}

// Press and release sequences of the keypad interrupt, as key masks (active low).
TEST(Interrupts, KeypadInterruptModes) {
    struct Case {
        const char* name;
        u16 keycnt;
        std::vector<u32> masks;
        std::vector<bool> raised;
    };
    const u32 none = 0xFFF, a = 0xFFE, b = 0xFFD, ab = 0xFFC, x = 0xBFF;
    const Case cases[] = {
        {"OR, A pressed, held, released, pressed", 0x4001, {a, a, none, a}, {true, false, false, true}},
        {"AND, A then A+B", 0xC003, {a, ab}, {false, true}},
        {"AND, B then A+B then A", 0xC003, {b, ab, a}, {false, true, false}},
        {"X never takes part", 0x43FF, {x, none}, {false, false}},
        {"disabled", 0x0001, {a}, {false}},
    };
    for (const Case& c : cases) {
        auto n = MakeConsole();
        n->KEYCNT[0] = c.keycnt;
        for (size_t i = 0; i < c.masks.size(); i++) {
            n->IF[0] = 0;
            n->SetKeyMask(c.masks[i]);
            EXPECT_EQ((n->IF[0] >> IRQ_Keypad) & 1, c.raised[i] ? 1u : 0u) << c.name << " step " << i;
        }
    }
}

TEST(Interrupts, KeyMaskLayout) {
    auto n = MakeConsole();
    n->SetKeyMask(0x3FE); // A held, X and Y held
    EXPECT_EQ(n->keyInput, 0x007C03FEu);
    n->SetKeyMask(0xFFF);
    EXPECT_EQ(n->keyInput, 0x007F03FFu);
}

TEST(Interrupts, SleepWakesOnlyOnAnEnabledArm7Interrupt) {
    auto n = MakeConsole();
    n->IE[1] = 1u << IRQ_LidOpen;
    n->EnterSleepMode();
    EXPECT_EQ(n->cpuStopMask, 1u << 30);
    EXPECT_EQ(n->arm7.halted, 2);
    n->SetIrq(1, IRQ_Timer0);
    EXPECT_EQ(n->cpuStopMask, 1u << 30);
    n->SetIrq(0, IRQ_LidOpen); // the ARM9's requests never wake the ARM7
    EXPECT_EQ(n->cpuStopMask, 1u << 30);
    n->SetLidClosed(true);
    EXPECT_TRUE(n->IsLidClosed());
    n->SetLidClosed(false);
    EXPECT_FALSE(n->IsLidClosed());
    EXPECT_EQ(n->cpuStopMask, 1u << 29);
    EXPECT_TRUE(n->IF[1] & (1u << IRQ_LidOpen));
}

TEST(Interrupts, StopMaskAndGeometryFifoStall) {
    auto n = MakeConsole();
    n->StopCpu(1, 1u << 2);
    EXPECT_EQ(n->cpuStopMask, 1u << 18);
    EXPECT_EQ(n->arm7.halted, 2);
    n->arm9.halted = 1;
    n->StopCpu(0, 1);
    EXPECT_EQ(n->arm9.halted, 1); // halted until an interrupt stays so
    n->ResumeCpu(1, 1u << 2);
    n->ResumeCpu(0, 1);
    EXPECT_EQ(n->cpuStopMask, 0u);

    n->currentCpu = 0;
    n->dmas[2].executing = true;
    n->GxFifoStall();
    EXPECT_TRUE(n->dmas[2].stall);
    EXPECT_FALSE(n->dmas[1].stall);
    n->dmas[2].stall = false;
    n->GxFifoStall(); // already stalled: nothing changes
    EXPECT_FALSE(n->dmas[2].stall);
    n->GxFifoUnstall();
    EXPECT_EQ(n->cpuStopMask, 0u);

    n->currentCpu = 1;
    n->arm9.halted = 0;
    n->GxFifoStall();
    EXPECT_EQ(n->arm9.halted, 2);
}

} // namespace
} // namespace io_irq_test
} // namespace Tessarin

namespace Tessarin {
namespace io_irq_test {
namespace {

TEST(Interrupts, TouchTogglesThePenUpBit) {
    auto n = test::MakeConsole();
    n->TouchScreen(100, 50);
    EXPECT_EQ(n->keyInput & (1u << 22), 0u);
    EXPECT_EQ(n->ARM7IORead16(0x04000136) & 0x40, 0);
    n->ReleaseScreen();
    EXPECT_EQ(n->keyInput & (1u << 22), 1u << 22);
}

} // namespace
} // namespace io_irq_test
} // namespace Tessarin
