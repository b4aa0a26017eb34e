// The small shared routines: tick counter, byte pairs in save streams,
// forwarders, the name with a default text, rank-table queries and the member
// record filled from a preset.
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace small_shared_test {
namespace {
using namespace tablestest;

constexpr u32 kStream = 0x02100000, kBuffer = 0x02100100;

class SmallSharedTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        Spy(TextCopyN_routine.address), Spy(TextCopyByIdVeneer_routine.address);
        Spy(TextCopyUnescapeBounded_routine.address);
    }
    void Open() { OpenStream(kStream, kBuffer, 16); }
};

TEST_F(SmallSharedTest, TickCounterWrapsEverySixtyTicksAndHoldsAtItsLimit) {
    const u32 t = 0x02100200;
    Plant32(0x02050E50, 2);
    Plant32(t, 0xFFFFFFFF), Put8(t + 4, 9);
    MemoryWatch clear = WatchMemory();
    Call(Tick60Clear_routine, {t});
    clear.ExpectChanges({At32(t, 0), At8(t + 4, 0)});
    for (int i = 0; i < 60; i++) Call(Tick60Step_routine, {t});
    EXPECT_EQ(Call(Tick60Get_routine, {t}).r0, 1u);
    EXPECT_EQ(Peek8(t + 4), 0u);
    for (int i = 0; i < 59; i++) Call(Tick60Step_routine, {t});
    EXPECT_EQ(Peek8(t + 4), 59u);
    Call(Tick60Step_routine, {t});
    EXPECT_EQ(Peek32(t), 2u);
    for (int i = 0; i < 60; i++) Call(Tick60Step_routine, {t});
    EXPECT_EQ(Peek32(t), 2u) << "held at the limit";
    EXPECT_EQ(Peek8(t + 4), 0u) << "the sub-count still wraps";
    // A sub-count of 255 wraps to 0, which is below 60.
    Put8(t + 4, 255);
    Call(Tick60Step_routine, {t});
    EXPECT_EQ(Peek8(t + 4), 0u);
    EXPECT_EQ(Peek32(t), 2u);
    // One step at a time, its whole effect: the sub-count, and the whole count below the limit (unsigned).
    const struct {
        u32 whole, sub, wantSub;
        bool counts;
        u32 limit = 2;
    } steps[] = {{0, 0, 1, false},
                 {0, 58, 59, false},
                 {0, 59, 0, true},
                 {1, 59, 0, true},
                 {2, 59, 0, false},
                 {3, 59, 0, false},
                 {0xFFFFFFFF, 59, 0, false},
                 {1, 255, 0, false},
                 // The count and the limit compared as whole words.
                 {0x00010001, 59, 0, true, 0x00010002},
                 {0x00010002, 59, 0, false, 0x00010002},
                 {0x0000FFFF, 59, 0, true, 0x00010002}}; // the count carries past its low halfword
    for (const auto& c : steps) {
        Plant32(0x02050E50, c.limit);
        Plant32(t, c.whole), Put8(t + 4, c.sub);
        std::vector<ChangedBytes> want = {At8(t + 4, c.wantSub)};
        if (c.counts) want.push_back(At32(t, c.whole + 1));
        CallChanging(Tick60Step_routine, {t}, want);
        MemoryWatch get = WatchMemory();
        EXPECT_EQ(Call(Tick60Get_routine, {t}).r0, c.counts ? c.whole + 1 : c.whole) << c.whole << " " << c.sub;
        get.ExpectUnchanged();
    }
}

