// Kind lists A, B and C with 7-bit variable-length ids, the four-id choice,
// the step-record cache, the link chains and the small lookups.
#include <optional>

#include "game/main/roster/tests/roster_fixture.h"

namespace kind_lists_test {
namespace {
using namespace rostertest;

class KindListsTest : public RosterTest {
protected:
    // Each decode writes its id, a halfword, into the caller's own frame slot at its SP.
    void ExpectDecodesIntoTheFrame(size_t atLeast) {
        const auto decodes = CallsTo(VarLen7Decode_routine.address);
        EXPECT_GE(decodes.size(), atLeast);
        for (const fentest::Call& d : decodes) EXPECT_EQ(d.r1, d.sp);
    }
    void SetUp() override {
        RosterTest::SetUp();
        PlantListTables();
        Plant32(0x02053A08, 599); // the kind list A never serves
        Plant32(0x02053DCC, 599);
        // Filter globals: ids 238, 239, 272 and K = 300 need the value to reach 10, 20, 30, 40.
        for (u32 i = 0; i < 4; i++)
            Plant32(0x020538F0 + 4 * i, kData + 0x100 + 2 * i), Put16(kData + 0x100 + 2 * i, 10 * (i + 1));
        Plant32(0x020538FC, 300);
        Plant32(0x02053900, kData + 0x106);
    }
    // Halfwords from an address, as a row of the effect.
    static ChangedBytes HalvesAt(u32 a, const std::vector<u16>& v) {
        ChangedBytes out{a, {}};
        for (u16 h : v) out.bytes.push_back(static_cast<u8>(h)), out.bytes.push_back(static_cast<u8>(h >> 8));
        return out;
    }
    std::vector<u16> Halves(u32 a, u32 n) {
        std::vector<u16> v;
        for (u32 i = 0; i < n; i++) v.push_back(static_cast<u16>(Peek16(a + 2 * i)));
        return v;
    }
};

TEST_F(KindListsTest, VariableLengthIdsAndTheIdFilter) {
    struct Case {
        std::vector<u8> bytes;
        u32 value, length;
    } cases[] = {{{0x85, 0x03}, 0x283, 2},
                 {{0x7F}, 0x7F, 1},
                 {{0x80, 0x80}, 0, 2},
                 {{0xFF, 0xFF}, 0x3FFF, 2},
                 {{0x01, 0x99}, 1, 1}};
    for (const Case& c : cases) {
        PlantBytes(kData, c.bytes);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(VarLen7Decode_routine, {kData, kData + 0x10}).r0, kData + c.length);
        watch.ExpectChanges({At16(kData + 0x10, c.value)});
    }
    struct Filter {
        u32 id;
        s32 value;
        u32 kept;
    } filters[] = {{238, 9, 0},  {238, 10, 1}, {239, 19, 0},    {272, 29, 0}, {272, 30, 1},
                   {300, 39, 0}, {300, 40, 1}, {100, -1000, 1}, {238, -1, 0}, {239, 20, 1},
                   {239, -1, 0}, {272, -1, 0}, {300, -1, 0}};
    for (const Filter& fl : filters)
        EXPECT_EQ(CallChanging(KindListIdAllowed_routine, {fl.id, static_cast<u32>(fl.value)}, {}), fl.kept)
            << fl.id << " " << fl.value;
    // Negative globals, compared signed; the fourth id is a whole word.
    for (u32 i = 0; i < 4; i++) Put16(kData + 0x100 + 2 * i, static_cast<u32>(-5 - 10 * static_cast<s32>(i)));
    Plant32(0x020538FC, 0x0001012C);
    const Filter negative[] = {{238, -6, 0},  {238, -3, 1},  {239, -16, 0},     {239, -13, 1},    {272, -26, 0},
                               {272, -23, 1}, {300, -36, 1}, {0x1012C, -36, 0}, {0x1012C, -33, 1}};
    for (const Filter& fl : negative)
        EXPECT_EQ(CallChanging(KindListIdAllowed_routine, {fl.id, static_cast<u32>(fl.value)}, {}), fl.kept)
            << fl.id << " " << fl.value;
    // Globals past a byte are read as whole halfwords.
    for (u32 i = 0; i < 4; i++) Put16(kData + 0x100 + 2 * i, 0x110 * (i + 1));
    const Filter wide[] = {{238, 0x10F, 0}, {238, 0x110, 1}, {239, 0x21F, 0},     {239, 0x220, 1},
                           {272, 0x32F, 0}, {272, 0x330, 1}, {0x1012C, 0x43F, 0}, {0x1012C, 0x440, 1}};
    for (const Filter& fl : wide)
        EXPECT_EQ(CallChanging(KindListIdAllowed_routine, {fl.id, static_cast<u32>(fl.value)}, {}), fl.kept)
            << fl.id << " " << fl.value;
}

TEST_F(KindListsTest, ListAGathersOneCompanionByteInOrder) {
    // (5, 1), (0x283, 1), (238, 1), (7, 5), (9, 9)
    PlantList(30, 0, {5, 1, 0x85, 0x03, 1, 0x81, 0x6E, 1, 7, 5, 9, 9, 0});
    // Each gather's ids are its whole effect, over filler.
    std::optional<MemoryWatch> watch;
    auto gather = [&](u32 b, s32 filter, u32 excl, s32 exclCount) {
        watch.reset();
        Fill(kData, 40, 0xEE);
        watch.emplace(*nds);
        return Call(KindListAGather_routine, {kData, 30, b, static_cast<u32>(filter)},
                    {excl, static_cast<u32>(exclCount)})
            .r0;
    };
    EXPECT_EQ(gather(1, 5, 0, 0), 2u) << "238 needs 10";
    watch->ExpectChanges({HalvesAt(kData, {5, 0x283})});
    EXPECT_EQ(gather(1, 10, 0, 0), 3u);
    watch->ExpectChanges({HalvesAt(kData, {5, 0x283, 238})});
    // Each entry decoded in turn, up to the first larger byte, into the halfword at the frame's SP (below
    // the two stack arguments, nine registers pushed, then 8).
    Through(VarLen7Decode_routine.address, &VarLen7Decode);
    callLog.calls.clear();
    EXPECT_EQ(gather(5, 10, 0, 0), 1u);
    watch->ExpectChanges({HalvesAt(kData, {7})});
    const u32 list = Peek32(kListTable + 12 * 30), id = kStackTop - 8 - 9 * 4 - 8;
    ExpectCallsTo(VarLen7Decode_routine,
                  {{list, id}, {list + 2, id}, {list + 5, id}, {list + 8, id}, {list + 10, id}});
    EXPECT_EQ(gather(2, 10, 0, 0), 0u) << "the walk stops at the first larger byte";
    watch->ExpectUnchanged();
    Put16(kData + 0x80, 0x283);
    EXPECT_EQ(gather(1, 10, kData + 0x80, 1), 2u);
    watch->ExpectChanges({HalvesAt(kData, {5, 238})});
    EXPECT_EQ(gather(1, 10, kData + 0x80, 0), 3u) << "a count of 0 excludes nothing";
    EXPECT_EQ(gather(1, 10, kData + 0x80, -2), 3u);
    watch.reset();
    // The excluded kind and kind 0 gather nothing: no list is looked at, nothing is written.
    EXPECT_EQ(CallDoingNothing(KindListAGather_routine, {kData, 599, 1, 10}).r0, 0u);
    EXPECT_EQ(CallDoingNothing(KindListAGather_routine, {kData, 0, 1, 10}).r0, 0u);

    std::vector<u8> many;
    for (u8 id = 1; id <= 20; id++) many.push_back(id), many.push_back(1);
    many.push_back(0);
    PlantList(31, 0, many);
    MemoryWatch sixteen = WatchMemory();
    EXPECT_EQ(Call(KindListAGather_routine, {kData, 31, 1, 0}, {0, 0}).r0, 16u);
    std::vector<u16> ids;
    for (u16 id = 1; id <= 16; id++) ids.push_back(id);
    sixteen.ExpectChanges({HalvesAt(kData, ids)}); // never more than 16

    // The base-form gather: list A of the kind's base form, nothing excluded (an exclusion of 5
    // planted where a stray stack word would find it).
    Fake(KindBaseForm_routine.address, [](u32* r) { return r[0] == 0x10077 ? 30u : 0u; });
    Put16(kData + 0x80, 5);
    Fill(kData, 40, 0xEE);
    MemoryWatch base = WatchMemory();
    EXPECT_EQ(Call(KindListAGatherBase_routine, {kData, 0x10077, 1, 10}, {kData + 0x80, 1}).r0, 3u);
    base.ExpectChanges({HalvesAt(kData, {5, 0x283, 238})});
    ExpectCallsTo(KindBaseForm_routine, {{0x10077}});
    EXPECT_EQ(Call(KindListAGatherBase_routine, {kData, 0x10077, 1, 5}, {kData + 0x80, 1}).r0, 2u)
        << "the filter value handed on";
    EXPECT_EQ(Call(KindListAGatherBase_routine, {kData, 0x10077, 5, 10}, {kData + 0x80, 1}).r0, 1u)
        << "the companion byte handed on";
}

TEST_F(KindListsTest, FourIdsTakeListAFirstAndDrawTheRestFromListC) {
    PlantList(30, 0, {5, 1, 6, 1, 7, 2, 0});
    PlantList(30, 2, {6, 20, 21, 22, 0});
    Plant32(0x02053B5C, 600);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KindListCGather_routine, {kData, 0, 0, 30}, {2, 0}).r0, 0u) << "mode 2 gathers nothing";
        watch.ExpectUnchanged();
    }
    Put16(kData + 0x80, 21);
    Through(VarLen7Decode_routine.address, &VarLen7Decode);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(KindListCGather_routine, {kData, kData + 0x80, 1, 30}, {1, 0}).r0, 3u);
    watch.ExpectChanges({HalvesAt(kData, {6, 20, 22})});
    ExpectDecodesIntoTheFrame(4);

    // Candidates of C: 20, 21, 22 (6 is excluded as list A's); two are drawn.
    std::vector<u16> cand = {20, 21, 22};
    std::vector<u16> expected = {5, 6};
    rand16 = 0x1234;
    while (expected.size() < 4) {
        const u32 i = NextBelow(static_cast<u32>(cand.size()));
        expected.push_back(cand[i]);
        cand.erase(cand.begin() + i);
    }
    EXPECT_EQ(Call(KindPickFourIds_routine, {kData, 30, 1, 0}).r0, 4u);
    EXPECT_EQ(Halves(kData, 4), expected);

    PlantList(32, 0, {5, 1, 0});
    PlantList(32, 2, {9, 0});
    // 238 needs a filter value of 10 and 272 one of 30: the value reaches both lists' gathers.
    PlantList(36, 0, {5, 1, 0x81, 0x6E, 1, 0});
    PlantList(36, 2, {0x82, 0x10, 9, 0});
    // The four ids, the missing ones 0, and nothing past them.
    struct Pick {
        u32 kind, byte, filter, n;
        std::vector<u16> ids;
        u32 draws; // from list C, each moving the generator's state
    } picks[] = {{32, 1, 0, 2, {5, 9, 0, 0}, 1},
                 {30, 2, 0, 1, {7, 0, 0, 0}, 0} /* only list A for any byte but 1 */,
                 {36, 1, 5, 2, {5, 9, 0, 0}, 1},
                 {36, 1, 10, 3, {5, 238, 9, 0}, 1},
                 {650, 1, 0, 0, {}, 0} /* an out-of-range kind writes nothing */};
    // Both gathers recorded: list A into the output with no exclusions, list C into the frame's candidates
    // past list A's ids, with the byte as its mode and the filter as its parameter.
    Through(KindListAGather_routine.address, KindListAGather);
    Through(KindListCGather_routine.address, KindListCGather);
    for (const Pick& pk : picks) {
        SCOPED_TRACE(testing::Message() << pk.kind << " filter " << pk.filter);
        Fill(kData, 16, 0xEE);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KindPickFourIds_routine, {kData, pk.kind, pk.byte, pk.filter}).r0, pk.n);
        if (pk.kind != 650) {
            ExpectCallsTo(KindListAGather_routine, {{kData, pk.kind, pk.byte, pk.filter, 0, 0}});
            // Seven saved words and a frame of 0x48: the candidates 8 bytes up it, 16 of them, then the exclusions.
            const u32 candidates = kStackTop - 28 - 0x48 + 8;
            ExpectCallsTo(KindListCGather_routine,
                          {{candidates, candidates + 32, pk.n - pk.draws, pk.kind, pk.byte, pk.filter}});
        }
        std::vector<ChangedBytes> effect = {HalvesAt(kData, pk.ids)};
        for (u32 d = 0; d < pk.draws; d++) NextBelow(1);
        if (pk.draws) effect.push_back(At16(kRandState, rand16));
        watch.ExpectChanges(effect);
    }

    // Four or more from list A are the answer as they are: no list C, no draw (the generator's state stays).
    PlantList(34, 0, {5, 1, 6, 1, 7, 1, 8, 1, 9, 1, 0});
    Fill(kData, 16, 0xEE);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KindPickFourIds_routine, {kData, 34, 1, 0}).r0, 5u);
        watch.ExpectChanges({HalvesAt(kData, {5, 6, 7, 8, 9})});
    }
    // Exactly four from list A are already the answer: list C is never asked.
    PlantList(35, 0, {5, 1, 6, 1, 7, 1, 8, 1, 0});
    PlantList(35, 2, {20, 21, 0});
    Through(KindListCGather_routine.address, KindListCGather);
    Fill(kData, 16, 0xEE);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KindPickFourIds_routine, {kData, 35, 1, 0}).r0, 4u);
        watch.ExpectChanges({HalvesAt(kData, {5, 6, 7, 8})});
        EXPECT_TRUE(CallsTo(KindListCGather_routine.address).empty());
    }
    // A candidate drawn from the front: the ones behind it move up, so the next draw sees them.
    Script<Rand16BelowAlt_routine.address>({0, 0});
    Fill(kData, 16, 0xEE);
    callLog.calls.clear();
    MemoryWatch watch2 = WatchMemory();
    EXPECT_EQ(Call(KindPickFourIds_routine, {kData, 30, 1, 0}).r0, 4u);
    watch2.ExpectChanges({HalvesAt(kData, {5, 6, 20, 21})});
    ExpectCallsTo(Rand16BelowAlt_routine, {{3}, {2}});

    // Ids past a byte: list A's one is kept out of list C whole, the drawn ids and the ones moved up
    // behind a draw are whole halfwords (0x283, then C's 0x184, 0x305, 0x1A6).
    PlantList(37, 0, {0x85, 0x03, 1, 5, 1, 0});
    PlantList(37, 2, {0x85, 0x03, 0x83, 0x04, 0x86, 0x05, 0x83, 0x26, 0});
    Script<Rand16BelowAlt_routine.address>({1, 1});
    Fill(kData, 16, 0xEE);
    callLog.calls.clear();
    MemoryWatch wide = WatchMemory();
    EXPECT_EQ(Call(KindPickFourIds_routine, {kData, 37, 1, 0}).r0, 4u);
    wide.ExpectChanges({HalvesAt(kData, {0x283, 5, 0x305, 0x1A6})});
    ExpectCallsTo(Rand16BelowAlt_routine, {{3}, {2}});
}

