// The text-entry confirmation: which windows a text gets, the result once the
// menu or the text box is done, the 12-step close and the framed drawing.
#include <algorithm>

#include "game/main/dialogs/tests/dialog_fixture.h"

namespace text_confirm_test {
namespace {

using namespace dialogtest;

constexpr u32 kCell = 0x02100000, kText = 0x02100100, kTemplate = 0x02100200, kItems = 0x02100300,
              kFormats = 0x02100400, kDraw = 0x02300000;
// Window ids are signed bytes; these have the top bit set, as the creators hand them back.
constexpr u32 kBox = 0xFFFFFF87, kWindow = 0xFFFFFF88, kMenu = 0xFFFFFF89;
std::vector<std::string> formatted; // what TextFormatById saw in string slot 0

class TextConfirmTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (u32 pool : {0x02039208u, 0x02039300u, 0x02039318u, 0x02039398u, 0x02039428u}) Plant32(pool, kCell);
        Plant32(kCell, 0);
        Plant32(0x0203920C, kTemplate);
        Plant32(0x02039210, kDraw);
        Plant32(0x02039214, kItems);
        PlantString(kFormats, "<%s>");
        PlantString(kFormats + 16, "[%s]");
        Plant32(0x0203942C, kFormats);
        Plant32(0x02039430, kFormats + 16);
        Plant32(0x02039434, 0x00104321); // the format flags, a whole word
        Answer(TextBoxCreate_routine, kBox);
        Answer(WinKindHOpen_routine, kWindow);
        Stub(MenuBCreate_routine, [](u32* r) {
            EXPECT_EQ(RecompRead32(r[2]), 1u) << "the word the menu reads";
            return kMenu;
        });
        formatted.clear();
        Stub(TextFormatById_routine, [](u32* r) {
            formatted.push_back(GuestString(RecompRead32(fen::StackArg(0) + 56)));
            PutGuestString(r[0], "framed");
        });
        for (const fen::Routine* rt : {&TextBoxPrintId_routine, &WinKindHSetA_routine, &WindowEraseCells_routine,
                                       &MenuBClose_routine, &WinKindHClose_routine, &TextBoxClose_routine,
                                       &WindowClearContent_routine, &TextDrawString_routine, &WindowRewind_routine})
            Stub(*rt);
    }
    u32 Work() { return Peek32(kCell); }
};

