// The choice and text prompts, the prompt text box and panel H over scripted
// window-manager doubles.
#include "game/main/prompts/tests/prompts_fixture.h"

namespace prompt_test {
namespace {

using namespace promptstest;

constexpr u32 kPromptVar = kGlobals, kBoxVar = kGlobals + 4, kSwapA = kGlobals + 8, kSwapB = kGlobals + 12;
constexpr u32 kItems = kScratch, kOptions = kScratch + 0x800, kTemplate = kScratch + 0x900;
constexpr u32 kMenuId = 7, kBoxId = 5;

class PromptTest : public PromptsTest {
protected:
    void SetUp() override {
        PromptsTest::SetUp();
        PlantGlobal({0x020469e4, 0x02046a1c, 0x02046a98, 0x02046b9c, 0x02046bb0, 0x02046be4, 0x02046c2c, 0x02046c74,
                     0x02046d1c},
                    kPromptVar);
        PlantGlobal({0x020471e4, 0x0204721c, 0x02047240, 0x020472a0, 0x020472ec, 0x02047354, 0x020473a0, 0x020473f8,
                     0x0204749c},
                    kBoxVar);
        Returns(MenuAOpenTextIds_routine.address, kMenuId);
        Returns(TextBoxCreate_routine.address, kBoxId);
        for (u32 a : {MenuAClose_routine.address, TextBoxPrintId_routine.address, TextBoxPrintString_routine.address,
                      WindowCursorRequestVeneer_routine.address, TextBoxStepC_routine.address,
                      TextBoxStepA_routine.address, WindowEraseCells_routine.address, TextBoxClose_routine.address})
            Spy(a);
        // Labels: the copy writes the text id into the buffer; its width is
        // looked up by that id.
        Fake<TextCopyByIdVeneer_routine.address>([](u32* r) { RecompWrite16(r[0], r[1]); });
        Fake<Veneer265a8_routine.address>([this](u32* r) { return widths[RecompRead16(r[0])]; });
        Script<MenuAIsOpen_routine.address>({});
        Returns(TextBoxBusy_routine.address, 0);
        Returns(TextBoxFn2f16c_routine.address, 0);
        Call(PromptSystemCreate_routine, {});
    }
    // Window answers per running step: open flag, result word, cursor.
    void Window(std::vector<u32> open, std::vector<u32> word, std::vector<u32> cursor, u32 selected = 0) {
        Script<MenuAIsOpen_routine.address>(std::move(open));
        Script<WindowSlotWordGet_routine.address>(std::move(word));
        Script<MenuACursor_routine.address>(std::move(cursor));
        Returns(MenuASelectedItem_routine.address, selected);
    }
    void PlantItems(const std::vector<u16>& ids) {
        for (u32 i = 0; i < ids.size(); i++) {
            Put16(kItems + 8 * i, ids[i]);
            Plant32(kItems + 8 * i + 4, 100 + i);
        }
        Put16(kItems + 8 * ids.size(), 0);
    }
    u32 Block() { return Peek32(kPromptVar); }
    u32 Menu() { return Peek32(Block() + 16); }
    u32 Update() { return Call(ChoicePromptUpdate_routine, {}).r0; }
    std::map<u32, u32> widths;
};

TEST_F(PromptTest, AutoSizedTemplateIsRightAlignedAboveRow15) {
    struct Case {
        std::vector<u32> widths;
        u32 x, y, w, h, measured;
    };
    std::vector<u32> many(120, 8);
    const Case cases[] = {
        {{40, 17, 33}, 23, 9, 7, 6, 3},
        {{}, 28, 15, 2, 0, 0},
        {{1}, 27, 13, 3, 2, 1},
        {many, 27, static_cast<u8>(15 - 175), 3, 175, 100}, // 100 rows of 14 pixels: 175 tiles
    };
    for (const Case& c : cases) {
        std::vector<u16> ids;
        for (u32 i = 0; i < c.widths.size(); i++) {
            ids.push_back(static_cast<u16>(300 + i));
            widths[300 + i] = c.widths[i];
        }
        PlantItems(ids);
        callLog.calls.clear();
        Call(ChoicePromptInit_routine, {0, 0, 0, 0}, {kItems, 0, 0});
        EXPECT_EQ(Count(Veneer265a8_routine.address), c.measured);
        const auto open = To(MenuAOpenTextIds_routine.address);
        ASSERT_EQ(open.size(), 1u);
        const u32 t = open[0].r0;
        EXPECT_EQ(t, Menu() + 4);
        EXPECT_EQ(Bytes(t, 16),
                  (std::vector<u8>{0, 0, 0, 0, static_cast<u8>(c.x), static_cast<u8>(c.y), static_cast<u8>(c.w),
                                   static_cast<u8>(c.h), 0, 0xFF, 0, 0, 0, 0, 0, 0}))
            << c.widths.size();
        EXPECT_EQ(open[0].r3, kItems);
        EXPECT_EQ(open[0].r2, 0u) << "no option record";
        Call(ChoicePromptClose_routine, {});
    }
}

TEST_F(PromptTest, ChoiceIsReportedOnTheUpdateAfterTheMenuEnded) {
    PlantItems({1, 2});
    for (u32 t = 0; t < 16; t += 4) Plant32(kTemplate + t, 0x11223344 + t);
    Call(ChoicePromptInit_routine, {kTemplate, 0, 0x33, 0}, {kItems, 0, 0});
    EXPECT_EQ(Bytes(Menu() + 4, 16), Bytes(kTemplate, 16)) << "a given template is copied";
    EXPECT_EQ(PeekS8(Menu()), static_cast<s32>(kMenuId));
    Window({1, 0}, {0, static_cast<u32>(-4)}, {2, 3}, 101);
    EXPECT_EQ(Update(), kNoChoice);
    EXPECT_EQ(Call(ChoicePromptResult_routine, {}).r0, 2u);
    EXPECT_EQ(Update(), kNoChoice) << "the step that finds the menu ended still reports nothing";
    EXPECT_EQ(Call(ChoicePromptResult_routine, {}).r0, 3u);
    const u32 menu = Menu();
    EXPECT_EQ(Update(), 101u);
    EXPECT_EQ(Peek32(Block() + 20), 0u);
    EXPECT_EQ(Menu(), 0u);
    EXPECT_EQ(To(MenuAClose_routine.address).at(0).r0, kMenuId);
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back(), menu);
    EXPECT_EQ(Update(), kNoChoice) << "reported once";
}

TEST_F(PromptTest, KeptMenuRepeatsTheChoiceUntilClosedAndACancelIsMinusTwo) {
    PlantItems({1});
    Call(ChoicePromptInit_routine, {kTemplate, 0, 0x400000, 0}, {kItems, 0, 0});
    Window({0}, {static_cast<u32>(-5)}, {0});
    EXPECT_EQ(Update(), kNoChoice);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Update(), kNone);
    EXPECT_EQ(Count(MenuAClose_routine.address), 0u);
    Call(ChoicePromptClose_routine, {});
    EXPECT_EQ(Count(MenuAClose_routine.address), 1u);
    EXPECT_EQ(Peek32(Block() + 20), 0u);
    EXPECT_EQ(Peek32(Block() + 32), kNone);
    EXPECT_EQ(Update(), kNoChoice);
    // Closing an idle prompt is harmless.
    Call(ChoicePromptClose_routine, {});
    EXPECT_EQ(Peek32(Block() + 32), kNone);
    EXPECT_EQ(Count(MenuAClose_routine.address), 1u);
}

