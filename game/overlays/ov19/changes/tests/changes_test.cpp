// A used record's effect on the member and the texts that tell it: the six
// clamped field changes through the real adders with the kind's id lists
// rebuilt around field +8, the list difference marked in the member's entry
// bits, the single-message texts through the real text formatting, and each
// drawn category carried out, its draws checked against a model of the
// game's 16-bit generator.
#include <array>
#include <string>
#include <vector>

#include "game/overlays/ov19/tests/record_screen_fixture.h"

namespace changes_test {
namespace {
using namespace ov19test;

constexpr u32 kMemberId = 2;
constexpr u32 kRecord = 0x02212000; // a change record of the test's own

// The game's 16-bit generator: state * 109 + 1021, and its two scalings.
struct Rand16Model {
    u32 state;
    u32 Next() { return state = (state * 109 + 1021) & 0xFFFF; }
    u32 Below(u32 n) { return static_cast<u32>(static_cast<s32>(n * Next()) >> 16); }
    u32 Range(u32 lo, u32 hi) { return lo + static_cast<u32>(static_cast<s32>((hi - lo) * Next()) >> 16); }
};

class Ov19ChangesTest : public RecordScreenTest {
protected:
    void SetUp() override {
        RecordScreenTest::SetUp();
        block = MakeBlock();
        Plant32(block + kStMemberId, kMemberId);
        m = Member(kMemberId);
        Put16(m + kMemberKind, kKindRowed);
        SetFields({500, 50, 100, 253, 1, 255});
        // Ids 3, 5 and 9 of the kind's row are reached at levels 40, 52 and 60.
        IdRow({{3, 40}, {5, 52}, {9, 60}});
        Plant32(0x020258C0, TextLoadById_routine.address);
        ForgetCalls();
    }
    void SetFields(std::array<u32, 6> v) {
        Put16(m + kMemberHalf10, v[0]);
        Put16(m + kMemberHalf8, v[1]);
        for (u32 i = 0; i < 4; i++) Put8(m + kMemberBytes12 + i, v[2 + i]);
    }
    std::array<u32, 6> Fields() {
        return {Peek16(m + kMemberHalf10),
                Peek16(m + kMemberHalf8),
                Peek8(m + 12),
                Peek8(m + 13),
                Peek8(m + 14),
                Peek8(m + 15)};
    }
    void Requests(u32 record, std::array<s32, 6> v) {
        for (u32 i = 0; i < 6; i++) Put16(record + kCrRequested + 2 * i, static_cast<u32>(v[i]));
    }
    std::array<s32, 6> Applied(u32 record) {
        std::array<s32, 6> out{};
        for (u32 i = 0; i < 6; i++) out[i] = static_cast<s16>(Peek16(record + kCrApplied + 2 * i));
        return out;
    }
    std::vector<u8> Changed(u32 record) { return Bytes(record + kCrChanged, 6); }
    // ApplyChanges' whole effect on the change record and the member's six fields; the id lists are the real
    // builder's (its tests check them, the cases their first ids).
    void ExpectApplied(fentest::MemoryWatch& watch, u32 mode, std::array<u32, 6> after, std::array<s32, 6> applied,
                       const std::vector<u8>& changed, u32 countA, u32 countB) {
        std::vector<fentest::ChangedBytes> rows = {
            fentest::At16(m + kMemberHalf10, after[0]),
            fentest::At16(m + kMemberHalf8, after[1]),
            {m + kMemberBytes12, {u8(after[2]), u8(after[3]), u8(after[4]), u8(after[5])}},
            {kRecord + kCrChanged, changed},
            fentest::At32(kRecord + kCrMode, mode),
            fentest::At32(kRecord + kCrCountA, countA),
            fentest::At32(kRecord + kCrCountB, countB)};
        for (u32 i = 0; i < 6; i++) rows.push_back(fentest::At16(kRecord + kCrApplied + 2 * i, u32(applied[i])));
        watch.ExpectChangesWithin({{kRecord, kRecord + kChangeRecordBytes}, {m + kMemberHalf8, m + 16}},
                                  rows + watch.AsLeftWithin({{kRecord + kCrListA, kRecord + kChangeRecordBytes}}));
    }
    u32 block = 0, m = 0;
};

TEST_F(Ov19ChangesTest, ApplyChangesClampsEachFieldAndRebuildsTheListsAroundField8) {
    IdRow({{3, 40}, {5, 51}, {9, 60}}); // id 5 one level above field +8
    // A kind past a byte, with the same id row: the lists are built for the whole halfword.
    constexpr u32 kKind = 0x100 + kKindRowed;
    Fill(kKindTable + roster::kKindEntrySize * kKind, roster::kKindEntrySize, 0);
    Put16(m + kMemberKind, kKind);
    Through(IdRowListBuild_routine.address, &IdRowListBuild);
    Fill(kRecord, kChangeRecordBytes, 0x77);
    Requests(kRecord, {5, 3, 0, 5, -3, 2});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov19ApplyChanges_routine, {kRecord, kApplyAll}).r0, 1u);
    // (list, kind, threshold): field +8 before the change, then after it.
    ExpectCallsTo(IdRowListBuild_routine, {{kRecord + kCrListA, kKind, 50}, {kRecord + kCrListB, kKind, 53}});
    // A field on its bound keeps the request.
    ExpectApplied(watch, kApplyAll, {505, 53, 100, 255, 1, 255}, {5, 3, 0, 2, -3, 2}, {1, 1, 0, 1, 0, 0}, 1, 2);
    EXPECT_EQ(Bytes(kRecord + kCrListA, 3), (std::vector<u8>{3, 0, 0})) << "the ids reached at level 50";
    EXPECT_EQ(Bytes(kRecord + kCrListB, 3), (std::vector<u8>{3, 5, 0})) << "the ids reached at level 53";
}

