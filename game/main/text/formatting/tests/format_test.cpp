// Formatting by id, the parameter block, the print wrappers, the tag-name
// matcher and the two number routines, over the real C library's printer.
#include <cstdio>
#include <map>

#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace {

class TextFormatTest : public Text2Test {
protected:
    // The destination over distinct bytes: the text and its terminator are all the call writes.
    void ExpectPrinted(const fen::Routine& routine, std::initializer_list<u32> args, std::initializer_list<u32> stack,
                       u32 dst, const std::string& text, u32 result) {
        SCOPED_TRACE(text);
        PlantDistinct(dst, 64, 3);
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.push_back(0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(routine, args, stack).r0, result);
        watch.ExpectChanges({{dst, bytes}});
    }
};

TEST_F(TextFormatTest, PrintWrappersHandOneArgumentListOverRegistersAndStack) {
    const u32 dst = Reserve(128);
    const u32 fmt = Str("%d,%d,%d,%d,%s");
    const u32 s = Str("end");
    for (const fen::Routine* routine : {&TextPrintFormat_routine, &TextPrintFormat_at_0202378C_routine}) {
        callLog.calls.clear();
        ExpectPrinted(*routine, {dst, fmt, 1, static_cast<u32>(-2)}, {3, 4, s}, dst, "1,-2,3,4,end", 12);
        // The list starts at the pushed r2, right below the caller's three stack words (kept 8-aligned).
        ExpectCallsTo(StrPrintFormatV_routine.address, {{dst, fmt, kStackTop - 16 - 8}});
    }
}

TEST_F(TextFormatTest, FormatByIdFormatsTheScratchTextWithTheCallersBlock) {
    const u32 scratch = Str("text of id");
    Returns<TextByIdToScratch_routine.address>(scratch);
    Returns<TextTagFormat_routine.address>(77);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    const auto out = Call(TextFormatById_routine, {0x02210000, 512, 0x1234, 0x2040}, {0x02220000});
    EXPECT_EQ(out.r0, 77u);
    watch.ExpectUnchanged();
    ExpectCallList({{TextByIdToScratch_routine.address, {0x1234}},
                    {TextTagFormat_routine.address, {0x02210000, 512, scratch, 0x2040, 0x02220000}}});
}

TEST_F(TextFormatTest, ParamBlockInitAndCopy) {
    // The whole block and nothing past it: zeros, then the default speaker.
    std::vector<u8> initial(kParamBlockSize, 0);
    for (u32 i = 0; i < 4; i++) initial[kParamSpeaker + i] = static_cast<u8>(kSpeakerDefault >> (8 * i));
    const u32 block = Reserve(kParamBlockSize + 8);
    PlantDistinct(block, kParamBlockSize + 8, 1);
    MemoryWatch init = WatchMemory();
    Call(ParamBlockInit_routine, {block});
    init.ExpectChanges({{block, initial}});
    // Each word of the block stored once, whole: no clear runs into the next field.
    std::map<u32, u32> stores;
    for (const auto& s : init.Stores()) {
        EXPECT_EQ(s.width, 4u) << std::hex << s.address;
        stores[s.address]++;
    }
    EXPECT_EQ(stores.size(), kParamBlockSize / 4);
    for (auto [at, n] : stores) EXPECT_EQ(n, 1u) << std::hex << at;

    const u32 src = Reserve(kParamBlockSize), dst = Reserve(kParamBlockSize + 8);
    PlantDistinct(src, kParamBlockSize, 4); // every byte its own: a narrow load copied wide shows
    PlantDistinct(dst, kParamBlockSize + 8, 2);
    MemoryWatch copy = WatchMemory();
    Call(ParamBlockCopyOrInit_routine, {dst, src});
    copy.ExpectChanges({{dst, Bytes(src, kParamBlockSize)}});

    PlantDistinct(dst, kParamBlockSize + 8, 3);
    MemoryWatch none = WatchMemory();
    Call(ParamBlockCopyOrInit_routine, {dst, 0});
    none.ExpectChanges({{dst, initial}});
}

