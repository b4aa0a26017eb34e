// Text to integer conversion on a scripted string reader, against the results
// the library defines (32-bit magnitudes, its own range rules).
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace number_test {
namespace {

using namespace fentest;

constexpr u32 kText = 0x02100000, kEndSlot = 0x02101000, kErrorWord = 0x02101010;
constexpr u32 kClassTable = 0x02102000, kUpperTable = 0x02102100;
constexpr u32 kReader = 0x02300000, kDivHook = 0x020900B0;

u32 givenBack = 0, giveBacks = 0;
u32 readerWordSet = 0;  // calls that found the record's second word, the converter's 0, changed
u32 wantRecord = 0;     // the record every reader call must name (0: any word-aligned one)
u32 badReaderCalls = 0; // calls with another record, or a read with r1 other than 0

// A string reader: action 0 delivers the next byte or -1 at the terminator, action 1 steps back.
void StringReader(u32* r) {
    const u32 at = RecompRead32(r[0]);
    readerWordSet += RecompRead32(r[0] + 4) != 0;
    badReaderCalls += (wantRecord != 0 ? r[0] != wantRecord : (r[0] & 3) != 0) || (r[2] == 0 && r[1] != 0);
    if (r[2] == 0) {
        const u32 c = RecompRead8(at);
        if (c != 0) RecompWrite32(r[0], at + 1);
        r[0] = c != 0 ? c : 0xFFFFFFFF;
    } else {
        givenBack = r[1];
        giveBacks++;
        if (r[1] != 0xFFFFFFFF) RecompWrite32(r[0], at - 1);
    }
}

void DivideU32() {
    u32* r = recomp.regs;
    u32 rem = 0;
    r[0] = fen::DivU32(r[0], r[1], &rem);
    r[1] = rem;
    fen::ReturnToLr();
}

class NumberTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Fake(kReader, StringReader);
        Double(kDivHook, DivideU32);
        for (u32 c = 0; c < 128; c++) {
            u32 cls = 0;
            if (c == ' ' || (c >= 9 && c <= 13)) cls |= 0x100;
            if (c >= '0' && c <= '9') cls |= 0x08 | 0x400;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) cls |= 0x01;
            nds->Poke16(kClassTable + 2 * c, static_cast<u16>(cls));
            nds->ARM9Write8(kUpperTable + c, static_cast<u8>(c >= 'a' && c <= 'z' ? c - 32 : c));
        }
        Plant32(0x0208B1F8, kClassTable);
        Plant32(0x0208B1FC, kUpperTable);
        for (u32 pool : {0x0208B290u, 0x0208B358u}) Plant32(pool, kReader);
        for (u32 pool : {0x0208B294u, 0x0208B35Cu}) Plant32(pool, kErrorWord);
        Plant32(0x0208B370, StrToLong_routine.address);
        givenBack = giveBacks = 0;
        readerWordSet = 0;
        wantRecord = badReaderCalls = 0;
    }
    void TearDown() override {
        EXPECT_EQ(readerWordSet, 0u) << "the reader record's second word is 0 for the reader";
        EXPECT_EQ(badReaderCalls, 0u) << "the reader is called on the record, reads with r1 = 0";
        GameTest::TearDown();
    }
};

