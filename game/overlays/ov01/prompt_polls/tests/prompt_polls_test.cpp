// The prompt pollers over the main program's real prompts (a planted prompt
// block, the choice menu's chosen value and cursor), the cancel test over the
// real edge record and forwarder, the status texts through the real
// text-prompt opener, and the error-code table against hand-worked codes at
// every bound.
#include "game/overlays/ov01/tests/front_fixture.h"

namespace prompt_polls_test {
namespace {
using namespace ov01fronttest;

constexpr u32 kPromptVar = 0x02214000, kPrompt = 0x02214010, kMenu = 0x02214100;
constexpr u32 kPollAByte = 0x02214200, kPollBPair = 0x02214210, kPollCPair = 0x02214220;
constexpr u32 kEdgeChannels = 0x02214300;
constexpr u32 kFormat = 0x02214400;
// The prompt block's fields (game/main/prompts/layout.h).
constexpr u32 kPromptMenuWord = 16, kPromptStateWord = 20, kPromptFlagsHalf = 24, kPromptMenuFlagsWord = 36,
              kPromptCursorWord = 40, kMenuChosenWord = 20;
constexpr u32 kStateChosen = 9, kKeepMenuOpen = 0x400000;
// The target and argument words of the main program's cancel forwarder.
constexpr u32 kCancelTarget = 0x02260300, kCancelArg = 0x0226AB00;

u32 Neg(s32 v) { return static_cast<u32>(v); }

class Ov1PromptPollsTest : public FrontLayerTest {
protected:
    void SetUp() override {
        FrontLayerTest::SetUp();
        for (u32 pool : {0x02046B9Cu, 0x02046BB0u, 0x02046C2Cu, 0x02046D1Cu}) Plant32(pool, kPromptVar);
        Plant32(kPromptVar, kPrompt);
        Fill(kPrompt, 48, 0);
        Plant32(kPrompt + kPromptMenuWord, kMenu);
        Fill(kMenu, 32, 0);
        Plant32(0x02337994, kPollAByte);
        Plant32(0x0233985C, kPollBPair);
        Plant32(0x02339884, kPollCPair);
        Fill(kPollAByte - 0x10, 0x40, 0xEE);
    }
    // The choice prompt with a final value (state 9, menu kept open) or inactive.
    void Choice(u32 chosen, u32 cursor, bool active = true) {
        Plant32(kPrompt + kPromptStateWord, active ? kStateChosen : 0);
        Plant32(kPrompt + kPromptMenuFlagsWord, kKeepMenuOpen);
        Plant32(kMenu + kMenuChosenWord, chosen);
        Plant32(kPrompt + kPromptCursorWord, cursor);
    }
};

TEST_F(Ov1PromptPollsTest, StatusFoldTurnsCancelsIntoOneAndNothingYetIntoZero) {
    const struct {
        u32 status, folded;
    } cases[] = {{Neg(-4), Neg(-4)},      {Neg(-1), 0}, {Neg(-2), 1}, {Neg(-3), 1}, {5, 5}, {0, 0}, {1, 1},
                 {0x80000000, 0x80000000}};
    fentest::MemoryWatch watch = WatchMemory();
    for (auto c : cases) EXPECT_EQ(Call(Ov1PromptStatusFold_routine, {c.status}).r0, c.folded) << s32(c.status);
    watch.ExpectUnchanged();
}

TEST_F(Ov1PromptPollsTest, ChoicePollersFoldAndKeepTheCursorByteOnEveryCall) {
    struct Poller {
        const fen::Routine& routine;
        u32 byte;
    } pollers[] = {{Ov1ChoicePromptPollA_routine, kPollAByte},
                   {Ov1ChoicePromptPollB_routine, kPollBPair},
                   {Ov1ChoicePromptPollC_routine, kPollCPair + 1}};
    struct Case {
        u32 chosen;
        bool active;
        u32 answer;
    } cases[] = {{Neg(-2), true, 1}, {Neg(-3), true, 1}, {Neg(-4), true, Neg(-4)},
                 {0, true, 0},       {3, true, 3},       {Neg(-1), false, 0}};
    for (const Poller& p : pollers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(p.routine.address) + " " + std::to_string(s32(c.chosen)));
            Fill(kPollAByte - 0x10, 0x40, 0xEE);
            Choice(c.chosen, 0x1C5, c.active);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(p.routine, {}).r0, c.answer);
            // The cursor's low byte alone, beside what the real prompt poll takes back.
            std::vector<fentest::ChangedBytes> changes = {fentest::At8(p.byte, 0xC5)};
            for (const fentest::ChangedBytes& ch : watch.AsLeftWithin({{kPrompt, kPrompt + 48}}))
                changes.push_back(ch);
            watch.ExpectChanges(changes);
        }
    }
}