TEST_F(SmallSharedTest, TickCounterAndPairsInAStream) {
    const u32 t = 0x02100200, back = 0x02100300, pair = 0x02100400;
    Plant32(t, 0x89ABCDEF), Put8(t + 4, 45);
    Put8(pair, 0xC5), Put8(pair + 1, 0x3A);
    Open();
    // The stream's position after n bits.
    auto at = [](u32 n) {
        return std::vector<ChangedBytes>{At32(kStream, kBuffer + n / 8), At32(kStream + 8, n % 8),
                                         At32(kStream + 12, n)};
    };
    MemoryWatch write = WatchMemory();
    Call(Tick60Write_routine, {t, kStream});
    Call(BitStreamWritePair_routine, {kStream, pair});
    Call(BitStreamWritePair7_routine, {kStream, pair});
    BitPacker p;
    p.Put(45, 6), p.Put(0x89ABCDEF, 32), p.Put(0xC5, 8), p.Put(0x3A, 8), p.Put(0x45, 7), p.Put(0x3A, 7);
    EXPECT_EQ(Bytes(kBuffer, 9), p.Bytes(9));
    EXPECT_EQ(Peek32(kStream + 12), 68u);
    write.ExpectChanges(at(68) + std::vector<ChangedBytes>{{kBuffer, p.Bytes(9)}});
    OpenStream(kStream, kBuffer, 16, false);
    Plant32(back, 0x55555555), Put8(back + 4, 0xFF);
    CallChanging(Tick60Read_routine, {back, kStream},
                 at(38) + std::vector{At32(back, 0x89ABCDEF), At8(back + 4, 45)});
    EXPECT_EQ(Peek32(back), 0x89ABCDEFu);
    EXPECT_EQ(Peek8(back + 4), 45u);
    Put16(back, 0xFFFF), Put8(back + 2, 0x77); // the byte after the pair is not cleared
    // Each byte of the pair is cleared and read as a byte: a halfword clear of the first would hide under the
    // second's.
    auto pairBytes = [&](MemoryWatch& watch) {
        watch.ExpectFieldWidths([back](u32 a) { return a == back || a == back + 1 ? 1u : 0u; });
    };
    MemoryWatch pair8 = WatchMemory();
    Call(BitStreamReadPair_routine, {kStream, back});
    pair8.ExpectChanges(at(54) + std::vector{At16(back, 0x3AC5)});
    pairBytes(pair8);
    Put16(back, 0xFFFF);
    // Bit 7 of both bytes is 0.
    MemoryWatch pair7 = WatchMemory();
    Call(BitStreamReadPair7_routine, {kStream, back});
    pair7.ExpectChanges(at(68) + std::vector{At16(back, 0x3A45)});
    pairBytes(pair7);
}

TEST_F(SmallSharedTest, ForwardersJumpWithTheirPoolConstant) {
    struct Case {
        const fen::Routine* routine;
        u32 targetPool, constPool;
        bool shiftsArgument;
    } cases[] = {
        {&ForwardLitCallA_routine, 0x0204F9D8, 0x0204F9DC, false},
        {&ForwardLitCallB_routine, 0x0204F9EC, 0x0204F9F0, false},
        {&ForwardLitArgCallA_routine, 0x0204FA04, 0x0204FA08, true},
        {&ForwardLitArgCallB_routine, 0x0204FA1C, 0x0204FA20, true},
    };
    u32 target = 0x02500000;
    for (const Case& c : cases) {
        target += 0x100;
        Plant32(c.targetPool, target);
        Plant32(c.constPool, 0x700 + (target >> 8 & 0xF));
        Returns(target, 0x99);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {11, 22, 33, 44}).r0, 0x99u);
        watch.ExpectUnchanged();
        const auto seen = CallsTo(target);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].r0, 0x700 + (target >> 8 & 0xF));
        EXPECT_EQ(seen[0].r1, c.shiftsArgument ? 11u : 22u);
        EXPECT_EQ(seen[0].r2, 33u);
        EXPECT_EQ(seen[0].r3, 44u);
        EXPECT_EQ(seen[0].lr, fentest::kTestReturn);
    }
}

TEST_F(SmallSharedTest, ConstantsTextIdsAndByteTable) {
    Plant32(0x0204FA38, 0x02100500), Plant32(0x0204FA34, 0xCAFEF00D);
    MemoryWatch set = WatchMemory();
    Call(GlobalWordSetConst_routine, {});
    set.ExpectChanges({At32(0x02100500, 0xCAFEF00D)});
    MemoryWatch none = WatchMemory();
    Call(ReturnAtOnce_routine, {});
    none.ExpectUnchanged();
    Plant32(0x02050970, 0x02100600);
    PlantBytes(0x02100600, {5, 6, 7, 0xF8});
    MemoryWatch reads = WatchMemory();
    EXPECT_EQ(Call(TextIdOffset365A_routine, {0x10000 - 0x365A + 3}).r0, 3u);
    EXPECT_EQ(Call(TextIdOffset365A_routine, {1}).r0, 0x365Bu);
    EXPECT_EQ(Call(ByteTableAt_routine, {3}).r0, 0xF8u);
    EXPECT_EQ(Call(ByteTableAt_routine, {0}).r0, 5u);
    reads.ExpectUnchanged();
}

