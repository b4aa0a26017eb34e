// The drawn panel frame by frame with B pressed through the real input
// routines: the draw routines, the screens and frame codes that ignore B, the
// result word's -6 then -5, and the close and redraw requests by state.
#include "game/main/windows/tests/kinds_fixture.h"

namespace panel_window_test {
namespace {
using namespace winkindstest;

constexpr u32 kDefaultTemplate = 0x02120000, kCallerTemplate = 0x02120100;
constexpr u32 kDraw = 0x02130000, kDrawWithArg = 0x02130100;

class PanelWindowTest : public KindsTest {
protected:
    // Each frame's stores of the state word whole and of the flag bytes alone: a state stored as a
    // halfword keeps the old word's upper half, a flag as a halfword clears its neighbour.
    void Frame() {
        FrameCheckingWidths(kPanObjectSize, [](u32 o) -> u32 { return o == kPanState ? 4 : 0; });
    }
    void SetUp() override {
        KindsTest::SetUp();
        Plant32(0x0202FA54, Template(kDefaultTemplate, 4, 4, 8, 3));
        Plant32(0x0202FA58, WinKindHHandler_routine.address);
        Spy(kDraw);
        Spy(kDrawWithArg);
        PlantInput();
    }
    u32 State() { return Peek32(obj + kPanState); }

