// The conversation screen's start and exit routines over the real heap, and
// its small routines: the text-id base of an entry (a host model of the
// arithmetic), the panels closed on hidden windows, the balance window drawn.
#include <vector>

#include "game/overlays/ov21/tests/conversation_fixture.h"

namespace process_test {
namespace {
using namespace ov21test;

class Ov21ProcessTest : public ConversationTest {};

TEST_F(Ov21ProcessTest, StartTakesTheBlockAndEntersTheFirstState) {
    const u32 w = MakeWork();
    bool found = false;
    for (const auto& b : LiveBlocks())
        if (b.address == w) found = b.size == kWorkSize && b.tag == kWorkHeap;
    EXPECT_TRUE(found) << "the pool word's size, heap kind 6";
    EXPECT_EQ(Peek32(w + kWkMainAnswer), 0u);
    EXPECT_EQ(Peek32(w + kWkUnused20), 0u);
    EXPECT_EQ(Peek32(w + kWkUnused24), 0u);
    EXPECT_EQ(Peek8(w + kWkPanel), kNoWindow);
    EXPECT_EQ(Peek8(w + kWkListWindow), kNoWindow);
    EXPECT_EQ(Peek8(w + kWkMenu), kNoWindow);
    EXPECT_EQ(Peek32(w + kWkPhase), 0u);
    EXPECT_EQ(Peek32(w + kWkParamWord0), kSpeaker);
    EXPECT_EQ(Peek32(w + kWkParamSpeaker), kSpeaker);
    EXPECT_EQ(Peek32(w + kWkParamA0), 0u) << "the text block initialised";
    EXPECT_EQ(Peek32(w + kWkCounter), 0u);
    EXPECT_EQ(Peek32(w + kWkExpression), 0u);
    EXPECT_EQ(Peek32(w + kWkState), 65u);
    EXPECT_EQ(Count(Ov11RecMenuReset_routine.address), 1u);
    EXPECT_EQ(Count(TextBoxPrintId_routine.address), 0u) << "state 65 has no entry action";
    EXPECT_EQ(Peek32(w + kWkNext), 0xA5A5A5A5u) << "not written";
}

TEST_F(Ov21ProcessTest, StartWithoutMemoryEndsTheProcessAtOnce) {
    Fake(MemAlloc_routine.address, [](u32* r) {
        EXPECT_EQ(r[1], kWorkHeap);
        return 0u;
    });
    Plant32(kWorkCell, 0x12345678);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov21Start_routine, {}).r0, 0u);
    watch.ExpectChanges({fentest::At32(kWorkCell, 0)}); // the pointer word alone
    EXPECT_EQ(Count(Ov11RecMenuReset_routine.address), 0u) << "nothing else done";
}

TEST_F(Ov21ProcessTest, ExitFreesTheBlockWhenThereIsOne) {
    const u32 w = MakeWork();
    fentest::MemoryWatch exit = WatchMemory();
    Call(Ov21Exit_routine, {});
    ov29services::ExpectChangesWithHeap(exit, {fentest::At32(kWorkCell, 0)});
    for (const auto& b : LiveBlocks()) EXPECT_NE(b.address, w);
    ForgetCalls();
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov21Exit_routine, {});
    again.ExpectUnchanged();
    EXPECT_EQ(Count(MemFree_routine.address), 0u);
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov21ProcessTest, IdTextBaseByRangeAndArithmetic) {
    // Ranges [444, 447] -> 600 and [452, 455] -> 620; else 506 + 4 * ((id + 2) / 4), toward zero.
    auto model = [](s32 id) -> u32 {
        if (id >= 444 && id <= 447) return 600;
        if (id >= 452 && id <= 455) return 620;
        const fen::s64 x = static_cast<s32>(static_cast<u32>(id) + 2);
        return static_cast<u32>(506 + 4 * (x / 4));
    };
    for (s32 id : {444,
                   447,
                   448,
                   451,
                   452,
                   455,
                   456,
                   443,
                   0,
                   1,
                   2,
                   -3,
                   -1,
                   -2,
                   -6,
                   -7,
                   100,
                   0x7FFFFFFD,
                   static_cast<s32>(0x80000000),
                   -0x7FFFFFFF}) {
        SCOPED_TRACE(id);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov21IdTextBase_routine, {static_cast<u32>(id)}).r0, model(id));
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Call(Ov21IdTextBase_routine, {static_cast<u32>(-3)}).r0, 506u) << "x = -1 gives 506, not 502";
}

