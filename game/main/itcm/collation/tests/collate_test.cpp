// Collation against a reference comparison over a synthetic weight table, and
// the packed id tables with their bounds, banks and conversions.
#include "game/main/itcm/tests/itcm_fixture.h"

#include <string>

namespace collate_test {
namespace {

using namespace itcmtest;

constexpr u32 kCollTable = 0x02100000, kStrA = 0x02101000, kStrB = 0x02101100;
constexpr u32 kKindFold = KindFoldAB_routine.address;

class CollateTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kKindFold, 0x02200000, 0x02200100>();
        Wr32(0x01FF9054, kCollTable);
        Wr32(0x01FF9058, 0xFFFF0006); // secondary mask: bits 1-2
        // Letters: primary = lower-case letter, bit 0 = case (tertiary),
        // bits 1-2 = accent (secondary). '0' is the terminator, weight 0.
        for (u32 c = 0; c < 256; c++) Wr16(kCollTable + 2 * c, c << 8);
        for (u32 c = 'a'; c <= 'z'; c++) {
            Wr16(kCollTable + 2 * c, c << 8);
            Wr16(kCollTable + 2 * (c - 'a' + 'A'), c << 8 | 1);      // upper case
            Wr16(kCollTable + 2 * (c - 'a' + 0x80), c << 8 | 2);     // accented
            Wr16(kCollTable + 2 * (c - 'a' + 0xA0), c << 8 | 4 | 1); // accented upper
        }
    }
    s32 Compare(const std::string& a, const std::string& b, s32 n) {
        for (size_t i = 0; i <= a.size(); i++) Wr8(kStrA + i, i < a.size() ? a[i] : 0);
        for (size_t i = 0; i <= b.size(); i++) Wr8(kStrB + i, i < b.size() ? b[i] : 0);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Run(ItcmCollateCompare_routine.address, {kStrA, kStrB, static_cast<u32>(n)}).r0;
        watch.ExpectChanges({});
        return static_cast<s32>(result);
    }
};

TEST_F(CollateTest, ComparesByPrimaryThenFirstSecondaryThenFirstTertiary) {
    const std::string accentC(1, static_cast<char>(0x82)); // accented 'c'
    // clang-format off
    struct Case {
        std::string a, b;
        s32 n, want;
    } cases[] = {
        {"abc", "abd", 10, -1},
        {"abd", "abc", 10, 1},
        {"abc", "abc", 10, 0},
        {"ab", "abc", 10, -1},          // a's terminator (weight 0) against 'c'
        {"abc", "ab", 10, 1},
        {"Abc", "abc", 10, 1},          // tertiary only: upper case after lower
        {"abc", "Abc", 10, -1},
        {"Ab" + accentC, "abc", 10, 1}, // secondary at 2 outranks the tertiary at 0
        {"ab" + accentC, "Abc", 10, 1},
        {"abc", "Ab" + accentC, 10, -1},
        {"ax", "ay", 1, 0},             // stops after n positions
        {"xa", "ya", 0, -1},            // n = 0 still compares the first byte
        {"Xa", "xa", -5, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(Compare(c.a, c.b, c.n), c.want);
    }
}

constexpr u32 kBlockA = 0x02110000, kBlockB = 0x02110100, kTabA = 0x02120000, kTabB = 0x02130000;
constexpr u32 kLimit = 20, kLimitB = 30, kMaskB = 0x3FF;

class IdTableTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kKindFold, 0x02200000, 0x02200100>();
        Wr32(0x01FF94CC, kLimit);
        Wr32(0x01FF94D0, kBlockA);
        Wr32(kBlockA + 20, kTabA);
        Wr32(0x01FF95A0, kLimitB);
        Wr32(0x01FF95A4, kBlockB);
        Wr32(kBlockB + 28, kTabB);
        Wr32(0x01FF95A8, kMaskB);
        Wr32(0x01FF9508, 15);
        Wr32(0x01FF95E4, 25);
        // Entry k of A is 0x8000 | (k + 1) except entry 5, which exceeds the bound (limit - 1),
        // and entry 0, which masks to a live 8 so that id 0 reads apart from out of range;
        // the high bits above the mask (limit + 468 = 488) are dropped.
        for (u32 k = 0; k < 64; k++) {
            Wr16(kTabA + 2 * k, k == 5 ? 200 : k == 0 ? 0x8009 : (0x8000 | (k + 1)));
            Wr16(kTabB + 2 * k, k == 7 ? 600 : (0xFC00 | (k * 3)));
        }
        On(kKindFold, [](u32* r) { r[0] = r[0] * 2 + 1; });
    }
    u32 Call(u32 address, u32 a, u32 b = 0) { return Run(address, {a, b}).r0; }
};

