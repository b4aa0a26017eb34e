// The choice and text prompts, the prompt text box and panel H over scripted
// window-manager doubles.
#include "game/main/prompts/tests/prompts_fixture.h"

namespace prompt_test {
namespace {

using namespace promptstest;
using namespace prompts;

constexpr u32 kPromptVar = kGlobals, kBoxVar = kGlobals + 4, kSwapA = kGlobals + 8, kSwapB = kGlobals + 12;
constexpr u32 kItems = kScratch, kOptions = kScratch + 0x800, kTemplate = kScratch + 0x900;
constexpr u32 kMenuId = 0xFFFFFF87, kBoxId = 0xFFFFFF85, kNoWindow = prompts::kNoWindow;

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
    // The prompt block as a choice prompt's start leaves it.
    std::vector<ChangedBytes> StartedRows(u32 menu, u32 menuFlags) {
        return {ZerosAt(Block(), 44), At32(Block() + 16, menu), At32(Block() + 20, 1), At32(Block() + 36, menuFlags)};
    }
    // A choice menu record (204 bytes) as its set-up leaves it.
    struct Choice {
        std::vector<u8> layout;
        u32 printFlags, menuFlags, items, question, params;
        const std::vector<u8>* options;
        u32 window, state;
    };
    ChangedBytes ChoiceRow(u32 menu, const Choice& c) {
        std::vector<u8> rec(204, 0);
        auto put = [&](u32 at, u32 v, u32 n) {
            for (u32 i = 0; i < n; i++) rec[at + i] = static_cast<u8>(v >> (8 * i));
        };
        rec[0] = static_cast<u8>(c.window);
        std::copy(c.layout.begin(), c.layout.end(), rec.begin() + 4);
        put(20, 0xFFFFFFFF, 4);
        put(28, c.items, 4);
        put(32, c.question, 2);
        put(34, c.printFlags, 2);
        put(36, c.params, 4);
        put(40, c.menuFlags, 4);
        if (c.options) std::copy(c.options->begin(), c.options->end(), rec.begin() + 44), rec[196] = 1;
        put(200, c.state, 4);
        return {menu, rec};
    }
    u32 Menu() { return Peek32(Block() + 16); }
    u32 Update() { return Call(ChoicePromptUpdate_routine, {}).r0; }
    std::map<u32, u32> widths;

    // Where the fields of the prompt block, its choice menu record, the text box and the panel H start, and
    // their widths: a state of 1 stored as a halfword over a cleared word shows in no byte.
    FieldMap FieldWidths() {
        FieldMap w;
        const u32 b = Peek32(kPromptVar);
        if (b == 0) return w;
        for (u32 o : {kPromptMenu, kPromptState, kPromptCountdown, kPromptChosen, kPromptMenuFlags, kPromptCursor})
            w[b + o] = 4;
        w[b + kPromptFlags] = 2;
        if (const u32 menu = Peek32(b + kPromptMenu); menu != 0) {
            for (u32 o = kChoiceTemplate; o < kChoiceValue; o += 4) w[menu + o] = 4;
            for (u32 o = kChoiceOptions; o < kChoiceHasOptions; o += 4) w[menu + o] = 4;
            for (u32 o : {kChoiceValue, kChoiceCursor, kChoiceItems, kChoiceParams, kChoiceMenuFlags, kChoiceState})
                w[menu + o] = 4;
            w[menu + kChoiceQuestion] = 2, w[menu + kChoicePrintFlags] = 2;
            w[menu + kChoiceWindow] = 1, w[menu + kChoiceHasOptions] = 1;
        }
        if (const u32 box = Peek32(kBoxVar); box != 0)
            w[box + kTextBoxWindow] = 1, w[box + kTextBoxTextId] = 2, w[box + kTextBoxFlags] = 2;
        if (panel != 0) w[panel + kPanelHWindow] = 1, w[panel + kPanelHResult] = 4, w[panel + kPanelHState] = 4;
        return w;
    }
    u32 CallChanging(const fen::Routine& routine, std::initializer_list<u32> args,
                     const std::vector<ChangedBytes>& changes) {
        FieldMap before = FieldWidths();
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChanges(changes);
        before.merge(FieldWidths());
        ExpectFieldWidths(watch, before);
        return result;
    }
    u32 panel = 0;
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
        {{0xFFFFFFF0, 1}, 27, 11, 3, 4, 2},                 // the widths compared signed: -16 is no widest label
        {many, 27, static_cast<u8>(15 - 175), 3, 175, 100}, // 100 rows of 14 pixels: 175 tiles
    };
    for (const Case& c : cases) {
        std::vector<u16> ids;
        for (u32 i = 0; i < c.widths.size(); i++) {
            ids.push_back(static_cast<u16>(0x8300 + i)); // text ids past the sign bit, handed on unsigned
            widths[0x8300 + i] = c.widths[i];
        }
        PlantItems(ids);
        callLog.calls.clear();
        SCOPED_TRACE(c.widths.size());
        const u32 menu = heapTop;
        MemoryWatch watch = WatchMemory();
        Call(ChoicePromptInit_routine, {0, 0, 0, 0}, {kItems, 0, 0});
        const std::vector<u8> layout = {0,
                                        0,
                                        0,
                                        0,
                                        static_cast<u8>(c.x),
                                        static_cast<u8>(c.y),
                                        static_cast<u8>(c.w),
                                        static_cast<u8>(c.h),
                                        0,
                                        0xFF,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0};
        watch.ExpectChanges(StartedRows(menu, 0) + std::vector<ChangedBytes>{ChoiceRow(
                                                       menu, {layout, 0, 0, kItems, 0, 0, nullptr, kMenuId, 1})});
        ExpectFieldWidths(watch, FieldWidths());
        // Each label measured in the stack buffer it was copied to; no option record.
        const auto copies = To(TextCopyByIdVeneer_routine.address);
        ASSERT_EQ(copies.size(), c.measured);
        std::vector<ArgList> measured, copied;
        for (u32 i = 0; i < c.measured; i++) {
            measured.push_back({copies[0].r0});
            copied.push_back({copies[0].r0, 0x8300 + i});
        }
        ExpectCallsTo(TextCopyByIdVeneer_routine, copied);
        ExpectCallsTo(Veneer265a8_routine, measured);
        ExpectCallsTo(MenuAOpenTextIds_routine, {{menu + 4, 0, 0, kItems}});
        ExpectCallsTo(MemAlloc_routine, {{204, 8}});
        frees.clear();
        CallChanging(ChoicePromptClose_routine, {},
                     {ZerosAt(Block() + 16, 4), ZerosAt(Block() + 20, 4), At32(Block() + 32, kNone)});
        ExpectCallsTo(MenuAClose_routine, {{kMenuId}});
        EXPECT_EQ(frees, std::vector<u32>{menu});
    }
}

