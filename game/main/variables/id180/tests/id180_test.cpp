// The 180-row id table over a planted table: the fixed answers from id 180
// up (unsigned ids), the alias of id 174 and the four text kinds.
#include "game/main/variables/tests/vars_fixture.h"

namespace id180_test {
namespace {
using namespace varstest;

constexpr u32 kTable = 0x021D4000;

class Id180Test : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        for (u32 id = 0; id < 192; id++) Plant32(kTable + 4 * id, 0x00000100u * (id ^ 0x55) | (id * 3 & 0xFF));
        Put8(kTable + 4 * 7, 0xFF);
        Plant32(0x0204F5B0, kTable);     // byte A: +0
        Plant32(0x0204F5DC, kTable + 1); // byte B: +1
    }
};

TEST_F(Id180Test, ColumnsWithFixedAnswersAbove179) {
    struct Case {
        u32 id, a, b;
    } cases[] = {{0, 0, 0x55},         {179, 179 * 3 & 0xFF, 179 ^ 0x55},
                 {180, 5, 53},         {189, 5, 53},
                 {190, 1, 53},         {191, 48, 53},
                 {0xFFFFFFFF, 48, 53}, {7, 0xFF, 7 ^ 0x55}};
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        EXPECT_EQ(Call(DefId180Map_routine, {c.id}).r0, c.a) << c.id;
        EXPECT_EQ(Call(DefId180MapPlus1_routine, {c.id}).r0, (c.a + 1) & 0xFF) << c.id;
        EXPECT_EQ(Call(DefId180ByteB_routine, {c.id}).r0, c.b) << c.id;
    }
    watch.ExpectUnchanged();
}

TEST_F(Id180Test, AliasAndTextIds) {
    u32 byteC = 9;
    Fake(DefIdByteB_routine.address, [&](u32*) { return byteC; });
    Fake(DefIdNameTextId_routine.address, [](u32* r) { return (r[0] + 0x41B8) & 0xFFFF; });
    struct Case {
        u32 id, v, alias;
    } cases[] = {{174, 9, 127}, {174, 0, 174}, {174, 8, 174}, {173, 9, 173}, {0x100AE, 9, 0x100AE}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(DefIdAlias174_routine, {c.id, c.v}, {}), c.alias) << c.id << " " << c.v;
        // Byte C is looked up for id 174 alone, and only when v can match it.
        ExpectCallsTo(DefIdByteB_routine.address,
                      c.id == 174 && c.v != 0 ? std::vector<ArgList>{{174}} : std::vector<ArgList>{});
    }
    byteC = 0;
    EXPECT_EQ(CallChanging(DefIdAlias174_routine, {174, 0}, {}), 174u) << "v 0 never aliases";

    byteC = 9;
    Plant32(0x0204F778, 0xFFFF0010);
    struct TextCase {
        u32 kind, id, v, text;
    } texts[] = {
        {0, 174, 9, 127 + 0x41B8},
        {0, 20, 0, 20 + 0x41B8},
        {1, 174, 9, (127 + 0x41B8 + 0x10) & 0xFFFF},
        {2, 174, 9, 0x43BC + 127},
        {2, 174, 1, 0x43BC + 174},
        {3, 5, 0, 0x42BB + 5},
        {2, 0xFFFF, 0, (0xFFFF + 0x43BC) & 0xFFFF},
    };
    MemoryWatch watch = WatchMemory();
    for (const TextCase& c : texts) {
        callLog.calls.clear();
        EXPECT_EQ(Call(DefIdTextId_routine, {c.kind, c.id, c.v}).r0, c.text) << c.kind << " " << c.id;
        // The name texts are looked up under the aliased id.
        const u32 alias = c.id == 174 && c.v == 9 ? 127 : c.id;
        ExpectCallsTo(DefIdNameTextId_routine.address,
                      c.kind < 2 ? std::vector<ArgList>{{alias}} : std::vector<ArgList>{});
    }
    watch.ExpectUnchanged();
}

} // namespace
} // namespace id180_test
