// Weighted picks with scripted draws, the group weights by level and gate,
// the availability of a drawn template, the key-pair walk, the special keys,
// the extra-part roll and the accessors.
#include <tuple>

#include "game/main/scene/tests/scene_fixture.h"

namespace picks_test {
namespace {
using namespace scenetest;

constexpr u32 kTplAnchor = 0x02174000, kGroups = 0x02174100, kTemplates = 0x02175000;
constexpr u32 kDraw = Rand16BelowAlt_routine.address;

class ScenePicksTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        for (u32 pool : {0x02062544u, 0x02062574u, 0x02062768u}) Plant32(pool, kTplAnchor);
        Fill(kTplAnchor, 0x28, 0);
        Plant32(kTplAnchor + 0x0C, kGroups);
        Plant32(kTplAnchor + 0x18, kTemplates);
        Fill(kGroups, 39 * 16, 0);
    }
    u32 taken = 0;
    void Weights(std::vector<u32> w) {
        for (u32 i = 0; i < w.size(); i++) Put16(kScratch + 2 * i, w[i]);
    }
};

TEST_F(ScenePicksTest, WeightedPicks) {
    struct Case {
        std::vector<u32> weights;
        u32 draw;
        s32 picked;
    } cases[] = {{{0, 5, 0}, 0, 1},
                 {{0, 5, 0}, 4, 1},
                 {{3, 0, 2}, 2, 0},
                 {{3, 0, 2}, 3, 2},
                 {{3, 0, 2}, 4, 2},
                 {{0, 0, 0}, 0, -1},
                 {{}, 0, -1},
                 // Weights are unsigned halfwords, the total and the running sum 32-bit.
                 {{0x9000, 2}, 0x8FFF, 0},
                 {{0x9000, 2}, 0x9000, 1},
                 {{0xFFFF, 0xFFFF}, 0x10000, 1}};
    for (const Case& c : cases) {
        Weights(c.weights);
        Returns(kDraw, c.draw);
        EXPECT_EQ(
            static_cast<s32>(CallChanging(WeightedPick_routine, {static_cast<u32>(c.weights.size()), kScratch}, {})),
            c.picked);
        u32 total = 0;
        for (u32 w : c.weights) total += w;
        ASSERT_FALSE(CallsTo(kDraw).empty());
        EXPECT_EQ(CallsTo(kDraw).back().r0, total);
    }
    // With the total given: n counts signed, so a negative n picks nothing; n = 0 likewise.
    Weights({4, 4});
    for (u32 n : {0u, 0xFFFFFFFFu}) {
        Returns(kDraw, 1);
        EXPECT_EQ(CallChanging(WeightedPickWithTotal_routine, {8, n, kScratch}, {}), 0xFFFFFFFFu) << n;
    }
    Returns(kDraw, 5);
    EXPECT_EQ(CallChanging(WeightedPickWithTotal_routine, {8, 2, kScratch}, {}), 1u);
    EXPECT_EQ(CallsTo(kDraw).back().r0, 8u) << "the total as given";
}

