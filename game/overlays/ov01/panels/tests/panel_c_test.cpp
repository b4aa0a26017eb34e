// Family C's grid panel through its whole life cycle on the real heap, its
// text-id label the window module's real one run by the window manager's
// frames, with overlay 0's real host forwarders over doubled glue and the
// grid image doubled by their contracts; the call-through veneers of families B, C and D; family B's
// window text (in a window of the real slot table) and figure release.
#include "game/declarations/hooks.h"
#include "game/overlays/ov01/tests/host_glue.h"
#include "game/overlays/ov01/tests/window_screens_fixture.h"

namespace panel_c_test {
namespace {
using namespace ov01test;

constexpr u32 kPanelVar = kStatics + 0x20;
constexpr u32 kTemplate = kStatics + 0x400, kGrid = kStatics + 0x500;
constexpr u32 kGlueCreate = 0x022BE64C, kGlueFrame = 0x022BE618;
constexpr u32 kLabelTemplate = kStatics + 0x4800;

class Ov1PanelCTest : public WithHostGlue<WindowScreensTest> {
protected:
    void SetUp() override {
        WithHostGlue::SetUp();
        UseHostGlue();
        // The text-id label's default template and frame handler.
        Plant32(0x0202FECC, Template(2, 3, 28, 4, 0, -1, IdLabelWinHandler_routine.address, 0, kLabelTemplate));
        Plant32(0x0202FED0, IdLabelWinHandler_routine.address);
        Plant32(kPanelCPtrPool, kPanelVar);
        Plant32(kPanelVar, 0);
        Plant32(0x0232FCF8, kTemplate);
        Plant32(0x0232FCFC, kGrid);
        Spy(kGlueCreate);
        Spy(kGlueFrame);
        Spy(DisplayLayerLoadImage_routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1PanelCCreate_routine, {}).r0, 1u);
        panel = Peek32(kPanelVar);
        // Over the heap's fill: frame flag clear, state 0, no window, busy,
        // redraw asked, no close; bytes 1 to 3 untouched.
        ov29services::ExpectChangesWithHeap(
            watch, {fentest::At32(kPanelVar, panel), {panel, {0, 0xA5, 0xA5, 0xA5, 0, 0, 0, 0, kNoWindow, 1, 1, 0}}});
        ExpectPanelCWidths(watch); // state 0 over the reset's 1: its width shows only here
    }
    // The panel's own stores at its fields' widths: a small state or flag over a small one shows its
    // width only here.
    void ExpectPanelCWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([p = panel](u32 a) -> u32 {
            if (a == p + kPcState || a == kPanelVar) return 4;
            for (u32 byte : {kPcFrameFlag, kPcWindow, kPcBusy, kPcRedraw, kPcClose})
                if (a == p + byte) return 1;
            return 0;
        });
    }
    // Every step outside a test's own watch is checked so too.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectPanelCWidths(watch); }
    u32 State() { return Peek32(panel + kPcState); }
    u8 Busy() { return Peek8(panel + kPcBusy); }
    void Update() { EXPECT_EQ(CallSeeingWidths(Ov1PanelCUpdate_routine), 0u); }
    bool Active() { return Call(Ov1PanelCActive_routine, {}).r0 != 0; }
    bool LabelBusy(u32 window) { return Call(LabelWinIsBusy_at_0202FEF0_routine, {window}).r0 != 0; }
    // A label of the window module as the set-up opens one, shown.
    u32 ShownLabel() {
        const u32 window = Call(IdLabelWinCreate_routine, {0, 0, 0, kTemplate}).r0;
        for (int i = 0; i < 8 && LabelBusy(window); i++) Frame();
        EXPECT_FALSE(LabelBusy(window));
        return window;
    }

    // A release's reset of the freed panel (+0 clear, busy, no redraw) and
    // its state 8, and the pointer variable cleared.
    std::vector<fentest::ChangedBytes> Released() {
        return {fentest::At8(panel + kPcFrameFlag, 0), fentest::At32(panel + kPcState, 8),
                fentest::At8(panel + kPcBusy, 1), fentest::At8(panel + kPcRedraw, 0), fentest::At32(kPanelVar, 0)};
    }

    // A call's whole effect on the panel is `rows()` (read after it); the
    // window system's records and the heap's other blocks as its routines
    // leave them.
    template <class Run, class Rows>
    void Expect(Run run, Rows rows) {
        fentest::MemoryWatch watch = WatchMemory();
        run();
        using namespace ov29services;
        watch.ExpectChanges(watch.AsLeftWithin({{wintest::kSlots, wintest::kScratch},
                                                {kHeapRegion, panel},
                                                {panel + kPanelCBytes, kHeapRegion + kHeapBytes},
                                                {kHeapRecord, kHeapEntries + 24 * kHeapCapacity}}) +
                            rows());
        ExpectPanelCWidths(watch);
    }

