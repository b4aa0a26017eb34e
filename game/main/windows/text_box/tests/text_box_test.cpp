// The text box frame by frame against scripted printer and window steps: its
// states, busy byte, result word and message-history records; the print
// routines' reopening and latching, the step routines, creation and closing.
#include "game/main/windows/tests/kinds_fixture.h"

namespace text_box_test {
namespace {
using namespace winkindstest;
using fentest::MemoryWatch;

constexpr u32 kDefaultTemplate = 0x02120000, kCallerTemplate = 0x02120100, kParams = 0x02120200;
constexpr u32 kString = 0x02120300, kCopyOut = 0x02120400;
constexpr u32 kReset = TextPrinterFwd613c_routine.address, kPair = TextPrinterFwd6184_routine.address,
              kStart = TextPrinterFwd6194_routine.address, kStepA = TextPrinterFwd61a4_routine.address,
              kStepD = TextPrinterFwd61b4_routine.address, kStepC = TextPrinterFwd61c4_routine.address,
              kStatus = TextPrinterFwd61d4_routine.address, kPrintStep = TextPrinterFwd61e4_routine.address,
              kPrinterState = TextPrinterFwd6204_routine.address, kHistory = MsgLogAddText_routine.address;

class TextBoxTest : public KindsTest {
protected:
    // Each frame's stores of the state word whole and of the flag bytes alone: a state stored as a
    // halfword keeps the old word's upper half, a flag as a halfword clears its neighbour.
    void Frame() {
        FrameCheckingWidths(kBoxText, [](u32 o) -> u32 {
            return o == kBoxState ? 4 : o == kBoxBusy || o == kBoxHistoryPending ? 1 : 0;
        });
    }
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
        Fake(TextFormatById_routine.address, [this](u32* r) { PlantString(r[0], "text " + std::to_string(r[2])); });
        Fake(TextTagFormat_routine.address, [this](u32* r) { PlantString(r[0], String(r[2])); });
    }
    u32 Create(u32 tpl = 0) {
        id = Call(TextBoxCreate_routine, {tpl}).r0;
        obj = Object(id);
        return id;
    }
    u32 State() { return Peek32(obj + kBoxState); }
    u32 Busy() { return Peek8(obj + kBoxBusy); }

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
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Create(tpl);
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].mode, kCreateMode);
        const std::vector<u8> expected = Bytes(tpl ? kCallerTemplate : kDefaultTemplate, kTplSize);
        for (u32 i = 4; i < 12; i++) EXPECT_EQ(created[0].tpl[i], expected[i]) << i;
        const u32 word0 = Peek32(Slot(id) + kTplRoutine);
        EXPECT_EQ(word0, tpl ? TextBoxHandler_routine.address : 0x02999990u)
            << "only a caller's template gets the handler";
        EXPECT_EQ(Peek32(Slot(id) + kTplObject), obj);
        // The template copy lives on the routine's stack; off it, only the object's fields.
        watch.ExpectStores({{obj + kBoxHandler, 4, TextBoxHandler_routine.address},
                            {obj + kBoxHistory, 1, 1},
                            {obj + kBoxState, 4, 0},
                            {obj + kBoxBusy, 1, 0},
                            {obj + kBoxHistoryPending, 1, 0}});
        ExpectCallsTo(MemAlloc_routine, {{1320, kKindMemory}});
        ExpectCallsTo(TextPrinterInit_routine, {{obj + kBoxPrinter, id}});
    }
    EXPECT_EQ(Bytes(kCallerTemplate, kTplSize), caller) << "the caller's template is never written";
}

