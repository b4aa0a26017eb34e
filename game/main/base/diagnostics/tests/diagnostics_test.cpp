// The debug formatters, the fatal stop and the stubs, with recording doubles
// for the C library's formatter and string routines.
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace diagnostics_test {
namespace {

using namespace fentest;

constexpr u32 kLocationName = 0x020A1111, kLocationLine = 0x00012222;
constexpr u32 kFormat = 0x02100000, kText = 0x02100100, kLocation = 0x02100200, kBuffer = 0x02100300;
constexpr u32 kFlag = 0x02100400;
// Texts of the game image, planted at these addresses behind their pool words.
constexpr u32 kDefaultText = 0x02101000, kWithLocation = 0x02101100, kPlain = 0x02101200;
constexpr u32 kPrefixDefault = 0x02101300, kFatalPrefix = 0x02101400, kSuffix = 0x02101500;
constexpr u32 kNullFormatText = 0x02101600, kLineFormat = 0x02101700;

struct Event {
    u32 address, r0, r1, r2, r3, stack0, sp;
    std::vector<u32> args;
};
std::vector<Event> events;

std::string GuestString(u32 a) {
    std::string s;
    for (u8 c; (c = static_cast<u8>(RecompRead8(a))) != 0; a++) s.push_back(static_cast<char>(c));
    return s;
}
void WriteString(u32 a, const std::string& s) {
    for (size_t i = 0; i <= s.size(); i++) RecompWrite8(a + static_cast<u32>(i), i < s.size() ? s[i] : 0);
}
template <u32 Address>
Event& Log() {
    const u32* r = recomp.regs;
    events.push_back({Address, r[0], r[1], r[2], r[3], fen::StackArg(0), r[13], {}});
    return events.back();
}
// vsprintf stand-in: the format copied as is; the first three argument words are recorded.
void PrintFormatV() {
    Event& e = Log<StrPrintFormatV_routine.address>();
    for (u32 i = 0; i < 3; i++) e.args.push_back(RecompRead32(e.r2 + 4 * i));
    const std::string text = GuestString(e.r1);
    WriteString(e.r0, text);
    recomp.regs[0] = static_cast<u32>(text.size());
    fen::ReturnToLr();
}
void PrintFormat() {
    Log<StrPrintFormat_routine.address>();
    fen::ReturnToLr();
}
void Copy() {
    Event& e = Log<StrCopy_routine.address>();
    WriteString(e.r0, GuestString(e.r1));
    fen::ReturnToLr();
}
void Concat() {
    Event& e = Log<StrConcat_routine.address>();
    WriteString(e.r0, GuestString(e.r0) + GuestString(e.r1));
    fen::ReturnToLr();
}
template <u32 Address>
void Plain() {
    Log<Address>();
    fen::ReturnToLr();
}

class DiagnosticsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        events.clear();
        Double(StrPrintFormatV_routine.address, PrintFormatV);
        Double(StrPrintFormat_routine.address, PrintFormat);
        Double(StrCopy_routine.address, Copy);
        Double(StrConcat_routine.address, Concat);
        Double(SysRescheduleDisable_routine.address, Plain<SysRescheduleDisable_routine.address>);
        Double(SysHalt_routine.address, Plain<SysHalt_routine.address>);
        const std::pair<u32, u32> pools[] = {
            {0x0200C108, kFlag},   {0x0200C15C, kDefaultText},    {0x0200C160, kWithLocation},
            {0x0200C164, kPlain},  {0x0200C1C4, kPrefixDefault},  {0x0200C2CC, kFatalPrefix},
            {0x0200C2D0, kSuffix}, {0x0200C2D4, kNullFormatText}, {0x0200C2D8, kLineFormat}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        PlantString(kDefaultText, "default");
        PlantString(kPrefixDefault, "prefix-default");
        PlantString(kFatalPrefix, "FATAL");
        PlantString(kSuffix, "<end>");
        PlantString(kNullFormatText, "no message");
        PlantString(kLineFormat, "%s\n");
        // A name address and a line, both beyond a halfword.
        Plant32(kLocation, kLocationName);
        Plant32(kLocation + 4, kLocationLine);
    }
    std::vector<u32> Addresses() {
        std::vector<u32> out;
        for (const Event& e : events) out.push_back(e.address);
        return out;
    }
};

TEST_F(DiagnosticsTest, DebugFormatPassesSpilledArgumentsAndReturnsTheLength) {
    for (const fen::Routine* routine : {&DebugFormat256_routine, &DebugFormat256_at_0200C1C8_routine}) {
        SCOPED_TRACE(testing::Message() << std::hex << routine->address);
        events.clear();
        PlantString(kFormat, "no conversions here");
        MemoryWatch watch = WatchMemory();
        const GuestCallResult out = Call(*routine, {kFormat, 10, 20, 30}, {40, 50});
        watch.ExpectUnchanged(); // the text goes to the frame's own buffer
        EXPECT_EQ(out.r0, 19u);
        ASSERT_EQ(events.size(), 1u);
        const Event& e = events[0];
        EXPECT_EQ(e.r1, kFormat);
        // The arguments read on as one array: r1-r3 spilled just below the caller's stack words.
        EXPECT_EQ(e.args, (std::vector<u32>{10, 20, 30}));
        EXPECT_EQ(RecompRead32(e.r2 + 12), 40u);
        EXPECT_EQ(e.r0, e.sp) << "the buffer lies at the bottom of the frame";
        EXPECT_EQ(e.r2 - 4 - e.r0, 0x100u + 8u) << "256-byte buffer, then r3 and lr, then the spills";
    }
}

TEST_F(DiagnosticsTest, StubsAnswerAndKeepRegisters) {
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ReturnZero_routine, {5}).r0, 0u);
    EXPECT_EQ(Call(ReturnZeroB_routine, {5}).r0, 0u);
    const GuestCallResult print = Call(DebugPrintStub_routine, {kFormat, 1, 2, 3}, {4});
    EXPECT_EQ(print.r0, kFormat);
    EXPECT_EQ(print.r1, 1u);
    for (u32 address : {0x0200C10Cu, 0x0200C118u, 0x0200C11Cu, 0x0200C168u, 0x0200C230u, 0x0200C23Cu, 0x0200C24Cu,
                        0x0200C250u, 0x0200C254u, 0x0200C258u}) {
        const GuestCallResult out = CallAt(address, {7, 8});
        EXPECT_EQ(out.r0, 7u) << std::hex << address;
        EXPECT_EQ(out.r1, 8u) << std::hex << address;
    }
    EXPECT_TRUE(events.empty());
    watch.ExpectUnchanged();
}