    u32 id = 0, obj = 0;
};

TEST_F(PanelWindowTest, OpensDrawsOnceAndClosesOnB) {
    Through(MaskRecordStep_routine.address, &MaskRecordStep); // the real input step, seen as a call
    Wait(WindowOpenVeneer_routine, 1);
    Wait(WindowHide_routine, 1);
    // The common opener is the window module's: its two stores after the build.
    const u32 at = heapNext;
    fentest::MemoryWatch build = WatchMemory();
    obj = Call(WinKindHBuild_routine, {0}).r0;
    id = Peek8(obj + kPanId);
    // The slot is the window module's; the object's every field, the bytes beside the id as allocated.
    EXPECT_EQ(obj, at);
    build.ExpectChanges(build.AsLeftWithin({{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}}) +
                        std::vector{fentest::At8(obj + kPanId, id), fentest::At32(obj + kPanDraw, 0),
                                    fentest::At32(obj + kPanDrawWithArg, 0),
                                    fentest::At32(obj + kPanHandler, WinKindHHandler_routine.address),
                                    fentest::At32(obj + kPanState, 0), fentest::At32(obj + kPanArg, 0)});
    ASSERT_EQ(Object(id), obj);
    // Template 0 is the kind's default one, its place and size as they are.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].mode, kCreateMode);
    const std::vector<u8> fixed = Bytes(kDefaultTemplate, kTplSize);
    for (u32 i = kTplX; i < kTplObject; i++) EXPECT_EQ(created[0].tpl[i], fixed[i]) << i;
    Plant32(obj + kPanDraw, kDraw);
    EXPECT_EQ(Peek32(Slot(id) + kTplRoutine), WinKindHHandler_routine.address);
    EXPECT_EQ(Peek32(obj + kPanHandler), WinKindHHandler_routine.address);
    ASSERT_FALSE(allocations.empty());
    EXPECT_EQ(allocations.back().size, 24u);
    EXPECT_EQ(allocations.back().kind, 8u) << "the kind objects' memory kind";

    struct Expect {
        u32 keys, state, result, draws;
    };
    // clang-format off
    const Expect frames[] = {
        {0,     1, kStatusChoosing,   0},  // opening
        {0,     3, kStatusChoosing,   1},  // open: drawn once
        {0,     3, kStatusChoosing,   1},
        {kKeyB, 5, kStatusChoosing,   1},  // B: blanked, closing
        {kKeyB, 6, kStatusClosed,    1},  // closed (B still held: no new press)
        {0,     7, kStatusCancelled, 1},
        {kKeyB, 7, kStatusCancelled, 1},  // finished
    };
    // clang-format on
    for (size_t i = 0; i < std::size(frames); i++) {
        SCOPED_TRACE(i);
        Keys(frames[i].keys);
        // Where the frame sets the result word, it holds another owner's word before, none of its bytes the
        // new word's: the new one is stored whole.
        if (i == 0 || i == 4 || i == 5) Plant32(Slot(id) + kSlotStatus, 0x5A5A5A5A);
        // The handler's whole effect: its state and the slot's result word (the input channel is the
        // input routines' own).
        fentest::MemoryWatch watch = WatchMemory();
        const size_t from = fentest::callLog.calls.size();
        CallAt(WinKindHHandler_routine.address, {Slot(id)});
        // Each frame's own calls, every one on the window: the opening until it reports open, the one
        // drawing, the blanking on B, the hide until it reports hidden.
        const std::vector<fentest::ArgList> once = {{id}}, none = {};
        ExpectCallsTo(WindowOpenVeneer_routine, i <= 1 ? once : none, from);
        ExpectCallsTo(kDraw, i == 1 ? once : none, from);
        ExpectCallsTo(WindowEraseCells_routine, i == 3 ? once : none, from);
        ExpectCallsTo(WindowClearContent_routine, i == 3 ? once : none, from);
        ExpectCallsTo(WindowHide_routine, i == 3 || i == 4 ? once : none, from);
        watch.ExpectChanges(watch.AsLeftWithin({{kChannel, kChannel + 0x100}}) +
                            std::vector{fentest::At32(obj + kPanState, frames[i].state),
                                        fentest::At32(Slot(id) + kSlotStatus, frames[i].result)});
        // Both are words, stored whole (a narrower store over a small value leaves the same bytes).
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address < kChannel || st.address >= kChannel + 0x100) {
                EXPECT_EQ(st.width, 4u) << std::hex << st.address;
            }
        EXPECT_EQ(CallsTo(kDraw).size(), frames[i].draws);
    }
    ASSERT_FALSE(CallsTo(kDraw).empty());
    EXPECT_EQ(CallsTo(kDraw)[0].r0, id);
    EXPECT_EQ(CallsTo(WindowEraseCells_routine.address).size(), 1u);
    // The blanking and closing steps name the window; every frame samples channel 0 into the handler's frame.
    ExpectCallsTo(WindowEraseCells_routine, {{id}});
    ExpectCallsTo(WindowClearContent_routine, {{id}});
    for (const fentest::Call& c : CallsTo(WindowHide_routine.address)) EXPECT_EQ(c.r0, id);
    const std::vector<fentest::Call> samples = CallsTo(MaskRecordStep_routine.address);
    ASSERT_EQ(samples.size(), std::size(frames));
    for (const fentest::Call& c : samples) {
        EXPECT_EQ(c.r0, 0u) << "channel 0";
        EXPECT_EQ(c.r1, c.sp) << "the pressed word in the handler's own frame";
    }
    EXPECT_EQ(Call(WinKindHIsOpen_routine, {id}).r0, 0u);
}

TEST_F(PanelWindowTest, BIsIgnoredOnScreenOneAndOnSomeFrames) {
    struct Case {
        u8 screen;
        s8 frameCode;
        bool closes;
    };
    const Case cases[] = {{0, 0, true},   {0, -1, true},  {0, -7, true},  {1, 0, false},
                          {0, -2, false}, {0, -5, false}, {0, -8, false}, {0, -9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << int(c.screen) << " frame " << int(c.frameCode));
        Template(kCallerTemplate, 1, 1, 4, 4, c.screen, static_cast<u8>(c.frameCode));
        fentest::MemoryWatch open = WatchMemory();
        id = Call(WinKindHOpenEx_routine, {kCallerTemplate, kDrawWithArg, 0x80770077}).r0;
        obj = Object(id);
        open.ExpectChanges(open.AsLeftWithin({{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}}) +
                           std::vector{fentest::At8(obj + kPanId, id), fentest::At32(obj + kPanDraw, 0),
                                       fentest::At32(obj + kPanDrawWithArg, kDrawWithArg),
                                       fentest::At32(obj + kPanHandler, WinKindHHandler_routine.address),
                                       fentest::At32(obj + kPanState, 0), fentest::At32(obj + kPanArg, 0x80770077)});
        Keys(0);
        const size_t from = fentest::callLog.calls.size();
        Frame();
        ASSERT_EQ(State(), 3u);
        ExpectCallsTo(kDrawWithArg, {{id, 0x80770077}}, from); // the window id and the caller's argument
        Keys(kKeyB);
        Frame();
        EXPECT_EQ(State(), c.closes ? 6u : 3u) << "B blanks, and the close step is done at once";
        CallChanging(WinKindHClose_routine, {id}, {});
    }
    const auto draws = CallsTo(kDrawWithArg);
    ASSERT_EQ(draws.size(), std::size(cases));
    EXPECT_EQ(draws[0].r1, 0x80770077u);
    EXPECT_TRUE(CallsTo(kDraw).empty());
}

TEST_F(PanelWindowTest, OpeningWithoutAFreeSlotGivesMinusTwo) {
    Fake(WindowCreate_routine.address, [](u32*) { return kNoFreeSlot; });
    Template(kCallerTemplate, 1, 1, 4, 4);
    EXPECT_EQ(Call(WinKindHOpenEx_routine, {kCallerTemplate, kDrawWithArg, 0x80770077}).r0, kNoFreeSlot)
        << "the id byte, sign-extended";
    ASSERT_FALSE(allocations.empty());
    EXPECT_EQ(Peek8(allocations.back().at + kPanId), 0xFEu);
}

TEST_F(PanelWindowTest, CloseAndRedrawRequestsByState) {
    id = Call(WinKindHOpenEx_routine, {0, 0, 0}).r0;
    obj = Object(id);
    EXPECT_EQ(Peek32(obj + kPanDraw) | Peek32(obj + kPanDrawWithArg) | Peek32(obj + kPanArg), 0u);
    struct Case {
        u32 state, afterA, afterB, resultB;
    };
    const Case cases[] = {{0, 0, 0, 0},   {1, 5, 1, 0},
                          {2, 3, 2, 0},   {3, 4, 2, 1},
                          {4, 4, 4, 0},   {5, 5, 5, 0},
                          {6, 6, 6, 0},   {7, 0, 7, 0},
                          {12, 0, 12, 0}, {0x10003, 0, 0x10003, 0}}; // the state is the whole word
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Only the state word, in each direction; the query stores nothing.
        Plant32(obj + kPanState, c.state);
        fentest::MemoryWatch a = WatchMemory();
        Call(WinKindHSetA_routine, {id});
        a.ExpectChanges({fentest::At32(obj + kPanState, c.afterA)});
        Plant32(obj + kPanState, c.state);
        fentest::MemoryWatch b = WatchMemory();
        EXPECT_EQ(Call(WinKindHSetB_routine, {id}).r0, c.resultB);
        EXPECT_EQ(Call(WinKindHIsOpen_routine, {id}).r0, c.state == 7 ? 0u : 1u);
        b.ExpectChanges({fentest::At32(obj + kPanState, c.afterB)});
    }

