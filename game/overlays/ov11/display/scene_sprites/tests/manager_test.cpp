// The sprite manager: creation, reset and release against the layout; the
// allocator's first-fit slot runs and best-fit spans against hand-worked
// tables, its invariants over a random sequence, and its fatal reports; the
// priority overrides and the frame counter.
#include <random>

#include "game/overlays/ov11/display/scene_sprites/tests/sprite_test.h"

namespace manager_test {
namespace {
using namespace spritetest;

class SpriteManagerTest : public SceneSpriteTest {
protected:
    void SetUp() override {
        SceneSpriteTest::SetUp();
        CreateManager();
    }
    // Marks slots of a pool in use, as other sprites' runs would.
    void Occupy(std::initializer_list<u32> slots, bool kindB) {
        for (u32 i : slots) Plant32(kMgr + (kindB ? kMgrSlotsB : kMgrSlotsA) + kSlotSize * i, kSlotRunHead);
    }
};

TEST_F(SpriteManagerTest, CreateBuildsBothKindsAndTheDisplaySettings) {
    Fill(kMgr, kMgrSize + 4, 0xA5);
    Fill(kSettings, 0x30, 0xFF);
    Fill(kOverride1, 0x40, 0);
    PlantDistinct(kPrio + 12, 8, 7);
    const u32 pointer = Peek32(0x022F4818);
    Plant32(pointer, 0x5A5A5A5A); // not the block's address already
    // Both span tables with one free span over the whole range, every slot free with its id, both overrides
    // at the default priority and the display settings' priority bits.
    std::vector<ChangedBytes> want = {At32(pointer, kMgr)};
    const struct {
        u32 table, entries, count, capacity;
    } tables[] = {{kMgrSpansA, kMgrEntriesA, 0x2C0, 32}, {kMgrSpansB, kMgrEntriesB, 0x7C, 16}};
    for (const auto& t : tables)
        want = want + std::vector<ChangedBytes>{At32(kMgr + t.table + kTabEntries, kMgr + t.entries),
                                                At32(kMgr + t.table + kTabUsed, 1),
                                                At32(kMgr + t.table + kTabCapacity, t.capacity),
                                                At16(kMgr + t.table + kTabFirst, 0),
                                                At16(kMgr + t.table + kTabCount, t.count),
                                                At32(kMgr + t.entries + kSpanState, 0),
                                                At16(kMgr + t.entries + kSpanFirst, 0),
                                                At16(kMgr + t.entries + kSpanCount, t.count)};
    for (u32 i = 0; i < 28; i++)
        want = want + std::vector<ChangedBytes>{ZerosAt(kMgr + 0x1A0 + 12 * i, 4), At32(kMgr + 0x1A4 + 12 * i, i + 4),
                                                ZerosAt(kMgr + 0x1A8 + 12 * i, 4)};
    for (u32 j = 0; j < 12; j++)
        want = want + std::vector<ChangedBytes>{ZerosAt(kMgr + 0x2F0 + 12 * j, 4), At32(kMgr + 0x2F4 + 12 * j, j),
                                                ZerosAt(kMgr + 0x2F8 + 12 * j, 4)};
    for (u32 o : {kOverride1, kOverride2})
        want = want + std::vector<ChangedBytes>{At16(o, 0xFFFF), At16(o + 2, 0xFFFF), At16(o + 4, 0xF3FF),
                                                At16(o + 6, 0),  At16(o + 8, 0),      At16(o + 10, 3 << 10)};
    want = want + std::vector<ChangedBytes>{At32(kPrio + 12, 3),
                                            At32(kPrio + 16, 3),
                                            At16(kSettings + 0x18, 0xF3FF),
                                            At16(kSettings + 0x1E, 0xF3FF),
                                            At16(kSettings + 0x24, 0xF3FF),
                                            At16(kSettings + 0x2A, 0xFBFF),
                                            ZerosAt(kSettings, 8),
                                            At32(kSettings + 8, 2)};
    MemoryWatch watch = WatchMemory();
    Call(SpriteMgrCreate_routine, {});
    watch.ExpectChanges(want);
    CheckStoreWidths(watch);
    ExpectCallsTo(MemAlloc_routine, {{0x380, 6}}); // (size, kind)
    ExpectCallsTo(Ov10Fn2bda84_routine, {{0x2C0, 0x1C0, 0}});
    ExpectCallsTo(Ov10Fn2bdb80_routine, {{0x8000, 0xB}});
    ExpectCallsTo(KindSpriteSetup_routine, {{0x3C0}});

    EXPECT_EQ(Spans(false), (std::vector<Span>{{0, 0, 0x2C0}}));
    EXPECT_EQ(Spans(true), (std::vector<Span>{{0, 0, 0x7C}}));
    EXPECT_EQ(Peek32(kMgr + kTabEntries), kMgr + 0x20);
    EXPECT_EQ(Peek32(kMgr + kTabCapacity), 32u);
    EXPECT_EQ(Peek32(kMgr + 0x10 + kTabEntries), kMgr + 0x120);
    EXPECT_EQ(Peek32(kMgr + 0x10 + kTabCapacity), 16u);
    EXPECT_EQ(Peek16(kMgr + 0x10 + kTabCount), 0x7Cu);
    for (u32 i = 0; i < 28; i++) {
        const u32 slot = kMgr + 0x1A0 + 12 * i;
        ASSERT_EQ((std::vector<u32>{Peek32(slot), Peek32(slot + 4), Peek32(slot + 8)}),
                  (std::vector<u32>{0, i + 4, 0}));
    }
    for (u32 j = 0; j < 12; j++) {
        const u32 slot = kMgr + 0x2F0 + 12 * j;
        ASSERT_EQ((std::vector<u32>{Peek32(slot), Peek32(slot + 4), Peek32(slot + 8)}), (std::vector<u32>{0, j, 0}));
    }
    EXPECT_EQ(Peek8(kMgr + 0x2F0 + 12 * 12), 0xA5u) << "past the last slot";
    EXPECT_EQ(Peek16(kSettings + 0x18), 0xF3FFu);
    EXPECT_EQ(Peek16(kSettings + 0x1E), 0xF3FFu);
    EXPECT_EQ(Peek16(kSettings + 0x24), 0xF3FFu);
    EXPECT_EQ(Peek16(kSettings + 0x2A), 0xFBFFu);
    EXPECT_EQ(Peek16(kSettings + 0x1A), 0xFFFFu) << "only the four halfwords";
    EXPECT_EQ((std::vector<u32>{Peek32(kSettings), Peek32(kSettings + 4), Peek32(kSettings + 8)}),
              (std::vector<u32>{0, 0, 2}));
    EXPECT_EQ(Peek32(kPrio + 12), 3u);
    EXPECT_EQ(Peek32(kPrio + 16), 3u);
    EXPECT_EQ(Peek16(kOverride2 + 10), 0xC00u);
}

TEST_F(SpriteManagerTest, ResetAndRelease) {
    Plant32(kResetWord, 0x12345678); // both halves set: the clear is a word
    Plant32(kPrio + 12, 0);
    const u32 s = Sprite(0);
    BlankSprite(s);
    ASSERT_EQ(Alloc(s, 0x40, 2), 1u);
    // Allocations stay: the reset word and both overrides at the default priority (no id is class-plain).
    Returns(Rec12KindPlain_routine.address, 1);
    Fill(kOverride1, 0x1C, 0xA5);
    Plant32(kPrio + 16, 0);
    ForgetCalls();
    std::vector<ChangedBytes> reset = {At32(kResetWord, 0), At32(kPrio + 12, 3), At32(kPrio + 16, 3)};
    for (u32 o : {kOverride1, kOverride2})
        reset = reset + std::vector<ChangedBytes>{At16(o, 0xFFFF), At16(o + 2, 0xFFFF), At16(o + 4, 0xF3FF),
                                                  At16(o + 6, 0),  At16(o + 8, 0),      At16(o + 10, 3 << 10)};
    CallChanging(SpriteMgrReset_routine, {}, reset);
    ExpectCallsTo(Rec12KindPlain_routine, {{kNone}, {kNone}});

    Ov10Double(Ov10FxSystemFree_routine.address);
    Spy(MemFree_routine.address);
    ForgetCalls();
    CallChanging(SpriteMgrRelease_routine, {}, {At32(Peek32(0x022F4818), 0)});
    ExpectCallList({{Ov10FxSystemFree_routine.address, {}}, {MemFree_routine.address, {kMgr}}});
}

TEST_F(SpriteManagerTest, SpansAreTakenBestFitAndSplit) {
    const u32 s = Sprite(0);
    BlankSprite(s);
    ASSERT_EQ(Alloc(s, 0x40, 1), 1u);
    EXPECT_EQ(S16(s + kSprFirstUnit), 0);
    EXPECT_EQ(S16(s + kSprUnits), 0x40);
    EXPECT_EQ(Spans(), (std::vector<Span>{{3, 0, 0x40}, {0, 0x40, 0x280}}));

    // Free spans of 0x20 at indices 1 and 3: a request of 0x10 splits the first.
    const u32 table = kMgr + kMgrSpansA, e = kMgr + kMgrEntriesA;
    const Span layout[] = {{3, 0, 0x20}, {0, 0x20, 0x20}, {3, 0x40, 0x20}, {0, 0x60, 0x20}, {3, 0x80, 0x240}};
    for (u32 i = 0; i < 5; i++) {
        Plant32(e + 8 * i, layout[i].state);
        Put16(e + 8 * i + 4, static_cast<u32>(layout[i].first));
        Put16(e + 8 * i + 6, static_cast<u32>(layout[i].count));
    }
    Plant32(table + kTabUsed, 5);
    Fill(e + 8 * 5, 8 * 4, 0xA5); // stale entries past the used ones: a moved entry overwrites one whole
    const u32 t = Sprite(1);
    BlankSprite(t);
    ASSERT_EQ(Alloc(t, 0x10, 1), 1u);
    EXPECT_EQ(S16(t + kSprFirstUnit), 0x20);
    EXPECT_EQ(
        Spans(),
        (std::vector<Span>{
            {3, 0, 0x20}, {3, 0x20, 0x10}, {0, 0x30, 0x10}, {3, 0x40, 0x20}, {0, 0x60, 0x20}, {3, 0x80, 0x240}}));
    // An exact fit takes the smallest free span whole, the first of equals.
    const u32 u = Sprite(2);
    BlankSprite(u);
    ASSERT_EQ(Alloc(u, 0x10, 1), 1u);
    EXPECT_EQ(S16(u + kSprFirstUnit), 0x30);
    EXPECT_EQ(Spans().size(), 6u);
    // A span with no first unit is taken, but the sprite is left with none.
    Plant32(e, 0), Put16(e + 4, 0xFFFF), Put16(e + 6, 0x20);
    Plant32(table + kTabUsed, 1);
    const u32 v = Sprite(3);
    BlankSprite(v);
    Put16(v + kSprFirstUnit, 0x5555), Put16(v + kSprUnits, 0x7777);
    Put16(v + kSprSpeed, 0x1234), Put16(v + kSprStepAcc, 0x5678), Put8(v + kSprRestart, 0x9A);
    EXPECT_EQ(Alloc(v, 0x20, 1), 0u);
    EXPECT_EQ(S16(v + kSprFirstUnit), -1);
    EXPECT_EQ(S16(v + kSprUnits), 0);
    EXPECT_EQ((std::vector<u32>{Peek16(v + kSprSpeed), Peek16(v + kSprStepAcc), Peek8(v + kSprRestart)}),
              (std::vector<u32>{0, 0, 0}));
    EXPECT_EQ(Peek32(v + kSprPlaced), kNone) << "not yet placed, over the poison";

    // Unit counts past a byte: a fresh table splits its one span at 0x1A0 (kind A has 0x2C0 units).
    CreateManager();
    const u32 w = Sprite(4);
    BlankSprite(w);
    ASSERT_EQ(Alloc(w, 0x1A0, 1), 1u);
    EXPECT_EQ(S16(w + kSprFirstUnit), 0);
    EXPECT_EQ(S16(w + kSprUnits), 0x1A0);
    EXPECT_EQ(Spans(), (std::vector<Span>{{3, 0, 0x1A0}, {0, 0x1A0, 0x120}}));
}

TEST_F(SpriteManagerTest, SlotRunsAreFirstFitAndWideIdsTakeDoubleUnits) {
    struct Case {
        bool kindB;
        std::initializer_list<u32> used;
        s32 slots;
        u32 result;
        s32 first, id, units;
    };
    const Case cases[] = {
        {true, {1, 4}, 3, 1, 5, 5, 8},
        {true, {0, 3, 6, 9}, 3, 0, -1, -1, 0},
        {true, {}, 12, 1, 0, 0, 8},
        {true, {0}, 0, 1, 1, 1, 8},       // no slots asked: the first free one heads an empty run
        {true, {0}, -1, 1, 1, 1, 8},      // a count below 0 is reached as soon as 0 is
        {false, {}, 0x102, 0, -1, -1, 0}, // more slots than the pool: none, whatever the low byte asks
        {false, {}, 2, 1, 0, 4, 8},
        {false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2, 1, 11, 15, 8},
        {false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1, 1, 12, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kindB << " slots " << c.slots << " first " << c.first);
        CreateManager();
        Occupy(c.used, c.kindB);
        const u32 s = Sprite(0);
        BlankSprite(s, c.kindB);
        std::vector<ChangedBytes> want;
        if (c.result) {
            // The sprite's run and span; the run's head names it, its tails up to the last are marked; the
            // fresh span is split into the taken units and the free rest behind them.
            const u32 slots = kMgr + (c.kindB ? kMgrSlotsB : kMgrSlotsA) + kSlotSize * static_cast<u32>(c.first);
            const u32 table = kMgr + (c.kindB ? kMgrSpansB : kMgrSpansA);
            const u32 e = kMgr + (c.kindB ? kMgrEntriesB : kMgrEntriesA), total = c.kindB ? 0x7C : 0x2C0;
            const u32 units = static_cast<u32>(c.units);
            want = {At16(s + kSprFirstSlot, static_cast<u32>(c.first)),
                    At8(s + kSprSlotId, static_cast<u32>(c.id)),
                    At16(s + kSprSlots, static_cast<u32>(c.slots)),
                    At16(s + kSprUnits, units),
                    At16(s + kSprFirstUnit, 0),
                    At32(slots + kSlotState, kSlotRunHead),
                    At32(slots + kSlotOwner, s),
                    At32(table + kTabUsed, 2),
                    At32(e + kSpanState, 3),
                    At16(e + kSpanCount, units),
                    At32(e + kSpanSize + kSpanState, 0),
                    At16(e + kSpanSize + kSpanFirst, units),
                    At16(e + kSpanSize + kSpanCount, total - units)};
            for (s32 k = 1; k < c.slots; k++)
                want.push_back(At32(slots + kSlotSize * static_cast<u32>(k) + kSlotState, kSlotRunTail));
        }
        PlantDistinct(kMgr + (c.kindB ? kMgrEntriesB : kMgrEntriesA) + kSpanSize, kSpanSize, 4); // the entry behind
        Put16(kRequest + 2, 8);
        Put16(kRequest + 4, static_cast<u32>(c.slots));
        EXPECT_EQ(CallChanging(SpriteGfxAlloc_routine, {s, kRequest}, want), c.result);
    }
}

TEST_F(SpriteManagerTest, FreeingMergesNeighboursBackIntoOneSpan) {
    u32 s[3];
    for (u32 i = 0; i < 3; i++) {
        s[i] = Sprite(i);
        BlankSprite(s[i]);
        ASSERT_EQ(Alloc(s[i], 0x10 * (i + 1), 2), 1u);
    }
    Put8(s[1] + kSprSlotId + 1, 0x5C); // the byte after the slot id is not the free's
    Free(s[1]);
    EXPECT_EQ(Peek8(s[1] + kSprSlotId + 1), 0x5Cu);
    EXPECT_EQ(Spans(), (std::vector<Span>{{3, 0, 0x10}, {0, 0x10, 0x20}, {3, 0x30, 0x30}, {0, 0x60, 0x260}}));
    EXPECT_EQ(S16(s[1] + kSprFirstUnit), -1);
    EXPECT_EQ(S16(s[1] + kSprUnits), 0);
    EXPECT_EQ(S16(s[1] + kSprFirstSlot), -1);
    EXPECT_EQ(static_cast<s8>(Peek8(s[1] + kSprSlotId)), -1);
    EXPECT_EQ(S16(s[1] + kSprSlots), 0);
    EXPECT_EQ((std::vector<u32>{SlotState(0), SlotState(1), SlotState(2), SlotState(3), SlotState(4)}),
              (std::vector<u32>{1, 2, 0, 0, 1}));
    Free(s[2]);
    EXPECT_EQ(Spans(), (std::vector<Span>{{3, 0, 0x10}, {0, 0x10, 0x2B0}}));
    Free(s[0]);
    EXPECT_EQ(Spans(), (std::vector<Span>{{0, 0, 0x2C0}}));
    for (u32 i = 0; i < 28; i++) ASSERT_EQ(SlotState(i), 0u);
    // A sprite without graphics frees nothing.
    const std::vector<u8> before = Bytes(kMgr, kMgrSize);
    Free(s[0]);
    EXPECT_EQ(Bytes(kMgr, kMgrSize), before);
    // A free span past a byte takes its neighbours' units whole.
    CreateManager();
    const u32 a = Sprite(5), b = Sprite(6);
    BlankSprite(a), BlankSprite(b);
    ASSERT_EQ(Alloc(a, 0x110, 2), 1u);
    ASSERT_EQ(Alloc(b, 0x20, 2), 1u);
    Free(a);
    EXPECT_EQ(Spans(), (std::vector<Span>{{0, 0, 0x110}, {3, 0x110, 0x20}, {0, 0x130, 0x190}}));
    Free(b);
    EXPECT_EQ(Spans(), (std::vector<Span>{{0, 0, 0x2C0}}));
}

TEST_F(SpriteManagerTest, RandomTakesAndFreesKeepTheTablesWhole) {
    std::mt19937 rng(59);
    Spy(DiagnosticFormat_routine.address); // a full range is fatal, not a fault of the tables
    constexpr u32 kCount = 24;
    for (u32 i = 0; i < kCount; i++) BlankSprite(Sprite(i), i % 3 == 0);
    for (int step = 0; step < 300; step++) {
        const u32 i = rng() % kCount, s = Sprite(i);
        const bool kindB = i % 3 == 0;
        if (S16(s + kSprFirstUnit) >= 0) {
            Free(s);
        } else {
            const s32 units = kindB ? 1 + static_cast<s32>(rng() % 12) : 1 + static_cast<s32>(rng() % 48);
            Alloc(s, units, 1 + static_cast<s32>(rng() % 3));
        }
        for (bool b : {false, true}) {
            const std::vector<Span> spans = Spans(b);
            s32 next = 0;
            for (size_t k = 0; k < spans.size(); k++) {
                ASSERT_EQ(spans[k].first, next) << "step " << step << ": spans cover the range in order";
                next += spans[k].count;
                if (k > 0) {
                    ASSERT_FALSE(spans[k].state == 0 && spans[k - 1].state == 0) << "step " << step;
                }
            }
            ASSERT_EQ(next, b ? 0x7C : 0x2C0);
        }
        for (u32 k = 0; k < kCount; k++) {
            const u32 t = Sprite(k);
            const s32 first = S16(t + kSprFirstSlot);
            if (first < 0) continue;
            ASSERT_EQ(SlotOwner(static_cast<u32>(first), k % 3 == 0), t) << "step " << step;
            for (s32 n = 1; n < S16(t + kSprSlots); n++)
                ASSERT_EQ(SlotState(static_cast<u32>(first + n), k % 3 == 0), kSlotRunTail);
        }
    }
    for (u32 i = 0; i < kCount; i++) Free(Sprite(i));
    EXPECT_EQ(Spans(false), (std::vector<Span>{{0, 0, 0x2C0}}));
    EXPECT_EQ(Spans(true), (std::vector<Span>{{0, 0, 0x7C}}));
}

TEST_F(SpriteManagerTest, NoSpanOrAFullTableIsReportedFatally) {
    Plant32(kDiagLocations + 0x10, 0x1111);
    Plant32(kDiagLocations + 0x18, 0x2222);
    Spy(DiagnosticFormat_routine.address);
    const u32 s = Sprite(0);
    BlankSprite(s, true);
    EXPECT_EQ(Alloc(s, 0x7D, 1), 0u);
    auto reports = CallsTo(DiagnosticFormat_routine.address);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].r0, kDiagLocations + 0x10);
    EXPECT_EQ(reports[0].r1, kNoSpanFormat);
    EXPECT_EQ(reports[0].r2, kMgr + kMgrSpansB);
    EXPECT_EQ(reports[0].r3, 0x7Du);
    EXPECT_EQ(reports[0].stack[0], 3u);

