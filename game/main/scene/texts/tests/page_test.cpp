// The page layout as the recorded list of draws (x, y, what), and the code
// grid's positions and colours.
#include <algorithm>
#include <tuple>

#include "game/main/scene/tests/scene_fixture.h"

namespace page_test {
namespace {
using namespace scenetest;

using Draw = std::tuple<u32, u32, u32>; // x, y, id or string address or symbol

class ScenePageTest : public SceneTest {
protected:
    // The page's view record over the entry at kScratch (its key part at +4,
    // the text buffer at +0x400): selector and page form set, the rest zero.
    u32 PlantView(u32 sel, u32 form) {
        const u32 view = kScratch + 0x100;
        Fill(view, 104, 0);
        Plant32(view + 0x08, kScratch + 4);
        Plant32(view + 0x5C, kScratch);
        Plant32(view + 0x58, kScratch + 0x400);
        Put8(view + 0x46, sel);
        Put8(view + 0x45, form);
        Put8(view + 0x47, 0x63), Put8(view + 0x1B, 0x6B); // the heading and the byte after the detail kind
        return view;
    }
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        // Text id words past a halfword, so that each is seen handed on whole.
        for (u32 pool = 0x02061BD0; pool <= 0x02061C5C; pool += 4) Plant32(pool, 0x19000 + (pool & 0xFFF));
        Plant32(0x02061C08, kScratch + 0x900); // u16 ids by value index
        Plant32(0x02061C34, kScratch + 0x940); // grade strings
        Plant32(0x02061C30, kScratch + 0x980); // grade words
        Plant32(0x02061C44, kScratch + 0x9C0);
        for (u32 pool : {0x02061CBCu, 0x02061CC0u, 0x02061CC4u, 0x02061DC4u}) Plant32(pool, 0x19000 + (pool & 0xFFF));
        // Every test draws into window 3.
        Fake(TextDrawId_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 3u);
            draws.push_back({r[1], r[2], r[3]});
        });
        Fake(TextDrawString_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 3u);
            draws.push_back({r[1], r[2], 0});
        });
        Fake(TextDrawInWindow_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 3u);
            symbols.push_back({r[1], r[2], r[3]});
            colours.push_back(fen::StackArg(0));
        });
        Fake(ShortCodeEncode_routine.address, [this](u32* r) {
            for (u32 i = 0; i < 34; i++) Put8(r[0] + i, 100 + i);
        });
        for (u32 a :
             {ParamBlockInit_routine.address, TextFormatById_routine.address, TextCopyByIdVeneer_routine.address,
              PhraseChainDraw_routine.address, EntryKindLineText_routine.address, EntryViewStatusText_routine.address,
              EntryStrPrintFormat_routine.address, KindNameText_routine.address, EntryGrade_routine.address,
              EntryGradeClamped_routine.address, TextByIdToScratch_routine.address, TextTagFormat_routine.address,
              Def12Flag_routine.address})
            Spy(a);
        // The conversion ends a little into its destination: the terminator goes where it ended.
        Fake(TextWideToChars_routine.address, [](u32* r) { return r[0] + 2; });
    }
    // Draws a page; nothing changes but the heap blocks it works in (the texts are the doubles').
    void DrawPage(u32 view) {
        allocs.clear();
        const size_t freed = CallsTo(MemFree_routine.address).size();
        MemoryWatch watch = WatchMemory();
        const size_t from = callLog.calls.size();
        Call(EntryViewDrawPage_routine, {view, 3});
        // Each parameter block a format reads is the one the page initialised last before it (where the
        // recorded double stands for the initialiser).
        u32 initialised = 0;
        for (size_t i = from; i < callLog.calls.size(); i++) {
            const fentest::Call& k = callLog.calls[i];
            if (k.address == ParamBlockInit_routine.address) initialised = k.r0;
            const bool reads = k.address == TextFormatById_routine.address ||
                               k.address == PhraseChainDraw_routine.address ||
                               k.address == TextTagFormat_routine.address;
            if (reads && initialised != 0) {
                EXPECT_EQ(k.stack[0], initialised) << std::hex << "the block read at 0x" << k.address;
            }
        }
        watch.ExpectChanges(watch.AsLeftWithin({{kHeapBase, heapTop}}));
        // A line and a buffer, both from the text heap, both handed back.
        ASSERT_EQ(allocs.size(), 2u);
        EXPECT_EQ((std::vector<u32>{allocs[0].size, allocs[0].kind, allocs[1].size, allocs[1].kind}),
                  (std::vector<u32>{300, 15, 0x400, 15}));
        const auto frees = CallsTo(MemFree_routine.address);
        ASSERT_EQ(frees.size(), freed + 2);
        EXPECT_EQ((std::vector<u32>{frees[freed].r0, frees[freed + 1].r0}),
                  (std::vector<u32>{allocs[0].address, allocs[1].address}));
    }
    // The strings a page of a kind-1 entry draws, in order, its value line empty: `first` (the title, form
    // 9's kind lines), the first value (none for selector 15), kind and status lines in A, the value text in
    // B at `valueX`, the fixed string beside the title, the value line past selector 0, the grade's string
    // and number, then `last` (the detail line).
    std::vector<ArgList> PageStrings(u32 sel, u32 valueX, std::vector<ArgList> first, std::vector<ArgList> last) {
        const u32 a = allocs.at(0).address, b = allocs.at(1).address, gradeY = sel == 0 ? 84 : 97;
        std::vector<ArgList> out = std::move(first);
        if (sel != 15) out.push_back({3, 66, 45, a});
        out.insert(out.end(), {{3, valueX, 45, b}, {3, 108, 1, kBeside}, {3, 66, 58, a}, {3, 66, 71, a}});
        if (sel != 0) out.push_back({3, 66, 84, a});
        out.insert(out.end(), {{3, 66, gradeY, kGradeString}, {3, 86, gradeY, a}});
        out.insert(out.end(), last.begin(), last.end());
        return out;
    }
    // Grade 1 clamped, its string kGradeString; grade 2 unclamped, its word 0x00030102.
    void PlantGrades() {
        Returns(EntryGradeClamped_routine.address, 1);
        Returns(EntryGrade_routine.address, 2);
        Plant32(kScratch + 0x944, kGradeString);
        Plant32(kScratch + 0x988, 0x00030102);
    }
    // EntryViewDrawPage's frame: r4-r11 and LR pushed, two 44-byte name buffers from +4, then its three
    // parameter blocks.
    static constexpr u32 kPageSp = kStackTop - 36 - (4 + 2 * 44 + 3 * 80), kName1 = kPageSp + 4, kName2 = kName1 + 44,
                         kBlockP = kName2 + 44;
    static constexpr u32 kGradeString = 0x02340100, kBeside = 0x19C0C;
    std::vector<Draw> draws, symbols;
    std::vector<u32> colours;
};

