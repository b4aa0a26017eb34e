#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace sysinfo_test {
namespace {

using namespace kerneltest;
using fentest::At16;
using fentest::At32;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kProfile = 0x02110000, kOwner = 0x02111000, kTaken = 0x02112000, kOwners = 0x02112010;

class SysInfoTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        PlantIrqPools(*nds);
        nds->Poke32(0x0207BA88, kProfile);
        nds->Poke32(0x0207BAC0, kTaken);
        nds->Poke32(0x0207BB44, kTaken);
        nds->Poke32(0x0207BAC4, kOwners);
        nds->Poke32(0x0207BB4C, kOwners);
        nds->Poke32(0x0207BB48, 0x1FF);
    }
    u32 Half(u32 at) { return nds->ARM9Read16(at); }
};

TEST_F(SysInfoTest, TranslationsAreLinked) { EXPECT_NE(SysHalt, nullptr); }

TEST_F(SysInfoTest, OwnerInfoCopiesFixedLengthsAndTerminates) {
    for (u32 i = 0; i < 0x80; i++) nds->ARM9Write8(kProfile + i, static_cast<u8>(0x40 + i));
    nds->Poke16(kProfile + 100, 0x0105);
    nds->ARM9Write8(kProfile + 2, 0x1B);
    nds->ARM9Write8(kProfile + 26, 0x99); // lengths are copied (unsigned), not obeyed
    nds->ARM9Write8(kProfile + 27, 0x77);
    nds->ARM9Write8(kProfile + 80, 0x83);
    for (u32 i = 0; i < 84 + 4; i++) nds->ARM9Write8(kOwner + i, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(0x0207BA08, {kOwner});
    // The 84 bytes of the record, each as checked below, and nothing past them.
    std::vector<u8> record(84);
    for (u32 i = 0; i < 84; i++) record[i] = nds->ARM9Read8(kOwner + i);
    watch.ExpectChanges({{kOwner, record}});
    // Each copy ends where its terminator begins: a copy one byte longer would store there first, and the
    // terminator would hide it.
    std::vector<fentest::BusStore> atTerminators;
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address + st.width > kOwner + 24 && st.address < kOwner + 26) atTerminators.push_back(st);
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address + st.width > kOwner + 80 && st.address < kOwner + 82) atTerminators.push_back(st);
    EXPECT_EQ(atTerminators, (std::vector<fentest::BusStore>{{kOwner + 24, 2, 0}, {kOwner + 80, 2, 0}}));
    EXPECT_EQ(nds->ARM9Read8(kOwner + 0), 5u);
    EXPECT_EQ(nds->ARM9Read8(kOwner + 1), 0x0Bu);
    EXPECT_EQ(nds->ARM9Read8(kOwner + 2), 0x43u);
    EXPECT_EQ(nds->ARM9Read8(kOwner + 3), 0x44u);
    for (u32 i = 0; i < 20; i++) EXPECT_EQ(nds->ARM9Read8(kOwner + 4 + i), 0x46u + i) << i;
    EXPECT_EQ(Half(kOwner + 24), 0u);
    EXPECT_EQ(Half(kOwner + 26), 0x99u);
    for (u32 i = 0; i < 52; i++) EXPECT_EQ(nds->ARM9Read8(kOwner + 28 + i), 0x5Cu + i) << i;
    EXPECT_EQ(Half(kOwner + 80), 0u);
    EXPECT_EQ(Half(kOwner + 82), 0x83u);
    EXPECT_EQ(nds->Peek32(kOwner + 84), 0xEEEEEEEEu);
}

TEST_F(SysInfoTest, CountLeadingZeros) {
    struct Case {
        u32 value, zeros;
    } cases[] = {{0, 32}, {1, 31}, {0x80000000, 0}, {0x00010000, 15}, {0x7FFFFFFF, 1}};
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) EXPECT_EQ(Call(0x0207BA8C, {c.value}).r0, c.zeros) << std::hex << c.value;
    watch.ExpectUnchanged();
}

