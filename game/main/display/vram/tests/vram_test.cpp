// VRAM bank bookkeeping against the accepted-value tables, read back
// from the console's VRAMCNT registers and bank mapping.
#include <optional>

#include "game/main/display/tests/display_test.h"

namespace vram_test {
namespace {

using namespace displaytest;

constexpr u32 kRecord = 0x02100000, kState = 0x02100040, kLockBlock = 0x02100080;
constexpr u32 kDisp3d = 0x04000060, kDispCntA = 0x04000000, kDispCntB = 0x04001000;
constexpr u32 kLcdc = 0, kBg = 2, kObj = 4, kTex = 8, kBgExtPal = 14, kSubBgExtPal = 22;

u32 VramCnt(u32 bank) { return bank < 7 ? 0x04000240 + bank : 0x04000241 + bank; }
// The bank control registers, whose bytes in a memory watch are not the registers (tests read them back).
const std::vector<std::pair<u32, u32>> kBankRegisters = {{0x04000240, 0x0400024A}};
// The same for the display controls the setters and disables switch bits in.
const std::vector<std::pair<u32, u32>> kRegisters = {
    {0x04000240, 0x0400024A}, {kDispCntA, kDispCntA + 4}, {kDispCntB, kDispCntB + 4}, {kDisp3d, kDisp3d + 2}};

class VramTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Pool(0x020763A4, kRecord);
        Pool(0x020763A8, kState);
        PlantZero(kRecord, 26); // the uses' bank fields as the state reset leaves them: none
        for (u32 bank = 0; bank < 9; bank++) {
            Pool(0x02076440 + 4 * bank, VramCnt(bank));
            Pool(0x02077274 + 4 * bank, VramCnt(bank));
        }
        Pool(0x02077298, kLockBlock + 2);
        nds->Poke16(kLockBlock + 2, 0x45);
        Pool(0x02076EAC, SysVramMapLcdc_routine.address);
        Pool(0x02076BB0, kDisp3d);
        Pool(0x02076BB4, 0xCFFE);
        Pool(0x02076DD8, kDisp3d);
        Pool(0x02077040, kDispCntB);
        Pool(0x020770C0, kDispCntB);
        Record<SysBankUnlock_routine.address>();
    }
    std::vector<u8> Banks() {
        std::vector<u8> out;
        for (u32 bank = 0; bank < 9; bank++) out.push_back(Io8(VramCnt(bank)));
        return out;
    }
    u16 Field(u32 offset) { return Peek16(kRecord + offset); }
    void SetField(u32 offset, u16 v) { nds->Poke16(kRecord + offset, v); }
};

struct BankValue {
    u32 bank; // 0 = A .. 8 = I
    u8 value;
};
struct SetterCase {
    const fen::Routine* setter;
    u32 field;
    u32 mask;
    std::vector<BankValue> written;
};