TEST_F(DiagnosticsTest, DebugInitSetsTheFlag) {
    CallChanging(DebugInit_routine, {}, {At32(kFlag, 1)}); // the whole word, over poison
}

// A null text takes the default text whether or not a location comes with it.
TEST_F(DiagnosticsTest, PrefixFormatWithAndWithoutLocation) {
    PlantString(kText, "check");
    struct Case {
        u32 location, text;
        std::vector<u32> call; // r0-r3, then the stack word
    } cases[] = {
        {kLocation, kText, {kBuffer, kWithLocation, kText, kLocationName, kLocationLine}},
        {kLocation, 0, {kBuffer, kWithLocation, kDefaultText, kLocationName, kLocationLine}},
        {0, kText, {kBuffer, kPlain, kText}},
        {0, 0, {kBuffer, kPlain, kDefaultText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.location << " " << c.text);
        events.clear();
        MemoryWatch watch = WatchMemory();
        Call(DiagnosticPrefixFormat_routine, {kBuffer, c.location, c.text});
        watch.ExpectUnchanged();
        ASSERT_EQ(Addresses(), (std::vector<u32>{StrPrintFormat_routine.address}));
        const Event& e = events[0];
        const std::vector<u32> got{e.r0, e.r1, e.r2, e.r3, e.stack0};
        EXPECT_EQ(std::vector<u32>(got.begin(), got.begin() + static_cast<long>(c.call.size())), c.call);
    }
}

// The prefix's own default text stands in for a null text, copied or formatted.
TEST_F(DiagnosticsTest, PrefixCopiesOrFormatsIntoItsOwnBuffer) {
    PlantString(kText, "check");
    struct Case {
        u32 text, location, callee;
        std::vector<u32> call; // r1 on, then the stack word
    } cases[] = {
        {0, 0, StrCopy_routine.address, {kPrefixDefault}},
        {kText, 0, StrCopy_routine.address, {kText}},
        {kText, kLocation, StrPrintFormat_routine.address, {kWithLocation, kText, kLocationName, kLocationLine}},
        {0, kLocation, StrPrintFormat_routine.address, {kWithLocation, kPrefixDefault, kLocationName, kLocationLine}},
    };
    u32 buffer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.text << " " << c.location);
        events.clear();
        MemoryWatch watch = WatchMemory();
        Call(DiagnosticPrefix_routine, {c.text, c.location});
        watch.ExpectUnchanged();
        ASSERT_EQ(Addresses(), (std::vector<u32>{c.callee}));
        const Event& e = events[0];
        const std::vector<u32> got{e.r1, e.r2, e.r3, e.stack0};
        EXPECT_EQ(std::vector<u32>(got.begin(), got.begin() + static_cast<long>(c.call.size())), c.call);
        // One 256-byte buffer at the bottom of its frame, both ways (the formatter's
        // own frame of 16 bytes below it).
        EXPECT_EQ(e.r0, c.callee == StrCopy_routine.address ? e.sp : e.sp + 16);
        if (!buffer) buffer = e.r0;
        EXPECT_EQ(e.r0, buffer);
        EXPECT_LE(e.r0 + 256, kStackTop);
    }
}

