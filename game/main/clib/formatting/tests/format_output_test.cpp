// Formatted output through the string front ends: standard conversions against
// the host's snprintf, the library's own rules where they differ from it.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/clib_format.h"
#include "game/tests/fixture/game_test.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace format_output_test {
namespace {

using namespace fentest;

constexpr u32 kBuffer = 0x02100000, kFormat = 0x02101000, kText = 0x02102000, kCountCell = 0x02103000;
constexpr u32 kClassTable = 0x02104000, kNullText = 0x02105000, kNullWide = 0x02105100;
constexpr u32 kTextLimit = 509;

// The locale's wide-to-multibyte routine for plain ASCII.
void LocaleAscii() {
    u32* r = recomp.regs;
    RecompWrite8(r[0], r[1]);
    r[0] = 1;
    fen::ReturnToLr();
}

// Guest argument words of host values: 64-bit ones take two slots, low first.
void Pack(std::vector<u32>&) {}
template <typename T, typename... Rest>
void Pack(std::vector<u32>& words, T v, Rest... rest) {
    if constexpr (sizeof(T) == 8) {
        words.push_back(static_cast<u32>(static_cast<u64>(v)));
        words.push_back(static_cast<u32>(static_cast<u64>(v) >> 32));
    } else {
        words.push_back(static_cast<u32>(v));
    }
    Pack(words, rest...);
}

struct Case {
    std::string format;
    std::vector<u32> args;
    std::string want;
};
template <typename... A>
Case Std(const char* format, A... a) {
    char host[512];
    std::snprintf(host, sizeof host, format, a...);
    Case c{format, {}, host};
    Pack(c.args, a...);
    return c;
}
template <typename... A>
Case Own(const char* format, const char* want, A... a) {
    Case c{format, {}, want};
    Pack(c.args, a...);
    return c;
}

class FormatOutputTest : public WithClibFormat<GameTest> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantClibFormatUnlogged(kClassTable, kNullText, kNullWide);
        // A wide null text of its own, so that %ls of a null pointer shows it.
        for (u32 i = 0; i < 4; i++) nds->Poke16(kNullWide + 2 * i, i < 3 ? "NUL"[i] : 0);
    }
    // StrPrintFormat with the variable arguments in r2, r3, then on the stack.
    u32 Format(const std::string& format, const std::vector<u32>& args) {
        PlantString(kFormat, format);
        PlantBytes(kBuffer, std::vector<u8>(0x200, 0xEE));
        std::vector<u32> regs = {kBuffer, kFormat}, stack;
        for (u32 a : args) (regs.size() < 4 ? regs : stack).push_back(a);
        return CallWith(StrPrintFormat_routine.address, regs, stack).r0;
    }
    // The text and its terminator, and no other byte.
    static ChangedBytes Text(u32 address, const std::string& text) {
        ChangedBytes c{address, std::vector<u8>(text.begin(), text.end())};
        c.bytes.push_back(0);
        return c;
    }
    void Expect(const Case& c) {
        SCOPED_TRACE("format \"" + c.format + "\"");
        PlantString(kFormat, c.format);
        PlantBytes(kBuffer, std::vector<u8>(0x200, 0xEE));
        MemoryWatch watch = WatchMemory();
        std::vector<u32> regs = {kBuffer, kFormat}, stack;
        for (u32 a : c.args) (regs.size() < 4 ? regs : stack).push_back(a);
        EXPECT_EQ(CallWith(StrPrintFormat_routine.address, regs, stack).r0, c.want.size());
        watch.ExpectChanges({Text(kBuffer, c.want)});
        EXPECT_EQ(Reg(13), callSp);
    }
};

TEST_F(FormatOutputTest, IntegerConversionsMatchHost) {
    const Case cases[] = {
        Std("plain text"), Std(""), Std("%d", 42), Std("%i|%d", -7, 0x80000000), Std("%-5d|", 42), Std("%05d", -42),
        Std("%+5d", 42), Std("% d", 42), Std("%+ d|% +d", 42, 42), Std("%.0d|", 0), Std("%5.0d|", 0),
        Std("%#o|%#o", 0, 8), Std("%#llo|%#.3llo|%#llo", 0LL, 8LL, 8LL), Std("%#.0x|", 0),
        // A zero under precision 0: only the alternate octal keeps a digit, whatever the width and side.
        Std("%#.0o|%#.0llo|%#5.0o|%-#3.0llo|%#.0X|%#.0llx|", 0, 0LL, 0, 0LL, 0, 0LL),
        Std("%.0u|%.0llu|%-3.0d|%03.0d|%-3.0lld|%03.0llX|", 0u, 0ULL, 0, 0, 0LL, 0LL), Std("%.5d", 42),
        Std("%06d", -42), Std("%#08x", 255), Std("%+u", 5u),
        Std("%x %X %o %u", 0xDEADBEEF, 0xDEADBEEF, 0777, 0xFFFFFFFF),
        Std("%hd %hu %hhd %hhu", 0x18000, 0x18000, 0x1FF, 0x1FF), Own("%ld %lu %zu %td", "-1 1 2 3", -1, 1u, 2u, 3),
        Std("%lld|%llu|%llx", -1234567890123LL, 18446744073709551615ULL, 0x123456789ABCULL),
        Std("%jd|%-20lld|", -9223372036854775807LL - 1, 5LL), Std("%.3lld|%.0lld|%lld", 7LL, 0LL, 0LL),
        Std("%.0lld|%.0llx|%.0lld", 7LL, 0x1FLL, 0x100000000LL), // precision 0 prints a non-zero value
        Std("%020lld|%+lld|% lld|%+lld", -5LL, 5LL, 3LL, -3LL),
        Std("%#llx|%#llX|%#018llx|%+08lld", 0x1FLL, 0xABCLL, 0xFEDCBA9876LL, 5LL), Std("%010.3d|", 7),
        Std("%-+8d|%-08d|", 3, 3), Std("%-+08d|%- 08d|", 3, 3), Std("%c|%5c|%-5c|", 'A', 'B', 'C'), Std("%%|%d%%", 9),
        Std("%*d|%-*d|", 4, 1, 4, 2), Std("%.*d", 3, 5),
        Std("%.*d|%.*d|%5.*d", -1, 5, -4, 0, -1, 7), // a negative precision counts as none
        Std("%.*d|%.*d|%*d|", 0, 0, 0, 7, 0, 3),     // a precision of 0 is one, a width of 0 none
    };
    for (const Case& c : cases) Expect(c);
    // Each integer converter gets the value, the area's end and the whole record: the flag bytes, the length
    // and conversion (its two pad bytes as the frame held them), the width and the precision.
    Through(ClibFormatInt32_routine.address, &ClibFormatInt32);
    Through(ClibFormatInt64_routine.address, &ClibFormatInt64);
    callLog.calls.clear();
    Expect(Std("%-+8.3d|%#12.5llx|", -42, 0x123456789LL));
    const fentest::Call narrow = CallsTo(ClibFormatInt32_routine.address).at(0);
    const fentest::Call wide = CallsTo(ClibFormatInt64_routine.address).at(0);
    ExpectCallsTo(ClibFormatInt32_routine.address,
                  {{static_cast<u32>(-42), wide.r2, 0x00010100, (narrow.r3 & 0xFFFF0000) | 'd' << 8, 8, 3}});
    ExpectCallsTo(ClibFormatInt64_routine.address,
                  {{0x23456789, 1, wide.r2, 0x01010001, (wide.stack[0] & 0xFFFF0000) | 'x' << 8 | 4, 12, 5}});
}

