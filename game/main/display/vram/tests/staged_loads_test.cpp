// Staged extended-palette and texture loads over the real bank mapping:
// begin, copy and end, and the texture straddle rules.
#include <cstring>
#include <optional>

#include "game/main/display/tests/display_test.h"

namespace staged_loads_test {
namespace {

using namespace displaytest;

constexpr u32 kRecord = 0x02100000, kGxBlock = 0x02100080, kBgExt = 0x02100100, kObjExt = 0x02100140,
              kSubBgExt = 0x02100180, kSubObjExt = 0x021001C0, kTex = 0x02100200, kTexPal = 0x02100240,
              kLayout = 0x02100300, kTexPalTable = 0x02100400, kSrc = 0x02110000;
constexpr u32 kCpu32 = SysCpuCopy32_routine.address, kDma32 = SysDmaCopy32_routine.address,
              kDma32Async = SysDmaCopy32Async_routine.address, kDmaWait = SysDmaWait_routine.address;

u32 VramCnt(u32 bank) { return bank < 7 ? 0x04000240 + bank : 0x04000241 + bank; }

class StagedLoadsTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Pool(0x020763A4, kRecord);
        Pool(0x020763A8, kRecord + 0x40);
        for (u32 bank = 0; bank < 9; bank++) Pool(0x02076440 + 4 * bank, VramCnt(bank));
        Pool(0x02076EAC, SysVramMapLcdc_routine.address);
        Pool(0x02076BB0, 0x04000060);
        Pool(0x02076BB4, 0xFFFE);
        Pool(0x02077040, 0x04001000);
        Pool(0x020770C0, 0x04001000);
        Pool(0x020761AC, kGxBlock);
        Plant32(kGxBlock + 4, 0xFFFFFFFF);
        Pool(0x02078460, kBgExt), Pool(0x020784B4, kBgExt);
        Pool(0x02078464, 0x06880000), Pool(0x02078468, 0x06894000), Pool(0x0207846C, 0x06890000);
        Pool(0x020784F4, kObjExt), Pool(0x02078540, kObjExt);
        Pool(0x020784F8, 0x06894000), Pool(0x020784FC, 0x06890000);
        Pool(0x02078558, kSubBgExt), Pool(0x02078598, kSubBgExt);
        Pool(0x020785B0, kSubObjExt), Pool(0x020785F0, kSubObjExt);
        Pool(0x0207864C, kTex), Pool(0x02078788, kTex), Pool(0x020787D8, kTex);
        Pool(0x02078640, kLayout), Pool(0x02078644, kLayout + 2), Pool(0x02078648, kLayout + 4);
        Pool(0x02078808, kTexPal), Pool(0x02078878, kTexPal), Pool(0x020788BC, kTexPal);
        Pool(0x0207880C, kTexPalTable);
        // Layout of A+B (mask 3): one run at 0x06800000; A+C (mask 5): two parts.
        const u16 layout3[3] = {0x06800, 0, 0x40};
        const u16 layout5[3] = {0x06800, 0x06840, 0x20};
        for (u32 k = 0; k < 3; k++) {
            nds->Poke16(kLayout + 3 * 6 + 2 * k, layout3[k]);
            nds->Poke16(kLayout + 5 * 6 + 2 * k, layout5[k]);
        }
        nds->Poke16(kTexPalTable + 2 * 2, 0x06890); // F
        nds->Poke16(kTexPalTable + 2 * 6, 0x06890); // F+G
    }
    void SetChannel(u32 c) { Plant32(kGxBlock + 4, c); }
};