TEST_F(Ov19ChangesTest, ApplyChangesInAnyOtherModeStopsAfterTheFirstRequest) {
    Fill(kRecord, kChangeRecordBytes, 0x77);
    Requests(kRecord, {0, 0, 4, 9, 0, 0});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov19ApplyChanges_routine, {kRecord, 2}).r0, 1u);
    // The later entries as they were; field 1 asks nothing, so no list is built.
    ExpectApplied(watch, 2, {500, 50, 104, 253, 1, 255}, {0, 0, 4, 0x7777, 0x7777, 0x7777},
                  {0, 0, 1, 0x77, 0x77, 0x77}, 0x77777777, 0x77777777);
}

TEST_F(Ov19ChangesTest, ApplyChangesEdgeRows) {
    struct Case {
        const char* name;
        std::array<u32, 6> before;
        std::array<s32, 6> requests;
        u32 mode, result;
        std::array<u32, 6> after;
        std::array<s32, 6> applied;
        std::vector<u8> changed;
        u32 countA, countB;
    };
    const Case cases[] = {
        {"nothing asked",
         {500, 50, 100, 253, 1, 255},
         {0, 0, 0, 0, 0, 0},
         kApplyAll,
         0,
         {500, 50, 100, 253, 1, 255},
         {0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0},
         0x77777777,
         0x77777777},
        // Field +8 on its bound: both lists rebuilt all the same.
        {"field 8 at its bound",
         {500, 999, 100, 253, 1, 255},
         {0, 5, 0, 0, 0, 0},
         0,
         1,
         {500, 999, 100, 253, 1, 255},
         {0, 5, 0x7777, 0x7777, 0x7777, 0x7777},
         {0, 0, 0x77, 0x77, 0x77, 0x77},
         3,
         3},
        {"a lowering stops at 1",
         {2, 50, 100, 253, 1, 255},
         {-5, 0, 0, 0, 0, 0},
         kApplyAll,
         1,
         {1, 50, 100, 253, 1, 255},
         {-1, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 0},
         0x77777777,
         0x77777777},
        // Requests whose low byte alone would read 0 or another sign: whole halfwords.
        {"requests past a byte",
         {500, 50, 100, 253, 1, 255},
         {0x100, 0, 0, 0, 0, 0},
         kApplyAll,
         1,
         {756, 50, 100, 253, 1, 255},
         {0x100, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 0},
         0x77777777,
         0x77777777},
        {"a lowering past a byte",
         {500, 50, 100, 253, 1, 255},
         {-0x180, 0, 0, 0, 0, 0},
         kApplyAll,
         1,
         {116, 50, 100, 253, 1, 255},
         {-0x180, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 0},
         0x77777777,
         0x77777777},
        // A field below 0 compares signed: its ids are all out of reach of the threshold.
        {"field 8 below 0",
         {500, 0xFFFB, 100, 253, 1, 255},
         {0, 3, 0, 0, 0, 0},
         kApplyAll,
         1,
         {500, 0xFFFE, 100, 253, 1, 255},
         {0, 3, 0, 0, 0, 0},
         {0, 1, 0, 0, 0, 0},
         0,
         0},
        {"field 8 lowered below an id",
         {500, 53, 100, 253, 1, 255},
         {0, -13, 0, 0, 0, 0},
         kApplyAll,
         1,
         {500, 40, 100, 253, 1, 255},
         {0, -13, 0, 0, 0, 0},
         {0, 1, 0, 0, 0, 0},
         2,
         1},
    };
    Through(IdRowListBuild_routine.address, &IdRowListBuild);
    const u32 kind = kKindRowed; // as the set-up planted it
    // Field +8 is a signed halfword: the lists' thresholds, before the change and after, extended.
    const auto level = [](u32 v) { return static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(v))); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFields(c.before);
        Fill(kRecord, kChangeRecordBytes, 0x77);
        Requests(kRecord, c.requests);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov19ApplyChanges_routine, {kRecord, c.mode}).r0, c.result);
        ExpectApplied(watch, c.mode, c.after, c.applied, c.changed, c.countA, c.countB);
        ExpectCallsTo(IdRowListBuild_routine,
                      c.requests[1] == 0
                          ? std::vector<fentest::ArgList>{}
                          : std::vector<fentest::ArgList>{{kRecord + kCrListA, kind, level(c.before[1])},
                                                          {kRecord + kCrListB, kind, level(c.after[1])}});
    }
}