// Where the library's rules are not the standard's.
TEST_F(FormatOutputTest, LibraryOwnResults) {
    constexpr u32 kLocale = 0x02107000, kLocaleRoutine = 0x02300000;
    Double(kLocaleRoutine, LocaleAscii);
    Plant32(0x02087220, kLocale);
    Plant32(kLocale + 8, kLocale + 0x10);
    Plant32(kLocale + 0x14, kLocaleRoutine);
    PlantString(kText, "abcdef");
    PlantBytes(kText + 0x10, {3, 'x', 'y', 'z', 'w', 0});
    // A counted text of 129 bytes: its count byte has the top bit set and is still a count.
    std::vector<u8> counted(1 + 129, 'p');
    counted[0] = 129;
    counted.push_back(0);
    PlantBytes(kText + 0x100, counted);
    // A wide text longer than the 512-byte area: its conversion stops at the area's end, short of the
    // argument pointer further up the frame.
    constexpr u32 kLongWide = 0x02106000;
    for (u32 i = 0; i < 601; i++) nds->Poke16(kLongWide + 2 * i, i < 600 ? 'a' : 0);
    const Case cases[] = {
        Own("%.500ls|%d", std::string(500, 'a').append("|7").c_str(), kLongWide, 7),
        Own("%#x", "0x0", 0),
        Own("%+.0d|%+3.0d|", "|   |", 0, 0),
        Own("% .0d|% 3.0d|%+.0lld|% 3.0lld|", "|   ||   |", 0, 0, 0LL, 0LL),
        Own("%p", "0x000000ff", 255),
        Own("%05s", "000ef", kText + 4),
        Own("%05c", "0000A", 'A'),
        Own("%*d|", "42    |", -6, 42),
        Own("%.3s|", "abc|", kText),
        Own("%#s|", "xyz|", kText + 0x10),
        Own("%#.2s|", "xy|", kText + 0x10),
        Own("%s|%7s", "(null)| (null)", 0, 0),
        Own("%ls", "NUL", 0),
        Own("ab%5%cd", "ab%5%cd"),
        Own("ab%-5", "ab%-5"),
        Own("ab%", "ab%"),
        Own("x%.2cy", "x%.2cy", 'A'),
        Own("%d %hcz", "1 %hcz", 1, 'A'),
        Own("%Ld", "%Ld", 1),
        Own("%hhe", "%hhe", 0, 0),
        Own("%q|%d", "%q|%d", 1),
        Own("%100d", std::string(98, ' ').append("12").c_str(), 12),
        Own("%101d|", "%101d|", 12),
        Own("%#s|", std::string(129, 'p').append("|").c_str(), kText + 0x100),
        // Widths and precisions are whole words: 65537 is no width of 1 nor a precision of 1.
        Own("%65537d|", "%65537d|", 12),
        Own("%.65537d|%d", "%.65537d|%d", 12, 3),
        Own("%.65537lld|%d", "%.65537lld|%d", 12LL, 3),
        Own("%.65537s|", "abcdef|", kText),
        Own("%#.65537s|", "xyz|", kText + 0x10),
        // And they stay whole words while their digits are read: 65537 then one more digit is no 10.
        Own("%655370d|", "%655370d|", 12),
        Own("%.655370d|%d", "%.655370d|%d", 12, 3),
        // So are those taken from the arguments; a negative width's left justification keeps the sign flag.
        Own("%*d|%d", "%*d|%d", 0x10005, 12, 3),
        Own("%*d|%d", "%*d|%d", -0x10005, 12, 3),
        // A width at the sign bit is below the widest and below any length: no padding on either side.
        Own("%2147483648d|", "5|", 5),
        Own("%-2147483648d|", "5|", 5),
        Own("%*d|", "5|", INT32_MIN, 5),
        Own("%.*d|%d", "%.*d|%d", 0x10003, 12, 3),
        Std("%+*d|% *d|", -6, 42, -5, 42),
    };
    for (const Case& c : cases) Expect(c);
}

// The string sink on its own: what still fits of the piece lands at buffer + stored (the real byte copy), the
// stored count grows by what was copied, and it always goes on. Size and count past 64K are whole words.
TEST_F(FormatOutputTest, StringSinkCopiesWhatStillFits) {
    constexpr u32 kState = 0x02106C00, kPiece = 0x02106D00, kDest = 0x02110000;
    struct Case {
        u32 size, stored, n, copied;
    } cases[] = {
        {0x00012345, 0x00012340, 8, 5}, // the rest of the room only
        {0x00012345, 0x0001233D, 8, 8}, // just fits: stored + n equals the size
        {0x00012345, 0x0001233E, 8, 7}, // one over
        {0x00012345, 0x00012345, 4, 0}, // full: nothing copied, still goes on
        {0xFFFFFFFF, 0x00010002, 3, 3}, // no limit
        {0xFFFFFFFF, 0x0000FFFE, 4, 4}, // the count carries into the next 64K
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.size << " " << c.stored << " " << c.n);
        PlantDistinct(kPiece, 8, 0x31);
        PlantBytes(kDest + c.stored - 4, std::vector<u8>(16, 0xEE));
        Plant32(kState, kDest);
        Plant32(kState + 4, c.size);
        Plant32(kState + 8, c.stored);
        std::vector<u8> piece(c.copied);
        for (u32 i = 0; i < c.copied; i++) piece[i] = Peek8(kPiece + i);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(StrPrintSink_routine, {kState, kPiece, c.n}).r0, 1u);
        std::vector<ChangedBytes> rows = {At32(kState + 8, c.stored + c.copied)};
        if (c.copied) rows.push_back({kDest + c.stored, piece});
        watch.ExpectChanges(rows);
    }
}

