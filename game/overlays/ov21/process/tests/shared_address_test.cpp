// Overlays 20 and 21 share their first address with the other screens of the
// script mode. A call there reaches the routine of the overlay whose code is
// in memory now: loading one screen over the other (as the overlay loader
// writes the region) turns the registry to the new one at once, and with
// neither loaded the interpreter runs what memory holds.
#include <string>

#include "game/overlays/ov21/tests/conversation_fixture.h"

namespace shared_address_test {
namespace {
using namespace ov21test;

constexpr u32 kShared = 0x0238A140;
constexpr u32 kRegionEnd = 0x0238A600; // past overlay 20's second signature word and its stubs' words
constexpr u32 kOv20HeadTarget = 0x02204500;
constexpr u32 kOv21State = 70; // a state without an entry action

class Ov20Ov21SharedAddressTest : public ConversationTest {
protected:
    void SetUp() override {
        ConversationTest::SetUp();
        Fake(kOv20HeadTarget, [](u32* r) { return 0x2000 + r[0]; });
        RecompWatchOverlaySignatures(*nds);
    }
    void Load(const std::string& screen) {
        Fill(kShared, kRegionEnd - kShared, 0);
        if (screen == "20") {
            PlantOverlaySignature(20);
            Plant32(0x0238A14C, kOv20HeadTarget);
        } else if (screen == "21") {
            PlantOverlaySignature(21);
        } else {
            Plant32(kShared, 0xE3A0005A);     // mov r0, #0x5A
            Plant32(kShared + 4, 0xE12FFF1E); // bx lr
        }
    }
};

TEST_F(Ov20Ov21SharedAddressTest, ACallReachesTheLoadedScreensFirstRoutine) {
    FEN_REQUIRE_INTERPRETER();
    const u32 w = MakeWork();
    const std::string steps[] = {"21", "20", "none", "20", "21", "none", "21"};
    for (const std::string& loaded : steps) {
        SCOPED_TRACE(loaded);
        Load(loaded);
        for (int twice = 0; twice < 2; twice++) {
            Plant32(w + kWkState, 1);
            const u32 r0 = CallAt(kShared, {kOv21State}).r0;
            if (loaded == "20") {
                EXPECT_EQ(r0, 0x2000u) << "overlay 20's stub: its target with r0 = 0";
                EXPECT_EQ(Peek32(w + kWkState), 1u);
            } else if (loaded == "21") {
                EXPECT_EQ(Peek32(w + kWkState), kOv21State) << "overlay 21's state change";
            } else {
                EXPECT_EQ(r0, 0x5Au) << "the interpreter ran the code in memory";
                EXPECT_EQ(Peek32(w + kWkState), 1u);
            }
        }
    }
}

} // namespace
} // namespace shared_address_test
