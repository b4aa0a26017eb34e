#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/main.h"
#include "kernel_console.h"

namespace {

using namespace kerneltest;

constexpr u32 kSystem = 0x02107000, kIdle = kSystem + 52;
constexpr u32 kThreads = 0x02108000;
constexpr u32 kQueue = 0x02107800;
u32 Thread(u32 n) { return kThreads + 0x100 * n; }

int reschedules;
void RescheduleDouble() {
    reschedules++;
    recomp.nextPc = recomp.regs[14];
}

class ThreadServiceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        reschedules = 0;
        recomp.directCallsViaRegistry = true;
        Install({Row(0x02079340, RescheduleDouble)});
        PlantIrqPools(*nds);
        for (u32 pool : {0x02079164u, 0x020792F4u, 0x0207933Cu, 0x0207998Cu, 0x020798D4u, 0x02079B04u, 0x02079C00u,
                         0x02079C44u, 0x02079C78u})
            nds->Poke32(pool, kSystem);
        nds->Poke32(0x02079B08, kIdle);
        nds->Poke32(0x0207955C, kSystem + 12);
        nds->Poke32(kSystem + 8, kSystem + 40);
        nds->arm9.CPSR = 0x1F;
    }
    void MakeThread(u32 t, u32 priority, u32 state) {
        nds->Poke32(t + 112, priority);
        nds->Poke32(t + 100, state);
        Call(0x02079298, {t});
    }
    std::vector<u32> List() {
        std::vector<u32> list;
        for (u32 t = nds->Peek32(kSystem + 44); t; t = nds->Peek32(t + 104)) list.push_back(t);
        return list;
    }
};

TEST_F(ThreadServiceTest, TranslationsAreLinked) { EXPECT_NE(SysThreadCreate, nullptr); }

TEST_F(ThreadServiceTest, CreateBuildsAWaitingThreadWithGuardedZeroedStack) {
    constexpr u32 kTop = 0x02109400, kSize = 0x100, kEntry = 0x02200001;
    nds->Poke32(0x02079650, 0xFDDB597D);
    nds->Poke32(0x02079654, 0x7BF9DD5B);
    nds->Poke32(0x02079658, 0x0207965C);
    nds->Poke32(kSystem + 32, 4);
    for (u32 i = 0; i < 192; i += 4) nds->Poke32(Thread(0) + i, 0xEEEEEEEE);
    for (u32 a = kTop - kSize - 8; a < kTop + 8; a += 4) nds->Poke32(a, 0xEEEEEEEE);
    nds->arm9.R[13] = kStackTop - 8;
    nds->Poke32(kStackTop - 8, kSize);
    nds->Poke32(kStackTop - 4, 12);
    fentest::CallGuest(*nds, 0x02079560, {Thread(0), kEntry, 0xA5, kTop});
    const u32 t = Thread(0);
    EXPECT_EQ(nds->Peek32(t + 112), 12u);
    EXPECT_EQ(nds->Peek32(t + 108), 5u);
    EXPECT_EQ(nds->Peek32(t + 100), 0u);
    EXPECT_EQ(List(), std::vector<u32>{t});
    EXPECT_EQ(nds->Peek32(t + 148), kTop);
    EXPECT_EQ(nds->Peek32(t + 144), kTop - kSize);
    EXPECT_EQ(nds->Peek32(kTop - 4), 0xFDDB597Du);
    EXPECT_EQ(nds->Peek32(kTop - kSize), 0x7BF9DD5Bu);
    for (u32 a = kTop - kSize + 4; a < kTop - 4; a += 4) ASSERT_EQ(nds->Peek32(a), 0u) << std::hex << a;
    EXPECT_EQ(nds->Peek32(kTop), 0xEEEEEEEEu);
    EXPECT_EQ(nds->Peek32(t + 0), 0x3Fu);
    EXPECT_EQ(nds->Peek32(t + 4), 0xA5u);
    EXPECT_EQ(nds->Peek32(t + 60), 0x0207965Cu);
    EXPECT_EQ(nds->Peek32(t + 64), kEntry + 4);
    EXPECT_EQ(nds->Peek32(t + 68), kTop - 4);
    for (u32 off : {116u, 120u, 124u, 128u, 132u, 136u, 140u, 152u, 156u, 160u, 164u, 168u, 172u, 176u, 180u})
        EXPECT_EQ(nds->Peek32(t + off), 0u) << off;
    EXPECT_EQ(nds->Peek32(t + 184), 0xEEEEEEEEu);
    EXPECT_EQ(reschedules, 0);
}

