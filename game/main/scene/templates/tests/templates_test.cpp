// Classification against the table of forms by kind and variant, the
// template search through a planted predicate table pointing at the real
// predicates, and the group lookup.
#include "game/main/scene/tests/scene_fixture.h"

namespace templates_test {
namespace {
using namespace scenetest;

constexpr u32 kTplAnchor = 0x02174000, kTemplates = 0x02175000, kGroups = 0x02174100, kMatchFns = 0x02174800;
constexpr u32 kKeep = 0xAA;

class SceneTemplatesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        for (u32 pool : {0x020609E4u, 0x020627F0u}) Plant32(pool, kTplAnchor);
        Plant32(kTplAnchor + 0x0C, kGroups);
        Plant32(kTplAnchor + 0x18, kTemplates);
        Plant32(0x020609E0, kMatchFns);
        Fill(kTemplates, 600 * 34, 0);
        for (u32 i = 0; i < 600; i++) Put16(kTemplates + 34 * i + 2, 9); // filler: every group closed
        for (u32 i = 0; i < 600; i++)
            for (u32 g : {8u, 14u, 20u, 26u}) Put16(kTemplates + 34 * i + g, 9);
        const u32 fns[] = {TemplateMatchId6_routine.address, TemplateMatchKey_routine.address,
                           TemplateMatchKind1_routine.address, TemplateMatchKind2_routine.address,
                           TemplateMatchKind3_routine.address};
        for (u32 i = 0; i < 5; i++) Plant32(kMatchFns + 4 * i, fns[i]);
        Fake(KindsRelated_routine.address, [](u32* r) { return r[0] == r[1] ? 1u : 0u; });
    }
    u32 Tpl(u32 i) { return kTemplates + 34 * i; }
    void PutTemplate(u32 i, u32 kind, u32 variant, std::initializer_list<std::pair<u32, u32>> halves) {
        Put8(Tpl(i) + 32, kind);
        Put8(Tpl(i) + 33, variant);
        for (auto [at, value] : halves) Put16(Tpl(i) + at, value);
    }
};

TEST_F(SceneTemplatesTest, ClassificationTable) {
    struct Case {
        u32 k, v, form, page, line, selector;
    } cases[] = {
        {0, 9, 1, 1, 3, 0},
        {1, 0, 4, 4, 4, 1},
        {1, 1, 1, 1, 4, 5},
        {1, 3, 1, 4, 4, 5},
        {1, 7, kKeep, kKeep, 4, 0},
        {2, 0, 4, 4, 5, 1},
        {2, 1, 1, 4, 5, 5},
        {2, 2, kKeep, kKeep, 5, 0},
        {3, 0, 1, 8, 6, 1},
        {3, 3, 1, 7, 6, 1},
        {3, 4, kKeep, kKeep, 6, 1},
        {4, 0, 1, 5, 7, 3},
        {4, 1, kKeep, kKeep, 7, 0},
        {5, 3, 5, 7, 8, 0},
        {6, 0, 2, 2, 1, 1},
        {6, 1, 1, 2, 1, 1},
        {6, 3, 2, 2, 1, 1},
        {6, 4, 1, 1, 1, 1},
        {6, 5, kKeep, kKeep, 1, 1},
        {7, 1, 2, 2, 2, 0},
        {8, 0, 1, 4, 12, 0},
        {9, 0, 1, 5, 10, 1},
        {9, 1, 1, 6, 11, 1},
        {9, 2, 1, 5, 11, 1},
        {9, 3, kKeep, kKeep, kKeep, 1},
        {10, 6, 4, 1, 13, 6},
        {10, 7, 4, 1, 13, 4},
        {10, 0, 4, 1, 13, 4},
        {10, 8, kKeep, kKeep, 13, 0},
        {11, 0, 3, 7, 14, 6},
        {11, 5, 3, 7, 14, 4},
        {11, 6, kKeep, kKeep, 14, 0},
        {12, 2, 1, 1, 15, 7},
        {13, 0, kKeep, kKeep, kKeep, 0},
        {14, 1, 1, 1, 9, 7},
        {14, 2, kKeep, kKeep, kKeep, 7},
        {15, 0, kKeep, kKeep, kKeep, 0},
        // The top variant of each kind's last range.
        {0, 255, 1, 1, 3, 0},
        {1, 255, kKeep, kKeep, 4, 0},
        {2, 255, kKeep, kKeep, 5, 0},
        {3, 255, kKeep, kKeep, 6, 1},
        {4, 255, kKeep, kKeep, 7, 0},
        {5, 255, 5, 7, 8, 0},
        {6, 255, kKeep, kKeep, 1, 1},
        {7, 255, 2, 2, 2, 0},
        {8, 255, 1, 4, 12, 0},
        {9, 255, kKeep, kKeep, kKeep, 1},
        {10, 255, kKeep, kKeep, 13, 0},
        {11, 255, kKeep, kKeep, 14, 0},
        {12, 255, 1, 1, 15, 7},
        {14, 255, kKeep, kKeep, kKeep, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << "/" << c.v);
        PutEntry(kScratch, {.kind = c.k, .variant = c.v});
        Fill(kScratch + 0x100, 104, kKeep);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntryViewClassify_routine, {kScratch, kScratch + 0x100}).r0, c.selector);
        // The view's form, page and line bytes (kept where the table has none) and 14/1's detail kind.
        const u32 v = kScratch + 0x100;
        watch.ExpectChanges({At8(v + 0x44, c.form), At8(v + 0x45, c.page), At8(v + 0x46, c.line),
                             At8(v + 0x1A, c.k == 14 && c.v == 1 ? 7u : kKeep)});
    }
}