TEST_F(ScenePageTest, CodeGridTwoRowsOfSeventeen) {
    PutEntry(kScratch, {.state = 4, .kind = 1});
    EXPECT_EQ(Call(EntryCodeDraw_routine, {3, 1, kScratch, 100}).r0, 139u);
    ASSERT_EQ(symbols.size(), 34u);
    EXPECT_EQ(draws.at(0), (Draw{4, 100, 0x19DC4}));
    EXPECT_EQ(symbols[0], (Draw{19, 113, 100}));
    EXPECT_EQ(symbols[16], (Draw{195, 113, 116}));
    EXPECT_EQ(symbols[17], (Draw{19, 126, 117}));
    EXPECT_EQ(symbols[33], (Draw{195, 126, 133}));
    const u32 expectColours[] = {68, 68, 68, 68, 68, 67, 67, 67, 67, 67, 67, 67, 68, 68, 68, 68, 68,
                                 68, 68, 68, 68, 68, 67, 67, 67, 67, 67, 67, 67, 68, 68, 68, 68, 68};
    for (u32 i = 0; i < 34; i++) EXPECT_EQ(colours[i], expectColours[i]) << i;
    // (window, x, y, symbol, colour): every symbol, each row's last too.
    std::vector<ArgList> grid;
    for (u32 i = 0; i < 34; i++)
        grid.push_back({3, 19 + 11 * (i % 17), i < 17 ? 113u : 126u, 100 + i, expectColours[i]});
    ExpectCallsTo(TextDrawInWindow_routine, grid);
    ExpectCallsTo(TextDrawId_routine, {{3, 4, 100, 0x19DC4}}); // the code's label above the grid
    // (the 34 characters' buffer in the frame below r4-r8 and LR, the entry)
    constexpr u32 kCodeSp = kStackTop - 6 * 4 - 40;
    ExpectCallsTo(ShortCodeEncode_routine, {{kCodeSp + 4, kScratch}});
    // No grid for page forms 0 and 9, no entry, or an entry not in state 4.
    symbols.clear();
    PutEntry(kScratch + 0x20, {.state = 5, .kind = 1}); // not in state 4
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EntryCodeDraw_routine, {3, 9, kScratch, 100}).r0, 100u);
        EXPECT_EQ(Call(EntryCodeDraw_routine, {3, 0, kScratch, 100}).r0, 100u);
        EXPECT_EQ(Call(EntryCodeDraw_routine, {3, 1, 0, 100}).r0, 100u);
        EXPECT_EQ(Call(EntryCodeDraw_routine, {3, 1, kScratch + 0x20, 100}).r0, 100u);
        watch.ExpectUnchanged(); // nothing encoded, nothing drawn
    }
    EXPECT_TRUE(symbols.empty());
    EXPECT_EQ(CallsTo(ShortCodeEncode_routine.address).size(), 1u) << "only the grid drawn encodes";
    // The code page puts the grid at 123.
    Put8(kScratch, 4);
    draws.clear();
    CallChanging(EntryCodePageDraw_routine, {3, kScratch}, {});
    EXPECT_EQ(draws.at(0), (Draw{4, 0, 0x19CBC}));
    EXPECT_EQ(draws.at(1), (Draw{108, 1, 0})) << "the string beside the title";
    EXPECT_EQ(draws.at(2), (Draw{4, 17, 0x19CC4}));
    EXPECT_EQ(draws.at(3), (Draw{4, 123, 0x19DC4}));
}

