#include "game/main/system/tests/bios_wait.h"
#include "game/tests/fixture/ipc_test.h"

namespace locks_test {
namespace {

using namespace fentest;

constexpr u32 kLock = 0x02100000, kIdMask = 0x02100100, kExmemcnt = 0x04000204, kBusRoutine = 0x02300000;

class LockTest : public IpcTest {
protected:
    void SetUp() override {
        IpcTest::SetUp();
        // The BIOS's software-interrupt vector returns at once: wait-by-loop
        // costs nothing here but is counted.
        nds->Reset();
        nds->Poke32(0xFFFF0008, 0xE1B0F00E); // movs pc, lr
        nds->arm9.R_SVC[0] = 0x023F8000;
        nds->arm9.R[13] = kStackTop;
        nds->arm9.CPSR = 0x1F;
        Fake(SysIrqFiqDisable_routine.address, [this](u32* r) { r[0] = 0xC0 + fiqDepth++; });
        Fake(SysIrqFiqRestore_routine.address, [this](u32* r) {
            fiqRestores.push_back(r[0]);
            fiqDepth--;
        });
        Fake(SysSwapWord_routine.address, [this](u32* r) {
            const u32 old = Rd(r[1]);
            Wr(r[1], r[0]);
            SetsResults(1u << 0); // the old word may equal the one swapped in
            r[0] = old;
        });
        Fake(kBusRoutine, [this](u32* r) {
            busCalls.push_back({Rd(kLock), nds->ARM9Read16(kLock + 4), irqDepth + fiqDepth});
            r[1] = 0xBAD; // bus routines may clobber the scratch registers
        });
        Wr(0x0207908C, kIdMask), Wr(0x020790D8, kIdMask), Wr(0x02079090, 0xFFFFFFFD);
        Wr(0x02078E4C, SysLockSpin_routine.address), Wr(0x02078ED0, SysLockRelease_routine.address);
    }
    u32 Try(u32 id, u32 control = 0, u32 fiq = 0) {
        return Run(SysLockTry_routine.address, {id, kLock, control, fiq});
    }
    u32 Release(u32 id, u32 control = 0, u32 fiq = 0) {
        return Run(SysLockRelease_routine.address, {id, kLock, control, fiq});
    }
    u32 Owner() { return nds->ARM9Read16(kLock + 4); }

    int fiqDepth = 0;
    std::vector<u32> fiqRestores;
    struct BusCall {
        u32 flag, owner;
        int masked;
        bool operator==(const BusCall&) const = default;
    };
    std::vector<BusCall> busCalls;
};

TEST_F(LockTest, TryTakesAFreeLockAndClaimsTheBus) {
    struct Case {
        u32 fiq;
        int irqs, fiqs;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {7, 0, 1}};
    for (const Case& c : cases) {
        // The owner a halfword, an old one's upper byte left in it: the new id is stored whole.
        PlantDistinct(kLock, 8), Wr(kLock, 0), nds->ARM9Write16(kLock + 4, 0x0100);
        busCalls.clear(), irqRestores.clear(), fiqRestores.clear();
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Try(70, kBusRoutine, c.fiq), 0u);
        // Whole: the id swapped into the lock word, the restores handing back their disables' states.
        ExpectCallsTo(SysSwapWord_routine.address, {{70, kLock}}, from);
        ExpectCallsTo(SysIrqDisable_routine.address, std::vector<ArgList>(c.irqs, ArgList{}), from);
        ExpectCallsTo(SysIrqFiqDisable_routine.address, std::vector<ArgList>(c.fiqs, ArgList{}), from);
        ExpectCallsTo(SysIrqRestore_routine.address, std::vector<ArgList>(c.irqs, {0x80}), from);
        ExpectCallsTo(SysIrqFiqRestore_routine.address, std::vector<ArgList>(c.fiqs, {0xC0}), from);
        watch.ExpectChanges({At32(kLock, 70), At16(kLock + 4, 70)});
        // The bus routine runs masked, before the owner is recorded.
        EXPECT_EQ(busCalls, (std::vector<BusCall>{{70, 0x0100, 1}}));
        EXPECT_EQ(irqRestores, std::vector<u32>(c.irqs, 0x80));
        EXPECT_EQ(fiqRestores, std::vector<u32>(c.fiqs, 0xC0)); // the state its disable gave
        EXPECT_EQ(irqDepth + fiqDepth, 0);
    }
}

TEST_F(LockTest, TryOnAHeldLockLeavesTheOwnerButTakesTheFlag) {
    Wr(kLock, 127), Wr(kLock + 4, 127);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Try(70, kBusRoutine), 127u);
    watch.ExpectChanges({At32(kLock, 70)}); // the swap's; the owner halfword left
    EXPECT_TRUE(busCalls.empty());
    ExpectCallList({{SysIrqDisable_routine.address, {}},
                    {SysSwapWord_routine.address, {70, kLock}},
                    {SysIrqRestore_routine.address, {0x80}}});
}