    u32 panel = 0;
};

TEST_F(Ov1PanelCTest, CreateMakesATwelveBytePanelThatAsksToBeDrawn) {
    EXPECT_TRUE(HeapHolds(panel, kPanelCBytes, kPanelHeapKind));
    ExpectCallsTo(kGlueCreate, {{16}}); // (the panel's code)
    EXPECT_TRUE(Active());
}

// The reset over a panel whose every byte holds something else: the frame flag, the whole state
// word, busy and redraw; the window and the close request kept.
TEST_F(Ov1PanelCTest, ResetTakesThePanelBackToStateOneAndBusy) {
    PlantDistinct(panel, kPanelCBytes, 0x4C);
    Put8(panel + kPcFrameFlag, 1), Plant32(panel + kPcState, 0x5A5A0006);
    Put8(panel + kPcBusy, 0), Put8(panel + kPcRedraw, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1PanelCReset_routine, {});
    watch.ExpectChanges({fentest::At8(panel + kPcFrameFlag, 0), fentest::At32(panel + kPcState, 1),
                         fentest::At8(panel + kPcBusy, 1), fentest::At8(panel + kPcRedraw, 0)});
    ExpectPanelCWidths(watch);
}

TEST_F(Ov1PanelCTest, ItDrawsOnceTheHostIsReadyAndShowsUntilARedrawOrClose) {
    hostBusy = 1;
    Update();
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Busy(), 1u);
    hostBusy = 0;
    Put8(panel + kPcBusy, 0x5A);
    Expect([this] { Update(); },
           [this] {
               return std::vector{fentest::At32(panel + kPcState, 2), fentest::At8(panel + kPcRedraw, 0),
                                  fentest::At8(panel + kPcBusy, 1)};
           });
    EXPECT_EQ(State(), 2u) << "0 and 1 in one call";
    EXPECT_EQ(Peek8(panel + kPcRedraw), 0u);
    Update();
    EXPECT_EQ(State(), 2u) << "the set-up owns state 2";

    Put8(panel + kPcBusy, 0x5A);
    // The real label opener, its call compared: (template none, flags none, layout none, text id).
    Through(IdLabelWinCreate_routine.address, &IdLabelWinCreate);
    const size_t opening = fentest::callLog.calls.size();
    Expect([this] { Call(Ov1PanelCSetup_routine, {}); },
           [this] {
               return std::vector{fentest::At32(panel + kPcState, 3), fentest::At8(panel + kPcBusy, 1),
                                  fentest::At8(panel + kPcWindow, Peek8(panel + kPcWindow))}; // checked below
           });
    EXPECT_EQ(State(), 3u);
    ExpectCallsTo(IdLabelWinCreate_routine, {{0, 0, 0, kTemplate}}, opening);
    // The label: the default template, the text id from the literal word.
    const u32 window = Peek8(panel + kPcWindow);
    ASSERT_LT(window, windows::kSlotCount);
    EXPECT_EQ(Peek8(Slot(window) + windows::kSlotY), 3u) << "at the label's default template";
    EXPECT_EQ(Peek16(Peek32(Slot(window) + windows::kSlotObject) + windows::kLabValue), kTemplate & 0xFFFF);
    ASSERT_TRUE(LabelBusy(window));
    // The busy byte is the panel's own (an unrelated address in r3 keeps its bytes).
    constexpr u32 kElsewhere = 0x023F0000;
    for (int frames = 0; frames < 8 && LabelBusy(window); frames++) {
        Put8(panel + kPcBusy, 0);
        CallSeeingWidths(Ov1PanelCSetup_routine, {0, 0, 0, kElsewhere});
        EXPECT_EQ(State(), 3u) << "the window is still settling";
        EXPECT_EQ(Busy(), 1u);
        EXPECT_EQ(Peek8(kElsewhere + kPcBusy), fentest::PoisonByte(kElsewhere + kPcBusy));
        Frame();
    }
    ASSERT_FALSE(LabelBusy(window));
    EXPECT_EQ(TextsOf(window), std::vector<std::string>{"T" + std::to_string(kTemplate & 0xFFFF)});
    Put8(panel + kPcFrameFlag, 1);
    CallSeeingWidths(Ov1PanelCSetup_routine);
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(Peek8(panel + kPcFrameFlag), 0u) << "reset on the way";
    // (file name, character offset, first map row, palette bank; stack: layer, engine)
    ExpectCallsTo(DisplayLayerLoadImage_routine, {{kGrid, 0, 0, 0, 1, 1}});
    // The set-up owns states 2 and 3 only: a state word past a halfword with either low half is neither.
    for (u32 state : {0x10002u, 0x10003u}) {
        SCOPED_TRACE(state);
        Plant32(panel + kPcState, state);
        CallDoingNothing(Ov1PanelCSetup_routine, {});
    }

    // The step outside these routines moves it to 5; then it shows.
    Plant32(panel + kPcState, 5);
    Expect([this] { Update(); },
           [this] {
               return std::vector{fentest::At32(panel + kPcState, 6), fentest::At8(panel + kPcBusy, 0)};
           });
    EXPECT_EQ(State(), 6u);
    EXPECT_EQ(Busy(), 0u);
    Update();
    EXPECT_EQ(State(), 6u);
    EXPECT_TRUE(HostRequests().empty());
    Put8(panel + kPcRedraw, 1);
    Update();
    EXPECT_EQ(State(), 0u) << "back through a host request";
    EXPECT_EQ(HostRequests(), std::vector<u32>{16});
}

