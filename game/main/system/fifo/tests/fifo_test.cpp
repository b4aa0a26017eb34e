#include <deque>

#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace fifo_test {
namespace {

using namespace fentest;

constexpr u32 kCallbacks = 0x02100000, kShared = 0x027FF000, kInitFlag = 0x02100100;
constexpr u32 kSync = 0x04000180, kFifoCnt = 0x04000184, kHandler = 0x02300000;
constexpr u32 kArm9Ready = kShared + 0x388, kArm7Ready = kShared + 0x38C;

class FifoTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Wr(0x0207DA94, kInitFlag);
        // The module's zeroed data: not set up, no callback; no tag ready at either end.
        PlantZero(kInitFlag, 4), PlantZero(kCallbacks, 32 * 4), PlantZero(kArm9Ready, 8);
        for (u32 pool : {0x0207DA9Cu, 0x0207DAF4u, 0x0207DCBCu}) Wr(pool, kCallbacks);
        for (u32 pool : {0x0207DA98u, 0x0207DAF8u, 0x0207DB1Cu}) Wr(pool, kShared);
        for (u32 pool : {0x0207DAA4u, 0x0207DBA4u, 0x0207DCB8u}) Wr(pool, kFifoCnt);
        Wr(0x0207DAAC, kSync);
        Wr(0x0207DAA0, 0xC408); // enable, acknowledge, clear the send FIFO, receive interrupt
        Wr(0x0207DAA8, 0x0207DBA8);
        Wr(0x0207D9AC, SysFifoInit_routine.address);
        Fake(SysIrqAcknowledge_routine.address, [this](u32* r) { irqCalls.push_back({1, r[0], 0}); });
        Fake(SysIrqHandlerSet_routine.address, [this](u32* r) { irqCalls.push_back({2, r[0], r[1]}); });
        Fake(SysIrqEnableMask_routine.address, [this](u32* r) { irqCalls.push_back({3, r[0], 0}); });
        for (u32 tag = 0; tag < 4; tag++)
            Fake(kHandler + 0x10 * tag, [this, tag](u32* r) { received.push_back({tag, r[0], r[1], r[2]}); });
    }
    void EnableBothEnds() {
        nds->ARM9IOWrite16(kFifoCnt, 0x8008);
        nds->ARM7IOWrite16(kFifoCnt, 0x8008);
    }
    u32 Arm7Pop() { return nds->ARM7IORead32(0x04100000); }
    bool Arm7Empty() { return nds->ARM7IORead16(kFifoCnt) & 0x100; }
    void Arm7Push(u32 w) { nds->ARM7IOWrite32(0x04000188, w); }
    u32 Send(u32 tag, u32 data, u32 error) { return Run(SysFifoSend_routine.address, {tag, data, error}); }

    struct IrqCall {
        u32 kind, a, b;
        bool operator==(const IrqCall&) const = default;
    };
    std::vector<IrqCall> irqCalls;
    struct Received {
        u32 handler, tag, data, error;
        bool operator==(const Received&) const = default;
    };
    std::vector<Received> received;
};

// The ARM7 shows the next value of its script each time it sees the ARM9 show
// back the current one; a stall holds a value for a number of slices.
struct SyncPeer {
    std::vector<int> script; // -n: hold the current value for n slices
    size_t at = 0;
    int hold = 0;
    std::vector<u32> echoes;
    void Step(IpcConsole& nds) {
        if (at >= script.size()) return;
        if (hold > 0) {
            hold--;
            return;
        }
        if (script[at] < 0) {
            hold = -script[at++];
            return;
        }
        const u32 shown = (nds.ARM7IORead16(kSync) >> 8) & 0xF;
        const u32 seen = nds.ARM7IORead16(kSync) & 0xF;
        if (seen == shown && (echoes.empty() || echoes.back() != seen || at == 0)) {
            echoes.push_back(seen);
            nds.ARM7IOWrite16(kSync, static_cast<u16>(script[at++] << 8));
        } else if (echoes.empty() && at == 0) {
            nds.ARM7IOWrite16(kSync, static_cast<u16>(script[at++] << 8));
        }
    }
};