TEST_F(PromptTest, ChoiceIsReportedOnTheUpdateAfterTheMenuEnded) {
    PlantItems({1, 2});
    for (u32 t = 0; t < 16; t += 4) Plant32(kTemplate + t, 0x11223344 + t);
    const u32 menu = heapTop;
    {
        MemoryWatch watch = WatchMemory();
        Call(ChoicePromptInit_routine, {kTemplate, 0, 0x33, 0}, {kItems, 0, 0});
        // A given template is copied.
        watch.ExpectChanges(StartedRows(menu, 0x33) +
                            std::vector<ChangedBytes>{
                                ChoiceRow(menu, {Bytes(kTemplate, 16), 0, 0x33, kItems, 0, 0, nullptr, kMenuId, 1})});
        ExpectFieldWidths(watch, FieldWidths());
    }
    Window({1, 0}, {0, static_cast<u32>(-4)}, {2, 3}, 101);
    EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {}, {At32(menu + 24, 2), At32(Block() + 40, 2)}), kNoChoice);
    EXPECT_EQ(CallChanging(ChoicePromptResult_routine, {}, {}), 2u);
    // The step that finds the menu ended still reports nothing.
    EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {},
                           {At32(menu + 24, 3), At32(menu + 20, 101), At32(menu + 200, 9), At32(Block() + 40, 3),
                            At32(Block() + 20, 9)}),
              kNoChoice);
    EXPECT_EQ(CallChanging(ChoicePromptResult_routine, {}, {}), 3u);
    // The result is the whole cursor word, past a halfword too.
    const u32 cursor = Peek32(Block() + 40);
    Plant32(Block() + 40, 0xFFFFFFFB);
    EXPECT_EQ(CallChanging(ChoicePromptResult_routine, {}, {}), 0xFFFFFFFBu);
    Plant32(Block() + 40, cursor);
    const u32 menuWindow = kMenuId;
    ExpectCallsTo(WindowSlotWordGet_routine, {{menuWindow}, {menuWindow}});
    ExpectCallsTo(MenuACursor_routine, {{menuWindow}, {menuWindow}});
    ExpectCallsTo(MenuAIsOpen_routine, {{menuWindow}, {menuWindow}});
    ExpectCallsTo(MenuASelectedItem_routine, {{menuWindow}});
    EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {},
                           {At32(Block() + 32, 101), ZerosAt(Block() + 16, 4), ZerosAt(Block() + 20, 4)}),
              101u);
    ExpectCallsTo(MenuAClose_routine, {{kMenuId}});
    ASSERT_FALSE(frees.empty());
    EXPECT_EQ(frees.back(), menu);
    EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {}, {}), kNoChoice) << "reported once";
}

