// The conversation screen's small routines over its block: the reset of the
// counters, the host text box's busy query (window ids compared as signed
// bytes) and single creation, and the kind-B menu's close.
#include <vector>

#include "game/overlays/ov27/tests/conversation_fixture.h"

namespace entry_test {
namespace {
using namespace ov27test;

class Ov27EntryTest : public ConversationTest {};

TEST_F(Ov27EntryTest, ResetSetsTheCountersAndAnswersTheBlock) {
    PlantDistinct(kBlock, kBlockBytes);
    // Those fields and no others, each at its width.
    EXPECT_EQ(CallChanging(Ov27Reset_routine, {},
                           {fentest::ZerosAt(kBlock + kBkWord48, 4), fentest::At16(kBlock + kBkHalf52, 8),
                            fentest::At16(kBlock + kBkHalf54, 8), fentest::At8(kBlock + kBkByte56, 0),
                            fentest::At8(kBlock + kBkByte1080, 0)}),
              kBlock);
}

TEST_F(Ov27EntryTest, TextBoxBusyAsksOnlyAnExistingBox) {
    EXPECT_EQ(CallChanging(Ov27TextBoxBusy_routine, {}, {}), 0u) << "no box";
    EXPECT_EQ(Count(TextBoxBusy_routine.address), 0u);
    // Any byte but 0xFE names a box, 0x7F and 0x80 included.
    for (u32 id : {0x7Fu, 0x80u, 0x05u}) {
        SCOPED_TRACE(id);
        nextWindowId = id;
        const u32 box = Call(TextBoxCreate_routine, {0}).r0;
        Put8(kBlock + kBkHostBox, box);
        for (u32 busy : {0u, 1u, 0x20u}) {
            textBoxBusy[box] = busy;
            ForgetCalls();
            EXPECT_EQ(Call(Ov27TextBoxBusy_routine, {}).r0, busy != 0 ? 1u : 0u);
            const auto asked = Calls(TextBoxBusy_routine.address);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].r0, static_cast<u32>(static_cast<s32>(static_cast<s8>(box)))) << "signed";
        }
    }
}

TEST_F(Ov27EntryTest, TextBoxEnsureCreatesTheHostBoxOnce) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov27TextBoxEnsure_routine, {});
    watch.ExpectChangesWithin({{kBlock, kBlock + kBlockBytes}},
                              {fentest::At8(kBlock + kBkHostBox, Peek8(kBlock + kBkHostBox))});
    CallChanging(Ov27TextBoxEnsure_routine, {}, {}); // the box exists: nothing
    const auto boxes = MadeBy(TextBoxCreate_routine.address);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].r0, 0u) << "the default template";
    EXPECT_EQ(Peek8(kBlock + kBkHostBox), boxes[0].id);
}

TEST_F(Ov27EntryTest, MenuCloseErasesAndClosesTheMenuOnce) {
    Call(Ov27MenuClose_routine, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no menu";
    const u32 menu = Call(MenuBCreate_routine, {0, 0, 0, 0}).r0;
    Put8(kBlock + kBkMenu, menu);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov27MenuClose_routine, {});
    Call(Ov27MenuClose_routine, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{WindowEraseCells_routine.address, MenuBClose_routine.address}));
    EXPECT_EQ(IdsTo(WindowEraseCells_routine.address), std::vector<u32>{menu});
    EXPECT_EQ(IdsTo(MenuBClose_routine.address), std::vector<u32>{menu});
    watch.ExpectChanges({fentest::At8(kBlock + kBkMenu, kNoWindow)});
}

} // namespace
} // namespace entry_test
