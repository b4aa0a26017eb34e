// The bounded formatter: snprintf's results where its rules are the standard
// ones, its own results where they are not, truncation and the output routines.
#include <cstdio>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace format_bounded_test {
namespace {

using namespace fentest;

constexpr u32 kBuffer = 0x02100000, kFormat = 0x02101000, kArgs = 0x02102000, kText = 0x02103000;

void DivU64() {
    LogCall(0x0208FE3C);
    u32* r = recomp.regs;
    const u64 n = u64{r[1]} << 32 | r[0], d = u64{r[3]} << 32 | r[2];
    const u64 q = n / d;
    r[0] = static_cast<u32>(q), r[1] = static_cast<u32>(q >> 32);
    fen::ReturnToLr();
}

class FormatBoundedTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Double(0x0208FE3C, DivU64);
        Plant32(0x0208644C, 0xCCCCCCCD); // 2^35 / 10, rounded up
        PlantString(kText, "abc");
    }
    // The formatter's result; `stored` gets the bytes it changed from kBuffer on
    // (every other byte is checked unchanged but for the cells a test names).
    u32 Format(const std::string& format, const std::vector<u32>& args, u32 size, const std::vector<u8>& stored,
               std::vector<ChangedBytes> cells = {}) {
        PlantString(kFormat, format);
        PlantBytes(kBuffer, std::vector<u8>(0x110, 0xEE));
        for (size_t i = 0; i < args.size(); i++) Plant32(kArgs + 4 * static_cast<u32>(i), args[i]);
        MemoryWatch watch = WatchMemory();
        const u32 n = Call(ClibFormatOutputBounded_routine, {kBuffer, size, kFormat, kArgs}).r0;
        if (!stored.empty()) cells.push_back({kBuffer, stored});
        watch.ExpectChanges(cells);
        return n;
    }
    static std::vector<u8> Text(const std::string& t) {
        std::vector<u8> v(t.begin(), t.end());
        v.push_back(0);
        return v;
    }
    void Expect(const std::string& format, const std::vector<u32>& args, const std::string& want) {
        SCOPED_TRACE("format \"" + format + "\"");
        EXPECT_EQ(Format(format, args, 0x100, Text(want)), want.size());
        EXPECT_EQ(Reg(13), kStackTop);
    }
};

TEST_F(FormatBoundedTest, ConversionsAgreeWithHostWhereStandard) {
    struct Case {
        const char* format;
        std::vector<u32> args;
    } cases[] = {
        {"abc", {}},
        {"%5d|%-5d|%05d", {42, 42, 42}},
        {"%.3d|%05.3d", {42, 42}},
        {"%d %i", {static_cast<u32>(-7), 0}},
        {"%.0d|%d", {0, 0}},
        {"%x %X %o %u", {255, 255, 8, 0xFFFFFFFF}},
        {"%3c|%-3c|%c", {'A', 'B', 'C'}},
        {"%.2s|%-4s|%4s", {kText, kText, kText}},
        {"%*d|%-*d|%.*d", {4, 1, 4, 2, 3, 5}},
        {"%*d|%.*d|%0*d", {static_cast<u32>(-4), 1, static_cast<u32>(-2), 5, 3, 7}}, // negative: left, none
        {"% d|%%", {7}},
        {"% d|% .1d", {0, 0}}, // a zero with a precision still gets its space
        {"%hd %hhd %hu %hhu", {0x18000, 0x1FF, 0x18000, 0x1FF}},
        {"%d|%u|%x|%X|%o", {0x80000001, 0x89ABCDEF, 0xFEDCBA98, 0xA5B6C7D8, 0xC0000007}}, // whole words
        {"%hd|%hu|%hhd|%hhx", {0x7FFF8001, 0xA5B6C7D8, 0x12345680, 0xFEDCBA98}},          // only the low part counts
        {"%c%c|%3c", {0x141, 0xFFFFFF42, 0x8043}},                                        // the low byte
    };
    for (const Case& c : cases) {
        char host[256];
        int a[6] = {};
        for (size_t i = 0; i < c.args.size(); i++) a[i] = static_cast<int>(c.args[i]);
        const bool strings = std::string(c.format).find('s') != std::string::npos;
        if (strings)
            std::snprintf(host, sizeof host, c.format, "abc", "abc", "abc");
        else
            std::snprintf(host, sizeof host, c.format, a[0], a[1], a[2], a[3], a[4], a[5]);
        Expect(c.format, c.args, host);
    }
}

