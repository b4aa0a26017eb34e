// The tally block: counters and clamped setters with their flags, seen bits
// through the kind routine (a double), the best values, the recount phases
// and the save section against a host bit packer.
#include <random>

#include "game/main/variables/tests/shared_tables_fixture.h"

namespace tally_test {
namespace {
using namespace tablestest;
using namespace smalltables;

constexpr u32 kBlock = 0x02170000, kBlockPtr = 0x0216FF00, kRoster = 0x02180000, kRosterPtr = 0x0216FF10;

class TallyTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        Plant32(kBlockPtr, kBlock), Plant32(kRosterPtr, kRoster);
        for (u32 pool : {0x0204FA58u, 0x0204FBC0u, 0x0204FBF8u, 0x0204FC24u, 0x0204FC64u, 0x0204FC7Cu, 0x0204FCC0u,
                         0x0204FCD8u, 0x0204FD1Cu, 0x0204FD34u, 0x0204FD70u, 0x0204FD88u, 0x0204FD9Cu, 0x0204FDB0u,
                         0x0204FDE4u, 0x0204FDF8u, 0x0204FE54u, 0x0204FEB0u, 0x0204FEC4u, 0x0204FEE0u, 0x0204FF18u,
                         0x0204FF30u, 0x0204FF7Cu, 0x0204FF98u, 0x0204FFD0u, 0x0204FFE8u, 0x020502E4u, 0x020502FCu,
                         0x0205041Cu, 0x020504A0u, 0x020504B8u, 0x02050548u, 0x02050230u, 0x02050734u, 0x02050918u})
            Plant32(pool, kBlockPtr);
        Plant32(0x0205022C, kRosterPtr);
        Fill(kBlock, 640, 0);
    }
    u32 Flags() { return Peek32(kBlock); }
    bool Bit(u32 array, u32 n) { return (Peek32(kBlock + array + 4 * (n / 32)) >> (n % 32) & 1) != 0; }
    // Runs `call`; then only `want` may have changed.
    template <class F>
    void Leaves(F call, const std::vector<ChangedBytes>& want) {
        MemoryWatch watch = WatchMemory();
        call();
        watch.ExpectChanges(want);
    }
    void SetBit(u32 array, u32 n) {
        Plant32(kBlock + array + 4 * (n / 32), Peek32(kBlock + array + 4 * (n / 32)) | 1u << (n % 32));
    }
};

TEST_F(TallyTest, CountersClampOrStopAtTheirLimitAndSetTheirFlag) {
    struct Case {
        const fen::Routine *inc, *get;
        u32 limitPool, field, flag;
        bool bringsBack; // a field above the limit is brought back to it
    } cases[] = {
        {&TallyInc16_routine, &TallyGet16_routine, 0x0204FC68, 16, 1u << 4, true},
        {&TallyInc20_routine, &TallyGet20_routine, 0x0204FCC4, 20, 1u << 6, true},
        {&TallyInc24_routine, &TallyGet24_routine, 0x0204FD20, 24, 1u << 7, true},
        {&TallyInc28_routine, &TallyGet28_routine, 0x0204FD74, 28, 1u << 8, false},
        {&TallyInc36_routine, &TallyGet36_routine, 0x020502E8, 36, 1u << 5, false},
    };
    // Counts with a high halfword of their own, so that only whole words read and compare right.
    constexpr u32 b = 0x00012340;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Plant32(c.limitPool, b + 3);
        Plant32(kBlock + c.field, b + 1);
        // Every increment raises the flag: it is planted clear each time so that the store shows.
        auto inc = [&](std::vector<ChangedBytes> field) {
            Plant32(kBlock, 0x80000000);
            field.push_back(At32(kBlock, 0x80000000 | c.flag));
            Leaves([&] { Call(*c.inc, {}); }, field);
        };
        inc({At32(kBlock + c.field, b + 2)});
        EXPECT_EQ(CallChanging(*c.get, {}, {}), b + 2);
        inc({At32(kBlock + c.field, b + 3)});
        // Held at the limit (a clamping counter stores the limit back).
        inc(c.bringsBack ? std::vector<ChangedBytes>{At32(kBlock + c.field, b + 3)} : std::vector<ChangedBytes>{});
        EXPECT_EQ(CallChanging(*c.get, {}, {}), b + 3);
        Plant32(kBlock + c.field, b + 9);
        inc({At32(kBlock + c.field, c.bringsBack ? b + 3 : b + 9)});
        // Far above the limit, in another high halfword: the limit is stored whole.
        Plant32(kBlock + c.field, 0x7FFF0000);
        inc({At32(kBlock + c.field, c.bringsBack ? b + 3 : 0x7FFF0000)});
        Plant32(kBlock + c.field, 0xFFFFFFFF); // -1: below the limit
        inc({At32(kBlock + c.field, 0)});
    }
}