TEST_F(ScenePicksTest, GroupWeightsByLevelAndGate) {
    Returns(RankTableScan_routine.address, 5);
    Returns(GameVarDerived49_routine.address, 3);
    // Group i's weight for mode 1 is 0x8100 + i (both bytes of the halfword); levels and gates below.
    for (u32 g = 0; g < 39; g++) Put16(kGroups + 16 * g + 2, 0x8100 + g);
    Put8(kGroups + 16 * 1 + 8, 6);       // level A too high
    Put8(kGroups + 16 * 2 + 9, 4);       // level B too high
    Put8(kGroups + 16 * 3 + 9, 0xFF);    // level B 255 (unsigned byte): too high
    Put16(kGroups + 16 * 4 + 10, 0x100); // gated: the high byte alone
    Put16(kGroups + 16 * 5 + 10, 1);
    Put8(kGroups + 16 * 5 + 8, 6); // gated, but failing level A first: no query
    Returns(GameVarQuery8_routine.address, 0);
    {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TemplateWeightsBuild_routine, {1}).r0, 1u);
        // The buffer (size, heap kind), then the progress a and b once each, and the gate's query.
        ExpectCallList({{MemAlloc_routine.address, {0x4E, 15}},
                        {RankTableScan_routine.address, {}},
                        {GameVarDerived49_routine.address, {}},
                        {GameVarQuery8_routine.address, {22}}});
        ASSERT_FALSE(allocs.empty());
        const u32 buffer = allocs.back().address;
        EXPECT_EQ(allocs.back().size, 0x4Eu);
        EXPECT_EQ(allocs.back().kind, 15u);
        // Every group's weight to the last, the total and the buffer; nothing else.
        u32 total = 0;
        std::vector<ChangedBytes> effect;
        for (u32 g = 0; g < 39; g++) {
            const u32 w = g >= 1 && g <= 5 ? 0 : 0x8100 + g;
            effect.push_back(At16(buffer + 2 * g, w));
            total += w;
        }
        effect.push_back(At32(kTplAnchor + 0x20, total)), effect.push_back(At32(kTplAnchor + 0x1C, buffer));
        watch.ExpectChanges(effect);
        ExpectCallsTo(GameVarQuery8_routine, {{22}});
    }
    {
        // Mode 4 weighs nothing: a buffer of filler and a total of 0.
        Plant32(kTplAnchor + 0x20, 0x55555555); // an old total past a halfword: cleared whole
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TemplateWeightsBuild_routine, {4}).r0, 0u);
        ExpectCallList({{MemAlloc_routine.address, {0x4E, 15}}}); // no progress asked for
        const Alloc a = allocs.back();
        watch.ExpectChanges({{a.address, std::vector<u8>(a.size, 0xA5)},
                             At32(kTplAnchor + 0x20, 0),
                             At32(kTplAnchor + 0x1C, a.address)});
    }
    // Mode 3, the last that weighs: each group's weight word 3.
    for (u32 g = 0; g < 39; g++) Put16(kGroups + 16 * g + 6, 0x100 + g);
    EXPECT_EQ(Call(TemplateWeightsBuild_routine, {3}).r0, 1u);
    EXPECT_EQ(Peek32(kTplAnchor + 0x20), 39 * 0x100 + 38 * 39 / 2 - (0x100 * 5 + 1 + 2 + 3 + 4 + 5));
    Call(TemplateWeightsFree_routine, {});
    // The progress a is compared unsigned against level A, b signed against level B; level A is a byte
    // past 127 that a progress of 0x90 reaches.
    Put8(kGroups + 16 * 1 + 8, 0x86);
    struct Levels {
        u32 a, b, total;
    } levels[] = {{0xFFFFFFFF, 3, 39 * 0x8100 + 38 * 39 / 2 - (4 * 0x8100 + 2 + 3 + 4 + 5)},
                  {0x90, 3, 39 * 0x8100 + 38 * 39 / 2 - (4 * 0x8100 + 2 + 3 + 4 + 5)},
                  {5, 0xFFFFFFFF, 0}};
    for (const Levels& l : levels) {
        SCOPED_TRACE(l.a);
        Returns(RankTableScan_routine.address, l.a);
        Returns(GameVarDerived49_routine.address, l.b);
        EXPECT_EQ(Call(TemplateWeightsBuild_routine, {1}).r0, l.total != 0 ? 1u : 0u);
        EXPECT_EQ(Peek32(kTplAnchor + 0x20), l.total);
    }
    Returns(RankTableScan_routine.address, 5);
    Returns(GameVarDerived49_routine.address, 3);
    Call(TemplateWeightsFree_routine, {});
    // Every group at weight 0 for mode 2: no template is drawn.
    EXPECT_EQ(Call(TemplateWeightsBuild_routine, {2}).r0, 0u);
    Returns(kDraw, 0);
    EXPECT_EQ(CallChanging(TemplatePickRandom_routine, {}, {}), 0u) << "no weight: no template";
    callLog.calls.clear();
    const u32 weights = Peek32(kTplAnchor + 0x1C);
    Plant32(kTplAnchor + 0x20, 0x55555555); // an old total past a halfword: cleared whole
    {
        MemoryWatch watch = WatchMemory();
        Call(TemplateWeightsFree_routine, {});
        watch.ExpectChanges({At32(kTplAnchor + 0x1C, 0), At32(kTplAnchor + 0x20, 0)});
    }
    MemoryWatch watch = WatchMemory();
    Call(TemplateWeightsFree_routine, {});
    watch.ExpectUnchanged();
    ExpectCallsTo(MemFree_routine, {{weights}}); // freed once
}

