// Display start-up and modes: the whole start-up sequence on the real
// console, read back as a register, VRAM, OAM and palette snapshot.
#include <optional>

#include "game/main/display/tests/display_test.h"

namespace display_startup_test {
namespace {

using namespace displaytest;

constexpr u32 kRecord = 0x02100000, kState = 0x02100040, kLockBlock = 0x02100080, kGxBlock = 0x02100090,
              kFlag = 0x021000A0, kSavedMode = 0x021000A4, kModeByte = 0x021000A8, kStartWord = 0x021000AC,
              kDisplayWord = 0x021000B0;
constexpr u32 kK = 0x4400, kK5 = 0xFFFFFFFF, kK6 = 0xFFFFCFFF;

u32 VramCnt(u32 bank) { return bank < 7 ? 0x04000240 + bank : 0x04000241 + bank; }

class DisplayStartupTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // Bank bookkeeping.
        // The bookkeeping and state words as the program's zeroed data leaves them.
        PlantZero(kRecord, kDisplayWord + 4 - kRecord);
        Pool(0x020763A4, kRecord);
        Pool(0x020763A8, kState);
        for (u32 bank = 0; bank < 9; bank++) {
            Pool(0x02076440 + 4 * bank, VramCnt(bank));
            Pool(0x02077274 + 4 * bank, VramCnt(bank));
        }
        Pool(0x02077298, kLockBlock + 2);
        Pool(0x02076EAC, SysVramMapLcdc_routine.address);
        Pool(0x02076BB0, 0x04000060);
        Pool(0x02076BB4, 0xFFFE);
        Pool(0x02076DD8, 0x04000060);
        Pool(0x02077040, 0x04001000);
        Pool(0x020770C0, 0x04001000);
        // Display registers and start-up.
        for (u32 pool : {0x02076250u, 0x0207629Cu, 0x020762FCu}) Pool(pool, kFlag);
        for (u32 pool : {0x02076254u, 0x02076298u, 0x02076300u}) Pool(pool, kSavedMode);
        Pool(0x02076304, 0xFFFCFFF0);
        Pool(0x0207619C, 0x04000304);
        Pool(0x020761A0, 0xFFFFFDF1);
        Pool(0x020761A4, kLockBlock);
        Pool(0x020761A8, 0x0400006C);
        Pool(0x020761AC, kGxBlock);
        Plant32(kGxBlock + 4, 0xFFFFFFFF);
        Pool(0x020761B0, 0x0400106C);
        Pool(0x020761B4, 0x04001008);
        Pool(0x020761B8, 0x04000020);
        Pool(0x020761BC, 0x04001026);
        // Geometry engine.
        Pool(0x0207795C, 0x04000400);
        Pool(0x02077960, 0x04000600);
        Pool(0x020778B0, 0x04000504);
        Pool(0x020778B4, 0x04000060);
        Pool(0x020778B8, 0xFFFFCFFB);
        Pool(0x020778BC, 0xFFFFFFFF);
        Pool(0x020778C0, 0x04000350);
        Pool(0x020778C4, 0x7FFF);
        Pool(0x020778C8, 0x001F00C0);
        Pool(0x020778CC, 0x040004A4);
        for (u32 pool : {0x020779F0u, 0x02077A84u, 0x02077B80u, 0x02077BB0u}) Pool(pool, 0x04000600);
        Pool(0x020779F4, 0x04000440);
        Pool(0x02077A88, 0x04000440);
        Pool(0x020779F8, 0x04000454);
        Pool(0x02077B48, 0x04000330);
        Pool(0x02077B4C, 0x04000360);
        Pool(0x02077B50, 0x040004D0);
        Pool(0x02077AB0, 0x04000350);
        // Settings tables (each pool word holds its field's address on screen 0).
        PlantSettingsPools();
        const u32 planes[5] = {1, 2, 4, 8, 0x10};
        for (u32 n = 0; n < 5; n++) Plant32(kPlanes + 4 * n, planes[n]);
        // Start-up and the standard set-up.
        Pool(0x02008EAC, kModeByte);
        Pool(0x02008F30, kModeByte);
        Pool(0x02008EB0, kStartWord);
        Pool(0x02008EB4, 0x04000304);
        Pool(0x02008EB8, 0xFFFFFDF1);
        Pool(0x02008EBC, kDisplayWord);
        Pool(0x02008F38, kDisplayWord);
        Pool(0x02008EC0, 0x1FF);
        Pool(0x02008EC4, 0x07000400);
        Pool(0x02008EC8, 0x05000400);
        Pool(0x02009B78, kK);
        Pool(0x02009B7C, 0x04000050);
        Pool(0x02009B80, 0x04000040);
        Pool(0x02009B84, kK5);
        Pool(0x02009B88, 0x04001000);
        Pool(0x02009B8C, 0x04001050);
        Pool(0x02009B90, kK6);
        Pool(0x02009B94, 0x04000304);
        Pool(0x02008F34, 0x02120000); // the debug format string