TEST_F(Ov19ChangesTest, AppendListDiffAddsALinePerEntryInOnlyOneList) {
    constexpr u32 kText = 0x02212100, kScratch = 0x02212600, kListA = 0x02212800, kListB = 0x02212880;
    constexpr u32 kSeparator = 0x02212900, kIndent = 0x02212910, kLineText = 0x731;
    Plant32(0x0238CCE0, kSeparator);
    Plant32(0x0238CCE4, kIndent);
    Plant32(0x0238CCE8, kLineText);
    PlantString(kSeparator, "/");
    PlantString(kIndent, "-");
    // Entries run to 68: 40 and 68 lie past the entry bits' first word.
    PlantBytes(kListA, {3, 5, 40, 0});
    PlantBytes(kListB, {5, 9, 12, 68, 0});
    std::vector<std::array<u32, 4>> lines; // entry number, member reference, size, flags
    Through(TextFormatById_routine.address, &TextFormatById, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        lines.push_back({fen::Ld32(params + 16), fen::Ld32(params), r[1], r[3]});
    });
    Fill(m + kMemberEntryBits, 12, 0);
    PlantString(kText, "Head");
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov19AppendListDiff_routine, {kText, kScratch, m, 3}, {kListA, 4, kListB}).r0, 1u);
    const std::string line = "/-T" + std::to_string(kLineText);
    const std::string all = "Head" + line + line + line + line + line;
    EXPECT_EQ(String(kText), all);
    // The text, the member's marks; the lists are read only, the scratch line its own.
    std::vector<u8> text(all.begin(), all.end());
    text.push_back(0);
    watch.ExpectChangesWithin(
        {{kText, kText + 0x400}, {kListA, kListA + 4}, {kListB, kListB + 5}, {m, m + roster::kMemberSize}},
        {{kText, text},
         fentest::At32(m + kMemberEntryBits, (1u << 3) | (1u << 9) | (1u << 12)),
         fentest::At32(m + kMemberEntryBits + 4, 1u << (40 - 32)),
         fentest::At32(m + kMemberEntryBits + 8, 1u << (68 - 64))});
    ASSERT_EQ(lines.size(), 5u);
    const u32 entries[] = {3, 9, 12, 40, 68};
    for (u32 i = 0; i < 5; i++) {
        EXPECT_EQ(lines[i][0], entries[i]);
        EXPECT_EQ(lines[i][1], kMemberId | kMemberReference);
        EXPECT_EQ(lines[i][2], 256u);
        EXPECT_EQ(lines[i][3], 0u);
    }
    EXPECT_EQ(Peek32(m + kMemberEntryBits), (1u << 3) | (1u << 9) | (1u << 12)) << "the gains and the loss marked";
    // The same lists: no line.
    PlantString(kText, "Head");
    EXPECT_EQ(Call(Ov19AppendListDiff_routine, {kText, kScratch, m, 2}, {kListA, 2, kListA}).r0, 0u);
    EXPECT_EQ(String(kText), "Head");
    // Counts are signed: a negative count holds no entry.
    lines.clear();
    EXPECT_EQ(Call(Ov19AppendListDiff_routine, {kText, kScratch, m, 0xFFFFFFFF}, {kListA, 1, kListB}).r0, 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0], 5u);
    lines.clear();
    EXPECT_EQ(Call(Ov19AppendListDiff_routine, {kText, kScratch, m, 1}, {kListA, 0xFFFFFFFF, kListB}).r0, 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0], 3u);
}