TEST_F(TallyTest, SettersClampSignedAndGettersReadTheirField) {
    struct Case {
        const fen::Routine *set, *get;
        u32 limitPool, field, flag;
    } cases[] = {{&TallySet40_routine, &TallyGet40_routine, 0x0204FDE0, 40, 1u << 9},
                 {&TallySet56_routine, &TallyGet56_routine, 0x0204FF1C, 56, 1u << 10},
                 {&TallySet64_routine, &TallyGet64_routine, 0x0204FFD4, 64, 1u << 12}};
    for (const Case& c : cases) {
        constexpr u32 kLimit = 0x00012345; // a high halfword of its own
        Plant32(c.limitPool, kLimit);
        // Every set raises the flag: it is planted clear each time so that the store shows.
        auto set = [&](u32 value, u32 stored) {
            Plant32(kBlock, 0x80000000);
            Leaves([&] { Call(*c.set, {value}); },
                   {At32(kBlock + c.field, stored), At32(kBlock, 0x80000000 | c.flag)});
        };
        set(kLimit - 1, kLimit - 1);
        EXPECT_EQ(CallChanging(*c.get, {}, {}), kLimit - 1);
        set(kLimit, kLimit);
        set(kLimit + 1, kLimit);
        set(0xFFFFFFF6, 0xFFFFFFF6);
        EXPECT_EQ(S(CallChanging(*c.get, {}, {})), -10);
    }
    Plant32(kBlock + 44, 0x00A10004), Plant32(kBlock + 48, 0x8B020008), Plant32(kBlock + 52, 0x00C30005);
    Plant32(kBlock + 60, 0xF4D50006);
    Leaves(
        [&] {
            EXPECT_EQ(Call(TallyGet44_routine, {}).r0, 0x00A10004u);
            EXPECT_EQ(Call(TallyGet48_routine, {}).r0, 0x8B020008u);
            EXPECT_EQ(Call(TallyGet52_routine, {}).r0, 0x00C30005u);
            EXPECT_EQ(Call(TallyGet60_routine, {}).r0, 0xF4D50006u);
            for (const Case& c : cases) EXPECT_EQ(S(Call(*c.get, {}).r0), -10);
        },
        {});
}

TEST_F(TallyTest, ForwardersPassTheirFieldPlusOne) {
    Plant32(kBlock + 56, 0x00120029), Plant32(kBlock + 64, 0xFFFFFFFF);
    Plant32(0x0204FEE4, 0x02500000), Plant32(0x0204FF9C, 0x02500100);
    Spy(0x02500000), Spy(0x02500100);
    Leaves(
        [&] {
            Call(ForwardTally56Plus1_routine, {0, 7, 8, 9});
            Call(ForwardCounterPlus1_routine, {0, 7, 8, 9});
        },
        {});
    ExpectCallList({{0x02500000, {0x0012002A, 7, 8, 9}}, {0x02500100, {0, 7, 8, 9}}}); // the rest passed through
    ASSERT_EQ(CallsTo(0x02500100).size(), 1u);
    EXPECT_EQ(CallsTo(0x02500100)[0].lr, fentest::kTestReturn);
}