TEST_F(FifoTest, InitClearsTheTableSetsUpTheInterruptAndHandshakes) {
    for (u32 i = 0; i < 32; i++) Wr(kCallbacks + 4 * i, 0xDEAF0000 + i);
    Wr(kArm9Ready, 0xFFFFFFFF);
    Wr(kInitFlag, 0xA5A50000); // the flag halfword clear, the bytes after it not
    SyncPeer sync{{1, 2, 3, 4, 5, 0}, 0, 0, {}};
    peer = [&](int) { sync.Step(static_cast<IpcConsole&>(*nds)); };
    // The whole table to its last entry, the ready word and the set-up flag at its width.
    {
        MemoryWatch watch = WatchMemory();
        Run(SysFifoInitForward_routine.address, {});
        watch.ExpectChanges({ZerosAt(kCallbacks, 32 * 4), ZerosAt(kArm9Ready, 4), At16(kInitFlag, 1)});
        // A 1 over the flag's planted zero halfword shows its width no other way.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a >= kInitFlag && a < kInitFlag + 2) return 2;
            return (a >= kCallbacks && a < kCallbacks + 32 * 4) || (a >= kArm9Ready && a < kArm9Ready + 4) ? 4 : 0;
        });
    }
    EXPECT_EQ(nds->ARM9IORead16(kFifoCnt) & 0x8400, 0x8400u); // enabled, receive interrupt on
    EXPECT_EQ(irqCalls, (std::vector<IrqCall>{{1, 0x40000, 0}, {2, 0x40000, 0x0207DBA8}, {3, 0x40000, 0}}));
    ExpectCallsAmong(
        {SysIrqAcknowledge_routine.address, SysIrqHandlerSet_routine.address, SysIrqEnableMask_routine.address},
        {{SysIrqAcknowledge_routine.address, {0x40000}},
         {SysIrqHandlerSet_routine.address, {0x40000, 0x0207DBA8}},
         {SysIrqEnableMask_routine.address, {0x40000}}});
    EXPECT_EQ(sync.at, sync.script.size());
    EXPECT_EQ(nds->ARM7IORead16(kSync) & 0xF, 0u); // the ARM9 shows back the final 0
    EXPECT_EQ(irqDepth, 0);

    // Once set up, a further run touches neither the table nor the registers.
    Wr(kCallbacks + 4 * 7, 0x1234);
    nds->ARM9IOWrite16(kFifoCnt, 0);
    irqCalls.clear();
    peer = nullptr;
    RunChanging(SysFifoInit_routine.address, {}, {});
    EXPECT_EQ(nds->ARM9IORead16(kFifoCnt) & 0x8000, 0u);
    EXPECT_TRUE(irqCalls.empty());
    EXPECT_EQ(irqRestores, std::vector<u32>(2, 0x80)); // each restore hands back what its disable gave
    // A set-up flag with its upper byte alone set is set up too.
    nds->Poke16(kInitFlag, 0x0100);
    RunChanging(SysFifoInit_routine.address, {}, {});
    EXPECT_EQ(nds->ARM9IORead16(kFifoCnt) & 0x8000, 0u);
    EXPECT_TRUE(irqCalls.empty());
}

TEST_F(FifoTest, HandshakeNeedsSixPassesAfterTheArm7LastStoodStill) {
    // Too few passes before 0: the handshake must go on until 0 shows on a
    // sixth pass. A stall of a whole read budget starts the count again, so
    // the 0 right after it does not end the handshake either.
    SyncPeer sync{{1, 2, 0, 3, 4, -600, 5, 0, 6, 7, 8, 9, 0}, 0, 0, {}};
    peer = [&](int) { sync.Step(static_cast<IpcConsole&>(*nds)); };
    Run(SysFifoInit_routine.address, {});
    EXPECT_EQ(sync.at, sync.script.size());
    // A 0 on the fifth pass is still too early.
    Wr(kInitFlag, 0);
    SyncPeer fifth{{1, 2, 3, 4, 0, 5, 0}, 0, 0, {}};
    peer = [&](int) { fifth.Step(static_cast<IpcConsole&>(*nds)); };
    Run(SysFifoInit_routine.address, {});
    EXPECT_EQ(fifth.at, fifth.script.size());
}

TEST_F(FifoTest, AStillArm7NeverEndsTheHandshake) {
    SyncPeer sync{{1, 2, 3, 0}, 0, 0, {}};
    peer = [&](int) { sync.Step(static_cast<IpcConsole&>(*nds)); };
    maxSlices = 3000;
    expectHang = true;
    Run(SysFifoInit_routine.address, {});
    EXPECT_FALSE(finished);
}