TEST_F(PromptTest, KeptMenuRepeatsTheChoiceUntilClosedAndACancelIsMinusTwo) {
    PlantItems({1});
    Call(ChoicePromptInit_routine, {kTemplate, 0, 0x400000, 0}, {kItems, 0, 0});
    const u32 menu = Menu();
    Window({0}, {static_cast<u32>(-5)}, {0});
    Plant32(Block() + 40, 0x77);
    EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {},
                           {At32(menu + 24, 0), At32(menu + 20, kNone), At32(menu + 200, 9), ZerosAt(Block() + 40, 4),
                            At32(Block() + 20, 9)}),
              kNoChoice);
    for (int i = 0; i < 3; i++) {
        Plant32(Block() + 32, 0x77);
        EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {}, {At32(Block() + 32, kNone)}), kNone);
    }
    EXPECT_EQ(Count(MenuAClose_routine.address), 0u);
    CallChanging(ChoicePromptClose_routine, {},
                 {ZerosAt(Block() + 16, 4), ZerosAt(Block() + 20, 4), At32(Block() + 32, kNone)});
    ExpectCallsTo(MenuAClose_routine, {{kMenuId}});
    EXPECT_EQ(Update(), kNoChoice);
    // Closing an idle prompt is harmless: the state and the result word alone.
    Plant32(Block() + 20, 5), Plant32(Block() + 32, 6);
    CallChanging(ChoicePromptClose_routine, {}, {ZerosAt(Block() + 20, 4), At32(Block() + 32, kNone)});
    ExpectCallsTo(MenuAClose_routine, {{kMenuId}}); // no second close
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

// An entry whose value is -1 reads as no choice: the menu's record goes on to its end state alone.
TEST_F(PromptTest, AChosenValueOfMinusOneLeavesThePromptRunning) {
    PlantItems({1});
    Call(ChoicePromptInit_routine, {kTemplate, 0, 0, 0}, {kItems, 0, 0});
    const u32 menu = Menu();
    Window({0}, {static_cast<u32>(-4)}, {2}, kNoChoice);
    EXPECT_EQ(
        CallChanging(ChoicePromptUpdate_routine, {},
                     {At32(menu + 24, 2), At32(menu + 20, kNoChoice), At32(menu + 200, 9), At32(Block() + 40, 2)}),
        kNoChoice);
    for (u32 state : {10u, 10u}) {
        SCOPED_TRACE(state);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {}, {At32(menu + 200, state), At32(Block() + 40, 2)}),
                  kNoChoice);
        ExpectCallList({});
        EXPECT_EQ(Peek32(Block() + 20), 1u) << "still running";
    }
}

TEST_F(PromptTest, QuestionIsPrintedBeforeTheMenuOpens) {
    PlantItems({1});
    Returns(TextBoxBusy_routine.address, 0);
    Script<TextBoxFn2f16c_routine.address>({0, 1});
    const u32 menu = heapTop, box = Peek32(kBoxVar);
    const std::vector<u8> layout = Bytes(kTemplate, 16);
    Through(ChoiceMenuSetup_routine.address, &ChoiceMenuSetup);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(ChoicePromptInit_routine, {kTemplate, 0x18424, 0, 0}, {kItems, 0x1C277, kScratch + 0x400});
        // The text box opens for the question, a halfword id; the menu waits for it.
        watch.ExpectChanges(
            StartedRows(menu, 0) +
            std::vector<ChangedBytes>{
                ChoiceRow(menu, {layout, 0x8424, 0, kItems, 0xC277, kScratch + 0x400, nullptr, kNoWindow, 6}),
                At8(box, kBoxId), At16(box + 20, 0xC277), At16(box + 104, 0x8424)});
        ExpectFieldWidths(watch, FieldWidths());
    }
    // The question's id handed on as its halfword, zero-extended.
    ExpectCallList({{ChoiceMenuSetup_routine.address,
                     {Block() + 16, kTemplate, 0x18424, 0, 0, kItems, 0xC277, kScratch + 0x400}},
                    {MemAlloc_routine.address, {204, 8}},
                    {TextBoxCreate_routine.address, {0}},
                    {WindowCursorRequestVeneer_routine.address, {kBoxId}},
                    {TextBoxStepC_routine.address, {kBoxId}},
                    {TextBoxPrintId_routine.address, {kBoxId, 0x8424, 0xC277, kScratch + 0x400}}});
    Window({1}, {0}, {4});
    EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {}, {ZerosAt(Block() + 40, 4)}), kNoChoice);
    EXPECT_EQ(Count(MenuAOpenTextIds_routine.address), 0u);
    EXPECT_EQ(Count(MenuACursor_routine.address), 0u);
    EXPECT_EQ(CallChanging(ChoicePromptResult_routine, {}, {}), 0u);
    // Status 2 opens the menu, with no option record.
    EXPECT_EQ(CallChanging(ChoicePromptUpdate_routine, {},
                           {At8(menu, kMenuId), At32(menu + 200, 1), ZerosAt(Block() + 40, 4)}),
              kNoChoice);
    ExpectCallsTo(MenuAOpenTextIds_routine, {{menu + 4, 0, 0, kItems}});
    EXPECT_EQ(Update(), kNoChoice);
    EXPECT_EQ(CallChanging(ChoicePromptResult_routine, {}, {}), 4u);
    // The box stays open for the next prompt.
    EXPECT_EQ(Count(TextBoxClose_routine.address), 0u);
}

