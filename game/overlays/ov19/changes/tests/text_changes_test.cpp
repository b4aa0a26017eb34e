// The text of the applied changes over the real text formatting and list
// difference: the mode's header, one line per applied change with the field's
// name and the amount, the entries a gain of field +8 brought, the result kind
// by the last change's sign, and text B kept within its 1024 bytes.
#include <string>
#include <vector>

#include "game/overlays/ov19/tests/record_screen_fixture.h"

namespace text_changes_test {
namespace {
using namespace ov19test;

constexpr u32 kMemberId = 2;
constexpr u32 kRecord = 0x02212000, kTables = 0x02212200;
constexpr u32 kHeaders = kTables, kNames = kTables + 0x20, kListLines = kTables + 0x40,
              kUnchangedLines = kTables + 0x60, kChangedLines = kTables + 0x80;
// Text ids: the header and line ids add the mode, the names the field.
constexpr u32 kHeaderId = 0x100, kNameId = 0x110, kListLineId = 0x120, kUnchangedLineId = 0x130,
              kChangedLineId = 0x140, kDiffLineId = 0x751;

std::string T(u32 id) { return "T" + std::to_string(id); }

class TextChangesTest : public RecordScreenTest {
protected:
    struct Line {
        u32 id, number;
        std::string name;
        bool operator==(const Line&) const = default;
    };

    void SetUp() override {
        RecordScreenTest::SetUp();
        block = MakeBlock();
        Plant32(block + kStMemberId, kMemberId);
        m = Member(kMemberId);
        Put16(m + kMemberKind, kKindRowed);
        Fill(m + kMemberEntryBits, 12, 0);
        Plant32(0x020258C0, TextLoadById_routine.address);
        Plant32(0x0238D0C0, 2048);
        const u32 tables[][3] = {{0x0238D0C4, kHeaders, kHeaderId},
                                 {0x0238D0C8, kNames, kNameId},
                                 {0x0238D0CC, kListLines, kListLineId},
                                 {0x0238D0D0, kUnchangedLines, kUnchangedLineId},
                                 {0x0238D0D4, kChangedLines, kChangedLineId}};
        for (const auto& [pool, table, id] : tables) {
            Plant32(pool, table);
            for (u32 k = 0; k < 6; k++) Put16(table + 2 * k, id + k);
        }
        for (u32 i = 0; i < 6; i++) ov29services::texts[kNameId + i] = "F" + std::to_string(i);
        // The list difference's separator, indent and line.
        Plant32(0x0238CCE0, 0x02212900);
        Plant32(0x0238CCE4, 0x02212910);
        Plant32(0x0238CCE8, kDiffLineId);
        PlantString(0x02212900, "/");
        PlantString(0x02212910, "-");
        Fill(kRecord, kChangeRecordBytes, 0);
        Through(TextFormatById_routine.address, &TextFormatById, [this](u32* r) {
            const u32 params = fen::StackArg(0);
            const u32 name = fen::Ld32(params + 56);
            lines.push_back({r[2], fen::Ld32(params + 36), name != 0 ? String(name) : ""});
            EXPECT_EQ(fen::Ld32(params), kMemberId | kMemberReference);
            EXPECT_EQ(r[1], 256u);
            EXPECT_EQ(r[3], 0u);
        });
        Through(TextTagFormat_routine.address, &TextTagFormat, [this](u32* r) {
            // Only the lines after the header: the formatting by id passes through here too.
            if (r[0] - (block + kStTextB + 1) >= kTextSize - 1) return;
            appended++;
            EXPECT_EQ(r[3], kTextStyle);
            EXPECT_EQ(fen::Ld32(fen::StackArg(0) + 36), 4u) << "the fresh block's number";
        });
        PlantString(block + kStTextA, "old A");
        Plant32(block + kStResultKind, 9);
        ForgetCalls();
    }
    void Change(u32 i, s32 applied, bool changed) {
        Put16(kRecord + kCrApplied + 2 * i, static_cast<u32>(applied));
        Put8(kRecord + kCrChanged + i, changed ? 1 : 0);
    }
    void Run(u32 mode) {
        Plant32(kRecord + kCrMode, mode);
        lines.clear();
        appended = 0;
        const size_t blocks = LiveBlocks().size();
        Call(Ov19TextChanges_routine, {kRecord});
        EXPECT_EQ(LiveBlocks().size(), blocks) << "the buffer freed";
    }
    std::string TextB() { return String(block + kStTextB); }
    // `changes`: text A emptied, text B with its ending zero, both flags and the result kind; and the
    // heap's and the text ring's own bytes off the state block (the buffer given back is checked by Run).
    static std::vector<fentest::ChangedBytes> Text(u32 at, const std::string& text) {
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return {{at, bytes}};
    }
    void ExpectEffect(fentest::MemoryWatch& watch, const std::string& textB, u32 kind,
                      std::vector<fentest::ChangedBytes> more = {}) {
        using namespace ov29services;
        std::vector<fentest::ChangedBytes> changes = Text(block + kStTextB, textB);
        changes.push_back(fentest::At8(block + kStTextA, 0));
        changes.push_back(fentest::At16(block + kStTextAFlags, kTextStyle));
        changes.push_back(fentest::At16(block + kStTextBFlags, kTextStyle));
        changes.push_back(fentest::At32(block + kStResultKind, kind));
        changes.insert(changes.end(), more.begin(), more.end());
        // The heap's record and region but for the state block, and the text scratch.
        for (const fentest::ChangedBytes& c : watch.AsLeftWithin({{kHeapRecord, kHeapEntries + 24 * kHeapCapacity},
                                                                  {kHeapRegion, block},
                                                                  {block + kStateSize, kHeapRegion + kHeapBytes},
                                                                  {kTextRing, kTextRing + 8},
                                                                  {kTextScratch, kTextScratch + 8 * kTextSlotBytes}}))
            changes.push_back(c);
        watch.ExpectChanges(changes);
        // The kind is a word and the flags halfwords: stored over the cleared ones, their width shows only here.
        watch.ExpectFieldWidths([this](u32 a) -> u32 {
            return a == block + kStResultKind ? 4 : a == block + kStTextAFlags || a == block + kStTextBFlags ? 2 : 0;
        });
    }