TEST_F(ScenePageTest, PageLinesMoveWithTheSelector) {
    struct Case {
        u32 sel, value, form;
        u32 gradeY, valueX, lines9;
    } cases[] = {{0, 5, 1, 84, 175, 0},    {3, 7, 1, 97, 172, 0}, {3, 4, 9, 97, 175, 2},
                 {3, 0x85, 1, 97, 172, 0}, {3, 6, 1, 97, 175, 0}, {3, 3, 1, 97, 172, 0}}; // values 4 to 6 at 175
    // Grade 1 clamped (its string), 2 unclamped (its word, bits above 16, into the parameter block).
    for (u32 i = 0; i < 4; i++) {
        Plant32(kScratch + 0x940 + 4 * i, 0x02340000 + 0x100 * i);
        Plant32(kScratch + 0x980 + 4 * i, 0x00010000 * (i + 1) + 0x100 + i);
    }
    PlantGrades();
    std::vector<std::pair<u32, u32>> formats; // (text id, first parameter word)
    Fake(TextFormatById_routine.address, [&](u32* r) {
        EXPECT_EQ((std::vector<u32>{r[1], r[3]}), (std::vector<u32>{256, 0}));
        formats.push_back({r[2], Peek32(fen::StackArg(0) + 36)});
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sel);
        draws.clear(), formats.clear();
        PutEntry(kScratch, {.state = 5, .kind = 1});
        const u32 view = PlantView(c.sel, c.form);
        Put8(view + 0x48, c.value);
        Put16(kScratch + 0x900 + 2 * c.value, 0x8700 + c.value);
        DrawPage(view);
        EXPECT_EQ(draws.at(0), (Draw{4, 0, 0x19BE0})) << "no object: the fixed title";
        const auto copies = CallsTo(TextCopyByIdVeneer_routine.address);
        EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [&](const fentest::Call& k) {
            return k.r1 == 0x8700 + c.value;
        })) << "the value text: id number view +0x48 (a byte) of its array";
        bool grade = false, value = false;
        u32 twoLines = 0;
        for (const Draw& d : draws) {
            if (d == Draw{4, c.gradeY, 0x19C28}) grade = true;
            if (std::get<0>(d) == c.valueX && std::get<1>(d) == 45) value = true;
            if (std::get<0>(d) == 4 && (std::get<1>(d) == 17 || std::get<1>(d) == 30) && std::get<2>(d) == 0)
                twoLines++;
        }
        EXPECT_TRUE(grade);
        EXPECT_TRUE(value);
        EXPECT_EQ(std::count(draws.begin(), draws.end(), Draw{4, 58, 0x19C10}), 1) << "the label under the title";
        EXPECT_EQ(twoLines, c.lines9);
        EXPECT_EQ(callLog.Count(PhraseChainDraw_routine.address), c.form == 9 ? 0u : 1u);
        // Every label in window 3 at x 4: the title, the first value's (no object, not selector 14), the
        // kind and status labels, the value line's past selector 0, the grade's and the detail's.
        std::vector<ArgList> labels = {
            {3, 4, 0, 0x19BE0}, {3, 4, 45, 0x19BF8}, {3, 4, 58, 0x19C10}, {3, 4, 71, 0x19C14}};
        if (c.sel != 0) labels.push_back({3, 4, 84, 0x19C18});
        labels.insert(labels.end(), {{3, 4, c.gradeY, 0x19C28}, {3, 4, c.gradeY + 13, 0x19C40}});
        ExpectCallsTo(TextDrawId_routine, labels);
        // The grade's string and its number formatted into line A, on the grade line; the detail line's tag
        // text in A below it.
        ASSERT_EQ(allocs.size(), 2u);
        const u32 lineA = allocs[0].address, bufferB = allocs[1].address;
        const std::vector<ArgList> kindLines = {{3, 4, 17, bufferB}, {3, 4, 30, bufferB}};
        ExpectCallsTo(TextDrawString_routine,
                      PageStrings(c.sel, c.valueX, c.lines9 ? kindLines : std::vector<ArgList>{},
                                  {{3, 66, c.gradeY + 13, lineA}}));
        ExpectCallsTo(TextFormatById_routine, {{lineA, 256, 0x19C38, 0, kBlockP}});
        EXPECT_EQ(formats, (std::vector<std::pair<u32, u32>>{{0x19C38, 0x00030102}}));
        // The grade of the key part, by the entry's kind only past selector 0.
        for (u32 grade : {EntryGradeClamped_routine.address, EntryGrade_routine.address}) {
            ASSERT_EQ(CallsTo(grade).size(), 1u);
            EXPECT_EQ(CallsTo(grade)[0].r0, kScratch + 4);
            EXPECT_EQ(CallsTo(grade)[0].r1, c.sel != 0 ? 1u : 0u);
            ExpectCallsTo(grade, {{kScratch + 4, c.sel != 0 ? 1u : 0u}});
        }
        // The status line of the view itself into the 300-byte line buffer, 256 bytes of it.
        ASSERT_GE(allocs.size(), 2u);
        ExpectCallsTo(EntryViewStatusText_routine, {{view, allocs[allocs.size() - 2].address, 256}});
        callLog.calls.clear();
        ASSERT_EQ(allocs.size() % 2, 0u);
        EXPECT_EQ(allocs[allocs.size() - 2].size, 300u);
        EXPECT_EQ(allocs.back().size, 0x400u);
    }
    // Page form 7 hands the phrase its primary key, a byte read unsigned.
    u32 keyParam = 0;
    Fake(PhraseChainDraw_routine.address, [&](u32*) { keyParam = Peek32(fen::StackArg(0) + 16); });
    PutEntry(kScratch, {.state = 5, .kind = 1, .key = 0x85});
    const u32 view = PlantView(3, 7);
    DrawPage(view);
    EXPECT_EQ(keyParam, 0x85u);
    // The other forms hand it one of the view's signed halfwords (form 5 two of them).
    u32 nameParam = 0, valueParam = 0;
    Fake(PhraseChainDraw_routine.address, [&](u32* r) {
        EXPECT_EQ((std::vector<u32>{r[0], r[2], r[3], fen::StackArg(1)}),
                  (std::vector<u32>{allocs.back().address, 17, 3, view}));
        EXPECT_EQ(r[1], allocs[allocs.size() - 2].address);
        nameParam = Peek32(fen::StackArg(0) + 0);
        keyParam = Peek32(fen::StackArg(0) + 16);
        valueParam = Peek32(fen::StackArg(0) + 36);
    });
    // Signed halfwords whose low bytes alone would sign-extend otherwise.
    Put16(view + 0x10, 0xFE81), Put16(view + 0x12, 0xFE82), Put16(view + 0x14, 0x0103), Put16(view + 0x16, 0x8104);
    Put8(kScratch + 5, 0x83);                          // key2, a byte read unsigned
    RemoveRow(ParamBlockInit_routine.address);         // the real one clears the words a form leaves
    Returns(KindNameText_routine.address, 0x02123457); // the name text, printed into line A
    // Forms 6 and 8 add the secondary key, negated when the key's definition flag is clear.
    const struct {
        u32 form, ref, name, flag, value;
    } forms[] = {{2, 0xFFFF8104, 0, 0, 0},          {3, 0xFFFFFE81, 0, 0, 0},    {4, 0xFFFFFE82, 0, 0, 0},
                 {5, 0xFFFF8104, 0xFFFFFE82, 0, 0}, {6, 0xFFFF8104, 0, 1, 0x83}, {6, 0xFFFF8104, 0, 0, 0xFFFFFF7D},
                 {8, 0x85, 0, 0, 0xFFFFFF7D},       {8, 0x85, 0, 1, 0x83}};
    for (const auto& f : forms) {
        SCOPED_TRACE(testing::Message() << "form " << f.form << " flag " << f.flag);
        Put8(view + 0x45, f.form);
        Returns(Def12Flag_routine.address, f.flag);
        callLog.calls.clear();
        nameParam = valueParam = 0xDEAD;
        DrawPage(view);
        EXPECT_EQ(keyParam, f.ref);
        EXPECT_EQ(nameParam, f.name);
        const bool signedKey2 = f.form == 6 || f.form == 8;
        EXPECT_EQ(valueParam, signedKey2 ? f.value : 0u);
        ExpectCallsTo(Def12Flag_routine, signedKey2 ? std::vector<ArgList>{{0x85}} : std::vector<ArgList>{});
        ExpectCallsTo(KindNameText_routine, {{0xFFFFFE81}}); // the kind name of the view's first halfword
        ExpectCallsTo(EntryStrPrintFormat_routine, {{allocs[0].address, 0x19C04, 0x02123457}});
    }
    // An entry of kind 14 shows fixed texts for its kind name and its grade, and is not graded.
    for (u32 sel : {3u, 0u}) {
        SCOPED_TRACE(testing::Message() << "kind 14, selector " << sel);
        draws.clear();
        callLog.calls.clear();
        PutEntry(kScratch, {.state = 5, .kind = 14, .key = 0x85});
        const u32 page = PlantView(sel, 1);
        Put16(kScratch + 0x900, 0x8700); // value text 0
        DrawPage(page);
        const u32 gradeY = sel == 0 ? 84 : 97;
        EXPECT_EQ(std::count(draws.begin(), draws.end(), Draw{66, 45, 0x19C00}), sel == 0 ? 0 : 1);
        EXPECT_EQ(std::count(draws.begin(), draws.end(), Draw{66, gradeY, 0x19C2C}), 1);
        EXPECT_EQ(std::count(draws.begin(), draws.end(), Draw{66, gradeY, 0}), 0) << "no grade string";
        EXPECT_EQ(std::count(draws.begin(), draws.end(), Draw{86, gradeY, 0}), 0) << "no grade number";
        ExpectCallsTo(EntryGrade_routine, {});
        ExpectCallsTo(EntryGradeClamped_routine, {});
        ExpectCallsTo(KindNameText_routine, {});
        EXPECT_EQ(callLog.Count(EntryStrPrintFormat_routine.address), sel == 0 ? 1u : 0u) << "only the name";
        // Selector 0: the default name, copied into the frame's second name buffer, printed into line A.
        // Past it the empty value line copies its text into A. Value text 0 into B either way.
        ASSERT_EQ(allocs.size(), 2u);
        const u32 a = allocs[0].address, b = allocs[1].address;
        ExpectCallsTo(TextCopyByIdVeneer_routine, sel == 0 ? std::vector<ArgList>{{kName2, 0x19BD0}, {b, 0x8700}}
                                                           : std::vector<ArgList>{{b, 0x8700}, {a, 0x19C20}});
        if (sel == 0) ExpectCallsTo(EntryStrPrintFormat_routine, {{a, 0x19BFC, kName2}});
    }
}