TEST_F(Ov1PromptPollsTest, TextPromptPollIsOneOnceThePromptHasFinished) {
    Plant32(kPrompt + kPromptStateWord, kStateChosen);
    fentest::MemoryWatch finished = WatchMemory();
    EXPECT_EQ(Call(Ov1TextPromptPoll_routine, {}).r0, 1u);
    finished.ExpectChanges({fentest::At32(kPrompt + kPromptStateWord, 0)});
    fentest::MemoryWatch inactive = WatchMemory();
    EXPECT_EQ(Call(Ov1TextPromptPoll_routine, {}).r0, 0u) << "inactive";
    inactive.ExpectUnchanged();
    Plant32(kPrompt + kPromptStateWord, 10); // counting its wait down
    Plant32(kPrompt + 28, 5);
    EXPECT_EQ(Call(Ov1TextPromptPoll_routine, {}).r0, 0u);
}

TEST_F(Ov1PromptPollsTest, CancelIsButtonBitOneOrTheCancelForwarder) {
    Plant32(0x020062C0, kEdgeChannels);
    Fill(kEdgeChannels, 68, 0);
    Plant32(0x020467FC, kCancelTarget);
    Plant32(0x02046800, kCancelArg);
    struct Case {
        u32 kind, pressed, forwarder;
        u32 answer;
        u32 forwarderCalls;
    } cases[] = {
        {1, 2, 0, 1, 0},
        {1, 0xFFFF, 0, 1, 0},
        {1, 1, 0, 0, 1},
        {1, 0, 5, 1, 1},
        {1, 0xFFFD, 0x80000000, 1, 1},
        // A channel of kind 0 steps to 0, yet the button alone still cancels.
        {0, 2, 0, 1, 0},
        {0, 0x8002, 7, 1, 0},
        {0, 0xFFFD, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " pressed " << c.pressed);
        ForgetCalls();
        Plant32(kEdgeChannels, c.kind);
        Put16(kEdgeChannels + 22, c.pressed); // the newly pressed buttons of channel 0
        Returns(kCancelTarget, c.forwarder);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1CancelCheck_routine, {}).r0, c.answer);
        watch.ExpectUnchanged();
        if (c.forwarderCalls)
            ExpectCallList({{kCancelTarget, {kCancelArg}}});
        else
            ExpectCallList({});
    }
}