TEST_F(StagedLoadsTest, ExtendedPaletteBeginMapsTheBanksForTheCpuAndEndGivesThemBack) {
    // Bank E as BG extended palettes: begin, CPU copy into the LCDC view, end.
    Call(SysVramSetBgExtPal_routine, {0x10});
    SetIo32(0x04000000, 0x40000000);
    PlantDistinct(kBgExt + 8, 20, 1);
    nds->Poke16(kRecord + 0, 0x0100);
    MemoryWatch watch = WatchMemory();
    Call(SysBgExtPalBeginLoad_routine, {});
    // In RAM: the use's banks noted and released to the LCDC use, where they lie, slot 0.
    // The bank and display registers are read back below (their bytes in the watch are not the registers).
    std::vector<ChangedBytes> rows = {At32(kBgExt + 20, 0x10), At32(kBgExt + 16, 0x06880000), At32(kBgExt + 12, 0),
                                      At16(kRecord + 14, 0), At16(kRecord + 0, 0x0110)};
    for (const ChangedBytes& b : watch.AsLeftWithin({{0x04000000, 0x04000004}, {0x04000240, 0x0400024A}}))
        rows.push_back(b);
    watch.ExpectChanges(rows);
    EXPECT_EQ(Io8(VramCnt(4)), 0x80);
    EXPECT_EQ(Io32(0x04000000) & 0x40000000, 0u);
    EXPECT_EQ(Peek32(kBgExt + 20), 0x10u);
    EXPECT_EQ(Peek32(kBgExt + 16), 0x06880000u);
    EXPECT_EQ(Peek32(kBgExt + 12), 0u);
    SetIo32(Peek32(kBgExt + 16) + 0x2000, 0x7C1F03E0);
    // A stale slot with both halves set: the end clears the whole word.
    Plant32(kBgExt + 12, 0x5A5AA5A5);
    {
        MemoryWatch end = WatchMemory();
        Call(SysBgExtPalEndLoad_routine, {});
        end.ExpectChangesWithin(kFlatMemory,
                                {At16(kRecord + 0, 0x0100), At16(kRecord + 14, 0x10), ZerosAt(kBgExt + 12, 12)});
        end.ExpectFieldWidths([](u32 a) -> u32 { return a >= kBgExt + 12 && a < kBgExt + 24 && a % 4 == 0 ? 4 : 0; });
    }
    EXPECT_EQ(Io8(VramCnt(4)), 0x84);
    EXPECT_EQ(Io32(0x04000000) & 0x40000000, 0x40000000u);
    EXPECT_EQ(Bytes(kBgExt + 12, 12), std::vector<u8>(12, 0));
    u32 word;
    std::memcpy(&word, &nds->gpu.vram[0x80000 + 0x2000], 4); // bank E follows A-D (4 x 128 KiB)
    EXPECT_EQ(word, 0x7C1F03E0u);

    // Where each bank set lies; an unknown set leaves the address fields.
    struct Case {
        u32 banks;
        u32 address, slot;
    };
    // The stale fields have both halves set, so that each store shows as a whole word.
    for (const Case& c : {Case{0x40, 0x06894000, 0x4000}, Case{0x60, 0x06890000, 0}, Case{0x20, 0x06890000, 0},
                          Case{0x08, 0x1234AAAA, 0x5678BBBB}}) {
        Plant32(kBgExt + 16, 0x1234AAAA), Plant32(kBgExt + 12, 0x5678BBBB);
        nds->Poke16(kRecord + 14, static_cast<u16>(c.banks));
        const u32 lcdc = Peek16(kRecord);
        MemoryWatch watch = WatchMemory();
        Call(SysBgExtPalBeginLoad_routine, {});
        watch.ExpectChangesWithin(kFlatMemory,
                                  {At16(kRecord, lcdc | c.banks), At16(kRecord + 14, 0), At32(kBgExt + 20, c.banks),
                                   At32(kBgExt + 16, c.address), At32(kBgExt + 12, c.slot)});
        EXPECT_EQ(Peek32(kBgExt + 16), c.address) << c.banks;
        EXPECT_EQ(Peek32(kBgExt + 12), c.slot) << c.banks;
    }
}