TEST_F(TallyTest, SeenBitsFollowTheKindRoutinesAnswer) {
    Fake<ForwardKindB_routine.address>([](u32* r) { return r[0] == 5 ? 0u : r[0] + 30; });
    Leaves([&] { Call(SeenBitSet_routine, {5}); }, {}); // an answer of 0 changes nothing
    // Bits in the upper halves of their words, ORed into bits already set in both halves (the flags too).
    Plant32(kBlock, 0x00500000), Plant32(kBlock + kTallyArrayA + 4, 0x00C00300);
    Plant32(kBlock + kTallyArrayB + 4 * (1040 / 32), 0x80200001);
    Leaves([&] { Call(SeenBitSet_routine, {20}); },
           {At32(kBlock, 0x00500001), At32(kBlock + kTallyArrayA + 4, 0x00C00300 | 1u << 18)});
    Leaves([&] { Call(SeenBitSetB_routine, {1010}); },
           {At32(kBlock, 0x00500003), At32(kBlock + kTallyArrayB + 4 * (1040 / 32), 0x80200001 | 1u << (1040 % 32))});
    ExpectCallsTo(ForwardKindB_routine, {{5}, {20}, {1010}});
}

TEST_F(TallyTest, FlagSetAndWordE) {
    Leaves([&] { EXPECT_EQ(Call(FlagBitsAny128_routine, {}).r0, 0u); }, {});
    // Flag 100 is in the last of the four words; the set ORs it in and returns the word.
    Plant32(kBlock + 12, 0x01000000);
    Leaves([&] { EXPECT_EQ(Call(FlagBitSet_routine, {100}).r0, 0x01000010u); }, {At32(kBlock + 12, 0x01000010)});
    Leaves(
        [&] {
            EXPECT_EQ(Call(FlagBitTest_routine, {100}).r0, 1u);
            EXPECT_EQ(Call(FlagBitTest_routine, {99}).r0, 0u);
            EXPECT_EQ(Call(FlagBitsAny128_routine, {}).r0, 1u);
        },
        {});
    // The word index is signed: flag -1 is bit 31 of the word before the set.
    Plant32(kBlock - 4, 0);
    Leaves([&] { EXPECT_EQ(Call(FlagBitSet_routine, {0xFFFFFFFF}).r0, 0x80000000u); },
           {At32(kBlock - 4, 0x80000000)});
    Leaves([&] { EXPECT_EQ(Call(FlagBitTest_routine, {0xFFFFFFFF}).r0, 1u); }, {});
    Plant32(kBlock + 12, 0);
    // Bits 0 to 4 set only word E (bit 0 plays no part); bit 5 completes 1 to 5 and sets flag 34 by OR.
    Plant32(kBlock + 4, 0x100);
    u32 e = 0;
    for (u32 n : {0u, 1u, 2u, 3u, 4u}) {
        e |= 1u << n;
        Leaves([&] { Call(TallyBit608Set_routine, {n}); }, {At32(kBlock + kTallyWordE, e)});
    }
    Leaves([&] { Call(TallyBit608Set_routine, {5}); }, {At32(kBlock + kTallyWordE, 0x3F), At32(kBlock + 4, 0x104)});
    Plant32(kBlock + 4, 0), Plant32(kBlock + kTallyWordE, 0x3C);
    Leaves([&] { Call(TallyBit608Set_routine, {31}); }, {At32(kBlock + kTallyWordE, 0x8000003C)});
    // Both words whole: word E's upper bits kept, flag 34 ORed into a word with upper bits of its own.
    Plant32(kBlock + 4, 0x12340000), Plant32(kBlock + kTallyWordE, 0x00F0003C);
    Leaves([&] { Call(TallyBit608Set_routine, {1}); },
           {At32(kBlock + kTallyWordE, 0x00F0003E), At32(kBlock + 4, 0x12340004)});
    const u32 pair = 0x02190000;
    Put16(pair, 0x3412);
    Put8(kBlock + kTallyPair + 2, 0x5C); // the byte after the pair is not the pair's
    MemoryWatch store = WatchMemory();
    Call(TallyPairStore_routine, {pair});
    store.ExpectChanges({At8(kBlock + kTallyPair, 0x12), At8(kBlock + kTallyPair + 1, 0x34)});
    // Two byte stores: a halfword for the first would be hidden by the second.
    store.ExpectStores({{kBlock + kTallyPair, 1, 0x12}, {kBlock + kTallyPair + 1, 1, 0x34}});
}

