// Overlays 13 and 19 share their first address with the other screens of
// the script mode. A call there reaches the routine of the overlay whose
// code is in memory now: loading one screen over the other (as the overlay
// loader writes the region) turns the registry to the new one at once, and
// with neither loaded the interpreter runs what memory holds.
#include <string>
#include <vector>

#include "game/main/objects/layout.h"
#include "game/overlays/ov19/tests/record_screen_fixture.h"

namespace shared_address_test {
namespace {
using namespace ov19test;

constexpr u32 kShared = 0x0238A140;
constexpr u32 kRegionEnd = 0x0238A600; // past every signature word of both overlays
constexpr u32 kOv13Statics = 0x02214000, kOv13Descriptor = 0x02214010, kGfxPool = 0x02215000,
              kGfxPoolCell = 0x02214020;
constexpr u32 kOv13StateSize = 0x430;
constexpr u32 kRecordId = 71;

class SharedScreenAddressTest : public RecordScreenTest {
protected:
    void SetUp() override {
        RecordScreenTest::SetUp();
        Plant32(kOv13Statics, 0);
        Fill(kOv13Descriptor, 16, 0);
        Plant32(kOv13Descriptor + proc::kUpdate, 0x0238A1C8);
        Plant32(0x0201F244, kGfxPoolCell);
        Plant32(kGfxPoolCell, kGfxPool);
        Fill(kGfxPool, objects::kPoolCursor + 4, 0);
        // Watch the signature words as the bound runtime does.
        RecompWatchOverlaySignatures(*nds);
    }
    // The overlay loader's work: the region overwritten by one screen's image
    // (its signature words and the pool words its head reads).
    void LoadOverlay13() {
        Fill(kShared, kRegionEnd - kShared, 0);
        PlantOverlaySignature(13);
        Plant32(0x0238A184, kOv13StateSize);
        Plant32(0x0238A18C, kOv13Descriptor);
        Plant32(0x0238B4F8, kOv13Statics);
    }
    void LoadOverlay19() {
        Fill(kShared, kRegionEnd - kShared, 0);
        PlantOverlaySignature(19);
        Plant32(0x0238A17C, kRecordTable);
        Put16(Row(2) + kRowId, kRecordId);
    }
    // A screen without translation: its head answers 0x5A.
    void LoadUntranslatedScreen() {
        Fill(kShared, kRegionEnd - kShared, 0);
        Plant32(kShared, 0xE3A0005A);     // mov r0, #0x5A
        Plant32(kShared + 4, 0xE12FFF1E); // bx lr
    }
    u32 CallShared() { return CallAt(kShared, {kRecordId}).r0; }
};

TEST_F(SharedScreenAddressTest, ACallReachesTheLoadedScreensHeadEachTime) {
    FEN_REQUIRE_INTERPRETER();
    // The screen loaded at each step: overlay 13, overlay 19, or one without translation.
    const std::string steps[] = {"19", "13", "none", "19", "none", "13", "19"};
    for (const std::string& loaded : steps) {
        SCOPED_TRACE(loaded);
        if (loaded == "13") LoadOverlay13();
        if (loaded == "19") LoadOverlay19();
        if (loaded == "none") LoadUntranslatedScreen();
        for (int twice = 0; twice < 2; twice++) {
            Fill(kSequencer, proc::kMgrBytes, 0);
            Plant32(kOv13Statics, 0);
            const u32 r0 = CallShared();
            if (loaded == "19") {
                EXPECT_EQ(r0, Row(2)) << "overlay 19's record lookup";
                EXPECT_EQ(Peek32(kOv13Statics), 0u);
            } else if (loaded == "13") {
                EXPECT_EQ(r0, 1u) << "overlay 13's head: its process requested";
                EXPECT_NE(Peek32(kOv13Statics), 0u) << "its state block taken";
                EXPECT_EQ(Peek8(kSequencer + proc::kPendingFlag), 1u);
            } else {
                EXPECT_EQ(r0, 0x5Au) << "the interpreter ran the code in memory";
                EXPECT_EQ(Peek32(kOv13Statics), 0u);
            }
        }
    }
}

} // namespace
} // namespace shared_address_test
