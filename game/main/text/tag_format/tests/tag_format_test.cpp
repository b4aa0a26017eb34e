// The tag formatter on planted keyword strings, with recording handlers that
// print their arguments, the C library's real formatter behind the game's
// formatted print, and a recording fatal report.
#include <cstdio>

#include "game/main/text/tests/text_fixture.h"

namespace text_test {
namespace {

// The source and the output cross a 64 KiB boundary a few bytes in: a cursor kept as a halfword shows.
constexpr u32 kSrc = 0x0210FFF8, kDst = 0x0211FFF4, kParams = 0x02101000, kStrings = 0x02101100;
constexpr u32 kKeywordTexts = 0x02102000, kFormats = 0x02103000;
constexpr u32 kSpeakerPrefix = 0x02104000;

// The keyword pool words in table order with the keyword planted for each.
// clang-format off
const std::pair<u32, const char*> kKeywordPools[] = {
    {0x02023478, "aname"}, {0x0202347C, "aitem"}, {0x02023488, "bw7"},   {0x0202348C, "bw0"},
    {0x02023490, "ckind"}, {0x02023494, "cvar"},  {0x02023498, "cchar"}, {0x0202349C, "cinit"},
    {0x020234A0, "cfix"},  {0x020234A8, "dnum"},  {0x020234B0, "dhex"},  {0x020234B8, "ddef"},
    {0x020234BC, "eros"},  {0x020234C0, "ew0"},   {0x020234C4, "fsig"},  {0x020234C8, "gsel"},
    {0x020234CC, "gshort"}, {0x020234D0, "gw5"},  {0x020234D4, "gven"},  {0x020234D8, "hero"},
    {0x020234DC, "item"},  {0x020234E0, "kind"},  {0x020234E4, "name"},  {0x020234E8, "nvar"},
    {0x020234EC, "mname"}, {0x020234F0, "mnum"},  {0x020234F8, "mrate"}, {0x020234FC, "mhalf"},
    {0x02023500, "p1"},    {0x02023504, "p2"},    {0x02023508, "p3"},    {0x0202350C, "poff"},
    {0x02023510, "roff"},  {0x02023514, "rcopy"}, {0x02023518, "sitem"}, {0x0202351C, "sz"},
    {0x02023520, "sn"},    {0x02023524, "snum"},  {0x0202352C, "toff"},  {0x02023530, "tname"},
    {0x02023534, "tfwd"},  {0x02023538, "tvar"},  {0x0202353C, "time"},  {0x02023544, "vpad"},
    {0x02023548, "vfmt"},  {0x02023554, "vitem"}, {0x02023558, "woff"},  {0x0202355C, "wcopy"},
};
// clang-format on
// Control keywords: two restarts, the line break and the stop tag.
const std::pair<u32, const char*> kControlPools[] = {
    {0x02023560, "CS"}, {0x02023564, "CLR"}, {0x02023568, "CR"}, {0x0202356C, "STOP"}};
const std::pair<u32, const char*> kFormatPools[] = {
    {0x020234AC, "%d"},     {0x020234B4, "%x"},           {0x020234F4, "m%d"},
    {0x02023528, "s%d"},    {0x02023540, "%u:%02u:%02u"}, {0x0202354C, "%*d"},
    {0x02023550, "(%s)"},   {0x020234A4, "FIXED"},        {0x0202346C, "<"},
    {0x02023470, ">"},      {0x02023474, "__"},           {0x02023570, "bad %c"},
    {0x02023484, "unknown"}};

// Every handler prints its target's low half-word and r1 to r3.
std::string HandlerText(u32 address, const u32* r) {
    char text[64];
    std::snprintf(text, sizeof text, "{%04x %x %x %x}", address & 0xFFFF, r[1], r[2], r[3]);
    return text;
}
const u32 kHandlers[] = {TextMappedNameByCode_routine.address,   TextItemByCode_routine.address,
                         TextNumberW7_routine.address,           TextNumberW0A_routine.address,
                         TextTagLookupKindName_routine.address,  TextVarStringByCode_routine.address,
                         TextTagLookupCharacter_routine.address, TextTagLookupInitial_routine.address,
                         TextDefNameByCode_routine.address,      TextRosterCheckList_routine.address,
                         TextNumberW0B_routine.address,          TextSignedNumber_routine.address,
                         TextBySelIndex_routine.address,         TextShortCodeByCode_routine.address,
                         TextNumberW5_routine.address,           TextVeneer238e0_routine.address,
                         TextCharacterName_routine.address,      TextKindNameByCode_routine.address,
                         TextVar49Name_routine.address,          TextNameOrBufferByCode_routine.address,
                         TextThresholdRepeatA_routine.address,   TextThresholdRepeatB_routine.address,
                         TextCopyByOffsetA_routine.address,      TextFormatByOffset_routine.address,
                         TextCopyByOffsetB_routine.address,      TextCopyByOffsetC_routine.address,
                         TextNameOrBufferB_routine.address,      TextForwardByCode_routine.address,
                         TextNumberPadded_routine.address,       TextCopyByOffsetD_routine.address,
                         TextCopyByOffsetE_routine.address};

class TagFormatTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        u32 at = kKeywordTexts;
        for (auto [pool, text] : kKeywordPools) PlantPooled(pool, at, text), at += 16;
        for (auto [pool, text] : kControlPools) PlantPooled(pool, at, text), at += 16;
        at = kFormats;
        for (auto [pool, text] : kFormatPools) PlantPooled(pool, at, text), at += 16;
        // Each handler fills its buffer and returns it.
        for (u32 h : kHandlers)
            Stub(h, [h](u32* r) {
                WriteGuestString(r[0], HandlerText(h, r));
                SetsResults(1u << 0);
            });
        // The game's formatted print over the C library's real one.
        // The game's formatted print: the test's own formats, printed on the host.
        Stub(TextPrintFormat_routine, [](u32* r) {
            const std::string format = GuestString(r[1]);
            const u32 stack0 = fen::StackArg(0);
            char text[128];
            if (format == "%u:%02u:%02u")
                std::snprintf(text, sizeof text, "%u:%02u:%02u", r[2], r[3], stack0);
            else if (format == "%*d")
                std::snprintf(text, sizeof text, "%*d", static_cast<int>(r[2]), static_cast<int>(r[3]));
            else if (format == "(%s)")
                std::snprintf(text, sizeof text, "(%s)", GuestString(r[2]).c_str());
            else if (format == "%x")
                std::snprintf(text, sizeof text, "%x", r[2]);
            else
                std::snprintf(text, sizeof text, "%s%d", format.substr(0, format.size() - 2).c_str(),
                              static_cast<int>(r[2]));
            WriteGuestString(r[0], text);
            r[0] = static_cast<u32>(std::string(text).size());
        });
        Stub(DiagnosticFormat_routine);
        // The runtime's division hook (not linked into these tests): quotient and remainder.
        Stub(0x020900B0, [](u32* r) { r[0] = fen::DivU32(r[0], r[1], &r[1]); });
        Stub(TextNameByCode_routine, [this](u32* r) { r[0] = speaker_.empty() ? 0 : kSpeakerPrefix; });
        // P0[i] = 0x10 + i, A[i] = 0x20 + i, B[i] = 0x30 + i, C[i] = "C<i>", speaker 0x60000.
        for (u32 i = 0; i < 4; i++) Plant32(kParams + 4 * i, 0x10 + i);
        for (u32 i = 0; i < 5; i++) {
            Plant32(kParams + 16 + 4 * i, 0x20 + i);
            Plant32(kParams + 36 + 4 * i, 0x30 + i);
            PlantPooled(kParams + 56 + 4 * i, kStrings + 8 * i, "C" + std::to_string(i));
        }
        Plant32(kParams + 76, 0x60000);
    }
    struct Out {
        u32 result;
        std::string text;
    };
    Out Format(const std::string& src, u32 flags = 0, u32 size = 256, u32 params = kParams) {
        PlantString(kSrc, src);
        Fill(kDst, 300, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(TextTagFormat_routine, {kDst, size, kSrc, flags}, {params}).r0;
        EXPECT_EQ(Reg(fen::SP), kStackTop - 8) << "stack balanced";
        // Off its stack the formatter writes only into the destination's size.
        for (const fentest::BusStore& store : watch.Stores())
            EXPECT_TRUE(store.address >= kDst && store.address + store.width <= kDst + size)
                << std::hex << "a store of " << store.width << " bytes at 0x" << store.address;
        return {result, GuestString(kDst, std::min<u32>(size, 300))};
    }
    void Speaker(const std::string& name) {
        speaker_ = name;
        PlantString(kSpeakerPrefix, name);
    }
    std::string speaker_;
};

TEST_F(TagFormatTest, PlainTextLimitsAndControlTags) {
    // clang-format off
    const struct { std::string src; u32 flags, size; u32 result; std::string text; } cases[] = {
        {"", 0, 16, 0, ""},
        {"Hello", 0, 1, 1, ""},
        {"Hello world", 0, 6, 6, "Hello"},
        {"Hello", 0, 6, 5, "Hello"},
        {"a~41\x82\xA0" "b", 0, 16, 7, "a~41\x82\xA0" "b"},
        {"ab\x82\xA0", 0, 3, 2, "ab"},                     // a two-byte code without room is dropped
        {"ab[CR]cd", 0, 16, 8, "ab[CR]cd"},
        {"ab[CR]cd", 0, 5, 5, "ab[C"},                    // cut inside a control tag
        {"x[Q:1:2]y", 0, 16, 9, "x[Q:1:2]y"},             // any control tag is copied through
        {"ab\ncd", 0x40, 16, 2, ""},
        {"\ncd", 0x40, 16, 0, ""},
        {"ab[CR]cd", 0x40, 16, 2, ""},
        {"ab[STOP]cd", 0x100, 16, 2, ""},
        {"ab[STOP]cd", 0, 16, 10, "ab[STOP]cd"},
        {"ab\r\ncd", 0, 16, 6, "ab\r\ncd"},
        {"ab[CR", 0, 16, 5, "ab[CR"},                     // a tag cut off by the end of the text
        {"abcdefghijk[Q:1:2]y", 0, 32, 19, "abcdefghijk[Q:1:2]y"}, // a control tag across the 64 KiB line of the destination
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src + " flags " + std::to_string(c.flags) + " size " + std::to_string(c.size));
        const Out out = Format(c.src, c.flags, c.size);
        EXPECT_EQ(out.result, c.result);
        if (c.flags & 0x140 && c.result < c.size) {
            // Stopped: the bytes so far, and no terminator written.
            EXPECT_EQ(Bytes(kDst, c.result), Bytes(kSrc, c.result));
            EXPECT_EQ(Peek8(kDst + c.result), 0xEE);
        } else {
            EXPECT_EQ(out.text, c.text);
        }
    }
}

