// The text scene's record and support routines on the real heap: create and
// release, the code entry over overlay 1's digit-entry dialog (doubled by its
// contract), the two-line text with the game's division hook, the bounded
// copy, the panel (a kind-H window created and closed for real in the slot
// table) and options window (its close doubled), and the panel's
// glyph-by-glyph drawing through the main program's text reader into a
// window of the real slot table (the glyph drawing doubled).
#include <tuple>
#include <vector>

#include "game/overlays/ov07/text_scene/tests/text_scene_fixture.h"

namespace text_scene_support_test {
namespace {
using namespace ov07test;

constexpr u32 kDst = 0x02357000, kSrc = 0x02357200;

using Ov7TextSceneSupportTest = TextSceneTest;

TEST_F(Ov7TextSceneSupportTest, CreateSetsUpTheRecordAndReleaseGivesItBackOnce) {
    Call(Ov7TextSceneRelease_routine, {}); // the fixture's record, made again under a watch
    Plant32(kTextScenePtr, 0x0BADF00D);    // overwritten whatever it held
    fentest::MemoryWatch created = WatchMemory();
    Call(Ov7TextSceneCreate_routine, {});
    block = Peek32(kTextScenePtr);
    ASSERT_NE(block, 0u);
    EXPECT_TRUE(HeapHolds(block, kTextSceneSize));
    const u32 buffer = Peek32(block + kTsLinkBuffer);
    EXPECT_EQ(buffer % 32, 0u);
    EXPECT_GE(buffer, block + 0x90);
    EXPECT_LT(buffer, block + 0xB0);
    // Over heap bytes of 0xA5: zero but the fields the creator sets.
    ov29services::ExpectChangesWithHeap(
        created, {fentest::At32(kTextScenePtr, block), fentest::ZerosAt(block, kTextSceneSize),
                  fentest::At8(block + kTsOptionsWindow, 0xFE), fentest::At8(block + kTsPanel, 0xFE),
                  fentest::At16(block + kTsKBlock + 8, 0x1234), // the pool word's low half
                  fentest::At32(block + kTsKBlock + 12, 16), fentest::At32(block + kTsKBlock + 4, 13),
                  fentest::At32(block + kTsMenuPrompt + 96, block + kTsMenuItemFlags),
                  fentest::At32(block + kTsLinkBuffer, (block + 0x90 + 31) & ~31u)});
    // After the pointer and the byte-wise clear, the fields in their order and
    // widths: a store of 0 over the cleared block shows only here.
    {
        const std::vector<fentest::BusStore> all = created.Stores();
        size_t at = 0;
        while (at < all.size() && !(all[at].address == kTextScenePtr && all[at].width == 4)) at++;
        ASSERT_LT(at + 1 + kTextSceneSize, all.size() + 1);
        std::vector<std::tuple<u32, u32, u32>> seen, want{{block, 4, 0},
                                                          {block + kTsOptionsWindow, 1, 0xFE},
                                                          {block + kTsPanel, 1, 0xFE},
                                                          {block + kTsKBlock + 8, 2, 0x1234},
                                                          {block + kTsKBlock + 12, 4, 16},
                                                          {block + kTsKBlock + 4, 4, 13},
                                                          {block + kTsKBlock, 4, 0},
                                                          {block + kTsMenuPrompt + 96, 4, block + kTsMenuItemFlags},
                                                          {block + kTsLinkBuffer, 4, (block + 0x90 + 31) & ~31u},
                                                          {block + kTsSaved, 1, 0},
                                                          {block + kTsSessionOk, 1, 0}};
        for (size_t i = at + 1 + kTextSceneSize; i < all.size(); i++)
            seen.push_back({all[i].address, all[i].width, all[i].value});
        EXPECT_EQ(seen, want);
    }

    fentest::MemoryWatch released = WatchMemory();
    Call(Ov7TextSceneRelease_routine, {});
    ov29services::ExpectChangesWithHeap(released, {fentest::At32(kTextScenePtr, 0)});
    EXPECT_TRUE(LiveBlocks().empty());
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov7TextSceneRelease_routine, {});
    again.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second release does nothing";
    ExpectASecondFreeDoesNothing(Ov7TextSceneRelease_routine);
}

TEST_F(Ov7TextSceneSupportTest, CodeEntryOpensTheFourDigitDialogOnTheRecordsValue) {
    Plant32(block + kTsCodeLo, 0x80011111); // whole words
    Plant32(block + kTsCodeHi, 0x000100E8);
    Plant32(block + kTsCodeState, 0x5A5A5A5A);
    Put8(block + kTsCodeCheck, 0x5A);
    fentest::MemoryWatch reset = WatchMemory();
    Call(Ov7CodeEntryReset_routine, {0x101});
    // The state and the flag's byte; the code stays.
    reset.ExpectChanges({fentest::At32(block + kTsCodeState, 0), fentest::At8(block + kTsCodeCheck, 1)});

    EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 0u);
    EXPECT_EQ(Count(kForwardTarget), 1u);
    EXPECT_EQ(Peek32(block + kTsCodeState), 1u);
    EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 0u);
    const auto opens = CallsTo(Ov1QueryStart_routine.address);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2}),
              (std::vector<u32>{3, 0x80011111, 0x000100E8}));
    EXPECT_EQ(Peek32(block + kTsCodeState), 2u);

    dialog = {0, 3, 7};
    ForgetCalls();
    fentest::MemoryWatch polled = WatchMemory();
    EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 0u);
    EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 0u) << "one past the confirmation";
    EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 0u) << "a step value no case names";
    polled.ExpectUnchanged();
    EXPECT_EQ(Count(Ov1QueryEnd_routine.address), 0u);
    ExpectCallList(
        {{Ov1QueryPoll_routine.address, {}}, {Ov1QueryPoll_routine.address, {}}, {Ov1QueryPoll_routine.address, {}}});
    // A state past the wrong-code message, or negative, runs on and does nothing.
    for (u32 state : {4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        Plant32(block + kTsCodeState, state);
        EXPECT_EQ(CallDoingNothing(Ov7CodeEntryStep_routine, {}).r0, 0u);
    }
    Plant32(block + kTsCodeState, 2);
    dialog = {1};
    ForgetCalls();
    EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 2u) << "left";
    EXPECT_EQ(Count(Ov1QueryEnd_routine.address), 1u);
    ExpectCallList({{Ov1QueryPoll_routine.address, {}}, {Ov1QueryEnd_routine.address, {}}});
}

