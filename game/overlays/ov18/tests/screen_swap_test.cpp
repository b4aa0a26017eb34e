// Overlays 14 and 18 share the screen overlays' load area: with one loaded,
// the registry runs that overlay's translations at the shared addresses and
// the other's rows are refused (the code in memory runs interpreted), and
// loading the other swaps them.
#include "game/main/windows/layout.h"
#include "game/overlays/ov14/layout.h"
#include "game/overlays/ov18/tests/record_screen_fixture.h"

namespace screen_swap_test {
namespace {
using namespace ov18test;

// Ov14PanelDraw's address holds overlay 14's signature word (push {r3, lr});
// the code after it answers 0x55 when it runs interpreted.
constexpr u32 kPanelDraw = 0x0238ACEC, kDialogDoneA = 0x0238C4E8;
constexpr u32 kListCell = 0x02140020, kList = 0x02140030, kSlots = 0x02160000, kKindE = 0x02170000;

class ScreenSwapTest : public RecordScreenTest {
protected:
    void SetUp() override {
        RecordScreenTest::SetUp();
        PlantBytes(kPanelDraw + 4, {0x55, 0x00, 0xA0, 0xE3, 0x08, 0x80, 0xBD, 0xE8}); // mov r0, #0x55; pop {r3, pc}
        PlantBytes(kDialogDoneA, {0x66, 0x00, 0xA0, 0xE3, 0x1E, 0xFF, 0x2F, 0xE1});   // mov r0, #0x66; bx lr
        RecordStepFinishes();
        // Dialog D's list window, closed, as Rec68ListDone and the kind-E
        // window test reach it.
        Plant32(0x02041A3C, kListCell);
        Plant32(kListCell, kList);
        Put8(kList, 6);
        Plant32(0x02028350, kSlots);
        Plant32(kSlots + windows::kSlotSize * 6 + windows::kSlotObject, kKindE);
        Plant32(kKindE + 5220, 8);
    }
    void LoadQuizOverlay() {
        PlantOverlaySignature(14);
        RecompForgetLoadedOverlays();
    }
};

TEST_F(ScreenSwapTest, TheLoadedScreenOverlaysRowsAnswerAtTheSharedAddresses) {
    FEN_REQUIRE_INTERPRETER();
    for (int round = 0; round < 2; round++) {
        LoadQuizOverlay();
        ForgetCalls();
        EXPECT_EQ(CallAt(kPanelDraw, {ov14::kNoWindowWord}).r0, ov14::kNoWindowWord) << "overlay 14's panel draw";
        EXPECT_EQ(CallAt(kDialogDoneA, {}).r0, 0x66u) << "overlay 18's step refused: the code in memory";
        EXPECT_TRUE(StepFinishes().empty());

        LoadRecordScreenOverlay();
        ForgetCalls();
        EXPECT_EQ(CallAt(kPanelDraw, {ov14::kNoWindowWord}).r0, 0x55u) << "overlay 14's row refused";
        CallAt(kDialogDoneA, {});
        EXPECT_EQ(StepFinishes(), std::vector<u32>{25}) << "overlay 18's step";
    }
}

} // namespace
} // namespace screen_swap_test
