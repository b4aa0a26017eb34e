// Id records (DefRec16) and the id predicates, record values and small table
// lookups built on them, on a planted record table.
#include "game/main/state/tests/state_fixture.h"

namespace id_records_test {
namespace {
using namespace statetest;

STATE_DOUBLE(TextByIdToScratch, 0x02130000 + q[0])
STATE_DOUBLE(StrPrintFormatV, 0)
STATE_DOUBLE(Fixed8Mul, static_cast<u32>(static_cast<s32>(q[0]) / 2)) // by the factor 0x80 the tests plant
STATE_DOUBLE(DefId180ByteB, q[0] / 2)

u32 gFormatArgument = 0;
u32 gFormatArguments[4] = {};
void StrPrintFormatVReading() {
    gFormatArgument = RecompRead32(recomp.regs[2]);
    for (u32 i = 0; i < 4; i++) gFormatArguments[i] = RecompRead32(recomp.regs[2] + 4 * i);
    StrPrintFormatVDouble();
    recomp.regs[0] = 0x33;
}

class IdRecordsTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        Double(TextByIdToScratch_routine.address, TextByIdToScratchDouble);
        Double(StrPrintFormatV_routine.address, StrPrintFormatVReading);
        Double(Fixed8Mul_routine.address, Fixed8MulDouble);
        Double(DefId180ByteB_routine.address, DefId180ByteBDouble);
    }
    // The lookups only read: each runs under a watch that must see nothing change.
    u32 Run(const fen::Routine& r, u32 a, u32 b = 0) {
        MemoryWatch watch = WatchMemory();
        const u32 got = Call(r, {a, b}).r0;
        watch.ExpectUnchanged();
        return got;
    }
    void SetByte(u32 id, u32 off, u32 v) { nds->ARM9Write8(kRec16Table + 16 * id + off, static_cast<u8>(v)); }
    void SetHalf(u32 id, u32 off, u32 v) { nds->ARM9Write16(kRec16Table + 16 * id + off, static_cast<u16>(v)); }
};

TEST_F(IdRecordsTest, SelectFallsBackToRecord85) {
    Def16(1, 0), Def16(7, 0), Def16(8, 0, false), Def16(599, 0), Def16(444, 0), Def16(519, 0), Def16(520, 0);
    struct Case {
        s32 n;
        u32 select, high;
    } cases[] = {{0, 85, 85},    {-5, 85, 85},  {1, 1, 85},    {7, 7, 85},    {8, 85, 85},    {85, 85, 85},
                 {599, 599, 85}, {600, 85, 85}, {443, 85, 85}, {444, 444, 0}, {519, 519, 75}, {520, 520, 85}};
    for (const Case& c : cases) {
        EXPECT_EQ(Run(Rec16Select_routine, c.n), c.select) << c.n;
        EXPECT_EQ(Run(Rec16HighIndex_routine, c.n), c.high) << c.n;
    }
    // Valid and Flag2 read record n as it is, with no range check.
    SetByte(8, 14, 0x02);
    EXPECT_EQ(Run(Rec16Valid_routine, 8), 0u);
    EXPECT_EQ(Run(Rec16Flag2_routine, 8), 1u);
    EXPECT_EQ(Run(Rec16Valid_routine, 7), 1u);
    EXPECT_EQ(Run(Rec16Flag2_routine, 7), 0u);
}

TEST_F(IdRecordsTest, FieldAccessorsReadTheSelectedRecord) {
    for (u32 id : {5u, 85u}) {
        const u32 base = id == 5 ? 0x10 : 0x80;
        for (u32 off = 0; off < 14; off++) SetByte(id, off, base + off);
    }
    SetHalf(5, 8, 0xFFFE);
    SetHalf(5, 2, 0xFFFE);
    Def16(5, 0x14, true, 0x1110, 0xFFFE, 0x1A, 0x1B);
    // clang-format off
    struct Case {
        const fen::Routine* routine;
        u32 k, valid, invalid;
    } cases[] = {
        {&Rec16Half0Cur_routine, 0, 0x1110, 0x8180},     {&Rec16Half2Cur_routine, 0, 0xFFFE, 0x8382},
        {&Rec16Byte4Cur_routine, 0, 0x14, 0x84},            {&Rec16Byte5Cur_routine, 0, 0x15, 0x85},
        {&Rec16Half8Cur_routine, 0, 0xFFFFFFFE, 0xFFFF8988}, {&Rec16Half8CurU_routine, 0, 0xFFFE, 0x8988},
        {&Rec16Byte10Cur_routine, 0, 0x1A, 0x8A},        {&Rec16Byte10Cur_routine, 1, 0x1B, 0x8B},
        {&Rec16Byte12Cur_routine, 0, 0x1C, 0x8C},        {&Rec16Byte13Cur_routine, 0, 0x1D, 0x8D},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(Run(*c.routine, 5, c.k), c.valid) << std::hex << c.routine->address;
        EXPECT_EQ(Run(*c.routine, 0, c.k), c.invalid) << std::hex << c.routine->address;
    }
}