TEST_F(ScenePicksTest, DrawnTemplateAvailability) {
    // The run's total, past a halfword: group 3's 5 and group 4's 0xFFFF; a draw of 0 takes group 3.
    Plant32(kTplAnchor + 0x20, 0x10004);
    Plant32(kTplAnchor + 0x1C, kScratch + 0x800);
    PlantZero(kScratch + 0x800, 2 * 5);
    Put16(kScratch + 0x800 + 2 * 3, 5);
    Put16(kScratch + 0x800 + 2 * 4, 0xFFFF);
    Put16(kGroups + 16 * 3 + 12, 0x104); // the group's count and first template, both past a byte
    Put16(kGroups + 16 * 3 + 14, 0x114);
    Returns(kDraw, 0);
    Returns(Rand16Below_routine.address, 2); // template 0x116
    const u32 t = kTemplates + 34 * 0x116;
    Put16(t + 18, 0xFE14); // the kind id the roster is searched for: signed, -492
    Put16(t + 12, 0x4C9A); // the key: the low byte, its top bit set
    struct Case {
        u32 kind, variant;
        u32 query, status, var4d, roster, kindExists, flag54, keyExists;
        bool taken;
    } cases[] = {
        {3, 2, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, false},
        {3, 2, 1, 0, 1, 0xFFFFFFFF, 0, 0, 0, true},
        {6, 2, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, false},
        {6, 4, 1, 2, 1, 0xFFFFFFFF, 0, 0, 0, false},
        {6, 4, 1, 0, 1, 0xFFFFFFFF, 0, 0, 0, true},
        {11, 0, 1, 0, 1, 3, 1, 0, 0, true},
        {11, 5, 1, 0, 0, 0xFFFFFFFF, 0, 0, 0, false},
        {11, 3, 1, 0, 1, 3, 0, 0, 0, false},
        {11, 3, 1, 0, 1, 0xFFFFFFFF, 1, 0, 0, false},
        {11, 3, 1, 0, 1, 0xFFFFFFFF, 0, 0, 0, true},
        {14, 1, 1, 0, 1, 0xFFFFFFFF, 0, 3, 0, false},
        {14, 1, 1, 0, 1, 0xFFFFFFFF, 0, 2, 1, true},
        {14, 1, 1, 0, 1, 0xFFFFFFFF, 1, 2, 1, false},
        {14, 1, 1, 0, 1, 0xFFFFFFFF, 1, 2, 0, true},
        {14, 2, 0, 0, 0, 0xFFFFFFFF, 1, 3, 1, true},
        {7, 0, 0, 0, 0, 0xFFFFFFFF, 1, 3, 1, true},
        // The variants around the checked ones are never rejected.
        {3, 1, 0, 0, 0, 3, 1, 3, 1, true},
        {3, 3, 0, 0, 0, 3, 1, 3, 1, true},
        {6, 3, 0, 2, 0, 3, 1, 3, 1, true},
        {6, 5, 0, 2, 0, 3, 1, 3, 1, true},
        {11, 6, 0, 0, 0, 3, 1, 3, 1, true},
        {11, 1, 1, 0, 1, 3, 0, 0, 0, false},
        {11, 4, 1, 0, 1, 0xFFFFFFFF, 1, 0, 0, false},
        {14, 0, 0, 0, 0, 3, 1, 3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.variant);
        Put8(t + 32, c.kind);
        Put8(t + 33, c.variant);
        Returns(GameVarQuery8_routine.address, c.query);
        Returns(Kind3KeyStatus_routine.address, c.status);
        Returns(GameVar4DTest_routine.address, c.var4d);
        Returns(RosterFindKind_routine.address, c.roster);
        Returns(Entry32KindExists_routine.address, c.kindExists);
        Returns(GameVarFlag54_routine.address, c.flag54);
        Returns(Entry32KeyExists_routine.address, c.keyExists);
        Returns(IdTable213Find_routine.address, 0x27);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(TemplatePickRandom_routine, {}, {}), c.taken ? t : 0u);
        // Every check asked with its contract's arguments; the group drawn from the run's whole total.
        ExpectCallsTo(kDraw, {{0x10004}});
        ExpectCallsTo(Rand16Below_routine, {{0x104}});
        for (const fentest::Call& q : CallsTo(GameVarQuery8_routine.address)) EXPECT_EQ(q.r0, c.kind == 3 ? 9u : 6u);
        for (const fentest::Call& search : CallsTo(RosterFindKind_routine.address)) EXPECT_EQ(search.r0, 0xFFFFFE14u);
        for (const fentest::Call& e : CallsTo(Entry32KindExists_routine.address))
            EXPECT_EQ((std::vector<u32>{e.r0, e.r1}), (std::vector<u32>{c.kind, t + 33}));
        for (const fentest::Call& k : CallsTo(Kind3KeyStatus_routine.address)) EXPECT_EQ(k.r0, 0x9Au);
        for (const fentest::Call& k : CallsTo(IdTable213Find_routine.address)) EXPECT_EQ(k.r0, 0x9Au);
        for (const fentest::Call& f : CallsTo(GameVarFlag54_routine.address)) EXPECT_EQ(f.r0, 0x27u);
        for (const fentest::Call& k : CallsTo(Entry32KeyExists_routine.address))
            EXPECT_EQ((std::vector<u32>{k.r0, k.r1, k.r2}), (std::vector<u32>{0x9A, 0xFFFFFFFF, 0}));
        // The whole list: each check the kind and variant call for, in order, up to the first that rejects.
        std::vector<fentest::CallRow> checks = {{kDraw, {0x10004}}, {Rand16Below_routine.address, {0x104}}};
        if (c.kind == 3 && c.variant == 2) checks.push_back({GameVarQuery8_routine.address, {9}});
        if (c.kind == 6 && c.variant == 2) checks.push_back({GameVarQuery8_routine.address, {6}});
        if (c.kind == 6 && c.variant == 4) checks.push_back({Kind3KeyStatus_routine.address, {0x9A}});
        if (c.kind == 11 && c.variant >= 1 && c.variant <= 5) {
            if (c.variant == 5) checks.push_back({GameVar4DTest_routine.address, {0}});
            if (c.variant != 5 || c.var4d != 0) {
                checks.push_back({RosterFindKind_routine.address, {0xFFFFFE14}});
                if (c.roster == 0xFFFFFFFF) checks.push_back({Entry32KindExists_routine.address, {11, t + 33}});
            }
        }
        if (c.kind == 14 && c.variant == 1) {
            checks.push_back({IdTable213Find_routine.address, {0x9A}});
            checks.push_back({GameVarFlag54_routine.address, {0x27}});
            if (c.flag54 != 3) {
                checks.push_back({Entry32KindExists_routine.address, {14, t + 33}});
                if (c.kindExists != 0) checks.push_back({Entry32KeyExists_routine.address, {0x9A, 0xFFFFFFFF, 0}});
            }
        }
        ExpectCallList(checks);
    }
    // A draw into group 0 takes its template like any other.
    Put16(kScratch + 0x800, 1);
    Put16(kGroups + 12, 3), Put16(kGroups + 14, 0x20);
    const u32 t0 = kTemplates + 34 * 0x22;
    Put8(t0 + 32, 7), Put8(t0 + 33, 0);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(TemplatePickRandom_routine, {}, {}), t0);
    ExpectCallList({{kDraw, {0x10004}}, {Rand16Below_routine.address, {3}}});
}

