// Text records, parameter entries and the character-code conversions over
// planted code tables.
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace {

constexpr u32 kLinear = 0x02180000, kKeys = 0x02181000, kResults = 0x02182000;

class TextRecordsTest : public Text2Test {
protected:
    // Game characters and their codes: one-byte characters map to 0x100 + byte,
    // two-byte ones (lead 0x82) to 0xA000 + trail byte, codes with the top bit set.
    std::vector<std::pair<u32, u32>> table;

    void SetUp() override {
        Text2Test::SetUp();
        for (u32 c = 0x20; c < 0x7F; c++) table.push_back({c, 0x100 + c});
        for (u32 t = 0x40; t < 0x40 + 220 - 95; t++) table.push_back({0x8200 | t, 0xA000 + t});
        for (u32 i = 0; i < table.size(); i++) {
            Put16(kLinear + 4 * i, table[i].first);
            Put16(kLinear + 4 * i + 2, table[i].second);
        }
        Plant32(0x02025548, kLinear);
        // The sorted table: by code (already ascending here).
        for (u32 i = 0; i < table.size(); i++) {
            Put16(kKeys + 4 * i, table[i].second);
            Put16(kResults + 4 * i, table[i].first);
        }
        Plant32(0x020255CC, static_cast<u32>(table.size()));
        Plant32(0x020255D0, kKeys);
        Plant32(0x020255D4, kResults);
        Fake<TextCharToGlyph_routine.address>([](u32* r) { return 0x100 + r[0]; });
        // One character from a cursor, '~' escapes decoded.
        Fake<TextNextChar_routine.address>([](u32* r) {
            EXPECT_EQ(r[0], r[13]) << "the cursor is the converter's frame slot at its SP";
            u32 p = RecompRead32(r[0]);
            u32 c = RecompRead8(p++);
            if (c == '~') {
                auto hex = [](u32 d) { return d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10; };
                c = hex(RecompRead8(p)) * 16 + hex(RecompRead8(p + 1));
                p += 2;
            }
            RecompWrite32(r[0], p);
            return c;
        });
    }
    u32 Wide(const std::vector<u32>& codes) {
        const u32 a = Reserve(2 * static_cast<u32>(codes.size()) + 2);
        for (size_t i = 0; i < codes.size(); i++) Put16(a + 2 * static_cast<u32>(i), codes[i]);
        return a;
    }
    // Rows of 16-bit codes from a.
    static std::vector<ChangedBytes> HalfRows(u32 a, const std::vector<u32>& codes) {
        std::vector<ChangedBytes> rows;
        for (size_t i = 0; i < codes.size(); i++) rows.push_back(At16(a + 2 * static_cast<u32>(i), codes[i]));
        return rows;
    }
    std::vector<u32> Halves(u32 a, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Peek16(a + 2 * i));
        return out;
    }
};

TEST_F(TextRecordsTest, RecordArraysAndPlaceholder) {
    Plant32(0x02024FC4, 0x02150000);
    Plant32(0x02024FD4, 0x02160000);
    EXPECT_EQ(CallChanging(TextBuffer128At_routine, {0}, {}), 0x02150000u);
    EXPECT_EQ(CallChanging(TextBuffer128At_routine, {3}, {}), 0x02150000u + 384);
    EXPECT_EQ(CallChanging(TextBuffer128B_routine, {5}, {}), 0x02160000u + 640);
    const u32 d = Reserve(8);
    Fill(d, 8, 0xCC);
    MemoryWatch watch = WatchMemory();
    Call(TextSetUnknown_routine, {d});
    watch.ExpectChanges({{d, {'?', '?', '?', 0}}});
}

