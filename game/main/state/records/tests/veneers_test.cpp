// Veneers reach their pool targets with the registers they promise and the
// caller's return address; the sort key and the key-pair lookup read their
// planted tables.
#include "game/main/state/tests/state_fixture.h"

namespace veneers_test {
namespace {
using namespace statetest;

u32 gLr = 0;
void TargetDouble() {
    const u32* q = recomp.regs;
    gLog.push_back({"target", q[0], q[1], q[2], q[3]});
    gLr = q[fen::LR];
    recomp.regs[0] = 0x5A5A;
    fen::ReturnToLr();
}

class VeneersTest : public StateTest {};

TEST_F(VeneersTest, VeneersBranchToTheirPoolTargets) {
    struct Case {
        const fen::Routine* routine;
        u32 pool;
        Event arrives; // r0..r3 at the target, from (1, 2, 3, 4)
    } cases[] = {
        {&GameStateVeneerI_routine, 0x0200CAEC, {"target", 1, 2, 3, 4}},
        {&GameStateVeneerA_routine, 0x0200CAF8, {"target", 1, 2, 3, 4}},
        {&GameStateVeneerB_routine, 0x0200CF68, {"target", 1, 2, 0, 3}},
        {&GameStateVeneerJ_routine, 0x0200CF74, {"target", 1, 2, 3, 4}},
        {&GameStateVeneerH_routine, 0x0200D1F8, {"target", 1, 2, 3, 4}},
        {&GameStateVeneerK_routine, 0x0200D204, {"target", 1, 2, 3, 4}},
        {&GameStateVeneerL_routine, 0x0200D210, {"target", 1, 2, 3, 4}},
        {&GameStateVeneerC_routine, 0x0200EB60, {"target", 1, 2, 3, 4}},
        {&GameStateVeneerF_routine, 0x0200EBD8, {"target", 0, 2, 3, 4}},
    };
    u32 target = 0x02300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        target += 0x100; // a target of its own per veneer
        Plant32(c.pool, target);
        Double(target, TargetDouble);
        gLog.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {1, 2, 3, 4}).r0, 0x5A5Au);
        watch.ExpectUnchanged();
        ASSERT_EQ(gLog.size(), 1u);
        EXPECT_EQ(gLog[0], c.arrives);
        EXPECT_EQ(gLr, fentest::kTestReturn) << "the target returns straight to the caller";
    }
}

TEST_F(VeneersTest, SortKeyPicksTheHalfOfTheIdsWord) {
    const u32 block = 0x02170000, table = 0x02170100;
    Plant32(0x0200EB88, block);
    Plant32(block + 8, table);
    Plant32(table + 4 * 2, 0x8123'0045); // ids 4 and 5
    Plant32(table + 4 * 3, 0x7FFF'FFFF); // ids 6 and 7
    struct Case {
        u32 mask;
        s32 id;
        u32 key;
    } cases[] = {{0xFFFF, 4, 0x0045},         {0xFFFF, 5, 0x8123}, {0xFFFFFFFF, 5, 0xFFFF8123},
                 {0xFFFFFFFF, 4, 0x81230045}, {0x7FFF, 6, 0x7FFF}, {0xFFFF, 7, 0x7FFF}};
    for (const Case& c : cases) {
        Plant32(0x0200EB8C, c.mask);
        EXPECT_EQ(CallChanging(GameIdSortKey_routine, {static_cast<u32>(c.id)}, {}), c.key)
            << c.id << " " << std::hex << c.mask;
    }
}

TEST_F(VeneersTest, KeyPairLookupTakesTheFirstMatch) {
    const u32 table = 0x02170200;
    Plant32(0x0200EBC8, table);
    for (u32 i = 0; i < 17; i++) PutPair(table + 4 * i, static_cast<s32>(100 + i), 1000 + i); // {value, key}
    PutPair(table + 4 * 3, -7, 50);
    PutPair(table + 4 * 9, 70, 50);
    PutPair(table + 4 * 5, 0, 0xFFF0);
    struct Case {
        s32 key, value;
    } cases[] = {{50, -7}, {1000, 100}, {1015, 115}, {1016, 0}, {-16, 0}, {0xFFF0, 0}, {1001, 101}};
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<s32>(Call(GameKeyPairLookup_routine, {static_cast<u32>(c.key)}).r0), c.value) << c.key;
    watch.ExpectUnchanged();
    PutPair(table + 4 * 7, 0x180, 1007);
    EXPECT_EQ(Call(GameKeyPairLookup_routine, {1007}).r0, 0x180u) << "a value past a signed byte";
    // The key is compared sign-extended, so -16 finds an entry keyed 0xFFF0.
    EXPECT_EQ(Call(GameKeyPairLookup_routine, {static_cast<u32>(-16)}).r0, 0u); // its value is 0
    PutPair(table + 4 * 5, 33, 0xFFF0);
    EXPECT_EQ(Call(GameKeyPairLookup_routine, {static_cast<u32>(-16)}).r0, 33u);
}

} // namespace
} // namespace veneers_test
