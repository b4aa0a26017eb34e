// The stop-screen display reset on the real console.
#include "game/main/display/tests/display_test.h"

namespace stop_screen_test {
namespace {

using namespace displaytest;

constexpr u32 kRecord = 0x02100000, kLockBlock = 0x02100080, kFlag = 0x021000A0, kSavedMode = 0x021000A4,
              kWord = 0x021000B0, kBuffer = 0x02130000, kPacked = 0x02140000, kUnpacked = 0x02150000;

u32 VramCnt(u32 bank) { return bank < 7 ? 0x04000240 + bank : 0x04000241 + bank; }

class StopScreenTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Pool(0x020763A4, kRecord);
        for (u32 bank = 0; bank < 9; bank++) {
            Pool(0x02076440 + 4 * bank, VramCnt(bank));
            Pool(0x02077274 + 4 * bank, VramCnt(bank));
        }
        Pool(0x02077298, kLockBlock + 2);
        Pool(0x02076EAC, SysVramMapLcdc_routine.address);
        for (u32 pool : {0x02076250u, 0x0207629Cu, 0x020762FCu}) Pool(pool, kFlag);
        for (u32 pool : {0x02076254u, 0x02076298u, 0x02076300u}) Pool(pool, kSavedMode);
        Pool(0x02076304, 0xFFFCFFF0);
        Pool(0x0200B874, kWord);
        Pool(0x0200B878, 0x1FF);
        Pool(0x0200B87C, 0x07000400);
        Pool(0x0200B880, 0x05000400);
        Pool(0x0200B884, kPacked);
        Pool(0x0200B888, kUnpacked);
        Pool(0x0200B88C, 0x0400006C);
        Pool(0x0200B890, 0x0400106C);
        Record<SysBankUnlock_routine.address>();
        Double(SndClientBlockGet_routine.address, [] {
            recomp.regs[0] = kBuffer;
            fen::ReturnToLr();
        });
        // The DMA stop and the unpacker see the word's bit 16 while they run.
        Double(SysDmaStopChannel_routine.address, [] {
            seen->push_back({0x0207C164, recomp.regs[0], RecompRead32(kWord), 0});
            fen::ReturnToLr();
        });
        Double(ResUnpackWords_routine.address, [] {
            u32* r = recomp.regs;
            seen->push_back({r[0], r[1], r[2], RecompRead32(kWord)});
            fen::ReturnToLr();
        });
        seen = &log;
    }
    struct Seen {
        u32 a, b, c, d;
    };
    static inline std::vector<Seen>* seen = nullptr;
    std::vector<Seen> log;
};

TEST_F(StopScreenTest, TheEmptyStubReturnsAtOnce) {
    MemoryWatch watch = WatchMemory();
    Call(GfxStubNop_routine, {0x02000000, 1, 2, 3});
    watch.ExpectStores({});
    watch.ExpectUnchanged();
}

TEST_F(StopScreenTest, ClearsBothEnginesPlacesTheStopImageAndShowsIt) {
    for (u32 a = 0x07000000; a < 0x07000800; a += 4) SetIo32(a, 0x01230123);
    for (u32 a = 0x05000000; a < 0x05000800; a += 4) SetIo32(a, 0x7FFF7FFF);
    nds->gpu.vram[0x12345] = 0x77;
    Call(SysVramSetBg_routine, {0x1});
    Call(SysVramSetSubObj_routine, {0x100});
    for (u32 i = 0; i < 0xC000; i += 4) Plant32(kPacked + i, i * 2654435761u);
    Plant32(kWord, 0x80010001);
    SetIo32(0x04000000, 0x00011F00);
    LogStores();
    const u32 lcdc = Peek16(kRecord) | 0x1FF;
    nds->Poke16(kLockBlock + 2, 0x45); // the VRAM lock id
    // The nine uses in the order they are disabled, each unlocking the banks it held.
    std::vector<ArgList> unlocks;
    for (u32 use : {2u, 4u, 14u, 16u, 8u, 10u, 18u, 20u, 22u}) unlocks.push_back({Peek16(kRecord + use), 0x45});
    MemoryWatch watch = WatchMemory();
    Call(DispStopReset_routine, {}, {}, 400000);
    // In RAM: the nine uses released (ARM7, the clear image and the sub OBJ
    // extended palettes are not among them), every bank added to the LCDC
    // use, the display flag and mode, and the image copied into the buffer;
    // the word's bit 16 is back. The registers and video memory are read back below.
    std::vector<ChangedBytes> rows = {At16(kRecord, lcdc),
                                      At16(kFlag, 1),
                                      At16(kSavedMode, 2),
                                      {kBuffer, Bytes(kPacked, 0xC000)},
                                      watch.Kept(kWord, 4)};
    for (u32 use : {2u, 4u, 14u, 16u, 8u, 10u, 18u, 20u, 22u}) rows.push_back(At16(kRecord + use, 0));
    watch.ExpectChangesWithin(kFlatMemory, rows);

    for (u32 a = 0x07000000; a < 0x07000800; a += 4) ASSERT_EQ(Io32(a), 0xC0u) << std::hex << a;
    for (u32 a = 0x05000000; a < 0x05000800; a += 4) ASSERT_EQ(Io32(a), 0u) << std::hex << a;
    EXPECT_EQ(nds->gpu.vram[0x12345], 0);
    for (u32 bank = 0; bank < 9; bank++) EXPECT_EQ(Io8(VramCnt(bank)), 0x80) << bank;
    EXPECT_EQ(Peek16(kRecord + 2), 0);  // BG released
    EXPECT_EQ(Peek16(kRecord + 20), 0); // sub OBJ released
    EXPECT_EQ(Bytes(kBuffer, 0xC000), Bytes(kPacked, 0xC000));

    ExpectCallsTo(SysBankUnlock_routine, unlocks);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].b, 3u);          // graphics DMA channel stopped
    EXPECT_EQ(log[0].c, 0x80000001u); // bit 16 off while the reset runs
    EXPECT_EQ(log[1].a, kUnpacked);
    EXPECT_EQ(log[1].b, 0xC000u);
    EXPECT_EQ(log[1].c, kBuffer);
    EXPECT_EQ(log[1].d, 0x80000001u);
    EXPECT_EQ(Peek32(kWord), 0x80010001u); // and back on at the end

    EXPECT_EQ(Io32(0x04000000) & 0x3000F, 0x20000u); // display mode 2, BG mode 0
    std::vector<Store> brightness;
    for (const Store& s : stores)
        if (s.address == 0x0400006C || s.address == 0x0400106C) brightness.push_back(s);
    EXPECT_EQ(brightness, (std::vector<Store>{{0x0400006C, 0, 2}, {0x0400106C, 0, 2}}));
}

} // namespace
} // namespace stop_screen_test
