// The template data load, the view fill by state and extra flag, the detail
// record by parameter kind with scripted rolls, and the grades.
#include "game/main/scene/tests/scene_fixture.h"

namespace views_test {
namespace {
using namespace scenetest;

constexpr u32 kTplAnchor = 0x02174000, kGradeWords = 0x02174200;

class SceneViewsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Plant32(0x02060144, kTplAnchor);
        Fill(kTplAnchor, 0x28, 0);
        for (u32 pool : {0x02063098u, 0x02062DD8u, 0x02062DC0u}) Plant32(pool, kGradeWords);
        for (u32 i = 0; i < 16; i++) Plant32(kGradeWords + 4 * i, 0x10600 + i);                   // bits above 16
        Fake(Def180Check_routine.address, [](u32* r) { return r[1] == 7 ? 0xFFFFFFFFu : r[1]; }); // grade from kind
    }
    // The width of each Rec44 field at `rec`: the amount and line count are words stored over words the
    // routine itself cleared or set small, so a halfword store leaves the same bytes.
    static auto Rec44Widths(u32 rec) {
        return [rec](u32 address) -> u32 {
            const u32 at = address - rec;
            if (at >= 44) return 0;
            if (at == 0x02 || at == 0x22) return 1;
            if (at == 0x04 || at == 0x08 || at == 0x0C || at == 0x28) return 4;
            return 2; // the id, the lines' marks and ids, the second id
        };
    }
};

TEST_F(SceneViewsTest, TemplateFileLoadsOnce) {
    const u32 file = 0x02176000;
    Plant32(0x02060148, kTplAnchor + 0x24);
    Plant32(0x0206014C, 0x02176F00);
    Fake(FileLoadToBuffer_routine.address, [&](u32* r) {
        Plant32(r[0], file);
        for (u32 k = 0; k < 6; k++) Plant32(file + 4 * k, 0x10100 * (k + 1)); // offsets past a halfword
    });
    {
        MemoryWatch watch = WatchMemory();
        Call(TemplateFileLoad_routine, {});
        // The loader's file word and header; then the six table words, each at the offset its header word gives.
        std::vector<ChangedBytes> rows = {At32(kTplAnchor + 0x24, file)};
        for (u32 k = 0; k < 6; k++) rows.push_back(At32(file + 4 * k, 0x10100 * (k + 1)));
        const std::pair<u32, u32> fields[] = {{0x04, 0x10100}, {0x14, 0x20200}, {0x10, 0x30300},
                                              {0x08, 0x40400}, {0x18, 0x50500}, {0x0C, 0x60600}};
        for (auto [field, offset] : fields) rows.push_back(At32(kTplAnchor + field, file + offset));
        watch.ExpectChanges(rows);
    }
    ExpectCallsTo(FileLoadToBuffer_routine, {{kTplAnchor + 0x24, 0x02176F00, 1}});
    Plant32(kTplAnchor + 0x18, 7);
    CallChanging(TemplateFileLoad_routine, {}, {}); // loaded once
    EXPECT_EQ(CallsTo(FileLoadToBuffer_routine.address).size(), 1u);
}

TEST_F(SceneViewsTest, ViewFillByStateAndExtraFlag) {
    Returns(EntryViewClassify_routine.address, 4);
    Returns(TemplateFindMatch_routine.address, 0x02177000);
    Spy(Rec44FillFromEntry_routine.address);
    struct Case {
        u32 state, extra, heading, value;
    } cases[] = {{0, 0, 0, 0}, {4, 1, 1, 1}, {5, 0, 3, 2}, {7, 1, 3, 2}, {8, 2, 3, 2}, {6, 0, 0, 3}, {9, 0, 0, 0}};
    const u32 view = kScratch + 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        PutEntry(kScratch, {.state = c.state,
                            .kind = 1,
                            .idA = -2,
                            .idB = 0x180, // high bytes that are no sign of the low ones
                            .idC = -0x1FC,
                            .idD = 5,
                            .extra = c.extra,
                            .extraValue = 0x8185}); // the halfword's bytes read apart differ
        Fill(view, 104, 0xAA);
        callLog.calls.clear();
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(EntryViewFill_routine, {kScratch, view}).r0, 0u);
            watch.ExpectChanges(watch.AsLeftWithin({{view, view + 104}})); // the view alone; its fields below
        }
        ExpectCallList({{Rec44FillFromEntry_routine.address, {kScratch, view + 0x18}},
                        {EntryViewClassify_routine.address, {kScratch, view}},
                        {TemplateFindMatch_routine.address, {4, kScratch}}});
        EXPECT_EQ(Peek8(view + 0x47), c.heading);
        EXPECT_EQ(Peek8(view + 0x48), c.value);
        EXPECT_EQ(Peek32(view + 0x60), 0x02177000u);
        EXPECT_EQ(Peek32(view + 0x08), kScratch + 4);
        EXPECT_EQ(Peek32(view + 0x0C), 0u);
        EXPECT_EQ(Bytes(view + 0x10, 8), (std::vector<u8>{0xFE, 0xFF, 0x80, 0x01, 0x04, 0xFE, 5, 0})) << "ids A to D";
        EXPECT_EQ(Peek32(view + 0x5C), kScratch);
        EXPECT_EQ(Peek32(view + 0x64), 0u);
        EXPECT_EQ(Peek8(view + 0x49), c.extra < 2 ? c.extra : 0xAAu);
        EXPECT_EQ(Peek8(view + 0x4C), c.extra == 0 ? 0x85u : 0xAAu);
        EXPECT_EQ(Peek16(view + 0x4A), c.extra == 1 ? 0x8185u : 0xAAAAu);
    }
    PutEntry(kScratch, {.state = 4, .kind = 14, .variant = 2});
    Fill(view, 104, 0xAA);
    EXPECT_EQ(Call(EntryViewFill_routine, {kScratch, view}).r0, 1u);
    EXPECT_EQ(Peek32(view + 0x5C), kScratch);
    EXPECT_EQ(Peek8(view + 0x47), 0xAAu);
}