TEST_F(ScenePageTest, ValueLineByExtraFlag) {
    struct Case {
        u32 flag, byte, half;
        u32 copied;            // the id copied into buffer A, 0 for none
        u32 format, at, value; // the id formatted into A and its parameter word, 0 for none
    } cases[] = {
        {0, 0, 0x1234, 0x19C20, 0, 0, 0},
        {0, 0x85, 0x1234, 0, 0x19C1C, 16, 0x85},
        {1, 0x85, 0, 0x19C20, 0, 0, 0},
        {1, 0x85, 0xFFFD, 0, 0x19C24, 0, 0xFFFFFFFD},
        {2, 0x85, 0xFFFD, 0, 0, 0, 0},
        // The halfword whole: a high byte that is no sign of the low one, a low byte of 0.
        {1, 0x85, 0xFE10, 0, 0x19C24, 0, 0xFFFFFE10},
        {1, 0x85, 0x0100, 0, 0x19C24, 0, 0x100},
    };
    PlantGrades();
    u32 at = 0;
    std::vector<std::pair<u32, u32>> formats; // (text id, the parameter word)
    Fake(TextFormatById_routine.address, [&](u32* r) { formats.push_back({r[2], Peek32(fen::StackArg(0) + at)}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag << " " << c.byte << " " << c.half);
        draws.clear(), formats.clear();
        callLog.calls.clear();
        at = c.at;
        PutEntry(kScratch, {.state = 5, .kind = 1});
        const u32 view = PlantView(3, 1);
        Put8(view + 0x49, c.flag);
        Put8(view + 0x4C, c.byte);
        Put8(view + 0x4D, 0x6E); // beside the byte value: not part of it
        Put16(view + 0x4A, c.half);
        DrawPage(view);
        const u32 a = allocs[allocs.size() - 2].address;
        EXPECT_EQ(std::count(draws.begin(), draws.end(), Draw{4, 84, 0x19C18}), 1) << "the value line's label";
        const auto copies = CallsTo(TextCopyByIdVeneer_routine.address);
        EXPECT_EQ(std::count_if(copies.begin(), copies.end(),
                                [&](const fentest::Call& k) { return k.r0 == a && k.r1 == 0x19C20; }),
                  c.copied ? 1 : 0);
        for (u32 id : {0x19C1Cu, 0x19C24u}) {
            const bool formatted = std::any_of(formats.begin(), formats.end(), [&](auto f) { return f.first == id; });
            EXPECT_EQ(formatted, id == c.format) << std::hex << id;
        }
        if (c.format) {
            EXPECT_TRUE(std::count(formats.begin(), formats.end(), std::pair<u32, u32>{c.format, c.value}) == 1);
        }
        // Into line A, 256 bytes, no flags, from the page's block; the grade's number after it.
        std::vector<ArgList> formatted;
        if (c.format) formatted.push_back({a, 256, c.format, 0, kBlockP});
        formatted.push_back({a, 256, 0x19C38, 0, kBlockP});
        ExpectCallsTo(TextFormatById_routine, formatted);
        // Line A drawn on the value line at 84, among the page's strings.
        ExpectCallsTo(TextDrawString_routine, PageStrings(3, 172, {}, {{3, 66, 110, a}}));
    }
}

TEST_F(ScenePageTest, TitleKindLineAndGridByObjectKind) {
    struct Case {
        u32 objKind, sel, form;
        u32 title, kindLine; // formatted title id; id drawn at (4, 17) for page form 0
        u32 label;           // the first value's label at (4, 45)
    } cases[] = {
        {5, 0, 0, 0x19BD4, 0x19BE4, 0x19BF0},  {7, 3, 0, 0x19BD4, 0x19BE4, 0x19BF0},
        {6, 0, 0, 0x19BD8, 0x19BE8, 0x19BF8},  {4, 3, 0, 0x19BDC, 0x19BEC, 0x19BF8},
        {8, 0, 0, 0x19BDC, 0x19BEC, 0x19BF8},  {5, 0, 1, 0x19BD4, 0, 0x19BF0},
        {6, 3, 1, 0x19BD8, 0, 0x19BF8},        {5, 14, 0, 0x19BD4, 0x19BE4, 0x19BF0},
        {4, 14, 0, 0x19BDC, 0x19BEC, 0x19BF4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.objKind << " " << c.sel << " form " << c.form);
        draws.clear();
        symbols.clear();
        callLog.calls.clear();
        PutEntry(kScratch, {.state = 4, .kind = 1});
        const u32 view = PlantView(c.sel, c.form), object = kScratch + 0x200;
        Put8(object, c.objKind);
        Plant32(view + 0x64, object);
        Put16(view + 0x10, 0x8A10), Put16(view + 0x12, 0x9B12), Put16(view + 0x14, 0xAC14),
            Put16(view + 0x16, 0xBD16);
        DrawPage(view);
        const auto formats = CallsTo(TextFormatById_routine.address);
        ASSERT_FALSE(formats.empty());
        EXPECT_EQ(formats[0].r0, allocs.back().address) << "into buffer B";
        EXPECT_EQ(formats[0].r1, 256u);
        EXPECT_EQ(formats[0].r2, c.title);
        EXPECT_EQ(formats[0].r3, 0u);
        const auto strings = CallsTo(TextDrawString_routine.address);
        ASSERT_FALSE(strings.empty());
        EXPECT_EQ((std::vector<u32>{strings[0].r0, strings[0].r1, strings[0].r2, strings[0].r3}),
                  (std::vector<u32>{3, 4, 0, allocs.back().address}))
            << "the title from buffer B at (4, 0)";
        // (buffer A, 300, selector, id B or for selector 14 id A; stack: id D), the ids signed.
        ExpectCallsTo(EntryKindLineText_routine, {{allocs[allocs.size() - 2].address, 300, c.sel,
                                                   c.sel == 14 ? 0xFFFF8A10u : 0xFFFF9B12u, 0xFFFFBD16u}});
        EXPECT_EQ(std::count(draws.begin(), draws.end(), Draw{4, 45, c.label}), 1) << "the first value's label";
        if (c.form == 0) {
            EXPECT_NE(std::find(draws.begin(), draws.end(), Draw{4, 17, c.kindLine}), draws.end());
            EXPECT_TRUE(symbols.empty()) << "no grid for page form 0";
        } else {
            // The grid two line steps below the grade line, its rows a step apart.
            const u32 gradeY = c.sel == 0 ? 84 : 97;
            EXPECT_NE(std::find(draws.begin(), draws.end(), Draw{4, gradeY + 26, 0x19DC4}), draws.end());
            ASSERT_EQ(symbols.size(), 34u);
            EXPECT_EQ(symbols[0], (Draw{19, gradeY + 39, 100}));
            EXPECT_EQ(symbols[33], (Draw{195, gradeY + 52, 133}));
        }
    }
    // An object's view with a wide name titles the page with it, converted into buffer B and ended there.
    const u32 view = PlantView(3, 1), object = kScratch + 0x200, wide = kScratch + 0x300;
    Put8(object, 5);
    Plant32(view + 0x64, object);
    Plant32(view + 0x54, wide);
    Put16(wide, 0x8041);
    Put16(kScratch + 0x900, 0x8700); // value text 0
    callLog.calls.clear();
    draws.clear();
    u32 end = 0;
    Fake(TextWideToChars_routine.address, [&](u32* r) {
        end = r[0] + 7;
        return end;
    });
    DrawPage(view);
    const u32 b = allocs.back().address;
    ExpectCallsTo(TextWideToChars_routine, {{b, wide, 18, 0}});
    EXPECT_EQ(Peek8(end), 0u) << "the converted name ends where the conversion did";
    EXPECT_EQ(Peek8(end - 1), 0xA5u);
    const auto strings = CallsTo(TextDrawString_routine.address);
    ASSERT_FALSE(strings.empty());
    EXPECT_EQ((std::vector<u32>{strings[0].r0, strings[0].r1, strings[0].r2, strings[0].r3}),
              (std::vector<u32>{3, 4, 0, b}));
    const auto formats = CallsTo(TextFormatById_routine.address);
    EXPECT_TRUE(std::none_of(formats.begin(), formats.end(), [](const fentest::Call& k) { return k.r2 == 0x19BD4; }))
        << "no title format";
    ExpectCallsTo(TextCopyBounded_routine, {});
    // Only the value text and the empty value line copy a text.
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{b, 0x8700}, {allocs[allocs.size() - 2].address, 0x19C20}});
}