TEST_F(TextRecordsTest, SlotEntrySetFillsOnlyTheGivenParts) {
    const u32 halves = Reserve(100), flags = Reserve(100), words = Reserve(100);
    Plant32(0x02025070, halves);
    Plant32(0x02025074, flags);
    Plant32(0x02025078, words);
    const u32 h = Wide({0x1111, 0x2222, 0x3333});
    const u32 w = Reserve(12);
    for (u32 i = 0; i < 3; i++) Plant32(w + 4 * i, 0xA0000000 + i);
    struct Case {
        u32 halvesArg, wordsArg;
        bool halvesWritten, wordsWritten;
        u32 flag;
    } cases[] = {{h, w, true, true, 1}, {h, 0, true, false, 0}, {0, w, false, true, 1}, {0, 0, false, false, 0}};
    for (const Case& c : cases) {
        Fill(halves + 40, 6, 0xEE);
        Fill(words + 40, 12, 0xEE);
        Put8(flags + 40, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(TextSlotEntrySet_routine, {2, c.halvesArg, c.wordsArg});
        std::vector<ChangedBytes> changes{At8(flags + 40, c.flag)}; // the second write decides
        for (u32 i = 0; i < 3; i++) {
            if (c.halvesWritten) changes.push_back(At16(halves + 40 + 2 * i, 0x1111 * (i + 1)));
            if (c.wordsWritten) changes.push_back(At32(words + 40 + 4 * i, 0xA0000000 + i));
        }
        watch.ExpectChanges(changes);
    }
}

TEST_F(TextRecordsTest, ForwardZeroArgsJumpsWithValueInR1) {
    Plant32(0x02024948, 0x02100000);
    Fake<0x02100000>([](u32* r) { return r[0] + r[1] * 2 + r[2] * 4; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TextForwardZeroArgs_routine, {21}).r0, 42u);
    watch.ExpectUnchanged();
    ExpectCallsTo(0x02100000, {{0, 21, 0}});
}

TEST_F(TextRecordsTest, CharsToWideTerminatesOnlyWithTwoPositionsLeft) {
    struct Case {
        const char* src;
        u32 n;
        u32 written;
        bool terminated;
    } cases[] = {{"abcd", 5, 4, false}, {"abc", 5, 3, true}, {"abcdef", 3, 3, false},      {"ab", 0, 0, false},
                 {"", 2, 0, true},      {"a", 1, 1, false},  {"ab", 0xFFFFFFFF, 0, false}, {"a\xC1", 5, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " n " << c.n);
        const u32 d = Reserve(32), src = Str(c.src);
        Fill(d, 32, 0xEE);
        callLog.calls.clear();
        std::vector<u32> codes;
        std::vector<ArgList> chars;
        for (u32 i = 0; i < c.written; i++) {
            codes.push_back(0x100u + static_cast<u8>(c.src[i]));
            chars.push_back({static_cast<u8>(c.src[i])});
        }
        if (c.terminated) codes.push_back(0);
        CallChanging(TextCharsToWide_routine, {d, src, c.n}, HalfRows(d, codes));
        ExpectCallsTo(TextCharToGlyph_routine, chars);
    }
}

TEST_F(TextRecordsTest, EscapedConversionsDecodeAndBound) {
    const u32 d = Reserve(32), text = Str("a~42c");
    Fill(d, 32, 0xEE); // the terminator's both bytes show
    MemoryWatch escaped = WatchMemory();
    EXPECT_EQ(Call(TextCharsToWideEscaped_routine, {d, text}).r0, d);
    escaped.ExpectChanges(HalfRows(d, {0x161, 0x142, 0x163, 0}));
    ExpectCallsTo(TextCharToGlyph_routine, {{'a'}, {0x42}, {'c'}});

    struct Case {
        const char* src;
        u32 n, terminate, count;
        bool terminated;
    } cases[] = {{"abc", 5, 1, 3, true},  {"abc", 5, 0, 3, false}, {"abcdef", 2, 1, 2, false},
                 {"abc", 3, 1, 3, false}, {"abc", 4, 1, 3, true},  {"abc", 0xFFFFFFFF, 1, 0, false},
                 {"", 1, 1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " n " << c.n << " terminate " << c.terminate);
        const u32 e = Reserve(32), src = Str(c.src);
        Fill(e, 32, 0xEE);
        std::vector<u32> codes;
        for (u32 i = 0; i < c.count; i++) codes.push_back(0x100u + static_cast<u8>(c.src[i]));
        if (c.terminated) codes.push_back(0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextCharsToWideEscapedN_routine, {e, src, c.n, c.terminate}).r0, e + 2 * c.count);
        watch.ExpectChanges(HalfRows(e, codes));
    }
}

