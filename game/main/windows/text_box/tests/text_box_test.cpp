// The text box frame by frame against scripted printer and window steps: its
// states, busy byte, result word and message-history records; the print
// routines' reopening and latching, the step routines, creation and closing.
#include "game/main/windows/tests/kinds_fixture.h"

namespace text_box_test {
namespace {
using namespace winkindstest;

constexpr u32 kDefaultTemplate = 0x02120000, kCallerTemplate = 0x02120100, kParams = 0x02120200;
constexpr u32 kString = 0x02120300, kCopyOut = 0x02120400;
constexpr u32 kReset = TextPrinterFwd613c_routine.address, kPair = TextPrinterFwd6184_routine.address,
              kStart = TextPrinterFwd6194_routine.address, kStepA = TextPrinterFwd61a4_routine.address,
              kStepD = TextPrinterFwd61b4_routine.address, kStepC = TextPrinterFwd61c4_routine.address,
              kStatus = TextPrinterFwd61d4_routine.address, kPrintStep = TextPrinterFwd61e4_routine.address,
              kPrinterState = TextPrinterFwd6204_routine.address, kHistory = MsgLogAddText_routine.address;

class TextBoxTest : public KindsTest {
protected:
    void SetUp() override {
        KindsTest::SetUp();
        Plant32(0x0202F13C, 1320);
        Plant32(0x0202F140, Template(kDefaultTemplate, 2, 18, 28, 4));
        Plant32(kDefaultTemplate, TextBoxHandler_routine.address);
        Plant32(0x0202F144, TextBoxHandler_routine.address);
        Spy(TextPrinterInit_routine.address);
        for (u32 a : {kReset, kPair, kStart, kStepA, kStepD, kStepC}) Spy(a);
        Returns(kStatus, 0);
        Returns(kPrintStep, 0);
        Returns(kPrinterState, 0);
        Fake(kHistory, [this](u32* r) { history.push_back(String(r[0])); });
        // The formatters write what they were asked to format.
        Fake(TextFormatById_routine.address, [this](u32* r) {
            PlantString(r[0], "text " + std::to_string(r[2]));
            formats.push_back({r[1], r[3], fen::StackArg(0)});
        });
        Fake(TextTagFormat_routine.address, [this](u32* r) {
            PlantString(r[0], String(r[2]));
            formats.push_back({r[1], r[3], fen::StackArg(0)});
        });
    }
    u32 Create(u32 tpl = 0) {
        id = Call(TextBoxCreate_routine, {tpl}).r0;
        obj = Object(id);
        return id;
    }
    u32 State() { return Peek32(obj + kBoxState); }
    u32 Busy() { return Peek8(obj + kBoxBusy); }

    struct Format {
        u32 size, flags, params;
    };
    std::vector<Format> formats;
    std::vector<std::string> history;
    u32 id = 0, obj = 0;
};

TEST_F(TextBoxTest, CreationCopiesTheTemplateAndSetsUpThePrinter) {
    Plant32(kDefaultTemplate, 0x02999990); // the default keeps its own word +0
    Template(kCallerTemplate, 5, 6, 7, 8, 1, static_cast<u8>(-4));
    Plant32(kCallerTemplate, 0x11111111);
    const std::vector<u8> caller = Bytes(kCallerTemplate, kTplSize);
    for (u32 tpl : {0u, kCallerTemplate}) {
        SCOPED_TRACE(tpl);
        created.clear();
        Create(tpl);
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].mode, kCreateMode);
        const std::vector<u8> expected = Bytes(tpl ? kCallerTemplate : kDefaultTemplate, kTplSize);
        for (u32 i = 4; i < 12; i++) EXPECT_EQ(created[0].tpl[i], expected[i]) << i;
        const u32 word0 = Peek32(Slot(id) + kTplRoutine);
        EXPECT_EQ(word0, tpl ? TextBoxHandler_routine.address : 0x02999990u)
            << "only a caller's template gets the handler";
        EXPECT_EQ(Peek32(Slot(id) + kTplObject), obj);
        ASSERT_FALSE(allocations.empty());
        EXPECT_EQ(allocations.back().size, 1320u);
        EXPECT_EQ(allocations.back().kind, kKindMemory);
        EXPECT_EQ(Peek32(obj + kBoxHandler), TextBoxHandler_routine.address);
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Busy(), 0u);
        EXPECT_EQ(Peek8(obj + kBoxHistoryPending), 0u);
        EXPECT_EQ(Peek8(obj + kBoxHistory), 1u);
        const auto init = CallsTo(TextPrinterInit_routine.address);
        ASSERT_FALSE(init.empty());
        EXPECT_EQ(init.back().r0, obj + kBoxPrinter);
        EXPECT_EQ(init.back().r1, id);
    }
    EXPECT_EQ(Bytes(kCallerTemplate, kTplSize), caller) << "the caller's template is never written";
}

