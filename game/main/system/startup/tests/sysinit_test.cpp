// The library's initialisation order and the wait for display line 0.
#include "core/arm/decode.h"
#include "game/main/system/tests/startup_fixture.h"

namespace startup_test {
namespace {

using Tessarin::ArmDecode::EncodeBl;

constexpr u32 kIme = 0x04000208, kVCount = 0x04000006;

TEST_F(StartupTest, SysInitBringsUpTheServicesInOrderWithTheGamesReturnAddresses) {
    constexpr u32 kFifoTarget = 0x0207DF00; // where the FIFO set-up veneer leads
    const fen::Routine order[] = {
        SysArenaInit_routine,        SysFifoInitForward_routine,
        SysBusLockInit_routine,      SysArenaExInit_routine,
        SysIrqWaitQueueInit_routine, SysIrqStackGuardSet_routine,
        SysExceptionInit_routine,    SysMemInterfaceInit_routine,
        SysVAlarmInit_routine,       SysBankLockInit_routine,
        SysThreadInit_routine,       SysResetInit_routine,
        CartPullOutInit_routine,     CardInit_routine,
        SysPmInit_routine,           SysVCountZeroWait_routine,
    };
    // The routine's ARM code: push, one BL per step, pop.
    const u32 self = SysInit_routine.address;
    nds->Poke32(self, 0xE92D4008);
    for (u32 i = 0; i < 16; i++) nds->Poke32(self + 4 + 4 * i, EncodeBl(self + 4 + 4 * i, order[i].address));
    nds->Poke32(self + 0x44, 0xE8BD8008);
    Pool(0x0207D9AC, kFifoTarget);
    std::vector<u32> expected;
    for (const fen::Routine& r : order) {
        const u32 at = r.address == SysFifoInitForward_routine.address ? kFifoTarget : r.address;
        Double(at);
        expected.push_back(at);
    }
    MemoryWatch watch = WatchMemory();
    const GuestCallResult res = Run(SysInit_routine, {});
    ASSERT_TRUE(res.returned);
    watch.ExpectUnchanged(); // all through the services
    EXPECT_EQ(res.nextPc, fentest::kTestReturn);
    EXPECT_EQ(CallOrder(), expected);
    std::vector<CallRow> rows;
    for (u32 at : expected) rows.push_back({at, {}}); // none of the services takes an argument
    ExpectCallList(rows);
    for (u32 i = 0; i < Calls().size(); i++) EXPECT_EQ(Calls()[i].lr, self + 8 + 4 * i) << "step " << i + 1;
    EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
}

TEST_F(StartupTest, VCountZeroWaitMasksInterruptsUntilLineZeroAndRestoresIme) {
    struct Case {
        const char* what;
        u32 ime;
        u16 vcount;
        int zeroAtSlice;
    } cases[] = {
        {"already at line 0, IME on", 1, 0, 0},
        {"line 100, IME on", 1, 100, 5},
        {"line 191, IME off", 0, 191, 3},
        {"line 256: not line 0 in its low byte alone", 1, 256, 4},
    };
    for (const Case& c : cases) {
        nds->Poke32(kIme, c.ime);
        nds->Poke16(kVCount, c.vcount);
        bool masked = false, imeOnWhileWaiting = false;
        int reads = 0;
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(SysVCountZeroWait_routine, {}, {}, [&](int slice) {
            reads++;
            const bool imeOn = nds->Peek32(kIme) != 0;
            masked |= !imeOn;
            imeOnWhileWaiting |= masked && imeOn && nds->ARM9Read16(kVCount) != 0;
            if (slice == c.zeroAtSlice) nds->Poke16(kVCount, 0);
        });
        ASSERT_TRUE(res.returned) << c.what;
        // IME put back as it was (the strict check takes its stores as kept); the line is the peer's.
        watch.ExpectChanges({watch.Kept(kIme, 4), At16(kVCount, 0)});
        EXPECT_FALSE(imeOnWhileWaiting) << c.what;
        if (c.zeroAtSlice) {
            EXPECT_TRUE(masked) << c.what;
        }
        EXPECT_EQ(nds->Peek32(kIme), c.ime) << c.what;
        if (c.zeroAtSlice) {
            EXPECT_GE(reads, c.zeroAtSlice) << c.what;
        }
    }
}

} // namespace
} // namespace startup_test