TEST_F(VramTest, SettersWriteTheAcceptedBankValuesAndRecordTheMask) {
    const SetterCase cases[] = {
        {&SysVramSetBg_routine, 2, 0x03, {{0, 0x81}, {1, 0x89}}},
        {&SysVramSetBg_routine, 2, 0x0D, {{0, 0x81}, {2, 0x89}, {3, 0x91}}},
        {&SysVramSetBg_routine, 2, 0x0F, {{0, 0x81}, {1, 0x89}, {2, 0x91}, {3, 0x99}}},
        {&SysVramSetBg_routine, 2, 0x08, {{3, 0x81}}},
        {&SysVramSetBg_routine, 2, 0x50, {{4, 0x81}, {6, 0x91}}},
        {&SysVramSetBg_routine, 2, 0x60, {{5, 0x81}, {6, 0x89}}},
        {&SysVramSetBg_routine, 2, 0x70, {{4, 0x81}, {5, 0x91}, {6, 0x99}}},
        {&SysVramSetBg_routine, 2, 0x11, {}},
        {&SysVramSetObj_routine, 4, 0x03, {{0, 0x82}, {1, 0x8A}}},
        {&SysVramSetObj_routine, 4, 0x70, {{4, 0x82}, {5, 0x92}, {6, 0x9A}}},
        {&SysVramSetObj_routine, 4, 0x50, {{4, 0x82}, {6, 0x92}}},
        {&SysVramSetObj_routine, 4, 0x04, {}},
        {&SysVramSetBgExtPal_routine, 14, 0x40, {{6, 0x8C}}},
        {&SysVramSetBgExtPal_routine, 14, 0x60, {{5, 0x84}, {6, 0x8C}}},
        {&SysVramSetBgExtPal_routine, 14, 0x30, {}},
        {&SysVramSetObjExtPal_routine, 16, 0x20, {{5, 0x85}}},
        {&SysVramSetObjExtPal_routine, 16, 0x60, {}},
        {&SysVramSetTex_routine, 8, 0x05, {{0, 0x83}, {2, 0x8B}}},
        {&SysVramSetTex_routine, 8, 0x0E, {{1, 0x83}, {2, 0x8B}, {3, 0x93}}},
        {&SysVramSetTex_routine, 8, 0x10, {}},
        {&SysVramSetTexPal_routine, 10, 0x60, {{5, 0x83}, {6, 0x8B}}},
        {&SysVramSetTexPal_routine, 10, 0x70, {{4, 0x83}, {5, 0x93}, {6, 0x9B}}},
        {&SysVramSetTexPal_routine, 10, 0x50, {}},
        {&SysVramSetClearImage_routine, 12, 0x02, {{1, 0x9B}}},
        {&SysVramSetClearImage_routine, 12, 0x0C, {{2, 0x93}, {3, 0x9B}}},
        {&SysVramSetClearImage_routine, 12, 0x05, {}},
        {&SysVramSetArm7_routine, 6, 0x0C, {{2, 0x82}, {3, 0x8A}}},
        {&SysVramSetSubBg_routine, 18, 0x004, {{2, 0x84}}},
        {&SysVramSetSubBg_routine, 18, 0x180, {{7, 0x81}, {8, 0x81}}},
        {&SysVramSetSubBg_routine, 18, 0x100, {}},
        {&SysVramSetSubObj_routine, 20, 0x008, {{3, 0x84}}},
        {&SysVramSetSubObj_routine, 20, 0x100, {{8, 0x82}}},
        {&SysVramSetSubBgExtPal_routine, 22, 0x080, {{7, 0x82}}},
        {&SysVramSetSubObjExtPal_routine, 24, 0x100, {{8, 0x83}}},
        {&SysVramSetBg_routine, 2, 0x201, {}}, // a bit above I is kept but reaches no register
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.setter->address << " mask " << c.mask);
        nds->gpu.Reset();
        for (u32 f = 0; f < 26; f += 2) SetField(f, 0);
        // Every bank enabled in the LCDC view first: a mask the use does not accept leaves them so.
        for (u32 bank = 0; bank < 9; bank++) nds->ARM9Write8(VramCnt(bank), 0x80);
        MemoryWatch watch = WatchMemory();
        Call(*c.setter, {c.mask});
        std::vector<u8> want(9, 0x80);
        for (const BankValue& w : c.written) want[w.bank] = w.value;
        EXPECT_EQ(Banks(), want);
        // In RAM only the use's field, as a halfword (the LCDC field is stored and stays 0).
        std::vector<ChangedBytes> rows = {At16(kRecord + kLcdc, 0), At16(kRecord + c.field, c.mask)};
        for (const ChangedBytes& b : watch.AsLeftWithin(kRegisters)) rows.push_back(b); // read back above
        watch.ExpectChanges(rows);
    }
}

TEST_F(VramTest, ASetterReturnsTheUsesOldBanksToTheLcdcView) {
    Call(SysVramSetBg_routine, {0x3});
    Call(SysVramSetBg_routine, {0x10});
    EXPECT_EQ(Field(kLcdc), 0x3);
    EXPECT_EQ(Field(kBg), 0x10);
    EXPECT_EQ(Banks(), (std::vector<u8>{0x80, 0x80, 0, 0, 0x81, 0, 0, 0, 0}));

    // Bank A is now the CPU's: a word written through the BG window before
    // shows up in the LCDC view of bank A.
    nds->gpu.Reset();
    SetField(kLcdc, 0), SetField(kBg, 0);
    Call(SysVramSetBg_routine, {0x1});
    SetIo32(0x06000010, 0xCAFE1234);
    Call(SysVramSetBg_routine, {0x10});
    EXPECT_EQ(Io32(0x06800010), 0xCAFE1234u);
}