TEST_F(Ov1PanelCTest, EachStepStateSaysWhetherThePanelIsBusy) {
    // (state, host busy) -> the state and busy byte left (9: not stored). The
    // window byte beside the busy byte holds an id; where the step reads no
    // request, both requests stand raised and stay so.
    struct Case {
        u32 state, hostBusy, next, busy, requests;
    } cases[] = {
        {1, 1, 1, 1, 1}, // idle, the host still busy
        {1, 0, 1, 0, 0}, // idle with nothing asked
        {5, 1, 5, 1, 1}, // the show's wait, the host still busy
        {5, 0, 6, 0, 0}, // shown at once
        {0, 1, 0, 1, 1}, // waiting for the host
        {8, 0, 8, 0, 1}, // closed
        {7, 1, 7, 9, 1}, // closing, the host still busy
        // A state word past a halfword is no state, whatever its low half: nothing is stored.
        {0x10001, 0, 0x10001, 9, 1},
        {0x10008, 0, 0x10008, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.hostBusy);
        Plant32(panel + kPcState, c.state);
        Put8(panel + kPcWindow, 3);
        Put8(panel + kPcClose, c.requests), Put8(panel + kPcRedraw, c.requests);
        Put8(panel + kPcBusy, c.busy == 9 ? 0x5A : c.busy ^ 1);
        hostBusy = c.hostBusy;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Update();
        std::vector<fentest::ChangedBytes> rows;
        if (c.busy != 9) rows.push_back(fentest::At8(panel + kPcBusy, c.busy));
        if (c.next != c.state) rows.push_back(fentest::At32(panel + kPcState, c.next));
        watch.ExpectChanges(rows);
        ExpectPanelCWidths(watch);
        EXPECT_TRUE(HostRequests().empty());
    }
}

TEST_F(Ov1PanelCTest, ACloseRequestLeadsThroughTheHostToTheClosedState) {
    // Only the whole word 8 is the closed state: past a halfword the free only asks for the close.
    Plant32(panel + kPcState, 0x10008), Put8(panel + kPcClose, 0);
    fentest::callLog.calls.clear();
    EXPECT_EQ(CallChanging(Ov1PanelCFree_routine, {0}, {fentest::At8(panel + kPcClose, 1)}), 0u);
    ExpectCallList({});
    Plant32(panel + kPcState, 6);
    const u32 window = ShownLabel();
    Put8(panel + kPcWindow, window);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1PanelCFree_routine, {0}).r0, 0u) << "not closed yet";
        watch.ExpectChanges({fentest::At8(panel + kPcClose, 1)});
        ExpectPanelCWidths(watch);
    }
    EXPECT_FALSE(Active()) << "closing";
    Update();
    EXPECT_EQ(State(), 0u);
    Put8(panel + kPcBusy, 0); // the close asked of the host marks the panel busy itself
    Update();
    EXPECT_EQ(State(), 7u);
    EXPECT_EQ(Busy(), 1u);
    EXPECT_EQ(HostRequests(), (std::vector<u32>{16, 16}));
    hostBusy = 1;
    Update();
    EXPECT_EQ(State(), 7u);
    EXPECT_NE(SlotState(window), 0u) << "the label stays while the host is busy";
    hostBusy = 0;
    Update();
    EXPECT_EQ(State(), 8u);
    EXPECT_EQ(Busy(), 0u);
    EXPECT_EQ(SlotState(window), 0u) << "the label's window closed";
    EXPECT_EQ(Peek8(panel + kPcWindow), kNoWindow);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1PanelCFree_routine, {0}).r0, 1u);
        ov29services::ExpectChangesWithHeap(watch, Released());
        ExpectPanelCWidths(watch);
    }
    EXPECT_TRUE(LiveBlocks().empty()) << "the panel and the label's object freed";
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "no window left to close";
    EXPECT_FALSE(Active()) << "no panel";
}