TEST_F(DiagnosticsTest, FatalStopFormatsThenHaltsForEver) {
    struct Case {
        u32 location, format;
        std::vector<u32> head;
        std::string line;
    } cases[] = {
        {0, 0, {StrCopy_routine.address, StrCopy_routine.address, StrPrintFormatV_routine.address}, "no message"},
        {kLocation,
         kFormat,
         {StrPrintFormat_routine.address, StrPrintFormatV_routine.address, StrConcat_routine.address,
          StrPrintFormatV_routine.address},
         "bad %d<end>"},
    };
    PlantString(kFormat, "bad %d");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        events.clear();
        nds->arm9.R[13] = kStackTop;
        MemoryWatch watch = WatchMemory();
        const GuestCallResult out = CallGuest(*nds, DiagnosticFormat_routine.address,
                                              {c.location, c.format, 0x80000099, 0xFFFF0098}, {97}, 50);
        EXPECT_FALSE(out.returned);
        watch.ExpectUnchanged(); // the message is built on its stack
        std::vector<u32> want = c.head;
        want.push_back(SysRescheduleDisable_routine.address);
        want.push_back(SysHalt_routine.address);
        std::vector<u32> got = Addresses();
        ASSERT_GT(got.size(), want.size());
        EXPECT_EQ(std::vector<u32>(got.begin(), got.begin() + static_cast<long>(want.size())), want);
        for (size_t i = want.size(); i < got.size(); i++) ASSERT_EQ(got[i], SysHalt_routine.address);
        // The final line prints the buffer through "%s".
        const Event& line = events[c.head.size() - 1];
        EXPECT_EQ(line.r1, kLineFormat);
        EXPECT_EQ(line.args[0], events[c.head.size() - 2].r0);
        EXPECT_EQ(GuestString(line.args[0]), c.line);
        // The message buffer is the one every step of it writes and the line prints.
        const u32 message = events[c.head.size() - 2].r0;
        if (c.format) {
            const Event& prefix = events[0];
            EXPECT_EQ((std::vector<u32>{prefix.r1, prefix.r2, prefix.r3, prefix.stack0}),
                      (std::vector<u32>{kWithLocation, kFatalPrefix, kLocationName, kLocationLine}));
            EXPECT_EQ(events[1].r0, message);
            EXPECT_EQ(events[1].r1, kFormat);
            EXPECT_EQ(events[1].args, (std::vector<u32>{0x80000099, 0xFFFF0098, 97}));
            EXPECT_EQ((std::vector<u32>{events[2].r0, events[2].r1}), (std::vector<u32>{message, kSuffix}));
        } else {
            EXPECT_EQ(events[0].r1, kFatalPrefix);
            EXPECT_EQ((std::vector<u32>{events[1].r0, events[1].r1}), (std::vector<u32>{message, kNullFormatText}));
        }
        EXPECT_NE(events[0].r0, message) << "the prefix has a buffer of its own";
    }
}

} // namespace
} // namespace diagnostics_test