TEST_F(TallyTest, BestValuesInsertUnsignedInDescendingOrder) {
    // Values apart only in their low halfword: the whole words are compared.
    constexpr u32 K = 0x00A70000;
    auto plant = [&] {
        const u32 v[] = {K + 50, K + 40, K + 30, K + 20, K + 10};
        for (u32 i = 0; i < 5; i++) Plant32(kBlock + kTallyBest + 4 * i, v[i]);
    };
    auto best = [&] {
        std::vector<u32> out;
        for (u32 i = 0; i < 5; i++) out.push_back(Call(TallyBestGet_routine, {i}).r0);
        return out;
    };
    struct Case {
        u32 v;
        s32 rank;
        std::vector<u32> after;
    } cases[] = {{K + 35, 2, {K + 50, K + 40, K + 35, K + 30, K + 20}},
                 {K + 10, -1, {K + 50, K + 40, K + 30, K + 20, K + 10}},
                 {K + 60, 0, {K + 60, K + 50, K + 40, K + 30, K + 20}},
                 {K + 11, 4, {K + 50, K + 40, K + 30, K + 20, K + 11}},
                 {60, -1, {K + 50, K + 40, K + 30, K + 20, K + 10}}, // a larger low halfword only
                 {0x80000000, 0, {0x80000000, K + 50, K + 40, K + 30, K + 20}}};
    for (const Case& c : cases) {
        plant();
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < 5; i++) want.push_back(At32(kBlock + kTallyBest + 4 * i, c.after[i]));
        Leaves([&] { EXPECT_EQ(S(Call(TallyBestInsert_routine, {c.v}).r0), c.rank) << c.v; }, want);
        Leaves([&] { EXPECT_EQ(best(), c.after) << c.v; }, {});
    }
    // Values apart in their upper halves: the shift moves whole words.
    const u32 v[] = {0x00500001, 0x00400002, 0x00300003, 0x00200004, 0x00100005};
    for (u32 i = 0; i < 5; i++) Plant32(kBlock + kTallyBest + 4 * i, v[i]);
    Leaves([&] { EXPECT_EQ(Call(TallyBestInsert_routine, {0x00450000}).r0, 1u); },
           {At32(kBlock + kTallyBest + 4, 0x00450000), At32(kBlock + kTallyBest + 8, 0x00400002),
            At32(kBlock + kTallyBest + 12, 0x00300003), At32(kBlock + kTallyBest + 16, 0x00200004)});
}

TEST_F(TallyTest, Bits432CountsArrayD) {
    for (u32 n : {0u, 31u, 32u, 700u, 1407u}) SetBit(kTallyArrayD, n);
    Plant32(kBlock + kTallyWordE, 0xFFFFFFFF); // the word after array D is not counted
    Leaves([&] { EXPECT_EQ(Call(TallyBits432Count_routine, {}).r0, 5u); }, {});
}

class TallyRecountTest : public TallyTest {
protected:
    void SetUp() override {
        TallyTest::SetUp();
        Plant32(0x02050234, 3);   // members scanned
        Plant32(0x02050238, 100); // phase 3 bound
        Plant32(0x0205023C, 10);  // phase 4 bound
        Plant32(0x02050240, 40);  // phase 5 bound
        Plant32(0x020502AC, 0x02190100);
        Fill(kRoster, 68 * 4, 0);
        Fake<DefIdValidA_routine.address>([](u32* r) { return r[0] % 2 == 0 ? 1u : 0u; });
        Fake<KindFoldAShort_routine.address>([](u32* r) { return r[0] + 600; });
        Fake<ForwardKindB_routine.address>([](u32* r) { return r[0] >= 600 ? r[0] - 590 : 0u; });
        Spy(FlagBitSet_routine.address);
    }
    void Slot(u32 member, u32 slot, bool used, u32 number) {
        const u32 s = kRoster + 68 * member + 34 + 6 * slot;
        Put8(s, used ? 1 : 2), Put16(s + 2, number);
    }
};

