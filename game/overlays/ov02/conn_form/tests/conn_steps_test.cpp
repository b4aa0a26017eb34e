// The connection form's set-up and steps: the load step's records, objects and
// tasks (on the real heap and task queues), the return keeping the place, the
// fade steps on the real fade records, and the close step's hand-over by exit
// code with its releases (real task ends, file release, notice hide, free).
#include <gtest/gtest.h>

#include "game/overlays/ov02/conn_form/tests/conn_form_fixture.h"

namespace conn_form_test {
namespace {

class ConnFormStepsTest : public ConnFormTest {
protected:
    static constexpr u32 kNoticeFlag = 0x02136100, kArchiveVar = 0x02136110, kArchive = 0x02136120,
                         kFileRing = 0x02136200, kPanelRelease = 0x0234A10C, kObjectPool = 0x02137000;

    void SetUp() override {
        ConnFormTest::SetUp();
        UseFades();
        PlantSuccessors({0x02340768, 0x0234079C, 0x02340F50, 0x02340F9C, 0x02341278, 0x0234127C, 0x02341280,
                         0x02341284, 0x02341288, 0x0234128C, 0x02342774, 0x023404C4});
        Plant32(0x023404BC, 0x0234A110), Plant32(0x023404C0, 0x0234A114); // the two tasks' routines
        // Releases on the way out.
        Plant32(kNoticeFlagHidePool, kNoticeFlag), Put8(kNoticeFlag, 1);
        Plant32(kStateBgEndPool, kDisplayVar), Plant32(kBgReleasePool, kPanelRelease);
        Ov2Double(kPanelRelease);
        Plant32(0x0234CFA8, kArchiveVar), Plant32(kArchiveVar, kArchive);
        Plant32(kArchive + 132, kFileRing), PlantRing(kFileRing, 8, {});
        Plant32(kForwardATargetPoolValue, Ov2TaskRemove_routine.address);
        Ov2Double(Ov2SpriteEntryRelease_routine.address);
        Ov2Double(Ov2ScrollBarRelease_routine.address);
        Ov2Double(Ov2ScrollBarCreate_routine.address);
        Ov2Double(Ov2MapStageRelease_routine.address);
        Ov2Double(Ov2MapStageCreate_routine.address);
        Ov2Double(Ov2ClearVisiblePlanes_routine.address);
        Ov2Double(Ov2SetVisiblePlanes_routine.address);
        Ov2Double(Ov2FrameDelayStart_routine.address);
        Ov2Double(Ov2NameLoad_routine.address);
        Ov2Double(Ov2SettingsEditLoad_routine.address);
        Ov2Double(Ov2VblankJobStart_routine.address);
        Ov2Double(Ov2StepSlotCall_routine.address);
        Ov2Fake(Ov2StepWordGet_routine.address, [this](u32*) { return answer; });
        Fake(SvcAuxPrefixFromMask_routine.address, [this](u32* r) {
            return static_cast<u32>(__builtin_popcount(Peek32(r[0])));
        });
    }
    static constexpr u32 kForwardATargetPoolValue = 0x0234FB68;