        Record<SysBankUnlock_routine.address>();
        Double(SysLockIdAlloc_routine.address, [] {
            recomp.regs[0] = 0x42;
            fen::ReturnToLr();
        });
        pmRequests = 0;
        Double(SysPmSwitchRequest_routine.address, [] { // refused once, then accepted
            recomp.regs[0] = recomp.regs[0] == 1 && ++pmRequests >= 2;
            fen::ReturnToLr();
        });
    }
    static inline int pmRequests = 0;
    std::vector<u8> Banks() {
        std::vector<u8> out;
        for (u32 bank = 0; bank < 9; bank++) out.push_back(Io8(VramCnt(bank)));
        return out;
    }
};

TEST_F(DisplayStartupTest, StartupLeavesTheStandardSetUpWithBothScreensWhite) {
    // Leftovers from before start-up.
    nds->gpu.vram[0x100] = 0x5A;
    nds->gpu.vram[0xA3FFF] = 0x5A;
    for (u32 a = 0x07000000; a < 0x07000800; a += 4) SetIo32(a, 0x12345678);
    for (u32 a = 0x05000000; a < 0x05000800; a += 4) SetIo32(a, 0x7FFF7FFF);
    Plant32(kDisplayWord, 0x00030001);
    Plant32(kStartWord, 0xA5A50000); // both halves stored over
    // Settings left from before: the first word set, BG0 to BG3 of both screens hidden.
    Plant32(kSettings, 0x8BADF00D);
    for (u32 n = 0; n < 10; n++) Put8(kGrid + n, n % 5 == 4 ? 0 : 1);
    // Both screens' window records left set: each screen's own clear must empty it.
    for (u32 n = 0; n < 2 * 27; n++) Put8(kWindows + n, 0xA5);
    // The clear mask is emptied before the settings are applied: no layer is cleared.
    Through(MemZero16_routine.address, &MemZero16);
    Through(MemZero32_routine.address, &MemZero32);
    LogStores();
    MemoryWatch watch = WatchMemory();
    Call(DisplayStartup_routine, {}, {}, 200000);
    // Main RAM: the bank bookkeeping and state, the lock, the display flag and saved mode and the settings
    // tables are the callees' (their own tests check them); the start-up's own bytes and the first settings
    // record exactly.
    watch.ExpectChangesWithin(
        {{0x02000000, 0x02400000}},
        watch.AsLeftWithin(
            {{kRecord, kLockBlock}, {kLockBlock, kGxBlock}, {kFlag, kModeByte}, {kSettings + 12, kPlanes}}) +
            std::vector<ChangedBytes>{At8(kModeByte, 0xFF), At32(kStartWord, 3), At32(kDisplayWord, 0x00020001),
                                      At32(kSettings, 0), At32(kSettings + 4, 0x100), At32(kSettings + 8, 0x100)});
    // The first settings record's three words, each stored whole (a second 0x100 over the first shows
    // its width only here).
    watch.ExpectFieldWidths(
        [](u32 a) -> u32 { return a == kSettings || a == kSettings + 4 || a == kSettings + 8 ? 4 : 0; });
    // Its two scale words are set before the 2D start-up runs too, and all three again after it.
    std::vector<BusStore> record;
    for (const BusStore& st : watch.AllStores())
        if (st.address >= kSettings && st.address < kSettings + 12)
            record.push_back({st.address, st.width, st.value});
    EXPECT_EQ(record, (std::vector<BusStore>{{kSettings + 4, 4, 0x100},
                                             {kSettings + 8, 4, 0x100},
                                             {kSettings, 4, 0},
                                             {kSettings + 4, 4, 0x100},
                                             {kSettings + 8, 4, 0x100}}));

    EXPECT_EQ(Peek8(kModeByte), 0xFF);
    EXPECT_EQ(Peek32(kStartWord), 3u);
    EXPECT_EQ(Peek32(kDisplayWord), 0x00020001u);
    EXPECT_EQ(pmRequests, 2);
    // The set-up's graphics mode is saved; the display stays off.
    EXPECT_EQ(Peek16(kSavedMode), 1);
    EXPECT_EQ(Peek16(kFlag), 0);
    for (u32 n = 0; n < 2 * 27; n++) EXPECT_EQ(Peek8(kWindows + n), 0) << "window record byte " << n;
    // Banks A BG, B OBJ, C sub BG, D textures, E BG ext. palettes, F texture
    // palettes, G OBJ ext. palettes, H sub BG ext. palettes, I sub OBJ.
    EXPECT_EQ(Banks(), (std::vector<u8>{0x81, 0x82, 0x84, 0x83, 0x84, 0x83, 0x85, 0x82, 0x82}));
    EXPECT_EQ(Peek16(kRecord + 0), 0);
    ExpectCallsTo(MemZero16_routine.address, {});
    ExpectCallsTo(MemZero32_routine.address, {});
    // Both screens show BG0 to BG3 again.
    for (u32 screen = 0; screen < 2; screen++)
        for (u32 layer = 0; layer < 4; layer++) EXPECT_EQ(Peek8(kGrid + 5 * screen + layer), 0) << screen << layer;
    EXPECT_EQ(nds->gpu.vram[0x100], 0);
    EXPECT_EQ(nds->gpu.vram[0xA3FFF], 0);
    for (u32 a = 0x07000000; a < 0x07000800; a += 4) ASSERT_EQ(Io32(a), 0xC0u) << std::hex << a;
    for (u32 a = 0x05000000; a < 0x05000800; a += 4) ASSERT_EQ(Io32(a), 0u) << std::hex << a;

    // Display off (mode bits 0), BG mode 1 with BG0 as 3D, all layers, no
    // windows, extended palettes, OBJ 1D mapping.
    EXPECT_EQ(Io32(0x04000000), 0xC0201F19u);
    EXPECT_EQ(Io32(0x04001000), 0x40A01F10u);
    const u16 mainBg[4] = {0x0001, 0x1B80, 0x5C12, static_cast<u16>(kK + 0x208 + 3)};
    const u16 subBg[4] = {0x1A80, 0x1B8D, 0x5C12, static_cast<u16>(kK + 0x208 + 3)};
    for (u32 n = 0; n < 4; n++) {
        EXPECT_EQ(Io16(0x04000008 + 2 * n), mainBg[n]) << n;
        EXPECT_EQ(Io16(0x04001008 + 2 * n), subBg[n]) << n;
    }
    auto last = [&](u32 address) {
        u32 value = 0xFFFFFFFF;
        for (const Store& s : stores)
            if (s.address == address) value = s.value;
        return value;
    };
    EXPECT_EQ(last(0x0400006C), 0x4010u);
    EXPECT_EQ(last(0x0400106C), 0x4010u);
    EXPECT_EQ(last(0x04000050), 0x08083E41u); // the same blend as the set-up's own
    EXPECT_EQ(last(0x04001050), 0x08083F40u);
    // The 3D engine's start-up empties the clear colour and fog colour (later settings may set the colour again).
    const auto stored = [&](Store want) { return std::count(stores.begin(), stores.end(), want); };
    EXPECT_GE(stored({0x04000350, 0, 4}), 1);
    EXPECT_GE(stored({0x04000358, 0, 4}), 1);
    // The set-up's window planes, before the cleared records: WIN0 and WIN1
    // inside 0x1C, inside the OBJ window none, outside 0x0C.
    std::vector<Store> planes;
    for (const Store& s : stores)
        if ((s.address == 0x04000048 || s.address == 0x0400004A) && s.size == 2 && planes.size() < 4)
            planes.push_back(s);
    EXPECT_EQ(planes,
              (std::vector<Store>{
                  {0x04000048, 0x1C, 2}, {0x04000048, 0x1C1C, 2}, {0x0400004A, 0, 2}, {0x0400004A, 0x0C, 2}}));
    // The sub engine's: WIN0 and WIN1 inside 0x3E with the effect bit, none inside the OBJ window, outside
    // 0x3E; it writes each register's halves through 16-bit stores from 0.
    // The register clear before the set-up stores them too: the set-up's own begin at the main windows.
    size_t from = 0;
    while (from < stores.size() && !(stores[from].address == 0x04000048 && stores[from].size == 2)) from++;
    const std::vector<Store> setUp(stores.begin() + static_cast<std::ptrdiff_t>(from), stores.end());
    std::vector<Store> subPlanes;
    for (const Store& s : setUp)
        if ((s.address == 0x04001048 || s.address == 0x0400104A) && subPlanes.size() < 4) subPlanes.push_back(s);
    EXPECT_EQ(subPlanes,
              (std::vector<Store>{
                  {0x04001048, 0x3E, 2}, {0x04001048, 0x3E3E, 2}, {0x0400104A, 0, 2}, {0x0400104A, 0x3E, 2}}));
    // The scroll offsets: one 32-bit store of 0 per pair, BG1-BG3 on the main engine and all four on the
    // sub engine, the first stores the set-up makes there.
    std::vector<Store> scrolls;
    for (u32 base : {0x04000010u, 0x04001010u})
        for (u32 a = base; a < base + 16; a += 2)
            for (const Store& s : setUp)
                if (s.address == a) {
                    scrolls.push_back(s);
                    break;
                }
    EXPECT_EQ(scrolls, (std::vector<Store>{{0x04000014, 0, 4},
                                           {0x04000018, 0, 4},
                                           {0x0400001C, 0, 4},
                                           {0x04001010, 0, 4},
                                           {0x04001014, 0, 4},
                                           {0x04001018, 0, 4},
                                           {0x0400101C, 0, 4}}));
    // The window rectangles of both engines emptied, each halfword on its own after the register clear's.
    std::vector<Store> rects;
    for (const Store& s : setUp)
        if ((s.address & ~0x1000u) >= 0x04000040 && (s.address & ~0x1000u) < 0x04000048) rects.push_back(s);
    EXPECT_EQ(rects, (std::vector<Store>{{0x04000040, 0, 2},
                                         {0x04000044, 0, 2},
                                         {0x04000042, 0, 2},
                                         {0x04000046, 0, 2},
                                         {0x04001040, 0, 2},
                                         {0x04001044, 0, 2},
                                         {0x04001042, 0, 2},
                                         {0x04001046, 0, 2}}));
    EXPECT_EQ(last(0x04000048), 0u); // the cleared window records
    EXPECT_EQ(last(0x04001048), 0u);
    EXPECT_EQ(last(0x04000350), 0x3F0003FFu); // K6 >> 22, polygon id 63
    EXPECT_EQ(last(0x04000354), 0x7FFFu);     // K6 >> 17
    EXPECT_EQ(Io16(0x04000060) & 0x301D, 0x001D);
    EXPECT_EQ(Io16(0x04000304), 0x020F);
    EXPECT_EQ(Peek32(kSettings), 0u);
    EXPECT_EQ(Peek32(kSettings + 4), 0x100u);
    EXPECT_EQ(Peek32(kSettings + 8), 0x100u);
}