TEST_F(ScenePicksTest, KeyPairWalkVisitsEveryKeyAndLevelOnce) {
    // Keys 10, 20, 30; hi = map + 1: 4, 1 (key 174 style not here), 6.
    Put8(kScratch, 10);
    Put8(kScratch + 1, 20);
    Put8(kScratch + 2, 30);
    Fake(DefId180Map_routine.address, [](u32* r) { return r[0] == 10 ? 3u : r[0] == 20 ? 0u : 5u; });
    Returns(kDraw, 1);                                                    // start at key 20
    Fake(Rand16Between_routine.address, [](u32* r) { return r[1] - 1; }); // start at the top level
    std::vector<std::pair<u32, u32>> tried;
    Fake(IdLevelPairListed_routine.address, [&](u32* r) {
        tried.push_back({Peek8(r[0]), Peek8(r[0] + 1)});
        return 0u;
    });
    Returns(Entry32KeyExists_routine.address, 1);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KeyPairPickRandom_routine, {3, kScratch, kScratch + 0x10, 0}).r0, 0u);
        watch.ExpectUnchanged(); // no pair free: nothing stored
    }
    ExpectCallsTo(Rand16BelowAlt_routine, {{3}}); // the start key drawn below the count
    // key 20: hi 1, lo 0: level 0 only; key 30: hi 6, lo 3: 5, 3, 4; key 10: hi 4, lo 2: 3, 2.
    const std::vector<std::pair<u32, u32>> expect = {{20, 0}, {30, 5}, {30, 3}, {30, 4}, {10, 3}, {10, 2}};
    EXPECT_EQ(tried, expect);
    ExpectCallsTo(Rand16Between_routine, {{0, 1}, {3, 6}, {2, 4}});
    ExpectCallsTo(DefId180Map_routine, {{20}, {30}, {10}}); // each key's level bound, once a key
    // Key 174 gets no extra level: hi 5, lo 2 (an odd hi halved toward zero).
    Put8(kScratch + 3, 174);
    tried.clear();
    callLog.calls.clear();
    Returns(kDraw, 0);
    EXPECT_EQ(Call(KeyPairPickRandom_routine, {1, kScratch + 3, kScratch + 0x10, 0}).r0, 0u);
    EXPECT_EQ(tried, (std::vector<std::pair<u32, u32>>{{174, 4}, {174, 2}, {174, 3}}));
    ExpectCallsTo(Rand16Between_routine, {{2, 5}});
    Returns(kDraw, 1);
    // The first pair that is free is stored.
    tried.clear();
    Fake(Entry32KeyExists_routine.address, [](u32* r) { return r[0] == 30 && r[1] == 3 ? 0u : 1u; });
    Fill(kScratch + 0x10, 2, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KeyPairPickRandom_routine, {3, kScratch, kScratch + 0x10, 1}).r0, 1u);
        watch.ExpectChanges({At8(kScratch + 0x10, 30), At8(kScratch + 0x11, 3)});
    }
    ASSERT_FALSE(CallsTo(Entry32KeyExists_routine.address).empty());
    const fentest::Call exists = CallsTo(Entry32KeyExists_routine.address).back();
    EXPECT_EQ((std::vector<u32>{exists.r0, exists.r1, exists.r2}), (std::vector<u32>{30, 3, 1}))
        << "(key, level, mode)";
    // No keys, or a negative count: nothing drawn, nothing stored.
    for (u32 n : {0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(CallDoingNothing(KeyPairPickRandom_routine, {n, kScratch, kScratch + 0x10, 1}).r0, 0u) << n;
    }
}

