// The member information pages: which lines are drawn where, the output
// record's rows, and the rating glyph rows.
#include <map>

#include "game/main/roster/tests/roster_fixture.h"

namespace info_pages_test {
namespace {
using namespace rostertest;

constexpr u32 kKind = 0x11E; // past a byte: kinds are halfwords
constexpr u32 kSum = kData + 0x400, kOut = kData + 0x500, kWindow = 0x0215F000;
constexpr u32 kFormat1 = kData + 0x740, kFormat2 = kData + 0x750;
constexpr u32 kGlyphFull = kData + 0x600, kGlyphHalf = kData + 0x608, kGlyphNone = kData + 0x610;

struct Line {
    u32 x, y, what; // text id of the line, or 0 for a tag-formatted line
    bool operator==(const Line&) const = default;
};

class InfoPagesTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        FakeTextById();
        // Text ids T1..T26 are 0x100 + n; the formats and markers are planted strings.
        const u32 pools[] = {0x0205ADA0, 0x0205ADA4, 0x0205ADA8, 0x0205ADAC, 0x0205ADB0, 0x0205ADB4, 0x0205ADB8,
                             0x0205ADBC, 0x0205ADC0, 0x0205ADC4, 0x0205ADC8, 0x0205ADCC, 0x0205ADD4, 0x0205ADDC,
                             0x0205ADE0, 0x0205ADE4, 0x0205ADE8, 0x0205ADF4, 0x0205AE04, 0x0205AE08, 0x0205AE0C,
                             0x0205AE10, 0x0205AE14, 0x0205AE18, 0x0205AE1C, 0x0205AE24};
        for (u32 n = 0; n < 26; n++) Plant32(pools[n], 0x101 + n);
        Plant32(0x0205ADEC, kData + 0x700);
        for (u32 b = 0; b < 32; b++) Put16(kData + 0x700 + 2 * b, 0x500 + b);
        Fake(TextFormatById_routine.address, [this](u32* r) {
            lastId = r[2];
            values.push_back(fen::Ld32(fen::StackArg(0) + 36)); // the parameters' first number
        });
        Fake(TextTagFormat_routine.address, [this](u32*) {
            lastId = 0;
            const u32 params = fen::StackArg(0);
            tagTexts.push_back({String(fen::Ld32(params + 56)), fen::Ld32(params + 60)});
        });
        Fake(TextDrawString_routine.address, [this](u32* r) { lines.push_back({r[1], r[2], lastId}); });
        Fake(TextDrawId_routine.address, [this](u32* r) { lines.push_back({r[1], r[2], r[3]}); });
        Spy(TextCopyByIdN_routine.address);
        Plant32(0x0205ADF0, kFormat1), Plant32(0x0205AE00, kFormat2);
        Fill(kSum, 120, 0);
        Fill(kOut, 64, 0xEE);
        PlantString(kGlyphFull, "*"), PlantString(kGlyphHalf, "+"), PlantString(kGlyphNone, "-");
        Plant32(0x0205B434, kGlyphFull), Plant32(0x0205B438, kGlyphHalf), Plant32(0x0205B43C, kGlyphNone);
    }
    u32 lastId = 0;
    std::vector<Line> lines;
    std::vector<u32> values;
    std::vector<std::string> spaced;
    struct TagTexts {
        std::string marker; // parameter +56
        u32 copied;         // parameter +60
        bool operator==(const TagTexts&) const = default;
    };
    std::vector<TagTexts> tagTexts;
    // Every formatted line goes into one 200-byte buffer of the routine's frame with the frame's parameters
    // (nothing at +3), and the next call draws that buffer into the window; an id is drawn into the window.
    void ExpectLinesFromTheFrame(u32 tagFormat) {
        // The page's frame below its nine saved registers: two outgoing words, the 80-byte parameters, the
        // line buffer, the id list (72) and the step record (12).
        const u32 frame = kStackTop - 9 * 4 - (8 + 80 + 200 + 72 + 12), params = frame + 8, buffer = params + 80;
        const auto& calls = callLog.calls;
        for (size_t i = 0; i < calls.size(); i++) {
            const auto& c = calls[i];
            SCOPED_TRACE(i);
            if (c.address == TextDrawId_routine.address) {
                EXPECT_EQ(c.r0, kWindow);
            }
            const bool tag = c.address == TextTagFormat_routine.address;
            if (!tag && c.address != TextFormatById_routine.address) continue;
            EXPECT_EQ(c.r0, buffer);
            EXPECT_EQ(c.r1, 200u);
            if (tag) {
                EXPECT_EQ(c.r2, tagFormat);
            }
            EXPECT_EQ(c.r3, 0u);
            EXPECT_EQ(c.stack[0], params);
            ASSERT_LT(i + 1, calls.size());
            EXPECT_EQ(calls[i + 1].address, TextDrawString_routine.address);
            EXPECT_EQ(calls[i + 1].r0, kWindow);
            EXPECT_EQ(calls[i + 1].r3, buffer);
        }
    }
    // A page draws through its doubles: it changes nothing but its output record and the text buffers (each
    // page's test reads the record's rows), and the summary stays as it was.
    void Draw(u32 page) {
        MemoryWatch watch = WatchMemory();
        Call(MemberInfoPageDraw_routine, {page, kSum, kOut, kWindow});
        watch.ExpectChanges(watch.AsLeftWithin({{kOut, kOut + 64}, {kTexts, kTexts + kTextSlots * kTextSlotBytes}}));
    }
};

