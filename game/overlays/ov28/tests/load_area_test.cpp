// Overlays 15, 16 and 28 share the screen overlays' load area: the address
// 0x0238A140 is overlay 15's head, overlay 16's untranslated head and
// overlay 28's scroller initialiser. With one loaded (its signature words in
// memory) the registry runs that overlay's row there, or the code in memory
// when the loaded overlay has none; loading another swaps them.
#include "game/overlays/ov15/layout.h"
#include "game/overlays/ov28/tests/scroll_screen_fixture.h"

namespace load_area_test {
namespace {
using namespace ov28test;

constexpr u32 kLoadAddress = 0x0238A140;
constexpr u32 kScroller = 0x02150000, kAmountState = 0x02151000, kAmountPointer = 0x02152000;

class LoadAreaTest : public ScrollScreenTest {
protected:
    void SetUp() override {
        ScrollScreenTest::SetUp();
        // Overlay 15's head: its block, windows and the menu's entry.
        Plant32(0x0238AD10, kAmountPointer);
        Plant32(0x0238A22C, 0);
        Fake(MemAlloc_routine.address, [](u32*) { return kAmountState; });
        Returns(TextBoxCreate_routine.address, 3);
        Returns(WinKindGCreate_routine.address, 4);
        Spy(WinKindGUpdate_routine.address);
        RecompNative enter = fentest::callLog.Recorder(Ov15EnterState_routine.address, {});
        AddRows({RegistryEntry{Ov15EnterState_routine.address, 0, 15, 0, 0, enter}});
    }
    void Load(int overlay) {
        PlantOverlaySignature(overlay);
        if (overlay == 16) // after its first word (push {r3, r4, r5, lr}): mov r0, #0x55; pop {r3, r4, r5, pc}
            PlantBytes(kLoadAddress + 4, {0x55, 0x00, 0xA0, 0xE3, 0x38, 0x80, 0xBD, 0xE8});
        RecompForgetLoadedOverlays();
        ForgetCalls();
    }
};

TEST_F(LoadAreaTest, TheLoadedOverlaysRoutineAnswersAtTheSharedAddress) {
    FEN_REQUIRE_INTERPRETER();
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        Load(28);
        Fill(kScroller, 32, 0xA5);
        CallAt(kLoadAddress, {kScroller, 1});
        EXPECT_EQ(Peek32(kScroller + kScLastRow), 0xFFFFFFFFu) << "overlay 28's scroller initialiser";
        EXPECT_EQ(Peek32(kScroller + kScScreen), 1u);
        EXPECT_TRUE(CallOrder().empty());

        Load(15);
        Plant32(kAmountPointer, 0);
        EXPECT_EQ(CallAt(kLoadAddress, {kScroller, 1}).r0, 1u);
        EXPECT_EQ(Peek32(kAmountPointer), kAmountState) << "overlay 15's head took its block";
        EXPECT_EQ(CallsTo(Ov15EnterState_routine.address).size(), 1u);

        Load(16);
        Plant32(kAmountPointer, 0);
        EXPECT_EQ(CallAt(kLoadAddress, {kScroller, 1}).r0, 0x55u) << "no translation: the code in memory";
        EXPECT_EQ(Peek32(kAmountPointer), 0u);
        EXPECT_TRUE(CallOrder().empty());
    }
}

} // namespace
} // namespace load_area_test