TEST_F(KindListsTest, MemberCellsFromTheKindsLists) {
    PlantList(30, 0, {5, 1, 6, 1, 7, 2, 0});
    PlantList(33, 0, {7, 2, 0});
    Plant32(0x02053B5C, 600);
    const u32 cells = kData + 0x40;
    Fill(cells, 24, 0xAA);
    Through(KindListAGather_routine.address, KindListAGather);
    {
        MemoryWatch watch = WatchMemory();
        Call(MemberSlotsFill_routine, {cells, 30, 0});
        // The ids gathered into the frame's buffer: list 1 of the kind, unfiltered, nothing excluded.
        const auto gathers = CallsTo(KindListAGather_routine.address);
        ASSERT_EQ(gathers.size(), 1u);
        ExpectCallsTo(KindListAGather_routine, {{gathers[0].sp + 8, 30, 1, 999, 0, 0}});
        // Two cells of level, id and flag; the last two marked empty by their first byte alone.
        watch.ExpectChanges(
            {{cells, {5, 0xAA, 5, 0, 0, 0xAA, 5, 0xAA, 6, 0, 0, 0xAA}}, At8(cells + 12, 0), At8(cells + 18, 0)});
    }
    Fill(cells, 24, 0xAA);
    MemoryWatch watch = WatchMemory();
    Call(MemberSlotsFill_routine, {cells, 33, 0});
    // Id 408 when the kind gives none.
    watch.ExpectChanges(
        {{cells, {5, 0xAA, 0x98, 0x01, 0}}, At8(cells + 6, 0), At8(cells + 12, 0), At8(cells + 18, 0)});

    // Flag 1: the four-id choice for byte 1 and any id, list C empty.
    PlantList(30, 2, {0});
    Through(KindPickFourIds_routine.address, KindPickFourIds);
    Fill(cells, 24, 0xAA);
    MemoryWatch pick = WatchMemory();
    Call(MemberSlotsFill_routine, {cells, 30, 1});
    const auto picks = CallsTo(KindPickFourIds_routine.address);
    ASSERT_EQ(picks.size(), 1u);
    ExpectCallsTo(KindPickFourIds_routine, {{picks[0].sp + 8, 30, 1, 999}});
    pick.ExpectChanges(
        {{cells, {5, 0xAA, 5, 0, 0, 0xAA, 5, 0xAA, 6, 0, 0, 0xAA}}, At8(cells + 12, 0), At8(cells + 18, 0)});
}