TEST_F(FormatBoundedTest, OwnRules) {
    Expect("% +d", {7}, "+7");
    Expect("% .0d|% .0d", {0, 1}, "| 1"); // a zero printed as nothing has no sign to give
    Expect("%+d", {7}, "%+d");
    Expect("%p|%p|%p", {0x1234, 0, 0x89ABCDEF}, "0x00001234|00000000|0x89abcdef");
    Expect("%lld|%llu", {0, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFF}, "-9223372036854775808|18446744073709551615");
    Expect("%llx|%llo", {0x9ABCDEF0, 0x12345678, 8, 0}, "123456789abcdef0|10");
    // A high word with its top bit set is shifted down unsigned.
    Expect("%llx|%llo", {0x76543210, 0xFEDCBA98, 0, 0x80000000}, "fedcba9876543210|1000000000000000000000");
    Expect("%.1c|%.0c|", {'A'}, "%.1c|%.0c|");                            // any precision given, 0 too
    Expect("%.*s|%.*s", {0, kText, static_cast<u32>(-1), kText}, "|abc"); // precision 0 is none of the text
    Expect("%q-%d", {5}, "%q-5");
    Expect("%5%d", {6}, "%56");
    Expect("%05c|%05s", {'A', kText}, "0000A|00abc");
    Expect("\x82\xA0z\x82", {}, "\x82\xA0z\x82");
    Expect("z\xFC", {}, "z\xFC"); // a lead byte at the end: the format ends after it
    // The lead bytes are 0x81-0x9F and 0xE0-0xFC: one takes the '%' after it as its second byte.
    Expect("\x80%c|\x81%c|\x9F%c|\xA0%c|\xDF%c|\xE0%c|\xFC%c|\xFD%c", {'q', 'r', 's', 't'},
           "\x80q|\x81%c|\x9F%c|\xA0r|\xDFs|\xE0%c|\xFC%c|\xFDt");
    Expect("%#x", {255}, "%#x");
    Expect("%ld %lu", {static_cast<u32>(-3), 0xFFFFFFFD}, "-3 4294967293");
    callLog.calls.clear();
    Expect("%lld|%llu", {0xFFFFFFFE, 0xFFFFFFFF, 0x00000005, 0x00000001}, "-2|4294967301"); // high word signs it
    // Only a high word past 0 takes the 64-bit divide: (low, high) by (10, 0), an odd low word.
    ExpectCallsTo(0x0208FE3C, {{5, 1, 10, 0}});
    Expect("%lld", {0x00000000, 0x00000001}, "4294967296");
}

TEST_F(FormatBoundedTest, TruncationAndCounts) {
    EXPECT_EQ(Format("abcdef", {}, 4, Text("abc")), 6u);
    EXPECT_EQ(Format("abcdef", {}, 0, {}), 6u) << "size 0 stores nothing";
    EXPECT_EQ(Format("%8d", {5}, 3, Text("  ")), 8u);
    // The room and the output pointer are whole words: a size of 64K leaves room whichever output
    // routine takes the first byte, and text that runs over a 64K boundary goes on past it, whichever
    // output routine crosses it.
    EXPECT_EQ(Format("ab%3d%-4s|%.2s", {7, kText, kText}, 0x10000, Text("ab  7abc |ab")), 12u);
    EXPECT_EQ(Format("%3d|", {7}, 0x10000, Text("  7|")), 4u);
    EXPECT_EQ(Format("%.2s|", {kText}, 0x10000, Text("ab|")), 3u);
    // Room left at exactly 64K at the end: the terminator goes after the text, not at the buffer's last byte.
    EXPECT_EQ(Format("abc", {}, 0x10003, Text("abc")), 3u);
    PlantString(kFormat, "ab%3d%-4s|%.2s");
    Plant32(kArgs, 7), Plant32(kArgs + 4, kText), Plant32(kArgs + 8, kText);
    for (u32 before : {1u, 3u, 5u, 6u, 8u, 11u}) { // the last byte before the boundary: a, a pad, 7, a, c, a
        SCOPED_TRACE(before);
        const u32 start = 0x02120000 - before;
        PlantBytes(start - 4, std::vector<u8>(0x20, 0xEE));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ClibFormatOutputBounded_routine, {start, 0x100, kFormat, kArgs}).r0, 12u);
        watch.ExpectChanges({{start, Text("ab  7abc |ab")}});
    }

    constexpr u32 kCell = 0x02104000;
    struct NCase {
        const char* format;
        u32 low, high;
        std::string text;
    } cases[] = {
        {"abc%n", 3, 0xCCCCCCCC, "abc"},
        {"ab%hn", 0xCCCC0002, 0xCCCCCCCC, "ab"},
        {"abcde%lln", 5, 0, "abcde"},
        {"ab%hhn%d", 0xCCCCCCCC, 0xCCCCCCCC, "ab" + std::to_string(kCell)}, // hh takes no argument
    };
    for (const NCase& c : cases) {
        SCOPED_TRACE(c.format);
        Plant32(kCell, 0xCCCCCCCC);
        Plant32(kCell + 4, 0xCCCCCCCC);
        Format(c.format, {kCell, 9}, 0x100, Text(c.text), {At32(kCell, c.low), At32(kCell + 4, c.high)});
    }
    // With no room the count still runs on: past 2^31 the high word of an ll count is its sign.
    Plant32(kCell, 0xCCCCCCCC);
    Plant32(kCell + 4, 0xCCCCCCCC);
    EXPECT_EQ(Format("%*d%*d%lln", {0x40000000, 1, 0x40000000, 1, kCell}, 0, {},
                     {At32(kCell, 0x80000000), At32(kCell + 4, 0xFFFFFFFF)}),
              0x80000000u);
    // A 64K buffer filled to its end: the size is a whole word, so the terminator still takes its last byte.
    constexpr u32 kWide = 0x02110000;
    PlantString(kFormat, "%65536d");
    Plant32(kArgs, 5);
    MemoryWatch wide = WatchMemory();
    EXPECT_EQ(Call(ClibFormatOutputBounded_routine, {kWide, 0x10000, kFormat, kArgs}).r0, 0x10000u);
    std::vector<u8> spaces(0xFFFF, ' ');
    spaces.push_back(0);
    wide.ExpectChanges({{kWide, spaces}});
}