TEST_F(Ov7TextSceneSupportTest, CodeEntryComparesTheSixtyFourBitNumberWithTheSignExtendedCode) {
    struct Case {
        u32 lo, hi, check, code, result;
    } cases[] = {
        {1234, 0, 0, 99, 1},                        // no check
        {1234, 0, 1, 1234, 1},                      // equal
        {0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFF, 1}, // -1 against -1
        {0xFFFFFFFF, 0, 1, 0xFFFFFFFF, 0},          // high word not the sign
        {5, 1, 1, 5, 0},                            // high word set
        {1235, 0, 1, 1234, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lo);
        ForgetCalls();
        Call(Ov7CodeEntryReset_routine, {c.check});
        Plant32(0x02341604, 0x3344);          // the wrong-code text
        Put8(block + kTsCodeCheck + 1, 0x5A); // the padding after the flag is not the flag's
        Plant32(block + kTsCodeState, 2);
        Plant32(block + kTsCodeLo, 0x5A5A5A5A), Plant32(block + kTsCodeHi, 0x5A5A5A5A); // both stored whole
        code = c.code;
        entered[0] = c.lo;
        entered[1] = c.hi;
        dialog = {2};
        EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, c.result);
        EXPECT_EQ(Peek32(block + kTsCodeLo), c.lo);
        EXPECT_EQ(Peek32(block + kTsCodeHi), c.hi);
        EXPECT_EQ(Count(Ov1QueryEnd_routine.address), 1u) << "the dialog closes";
        EXPECT_EQ(Count(kOvl0Code), c.check) << "the code is asked for only when checking";
        // The number taken before the dialog ends, the code asked for after.
        std::vector<fentest::CallRow> want = {{Ov1QueryPoll_routine.address, {}},
                                              {Ov1QueryResult_routine.address, {}},
                                              {Ov1QueryEnd_routine.address, {}}};
        if (c.check) want.push_back({kOvl0Code, {}});
        if (c.result == 0) want.push_back({kMessageOpenRoutine, {28, 0x3344}}); // the message's (flags, text)
        ExpectCallList(want);
        if (c.result == 1) {
            EXPECT_TRUE(Messages().empty());
            continue;
        }
        EXPECT_EQ(Peek32(block + kTsCodeState), 3u) << "the wrong-code message";
    }
}

