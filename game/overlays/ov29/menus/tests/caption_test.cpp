// The caption window's close and content routine, the overlay-31 call that
// loads its overlay only when absent, the member eligibility test, and the
// information window's record.
#include "game/overlays/ov29/tests/party_goal_fixture.h"

namespace caption_test {
namespace {
using namespace party_goal_fixture;

constexpr u32 kCaptionWord = 0x02170000, kCaption = 0x02170010;

class Ov29CaptionTest : public PartyGoalTest {
protected:
    void SetUp() override {
        PartyGoalTest::SetUp();
        Plant32(0x0234FC9C, kCaptionWord);
        Plant32(0x0234FCF8, kCaptionWord);
        UseBumpHeap();
    }
};

TEST_F(Ov29CaptionTest, ClosingTakesTheCaptionWindowDownOnlyWhenOneIsShown) {
    for (u32 a : {WinKindHSetA_routine.address, WinKindHClose_routine.address}) Spy(a);
    Plant32(kCaptionWord, 0);
    EXPECT_EQ(Call(CaptionWindowClose_routine, {}).r0, 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());

    Plant32(kCaptionWord, kCaption);
    Put8(kCaption, 0xF0); // window slot id -16
    EXPECT_EQ(Call(CaptionWindowClose_routine, {}).r0, 1u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{WinKindHSetA_routine.address, WinKindHClose_routine.address,
                                             MemFree_routine.address}));
    EXPECT_EQ(CallsTo(WinKindHSetA_routine.address)[0].r0, 0xFFFFFFF0u);
    EXPECT_EQ(CallsTo(WinKindHClose_routine.address)[0].r0, 0xFFFFFFF0u);
    EXPECT_EQ(CallsTo(MemFree_routine.address)[0].r0, kCaption);
    EXPECT_EQ(Peek32(kCaptionWord), 0u);
}

TEST_F(Ov29CaptionTest, TheContentRoutineDrawsTheCaptionsTextAtItsCorner) {
    constexpr u32 kTarget = 0x02171000, kText = 0x02172000;
    Plant32(kCaptionWord, kCaption);
    Put16(kCaption + 2, 0xBEEF);
    Returns(TextByIdToScratch_routine.address, kText);
    Spy(TextDrawString_routine.address);
    Call(CaptionWindowDraw_routine, {kTarget});
    EXPECT_EQ(CallsTo(TextByIdToScratch_routine.address)[0].r0, 0xBEEFu);
    const auto draw = CallsTo(TextDrawString_routine.address);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(std::vector<u32>({draw[0].r0, draw[0].r1, draw[0].r2, draw[0].r3}),
              std::vector<u32>({kTarget, 4, 0, kText}));
}

TEST_F(Ov29CaptionTest, TheOverlay31ScreenIsLoadedAroundTheCallOnlyWhenAbsent) {
    constexpr u32 kScreen = 0x0238647C;
    for (u32 present : {0u, 1u}) {
        SCOPED_TRACE(present);
        ForgetCalls();
        Ov29Returns(CallWithConst34B_routine.address, present);
        Ov29Double(CallWithConst34A_routine.address, [](u32* r) { r[0] = r[1] = r[2] = r[3] = 0xDEAD; });
        Ov29Double(IdDispatch34Pair_routine.address, [](u32* r) { r[0] = 0xDEAD; });
        Fake(kScreen, [](u32*) { return 77u; });
        EXPECT_EQ(Call(Ov31CallKeepLoaded_routine, {11, 22, 33, 44}).r0, 77u);
        const auto screen = CallsTo(kScreen);
        ASSERT_EQ(screen.size(), 1u);
        EXPECT_EQ(std::vector<u32>({screen[0].r0, screen[0].r1, screen[0].r2, screen[0].r3}),
                  std::vector<u32>({11, 22, 33, 44}));
        if (present) {
            EXPECT_EQ(CallOrder(), (std::vector<u32>{CallWithConst34B_routine.address, kScreen}));
        } else {
            EXPECT_EQ(CallOrder(),
                      (std::vector<u32>{CallWithConst34B_routine.address, CallWithConst34A_routine.address, kScreen,
                                        IdDispatch34Pair_routine.address}));
        }
    }
}

TEST_F(Ov29CaptionTest, AMemberIsAvailableWhenNoneOfItsTestsHolds) {
    const u32 e = PartyEntity(1);
    struct Case {
        u32 kind, leader, side, status250, gate;
        u32 result;
    } cases[] = {
        {1, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0},
        {1, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0}, {6, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << c.leader << c.side << c.status250 << c.gate);
        ForgetCalls();
        Plant32(e + kEntKind, c.kind);
        Put8(DataOf(e) + kDataLeader, c.leader);
        Put8(DataOf(e) + kDataSide, c.side);
        Ov29Returns(EntityHasStatus250_routine.address, c.status250);
        Ov29Returns(EntityStatusGate_routine.address, c.gate);
        EXPECT_EQ(Call(EntityAvailableCheck_routine, {e}).r0, c.result);
        const auto s250 = CallsTo(EntityHasStatus250_routine.address);
        if (!s250.empty()) {
            EXPECT_EQ(s250[0].r0, DataOf(e));
        }
        const auto gate = CallsTo(EntityStatusGate_routine.address);
        if (!gate.empty()) {
            EXPECT_EQ(std::vector<u32>({gate[0].r0, gate[0].r1}), std::vector<u32>({e, 1}));
        }
    }
    ForgetCalls();
    EXPECT_EQ(Call(EntityAvailableCheck_routine, {0}).r0, 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov29CaptionTest, AnInformationWindowRecordIsMadeWithoutAWindowAndFreedWithIt) {
    const u32 record = Call(InfoWindowRecordNew_routine, {0x1FE, 0x149, 1}).r0;
    EXPECT_EQ(CallsTo(MemAlloc_routine.address)[0].r0, 12u);
    EXPECT_EQ(CallsTo(MemAlloc_routine.address)[0].r1, 8u);
    EXPECT_EQ(Bytes(record, 12), (std::vector<u8>{0xFE, 0x49, 0xFE, 0xA5, 0, 0, 0, 0, 1, 0, 0, 0}));

    constexpr u32 kWord = kData;
    Spy(WinKindIClose_routine.address);
    Plant32(kWord, 0);
    ForgetCalls();
    Call(InfoWindowFree_routine, {kWord});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "an empty word: nothing to free";

    Plant32(kWord, record);
    Call(InfoWindowFree_routine, {kWord});
    EXPECT_EQ(CallOrder(), std::vector<u32>{MemFree_routine.address}) << "no window to close";
    EXPECT_EQ(CallsTo(MemFree_routine.address)[0].r0, record);
    EXPECT_EQ(Peek32(kWord), 0u);

    ForgetCalls();
    Put8(record + 2, 0x85);
    Plant32(kWord, record);
    Call(InfoWindowFree_routine, {kWord});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{WinKindIClose_routine.address, MemFree_routine.address}));
    EXPECT_EQ(CallsTo(WinKindIClose_routine.address)[0].r0, 0xFFFFFF85u);
    EXPECT_EQ(Peek32(kWord), 0u);
}

} // namespace
} // namespace caption_test
