// Record name lines with planted format strings and a small host formatter
// behind StrPrintFormatV that walks the spilled argument words.
#include <string>

#include "game/main/state/tests/save_fakes.h"

namespace display_names_test {
namespace {

using namespace state3test;

constexpr u32 kFormats = 0x021A0000, kNames = 0x021A1000, kDigitsRec = 0x021A2000, kDigits = 0x021A2100,
              kDivisors = 0x021A2200, kRec = 0x021A3000, kSpec = 0x021A3100, kDst = 0x021A4000;

std::string GuestText(u32 a) {
    std::string s;
    for (u8 c; (c = static_cast<u8>(RecompRead8(a))) != 0; a++) s.push_back(static_cast<char>(c));
    return s;
}
void PutText(u32 a, const std::string& s) {
    for (size_t i = 0; i <= s.size(); i++) RecompWrite8(a + static_cast<u32>(i), i < s.size() ? s[i] : 0);
}

// %s and %d over the argument words.
u32 FormatInto(u32* r) {
    const std::string format = GuestText(r[1]);
    std::string out;
    u32 arg = r[2];
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        const u32 v = RecompRead32(arg);
        arg += 4;
        out += format[++i] == 's' ? GuestText(v) : std::to_string(static_cast<s32>(v));
    }
    PutText(r[0], out);
    return static_cast<u32>(out.size());
}

struct Spec {
    u32 mode, mark;
    s16 columnArg;
    u32 showCount;
};

class DisplayNamesTest : public State3Test {
protected:
    // The text and its terminator at `at`.
    static ChangedBytes TextAt(u32 at, const std::string& text) {
        ChangedBytes out{at, std::vector<u8>(text.begin(), text.end())};
        out.bytes.push_back(0);
        return out;
    }
    void SetUp() override {
        State3Test::SetUp();
        // clang-format off
        const std::pair<u32, const char*> formats[] = {
            {0x0200D60C, "A[%s x%d]"}, {0x0200D610, "%s x%d"}, {0x0200D614, "A[%s]"}, {0x0200D618, "P[%s]"},
            {0x0200D61C, "V[%s]"},     {0x0200D620, "AM[%s]"}, {0x0200D624, "am[%s]"}, {0x0200D628, "F[%s]"},
            {0x0200D62C, "(%s)"},      {0x0200D630, "<%s>"},   {0x0200D764, "%s|%d|%s"}, {0x0200D768, "%s=%s"},
        };
        // clang-format on
        u32 at = kFormats;
        for (auto [pool, text] : formats) {
            PlantString(at, text);
            Plant32(pool, at);
            at += 32;
        }
        // The string copy's zero-byte test: its addend and mask.
        Plant32(0x02089754, 0xFEFEFEFF), Plant32(0x02089758, 0x80808080);
        Plant32(0x0200D814, kDigitsRec);
        Plant32(kDigitsRec + 4, kDigits);
        PlantString(kDigits, "0123456789");
        Plant32(0x0200D818, kDivisors);
        const u32 divisors[] = {100000, 10000, 1000, 100, 10};
        for (u32 i = 0; i < 5; i++) Plant32(kDivisors + 4 * i, divisors[i]);
        Fake<StrPrintFormatV_routine.address>(FormatInto);
        Fake<Rec16NameText_routine.address>([](u32* r) {
            PutText(kNames, "N" + std::to_string(static_cast<s32>(r[0])));
            return kNames;
        });
        Fake<GameRecCalc_routine.address>([](u32* r) { return RecompRead16(r[0] + 2) * 3u; });
        Fake<TextVeneer238e0_routine.address>([](u32* r) {
            PutText(r[0], "$" + std::to_string(r[1]));
            return r[0];
        });
        Fake<GameRecValueA_routine.address>([](u32* r) { return static_cast<u32>(RecompRead16(r[0] + 2)); });
        Fake<GameRecValueB_routine.address>([](u32* r) { return RecompRead16(r[0] + 2) + 1000u; });
        Def16(40, 0), Def16(41, 13), Def16(42, 15), Def16(43, 4), Def16(44, 1), Def16(183, 4);
        Def16(45, 12), Def16(46, 14), Def16(47, 11), Def16(48, 2);
    }
    void PutSpec(const Spec& s) {
        Plant32(kSpec, s.mode);
        Put8(kSpec + 4, s.mark);
        Put16(kSpec + 6, static_cast<u16>(s.columnArg));
        Put8(kSpec + 8, s.showCount);
    }
};

struct NameCase {
    const char* what;
    s32 id;
    u32 flags, value;
    bool withSpec;
    Spec spec;
    u32 alt, wrap;
    const char* want;
    u32 result;
};

TEST_F(DisplayNamesTest, FormatNameDecoratesByClassWrapAndMode) {
    // clang-format off
    const NameCase cases[] = {
        {"class 0 with count, plain", 40, 1, 300, true, {0, 0, 0, 1}, 0, 0, "N40 x300", 0},
        {"class 0 with count, alternative", 40, 1, 0x8001, true, {0, 0, 0, 1}, 1, 0, "A[N40 x32769]", 0},
        {"class 2 is no count class", 48, 1, 12, true, {0, 0, 0, 1}, 1, 0, "A[N48]", 0},
        {"class 1 without count", 44, 1, 12, true, {0, 0, 0, 0}, 0, 0, "P[N44]", 0},
        {"no spec never shows the count", 40, 1, 12, false, {}, 1, 0, "A[N40]", 0},
        {"class 13, alternative", 41, 1, 0, false, {}, 1, 0, "V[N41]", 0},
        {"class 13, plain", 41, 1, 0, false, {}, 0, 0, "N41", 0},
        {"class 12, alternative", 45, 1, 0, false, {}, 1, 0, "V[N45]", 0},
        {"class 14, alternative", 46, 1, 0, false, {}, 1, 0, "V[N46]", 0},
        {"class 11 is another class", 47, 1, 0, false, {}, 1, 0, "A[N47]", 0},
        {"a negative id is signed", -5, 1, 0, false, {}, 1, 0, "A[N-5]", 0},
        {"id 183: the amount text", 183, 1, 10, false, {}, 1, 0, "AM[$30]", 0},
        {"id 183, plain", 183, 1, 10, false, {}, 0, 0, "am[$30]", 0},
        {"class 15, alternative", 42, 1, 0, false, {}, 1, 0, "F[N42]", 0},
        {"class 15, plain", 42, 1, 0, false, {}, 0, 0, "N42", 0},
        {"other class, alternative", 43, 1, 0, false, {}, 1, 0, "A[N43]", 0},
        {"other class, plain", 43, 1, 0, false, {}, 0, 0, "N43", 0},
        {"flags bit 3 wraps", 43, 0x09, 0, false, {}, 0, 1, "(N43)", 0},
        {"wrap on request", 43, 0x01, 0, false, {}, 0, 1, "<N43>", 0},
        {"the mark after a bit-3 wrap", 43, 0x19, 0, true, {0, 1, 0, 0}, 0, 0, "(N435", 0},
        {"the mark after a requested wrap", 43, 0x11, 0, true, {0, 1, 0, 0}, 0, 1, "<N432", 0},
        {"the mark without flags bit 4", 43, 0x09, 0, true, {0, 1, 0, 0}, 0, 0, "(N43)", 0},
        {"mode 1 without flags bit 1", 43, 0x01, 7, true, {1, 0, 0, 0}, 0, 0, "N43", 0},
        {"mode 1 with flags bit 1", 43, 0x03, 7, true, {1, 0, 0, 0}, 0, 0, "N43=7", 1},
        {"mode 2 shows value A always", 43, 0x01, 7, true, {2, 0, 0, 0}, 0, 0, "N43=7", 0},
        {"mode 3 with flags bit 1: value B", 43, 0x03, 5, true, {3, 0, 0, 0}, 0, 0, "N43=1005", 1},
        {"mode 4: value B", 43, 0x01, 5, true, {4, 0, 0, 0}, 0, 0, "N43=1005", 0},
        {"a value of 0 adds no column", 43, 0x03, 0, true, {1, 0, 0, 0}, 0, 0, "N43", 1},
        {"modes above 4 behave as 0", 43, 0x03, 7, true, {7, 0, 0, 0}, 0, 0, "N43", 0},
        {"the mode is a whole word", 43, 0x03, 7, true, {0x10001, 0, 0, 0}, 0, 0, "N43", 0},
        {"the padded column", 43, 0x01, 42, true, {2, 0, -3, 0}, 0, 0, "N43|-3|\x7f\x7f\x7f\x7f" "42", 0},
        {"a column argument past a byte", 43, 0x01, 42, true, {2, 0, 0x100, 0}, 0, 0, "N43|256|\x7f\x7f\x7f\x7f" "42", 0},
    };
    // clang-format on
    for (const NameCase& c : cases) {
        PutRec(kRec, {c.flags, 0, c.value, c.id});
        PutSpec(c.spec);
        PlantString(kDst, "garbage garbage garbage");
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 got =
            Call(GameRecFormatName_routine, {kDst, kRec, c.withSpec ? kSpec : 0, c.alt}, {c.wrap | 0xAB00}).r0;
        // A plain copy of the name buffer pads the 80 bytes with zeros; a value column is formatted instead.
        const std::string want = c.want;
        const bool copied = want.find_first_of("=|") == std::string::npos;
        std::vector<ChangedBytes> bytes = {TextAt(kDst, want), {kNames, Bytes(kNames, 8)}}; // the name is the fake's
        if (copied)
            bytes.push_back(ZerosAt(kDst + static_cast<u32>(want.size()), 80 - static_cast<u32>(want.size())));
        watch.ExpectChanges(bytes);
        EXPECT_EQ(got, c.result) << c.what;
        // The amount is the record's own.
        ExpectCallsTo(GameRecCalc_routine,
                      c.id == 183 ? std::vector<fentest::ArgList>{{kRec}} : std::vector<fentest::ArgList>{});
        if (HasFailure()) FAIL() << c.what;
    }
    // A name past the spec's few bytes is copied whole, padded to the buffer's 80.
    const std::string longName = "A NAME OF TWENTY-ONE.";
    Fake<Rec16NameText_routine.address>([&longName](u32*) {
        PutText(kNames, longName);
        return kNames;
    });
    PutRec(kRec, {1, 0, 0, 43});
    PlantString(kDst, "garbage garbage garbage");
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(GameRecFormatName_routine, {kDst, kRec, 0, 0}, {0xAB00}).r0, 0u);
    watch.ExpectChanges({TextAt(kDst, longName),
                         ZerosAt(kDst + static_cast<u32>(longName.size()), 80 - static_cast<u32>(longName.size())),
                         {kNames, Bytes(kNames, 24)}});
}