TEST_F(ScenePicksTest, SpecialKeys) {
    const u32 table = kScratch + 0x100;
    for (u32 pool : {0x020628FCu, 0x0206341Cu}) Plant32(pool, table);
    Plant32(0x02063420, table + 1);
    const u8 keys[] = {0xA8, 5, 91, 1, 50, 9, 60, 1}; // three keys, one past 127; the fourth pair is past the table
    for (u32 i = 0; i < 8; i++) Put8(table + i, keys[i]);
    PlantAnchorPools({0x0205F0EC});
    Fill(kBlock, 0x400, 0);
    PutEntry(kBlock + 0x200, {.kind = 3, .variant = 3, .key = 0xA8}); // past the eight entries of the area
    // A key's element differs from the key, so that each call shows which of the two it was handed.
    Fake(IdTable213Find_routine.address, [](u32* r) { return r[0] + 0x300; });
    Fake(GameVarFlag54_routine.address, [this](u32* r) -> u32 { return r[0] == taken + 0x300 ? 1u : 0u; });
    Returns(DefTable180Byte_routine.address, 0);
    Returns(GameVarDerived49_routine.address, 6);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Kind3KeysOpen_routine, {kScratch}).r0, 1u) << "0xA8 open, 91 never, 50 needs 9";
        watch.ExpectChanges({At8(kScratch, 0xA8)});
    }
    // Each key's element is what the taken flag is asked about.
    ExpectCallsTo(IdTable213Find_routine, {{0xA8}, {91}, {50}});
    ExpectCallsTo(GameVarFlag54_routine, {{0x3A8}, {0x35B}, {0x332}});
    ExpectCallsTo(DefTable180Byte_routine, {{0xA8}, {91}}); // the keys past the progress test, each its own
    ExpectCallsTo(GameVarDerived49_routine, {{}, {}, {}});  // the progress, for each key not taken
    Returns(GameVarDerived49_routine.address, 9);
    EXPECT_EQ(Call(Kind3KeysOpen_routine, {0}).r0, 2u);
    // Whatever the entry's state, the byte after its variant and its second key.
    PutEntry(kBlock + 0x100 + 64, {.state = 5, .kind = 3, .variant = 3, .key = 50, .key2 = 0x3D});
    Put8(kBlock + 0x100 + 64 + 3, 0x3C);
    EXPECT_EQ(Call(Kind3KeysOpen_routine, {0}).r0, 1u) << "50 is placed";
    PutEntry(kBlock + 0x100 + 64, {});
    PutEntry(kBlock + 0x100 + 224, {.kind = 3, .variant = 3, .key = 50, .key2 = 0x3D});
    EXPECT_EQ(Call(Kind3KeysOpen_routine, {0}).r0, 1u) << "50 is placed in the area's last entry";
    PutEntry(kBlock + 0x100 + 224, {.kind = 3, .variant = 3, .key = 0xA8});
    EXPECT_EQ(Call(Kind3KeysOpen_routine, {0}).r0, 1u) << "0xA8 is placed";
    PutEntry(kBlock + 0x100 + 224, {});
    PutEntry(kBlock + 0x100, {.kind = 3, .variant = 3, .key = 0xA8});
    EXPECT_EQ(Call(Kind3KeysOpen_routine, {0}).r0, 1u) << "0xA8 is placed in the area's first entry";
    PutEntry(kBlock + 0x100, {});
    PutEntry(kBlock + 0x100 + 224, {.kind = 3, .variant = 3, .key = 50});
    taken = 0xA8;
    EXPECT_EQ(Call(Kind3KeysOpen_routine, {0}).r0, 0u);

    Returns(GameVarDerived49_routine.address, 6);
    const std::pair<u32, u32> status[] = {{0xA8, 2}, {50, 1}, {91, 0}, {7, 3}};
    callLog.calls.clear();
    for (auto [key, s] : status) EXPECT_EQ(CallChanging(Kind3KeyStatus_routine, {key}, {}), s) << key;
    ExpectCallsTo(DefTable180Byte_routine, {{91}}); // only the open key that is not taken is asked
    // Every key is looked up; only the special keys with progress enough have their element's flag asked.
    ExpectCallsTo(IdTable213Find_routine, {{0xA8}, {50}, {91}, {7}});
    ExpectCallsTo(GameVarFlag54_routine, {{0x3A8}, {0x35B}});
    ExpectCallsTo(GameVarDerived49_routine, {{}, {}, {}}); // for each special key, not for 7
    Returns(GameVarDerived49_routine.address, 9);
    EXPECT_EQ(CallChanging(Kind3KeyStatus_routine, {50}, {}), 0u) << "progress at the key's level is enough";
    // Progress is a byte up to 255 and the minimum an unsigned byte: 0x90 is reached by 0xA0, not by 0x8F.
    Put8(table + 5, 0x90);
    PutEntry(kBlock + 0x100 + 224, {});
    for (auto [progress, open, s] : {std::tuple{0xA0u, 1u, 0u}, {0x90u, 1u, 0u}, {0x8Fu, 0u, 1u}}) {
        SCOPED_TRACE(progress);
        Returns(GameVarDerived49_routine.address, progress);
        EXPECT_EQ(Call(Kind3KeysOpen_routine, {0}).r0, open);
        EXPECT_EQ(CallChanging(Kind3KeyStatus_routine, {50}, {}), s);
    }
}

