// Layer 2's error codes from a control record in each failure state; the
// bases behind the mapping's words are distinct values of the test's own.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_layer2_errors_test {
namespace {
using namespace ov00;

constexpr u32 kTable = 0x02110000, kControl = 0x02120000;

class Layer2ErrorsTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kCmAreaTablePool, kTable);
        Plant32(kTable + kCmAtControl, kControl);
        PlantDistinct(kControl, kCmControlBytes, 3); // the fields a case leaves have values of their own
        Plant32(kCmErrNoScanPool, static_cast<u32>(-1000));
        Plant32(kCmErrScanSeenPool, static_cast<u32>(-1100));
        Plant32(kCmErrOutcome3Pool, static_cast<u32>(-2000));
        Plant32(kCmErrOutcomeOtherPool, static_cast<u32>(-2100));
        Plant32(kCmErrNoAddressPool, static_cast<u32>(-3000));
        for (u32 i = 0; i <= 6; i++)
            Plant32(kCmErrTestPool + 4 * i, static_cast<u32>(-4000 - 10 * static_cast<s32>(i)));
        Plant32(kCmErrTestPool + 28, static_cast<u32>(-7777)); // the word after: no detail's base
    }
    // A lookup: nothing of the control record or elsewhere changes.
    s32 Code() { return static_cast<s32>(CallChanging(ConnMgrErrorCode_routine, {}, {})); }
};

TEST_F(Layer2ErrorsTest, EachFailureMapsToItsCode) {
    struct Case {
        u32 kind, scanSeen, peakStage, peakOutcome, peakSlot, directKind;
        s32 detail, code;
    } cases[] = {
        {0, 0, 12, 3, 2, 0, 0, -10},
        {1, 0, 0, 0, 0, 0, 0, -9},
        {2, 0, 0, 0, 0, 0, 0, -8},
        {3, 0, 14, 0, 0, 0, 0, -7},
        {4, 1, 14, 3, 2, 4, -3, -6},
        {0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0},
        {5, 0, 9, 4, 2, 0, 0, -1000},
        {5, 1, 9, 4, 2, 0, 0, -1100},
        {6, 0, 9, 4, 2, 0, 0, -51202},
        {6, 0, 9, 3, 1, 0, 0, -2001},
        {6, 0, 8, 0, 7, 0, 0, -2107},
        {6, 0, 9, 2, 1, 4, 0, -2104},
        {6, 0, 10, 4, 1, 0, 0, -3001},
        {6, 0, 12, 0, 0, 8, 0, -3008},
        {6, 0, 13, 0, 2, 0, 0, -4002},
        {6, 0, 15, 0, 2, 0, -1, -4012},
        {6, 0, 14, 0, 2, 0, -6, -4062},
        {6, 0, 14, 0, 2, 4, -6, -4064},
        {6, 0, 14, 0, 2, 0, -20, -20},
        {6, 0, 14, 0, 2, 4, -7, -7},
        {6, 0, 14, 0, 2, 0, 5, 5},
        {9, 0, 14, 0, 2, 0, static_cast<s32>(0x80000000), static_cast<s32>(0x80000000)},
        // The stage, slot and kind bytes are plain bytes.
        {6, 0, 0x80, 0, 2, 0, 0, -4002},
        {6, 0, 10, 4, 0xFF, 0, 0, -3255},
        {6, 0, 13, 0, 2, 0x90, 0, -4144},
        {6, 0, 9, 0x83, 1, 0, 0, -2101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<s32>(c.kind) << " peak " << c.peakStage
                                        << " detail " << c.detail);
        Plant32(kControl + kCcResultKind, c.kind);
        Put8(kControl + kCcScanSeen, c.scanSeen);
        Put8(kControl + kCcPeakStage, c.peakStage);
        Put8(kControl + kCcPeakOutcome, c.peakOutcome);
        Put8(kControl + kCcPeakSlot, c.peakSlot);
        Put8(kControl + kCcDirectKind, c.directKind);
        Plant32(kControl + kCcResultDetail, static_cast<u32>(c.detail));
        EXPECT_EQ(Code(), c.code);
    }
    EXPECT_EQ(static_cast<s32>(CallChanging(ConnMgrErrorMinus6_routine, {}, {})), -6);
}

} // namespace
} // namespace ov0_layer2_errors_test