TEST_F(TextBoxTest, ATextOpensPrintsIsRecordedOnceAndCloses) {
    Create();
    Wait(WindowOpenVeneer_routine, 1);
    Wait(WindowHide_routine, 1);
    Script<kPrinterState>({0, 0, 16});
    Script<kPrintStep>({1, 0});
    Call(TextBoxPrintId_routine, {id, 0x11, 77, kParams});
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].size, 1024u);
    EXPECT_EQ(formats[0].flags, 0x11u);
    EXPECT_EQ(formats[0].params, kParams);
    const auto start = CallsTo(kStart);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].r0, obj + kBoxPrinter);
    EXPECT_EQ(start[0].r1, 0x11u);
    EXPECT_EQ(String(start[0].r2), "text 77");
    EXPECT_EQ(CallsTo(kReset).size(), 1u) << "an idle box resets its printer";
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Busy(), 1u);

    struct Expect {
        u32 state, busy, records, result;
    };
    // clang-format off
    const Expect frames[] = {
        {1, 1, 0, kStatusChoosing},  // the window is still opening
        {2, 1, 0, kStatusChoosing},  // open: the first printing step
        {2, 0, 1, kStatusChoosing},  // the printer stopped: recorded
        {3, 1, 1, kStatusChoosing},  // the printer's end of text
        {4, 1, 1, kStatusChoosing},
        {4, 1, 1, kStatusChoosing},  // the window is still closing
        {0, 0, 1, kStatusClosed},
        {0, 0, 1, kStatusClosed},   // nothing more to show
    };
    // clang-format on
    for (size_t i = 0; i < std::size(frames); i++) {
        Frame();
        EXPECT_EQ(State(), frames[i].state) << "frame " << i;
        EXPECT_EQ(Busy(), frames[i].busy) << "frame " << i;
        EXPECT_EQ(history.size(), frames[i].records) << "frame " << i;
        EXPECT_EQ(Result(id), frames[i].result) << "frame " << i;
    }
    EXPECT_EQ(history, std::vector<std::string>{"text 77"});
    EXPECT_EQ(CallsTo(kReset).size(), 2u) << "closed: the printer is reset";

    // A text the printer reports by itself opens an idle box with the result word -1.
    Returns(kStatus, 3);
    Frame();
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Result(id), kStatusChoosing);
}

TEST_F(TextBoxTest, APrintIntoAnOpenBoxRecordsTheUnrecordedTextFirst) {
    Create();
    PlantString(kString, "first");
    Call(TextBoxPrintString_routine, {id, 0x22, kString, kParams});
    Script<kPrintStep>({1});
    Frame(); // open and printing, the first text not finished
    ASSERT_EQ(State(), 2u);
    const size_t resets = CallsTo(kReset).size();
    PlantString(kString, "second");
    Call(TextBoxPrintString_routine, {id, 0x22, kString, kParams});
    EXPECT_EQ(history, std::vector<std::string>{"first"}) << "recorded before it is replaced";
    EXPECT_EQ(CallsTo(kReset).size(), resets) << "an open box is not reset";
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(String(obj + kBoxText), "second");

    // The history setting is latched when a text is printed.
    Call(TextBoxSetLogFlag_routine, {id, 0});
    Call(TextBoxPrintString_routine, {id, 0x22, kString, kParams});
    EXPECT_EQ(history.size(), 2u) << "'second' had not been recorded yet";
    Call(TextBoxSetLogFlag_routine, {id, 1});
    Script<kPrintStep>({1, 0});
    Frame();
    Frame();
    EXPECT_EQ(Busy(), 0u);
    EXPECT_EQ(history.size(), 2u) << "printed with the setting at 0: never recorded";
}