// One conversion directive parsed on its own into a record of distinct bytes: every field at its width, the
// arguments an asterisk takes through the argument-pointer word, and the address after the conversion (after
// the byte that ended the width, for a width past the limit).
TEST_F(FormatOutputTest, ParseSpecFillsTheRecord) {
    constexpr u32 kSpec = 0x02106800, kApWord = 0x02106900, kArgs = 0x02106A00;
    constexpr u8 kBad = 0xFF;
    struct Spec {
        u8 justify, sign, given, alternate, length, conversion;
        u32 width, precision;
    };
    struct Case {
        const char* format;
        std::vector<u32> args;
        Spec want;
        u32 used, taken; // format bytes up to the returned address, arguments taken
    } cases[] = {
        {"%%", {}, {1, 0, 0, 0, 0, '%', 0, 0}, 2, 0},
        {"%-08d", {}, {0, 0, 0, 0, 0, 'd', 8, 1}, 5, 0}, // minus wins over zero
        {"%0-5d", {}, {0, 0, 0, 0, 0, 'd', 5, 1}, 5, 0},
        {"%05d", {}, {2, 0, 0, 0, 0, 'd', 5, 1}, 4, 0},
        {"% +x", {}, {1, 1, 0, 0, 0, 'x', 0, 1}, 4, 0}, // plus wins over space
        {"%+ u", {}, {1, 1, 0, 0, 0, 'u', 0, 1}, 4, 0},
        {"% i", {}, {1, 2, 0, 0, 0, 'i', 0, 1}, 3, 0},
        {"%#o", {}, {1, 0, 0, 1, 0, 'o', 0, 1}, 3, 0},
        {"%+-d", {}, {0, 1, 0, 0, 0, 'd', 0, 1}, 4, 0}, // each flag its own byte
        {"% 0d", {}, {2, 2, 0, 0, 0, 'd', 0, 1}, 4, 0},
        {"%#+u", {}, {1, 1, 0, 1, 0, 'u', 0, 1}, 4, 0},
        {"%*.*d", {0xFFFFFFF9, 0xFFFFFFFD}, {0, 0, 0, 0, 0, 'd', 7, 1}, 5, 2}, // negative: left, no precision
        {"%*d", {0}, {1, 0, 0, 0, 0, 'd', 0, 1}, 3, 1},                        // 0 is not negative
        {"%*d", {0x80000000}, {0, 0, 0, 0, 0, 'd', 0x80000000, 1}, 3, 1},      // negated, still below the widest
        {"%*.*X", {0x7F, 0x10002}, {1, 0, 0, 0, 0, kBad, 0x7F, 0}, 3, 1},      // past the widest
        {"%100d", {}, {1, 0, 0, 0, 0, 'd', 100, 1}, 5, 0},
        {"%101d", {}, {1, 0, 0, 0, 0, kBad, 101, 0}, 5, 0},
        {"%.5lld", {}, {1, 0, 1, 0, 4, 'd', 0, 5}, 6, 0},
        {"%05.3hhd", {}, {1, 0, 1, 0, 1, 'd', 5, 3}, 8, 0}, // a precision drops the zero fill
        {"%.*x", {0x00012345}, {1, 0, 1, 0, 0, 'x', 0, 0x12345}, 4, 1},
        {"%p", {}, {1, 0, 0, 1, 3, 'x', 0, 8}, 2, 0},
        {"%.3p", {}, {1, 0, 1, 1, 3, 'x', 0, 8}, 4, 0},
        {"%lc", {}, {1, 0, 0, 0, 5, 'c', 0, 0}, 3, 0},
        {"%ls", {}, {1, 0, 0, 0, 5, 's', 0, 0}, 3, 0},
        {"%.2c", {}, {1, 0, 1, 0, 0, kBad, 0, 2}, 4, 0},
        {"%hs", {}, {1, 0, 0, 0, 2, kBad, 0, 0}, 3, 0},
        {"%Ld", {}, {1, 0, 0, 0, 9, kBad, 0, 1}, 3, 0},
        {"%Lf", {}, {1, 0, 0, 0, 9, 'f', 0, 6}, 3, 0},
        {"%hhf", {}, {1, 0, 0, 0, 1, 'f', 0, 6}, 4, 0},
        {"%hf", {}, {1, 0, 0, 0, 2, kBad, 0, 6}, 3, 0},
        {"%.0g", {}, {1, 0, 1, 0, 0, 'g', 0, 1}, 4, 0},
        {"%G", {}, {1, 0, 0, 0, 0, 'G', 0, 6}, 2, 0},
        {"%.4E", {}, {1, 0, 1, 0, 0, 'E', 0, 4}, 4, 0},
        {"%a", {}, {1, 0, 0, 0, 0, 'a', 0, 13}, 2, 0},
        {"%ta", {}, {1, 0, 0, 0, 8, kBad, 0, 13}, 3, 0},
        {"%jn", {}, {1, 0, 0, 0, 6, 'n', 0, 0}, 3, 0},
        {"%zu", {}, {1, 0, 0, 0, 7, 'u', 0, 1}, 3, 0},
        {"%Ln", {}, {1, 0, 0, 0, 9, kBad, 0, 0}, 3, 0},
        {"%-%", {}, {0, 0, 0, 0, 0, kBad, 0, 0}, 3, 0},
        // A negative precision argument leaves its word behind: each default precision a whole word over it,
        // each later flag byte stored alone.
        {"%#.*x", {0xFFFFFFFF}, {1, 0, 0, 1, 0, 'x', 0, 1}, 5, 1},
        {"%+0.3d", {}, {1, 1, 1, 0, 0, 'd', 0, 3}, 6, 0},
        {"%.70000p", {}, {1, 0, 1, 1, 3, 'x', 0, 8}, 8, 0},
        {"%.*e", {0xFFFFFFFE}, {1, 0, 0, 0, 0, 'e', 0, 6}, 4, 1},
        {"%.*f", {0xFFFF0000}, {1, 0, 0, 0, 0, 'f', 0, 6}, 4, 1},
        {"%.*a", {0x80000000}, {1, 0, 0, 0, 0, 'a', 0, 13}, 4, 1},
        {"%\xE9", {}, {1, 0, 0, 0, 0, kBad, 0, 0}, 2, 0}, // past 0x7F: no digit, no conversion
        {"%5", {}, {1, 0, 0, 0, 0, kBad, 5, 0}, 3, 0},    // the terminator as the conversion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        PlantString(kFormat, c.format);
        PlantDistinct(kSpec, 16, 0x21);
        PlantDistinct(kArgs, 8, 0x22);
        for (size_t i = 0; i < c.args.size(); i++) Plant32(kArgs + 4 * static_cast<u32>(i), c.args[i]);
        Plant32(kApWord, kArgs);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ClibFormatParseSpec_routine, {kFormat, kApWord, kSpec}).r0, kFormat + c.used);
        // Bytes +6 and +7 come from the parser's frame, unwritten.
        const Spec& w = c.want;
        std::vector<ChangedBytes> rows = {{kSpec, {w.justify, w.sign, w.given, w.alternate, w.length, w.conversion}},
                                          At32(kSpec + 8, w.width),
                                          At32(kSpec + 12, w.precision)};
        if (c.taken) rows.push_back(At32(kApWord, kArgs + 4 * c.taken));
        watch.ExpectChanges(watch.AsLeftWithin({{kSpec + 6, kSpec + 8}}) + rows);
    }
}