TEST_F(Ov19ChangesTest, TextWithTermNamesTheTermAndTheNumber) {
    constexpr u32 kTerms = 0x02212000;
    Plant32(0x0238C9E4, kTerms);
    for (u32 t = 0; t < 6; t++) Put16(kTerms + 2 * t, 0x8600 + t); // ids past the sign bit
    ov29services::texts[0x8604] = "Guard";
    // The loader keeps the id's low halfword alone: what it is handed, first the term's.
    std::vector<u32> loaded;
    Fake(TextLoadById_routine.address, [&](u32* r) {
        loaded.push_back(r[1]);
        fentest::PutGuestString(r[0], ov29services::TextOf(r[1]));
    });
    Plant32(0x0238C9E8, 0x10740); // only the low half is the text id
    Plant32(0x0238C9EC, 0x741);
    struct Seen {
        u32 dst, size, id, flags, reference, number;
        std::string term;
    };
    std::vector<Seen> seen;
    Through(TextFormatById_routine.address, &TextFormatById, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        seen.push_back(
            {r[0], r[1], r[2], r[3], fen::Ld32(params), fen::Ld32(params + 36), String(fen::Ld32(params + 56))});
    });
    struct Case {
        u32 a, b, result, id, number;
    } cases[] = {{0, 0x12345, 2, 0x740, 0x12345}, {3, 7, 1, 0x741, 3}}; // an amount past 16 bits
    for (const Case& c : cases) {
        seen.clear();
        loaded.clear();
        const size_t blocks = LiveBlocks().size();
        Plant32(block + kStResultKind, 0xA5A5A5A5); // a result left from before
        EXPECT_EQ(Call(Ov19TextWithTerm_routine, {c.a, c.b, 4}).r0, c.result);
        ASSERT_FALSE(loaded.empty());
        EXPECT_EQ(loaded[0], 0x8604u) << "the term's id as a halfword";
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].dst, block + kStTextA);
        EXPECT_EQ(seen[0].size, 1024u);
        EXPECT_EQ(seen[0].id, c.id);
        EXPECT_EQ(seen[0].flags, kTextStyle);
        EXPECT_EQ(seen[0].reference, kMemberId | kMemberReference);
        EXPECT_EQ(seen[0].number, c.number);
        EXPECT_EQ(seen[0].term, "Guard") << "term 4's text";
        EXPECT_EQ(String(block + kStTextA), "T" + std::to_string(c.id));
        EXPECT_EQ(Peek16(block + kStTextAFlags), kTextStyle);
        EXPECT_EQ(Peek32(block + kStResultKind), 1u);
        EXPECT_EQ(LiveBlocks().size(), blocks) << "the term's buffer freed";
    }
}

