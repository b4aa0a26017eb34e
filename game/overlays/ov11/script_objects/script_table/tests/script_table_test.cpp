// The script table loaded through the ROM loader's double and turned into
// start records; the preset lookups and the member record over planted tables.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace script_table_test {
namespace {
using namespace ov11test;

constexpr u32 kFile = 0x02120000, kLoader = 0x02310000;

class ScriptTableTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        table_ = PlantPool(0x022E7F7C);
        Plant32(0x022E7FA4, table_);
        Plant32(0x022E8020, table_);
        Plant32(0x022E46F8, kLoader);
        Plant32(0x022E7F74, 0x02130000); // the table's name
        Spy(DebugFormat256_routine.address);
        // The loader leaves the file's block and its size in the pair.
        Spy(kLoader, [](u32* r) {
            fen::St32(r[0], kFile);
            fen::St32(r[0] + 4, 0x40);
        });
        // Header of 9 halfwords: entry 0 starts at 9, entry 1 has no script, entry 2 at 0x20.
        const u16 words[] = {9, 0, 9, 0, 0, 0, 0, 0, 0x20};
        for (u32 i = 0; i < 9; i++) Put16(kFile + 2 * i, words[i]);
    }
    u32 table_ = 0;
};

TEST_F(ScriptTableTest, LoadsTheTableAndFillsStartRecords) {
    Plant32(0x022E7F78, 0x02130100); // the debug line's format
    CallChanging(ScriptObjModule6Init_routine, {}, {At32(table_, kFile), At32(table_ + 4, kFile + 18)});
    const auto loads = CallsTo(kLoader);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].r1, 0x02130000u);
    EXPECT_EQ(loads[0].r2, 0u);
    ExpectCallsTo(DebugFormat256_routine, {{0x02130100, 0x40}});

    const u32 rec = kData + 0x100;
    struct Case {
        u32 entry, result, script;
    } cases[] = {{0, 1, kFile + 18}, {1, 0, 0}, {2, 1, kFile + 0x40}, {3, 1, kFile + 0x10004}};
    Put16(kFile + 3 * 6 + 4, 0x8002); // an unsigned start past 0x8000 halfwords
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Fill(rec, kStartRecordSize, 0xAA);
        // The record's init (its own tests) first, then the fields taken from the table; nothing outside it.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ScriptStartRecordFromTable_routine, {rec, c.entry}).r0, c.result);
        watch.ExpectChanges(watch.AsLeftWithin({{rec, rec + kStartRecordSize}}) +
                            std::vector<ChangedBytes>{
                                At32(rec + kStartScript, c.script), At32(rec + kStartCodeBase, c.result ? kFile : 0),
                                At32(rec + kStartDataBase, c.result ? kFile + 18 : 0),
                                At16(rec + kStartHalfArg, c.result ? 0 : 0xFFFF),
                                At8(rec + kStartByteArg, c.result ? 0 : 0xFF), At16(rec + kStartMode, 0xFFFF)});
    }
    Spy(MemFree_routine.address);
    ForgetCalls();
    CallChanging(ScriptObjModule6Free_routine, {}, {At32(table_, 0), At32(table_ + 4, 0)});
    ExpectCallList({{MemFree_routine.address, {kFile}}});
}

TEST_F(ScriptTableTest, PresetLookups) {
    const u32 kinds = kData + 0x100, pairs = kData + 0x200, index = PlantPool(0x022E8034);
    Plant32(0x022E808C, index);
    Plant32(0x022E804C, kinds);
    Plant32(0x022E807C, pairs);
    Plant32(0x022E7FB4, 0x02140000);
    Put16(kinds + 6, 0xFF7E); // negative, its high byte not the low byte's sign
    EXPECT_EQ(CallChanging(PresetKindAt_routine, {3}, {}), 0xFFFFFF7Eu);
    // (value, kind) pairs up to kind 0; the first match wins, kinds and values are signed halfwords.
    const u16 table[] = {11, 5, 0x1022, 0x107, 33, 5, 0x142, 0xFE85, 44, 0, 55, 9};
    for (u32 i = 0; i < 12; i++) Put16(pairs + 2 * i, table[i]);
    struct Case {
        u32 kind, value;
    } cases[] = {{5, 11}, {0x107, 0x1022}, {7, 0}, {0xFFFFFE85, 0x142}, {9, 0}, {0, 0}, {0xFFFFFFFF, 0}, {0xFE85, 0}};
    for (const Case& c : cases) EXPECT_EQ(CallChanging(KindValueLookup_routine, {c.kind}, {}), c.value) << c.kind;
    Put16(index, 0x8181);
    CallChanging(PresetIndexSet_routine, {0x12345}, {At16(index, 0x2345)});
    CallChanging(ScriptObjModule7Init_routine, {}, {At16(index, 0xFFFF)});
    EXPECT_EQ(CallChanging(Ov11Table8EntryAt_routine, {3}, {}), 0x02140018u);
}

TEST_F(ScriptTableTest, MemberRecordForTheSelectedPreset) {
    const u32 index = PlantPool(0x022E810C), kinds = kData + 0x100, bytesA = kData + 0x140, bytesB = kData + 0x180,
              rec = kData + 0x200;
    Plant32(0x022E8110, kinds);
    Plant32(0x022E8114, bytesA);
    Plant32(0x022E8118, bytesB);
    Put16(index, 2);
    Put16(kinds + 4, 0x0131);
    Put16(bytesA + 4, 0x0105);
    Put8(bytesB + 2, 0x44);
    Spy(KindNameCopy_routine.address);
    Spy(TextCopyUnescapeBounded_routine.address);
    Spy(RosterMemberRefresh_routine.address, [](u32* r) {
        fen::St8(r[0] + 1, 0x99);
        fen::St8(r[0] + 2, 0x99);
    });
    Fill(rec, 0x50, 0xC3);
    // The two bytes are written after the refresh's fill.
    CallChanging(PresetMemberBuild_routine, {rec},
                 {At8(rec, 1), At16(rec + 4, 0x131), At8(rec + 1, 0x05), At8(rec + 2, 0x44)});
    const auto name = CallsTo(KindNameCopy_routine.address).at(0);
    EXPECT_EQ(name.r1, 0x131u);
    const auto copy = CallsTo(TextCopyUnescapeBounded_routine.address).at(0);
    EXPECT_EQ(copy.r0, rec + 0x3A);
    EXPECT_EQ(copy.r1, name.r0);
    EXPECT_EQ(copy.r2, 10u);
    EXPECT_EQ(CallsTo(RosterMemberRefresh_routine.address).at(0).r0, rec);
}

} // namespace
} // namespace script_table_test