TEST_F(Ov1PromptPollsTest, StatusMessageOpensTheTextPromptOfItsCode) {
    // The text ids in the pool words: whole words, 0x0A5B0111 + the word's offset from the first.
    for (u32 pool = 0x02337AE8; pool <= 0x02337B38; pool += 4) Plant32(pool, 0x0A5B0111 + (pool - 0x02337AE8));
    // The real opener runs; the prompt text box it prints into is doubled:
    // PromptTextShowId (flags, text id, parameter) -> 1.
    Spy(TextPromptInit_routine.address, [](u32*) { TextPromptInit(); });
    MarkPassThrough(TextPromptInit_routine.address);
    Returns(PromptTextShowId_routine.address, 1);
    struct Case {
        u32 code, a, b, flag;
        u32 answer, textPool; // 0: no prompt
    } cases[] = {
        {4, 1, 1, 0, 0, 0},           {5, 0, 0, 0, 1, 0x02337AE8},  {6, 0, 0, 0, 0, 0},
        {7, 0, 0, 0, 1, 0x02337AF4},  {8, 0, 0, 1, 1, 0x02337AFC},  {9, 0, 0, 0, 1, 0x02337B04},
        {10, 0, 0, 0, 1, 0x02337B0C}, {11, 1, 0, 0, 1, 0x02337B14}, {11, 0, 7, 0, 1, 0x02337B18},
        {12, 0, 2, 0, 1, 0x02337B28}, {12, 1, 2, 0, 1, 0x02337B20}, {12, 5, 3, 1, 1, 0x02337B24},
        {12, 1, 7, 0, 1, 0},          {13, 0, 0, 0, 1, 0x02337B30}, {14, 0, 0, 0, 1, 0x02337B38},
        {3, 0, 0, 0, 1, 0},           {15, 0, 0, 0, 1, 0},          {Neg(-1), 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(s32(c.code)) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        ForgetCalls();
        Plant32(kPrompt + kPromptStateWord, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1StatusMessage_routine, {c.code, c.a, c.b, c.flag}).r0, c.answer);
        // Only the prompt block, as the real opener leaves it (read below).
        watch.ExpectChanges(watch.AsLeftWithin({{kPrompt, kPrompt + 0x40}}));
        const auto opens = CallsTo(TextPromptInit_routine.address);
        if (c.textPool == 0) {
            EXPECT_TRUE(opens.empty());
            EXPECT_EQ(Peek32(kPrompt + kPromptStateWord), 0u);
            continue;
        }
        ASSERT_EQ(opens.size(), 1u);
        const u32 first = c.flag ? 0 : 28;
        EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2, opens[0].r3}),
                  (std::vector<u32>{first, Peek32(c.textPool), 0, c.flag}));
        EXPECT_EQ(Peek32(kPrompt + kPromptStateWord), 1u) << "the prompt runs";
        EXPECT_EQ(Peek16(kPrompt + kPromptFlagsHalf), first);
        const auto shows = CallsTo(PromptTextShowId_routine.address);
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_EQ((std::vector<u32>{shows[0].r0, shows[0].r1, shows[0].r2}),
                  (std::vector<u32>{first, Peek32(c.textPool), 0}));
    }
    // A text id word of 0 opens nothing.
    ForgetCalls();
    Plant32(0x02337B30, 0);
    EXPECT_EQ(Call(Ov1StatusMessage_routine, {13, 0, 0, 0}).r0, 1u);
    EXPECT_TRUE(CallsTo(TextPromptInit_routine.address).empty());
}