TEST_F(StagedLoadsTest, EveryGroupPairsItsResetWithItsSetter) {
    struct Case {
        const fen::Routine* setter;
        const fen::Routine* begin;
        const fen::Routine* end;
        u32 banks, state, field;
        u8 value;
        u32 use;                                    // the group's use field in the bank record
        std::vector<std::pair<u32, u32>> addresses; // the state's LCDC address fields the begin notes
    };
    // clang-format off
    const Case cases[] = {
        {&SysVramSetObjExtPal_routine, &SysObjExtPalBeginLoad_routine, &SysObjExtPalEndLoad_routine, 0x40, kObjExt, 8, 0x85, 16, {{4, 0x06894000}}},
        {&SysVramSetSubBgExtPal_routine, &SysSubBgExtPalBeginLoad_routine, &SysSubBgExtPalEndLoad_routine, 0x80, kSubBgExt, 0, 0x82, 22, {}},
        {&SysVramSetSubObjExtPal_routine, &SysSubObjExtPalBeginLoad_routine, &SysSubObjExtPalEndLoad_routine, 0x100, kSubObjExt, 24, 0x83, 24, {}},
        {&SysVramSetTex_routine, &SysTexBeginLoad_routine, &SysTexEndLoad_routine, 0x05, kTex, 20, 0x83, 8, {{4, 0x06800000}, {24, 0x06840000}, {28, 0x20000}}},
        {&SysVramSetTexPal_routine, &SysTexPalBeginLoad_routine, &SysTexPalEndLoad_routine, 0x20, kTexPal, 12, 0x83, 10, {{8, 0x06890000}}},
    };
    // clang-format on
    // The bank registers are bytes: each store is one bank's byte, and WRAMCNT between them stays.
    auto expectBankStoresAreBytes = [](MemoryWatch& watch) {
        for (const BusStore& s : HardwareStores(watch)) {
            if (s.address < 0x04000240 || s.address >= 0x0400024A) continue;
            EXPECT_EQ(s.width, 1u) << std::hex << s.address;
            EXPECT_NE(s.address, 0x04000247u);
        }
    };
    // The state's notes are words, the bank record's use fields halfwords: a zero stored a halfword wide
    // over a small bank mask leaves the same bytes.
    auto expectFieldWidths = [](MemoryWatch& watch, const Case& c) {
        watch.ExpectFieldWidths([&c](u32 a) -> u32 {
            if (a == kRecord || a == kRecord + c.use) return 2;
            return a >= c.state && a < c.state + 32 && (a - c.state) % 4 == 0 ? 4 : 0;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.begin->address);
        nds->gpu.Reset();
        Call(*c.setter, {c.banks});
        // In RAM the begin hands the banks to the LCDC use and notes them and where they lie; the end
        // gives them back and clears its notes. The bank registers are read back.
        const u32 lcdc = Peek16(kRecord);
        {
            std::vector<ChangedBytes> rows = {At16(kRecord, lcdc | c.banks), At16(kRecord + c.use, 0),
                                              At32(c.state + c.field, c.banks)};
            for (const auto& [offset, value] : c.addresses) rows.push_back(At32(c.state + offset, value));
            MemoryWatch watch = WatchMemory();
            Call(*c.begin, {});
            watch.ExpectChangesWithin(kFlatMemory, rows);
            expectBankStoresAreBytes(watch);
            expectFieldWidths(watch, c);
        }
        EXPECT_EQ(Peek32(c.state + c.field), c.banks);
        const u32 firstBank = static_cast<u32>(__builtin_ctz(c.banks));
        EXPECT_EQ(Io8(VramCnt(firstBank)), 0x80);
        {
            std::vector<ChangedBytes> rows = {At16(kRecord, lcdc), At16(kRecord + c.use, c.banks),
                                              At32(c.state + c.field, 0)};
            for (const auto& [offset, value] : c.addresses) rows.push_back(At32(c.state + offset, 0));
            MemoryWatch watch = WatchMemory();
            Call(*c.end, {});
            watch.ExpectChangesWithin(kFlatMemory, rows);
            expectBankStoresAreBytes(watch);
            expectFieldWidths(watch, c);
        }
        EXPECT_EQ(Io8(VramCnt(firstBank)), c.value);
        EXPECT_EQ(Peek32(c.state + c.field), 0u);
    }
    EXPECT_EQ(Peek32(kTex + 4), 0u);

    // The LCDC addresses the begin routines note.
    Call(SysVramSetObjExtPal_routine, {0x20});
    Call(SysObjExtPalBeginLoad_routine, {});
    EXPECT_EQ(Peek32(kObjExt + 4), 0x06890000u);
    Call(SysObjExtPalEndLoad_routine, {});
    Call(SysVramSetObjExtPal_routine, {0x40}); // bank G's LCDC address
    Call(SysObjExtPalBeginLoad_routine, {});
    EXPECT_EQ(Peek32(kObjExt + 4), 0x06894000u);
    Call(SysObjExtPalEndLoad_routine, {});
    Call(SysVramSetTex_routine, {0x05});
    Call(SysTexBeginLoad_routine, {});
    EXPECT_EQ(Peek32(kTex + 4), 0x06800000u);
    EXPECT_EQ(Peek32(kTex + 24), 0x06840000u);
    EXPECT_EQ(Peek32(kTex + 28), 0x20000u);
    Call(SysVramSetTexPal_routine, {0x60});
    Call(SysTexPalBeginLoad_routine, {});
    EXPECT_EQ(Peek32(kTexPal + 8), 0x06890000u);
}

TEST_F(StagedLoadsTest, EndWaitsForTheGraphicsChannelOnlyWhenThereIsOne) {
    Record<kDmaWait>();
    for (u32 channel : {0xFFFFFFFFu, 2u}) {
        SetChannel(channel);
        callLog.clear();
        // Bank H with the LCDC use (besides bank A) while loaded.
        PlantZero(kRecord, 0x20);
        Plant32(kSubBgExt, 0x80);
        const u32 lcdc = 0x81;
        nds->Poke16(kRecord, static_cast<u16>(lcdc));
        MemoryWatch watch = WatchMemory();
        Call(SysSubBgExtPalEndLoad_routine, {});
        watch.ExpectChangesWithin(kFlatMemory,
                                  {At16(kRecord, lcdc & ~0x80u), At16(kRecord + 22, 0x80), At32(kSubBgExt, 0)});
        ExpectCallList(channel == 2 ? std::vector<CallRow>{{kDmaWait, {2}}} : std::vector<CallRow>{}); // (channel)
    }
}

TEST_F(StagedLoadsTest, TextureBlocksAcrossTheSplitGoInTwoParts) {
    Record<kCpu32>(), Record<kDma32>();
    static std::vector<std::vector<u32>> async;
    async.clear();
    Double(kDma32Async, [] {
        u32* r = recomp.regs;
        async.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)});
        fen::ReturnToLr();
    });
    const u32 a = 0x06800000, b = 0x06840000, split = 0x20000;
    Plant32(kTex + 4, a), Plant32(kTex + 24, b), Plant32(kTex + 28, split);
    SetChannel(1);
    struct Expect {
        u32 callee, src, dst, size;
    };
    struct Case {
        u32 second, offset, size;
        std::vector<Expect> copies;
    };
    const Case cases[] = {
        {b, 0x1FFF0, 0x40, {{kCpu32, kSrc, a + 0x1FFF0, 0x10}, {kDma32Async, kSrc + 0x10, b, 0x30}}},
        {b, 0x20000, 0x40, {{kDma32Async, kSrc, b, 0x40}}},
        {b, 0x20100, 0x40, {{kDma32Async, kSrc, b + 0x100, 0x40}}},
        {b, 0x100, 0x30, {{kDma32Async, kSrc, a + 0x100, 0x30}}}, // small, yet by DMA
        {b, 0x1FFC0, 0x40, {{kDma32, kSrc, a + 0x1FFC0, 0x40}, {kDma32Async, kSrc + 0x40, b, 0}}},
        {b, 0x1FFBF, 0x40, {{kDma32Async, kSrc, a + 0x1FFBF, 0x40}}}, // ends one byte before the split
        // The part before the split goes by CPU up to 48 bytes, by DMA from 49.
        {b, 0x1FFD0, 0x40, {{kCpu32, kSrc, a + 0x1FFD0, 0x30}, {kDma32Async, kSrc + 0x30, b, 0x10}}},
        {b, 0x1FFCF, 0x40, {{kDma32, kSrc, a + 0x1FFCF, 0x31}, {kDma32Async, kSrc + 0x31, b, 0x0F}}},
        {0, 0x30000, 0x40, {{kDma32Async, kSrc, a + 0x30000, 0x40}}}, // one run only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset << " " << c.size);
        Plant32(kTex + 24, c.second);
        callLog.clear(), async.clear();
        MemoryWatch watch = WatchMemory();
        Call(SysTexLoad_routine, {kSrc, c.offset, c.size});
        watch.ExpectUnchanged();
        std::vector<Expect> got;
        size_t nextAsync = 0;
        for (const CallRecord& call : callLog) {
            if (call.address == kCpu32) {
                got.push_back({kCpu32, call.r0, call.r1, call.r2});
            } else {
                EXPECT_EQ(call.r0, 1u) << "the graphics channel";
                got.push_back({kDma32, call.r1, call.r2, call.r3});
            }
        }
        for (; nextAsync < async.size(); nextAsync++) {
            const auto& w = async[nextAsync];
            EXPECT_EQ(w[0], 1u);
            EXPECT_EQ(w[4], 0u); // no callback
            EXPECT_EQ(w[5], 0u); // and no argument for it
            got.push_back({kDma32Async, w[1], w[2], w[3]});
        }
        // The part before the split whole: (source, destination, size) by CPU, (channel 1, ...) by DMA.
        std::vector<CallRow> before;
        for (const Expect& e : c.copies) {
            if (e.callee == kCpu32) before.push_back({kCpu32, {e.src, e.dst, e.size}});
            if (e.callee == kDma32) before.push_back({kDma32, {1, e.src, e.dst, e.size}});
        }
        ExpectCallList(before);
        ASSERT_EQ(got.size(), c.copies.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].callee, c.copies[i].callee) << i;
            EXPECT_EQ(got[i].src, c.copies[i].src) << i;
            EXPECT_EQ(got[i].dst, c.copies[i].dst) << i;
            EXPECT_EQ(got[i].size, c.copies[i].size) << i;
        }
    }

    // Without a channel the texture-palette copy is a CPU copy.
    SetChannel(0xFFFFFFFF);
    Plant32(kTexPal + 8, 0x06890000);
    callLog.clear();
    MemoryWatch watch = WatchMemory();
    Call(SysTexPalLoad_routine, {kSrc, 0x10, 8});
    watch.ExpectUnchanged();
    ExpectCallList({{kCpu32, {kSrc, 0x06890010, 8}}}); // (source, destination, size)

    // With one, a DMA copy on that channel with neither callback nor argument.
    SetChannel(3);
    callLog.clear(), async.clear();
    MemoryWatch dma = WatchMemory();
    Call(SysTexPalLoad_routine, {kSrc, 0x10, 8});
    dma.ExpectUnchanged();
    ExpectCallList({});
    EXPECT_EQ(async, (std::vector<std::vector<u32>>{{3, kSrc, 0x06890010, 8, 0, 0}}));
}

} // namespace
} // namespace staged_loads_test