TEST_F(VramTest, ExtendedPaletteSettersSwitchTheEngineBitOnlyForAcceptedOrEmptySets) {
    struct Case {
        const fen::Routine* setter;
        u32 dispcnt, bit, mask;
        bool before, after;
    };
    const Case cases[] = {
        {&SysVramSetBgExtPal_routine, kDispCntA, 0x40000000, 0x10, false, true},
        {&SysVramSetBgExtPal_routine, kDispCntA, 0x40000000, 0x00, true, false},
        {&SysVramSetBgExtPal_routine, kDispCntA, 0x40000000, 0x08, true, true},
        {&SysVramSetBgExtPal_routine, kDispCntA, 0x40000000, 0x08, false, false},
        {&SysVramSetObjExtPal_routine, kDispCntA, 0x80000000, 0x40, false, true},
        {&SysVramSetObjExtPal_routine, kDispCntA, 0x80000000, 0x00, true, false},
        {&SysVramSetSubBgExtPal_routine, kDispCntB, 0x40000000, 0x80, false, true},
        {&SysVramSetSubBgExtPal_routine, kDispCntB, 0x40000000, 0x00, true, false},
        {&SysVramSetSubObjExtPal_routine, kDispCntB, 0x80000000, 0x100, false, true},
        {&SysVramSetSubObjExtPal_routine, kDispCntB, 0x80000000, 0x80, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.setter->address << " mask " << c.mask);
        const u32 others = 0x00010123;
        SetIo32(c.dispcnt, others | (c.before ? c.bit : 0));
        Call(*c.setter, {c.mask});
        EXPECT_EQ(Io32(c.dispcnt), others | (c.after ? c.bit : 0));
    }
}

TEST_F(VramTest, ThreeDSettersSetTheirDisplayControlBits) {
    // Texture images: any set turns texturing on; no set applies the pool's mask.
    for (u32 mask : {0x05u, 0x10u}) {
        SetIo16(kDisp3d, 0x0002);
        Call(SysVramSetTex_routine, {mask});
        EXPECT_EQ(Io16(kDisp3d) & 0x4FFF, 0x0003) << mask;
    }
    SetIo16(kDisp3d, 0x0003);
    Call(SysVramSetTex_routine, {0});
    EXPECT_EQ(Io16(kDisp3d) & 0x4FFF, 0x0002);

    // Rear-plane image: bit 14 on for an accepted set, off for none, else kept.
    struct Case {
        u32 mask;
        u16 before, after;
    };
    for (const Case& c : {Case{0x01, 0x0000, 0x4000}, Case{0x00, 0x4000, 0x0000}, Case{0x05, 0x4000, 0x4000},
                          Case{0x05, 0x0000, 0x0000}}) {
        SetIo16(kDisp3d, c.before);
        LogStores();
        Call(SysVramSetClearImage_routine, {c.mask});
        EXPECT_EQ(Io16(kDisp3d) & 0x4000, c.after) << c.mask;
        // DISP3DCNT is a halfword register, written as one (a set of banks that is refused leaves it alone).
        u32 writes = 0;
        for (const Store& s : stores) {
            if (s.address < kDisp3d || s.address >= kDisp3d + 4) continue;
            writes++;
            EXPECT_EQ(s.size, 2u) << c.mask;
        }
        EXPECT_EQ(writes, c.mask == 0x05 ? 0u : 1u) << c.mask;
    }
}