TEST_F(TextBoxTest, ATextOpensPrintsIsRecordedOnceAndCloses) {
    Create();
    Wait(WindowOpenVeneer_routine, 1);
    Wait(WindowHide_routine, 1);
    Script<kPrinterState>({0, 0, 16});
    Script<kPrintStep>({0x80, 0}); // busy is the step's answer as a byte
    constexpr u32 kSetting = 0xB7; // the pending byte is a copy of the setting, whatever its value
    Put8(obj + kBoxHistory, kSetting);
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(TextBoxPrintId_routine, {id, 0x11, 77, kParams});
    // An idle box resets its printer and opens.
    watch.ExpectStores({{obj + kBoxState, 4, 1}, {obj + kBoxBusy, 1, 1}, {obj + kBoxHistoryPending, 1, kSetting}});
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {kReset, {obj + kBoxPrinter}},
                    {TextFormatById_routine.address, {obj + kBoxText, 1024, 77, 0x11, kParams}},
                    {kStart, {obj + kBoxPrinter, 0x11, obj + kBoxText}}});
    EXPECT_EQ(String(obj + kBoxText), "text 77");

    struct Expect {
        u32 state, busy, records, result;
    };
    // clang-format off
    const Expect frames[] = {
        {1, 1, 0, kStatusChoosing},  // the window is still opening
        {2, 0x80, 0, kStatusChoosing},  // open: the first printing step
        {2, 0, 1, kStatusChoosing},  // the printer stopped: recorded
        {3, 1, 1, kStatusChoosing},  // the printer's end of text
        {4, 1, 1, kStatusChoosing},
        {4, 1, 1, kStatusChoosing},  // the window is still closing
        {0, 0, 1, kStatusClosed},
        {0, 0, 1, kStatusClosed},   // nothing more to show
    };
    // clang-format on
    for (size_t i = 0; i < std::size(frames); i++) {
        SCOPED_TRACE(i);
        // The handler's whole effect: the state, the busy byte, the record's pending mark (cleared once
        // recorded), the slot's result word.
        if (i == 7) Put8(obj + kBoxBusy, 0x5A); // idle with nothing to show: cleared whatever it held
        // The closing frame writes the result word whole over what another owner of the slot left.
        if (i == 6) Plant32(Slot(id) + kSlotStatus, 0x5A5A5A5A);
        MemoryWatch frame = WatchMemory();
        CallAt(TextBoxHandler_routine.address, {Slot(id)});
        frame.ExpectChanges({fentest::At32(obj + kBoxState, frames[i].state),
                             fentest::At8(obj + kBoxBusy, frames[i].busy),
                             fentest::At8(obj + kBoxHistoryPending, frames[i].records ? 0 : kSetting),
                             fentest::At32(Slot(id) + kSlotStatus, frames[i].result)});
        if (i == 6) {
            // Hidden: the busy flag is a byte (the pending mark beside it is already 0).
            frame.ExpectStores(
                {{obj + kBoxState, 4, 0}, {obj + kBoxBusy, 1, 0}, {Slot(id) + kSlotStatus, 4, kStatusClosed}});
        }
        EXPECT_EQ(history.size(), frames[i].records);
    }
    EXPECT_EQ(history, std::vector<std::string>{"text 77"});
    ExpectCallsTo(kHistory, {{obj + kBoxText}});
    ExpectCallsTo(kReset, {{obj + kBoxPrinter}, {obj + kBoxPrinter}}); // the print, then closed
    // The window steps by the box's id, the printer's by its printer: opened over two frames, three
    // printing frames and two steps before the end, hidden over two, then an idle frame's query.
    const u32 printer = obj + kBoxPrinter;
    ExpectCallsTo(WindowOpenVeneer_routine, {{id}, {id}});
    ExpectCallsTo(kPrinterState, {{printer}, {printer}, {printer}});
    ExpectCallsTo(kPrintStep, {{printer}, {printer}});
    ExpectCallsTo(WindowHide_routine, {{id}, {id}});
    ExpectCallsTo(kStatus, {{printer}});

    // A text the printer reports by itself opens an idle box with the result word -1, stored whole over a
    // stale one; the busy byte takes the printing step's answer, the pending byte beside it kept.
    Returns(kStatus, 3);
    Returns(kPrintStep, 0x80);
    Plant32(Slot(id) + kSlotStatus, 0x5A5A0000);
    Put8(obj + kBoxHistoryPending, 0xC3);
    fentest::callLog.calls.clear();
    MemoryWatch reported = WatchMemory();
    CallAt(TextBoxHandler_routine.address, {Slot(id)});
    reported.ExpectChanges({fentest::At32(obj + kBoxState, 2), fentest::At8(obj + kBoxBusy, 0x80),
                            fentest::At8(obj + kBoxHistoryPending, 0xC3),
                            fentest::At32(Slot(id) + kSlotStatus, kStatusChoosing)});
    ExpectCallsTo(kStatus, {{printer}});
    ExpectCallsTo(WindowOpenVeneer_routine, {{id}});
    ExpectCallsTo(kPrinterState, {{printer}});
    ExpectCallsTo(kPrintStep, {{printer}});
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
    PlantString(kString, "second");
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(TextBoxPrintString_routine, {id, 0x22, kString, kParams});
    EXPECT_EQ(history, std::vector<std::string>{"first"}) << "recorded before it is replaced";
    // An open box is not reset and stays in its state.
    watch.ExpectStores({{obj + kBoxBusy, 1, 1}, {obj + kBoxHistoryPending, 1, 1}});
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {kHistory, {obj + kBoxText}},
                    {TextTagFormat_routine.address, {obj + kBoxText, 1024, kString, 0x22, kParams}},
                    {kStart, {obj + kBoxPrinter, 0x22, obj + kBoxText}}});
    EXPECT_EQ(String(obj + kBoxText), "second");

    // The history setting is latched when a text is printed.
    MemoryWatch flag = WatchMemory();
    Call(TextBoxSetLogFlag_routine, {id, 0});
    flag.ExpectStores({{obj + kBoxHistory, 1, 0}});
    Call(TextBoxPrintString_routine, {id, 0x22, kString, kParams});
    EXPECT_EQ(history.size(), 2u) << "'second' had not been recorded yet";
    // Replaced again while printing: the text printed with the setting at 0 is not recorded.
    MemoryWatch again = WatchMemory();
    Call(TextBoxPrintString_routine, {id, 0x22, kString, kParams});
    again.ExpectStores({{obj + kBoxBusy, 1, 1}, {obj + kBoxHistoryPending, 1, 0}});
    EXPECT_EQ(history.size(), 2u);
    Call(TextBoxSetLogFlag_routine, {id, 1});
    Script<kPrintStep>({1, 0});
    Frame();
    Frame();
    EXPECT_EQ(Busy(), 0u);
    EXPECT_EQ(history.size(), 2u) << "printed with the setting at 0: never recorded";
}