TEST_F(DisplayStartupTest, UnmapAllTakesEveryUseButLcdcInOrder) {
    constexpr u32 disables[] = {
        SysVramDisableBg_routine.address,          SysVramDisableObj_routine.address,
        SysVramDisableBgExtPal_routine.address,    SysVramDisableObjExtPal_routine.address,
        SysVramDisableTex_routine.address,         SysVramDisableTexPal_routine.address,
        SysVramDisableSubBg_routine.address,       SysVramDisableSubObj_routine.address,
        SysVramDisableSubBgExtPal_routine.address,
    };
    Record<disables[0]>(), Record<disables[1]>(), Record<disables[2]>(), Record<disables[3]>();
    Record<disables[4]>(), Record<disables[5]>(), Record<disables[6]>(), Record<disables[7]>();
    Record<disables[8]>();
    MemoryWatch watch = WatchMemory();
    Call(DispVramUnmapAll_routine, {});
    watch.ExpectUnchanged();
    std::vector<CallRow> rows;
    for (u32 d : disables) rows.push_back({d, {}});
    ExpectCallList(rows);
}

TEST_F(DisplayStartupTest, SetModeSwitchesOnlyOnAChange) {
    Record<DebugFormat256_routine.address>();
    Record<Display2DInit_routine.address>();
    Record<DispVramUnmapAll_routine.address>();
    auto countOf = [&](u32 address) {
        int n = 0;
        for (const CallRecord& c : callLog) n += c.address == address;
        return n;
    };
    struct Step {
        u32 mode;
        int prints, inits, unmaps;
        u32 displayBit;
    };
    const Step steps[] = {
        {0xFF, 0, 0, 0, 0},       // the mode after start-up: nothing at all
        {0, 1, 1, 0, 0x10000},    // standard set-up, display on
        {0, 1, 1, 0, 0x10000},    // unchanged
        {5, 2, 1, 0, 0x10000},    // the mode sets itself up
        {0, 3, 2, 0, 0x10000},    // set up again
        {0xFF, 4, 2, 1, 0x10000}, // released
        {0, 5, 3, 1, 0x10000},
    };
    nds->ARM9Write8(kModeByte, 0xFF);
    nds->ARM9Write8(kModeByte + 1, 0x5A); // the byte after the mode set: the mode is a byte of its own
    // The word the display bit goes into already holds bits on both sides of it (extended BG palettes,
    // an OBJ mapping boundary, the BG layers): they stay.
    constexpr u32 kHeld = 0x40201F00;
    Plant32(kDisplayWord, kHeld);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        const u8 before = Peek8(kModeByte);
        std::optional<MemoryWatch> watch;
        if (s.mode == before) watch.emplace(*nds);
        const size_t calls = callLog.size();
        Call(Display2DSetMode_routine, {s.mode});
        if (watch) {
            // The mode it already has: no store, no call (the debug print too).
            watch->ExpectUnchanged();
            EXPECT_EQ(callLog.size(), calls);
        }
        EXPECT_EQ(Peek8(kModeByte), s.mode);
        EXPECT_EQ(countOf(0x0200C1FC), s.prints);
        EXPECT_EQ(countOf(0x02009648), s.inits);
        EXPECT_EQ(countOf(0x0200961C), s.unmaps);
        EXPECT_EQ(Peek32(kDisplayWord), kHeld | s.displayBit);
    }
    // The debug print names the old and the new mode, on every change.
    ExpectCallsTo(DebugFormat256_routine.address, {{0x02120000, 0xFF, 0},
                                                   {0x02120000, 0, 5},
                                                   {0x02120000, 5, 0},
                                                   {0x02120000, 0, 0xFF},
                                                   {0x02120000, 0xFF, 0}});
    // Neither set-up routine takes arguments.
    ExpectCallsTo(Display2DInit_routine.address, {{}, {}, {}});
    ExpectCallsTo(DispVramUnmapAll_routine.address, {{}});
    EXPECT_EQ(Io32(0x04000000) & 0x30000, 0x10000u); // SysDispOn after a saved mode of 0
}

} // namespace
} // namespace display_startup_test