TEST_F(Ov1PanelCTest, AForcedFreeClosesTheWindowAtOnce) {
    Plant32(panel + kPcState, 4);
    const u32 window = ShownLabel();
    Put8(panel + kPcWindow, window);
    {
        // The label closed at once (the window system's records as it leaves
        // them), the panel freed and its word cleared.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1PanelCFree_routine, {1}).r0, 1u);
        ov29services::ExpectChangesWithHeap(watch,
                                            watch.AsLeftWithin({{wintest::kSlots, wintest::kScratch}}) + Released());
        ExpectPanelCWidths(watch);
    }
    EXPECT_EQ(SlotState(window), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
}

TEST_F(Ov1PanelCTest, ActiveAndTheFrameFlag) {
    for (u32 state : {0u, 1u, 6u, 7u, 8u}) {
        Plant32(panel + kPcState, state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Active(), state < 7) << state;
        watch.ExpectUnchanged();
        ExpectPanelCWidths(watch);
    }
    // No panel: inactive, though the memory a null record would show reads as an open one.
    Plant32(kPanelVar, 0);
    PlantZero(0, kPanelCBytes);
    EXPECT_EQ(CallChanging(Ov1PanelCActive_routine, {}, {}), 0u);
    Plant32(kPanelVar, panel);
    ForgetCalls();
    fentest::MemoryWatch idle = WatchMemory();
    Call(Ov1PanelCFrame_routine, {});
    idle.ExpectUnchanged();
    ExpectPanelCWidths(idle);
    ExpectCallList({});
    Put8(panel + kPcFrameFlag, 1);
    Plant32(kDisplaySettings, 0);
    fentest::MemoryWatch flagged = WatchMemory();
    Call(Ov1PanelCFrame_routine, {});
    // The flag taken back, mask bit (1, 2) set, the glue told.
    flagged.ExpectChanges({fentest::At8(panel + kPcFrameFlag, 0), fentest::At32(kDisplaySettings, 1u << 6)});
    ExpectPanelCWidths(flagged);
    ExpectCallList({{kGlueFrame, {16}}});
}

TEST_F(Ov1PanelCTest, VeneersPassTheirValueToTheirTarget) {
    const struct {
        const fen::Routine& routine;
        u32 target, value;
    } cases[] = {{Ov1PanelBVeneer1_routine, 0x0232F400, 0x0232F404},
                 {Ov1PanelBVeneer2_routine, 0x0232F414, 0x0232F418},
                 {Ov1PanelCVeneer_routine, 0x0232F91C, 0x0232F920},
                 {Ov1PanelDVeneer_routine, 0x0232FDB8, 0x0232FDBC}};
    u32 n = 0;
    for (const auto& c : cases) {
        const u32 target = 0x02370000 + 0x100 * n++;
        Plant32(c.target, target);
        Plant32(c.value, 0x1000 + n);
        Returns(target, 0x77 + n);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {}).r0, 0x77 + n);
        watch.ExpectUnchanged();
        ExpectPanelCWidths(watch);
        ExpectCallList({{target, {0x1000 + n}}});
    }
}

class Ov1PanelBTest : public ScreensTest {};