TEST_F(VramTest, ReleaseAndResetReturnTheBanksToTheLcdcView) {
    Call(SysVramSetBg_routine, {0x3});
    // Banks the use does not hold keep their registers.
    const u8 held[9] = {0, 0, 0x82, 0x8A, 0x84, 0x84, 0x84, 0x81, 0x82};
    for (u32 bank = 2; bank < 9; bank++) nds->ARM9Write8(VramCnt(bank), held[bank]);
    std::optional<MemoryWatch> watch;
    watch.emplace(*nds);
    auto out = Call(SysVramReleaseUse_routine, {kRecord + kBg});
    EXPECT_EQ(out.r0, 3u);
    // The bank registers, read back below (their bytes in the watch are not the registers).
    std::vector<ChangedBytes> rows = {At16(kRecord + kBg, 0), At16(kRecord + kLcdc, 3)};
    for (const ChangedBytes& b : watch->AsLeftWithin(kBankRegisters)) rows.push_back(b);
    watch->ExpectChanges(rows);
    watch.reset();
    EXPECT_EQ(Banks(), (std::vector<u8>{0x80, 0x80, 0x82, 0x8A, 0x84, 0x84, 0x84, 0x81, 0x82}));

    struct Case {
        const fen::Routine* setter;
        const fen::Routine* reset;
        u32 mask, dispcnt, bit, use; // use: the group's field in the record
    };
    const Case cases[] = {
        {&SysVramSetBgExtPal_routine, &SysVramResetBgExtPal_routine, 0x10, kDispCntA, 0x40000000, kBgExtPal},
        {&SysVramSetObjExtPal_routine, &SysVramResetObjExtPal_routine, 0x40, kDispCntA, 0x80000000, 16},
        {&SysVramSetTex_routine, &SysVramResetTex_routine, 0x0C, 0, 0, kTex},
        {&SysVramSetTexPal_routine, &SysVramResetTexPal_routine, 0x20, 0, 0, 10},
        {&SysVramSetSubBgExtPal_routine, &SysVramResetSubBgExtPal_routine, 0x80, kDispCntB, 0x40000000, kSubBgExtPal},
        {&SysVramSetSubObjExtPal_routine, &SysVramResetSubObjExtPal_routine, 0x100, kDispCntB, 0x80000000, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reset->address);
        nds->gpu.Reset();
        for (u32 f = 0; f < 26; f += 2) SetField(f, 0);
        Call(*c.setter, {c.mask});
        MemoryWatch reset = WatchMemory();
        EXPECT_EQ(Call(*c.reset, {}).r0, c.mask);
        // In RAM: the use's banks handed to the LCDC use; the registers are read back below.
        reset.ExpectChangesWithin(kFlatMemory, {At16(kRecord + c.use, 0), At16(kRecord + kLcdc, c.mask)});
        EXPECT_EQ(Field(kLcdc), c.mask);
        for (u32 bank = 0; bank < 9; bank++) EXPECT_EQ(Io8(VramCnt(bank)), (c.mask >> bank & 1) ? 0x80 : 0) << bank;
        if (c.bit) {
            EXPECT_EQ(Io32(c.dispcnt) & c.bit, 0u);
        }
    }
}

