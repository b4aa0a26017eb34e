// Overlays 22 and 27 load at the address of the other script-mode screens.
// A call to 0x0238A140 reaches overlay 22's pick-list open while overlay 22
// is in memory; with overlay 27 loaded over it (whose code there has no
// translation) the interpreter runs what memory holds, and loading 22 again
// turns the registry back at once.
#include <string>

#include "game/overlays/ov22/tests/trading_fixture.h"

namespace shared_address_test {
namespace {
using namespace ov22test;

constexpr u32 kShared = 0x0238A140;
constexpr u32 kRegionEnd = 0x0238AE00; // past both overlays' signature words and the pick list's pools

class Ov22SharedAddressTest : public TradingTest {
protected:
    void SetUp() override {
        TradingTest::SetUp();
        RecompWatchOverlaySignatures(*nds);
        Item(40, 0, 12, 4);
        PutPairs(true, {{40, 2}, {40, 1}});
    }
    // The overlay loader's work: the region written with one screen's image.
    void Load22() {
        Fill(kShared, kRegionEnd - kShared, 0);
        PlantOverlaySignature(22);
        UsePickWords();
    }
    void Load27() {
        Fill(kShared, kRegionEnd - kShared, 0);
        PlantOverlaySignature(27);
        Plant32(kShared, 0xE3A0005A);     // mov r0, #0x5A
        Plant32(kShared + 4, 0xE12FFF1E); // bx lr
    }
};

TEST_F(Ov22SharedAddressTest, ACallReachesTheLoadedScreensCode) {
    FEN_REQUIRE_INTERPRETER();
    const std::string steps[] = {"22", "27", "22", "27"};
    for (const std::string& loaded : steps) {
        SCOPED_TRACE(loaded);
        if (loaded == "22") {
            Load22();
            Call(Ov22PickCreateA_routine, {});
        } else {
            Load27();
        }
        ResetWindowModel();
        const u32 r0 = CallAt(kShared, {}).r0;
        if (loaded == "22") {
            ASSERT_EQ(MadeBy(MenuDCreate_routine.address).size(), 1u) << "the pick list's menu";
            EXPECT_EQ(r0, MadeBy(MenuDCreate_routine.address)[0].id);
            EXPECT_EQ(Peek32(PickBlock(true) + kPbCount), 2u) << "its lines built";
            CloseLists();
        } else {
            EXPECT_EQ(r0, 0x5Au) << "the interpreter ran overlay 27's code";
            EXPECT_TRUE(windows.empty());
        }
    }
}

} // namespace
} // namespace shared_address_test
