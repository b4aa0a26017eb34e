// The MD5 entry forwarders: each target is a recording double behind the
// word that follows its entry; the arguments, including zero ones, reach it
// unchanged and it returns straight to the forwarder's caller.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_md5_forwarders_test {
namespace {
using namespace ov00;

class Md5ForwardersTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
    }
};

TEST_F(Md5ForwardersTest, EachPassesItsCallOnUnchanged) {
    struct Case {
        const fen::Routine* forwarder;
        u32 targetWord, target;
    } cases[] = {{&Md5InitForward_routine, kMd5InitForwardTarget, 0x02300000},
                 {&Md5UpdateForward_routine, kMd5UpdateForwardTarget, 0x02300100},
                 {&Md5FinalForward_routine, kMd5FinalForwardTarget, 0x02300200}};
    for (const Case& c : cases) {
        Plant32(c.targetWord, c.target);
        Fake(c.target, [](u32* r) { r[0] = 0x5D5D; });
        for (const std::vector<u32>& args :
             {std::vector<u32>{0x02108000, 0x02108100, 64, 9}, std::vector<u32>{0, 0, 0, 0}}) {
            fentest::callLog.calls.clear();
            EXPECT_EQ(CallChanging(*c.forwarder, {args[0], args[1], args[2], args[3]}, {}), 0x5D5Du);
            ExpectCallList({{c.target, args}});
            auto calls = CallsTo(c.target);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].lr, fentest::kTestReturn);
            EXPECT_EQ(calls[0].sp, kStackTop);
        }
    }
}

} // namespace
} // namespace ov0_md5_forwarders_test