TEST_F(InfoPagesTest, EntryListPageDrawsTheWindowFromRowOne) {
    Put16(kSum + 86, 0);
    // An entry byte past 0x7F indexes the id table unsigned; its id is past 0x7FFF.
    PlantBytes(kSum + 88, {9, 0, 4, 0xC5, 0, 0, 0, 0, 6, 7});
    Put16(kData + 0x700 + 2 * 0xC5, 0x8C05);
    {
        MemoryWatch watch = WatchMemory();
        Call(MemberInfoPageDraw_routine, {1, kSum, kOut, kWindow});
        // Ten words from +12 cleared, then each drawn row's index: row 9 shows index 8, index 9 is past
        // the window; +8 and +52 stay. (The text doubles' scratch strings are theirs.)
        std::vector<BusStore> stores;
        for (u32 i = 0; i < 10; i++) stores.push_back({kOut + 12 + 4 * i, 4, 0});
        for (auto [at, v] : {std::pair{0u, 9u}, {2, 4}, {3, 0xC5}, {8, 6}})
            stores.push_back({kOut + 12 + 4 * at, 4, v});
        watch.ExpectStores(stores);
    }
    // Row k shows index k - 1; row 0 (y = 4) is never drawn.
    EXPECT_EQ(lines, (std::vector<Line>{{12, 16, 0}, {12, 40, 0}, {12, 52, 0}, {12, 112, 0}}));
    // (scratch buffer, text id, limit 80): each row's text into the next scratch buffer, which is the format's
    // parameter +60.
    const u32 ids[] = {0x509, 0x504, 0x8C05, 0x506};
    std::vector<std::vector<u32>> copies;
    ASSERT_EQ(tagTexts.size(), 4u);
    for (u32 i = 0; i < 4; i++) {
        copies.push_back({kTexts + kTextSlotBytes * i, ids[i], 80});
        EXPECT_EQ(tagTexts[i].copied, kTexts + kTextSlotBytes * i) << i;
    }
    ExpectCallsTo(TextCopyByIdN_routine, copies);
    ExpectLinesFromTheFrame(kFormat1);
    EXPECT_EQ(Peek32(kOut + 8), 0xEEEEEEEEu);
    EXPECT_EQ(Peek32(kOut + 12), 9u);
    EXPECT_EQ(Peek32(kOut + 16), 0u);
    EXPECT_EQ(Peek32(kOut + 20), 4u);
    EXPECT_EQ(Peek32(kOut + 24), 0xC5u);
    EXPECT_EQ(Peek32(kOut + 44), 6u) << "row 9 shows index 8; index 9 is past the window";
    EXPECT_EQ(Peek32(kOut + 48), 0u);
    EXPECT_EQ(Peek32(kOut + 52), 0xEEEEEEEEu) << "ten words cleared";

    lines.clear();
    Fill(kSum + 88, 31, 0);
    Put16(kSum + 86, 20);
    Draw(1);
    EXPECT_EQ(lines, (std::vector<Line>{Line{12, 16, 0x101 + 17}})) << "nothing drawn: T18";
    // Index 29 is the list's last: row 8 shows it, row 9 (index 30) ends the page.
    lines.clear();
    Put8(kSum + 88 + 29, 3), Put8(kSum + 88 + 30, 4);
    Put16(kSum + 86, 22);
    Draw(1);
    EXPECT_EQ(lines, (std::vector<Line>{Line{12, 100, 0}}));
    EXPECT_EQ(Peek32(kOut + 8 + 4 * 8), 3u);
    EXPECT_EQ(Peek32(kOut + 8 + 4 * 9), 0u);
    // The window start is a signed halfword: -2 shows indexes 0 and 1 on rows 3 and 4; 0x100 is past the list.
    struct Start {
        u32 start;
        std::vector<Line> lines;
        std::vector<u32> ids;
    } starts[] = {{0xFFFE, {{12, 40, 0}, {12, 52, 0}}, {0x507, 0x508}}, {0x100, {{12, 16, 0x101 + 17}}, {}}};
    for (const Start& st : starts) {
        SCOPED_TRACE(st.start);
        lines.clear();
        callLog.calls.clear();
        Fill(kOut, 64, 0xEE);
        Fill(kSum + 88, 31, 0);
        PlantBytes(kSum + 88, {7, 8});
        Put16(kSum + 86, st.start);
        Draw(1);
        EXPECT_EQ(lines, st.lines);
        std::vector<u32> copied;
        for (const auto& c : CallsTo(TextCopyByIdN_routine.address)) copied.push_back(c.r1);
        EXPECT_EQ(copied, st.ids);
        if (!st.ids.empty()) {
            EXPECT_EQ(Bytes(kOut + 20, 8), (std::vector<u8>{7, 0, 0, 0, 8, 0, 0, 0}));
        }
    }
    lines.clear();
    for (u32 page : {0u, 6u}) {
        SCOPED_TRACE(page);
        callLog.calls.clear();
        MemoryWatch none = WatchMemory();
        Call(MemberInfoPageDraw_routine, {page, kSum, kOut, kWindow});
        none.ExpectUnchanged(); // no page: nothing written, nothing called
        ExpectCallList({});
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(InfoPagesTest, IdSetPageDrawsFromRowZeroWithItsMarkers) {
    Plant32(0x0205ADF8, kData + 0x680), Plant32(0x0205ADFC, kData + 0x690);
    PlantString(kData + 0x680, "on"), PlantString(kData + 0x690, "off");
    PlantIdTables();
    KindByte(kKind, roster::kKindRow, 1);
    PlantRow(1, {5, 6, 9, 255});
    Put16(kSum, kKind), Put16(kSum + 62, 0x10C), Put16(kSum + 64, 1);
    Plant32(kSum + 72, 1u << 6);
    Draw(4);
    EXPECT_EQ(lines, (std::vector<Line>{{12, 4, 0}, {12, 16, 0}, {12, 28, 0}})) << "row 0 shows index s - 1 = 0";
    EXPECT_EQ(Bytes(kOut, 10), (std::vector<u8>{6, 9, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
    // Each row takes two scratch buffers: its id's text (+60) and the marker of its bit in the id set (+56).
    ExpectCallsTo(TextCopyByIdN_routine, {{kTexts, 5 + 0x26E5, 80},
                                          {kTexts + 2 * kTextSlotBytes, 6 + 0x26E5, 80},
                                          {kTexts + 4 * kTextSlotBytes, 9 + 0x26E5, 80}});
    EXPECT_EQ(tagTexts,
              (std::vector<TagTexts>{
                  {"off", kTexts}, {"on", kTexts + 2 * kTextSlotBytes}, {"off", kTexts + 4 * kTextSlotBytes}}));
    ExpectLinesFromTheFrame(kFormat2);
    lines.clear();
    Put16(kSum + 64, 60);
    Draw(4);
    EXPECT_EQ(lines, (std::vector<Line>{Line{12, 32, 0x101 + 18}}));
    // A window start of -1 shows index 0 on row 2; 0x100 is past the list.
    lines.clear();
    Fill(kOut, 64, 0xEE);
    Put16(kSum + 64, 0xFFFF);
    Draw(4);
    EXPECT_EQ(lines, (std::vector<Line>{{12, 28, 0}, {12, 40, 0}, {12, 52, 0}}));
    EXPECT_EQ(Bytes(kOut, 10), (std::vector<u8>{0, 5, 6, 9, 0, 0, 0, 0, 0, 0xEE}));
    lines.clear();
    Put16(kSum + 64, 0x100);
    Draw(4);
    EXPECT_EQ(lines, (std::vector<Line>{Line{12, 32, 0x101 + 18}}));
    // A negative threshold (+62) reaches no id of the row.
    lines.clear();
    Put16(kSum + 64, 1), Put16(kSum + 62, 0xFFF6);
    Draw(4);
    EXPECT_EQ(lines, (std::vector<Line>{Line{12, 32, 0x101 + 18}}));
    // A list longer than the window: its ten rows and no more.
    PlantRow(1, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255});
    Put16(kSum + 64, 1), Put16(kSum + 62, 0x10C);
    lines.clear();
    Draw(4);
    EXPECT_EQ(lines.size(), 10u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().y, 4u + 12 * 9) << "the tenth row is the last";
}

TEST_F(InfoPagesTest, StatPageSkipsTheNextLevelLineFrom100) {
    Plant32(0x0205ADD8, kData + 0x6A0);
    PlantBytes(kData + 0x6A0, {0x80, 4});
    Put8(kSum + 56, 1); // selected: no T15 line
    Put16(kSum + 62, 0xFFF6);
    Plant32(kSum + 44, 0x10000); // the whole word is past 100
    PlantBytes(kSum + 57, {0, 2, 0, 0});
    Draw(2);
    EXPECT_NE(std::find(values.begin(), values.end(), 0xFFFFFFF6u), values.end()) << "the level -10, a whole word";
    std::vector<u32> ids;
    for (const Line& l : lines) ids.push_back(l.what);
    EXPECT_EQ(ids, (std::vector<u32>{0x101, 0x102, 0x104, 0x105, 0x106, 0x108, 0x109, 0x10B, 0x10C, 0x10D, 0x10E}))
        << "T3 skipped, T10 + 1 for a bonus";
    lines.clear();
    Plant32(kSum + 44, 99);
    Plant32(0x02053844, kData + 0x6B0), Plant32(0x02053848, kData + 0x6C0);
    Put16(kData + 0x6B0, 0);
    Draw(2);
    EXPECT_EQ(lines.at(2).what, 0x103u);
    EXPECT_EQ(lines.at(2).y, 40u);
}

TEST_F(InfoPagesTest, StatPageLinesTakeTheSummarysFieldsAndTheClampedRating) {
    struct Format {
        u32 id, first, second;
        bool operator==(const Format&) const = default;
    };
    std::vector<Format> formats;
    std::map<u32, std::string> strings;
    Fake(TextFormatById_routine.address, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        lastId = r[2];
        formats.push_back({r[2], fen::Ld32(params + 36), fen::Ld32(params + 40)});
        if (r[2] == 0x960 || r[2] == 0x10E || r[2] == 0x10F) strings[r[2]] = String(fen::Ld32(params + 56));
    });
    Fake(FileKindLoad_routine.address, [this](u32* r) { Plant32(r[0], 5000 + r[2]); });
    Fake(GameRecFormatNameA_routine.address, [this](u32* r) { PlantString(r[0], "rec"); });
    Fake(RosterVeneerA_routine.address, [this](u32* r) { PlantString(r[0], "veneer"); });
    Plant32(0x0205ADD0, 0x12344321);
    Plant32(0x0205ADD8, kData + 0x6A0);
    PlantBytes(kData + 0x6A0, {100, 6, 99, 4, 0, 2, 0x80, 0});
    // The base-byte lines' text ids T6 to T12 past a halfword: the pool words are read whole.
    for (u32 n = 5; n <= 11; n++) Plant32(0x0205ADA0 + 4 * n, 0x10100 + 0x10 * n); // T6 + 1 is not T7
    Put16(kSum, kKind);
    Plant32(kSum + 36, 0x10081), Plant32(kSum + 40, 0x10082), Plant32(kSum + 44, 57), Plant32(kSum + 48, 0x12345);
    PlantBytes(kSum + 52, {0x90, 0x91, 0x92, 0x93});
    PlantBytes(kSum + 57, {3, 0, 0, 5});
    Put8(kSum + 56, 1);
    Put16(kSum + 62, 1000);
    Draw(2);
    // Bonuses of +57 and +60 are added (T6 + 1, T11); those of +58 and +59 are 0 (T10, T8).
    EXPECT_EQ(formats, (std::vector<Format>{{0x101, 57, 0x12345},
                                            {0x102, 57, 0x12345},
                                            {0x103, 5058u - 0x12345u, 0x12345},
                                            {0x104, 0x10081, 0x10082},
                                            {0x105, 0x10081, 0x10082},
                                            {0x10151, 0x93, 0x10082},
                                            {0x10170, 0x92, 0x10082},
                                            {0x10180, 0x92, 0x10082},
                                            {0x10190, 0x91, 0x10082},
                                            {0x101A0, 0x98, 0x10082},
                                            {0x10D, 0x98, 0x10082},
                                            {0x10E, 1000, 0x10082}}));
    ASSERT_EQ(CallsTo(FileKindLoad_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(FileKindLoad_routine.address)[0].r1, kKind);
    EXPECT_EQ(CallsTo(FileKindLoad_routine.address)[0].r2, 58u) << "the next level's step";
    ExpectLinesFromTheFrame(0);
    const auto formatCalls = CallsTo(TextFormatById_routine.address);
    const auto draws = CallsTo(TextDrawString_routine.address);
    ASSERT_EQ(formatCalls.size(), draws.size());
    for (size_t i = 0; i < draws.size(); i++) {
        EXPECT_EQ(formatCalls[i].r1, 200u);
        EXPECT_EQ(formatCalls[i].r3, 0u);
        EXPECT_EQ(draws[i].r0, kWindow);
        EXPECT_EQ(draws[i].r3, formatCalls[i].r0) << "the line just formatted";
    }

    // A held GameRec and an unselected member add their named lines; the rating takes +62 / 10 in 0 .. 99.
    Put8(kSum + 28, 0x81), Put8(kSum + 56, 0), Put8(kSum + 84, 0x9C), Put8(kSum + 85, 0x5A);
    struct Case {
        s32 level;
        std::string glyphs;
    } cases[] = {{995, "**"}, {1000, "**"}, {5, "*"}, {-10, "*"}, {-15, "*"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        strings.clear();
        callLog.calls.clear();
        Put16(kSum + 62, static_cast<u32>(c.level));
        Draw(2);
        EXPECT_EQ(strings[0x10E], c.glyphs);
        ExpectCallsTo(HookDivS32_routine, {{static_cast<u32>(c.level), 10}}); // the signed halfword, whole
        EXPECT_EQ(strings[0x960], "rec");
        EXPECT_EQ(strings[0x10F], "veneer");
        const auto rec = CallsTo(GameRecFormatNameA_routine.address);
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0].r1, kSum + 28);
        EXPECT_EQ(rec[0].r2, 0x12344321u);
        const auto veneer = CallsTo(RosterVeneerA_routine.address);
        ASSERT_EQ(veneer.size(), 1u);
        EXPECT_EQ(veneer[0].r1, 0x9Cu);
    }
    // Bonus bytes past the sign bit add unsigned: +57 to the first base byte, +59 to the third (T7), +60 to the
    // fourth; no bonus +58: T10 as it stands.
    PlantBytes(kSum + 57, {0x90, 0, 0xA0, 0xC0});
    formats.clear();
    Draw(2);
    const auto has = [&](Format f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
    EXPECT_TRUE(has({0x10151, 0x90 + 0x90, 0x10082}));
    EXPECT_TRUE(has({0x10160, 0x92 + 0xA0, 0x10082}));
    EXPECT_TRUE(has({0x10190, 0x91, 0x10082}));
    EXPECT_TRUE(has({0x101A0, 0x93 + 0xC0, 0x10082}));

    // A level word below 0 (no range of its own) is below 100: the next level's step is loaded for the whole
    // word + 1, for the kind as a signed halfword, into the page's frame.
    Put16(kSum, 0xFF9C), Plant32(kSum + 44, 0xFFFF0005);
    formats.clear();
    callLog.calls.clear();
    Draw(2);
    const auto load = CallsTo(FileKindLoad_routine.address);
    ASSERT_EQ(load.size(), 1u);
    const u32 step = load[0].r0;
    EXPECT_LE(step + 4, CallChecks().outerSp);
    EXPECT_GT(step, CallChecks().outerSp - 0x400);
    ExpectCallsTo(FileKindLoad_routine, {{step, 0xFFFFFF9C, 0xFFFF0006}});
    EXPECT_TRUE(has({0x101, 0xFFFF0005, 0x12345}));
    EXPECT_TRUE(has({0x103, 5000u + 0xFFFF0006u - 0x12345u, 0x12345}));
}

TEST_F(InfoPagesTest, TypeAndKindPages) {
    Fake(TextId35CB_routine.address, [](u32* r) { return (r[0] + 0x35CB) & 0xFFFF; });
    Fake(TextIdOffset365A_routine.address, [](u32* r) { return (r[0] + 0x365A) & 0xFFFF; });
    Fake(TextDrawStringSpaced_routine.address, [this](u32* r) {
        lines.push_back({r[1], r[2], fen::StackArg(1)});
        spaced.push_back(String(r[3]));
    });
    PlantBytes(kSum + 22, {3, 0, 4, 5});
    Draw(3);
    EXPECT_EQ(lines, (std::vector<Line>{{4, 16, 0x110}, {56, 16, 0x35CE}, {4, 28, 0x111}, {4, 40, 11}, {4, 73, 11}}));
    EXPECT_EQ(spaced, (std::vector<std::string>{TextOf(0x365E), TextOf(0x365F)}));
    for (const auto& c : CallsTo(TextDrawStringSpaced_routine.address)) {
        EXPECT_EQ(c.r0, kWindow);
        EXPECT_EQ(c.stack[0], 0u);
        EXPECT_EQ(c.stack[1], 11u);
    }
    for (const auto& c : CallsTo(TextDrawId_routine.address)) EXPECT_EQ(c.r0, kWindow);
    // A second type is drawn beside the first, its byte read unsigned.
    lines.clear(), spaced.clear();
    callLog.calls.clear();
    Put8(kSum + 23, 0x85);
    Draw(3);
    EXPECT_EQ(lines,
              (std::vector<Line>{
                  {4, 16, 0x110}, {56, 16, 0x35CE}, {104, 16, 0x3650}, {4, 28, 0x111}, {4, 40, 11}, {4, 73, 11}}));
    ExpectCallsTo(TextId35CB_routine, {{3}, {0x85}});
    // The first type and both type bytes past the sign bit, read unsigned.
    callLog.calls.clear();
    PlantBytes(kSum + 22, {0x83, 0x85, 0x94, 0xA5});
    Draw(3);
    ExpectCallsTo(TextId35CB_routine, {{0x83}, {0x85}});
    ExpectCallsTo(TextIdOffset365A_routine, {{0x94}, {0xA5}});

    lines.clear();
    FakeFormatter();
    FakeKindNameCopy();
    constexpr u32 kForward = 0x02071600;
    Plant32(0x02054768, kForward);
    Returns(kForward, 2);
    Plant32(0x020527A4, kData + 0x6F0);
    PlantString(kData + 0x6F0, "%s");
    Plant32(0x0205AE20, kData + 0x6E0);
    PlantBytes(kData + 0x6E0, {3, 3, 0x80, 0});
    KindByte(kKind, roster::kKindSize, 4);
    // +26 and +68 are bytes: their neighbours hold other values.
    Put16(kSum, kKind), Put8(kSum + 26, 0x89), Put8(kSum + 27, 0x5D), Put8(kSum + 68, 2), Put8(kSum + 69, 0xB7);
    // The first line's text ids past a halfword.
    Plant32(0x0205AE08, 0x20115), Plant32(0x0205AE0C, 0x30116), Plant32(0x0205AE10, 0x40117);
    // The rating line's string: the kind's byte 4 against the table, first pair (3, 3) taken.
    std::string rating, second;
    u32 refCode = 0;
    Fake(TextFormatById_routine.address, [this, &rating, &second, &refCode](u32* r) {
        lastId = r[2];
        values.push_back(fen::Ld32(fen::StackArg(0) + 36));
        if (r[2] == 0x11A) rating = String(fen::Ld32(fen::StackArg(0) + 56));
        if (r[2] == 0x119) second = String(fen::Ld32(fen::StackArg(0) + 56));
        if (r[2] == 0x118) refCode = fen::Ld32(fen::StackArg(0) + 16);
    });
    texts[0x2477 + kKind] = "Lanternkind";
    const u32 nameBuffer = kTexts + kTextSlotBytes * (textSlot % kTextSlots); // the page's first scratch buffer
    Draw(5);
    EXPECT_EQ(rating, "*+");
    EXPECT_EQ(second, "LantDrnkind") << "the kind's second text copied, its byte 4 the mark";
    EXPECT_EQ(lines,
              (std::vector<Line>{
                  {4, 16, 0x30116}, {4, 31, 0x117}, {4, 43, 0x118}, {4, 58, 0x119}, {4, 88, 0x11A}, {4, 103, 0x96E}}))
        << "T21 for the forwarder's answer 2; the successor text last";
    ExpectCallsTo(kForward, {{kKind}});
    // The kind's name into the scratch buffer handed out for it.
    ExpectCallsTo(KindNameCopy_routine, {{nameBuffer, kKind}});
    ExpectLinesFromTheFrame(0);
    EXPECT_EQ(refCode, 0x89u) << "T24's reference word: byte +26, unsigned";
    // The first line by the forwarder's answer: T20 for 1, T21 for 2, T22 for anything else.
    for (auto [g, id] : {std::pair{1u, 0x20115u}, {2u, 0x30116u}, {0u, 0x40117u}, {3u, 0x40117u}}) {
        SCOPED_TRACE(g);
        Returns(kForward, g);
        callLog.calls.clear();
        Draw(5);
        const auto formatted = CallsTo(TextFormatById_routine.address);
        ASSERT_FALSE(formatted.empty());
        EXPECT_EQ(formatted[0].r2, id);
    }
}

TEST_F(InfoPagesTest, RatingGlyphRows) {
    const u32 table = kData + 0x6E0;
    PlantBytes(table, {90, 5, 50, 2, 0x80, 0, 0});
    struct Case {
        s32 value;
        std::string glyphs;
    } cases[] = {{95, "**+"}, {90, "**+"}, {89, "*"}, {60, "*"}, {10, "-"}, {-5, "-"}};
    // The glyphs in the next scratch buffer, nothing else written.
    auto glyphs = [&](s32 value, const std::string& want) {
        const u32 buffer = kTexts + kTextSlotBytes * (textSlot % kTextSlots);
        Fill(buffer, 8, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RatingGlyphsText_routine, {table, static_cast<u32>(value)}).r0, buffer);
        watch.ExpectChanges({{buffer, std::vector<u8>(want.begin(), want.end() + 1)}});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        glyphs(c.value, c.glyphs);
    }
    PlantBytes(table, {90, 5, 50, 2, 0xFF, 3, 0x80, 0});
    glyphs(10, "*+"); // the rating after the terminator
    glyphs(-5, "*+"); // a negative threshold ends the walk, though the value is below it
    PlantBytes(table, {0x80, 0xFD});
    glyphs(5, "+"); // a rating of -3: no full glyph (-3 / 2 is -1), a half one for the odd rest
}

} // namespace
} // namespace info_pages_test