TEST_F(SmallSharedTest, NameOrDefaultText) {
    const u32 dest = 0x02100700, stored = 0x02100800;
    Plant32(0x02050B70, stored), Plant32(0x02050B74, stored + 0x10), Plant32(0x02050B78, 0x4321);
    struct Case {
        u32 query, firstByte;
        bool stored;
    } cases[] = {{1, 'A', true}, {0, 'A', false}, {1, 0, false}};
    for (const Case& c : cases) {
        Put8(stored, c.firstByte);
        Returns(GameVarQuery8_routine.address, c.query);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(TextNameOrDefaultCopy_routine, {dest});
        watch.ExpectUnchanged(); // the copies are doubles
        const auto q = CallsTo(GameVarQuery8_routine.address);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].r0, 1u);
        if (c.stored) {
            const auto copy = CallsTo(TextCopyN_routine.address);
            ASSERT_EQ(copy.size(), 1u);
            EXPECT_EQ(copy[0].r0, dest);
            EXPECT_EQ(copy[0].r1, stored + 0x10);
            EXPECT_EQ(copy[0].r2, 10u);
            EXPECT_EQ(Count(TextCopyByIdVeneer_routine), 0u);
        } else {
            const auto byId = CallsTo(TextCopyByIdVeneer_routine.address);
            const auto unescape = CallsTo(TextCopyUnescapeBounded_routine.address);
            ASSERT_EQ(byId.size(), 1u);
            ASSERT_EQ(unescape.size(), 1u);
            EXPECT_EQ(byId[0].r1, 0x4321u);
            EXPECT_EQ(unescape[0].r0, dest);
            EXPECT_EQ(unescape[0].r1, byId[0].r0) << "the 64-byte local buffer";
            EXPECT_EQ(unescape[0].r2, 10u);
            EXPECT_EQ(Count(TextCopyN_routine), 0u);
        }
    }
}

TEST_F(SmallSharedTest, RankTableQueries) {
    const u32 table = 0x02100900, global = 0x02100A00;
    Plant32(0x02051800, table), Plant32(0x02050C0C, global);
    // Thresholds and the global value past a halfword: the delta of whole words.
    for (u32 i = 0; i < 12; i++) Plant32(table + 16 * i + 4, 0x10000 * i + 1000 * i);
    Plant32(global + 12, 0x20000 + 2500);
    struct Case {
        u32 scan, query;
        s32 delta; // of the thresholds' low parts; 0 when the routine answers 0
        u32 max8;
    } cases[] = {{3, 0, 500, 3},  {3, 1, 500, 3}, {8, 0, 0, 8},     {7, 0, 4500, 7}, {8, 1, 5500, 8},
                 {9, 1, 6500, 8}, {12, 1, 0, 8},  {11, 1, 8500, 8}, {0, 0, -2500, 0}};
    for (const Case& c : cases) {
        Returns(RankTableScan_routine.address, c.scan);
        Returns(GameVarQuery8_routine.address, c.query);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        const s32 delta = c.delta == 0 ? 0 : c.delta + 0x10000 * (static_cast<s32>(c.scan) - 2);
        EXPECT_EQ(S(Call(Table16EntryDelta_routine, {}).r0), delta) << c.scan << " " << c.query;
        EXPECT_EQ(Call(Table16ScanMax8_routine, {}).r0, c.max8);
        watch.ExpectUnchanged();
        ExpectCallsTo(GameVarQuery8_routine, {{22}});   // the rank query, asked by the delta only
        ExpectCallsTo(RankTableScan_routine, {{}, {}}); // one scan each
    }
}

TEST_F(SmallSharedTest, MemberFromPresetUsesTheKindsOwnName) {
    const u32 base = 0x02100B00, preset = 0x02100C00;
    for (u32 i = 0; i < 36; i += 4) Plant32(preset + i, 0x01010101 * (i + 1));
    Put16(preset + 4, 0xFEF6); // kind -266: a high byte that is not the low byte's sign
    Fake<KindNameText_routine.address>([](u32* r) { return 0x02400000 | (r[0] & 0xFFFF); });
    std::vector<u8> copy;
    u32 nameAt = 0;
    Spy(RosterMemberFromPreset_routine.address, [&](u32* r) {
        for (u32 i = 0; i < 36; i++) copy.push_back(static_cast<u8>(RecompRead8(r[1] + i)));
        nameAt = RecompRead32(r[1]);
    });
    Put8(base + 15, 0);
    MemoryWatch watch = WatchMemory();
    Call(MemberFromPresetNamed_routine, {base, 1, preset});
    // The record's used flag only: the preset is copied and named on the stack, the member filled by a double.
    watch.ExpectChanges({At8(base + 15, 1)});
    const auto kind = CallsTo(KindNameText_routine.address);
    ASSERT_EQ(kind.size(), 1u);
    EXPECT_EQ(kind[0].r0, 0xFFFFFEF6u);
    const auto un = CallsTo(TextCopyUnescapeBounded_routine.address);
    ASSERT_EQ(un.size(), 1u);
    EXPECT_EQ(un[0].r1, 0x0240FEF6u);
    EXPECT_EQ(un[0].r2, 10u);
    const auto fill = CallsTo(RosterMemberFromPreset_routine.address);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].r0, base + 28 + 68);
    EXPECT_EQ(nameAt, un[0].r0) << "the preset copy names the local name";
    std::vector<u8> want = Bytes(preset, 36);
    for (u32 i = 0; i < 4; i++) want[i] = static_cast<u8>(nameAt >> (8 * i));
    EXPECT_EQ(copy, want);
    EXPECT_EQ(Peek32(preset), 0x01010101u) << "the preset itself is untouched";
}

} // namespace
} // namespace small_shared_test