TEST_F(IdTableTest, LookupAAnswersZeroOutsideItsRange) {
    // With limit 20 the mask 488 leaves 8 as the only live value. Entries 1 and 19 mask to it from
    // low and high stray bits; entry 20, one past the limit, does too, so either edge of the id
    // bound shows. Entry 6 (7) masks to 0.
    Wr16(kTabA + 2 * 1, 0x000C);
    Wr16(kTabA + 2 * 19, 0x7E0F);
    Wr16(kTabA + 2 * 20, 0x0008);
    struct Case {
        u32 id, want;
    } cases[] = {{0, 8},   {1, 8},   {6, 0},          {7, 8},   {5, 0},   {19, 8}, {20, 0},
                 {600, 8}, {607, 8}, {0xFFFFFFFF, 0}, {599, 0}, {619, 8}, {620, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(RunChanging(ItcmIdLookupA_routine.address, {c.id, 0}), c.want); // a lookup stores nothing
    }
    // Under a limit past the first bank 599 is an id of its own, read unfolded (mask 1068 keeps 8).
    Wr32(0x01FF94CC, 600);
    Wr16(kTabA + 2 * 599, 0x0008);
    EXPECT_EQ(RunChanging(ItcmIdLookupA_routine.address, {599, 0}), 8u);
}

TEST_F(IdTableTest, LookupBReadsEntryZeroForABadId) {
    auto refB = [](u32 k) -> u32 {
        u32 e = (k == 7 ? 600 : (0xFC00 | (k * 3))) & kMaskB;
        return e >= kMaskB - 468 ? 0 : e;
    };
    struct Case {
        u32 id, want;
    } cases[] = {{0, refB(0)},   {3, refB(3)},  {4, refB(4)},          {7, 0},
                 {29, refB(29)}, {30, refB(0)}, {0xFFFFFFFF, refB(0)}, {603, refB(3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(RunChanging(ItcmIdLookupB_routine.address, {c.id, 0}), c.want); // a lookup stores nothing
    }
}

TEST_F(IdTableTest, ConversionsChainTheLookupAndTheRosterRoutine) {
    fentest::MemoryWatch watch = WatchMemory();                     // they store nothing
    EXPECT_EQ(Call(ItcmIdConvertA_routine.address, 7), 8u * 2 + 1); // fold(lookupA(7) = 8)
    EXPECT_EQ(Call(ItcmIdConvertA_routine.address, 15), 0u);        // at its own limit
    EXPECT_EQ(Call(ItcmIdConvertA_routine.address, 0xFFFFFFFF), 0u);
    EXPECT_EQ(Call(ItcmIdConvertA_routine.address, 0), 8u * 2 + 1); // id 0 is in range
    ExpectCallsTo(kKindFold, {{8}, {8}}); // the looked-up ids; none for the ids out of range
    fentest::callLog.calls.clear();
    EXPECT_EQ(Call(ItcmIdConvertB_routine.address, 2), 5u * 3); // lookupB(fold(2) = 5)
    EXPECT_EQ(Call(ItcmIdConvertB_routine.address, 602), 5u * 3);
    EXPECT_EQ(Call(ItcmIdConvertB_routine.address, 25), 1u * 3); // out of range: fold(0) = 1
    ExpectCallsTo(kKindFold, {{2}, {602 - 600}, {0}});
    watch.ExpectUnchanged();
}

TEST_F(IdTableTest, DispatchersCallTheSelectedRoutineWithTheArgument) {
    Wr32(0x01FF9464, 0x02140000);
    Wr32(0x01FF953C, 0x02140000);
    Wr32(0x02140000, 0x02200000);
    Wr32(0x02140004, 0x02200100);
    Wr32(0x02140008, 0x02200100);
    Wr32(0x0214000C, 0x02200000);
    On(0x02200000, [](u32* r) { r[0] += 1000; });
    On(0x02200100, [](u32* r) { r[0] += 2000; });
    fentest::callLog.calls.clear();
    // The table copy lives on the stack: nothing else is stored.
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ItcmIdCallA_routine.address, 7, 0), 1007u);
    EXPECT_EQ(Call(ItcmIdCallA_routine.address, 8, 1), 2008u);
    EXPECT_EQ(Call(ItcmIdCallB_routine.address, 9, 0), 2009u);
    EXPECT_EQ(Call(ItcmIdCallB_routine.address, 0xFFFFFFFF, 1), 999u);
    watch.ExpectUnchanged();
    fentest::ExpectCallList({{0x02200000, {7}}, {0x02200100, {8}}, {0x02200100, {9}}, {0x02200000, {0xFFFFFFFF}}});
}

} // namespace
} // namespace collate_test