TEST_F(TagFormatTest, SpeakerPrefixAndLineContinuation) {
    const struct {
        std::string name, src, text;
    } cases[] = {
        {"Bo", "hi\nyo", "<Bo>hi\n__yo"},   {"Bo", "\nhi", "\n<Bo>hi"},
        {"Bo", "a[CS]b", "<Bo>a[CS]<Bo>b"}, {"Bo", "a[CLR]\nb", "<Bo>a[CLR]\n<Bo>b"},
        {"Bo", "a[CR]b", "<Bo>a[CR]__b"},   {"", "hi\nyo", "hi\n__yo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        Speaker(c.name);
        Log().clear();
        EXPECT_EQ(Format(c.src, 0x2000).text, c.text);
        ASSERT_FALSE(CallsTo(TextNameByCode_routine.address).empty());
        EXPECT_EQ(CallsTo(TextNameByCode_routine.address)[0].r1, 0x60000u);
    }
    // Without the flag no prefix is asked for.
    Log().clear();
    EXPECT_EQ(Format("hi\nyo").text, "hi\nyo");
    EXPECT_TRUE(CallsTo(TextNameByCode_routine.address).empty());
    // A prefix that does not fit cuts the text at the buffer's end.
    Speaker("Bo");
    const Out cut = Format("hi", 0x2000, 3);
    EXPECT_EQ(cut.result, 3u);
    EXPECT_EQ(cut.text, "<B");
    // An opening cut inside itself ends the text there: the name is not tried.
    PlantString(Peek32(0x0202346C), "<<");
    const Out inside = Format("hi", 0x2000, 2);
    EXPECT_EQ(inside.result, 2u);
    EXPECT_EQ(inside.text, "<");
}

// Each keyword reaches its handler with the parameter-block words the tag selects, whole
// (every word here has its top bit and high halfword set); n = 1 and m = 3 in "[kw:1:3]".
// Registers the handler does not take are not checked (-1).
TEST_F(TagFormatTest, KeywordsRouteTheirArguments) {
    constexpr s32 kAny = -1;
    // Entered with the parameter word on the stack, then 16 + 36 bytes saved and the locals.
    constexpr u32 kWorkBuffer = kStackTop - 8 - 1536 + 44;
    const auto P = [](u32 i) { return static_cast<s32>(0x95D60010 + i); };
    const auto A = [](u32 i) { return static_cast<s32>(0xA1B20020 + i); };
    const auto B = [](u32 i) { return static_cast<s32>(0xB3C40030 + i); };
    for (u32 i = 0; i < 4; i++) Plant32(kParams + 4 * i, static_cast<u32>(P(i)));
    for (u32 i = 0; i < 5; i++) {
        Plant32(kParams + 16 + 4 * i, static_cast<u32>(A(i)));
        Plant32(kParams + 36 + 4 * i, static_cast<u32>(B(i)));
    }
    const struct {
        const char* kw;
        u32 handler;
        s32 r1, r2, r3;
    } cases[] = {
        {"aname", TextMappedNameByCode_routine.address, A(1), kAny, kAny},
        {"aitem", TextItemByCode_routine.address, A(1), B(1), 0},
        {"bw7", TextNumberW7_routine.address, B(1), kAny, kAny},
        {"bw0", TextNumberW0A_routine.address, B(1), kAny, kAny},
        {"cvar", TextVarStringByCode_routine.address, A(1), kAny, kAny},
        {"ddef", TextDefNameByCode_routine.address, A(1), B(1), kAny},
        {"eros", TextRosterCheckList_routine.address, B(4), kAny, kAny},
        {"ew0", TextNumberW0B_routine.address, B(1), kAny, kAny},
        {"fsig", TextSignedNumber_routine.address, B(1), kAny, kAny},
        {"gsel", TextBySelIndex_routine.address, kAny, kAny, kAny},
        {"gshort", TextShortCodeByCode_routine.address, A(1), kAny, kAny},
        {"gw5", TextNumberW5_routine.address, B(1), kAny, kAny},
        {"gven", TextVeneer238e0_routine.address, B(1), kAny, kAny},
        {"hero", TextCharacterName_routine.address, 60, kAny, kAny},
        {"item", TextItemByCode_routine.address, A(1), B(1), B(2)},
        {"kind", TextKindNameByCode_routine.address, P(1), kAny, kAny},
        {"name", TextNameByCode_routine.address, P(1), kAny, kAny},
        {"nvar", TextVar49Name_routine.address, 2, kAny, kAny},
        {"mname", TextNameOrBufferByCode_routine.address, A(1), B(1), kAny},
        {"mrate", TextThresholdRepeatA_routine.address, B(4), kAny, kAny},
        {"mhalf", TextThresholdRepeatB_routine.address, B(4), kAny, kAny},
        {"p1", TextCharacterName_routine.address, 61, kAny, kAny},
        {"p2", TextCharacterName_routine.address, 62, kAny, kAny},
        {"p3", TextCharacterName_routine.address, 63, kAny, kAny},
        {"poff", TextCopyByOffsetA_routine.address, A(1), kAny, kAny},
        {"roff", TextFormatByOffset_routine.address, A(1), kAny, kAny},
        {"rcopy", TextCopyByOffsetB_routine.address, A(1), kAny, kAny},
        {"sitem", TextItemByCode_routine.address, 0x50001, 0, 0},
        {"toff", TextCopyByOffsetC_routine.address, A(1), kAny, kAny},
        {"tname", TextNameOrBufferB_routine.address, A(1), kAny, kAny},
        {"tfwd", TextForwardByCode_routine.address, A(1), kAny, kAny},
        {"vpad", TextNumberPadded_routine.address, B(1), 3, kAny},
        {"vitem", TextItemByCode_routine.address, A(1), B(1), 0},
        {"woff", TextCopyByOffsetD_routine.address, P(1), kAny, kAny},
        {"wcopy", TextCopyByOffsetE_routine.address, A(1), kAny, kAny},
    };
    Speaker("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kw);
        Log().clear();
        const Out out = Format(std::string("<[") + c.kw + ":1:3]>");
        // The handler's arguments as its contract takes them, the work buffer first.
        ArgList args = {kWorkBuffer};
        for (s32 v : {c.r1, c.r2, c.r3}) {
            if (v == kAny) break;
            args.push_back(static_cast<u32>(v));
        }
        ExpectCallsTo(c.handler, {args});
        const auto calls = CallsTo(c.handler);
        ASSERT_EQ(calls.size(), 1u);
        // The handler's text (0 from the speaker double for "name") replaces the tag.
        if (c.handler != TextNameByCode_routine.address)
            EXPECT_EQ(out.text,
                      "<" +
                          HandlerText(c.handler,
                                      std::array<u32, 4>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}.data()) +
                          ">");
        else
            EXPECT_EQ(out.text, "<>");
    }
    // Part 1 itself goes to the keyword-table handlers.
    for (auto [kw, handler] : {std::pair<const char*, u32>{"ckind", TextTagLookupKindName_routine.address},
                               {"cchar", TextTagLookupCharacter_routine.address},
                               {"cinit", TextTagLookupInitial_routine.address}}) {
        Log().clear();
        Format(std::string("[") + kw + ":HERO]");
        ASSERT_EQ(CallsTo(handler).size(), 1u) << kw;
        EXPECT_EQ(GuestString(CallsTo(handler)[0].r1, 4), "HERO") << kw;
    }
}

