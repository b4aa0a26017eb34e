// A message and then a box, over the real routines and with the row window's
// step run every frame as the mode's frame routine runs it: the kept lines are
// printed into the row window, the box waits for them and for the reading
// pause, closes the row window, shows its text and gives the screen back.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace message_flow_test {
namespace {
using namespace ov29msgtest;
using Args = std::vector<std::vector<u32>>;

constexpr u32 kLeader = 0x021C8000;

class Ov29MessageFlowTest : public Ov29MessagesTest {
protected:
    void SetUp() override {
        Ov29MessagesTest::SetUp();
        UseBoxDoubles();
        Plant32(0x0234BB4C, kLineSink);
        Spy(kLineSink);
        Plant32(0x0234B710, kScratch);
        PlantString(kScratch, "[CR]");
        Fake(Ov10PanelBusy_routine.address, [](u32*) { return 0u; });
        Fake(HeapLargestFreeBlock_routine.address, [](u32*) { return 0x8000u; });
        Fake(LogWinCreate_routine.address, [](u32*) { return kRowWindowId; });
        Fake(LogWinPrint_routine.address, [this](u32* r) {
            shownRows.push_back(fentest::GuestString(r[2]));
            return 1u;
        });
        // The window scrolls each row for a frame after taking it.
        Fake(LogWinIsScrolling_routine.address, [this](u32*) { return lastPrint == frames ? 1u : 0u; });
        // The frame routine's display step.
        onFrame = [this] {
            const size_t before = shownRows.size();
            GuestCallFromDouble(MessageRowsStep_routine.address);
            if (shownRows.size() != before) lastPrint = frames;
        };
        texts[0x300] = "The door opens.\nA draft blows in.";
        texts[0x301] = "Go on?";
    }
    std::vector<std::string> shownRows;
    int lastPrint = -1;
};

TEST_F(Ov29MessageFlowTest, ABoxWaitsForTheKeptLinesAndTheirReadingPauseThenTakesTheScreen) {
    Call(SecondStateInit_routine, {});
    Call(LogMessageById_routine, {kLeader, 0x300});
    EXPECT_EQ(Peek32(kSecond + kSsRowState), kRowsWanted);
    ForgetCalls();

    int framesAtPrint = -1;
    waitAction = [&] { framesAtPrint = frames; };
    Call(OpenMessageBoxA_routine, {0, 0x301, 1});

    EXPECT_EQ(shownRows, (std::vector<std::string>{"The door opens.", "A draft blows in."}));
    // The lines were kept with a countdown of 240; the box opened once it fell
    // below 180, then the row window had ten frames to close.
    EXPECT_EQ(framesAtPrint, 61 + 10);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "Go on?");
    EXPECT_EQ(ArgsOf(LogWinClose_routine.address, 1), Args{{kRowWindowId}});
    const auto order = CallOrder();
    const auto closed = std::find(order.begin(), order.end(), LogWinClose_routine.address);
    const auto boxPrint = std::find(order.begin(), order.end(), MessageBoxPrint_routine.address);
    EXPECT_LT(closed - order.begin(), boxPrint - order.begin()) << "the rows are gone before the box shows";
    EXPECT_EQ(rowsHeldInWait, 1u);
    EXPECT_EQ(Peek8(Row(0)), 0u) << "the rows were reset";
    EXPECT_EQ(ScreenModes(), (std::vector<u32>{2, 2, 0, 0}));
    EXPECT_EQ(Peek32(kBoxWord), 0u);
    EXPECT_EQ(Peek8(kSecond + kSsRowsHeld), 0u);
    EXPECT_EQ(Peek32(kSecond + kSsRowState), kRowsIdle);
}

} // namespace
} // namespace message_flow_test