TEST_F(LockTest, ReleaseByTheOwnerHandsTheBusBackBeforeTheFlagClears) {
    PlantDistinct(kLock, 8), Wr(kLock, 70), nds->ARM9Write16(kLock + 4, 70);
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Release(71, kBusRoutine), 0xFFFFFFFEu);
    refused.ExpectUnchanged();
    ExpectCallList({}); // nothing masked, no bus routine
    MemoryWatch released = WatchMemory();
    EXPECT_EQ(Release(70, kBusRoutine, 1), 0u);
    EXPECT_EQ(busCalls, (std::vector<BusCall>{{70, 0, 1}}));
    released.ExpectChanges({ZerosAt(kLock, 4), At16(kLock + 4, 0)});
    EXPECT_EQ(fiqDepth, 0);
    EXPECT_EQ(fiqRestores, std::vector<u32>{0xC0});
    EXPECT_TRUE(irqRestores.empty());
    ExpectCallsTo(SysIrqFiqDisable_routine.address, {ArgList{}});
    ExpectCallsTo(SysIrqFiqRestore_routine.address, {{0xC0}});
    EXPECT_TRUE(CallsTo(SysIrqDisable_routine.address).empty());
    // Without the FIQ flag the IRQ pair does it, with no bus routine. The flag holds the other side's
    // later try, a word the owner does not bound: cleared whole.
    Wr(kLock, 0x80470047), nds->ARM9Write16(kLock + 4, 71);
    busCalls.clear();
    const size_t from = callLog.calls.size();
    MemoryWatch plain = WatchMemory();
    EXPECT_EQ(Release(71), 0u);
    ExpectCallsTo(SysIrqDisable_routine.address, {ArgList{}}, from);
    ExpectCallsTo(SysIrqRestore_routine.address, {{0x80}}, from);
    ExpectCallsTo(SysIrqFiqDisable_routine.address, {}, from);
    plain.ExpectChanges({ZerosAt(kLock, 4), At16(kLock + 4, 0)});
    EXPECT_TRUE(busCalls.empty());
    EXPECT_EQ(irqRestores, std::vector<u32>{0x80});
    // The owner is a whole unsigned halfword: an id past 0x7FFF is still its own.
    Wr(kLock, 0x8001), nds->ARM9Write16(kLock + 4, 0x8001);
    MemoryWatch high = WatchMemory();
    EXPECT_EQ(Release(0x8001), 0u);
    high.ExpectChanges({ZerosAt(kLock, 4), ZerosAt(kLock + 4, 2)});
}

TEST_F(LockTest, SpinWaitsWithTheBiosLoopUntilTheOtherSideLetsGo) {
    FEN_REQUIRE_INTERPRETER();
    // The BIOS's software-interrupt vector notes the loop count each wait is given, then returns.
    constexpr u32 kWaitCount = 0x02100F00;
    systemtest::PlantBiosWaitCounter(*nds, kWaitCount);
    Wr(kWaitCount, 0x5A5A5A5A);
    Wr(kLock, 5), Wr(kLock + 4, 5);
    peer = [&](int slice) {
        if (slice == 40) Wr(kLock, 0), Wr(kLock + 4, 0);
    };
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysLockSpin_routine.address, {70, kLock, 0, 0}), 0u);
        // Taken once free: flag and owner (at its width) 70; the SWI word is the BIOS waits', each of 1024 loops.
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kLock, 70), At32(kLock + 4, 70), At32(kWaitCount, 1024)} +
                            watch.AsLeftWithin({{0x01FFFEFC, 0x01FFFF00}}));
    }
    EXPECT_GT(recomp.swiCount, 0u);
    EXPECT_EQ(recomp.swiRing[0].number, 3u);
    // A negative flag ends the wait with that value.
    Wr(kLock, 0x80000000);
    const u32 before = recomp.swiCount;
    peer = nullptr;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SysLockSpin_routine.address, {71, kLock, 0, 0}), 0x80000000u);
    watch.ExpectChanges({At32(kLock, 71)}); // the swap's: the owner is not taken
    EXPECT_EQ(recomp.swiCount, before);
}