TEST_F(KindListsTest, ListsAAndBHoldAnId) {
    PlantList(30, 0, {5, 1, 0x85, 0x03, 9, 0});
    struct Case {
        s32 id, kind;
        u32 found;
    } cases[] = {{5, 30, 1}, {0x283, 30, 1}, {9, 30, 0},  {0x60, 30, 1}, {0x140, 30, 1},
                 {7, 30, 0}, {-1, 30, 0},    {5, 599, 0}, {5, 0, 0},     {352, 30, 0}};
    PlantList(30, 1, {0x60, 0x82, 0x40, 0x82, 0x60, 0});
    Through(VarLen7Decode_routine.address, &VarLen7Decode);
    for (const Case& c : cases) {
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(KindListsHaveId_routine, {static_cast<u32>(c.id), static_cast<u32>(c.kind)}, {}),
                  c.found)
            << c.id;
        ExpectDecodesIntoTheFrame(c.id == 5 && c.kind == 30 ? 1 : 0);
    }
    PlantList(31, 0, {0x82, 0x60, 1, 0}); // 352 in the list still answers 0
    EXPECT_EQ(CallChanging(KindListsHaveId_routine, {352, 31}, {}), 0u);
}

TEST_F(KindListsTest, StepRecordsLoadOncePerKindMod600) {
    constexpr u32 kCache = kData + 0x200, kBuffer = kData + 0x300, kFile = 0x02134000;
    Plant32(0x02053844, kCache), Plant32(0x02053848, kBuffer);
    Put16(kCache, 0);
    for (u32 i = 0; i < 36; i++) Put8(kFile + i, 0x10 + i);
    Fake(PackLoadEntry_routine.address, [&](u32* r) { Plant32(r[2], kFile), Plant32(r[2] + 4, 36); });
    Fake(Res56UnpackVeneer_routine.address, [&](u32* r) {
        for (u32 i = 0; i < 36; i++) Put8(r[0] + i, Peek8(r[2] + i));
    });
    struct Case {
        s32 kind, step;
        u32 record;
    } cases[] = {{25, 2, 1}, {25, 3, 2}, {625, 1, 0}, {25, 0, 0}, {25, -3, 0}};
    // The container opens for real on the frame's buffer, its call seen.
    Through(RelocContainerOpen_routine.address, &RelocContainerOpen);
    for (const Case& c : cases) {
        Fill(kData, 12, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(FileKindLoad_routine, {kData, static_cast<u32>(c.kind), static_cast<u32>(c.step)});
        std::vector<ChangedBytes> effect = {{kData, Bytes(kFile + 12 * c.record, 12)}};
        if (&c == &cases[0]) effect.push_back({kBuffer, Bytes(kFile, 36)}), effect.push_back(At16(kCache, 25));
        watch.ExpectChanges(effect); // the first load fills the cache and its kind, the others only copy
    }
    const auto loads = CallsTo(PackLoadEntry_routine.address);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].r0, 5u);
    EXPECT_EQ(loads[0].r1, 24u);
    EXPECT_EQ(loads[0].r3, 0u);
    const auto unpacks = CallsTo(Res56UnpackVeneer_routine.address);
    ASSERT_EQ(unpacks.size(), 1u);
    EXPECT_EQ(unpacks[0].r0, kBuffer);
    EXPECT_EQ(unpacks[0].r1, 0u);
    EXPECT_EQ(Peek16(kCache), 25u);
    EXPECT_EQ(CallsTo(MemFree_routine.address).size(), 1u) << "the file buffer is freed";
    // The whole load: pack 5's entry for kind 25 into the frame's file buffer (memory kind 0), its content
    // unpacked into the step buffer, the file's block freed.
    const u32 buffer = loads[0].r2, sp = CallChecks().outerSp;
    EXPECT_LE(buffer + 8, sp);
    EXPECT_GT(buffer, sp - 0x100);
    std::vector<CallRow> calls;
    for (const Case& c : cases) {
        calls.push_back({0x0208FEA4, {static_cast<u32>(c.kind), 600}}); // the kind mod 600, signed
        if (&c == &cases[0])
            calls.insert(calls.end(), {{PackLoadEntry_routine.address, {5, 24, buffer, 0}},
                                       {RelocContainerOpen_routine.address, {buffer + 8, kFile}},
                                       {Res56UnpackVeneer_routine.address, {kBuffer, 0, kFile}},
                                       {MemFree_routine.address, {kFile}}});
    }
    ExpectCallList(calls);

    // A negative kind leaves a negative remainder, which the signed cached halfword already names: no load.
    callLog.calls.clear();
    Put16(kCache, 0xFFE7);
    Fill(kData, 12, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(FileKindLoad_routine, {kData, static_cast<u32>(-25), 1});
    watch.ExpectChanges({{kData, Bytes(kBuffer, 12)}});
    ExpectCallList({{0x0208FEA4, {static_cast<u32>(-25), 600}}});
}