TEST_F(Ov1PromptPollsTest, ErrorMessageIdsByTableRangeAndFallback) {
    // The positive codes' ids are whole words of their tables (their upper halves set here).
    for (u32 i = 0; i < 15; i++) Plant32(0x0233ACEC + 4 * i, 0x50000 + 1000 + i);
    for (u32 i = 0; i < 4; i++) Plant32(0x0233AD28 + 4 * i, 0x60000 + 2000 + i);
    const std::pair<u32, s32> words[] = {
        {0x0233AD38, -1000},  {0x0233AD3C, -2000},  {0x0233AD40, -3000},  {0x0233AD44, -3010},  {0x0233AD48, -4000},
        {0x0233AD4C, -5000},  {0x0233AD50, -6000},  {0x0233AD54, -7000},  {0x0233AD58, -8000},  {0x0233AD5C, -8050},
        {0x0233AD60, 3000},   {0x0233AD64, -9000},  {0x0233AD68, 3100},   {0x0233AD6C, 3200},   {0x0233AD70, -10000},
        {0x0233AD74, -11000}, {0x0233AD78, -12000}, {0x0233AD7C, 3300},   {0x0233AD80, -13000}, {0x0233AD84, -13100},
        {0x0233AD88, -13200}, {0x0233AD8C, 3400},   {0x0233AD90, -14000}, {0x0233AD94, 3500},   {0x0233AD98, -15000},
        {0x0233AD9C, 3600},   {0x0233ADA0, -16000}, {0x0233ADA4, -16050}, {0x0233ADA8, -16100}, {0x0233ADAC, 3700},
        {0x0233ADB0, -17000}, {0x0233ADB4, 3800},   {0x0233ADB8, -18000}, {0x0233ADBC, -18100}, {0x0233ADC0, -19000},
        {0x0233ADC4, -19100}, {0x0233ADC8, -20000}, {0x0233ADCC, -20100}, {0x0233ADD0, -21000}, {0x0233ADD4, -22000},
        {0x0233ADD8, -22100}, {0x0233ADDC, 4000},   {0x0233ADE0, 4100},   {0x0233ADE4, 4200},
    };
    // The message ids among them (the positive words) are whole words too.
    constexpr u32 kIdHigh = 0x70000;
    for (auto [pool, value] : words) Plant32(pool, value > 0 ? kIdHigh + value : static_cast<u32>(value));
    Plant32(0x0233ADE8, kFormat);
    PlantString(kFormat, "unknown error %d");
    // A code a range matches at address 0: an exclusion read through a missing pool word would drop it.
    Plant32(0, static_cast<u32>(-1000));
    // And at 4 one the range of -15000 to -15099 matches: an exclusion read through the word at 4 drops it.
    Plant32(4, static_cast<u32>(-15000));
    // The diagnostic line is formatted for real behind a recording row.
    UseFormatter();
    Spy(DebugFormat256_routine.address, [](u32*) { DebugFormat256(); });
    MarkPassThrough(DebugFormat256_routine.address);

    struct Case {
        s32 code;
        u32 flag;
        u32 id;
        bool diagnostic;
    } cases[] = {
        {0, 0, 0, false},
        {21, 1, 0, false},
        {0x7FFFFFFF, 0, 0, false},
        {1, 0, 0x50000 + 1000, false},
        {15, 0, 0x50000 + 1014, false},
        {16, 0, 568, false},
        {17, 0, 0x60000 + 2000, false},
        {20, 0, 0x60000 + 2003, false},
        {-1000, 0, kIdHigh + 3000, false},
        {-1099, 0, kIdHigh + 3000, false},
        {-1100, 0, kIdHigh + 4200, true},
        {-999, 0, kIdHigh + 4200, true},
        {-2000, 0, kIdHigh + 3000, false},
        {-2001, 0, kIdHigh + 4200, true},
        {-2002, 0, kIdHigh + 3000, false},
        {-2007, 0, kIdHigh + 3000, false},
        {-2008, 0, kIdHigh + 4200, true},
        {-3000, 0, kIdHigh + 3000, false},
        {-3001, 0, kIdHigh + 4200, true},
        {-3002, 0, kIdHigh + 3000, false},
        {-3010, 0, kIdHigh + 3000, false},
        {-4095, 0, kIdHigh + 3000, false},
        {-4096, 0, kIdHigh + 4200, true},
        {-6000, 0, kIdHigh + 3000, false},
        {-7099, 0, kIdHigh + 3000, false},
        {-8050, 0, kIdHigh + 3000, false},
        {-8051, 0, kIdHigh + 4200, true},
        {-9000, 0, kIdHigh + 3100, false},
        {-9002, 0, kIdHigh + 3200, false},
        {-9001, 0, kIdHigh + 4200, true},
        {-10102, 0, kIdHigh + 3300, false},
        {-11095, 0, kIdHigh + 3300, false},
        {-12099, 0, kIdHigh + 3300, false},
        {-13003, 0, kIdHigh + 3400, false},
        {-13004, 0, kIdHigh + 4200, true},
        {-13200, 1, kIdHigh + 3400, false},
        {-14000, 0, kIdHigh + 3500, false},
        {-15099, 0, kIdHigh + 3600, false},
        {-16000, 0, kIdHigh + 3700, false},
        {-16075, 0, kIdHigh + 3700, false},
        {-16001, 0, kIdHigh + 4200, true},
        {-51250, 0, 14208, false},
        {-51299, 0, 14208, false},
        {-51300, 0, kIdHigh + 4200, true},
        {-17000, 0, kIdHigh + 3800, false},
        {-18050, 0, kIdHigh + 4200, false},
        {-18050, 1, kIdHigh + 4000, false},
        {-19100, 0, kIdHigh + 4200, false},
        {-20050, 0, kIdHigh + 4100, false},
        {-20050, 1, kIdHigh + 4000, false},
        {-21099, 0, kIdHigh + 4200, false},
        {-22000, 0, kIdHigh + 4200, false},
        {-22100, 1, kIdHigh + 4000, false},
        {-22101, 1, kIdHigh + 4000, true},
        {-2147483647 - 1, 0, kIdHigh + 4200, true},
        // Each range at both its bounds and one past each: a bound one off shows.
        {-4000, 0, kIdHigh + 3000, false},
        {-3999, 0, kIdHigh + 4200, true},
        {-5000, 0, kIdHigh + 3000, false},
        {-5095, 0, kIdHigh + 3000, false},
        {-4999, 0, kIdHigh + 4200, true},
        {-5096, 0, kIdHigh + 4200, true},
        {-6095, 0, kIdHigh + 3000, false},
        {-5999, 0, kIdHigh + 4200, true},
        {-6096, 0, kIdHigh + 4200, true},
        {-7000, 0, kIdHigh + 3000, false},
        {-6999, 0, kIdHigh + 4200, true},
        {-7100, 0, kIdHigh + 4200, true},
        {-8000, 0, kIdHigh + 3000, false},
        {-7999, 0, kIdHigh + 4200, true},
        {-10000, 0, kIdHigh + 3300, false},
        {-9999, 0, kIdHigh + 4200, true},
        {-10103, 0, kIdHigh + 4200, true},
        {-11000, 0, kIdHigh + 3300, false},
        {-10999, 0, kIdHigh + 4200, true},
        {-11096, 0, kIdHigh + 4200, true},
        {-12000, 0, kIdHigh + 3300, false},
        {-11999, 0, kIdHigh + 4200, true},
        {-12100, 0, kIdHigh + 4200, true},
        {-13000, 0, kIdHigh + 3400, false},
        {-12999, 0, kIdHigh + 4200, true},
        {-13100, 0, kIdHigh + 3400, false},
        {-13103, 0, kIdHigh + 3400, false},
        {-13099, 0, kIdHigh + 4200, true},
        {-13104, 0, kIdHigh + 4200, true},
        {-13203, 0, kIdHigh + 3400, false},
        {-13199, 0, kIdHigh + 4200, true},
        {-13204, 0, kIdHigh + 4200, true},
        {-15000, 0, kIdHigh + 3600, false},
        {-14999, 0, kIdHigh + 4200, true},
        {-15100, 0, kIdHigh + 4200, true},
        {-16050, 0, kIdHigh + 3700, false},
        {-16100, 0, kIdHigh + 3700, false},
        {-16049, 0, kIdHigh + 4200, true},
        {-16101, 0, kIdHigh + 4200, true},
        {-51200, 0, 14208, false},
        {-51199, 0, kIdHigh + 4200, true},
        // The fallback's ranges: inside them no diagnostic line, one past them one.
        {-18000, 0, kIdHigh + 4200, false},
        {-18100, 0, kIdHigh + 4200, false},
        {-17999, 0, kIdHigh + 4200, true},
        {-18101, 0, kIdHigh + 4200, true},
        {-19000, 0, kIdHigh + 4200, false},
        {-18999, 0, kIdHigh + 4200, true},
        {-19101, 0, kIdHigh + 4200, true},
        {-20000, 0, kIdHigh + 4100, false},
        {-20100, 0, kIdHigh + 4100, false},
        {-19999, 0, kIdHigh + 4200, true},
        {-20101, 0, kIdHigh + 4200, true},
        {-21000, 0, kIdHigh + 4200, false},
        {-20999, 0, kIdHigh + 4200, true},
        {-21100, 0, kIdHigh + 4200, true},
        {-21999, 0, kIdHigh + 4200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " flag " + std::to_string(c.flag));
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1ErrorMessageId_routine, {static_cast<u32>(c.code), c.flag}).r0, c.id);
        watch.ExpectUnchanged(); // the diagnostic line lives in the frame
        const auto lines = CallsTo(DebugFormat256_routine.address);
        ASSERT_EQ(lines.size(), c.diagnostic ? 1u : 0u);
        if (c.diagnostic) {
            EXPECT_EQ((std::vector<u32>{lines[0].r0, lines[0].r1}),
                      (std::vector<u32>{kFormat, static_cast<u32>(c.code)}));
        }
    }
}

} // namespace
} // namespace prompt_polls_test