TEST_F(PromptTest, InitBPassesFlags51AndTheInitialItemsValue) {
    PlantItems({1, 2, 3});
    Plant32(kItems + 4, 0x00A00064), Plant32(kItems + 12, 0x00A10065); // the items' words, whole words
    const struct {
        s32 index;
        u32 word;
    } cases[] = {{1, 0x00A10065}, {0, 0x00A00064}, {-1, 0}, {-128, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(c.index);
        callLog.calls.clear();
        const u32 menu = heapTop;
        const std::vector<u8> layout = Bytes(kTemplate, 16);
        // The option record: the item's word at +0 (none for a negative index), the rest clear.
        std::vector<u8> options(152, 0);
        for (u32 i = 0; i < 4; i++) options[i] = static_cast<u8>(c.word >> (8 * i));
        MemoryWatch watch = WatchMemory();
        Call(ChoicePromptInitB_routine, {kTemplate, 0x18421, kItems, 0x1C244},
             {static_cast<u32>(c.index) | 0xFFFFFF00u});
        watch.ExpectChanges(StartedRows(menu, 51) +
                            std::vector<ChangedBytes>{
                                ChoiceRow(menu, {layout, 0x8421, 51, kItems, 0xC244, 0, &options, kNoWindow, 6}),
                                At8(Peek32(kBoxVar), kBoxId), At16(Peek32(kBoxVar) + 20, 0xC244),
                                At16(Peek32(kBoxVar) + 104, 0x8421)});
        ExpectFieldWidths(watch, FieldWidths());
        Call(ChoicePromptClose_routine, {});
        Call(PromptTextBoxClose_routine, {});
        // Without a question the menu opens at once on the menu's copy of the record.
        callLog.calls.clear();
        Call(ChoicePromptInitB_routine, {kTemplate, 0, kItems, 0}, {static_cast<u32>(c.index) | 0xFFFFFF00u});
        ExpectCallsTo(MenuAOpenTextIds_routine, {{Menu() + 4, 51, Menu() + 44, kItems}});
        EXPECT_EQ(Bytes(Menu() + 44, 152), options);
        Call(ChoicePromptClose_routine, {});
    }
}

TEST_F(PromptTest, TextBoxStatusMapsThePrinterState) {
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(PromptTextBoxStatus_routine, {}, {}), 1u);
    EXPECT_TRUE(callLog.calls.empty()) << "no box: the window manager is not asked";
    const u32 box = Peek32(kBoxVar);
    EXPECT_EQ(CallChanging(PromptTextBoxOpen_routine, {}, {At8(box, kBoxId)}), 1u);
    ExpectCallsTo(TextBoxCreate_routine, {{0}});
    const struct {
        u32 busy, state, code;
    } cases[] = {{0, 1, 2},  {0, 4, 3}, {1, 1, 3}, {1, 10, 3}, {0, 8, 4},         {0, 9, 4},
                 {0, 10, 5}, {0, 0, 0}, {0, 2, 0}, {0, 11, 0}, {0, 0xFFFFFFFF, 0}};
    for (auto c : cases) {
        Returns(TextBoxBusy_routine.address, c.busy);
        Returns(TextBoxFn2f16c_routine.address, c.state);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(PromptTextBoxStatus_routine, {}, {}), c.code) << c.busy << " " << c.state;
        // A busy box is not asked for its state.
        ExpectCallsTo(TextBoxBusy_routine, {{kBoxId}});
        ExpectCallsTo(TextBoxFn2f16c_routine, c.busy ? std::vector<ArgList>{} : std::vector<ArgList>{{kBoxId}});
    }
    // The box's window byte is a signed id: both queries get it sign-extended.
    Put8(Peek32(kBoxVar), 0x85);
    CallChanging(PromptTextBoxStatus_routine, {}, {});
    ASSERT_FALSE(To(TextBoxBusy_routine.address).empty());
    ASSERT_FALSE(To(TextBoxFn2f16c_routine.address).empty());
    EXPECT_EQ(To(TextBoxBusy_routine.address).back().r0, 0xFFFFFF85u);
    EXPECT_EQ(To(TextBoxFn2f16c_routine.address).back().r0, 0xFFFFFF85u);
}