    // The handler, too, takes a state word with an upper half for none of its states.
    Plant32(obj + kPanState, 0x10005);
    fentest::callLog.calls.clear();
    Frame();
    EXPECT_EQ(State(), 0x10005u);
    EXPECT_TRUE(CallsTo(WindowHide_routine.address).empty());

    // A redraw request draws again; a window without draw routines shows empty.
    Plant32(obj + kPanState, 3);
    Call(WinKindHSetB_routine, {id});
    Keys(0);
    Frame();
    EXPECT_EQ(State(), 3u);

    // Closing with the blanking: frame and content first, then free and close.
    fentest::callLog.calls.clear();
    CallChanging(WinKindHCloseRedraw_routine, {id}, {});
    std::vector<u32> order;
    for (u32 a : CallOrder())
        if (a != SlotObjectById_routine.address) order.push_back(a);
    EXPECT_EQ(order, (std::vector<u32>{WindowEraseCells_routine.address, WindowClearContent_routine.address,
                                       MemFree_routine.address, WindowClose_routine.address}));
    ExpectCallsTo(WindowEraseCells_routine, {{id}});
    ExpectCallsTo(WindowClearContent_routine, {{id}});
    ExpectCallsTo(MemFree_routine, {{obj}});
    ExpectCallsTo(WindowClose_routine, {{id}});
}

} // namespace
} // namespace panel_window_test