TEST_F(Ov1PanelBTest, WindowTextShowsTheNumberInTwoPlacesAndTheSecondLineByItsCondition) {
    constexpr u32 kSecondText = 0x345, kFlags = 0x4000;
    Plant32(0x0232F904, 10);
    Plant32(0x0232F908, kFlags);
    Plant32(0x0232F90C, kSecondText);
    Returns(GameIdGet_routine.address, 1234);
    // Window 5 of the real slot table: the draws note whether its content
    // was cleared by then.
    UseWindow(5);
    std::vector<bool> onCleared;
    Spy(TextDrawString_routine.address, [&](u32*) { onCleared.push_back(ContentCleared()); });
    std::vector<std::vector<u32>> formats;
    Fake(TextFormatById_routine.address, [&](u32* r) {
        // The block's numbers as they stand when the text is formatted.
        const u32 block = fen::StackArg(0);
        formats.push_back({r[1], r[2], r[3], RecompRead32(block + 36), RecompRead32(block + 40)});
        EXPECT_EQ(r[0], recomp.regs[fen::SP] + 8) << "the buffer above the stack word";
        return 0u;
    });
    Through(ParamBlockInit_routine.address, &ParamBlockInit); // real, its call compared
    for (u32 query : {0u, 1u}) {
        SCOPED_TRACE(query);
        ForgetCalls();
        ResetWindow();
        formats.clear();
        onCleared.clear();
        Fake(GameVarQuery8_routine.address, [query](u32* r) {
            EXPECT_EQ(r[0], 22u);
            return query;
        });
        {
            // The texts go to stack buffers: the content cleared whole, the
            // slot as the window routines leave it.
            const u32 content = Peek32(WindowSlot() + windows::kSlotContentSize);
            fentest::MemoryWatch watch = WatchMemory();
            Call(Ov1PanelBWindowDraw_routine, {5});
            watch.ExpectChanges(watch.AsLeftWithin({{ov29services::kWindowSlots, ov29services::kWindowGlobals}}) +
                                std::vector{fentest::ZerosAt(kWindowContent, content)});
        }
        std::vector<std::vector<u32>> expected = {{1024, 0x20C, kFlags, 3, 4}};
        if (query) expected.push_back({256, kSecondText, kFlags, 3, 4});
        EXPECT_EQ(formats, expected) << "(1234 / 10) mod 10 = 3 in slot 9, 1234 mod 10 = 4 in slot 10";
        const auto draws = CallsTo(TextDrawString_routine.address);
        ASSERT_EQ(draws.size(), query ? 2u : 1u);
        // The buffer sits above the outgoing stack word, the block above the
        // buffer; each line formatted into the one and drawn from it.
        const u32 buffer = draws[0].sp + 8, block = buffer + 1024;
        ExpectCallsTo(GameIdGet_routine, {{}});
        ExpectCallsTo(ParamBlockInit_routine, {{block}});           // (block)
        ExpectCallsTo(HookDivU32_routine, {{1234, 10}, {123, 10}}); // (dividend, divisor): v, then v / 10
        ExpectCallsTo(GameVarQuery8_routine, {{22}});               // (id)
        // (buffer, size, text id, flags; stack: block)
        std::vector<fentest::ArgList> formatted = {{buffer, 1024, 0x20C, kFlags, block}};
        std::vector<fentest::ArgList> drawn = {{5, 30, 20, buffer}}; // (window, x, y, text)
        if (query)
            formatted.push_back({buffer, 256, kSecondText, kFlags, block}), drawn.push_back({5, 90, 0, buffer});
        ExpectCallsTo(TextFormatById_routine, formatted);
        ExpectCallsTo(TextDrawString_routine, drawn);
        EXPECT_EQ(Order().front(), GameIdGet_routine.address);
        EXPECT_EQ(onCleared, std::vector<bool>(draws.size(), true)) << "drawn on the cleared content";
        EXPECT_TRUE(Rewound()) << "the content is sent whole";
    }
    // The divisions are unsigned: 2147483655 gives 5 and 5, where a signed one would give -4 and -1.
    Returns(GameIdGet_routine.address, 0x80000007);
    Returns(GameVarQuery8_routine.address, 0);
    formats.clear();
    Call(Ov1PanelBWindowDraw_routine, {5});
    EXPECT_EQ(formats, (std::vector<std::vector<u32>>{{1024, 0x20C, kFlags, 5, 5}}));
}

TEST_F(Ov1PanelBTest, FigureReleaseGivesTheSlotBackOnlyWhenItHoldsOne) {
    constexpr u32 kFigure = kStatics + 0x600, kResVar = kStatics + 0x610, kTable = kStatics + 0x700;
    Plant32(0x02330FE4, kFigure);
    Plant32(0x02331038, kResVar);
    Plant32(kResVar, kTable);
    Spy(ObjRecVeneer1d72c_routine.address);
    // A slot is a halfword: one with a zero low byte or past the sign bit is still held.
    for (u32 slot : {0u, 9u, 0x1200u, 0x8009u}) {
        ForgetCalls();
        Plant32(kFigure, 0x0101 | slot << 16);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1PanelBFigureRelease_routine, {});
        watch.ExpectChanges({fentest::At32(kFigure, 0)});
        // The shown and active bytes (+0, +1) and the slot's halfword (+2), each stored at its width (0
        // over the planted 1s).
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            return a == kFigure || a == kFigure + 1 ? 1 : a == kFigure + 2 ? 2 : 0;
        });
        if (slot)
            ExpectCallList({{ObjRecVeneer1d72c_routine.address, {kTable, slot}}});
        else
            ExpectCallList({});
    }
}

} // namespace
} // namespace panel_c_test