TEST_F(TextFormatTest, TagNameMatchIsWholeWord) {
    struct Case {
        const char* name;
        const char* keyword;
        u32 expected;
    } cases[] = {
        {"name]", "name", 1},
        {"name:0]", "name", 1},
        {"name", "name", 1},
        {"names]", "name", 0},
        {"nam]", "name", 0},
        {"nam", "name", 0},
        {"nbme]", "name", 0},
        {"]", "", 1},
        {"\xE9t\xE9]", "\xE9t\xE9", 1}, // bytes past 0x7F on both sides match as they are
    };
    for (const Case& c : cases) {
        const u32 n = Str(c.name), k = Str(c.keyword);
        EXPECT_EQ(CallChanging(TextTagNameMatch_routine, {n, k}, {}), c.expected) << c.name << " vs " << c.keyword;
    }
    // A mismatch ends the match there: low memory that would go on to match the rest of the keyword (from
    // address 0, where a result of 0 would point) changes nothing.
    for (u32 i = 0; i < 4; i++) Put8(i, static_cast<u8>("me]"[i]));
    for (const char* name : {"nbme]", "xame]"})
        EXPECT_EQ(CallChanging(TextTagNameMatch_routine, {Str(name), Str("name")}, {}), 0u) << name;
}

TEST_F(TextFormatTest, PaddedNumberPassesPaddingCountAndDigits) {
    PoolString(0x02023784, "%d");
    PoolString(0x02023788, "<%d>%s");
    struct Case {
        s32 value, width;
        const char* expected;
    } cases[] = {{42, 5, "<3>42"}, {12345, 3, "<0>12345"}, {-7, 4, "<2>-7"}, {0, 0, "<0>0"},
                 {9, -3, "<0>9"},  {42, 2, "<0>42"},       {42, 3, "<1>42"}};
    for (const Case& c : cases) {
        const u32 dst = Reserve(64);
        ExpectPrinted(TextNumberPadded_routine, {dst, static_cast<u32>(c.value), static_cast<u32>(c.width)}, {}, dst,
                      c.expected, dst);
    }
}

TEST_F(TextFormatTest, GroupedNumberInsertsSeparatorsAndCountsPaddingInDigitPositions) {
    PoolString(0x020238C8, "%d");
    PoolString(0x020238CC, "<%d>%s");
    // clang-format off
    struct Case {
        s32 value, width;
        const char* expected;
    } cases[] = {
        {0, 0, "0"},
        {999, 0, "999"},
        {1000, 0, "1[MP]000"},
        {1234567, 0, "1[MP]234[MP]567"},
        {123456, -1, "123[MP]456"},
        {-123456, 0, "-[MP]123[MP]456"}, // the sign counts as a digit
        {5, 7, "<8>5"},                   // 6 digit positions and 2 separators missing
        {1234, 2, "<0>1[MP]234"},         // a width below the digit count pads nothing
        {1234, 7, "<4>1[MP]234"},
        {12, 1, "<0>12"},                 // width 1 is a field: the padded form
        {12, 3, "<1>12"},
        {-1, 0, "-1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const u32 dst = Reserve(64);
        ExpectPrinted(TextNumberGrouped_routine, {dst, static_cast<u32>(c.value), static_cast<u32>(c.width)}, {}, dst,
                      c.expected, dst);
    }
}

TEST_F(TextFormatTest, NumberVeneersSetTheirWidthAndJumpThroughTheirWord) {
    Returns<0x02100000>(0x0BADF00D);
    struct Case {
        const fen::Routine* routine;
        u32 pool, width;
    } cases[] = {{&TextNumberW5_routine, 0x020238DC, 5},
                 {&TextNumberW7_routine, 0x020238FC, 7},
                 {&TextNumberW0A_routine, 0x0202390C, 0},
                 {&TextNumberW0B_routine, 0x0202391C, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        Plant32(c.pool, 0x02100000);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {0x02210000, 3}).r0, 0x0BADF00Du);
        watch.ExpectUnchanged();
        ExpectCallsTo(0x02100000, {{0x02210000, 3, c.width}}); // (destination, value, width)
    }
}

} // namespace
} // namespace text2test