TEST_F(PromptTest, ChoiceMenuStepsThroughQuestionOpenAndChoice) {
    // A choice menu record of its own, every byte distinct; its window a signed byte.
    const u32 rec = kScratch + 0x1000, box = Peek32(kBoxVar);
    constexpr u32 kWindow = 0xFFFFFF89, kMenuFlags = 0x00400033;
    const u32 chosen = kWindowChosen, cancelled = kWindowCancelled;
    struct Case {
        u32 state, hasOptions, printer, word, open;
        std::vector<ChangedBytes> rows;
        std::vector<CallRow> calls;
    };
    const u32 w = kWindow;
    const Case cases[] = {
        // The question printed (the printer's 1 is status 2): the menu opens, with or without options.
        {6,
         1,
         1,
         0,
         0,
         {At8(rec, kMenuId), At32(rec + kChoiceState, 1)},
         {{TextBoxBusy_routine.address, {kBoxId}},
          {TextBoxFn2f16c_routine.address, {kBoxId}},
          {MenuAOpenTextIds_routine.address, {rec + 4, kMenuFlags, rec + kChoiceOptions, kItems}}}},
        {6,
         0,
         1,
         0,
         0,
         {At8(rec, kMenuId), At32(rec + kChoiceState, 1)},
         {{TextBoxBusy_routine.address, {kBoxId}},
          {TextBoxFn2f16c_routine.address, {kBoxId}},
          {MenuAOpenTextIds_routine.address, {rec + 4, kMenuFlags, 0, kItems}}}},
        // Still printing: the menu waits.
        {6, 1, 4, 0, 0, {}, {{TextBoxBusy_routine.address, {kBoxId}}, {TextBoxFn2f16c_routine.address, {kBoxId}}}},
        // Open: the cursor is kept while the menu stays open, or it closed on another answer.
        {1,
         1,
         0,
         chosen,
         1,
         {At32(rec + kChoiceCursor, 0x8002)},
         {{WindowSlotWordGet_routine.address, {w}},
          {MenuACursor_routine.address, {w}},
          {MenuAIsOpen_routine.address, {w}}}},
        {1,
         1,
         0,
         0,
         0,
         {At32(rec + kChoiceCursor, 0x8002)},
         {{WindowSlotWordGet_routine.address, {w}},
          {MenuACursor_routine.address, {w}},
          {MenuAIsOpen_routine.address, {w}}}},
        // Closed with a choice: the selected item; cancelled: -2. Either way the chosen step.
        {1,
         1,
         0,
         chosen,
         0,
         {At32(rec + kChoiceCursor, 0x8002), At32(rec + kChoiceValue, 0x8123), At32(rec + kChoiceState, 9)},
         {{WindowSlotWordGet_routine.address, {w}},
          {MenuACursor_routine.address, {w}},
          {MenuAIsOpen_routine.address, {w}},
          {MenuASelectedItem_routine.address, {w}}}},
        {1,
         1,
         0,
         cancelled,
         0,
         {At32(rec + kChoiceCursor, 0x8002), At32(rec + kChoiceValue, kNone), At32(rec + kChoiceState, 9)},
         {{WindowSlotWordGet_routine.address, {w}},
          {MenuACursor_routine.address, {w}},
          {MenuAIsOpen_routine.address, {w}}}},
        {9, 1, 0, 0, 0, {At32(rec + kChoiceState, 10)}, {}},
        {10, 1, 0, 0, 0, {}, {}},
        {0, 1, 0, 0, 0, {}, {}},
        // The state is the whole word: one whose low half alone is the question or open step is neither.
        {0x10006, 1, 1, 0, 0, {}, {}},
        {0x10001, 1, 0, chosen, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " word " << static_cast<s32>(c.word));
        PlantDistinct(rec, kChoiceBytes);
        Put8(rec + kChoiceWindow, kWindow);
        Plant32(rec + kChoiceMenuFlags, kMenuFlags), Plant32(rec + kChoiceItems, kItems);
        Put8(rec + kChoiceHasOptions, c.hasOptions), Plant32(rec + kChoiceState, c.state);
        Put8(box + kTextBoxWindow, kBoxId);
        Returns(TextBoxBusy_routine.address, 0);
        Returns(TextBoxFn2f16c_routine.address, c.printer);
        Returns(WindowSlotWordGet_routine.address, c.word);
        Returns(MenuACursor_routine.address, 0x8002);
        Returns(MenuAIsOpen_routine.address, c.open);
        Returns(MenuASelectedItem_routine.address, 0x8123);
        callLog.calls.clear();
        FieldMap fields;
        AddFields(fields, rec + kChoiceValue, rec + kChoiceItems, 4);
        fields[rec + kChoiceWindow] = 1, fields[rec + kChoiceState] = 4;
        MemoryWatch watch = WatchMemory();
        Call(ChoiceMenuStep_routine, {rec});
        watch.ExpectChanges(c.rows);
        ExpectFieldWidths(watch, fields);
        ExpectCallList(c.calls);
    }
}