// The 32-bit converter on its own: the conversion record by value (words 0 and 1 in r2 and r3, width and
// precision on the stack), the text built backwards to the end address, its start returned; past the text
// limit it returns 0 with the digits it had stored left in place.
TEST_F(FormatOutputTest, Int32ConverterBuildsTheTextBeforeTheEnd) {
    constexpr u32 kEnd = kBuffer + 0x300;
    struct Case {
        u32 value;
        char conversion;
        u8 justify, sign, alternate;
        u32 width, precision;
        std::string text; // what lies before the end
        bool fits = true;
    } cases[] = {
        {42, 'd', 1, 0, 0, 0, 1, "42"},
        {0xFFFFFFD6, 'd', 1, 0, 0, 0, 1, "-42"},
        {0x80000000, 'i', 1, 0, 0, 0, 1, "-2147483648"},
        {0xDEADBEEF, 'x', 1, 1, 0, 0, 1, "deadbeef"}, // no sign for an unsigned conversion
        {0xDEADBEEF, 'X', 1, 2, 0, 0, 1, "DEADBEEF"},
        {0xFFFFFFFF, 'u', 1, 1, 0, 0, 1, "4294967295"},
        {0xFFFFFFFF, 'o', 1, 0, 0, 0, 1, "37777777777"},
        {8, 'o', 1, 0, 1, 0, 1, "010"},
        {0, 'o', 1, 0, 1, 0, 0, "0"},
        {0, 'd', 1, 0, 0, 0, 0, ""},
        {0, 'x', 1, 0, 1, 0, 1, "0x0"},
        {42, 'd', 1, 1, 0, 0, 1, "+42"},
        {42, 'i', 1, 2, 0, 0, 1, " 42"},
        {0xFFFFFFD6, 'd', 2, 0, 0, 6, 1, "-00042"},
        {42, 'd', 2, 1, 0, 6, 1, "+00042"},
        {255, 'x', 2, 0, 1, 8, 1, "0x0000ff"},
        {255, 'X', 0, 0, 1, 8, 1, "0XFF"}, // the width alone is the engine's padding
        {7, 'd', 1, 0, 0, 0, 5, "00007"},
        {42, 'd', 1, 0, 0, 0, 506, std::string(504, '0') + "42"}, // the limit: precision and text with its end
        {42, 'd', 1, 0, 0, 0, 507, "42", false},
        {42, 'd', 2, 1, 0, 508, 1, "42", false},
        {42, 'd', 2, 0, 0, 0x10005, 1, "42", false}, // the zero fill's width is a whole word
        // A precision word at the sign bit: the sum with the text compares signed, and no zero is added.
        {42, 'd', 1, 0, 0, 0, 0x80000000, "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.conversion << " " << c.value << " " << c.precision);
        PlantBytes(kBuffer, std::vector<u8>(0x300, 0xEE));
        const u32 word0 = c.justify | c.sign << 8 | 1u << 16 | static_cast<u32>(c.alternate) << 24;
        const u32 word1 = 0x5A5A0000 | static_cast<u32>(static_cast<u8>(c.conversion)) << 8;
        MemoryWatch watch = WatchMemory();
        const u32 start =
            CallWith(ClibFormatInt32_routine.address, {c.value, kEnd, word0, word1}, {c.width, c.precision}).r0;
        const u32 at = kEnd - 1 - static_cast<u32>(c.text.size());
        EXPECT_EQ(start, c.fits ? at : 0u);
        watch.ExpectChanges({Text(at, c.text)});
    }
}

// The 64-bit converter likewise: the value in r0 (low) and r1 (high), the end in r2, the conversion record's
// first word in r3 and the other three on the stack.
TEST_F(FormatOutputTest, Int64ConverterBuildsTheTextBeforeTheEnd) {
    constexpr u32 kEnd = kBuffer + 0x300;
    struct Case {
        u64 value;
        char conversion;
        u8 justify, sign, alternate;
        u32 width, precision;
        std::string text;
        bool fits = true;
    } cases[] = {
        {0x8000000000000000ULL, 'd', 1, 0, 0, 0, 1, "-9223372036854775808"},
        {0xFFFFFFFFFFFFFFFEULL, 'd', 1, 1, 0, 0, 1, "-2"},
        {0xFFFFFFFFFFFFFFFFULL, 'u', 1, 1, 0, 0, 1, "18446744073709551615"},
        {0x0000000100000000ULL, 'i', 1, 2, 0, 0, 1, " 4294967296"}, // the high word alone
        {0xFEDCBA9876543210ULL, 'x', 1, 0, 0, 0, 1, "fedcba9876543210"},
        {0xFEDCBA9876543210ULL, 'X', 2, 0, 1, 20, 1, "0X00FEDCBA9876543210"},
        {0x8000000000000000ULL, 'o', 1, 0, 1, 0, 1, "01000000000000000000000"},
        {0, 'd', 1, 0, 0, 0, 0, ""},
        {0, 'o', 1, 0, 1, 0, 0, "0"},
        {5, 'd', 2, 1, 0, 6, 1, "+00005"},
        {5, 'd', 2, 0, 0, 0x10004, 1, "5", false}, // the zero fill's width is a whole word
        {5, 'd', 1, 0, 0, 0, 508, "5", false},     // past the limit: 508 + 2
        {5, 'd', 1, 0, 0, 0, 507, std::string(506, '0') + "5"},
        {5, 'd', 1, 0, 0, 0, 0x80000000, "5"}, // signed against the limit and the digit count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.conversion << " " << c.value << " " << c.precision);
        PlantBytes(kBuffer, std::vector<u8>(0x300, 0xEE));
        const u32 word0 = c.justify | c.sign << 8 | 1u << 16 | static_cast<u32>(c.alternate) << 24;
        const u32 word1 = 0x5A5A0000 | static_cast<u32>(static_cast<u8>(c.conversion)) << 8 | 4;
        MemoryWatch watch = WatchMemory();
        const u32 start = CallWith(ClibFormatInt64_routine.address,
                                   {static_cast<u32>(c.value), static_cast<u32>(c.value >> 32), kEnd, word0},
                                   {word1, c.width, c.precision})
                              .r0;
        const u32 at = kEnd - 1 - static_cast<u32>(c.text.size());
        EXPECT_EQ(start, c.fits ? at : 0u);
        watch.ExpectChanges({Text(at, c.text)});
    }
}

// A zero-filled field's digits leave room for its sign within the text limit.
TEST_F(FormatOutputTest, ZeroFillCountsTheSignAgainstTheTextLimit) {
    Plant32(0x02087C10, 8);
    Plant32(0x02087F0C, 8);
    const Case cases[] = {
        Own("%07d", "-000001", -1),       Own("%08d|", "%08d|", -1),       Own("%+07d", "+000001", 1),
        Own("%+08d|", "%+08d|", 1),       Own("%06d", "000001", 1),        Own("%07d|", "%07d|", 1),
        Own("%07lld", "-000001", -1LL),   Own("%08lld|", "%08lld|", -1LL), Own("%+07lld", "+000001", 1LL),
        Own("%+08lld|", "%+08lld|", 1LL), Own("%07lld|", "%07lld|", 1LL),
    };
    for (const Case& c : cases) Expect(c);
}

// %n stores the count so far in the width of its length modifier.
TEST_F(FormatOutputTest, CountStores) {
    struct NCase {
        const char* format;
        u32 low, high;
    } cases[] = {
        {"abc%n", 3, 0xCCCCCCCC},
        {"abcd%hn", 0xCCCC0004, 0xCCCCCCCC},
        {"ab%hhn", 0xCCCCCCCC, 0xCCCCCCCC},
        {"abcde%lln", 5, 0},
        {"a%jn", 1, 0},
        {"abc%tn", 3, 0xCCCCCCCC},
        {"abcdef%zn", 6, 0xCCCCCCCC},
    };
    for (const NCase& c : cases) {
        SCOPED_TRACE(c.format);
        Plant32(kCountCell, 0xCCCCCCCC);
        Plant32(kCountCell + 4, 0xCCCCCCCC);
        PlantString(kFormat, c.format);
        PlantBytes(kBuffer, std::vector<u8>(0x200, 0xEE));
        MemoryWatch watch = WatchMemory();
        CallWith(StrPrintFormat_routine.address, {kBuffer, kFormat, kCountCell, 99});
        std::string text = c.format;
        text.resize(text.find('%'));
        watch.ExpectChanges({Text(kBuffer, text), At32(kCountCell, c.low), At32(kCountCell + 4, c.high)});
    }
    // L is no length for a count: the whole rest goes out as text and nothing is stored.
    Plant32(kCountCell, 0xCCCCCCCC);
    PlantString(kFormat, "ab%Ln");
    PlantBytes(kBuffer, std::vector<u8>(0x20, 0xEE));
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(StrPrintFormat_routine.address, {kBuffer, kFormat, kCountCell}).r0, 5u);
        watch.ExpectChanges({Text(kBuffer, "ab%Ln")});
    }
    EXPECT_EQ(Format("%n%d", {kCountCell, 7}), 1u) << "the count takes its argument before the next conversion";
    EXPECT_EQ(String(kBuffer), "7");
}