TEST_F(LockTest, BusControlRoutinesFlipOnlyTheirExmemcntBit) {
    for (u32 pool : {0x02078FA0u, 0x02078FB8u, 0x02079008u, 0x02079020u}) Wr(pool, kExmemcnt);
    // clang-format off
    struct Case {
        u32 routine, before, after;
    } cases[] = {
        {SysGbaSlotToArm7_routine.address, 0x6000, 0x6080}, {SysGbaSlotToArm9_routine.address, 0xE8FF, 0xE87F},
        {SysCardSlotToArm7_routine.address, 0x6000, 0x6800}, {SysCardSlotToArm9_routine.address, 0xE8FF, 0xE0FF},
    };
    // clang-format on
    for (const Case& c : cases) {
        nds->Poke16(kExmemcnt, static_cast<u16>(c.before));
        SCOPED_TRACE(c.routine);
        RunChanging(c.routine, {}, {At16(kExmemcnt, c.after)});
    }
}

TEST_F(LockTest, LockIdsComeLowestFirstUntilTheMaskRunsOut) {
    Wr(kIdMask, 0xFFFFFFFF), Wr(kIdMask + 4, 0xFFFF0000);
    u32 mask[2] = {0xFFFFFFFF, 0xFFFF0000}; // a set bit is a free id, the lowest id the top bit
    auto bit = [](u32 id) { return 1u << (31 - (id - 64) % 32); };
    auto word = [](u32 id) { return kIdMask + 4 * ((id - 64) / 32); };
    // Each under a watch: the id's mask word alone, its bit cleared or set.
    auto alloc = [&](u32 id) {
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Call(SysLockIdAlloc_routine.address, {}), id);
        mask[(id - 64) / 32] &= ~bit(id);
        watch.ExpectChanges({At32(word(id), mask[(id - 64) / 32])});
    };
    auto release = [&](u32 id) {
        MemoryWatch watch = WatchMemory();
        Call(SysLockIdFree_routine.address, {id});
        mask[(id - 64) / 32] |= bit(id);
        watch.ExpectChanges({At32(word(id), mask[(id - 64) / 32])});
    };
    OnGame([&] {
        for (u32 id = 64; id < 112; id++) alloc(id); // the last of the first word, the first of the second
        MemoryWatch none = WatchMemory();
        EXPECT_EQ(Call(SysLockIdAlloc_routine.address, {}), 0xFFFFFFFDu);
        none.ExpectUnchanged();
        release(100);
        EXPECT_EQ(Rd(kIdMask + 4), 1u << 27);
        release(96); // the second word's first id
        release(127);
        release(70);
        alloc(70);
        alloc(96);
        alloc(100);
        alloc(127);
    });
    EXPECT_EQ(Rd(kIdMask), 0u);
    EXPECT_EQ(Rd(kIdMask + 4), 0u);
    // Ids outside 64-127 are no one's to free: their bit is shifted out, the mask words stored back as they were.
    // An id from 96 up, compared unsigned (a negative one too), goes to the second word.
    MemoryWatch outside = WatchMemory();
    OnGame([&] {
        for (u32 id : {10u, 63u, 128u, 200u, 351u, 0xFFFFFFFFu}) Call(SysLockIdFree_routine.address, {id});
    });
    outside.ExpectChanges({outside.Kept(kIdMask, 8)});
    outside.ExpectStores({{kIdMask, 4, 0},
                          {kIdMask, 4, 0},
                          {kIdMask + 4, 4, 0},
                          {kIdMask + 4, 4, 0},
                          {kIdMask + 4, 4, 0},
                          {kIdMask + 4, 4, 0}});
}

TEST_F(LockTest, OwnerReadAndForwarders) {
    Wr(kLock + 4, 0xAB12807F); // the owner halfword, unsigned
    EXPECT_EQ(RunChanging(SysLockOwnerRead_routine.address, {kLock}, {}), 0x807Fu);
    // Each forwarder passes its pool's lock word and bus routine to its target.
    Fake(0x02310000, [](u32*) {});
    for (u32 pool : {0x02078F54u, 0x02078F68u, 0x02078F80u, 0x02078FCCu, 0x02078FE8u}) Wr(pool, 0x02310000);
    Wr(0x02078F58, 0xA1), Wr(0x02078F5C, 0xB1), Wr(0x02078F84, 0xA2), Wr(0x02078F88, 0xB2);
    Wr(0x02078FD0, 0xA3), Wr(0x02078FD4, 0xB3), Wr(0x02078FEC, 0xA4), Wr(0x02078FF0, 0xB4);
    MemoryWatch watch = WatchMemory();
    OnGame([&] {
        for (u32 routine :
             {SysBusLockFiqForward_routine.address, SysBusLockAlias_routine.address,
              SysCardTryLockRaw_routine.address, SysCardLockRaw_routine.address, SysCardUnlockRaw_routine.address})
            Call(routine, {9, 0xEE, 0xEE, 5});
    });
    watch.ExpectUnchanged();
    // (id, lock word, bus routine, FIQ flag) as the lock routines take them
    ExpectCallsTo(
        0x02310000,
        {{9, 0xA1, 0xB1, 1}, {9, 0x02310000, 0xEE, 5}, {9, 0xA2, 0xB2, 1}, {9, 0xA3, 0xB3, 5}, {9, 0xA4, 0xB4, 5}});
    // The spin and release veneers without FIQ masking: their arguments as given, the FIQ flag cleared whatever
    // the caller left in r3.
    Wr(0x02078E4C, 0x02310000), Wr(0x02078ED0, 0x02310000);
    const size_t from = callLog.calls.size();
    OnGame([&] {
        for (u32 routine : {SysLockSpinPlain_routine.address, SysLockReleasePlain_routine.address})
            Call(routine, {9, 0xA5, 0xB5, 5});
    });
    ExpectCallsTo(0x02310000, {{9, 0xA5, 0xB5, 0}, {9, 0xA5, 0xB5, 0}}, from);
}