TEST_F(TagFormatTest, BuiltInInsertions) {
    const struct {
        std::string src;
        std::string text;
    } cases[] = {
        {"[cfix]", "FIXED"},    {"[dnum:2]", "50"}, // "%d" of B[2] = 0x32
        {"[dhex:4]", "34"},                         // "%x" of B[4]
        {"[mnum:0]", "m48"},    {"[snum:1]", "s49"},       {"[sz]", "C0"},
        {"[sz:3]", "C0"},       {"[sn:3]", "C3"},          {"[sn]", ""},
        {"[sn:1:2]", ""},       {"[vfmt:2:5]", "(   50)"}, // "%*d" with width m = 5 and B[2], then "(%s)"
        {"x[tvar:1:2]y", "xy"},                            // more than one argument: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(Format(c.src).text, c.text);
    }
    Log().clear();
    Format("[tvar]");
    ASSERT_EQ(CallsTo(TextVar49Name_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(TextVar49Name_routine.address)[0].r1, 0u);
    Log().clear();
    Format("[tvar:2]");
    ASSERT_EQ(CallsTo(TextVar49Name_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(TextVar49Name_routine.address)[0].r1, 0x22u);
    // Values past a halfword are handed on whole.
    Plant32(kParams + 36, 0x10030), Plant32(kParams + 40, 0x20031), Plant32(kParams + 44, 0x12345);
    Plant32(kParams + 52, 0xABCDE), Plant32(kParams + 24, 0x10022);
    const struct {
        std::string src;
        std::string text;
    } wide[] = {{"[dnum:2]", "74565"},
                {"[dhex:4]", "abcde"},
                {"[mnum:0]", "m65584"},
                {"[snum:1]", "s131121"},
                {"[vfmt:2:5]", "(74565)"}};
    for (const auto& c : wide) {
        SCOPED_TRACE(c.src);
        EXPECT_EQ(Format(c.src).text, c.text);
    }
    Log().clear();
    Format("[tvar:2]");
    ExpectCallsTo(TextVar49Name_routine, {{kStackTop - 8 - 1536 + 44, 0x10022}});
}

TEST_F(TagFormatTest, TimeIsHoursMinutesSeconds) {
    const struct {
        u32 seconds;
        const char* text;
    } cases[] = {
        {0, "0:00:00"}, {59, "0:00:59"}, {3725, "1:02:05"}, {360000, "100:00:00"}, {0xFFFFFFFF, "1193046:28:15"}};
    for (auto c : cases) {
        Plant32(kParams + 36 + 4, c.seconds);
        EXPECT_EQ(Format("[time:1]").text, c.text) << c.seconds;
    }
}

TEST_F(TagFormatTest, HandlerResultsAreInsertedUnscannedAndCut) {
    // A handler returning 0 inserts nothing.
    Stub(TextNumberW7_routine, [](u32* r) { r[0] = 0; });
    EXPECT_EQ(Format("a[bw7:0]b").text, "ab");
    // An inserted text is never scanned for tags.
    Stub(TextNumberW7_routine, [](u32* r) {
        WriteGuestString(r[0], "[zz]");
        SetsResults(1u << 0); // its buffer
    });
    EXPECT_EQ(Format("a[bw7:0]b").text, "a[zz]b");
    // An insertion reaching the end cuts the text.
    const Out cut = Format("a[bw7:0]b", 0, 4);
    EXPECT_EQ(cut.result, 4u);
    EXPECT_EQ(cut.text, "a[z");
    // A tag cut off by the end of the text still acts, and formatting stops there.
    Stub(TextNumberW7_routine, [](u32* r) {
        WriteGuestString(r[0], "7");
        SetsResults(1u << 0); // its buffer
    });
    const Out open = Format("ab[bw7:0");
    EXPECT_EQ(open.text, "ab7");
    EXPECT_EQ(open.result, 3u);
    // More than four ':' are passed over; n still comes from part 1.
    Log().clear();
    Format("[bw7:2:0:0:0:0:0]");
    ASSERT_EQ(CallsTo(TextNumberW7_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(TextNumberW7_routine.address)[0].r1, 0x32u);
}

TEST_F(TagFormatTest, UnknownTagsStopInTheFatalReport) {
    const struct {
        std::string src;
        u32 format;
        bool letter;
    } cases[] = {
        {"ab[jx]", 0x02023484, true},    // letter without a keyword list
        {"ab[azz:1]", 0x02023484, true}, // no keyword of the list matches
        {"ab[1]", 0x02023570, false},    // neither a lower- nor an upper-case letter
        {"ab[[", 0x02023570, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        Log().clear();
        Format(c.src);
        const auto calls = CallsTo(DiagnosticFormat_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, 0u) << "no location record";
        EXPECT_EQ(calls[0].r1, Peek32(c.format));
        if (c.letter) {
            EXPECT_EQ(calls[0].r2, kSrc + 2);
            EXPECT_EQ(GuestString(calls[0].r3, 3), c.src.substr(3, 3));
        } else {
            EXPECT_EQ(calls[0].r2, static_cast<u32>(c.src[3]));
            EXPECT_EQ(calls[0].r3, static_cast<u32>(c.src[3]));
            EXPECT_EQ(calls[0].stack[0], kSrc + 2);
        }
    }
}

} // namespace
} // namespace text_test
