// Small table readers over planted tables, the kind flag bit through the base
// form, and the two forwarders of the reset sequences.
#include "game/main/variables/tests/vars_fixture.h"

namespace small_tables_test {
namespace {
using namespace varstest;

constexpr u32 kTable = 0x021C0000;

class SmallTablesTest : public VarsTest {};

TEST_F(SmallTablesTest, TablesByIndex) {
    for (u32 i = 0; i < 64; i++) Plant32(kTable + 4 * i, 0x01010101u * i ^ 0x80000000u);
    Plant32(0x0204DA28, kTable);
    Plant32(0x020517E0, kTable);
    Plant32(0x020517F0, kTable + 8);
    Plant32(0x020512AC, kTable);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(IdByteTableA_routine, {7}).r0, 0x81u); // byte 7: the top byte of word 1
    EXPECT_EQ(Call(IdByteTableA_routine, {8}).r0, 0x02u);
    EXPECT_EQ(Call(SelWordTableA_routine, {5}).r0, 0x85050505u);
    EXPECT_EQ(Call(SelWordTableB_routine, {5}).r0, 0x87070707u);
    EXPECT_EQ(Call(Def12Flag_routine, {0}).r0, 0u); // word 0
    EXPECT_EQ(Call(Def12Flag_routine, {1}).r0, 1u); // word 3
    EXPECT_EQ(Call(Def12Flag_routine, {2}).r0, 0u); // word 6
    EXPECT_EQ(Call(Def12Flag_routine, {3}).r0, 1u); // word 9
    watch.ExpectUnchanged();
}

TEST_F(SmallTablesTest, KindFlagBitOfTheBaseForm) {
    const u32 cell = 0x021C1000, block = 0x021C2000;
    Plant32(0x0204D24C, cell);
    Plant32(cell, block);
    PlantDistinct(block, 524, 3);
    // Each tested bit's neighbours, in its byte and the next, hold the other value.
    Plant32(block + 152, 0x7FFFFF01);
    Plant32(block + 152 + 4 * 18, 0x80FF00FE); // bits 576-607
    Fake(KindBaseForm_routine.address, [](u32* r) { return r[0] >= 600 ? r[0] - 600 : r[0]; });
    struct Case {
        u32 kind, expected;
    } cases[] = {{0, 1}, {600, 1}, {1, 0}, {607, 0}, {1207, 1}, {31, 0}, {8, 1}, {30, 1}, {1176, 0}, {583, 1}};
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        callLog.calls.clear();
        EXPECT_EQ(Call(KindFlagBitBTest_routine, {c.kind, 9}).r0, c.expected) << c.kind;
        ExpectCallsTo(KindBaseForm_routine.address, {{c.kind}});
    }
    watch.ExpectUnchanged();
}

u32 gArrived[3];
void Target() {
    for (int i = 0; i < 2; i++) gArrived[i] = recomp.regs[i];
    gArrived[2] = recomp.regs[fen::LR];
    recomp.regs[0] = 0xD0;
    fen::ReturnToLr();
}

TEST_F(SmallTablesTest, ForwardersLoadTheirArguments) {
    Double(0x02300000, Target);
    const u32 cell = 0x021C3000;
    Plant32(0x0204D144, cell);
    Plant32(cell, 0x021C4000);
    Plant32(0x0204D148, 0x02300000);
    EXPECT_EQ(CallChanging(BlockClear4d130_routine, {1, 2}, {}), 0xD0u);
    EXPECT_EQ((std::vector<u32>{gArrived[0], gArrived[1], gArrived[2]}),
              (std::vector<u32>{0x021C4000, 524, fentest::kTestReturn}));
    Plant32(0x0204F9C4, 0x02300000);
    Plant32(0x0204F9C8, 0x1234);
    EXPECT_EQ(CallChanging(ForwardLitCall4f9b8_routine, {1, 2}, {}), 0xD0u);
    EXPECT_EQ((std::vector<u32>{gArrived[0], gArrived[1], gArrived[2]}),
              (std::vector<u32>{0x1234, 2, fentest::kTestReturn}));
}

} // namespace
} // namespace small_tables_test