    // The work record as the load leaves it: two tasks, three files on the heap.
    void PlantLoadedForm(u32 exit) {
        Plant32(work + kCfFlashTask, GuestCall(Ov2TaskPost_routine.address, {0, 0x0234A114, 0, 120}));
        Plant32(work + kCfBgTask, GuestCall(Ov2TaskPost_routine.address, {1, 0x0234A110, 0, 110}));
        for (u32 file : {kCfMap, kCfFileB, kCfFileC})
            Plant32(work + file, GuestCall(Ov2AllocZero_routine.address, {64, 4}));
        Put8(work + kCfExit, exit);
    }
    u32 answer = 0;
};

struct Exit {
    const char* name;
    u32 exit, variant;
    std::vector<u32> pairA, pairB;
    u32 next;
    bool noticeHidden;
};

TEST_F(ConnFormStepsTest, CloseHandsTheExitCodeOn) {
    const Exit cases[] = {
        {"name", 0, 0, {2, 0}, {0, 0}, 0x02341278, true},
        {"key", 1, 0, {2, 0}, {1, 0}, 0x02341278, true},
        {"address row", 4, 0, {2, 0}, {0, 0}, 0x0234127C, true},
        {"last server row", 10, 0, {2, 0}, {4, 0}, 0x0234127C, true},
        {"gateway row", 6, 0, {2, 0}, {2, 0}, 0x0234127C, true},
        {"first server row", 9, 0, {2, 0}, {3, 0}, 0x0234127C, true},
        {"OK", 11, 0, {2, 0}, {0, 0}, 0x02341280, true},
        {"test keeps the notice", 12, 0, {0, 0}, {9, 9}, 0x02341284, false},
        {"cancel", 13, 0, {2, 1}, {9, 9}, 0x02341288, true},
        {"cancel of the variant reloads the slot", 13, 1, {0, 1}, {9, 9}, 0x0234128C, true},
    };
    for (const Exit& c : cases) {
        SCOPED_TRACE(c.name);
        work = GuestCall(Ov2AllocZero_routine.address, {kCfWorkBytes, 4});
        Plant32(kState + kFormWork, work);
        for (u32 i = 0; i < 8; i++) Plant32(work + kCfFrames + 4 * i, kObjects + 8 * i);
        PlantLoadedForm(c.exit);
        Put8(kState + kFormVariant, c.variant), Put8(kProfile + kWorkSlot, 2);
        Put8(kNoticeFlag, 1);
        Plant32(kStepControl + kStepPairB, 9), Plant32(kStepControl + kStepPairB + 4, 9);
        ForgetCalls();
        Call(Ov2StepConnFormClose_routine, {});
        EXPECT_EQ(PairA(), c.pairA);
        EXPECT_EQ(PairB(), c.pairB);
        EXPECT_EQ(NextStep(), Successor(c.next));
        EXPECT_EQ(Peek8(kNoticeFlag), c.noticeHidden ? 0u : 1u);
        EXPECT_EQ(Peek32(kState + kFormWork), 0u) << "the work record freed";
        EXPECT_EQ(Count(Ov2SpriteEntryRelease_routine.address), 8u) << "seven objects and the mark";
        EXPECT_EQ(Peek8(kFileRing + kRingTop), 3u) << "three files given back";
        const auto edit = CallsTo(Ov2SettingsEditLoad_routine.address);
        ASSERT_EQ(edit.size(), c.variant ? 1u : 0u);
        if (c.variant) {
            EXPECT_EQ(edit[0].r0, 2u);
        }
        PlantRing(kFileRing, 8, {});
    }
}

TEST_F(ConnFormStepsTest, OkKeepsOnlyTheAddressesSetByHand) {
    struct Case {
        u32 autoAddress, autoServer, maskBits;
        bool addressesKept, serversKept;
    } cases[] = {{0, 0, 24, true, true}, {1, 0, 0, false, true}, {0, 1, 24, true, false}, {1, 1, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoAddress * 2 + c.autoServer);
        work = GuestCall(Ov2AllocZero_routine.address, {kCfWorkBytes, 4});
        Plant32(kState + kFormWork, work);
        for (u32 i = 0; i < 7; i++) Plant32(work + kCfFrames + 4 * i, kObjects + 8 * i);
        PlantLoadedForm(11);
        Flags(c.autoAddress, c.autoServer);
        PlantBytes(kProfile + kWorkAddress, {10, 0, 0, 5, 10, 0, 0, 1, 8, 8, 8, 8, 1, 1, 1, 1});
        PlantBytes(kProfile + kWorkMask, {255, 255, 255, 0});
        Put8(kProfile + kWorkMaskBits, 99);
        Call(Ov2StepConnFormClose_routine, {});
        EXPECT_EQ(Peek8(kProfile + kWorkMaskBits), c.maskBits);
        EXPECT_EQ(Peek32(kProfile + kWorkAddress) != 0, c.addressesKept);
        EXPECT_EQ(Peek32(kProfile + kWorkGateway) != 0, c.addressesKept);
        EXPECT_EQ(Peek32(kProfile + kWorkMask) != 0, c.addressesKept);
        EXPECT_EQ(Peek32(kProfile + kWorkServerA) != 0, c.serversKept);
        EXPECT_EQ(Peek32(kProfile + kWorkServerB) != 0, c.serversKept);
        EXPECT_EQ(Count(Ov2SpriteEntryRelease_routine.address) % 7, 0u) << "no mark object: seven releases";
        ForgetCalls();
        PlantRing(kFileRing, 8, {});
    }
}

TEST_F(ConnFormStepsTest, CloseWaitsForEngineOneBeforeEngineZero) {
    PlantLoadedForm(0);
    SetBusy(1, 1), SetBusy(0, 1);
    Call(Ov2StepConnFormClose_routine, {});
    SetBusy(1, 0);
    Call(Ov2StepConnFormClose_routine, {});
    EXPECT_EQ(NextStep(), 0u);
    EXPECT_EQ(Count(Ov2SpriteEntryRelease_routine.address), 0u);
    EXPECT_NE(Peek32(kState + kFormWork), 0u);
    SetBusy(0, 0);
    Call(Ov2StepConnFormClose_routine, {});
    EXPECT_EQ(NextStep(), Successor(0x02341278));
}

TEST_F(ConnFormStepsTest, FadeStepsDelayAndTheMessageSlotStep) {
    Call(Ov2Step_02340718_routine, {});
    EXPECT_EQ(Fade(1), (std::vector<u32>{2, 8, 1}));
    EXPECT_EQ(Fade(0), (std::vector<u32>{2, 8, 0x1D}));
    EXPECT_EQ(NextStep(), Successor(0x02340768));

    SetBusy(1, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    Call(Ov2Step_0234076C_routine, {});
    EXPECT_EQ(NextStep(), 0u);
    SetBusy(1, 0);
    Call(Ov2Step_0234076C_routine, {});
    EXPECT_EQ(NextStep(), Successor(0x0234079C));

    Call(Ov2Step_02340F34_routine, {});
    EXPECT_TRUE(barLocked);
    EXPECT_EQ(CallsTo(Ov2FrameDelayStart_routine.address).at(0).r0, 8u);
    EXPECT_EQ(NextStep(), Successor(0x02340F50));

    SetBusy(1, 1);
    Call(Ov2Step_02340F54_routine, {});
    EXPECT_EQ(NextStep(), Successor(0x02340F50)) << "waits out the delay";
    SetBusy(1, 0);
    Call(Ov2Step_02340F54_routine, {});
    EXPECT_EQ(Fade(1), (std::vector<u32>{3, 8, 1}));
    EXPECT_EQ(Fade(0), (std::vector<u32>{3, 8, 0x1D}));
    EXPECT_EQ(NextStep(), Successor(0x02340F9C));

    // After the refused-profile message: stays while the panel's answer is unread.
    Plant32(work + kCfFileB, 0x02138000);
    answer = static_cast<u32>(-2);
    Call(Ov2Step_02342738_routine, {});
    EXPECT_EQ(Count(Ov2StepSlotCall_routine.address), 0u);
    answer = 0;
    Call(Ov2Step_02342738_routine, {});
    EXPECT_EQ(cues, std::vector<u32>{6});
    EXPECT_EQ(Count(Ov2StepSlotCall_routine.address), 1u);
    EXPECT_EQ(CallsTo(Ov2VblankJobStart_routine.address).at(0).r0, 0x02138000u);
    EXPECT_EQ(NextStep(), Successor(0x02342774));
}

TEST_F(ConnFormStepsTest, AReturnKeepsThePlaceAFreshVisitStartsAtTheTop) {
    for (u32 handOver : {0u, 3u}) {
        SCOPED_TRACE(handOver);
        Select(9, 2), SetScroll(116);
        Plant32(kStepControl + kStepPairB + 4, handOver);
        Call(Ov2ConnFormResetCheck_routine, {});
        EXPECT_EQ(Item(), handOver ? 9u : 0u);
        EXPECT_EQ(Slot(), handOver ? 2u : 0u);
        EXPECT_EQ(Scroll(), handOver ? 116u : 0u);
    }
}

} // namespace
} // namespace conn_form_test
