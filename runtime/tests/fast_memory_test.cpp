// The kit's inline loads and stores against the ARM9's data operations on a
// whole console: the same values and the same clock, whichever path a mapping
// sends an access down, and every remap seen by the next access.
#include <gtest/gtest.h>

#include <memory>

#include "core/nds.h"
#include "runtime/kit.h"
#include "runtime/registry.h"
#include "runtime/runtime.h"

namespace {

using namespace Tessarin;

constexpr u32 kItcmOn = 1u << 18, kDtcmOn = 1u << 16, kProtectionOn = 1u;

enum class Map { Plain, Wram0, Wram1, Wram3, Itcm32M, Itcm2K, Dtcm16K };

class FastMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecompShutdown();
        nds = std::make_unique<NDS>(NdsArgs{});
        nds->Reset();
        nds->arm9.CPSR = 0xDF;
        RecompAttach(*nds, nds->arm9);
        nds->arm9Target = ~0ull;
    }
    void TearDown() override {
        RecompShutdown();
        RecompUseRegistryTable({});
    }

    void Control(u32 set, u32 clear) { nds->arm9.Cp15Write(0x100, (nds->arm9.Cp15Read(0x100) & ~clear) | set); }
    // Through the console's own registers, as the game sets them.
    void Apply(Map map) {
        Control(0, kItcmOn | kDtcmOn | kProtectionOn);
        nds->MapSharedWram(0);
        switch (map) {
        case Map::Plain: break;
        case Map::Wram0: break;
        case Map::Wram1: nds->MapSharedWram(1); break;
        case Map::Wram3: nds->MapSharedWram(3); break;
        case Map::Itcm32M:
            nds->arm9.Cp15Write(0x911, 0x20); // 512 << 16
            Control(kItcmOn, 0);
            break;
        case Map::Itcm2K:
            nds->arm9.Cp15Write(0x911, 0x04); // 512 << 2: part of the first page
            Control(kItcmOn, 0);
            break;
        case Map::Dtcm16K:
            nds->arm9.Cp15Write(0x910, 0x027C0000 | 0x0A); // 512 << 5
            Control(kDtcmOn, 0);
            break;
        }
    }

    std::unique_ptr<NDS> nds;
};

// A body's load, which must match what native code outside a body reads.
u32 KitLoad(int bits, u32 a) {
    const u32 outside = bits == 8 ? fen::Ld8(a) : bits == 16 ? fen::Ld16(a) : fen::Ld32(a);
    const u32 inBody = fentest::InBody([&](u32* r) {
        return bits == 8 ? fen::Ld8(r, a) : bits == 16 ? fen::Ld16(r, a) : fen::Ld32(r, a);
    });
    EXPECT_EQ(inBody, outside);
    return inBody;
}
// An LDR of an unaligned word rotates what the data operations return.
u32 BusLoad(int bits, u32 a) {
    return bits == 8 ? RecompRead8(a) : bits == 16 ? RecompRead16(a) : fen::Ror(RecompRead32(a), (a & 3) * 8);
}
void KitStore(int bits, u32 a, u32 v) {
    fentest::InBody([&](u32* r) {
        if (bits == 8)
            fen::St8(r, a, v);
        else if (bits == 16)
            fen::St16(r, a, v);
        else
            fen::St32(r, a, v);
    });
}
void BusStore(int bits, u32 a, u32 v) {
    if (bits == 8)
        RecompWrite8(a, v);
    else if (bits == 16)
        RecompWrite16(a, v);
    else
        RecompWrite32(a, v);
}

