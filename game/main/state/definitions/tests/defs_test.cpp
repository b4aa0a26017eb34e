// Definition records through the table descriptor, with a record whose every
// byte differs and two tables to switch between.
#include "game/declarations/hooks.h"
#include "game/main/state/tests/state_fixture.h"

namespace defs_test {
namespace {
using namespace statetest;

constexpr u32 kDesc = 0x02160000, kTable0 = 0x02160100, kTable1 = 0x02168000;
// The routines given a descriptor word of their own, as the game image holds them.
constexpr u32 kOwnDescWords[] = {0x02013860, 0x02013B2C, 0x02013B6C};
// The load takes n in r0 alone.
void DefTableLoadDouble() {
    statetest::gLog.push_back({"DefTableLoad", recomp.regs[0], 0, 0, 0});
    fen::ReturnToLr();
}
void DefTableSelectDouble() {
    // Stands in for the selection: table n's records become the active array.
    statetest::gLog.push_back({"DefTableSelect", recomp.regs[0], 0, 0, 0});
    RecompWrite32(kDesc + 8, recomp.regs[0] == 1 ? kTable1 : kTable0);
    fen::ReturnToLr();
}
STATE_DOUBLE(Target, 0x77)
// The runtime's signed division hook, as the program links it.
void DivideS32() {
    u32 rem;
    recomp.regs[0] = fen::DivS32(recomp.regs[0], recomp.regs[1], &rem);
    recomp.regs[1] = rem;
    fen::ReturnToLr();
}

class DefsTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        Plant32(0x020139E8, kDesc);
        for (u32 word : kOwnDescWords) Plant32(word, kDesc);
        Plant32(kDesc + 8, kTable0);
        Double(DefTableLoad_routine.address, DefTableLoadDouble);
        Double(DefTableSelect_routine.address, DefTableSelectDouble);
        Double(HookDivS32_routine.address, DivideS32);
        // Record 300 of each table: byte k holds k + 0x40 (table 0) or k + 0x80 (table 1).
        for (u32 k = 0; k < 26; k++) {
            nds->ARM9Write8(kTable0 + 26 * 300 + k, static_cast<u8>(k + 0x40));
            nds->ARM9Write8(kTable1 + 26 * 300 + k, static_cast<u8>(k + 0x80));
        }
        PutInst(kScratch, 300);
        PutSlot(kScratch + 0x10, 300);
    }
    void PutInst(u32 at, u32 id) { Plant32(at, 0xFFFFFFFF), Plant32(at + 4, 0xFFFF0000 | id); }
    void PutSlot(u32 at, u32 id) { Plant32(at, 0xFFFF | id << 16), Plant32(at + 4, 0xFFFFFFFF); }
    void SetDef(u32 id, u32 off, u32 v) { nds->ARM9Write8(kTable0 + 26 * id + off, static_cast<u8>(v)); }
};

TEST_F(DefsTest, AccessorsReadOneFieldOfTheActiveTable) {
    const u32 inst = kScratch, slot = kScratch + 0x10;
    // clang-format off
    struct Case {
        const fen::Routine* routine;
        u32 arg, k;
        u32 offset, width; // width 2: signed halfword
    } cases[] = {
        {&DefByteAt2_routine, inst, 0, 2, 1},        {&DefByteAt3_routine, 300, 0, 3, 1},
        {&DefInstByte9_routine, inst, 0, 9, 1},      {&DefInstByte13_routine, inst, 0, 13, 1},
        {&DefInstHalf0_routine, inst, 0, 0, 2},      {&DefSlotHalf0_routine, slot, 0, 0, 2},
        {&DefInstByte10At_routine, inst, 0, 10, 1},  {&DefInstByte10At_routine, inst, 1, 11, 1},
        {&DefInstByte8_routine, inst, 0, 8, 1},      {&DefInstByte14_routine, inst, 0, 14, 1},
        {&DefSlotByte14_routine, slot, 0, 14, 1},    {&DefInstByte15_routine, inst, 0, 15, 1},
        {&DefInstByte19_routine, inst, 0, 19, 1},    {&DefInstByte20_routine, inst, 0, 20, 1},
        {&DefInstByte21_routine, inst, 0, 21, 1},    {&DefIdHalf0_routine, 300, 0, 0, 2},
        {&DefIdByte16_routine, 300, 0, 16, 1},       {&DefIdByte17_routine, 300, 0, 17, 1},
        {&DefIdByte18_routine, 300, 0, 18, 1},       {&DefInstHalf4At_routine, inst, 0, 4, 2},
        {&DefInstHalf4At_routine, inst, 1, 6, 2},
    };
    // clang-format on
    for (u32 table : {0u, 1u}) {
        Call(table ? DefTablesLoadAlt_routine : DefTablesLoadMain_routine, {});
        const u32 base = table ? 0x80 : 0x40;
        MemoryWatch watch = WatchMemory();
        for (const Case& c : cases) {
            u32 want = base + c.offset;
            if (c.width == 2) want = static_cast<u32>(static_cast<s32>(static_cast<s16>(want | (want + 1) << 8)));
            EXPECT_EQ(Call(*c.routine, {c.arg, c.k}).r0, want)
                << "table " << table << " " << std::hex << c.routine->address;
        }
        EXPECT_EQ(Call(DefInstByte21Is19_routine, {inst}).r0, 0u);
        watch.ExpectUnchanged();
    }
    SetDef(300, 21, 19);
    Call(DefTablesLoadMain_routine, {});
    EXPECT_EQ(Call(DefInstByte21Is19_routine, {inst}).r0, 1u);
}