TEST_F(TextConfirmTest, BlankTextsGetTheMessageOthersTheMenu) {
    struct Case {
        std::vector<u8> text;
        bool blank;
    } cases[] = {
        {{0}, true},
        {{' ', ' ', ' ', 0}, true},
        {{' ', 'A', ' ', 0}, false},
        {std::vector<u8>(54, 'Z'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        ClearCalls();
        Plant32(kCell, 0);
        Fill(kText, 64, 0x41);
        PlantBytes(kText, c.text);
        // The work object as allocated (0xA5) but for its fields: the windows (the unused one -2),
        // mode, no close step, the blank flag, format A, 54 text bytes copied whatever they hold.
        const u32 w = heapNext;
        std::vector<u8> work(76, 0xA5);
        work[0] = c.blank ? 0xFE : kWindow & 0xFF;
        work[1] = c.blank ? 0xFE : kMenu & 0xFF;
        work[2] = c.blank ? kBox & 0xFF : 0xFE;
        for (u32 i = 0; i < 4; i++) work[4 + i] = work[8 + i] = work[16 + i] = 0;
        work[4] = c.blank ? 1 : 0;
        work[12] = c.blank ? 1 : 0;
        const std::vector<u8> text = Bytes(kText, 54);
        std::copy(text.begin(), text.end(), work.begin() + 20);
        EXPECT_EQ(CallChanging(TextEntryOpen_routine, {kText}, {At32(kCell, w), {w, work}}), 1u);
        ExpectCallsTo(MemAlloc_routine, {{76, 8}});
        if (c.blank) {
            ExpectCallsTo(TextBoxCreate_routine, {{0}});
            ExpectCallsTo(TextBoxPrintId_routine, {{kBox, 0x218, 0x125, 0}});
            EXPECT_EQ(Count(MenuBCreate_routine), 0u);
            EXPECT_EQ(Count(WinKindHOpen_routine), 0u);
            ExpectCallList({{MemAlloc_routine.address, {76, 8}},
                            {TextBoxCreate_routine.address, {0}},
                            {TextBoxPrintId_routine.address, {kBox, 0x218, 0x125, 0}}});
        } else {
            EXPECT_EQ(Count(TextBoxCreate_routine), 0u);
            ExpectCallsTo(WinKindHOpen_routine, {{kTemplate, kDraw}});
            const auto menu = Calls(MenuBCreate_routine).at(0);
            EXPECT_EQ((std::vector<u32>{menu.r0, menu.r1, menu.r3, menu.stack[0]}),
                      (std::vector<u32>{0, 0x31, kItems, 0}));
            // The list parameters: a word of the opener's own frame holding 1.
            EXPECT_TRUE(menu.r2 >= menu.sp && menu.r2 + 4 <= menu.sp + 0x40) << std::hex << menu.r2;
            EXPECT_EQ(Peek32(menu.r2), 1u);
            ExpectCallList({{MemAlloc_routine.address, {76, 8}},
                            {WinKindHOpen_routine.address, {kTemplate, kDraw}},
                            {MenuBCreate_routine.address, {0, 0x31, menu.r2, kItems, 0}}});
        }
    }
}

TEST_F(TextConfirmTest, ResultsAndTheTwelveStepClose) {
    PlantString(kText, "   ");
    Run(TextEntryOpen_routine, {kText});
    Answers(TextBoxBusy_routine, {1, 0});
    ClearCalls();
    EXPECT_EQ(CallChanging(TextEntryUpdate_routine, {}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallChanging(TextEntryUpdate_routine, {}, {}), 1u);
    ExpectCallsTo(TextBoxBusy_routine, {{kBox}, {kBox}});
    // The menu's chosen item once it has closed.
    Plant32(kCell, 0);
    PlantString(kText, "Ann");
    Run(TextEntryOpen_routine, {kText});
    const u32 w = Work();
    Answers(MenuBIsOpen_routine, {1, 0});
    Answer(MenuBSelectedItem_routine, 0x00010005); // the chosen row's value word, handed on whole
    ClearCalls();
    EXPECT_EQ(CallChanging(TextEntryUpdate_routine, {}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallChanging(TextEntryUpdate_routine, {}, {}), 0x00010005u);
    ExpectCallList({{MenuBIsOpen_routine.address, {kMenu}},
                    {MenuBIsOpen_routine.address, {kMenu}},
                    {MenuBSelectedItem_routine.address, {kMenu}}});
    // The menu byte is a signed id: "no window" (-2) reaches the menu routines as -2.
    Put8(w + 1, 0xFE);
    ClearCalls();
    CallChanging(TextEntryUpdate_routine, {}, {});
    ExpectCallList({{MenuBIsOpen_routine.address, {0xFFFFFFFE}}, {MenuBSelectedItem_routine.address, {0xFFFFFFFE}}});
    Put8(w + 1, kMenu);
    ClearCalls();
    // Each step counts on (a word); the twelfth frees the work and clears the cell; then nothing is open.
    for (u32 step = 0; step < 13; step++) {
        SCOPED_TRACE(step);
        const std::vector<ChangedBytes> changes = step < 11    ? std::vector<ChangedBytes>{At32(w + 8, step + 1)}
                                                  : step == 11 ? std::vector<ChangedBytes>{At32(kCell, 0)}
                                                               : std::vector<ChangedBytes>{};
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(TextEntryClose_routine, {}), step < 11 ? 0u : 1u);
        watch.ExpectChanges(changes);
        // The step is stored as the word it is.
        watch.ExpectFieldWidths([w](u32 address) { return address == w + 8 ? 4u : 0u; });
        // Step 0 sets the window closing, erases it and closes the menu; step 1 closes the window (the
        // message's box absent); steps 2 to 10 wait; step 11 frees.
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(WinKindHSetA_routine, step == 0 ? Rows{{kWindow}} : Rows{}, from);
        ExpectCallsTo(WindowEraseCells_routine, step == 0 ? Rows{{kWindow}} : Rows{}, from);
        ExpectCallsTo(MenuBClose_routine, step == 0 ? Rows{{kMenu}} : Rows{}, from);
        ExpectCallsTo(WinKindHClose_routine, step == 1 ? Rows{{kWindow}} : Rows{}, from);
        ExpectCallsTo(TextBoxClose_routine, {}, from);
        ExpectCallsTo(MemFree_routine, step == 11 ? Rows{{w}} : Rows{}, from);
    }
    EXPECT_EQ(CallOrder(),
              (std::vector<u32>{WinKindHSetA_routine.address, WindowEraseCells_routine.address,
                                MenuBClose_routine.address, WinKindHClose_routine.address, MemFree_routine.address}));
    for (const fen::Routine* closing : {&WinKindHSetA_routine, &WindowEraseCells_routine, &WinKindHClose_routine})
        EXPECT_EQ(Calls(*closing).at(0).r0, kWindow);
    EXPECT_EQ(Calls(MenuBClose_routine).at(0).r0, kMenu);
    ExpectFreed(std::vector<u32>{w});
    EXPECT_EQ(Peek32(kCell), 0u);
    // The message's close: only its text box goes, on the second step.
    PlantString(kText, "   ");
    Run(TextEntryOpen_routine, {kText});
    const u32 box = Work();
    ClearCalls();
    for (u32 step = 0; step < 12; step++) Call(TextEntryClose_routine, {});
    ExpectCallList({{TextBoxClose_routine.address, {kBox}}, {MemFree_routine.address, {box}}});
    EXPECT_EQ(Peek32(kCell), 0u);
}

TEST_F(TextConfirmTest, TheDrawHandlerFramesTheText) {
    PlantString(kText, "Ann");
    Run(TextEntryOpen_routine, {kText});
    ClearCalls();
    // The handler works on its stack only; the alternative format is a word.
    CallChanging(TextEntryDrawHandler_routine, {kWindow}, {});
    Plant32(Work() + 16, 0x77770000);
    CallChanging(TextEntrySetAltFormat_routine, {}, {At32(Work() + 16, 1)});
    CallChanging(TextEntryDrawHandler_routine, {kWindow}, {});
    EXPECT_EQ(formatted, (std::vector<std::string>{"<Ann>", "[Ann]"}));
    const auto fmt = Calls(TextFormatById_routine).at(0);
    EXPECT_EQ((std::vector<u32>{fmt.r1, fmt.r2, fmt.r3}), (std::vector<u32>{256, 0x124, 0x00104321}));
    const auto draw = Calls(TextDrawString_routine).at(0);
    EXPECT_EQ((std::vector<u32>{draw.r0, draw.r1, draw.r2}), (std::vector<u32>{kWindow, 4, 3}));
    EXPECT_EQ(String(draw.r3), "framed");
    EXPECT_EQ(fmt.r0, draw.r3) << "the formatted buffer is the one drawn";
    ASSERT_FALSE(CallOrder().empty());
    EXPECT_EQ(CallOrder().front(), WindowClearContent_routine.address);
    ExpectCallsTo(WindowClearContent_routine, {{kWindow}, {kWindow}});
    ExpectCallsTo(WindowRewind_routine, {{kWindow}, {kWindow}});
    // Any bit of the word picks the alternative format.
    Plant32(Work() + 16, 0x01000000);
    CallChanging(TextEntryDrawHandler_routine, {kWindow}, {});
    EXPECT_EQ(formatted.back(), "[Ann]");
}

} // namespace
} // namespace text_confirm_test