// Every string the page draws, whole: (window, x, y, string), the string line A, buffer B, the grade's own
// string or the fixed one beside the title.
TEST_F(ScenePageTest, StringDrawsNameTheirBuffers) {
    Returns(EntryGradeClamped_routine.address, 1);
    Returns(EntryGrade_routine.address, 2);
    Plant32(kScratch + 0x944, 0x02340100); // grade string 1
    Plant32(kScratch + 0x988, 0x00030102); // grade word 2
    constexpr u32 kA = 1, kB = 2, kGrade = 0x02340100, kBeside = 0x19C0C;
    struct Case {
        u32 sel, form, value, d;
        std::vector<std::array<u32, 3>> strings; // x, y, kA / kB or the string's address
    } cases[] = {
        // Selector 3: a value line, grade at 97, detail kind 0 formatted into A at 110.
        {3,
         1,
         5,
         0,
         {{66, 45, kA},
          {175, 45, kB},
          {108, 1, kBeside},
          {66, 58, kA},
          {66, 71, kA},
          {66, 84, kA},
          {66, 97, kGrade},
          {86, 97, kA},
          {66, 110, kA}}},
        // Selector 0 and page form 9: the two kind lines in B, no value line, detail kind 5 copied into B.
        {0,
         9,
         7,
         5,
         {{4, 17, kB},
          {4, 30, kB},
          {66, 45, kA},
          {172, 45, kB},
          {108, 1, kBeside},
          {66, 58, kA},
          {66, 71, kA},
          {66, 84, kGrade},
          {86, 84, kA},
          {66, 97, kB}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sel);
        callLog.calls.clear();
        PutEntry(kScratch, {.state = 5, .kind = 1});
        const u32 view = PlantView(c.sel, c.form);
        Put8(view + 0x48, c.value);
        Put8(view + 0x1A, c.d);
        DrawPage(view);
        const u32 a = allocs[0].address, b = allocs[1].address;
        std::vector<ArgList> expected;
        for (const auto& [x, y, what] : c.strings)
            expected.push_back({3, x, y, what == kA ? a : what == kB ? b : what});
        ExpectCallsTo(TextDrawString_routine, expected);
        // Form 9's two kind lines: the view's wide lines, 36 bytes apart, each converted into B unterminated.
        const u32 lines = Peek32(view + 0x58);
        ExpectCallsTo(TextWideToChars_routine, c.form == 9
                                                   ? std::vector<ArgList>{{b, lines, 18, 0}, {b, lines + 36, 18, 0}}
                                                   : std::vector<ArgList>{});
    }
}

TEST_F(ScenePageTest, DetailLineByObjectAndDetailKind) {
    Spy(GameRecFormatName_routine.address);
    // The real one clears the words a kind leaves, recorded: DrawPage matches each block read with it.
    Through(ParamBlockInit_routine.address, &ParamBlockInit);
    PlantGrades();
    constexpr u32 kA = 1, kB = 2;
    struct Case {
        u32 objKind; // 0: no object
        u32 sel, d;
        u32 label; // id drawn at (4, y2), 0 for none
        u32 text;  // the string drawn at (66, y2): kA, kB, 0 for none
    } cases[] = {
        {0, 0, 2, 0x19C40, kA}, {0, 14, 5, 0x19C3C, kB}, {0, 3, 9, 0x19C40, kB},  {0, 3, 4, 0x19C40, kA},
        {0, 15, 2, 0, 0},       {7, 0, 2, 0x19C4C, kA},  {5, 3, 6, 0x19C58, kA},  {7, 0, 3, 0, 0},
        {6, 0, 2, 0, 0},        {6, 0, 6, 0, 0},         {0, 14, 7, 0x19C3C, kB}, {0, 3, 8, 0x19C40, kB},
        {0, 3, 6, 0x19C40, kA}, {0, 14, 0, 0x19C3C, kA}, {0, 3, 1, 0x19C40, kA},
    };
    // The detail texts' u16 ids by detail kind, each with its top bit set.
    for (u32 i = 0; i < 8; i++) Put16(kScratch + 0x9C0 + 2 * i, 0x8100 + 0x11 * i);
    Put16(kScratch + 0x9D0, 0x7777);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.objKind << " " << c.sel << " " << c.d);
        draws.clear();
        callLog.calls.clear();
        PutEntry(kScratch, {.state = 5, .kind = 1});
        const u32 view = PlantView(c.sel, 1), object = kScratch + 0x200;
        Put8(view + 0x1A, c.d);
        Put8(object, c.objKind);
        Plant32(view + 0x64, c.objKind != 0 ? object : 0);
        Put16(view + 0x2C, 0xFE05); // signed halfwords whose high bytes are no sign of the low ones
        Put16(view + 0x3C, 0xFD7F);
        Plant32(view + 0x20, 0x81234567);
        u32 tagNumber = 0, tagName = 0, tagValue = 0, tagString = 0;
        std::vector<u32> tagArgs;
        constexpr u32 kTagText = kScratch + 0xA00;
        Returns(TextByIdToScratch_routine.address, kTagText);
        Fake(TextTagFormat_routine.address, [&](u32* r) {
            tagArgs = {r[0], r[1], r[2], r[3]};
            tagName = Peek32(fen::StackArg(0) + 0);
            tagNumber = Peek32(fen::StackArg(0) + 16);
            tagValue = Peek32(fen::StackArg(0) + 36);
            tagString = Peek32(fen::StackArg(0) + 56);
        });
        DrawPage(view);
        // Detail kinds 0 to 4 and 6 are formatted from tags: 0 and 1 take the word at +0x20,
        // 2 to 4 the s16 at +0x2C, 6 the s16 at +0x3C, each into its own word.
        const bool tagged = c.text != 0 && (c.objKind != 0 || c.d <= 4 || c.d == 6);
        EXPECT_EQ(callLog.Count(TextTagFormat_routine.address), tagged ? 1u : 0u);
        if (tagged) {
            // Formatted into buffer A from the scratch text, and buffer A is the string drawn.
            ASSERT_GE(allocs.size(), 2u);
            const u32 bufferA = allocs[allocs.size() - 2].address;
            EXPECT_EQ(tagArgs, (std::vector<u32>{bufferA, 300, kTagText, 4}));
        }
        if (tagged && c.objKind == 0) {
            EXPECT_EQ(tagValue, c.d <= 1 ? 0x81234567u : 0u);
            EXPECT_EQ(tagNumber, c.d >= 2 && c.d <= 4 ? 0xFFFFFE05u : 0u);
            EXPECT_EQ(tagName, c.d == 6 ? 0xFFFFFD7Fu : 0u);
        }
        if (tagged && c.objKind != 0) {
            // The object's block, initialised whole: only its one word set.
            EXPECT_EQ(tagName, c.d == 6 ? 0xFFFFFD7Fu : 0u) << "the object's value, signed";
            EXPECT_EQ(tagString, c.d == 2 ? allocs.back().address : 0u) << "the name formatted into buffer B";
            EXPECT_EQ(tagNumber, 0u);
            EXPECT_EQ(tagValue, 0u);
        }
        if (tagged) {
            const u32 id = c.objKind == 0 ? 0x8100 + 0x11 * c.d : c.d == 2 ? 0x19C54 : 0x19C5C;
            ExpectCallsTo(TextByIdToScratch_routine, {{id}});
        } else {
            EXPECT_EQ(callLog.Count(TextByIdToScratch_routine.address), 0u);
        }
        if (c.objKind == 0 && c.text && !tagged) {
            // The copied detail text is the string drawn.
            const auto copies = CallsTo(TextCopyByIdVeneer_routine.address);
            ASSERT_FALSE(copies.empty());
            EXPECT_EQ(copies.back().r0, allocs.back().address) << "into buffer B";
        }
        const u32 y2 = c.sel == 0 ? 97 : 110;
        // The detail line's string, formatted into A or copied into B, after every other string of the page
        // (an object's formatted title from B first).
        ASSERT_EQ(allocs.size(), 2u);
        const u32 detailText = c.text == kA ? allocs[0].address : allocs[1].address;
        ExpectCallsTo(
            TextDrawString_routine,
            PageStrings(c.sel, 172,
                        c.objKind != 0 ? std::vector<ArgList>{{3, 4, 0, allocs[1].address}} : std::vector<ArgList>{},
                        c.text != 0 ? std::vector<ArgList>{{3, 66, y2, detailText}} : std::vector<ArgList>{}));
        u32 label = 0;
        bool text = false;
        for (const Draw& d : draws) {
            if (std::get<0>(d) == 4 && std::get<1>(d) == y2) label = std::get<2>(d);
            if (std::get<0>(d) == 66 && std::get<1>(d) == y2) text = true;
        }
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(text, c.text != 0);
        if (c.objKind == 0 && c.text) {
            // Kinds past 7 take the one pooled id.
            const u32 id = c.d <= 7 ? 0x8100 + 0x11 * c.d : 0x19C48;
            const auto copies =
                CallsTo(tagged ? TextByIdToScratch_routine.address : TextCopyByIdVeneer_routine.address);
            EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [&](const fentest::Call& k) {
                return (tagged ? k.r0 : k.r1) == id;
            })) << "the detail text's id";
        }
        const auto names = CallsTo(GameRecFormatName_routine.address);
        ASSERT_EQ(names.size(), c.label == 0x19C4C ? 1u : 0u);
        if (!names.empty()) {
            EXPECT_EQ(names[0].r0, allocs.back().address) << "into buffer B";
            EXPECT_EQ(names[0].r1, view + 0x28);
            EXPECT_EQ(names[0].r2, 0x19C50u);
            EXPECT_EQ(names[0].r3, 1u);
            EXPECT_EQ(names[0].stack[0], 0u);
        }
    }
}

} // namespace
} // namespace page_test