TEST_F(SceneTemplatesTest, SearchFindsTheFirstAcceptingTemplate) {
    // Ids and key with their top bit set: both sides of each compare read alike.
    // The secondary key beside the key is set: the key is its byte alone.
    PutEntry(kScratch,
             {.kind = 3, .variant = 1, .key = 0xA1, .key2 = 0x3C, .idA = -40, .idB = 41, .idC = 42, .idD = -0x7F00});
    PutTemplate(9, 3, 1, {{2, 0x8001}, {6, 0x8100}});    // id 6: mode read unsigned, closed
    PutTemplate(10, 3, 1, {{2, 2}, {6, 0x8100}});        // id 6: group closed (mode 2)
    PutTemplate(11, 3, 1, {{2, 1}, {6, 0x8100}});        // id 6: accepted
    PutTemplate(12, 3, 1, {{2, 0}, {6, 0x8100}});        // a later match
    PutTemplate(17, 3, 1, {{8, 0x8001}, {12, 0x55A1}});  // key: mode read unsigned, closed
    PutTemplate(18, 3, 1, {{8, 2}, {12, 0x55A1}});       // key: group 1 closed, group 2 open
    PutTemplate(19, 3, 1, {{8, 1}, {12, 0x5521}});       // key: another key
    PutTemplate(20, 3, 1, {{8, 1}, {12, 0x55A1}});       // key: low byte
    PutTemplate(29, 3, 1, {{14, 0x8001}, {18, 0xFFD8}}); // kinds: group 2 read unsigned, closed
    PutTemplate(30, 3, 1, {{14, 1}, {18, 0xFFD8}, {20, 1}, {24, 41}, {26, 1}, {30, 99}}); // kind 3 fails at C
    PutTemplate(31, 3, 1, {{14, 0}, {18, 0xFFD8}, {20, 1}, {24, 41}, {26, 1}, {30, 42}});
    PutTemplate(40, 3, 2, {{2, 0}, {6, 0x8100}}); // another variant
    struct Case {
        u32 selector, found; // template index, 600 = none
    } cases[] = {{0, 11}, {1, 20}, {2, 30}, {3, 30}, {4, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(CallChanging(TemplateFindMatch_routine, {c.selector, kScratch}, {}), Tpl(c.found)) << c.selector;

    // No template for the predicate of selector 3: the search of selector 1; others give 0.
    PutTemplate(30, 0, 0, {});
    PutTemplate(31, 0, 0, {});
    EXPECT_EQ(CallChanging(TemplateFindMatch_routine, {3, kScratch}, {}), Tpl(20));
    EXPECT_EQ(CallChanging(TemplateFindMatch_routine, {4, kScratch}, {}), 0u);
    // The last of the 600 templates is searched too.
    PutEntry(kScratch + 0x40, {.kind = 4, .key = 0x33});
    PutTemplate(599, 4, 0, {{8, 1}, {12, 0x33}});
    EXPECT_EQ(CallChanging(TemplateFindMatch_routine, {1, kScratch + 0x40}, {}), Tpl(599));
    // A failed first kind test stops the predicate.
    callLog.Reset();
    Fake(KindsRelated_routine.address, [](u32*) { return 0u; });
    PutTemplate(50, 3, 1, {{14, 0}, {18, 0x8028}, {20, 0}, {26, 0}});
    EXPECT_EQ(CallChanging(TemplateMatchKind3_routine, {Tpl(50), kScratch}, {}), 0u);
    ExpectCallsTo(KindsRelated_routine, {{0xFFFF8028, 0xFFFFFFD8}}); // both kinds signed: template's, id A
    // Accepted: each open group's kind against its own id, A, B and C in turn.
    PutTemplate(51, 3, 1, {{14, 0}, {18, 0xFFD8}, {20, 1}, {24, 41}, {26, 1}, {30, 42}});
    callLog.Reset();
    Fake(KindsRelated_routine.address, [](u32* r) { return r[0] == r[1] ? 1u : 0u; });
    EXPECT_EQ(CallChanging(TemplateMatchKind3_routine, {Tpl(51), kScratch}, {}), 1u);
    ExpectCallsTo(KindsRelated_routine, {{0xFFFFFFD8, 0xFFFFFFD8}, {41, 41}, {42, 42}});
    // Kind and variant bytes past 0x7F on both sides match as the bytes they are.
    PutEntry(kScratch + 0x60, {.kind = 0x85, .variant = 0x86, .key = 0x33});
    PutTemplate(598, 0x85, 0x86, {{8, 1}, {12, 0x33}});
    EXPECT_EQ(CallChanging(TemplateFindMatch_routine, {1, kScratch + 0x60}, {}), Tpl(598));
    // The first of the 600 is searched too, before the last.
    PutTemplate(0, 4, 0, {{8, 1}, {12, 0x33}});
    EXPECT_EQ(CallChanging(TemplateFindMatch_routine, {1, kScratch + 0x40}, {}), Tpl(0));
}

TEST_F(SceneTemplatesTest, GroupLookupMatchesEachGroupsFirstTemplate) {
    Fill(kGroups, 39 * 16, 0);
    for (u32 g = 0; g < 39; g++) Put16(kGroups + 16 * g + 14, 100 + g);
    for (u32 g = 0; g < 39; g++) Put16(kGroups + 16 * g + 12, 0x4D4D); // the count before each first index
    PutTemplate(101, 3, 2, {});
    PutTemplate(102, 5, 0, {}); // group 2's first
    PutTemplate(103, 5, 0, {}); // group 3's first
    PutTemplate(140, 6, 1, {}); // first of no group
    Put8(kGroups + 16 * 2 + 8, 0xF0);
    Put8(kGroups + 16 * 2 + 9, 0xFE);
    Put16(kGroups + 16 * 2 + 10, 0x8001);
    Put8(kScratch, 0);
    const u32 out = kScratch + 0x100;
    Fill(out, 12, 0x55);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TemplateGroupLookup_routine, {5, kScratch, out, out + 4}, {out + 8}).r0, 1u);
        // Level A as a byte (+1..+3 stay), level B zero-extended, the gate word.
        watch.ExpectChanges({At8(out, 0xF0), At32(out + 4, 0xFE), At32(out + 8, 0x8001)});
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TemplateGroupLookup_routine, {5, kScratch, 0, 0}, {0}).r0, 1u);
        watch.ExpectUnchanged(); // no outputs asked for
    }
    Put8(kScratch, 1);
    EXPECT_EQ(Call(TemplateGroupLookup_routine, {6, kScratch, out, 0}, {0}).r0, 0u);
    // The last group, whose first template lies past index 255.
    Put16(kGroups + 16 * 38 + 14, 0x150);
    PutTemplate(0x150, 7, 7, {});
    Put8(kGroups + 16 * 38 + 8, 0x38);
    Put8(kScratch, 7);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TemplateGroupLookup_routine, {7, kScratch, out, 0}, {0}).r0, 1u);
        watch.ExpectChanges({At8(out, 0x38)});
    }
}

} // namespace
} // namespace templates_test
