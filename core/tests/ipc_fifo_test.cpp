#include "core/tests/bus_fixture.h"

namespace Tessarin {
namespace ipc_fifo_test {
namespace {

using test::MakeConsole;

constexpr u32 kSync = 0x04000180, kCnt = 0x04000184, kSend = 0x04000188, kRecv = 0x04100000;

TEST(IpcSync, ShowsTheOutputToTheOtherCpuAndRingsItsBell) {
    auto n = MakeConsole();
    n->ARM7IOWrite16(kSync, 0x4000);
    n->ARM9IOWrite16(kSync, 0x2300);
    EXPECT_EQ(n->ARM7IORead16(kSync) & 0xF, 3);
    EXPECT_EQ(n->IF[1], 1u << IRQ_IPCSync);
    EXPECT_EQ(n->ARM9IORead16(kSync), 0x0300); // own input unchanged, bit 13 not stored
    n->ARM7IOWrite8(kSync + 1, 0x25);          // byte write to the upper half
    EXPECT_EQ(n->ARM9IORead8(kSync), 5u);
    EXPECT_EQ(n->IF[0], 0u); // the ARM9 has not enabled it
}

TEST(IpcFifo, FullSendSetsTheErrorAndDropsTheWord) {
    auto n = MakeConsole();
    n->ARM9IOWrite16(kCnt, 0x8000);
    for (u32 i = 0; i < 17; i++) n->ARM9IOWrite32(kSend, i + 1);
    u16 cnt = n->ARM9IORead16(kCnt);
    EXPECT_EQ(cnt & 0x4003, 0x4002);
    EXPECT_EQ(n->ARM7IORead16(kCnt) & 0x300, 0x200);
    n->ARM7IOWrite16(kCnt, 0x8000);
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(n->ARM7IORead32(kRecv), i + 1);
    // Writing bit 14 clears the error.
    n->ARM9IOWrite16(kCnt, 0xC000);
    EXPECT_EQ(n->ARM9IORead16(kCnt), 0x8101);
}

TEST(IpcFifo, EmptyReceiveSetsTheErrorAndRepeatsTheLastWord) {
    auto n = MakeConsole();
    n->ARM9IOWrite16(kCnt, 0x8000);
    n->ARM7IOWrite16(kCnt, 0x8000);
    n->ARM7IOWrite32(kSend, 0xAABBCCDD);
    EXPECT_EQ(n->ARM9IORead32(kRecv), 0xAABBCCDDu);
    EXPECT_EQ(n->ARM9IORead16(kCnt) & 0x4000, 0);
    EXPECT_EQ(n->ARM9IORead32(kRecv), 0xAABBCCDDu);
    EXPECT_EQ(n->ARM9IORead16(kCnt) & 0x4000, 0x4000);
    n->ARM7IOWrite16(kCnt, 0x8008); // clear the ARM7's send FIFO
    EXPECT_EQ(n->ARM9IORead32(kRecv), 0u);
}

TEST(IpcFifo, DisabledFifoPeeksWithoutRemoving) {
    auto n = MakeConsole();
    n->ARM7IOWrite16(kCnt, 0x8000);
    n->ARM7IOWrite32(kSend, 7);
    n->ARM7IOWrite32(kSend, 8);
    n->ARM7IOWrite16(kCnt, 0x0000);
    n->ARM7IOWrite32(kSend, 9); // dropped while disabled
    EXPECT_EQ(n->ARM9IORead32(kRecv), 7u);
    EXPECT_EQ(n->ARM9IORead32(kRecv), 7u);
    n->ARM9IOWrite16(kCnt, 0x8000);
    EXPECT_EQ(n->ARM9IORead32(kRecv), 7u);
    EXPECT_EQ(n->ARM9IORead32(kRecv), 8u);
    EXPECT_EQ(n->ipcFifo7.count, 0u);
}

TEST(IpcFifo, NarrowSendsRepeatTheValue) {
    struct Case {
        int width;
        u32 value;
        u32 queued;
    };
    const Case cases[] = {{8, 0x5A, 0x5A5A5A5A}, {16, 0x1234, 0x12341234}, {32, 0x01020304, 0x01020304}};
    for (const Case& c : cases) {
        auto n = MakeConsole();
        n->ARM9IOWrite16(kCnt, 0x8000);
        if (c.width == 8)
            n->ARM9IOWrite8(kSend, u8(c.value));
        else if (c.width == 16)
            n->ARM9IOWrite16(kSend, u16(c.value));
        else
            n->ARM9IOWrite32(kSend, c.value);
        n->ARM7IOWrite16(kCnt, 0x8000);
        EXPECT_EQ(n->ARM7IORead32(kRecv), c.queued) << c.width;
    }
}

TEST(IpcFifo, Interrupts) {
    auto n = MakeConsole();
    // Send-empty enable on an empty FIFO raises 17 at once, but only on the rising edge.
    n->ARM9IOWrite16(kCnt, 0x8004);
    EXPECT_EQ(n->IF[0], 1u << IRQ_IPCSendDone);
    n->IF[0] = 0;
    n->ARM9IOWrite16(kCnt, 0x8004);
    EXPECT_EQ(n->IF[0], 0u);

    // The first word into an empty FIFO rings the receiver; the next ones do not.
    n->ARM7IOWrite16(kCnt, 0x8400);
    n->ARM9IOWrite32(kSend, 1);
    EXPECT_EQ(n->IF[1], 1u << IRQ_IPCRecv);
    n->IF[1] = 0;
    n->ARM9IOWrite32(kSend, 2);
    EXPECT_EQ(n->IF[1], 0u);

    // Draining it tells the sender.
    n->ARM7IORead32(kRecv);
    EXPECT_EQ(n->IF[0], 0u);
    n->ARM7IORead32(kRecv);
    EXPECT_EQ(n->IF[0], 1u << IRQ_IPCSendDone);

    // Enabling receive-not-empty with words waiting raises 18 at once.
    n->ARM7IOWrite16(kCnt, 0x8000);
    n->ARM9IOWrite32(kSend, 3);
    n->IF[1] = 0;
    n->ARM7IOWrite16(kCnt, 0x8400);
    EXPECT_EQ(n->IF[1], 1u << IRQ_IPCRecv);
}

} // namespace
} // namespace ipc_fifo_test
} // namespace Tessarin