TEST_F(Ov19ChangesTest, TextListGainsListsTheEntriesBetweenTheLoweredAndTheNewField) {
    Plant32(0x0238CB24, 2048);
    Plant32(0x0238CB28, 0x750);
    Plant32(0x0238CCE0, 0x02212900);
    Plant32(0x0238CCE4, 0x02212910);
    Plant32(0x0238CCE8, 0x751);
    PlantString(0x02212900, "/");
    PlantString(0x02212910, "-");
    std::vector<std::array<u32, 4>> formats; // reference, number, size and flags of the last pass
    Through(TextTagFormat_routine.address, &TextTagFormat, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        formats.push_back({fen::Ld32(params), fen::Ld32(params + 36), r[1], r[3]});
    });
    std::vector<std::array<u32, 3>> built; // (list, kind, threshold) of each list built
    Through(IdRowListBuild_routine.address, &IdRowListBuild, [&](u32* r) { built.push_back({r[0], r[1], r[2]}); });
    Put16(m + kMemberHalf8, 53);
    // A kind past a byte, with the same id row: the lists are built for the whole halfword.
    constexpr u32 kKind = 0x100 + kKindRowed;
    Fill(kKindTable + roster::kKindEntrySize * kKind, roster::kKindEntrySize, 0);
    Put16(m + kMemberKind, kKind);
    struct Case {
        u32 lower;
        std::string text;
        u32 bits;
    } cases[] = {{3, "T1872/-T1873", 1u << 5}, {0, "T1872", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        formats.clear();
        built.clear();
        Fill(m + kMemberEntryBits, 12, 0);
        const size_t blocks = LiveBlocks().size();
        Plant32(block + kStResultKind, 0xA5A5A5A5); // a whole word left from before
        Put16(block + kStTextAFlags, 0x7777);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov19TextListGains_routine, {c.lower}).r0, 1u);
        // In the screen's block and the member: text A with its style and kind, the entry
        // reached (id 5, between 50 and 53) marked.
        std::vector<u8> text(c.text.begin(), c.text.end());
        text.push_back(0);
        watch.ExpectChangesWithin({{block, block + kStEndArgument + 4}, {m, m + roster::kMemberSize}},
                                  {{block + kStTextA, text},
                                   fentest::At16(block + kStTextAFlags, kTextStyle),
                                   fentest::At32(block + kStResultKind, 1),
                                   fentest::At32(m + kMemberEntryBits, c.bits)});
        ASSERT_FALSE(formats.empty());
        EXPECT_EQ(formats.back(), (std::array<u32, 4>{kMemberId | kMemberReference, 4, kTextSize, kTextStyle}));
        EXPECT_EQ(LiveBlocks().size(), blocks);
        // The lists below the lowered field and at the field now, side by side in one buffer.
        if (c.lower != 0) {
            ASSERT_EQ(built.size(), 2u);
            EXPECT_EQ(built[1][0], built[0][0] + 69);
            EXPECT_EQ(built[0][1], kKind);
            EXPECT_EQ(built[1][1], kKind);
            EXPECT_EQ(built[0][2], 50u);
            EXPECT_EQ(built[1][2], 53u);
        } else {
            EXPECT_TRUE(built.empty());
        }
    }
}

TEST_F(Ov19ChangesTest, TextWithValueCountsFromTheMembersByte1) {
    Plant32(0x0238CBBC, 0x760);
    Put8(m + kMemberLevelByte, 40);
    Plant32(block + kStResultKind, 6);
    std::vector<std::array<u32, 5>> seen;
    Through(TextFormatById_routine.address, &TextFormatById, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        seen.push_back({r[0], r[2], fen::Ld32(params), fen::Ld32(params + 36), fen::Ld32(params + 40)});
    });
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov19TextWithValue_routine, {0x10005}); // an amount past 16 bits
    // Text A alone, its kind left as it was.
    watch.ExpectChangesWithin(
        {{block, block + kStEndArgument + 4}, {m, m + roster::kMemberSize}},
        {{block + kStTextA, {'T', '1', '8', '8', '8', 0}}, fentest::At16(block + kStTextAFlags, kTextStyle)});
    ASSERT_EQ(CallsTo(kSoundTarget).size(), 1u);
    EXPECT_EQ(CallsTo(kSoundTarget)[0].r0, 1u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::array<u32, 5>{block + kStTextA, 0x760, kMemberId | kMemberReference, 0x1002D, 516}));
}