// The bounded front ends store what fits and a terminator, and return the full count.
TEST_F(FormatOutputTest, BoundedFrontEndsAndArgumentPointer) {
    PlantString(kFormat, "%d-%d");
    struct BCase {
        u32 size;
        std::string stored;
    } cases[] = {{5, "1234"},          {100, "1234-567"}, {1, ""},
                 {8, "1234-56"},       {9, "1234-567"}, // 8: no room for the end
                 {0x10005, "1234-567"}};                // a size past 64K is a whole word
    for (const BCase& c : cases) {
        SCOPED_TRACE(c.size);
        PlantBytes(kBuffer, std::vector<u8>(16, 0xEE));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(StrPrintFormatN_routine.address, {kBuffer, c.size, kFormat, 1234}, {567}).r0, 8u);
        watch.ExpectChanges({Text(kBuffer, c.stored)});
    }
    PlantBytes(kBuffer, std::vector<u8>(16, 0xEE));
    PlantZero(0x02106000, 8); // the list's two arguments: "0-0"
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(CallWith(StrPrintFormatN_routine.address, {kBuffer, 0, kFormat, 1234}, {567}).r0, 8u);
    EXPECT_EQ(CallWith(StrPrintFormatNV_routine.address, {0, 0, kFormat, 0x02106000}).r0, 3u) << "null buffer";
    none.ExpectUnchanged(); // size 0 and a null buffer store nothing

    Plant32(0x02106000, 12);
    Plant32(0x02106004, 34);
    // The unbounded entry is the bounded one with every size: (buffer, 0xFFFFFFFF, format, list).
    Through(StrPrintFormatNV_routine.address, &StrPrintFormatNV);
    callLog.calls.clear();
    MemoryWatch unbounded = WatchMemory();
    EXPECT_EQ(CallWith(StrPrintFormatV_routine.address, {kBuffer, kFormat, 0x02106000}).r0, 5u);
    unbounded.ExpectChanges({Text(kBuffer, "12-34")});
    ExpectCallsTo(StrPrintFormatNV_routine.address, {{kBuffer, 0xFFFFFFFF, kFormat, 0x02106000}});
    PlantString(kFormat, "");
    PlantBytes(kBuffer, {0xEE});
    MemoryWatch empty = WatchMemory();
    EXPECT_EQ(CallWith(StrPrintFormatV_routine.address, {kBuffer, kFormat, 0x02106000}).r0, 0u);
    empty.ExpectChanges({At8(kBuffer, 0)});
}

} // namespace

