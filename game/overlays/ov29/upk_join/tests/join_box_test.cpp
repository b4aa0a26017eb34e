// The join's message box on the message fixture: the text of an id through
// the real text ring and tag formatter, handed to the log's text routine
// (a recording test routine behind its word) and shown in the prepared box
// by the real show-and-wait (the box's print and wait doubled as the message
// fixture does).
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov29/tests/messages_fixture.h"

namespace upk_join_box_test {
namespace {
using namespace ov29msgtest;

constexpr u32 kTextRoutine = 0x021C8000, kTags = 0x021C8100;

class UpkJoinBoxTest : public Ov29MessagesTest {
protected:
    void SetUp() override {
        Ov29MessagesTest::SetUp();
        UseBoxDoubles();
        const std::pair<u32, const char*> tags[] = {
            {0x02023560, "CS"}, {0x02023564, "CLR"}, {0x02023568, "CR"}, {0x0202356C, "STOP"}};
        u32 at = kTags;
        for (const auto& [pool, text] : tags) {
            Plant32(pool, at);
            PlantString(at, text);
            at += 0x10;
        }
        Plant32(0x0234BB58, kTextRoutine);
        // The log's text routine: (formatted text).
        Fake(kTextRoutine, [this](u32* r) { handed.push_back(fentest::GuestString(r[0])); });
    }
    std::vector<std::string> handed;
};

TEST_F(UpkJoinBoxTest, FormattedTextGoesToTheLogRoutineAndTheBox) {
    texts[0x0C40] = "Welcome aboard";
    Call(MessageBoxPrepare_routine, {});
    Call(ShowMessageBoxByIdB_routine, {0x0C40});
    EXPECT_EQ(handed, std::vector<std::string>{"Welcome aboard"});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "Welcome aboard");
    EXPECT_EQ(printed[0].params, kSecond + kSsParams) << "the message arguments";
    EXPECT_EQ(printed[0].spec, 0u);
    EXPECT_EQ(printed[0].extra, 0u);
    EXPECT_EQ(printed[0].waitBit, 1u);
    EXPECT_EQ(CallsTo(MessageBoxWait_routine.address).size(), 1u);
}

} // namespace
} // namespace upk_join_box_test