TEST_F(Ov7TextSceneSupportTest, AWrongCodeIsSaidAndTheEntryStartsOver) {
    Plant32(0x02341604, 0x3344);
    Call(Ov7CodeEntryReset_routine, {1});
    Plant32(block + kTsCodeState, 2);
    code = 1;
    entered[0] = 2;
    dialog = {2};
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 0u);
        PeerTest::ExpectFieldWidths(watch, block,
                                    std::vector<Field>{{kTsCodeState, 4}}); // the sub-state is a word, stored whole
    }
    EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{28, 0x3344}}));
    EXPECT_EQ(CallsTo(kMessageOpenRoutine)[0].r2, 0u);
    message = {0, 1};
    EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(block + kTsCodeState), 3u) << "the message still shows";
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov7CodeEntryStep_routine, {}).r0, 0u);
        PeerTest::ExpectFieldWidths(watch, block, std::vector<Field>{{kTsCodeState, 4}});
    }
    EXPECT_EQ(Peek32(block + kTsCodeState), 0u);
    Plant32(block + kTsCodeState, 4);
    EXPECT_EQ(CallDoingNothing(Ov7CodeEntryStep_routine, {}).r0, 0u) << "a sub-state above 3 does nothing";
}

TEST_F(Ov7TextSceneSupportTest, TwoLinesBreaksAfterTheTwentySeventhCharacterAndStopsAtFiftyFour) {
    const std::string tag = "\n[CN]";
    const std::string a27(27, 'a'), b27(27, 'b');
    struct Case {
        std::string src, out;
    } cases[] = {
        {"", ""},
        {"short", "short"},
        {a27.substr(0, 26), a27.substr(0, 26)},
        {a27, a27 + tag},
        {a27 + "b", a27 + tag + "b"},
        {a27 + b27, a27 + tag + b27},
        {a27 + b27 + "cccc", a27 + tag + b27}, // cut after 54
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        Fill(kDst, 80, 0xEE);
        PlantString(kSrc, c.src);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov7TextTwoLines_routine, {kDst, kSrc});
        // The text and its terminator, nothing after it; the source as it was.
        std::vector<u8> text(c.out.begin(), c.out.end());
        text.push_back(0);
        watch.ExpectChanges({{kDst, text}});
    }
}

TEST_F(Ov7TextSceneSupportTest, BoundedCopyTerminatesOnlyAShorterText) {
    struct Case {
        std::string src;
        u32 n;
        std::string written; // the bytes written, terminator included
    } cases[] = {
        {"abc", 5, std::string("abc") + '\0'},
        {"abcde", 5, "abcde"},
        {"abcdefg", 5, "abcde"},
        {"", 5, std::string(1, '\0')},
        {"abc", 0, ""},
        {"abc", 0xFFFFFFFF, ""}, // a negative count copies nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src + "/" + std::to_string(c.n));
        Fill(kDst, 16, 0xEE);
        PlantString(kSrc, c.src);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov7TextCopyBounded_routine, {kDst, kSrc, c.n});
        watch.ExpectChanges({{kDst, std::vector<u8>(c.written.begin(), c.written.end())}});
    }
}