TEST_F(FastMemoryTest, KitAndDataOperationsAgreeOnValueAndClock) {
    struct Case {
        Map map;
        u32 address;
        int bits;
        bool fast; // a host access, no call
        const char* what;
    } cases[] = {
        {Map::Plain, 0x02000010, 32, true, "main RAM"},
        {Map::Plain, 0x02400012, 16, true, "main RAM mirror"},
        {Map::Plain, 0x02000013, 32, true, "unaligned word: rotated"},
        {Map::Plain, 0x02000011, 16, true, "unaligned half: aligned down"},
        {Map::Plain, 0x04000208, 32, false, "I/O (IME)"},
        {Map::Plain, 0x05000010, 16, false, "palette"},
        {Map::Plain, 0x06000010, 16, false, "VRAM"},
        {Map::Plain, 0x07000010, 16, false, "OAM"},
        {Map::Wram0, 0x03000104, 32, true, "shared WRAM, whole"},
        {Map::Wram0, 0x03ABC104, 8, true, "shared WRAM mirror"},
        {Map::Wram1, 0x03000104, 32, true, "shared WRAM, second half"},
        {Map::Wram3, 0x03000104, 32, false, "shared WRAM given to the ARM7"},
        {Map::Itcm32M, 0x00000104, 32, true, "ITCM"},
        {Map::Itcm32M, 0x01FF8104, 16, true, "ITCM mirror the game uses"},
        {Map::Itcm2K, 0x00000104, 32, false, "page only partly in the ITCM"},
        {Map::Dtcm16K, 0x027C0104, 32, true, "DTCM over main RAM"},
        {Map::Dtcm16K, 0x027C4104, 32, true, "main RAM past the DTCM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Apply(c.map);
        const bool write = c.address >> 24 != 0x04; // leave I/O registers alone
        const bool hostRead = fen::detail::FastBase<false>(*recomp.fastPages, c.address) != 0;
        EXPECT_EQ(hostRead, c.fast);
        const u64 clock = nds->arm9Timestamp;
        const u32 aligned = c.address & ~(c.bits / 8u - 1);
        const u32 mask = c.bits == 32 ? ~0u : (1u << c.bits) - 1;
        if (write) {
            BusStore(32, c.address & ~3u, 0xA1B2C3D4);
            EXPECT_EQ(KitLoad(c.bits, c.address), BusLoad(c.bits, c.address));
            // A kit store leaves what a store through the data operations does.
            BusStore(c.bits, c.address, 0x5E6F7081);
            const u32 want = BusLoad(c.bits, aligned);
            if (c.fast) {
                EXPECT_EQ(want, 0x5E6F7081 & mask);
            }
            BusStore(c.bits, c.address, 0);
            KitStore(c.bits, c.address, 0x5E6F7081);
            EXPECT_EQ(BusLoad(c.bits, aligned), want);
        } else {
            EXPECT_EQ(KitLoad(c.bits, c.address), BusLoad(c.bits, c.address));
        }
        EXPECT_EQ(nds->arm9Timestamp, clock); // blocks charge cycles, accesses do not
    }
}

TEST_F(FastMemoryTest, DtcmHidesMainRamUntilItMoves) {
    Apply(Map::Plain);
    fen::St32(0x027C0100, 0x0000AAAA); // main RAM
    Apply(Map::Dtcm16K);
    fen::St32(0x027C0100, 0x0000BBBB); // DTCM
    EXPECT_EQ(fen::Ld32(0x027C0100), 0x0000BBBBu);
    nds->arm9.Cp15Write(0x910, 0x027C8000 | 0x0A);
    EXPECT_EQ(fen::Ld32(0x027C0100), 0x0000AAAAu);
    EXPECT_EQ(fen::Ld32(0x027C8100), 0x0000BBBBu);
}

// Remaps between two accesses by the routes translated code has: a store to
// WRAMCNT and a CP15 write.
TEST_F(FastMemoryTest, NextAccessSeesTheRemapOfThePrevious) {
    Apply(Map::Wram0);
    RecompWrite32(0x03000100, 0x01010101);
    RecompWrite32(0x03004100, 0x02020202);
    EXPECT_EQ(fen::Ld32(0x03000100), 0x01010101u);
    fen::St8(0x04000247, 1); // ARM9: second half
    EXPECT_EQ(fen::Ld32(0x03000100), 0x02020202u);
    fen::St8(0x04000247, 3); // ARM9: none
    EXPECT_EQ(fen::Ld32(0x03000100), 0u);
    fen::St8(0x04000247, 2); // ARM9: first half
    EXPECT_EQ(fen::Ld32(0x03000100), 0x01010101u);

    RecompWrite32(0x01FF8200, 0x0BADF00D); // nothing there yet: the write is lost
    EXPECT_EQ(fen::Ld32(0x01FF8200), 0u);
    nds->arm9.Cp15Write(0x911, 0x20);
    fen::Mcr(0x02000000, 15, 0, 1, 0, 0, nds->arm9.Cp15Read(0x100) | kItcmOn);
    fen::St32(0x01FF8200, 0x600DF00D);
    EXPECT_EQ(RecompRead32(0x01FF8200), 0x600DF00Du);
    EXPECT_EQ(fen::Ld32(0x00000200), 0x600DF00Du);
}

// The protection unit: one region over everything, read-only for user mode,
// and one over 0x02200000-0x023FFFFF that no mode may touch.
TEST_F(FastMemoryTest, ProtectionUnitRefusalsTakeTheDataOperations) {
    Apply(Map::Plain);
    nds->arm9.Cp15Write(0x600, 0x3F);              // region 0: 4 GiB at 0
    nds->arm9.Cp15Write(0x610, 0x02200000 | 0x29); // region 1: 2 MiB
    nds->arm9.Cp15Write(0x502, 0x02);              // region 0 user read-only, region 1 none
    Control(kProtectionOn, 0);
    struct Case {
        u32 mode, address;
        bool read, write;
    } cases[] = {
        {0x1F, 0x02000000, true, true},   {0x10, 0x02000000, true, false}, {0x1F, 0x02200000, false, false},
        {0x10, 0x02200000, false, false}, {0x1F, 0x021FF000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.address);
        nds->arm9.CPSR = c.mode;
        nds->arm9.SelectPermissionMap(c.mode);
        EXPECT_EQ(fen::detail::FastBase<false>(*recomp.fastPages, c.address) != 0, c.read);
        EXPECT_EQ(fen::detail::FastBase<true>(*recomp.fastPages, c.address) != 0, c.write);
    }
    Control(0, kProtectionOn);
    EXPECT_NE(fen::detail::FastBase<true>(*recomp.fastPages, 0x02200000), 0u) << "off again: everything plain";
}

void OverlayEleven() { recomp.nextPc = 11; }
void OverlayTwentyNine() { recomp.nextPc = 29; }

// The words by which the registry tells overlays apart take the watched
// stores, so a swap at a shared load address between two lookups is seen
// whichever way the new code arrives.
TEST_F(FastMemoryTest, OverlaySwapBetweenTwoLookupsIsSeen) {
    static void (*const natives[2])() = {OverlayEleven, OverlayTwentyNine};
    constexpr u32 kShared = 0x022DC240;
    static const RegistryEntry rows[] = {{kShared, 0, 11, 0, 0, natives[0]}, {kShared, 0, 29, 0, 0, natives[1]}};
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    const auto plant = [&](int overlay, bool kit) {
        const OverlaySignatureRow& row = kOverlaySignatures[overlay];
        for (int i = 0; i < row.count; i++) {
            const u32 a = static_cast<u32>(row.pairs[2 * i]), v = static_cast<u32>(row.pairs[2 * i + 1]);
            if (kit)
                fen::St32(a, v);
            else
                nds->ARM9Write32(a, v); // DMA and the interpreter reach the bus
        }
    };
    EXPECT_EQ(RecompLookupNative(kShared), nullptr);
    for (bool kit : {true, false}) {
        plant(11, kit);
        ASSERT_NE(RecompLookupNative(kShared), nullptr);
        EXPECT_EQ(RecompLookupNative(kShared)->native, natives[0]);
        plant(29, kit);
        ASSERT_NE(RecompLookupNative(kShared), nullptr);
        EXPECT_EQ(RecompLookupNative(kShared)->native, natives[1]);
        EXPECT_FALSE(RecompOverlayLoaded(11));
    }
    nds->ARM7Write32(static_cast<u32>(kOverlaySignatures[29].pairs[0]), 0);
    EXPECT_FALSE(RecompOverlayLoaded(29)) << "the ARM7 writes main RAM too";
}

} // namespace
