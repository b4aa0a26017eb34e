// VRAM bank control: where each bank lands for every control byte, CPU reads
// and writes through the maps (overlaps, repeats, unmapped space), dirty
// tracking and the flat copies.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace gpu_vram_test {
namespace {

enum class Area { Lcdc, BgA, ObjA, BgB, ObjB, BgExtA, ObjExtA, BgExtB, ObjExtB, Texture, TexPal, Arm7, None };

struct AreaSets {
    u32* sets;
    u32 count;
};

AreaSets SetsOf(GPU& g, Area a) {
    switch (a) {
    case Area::Lcdc: return {&g.vramMapLcdc, 1};
    case Area::BgA: return {g.vramMapBgA, 32};
    case Area::ObjA: return {g.vramMapObjA, 16};
    case Area::BgB: return {g.vramMapBgB, 8};
    case Area::ObjB: return {g.vramMapObjB, 8};
    case Area::BgExtA: return {g.vramMapBgExtPalA, 4};
    case Area::ObjExtA: return {&g.vramMapObjExtPalA, 1};
    case Area::BgExtB: return {g.vramMapBgExtPalB, 4};
    case Area::ObjExtB: return {&g.vramMapObjExtPalB, 1};
    case Area::Texture: return {g.vramMapTexture, 4};
    case Area::TexPal: return {g.vramMapTexPal, 8};
    case Area::Arm7: return {g.vramMapArm7, 2};
    case Area::None: break;
    }
    return {nullptr, 0};
}

const Area kAllAreas[] = {Area::Lcdc,    Area::BgA,    Area::ObjA,    Area::BgB,     Area::ObjB,   Area::BgExtA,
                          Area::ObjExtA, Area::BgExtB, Area::ObjExtB, Area::Texture, Area::TexPal, Area::Arm7};

void MapBank(GPU& g, u32 bank, u8 cnt) {
    switch (bank) {
    case Bank_A:
    case Bank_B: g.MapVramAB(bank, cnt); break;
    case Bank_C:
    case Bank_D: g.MapVramCD(bank, cnt); break;
    case Bank_E: g.MapVramE(bank, cnt); break;
    case Bank_F:
    case Bank_G: g.MapVramFG(bank, cnt); break;
    case Bank_H: g.MapVramH(bank, cnt); break;
    case Bank_I: g.MapVramI(bank, cnt); break;
    }
}

// LCDC address of a bank's first byte.
u32 LcdcBase(u32 bank) {
    static const u32 kBlocks[] = {0, 8, 16, 24, 32, 36, 37, 38, 40};
    return 0x06800000 + kBlocks[bank] * 0x4000;
}

class GpuVram : public ::testing::Test {
protected:
    void SetUp() override { nds = testing::MakeConsole(); }
    GPU& gpu() { return nds->gpu; }
    // Fills a bank through LCDC with halfwords that name the bank and offset.
    void FillBank(u32 bank) {
        MapBank(gpu(), bank, 0x80);
        for (u32 off = 0; off <= gpu().bankMask[bank]; off += 2)
            gpu().WriteVramLcdc<u16>(LcdcBase(bank) + off, u16((bank << 12) ^ (off >> 1)));
    }
    static u16 Pattern(u32 bank, u32 off) { return u16((bank << 12) ^ (off >> 1)); }
    std::unique_ptr<NDS> nds;
};

struct MappingCase {
    u32 bank;
    u8 cnt;
    Area area;
    std::vector<u32> slots;
};

TEST_F(GpuVram, EveryControlByteMapsTheBankWhereTheTableSays) {
    const MappingCase cases[] = {
        {Bank_A, 0x80, Area::Lcdc, {0}},
        {Bank_A, 0x81, Area::BgA, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Bank_A, 0x89, Area::BgA, {8, 9, 10, 11, 12, 13, 14, 15}},
        {Bank_A, 0x91, Area::BgA, {16, 17, 18, 19, 20, 21, 22, 23}},
        {Bank_A, 0x99, Area::BgA, {24, 25, 26, 27, 28, 29, 30, 31}},
        {Bank_A, 0x82, Area::ObjA, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Bank_A, 0x8A, Area::ObjA, {8, 9, 10, 11, 12, 13, 14, 15}},
        {Bank_A, 0x92, Area::ObjA, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Bank_A, 0x83, Area::Texture, {0}},
        {Bank_A, 0x8B, Area::Texture, {1}},
        {Bank_A, 0x93, Area::Texture, {2}},
        {Bank_A, 0x9B, Area::Texture, {3}},
        {Bank_A, 0x01, Area::None, {}},
        {Bank_B, 0x80, Area::Lcdc, {0}},
        {Bank_B, 0x89, Area::BgA, {8, 9, 10, 11, 12, 13, 14, 15}},
        {Bank_B, 0x8A, Area::ObjA, {8, 9, 10, 11, 12, 13, 14, 15}},
        {Bank_B, 0x93, Area::Texture, {2}},
        {Bank_C, 0x80, Area::Lcdc, {0}},
        {Bank_C, 0x91, Area::BgA, {16, 17, 18, 19, 20, 21, 22, 23}},
        {Bank_C, 0x82, Area::Arm7, {0}},
        {Bank_C, 0x8A, Area::Arm7, {1}},
        {Bank_C, 0x8B, Area::Texture, {1}},
        {Bank_C, 0x84, Area::BgB, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Bank_C, 0x85, Area::None, {}},
        {Bank_C, 0x86, Area::None, {}},
        {Bank_C, 0x87, Area::None, {}},
        {Bank_D, 0x80, Area::Lcdc, {0}},
        {Bank_D, 0x99, Area::BgA, {24, 25, 26, 27, 28, 29, 30, 31}},
        {Bank_D, 0x82, Area::Arm7, {0}},
        {Bank_D, 0x83, Area::Texture, {0}},
        {Bank_D, 0x84, Area::ObjB, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Bank_E, 0x80, Area::Lcdc, {0}},
        {Bank_E, 0x81, Area::BgA, {0, 1, 2, 3}},
        {Bank_E, 0x82, Area::ObjA, {0, 1, 2, 3}},
        {Bank_E, 0x83, Area::TexPal, {0, 1, 2, 3}},
        {Bank_E, 0x84, Area::BgExtA, {0, 1, 2, 3}},
        {Bank_E, 0x85, Area::None, {}},
        {Bank_E, 0x87, Area::None, {}},
        {Bank_F, 0x80, Area::Lcdc, {0}},
        {Bank_F, 0x81, Area::BgA, {0, 2}},
        {Bank_F, 0x89, Area::BgA, {1, 3}},
        {Bank_F, 0x91, Area::BgA, {4, 6}},
        {Bank_F, 0x99, Area::BgA, {5, 7}},
        {Bank_F, 0x82, Area::ObjA, {0, 2}},
        {Bank_F, 0x9A, Area::ObjA, {5, 7}},
        {Bank_F, 0x83, Area::TexPal, {0}},
        {Bank_F, 0x8B, Area::TexPal, {1}},
        {Bank_F, 0x93, Area::TexPal, {4}},
        {Bank_F, 0x9B, Area::TexPal, {5}},
        {Bank_F, 0x84, Area::BgExtA, {0, 1}},
        {Bank_F, 0x8C, Area::BgExtA, {2, 3}},
        {Bank_F, 0x85, Area::ObjExtA, {0}},
        {Bank_F, 0x86, Area::None, {}},
        {Bank_G, 0x80, Area::Lcdc, {0}},
        {Bank_G, 0x89, Area::BgA, {1, 3}},
        {Bank_G, 0x92, Area::ObjA, {4, 6}},
        {Bank_G, 0x9B, Area::TexPal, {5}},
        {Bank_G, 0x84, Area::BgExtA, {0, 1}},
        {Bank_G, 0x85, Area::ObjExtA, {0}},
        {Bank_H, 0x80, Area::Lcdc, {0}},
        {Bank_H, 0x81, Area::BgB, {0, 1, 4, 5}},
        {Bank_H, 0x82, Area::BgExtB, {0, 1, 2, 3}},
        {Bank_H, 0x83, Area::None, {}},
        {Bank_I, 0x80, Area::Lcdc, {0}},
        {Bank_I, 0x81, Area::BgB, {2, 3, 6, 7}},
        {Bank_I, 0x82, Area::ObjB, {0, 1, 2, 3, 4, 5, 6, 7}},
        {Bank_I, 0x83, Area::ObjExtB, {0}},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bank " << c.bank << " cnt 0x" << std::hex << int(c.cnt));
        gpu().Reset();
        MapBank(gpu(), c.bank, c.cnt);
        std::set<u32> expected(c.slots.begin(), c.slots.end());
        for (Area a : kAllAreas) {
            AreaSets s = SetsOf(gpu(), a);
            for (u32 slot = 0; slot < s.count; slot++) {
                bool want = a == c.area && expected.count(slot);
                EXPECT_EQ(s.sets[slot], want ? 1u << c.bank : 0u) << "area " << int(a) << " slot " << slot;
            }
        }
        // Disabling the bank again takes it out of everything.
        MapBank(gpu(), c.bank, c.cnt & 0x7F);
        for (Area a : kAllAreas) {
            AreaSets s = SetsOf(gpu(), a);
            for (u32 slot = 0; slot < s.count; slot++) EXPECT_EQ(s.sets[slot], 0u);
        }
    }
}

TEST_F(GpuVram, ControlBytesAreStoredMasked) {
    const struct {
        u32 bank;
        u8 stored;
    } cases[] = {{Bank_A, 0x9B}, {Bank_B, 0x9B}, {Bank_C, 0x9F}, {Bank_D, 0x9F}, {Bank_E, 0x87},
                 {Bank_F, 0x9F}, {Bank_G, 0x9F}, {Bank_H, 0x83}, {Bank_I, 0x83}};
    for (const auto& c : cases) {
        MapBank(gpu(), c.bank, 0xFF);
        EXPECT_EQ(gpu().VRAMCNT[c.bank], c.stored) << c.bank;
    }
}

TEST_F(GpuVram, BanksRepeatAcrossTheSlotsTheyFill) {
    for (u32 b : {Bank_F, Bank_H, Bank_I}) FillBank(b);
    struct Read {
        u32 addr;
        u32 bank;
        u32 bankOffset;
    };
    struct Case {
        u32 bank;
        u8 cnt;
        std::vector<Read> reads;
    };
    // clang-format off
    const Case cases[] = {
        {Bank_F, 0x81, {{0x06000000, Bank_F, 0}, {0x06008010, Bank_F, 0x10}}},
        {Bank_F, 0x89, {{0x06004000, Bank_F, 0}, {0x0600C002, Bank_F, 2}}},
        {Bank_F, 0x91, {{0x06010000, Bank_F, 0}, {0x06018ABC, Bank_F, 0xABC}}},
        {Bank_H, 0x81, {{0x06200000, Bank_H, 0}, {0x06204000, Bank_H, 0x4000}, {0x06210000, Bank_H, 0},
                        {0x06217FFE, Bank_H, 0x7FFE}}},
        {Bank_I, 0x81, {{0x06208000, Bank_I, 0}, {0x0620C000, Bank_I, 0}, {0x06218000, Bank_I, 0},
                        {0x0621C100, Bank_I, 0x100}}},
        {Bank_I, 0x82, {{0x06600000, Bank_I, 0}, {0x06604000, Bank_I, 0}, {0x0661C123, Bank_I, 0x122}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        MapBank(gpu(), c.bank, c.cnt);
        for (const Read& r : c.reads) {
            u32 area = (r.addr >> 21) & 3;
            u16 got = area == 0   ? gpu().ReadVramBgA<u16>(r.addr)
                      : area == 1 ? gpu().ReadVramBgB<u16>(r.addr)
                                  : gpu().ReadVramObjB<u16>(r.addr);
            EXPECT_EQ(got, Pattern(r.bank, r.bankOffset)) << std::hex << r.addr;
        }
        MapBank(gpu(), c.bank, 0x80);
    }
    // The fast path and the slow path agree on every width.
    MapBank(gpu(), Bank_F, 0x81);
    EXPECT_EQ(gpu().ReadVramBgA<u32>(0x06008004), u32(Pattern(Bank_F, 4)) | u32(Pattern(Bank_F, 6)) << 16);
    EXPECT_EQ(gpu().ReadVramBgA<u8>(0x06008005), u8(Pattern(Bank_F, 4) >> 8));
}

TEST_F(GpuVram, OverlappingBanksReadAsOrAndWritesReachAll) {
    FillBank(Bank_A);
    FillBank(Bank_B);
    MapBank(gpu(), Bank_A, 0x81);
    MapBank(gpu(), Bank_B, 0x81);
    EXPECT_EQ(gpu().flatBlock[0], nullptr);
    EXPECT_EQ(gpu().ReadVramBgA<u16>(0x06000000), u16(Pattern(Bank_A, 0) | Pattern(Bank_B, 0)));
    EXPECT_EQ(gpu().ReadVramBgA<u32>(0x06001234),
              (u32(Pattern(Bank_A, 0x1234)) | u32(Pattern(Bank_A, 0x1236)) << 16) |
                  (u32(Pattern(Bank_B, 0x1234)) | u32(Pattern(Bank_B, 0x1236)) << 16));
    gpu().WriteVramBgA<u16>(0x06000010, 0xBEEF);
    u16 a, b;
    std::memcpy(&a, gpu().bankBase[Bank_A] + 0x10, 2);
    std::memcpy(&b, gpu().bankBase[Bank_B] + 0x10, 2);
    EXPECT_EQ(a, 0xBEEF);
    EXPECT_EQ(b, 0xBEEF);
    // Unaligned accesses act on the aligned unit, as the bus does.
    gpu().WriteVramBgA<u32>(0x06000023, 0x11223344);
    EXPECT_EQ(gpu().ReadVramBgA<u32>(0x06000020), 0x11223344u);
}

TEST_F(GpuVram, UnmappedSpaceReadsZeroAndTakesNoWrites) {
    FillBank(Bank_C);
    MapBank(gpu(), Bank_C, 0x85); // enabled, but MST 5 maps nowhere
    EXPECT_EQ(gpu().ReadVramLcdc<u16>(0x06840000), 0);
    EXPECT_EQ(gpu().ReadVramBgA<u32>(0x06000000), 0u);
    EXPECT_EQ(gpu().ReadVramObjA<u16>(0x06400000), 0);
    EXPECT_EQ(gpu().ReadVramBgB<u8>(0x06200000), 0);
    EXPECT_EQ(gpu().ReadVramObjB<u16>(0x06600000), 0);
    gpu().WriteVramBgA<u16>(0x06000000, 0x1234);
    gpu().WriteVramLcdc<u16>(0x06840000, 0x1234);
    MapBank(gpu(), Bank_C, 0x80);
    EXPECT_EQ(gpu().ReadVramLcdc<u16>(0x06840000), Pattern(Bank_C, 0));

    // LCDC: address bits 20-22 mirror; blocks past bank I are empty.
    FillBank(Bank_A);
    FillBank(Bank_I);
    EXPECT_EQ(gpu().ReadVramLcdc<u8>(0x06900000), gpu().ReadVramLcdc<u8>(0x06800000));
    EXPECT_EQ(gpu().ReadVramLcdc<u16>(0x06F00002), Pattern(Bank_A, 2));
    EXPECT_EQ(gpu().ReadVramLcdc<u16>(0x068A0002), Pattern(Bank_I, 2));
    EXPECT_EQ(gpu().ReadVramLcdc<u16>(0x068A4000), 0);
    EXPECT_EQ(gpu().ReadVramLcdc<u32>(0x068FFFFC), 0u);
    gpu().WriteVramLcdc<u16>(0x068A4000, 0xFFFF);
}

TEST_F(GpuVram, BankCOnTheArm7SetsVramstatAndMarksItselfDirty) {
    gpu().ResetVramCache();
    MapBank(gpu(), Bank_C, 0x82);
    EXPECT_EQ(gpu().VRAMSTAT, 1);
    EXPECT_EQ(gpu().vramMapArm7[0], 1u << Bank_C);
    for (u64 w : gpu().vramDirty[Bank_C]) EXPECT_EQ(w, ~0ull);
    MapBank(gpu(), Bank_D, 0x8A);
    EXPECT_EQ(gpu().VRAMSTAT, 3);
    EXPECT_EQ(gpu().vramMapArm7[1], 1u << Bank_D);
    MapBank(gpu(), Bank_C, 0x84);
    EXPECT_EQ(gpu().VRAMSTAT, 2);
    MapBank(gpu(), Bank_D, 0x02);
    EXPECT_EQ(gpu().VRAMSTAT, 0);
    EXPECT_EQ(gpu().vramMapArm7[1], 0u);
}

TEST_F(GpuVram, RewritingTheSameControlByteChangesNothing) {
    MapBank(gpu(), Bank_A, 0x81);
    VramTrackBg& track = gpu().vramTrackBgA;
    gpu().MakeFlatBgA(track.DeriveDirty(gpu().vramMapBgA, gpu()));
    EXPECT_FALSE(track.DeriveDirty(gpu().vramMapBgA, gpu()).Any());
    MapBank(gpu(), Bank_A, 0x81);
    EXPECT_FALSE(track.DeriveDirty(gpu().vramMapBgA, gpu()).Any());
    // A remap is noticed even when the bank comes back to the same place.
    MapBank(gpu(), Bank_A, 0x80);
    MapBank(gpu(), Bank_A, 0x81);
    EXPECT_FALSE(track.DeriveDirty(gpu().vramMapBgA, gpu()).Any());
    MapBank(gpu(), Bank_A, 0x89);
    auto dirty = track.DeriveDirty(gpu().vramMapBgA, gpu());
    // Slots 0-7 lost bank A, slots 8-15 gained it: 16 slots of 32 units.
    EXPECT_EQ(dirty.bits[0], ~0ull);
    EXPECT_EQ(dirty.bits[7], ~0ull);
    EXPECT_EQ(dirty.bits[8], 0ull);
}

TEST_F(GpuVram, FlatCopiesFollowWritesAndRemapsUnitByUnit) {
    FillBank(Bank_A);
    FillBank(Bank_B);
    MapBank(gpu(), Bank_A, 0x81);
    MapBank(gpu(), Bank_B, 0x89);
    gpu().ResetVramCache();

    VramTrackBg& track = gpu().vramTrackBgA;
    auto first = track.DeriveDirty(gpu().vramMapBgA, gpu());
    for (u64 w : first.bits) EXPECT_EQ(w, ~0ull); // every slot, mapped or not
    std::memset(gpu().flatBgA, 0xAA, sizeof(gpu().flatBgA));
    EXPECT_TRUE(gpu().MakeFlatBgA(first));
    for (u32 off = 0; off < 512 * 1024; off += 0x1002) {
        u16 flat;
        std::memcpy(&flat, gpu().flatBgA + off, 2);
        ASSERT_EQ(flat, gpu().ReadVramBgA<u16>(0x06000000 + off)) << std::hex << off;
    }
    EXPECT_EQ(gpu().flatBgA[0x50000], 0); // unmapped slots come out as zeros

    // Nothing changed: nothing to copy.
    EXPECT_FALSE(gpu().MakeFlatBgA(track.DeriveDirty(gpu().vramMapBgA, gpu())));

    // One write dirties exactly its 512-byte unit.
    gpu().WriteVramBgA<u16>(0x06020402, 0x7777); // bank B, unit 2 of slot 8
    auto one = track.DeriveDirty(gpu().vramMapBgA, gpu());
    u32 expectedUnit = 0x20400 / 512;
    for (u32 w = 0; w < one.kWords; w++)
        EXPECT_EQ(one.bits[w], w == expectedUnit / 64 ? 1ull << (expectedUnit % 64) : 0ull);
    EXPECT_TRUE(gpu().MakeFlatBgA(one));
    u16 flat;
    std::memcpy(&flat, gpu().flatBgA + 0x20402, 2);
    EXPECT_EQ(flat, 0x7777);

    // An overlap is built as the OR of the banks.
    MapBank(gpu(), Bank_B, 0x81);
    gpu().MakeFlatBgA(track.DeriveDirty(gpu().vramMapBgA, gpu()));
    std::memcpy(&flat, gpu().flatBgA + 0x100, 2);
    EXPECT_EQ(flat, u16(Pattern(Bank_A, 0x100) | Pattern(Bank_B, 0x100)));
}

TEST_F(GpuVram, SmallAreasTrackTheirBanks) {
    FillBank(Bank_E);
    FillBank(Bank_F);
    FillBank(Bank_I);
    MapBank(gpu(), Bank_E, 0x84); // engine A BG extended palettes, first 32 KiB of E
    MapBank(gpu(), Bank_F, 0x85); // engine A OBJ extended palette
    MapBank(gpu(), Bank_I, 0x83); // engine B OBJ extended palette
    gpu().ResetVramCache();
    gpu().MakeFlatBgExtPalA(gpu().vramTrackBgExtPalA.DeriveDirty(gpu().vramMapBgExtPalA, gpu()));
    gpu().MakeFlatObjExtPalA(gpu().vramTrackObjExtPalA.DeriveDirty(&gpu().vramMapObjExtPalA, gpu()));
    gpu().MakeFlatObjExtPalB(gpu().vramTrackObjExtPalB.DeriveDirty(&gpu().vramMapObjExtPalB, gpu()));
    u16 v;
    std::memcpy(&v, gpu().engineA.GetBgExtPal(3, 15) + 2, 2);
    EXPECT_EQ(v, Pattern(Bank_E, 3 * 8192 + 15 * 512 + 2));
    std::memcpy(&v, gpu().engineA.GetObjExtPal() + 0x1FFE, 2);
    EXPECT_EQ(v, Pattern(Bank_F, 0x1FFE));
    std::memcpy(&v, gpu().engineB.GetObjExtPal() + 0x20, 2);
    EXPECT_EQ(v, Pattern(Bank_I, 0x20));

    // Texture slots are whole 128 KiB banks.
    FillBank(Bank_D);
    MapBank(gpu(), Bank_D, 0x9B);
    auto tex = gpu().vramTrackTexture.DeriveDirty(gpu().vramMapTexture, gpu());
    EXPECT_TRUE(gpu().MakeFlatTexture(tex));
    std::memcpy(&v, gpu().flatTexture + 3 * 0x20000 + 0x1FFFE, 2);
    EXPECT_EQ(v, Pattern(Bank_D, 0x1FFFE));
    EXPECT_FALSE(gpu().MakeFlatTexture(gpu().vramTrackTexture.DeriveDirty(gpu().vramMapTexture, gpu())));
}

} // namespace
} // namespace gpu_vram_test
} // namespace Tessarin