TEST_F(SysInfoTest, BankUnlockReleasesOnlyTheOwnersBanks) {
    nds->Poke32(kTaken, 0xFFFFFFFF);
    for (u32 n = 0; n < 10; n++) nds->Poke16(kOwners + 2 * n, 0x5A5A); // a tenth halfword that must stay
    {
        MemoryWatch watch = WatchMemory();
        Call(0x0207BA94, {});
        // No bank taken and every owner id to the ninth cleared at its width.
        watch.ExpectChanges({ZerosAt(kTaken, 4), ZerosAt(kOwners, 18)});
    }

    // Banks 0, 3, 8 held by 7; 1 and 5 by 9; 4 by 0x107 (7 in its low byte); bank 2 not held but its id says 7.
    nds->Poke32(kTaken, 0x80000000 | 0x13B);
    const u16 owners[9] = {7, 9, 7, 7, 0x107, 9, 0, 0, 7};
    for (u32 n = 0; n < 9; n++) nds->Poke16(kOwners + 2 * n, owners[n]);
    nds->arm9.CPSR = 0x1F;
    {
        MemoryWatch watch = WatchMemory();
        Call(0x0207BAC8, {0xFFFFFFFF, 7});
        // The owner's held banks: their bits and owner halfwords; bank 2's id stays, it is not held.
        watch.ExpectChanges(
            {At32(kTaken, 0x80000000u | 0x032u), At16(kOwners, 0), At16(kOwners + 6, 0), At16(kOwners + 16, 0)});
        // The taken mask a word, the owner ids halfwords: the banks' bits all lie in the mask's low half.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a >= kTaken && a < kTaken + 4) return 4;
            return a >= kOwners && a < kOwners + 18 ? 2 : 0;
        });
    }
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u);

    nds->arm9.CPSR = 0x9F; // IRQs masked by the caller: the release leaves them masked
    MemoryWatch watch = WatchMemory();
    Call(0x0207BAC8, {0x20, 9}); // only the banks in the mask
    watch.ExpectChanges({At32(kTaken, 0x80000012u), At16(kOwners + 10, 0)});
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
    nds->arm9.CPSR = 0x1F;

    // An owner id past the sign bit: the halfwords compare unsigned with the argument's low half.
    nds->Poke32(kTaken, 0x80000052u), nds->Poke16(kOwners + 12, 0x8007);
    MemoryWatch high = WatchMemory();
    Call(0x0207BAC8, {0x40, 0x18007});
    high.ExpectChanges({At32(kTaken, 0x80000012u), At16(kOwners + 12, 0)});

    // A mask that holds none of the taken banks: nothing is stored, the interrupts handed back.
    nds->Poke16(kOwners + 2, 7), nds->Poke16(kOwners + 8, 7);
    nds->arm9.CPSR = 0x1F;
    MemoryWatch none = WatchMemory();
    Call(0x0207BAC8, {~0x80000012u, 7});
    none.ExpectUnchanged();
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u);
}

TEST_F(SysInfoTest, EntropyGatherMixesItsSources) {
    constexpr u32 kA = 0x02120000, kB = 0x02121000, kC = 0x02122000, kD = 0x02123600, kE = 0x02124000;
    nds->Poke32(0x0207BC10, kA);
    nds->Poke32(0x0207BC14, kB);
    nds->Poke32(0x0207BC18, kC);
    nds->Poke32(0x0207BC1C, kD);
    nds->Poke32(0x0207AEF0, kE);
    auto word = [](u32 at) { return at * 0x9E3779B9u ^ 0x5BD1E995u; };
    for (u32 at = kA; at < kE + 0x10; at += 4) nds->Poke32(at, word(at));
    // The halfwords that fill a word's low half have their top bit set: they are read unsigned.
    for (u32 at : {kE, kB + 0x3AC, kB + 0x3A8, kD - 0x4D0})
        nds->Poke16(at, static_cast<u16>(nds->ARM9Read16(at) | 0x8000));
    auto h = [&](u32 at) -> u32 { return nds->ARM9Read16(at); };
    auto w = [&](u32 at) { return nds->Peek32(at); };
    const u32 expected[8] = {
        h(kA) << 16 | h(kE),
        h(kB + 0xF8) << 16 ^ w(kC),
        w(kC + 4) ^ w(kB + 0xF4) ^ w(kB + 0x3C) ^ w(kD),
        w(kB + 0x1E8),
        w(kB + 0x1EC),
        h(kB + 0x394) << 16 ^ w(kB + 0x390),
        h(kB + 0x3AA) << 16 | h(kB + 0x3AC),
        h(kB + 0x398) << 16 | h(kB + 0x3A8) | h(kD - 0x4D0),
    };
    constexpr u32 kBuf = 0x02130000;
    MemoryWatch watch = WatchMemory();
    Call(0x0207BB50, {kBuf});
    std::vector<fentest::ChangedBytes> words;
    for (u32 i = 0; i < 8; i++) words.push_back(At32(kBuf + 4 * i, expected[i]));
    watch.ExpectChanges(words); // the eight words alone
}

TEST_F(SysInfoTest, HaltWaitsForAPendingInterrupt) {
    nds->arm9.CPSR = 0x9F; // masked: the pending interrupt ends the wait but is not entered
    nds->IME[0] = 1;
    nds->IE[0] = 1;
    nds->IF[0] = 1;
    nds->arm9.irqLine = 1;
    MemoryWatch watch = WatchMemory();
    const auto res = Call(0x0207BC30, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(res.returned);
    EXPECT_EQ(recomp.coprocAddress, 0x0207BC34u);

    nds->IF[0] = 0;
    nds->arm9.irqLine = 0;
    nds->arm9.R[13] = kStackTop;
    EXPECT_FALSE(fentest::CallGuest(*nds, 0x0207BC30, {}, {}, 50).returned);
}

TEST_F(SysInfoTest, HaltForeverNeverReturnsEvenWithAnInterruptPending) {
    nds->arm9.CPSR = 0x9F; // entered with I clear, the interrupt would be taken before its first instruction
    nds->IME[0] = 1;
    nds->IE[0] = 1;
    nds->IF[0] = 1;
    nds->arm9.irqLine = 1;
    EXPECT_FALSE(fentest::CallGuest(*nds, 0x0207BC20, {}, {}, 50).returned);
    EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
}

TEST_F(SysInfoTest, ByteStore) {
    nds->Poke32(0x0207BC48, 0x02140001);
    nds->Poke32(0x02140000, 0xAAAAAAAA);
    MemoryWatch watch = WatchMemory();
    Call(0x0207BC3C, {0x103});
    watch.ExpectChanges({fentest::At8(0x02140001, 0x03)});
}

} // namespace
} // namespace sysinfo_test