TEST_F(Ov7TextSceneSupportTest, PanelOpensOnceOnTheChosenTemplateAndClosesOnce) {
    // The panel is a kind-H window created and closed for real in the slot
    // table; the two templates differ in their place.
    using namespace windows;
    const std::pair<u32, u32> templates[] = {{0x02358000, 2}, {0x02358010, 9}};
    for (auto [at, x] : templates) {
        Fill(at, kTplSize, 0);
        PlantBytes(at + kTplX, {static_cast<u8>(x), 3, 6, 2, 0, 0xFF});
    }
    Plant32(0x0234179C, 0x02358000);
    Plant32(0x023417A4, 0x02358010);
    Plant32(0x023417A0, 0x77);
    const auto before = LiveBlocks();
    Put8(block + kTsPanel + 1, 0x6B); // the byte after the id: a wider store of it shows
    for (u32 sel : {0u, 1u, 0x100u}) {
        SCOPED_TRACE(sel);
        fentest::MemoryWatch opened = WatchMemory();
        Call(Ov7PanelOpen_routine, {sel});
        const u32 id = Peek8(block + kTsPanel);
        ASSERT_LT(id, kSlotCount);
        // In the record, the window's id alone; the window is the slot table's (below).
        opened.ExpectChangesWithin({{block, block + kTextSceneSize}}, {fentest::At8(block + kTsPanel, id)});
        fentest::MemoryWatch again = WatchMemory();
        Call(Ov7PanelOpen_routine, {sel});
        again.ExpectUnchanged();
        EXPECT_EQ(WindowsOpen(), 1u) << "an open panel is not opened again";
        const u32 slot = ov29services::kWindowSlots + kSlotSize * id;
        EXPECT_EQ(Peek8(slot + kSlotX), sel != 0 ? 2u : 9u);
        EXPECT_EQ(Peek32(Peek32(slot + kSlotObject) + kPanDraw), 0x77u) << "the panel's value";

        fentest::MemoryWatch closed = WatchMemory();
        Call(Ov7PanelClose_routine, {});
        closed.ExpectChangesWithin({{block, block + kTextSceneSize}}, {fentest::At8(block + kTsPanel, 0xFE)});
        fentest::MemoryWatch closedAgain = WatchMemory();
        Call(Ov7PanelClose_routine, {});
        closedAgain.ExpectUnchanged();
        EXPECT_EQ(WindowsOpen(), 0u);
        EXPECT_EQ(LiveBlocks(), before) << "the panel's object freed once";
        EXPECT_TRUE(ov29services::strayFrees.empty());
    }
    // A panel id past a byte's sign is handed on as the signed byte's word, to both callees.
    Spy(WinKindHSetA_routine.address);
    Spy(WinKindHClose_routine.address);
    ForgetCalls();
    Put8(block + kTsPanel, 0x85);
    fentest::MemoryWatch high = WatchMemory();
    Call(Ov7PanelClose_routine, {});
    high.ExpectChanges({fentest::At8(block + kTsPanel, 0xFE)});
    ExpectCallList({{WinKindHSetA_routine.address, {0xFFFFFF85u}},
                    {WinKindHClose_routine.address, {0xFFFFFF85u}}}); // (window id), each
}

TEST_F(Ov7TextSceneSupportTest, OptionsWindowClosesOnlyWhenOpen) {
    Spy(MenuOptClose_routine.address);
    ForgetCalls();
    fentest::MemoryWatch closed = WatchMemory();
    Call(Ov7OptionsWindowClose_routine, {});
    closed.ExpectUnchanged();
    ExpectCallList({});
    Put8(block + kTsOptionsWindow, 0x85);
    Put8(block + kTsOptionsWindow + 1, 0x6B); // the byte after the id: a wider store of it shows
    fentest::MemoryWatch open = WatchMemory();
    Call(Ov7OptionsWindowClose_routine, {});
    open.ExpectChanges({fentest::At8(block + kTsOptionsWindow, 0xFE)});
    ExpectCallList({{MenuOptClose_routine.address, {0xFFFFFF85u}}}); // the signed id
}