TEST_F(NumberTest, ConvertersOverBasesSignsAndOverflow) {
    struct Case {
        const char* text;
        u32 base;
        u32 ulong, slong, consumed;
        bool ulongError, slongError;
    } cases[] = {
        {"123", 10, 123, 123, 3, false, false},
        {"  \t42xyz", 10, 42, 42, 5, false, false},
        {"   ", 10, 0, 0, 0, false, false},
        {"-", 10, 0, 0, 0, false, false},
        {"+7", 10, 7, 7, 2, false, false},
        {"-5", 10, 0xFFFFFFFB, 0xFFFFFFFB, 2, false, false},
        {"0x1f", 0, 31, 31, 4, false, false},
        {"017", 0, 15, 15, 3, false, false},
        {"09", 0, 0, 0, 1, false, false},
        {"0", 0, 0, 0, 1, false, false},
        {"0x", 0, 0, 0, 0, false, false},
        {"0xg", 16, 0, 0, 0, false, false},
        {"0XfF", 16, 255, 255, 4, false, false},
        {"ff", 16, 255, 255, 2, false, false},
        {"zZ", 36, 35 * 36 + 35, 35 * 36 + 35, 2, false, false},
        {"1012", 2, 5, 5, 3, false, false},
        {"12", 1, 0, 0, 0, false, false},
        {"0", 1, 0, 0, 0, false, false}, // a 0 would be a digit below base 1
        {"12", 37, 0, 0, 0, false, false},
        {"3000000000", 10, 0xB2D05E00, 0x7FFFFFFF, 10, false, true},
        {"4294967295", 10, 0xFFFFFFFF, 0x7FFFFFFF, 10, false, true},
        {"4294967296", 10, 0xFFFFFFFF, 0x7FFFFFFF, 10, true, true},
        {"-4294967296", 10, 0xFFFFFFFF, 0x80000000, 11, true, true},
        {"2147483647", 10, 0x7FFFFFFF, 0x7FFFFFFF, 10, false, false}, // the limit itself is in range
        // 0x80 is past the class table (the case table behind it would read as a space): nothing read.
        {"\2007", 10, 0, 0, 0, false, false},
        {"2147483648", 10, 0x80000000, 0x7FFFFFFF, 10, false, true},
        {"-2147483648", 10, 0x80000000, 0x80000000, 11, false, false},
        {"-2147483649", 10, 0x7FFFFFFF, 0x80000000, 11, false, true},
        {"99999999999999999999z", 10, 0xFFFFFFFF, 0x7FFFFFFF, 20, true, true},
    };
    wantRecord = kStackTop - 16 - 32 + 12; // the converter's frame, below its four saved registers
    // The scanner runs real, handed (base, the character limit, the reader, the record) and the frame's
    // consumed, negative and overflow words.
    Through(StrScanNumber_routine.address, &StrScanNumber);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' base " << c.base);
        PlantString(kText, c.text);
        struct Conv {
            const fen::Routine& routine;
            u32 want;
            bool error;
        } convs[] = {{StrToULong_routine, c.ulong, c.ulongError}, {StrToLong_routine, c.slong, c.slongError}};
        for (const Conv& v : convs) {
            Plant32(kErrorWord, 0xEEEEEEEE); // left alone unless out of range
            Plant32(kEndSlot, 0xCCCCCCCC);
            giveBacks = 0;
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(v.routine, {kText, kEndSlot, c.base}).r0, v.want);
            ExpectCallsTo(StrScanNumber_routine.address, {{c.base, 0x7FFFFFFF, kReader, wantRecord, wantRecord + 16,
                                                           wantRecord + 12, wantRecord + 8}});
            std::vector<ChangedBytes> rows = {At32(kEndSlot, kText + c.consumed)};
            if (v.error) rows.push_back(At32(kErrorWord, 34));
            watch.ExpectChanges(rows);
            EXPECT_EQ(giveBacks, 1u) << "one character given back";
        }
    }
}

TEST_F(NumberTest, EndSlotOptionalAndIntEntryJumpsWithBaseTen) {
    PlantString(kText, "-0x10");
    Plant32(kEndSlot, 0xCCCCCCCC);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(StrToLong_routine, {kText, 0, 16}).r0, 0xFFFFFFF0u);
    EXPECT_EQ(givenBack, 0xFFFFFFFFu) << "the end marker is given back too";
    EXPECT_EQ(Call(StrToInt_routine, {kText, kEndSlot, 16}).r0, 0u) << "decimal: the x ends the number";
    watch.ExpectUnchanged(); // no end slot; the int entry takes none
    PlantString(kText, " -123");
    EXPECT_EQ(Call(StrToInt_routine, {kText}).r0, static_cast<u32>(-123));
    // An end past a halfword from the start: 65536 leading zeros, then the digit.
    constexpr u32 kLong = 0x02200000;
    PlantString(kLong, std::string(0x10000, '0') + "7");
    for (const fen::Routine* routine : {&StrToULong_routine, &StrToLong_routine}) {
        Plant32(kEndSlot, 0xCCCCCCCC);
        EXPECT_EQ(Call(*routine, {kLong, kEndSlot, 10}).r0, 7u);
        EXPECT_EQ(Peek32(kEndSlot), kLong + 0x10001);
    }
}