TEST_F(PromptTest, AnUnknownWindowWordKeepsTheMenuRunning) {
    PlantItems({1});
    Call(ChoicePromptInit_routine, {kTemplate, 0, 0, 0}, {kItems, 0, 0});
    Window({0, 0}, {0x1234, static_cast<u32>(-4)}, {0, 0}, 100);
    EXPECT_EQ(Update(), kNoChoice);
    EXPECT_EQ(Peek32(Block() + 20), 1u);
    EXPECT_EQ(Update(), kNoChoice);
    EXPECT_EQ(Update(), 100u);
}

TEST_F(PromptTest, QuestionIsPrintedBeforeTheMenuOpens) {
    PlantItems({1});
    Returns(TextBoxBusy_routine.address, 0);
    Script<TextBoxFn2f16c_routine.address>({0, 1});
    Call(ChoicePromptInit_routine, {kTemplate, 0x24, 0, 0}, {kItems, 0x10077, kScratch + 0x400});
    EXPECT_EQ(Count(TextBoxCreate_routine.address), 1u) << "the text box opens for the question";
    const auto print = To(TextBoxPrintId_routine.address);
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ(print[0].r0, kBoxId);
    EXPECT_EQ(print[0].r1, 0x24u);
    EXPECT_EQ(print[0].r2, 0x77u) << "the question id is a halfword";
    EXPECT_EQ(print[0].r3, kScratch + 0x400);
    EXPECT_EQ(Count(MenuAOpenTextIds_routine.address), 0u);
    Window({1}, {0}, {4});
    EXPECT_EQ(Update(), kNoChoice);
    EXPECT_EQ(Count(MenuAOpenTextIds_routine.address), 0u);
    EXPECT_EQ(Count(MenuACursor_routine.address), 0u);
    EXPECT_EQ(Call(ChoicePromptResult_routine, {}).r0, 0u);
    EXPECT_EQ(Update(), kNoChoice);
    EXPECT_EQ(Count(MenuAOpenTextIds_routine.address), 1u) << "status 2 opens the menu";
    const auto open = To(MenuAOpenTextIds_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].r0, Menu() + 4);
    EXPECT_EQ(open[0].r2, 0u) << "no option record";
    EXPECT_EQ(open[0].r3, kItems);
    EXPECT_EQ(Update(), kNoChoice);
    EXPECT_EQ(Call(ChoicePromptResult_routine, {}).r0, 4u);
    // The box stays open for the next prompt.
    EXPECT_EQ(Count(TextBoxClose_routine.address), 0u);
}