TEST_F(Ov7TextSceneSupportTest, PanelDrawsTextAInRowsOfEighteenGlyphs) {
    // Window 12 of the real slot table: its content cleared before the
    // first glyph and sent whole after the last.
    UseWindow(0x0C);
    bool clearedAtFirst = false;
    Spy(TextDrawInWindow_routine.address, [&](u32*) {
        if (CallsTo(TextDrawInWindow_routine.address).size() == 1) clearedAtFirst = ContentCleared();
    });
    // Each row is copied into a buffer cleared whole: a copy of 18 characters leaves no end of
    // its own, so the zeros past it end the row.
    std::vector<std::vector<u8>> rowBuffers;
    MarkPassThrough(TextCopyBounded_routine.address);
    fentest::RegistryTest::Through(TextCopyBounded_routine.address, &TextCopyBounded,
                                   [&](u32* r) { rowBuffers.push_back(Bytes(r[0], 256)); });
    struct Case {
        std::string text;
        u32 rows[3];
    } cases[] = {
        {"abcdefghijklmnopqrst", {18, 2, 0}},
        {"", {0, 0, 0}},
        {std::string(54, 'x'), {18, 18, 18}},
        {std::string(40, 'y'), {18, 18, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ForgetCalls();
        ResetWindow();
        rowBuffers.clear();
        clearedAtFirst = c.text.empty();
        Fill(block + kTsTextA, kTextBytes, 0);
        Fill(block + kTsTextA + kTextBytes, 18, 'Z'); // glyphs past the third row, never drawn
        for (u32 i = 0; i < c.text.size(); i++) Put8(block + kTsTextA + i, static_cast<u8>(c.text[i]));
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov7PanelDraw_routine, {0x0C});
        // The content cleared and sent: the slot's fields are the window routines' own.
        const u32 slot = WindowSlot();
        watch.ExpectChanges(std::vector{fentest::ZerosAt(kWindowContent, Peek32(slot + windows::kSlotContentSize))} +
                            watch.AsLeftWithin({{slot, slot + windows::kSlotSize}}));
        // (window, x, y, character, colour) for each glyph, row by row.
        std::vector<fentest::ArgList> glyphs;
        for (u32 row = 0; row < 3; row++)
            for (u32 col = 0; col < c.rows[row]; col++)
                glyphs.push_back({0x0C, 13 * col + 4, 13 * row + 2, static_cast<u8>(c.text[18 * row + col]), 23});
        ExpectCallsTo(TextDrawInWindow_routine, glyphs);
        // (buffer, the row's 18 characters of text A, 18): one buffer on the frame for all three.
        const auto copies = CallsTo(TextCopyBounded_routine.address);
        ASSERT_EQ(copies.size(), 3u);
        const u32 buffer = copies[0].r0;
        EXPECT_GE(buffer, copies[0].sp) << "on the drawer's frame, above the callee's";
        EXPECT_LT(buffer, kStackTop) << "on the drawer's frame";
        ExpectCallsTo(TextCopyBounded_routine, {{buffer, block + kTsTextA, 18},
                                                {buffer, block + kTsTextA + 18, 18},
                                                {buffer, block + kTsTextA + 36, 18}});
        EXPECT_EQ(rowBuffers, std::vector<std::vector<u8>>(3, std::vector<u8>(256, 0)));
        EXPECT_TRUE(clearedAtFirst) << "drawn on the cleared content";
        EXPECT_TRUE(ContentCleared()) << "the glyph double draws nothing";
        EXPECT_TRUE(Rewound()) << "the content is sent whole";
    }
}

TEST_F(Ov7TextSceneSupportTest, PanelDrawReadsEscapesAsOneGlyph) {
    UseWindow(3);
    Spy(TextDrawInWindow_routine.address);
    PlantString(block + kTsTextA, "a~41b");
    Call(Ov7PanelDraw_routine, {3});
    ExpectCallsTo(TextDrawInWindow_routine, {{3, 4, 2, 'a', 23}, {3, 17, 2, 0x41, 23}, {3, 30, 2, 'b', 23}});
}

} // namespace
} // namespace text_scene_support_test