TEST_F(TextBoxTest, ATextEndedBeforeThePrinterStoppedKeepsItsPendingMark) {
    // The printer reaches its end at the first printing step: the text is never recorded, and every busy
    // store on the way to idle leaves the pending byte beside it alone.
    Create();
    Put8(obj + kBoxHistory, 0xB7);
    Call(TextBoxPrintId_routine, {id, 0x11, 77, kParams});
    Script<kPrinterState>({16});
    struct Expect {
        u32 state, busy, result;
    };
    const Expect frames[] = {
        {3, 1, kStatusChoosing}, // opened and printing: the end of the text at once
        {4, 1, kStatusChoosing}, // ended: closing
        {0, 0, kStatusClosed},   // closed
        {0, 0, kStatusClosed},   // idle, nothing to show
    };
    for (size_t i = 0; i < std::size(frames); i++) {
        SCOPED_TRACE(i);
        MemoryWatch frame = WatchMemory();
        CallAt(TextBoxHandler_routine.address, {Slot(id)});
        frame.ExpectChanges(
            {fentest::At32(obj + kBoxState, frames[i].state), fentest::At8(obj + kBoxBusy, frames[i].busy),
             fentest::At8(obj + kBoxHistoryPending, 0xB7), fentest::At32(Slot(id) + kSlotStatus, frames[i].result)});
    }
    EXPECT_TRUE(history.empty());
    // Any other state word, the upper half included, leaves the box alone.
    Plant32(obj + kBoxState, 0x00010002);
    fentest::callLog.calls.clear();
    MemoryWatch other = WatchMemory();
    CallAt(TextBoxHandler_routine.address, {Slot(id)});
    other.ExpectUnchanged();
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(TextBoxTest, StepRoutinesActByState) {
    Create();
    struct Case {
        const fen::Routine* routine;
        u32 state, newState, busy, veneer; // newState, busy kNone: not stored
    };
    constexpr u32 kNone = 0xFFFFFFFF;
    // clang-format off
    const Case cases[] = {
        {&TextBoxStepA_routine, 0, 0, 0, kReset},         {&TextBoxStepA_routine, 1, 4, 1, 0},
        {&TextBoxStepA_routine, 2, kNone, 1, kStepA},     {&TextBoxStepA_routine, 3, kNone, kNone, 0},
        {&TextBoxStepA_routine, 4, kNone, kNone, 0},      {&TextBoxStepA_routine, 5, 0, 0, kReset},
        {&TextBoxStepA_routine, 7, 0, 0, kReset},
        {&TextBoxStepB_routine, 0, 0, 0, kReset},         {&TextBoxStepB_routine, 1, 4, 1, 0},
        {&TextBoxStepB_routine, 2, 3, 1, 0},              {&TextBoxStepB_routine, 3, kNone, kNone, 0},
        {&TextBoxStepB_routine, 4, kNone, kNone, 0},      {&TextBoxStepB_routine, 5, 0, 0, kReset},
        {&TextBoxStepC_routine, 1, kNone, kNone, kStepC}, {&TextBoxStepC_routine, 2, kNone, kNone, kStepC},
        {&TextBoxStepC_routine, 4, kNone, kNone, 0},      {&TextBoxStepC_routine, 5, 0, 0, kReset},
        {&TextBoxStepC_routine, 9, 0, 0, kReset},
        {&TextBoxStepD_routine, 1, kNone, kNone, kStepD}, {&TextBoxStepD_routine, 2, kNone, kNone, kStepD},
        {&TextBoxStepD_routine, 3, kNone, kNone, 0},      {&TextBoxStepD_routine, 0, 0, 0, kReset},
        {&TextBoxStepD_routine, 0x80000000, 0, 0, kReset}, // above 4 unsigned
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " state " << c.state);
        Plant32(obj + kBoxState, c.state);
        Put8(obj + kBoxBusy, 0x5A);
        Put8(obj + kBoxHistoryPending, 0xC3); // the busy byte's neighbour keeps its mark
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(*c.routine, {id});
        std::vector<fentest::BusStore> stores;
        if (c.newState != kNone) stores.push_back({obj + kBoxState, 4, c.newState});
        if (c.busy != kNone) stores.push_back({obj + kBoxBusy, 1, c.busy});
        watch.ExpectStores(stores);
        std::vector<fentest::CallRow> calls{{SlotObjectById_routine.address, {id}}};
        if (c.veneer) calls.push_back({c.veneer, {obj + kBoxPrinter}});
        ExpectCallList(calls);
    }
}