TEST_F(PromptTest, InitBPassesFlags51AndTheInitialItemsValue) {
    PlantItems({1, 2, 3});
    const struct {
        s32 index;
        u32 word;
    } cases[] = {{1, 101}, {0, 100}, {-1, 0}, {-128, 0}};
    for (auto c : cases) {
        callLog.calls.clear();
        Call(ChoicePromptInitB_routine, {kTemplate, 0, kItems, 0}, {static_cast<u32>(c.index) | 0xFFFFFF00u});
        const auto open = To(MenuAOpenTextIds_routine.address);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].r1, 51u);
        EXPECT_EQ(open[0].r2, Menu() + 44) << "the option record is the menu's copy";
        EXPECT_EQ(Peek32(Menu() + 44), c.word) << c.index;
        EXPECT_EQ(Peek8(Menu() + 196), 1u);
        Call(ChoicePromptClose_routine, {});
    }
}

TEST_F(PromptTest, TextBoxStatusMapsThePrinterState) {
    EXPECT_EQ(Call(PromptTextBoxStatus_routine, {}).r0, 1u);
    EXPECT_EQ(Count(TextBoxBusy_routine.address), 0u) << "no box: the window manager is not asked";
    Call(PromptTextBoxOpen_routine, {});
    const struct {
        u32 busy, state, code;
    } cases[] = {{0, 1, 2},  {0, 4, 3}, {1, 1, 3}, {1, 10, 3}, {0, 8, 4},         {0, 9, 4},
                 {0, 10, 5}, {0, 0, 0}, {0, 2, 0}, {0, 11, 0}, {0, 0xFFFFFFFF, 0}};
    for (auto c : cases) {
        Returns(TextBoxBusy_routine.address, c.busy);
        Returns(TextBoxFn2f16c_routine.address, c.state);
        EXPECT_EQ(Call(PromptTextBoxStatus_routine, {}).r0, c.code) << c.busy << " " << c.state;
    }
    // The box's window byte is a signed id: both queries get it sign-extended.
    Put8(Peek32(kBoxVar), 0x85);
    Call(PromptTextBoxStatus_routine, {});
    ASSERT_FALSE(To(TextBoxBusy_routine.address).empty());
    ASSERT_FALSE(To(TextBoxFn2f16c_routine.address).empty());
    EXPECT_EQ(To(TextBoxBusy_routine.address).back().r0, 0xFFFFFF85u);
    EXPECT_EQ(To(TextBoxFn2f16c_routine.address).back().r0, 0xFFFFFF85u);
}