TEST_F(PromptTest, ChoiceMenuFreeClosesItsWindowAndClearsTheSlot) {
    const u32 slot = kScratch + 0x1400, rec = kScratch + 0x1000;
    Spy(MenuAClose_routine.address);
    for (u32 window : {0x89u, kNoWindow & 0xFF}) {
        SCOPED_TRACE(window);
        PlantDistinct(rec, kChoiceBytes);
        Put8(rec + kChoiceWindow, window);
        Plant32(slot, rec);
        callLog.calls.clear(), frees.clear();
        CallChanging(ChoiceMenuFree_routine, {slot}, {ZerosAt(slot, 4)});
        std::vector<CallRow> calls;
        if (window == 0x89) calls.push_back({MenuAClose_routine.address, {0xFFFFFF89}});
        calls.push_back({MemFree_routine.address, {rec}});
        ExpectCallList(calls);
    }
    // An empty slot: nothing to free.
    Plant32(slot, 0);
    callLog.calls.clear();
    CallChanging(ChoiceMenuFree_routine, {slot}, {});
    ExpectCallList({});
    // The value and the cursor are answered as whole words.
    Plant32(rec + kChoiceValue, 0x80010002), Plant32(rec + kChoiceCursor, 0x00030004);
    EXPECT_EQ(CallChanging(ChoiceMenuChosenGet_routine, {rec}, {}), 0x80010002u);
    EXPECT_EQ(CallChanging(ChoiceMenuCursorGet_routine, {rec}, {}), 0x00030004u);
}

TEST_F(PromptTest, PrintsRememberTheTextIdAndFlags) {
    const u32 box = Peek32(kBoxVar);
    PlantDistinct(box + 20, 4), PlantDistinct(box + 104, 4); // the halfwords beside them too
    callLog.calls.clear();
    // The flags and the text id as halfwords.
    EXPECT_EQ(CallChanging(PromptTextShowId_routine, {0x10408, 0x20123, 0x77},
                           {At8(box, kBoxId), At16(box + 20, 0x0123), At16(box + 104, 0x0408)}),
              1u);
    ExpectCallList({{TextBoxCreate_routine.address, {0}},
                    {WindowCursorRequestVeneer_routine.address, {kBoxId}},
                    {TextBoxStepC_routine.address, {kBoxId}},
                    {TextBoxPrintId_routine.address, {kBoxId, 0x0408, 0x0123, 0x77}}});
    callLog.calls.clear();
    // Straight into the open box: flags and text id with their top bits set go on as unsigned halfwords.
    EXPECT_EQ(CallChanging(PromptTextBoxPrintId_routine, {0x38408, 0x48123, 0x99},
                           {At16(box + 20, 0x8123), At16(box + 104, 0x8408)}),
              1u);
    ExpectCallList({{WindowCursorRequestVeneer_routine.address, {kBoxId}},
                    {TextBoxStepC_routine.address, {kBoxId}},
                    {TextBoxPrintId_routine.address, {kBoxId, 0x8408, 0x8123, 0x99}}});
    callLog.calls.clear();
    // The open box is reused.
    EXPECT_EQ(CallChanging(PromptTextShowString_routine, {0x10003, kScratch, kScratch + 0x100},
                           {At16(box + 20, 0), At16(box + 104, 3)}),
              1u);
    ExpectCallList({{TextBoxBusy_routine.address, {kBoxId}},
                    {TextBoxFn2f16c_routine.address, {kBoxId}},
                    {WindowCursorRequestVeneer_routine.address, {kBoxId}},
                    {TextBoxStepC_routine.address, {kBoxId}},
                    {TextBoxPrintString_routine.address, {kBoxId, 3, kScratch, kScratch + 0x100}}});
    // Closing twice closes once; the destroy frees both blocks. Each call is handed the window read anew,
    // not what the one before it returned.
    Returns(WindowEraseCells_routine.address, 0xA5);
    Returns(TextBoxStepA_routine.address, 0x5A);
    callLog.calls.clear();
    CallChanging(PromptTextBoxClose_routine, {}, {At8(box, kNoWindow)});
    CallChanging(PromptTextBoxClose_routine, {}, {});
    ExpectCallList({{WindowEraseCells_routine.address, {kBoxId}},
                    {TextBoxStepA_routine.address, {kBoxId}},
                    {TextBoxClose_routine.address, {kBoxId}}});
    // With the box closed a string opens it first, as a text id does.
    callLog.calls.clear();
    PlantDistinct(box + 20, 4);
    EXPECT_EQ(CallChanging(PromptTextShowString_routine, {0x18405, kScratch, kScratch + 0x100},
                           {At8(box, kBoxId), At16(box + 20, 0), At16(box + 104, 0x8405)}),
              1u);
    ExpectCallList({{TextBoxCreate_routine.address, {0}},
                    {WindowCursorRequestVeneer_routine.address, {kBoxId}},
                    {TextBoxStepC_routine.address, {kBoxId}},
                    {TextBoxPrintString_routine.address, {kBoxId, 0x8405, kScratch, kScratch + 0x100}}});
    callLog.calls.clear();
    CallChanging(PromptTextBoxClose_routine, {}, {At8(box, kNoWindow)});
    const u32 block = Peek32(kPromptVar);
    CallChanging(PromptSystemDestroy_routine, {}, {ZerosAt(kPromptVar, 4), ZerosAt(kBoxVar, 4)});
    EXPECT_EQ(frees, (std::vector<u32>{box, block}));
    CallChanging(PromptSystemDestroy_routine, {}, {});
    EXPECT_EQ(frees.size(), 2u);
    // A new system: a cleared block and a cleared box with no window.
    const u32 fresh = heapTop, freshBox = fresh + 56;
    CallChanging(PromptSystemCreate_routine, {},
                 {At32(kPromptVar, fresh), ZerosAt(fresh, 44), At32(kBoxVar, freshBox), ZerosAt(freshBox, 112),
                  At8(freshBox, kNoWindow)});
    EXPECT_EQ(allocs.back().size, 112u);
    EXPECT_EQ(allocs[allocs.size() - 2].size, 44u);
    EXPECT_EQ(allocs.back().kind, 8u);
    EXPECT_EQ(allocs[allocs.size() - 2].kind, 8u);
}