    u32 block = 0, m = 0;
    std::vector<Line> lines; // TextFormatById's (id, number, name) in order
    u32 appended = 0;        // the lines formatted into text B
};

TEST_F(TextChangesTest, OneLinePerAppliedChangeUnderTheModesHeader) {
    Change(0, 5, true);
    Change(2, -3, true);
    Change(3, 2, false);
    Put16(block + kStTextBFlags, 0x5A5A);
    Plant32(kRecord + kCrMode, 1); // before the watch: Run plants it again
    fentest::MemoryWatch watch = WatchMemory();
    Run(1);
    // The last change a raise: kind 1.
    ExpectEffect(watch,
                 T(kHeaderId + 1) + "\n" + T(kChangedLineId + 1) + "\n" + T(kChangedLineId + 1) + "\n" +
                     T(kUnchangedLineId + 1),
                 1);
    EXPECT_EQ(lines, (std::vector<Line>{{kHeaderId + 1, 0, ""},
                                        {kChangedLineId + 1, 5, "F0"},
                                        {kChangedLineId + 1, 3, "F2"},
                                        {kUnchangedLineId + 1, 2, "F3"}}))
        << "the header formatted with the block before any name is set";
    EXPECT_EQ(TextB(), T(kHeaderId + 1) + "\n" + T(kChangedLineId + 1) + "\n" + T(kChangedLineId + 1) + "\n" +
                           T(kUnchangedLineId + 1));
    EXPECT_EQ(appended, 3u);
    EXPECT_EQ(Peek16(block + kStTextBFlags), kTextStyle);
    EXPECT_EQ(String(block + kStTextA), "") << "the result cleared first";
    EXPECT_EQ(Peek32(block + kStResultKind), 1u) << "the last change was a raise";
    // The last change a lowering.
    Change(3, 0, false);
    Change(4, -1, true);
    Run(1);
    EXPECT_EQ(Peek32(block + kStResultKind), 2u);
}

TEST_F(TextChangesTest, AGainOfField8ListsTheEntriesItBrought) {
    // Entry 5 is in list B only.
    Plant32(kRecord + kCrCountA, 1);
    PlantBytes(kRecord + kCrListA, {3});
    Plant32(kRecord + kCrCountB, 2);
    PlantBytes(kRecord + kCrListB, {3, 5});
    const std::string line = "\n" + T(kListLineId + 2);
    struct Case {
        s32 applied;
        bool changed;
        std::string text;
        u32 bits, kind;
    } cases[] = {
        {3, true, line + "/-" + T(kDiffLineId), 1u << 5, 1},
        {3, false, line, 0, 1},
        {-3, true, line, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applied);
        SCOPED_TRACE(c.changed);
        Fill(m + kMemberEntryBits, 12, 0);
        Change(1, c.applied, c.changed);
        Plant32(kRecord + kCrMode, 2);
        fentest::MemoryWatch watch = WatchMemory();
        Run(2);
        ExpectEffect(watch, T(kHeaderId + 2) + c.text, c.kind, {fentest::At32(m + kMemberEntryBits, c.bits)});
        EXPECT_EQ(TextB(), T(kHeaderId + 2) + c.text) << "field +8's line whether or not it changed";
        EXPECT_EQ(Peek32(m + kMemberEntryBits), c.bits);
        EXPECT_EQ(Peek32(block + kStResultKind), c.kind);
    }
}

TEST_F(TextChangesTest, TextBNeverRunsPastItsEnd) {
    // Five lines of 255 characters and field +8's short one after the header:
    // the last long line is cut at text B's last byte, the one after it finds
    // no room.
    ov29services::texts[kChangedLineId + 1] = std::string(300, 'x');
    for (u32 i = 0; i < 6; i++) Change(i, 1, i != 1);
    Plant32(block + kStTextB + kTextSize, 0x5A5A5A5A);
    Run(1);
    const std::string text = TextB();
    EXPECT_EQ(text.size(), kTextSize - 1);
    EXPECT_EQ(Peek32(block + kStTextB + kTextSize), 0x5A5A5A5Au) << "the word after text B";
    EXPECT_EQ(appended, 5u);
    EXPECT_EQ(text.substr(0, 5), T(kHeaderId + 1) + "\n");
    EXPECT_EQ(text.substr(4 + 256, 5), "\n" + T(kListLineId + 1));
    EXPECT_EQ(Peek32(block + kStResultKind), 1u);
}

} // namespace
} // namespace text_changes_test
