// The link indicators over the real animated-object routines (the resource
// loaders and ObjRecSetup, which read the game's files, doubled by their
// contracts) and the real driver: load, show, change, hide and release of
// the icon and the figure, the link level the driver reports and its icon,
// and the group id lookup.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov01/tests/exchange_fixture.h"

namespace link_icon_test {
namespace {
using namespace ov01exchange;

class Ov1LinkIconTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        UseRealDriver(2);
    }
    // The driver linked (state 10) at `level`, as its status block holds it.
    void LinkLevel(u32 level) {
        DriverState(10);
        Put16(kDrvStatus + ov00::kDstLinkLevel, level);
    }
    u32 State(u32 state) { return Peek16(state); } // pending in the low byte, shown in the high
    std::vector<fentest::Call> Setups() { return CallsTo(ObjRecSetup_routine.address); }
};

TEST_F(Ov1LinkIconTest, LoadsKeepTheHandleAndClearTheState) {
    Put16(kIconState, 0x0101);
    Put16(kFigureState, 0x0101);
    Call(Ov1LinkIconLoad_routine, {});
    EXPECT_EQ(State(kIconState), 0u);
    EXPECT_EQ(Peek16(kIconHandle), 0x41u) << "the low half of the handle";
    struct Case {
        u32 flag, kind, figure;
    } cases[] = {{0, 0, 0x300 + kDefaultKind}, {1, 12, 0x300 + 12}, {2, 12, 0x300 + kDefaultKind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Put8(kMembers, c.flag);
        Put16(kMembers + 4, c.kind);
        Call(Ov1FigureLoad_routine, {});
        EXPECT_EQ(State(kFigureState), 0u);
        EXPECT_EQ(Peek16(kFigureHandle), c.figure) << "the kind's figure resource";
    }
}

TEST_F(Ov1LinkIconTest, IconShowSetsUpTheObjectAndSequenceChangesOnlyWhenShownAndDifferent) {
    Put16(kIconHandle, 0xFF41);
    Fill(kIconObject, 0x80, 0);
    Put16(kIconObject + kObjField56, 9);
    Call(Ov1LinkIconShow_routine, {0x10064, 0x20030, 3});
    ASSERT_EQ(Setups().size(), 1u);
    const fentest::Call s = Setups()[0];
    EXPECT_EQ(s.r0, kIconObject);
    EXPECT_EQ(s.r1, 3u);
    EXPECT_EQ(s.r2, 0u);
    EXPECT_EQ(s.r3, 0u);
    EXPECT_EQ(s.stack[0], 12u);
    EXPECT_EQ(s.stack[1], 0u);
    EXPECT_EQ(s.stack[2], 1u);
    EXPECT_EQ(Peek16(kIconObject + 112), 0xFF41u) << "the sequence handle requested";
    EXPECT_EQ(Peek16(kIconObject + kObjField56), 0u);
    EXPECT_EQ(Peek16(kIconObject + kObjX), 0x64u);
    EXPECT_EQ(Peek16(kIconObject + kObjY), 0x30u);
    EXPECT_EQ(State(kIconState), 0x0101u);
    struct Case {
        u32 shown, current, seq;
        bool changes;
    } cases[] = {{1, 3, 3, false},       {1, 3, 4, true},     {0, 3, 4, false}, {1, 0xFFFF, 0x1FFFF, false},
                 {1, 2, 0x10002, false}, {1, 2, 0x8002, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.current << " " << c.seq);
        ForgetCalls();
        Put16(kIconState, c.shown << 8);
        Put16(kIconObject + kObjSeqB, c.current);
        Call(Ov1LinkIconSetSequence_routine, {c.seq});
        ASSERT_EQ(Setups().size(), c.changes ? 1u : 0u);
        if (c.changes) {
            const fentest::Call set = Setups()[0];
            EXPECT_EQ((std::vector<u32>{set.r0, set.r1, set.r2, set.r3}),
                      (std::vector<u32>{kIconObject, c.seq, 0, 0}));
            EXPECT_EQ((std::vector<u32>{set.stack[0], set.stack[1], set.stack[2]}), (std::vector<u32>{12, 0, 1}))
                << "as the show sets it up";
        }
        EXPECT_EQ(State(kIconState), (c.shown << 8) | (c.changes ? 1u : 0u));
    }
}

TEST_F(Ov1LinkIconTest, FigureShowAndPoseTakeTheDirectionsSignedRemainder) {
    struct Case {
        u32 dir, remainder;
    } cases[] = {{3, 3}, {13, 5}, {0xFFFFFFFD, 0xFFFFFFFD}, {0xFFFFFFF5, 0xFFFFFFFD}, {0x80000000, 0}, {16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<fen::s32>(c.dir));
        ForgetCalls();
        Fill(kFigureObject, 0x80, 0);
        Put16(kFigureObject + kObjAttr, 0x0101);
        Call(Ov1FigureShow_routine, {40, 50, 0x777, c.dir});
        ASSERT_EQ(Setups().size(), 1u);
        EXPECT_EQ(Setups()[0].r1, 0u);
        EXPECT_EQ(Setups()[0].r2, c.remainder);
        EXPECT_EQ(Setups()[0].r3, 32u);
        EXPECT_EQ(Setups()[0].stack[0], 13u);
        EXPECT_EQ(Peek16(kFigureObject + kObjX), 40u);
        EXPECT_EQ(Peek16(kFigureObject + kObjY), 50u);
        EXPECT_NE(Peek16(kFigureObject + kObjAttr) & 0x20, 0u);
        EXPECT_EQ(State(kFigureState), 0x0101u);
    }
    // The pose compares the numbers unchanged; only the set-up gets the remainder.
    struct Pose {
        u32 shown, seqA, seqB, seq, dir;
        bool changes;
    } poses[] = {
        {1, 0, 0, 0, 0, false}, {1, 0, 0, 1, 0, true},  {1, 0, 9, 0, 9, false},
        {1, 0, 1, 0, 9, true},  {0, 0, 0, 5, 5, false}, {1, 0xFFFF, 0, 0xFFFFFFFF, 0, false},
    };
    for (const Pose& p : poses) {
        SCOPED_TRACE(testing::Message() << p.shown << " " << p.seq << " " << p.dir);
        ForgetCalls();
        Put16(kFigureState, p.shown << 8);
        Put16(kFigureObject + kObjSeqA, p.seqA);
        Put16(kFigureObject + kObjSeqB, p.seqB);
        Call(Ov1FigureSetPose_routine, {p.seq, p.dir});
        ASSERT_EQ(Setups().size(), p.changes ? 1u : 0u);
        if (p.changes) {
            EXPECT_EQ(Setups()[0].r1, p.seq);
            EXPECT_EQ(Setups()[0].r2, p.dir % 8);
        }
        EXPECT_EQ(State(kFigureState), (p.shown << 8) | (p.changes ? 1u : 0u));
    }
}

TEST_F(Ov1LinkIconTest, HideAndReleaseTakeTheObjectOffAndGiveTheGraphicsBack) {
    struct Case {
        const fen::Routine &hide, &release;
        u32 state, object, handle;
    } cases[] = {
        {Ov1LinkIconHide_routine, Ov1LinkIconRelease_routine, kIconState, kIconObject, kIconHandle},
        {Ov1FigureHide_routine, Ov1FigureRelease_routine, kFigureState, kFigureObject, kFigureHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        ForgetCalls();
        Put16(c.state, 0x0001);
        Call(c.hide, {});
        EXPECT_EQ(Count(kOffScreen), 0u) << "not shown: nothing";
        EXPECT_EQ(State(c.state), 0x0001u);
        Put16(c.state, 0x0101);
        Call(c.hide, {});
        ASSERT_EQ(CallsTo(kOffScreen).size(), 1u);
        EXPECT_EQ(CallsTo(kOffScreen)[0].r0, c.object);
        EXPECT_EQ(State(c.state), 0u);
        ForgetCalls();
        Put16(c.state, 0x0101);
        Put16(c.handle, 0xFFF3);
        Call(c.release, {});
        EXPECT_EQ(Count(kOffScreen), 1u) << "hidden first";
        ASSERT_EQ(CallsTo(kReleaseEntry).size(), 1u);
        EXPECT_EQ(CallsTo(kReleaseEntry)[0].r0, kTable);
        EXPECT_EQ(CallsTo(kReleaseEntry)[0].r1, 0xFFFFFFF3u) << "the signed handle";
        EXPECT_EQ(State(c.state), 0u);
    }
}

TEST_F(Ov1LinkIconTest, LinkLevelKeepsOneToThreeAndTheIconFollowsItOncePollingIsOn) {
    for (u32 level : {0u, 1u, 2u, 3u, 4u, 0xFFFFu}) {
        LinkLevel(level);
        EXPECT_EQ(Call(Ov1LinkLevelGet_routine, {}).r0, level >= 1 && level <= 3 ? level : 0u) << level;
    }
    LiveWork(0);
    Put16(kIconState, 0x0100);
    Put16(kFigureState, 0x0100);
    Put16(kIconObject + kObjSeqB, 2);
    Put16(kFigureObject + kObjSeqA, 0);
    Put16(kFigureObject + kObjSeqB, 0);
    LinkLevel(3);
    ForgetCalls();
    Call(Ov1LinkIconUpdate_routine, {});
    EXPECT_TRUE(Setups().empty()) << "polling off";
    Put8(kWork + kXwPolling, 1);
    Call(Ov1LinkIconUpdate_routine, {});
    EXPECT_EQ(Peek32(kWork + kXwLinkLevel), 3u);
    ASSERT_EQ(Setups().size(), 1u) << "the figure already stands at (0, 0)";
    EXPECT_EQ(Setups()[0].r0, kIconObject);
    EXPECT_EQ(Setups()[0].r1, 5u);
    LinkLevel(0);
    Put16(kFigureObject + kObjSeqB, 4);
    ForgetCalls();
    Call(Ov1LinkIconUpdate_routine, {});
    ASSERT_EQ(Setups().size(), 2u);
    EXPECT_EQ(Setups()[0].r1, 2u);
    EXPECT_EQ(Setups()[1].r0, kFigureObject);
    EXPECT_EQ(Setups()[1].r1, 0u);
    EXPECT_EQ(Setups()[1].r2, 0u);
}

TEST_F(Ov1LinkIconTest, GroupIdIsTheEntrysFirstWordOrTheWordBeforeIt) {
    // The table starts at kGroupIds + 8; its entries are two words.
    for (u32 i = 0; i < 8; i++) Plant32(kGroupIds + 4 * i, 0x1000 + i);
    struct Case {
        u32 byte, mode, id;
    } cases[] = {{0, 0, 0x1002},    {0, 1, 0x1004}, {0xFF, 1, 0x1003},
                 {0xFF, 0, 0x1001}, {5, 2, 0x1006}, {0x80, 2, 0x1006}};
    for (const Case& c : cases) {
        Put8(kTextModuleByte, c.byte);
        EXPECT_EQ(Call(Ov1LinkIdLookup_routine, {c.mode}).r0, c.id) << c.byte << " " << c.mode;
    }
}

} // namespace
} // namespace link_icon_test