    // Sixteen kind-B spans, the last one free and too large: its split has no room.
    ForgetCalls();
    const u32 e = kMgr + kMgrEntriesB;
    for (u32 i = 0; i < 16; i++) {
        Plant32(e + 8 * i, i < 15 ? 3 : 0);
        Put16(e + 8 * i + 4, 4 * i);
        Put16(e + 8 * i + 6, i < 15 ? 4 : 0x7C - 60);
    }
    Plant32(kMgr + kMgrSpansB + kTabUsed, 16);
    const u32 t = Sprite(1);
    BlankSprite(t, true);
    const std::vector<u8> entries = Bytes(e, 16 * 8 + 0x10);
    EXPECT_EQ(Alloc(t, 2, 1), 0u);
    reports = CallsTo(DiagnosticFormat_routine.address);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].r0, kDiagLocations + 0x18);
    EXPECT_EQ(reports[0].r1, kFullFormat);
    EXPECT_EQ(reports[0].r2, 17u);
    EXPECT_EQ(reports[0].r3, 16u);
    EXPECT_EQ(Bytes(e, 16 * 8 + 0x10), entries) << "no entry moves past the table";
}

TEST_F(SpriteManagerTest, PriorityOverridesFollowTheIdsClass) {
    struct Case {
        u32 id, plain, prio;
    };
    // The override rebuilt (identity AND masks, no OR bits) with the priority in the third pair, and the
    // priority word; the other override and word stay.
    const auto rebuilt = [](u32 o, u32 word, u32 prio) {
        return std::vector<ChangedBytes>{At16(o + 0, 0xFFFF), At16(o + 2, 0xFFFF), At16(o + 4, 0xF3FF),
                                         At16(o + 6, 0),      At16(o + 8, 0),      At16(o + 10, prio << 10),
                                         At32(word, prio)};
    };
    for (const Case& c : {Case{kNone, 1, 3}, Case{7, 0, 2}, Case{9, 1, 3}}) {
        SCOPED_TRACE(c.id);
        Returns(Rec12KindPlain_routine.address, c.plain);
        Fill(kOverride1, 0x1C, 0xA5);
        PlantDistinct(kPrio + 12, 8, 5);
        // Each override's six pairs stored as the halfwords they are (a 0 over the init's 0 shows no other way).
        for (const auto& [routine, o, word] : {std::tuple{&SpritePrioOverride1Set_routine, kOverride1, kPrio + 12},
                                               std::tuple{&SpritePrioOverride2Set_routine, kOverride2, kPrio + 16}}) {
            ForgetCalls();
            MemoryWatch watch = WatchMemory();
            Call(*routine, {c.id});
            watch.ExpectChanges(rebuilt(o, word, c.prio));
            watch.ExpectFieldWidths([o = o](u32 a) { return a >= o && a < o + 12 ? 2u : 0u; });
            ExpectCallsTo(Rec12KindPlain_routine, {{c.id}});
        }
    }
    for (u32 i = 0; i < 6; i++) Put16(kOverride1 + 2 * i, 0x100 + i);
    PlantDistinct(kOverride2, 12, 6);
    Plant32(kPrio + 12, 0x80000002);
    std::vector<ChangedBytes> copied = {At32(kPrio + 16, 0x80000002)};
    for (u32 i = 0; i < 6; i++) copied.push_back(At16(kOverride2 + 2 * i, 0x100 + i)); // the last halfword too
    CallChanging(SpritePrioOverrideCopy_routine, {}, copied);
}

TEST_F(SpriteManagerTest, FrameCounterWraps) {
    for (const auto& [before, after] : std::vector<std::pair<u32, u32>>{
             {0xFFFFFFFF, 0}, {0, 1}, {0x00FFFFFF, 0x01000000}, {0x7FFFFFFF, 0x80000000}}) {
        Plant32(kCounter, before);
        CallChanging(SpriteFrameCount_routine, {}, {At32(kCounter, after)});
    }
}

} // namespace
} // namespace manager_test