TEST_F(TextBoxTest, StepRoutinesActByState) {
    Create();
    struct Case {
        const fen::Routine* routine;
        u32 state, newState, busy, veneer; // busy 0x5A: unchanged
    };
    constexpr u32 kSame = 0x5A, kNone = 0;
    // clang-format off
    const Case cases[] = {
        {&TextBoxStepA_routine, 0, 0, 0, kReset},  {&TextBoxStepA_routine, 1, 4, 1, kNone},
        {&TextBoxStepA_routine, 2, 2, 1, kStepA},  {&TextBoxStepA_routine, 3, 3, kSame, kNone},
        {&TextBoxStepA_routine, 4, 4, kSame, kNone}, {&TextBoxStepA_routine, 7, 0, 0, kReset},
        {&TextBoxStepB_routine, 0, 0, 0, kReset},  {&TextBoxStepB_routine, 1, 4, 1, kNone},
        {&TextBoxStepB_routine, 2, 3, 1, kNone},   {&TextBoxStepB_routine, 3, 3, kSame, kNone},
        {&TextBoxStepB_routine, 5, 0, 0, kReset},
        {&TextBoxStepC_routine, 1, 1, kSame, kStepC}, {&TextBoxStepC_routine, 2, 2, kSame, kStepC},
        {&TextBoxStepC_routine, 4, 4, kSame, kNone},  {&TextBoxStepC_routine, 9, 0, 0, kReset},
        {&TextBoxStepD_routine, 1, 1, kSame, kStepD}, {&TextBoxStepD_routine, 2, 2, kSame, kStepD},
        {&TextBoxStepD_routine, 3, 3, kSame, kNone},  {&TextBoxStepD_routine, 0, 0, 0, kReset},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " state " << c.state);
        Plant32(obj + kBoxState, c.state);
        Put8(obj + kBoxBusy, kSame);
        fentest::callLog.calls.clear();
        Call(*c.routine, {id});
        EXPECT_EQ(State(), c.newState);
        EXPECT_EQ(Busy(), c.busy);
        std::vector<u32> veneers;
        for (u32 a : CallOrder())
            if (a != SlotObjectById_routine.address) veneers.push_back(a);
        EXPECT_EQ(veneers, c.veneer ? std::vector<u32>{c.veneer} : std::vector<u32>{});
        for (const auto& call : CallsTo(c.veneer)) EXPECT_EQ(call.r0, obj + kBoxPrinter);
    }
}

TEST_F(TextBoxTest, CloseCopyAndPrinterQueries) {
    Create();
    PlantString(obj + kBoxText, "abcdef");
    Fill(kCopyOut, 8, 0xCC);
    Call(TextBoxCopyText_routine, {id, kCopyOut, 3});
    EXPECT_EQ(Bytes(kCopyOut, 4), (std::vector<u8>{'a', 'b', 'c', 0xCC}));

    Returns(kStatus, 12);
    EXPECT_EQ(Call(TextBoxFn2f16c_routine, {id}).r0, 12u);
    ASSERT_FALSE(CallsTo(kStatus).empty());
    EXPECT_EQ(CallsTo(kStatus).back().r0, obj + kBoxPrinter);
    Call(TextBoxPrinterPair_routine, {id, 0x123, 0x456});
    const auto pair = CallsTo(kPair);
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_EQ(pair[0].r0, obj + kBoxPrinter);
    EXPECT_EQ(pair[0].r1, 0x123u);
    EXPECT_EQ(pair[0].r2, 0x456u);
    Put8(obj + kBoxBusy, 1);
    EXPECT_EQ(Call(TextBoxBusy_routine, {id}).r0, 1u);

    // Closing while printing: freed and closed at once.
    Call(TextBoxPrintId_routine, {id, 0, 5, 0});
    fentest::callLog.calls.clear();
    Call(TextBoxClose_routine, {id});
    EXPECT_EQ(freed, std::vector<u32>{obj});
    EXPECT_FALSE(slotUsed[id]);
    const std::vector<u32> order = CallOrder();
    const auto freeAt = std::find(order.begin(), order.end(), MemFree_routine.address);
    const auto closeAt = std::find(order.begin(), order.end(), WindowClose_routine.address);
    EXPECT_LT(freeAt, closeAt) << "the object goes first";
}

} // namespace
} // namespace text_box_test