TEST_F(IdRecordsTest, EachAccessorReadsTheTableThroughItsOwnWord) {
    // A decoy block whose table differs in every field of records 5 and 6; every word but the accessor's own
    // names it.
    constexpr u32 kDecoyBlock = 0x02184000, kDecoyTable = 0x02185000;
    Plant32(kDecoyBlock + 4, kDecoyTable);
    for (u32 off = 0; off < 16; off++) {
        SetByte(5, off, 0x10 + off), nds->ARM9Write8(kDecoyTable + 16 * 5 + off, static_cast<u8>(0x40 + off));
        SetByte(6, off, 0x10 + off), nds->ARM9Write8(kDecoyTable + 16 * 6 + off, static_cast<u8>(0x40 + off));
    }
    SetByte(5, 14, 0x81), nds->ARM9Write8(kDecoyTable + 16 * 5 + 14, 0x03); // both valid, the high bit and flag 2
    SetByte(6, 14, 0x00), nds->ARM9Write8(kDecoyTable + 16 * 6 + 14, 0x03); // valid in the decoy only
    // clang-format off
    const struct {
        const fen::Routine* routine;
        u32 pool, n, k, want;
    } cases[] = {
        {&Rec16Byte4Cur_routine, 0x0200E824, 5, 0, 0x14},   {&Rec16Half0Cur_routine, 0x0200E9D4, 5, 0, 0x1110},
        {&Rec16Half2Cur_routine, 0x0200E9F4, 5, 0, 0x1312}, {&Rec16Byte5Cur_routine, 0x0200EA14, 5, 0, 0x15},
        {&Rec16Byte12Cur_routine, 0x0200EA34, 5, 0, 0x1C},  {&Rec16Byte13Cur_routine, 0x0200EA54, 5, 0, 0x1D},
        {&Rec16Byte10Cur_routine, 0x0200EA7C, 5, 1, 0x1B},  {&Rec16Half8Cur_routine, 0x0200EA9C, 5, 0, 0x1918},
        {&Rec16FlagHighCur_routine, 0x0200EB2C, 5, 0, 1},   {&Rec16Flag2_routine, 0x0200EB54, 5, 0, 0},
        {&Rec16Valid_routine, 0x0200E7E4, 6, 0, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (u32 pool : kRec16Pools) Plant32(pool, kDecoyBlock);
        Plant32(c.pool, kRec16Block);
        EXPECT_EQ(Run(*c.routine, c.n, c.k), c.want) << std::hex << c.routine->address;
    }
    for (u32 pool : kRec16Pools) Plant32(pool, kRec16Block);
}

TEST_F(IdRecordsTest, HighFlagBitsAndHighTable) {
    Def16(6, 0);
    for (u32 w : {0u, 1u, 2u, 7u}) {
        const u32 bit = w == 0 ? 7 : w == 1 ? 6 : 5;
        for (u32 set : {0u, 1u}) {
            SetByte(6, 14, 0x01 | (set ? 1u << bit : (0xE0u & ~(1u << bit))));
            EXPECT_EQ(Run(Rec16FlagHighCur_routine, 6, w), set) << w;
        }
    }
    Def16(450, 15);
    nds->ARM9Write8(kHighTable + 4 * 6, 0x77);
    nds->ARM9Write16(kHighTable + 4 * 6 + 2, 0xFFF0);
    nds->ARM9Write8(kHighTable + 4 * 85, 0x55);
    nds->ARM9Write16(kHighTable + 4 * 85 + 2, 0x1234);
    EXPECT_EQ(Run(Rec16HighByte0_routine, 450), 0x77u);
    EXPECT_EQ(Run(Rec16HighHalf2_routine, 450), 0xFFFFFFF0u);
    EXPECT_EQ(Run(Rec16HighByte0_routine, 451), 0x55u);
    EXPECT_EQ(Run(Rec16HighHalf2_routine, 10), 0x1234u);
    // Each reads the table through its own word.
    constexpr u32 kOtherCell = 0x02180020, kOtherTable = 0x02194000;
    Plant32(kOtherCell, kOtherTable);
    nds->ARM9Write8(kOtherTable + 4 * 6, 0x99);
    nds->ARM9Write16(kOtherTable + 4 * 6 + 2, 0x0ABC);
    Plant32(0x0200E804, kOtherCell);
    EXPECT_EQ(Run(Rec16HighByte0_routine, 450), 0x77u);
    EXPECT_EQ(Run(Rec16HighHalf2_routine, 450), 0x0ABCu);
    Plant32(0x0200E804, kHighCell), Plant32(0x0200E778, kOtherCell);
    EXPECT_EQ(Run(Rec16HighByte0_routine, 450), 0x99u);
    EXPECT_EQ(Run(Rec16HighHalf2_routine, 450), 0xFFFFFFF0u);
}

TEST_F(IdRecordsTest, NameTextsAndFormats) {
    Def16(3, 0), Def16(4, 15), Def16(9, 12);
    EXPECT_EQ(Run(Rec16NameText_routine, 3), 0x02130000u + 0x1A76 + 3);
    EXPECT_EQ(Run(Rec16NameText_routine, 8), 0x02130000u + 0x1A76 + 85);
    const u32 styled15 = 0x02140000, plain = 0x02140100, styled = 0x02140200, styledValue = 0x02140300;
    Plant32(0x0200E984, styled15), Plant32(0x0200E988, plain), Plant32(0x0200E98C, styled),
        Plant32(0x0200E980, styledValue);
    struct Case {
        u32 n, styled, plain, format; // format 0: copied unchanged
    } cases[] = {{3, 1, 0, styled},      {3, 0, 0, plain}, {4, 1, 0, styled15},    {4, 0, 0, plain},
                 {9, 1, 0, styledValue}, {9, 0, 0, 0},     {3, 1, 1, styledValue}, {4, 0, 1, 0}};
    const u32 dst = kScratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.styled << " " << c.plain);
        gLog.clear();
        const u32 text = 0x02130000 + 0x1A76 + c.n;
        PlantString(text, "Lantern");
        PlantString(dst, "old text");
        MemoryWatch watch = WatchMemory();
        Call(Rec16NameFormat_routine, {dst, c.n, c.styled, c.plain});
        if (c.format == 0) {
            watch.ExpectChanges({{dst, {'L', 'a', 'n', 't', 'e', 'r', 'n', 0}}});
            EXPECT_EQ(Names(), (std::vector<std::string>{"TextByIdToScratch"}));
        } else {
            watch.ExpectUnchanged(); // the formatter (a double here) writes the line
            ASSERT_EQ(Names(), (std::vector<std::string>{"TextByIdToScratch", "StrPrintFormatV"}));
            EXPECT_EQ(gLog[1].r0, dst);
            EXPECT_EQ(gLog[1].r1, c.format);
            EXPECT_EQ(gFormatArgument, text) << "the one string argument, spilled beside the stack";
        }
    }
}