TEST_F(DisplayNamesTest, StyleEntryPointsAskForNoWrap) {
    PutRec(kRec, {1, 0, 0, 43});
    // Neither style wraps an unmarked record; with no format record the line is copied out padded to 80 bytes.
    PlantString(kDst, "garbage garbage garbage");
    CallChanging(GameRecFormatNameA_routine, {kDst, kRec, 0},
                 {TextAt(kDst, "A[N43]"), ZerosAt(kDst + 7, 73), TextAt(kNames, "N43")});
    EXPECT_EQ(String(kDst), "A[N43]");
    PlantString(kDst, "garbage garbage garbage");
    CallChanging(GameRecFormatNameB_routine, {kDst, kRec, 0},
                 {TextAt(kDst, "N43"), ZerosAt(kDst + 4, 76), TextAt(kNames, "N43")});
    EXPECT_EQ(String(kDst), "N43");
}

TEST_F(DisplayNamesTest, BareIdShowsAValueOfOne) {
    PutSpec({2, 0, 0, 0});
    // A formatted value column, or with no format record the name copied and padded to its 80 bytes; the
    // record stays on the stack.
    const struct {
        u32 spec;
        const char* want;
    } cases[] = {{kSpec, "N43=1"}, {0, "N43"}};
    // The value routine sees the stand-in record: used, of the id, holding one.
    std::vector<std::vector<u8>> seen;
    Fake<GameRecValueA_routine.address>([&seen](u32* r) {
        seen.push_back({static_cast<u8>(RecompRead8(r[0])), static_cast<u8>(RecompRead8(r[0] + 2)),
                        static_cast<u8>(RecompRead8(r[0] + 3)), static_cast<u8>(RecompRead8(r[0] + 4)),
                        static_cast<u8>(RecompRead8(r[0] + 5))});
        return static_cast<u32>(RecompRead16(r[0] + 2));
    });
    for (const auto& c : cases) {
        PlantString(kDst, "garbage garbage garbage");
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(IdNameWithValue_routine, {kDst, 43, c.spec});
        const std::string want = c.want;
        std::vector<ChangedBytes> bytes = {TextAt(kDst, want), {kNames, Bytes(kNames, 4)}}; // the name is the fake's
        if (c.spec == 0) bytes.push_back(ZerosAt(kDst + 4, 76));
        watch.ExpectChanges(bytes);
        ExpectCallsTo(Rec16NameText_routine, {{43}});
        EXPECT_EQ(CallsTo(GameRecValueA_routine.address).size(), c.spec != 0 ? 1u : 0u);
    }
    EXPECT_EQ(seen, (std::vector<std::vector<u8>>{{0x01, 1, 0, 43, 0}}));
}

