// A message and then a box, over the real routines and with the row window's
// step run every frame as the mode's frame routine runs it: the kept lines are
// printed into the row window, the box waits for them and for the reading
// pause, closes the row window, shows its text and gives the screen back. The
// row window is a real log window of the main program, created, printed to
// and closed by its own routines; the test plays its frame handler's part
// (which draws): a line taken scrolls for one frame.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace message_flow_test {
namespace {
using namespace ov29msgtest;

constexpr u32 kLeader = 0x021C8000;

class Ov29MessageFlowTest : public Ov29MessagesTest {
protected:
    void SetUp() override {
        Ov29MessagesTest::SetUp();
        UseBoxDoubles();
        UseLogWindows();
        Plant32(0x0234BB4C, kLineSink);
        Spy(kLineSink);
        ov29msg::PlantLogTags(*nds, kScratch + 0x100, kScratch);
        // Overlay 10's panel is idle; HeapLargestFreeBlock (not translated): room for the window.
        Fake(Ov10PanelBusy_routine.address, [](u32*) { return 0u; });
        Fake(HeapLargestFreeBlock_routine.address, [](u32*) { return 0x8000u; });
        // The frame routine's display step; then the window's handler takes
        // the lines queued and scrolls for the frame after.
        onFrame = [this] {
            GuestCallFromDouble(MessageRowsStep_routine.address);
            const fen::s32 id = static_cast<fen::s8>(Peek8(kSecond + kSsRowWindow));
            if (id < 0) return;
            rowWindow = static_cast<u32>(id);
            const u32 log = WindowObject(rowWindow);
            const bool taken = Peek16(log + windows::kLogPrint) != Peek16(log + windows::kLogWrite);
            Put16(log + windows::kLogPrint, Peek16(log + windows::kLogWrite));
            Plant32(log + windows::kLogState, taken ? 3 : 2);
        };
        texts[0x300] = "The door opens.\nA draft blows in.";
        texts[0x301] = "Go on?";
    }
    u32 rowWindow = ~0u;
};

TEST_F(Ov29MessageFlowTest, ABoxWaitsForTheKeptLinesAndTheirReadingPauseThenTakesTheScreen) {
    Call(SecondStateInit_routine, {});
    Call(LogMessageById_routine, {kLeader, 0x300});
    EXPECT_EQ(Peek32(kSecond + kSsRowState), kRowsWanted);
    ForgetCalls();

    int framesAtPrint = -1;
    waitAction = [&] { framesAtPrint = frames; };
    size_t printsAtRowsGone = ~size_t{0};
    ov29services::onRelease = [&](u32 pointer) {
        if (rowWindow != ~0u && pointer == WindowObject(rowWindow)) printsAtRowsGone = printed.size();
    };
    Call(OpenMessageBoxA_routine, {0, 0x301, 1});
    ov29services::onRelease = nullptr;

    EXPECT_EQ(printerTexts, (std::vector<std::string>{"The door opens.", "A draft blows in."}));
    // The lines were kept with a countdown of 240; the box opened once it fell
    // below 180, then the row window had ten frames to close.
    EXPECT_EQ(framesAtPrint, 61 + 10);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "Go on?");
    EXPECT_EQ(rowWindow, 0u) << "the row window in the first free slot";
    EXPECT_EQ(printsAtRowsGone, 0u) << "the rows are gone before the box shows";
    EXPECT_TRUE(RowCellsErased());
    EXPECT_TRUE(WindowClosed(0));
    EXPECT_TRUE(LiveBlocks().empty()) << "the row window's and the box's blocks given back";
    EXPECT_EQ(rowsHeldInWait, 1u);
    EXPECT_EQ(Peek8(Row(0)), 0u) << "the rows were reset";
    ExpectScreenModes(std::vector<u32>{2, 2, 0, 0});
    EXPECT_EQ(Peek32(kBoxWord), 0u);
    EXPECT_EQ(Peek8(kSecond + kSsRowsHeld), 0u);
    EXPECT_EQ(Peek32(kSecond + kSsRowState), kRowsIdle);
}

} // namespace
} // namespace message_flow_test
