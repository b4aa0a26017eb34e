// ARM9 CP15: the protection unit's maps, the TCMs, the register forms and the
// timing table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/tests/arm_machine.h"

namespace ArmTest {
namespace arm_cp15_test {
namespace {

constexpr u32 kControlPu = 1, kControlDCache = 1u << 2, kControlICache = 1u << 12;
constexpr u32 kControlDtcm = 1u << 16, kControlItcm = 1u << 18;

u32 Region(u32 base, u32 sizeField) { return base | (sizeField << 1) | 1; }

struct Cp15 : ::testing::Test {
    Machine m{0, Mode_SYS};
    ARMv5& arm9 = m.con->arm9;

    void EnablePu() { arm9.Cp15Write(0x100, arm9.cp15Control | kControlPu); }
    u8 Priv(u32 addr) { return arm9.privilegedMap[addr >> 12]; }
    u8 User(u32 addr) { return arm9.userMap[addr >> 12]; }
};

TEST_F(Cp15, AfterResetEverythingIsAccessibleWithBusTimings) {
    for (u32 addr : {0u, kRamBase, 0x04000000u, 0x80000000u, 0xFFFF0000u}) {
        EXPECT_EQ(Priv(addr), 0x07) << std::hex << addr;
        EXPECT_EQ(User(addr), 0x07) << std::hex << addr;
    }
    const u8 t[8] = {8, 1, 9, 2, 8, 1, 9, 2};
    std::memcpy(m.con->arm9MemTimings[kRamBase >> 14], t, 8);
    arm9.UpdateRegionTimings(kRamBase >> 12, (kRamBase >> 12) + 4);
    const u8* page = arm9.timings[kRamBase >> 12];
    EXPECT_EQ(page[Timing_Code], 18);
    EXPECT_EQ(page[Timing_Data16], 16);
    EXPECT_EQ(page[Timing_Data32], 18);
    EXPECT_EQ(page[Timing_Data32Seq], 4);
    EXPECT_EQ(arm9.Cp15Read(0x100), 0x2078u);
    EXPECT_EQ(arm9.Cp15Read(0x000), 0x41059461u);
    EXPECT_EQ(arm9.Cp15Read(0x001), 0x0F0D2112u);
    EXPECT_EQ(arm9.Cp15Read(0x002), 0x00140180u);
}

TEST_F(Cp15, ProtectionUnitWithoutRegionsAbortsEveryDataAccess) {
    EnablePu();
    EXPECT_EQ(Priv(kData), 0);
    u32 v = 0xCAFE;
    m.cpu.DataRead32(kData, &v);
    EXPECT_EQ(v, 0xCAFEu);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_ABT));
}

TEST_F(Cp15, RegionSizeAndOverlap) {
    arm9.Cp15Write(0x502, 0x0000'0013); // region 0: rw both; region 1: read-write privileged only
    arm9.Cp15Write(0x503, 0x0000'0033);
    arm9.Cp15Write(0x600, Region(0x02000000, 21)); // 4 MiB
    arm9.Cp15Write(0x610, Region(0x02001000, 10)); // 2 KiB: still one 4 KiB page
    EnablePu();
    EXPECT_EQ(Priv(0x02000000), 0x07);
    EXPECT_EQ(User(0x02001000), 0x04); // region 1 wins on its page
    EXPECT_EQ(Priv(0x02001000), 0x07);
    EXPECT_EQ(User(0x02002000), 0x07);
    EXPECT_EQ(User(0x02000FFF), 0x07);
    EXPECT_EQ(Priv(0x02400000), 0x00);
}

// A permission change of a lower region must not undo a higher region's
// precedence where the two overlap.
TEST_F(Cp15, ChangingALowerRegionKeepsTheHigherOnTop) {
    arm9.Cp15Write(0x502, 0x0000'0053); // region 0 rw; region 1 read-only privileged
    arm9.Cp15Write(0x503, 0x0000'0033);
    arm9.Cp15Write(0x600, Region(0x02000000, 21));
    arm9.Cp15Write(0x610, Region(0x02001000, 11));
    EnablePu();
    arm9.Cp15Write(0x502, 0x0000'0056); // region 0 becomes read-only for both
    EXPECT_EQ(Priv(0x02001000), 0x05);
    EXPECT_EQ(User(0x02001000), 0x04);
    EXPECT_EQ(User(0x02000000), 0x05);
}

// A register write rebuilds only the pages it can change; whatever the order
// of writes, the maps, timings and fast pages must be what the registers give
// when laid out from scratch.
TEST(Cp15Pages, WritesInAnyOrderGiveTheMapsOfAFullRebuild) {
    std::mt19937 rng(1234);
    const auto pick = [&](std::initializer_list<u32> values) { return *(values.begin() + rng() % values.size()); };
    Machine m{0, Mode_SYS};
    ARMv5& x = m.con->arm9;
    x.EnableFastPages();
    std::vector<u8> priv(kPageCount), user(kPageCount), timings(kPageCount * 4);
    std::vector<Arm9FastPages> fast(2);
    for (int round = 0; round < 40; round++) {
        for (int step = 0; step < 12; step++) {
            const u32 n = rng() % 8;
            switch (rng() % 6) {
            case 0:
                x.Cp15Write(0x600 + 0x10 * n,
                            Region(pick({0u, 0x02000000u, 0x02380000u, 0x04000000u, 0x08000000u, 0xFFFF0000u}),
                                   pick({10u, 11u, 13u, 17u, 21u, 26u, 31u})) &
                                ~(rng() % 4 == 0 ? 1u : 0u));
                break;
            case 1: x.Cp15Write(0x502, rng()); break;
            case 2: x.Cp15Write(0x503, rng()); break;
            case 3: x.Cp15Write(pick({0x200u, 0x201u, 0x300u}), rng() & 0xFF); break;
            case 4:
                x.Cp15Write(0x100, (x.cp15Control & ~(kControlPu | kControlDCache | kControlICache)) |
                                       pick({0u, kControlPu, kControlPu | kControlDCache,
                                             kControlPu | kControlDCache | kControlICache, kControlICache}));
                break;
            default: x.Cp15Write(0x500 + pick({0u, 1u}), rng()); break;
            }
        }
        std::memcpy(priv.data(), x.privilegedMap.get(), kPageCount);
        std::memcpy(user.data(), x.userMap.get(), kPageCount);
        std::memcpy(timings.data(), x.timings.get(), kPageCount * 4);
        std::memcpy(fast.data(), x.fastPageTables.get(), 2 * sizeof(Arm9FastPages));
        // Turning the unit over and back lays every page out from scratch.
        const u32 control = x.cp15Control;
        x.Cp15Write(0x100, control ^ kControlPu);
        x.Cp15Write(0x100, control);
        ASSERT_EQ(std::memcmp(priv.data(), x.privilegedMap.get(), kPageCount), 0) << "round " << round;
        ASSERT_EQ(std::memcmp(user.data(), x.userMap.get(), kPageCount), 0) << "round " << round;
        ASSERT_EQ(std::memcmp(timings.data(), x.timings.get(), kPageCount * 4), 0) << "round " << round;
        ASSERT_EQ(std::memcmp(fast.data(), x.fastPageTables.get(), 2 * sizeof(Arm9FastPages)), 0)
            << "round " << round;
    }
}

TEST(Cp15Pages, ResetLaysOutThePagesOfAFreshConsole) {
    // A reset lays out again only the pages changed since the last one: a
    // page left out keeps the map or timings of the program before it.
    struct Case {
        const char* what;
        void (*change)(NDS&);
    };
    const Case cases[] = {
        {"protection unit with regions and caches",
         [](NDS& n) {
             n.arm9.Cp15Write(0x600, Region(0x02000000, 21));
             n.arm9.Cp15Write(0x610, Region(0x08000000, 26));
             n.arm9.Cp15Write(0x200, 0x01);
             n.arm9.Cp15Write(0x100, n.arm9.cp15Control | kControlPu | kControlDCache | kControlICache);
         }},
        {"slot wait states", [](NDS& n) { n.SetArm9RegionTimings(0x08000, 0x0A000, 0x20000, 16, 6, 4); }},
        {"an entry not on a 16 KiB boundary",
         [](NDS& n) { n.SetArm9RegionTimings(0x02001, 0x02003, 0x2, 32, 5, 5); }},
        {"wait states, then a CP15 reset alone",
         [](NDS& n) {
             n.SetArm9RegionTimings(0x0A000, 0x0B000, 0x40000, 8, 10, 10);
             n.arm9.CP15Reset();
         }},
    };
    // The machine's consoles start on flat test timings; their first reset
    // lays out the console's own.
    const auto fresh = MakeConsole();
    fresh->Reset();
    const ARMv5& want = fresh->arm9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto used = MakeConsole();
        used->Reset();
        used->arm9.EnableFastPages();
        c.change(*used);
        used->Reset();
        ARMv5& got = used->arm9;
        EXPECT_EQ(std::memcmp(got.privilegedMap.get(), want.privilegedMap.get(), kPageCount), 0);
        EXPECT_EQ(std::memcmp(got.userMap.get(), want.userMap.get(), kPageCount), 0);
        EXPECT_EQ(std::memcmp(got.timings.get(), want.timings.get(), kPageCount * 4), 0);
        // Host addresses, so against a full pass of the same console's.
        std::vector<Arm9FastPages> fast(got.fastPageTables.get(), got.fastPageTables.get() + 2);
        got.EnableFastPages();
        EXPECT_EQ(std::memcmp(fast.data(), got.fastPageTables.get(), 2 * sizeof(Arm9FastPages)), 0);
        EXPECT_EQ(std::memcmp(used->arm9MemTimings, fresh->arm9MemTimings, sizeof fresh->arm9MemTimings), 0);
        EXPECT_EQ(std::memcmp(used->arm9Regions, fresh->arm9Regions, sizeof fresh->arm9Regions), 0);
    }
}

TEST_F(Cp15, UserModeSeesTheUserMap) {
    arm9.Cp15Write(0x502, 0x1); // privileged read-write, user none
    arm9.Cp15Write(0x503, 0x3);
    arm9.Cp15Write(0x600, Region(0, 31));
    EnablePu();
    u32 v = 0;
    m.cpu.DataRead32(kData, &v);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_SYS));
    SetMode(m.cpu, Mode_USR);
    m.cpu.DataWrite32(kData, 1);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_ABT));
    EXPECT_EQ(m.Mem32(kData), 0u);
}

TEST_F(Cp15, BadPermissionValuesGiveNoAccess) {
    arm9.Cp15Write(0x502, 0x4);
    arm9.Cp15Write(0x503, 0x7);
    arm9.Cp15Write(0x600, Region(0, 31));
    EnablePu();
    EXPECT_EQ(Priv(kData), 0);
    EXPECT_EQ(User(kData), 0);
}

TEST_F(Cp15, PermissionRegisterForms) {
    arm9.Cp15Write(0x502, 0x36);
    EXPECT_EQ(arm9.Cp15Read(0x500), 0x0Eu);
    EXPECT_EQ(arm9.Cp15Read(0x502), 0x36u);
    arm9.Cp15Write(0x501, 0xE4); // fields 0, 1, 2, 3
    EXPECT_EQ(arm9.Cp15Read(0x503), 0x3210u);
    EXPECT_EQ(arm9.Cp15Read(0x501), 0xE4u);
    arm9.Cp15Write(0x650, 0x12345);
    EXPECT_EQ(arm9.Cp15Read(0x650), 0x12345u);
    arm9.Cp15Write(0xD01, 77);
    EXPECT_EQ(arm9.Cp15Read(0xD01), 77u);
    EXPECT_EQ(arm9.Cp15Read(0xF00), 0u);
}

TEST_F(Cp15, DtcmWindowBySizeField) {
    struct Case {
        u32 sizeField;
        u32 mask;
        bool inside4000;
    };
    const Case cases[] = {{6, 0xFFFF8000, true}, {5, 0xFFFFC000, false}, {1, 0xFFFFF000, false}};
    for (const Case& c : cases) {
        arm9.Cp15Write(0x910, 0x027C0000 | (c.sizeField << 1));
        arm9.Cp15Write(0x100, arm9.cp15Control | kControlDtcm);
        EXPECT_EQ(arm9.dtcmMask, c.mask);
        EXPECT_EQ(arm9.dtcmBase, 0x027C0000u);
        m.cpu.DataWrite32(0x027C0000, 0x11111111);
        m.cpu.DataWrite32(0x027C4000, 0x22222222);
        u32 v;
        m.cpu.DataRead32(0x027C0000, &v);
        EXPECT_EQ(v, c.inside4000 ? 0x22222222u : 0x11111111u) << c.sizeField;
        EXPECT_EQ(m.con->Load<u32>(0x027C4000), c.inside4000 ? 0u : 0x22222222u);
        m.con->Store<u32>(0x027C4000, 0);
    }
    arm9.Cp15Write(0x100, arm9.cp15Control & ~kControlDtcm);
    EXPECT_EQ(arm9.dtcmBase, 0xFFFFFFFFu);
    EXPECT_EQ(arm9.dtcmMask, 0u);
}

TEST_F(Cp15, ItcmMirrorsAndServesCode) {
    arm9.Cp15Write(0x911, 0x10 << 1); // 32 MiB
    arm9.Cp15Write(0x100, arm9.cp15Control | kControlItcm);
    EXPECT_EQ(arm9.itcmSize, 0x02000000u);
    m.cpu.DataWrite32(0x8004, 0xE3A00007); // MOV r0, #7, through a mirror
    u32 v;
    m.cpu.DataRead32(0x4, &v);
    EXPECT_EQ(v, 0xE3A00007u);
    EXPECT_EQ(m.cpu.dataCycles, 1);
    m.Jump(0x01000004);
    m.Run();
    EXPECT_EQ(m.cpu.R[0], 7u);
    EXPECT_EQ(m.con->Load<u32>(0x8004), 0u); // never reached the bus
    arm9.Cp15Write(0x100, arm9.cp15Control & ~kControlItcm);
    EXPECT_EQ(arm9.itcmSize, 0u);
}

TEST_F(Cp15, CacheablePagesGetCacheTimings) {
    const u8 t[8] = {8, 1, 9, 2, 8, 1, 9, 2};
    for (auto& e : m.con->arm9MemTimings) std::memcpy(e, t, 8);
    arm9.Cp15Write(0x502, 0x3);
    arm9.Cp15Write(0x503, 0x3);
    arm9.Cp15Write(0x200, 0x1);
    arm9.Cp15Write(0x201, 0x1);
    arm9.Cp15Write(0x600, Region(0x02000000, 21));
    arm9.Cp15Write(0x100, arm9.cp15Control | kControlPu | kControlDCache | kControlICache);
    EXPECT_EQ(Priv(kRamBase), 0x57);
    const u8* page = arm9.timings[kRamBase >> 12];
    EXPECT_EQ(page[Timing_Code], 255);
    EXPECT_EQ(page[Timing_Data16], 3);
    EXPECT_EQ(page[Timing_Data32], 3);
    EXPECT_EQ(page[Timing_Data32Seq], 1);
    // Code fetches from a cacheable page: 3 on a branch or a line start, else 1.
    m.Jump(kRamBase + 0x104);
    arm9.CodeRead32(kRamBase + 0x108, false);
    EXPECT_EQ(m.cpu.codeCycles, 1);
    arm9.CodeRead32(kRamBase + 0x120, false);
    EXPECT_EQ(m.cpu.codeCycles, 3);
    arm9.CodeRead32(kRamBase + 0x124, true);
    EXPECT_EQ(m.cpu.codeCycles, 3);
}

// The layout works in runs of pages with equal flags and timing entries; a
// run must break at every change of either, at any page of an entry, and the
// pages outside the range keep what they had.
TEST_F(Cp15, TimingLayoutFollowsEveryPageAcrossRunsAndPartialEntries) {
    std::mt19937 rng(77);
    const u32 first = 0x1FFF3, end = 0x20A0D; // neither on a 16 KiB entry
    for (u32 e = first >> 2; e <= end >> 2; e++) {
        // Mostly long stretches of equal entries, sometimes one byte off.
        if (rng() % 16 == 0) m.con->arm9MemTimings[e][rng() % 8] += u8(1 + rng() % 3);
        if (rng() % 64 == 0)
            for (u8& b : m.con->arm9MemTimings[e]) b = u8(1 + rng() % 9);
    }
    const u8 kinds[] = {0x07, 0x07, 0x07, 0x07 | Page_CodeCache, 0x07 | Page_DataCache, 0x03 | Page_CodeCache};
    u8 flags = 0x07;
    for (u32 p = first - 8; p < end + 8; p++) {
        if (rng() % 24 == 0) flags = kinds[rng() % std::size(kinds)];
        arm9.privilegedMap[p] = flags;
        std::memset(arm9.timings[p], 0xEE, 4);
    }
    arm9.UpdateRegionTimings(first, end);
    const u32 k = m.con->arm9ClockShift;
    for (u32 p = first - 8; p < end + 8; p++) {
        const u8* t = m.con->arm9MemTimings[p >> 2];
        const u8 f = arm9.privilegedMap[p];
        u8 want[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        if (p >= first && p < end) {
            want[Timing_Code] = (f & Page_CodeCache) ? 255 : u8(t[2] << k);
            const bool cached = f & Page_DataCache;
            want[Timing_Data16] = cached ? 3 : u8(t[0] << k);
            want[Timing_Data32] = cached ? 3 : u8(t[2] << k);
            want[Timing_Data32Seq] = cached ? 1 : u8(t[3] << k);
        }
        ASSERT_EQ(std::memcmp(arm9.timings[p], want, 4), 0) << "page " << std::hex << p;
    }
}

TEST_F(Cp15, ControlRegisterMaskAndExceptionBase) {
    const u32 value = 0xFFFFFFFF & ~(1u << 13) & ~(1u << 7) & ~1u;
    arm9.Cp15Write(0x100, value);
    EXPECT_EQ(arm9.cp15Control, (value & 0x000FF085) | (0x2078 & 0xFFF00F7A));
    EXPECT_EQ(m.cpu.exceptionBase, 0u);
    arm9.Cp15Write(0x100, 0x2078);
    EXPECT_EQ(m.cpu.exceptionBase, 0xFFFF0000u);
}

TEST_F(Cp15, WaitForInterruptAndCacheInvalidation) {
    arm9.Cp15Write(0x704, 0);
    EXPECT_EQ(m.cpu.halted, 1);
    m.cpu.halted = 0;
    arm9.Cp15Write(0x782, 0);
    EXPECT_EQ(m.cpu.halted, 1);

    arm9.icacheTags[5 * 4 + 2] = 0x02000800;
    arm9.Cp15Write(0x751, 0x02000800 | (5 << 5));
    EXPECT_EQ(arm9.icacheTags[5 * 4 + 2], 1u);
    arm9.icacheTags[0] = 0x1000;
    arm9.Cp15Write(0x750, 0);
    EXPECT_EQ(arm9.icacheTags[0], 1u);
}

TEST_F(Cp15, McrAndMrcReachCp15FromPrivilegedModesOnly) {
    m.cpu.R[1] = 0x027C000A;
    m.Arm({0xEE091F11, 0xEE190F11, 0xEE091F11}); // MCR p15,0,r1,c9,c1,0; MRC p15,0,r0,c9,c1,0; again
    m.Run(2);
    EXPECT_EQ(arm9.dtcmSetting, 0x027C000Au);
    EXPECT_EQ(m.cpu.R[0], 0x027C000Au);
    SetMode(m.cpu, Mode_USR);
    m.cpu.R[1] = 0;
    m.Run();
    EXPECT_EQ(arm9.dtcmSetting, 0x027C000Au);
    EXPECT_EQ(m.cpu.CPSR & 0x1F, u32(Mode_UND));
}

} // namespace
} // namespace arm_cp15_test
} // namespace ArmTest
