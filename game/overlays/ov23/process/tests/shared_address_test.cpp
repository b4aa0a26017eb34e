// Overlays 23 to 26 load at 0x0238A140, each with a different routine there:
// overlay 23's state entry, the updates of overlays 24 and 25, and overlay
// 26's message process start. A call to that address reaches the routine of
// the overlay whose code is in memory now: loading one over another (as the
// overlay loader writes the region) turns the registry to the new one at
// once, and with none of them loaded the interpreter runs what memory holds.
#include <string>

#include "game/declarations/ov26.h"
#include "game/overlays/ov23/tests/storage_screen_fixture.h"
#include "game/overlays/ov24/layout.h"
#include "game/overlays/ov25/layout.h"

namespace ov23_shared_address_test {
namespace {
using namespace ov23test;

constexpr u32 kShared = 0x0238A140;
constexpr u32 kRegionEnd = 0x0238D400; // past every signature and pool word of the four
constexpr u32 kOv24Pointer = kStatics + 0x60, kOv25Pointer = kStatics + 0x64;
constexpr u32 kOv24Block = kData + 0x2000, kOv25Block = kData + 0x2400;

class Ov23To26SharedAddressTest : public StorageScreenTest {
protected:
    void SetUp() override {
        StorageScreenTest::SetUp();
        Fill(kOv24Block, 0x300, 0);
        Fill(kOv25Block, 0x200, 0);
        Fake(GameVar215Check_routine.address, [](u32*) { return 0u; });
        RecompWatchOverlaySignatures(*nds);
    }
    // The overlay loader's work: the region overwritten by one screen's image
    // (its signature words and the pool words its first routine reads).
    void Load(int overlay) {
        Fill(kShared, kRegionEnd - kShared, 0);
        if (overlay == 0) {
            Plant32(kShared, 0xE3A0005A);     // mov r0, #0x5A: a screen without translation
            Plant32(kShared + 4, 0xE12FFF1E); // bx lr
            return;
        }
        PlantOverlaySignature(overlay);
        if (overlay == 23) Plant32(0x0238B0DC, kPointer);
        if (overlay == 24) Plant32(0x0238A60C, kOv24Pointer);
        if (overlay == 25) Plant32(0x0238A67C, kOv25Pointer);
    }
};

TEST_F(Ov23To26SharedAddressTest, ACallReachesTheLoadedScreensRoutineEachTime) {
    FEN_REQUIRE_INTERPRETER();
    const u32 w = Start();
    Plant32(kOv24Pointer, kOv24Block);
    Plant32(kOv25Pointer, kOv25Block);
    for (int overlay : {23, 24, 0, 25, 26, 23, 0, 26, 24}) {
        SCOPED_TRACE(overlay);
        Load(overlay);
        Plant32(w + kWState, 0x77);
        Plant32(kOv24Block + ov24::kWState, 38); // counting down
        Plant32(kOv24Block + ov24::kWCount, 5);
        Plant32(kOv25Block + ov25::kWState, 4); // ending
        ForgetCalls();
        const u32 r0 = CallAt(kShared, {44}).r0;
        EXPECT_EQ(Peek32(w + kWState), overlay == 23 ? 44u : 0x77u) << "overlay 23 enters state r0";
        EXPECT_EQ(Peek32(kOv24Block + ov24::kWCount), overlay == 24 ? 4u : 5u) << "overlay 24's update";
        if (overlay == 24) {
            EXPECT_EQ(r0, 0u);
        }
        if (overlay == 25) {
            EXPECT_EQ(r0, 3u) << "overlay 25's update in its state 4";
        }
        EXPECT_EQ(Count(GameVar215Check_routine.address), overlay == 26 ? 1u : 0u) << "overlay 26's start";
        if (overlay == 26) {
            EXPECT_EQ(r0, 0u);
        }
        if (overlay == 0) {
            EXPECT_EQ(r0, 0x5Au) << "the interpreter ran the code in memory";
        }
    }
}

} // namespace
} // namespace ov23_shared_address_test
