// The text-entry confirmation: which windows a text gets, the result once the
// menu or the text box is done, the 12-step close and the framed drawing.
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
        Plant32(0x02039434, 0x4321);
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
        ClearCalls();
        Plant32(kCell, 0);
        Fill(kText, 64, 0x41);
        PlantBytes(kText, c.text);
        EXPECT_EQ(Run(TextEntryOpen_routine, {kText}), 1u);
        const u32 w = Work();
        ASSERT_FALSE(Allocations().empty());
        EXPECT_EQ(Allocations().back(), (std::pair<u32, u32>{76, 8}));
        EXPECT_EQ(Peek8(w + 12), c.blank ? 1u : 0u);
        EXPECT_EQ(Peek32(w + 4), c.blank ? 1u : 0u);
        EXPECT_EQ(Bytes(w + 20, 54), Bytes(kText, 54)) << "54 bytes copied whatever they hold";
        EXPECT_EQ(Peek32(w + 8), 0u);
        EXPECT_EQ(Peek32(w + 16), 0u);
        if (c.blank) {
            EXPECT_EQ(Peek8(w + 2), kBox & 0xFF);
            EXPECT_EQ(PeekS8(w), -2);
            EXPECT_EQ(PeekS8(w + 1), -2);
            const auto print = Calls(TextBoxPrintId_routine);
            ASSERT_EQ(print.size(), 1u);
            EXPECT_EQ((std::vector<u32>{print[0].r0, print[0].r1, print[0].r2, print[0].r3}),
                      (std::vector<u32>{kBox, 0x218, 0x125, 0}));
            EXPECT_EQ(Count(MenuBCreate_routine), 0u);
        } else {
            EXPECT_EQ(PeekS8(w + 2), -2);
            EXPECT_EQ(Peek8(w), kWindow & 0xFF);
            EXPECT_EQ(Peek8(w + 1), kMenu & 0xFF);
            EXPECT_EQ(Calls(WinKindHOpen_routine).at(0).r0, kTemplate);
            EXPECT_EQ(Calls(WinKindHOpen_routine).at(0).r1, kDraw);
            const auto menu = Calls(MenuBCreate_routine).at(0);
            EXPECT_EQ((std::vector<u32>{menu.r0, menu.r1, menu.r3, menu.stack[0]}),
                      (std::vector<u32>{0, 0x31, kItems, 0}));
        }
    }
}

TEST_F(TextConfirmTest, ResultsAndTheTwelveStepClose) {
    PlantString(kText, "   ");
    Run(TextEntryOpen_routine, {kText});
    Answers(TextBoxBusy_routine, {1, 0});
    ClearCalls();
    EXPECT_EQ(Run(TextEntryUpdate_routine), 0xFFFFFFFFu);
    EXPECT_EQ(Run(TextEntryUpdate_routine), 1u);
    ExpectCallsTo(TextBoxBusy_routine, {{kBox}, {kBox}});
    // The menu's chosen item once it has closed.
    Plant32(kCell, 0);
    PlantString(kText, "Ann");
    Run(TextEntryOpen_routine, {kText});
    const u32 w = Work();
    Answers(MenuBIsOpen_routine, {1, 0});
    Answer(MenuBSelectedItem_routine, 5);
    ClearCalls();
    EXPECT_EQ(Run(TextEntryUpdate_routine), 0xFFFFFFFFu);
    EXPECT_EQ(Run(TextEntryUpdate_routine), 5u);
    ExpectCallList({{MenuBIsOpen_routine.address, {kMenu}},
                    {MenuBIsOpen_routine.address, {kMenu}},
                    {MenuBSelectedItem_routine.address, {kMenu}}});
    // The menu byte is a signed id: "no window" (-2) reaches the menu routines as -2.
    Put8(w + 1, 0xFE);
    ClearCalls();
    Run(TextEntryUpdate_routine);
    ExpectCallList({{MenuBIsOpen_routine.address, {0xFFFFFFFE}}, {MenuBSelectedItem_routine.address, {0xFFFFFFFE}}});
    Put8(w + 1, kMenu);
    ClearCalls();
    std::vector<u32> results;
    for (int i = 0; i < 13; i++) results.push_back(Run(TextEntryClose_routine));
    EXPECT_EQ(results, (std::vector<u32>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(CallOrder(),
              (std::vector<u32>{WinKindHSetA_routine.address, WindowEraseCells_routine.address,
                                MenuBClose_routine.address, WinKindHClose_routine.address, MemFree_routine.address}));
    for (const fen::Routine* closing : {&WinKindHSetA_routine, &WindowEraseCells_routine, &WinKindHClose_routine})
        EXPECT_EQ(Calls(*closing).at(0).r0, kWindow);
    EXPECT_EQ(Calls(MenuBClose_routine).at(0).r0, kMenu);
    EXPECT_EQ(Freed(), std::vector<u32>{w});
    EXPECT_EQ(Peek32(kCell), 0u);
}

TEST_F(TextConfirmTest, TheDrawHandlerFramesTheText) {
    PlantString(kText, "Ann");
    Run(TextEntryOpen_routine, {kText});
    ClearCalls();
    Call(TextEntryDrawHandler_routine, {kWindow});
    Call(TextEntrySetAltFormat_routine, {});
    Call(TextEntryDrawHandler_routine, {kWindow});
    EXPECT_EQ(formatted, (std::vector<std::string>{"<Ann>", "[Ann]"}));
    const auto fmt = Calls(TextFormatById_routine).at(0);
    EXPECT_EQ((std::vector<u32>{fmt.r1, fmt.r2, fmt.r3}), (std::vector<u32>{256, 0x124, 0x4321}));
    const auto draw = Calls(TextDrawString_routine).at(0);
    EXPECT_EQ((std::vector<u32>{draw.r0, draw.r1, draw.r2}), (std::vector<u32>{kWindow, 4, 3}));
    EXPECT_EQ(String(draw.r3), "framed");
    ASSERT_FALSE(CallOrder().empty());
    EXPECT_EQ(CallOrder().front(), WindowClearContent_routine.address);
    EXPECT_EQ(Count(WindowRewind_routine), 2u);
}

} // namespace
} // namespace text_confirm_test