namespace {

// Decimal records: digits rounded half to even, trailing zeros dropped, carry out raises the exponent.
TEST_F(FormatOutputTest, DecimalRoundingOfRecordDigits) {
    constexpr u32 kRecord = 0x02108000;
    struct RCase {
        std::string digits;
        u32 n;
        std::string want;
        s16 exponentChange;
    } cases[] = {
        {"999", 2, "1", 1},
        {"1204", 3, "12", 0},
        {"1299", 3, "13", 0},
        {"125", 2, "12", 0},
        {"135", 2, "14", 0},
        {"1251", 2, "13", 0},
        {"123", 3, "123", 0},
        {"123", 7, "123", 0},
        {"5", 0, "1", 1},
        {"4", 0, "0", 0},
        {"6", 0, "1", 1},
        // A 5 followed by zeros only is a tie; a non-zero digit further on is not.
        {"12500", 2, "12", 0},
        {"12501", 2, "13", 0},
    };
    for (const RCase& c : cases) {
        SCOPED_TRACE(c.digits + " to " + std::to_string(c.n));
        nds->ARM9Write8(kRecord, 1);
        nds->Poke16(kRecord + 2, 7);
        nds->ARM9Write8(kRecord + 4, static_cast<u8>(c.digits.size()));
        PlantString(kRecord + 5, c.digits);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClibDecimalRound_routine, {kRecord, c.n});
        // The count, the kept digits (those past them as they were) and the exponent; the sign stays.
        watch.ExpectChanges({fentest::At8(kRecord + 4, c.want.size()),
                             {kRecord + 5, std::vector<u8>(c.want.begin(), c.want.end())},
                             fentest::At16(kRecord + 2, c.want == "0" ? 0 : 7 + c.exponentChange)});
        const u32 count = Peek8(kRecord + 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes(kRecord + 5, count).data()), count), c.want);
        EXPECT_EQ(static_cast<s16>(Peek16(kRecord + 2)), c.want == "0" ? 0 : 7 + c.exponentChange);
        EXPECT_EQ(Peek8(kRecord), 1) << "the sign stays";
    }
    nds->ARM9Write8(kRecord + 4, 3);
    PlantString(kRecord + 5, "987");
    Call(ClibDecimalRound_routine, {kRecord, static_cast<u32>(-1)});
    EXPECT_EQ(Peek8(kRecord + 4), 1);
    EXPECT_EQ(Peek8(kRecord + 5), '0');
    EXPECT_EQ(Peek16(kRecord + 2), 0);
}

} // namespace