TEST_F(TallyRecountTest, PhasesMarkCountAndFlag) {
    Put8(kRoster, 1), Put8(kRoster + 68, 0), Put8(kRoster + 136, 3), Put8(kRoster + 204, 1);
    Slot(0, 0, true, 4), Slot(0, 1, false, 6), Slot(0, 3, true, 9);
    Slot(1, 0, true, 8);  // member not in use
    Slot(2, 0, true, 20); // bit 20 of word 0 first: bit 12 after it must keep it
    Slot(2, 2, true, 12);
    Slot(2, 3, true, 0x134);                               // a number past a byte: bit 20 of word 9
    Slot(3, 0, true, 14);                                  // beyond the scanned members
    PlantBytes(0x02190100, {0xC9, 0, 13, 0, 0, 0, 15, 0}); // 201, 13, end, 15
    // Kinds 1..9 fold to 601..609, whose routine answers 11..19: A bits 11, 13, 15 set.
    SetBit(kTallyArrayA, 11), SetBit(kTallyArrayA, 13), SetBit(kTallyArrayA, 15), SetBit(kTallyArrayA, 0);
    SetBit(kTallyArrayB, 0), SetBit(kTallyArrayB, 39), SetBit(kTallyArrayB, 40);
    // Words with upper halves of their own, so that only whole-word loads and stores leave them right.
    Plant32(kBlock + 52, 0x00C0004D);
    Plant32(kBlock, 0xA5000000);
    Plant32(kBlock + 44, 0x12340000), Plant32(kBlock + 48, 0x56780000);
    // Array C gets the used slots' numbers, +52 the phase-3 count with flag 2, +44 and +48 the seen counts.
    Leaves([&] { Call(TallyRecount_routine, {}); },
           {At32(kBlock + kTallyArrayC, 1u << 4 | 1u << 9 | 1u << 12 | 1u << 20),
            At32(kBlock + kTallyArrayC + 36, 1u << 20), At32(kBlock + 52, 3), At32(kBlock, 0xA5000004),
            At32(kBlock + 44, 3), At32(kBlock + 48, 1)});
    std::vector<ArgList> ids, folds;
    for (u32 i = 0; i < 100; i++) ids.push_back({i});
    for (u32 i = 1; i < 10; i++) folds.push_back({i});
    ExpectCallsTo(DefIdValidA_routine, ids); // phase 3 to its bound's last id
    ExpectCallsTo(KindFoldAShort_routine, folds);
    for (u32 n : {4u, 9u, 12u}) EXPECT_TRUE(Bit(kTallyArrayC, n)) << n;
    for (u32 n : {6u, 8u, 14u}) EXPECT_FALSE(Bit(kTallyArrayC, n)) << n;
    // Phase 2 walks members plus 600 kind indices with signed 16-bit r0.
    const auto kinds = CallsTo(ForwardKindB_routine.address);
    ASSERT_EQ(kinds.size(), 603u + 9u);
    EXPECT_EQ(kinds[602].r0, 602u);
    // Phase 3 counts even ids marked in C: 4, 12 and 20 (in the word's upper half).
    EXPECT_EQ(Peek32(kBlock + 52), 3u);
    EXPECT_EQ(Flags() & 4, 4u);
    // Phase 4: kinds 601, 603, 605 (answers 11, 13, 15) reach the list as 1, 3, 5: none listed.
    EXPECT_TRUE(CallsTo(FlagBitSet_routine.address).empty());
    // Phase 5 counts from bit 1 below the bound.
    EXPECT_EQ(Peek32(kBlock + 44), 3u);
    EXPECT_EQ(Peek32(kBlock + 48), 1u);
}

TEST_F(TallyRecountTest, PhaseThreeNeverLowersItsCount) {
    Plant32(kBlock + 52, 77);
    Plant32(kBlock + 44, 0x55), Plant32(kBlock + 48, 0x66); // the seen counts are stored whatever they were
    Leaves([&] { Call(TallyRecount_routine, {}); }, {At32(kBlock + 44, 0), At32(kBlock + 48, 0)});
    EXPECT_EQ(Peek32(kBlock + 52), 77u);
    EXPECT_EQ(Flags() & 4, 0u);
}