TEST_F(KindListsTest, LinkChainsAndKeyedLookups) {
    Plant32(0x02053E84, kData + 0x400);
    KindHalf(40, 8, 41), KindHalf(41, 8, 42), KindHalf(42, 8, 0), KindHalf(0x128, 8, 41);
    const u32 src = kData + 0x100, out = kData + 0x180;
    struct Chain {
        u8 b6, b7;
        s32 kind;
        std::vector<u8> bytes;
        u32 n;
    } chains[] = {{3, 5, 40, {40, 0, 9, 0, 41, 0, 5, 0, 42, 0, 3, 0}, 3},
                  {0, 5, 40, {40, 0, 9, 0}, 1},
                  {4, 0, 40, {40, 0, 9, 0, 41, 0, 4, 0}, 2},
                  {3, 5, 41, {41, 0, 9, 0, 42, 0, 5, 0}, 2},
                  {3, 5, 0x128, {0x28, 0x01, 9, 0, 41, 0, 5, 0, 42, 0, 3, 0}, 3}}; // a kind past a byte
    for (const Chain& c : chains) {
        Fill(out, 16, 0xEE);
        Put8(src + 1, 9), Put16(src + 4, c.kind), Put8(src + 6, c.b6), Put8(src + 7, c.b7);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KindLinkChainBuild_routine, {src, out}).r0, c.n);
        // Each link's kind and byte; its byte +3 is not written, nothing past the last.
        std::vector<ChangedBytes> links;
        for (u32 i = 0; i < c.bytes.size(); i += 4)
            links.push_back({out + i, {c.bytes[i], c.bytes[i + 1], c.bytes[i + 2]}});
        watch.ExpectChanges(links);
        // The two link bytes of its frame (below five saved registers and 12 bytes) are bytes.
        const u32 frame = kStackTop - 20 - 12;
        for (const BusStore& st : watch.StackStores()) {
            if (st.address == frame || st.address == frame + 1) {
                EXPECT_EQ(st.width, 1u) << std::hex << st.address;
            }
        }
    }

    KindHalf(0x128, 8, 0); // kept out of the linked-kind walk below
    Plant32(0x02053F0C, 400);
    Plant32(0x02052818, kData + 0x800);
    KindHalf(320, 8, 41), KindHalf(50, 8, 41), KindHalf(51, 8, 41);
    Put8(kData + 0x800 + 2 * 41, 7), Put8(kData + 0x800 + 2 * 50, 7), Put8(kData + 0x800 + 2 * 51, 2);
    Put8(kData + 0x800 + 2 * 320, 7);
    KindHalf(399, 8, 41), Put8(kData + 0x800 + 2 * 399, 7); // the last kind below the count
    // The kinds linked from 41 in order, nothing past them; the second time only those of 41's byte, not 320.
    Fill(out, 16, 0xEE);
    EXPECT_EQ(CallChanging(KindLinkedFromList_routine, {41, out, 1, 1}, {HalvesAt(out, {40, 50, 51, 320, 399})}), 5u);
    Fill(out, 16, 0xEE);
    EXPECT_EQ(CallChanging(KindLinkedFromList_routine, {41, out, 0, 0}, {HalvesAt(out, {50, 399})}), 2u);

    const u32 table = kData + 0x500;
    Plant32(0x02053D18, table);
    PlantBytes(table, {3, 0, 1, 0, 0x34, 0x12, 3, 0, 2, 0, 0, 0, 0, 0});
    struct Key {
        s32 cap;
        u32 k1, k2, n;
        u16 first;
    } keys[] = {{4, 3, 1, 1, 0x1234}, {1, 3, 1, 0, 0}, {4, 3, 2, 0, 0}, {4, 9, 1, 0, 0}, {0, 3, 1, 0, 0}};
    for (const Key& k : keys) {
        Fill(out, 8, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PairKeyValueCopy_routine, {out, static_cast<u32>(k.cap), k.k1, k.k2}).r0, k.n);
        // The values found and the terminating 0.
        std::vector<u16> values;
        if (k.n) values.push_back(k.first);
        values.push_back(0);
        watch.ExpectChanges({HalvesAt(out, values)});
    }
    // Key 1 a signed halfword (0x100 does not end the table, -5 is not 0xFFFB), key 2 an unsigned byte read
    // alone: the byte after it is not part of the key.
    PlantBytes(table, {0x00, 0x01, 5, 0x3C, 0x77, 0x66, 0x03, 0x01, 0x81, 0x90, 0xCD, 0xAB, 0xFB,
                       0xFF, 0x82, 0, 0x01, 0x80, 0x03, 0,    0x81, 0,    0x21, 0x43, 0,    0});
    const Key wideKeys[] = {{4, 0x100, 5, 1, 0x6677},
                            {4, 0x103, 0x81, 1, 0xABCD},
                            {4, 3, 0x81, 1, 0x4321},
                            {4, static_cast<u32>(-5), 0x82, 1, 0x8001}};
    for (const Key& k : wideKeys) {
        SCOPED_TRACE(k.k1);
        Fill(out, 8, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PairKeyValueCopy_routine, {out, static_cast<u32>(k.cap), k.k1, k.k2}).r0, k.n);
        watch.ExpectChanges({HalvesAt(out, {k.first, 0})});
    }

    Plant32(0x02054020, kData + 0x600);
    for (u32 i = 0; i < 10; i++) Plant32(kData + 0x600 + 4 * i, 0xABCD0000 + i);
    rand16 = 0x1234;
    for (int round = 0; round < 20; round++) {
        const u32 word = NextBelow(10);
        u32 byte = 0;
        for (int d = 0; d < 100 && byte == 0; d++) byte = NextBelow(18);
        MemoryWatch watch = WatchMemory();
        Call(RandomWordPick_routine, {out});
        watch.ExpectChanges({At16(out, word), At8(out + 2, byte), At16(kRandState, rand16)});
    }
    // A hundred zero draws of the byte give 2: the table word is the draw's, its upper half dropped, and
    // the byte beside the pair is left.
    u32 draws = 0;
    Fake<Rand16BelowAlt_routine.address>([&draws](u32*) { return draws++ == 0 ? 7u : 0u; });
    Fill(out, 8, 0xEE);
    callLog.calls.clear();
    MemoryWatch fallback = WatchMemory();
    Call(RandomWordPick_routine, {out});
    fallback.ExpectChanges({At16(out, 7), At8(out + 2, 2)});
    std::vector<fentest::ArgList> drawn = {{10}};
    drawn.insert(drawn.end(), 100, fentest::ArgList{18});
    ExpectCallsTo(Rand16BelowAlt_routine, drawn);

    Plant32(0x020530D0, kData + 0x700);
    for (u32 i = 0; i < 13; i++) Put8(kData + 0x700 + i, 0x40 + i);
    Put8(kData + 0x700 + 11, 0xDB); // a byte past the sign bit is answered as it is
    Plant32(0x020530CC, kData + 0x720);
    const std::vector<u8> pairs = {5,    0,    0,    0,    20, 0, 0, 0, 6,  0, 0, 0,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0,  0, 0, 0, 30, 0, 0, 0};
    PlantBytes(kData + 0x720, pairs);
    struct Pair {
        s32 kind;
        u32 value, result;
    } checks[] = {{9, 12, 0x4C}, {9, 11, 0xDB}, {9, 13, 0}, {5, 20, 1}, {5, 21, 0}, {6, ~0u, 1}, {7, 30, 0}};
    for (const Pair& c : checks)
        EXPECT_EQ(CallChanging(KindValuePairCheck_routine, {static_cast<u32>(c.kind), c.value}, {}), c.result)
            << c.kind << " " << c.value;
    // A full table of nine pairs: its last one is read, a tenth past it is not; kinds compare signed.
    for (u32 i = 0; i < 10; i++) Put16(kData + 0x720 + 8 * i, 40 + i), Plant32(kData + 0x724 + 8 * i, 100 + i);
    Put16(kData + 0x720 + 8 * 4, 0xFFFE);
    Put16(kData + 0x720 + 8 * 5, 0x12D); // a kind past a byte
    const Pair full[] = {{48, 108, 1}, {49, 109, 0}, {-2, 104, 1}, {40, 100, 1}, {0x12D, 105, 1}, {0x2D, 105, 0}};
    for (const Pair& c : full)
        EXPECT_EQ(CallChanging(KindValuePairCheck_routine, {static_cast<u32>(c.kind), c.value}, {}), c.result)
            << c.kind << " " << c.value;
}

} // namespace
} // namespace kind_lists_test