TEST_F(ScenePicksTest, ExtraPartRoll) {
    Plant32(0x02062940, kScratch + 0x200);
    Weights({});
    // Distinct default weights: each is seen copied to its own place.
    Put16(kScratch + 0x200, 3);
    Put16(kScratch + 0x202, 5);
    Put16(kScratch + 0x204, 7);
    Put16(kScratch + 0x300, 70);
    Put16(kScratch + 0x302, 0xFFF0);
    struct Case {
        u32 n, rank;
        std::vector<u32> draws; // a, b index (when n), the picker
        u32 result, flag, value, totalDrawn;
    } cases[] = {
        {2, 4, {5, 1, 2}, 0, 0, 0, 15}, {2, 4, {5, 1, 3}, 0, 0, 5, 15}, {2, 4, {5, 1, 8}, 1, 1, 0xFFF0, 15},
        {0, 4, {5, 4}, 0, 0, 5, 8},     {2, 2, {5, 0, 0}, 0, 0, 0, 3},  {2, 3, {0, 0, 0}, 0, 0, 0, 3},
        {3, 4, {6, 0, 7}, 0, 0, 6, 15}, {2, 3, {5, 0, 3}, 0, 0, 5, 8}, // rank 3 keeps the plain value, not the id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " rank " << c.rank << " pick " << c.draws.back());
        callLog.calls.clear();
        Returns(RankTableScan_routine.address, c.rank);
        Script<kDraw>(c.draws);
        Fill(kScratch + 0x400, 4, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ExtraPartRollDefault_routine, {c.n, kScratch + 0x300, kScratch + 0x400}).r0, c.result);
        // The flag and the value; the defaults are copied, not changed, and byte +1 stays.
        watch.ExpectChanges({At8(kScratch + 0x400, c.flag), At16(kScratch + 0x402, c.value)});
        // (bound): the plain value below 18, the id's index below n when there is a table, the picker's total.
        std::vector<fentest::ArgList> draws = {{18}};
        if (c.n) draws.push_back({c.n});
        draws.push_back({c.totalDrawn});
        ExpectCallsTo(kDraw, draws);
        ExpectCallsTo(RankTableScan_routine, {{}, {}}); // the rank, before each of the two weights
    }
    // Every weight left at 0: the picker's -1 comes back and the extra part keeps its bytes. The
    // caller's weights are past a byte: each is lowered as the halfword it is.
    Put16(kScratch + 0x500, 0), Put16(kScratch + 0x502, 0x0105), Put16(kScratch + 0x504, 0x0207);
    Returns(RankTableScan_routine.address, 2);
    Script<kDraw>({5, 1, 0});
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ExtraPartRoll_routine, {2, kScratch + 0x300, kScratch + 0x400, kScratch + 0x500}).r0, 0xFFFFFFFFu);
    watch.ExpectChanges({At16(kScratch + 0x502, 0), At16(kScratch + 0x504, 0)}); // the caller's weights lowered
    ExpectCallsTo(kDraw, {{18}, {2}, {0}});
}