// The limit counts characters after leading white space; the result words are all written.
// A refused base or limit reads nothing (the reader stands before the text after the give-back).
TEST_F(NumberTest, ScannerHonoursItsLimit) {
    constexpr u32 kRecord = 0x02103000, kWords = 0x02103010;
    struct Case {
        const char* text;
        u32 base, limit, value, consumed;
        s32 readerAt; // where the reader stands after the character in hand is given back
        u32 overflow = 0;
    } cases[] = {
        {"  12345", 10, 3, 123, 5, 5},
        {"-12345", 10, 3, -12u, 3, 3},
        {"12", 10, 0, 0, 0, -1}, // nothing read, and a character given back all the same
        {"12", 10, 1, 1, 1, 1},
        {"12", 10, 0xFFFFFFFF, 0, 0, -1}, // a negative limit
        {"0x1f", 10, 2, 0, 1, 1},
        {"0", 1, 5, 0, 0, -1},
        {"1", 0xFFFFFFFF, 5, 0, 0, -1}, // a negative base
        {"1", 37, 5, 0, 0, -1},
        {"z", 36, 5, 35, 1, 1},
        // A plus sign, a 0x prefix and an octal 0 each take their character with a read of their own.
        {"+7", 10, 5, 7, 2, 2},
        {"0x1f", 0, 5, 31, 4, 4},
        {"017", 0, 5, 15, 3, 3},
        // Past 32 bits: by the cut-off before the multiply, or by the digit's carry after it.
        {"5000000000", 10, 20, 705032704, 10, 10, 1},
        {"4294967296", 10, 20, 0, 10, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' base " << c.base << " limit " << c.limit);
        PlantString(kText, c.text);
        wantRecord = kRecord;
        Plant32(kRecord, kText);
        Plant32(kRecord + 4, 0);
        PlantDistinct(kWords, 12);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 magnitude =
            Call(StrScanNumber_routine, {c.base, c.limit, kReader, kRecord}, {kWords, kWords + 4, kWords + 8}).r0;
        const bool negative = static_cast<s32>(c.value) < 0;
        EXPECT_EQ(negative ? 0 - magnitude : magnitude, c.value);
        // The reader's position is the reader's own store; the three result words are the scanner's.
        watch.ExpectChanges({At32(kRecord, kText + static_cast<u32>(c.readerAt)), At32(kWords, c.consumed),
                             At32(kWords + 4, negative), At32(kWords + 8, c.overflow)});
        // Each flag is set over the scanner's own 0: only the widths show a flag stored as less than a word.
        watch.ExpectFieldWidths([](u32 a) { return a >= kWords && a < kWords + 12 ? 4u : 0u; });
        // Its frame's cut-off, space count and limit are words too, as the registers it saves.
        for (const BusStore& st : watch.StackStores()) EXPECT_EQ(st.width, 4u) << HexWord(st.address);
        // Each character taken is one read (r1 = 0, action 0), then the one in hand goes back (action 1):
        // the terminator's -1, or, where nothing was read, whatever r6 held on entry.
        std::vector<ArgList> reads(static_cast<size_t>(c.readerAt + 1), ArgList{kRecord, 0, 0});
        const std::string text = c.text;
        const u32 inHand = c.readerAt < 0 ? CalleeSavedMark(6, CallChecks().serial)
                           : static_cast<size_t>(c.readerAt) < text.size()
                               ? static_cast<u8>(text[static_cast<size_t>(c.readerAt)])
                               : 0xFFFFFFFF;
        reads.push_back({kRecord, inHand, 1});
        ExpectCallsTo(kReader, reads);
    }
}

// The cut-off is one division of the largest word by the base, made before
// the first digit; short numbers never divide again.
TEST_F(NumberTest, ScannerDividesOnceForItsCutOff) {
    constexpr u32 kRecord = 0x02103000, kWords = 0x02103010;
    Fake(kDivHook, [](u32* r) {
        SetsResults(1u << 0 | 1u << 1);
        u32 rem = 0;
        r[0] = fen::DivU32(r[0], r[1], &rem);
        r[1] = rem;
    });
    // Base 0 divides by the base the text chose, at its first digit.
    const struct {
        const char* text;
        u32 base, value, divisor;
    } cases[] = {{"z", 36, 35, 36},
                 {"12", 10, 12, 10},
                 {"17", 9, 16, 9},
                 {"12", 0, 12, 10},
                 {"017", 0, 15, 8},
                 {"0x1f", 0, 31, 16},
                 // A lone 0 ends the text before a base is chosen: no digit, so no cut-off.
                 {"0", 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        callLog.calls.clear();
        PlantString(kText, c.text);
        wantRecord = kRecord;
        Plant32(kRecord, kText);
        Plant32(kRecord + 4, 0);
        PlantDistinct(kWords, 12);
        EXPECT_EQ(Call(StrScanNumber_routine, {c.base, 5, kReader, kRecord}, {kWords, kWords + 4, kWords + 8}).r0,
                  c.value);
        ExpectCallsTo(kDivHook, c.divisor ? std::vector<ArgList>{{0xFFFFFFFF, c.divisor}} : std::vector<ArgList>{});
    }
}

} // namespace
} // namespace number_test