TEST_F(PromptTest, TextPromptsStartOnAClearedBlockWithTheirFlags) {
    const struct {
        const fen::Routine& init;
        u32 print, text; // a text id or a string
    } cases[] = {{TextPromptInit_routine, TextBoxPrintId_routine.address, 0x2A5},
                 {TextPromptInitB_routine, TextBoxPrintString_routine.address, kTemplate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.init.address);
        PlantDistinct(Block(), 48);
        const u32 box = Peek32(kBoxVar);
        PlantDistinct(box + 20, 4), PlantDistinct(box + 104, 4); // the halfwords beside them too
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.init, {0x1403, c.text, 0x66});
        std::vector<u8> block(44, 0);
        block[20] = 1, block[24] = 0x03, block[25] = 0x14; // running, the flags as a halfword
        // The box: opened for the first prompt, its id or no id (a string) and the flags.
        std::vector<ChangedBytes> rows = {{Block(), block},
                                          At16(box + 20, c.print == TextBoxPrintId_routine.address ? c.text : 0),
                                          At16(box + 104, 0x1403)};
        if (c.print == TextBoxPrintId_routine.address) rows.push_back(At8(box, kBoxId));
        watch.ExpectChanges(rows);
        ExpectFieldWidths(watch, FieldWidths());
        ExpectCallsTo(c.print, {{kBoxId, 0x1403, c.text, 0x66}});
    }
}

TEST_F(PromptTest, TextPromptEndsOneUpdateAfterStatus2OrSixtyTwoWithTheWaitFlag) {
    Returns(TextBoxBusy_routine.address, 0);
    for (u32 flags : {0u, 0x400u}) {
        SCOPED_TRACE(flags);
        Returns(TextBoxFn2f16c_routine.address, 0);
        Call(TextPromptInit_routine, {flags, 5, 0});
        const u32 b = Block();
        EXPECT_EQ(CallChanging(TextPromptUpdate_routine, {}, {}), 0u);
        Returns(TextBoxFn2f16c_routine.address, 1);
        // The update that sees status 2: done, or a wait of 60 frames.
        EXPECT_EQ(CallChanging(TextPromptUpdate_routine, {},
                               flags ? std::vector<ChangedBytes>{At32(b + 20, 10), At32(b + 28, 60)}
                                     : std::vector<ChangedBytes>{At32(b + 20, 9)}),
                  0u);
        // The countdown runs down through 0 and ends the wait below it.
        for (s32 left = 59; flags && left >= -1; left--)
            EXPECT_EQ(CallChanging(TextPromptUpdate_routine, {},
                                   left < 0 ? std::vector<ChangedBytes>{At32(b + 28, left), At32(b + 20, 9)}
                                            : std::vector<ChangedBytes>{At32(b + 28, left)}),
                      0u)
                << left;
        EXPECT_EQ(CallChanging(TextPromptUpdate_routine, {}, {ZerosAt(b + 20, 4)}), 1u);
        EXPECT_EQ(CallChanging(TextPromptUpdate_routine, {}, {}), 0u) << "once per prompt";
    }
}

// The state and the countdown are whole words: a state whose low half alone would be a running step
// runs nothing, and a countdown past 16 bits runs down without ending the wait.
TEST_F(PromptTest, PromptUpdatesReadTheirStateAndCountdownWhole) {
    Call(TextPromptInit_routine, {0x400, 5, 0});
    const u32 b = Block();
    const struct {
        const fen::Routine& update;
        u32 state, result;
    } idle[] = {{TextPromptUpdate_routine, 0x10001, 0},
                {TextPromptUpdate_routine, 0x10009, 0},
                {TextPromptUpdate_routine, 0x1000A, 0},
                {ChoicePromptUpdate_routine, 0x10001, kNoChoice},
                {ChoicePromptUpdate_routine, 0x10009, kNoChoice}};
    for (const auto& c : idle) {
        SCOPED_TRACE(c.state);
        Plant32(b + 20, c.state), Plant32(b + 28, 0x10000);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(c.update, {}, {}), c.result);
        ExpectCallList({});
    }
    Plant32(b + 20, 10);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(TextPromptUpdate_routine, {}, {At32(b + 28, 0xFFFF)}), 0u);
    ExpectCallList({});
}