// The three output routines on a sink of (room, pointer): each stores what the room allows and takes it off
// the room, and moves the pointer on by all it was asked for (a count of 0 or below asks nothing); the room
// and the pointer are whole words, the pointer here running over a 64K boundary.
TEST_F(FormatBoundedTest, OutputRoutinesStoreWhatTheRoomAllows) {
    constexpr u32 kSink = 0x02105000, kAt = 0x0211FFFE, kSource = 0x02106000;
    PlantString(kSource, "VWXYZ");
    struct Case {
        const char* what;
        const fen::Routine& routine;
        u32 room, n;         // n: the count (the byte's routine puts one)
        u32 stored, advance; // bytes stored, pointer advance
    } cases[] = {
        {"char", ClibBoundedPutChar_routine, 3, 1, 1, 1},
        {"char, no room", ClibBoundedPutChar_routine, 0, 1, 0, 1},
        {"char, room past 64K", ClibBoundedPutChar_routine, 0x10000, 1, 1, 1},
        {"repeat", ClibBoundedPutRepeat_routine, 3, 5, 3, 5},
        {"repeat, room to spare", ClibBoundedPutRepeat_routine, 0x10002, 4, 4, 4},
        {"repeat, none", ClibBoundedPutRepeat_routine, 7, 0, 0, 0},
        {"repeat, negative", ClibBoundedPutRepeat_routine, 7, 0x80000000, 0, 0},
        {"bytes", ClibBoundedPutBytes_routine, 2, 5, 2, 5},
        {"bytes, room to spare", ClibBoundedPutBytes_routine, 0x10002, 5, 5, 5},
        {"bytes, none", ClibBoundedPutBytes_routine, 7, 0, 0, 0},
        {"bytes, negative", ClibBoundedPutBytes_routine, 7, 0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kSink, c.room), Plant32(kSink + 4, kAt);
        PlantBytes(kAt, std::vector<u8>(8, 0xEE));
        const bool bytes = &c.routine == &ClibBoundedPutBytes_routine;
        std::vector<u8> text;
        for (u32 i = 0; i < c.stored; i++) text.push_back(bytes ? static_cast<u8>("VWXYZ"[i]) : 0xA7);
        std::vector<ChangedBytes> rows = {At32(kSink, c.room - c.stored), At32(kSink + 4, kAt + c.advance)};
        if (!text.empty()) rows.push_back({kAt, text});
        MemoryWatch watch = WatchMemory();
        if (&c.routine == &ClibBoundedPutChar_routine)
            Call(c.routine, {kSink, 0xA7});
        else
            Call(c.routine, {kSink, bytes ? kSource : 0xA7, c.n});
        watch.ExpectChanges(rows);
    }
}

} // namespace
} // namespace format_bounded_test