TEST_F(IdRecordsTest, VariadicPrintSpillsBesideTheStackArguments) {
    gLog.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallWith(StrPrintFormatB_routine.address, {kScratch, 0x02140000, 11, 22}, {33, 44}).r0, 0x33u);
    watch.ExpectUnchanged(); // the spill is on the stack, the formatter a double
    EXPECT_EQ(Reg(13), callSp);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].r0, kScratch);
    EXPECT_EQ(gLog[0].r1, 0x02140000u);
    EXPECT_EQ(std::vector<u32>(gFormatArguments, gFormatArguments + 4), (std::vector<u32>{11, 22, 33, 44}));
}

TEST_F(IdRecordsTest, FixedIdPredicates) {
    Plant32(0x0200CC34, 440); // the 428 range ends at 440
    Plant32(0x0200CBF0, 280); // list A base
    const u32 list = 0x02150000;
    const s16 listed[] = {12, -3, 300, -1, 7};
    for (u32 i = 0; i < 5; i++) nds->ARM9Write16(list + 2 * i, static_cast<u16>(listed[i]));
    Plant32(0x0200CDF0, list), Plant32(0x0200CDF4, 0xFFFFFFFF);
    // clang-format off
    struct Case {
        const fen::Routine* routine;
        s32 id;
        u32 result;
    } cases[] = {
        {&IdNot0Or183_routine, 0, 0},         {&IdNot0Or183_routine, 183, 0},     {&IdNot0Or183_routine, 184, 1},
        {&IdNotIn178_183_187_routine, 0, 0},  {&IdNotIn178_183_187_routine, 178, 0},
        {&IdNotIn178_183_187_routine, 187, 0}, {&IdNotIn178_183_187_routine, 184, 1},
        {&IdIn119To136_routine, 118, 0},      {&IdIn119To136_routine, 119, 1},    {&IdIn119To136_routine, 136, 1},
        {&IdIn119To136_routine, 137, 0},      {&IdIn169To172_routine, 168, 0},    {&IdIn169To172_routine, 169, 1},
        {&IdIn169To172_routine, 172, 1},      {&IdIn169To172_routine, 173, 0},
        {&IdIn169To172_routine, 169 + 65536, 1}, // the difference is taken to 16 bits
        {&IdIn428ToLimit_routine, 427, 0},    {&IdIn428ToLimit_routine, 428, 1},  {&IdIn428ToLimit_routine, 440, 1},
        {&IdIn428ToLimit_routine, 441, 0},    {&IdInListA_routine, 280, 1},       {&IdInListA_routine, 282, 1},
        {&IdInListA_routine, 283, 0},         {&IdInListA_routine, 284, 1},       {&IdInListA_routine, 286, 1},
        {&IdInListA_routine, 287, 0},         {&IdInListA_routine, 288, 1},       {&IdInListA_routine, 292, 1},
        {&IdAtLeast364OrListed_routine, 364, 1}, {&IdAtLeast364OrListed_routine, 363, 0},
        {&IdAtLeast364OrListed_routine, 12, 1},  {&IdAtLeast364OrListed_routine, -3, 1},
        {&IdAtLeast364OrListed_routine, 300, 1}, {&IdAtLeast364OrListed_routine, 7, 0}, // after the end value
        {&IdAtLeast364OrListed_routine, -1, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(Run(*c.routine, c.id), c.result) << std::hex << c.routine->address << " " << std::dec << c.id;
}

TEST_F(IdRecordsTest, ClassPredicatesAndBothValues) {
    const u32 classes[] = {0, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 255};
    for (u32 i = 0; i < 12; i++) {
        const u32 id = 200 + i, c = classes[i];
        Def16(id, c);
        EXPECT_EQ(Run(Rec16IsClass0or1_routine, id), c <= 1 ? 1u : 0u) << c;
        EXPECT_EQ(Run(Rec16IsClass2or3_routine, id), c == 2 || c == 3 ? 1u : 0u) << c;
        EXPECT_EQ(Run(Rec16IsClass12to14_routine, id), c >= 12 && c <= 14 ? 1u : 0u) << c;
    }
    Def16(60, 4, true, 5, 6), Def16(61, 4, true, 0, 6), Def16(62, 4, true, 5, 0);
    Def16(9, 4, true, 5, 6), Def16(93, 4, true, 5, 6);
    struct Case {
        s32 id;
        u32 result;
    } cases[] = {{60, 1}, {61, 0}, {62, 0}, {9, 0}, {93, 0}, {183, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(Run(IdHasBothValues_routine, c.id), c.result) << c.id;
    // Every excluded id, its values both set; the ids beside them pass.
    for (u32 id : {183u, 9u, 57u, 58u, 115u, 136u, 185u, 173u, 174u, 10u, 176u, 93u}) {
        for (u32 near : {id - 1, id, id + 1}) Def16(near, 4, true, 5, 6);
        EXPECT_EQ(Run(IdHasBothValues_routine, id), 0u) << id;
    }
    for (u32 id : {8u, 11u, 56u, 59u, 114u, 116u, 135u, 137u, 172u, 175u, 177u, 184u, 186u, 92u, 94u})
        EXPECT_EQ(Run(IdHasBothValues_routine, id), 1u) << id;
}

TEST_F(IdRecordsTest, RecordTestsAndValues) {
    Plant32(0x0200CC34, 440);
    Def16(71, 4), Def16(119, 4), Def16(136, 4), Def16(137, 4), Def16(50, 5), Def16(51, 4);
    struct BitCase {
        Rec rec;
        u32 allowed;
    } bits[] = {{{1, 0, 0, 71}, 1},  {{3, 0, 0, 71}, 0}, {{3, 0, 0, 119}, 0}, {{3, 0, 0, 136}, 0},
                {{3, 0, 0, 137}, 1}, {{3, 0, 0, 50}, 0}, {{3, 0, 0, 51}, 1},  {{3, 0, 0, 118}, 1}};
    Def16(118, 4);
    for (const BitCase& c : bits) {
        PutRec(kScratch, c.rec);
        EXPECT_EQ(Run(GameRecBit1Allowed_routine, kScratch), c.allowed) << c.rec;
    }
    // Every barred id, and the ids beside them.
    for (u32 id : {71u, 77u, 88u, 89u, 93u, 100u, 101u, 102u, 103u, 108u}) {
        for (u32 near : {id - 1, id, id + 1}) Def16(near, 4);
        PutRec(kScratch, {3, 0, 0, static_cast<s32>(id)});
        EXPECT_EQ(Run(GameRecBit1Allowed_routine, kScratch), 0u) << id;
    }
    for (u32 id : {70u, 72u, 76u, 78u, 87u, 90u, 92u, 94u, 99u, 104u, 107u, 109u}) {
        PutRec(kScratch, {3, 0, 0, static_cast<s32>(id)});
        EXPECT_EQ(Run(GameRecBit1Allowed_routine, kScratch), 1u) << id;
    }
    struct RangeCase {
        Rec rec;
        u32 marked;
    } ranges[] = {{{3, 0, 0, 430}, 1}, {{1, 0, 0, 430}, 0}, {{2, 0, 0, 430}, 0}, {{3, 0, 0, 441}, 0}};
    for (const RangeCase& c : ranges) {
        PutRec(kScratch, c.rec);
        EXPECT_EQ(Run(GameRecMarkedInRange_routine, kScratch), c.marked) << c.rec;
    }
    // The id is signed: under a limit past a halfword, 0x7FFF is in the range and 0x8001 (below 0) is not.
    Plant32(0x0200CC34, 0x10000);
    for (const RangeCase& c : {RangeCase{{3, 0, 0, 0x7FFF}, 1}, RangeCase{{3, 0, 0, -0x7FFF}, 0}}) {
        PutRec(kScratch, c.rec);
        EXPECT_EQ(Run(GameRecMarkedInRange_routine, kScratch), c.marked) << c.rec;
    }
    Plant32(0x0200CC34, 440);
    // Values: count x A for stacking ids, A alone otherwise, the amount for id 183.
    Def16(20, 0, true, 0x11E, 0x207), Def16(21, 4, true, 0x11F, 0x208), Def16(22, 4, true, 0, 0x207);
    Def16(23, 4, true, 0x123, 0);
    Def16(24, 4, true, 0, 7), Def16(25, 4, true, 30, 7); // the next id has both values: its own counts
    const u32 amounts = 0x02150100;
    Plant32(0x0200D8DC, amounts);
    Plant32(amounts + 4 * 3, 1000);
    Plant32(0x0200D8E0, 0x80);
    // clang-format off
    struct ValueCase {
        Rec rec;
        u32 a, b, usableA, usableB;
    } values[] = {
        {{1, 0, 5, 20}, 5 * 0x11E, 5 * 0x207, 5 * 0x11E, 5 * 0x207},
        {{1, 0, 0x8123, 20}, 0x8123 * 0x11E, 0x8123 * 0x207, 0x8123 * 0x11E, 0x8123 * 0x207}, // the count is unsigned
        {{1, 0, 5, 21}, 0x11F, 0x208, 0x11F, 0x208},
        {{1, 0, 5, 22}, 0, 0x207, 0, 0},
        {{1, 0, 5, 23}, 0x123, 0, 0, 0},
        {{1, 0, 5, 24}, 0, 7, 0, 0},
        {{1, 0, 3, 183}, 1000, 1000, 0, 0},
        {{0x21, 0, 3, 183}, 1000, 1000, 0, 0}, // scaled through Fixed8Mul below
    };
    // clang-format on
    for (const ValueCase& c : values) {
        PutRec(kScratch, c.rec);
        const bool scaled = c.rec.flags & 0x20;
        const u32 amount = scaled ? static_cast<u32>(static_cast<s32>((1000u << 8) / 2) >> 8) : 1000;
        EXPECT_EQ(Run(GameRecValueA_routine, kScratch), c.rec.id == 183 ? amount : c.a) << c.rec;
        EXPECT_EQ(Run(GameRecValueB_routine, kScratch), c.rec.id == 183 ? amount : c.b) << c.rec;
        EXPECT_EQ(Run(GameRecValueUsableA_routine, kScratch), c.usableA) << c.rec;
        EXPECT_EQ(Run(GameRecValueUsableB_routine, kScratch), c.usableB) << c.rec;
    }
    // An id with bit 15 set is negative: the fallback record's values, however many records the table holds.
    Plant32(0x0200E860, 0x9000);
    Def16(85, 4, true, 11, 13), Def16(0x8100, 4, true, 30, 7);
    PutRec(kScratch, {1, 0, 5, 0x8100 - 0x10000});
    EXPECT_EQ(Run(GameRecValueA_routine, kScratch), 11u);
    EXPECT_EQ(Run(GameRecValueB_routine, kScratch), 13u);
    // The bit and usable tests take that id signed too: record 0x8100, of class 5 without values, would answer
    // otherwise.
    Def16(0x8100, 5);
    PutRec(kScratch, {3, 0, 5, 0x8100 - 0x10000});
    EXPECT_EQ(Run(GameRecBit1Allowed_routine, kScratch), 1u);
    EXPECT_EQ(Run(GameRecValueUsableA_routine, kScratch), 11u);
    EXPECT_EQ(Run(GameRecValueUsableB_routine, kScratch), 13u);
    Plant32(0x0200E860, kRec16Count);
    gLog.clear();
    PutRec(kScratch, {0x21, 0, 3, 183});
    EXPECT_EQ(Run(GameRecCalc_routine, kScratch), 500u);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].r0, 1000u << 8);
    EXPECT_EQ(gLog[0].r1, 0x80u);
    // The amount table is indexed by the whole unsigned value, and its words are read whole.
    Plant32(amounts + 4 * 0x103, 0x10003E8), Plant32(amounts + 4 * 0x8003, 0x20003E8);
    for (auto [value, amount] : {std::pair{0x103u, 0x10003E8u}, {0x8003u, 0x20003E8u}}) {
        PutRec(kScratch, {1, 0, value, 183});
        EXPECT_EQ(Run(GameRecCalc_routine, kScratch), amount) << value;
    }
    // A negative amount scaled stays negative: the shift back is arithmetic.
    Plant32(amounts + 4 * 4, static_cast<u32>(-1000));
    PutRec(kScratch, {0x21, 0, 4, 183});
    EXPECT_EQ(Run(GameRecCalc_routine, kScratch), static_cast<u32>(-500));
}

TEST_F(IdRecordsTest, Kind15NextKeepsTheIncrementedId) {
    // High bytes: id 450 -> 1, 451 -> 2, 452 -> 3; id 460 is of another class.
    for (u32 id = 450; id <= 452; id++) {
        Def16(id, 15);
        nds->ARM9Write8(kHighTable + 4 * (id - 444), static_cast<u8>(id - 449));
    }
    Def16(460, 14);
    const u32 list = 0x02150200;
    Plant32(0x0200D958, list);
    auto plantList = [&](std::vector<std::pair<s16, s16>> entries) {
        entries.push_back({0, 0});
        for (u32 i = 0; i < entries.size(); i++) {
            nds->ARM9Write16(list + 4 * i, static_cast<u16>(entries[i].first));
            nds->ARM9Write16(list + 4 * i + 2, static_cast<u16>(entries[i].second));
        }
    };
    plantList({{1, 2}});
    EXPECT_EQ(Run(Rec16Kind15Next_routine, 450), 451u);
    plantList({{1, 9}, {2, 3}}); // the first entry moves 450 on; the second moves it again and matches
    EXPECT_EQ(Run(Rec16Kind15Next_routine, 450), 452u);
    plantList({{1, 9}, {5, 3}});
    EXPECT_EQ(Run(Rec16Kind15Next_routine, 450), 0u);
    plantList({{7, 7}, {1, 2}});
    EXPECT_EQ(Run(Rec16Kind15Next_routine, 460), 0u);
    // The entries are whole halfwords: 0x100 ends nothing, 0x101 and 0x102 are no high bytes 1 and 2.
    plantList({{0x100, 0x100}, {1, 2}});
    EXPECT_EQ(Run(Rec16Kind15Next_routine, 450), 451u);
    plantList({{0x101, 9}, {2, 3}});
    EXPECT_EQ(Run(Rec16Kind15Next_routine, 450), 0u);
    plantList({{1, 0x102}});
    EXPECT_EQ(Run(Rec16Kind15Next_routine, 450), 0u);
}

TEST_F(IdRecordsTest, FlagBlockBitTestReadsBlocksBelow100) {
    const u32 flags = 0x02160000;
    Plant32(0x0200E050, flags);
    PlantZero(flags, 128 * 100);                 // the blocks below 100, every flag clear
    nds->ARM9Write8(flags + 128 * 10 + 5, 0x21); // block 10 (key 20), byte 5: bits 40 and 45
    nds->ARM9Write8(flags + 128 * 10 - 1, 0xFF); // below the block: n / 8 truncates toward zero
    nds->ARM9Write8(flags + 128 * 99 + 5, 0x01); // the last block read (key 198)
    Fill(flags + 128 * 100, 128, 0xFF);          // block 100 is past them
    nds->ARM9Write8(flags + 5, 0xFF);            // block 0 set: a block past 99 is not read as block 0
    struct Case {
        u32 key;
        s32 n;
        u32 bit;
    } cases[] = {{20, 40, 1}, {20, 41, 0},  {20, 45, 1},  {21, 40, 1},  {22, 40, 0},
                 {20, -1, 0}, {198, 40, 1}, {198, 41, 0}, {200, 40, 0}, {200, 41, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Run(FlagBlockBitTest_routine, static_cast<s32>(c.key), c.n), c.bit) << c.key << " " << c.n;
    // A block byte of 100 or more reads nothing.
    gLog.clear();
    EXPECT_EQ(Run(FlagBlockBitTest_routine, 200, 0), 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{"DefId180ByteB"});
}

// The early answers ask no further record: an excluded id, a record without bit 1, an id of another class.
TEST_F(IdRecordsTest, EarlyAnswersAskNoFurtherRecord) {
    Through(Rec16Half2Cur_routine.address, &Rec16Half2Cur);
    Through(Rec16Half0Cur_routine.address, &Rec16Half0Cur);
    Through(Rec16Byte4Cur_routine.address, &Rec16Byte4Cur);
    Through(Rec16HighByte0_routine.address, &Rec16HighByte0);
    Def16(0, 4, true, 5, 6), Def16(50, 5), Def16(460, 14);
    Plant32(0x0200D958, kScratch + 0x40);
    Plant32(kScratch + 0x40, 0x00020001), Plant32(kScratch + 0x44, 0);
    EXPECT_EQ(Run(IdHasBothValues_routine, 0), 0u);
    ExpectCallList({});
    PutRec(kScratch, {1, 0, 0, 50});
    EXPECT_EQ(Run(GameRecBit1Allowed_routine, kScratch), 1u);
    ExpectCallList({});
    EXPECT_EQ(Run(Rec16Kind15Next_routine, 460), 0u);
    ExpectCallList({{Rec16Byte4Cur_routine.address, {460}}});
}

TEST_F(IdRecordsTest, GroupOfThreeBase) {
    for (u32 k : {0u, 10u}) {
        Plant32(0x0200E39C, k);
        struct Case {
            s32 id, base;
        } cases[] = {{364, 364},
                     {366, 364},
                     {367, 367},
                     {376, 376},
                     {390, 388},
                     {391, 391},
                     {static_cast<s32>(0 - k) + 1, static_cast<s32>(0 - k)},
                     {static_cast<s32>(7 - k), static_cast<s32>(k + 740)},
                     {static_cast<s32>(20 - k), static_cast<s32>(k + 752)},
                     {static_cast<s32>(32 - k), static_cast<s32>(k + 764)},
                     {static_cast<s32>(26 - k), static_cast<s32>(24 - k)},
                     {static_cast<s32>(33 - k), static_cast<s32>(33 - k)}};
        for (const Case& c : cases)
            EXPECT_EQ(static_cast<s32>(Run(IdGroupOf3Base_routine, c.id)), c.base) << k << " " << c.id;
    }
    // The first matching window wins: with K = 0xFE94 the second window starts at 364 in 16 bits too.
    Plant32(0x0200E39C, 0xFE94);
    EXPECT_EQ(Run(IdGroupOf3Base_routine, 364), 364u);
    EXPECT_EQ(Run(IdGroupOf3Base_routine, 366), 364u);
}

} // namespace
} // namespace id_records_test
