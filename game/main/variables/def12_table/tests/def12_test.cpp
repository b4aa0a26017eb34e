// The 12-byte entry getters on a planted table (each through its own pool
// word), the limit test, the range predicates and the id classifiers.
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace def12_test {
namespace {
using namespace tablestest;

constexpr u32 kTable = 0x02120000;

class Def12Test : public TablesTest {};

TEST_F(Def12Test, BitGettersReadTheirBitOfTheFlagWord) {
    struct Case {
        const fen::Routine* routine;
        u32 pool, bit;
    } cases[] = {
        {&Def12Bit7_routine, 0x020512EC, 7},  {&Def12Bit10_routine, 0x02051314, 10},
        {&Def12WordA_routine, 0x0205133C, 4}, {&Def12Bit5_routine, 0x0205137C, 5},
        {&Def12WordB_routine, 0x020513BC, 3}, {&Def12Bit6_routine, 0x020513E4, 6},
        {&Def12Bit1_routine, 0x02051424, 1},  {&Def12Bit8_routine, 0x02051464, 8},
        {&Def12Bit9_routine, 0x0205148C, 9},  {&Def12Bit2_routine, 0x02051740, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        Plant32(c.pool, kTable + 4); // the flag word at +4 of each entry
        Plant32(kTable + 12 * 5 + 4, 1u << c.bit);
        Plant32(kTable + 12 * 6 + 4, ~(1u << c.bit));
        EXPECT_EQ(CallChanging(*c.routine, {5}, {}), 1u);
        EXPECT_EQ(CallChanging(*c.routine, {6}, {}), 0u);
    }
    // An unaligned field word is read as the ARM load reads it (rotated).
    Plant32(0x020512EC, kTable + 1);
    Plant32(kTable, 0x00000080 << 8);
    EXPECT_EQ(CallChanging(Def12Bit7_routine, {0}, {}), 1u);
}

TEST_F(Def12Test, FieldGettersReadTheirWidthAndSign) {
    Plant32(0x020512C4, kTable + 0), Plant32(0x020513FC, kTable + 2), Plant32(0x02051354, kTable + 8);
    Plant32(0x02051394, kTable + 9), Plant32(0x0205143C, kTable + 10);
    const u32 e = kTable + 12 * 7;
    Put16(e + 0, 0x8001), Put16(e + 2, 0x7FFF), Put8(e + 8, 0xF0), Put8(e + 9, 0xE5),
        Put8(e + 10, 0x81); // neighbours differ
    EXPECT_EQ(CallChanging(Def12HalfA_routine, {7}, {}), 0xFFFF8001u);
    EXPECT_EQ(CallChanging(Def12HalfB_routine, {7}, {}), 0x7FFFu);
    Put16(kTable + 12 * 8 + 2, 0x9ABC); // and with bit 15 set
    EXPECT_EQ(CallChanging(Def12HalfB_routine, {8}, {}), 0xFFFF9ABCu);
    EXPECT_EQ(CallChanging(Def12ByteA_routine, {7}, {}), 0xF0u);
    EXPECT_EQ(CallChanging(Def12SByte_routine, {7}, {}), 0xFFFFFFE5u);
    EXPECT_EQ(CallChanging(Def12ByteB_routine, {7}, {}), 0x81u);
}

TEST_F(Def12Test, LimitIs1NeedsByteB1AndNoBit3) {
    Plant32(0x0205143C, kTable + 10), Plant32(0x020513BC, kTable + 4);
    struct Case {
        u32 id, byteB, flags, want;
    } cases[] = {{3, 1, 0, 1},
                 {3, 1, 8, 0},
                 {3, 2, 0, 0},
                 {179, 1, 0xFFFFFFF7, 1},
                 {0, 1, 0, 1} /* the entry a past-the-end id would fall through to */,
                 {180, 1, 0, 0}};
    for (const Case& c : cases) {
        Put8(kTable + 12 * c.id + 10, c.byteB);
        Plant32(kTable + 12 * c.id + 4, c.flags);
        EXPECT_EQ(CallChanging(Def12LimitIs1_routine, {c.id}, {}), c.want) << c.id;
    }
}

TEST_F(Def12Test, RangePredicatesAndClassifiersAreInclusiveAndUnsigned) {
    struct Case {
        const fen::Routine* routine;
        u32 lo, hi;
    } cases[] = {{&IdIn217To227_routine, 217, 227},
                 {&IdIn180To211_routine, 180, 211},
                 {&IdIn27To33_routine, 27, 33},
                 {&IdIn123To164_routine, 123, 164},
                 {&IdIn103To176_routine, 103, 176}};
    MemoryWatch watch = WatchMemory(); // the predicates store nothing
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        EXPECT_EQ(Call(*c.routine, {c.lo - 1}).r0, 0u);
        EXPECT_EQ(Call(*c.routine, {c.lo}).r0, 1u);
        EXPECT_EQ(Call(*c.routine, {c.hi}).r0, 1u);
        EXPECT_EQ(Call(*c.routine, {c.hi + 1}).r0, 0u);
        EXPECT_EQ(Call(*c.routine, {c.lo - 0x10000}).r0, 0u);
        EXPECT_EQ(Call(*c.routine, {0xFFFFFFFF}).r0, 0u);
    }
    for (u32 id : {214u, 216u, 235u, 241u, 0xFFFFFFFFu}) EXPECT_EQ(Call(IdIs215Class_routine, {id}).r0, 0u) << id;
    for (u32 id : {215u, 236u, 238u, 240u}) EXPECT_EQ(Call(IdIs215Class_routine, {id}).r0, 1u) << id;
    watch.ExpectUnchanged();
}

TEST_F(Def12Test, PairTableLookups) {
    const u32 a = 0x02130000, b = 0x02130400;
    Plant32(0x02051794, a), Plant32(0x020517D0, b);
    for (u32 i = 0; i < 256; i++) {
        Put8(a + 2 * i, 255 - i), Put8(a + 2 * i + 1, i);
        Put8(b + 2 * i, i), Put8(b + 2 * i + 1, (i * 7) & 0xFF);
    }
    Put8(b + 2 * 40 + 1, 14); // a later duplicate of entry 2's second byte
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(PairTableFirst_routine, {3}).r0, 252u);
    EXPECT_EQ(Call(PairTableFirst_routine, {255}).r0, 0u);
    EXPECT_EQ(Call(PairTableFindSecond_routine, {14}).r0, 2u) << "the lowest index wins";
    EXPECT_EQ(Call(PairTableFindSecond_routine, {7 * 37 & 0xFF}).r0, 37u);
    EXPECT_EQ(Call(PairTableFindSecond_routine, {7 * 0x85 & 0xFF}).r0, 0x85u) << "a byte above 0x7F";
    EXPECT_EQ(Call(PairTableFindSecond_routine, {14 + 256}).r0, 255u) << "the whole word is compared";
    watch.ExpectUnchanged();
    for (u32 i = 0; i < 256; i++) Put8(b + 2 * i + 1, 3);
    EXPECT_EQ(Call(PairTableFindSecond_routine, {4}).r0, 255u);
}

} // namespace
} // namespace def12_test