TEST_F(LockTest, BusLockInitWaitsForTheArm7AndHandsItBothBuses) {
    FEN_REQUIRE_INTERPRETER();
    constexpr u32 kFlag = 0x02100200, kMask = 0x02100300;
    Wr(0x02078DE4, kFlag), Wr(0x02078DE8, kLock), Wr(0x02078DEC, kMask), Wr(0x02078DF0, kExmemcnt);
    // The flag cleared whole before it is taken; the extension set in its upper byte: the ARM7 is not ready.
    Wr(kLock, 0x00550055), Wr(kLock + 4, 0x01000000);
    Fake(SysCpuFill32_routine.address, [](u32*) {});
    peer = [&](int slice) {
        if (slice == 30) nds->Poke16(kLock + 6, 0);
    };
    nds->Poke16(kExmemcnt, 0x6000);
    Wr(kFlag, 0), Wr(kMask, 0x5A5A5A5A), Wr(kMask + 4, 0x5A5A5A5A);
    // The BIOS's software-interrupt vector notes the loop count each wait is given, then returns.
    constexpr u32 kWaitCount = 0x02100F00;
    systemtest::PlantBiosWaitCounter(*nds, kWaitCount);
    Wr(kWaitCount, 0x5A5A5A5A);
    MemoryWatch watch = WatchMemory();
    Run(SysBusLockInit_routine.address, {});
    // Done, the lock taken for id 127 (the extension the ARM7's), ids 64-111 free, both buses the ARM7's.
    // The runtime's SWI word is the BIOS waits'.
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kFlag, 1), At32(kLock, 127), At32(kLock + 4, 127),
                                                  At32(kMask, 0xFFFFFFFF), At32(kMask + 4, 0xFFFF0000),
                                                  At16(kExmemcnt, 0x6880), At32(kWaitCount, 1024)} +
                        watch.AsLeftWithin({{0x01FFFEFC, 0x01FFFF00}}));
    EXPECT_EQ(Rd(kFlag), 1u);
    EXPECT_EQ(Rd(kLock), 127u);
    EXPECT_EQ(Owner(), 127u);
    EXPECT_EQ(Rd(kMask), 0xFFFFFFFFu);
    EXPECT_EQ(Rd(kMask + 4), 0xFFFF0000u);
    ExpectCallsTo(SysCpuFill32_routine.address, {{0, kMask + 16, 40}}); // (value, destination, size in bytes)
    // The done flag and the mask words are words, the bus control a halfword: stored so even where
    // the bytes they leave would pass at another width.
    watch.ExpectFieldWidths([&](u32 a) -> u32 {
        if (a == kFlag || a == kMask || a == kMask + 4) return 4;
        return a == kExmemcnt ? 2 : 0;
    });
    EXPECT_EQ(nds->ARM9Read16(kExmemcnt), 0x6880u);
    EXPECT_GT(recomp.swiCount, 0u);
    // The start-up lock is taken and released with IRQs masked alone, FIQ never.
    EXPECT_TRUE(CallsTo(SysIrqFiqDisable_routine.address).empty());
    EXPECT_TRUE(CallsTo(SysIrqFiqRestore_routine.address).empty());
    EXPECT_FALSE(irqRestores.empty());
    EXPECT_EQ(irqDepth, 0);
    // Once done, never again.
    Wr(kLock, 0);
    peer = nullptr;
    RunChanging(SysBusLockInit_routine.address, {}, {});
    Wr(kFlag, 0x00010000); // done by its upper half alone
    RunChanging(SysBusLockInit_routine.address, {}, {});
}

TEST_F(LockTest, MemInterfaceInit) {
    Fake(SysByteStore_routine.address, [](u32*) {});
    Fake(SysDmaStopChannel_routine.address, [](u32*) {});
    RunChanging(SysMemInterfaceInit_routine.address, {}, {});
    // (value), then (channel)
    ExpectCallList({{SysByteStore_routine.address, {3}}, {SysDmaStopChannel_routine.address, {0}}});
}

} // namespace
} // namespace locks_test