namespace {

// Digits of a double as the library's decimal routine gives them: 32 significant
// digits and the exponent of the last one; I or N for infinities and NaNs.
void DecimalDigits() {
    u32* r = recomp.regs;
    const u32 record = r[3];
    const double x = std::bit_cast<double>(u64{r[2]} << 32 | r[1]);
    // The only request it answers: byte +0 is 0, halfword +2 is 32, read byte by byte so that a request
    // pointer off by one shows.
    const u32 request = r[0];
    EXPECT_EQ(RecompRead8(request), 0u) << std::hex << request;
    EXPECT_EQ(RecompRead8(request + 2) | RecompRead8(request + 3) << 8, 32u) << std::hex << request;
    RecompWrite8(record, std::signbit(x) ? 1 : 0);
    if (!std::isfinite(x)) {
        RecompWrite8(record + 4, 1);
        RecompWrite8(record + 5, std::isinf(x) ? 'I' : 'N');
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%.31e", std::fabs(x));
        std::string digits = std::string(1, text[0]) + std::string(text + 2, 31);
        const int e = std::atoi(std::strchr(text, 'e') + 1);
        RecompWrite8(record + 4, 32);
        for (u32 i = 0; i < 32; i++) RecompWrite8(record + 5 + i, static_cast<u8>(digits[i]));
        RecompWrite16(record + 2, static_cast<u16>(e - 31));
    }
    fen::ReturnToLr();
}
void CompareLt() {
    u32* r = recomp.regs;
    const double a = std::bit_cast<double>(u64{r[1]} << 32 | r[0]), b = std::bit_cast<double>(u64{r[3]} << 32 | r[2]);
    recomp.C = !(a < b);
    fen::ReturnToLr();
}

void Abs() {
    recomp.regs[1] &= 0x7FFFFFFF;
    fen::ReturnToLr();
}
void CompareEq() {
    u32* r = recomp.regs;
    const double a = std::bit_cast<double>(u64{r[1]} << 32 | r[0]), b = std::bit_cast<double>(u64{r[3]} << 32 | r[2]);
    recomp.Z = a == b;
    fen::ReturnToLr();
}

class DecFloatTest : public FormatOutputTest {
protected:
    // One converter over its rows: the text it builds before the end matches the host's for the same sign,
    // alternate flag and precision, and nothing else in the area changes.
    struct FloatCase {
        double x;
        char conversion;
        u8 sign, alternate;
        u32 precision;
    };
    template <std::size_t N>
    void ExpectConversions(u32 routine, const FloatCase (&cases)[N]) {
        constexpr u32 kEnd = kBuffer + 0x300;
        for (const FloatCase& c : cases) {
            std::string format = "%";
            if (c.sign) format += c.sign == 1 ? "+" : " ";
            if (c.alternate) format += "#";
            format += "." + std::to_string(c.precision) + c.conversion;
            SCOPED_TRACE(format);
            char host[512];
            std::snprintf(host, sizeof host, format.c_str(), c.x);
            PlantBytes(kBuffer, std::vector<u8>(0x300, 0xEE));
            const std::vector<u32> x = Words(c.x);
            const u32 word0 = 1u | c.sign << 8 | 1u << 16 | static_cast<u32>(c.alternate) << 24;
            const u32 word1 = 0x5A5A0000 | static_cast<u32>(static_cast<u8>(c.conversion)) << 8;
            MemoryWatch watch = WatchMemory();
            const u32 start = CallWith(routine, {x[0], x[1], kEnd, word0}, {word1, 0x11, c.precision}).r0;
            const std::string text = host;
            EXPECT_EQ(start, kEnd - 1 - static_cast<u32>(text.size()));
            watch.ExpectChanges({Text(kEnd - 1 - static_cast<u32>(text.size()), text)});
        }
    }
    void SetUp() override {
        FormatOutputTest::SetUp();
        Double(DecimalFromDoubleDigits_routine.address, DecimalDigits);
        Double(DoubleCompareLt_routine.address, CompareLt);
        Double(DoubleAbs_routine.address, Abs);
        Double(DoubleCompareEq_routine.address, CompareEq);
        Plant32(0x020883C0, kTextLimit);
        Plant32(0x020883E8, 0x7FF);
        constexpr u32 kHexTexts = 0x0210B000;
        const char* hexTexts[] = {"0x0p0", "-INF", "-inf", "INF", "inf", "-NAN", "-nan", "NAN", "nan"};
        for (u32 i = 0; i < 9; i++) {
            PlantString(kHexTexts + 8 * i, hexTexts[i]);
            Plant32(0x020883C4 + 4 * i, kHexTexts + 8 * i);
        }
        constexpr u32 kClass = 0x02109000, kTexts = 0x0210A000;
        for (u32 c = 0; c < 128; c++) nds->Poke16(kClass + 2 * c, c >= 'A' && c <= 'Z' ? 0x200 : 0);
        Plant32(0x02088C48, kTextLimit);
        Plant32(0x02088C4C, kClass);
        Plant32(0x02088C70, 0x66666667);
        const char* texts[] = {"-INF", "-inf", "INF", "inf", "-NAN", "-nan", "NAN", "nan"};
        for (u32 i = 0; i < 8; i++) {
            PlantString(kTexts + 8 * i, texts[i]);
            Plant32(0x02088C50 + 4 * i, kTexts + 8 * i);
        }
    }
    static std::vector<u32> Words(double x) {
        const u64 bits = std::bit_cast<u64>(x);
        return {static_cast<u32>(bits), static_cast<u32>(bits >> 32)};
    }
};

// Exactly representable values and ties, where the host's correctly rounded
// result and the library's 32-digit rounding agree; exponents past a byte, rounded
// to the precision, keep their size and sign.
TEST_F(DecFloatTest, ConversionsMatchHost) {
    struct Case {
        const char* format;
        double x;
    } cases[] = {
        {"%f", 0.0},
        {"%e", 0.0},
        {"%e", -0.0},
        {"%.0e", 1.5},
        {"%.0e", 2.5},
        {"%.0e", 12345.0},
        {"%e", 1e100},
        {"%E", 1e100},
        {"%.0f", 1.5},
        {"%.0f", 2.5},
        {"%.3f", -0.0001},
        {"%f", 1e20},
        {"%.2f", 0.001234},
        {"%g", 100000.0},
        {"%g", 1000000.0},
        {"%g", 0.0001},
        {"%g", 0.00001},
        {"%g", 0.0},
        {"%#g", 1.0},
        {"%G", 1e-10},
        {"%08.2f", -1.5},
        {"%+f", 3.25},
        {"% .1f", 3.25},
        {"%-10.3e|", 42.0},
        {"%10.4g|", 3.14159},
        {"%f", 123456.789},
        {"%lf", -7.0},
        {"%g", 7654321e293},
        {"%G", -7654321e-306},
        // Zeros at precision 0 under each flag: the point stays only with the alternate form.
        {"%.0f", 0.0},
        {"%#.0f", 0.0},
        {"%#.0e", 0.0},
        {"%#.0E", -0.0},
        {"%#.0g", 0.0},
        {"%.0e", -0.0},
        {"%.0g", 0.0},
        {"%+.0f", 0.0},
        {"% .0e", 0.0},
        {"%+#.0g", -0.0},
        {"%-4.0f|", 0.0},
        {"%04.0e", 0.0},
        {"%#4.0f|", -0.0},
        {"% #.0F", 0.0},
    };
    for (const Case& c : cases) {
        char host[512];
        std::snprintf(host, sizeof host, c.format, c.x);
        Expect({c.format, Words(c.x), host});
    }
    // The engine hands each float converter the double, the area's end and the whole record: its flag bytes,
    // then on the stack the length and conversion (the record's two pad bytes as its frame held them), the
    // width and the precision (13 for a hexadecimal one without).
    Through(ClibFormatDecFloat_routine.address, &ClibFormatDecFloat);
    Through(ClibFormatHexFloat_routine.address, &ClibFormatHexFloat);
    const std::vector<u32> x = Words(-2.5);
    char host[64];
    std::snprintf(host, sizeof host, "%-+12.3e|", -2.5);
    callLog.calls.clear();
    Expect({"%-+12.3e|", x, host});
    const fentest::Call dec = CallsTo(ClibFormatDecFloat_routine.address).at(0);
    ExpectCallsTo(ClibFormatDecFloat_routine.address,
                  {{x[0], x[1], dec.r2, 0x00010100, (dec.stack[0] & 0xFFFF0000) | 'e' << 8, 12, 3}});
    callLog.calls.clear();
    Format("%#9a|", x);
    const fentest::Call hex = CallsTo(ClibFormatHexFloat_routine.address).at(0);
    EXPECT_EQ(hex.r2, dec.r2) << "the same area";
    ExpectCallsTo(ClibFormatHexFloat_routine.address,
                  {{x[0], x[1], dec.r2, 0x01000001, (hex.stack[0] & 0xFFFF0000) | 'a' << 8, 9, 13}});
}

TEST_F(DecFloatTest, LibraryOwnResults) {
    Expect({"%f|%F|%+5f", {0, 0x7FF00000, 0, 0xFFF00000, 0, 0x7FF00000}, "inf|-INF|  inf"});
    Expect({"%e", Words(std::nan("")), "nan"});
    Expect({"%e|%E|%E", {0, 0xFFF80000, 0, 0xFFF80000, 0, 0x7FF80000}, "-nan|-NAN|NAN"});
    // Past the limit word: the precision alone, then the exponent form's whole text.
    Expect({"%.510f", Words(1.0), "%.510f"});
    Expect({"%.505e", Words(1.0), "%.505e"});
    Expect({"%.504e", Words(1.0), "1." + std::string(504, '0') + "e+00"});
    // Precisions past a halfword whose low half is small are still refused whole.
    Expect({"%.65537f", Words(1.5), "%.65537f"});
    Expect({"%.65540e", Words(1.5), "%.65540e"});
    Expect({"%.40f", Words(1.0 / 3.0), "0.33333333333333331482961625624739" + std::string(8, '0')});
    Expect({"%Lf|%hhf", {0, 0x40000000, 0, 0x40200000}, "2.000000|8.000000"});
    Expect({"%.0f", Words(0.5), "1"}); // a tie with no digit kept rounds up
    Expect({"%hf", Words(1.0), "%hf"});
    // Hexadecimal: the leading digit is 1, the fraction is cut, not rounded.
    Expect({"%.1a|%.0a|%#.0a", {0, 0x3FF80000, 0, 0x3FFC0000, 0, 0x3FFC0000}, "0x1.8p+0|0x1p+0|0x1.p+0"});
    Expect({"%a", Words(-0.1), "-0x1.999999999999ap-4"});
    Expect({"%.15A", Words(1024.5), "0X1.002000000000000P+10"});
    Expect({"%a|%+a|%A", {0, 0, 0, 0x80000000, 0, 0xFFF00000}, "0x0p0|0x0p0|-INF"});
    Expect({"%#.0a|% .0A|%-+8.0a|", {0, 0, 0, 0x80000000, 0, 0}, "0x0p0|0x0p0|0x0p0   |"});
    Expect({"%a|%A|%a|%A", {0, 0x7FF00000, 0, 0x7FF00000, 0, 0x7FF80000, 0, 0x7FF80000}, "inf|INF|nan|NAN"});
    Expect({"%.510a", Words(1.0), "%.510a"});
    Expect({"%+.0a|% .0a", {0, 0x3FF00000, 0, 0x3FF00000}, "+0x1p+0| 0x1p+0"});
    Expect({"%010a", Words(1.0), "0x1.0000000000000p+0"});
    Expect({"%022a", Words(1.0), "000x1.0000000000000p+0"});
    Expect({"%hhe", Words(1.0), "%hhe"});
    // The fixed form's digits before and after the point against a smaller limit word.
    Plant32(0x02088C48, 8);
    // 131072 has six digits before the point, 1234567890 ten.
    Expect({"%.2f|%f", {0, 0x41000000, 0xB4800000, 0x41D26580}, "131072.00|%f"});
    // A limit word past the area: the 512-byte area itself bounds the fixed form (508 digits, the point's
    // whole digit and three more fill it exactly; one digit more is refused).
    Plant32(0x02088C48, 600);
    Expect({"%.508f", Words(1.0), "1." + std::string(508, '0')});
    Expect({"%.509f", Words(1.0), "%.509f"});
    Plant32(0x02088C48, kTextLimit);
    // Each length the e, f and a conversions refuse, on its own.
    for (const char* refused : {"%he", "%llE", "%jg", "%zG", "%te", "%hf", "%llF", "%jf", "%zf", "%tf", "%ha", "%hhA",
                                "%lla", "%ja", "%zA", "%ta"})
        Expect({refused, Words(1.0), refused});
}

// Precisions whose digits wrap past 2^31 read as negative words: the sums and
// differences on them wrap as on the console, and the text stays inside the area.
// The decimal converter on its own: the double in r0 and r1, the end in r2, the conversion record's first word in
// r3 and the rest on the stack; its text ends at the end address and matches the host's for the same sign,
// alternate flag and precision. Past the limit it returns 0 having stored nothing; a conversion it does not
// know gives the empty text.
TEST_F(DecFloatTest, DecimalConverterBuildsTheTextBeforeTheEnd) {
    constexpr u32 kEnd = kBuffer + 0x300;
    const FloatCase cases[] = {
        {3.25, 'f', 1, 0, 2},     {-1.5, 'e', 0, 0, 3},   {1e100, 'E', 2, 0, 0},      {1.0, 'g', 0, 1, 1},
        {100000.0, 'G', 0, 0, 6}, {0.0, 'f', 0, 1, 0},    {123456.789, 'f', 2, 0, 1}, {-0.0001, 'e', 1, 0, 2},
        {0.00001, 'g', 0, 0, 3},  {1e-300, 'e', 0, 0, 1}, {12345.678, 'F', 0, 1, 0},
    };
    ExpectConversions(ClibFormatDecFloat_routine.address, cases);
    const std::vector<u32> one = Words(1.0);
    PlantBytes(kBuffer, std::vector<u8>(0x300, 0xEE));
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(
        CallWith(ClibFormatDecFloat_routine.address, {one[0], one[1], kEnd, 1u | 1u << 16}, {'f' << 8, 0, 510}).r0,
        0u);
    refused.ExpectUnchanged();
    MemoryWatch unknown = WatchMemory();
    EXPECT_EQ(
        CallWith(ClibFormatDecFloat_routine.address, {one[0], one[1], kEnd, 1u | 1u << 16}, {'q' << 8, 0, 6}).r0,
        kEnd - 1);
    unknown.ExpectChanges({At8(kEnd - 1, 0)});
    // A precision word at the sign bit is below the limit (compared signed): the record rounds to
    // fewer than no digits, so the zero record, and q not 0 keeps the point.
    PlantBytes(kBuffer, std::vector<u8>(0x300, 0xEE));
    MemoryWatch negative = WatchMemory();
    EXPECT_EQ(
        CallWith(ClibFormatDecFloat_routine.address, {one[0], one[1], kEnd, 1u | 1u << 16}, {'e' << 8, 0, 0x80000000})
            .r0,
        kEnd - 7);
    negative.ExpectChanges({Text(kEnd - 7, "0.e+00")});
}

// The hexadecimal converter likewise, on values whose fraction the precision cuts without a rounding.
TEST_F(DecFloatTest, HexConverterBuildsTheTextBeforeTheEnd) {
    const FloatCase cases[] = {
        {1.0, 'a', 0, 0, 13}, {-0.1, 'a', 0, 0, 13},   {1024.5, 'A', 1, 0, 3},
        {2.0, 'a', 2, 1, 0},  {1e-300, 'A', 0, 0, 13}, {-3.0, 'a', 1, 0, 1},
    };
    ExpectConversions(ClibFormatHexFloat_routine.address, cases);
    // A precision word at the sign bit is below the limit and asks for no digit: the point stays.
    constexpr u32 kEnd = kBuffer + 0x300;
    const std::vector<u32> one = Words(1.0);
    PlantBytes(kBuffer, std::vector<u8>(0x300, 0xEE));
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallWith(ClibFormatHexFloat_routine.address, {one[0], one[1], kEnd, 1u | 1u << 16},
                       {static_cast<u32>('a') << 8, 0x11, 0x80000000})
                  .r0,
              kEnd - 8);
    watch.ExpectChanges({Text(kEnd - 8, "0x1.p+0")});
    // The exponent goes through the 32-bit converter as a d: right-justified, always signed, no length, no width,
    // one digit at least.
    Through(ClibFormatInt32_routine.address, &ClibFormatInt32);
    // A zero is told by comparing 0.0 with the magnitude.
    Through(DoubleCompareEq_routine.address, &DoubleCompareEq);
    callLog.calls.clear();
    const std::vector<u32> big = Words(1024.5);
    EXPECT_EQ(CallWith(ClibFormatHexFloat_routine.address, {big[0], big[1], kEnd, 1u | 1u << 16},
                       {static_cast<u32>('a') << 8, 0x11, 0})
                  .r0,
              kEnd - 8);
    ExpectCallsTo(ClibFormatInt32_routine.address, {{10, kEnd, 1u | 1u << 8, 'd' << 8, 0, 1}});
    ExpectCallsTo(DoubleCompareEq_routine.address, {{0, 0, big[0], big[1]}});
}

TEST_F(DecFloatTest, PrecisionsPastTheWordLimitStayBounded) {
    for (const char* f : {"%.2147483648e", "%.4294967295f", "%#.2147483648g", "%.2147483648f", "%.2147483648g",
                          "%#.2147483649G", "%#.4294967295g"}) {
        SCOPED_TRACE(f);
        for (double x : {1.5, -2.5e-7, 6.02e23}) {
            const u32 n = Format(f, Words(x));
            EXPECT_LE(n, kTextLimit);
            EXPECT_EQ(String(kBuffer).size(), n);
            EXPECT_EQ(Reg(13), callSp);
        }
    }
}

} // namespace
} // namespace format_output_test