TEST_F(SceneViewsTest, GradesAndLookups) {
    struct Case {
        u32 kind, grade, clamped;
    } cases[] = {{0, 0, 0},    {1, 1, 1},    {2, 3, 3},    {5, 6, 6},    {9, 10, 10},
                 {10, 11, 11}, {11, 11, 11}, {15, 15, 15}, {14, 14, 14}, {7, 0xFFFFFFFF, 15},
                 {20, 15, 15}, {6, 6, 6},    {8, 8, 8}}; // just past kinds 2 to 5 and just before 9
    // The grade runs for real, its calls recorded: the clamped grade and the word lookup hand on the pair and
    // the kind they were given.
    Through(EntryGrade_routine.address, &EntryGrade);
    for (const Case& c : cases) {
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(EntryGrade_routine, {kScratch, c.kind}, {}), c.grade) << c.kind;
        EXPECT_EQ(CallChanging(EntryGradeClamped_routine, {kScratch, c.kind}, {}), c.clamped) << c.kind;
        // The pair looked up is the caller's, once per grade.
        ExpectCallsTo(Def180Check_routine, {{kScratch}, {kScratch}});
        ExpectCallsTo(EntryGrade_routine, {{kScratch, c.kind}, {kScratch, c.kind}});
    }
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(GradeWordLookup_routine, {kScratch, 2}, {}), 0x10603u);
    ExpectCallsTo(EntryGrade_routine, {{kScratch, 2}});
    EXPECT_EQ(CallChanging(WordTableLookup_routine, {9}, {}), 0x10609u);
    EXPECT_EQ(CallChanging(ReturnTen_routine, {}, {}), 10u);
    // The roll keeps the second of two draws.
    Script<IdLevelPickB_routine.address>({111, 222});
    PlantDistinct(kScratch + 0x200, 4);
    callLog.calls.clear();
    CallChanging(EntryParamRoll_routine, {kScratch, 2, kScratch + 0x200}, {At16(kScratch + 0x200, 222)});
    ExpectCallsTo(EntryGrade_routine, {{kScratch, 2}}); // the grade of the pair for the kind, once
    // Both draws for the same pair and grade.
    const auto picks = CallsTo(IdLevelPickB_routine.address);
    ASSERT_EQ(picks.size(), 2u);
    for (const fentest::Call& pick : picks) {
        EXPECT_EQ(pick.r0, kScratch);
        EXPECT_EQ(pick.r1, 3u);
    }
    // The clamp takes the grade's low byte, at most 15.
    for (auto [grade, clamped] : {std::pair{16u, 15u}, {50u, 15u}, {0x10Eu, 14u}, {0x10Fu, 15u}}) {
        Returns(EntryGrade_routine.address, grade);
        EXPECT_EQ(CallChanging(EntryGradeClamped_routine, {kScratch, 1}, {}), clamped) << grade;
    }
}