TEST_F(PromptTest, PrintsRememberTheTextIdAndFlags) {
    const u32 box = Peek32(kBoxVar);
    Call(PromptTextShowId_routine, {0x10408, 0x20123, 0});
    EXPECT_EQ(Count(TextBoxCreate_routine.address), 1u);
    EXPECT_EQ(Peek16(box + 20), 0x0123u);
    EXPECT_EQ(Peek16(box + 104), 0x0408u);
    ASSERT_FALSE(To(TextBoxPrintId_routine.address).empty());
    EXPECT_EQ(To(TextBoxPrintId_routine.address).back().r1, 0x0408u);
    Call(PromptTextShowString_routine, {3, kScratch, kScratch + 0x100});
    EXPECT_EQ(Count(TextBoxCreate_routine.address), 1u) << "the open box is reused";
    EXPECT_EQ(Peek16(box + 20), 0u);
    EXPECT_EQ(Peek16(box + 104), 3u);
    const auto s = To(TextBoxPrintString_routine.address);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].r2, kScratch);
    EXPECT_EQ(s[0].r3, kScratch + 0x100);
    EXPECT_EQ(CallOrder()[CallOrder().size() - 3], WindowCursorRequestVeneer_routine.address);
    // Closing twice closes once; the destroy frees both blocks.
    Call(PromptTextBoxClose_routine, {});
    Call(PromptTextBoxClose_routine, {});
    EXPECT_EQ(Count(TextBoxClose_routine.address), 1u);
    EXPECT_EQ(PeekS8(box), -2);
    const u32 block = Peek32(kPromptVar);
    Call(PromptSystemDestroy_routine, {});
    EXPECT_EQ(frees, (std::vector<u32>{box, block}));
    EXPECT_EQ(Peek32(kPromptVar), 0u);
    EXPECT_EQ(Peek32(kBoxVar), 0u);
}

TEST_F(PromptTest, TextPromptsStartOnAClearedBlockWithTheirFlags) {
    const struct {
        const fen::Routine& init;
        u32 print, text; // a text id or a string
    } cases[] = {{TextPromptInit_routine, TextBoxPrintId_routine.address, 0x2A5},
                 {TextPromptInitB_routine, TextBoxPrintString_routine.address, kTemplate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.init.address);
        PlantDistinct(Block(), 44);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.init, {0x1403, c.text, 0x66});
        std::vector<u8> block(44, 0);
        block[20] = 1, block[24] = 0x03, block[25] = 0x14; // running, the flags as a halfword
        EXPECT_EQ(Bytes(Block(), 44), block);
        for (const ChangedBytes& changed : watch.Changes())
            EXPECT_FALSE(changed.address < Block() + 48 && changed.address + changed.bytes.size() > Block() + 44)
                << "past the block: " << std::hex << changed.address;
        ExpectCallsTo(c.print, {{kBoxId, 0x1403, c.text, 0x66}});
    }
}

TEST_F(PromptTest, TextPromptEndsOneUpdateAfterStatus2OrSixtyTwoWithTheWaitFlag) {
    Returns(TextBoxBusy_routine.address, 0);
    for (u32 flags : {0u, 0x400u}) {
        Returns(TextBoxFn2f16c_routine.address, 0);
        Call(TextPromptInit_routine, {flags, 5, 0});
        EXPECT_EQ(Call(TextPromptUpdate_routine, {}).r0, 0u);
        Returns(TextBoxFn2f16c_routine.address, 1);
        EXPECT_EQ(Call(TextPromptUpdate_routine, {}).r0, 0u) << "the update that sees status 2";
        u32 n = 0;
        while (Call(TextPromptUpdate_routine, {}).r0 == 0 && n < 100) n++;
        EXPECT_EQ(n + 1, flags ? 62u : 1u);
        EXPECT_EQ(Call(TextPromptUpdate_routine, {}).r0, 0u) << "once per prompt";
    }
}