TEST_F(ThreadServiceTest, SleepAndWakeThroughAQueue) {
    MakeThread(Thread(0), 16, 1);
    MakeThread(Thread(1), 8, 1);
    nds->Poke32(kSystem + 40, Thread(0));
    Call(0x02079888, {kQueue});
    EXPECT_EQ(nds->Peek32(Thread(0) + 100), 0u);
    EXPECT_EQ(nds->Peek32(Thread(0) + 120), kQueue);
    EXPECT_EQ(nds->Peek32(kQueue), Thread(0));
    EXPECT_EQ(reschedules, 1);
    Call(0x02079844, {Thread(1), kQueue});
    EXPECT_EQ(nds->Peek32(kQueue), Thread(1));
    EXPECT_EQ(reschedules, 2);

    Call(0x020798D8, {kQueue});
    EXPECT_EQ(reschedules, 3);
    for (u32 n : {0u, 1u}) {
        EXPECT_EQ(nds->Peek32(Thread(n) + 100), 1u);
        for (u32 off : {120u, 124u, 128u}) EXPECT_EQ(nds->Peek32(Thread(n) + off), 0u);
    }
    EXPECT_EQ(nds->Peek32(kQueue) | nds->Peek32(kQueue + 4), 0u);
    Call(0x020798D8, {kQueue});
    EXPECT_EQ(reschedules, 3) << "an empty queue causes no reschedule";

    // Sleeping without a queue keeps the old queue word.
    nds->Poke32(Thread(0) + 120, 0x1234);
    Call(0x02079888, {0});
    EXPECT_EQ(nds->Peek32(Thread(0) + 120), 0x1234u);
    Call(0x02079940, {Thread(0)});
    EXPECT_EQ(nds->Peek32(Thread(0) + 100), 1u);
    Call(0x02079990, {});
    EXPECT_EQ(reschedules, 6);
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u);
}

TEST_F(ThreadServiceTest, SetPriorityReordersOrRefuses) {
    MakeThread(Thread(0), 16, 1);
    MakeThread(Thread(1), 8, 1);
    MakeThread(kIdle, 32, 1);
    EXPECT_EQ(Call(0x02079A64, {kIdle, 1}).r0, 0u);
    EXPECT_EQ(Call(0x02079A64, {Thread(2), 1}).r0, 0u);
    EXPECT_EQ(Call(0x02079A64, {Thread(0), 16}).r0, 1u);
    EXPECT_EQ(reschedules, 0);
    EXPECT_EQ(Call(0x02079A64, {Thread(0), 8}).r0, 1u);
    EXPECT_EQ(List(), (std::vector<u32>{Thread(0), Thread(1), kIdle}));
    EXPECT_EQ(reschedules, 1);
    EXPECT_EQ(Call(0x02079B0C, {Thread(0)}).r0, 8u);
    EXPECT_EQ(nds->Peek32(kIdle + 112), 32u);
}

TEST_F(ThreadServiceTest, CountsCallbacksAndSmallQueries) {
    struct Step {
        u32 address, before, result, after;
    } steps[] = {
        {0x02079C14, 0, 0, 1},                   // disable
        {0x02079C14, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, // saturates
        {0x02079C48, 0, 0, 0},                   // enable at 0 stays
        {0x02079C48, 3, 3, 2},
    };
    for (const Step& s : steps) {
        nds->Poke32(kSystem + 4, s.before);
        EXPECT_EQ(Call(s.address, {}).r0, s.result);
        EXPECT_EQ(nds->Peek32(kSystem + 4), s.after);
    }
    nds->Poke32(kSystem + 48, 0x02001111);
    EXPECT_EQ(Call(0x02079BDC, {0x02002222}).r0, 0x02001111u);
    EXPECT_EQ(nds->Peek32(kSystem + 48), 0x02002222u);

    Call(0x02079C7C, {Thread(0), 0x02003333});
    EXPECT_EQ(nds->Peek32(Thread(0) + 180), 0x02003333u);
    nds->Poke32(Thread(0) + 100, 2);
    EXPECT_EQ(Call(0x02079830, {Thread(0)}).r0, 1u);
    Call(0x02079800, {Thread(0)}); // joining a terminated thread returns at once
    EXPECT_EQ(reschedules, 0);
    nds->Poke32(Thread(0) + 100, 1);
    EXPECT_EQ(Call(0x02079830, {Thread(0)}).r0, 0u);

    nds->Poke32(kSystem + 12, 1);
    EXPECT_EQ(Call(0x02079550, {}).r0, 1u);
    EXPECT_EQ(Call(0x02079D98, {7}).r0, 0u);
    nds->Poke32(0x02079DB0, 0x00000003);
    nds->Poke32(0x02079DB4, 0x02107F00);
    EXPECT_EQ(Call(0x02079DA0, {}).r0, 3u);
    EXPECT_EQ(nds->Peek32(0x02107F00), 3u);
}

} // namespace