TEST_F(VramTest, DisableSwitchesTheBanksOffAndUnlocksThem) {
    Call(SysVramSetObj_routine, {0x30});
    SetField(kLcdc, 0x0100);
    callLog.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SysVramDisableObj_routine, {}).r0, 0x30u);
        EXPECT_EQ(Io8(VramCnt(4)), 0);
        EXPECT_EQ(Io8(VramCnt(5)), 0);
        std::vector<ChangedBytes> rows = {At16(kRecord + kObj, 0)}; // the LCDC field kept
        for (const ChangedBytes& b : watch.AsLeftWithin(kRegisters)) rows.push_back(b);
        watch.ExpectChanges(rows);
        ExpectCallList({{SysBankUnlock_routine.address, {0x30, 0x45}}}); // (banks, lock id)
    }

    // Called directly on a field of the first and the last bank only: those two switched off, the banks between
    // untouched, the old field back and to the unlock.
    SetField(kBg, 0x0101);
    for (u32 bank = 0; bank < 9; bank++) Put8(VramCnt(bank), 0x80);
    callLog.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SysVramDisableUse_routine, {kRecord + kBg, 0x0BAD0001}).r0, 0x0101u);
        EXPECT_EQ(Banks(), (std::vector<u8>{0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0}));
        std::vector<ChangedBytes> rows = {At16(kRecord + kBg, 0)};
        for (const ChangedBytes& b : watch.AsLeftWithin(kRegisters)) rows.push_back(b);
        watch.ExpectChanges(rows);
        ExpectCallList({{SysBankUnlock_routine.address, {0x0101, 0x45}}});
    }

    // Each member takes its own field; the extended-palette ones clear the engine bit first.
    struct Case {
        const fen::Routine* disable;
        u32 field, dispcnt, bit;
    };
    // clang-format off
    const Case cases[] = {
        {&SysVramDisableBg_routine, 2, 0, 0},           {&SysVramDisableObj_routine, 4, 0, 0},
        {&SysVramDisableBgExtPal_routine, 14, kDispCntA, 0x40000000},
        {&SysVramDisableObjExtPal_routine, 16, kDispCntA, 0x80000000},
        {&SysVramDisableTex_routine, 8, 0, 0},          {&SysVramDisableTexPal_routine, 10, 0, 0},
        {&SysVramDisableClearImage_routine, 12, 0, 0},  {&SysVramDisableArm7_routine, 6, 0, 0},
        {&SysVramDisableLcdc_routine, 0, 0, 0},         {&SysVramDisableSubBg_routine, 18, 0, 0},
        {&SysVramDisableSubObj_routine, 20, 0, 0},
        {&SysVramDisableSubBgExtPal_routine, 22, kDispCntB, 0x40000000},
        {&SysVramDisableSubObjExtPal_routine, 24, kDispCntB, 0x80000000},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.disable->address);
        for (u32 f = 0; f < 26; f += 2) SetField(f, static_cast<u16>(f == c.field ? 0x1FF : 0x0));
        for (u32 bank = 0; bank < 9; bank++) Put8(VramCnt(bank), 0x80);
        if (c.bit) SetIo32(c.dispcnt, 0xC0000000);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.disable, {}).r0, 0x1FFu);
        EXPECT_EQ(Banks(), std::vector<u8>(9, 0));
        std::vector<ChangedBytes> rows = {At16(kRecord + c.field, 0)};
        for (const ChangedBytes& b : watch.AsLeftWithin(kRegisters)) rows.push_back(b); // read back around
        watch.ExpectChanges(rows);
        if (c.bit) {
            EXPECT_EQ(Io32(c.dispcnt), 0xC0000000 & ~c.bit);
        }
    }
}

TEST_F(VramTest, StateResetClearsTheRecordAndTheStateBlock) {
    PlantDistinct(kRecord, 32, 1);
    PlantDistinct(kState, 12, 2);
    MemoryWatch watch = WatchMemory();
    Call(SysVramStateReset_routine, {});
    // The thirteen use fields, the state block's first seven bytes and its halfword at +8.
    watch.ExpectChanges({ZerosAt(kRecord, 26), ZerosAt(kState, 7), At16(kState + 8, 0)});
}

TEST_F(VramTest, AddLcdcKeepsOtherUsesAndMapsTheBanks) {
    SetField(kBg, 0x1);
    SetField(kLcdc, 0x100);
    // Banks outside the mask keep what they held, the LCDC use's bank I too.
    const std::vector<u8> held = {0x81, 0x89, 0x91, 0x99, 0x81, 0x82, 0x8A, 0x81, 0x82};
    for (u32 bank = 0; bank < 9; bank++) nds->ARM9Write8(VramCnt(bank), held[bank]);
    MemoryWatch watch = WatchMemory();
    Call(SysVramAddLcdc_routine, {0x11});
    std::vector<ChangedBytes> rows = {At16(kRecord + kLcdc, 0x111)};
    for (const ChangedBytes& b : watch.AsLeftWithin(kBankRegisters)) rows.push_back(b); // read back below
    watch.ExpectChanges(rows);
    EXPECT_EQ(Banks(), (std::vector<u8>{0x80, 0x89, 0x91, 0x99, 0x80, 0x82, 0x8A, 0x81, 0x82}));
}

} // namespace
} // namespace vram_test