TEST_F(DefsTest, InstanceAndSlotIdsAreUnsignedHalfwords) {
    // Id 0x8001 names a record 0x8001 records on, not one before the table.
    constexpr u32 kId = 0x8001;
    for (u32 k = 0; k < 26; k++) SetDef(kId, k, k + 0x20);
    PutInst(kScratch + 0x20, kId);
    PutSlot(kScratch + 0x30, kId);
    EXPECT_EQ(CallChanging(DefByteAt2_routine, {kScratch + 0x20}, {}), 0x22u);
    EXPECT_EQ(CallChanging(DefInstHalf0_routine, {kScratch + 0x20}, {}), 0x2120u);
    EXPECT_EQ(CallChanging(DefSlotHalf0_routine, {kScratch + 0x30}, {}), 0x2120u);
    EXPECT_EQ(CallChanging(DefSlotByte14_routine, {kScratch + 0x30}, {}), 0x2Eu);
}

TEST_F(DefsTest, AccessorsWithWordsOfTheirOwnReadTheDescriptorThere) {
    constexpr u32 kOtherDesc = 0x02160040;
    for (u32 word : kOwnDescWords) Plant32(word, kOtherDesc);
    Plant32(kOtherDesc + 8, kTable1);
    const u32 inst = kScratch;
    EXPECT_EQ(Call(DefInstHalf4At_routine, {inst, 1}).r0, 0xFFFF8786u);
    EXPECT_EQ(Call(DefInstByte15_routine, {inst}).r0, 0x80u + 15);
    EXPECT_EQ(Call(DefInstByte20_routine, {inst}).r0, 0x80u + 20);
    // The others still read DefInstHalf0's word.
    EXPECT_EQ(Call(DefInstByte19_routine, {inst}).r0, 0x40u + 19);
}

TEST_F(DefsTest, LoadingSetsTheIndexThenLoadsAndSelects) {
    Plant32(kDesc + 4, 0x70007); // an old index past a halfword: the new one is stored whole
    // The index, then the selection's own store of the records word.
    MemoryWatch alt = WatchMemory();
    Call(DefTablesLoadAlt_routine, {});
    alt.ExpectChanges({At32(kDesc + 4, 1), At32(kDesc + 8, kTable1)});
    EXPECT_EQ(gLog, (std::vector<Event>{{"DefTableLoad", 1, 0, 0, 0}, {"DefTableSelect", 1, 0, 0, 0}}));
    gLog.clear();
    MemoryWatch back = WatchMemory();
    Call(DefTablesLoadMain_routine, {});
    back.ExpectChanges({At32(kDesc + 4, 0), At32(kDesc + 8, kTable0)});
    EXPECT_EQ(gLog, (std::vector<Event>{{"DefTableLoad", 0, 0, 0, 0}, {"DefTableSelect", 0, 0, 0, 0}}));
}

TEST_F(DefsTest, RatedByte10) {
    struct Case {
        u32 selector, b10, b11, result;
    } cases[] = {
        {0, 50, 7, 50}, {99, 50, 7, 3}, {99, 125, 7, 7},  {99, 0, 200, 0},    {99, 255, 255, 650},
        {5, 50, 7, 0},  {98, 50, 7, 0}, {0, 200, 7, 200}, {99, 125, 200, 200}}; // bytes past 0x7F as they are
    for (const Case& c : cases) {
        SetDef(5, 14, c.selector), SetDef(5, 10, c.b10), SetDef(5, 11, c.b11);
        EXPECT_EQ(CallChanging(DefIdRatedByte10_routine, {5}, {}), c.result)
            << c.selector << " " << c.b10 << " " << c.b11;
    }
}

TEST_F(DefsTest, TextIdsWrapAtSixteenBits) {
    Plant32(0x02013C60, 0x02300000), Double(0x02300000, TargetDouble);
    Plant32(0x02013474, 0x02300100), Double(0x02300100, TargetDouble);
    nds->ARM9Write16(kTable0 + 26 * 9 + 24, 0xFFFF);
    nds->ARM9Write16(kTable0 + 26 * 8 + 24, 100);
    struct Case {
        const fen::Routine* routine;
        u32 id;
        Event arrives; // from (id, 5, 6, 7)
    } cases[] = {
        {&DefIdText24_routine, 9, {"Target", 3859, kTable0 + 26 * 9, kTable0, 7}},
        {&DefIdText24_routine, 8, {"Target", 3960, kTable0 + 26 * 8, kTable0, 7}},
        {&DefIdNameText_routine, 60000, {"Target", 2638, 5, 6, 7}},
        {&DefIdNameText_routine, 3, {"Target", 8177, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        gLog.clear();
        EXPECT_EQ(CallChanging(*c.routine, {c.id, 5, 6, 7}, {}), 0x77u);
        EXPECT_EQ(gLog, std::vector<Event>{c.arrives});
    }
}

} // namespace
} // namespace defs_test