TEST_F(TextBoxTest, CloseCopyAndPrinterQueries) {
    Create();
    PlantString(obj + kBoxText, "abcdef");
    PlantDistinct(kCopyOut, 8, 3);
    MemoryWatch copy = WatchMemory();
    Call(TextBoxCopyText_routine, {id, kCopyOut, 3});
    copy.ExpectChanges({{kCopyOut, {'a', 'b', 'c'}}});

    // The queries pass the printer's status and the busy byte back untouched and store nothing.
    Returns(kStatus, 0x80010012); // the whole word, as the printer left it
    Put8(obj + kBoxBusy, 0xB7);
    fentest::callLog.calls.clear();
    MemoryWatch queries = WatchMemory();
    EXPECT_EQ(Call(TextBoxFn2f16c_routine, {id}).r0, 0x80010012u);
    Call(TextBoxPrinterPair_routine, {id, 0x80000123, 0x00010456});
    EXPECT_EQ(Call(TextBoxBusy_routine, {id}).r0, 0xB7u);
    queries.ExpectUnchanged();
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {kStatus, {obj + kBoxPrinter}},
                    {SlotObjectById_routine.address, {id}},
                    {kPair, {obj + kBoxPrinter, 0x80000123, 0x00010456}},
                    {SlotObjectById_routine.address, {id}}});

    // Closing while printing: freed and closed at once.
    Call(TextBoxPrintId_routine, {id, 0, 5, 0});
    fentest::callLog.calls.clear();
    CallChanging(TextBoxClose_routine, {id}, {});
    EXPECT_FALSE(slotUsed[id]);
    // The object goes first.
    ExpectCallList({{SlotObjectById_routine.address, {id}},
                    {MemFree_routine.address, {obj}},
                    {WindowClose_routine.address, {id}}});
}

} // namespace
} // namespace text_box_test