TEST_F(DisplayNamesTest, NumberToDigits) {
    // clang-format off
    const struct { u32 value, pad; const char* want; u32 count; } cases[] = {
        {7, 0, "7", 1},
        {7, 1, "\x7f\x7f\x7f\x7f\x7f" "7", 1},
        {0, 0, "0", 1},
        {40503, 0, "40503", 5},
        {40503, 1, "\x7f" "40503", 5},
        {1500000, 0, "900000", 6},
        {999999, 1, "999999", 6},
    };
    // clang-format on
    for (auto c : cases) {
        PlantString(kDst, "xxxxxxxxxxxx");
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(NumberToDigits_routine, {c.value, kDst, c.pad}).r0, c.count) << c.value;
        watch.ExpectChanges({TextAt(kDst, c.want)});
        if (HasFailure()) FAIL() << c.value;
    }
}

TEST_F(DisplayNamesTest, FormatCSpillsRegisterArgumentsBeforeTheStackOnes) {
    PlantString(kFormats + 0x400, "%d %d %s %d");
    PlantString(kNames + 0x100, "s");
    PlantString(kDst, "garbage garbage");
    MemoryWatch watch = WatchMemory();
    const u32 got = CallWith(StrPrintFormatC_routine.address, {kDst, kFormats + 0x400, 1, 2}, {kNames + 0x100, 4}).r0;
    watch.ExpectChanges({TextAt(kDst, "1 2 s 4")}); // the spill is on the stack
    // The list starts at r2's slot of the four registers spilled just below the stack values.
    ExpectCallsTo(StrPrintFormatV_routine, {{kDst, kFormats + 0x400, callSp - 8}});
    EXPECT_EQ(String(kDst), "1 2 s 4");
    EXPECT_EQ(got, 7u) << "the formatter's result";
    EXPECT_EQ(Reg(13), callSp);
}

} // namespace
} // namespace display_names_test