TEST_F(FifoTest, CallbacksAndReadyBits) {
    Wr(kArm7Ready, 1u << 7 | 1u << 31);
    Wr(kCallbacks + 4 * 5, 0x5A5A5A5A); // a stale handler word: the clear shows
    MemoryWatch watch = WatchMemory();
    OnGame([&] {
        Call(SysFifoSetCallback_routine.address, {5, kHandler});
        Call(SysFifoSetCallback_routine.address, {8, kHandler});
        Call(SysFifoSetCallback_routine.address, {5, 0});
        Call(SysFifoSetCallback_routine.address, {20, kHandler}); // a ready bit in the word's upper half
        Call(SysFifoSetCallback_routine.address, {5, 0});         // a clear after it keeps that bit
        struct Case {
            u32 tag, cpu, ready;
        } cases[] = {{5, 0, 0}, {8, 0, 1}, {20, 0, 1}, {7, 1, 1}, {31, 1, 1}, {8, 1, 0}, {6, 1, 0}};
        for (const Case& c : cases)
            EXPECT_EQ(Call(SysFifoIsRemoteTagReady_routine.address, {c.tag, c.cpu}), c.ready)
                << c.tag << "/" << c.cpu;
    });
    // Tag 5's handler and ready bit are set and cleared again.
    watch.ExpectChanges({At32(kCallbacks + 4 * 5, 0), At32(kCallbacks + 4 * 8, kHandler),
                         At32(kCallbacks + 4 * 20, kHandler), At32(kArm9Ready, 1u << 8 | 1u << 20)});
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(FifoTest, SendPacksTheWordOrReportsErrorAndFull) {
    EnableBothEnds();
    // clang-format off
    struct Case {
        u32 tag, data, error, word;
    } cases[] = {
        {7, 0x123456, 0, 7 | 0x123456u << 6},
        {8, 0x04000000, 0, 8},        // data bit 26 is shifted out
        {0x25, 1, 2, 5 | 1u << 6},    // only tag bits 0-4 and error bit 0 count
        {4, 0x3FFFFFF, 1, 0xFFFFFFE4},
    };
    // clang-format on
    for (const Case& c : cases) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Send(c.tag, c.data, c.error), 0u);
        watch.ExpectUnchanged(); // the word goes to the FIFO alone
        EXPECT_EQ(Arm7Pop(), c.word) << std::hex << c.word;
    }
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(Send(7, i, 0), 0u);
    EXPECT_EQ(Send(7, 99, 0), 0xFFFFFFFEu); // full
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(Arm7Pop(), 7 | i << 6);
    EXPECT_TRUE(Arm7Empty());
    // Reading an empty FIFO raises the error bit; a send acknowledges it and fails.
    nds->ARM9IORead32(0x04100000);
    ASSERT_TRUE(nds->ARM9IORead16(kFifoCnt) & 0x4000);
    EXPECT_EQ(Send(7, 1, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(nds->ARM9IORead16(kFifoCnt) & 0x4000);
    EXPECT_TRUE(Arm7Empty());
    EXPECT_EQ(Send(7, 1, 0), 0u);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(FifoTest, ReceiveDispatchesByTagAndReturnsUnclaimedWordsOnce) {
    EnableBothEnds();
    Wr(kCallbacks + 4 * 7, kHandler + 0x10);
    Wr(kCallbacks + 4 * 8, kHandler + 0x20);
    Arm7Push(7 | 0xABCDEu << 6);
    Arm7Push(0 | 5u << 6);            // tag 0: dropped, no reply
    Arm7Push(8 | 1u << 5 | 3u << 6);  // error bit passed on
    Arm7Push(9 | 0x12345u << 6);      // no callback: returned whole, past a halfword, with the error bit
    Arm7Push(10 | 1u << 5 | 2u << 6); // no callback and already an error: dropped
    Arm7Push(7 | 1u << 6);
    Arm7Push(8 | 0x2000000u << 6); // the data's top bit is the word's bit 31: shifted in as 0
    RunChanging(SysFifoReceiveIrq_routine.address, {}, {}); // the handlers (doubles) and the FIFO alone
    EXPECT_EQ(received,
              (std::vector<Received>{{1, 7, 0xABCDE, 0}, {2, 8, 3, 1}, {1, 7, 1, 0}, {2, 8, 0x2000000, 0}}));
    EXPECT_EQ(Arm7Pop(), 9 | 1u << 5 | 0x12345u << 6);
    EXPECT_TRUE(Arm7Empty());
    EXPECT_EQ(irqDepth, 0);
}

// A pending error is acknowledged before the words are read; an unclaimed word
// that meets a full send FIFO is dropped, not waited for.
TEST_F(FifoTest, ReceiveAcknowledgesAnErrorAndDropsAReplyToAFullFifo) {
    EnableBothEnds();
    Wr(kCallbacks + 4 * 7, kHandler + 0x10);
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(Send(7, i, 0), 0u);
    nds->ARM9IORead32(0x04100000); // reading the empty FIFO raises the error bit
    ASSERT_TRUE(nds->ARM9IORead16(kFifoCnt) & 0x4000);
    Arm7Push(7 | 0x55u << 6);
    Arm7Push(9 | 0x66u << 6); // unclaimed, but the way back is full
    Arm7Push(7 | 0x44u << 6);
    RunChanging(SysFifoReceiveIrq_routine.address, {}, {});
    EXPECT_FALSE(nds->ARM9IORead16(kFifoCnt) & 0x4000);
    EXPECT_EQ(received, (std::vector<Received>{{1, 7, 0x55, 0}, {1, 7, 0x44, 0}}));
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(Arm7Pop(), 7 | i << 6);
    EXPECT_TRUE(Arm7Empty());
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(FifoTest, ReceiveOnAnEmptyFifoReturnsAtOnce) {
    EnableBothEnds();
    RunChanging(SysFifoReceiveIrq_routine.address, {}, {});
    EXPECT_TRUE(received.empty());
    ExpectCallsTo(SysIrqRestore_routine, {{0x80}});
}

} // namespace
} // namespace fifo_test