TEST_F(PromptTest, PanelHTranslatesTheWindowAnswer) {
    const u32 owner = kGlobals + 0x40;
    Returns(WinKindHOpen_routine.address, 9);
    for (u32 a : {WindowHide_routine.address, WinKindHCloseRedraw_routine.address, WindowClearContent_routine.address,
                  WinKindHSetB_routine.address})
        Spy(a);
    const struct {
        u32 word, result, state;
    } cases[] = {{static_cast<u32>(-4), static_cast<u32>(-3), 4},
                 {static_cast<u32>(-5), static_cast<u32>(-2), 4},
                 {static_cast<u32>(-1), static_cast<u32>(-1), 3},
                 {0, static_cast<u32>(-1), 3}};
    for (auto c : cases) {
        Call(WinHPanelOpen_routine, {owner, kTemplate, 0x55});
        const u32 p = Peek32(owner);
        ASSERT_FALSE(To(WinKindHOpen_routine.address).empty());
        EXPECT_EQ(To(WinKindHOpen_routine.address).back().r1, 0x55u);
        EXPECT_EQ(Call(WinHPanelResult_routine, {p}).r0, kNoChoice);
        Returns(WindowSlotWordGet_routine.address, c.word);
        Call(WinHPanelUpdate_routine, {p});
        EXPECT_EQ(Call(WinHPanelResult_routine, {p}).r0, c.result);
        EXPECT_EQ(Peek32(p + 8), c.state);
        Call(WinHPanelUpdate_routine, {p});
        EXPECT_EQ(Peek32(p + 8), c.state == 4 ? 8u : 3u);
        Call(WinHPanelRearm_routine, {owner});
        ASSERT_FALSE(To(WinKindHSetB_routine.address).empty());
        EXPECT_EQ(To(WinKindHSetB_routine.address).back().r0, 9u);
        Call(WinHPanelClose_routine, {owner});
        EXPECT_EQ(Peek32(owner), 0u);
        ASSERT_FALSE(frees.empty());
        EXPECT_EQ(frees.back(), p);
    }
    const u32 closes = Count(WinKindHCloseRedraw_routine.address), rearms = Count(WindowClearContent_routine.address);
    Call(WinHPanelClose_routine, {owner});
    Call(WinHPanelRearm_routine, {owner});
    EXPECT_EQ(Count(WinKindHCloseRedraw_routine.address), closes);
    EXPECT_EQ(Count(WindowClearContent_routine.address), rearms);
}

TEST_F(PromptTest, SwapsExchangeTheirWordsAndForwardersJump) {
    Plant32(0x02046d40, kSwapA);
    Plant32(0x020474b4, kSwapB);
    Plant32(kSwapA, 11);
    Plant32(kSwapB, 22);
    EXPECT_EQ(Call(PromptWordSwapA_routine, {33}).r0, 11u);
    EXPECT_EQ(Call(PromptWordSwapA_routine, {11}).r0, 33u);
    EXPECT_EQ(Peek32(kSwapA), 11u);
    EXPECT_EQ(Call(PromptWordSwapB_routine, {44}).r0, 22u);
    EXPECT_EQ(Peek32(kSwapB), 44u);
    constexpr u32 kTargetA = 0x02400100, kTargetB = 0x02400200;
    Plant32(0x02046d28, kTargetA);
    Plant32(0x02046d4c, kTargetB);
    Fake<kTargetA>([](u32* r) { return r[0] + r[3]; });
    Fake<kTargetB>([](u32* r) { return r[1] * 2; });
    EXPECT_EQ(Call(ForwardPromptA_routine, {5, 0, 0, 7}).r0, 12u);
    EXPECT_EQ(Call(ForwardPromptB_routine, {0, 21}).r0, 42u);
}

} // namespace
} // namespace prompt_test