class Ov19ApplyCategoryTest : public Ov19ChangesTest {
protected:
    void SetUp() override {
        Ov19ChangesTest::SetUp();
        Plant32(block + kStResultKind, 9);
        Put8(m, roster::kInUse); // an ordinary member: no role of the mode
        Ov19Fake(Ov19TextChanges_routine.address, [this](u32* r) {
            toldRequests.clear();
            for (u32 i = 0; i < 6; i++) toldRequests.push_back(static_cast<s16>(Peek16(r[0] + 2 * i)));
            toldApplied = Applied(r[0]);
            toldMode = Peek32(r[0] + kCrMode);
            for (u32 i = 0; i < 6; i++) toldChanged[i] = Peek8(r[0] + kCrChanged + i);
        });
        ForgetCalls();
    }
    // The category's whole effect on the state block: the result cleared first (kind, text styles and both
    // texts emptied), then `rows`.
    void Category(u32 c, const std::vector<fentest::ChangedBytes>& rows) {
        Plant32(block + kStCategory, c);
        // The state words and the frame counter with their upper bytes set: each store must cover them.
        Plant32(block + kStState, 0x5A5A0001);
        Plant32(block + kStMenuState, 0x5A5A0026);
        Plant32(block + kStResumeState, 0x5A5A0055);
        Put16(block + kStFrameCounter, 0x0909);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov19ApplyCategory_routine, {});
        watch.ExpectChangesWithin({{block, block + kStEndArgument + 4}},
                                  std::vector{fentest::At32(block + kStResultKind, 0),
                                              fentest::At16(block + kStTextAFlags, kTextStyle),
                                              fentest::At16(block + kStTextBFlags, kTextStyle),
                                              fentest::At8(block + kStTextA, 0), fentest::At8(block + kStTextB, 0)} +
                                      rows);
    }
    std::vector<fentest::ChangedBytes> Changed() {
        return {fentest::At32(block + kStMenuState, kMenuEnd), fentest::At32(block + kStResumeState, kMenuPostStatus),
                fentest::At32(block + kStState, kStateResults)};
    }
    std::vector<fentest::ChangedBytes> PostedStatus() {
        return {fentest::At16(block + kStFrameCounter, 0), fentest::At32(block + kStMenuState, kMenuAwaitRequest),
                fentest::At32(block + kStResumeState, kMenuAfterUse),
                fentest::At32(block + kStState, kStateKindUnchecked)};
    }
    std::vector<s32> toldRequests;
    std::array<s32, 6> toldApplied{};
    u32 toldMode = 0;
    std::array<u32, 6> toldChanged{};
};

TEST_F(Ov19ApplyCategoryTest, Categories0And2PostTheMembersStatus) {
    for (u32 c : {0u, 2u}) {
        SCOPED_TRACE(c);
        Category(c, PostedStatus());
        EXPECT_EQ(Count(Ov19TextChanges_routine.address), 0u);
    }
}

TEST_F(Ov19ApplyCategoryTest, Category1AppliesTheRecordsRow) {
    Put16(Row(4) + kRowId, 120);
    const s32 changes[6] = {10, 0, -5, 0, 2, 0};
    for (u32 i = 0; i < 6; i++) Put16(Row(4) + kRowChanges + 2 * i, static_cast<u32>(changes[i]));
    Put16(block + kStChosenRecId, 120);
    Category(1, Changed());
    EXPECT_EQ(Fields(), (std::array<u32, 6>{510, 50, 95, 253, 3, 255}));
    EXPECT_EQ(toldRequests, (std::vector<s32>{10, 0, -5, 0, 2, 0}));
    EXPECT_EQ(toldApplied, (std::array<s32, 6>{10, 0, -5, 0, 2, 0}));
    EXPECT_EQ(toldMode, kApplyAll);
    EXPECT_EQ(toldChanged, (std::array<u32, 6>{1, 0, 1, 0, 1, 0})) << "each field's own changed byte";
    // A row that asks for nothing ends the use without a change.
    for (u32 i = 0; i < 6; i++) Put16(Row(4) + kRowChanges + 2 * i, 0);
    ForgetCalls();
    Category(1, PostedStatus());
    EXPECT_EQ(Count(Ov19TextChanges_routine.address), 0u);
}