TEST_F(PromptTest, PanelHTranslatesTheWindowAnswer) {
    const u32 owner = kGlobals + 0x40;
    constexpr u32 kPanel = 0xFFFFFF89; // a signed byte in the panel
    Returns(WinKindHOpen_routine.address, kPanel);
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
        SCOPED_TRACE(c.word);
        callLog.calls.clear();
        const u32 p = panel = heapTop;
        PlantDistinct(owner, 4);
        EXPECT_EQ(
            CallChanging(WinHPanelOpen_routine, {owner, kTemplate, 0x55},
                         {At32(owner, p), At8(p, kPanel), ZerosAt(p + 1, 3), At32(p + 4, kNoChoice), At32(p + 8, 3)}),
            1u);
        ExpectCallsTo(WinKindHOpen_routine, {{kTemplate, 0x55}});
        ExpectCallsTo(MemAlloc_routine, {{12, 8}});
        EXPECT_EQ(CallChanging(WinHPanelResult_routine, {p}, {}), kNoChoice);
        Returns(WindowSlotWordGet_routine.address, c.word);
        CallChanging(WinHPanelUpdate_routine, {p},
                     c.state == 4 ? std::vector<ChangedBytes>{At32(p + 4, c.result), At32(p + 8, 4)}
                                  : std::vector<ChangedBytes>{});
        ExpectCallsTo(WindowSlotWordGet_routine, {{kPanel}});
        EXPECT_EQ(CallChanging(WinHPanelResult_routine, {p}, {}), c.result);
        // Answered: state 8; else it keeps asking.
        CallChanging(WinHPanelUpdate_routine, {p},
                     c.state == 4 ? std::vector<ChangedBytes>{At32(p + 8, 8)} : std::vector<ChangedBytes>{});
        callLog.calls.clear();
        CallChanging(WinHPanelRearm_routine, {owner}, {});
        ExpectCallList({{WindowClearContent_routine.address, {kPanel}}, {WinKindHSetB_routine.address, {kPanel}}});
        callLog.calls.clear();
        CallChanging(WinHPanelClose_routine, {owner}, {ZerosAt(owner, 4)});
        ExpectCallList({{WindowHide_routine.address, {kPanel}},
                        {WinKindHCloseRedraw_routine.address, {kPanel}},
                        {MemFree_routine.address, {p}}});
    }
    // State 0 goes to 3; a state past 4 is left alone.
    panel = heapTop;
    Call(WinHPanelOpen_routine, {owner, kTemplate, 0x55});
    const u32 p = Peek32(owner);
    Plant32(p + 8, 0);
    CallChanging(WinHPanelUpdate_routine, {p}, {At32(p + 8, 3)});
    for (u32 state : {8u, 5u, 0x10000u, 0x10003u, 0x10004u}) { // whole words: a low half of 0, 3 or 4 is not it
        Plant32(p + 8, state);
        CallChanging(WinHPanelUpdate_routine, {p}, {});
    }
    Call(WinHPanelClose_routine, {owner});
    const u32 closes = Count(WinKindHCloseRedraw_routine.address), rearms = Count(WindowClearContent_routine.address);
    Call(WinHPanelClose_routine, {owner});
    CallChanging(WinHPanelRearm_routine, {owner}, {});
    EXPECT_EQ(Count(WinKindHCloseRedraw_routine.address), closes);
    EXPECT_EQ(Count(WindowClearContent_routine.address), rearms);
}

TEST_F(PromptTest, SwapsExchangeTheirWordsAndForwardersJump) {
    Plant32(0x02046d40, kSwapA);
    Plant32(0x020474b4, kSwapB);
    // Whole words both ways: each half and each sign bit set somewhere.
    constexpr u32 k11 = 0x8A0B0011, k22 = 0x0C8D0022, k33 = 0x93C40033, k44 = 0x40F58044;
    Plant32(kSwapA, k11);
    Plant32(kSwapB, k22);
    EXPECT_EQ(CallChanging(PromptWordSwapA_routine, {k33}, {At32(kSwapA, k33)}), k11);
    EXPECT_EQ(CallChanging(PromptWordSwapA_routine, {k11}, {At32(kSwapA, k11)}), k33);
    EXPECT_EQ(CallChanging(PromptWordSwapB_routine, {k44}, {At32(kSwapB, k44)}), k22);
    constexpr u32 kTargetA = 0x02400100, kTargetB = 0x02400200;
    Plant32(0x02046d28, kTargetA);
    Plant32(0x02046d4c, kTargetB);
    Fake<kTargetA>([](u32* r) { return r[0] + r[3]; });
    Fake<kTargetB>([](u32* r) { return r[1] * 2; });
    EXPECT_EQ(CallChanging(ForwardPromptA_routine, {5, 0, 0, 7}, {}), 12u);
    EXPECT_EQ(CallChanging(ForwardPromptB_routine, {0, 21}, {}), 42u);
}

} // namespace
} // namespace prompt_test