TEST_F(TallyRecountTest, KindListMarksTheEntryAKindMatches) {
    // 13, 201, 300, -1, end, 7: the entries are signed.
    PlantBytes(0x02190100, {13, 0, 0xC9, 0, 0x2C, 0x01, 0xFF, 0xFF, 0, 0, 7, 0});
    struct Case {
        u32 kind;
        s32 flag; // -1: none
    } cases[] = {{13, 36},  {613, 36},        {828, 37},
                 {201, 37}, {229, -1},        {300, 38},
                 {7, -1},   {0xFFFFFFFF, 39}, {0x10000 + 600 - 1, 39}}; // folded to 0xFFFF, sign-extended
    for (const Case& c : cases) {
        callLog.calls.clear();
        Leaves([&] { Call(TallyKindListMark_routine, {c.kind}); }, {}); // the flag set is a spy
        const auto set = CallsTo(FlagBitSet_routine.address);
        ASSERT_EQ(set.size(), c.flag < 0 ? 0u : 1u) << c.kind;
        if (c.flag >= 0) ExpectCallsTo(FlagBitSet_routine, {{static_cast<u32>(c.flag)}});
    }
}

TEST_F(TallyRecountTest, SectionWritesRecountedFieldsAndReadsThemBack) {
    Spy(TallyRecount_routine.address, [](u32*) { RecompWrite32(kBlock + 44, 0x3FFF); });
    std::mt19937 rng(3);
    for (u32 i = 0; i < 640; i += 4) Plant32(kBlock + i, rng());
    const u32 stream = 0x021A0000, buffer = 0x021A0100;
    OpenStream(stream, buffer, 620);
    MemoryWatch write = WatchMemory();
    Call(TallySectionWrite_routine, {stream});
    EXPECT_EQ(Peek32(stream + 12), 4873u);
    // The stream's position after the section's bits.
    const std::vector<ChangedBytes> moved = {At32(stream, buffer + 4873 / 8), At32(stream + 8, 4873 % 8),
                                             At32(stream + 12, 4873)};
    BitPacker p;
    const std::vector<std::pair<u32, u32>> fields = {
        {16, 20},    {20, 20},   {24, 20},    {0, 128},  {44, 14},   {48, 14}, {52, 9},
        {40, 20},    {36, 20},   {28, 20},    {56, 20},  {60, 20},   {64, 20}, {68, 1184},
        {216, 1184}, {364, 544}, {432, 1408}, {608, 32}, {612, 160}, {632, 8}, {633, 8}};
    for (const auto& [offset, bits] : fields)
        for (u32 b = 0; b < bits; b++) p.Put(Peek8(kBlock + offset + b / 8) >> (b % 8) & 1, 1);
    EXPECT_EQ(Bytes(buffer, 610), p.Bytes(610));
    EXPECT_EQ(Peek32(kBlock + 44), 0x3FFFu) << "written as recounted";
    write.ExpectChanges(moved + std::vector<ChangedBytes>{{buffer, p.Bytes(610)}, At32(kBlock + 44, 0x3FFF)});
    // Read back over a block of other values.
    const std::vector<u8> saved = Bytes(kBlock, 640);
    for (u32 i = 0; i < 640; i += 4) Plant32(kBlock + i, 0xA5A5A5A5);
    OpenStream(stream, buffer, 620, false);
    // Each field's bytes are cleared as its first bit lands, then take the saved bits; the rest stays.
    std::vector<u8> back(640, 0xA5);
    for (const auto& [offset, bits] : fields) {
        for (u32 j = 0; j < (bits + 7) / 8; j++) back[offset + j] = 0;
        for (u32 b = 0; b < bits; b++) back[offset + b / 8] |= saved[offset + b / 8] & (1u << (b % 8));
    }
    MemoryWatch read = WatchMemory();
    Call(TallySectionRead_routine, {stream});
    read.ExpectChanges(moved + std::vector<ChangedBytes>{{kBlock, back}});
    for (const auto& [offset, bits] : fields)
        for (u32 b = 0; b < bits; b++)
            ASSERT_EQ(Peek8(kBlock + offset + b / 8) >> (b % 8) & 1, saved[offset + b / 8] >> (b % 8) & 1u)
                << offset << " bit " << b;
    EXPECT_EQ(Peek32(kBlock + 32), 0xA5A5A5A5u) << "+32 is not part of the section";
    EXPECT_EQ(Peek8(kBlock + 53) >> 1, 0u) << "cleared up to the end of the last byte touched";
    EXPECT_EQ(Peek16(kBlock + 54), 0xA5A5u) << "later bytes keep their content";
    EXPECT_EQ(CallsTo(TallyRecount_routine.address).size(), 1u) << "no recount on reading";
}

} // namespace
} // namespace tally_test