TEST_F(TextRecordsTest, SortedAndLinearLookupsAgreeOverEveryCode) {
    for (u32 code = 0; code < 0x10000; code += (code < 0x2200 || (code >= 0xA000 && code < 0xA200) ? 1 : 97)) {
        const u32 linear = Call(TextWideToCharCode_routine, {code}).r0;
        const u32 sorted = Call(TextWideToCharCodeSorted_routine, {code}).r0;
        u32 expected = code == 0 || code == 10 ? code : 0;
        for (auto& [c, k] : table)
            if (k == code) expected = c;
        ASSERT_EQ(linear, expected) << std::hex << code;
        ASSERT_EQ(sorted, expected == 0 && code != 0 ? '?' : expected) << std::hex << code;
    }
}

TEST_F(TextRecordsTest, SortedLookupNeverReadsPastTheTable) {
    // A key past the count that would match if the final check read it.
    Plant32(0x020255CC, 3);
    Put16(kKeys + 12, 0x7777);
    Put16(kResults + 12, 'X');
    EXPECT_EQ(CallChanging(TextWideToCharCodeSorted_routine, {0x7777}, {}), static_cast<u32>('?'));
    // Both lookups store nothing: the codes kept as they are, the first and last entries, a miss.
    for (auto [code, want] : std::initializer_list<std::pair<u32, u32>>{{0, 0}, {10, 10}, {0x120, 0x20}, {0x1FF, 0}})
        EXPECT_EQ(CallChanging(TextWideToCharCode_routine, {code}, {}), want) << code;
    Plant32(0x020255CC, static_cast<u32>(table.size()));
    EXPECT_EQ(CallChanging(TextWideToCharCodeSorted_routine, {table.back().second}, {}), table.back().first);
}

TEST_F(TextRecordsTest, WideToCharsWritesLeadBytesFirstAndBoundsByCodes) {
    const u32 src = Wide({0x141, 0xA041, 0x142, 0});
    struct Case {
        u32 n, terminate;
        std::vector<u8> expected;
        u32 end;
    } cases[] = {
        {8, 1, {'A', 0x82, 0x41, 'B', 0}, 4},
        {8, 0, {'A', 0x82, 0x41, 'B'}, 4},
        {2, 1, {'A', 0x82, 0x41}, 3},
        {3, 1, {'A', 0x82, 0x41, 'B'}, 4},
        {1, 1, {'A'}, 1},
        {0xFFFFFFFF, 1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.terminate);
        const u32 d = Reserve(16);
        Fill(d, 16, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextWideToChars_routine, {d, src, c.n, c.terminate}).r0, d + c.end);
        watch.ExpectChanges({{d, c.expected}});
    }
}

TEST_F(TextRecordsTest, WideToCharsUnescapedDecodesAfterConversion) {
    const u32 src = Wide({0x17E, 0x134, 0x131, 0x162, 0});
    const u32 d = Reserve(16);
    Fill(d, 16, 0xEE);
    CallChanging(TextWideToCharsUnescaped_routine, {d, src, 8}, {{d, {'A', 'b', 0}}});
}

TEST_F(TextRecordsTest, WideToCharsGlyphMarksMissingGlyphs) {
    // The halfword after each glyph's first is not part of the comparison.
    const u32 present = Wide({0x0041, 0xFFFF}), missing = Wide({0xFFFF, 0x0041});
    Plant32(0x02025780, 0xFFFF);
    Fake<TextGlyphFind_at_02025C7C_routine.address>(
        [present, missing](u32* r) { return r[0] == 'B' ? missing : present; });
    const u32 src = Wide({0x141, 0x142, 0xA041, 0});
    const u32 d = Reserve(16);
    Fill(d, 16, 0xEE);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TextWideToCharsGlyph_routine, {d, src, 8}).r0, d + 5);
    watch.ExpectChanges({{d, {'A', 0x81, 0x48, 0x82, 0x41}}});
    ExpectCallsTo(TextGlyphFind_at_02025C7C_routine, {{'A'}, {'B'}, {0x8241}});
    // At most n codes, no terminator.
    Fill(d, 16, 0xEE);
    MemoryWatch bounded = WatchMemory();
    EXPECT_EQ(Call(TextWideToCharsGlyph_routine, {d, src, 1}).r0, d + 1);
    bounded.ExpectChanges({At8(d, 'A')});
    EXPECT_EQ(Call(TextWideToCharsGlyph_routine, {d, src, 0xFFFFFFFF}).r0, d);
}

} // namespace
} // namespace text2test