TEST_F(SceneViewsTest, DetailRecordByParameterKind) {
    const u32 rec = kScratch + 0x100;
    constexpr u32 kParam = 0x8128; // the entry's parameter, both bytes its own
    struct Case {
        u32 paramKind;
        std::vector<u32> rolls; // IdLevelPickB results (two per roll), then Rand16Below
        u32 below;
        u32 detail;
        s32 amount;
        u32 lines;
        std::vector<u32> ids;
        u32 flag, id2;
    } cases[] = {
        {0, {}, 0, 0, 200, 1, {0, 0, 0}, 0xAA, 0xAAAA},
        {1, {}, 0, 1, 200, 1, {kParam, 0, 0}, 0xAA, 0xAAAA},
        {2, {}, 0, 2, -200, 1, {kParam, 0, 0}, 0xAA, 0xAAAA},
        {4, {}, 0, 4, -200, 1, {kParam, 0, 0}, 0xAA, 0xAAAA},
        // A roll equal to an earlier line is drawn again; one apart only in its high byte is kept.
        {3, {0, kParam, 0, 0x0128}, 0, 3, -200, 2, {kParam, 0x0128, 0}, 0xAA, 0xAAAA},
        // A third line equal to the second, both negative, is drawn again too.
        {3, {0, 0x8129, 0, kParam, 0, 0x8129, 0, 0x2A}, 1, 3, -200, 3, {kParam, 0x8129, 0x2A}, 0xAA, 0xAAAA},
        {5, {}, 0, 5, -200, 0xAAAAAAAA, {0, 0, 0}, 1, kParam},
        {6, {}, 0, 6, -200, 0xAAAAAAAA, {0, 0, 0}, 0xAA, kParam},
        {0xFF, {}, 0, 7, -200, 0xAAAAAAAA, {0, 0, 0}, 0xAA, 0xAAAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paramKind << " rolls " << c.rolls.size());
        PutEntry(kScratch, {.kind = 2, .idA = -9, .paramKind = c.paramKind, .param = kParam});
        Fill(rec, 44, 0xAA);
        callLog.calls.clear();
        Script<IdLevelPickB_routine.address>(c.rolls);
        Returns(Rand16Below_routine.address, c.below);
        {
            MemoryWatch watch = WatchMemory();
            Call(Rec44FillFromEntry_routine, {kScratch, rec});
            watch.ExpectChanges(watch.AsLeftWithin({{rec, rec + 44}})); // the record alone; its fields below
            watch.ExpectFieldWidths(Rec44Widths(rec));
        }
        EXPECT_EQ(Peek8(rec + 2), c.detail);
        EXPECT_EQ(static_cast<s32>(Peek32(rec + 8)), c.amount) << "grade 3 of kind 2";
        EXPECT_EQ(Peek32(rec + 0x0C), c.lines);
        for (u32 i = 0; i < 3; i++) EXPECT_EQ(Peek16(rec + 0x14 + 6 * i), c.ids[i]) << i;
        EXPECT_EQ(Peek8(rec + 0x22), c.flag);
        EXPECT_EQ(Peek16(rec + 0x24), c.id2);
        EXPECT_EQ(Peek16(rec), 0xFFF7u);
        EXPECT_EQ(Peek32(rec + 0x28), 0x10603u);
        // Each line drawn carries its mark before its id.
        for (u32 i = 0; i < 3; i++)
            EXPECT_EQ(Peek16(rec + 0x12 + 6 * i), c.ids[i] != 0 ? 10u : 0xAAAAu) << "line " << i << "'s mark";
        EXPECT_EQ(Peek16(rec + 0x10), 0xAAAAu) << "untouched";
        // Every roll picks from the entry's key part at the key's grade.
        ExpectCallsTo(IdLevelPickB_routine, std::vector<std::vector<u32>>(c.rolls.size(), {kScratch + 4, 3}));
        // Kind 3 asks once whether to draw a third line: Rand16Below(2).
        ExpectCallsTo(Rand16Below_routine, c.paramKind == 3 ? std::vector<ArgList>{{2}} : std::vector<ArgList>{});
    }
    Fill(rec, 44, 0xAA);
    MemoryWatch watch = WatchMemory();
    Call(Rec44Init_routine, {rec});
    // The id, the init word, amount and line count, the three lines' ids, the flag, the second id and
    // the grade; the detail byte and the lines' other halves stay.
    watch.ExpectChanges({ZerosAt(rec, 2), At32(rec + 4, 1), ZerosAt(rec + 8, 8), ZerosAt(rec + 0x14, 2),
                         ZerosAt(rec + 0x1A, 2), ZerosAt(rec + 0x20, 2), ZerosAt(rec + 0x22, 1),
                         ZerosAt(rec + 0x24, 2), ZerosAt(rec + 0x28, 4)});
    watch.ExpectFieldWidths(Rec44Widths(rec));
}

} // namespace
} // namespace views_test