TEST_F(Ov21ProcessTest, ClosePanelsClosesWhatIsOpen) {
    const u32 w = MakeWork();
    struct Case {
        bool panel, menu;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel << c.menu);
        ForgetCalls();
        const u32 panel = c.panel ? NewWindow(windows::kPanObjectSize) : kNoWindow;
        u32 menu = kNoWindow;
        if (c.menu) {
            MenuAnswers(1);
            menu = Peek8(w + kWkMenu);
        }
        Put8(w + kWkPanel, panel);
        Put8(w + kWkMenu, menu);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov21ClosePanels_routine, {});
        watch.ExpectChangesWithin({{w, w + kWorkSize}},
                                  {fentest::At8(w + kWkPanel, kNoWindow), fentest::At8(w + kWkMenu, kNoWindow)});
        ExpectWorkWidths(watch);
        EXPECT_TRUE(!c.panel || WindowClosed(panel));
        EXPECT_TRUE(!c.menu || WindowClosed(menu));
        std::vector<u32> erased;
        for (const auto& e : CallsTo(WindowEraseCells_routine.address)) erased.push_back(e.r0);
        std::vector<u32> want;
        if (c.panel) want.push_back(panel);
        if (c.menu) want.push_back(menu);
        EXPECT_EQ(erased, want) << "each frame erased before its window closes";
    }
}

TEST_F(Ov21ProcessTest, SlotWordDrawShowsTheLabelAndTheBalance) {
    Plant32(kGameState + gamestate::kSlotWords + 4, 1234);
    Put8(kGameState + gamestate::kCurrentIndex, 1);
    const u32 id = NewWindow(windows::kPanObjectSize);
    const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * id;
    Plant32(slot + windows::kSlotContentSize, 128);
    Fill(Peek32(slot + windows::kSlotContent), 128, 0x33);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov21SlotWordDraw_routine, {id});
    // The content cleared and sent; the slot's fields are the window routines' own.
    watch.ExpectChanges(std::vector{fentest::ZerosAt(Peek32(slot + windows::kSlotContent), 128)} +
                        watch.AsLeftWithin({{slot, slot + windows::kSlotSize}}));
    const auto format = CallsTo(TextTagFormat_routine.address);
    ASSERT_EQ(format.size(), 1u);
    EXPECT_EQ(format[0].r1, 256u);
    EXPECT_EQ(format[0].r2, LiteralValue(0x0238CA1C));
    EXPECT_EQ(format[0].r3, LiteralValue(0x0238CA20));
    EXPECT_EQ(formatted, std::vector<std::string>{std::to_string(LiteralValue(0x0238CA1C)) + ":1234"});
    const auto label = CallsTo(TextDrawId_routine.address);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].r0, id);
    EXPECT_EQ(label[0].r1, 4u);
    EXPECT_EQ(label[0].r2, 2u);
    EXPECT_EQ(label[0].r3, LiteralValue(0x0238CA24));
    const auto value = CallsTo(TextDrawString_routine.address);
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0].r0, id);
    EXPECT_EQ(value[0].r1, 22u);
    EXPECT_EQ(value[0].r2, 16u);
    EXPECT_EQ(value[0].r3, format[0].r0) << "the formatted buffer";
}

} // namespace
} // namespace process_test
