// Absolute value, the case-table comparison and the wide-character conversions
// with a scripted locale routine.
#include <string>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace wide_char_test {
namespace {

using namespace fentest;

constexpr u32 kA = 0x02100000, kB = 0x02101000, kCaseTable = 0x02102000;
constexpr u32 kLocale = 0x02103000, kConversion = 0x02103100, kLocaleRoutine = 0x02300000;

std::vector<u32> widesSeen; // r1 of every call to the locale routine

// One byte below 0x80, else two bytes, high first.
void LocaleWideToMultibyte() {
    u32* r = recomp.regs;
    const u32 w = r[1];
    widesSeen.push_back(w);
    if (w < 0x80) {
        RecompWrite8(r[0], w);
        r[0] = 1;
    } else {
        RecompWrite8(r[0], w >> 8);
        RecompWrite8(r[0] + 1, w & 0xFF);
        r[0] = 2;
    }
    fen::ReturnToLr();
}

class WideCharTest : public GameTest {};

TEST_F(WideCharTest, AbsoluteValue) {
    for (u32 v : {0u, 5u, static_cast<u32>(-5), 0x7FFFFFFFu, 0x80000001u, 0x80000000u})
        EXPECT_EQ(CallChanging(IntAbs_routine, {v}, {}), static_cast<s32>(v) < 0 && v != 0x80000000u ? 0 - v : v);
}

TEST_F(WideCharTest, CaseInsensitiveComparisonThroughTable) {
    Plant32(0x02086CE8, kCaseTable);
    for (u32 c = 0; c < 128; c++) nds->ARM9Write8(kCaseTable + c, static_cast<u8>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    nds->ARM9Write8(kCaseTable + '~', 0xF0); // a mapped form that is a negative byte
    struct Case {
        std::string a, b;
        u32 n;
        s32 want;
    } cases[] = {
        {"HeLLo", "hello", 5, 0}, {"abc", "abd", 2, 0}, {"abc", "abd", 3, -1},  {"abd", "ABC", 3, 1},
        {"abc", "xyz", 0, 0},     {"ab", "ab", 9, 0},   {"a\x80", "aA", 2, -1}, {"abc", "xyz", 0xFFFFFFFF, 0},
        {"aA", "a\x80", 2, 1}, // a negative byte of b is below every mapped character
        {"~", "a", 1, -1},        {"a", "~", 1, 1},
    };
    for (const Case& c : cases) {
        PlantString(kA, c.a);
        PlantString(kB, c.b);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(StrCompareNoCaseN_routine, {kA, kB, c.n}).r0), c.want) << c.a << " " << c.b;
        watch.ExpectUnchanged();
        EXPECT_EQ(Reg(3), fentest::UnpassedArgMark(3));
    }
}

TEST_F(WideCharTest, SingleCharacterConversions) {
    PlantBytes(kB, {0xC8});
    struct Case {
        u32 d, s, n, want, stored;
    } cases[] = {
        {kA, 0, 0, 0, 0xEEEE},
        {kA, kB, 0, 0xFFFFFFFF, 0xEEEE},
        {kA, kB, 1, 1, 0x00C8},
        {0, kB, 1, 1, 0xEEEE},
    };
    for (const Case& c : cases) {
        nds->Poke16(kA, 0xEEEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ClibCharToWide_routine, {c.d, c.s, c.n}).r0, c.want);
        watch.ExpectChanges({At16(kA, c.stored)});
    }
    PlantBytes(kB, {0});
    nds->Poke16(kA, 0xEEEE);
    MemoryWatch nul = WatchMemory();
    EXPECT_EQ(Call(ClibCharToWide_routine, {kA, kB, 1}).r0, 0u);
    nul.ExpectChanges({At16(kA, 0)});
    MemoryWatch narrow = WatchMemory();
    EXPECT_EQ(Call(ClibWideToChar_routine, {kA, 0x1234}).r0, 1u);
    EXPECT_EQ(Call(ClibWideToChar_routine, {0, 0x1234}).r0, 0u);
    narrow.ExpectChanges({At8(kA, 0x34)}); // one byte
}

// The string conversion stops before a character whose bytes would pass n; a
// string that fits gets its terminator, which may be the byte at d + n.
TEST_F(WideCharTest, WideStringThroughLocale) {
    Double(kLocaleRoutine, LocaleWideToMultibyte);
    Plant32(0x02087220, kLocale);
    Plant32(kLocale + 8, kConversion);
    Plant32(kConversion + 4, kLocaleRoutine);
    const std::vector<u16> wide = {'a', 0x8140, 'b', 0};
    for (size_t i = 0; i < wide.size(); i++) nds->Poke16(kB + 2 * static_cast<u32>(i), wide[i]);
    // The wide units are unsigned halfwords: 0x8140 reaches the locale routine as it is.
    struct Case {
        u32 n, written;
        std::vector<u8> bytes;
        std::vector<u32> converted;
    } cases[] = {
        {10, 4, {'a', 0x81, 0x40, 'b', 0, 0xEE}, {'a', 0x8140, 'b'}},
        {4, 4, {'a', 0x81, 0x40, 'b', 0, 0xEE}, {'a', 0x8140, 'b'}},
        {3, 3, {'a', 0x81, 0x40, 0xEE}, {'a', 0x8140, 'b'}},
        {2, 1, {'a', 0xEE}, {'a', 0x8140}},
        {0, 0, {0xEE}, {'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        PlantBytes(kA, std::vector<u8>(8, 0xEE));
        widesSeen.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ClibWideStringToMultibyte_routine, {kA, kB, c.n}).r0, c.written);
        watch.ExpectChanges({{kA, c.bytes}});
        EXPECT_EQ(widesSeen, c.converted);
        EXPECT_EQ(Reg(13), kStackTop);
    }
    PlantBytes(kA, std::vector<u8>(8, 0xEE));
    MemoryWatch nulls = WatchMemory();
    EXPECT_EQ(Call(ClibWideStringToMultibyte_routine, {0, kB, 4}).r0, 0u);
    EXPECT_EQ(Call(ClibWideStringToMultibyte_routine, {kA, 0, 4}).r0, 0u);
    nulls.ExpectUnchanged();
    MemoryWatch one = WatchMemory();
    EXPECT_EQ(Call(ClibWideToMultibyte_routine, {kA, 0x8260}).r0, 2u);
    one.ExpectChanges({{kA, {0x82, 0x60}}});
}

} // namespace

namespace {

// The stored constant: r0 = the stored word, then a tail jump to the widening
// routine that returns to our caller with the double.
TEST_F(WideCharTest, StoredConstantJumpsToTheWideningRoutine) {
    constexpr u32 kWord = 0x02104000;
    Through(FloatToDouble_routine.address, &FloatToDouble);
    Plant32(0x02086460, kWord);
    Plant32(0x02086464, FloatToDouble_routine.address);
    Plant32(kWord, 0xC0490FDB); // -pi: sign, exponent and every fraction bit must pass
    MemoryWatch watch = WatchMemory();
    const GuestCallResult out = Call(ClibStoredConstDouble_routine, {});
    watch.ExpectUnchanged();
    ExpectCallsTo(FloatToDouble_routine, {{0xC0490FDB}});
    EXPECT_EQ(out.r0, 0x60000000u);
    EXPECT_EQ(out.r1, 0xC00921FBu);
}

} // namespace
} // namespace wide_char_test