TEST_F(ScenePicksTest, Accessors) {
    Plant32(0x02062800, kScratch);
    Plant32(0x02062810, kScratch);
    // Whole words, past a halfword, with neighbours of their own.
    PlantDistinct(kScratch, 24);
    Plant32(kScratch + 8, 0x12340088);
    Plant32(kScratch + 16, 0x56781616);
    EXPECT_EQ(CallChanging(IdTableBaseA_routine, {}, {}), 0x12340088u);
    EXPECT_EQ(CallChanging(IdTableBaseB_routine, {}, {}), 0x56781616u);
    Plant32(0x02062828, 0x89ABC0C0);
    auto effectOf = [this](auto&& call, std::vector<ChangedBytes> want) {
        MemoryWatch watch = WatchMemory();
        call();
        watch.ExpectChanges(want);
    };
    effectOf([&] { EXPECT_EQ(Call(PoolWordStore_routine, {kScratch + 0x20}).r0, 3u); },
             {At32(kScratch + 0x20, 0x89ABC0C0)});
    effectOf([&] { EXPECT_EQ(Call(PoolWordStore_routine, {0}).r0, 3u); }, {});
    Plant32(0x02063500, kScratch + 0x24);
    effectOf([&] { Call(StoreWordArg_routine, {0x12345}); }, {At32(kScratch + 0x24, 0x12345)});
    Plant32(0x02063518, kScratch + 0x28);
    Plant32(kScratch + 0x28, 0xFFFF8001);
    EXPECT_EQ(CallChanging(GlobalHalf0Get_routine, {}, {}), 0x8001u);
    Plant32(0x02062A64, 0x02300000);
    Spy(0x02300000, ReturnsValue(1));
    EXPECT_EQ(CallChanging(PoolJumpFlagOne_routine, {0x8009, 0}, {}), 1u);
    ExpectCallsTo(0x02300000, {{0x8009, 1}}); // the id as given, flag 1
    EXPECT_EQ(CallsTo(0x02300000)[0].lr, fentest::kTestReturn);
}

} // namespace
} // namespace picks_test