TEST_F(Ov19ApplyCategoryTest, Categories3And4HandOverToTheirChains) {
    struct Case {
        u32 category, menuState;
    } cases[] = {{3, kMenuPickedKind}, {4, kMenuPickedKindB}};
    for (const Case& c : cases) {
        ForgetCalls();
        Category(c.category,
                 {fentest::At16(block + kStFrameCounter, 0), fentest::At32(block + kStMenuState, c.menuState)});
        EXPECT_EQ(Count(kPromptTarget), 1u) << "the prompt left";
    }
}

TEST_F(Ov19ApplyCategoryTest, Category5DrawsAnOpenOutcomeCode) {
    // Open codes 87 and 95 (positions 10 and 13 of the id table); 93 has a value.
    const u8 rows[6][2] = {{87, 0}, {93, 0}, {95, 0}, {96, 9}, {97, 9}, {98, 9}};
    for (u32 i = 0; i < 6; i++) {
        Put8(kOutcomeRows + 2 * i, rows[i][0]);
        Put8(kOutcomeRows + 2 * i + 1, rows[i][1]);
        Put8(kIdTable213 + 10 + i, rows[i][0]);
    }
    Put8(kIdValues + 0x143 + 93, 1);
    Returns(GameVarDerived49_routine.address, 3);
    Returns(GameVarFlag54_routine.address, 0);
    Spy(GameVarSwitch4_routine.address);
    Spy(TextPromptInit_routine.address);
    Plant32(0x0238D30C, 0x770);
    for (u32 seed : {0u, 0x1234u, 0xFFFFu}) {
        SCOPED_TRACE(seed);
        ForgetCalls();
        Put16(kRandState, seed);
        Rand16Model model{seed};
        const u32 code = model.Below(2) == 0 ? 87 : 95;
        const size_t blocks = LiveBlocks().size();
        Category(5, {fentest::At8(block + kStOutcomeCode, code), fentest::At32(block + kStMenuState, kMenuOutcome)});
        const auto sw = CallsTo(GameVarSwitch4_routine.address);
        ASSERT_EQ(sw.size(), 1u);
        EXPECT_EQ(sw[0].r0, code == 87 ? 10u : 12u) << "the code's id-table position";
        EXPECT_EQ(sw[0].r1, 3u);
        const auto prompt = CallsTo(TextPromptInit_routine.address);
        ASSERT_EQ(prompt.size(), 1u);
        EXPECT_EQ(prompt[0].r0, kTextStyle);
        EXPECT_EQ(prompt[0].r1, 0x770u);
        EXPECT_EQ(prompt[0].r2, 0u);
        EXPECT_EQ(LiveBlocks().size(), blocks) << "the candidates' buffer freed";
    }
}

TEST_F(Ov19ApplyCategoryTest, Category6RaisesOneRandomField) {
    for (u32 seed : {0u, 0x0100u, 0x4321u, 0x8000u, 0xFFFFu}) {
        SCOPED_TRACE(seed);
        ForgetCalls();
        SetFields({500, 50, 100, 200, 1, 254});
        Put16(kRandState, seed);
        Rand16Model model{seed};
        const u32 field = model.Below(6);
        const u32 amount = model.Range(2, 6);
        ASSERT_LT(field, 6u);
        std::array<u32, 6> expected{500, 50, 100, 200, 1, 254};
        const u32 bound = field < 2 ? 999 : 255;
        expected[field] = std::min(expected[field] + amount, bound);
        Category(6, Changed());
        EXPECT_EQ(Fields(), expected) << "field " << field << " by " << amount;
        std::vector<s32> requests(6, 0);
        requests[field] = static_cast<s32>(amount);
        EXPECT_EQ(toldRequests, requests);
        EXPECT_EQ(toldMode, 2u);
    }
}

TEST_F(Ov19ApplyCategoryTest, CategoriesAbove6OnlyClearTheResult) {
    Category(7, {});
    EXPECT_TRUE(CallOrder().empty());
}

} // namespace
} // namespace changes_test
