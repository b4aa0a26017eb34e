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
    // The show's own halfwords of the object, each last stored whole (the reset before clears the object
    // byte by byte): a zero over a cleared byte shows its width no other way.
    static void ExpectShowWidths(fentest::MemoryWatch& watch, u32 object) {
        for (u32 field : {kObjField56, kObjX, kObjY}) {
            u32 width = 0;
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address == object + field) width = st.width;
            EXPECT_EQ(width, 2u) << "field +" << field;
        }
    }
};

TEST_F(Ov1LinkIconTest, LoadsKeepTheHandleAndClearTheState) {
    Put16(kIconState, 0x0101);
    Put16(kFigureState, 0x0101);
    Put16(kIconHandle, 0xEEEE);
    Put16(kIconHandle + 2, 0xEEEE);
    fentest::MemoryWatch icon = WatchMemory();
    Call(Ov1LinkIconLoad_routine, {});
    icon.ExpectChanges({fentest::At16(kIconState, 0), fentest::At16(kIconHandle, 0x41)}); // the handle's low half
    ExpectCallsTo(Res56Load_routine.address, {{kTable, kIconName}});
    struct Case {
        u32 flag, kind, figure;
    } cases[] = {{0, 0, 0x300 + kDefaultKind}, {1, 12, 0x300 + 12}, {2, 12, 0x300 + kDefaultKind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Put8(kMembers, c.flag);
        Put16(kMembers + 4, c.kind);
        Put16(kFigureState, 0x0101);
        Put16(kFigureHandle + 2, 0xEEEE);
        ForgetCalls();
        fentest::MemoryWatch figure = WatchMemory();
        Call(Ov1FigureLoad_routine, {});
        // The kind's figure resource: its handle's low half.
        figure.ExpectChanges({fentest::At16(kFigureState, 0), fentest::At16(kFigureHandle, c.figure)});
        ExpectCallsTo(Res56LoadEx_routine.address, {{kTable, 2, c.figure, 0, 0}});
    }
}

TEST_F(Ov1LinkIconTest, IconShowSetsUpTheObjectAndSequenceChangesOnlyWhenShownAndDifferent) {
    Put16(kIconHandle, 0xFF41);
    PlantDistinct(kIconObject, 0x80, 7);
    Plant32(0x0201C024, 0xFFFF); // the attribute mask's AND constant: identity
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov1LinkIconShow_routine, {0x1FF9C, 0x20130, 3}); // x -100 and y 304 in their low halves
    ExpectCallList({{ObjRecSetup_routine.address, {kIconObject, 3, 0, 0, 12, 0, 1, 0}}});
    // The object reset and activated, the sequence handle requested (and
    // current), the set-up's numbers, then the show's own fields.
    std::vector<u8> object(124, 0);
    auto half = [&object](u32 off, u32 v) {
        object[off] = static_cast<u8>(v);
        object[off + 1] = static_cast<u8>(v >> 8);
    };
    half(2, 0x0201);
    for (u32 i = 0; i < 3; i++) half(16 + 2 * i, 0xFFFF);
    half(54, 0xFFFF);
    object[64] = 9;
    object[67] = 255;
    half(112, 0xFF41);
    half(114, 0xFF41);
    half(kObjSeqA, 3);
    half(kObjSeqB, 3);
    half(kObjX, 0xFF9C);
    half(kObjY, 0x0130);
    watch.ExpectChanges({{kIconObject, object}, fentest::At16(kIconState, 0x0101)});
    ExpectShowWidths(watch, kIconObject);
    struct Case {
        u32 shown, current, seq;
        bool changes;
    } cases[] = {{1, 3, 3, false},       {1, 3, 4, true},      {0, 3, 4, false},    {1, 0xFFFF, 0x1FFFF, false},
                 {1, 2, 0x10002, false}, {1, 2, 0x8002, true}, {1, 0x0102, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.current << " " << c.seq);
        ForgetCalls();
        Put16(kIconState, c.shown << 8);
        Put16(kIconObject + kObjSeqB, c.current);
        Put16(kIconObject + kObjSeqA, 0x7777);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1LinkIconSetSequence_routine, {c.seq});
        if (c.changes) {
            // Set up as the show sets it up; the double leaves the numbers set.
            ExpectCallList({{ObjRecSetup_routine.address, {kIconObject, c.seq, 0, 0, 12, 0, 1, 0}}});
            watch.ExpectChanges({fentest::At8(kIconState + kIconPending, 1),
                                 fentest::At16(kIconObject + kObjSeqA, c.seq),
                                 fentest::At16(kIconObject + kObjSeqB, c.seq)});
        } else {
            ExpectCallList({});
            watch.ExpectUnchanged();
        }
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
        PlantDistinct(kFigureObject + kObjX, 2, 71), PlantDistinct(kFigureObject + kObjY, 2, 72);
        fentest::MemoryWatch watch = WatchMemory();
        // A position past a byte and one below -0x80: both halfwords whole.
        Call(Ov1FigureShow_routine, {0x134, 0xFFFFFF70, 0x777, c.dir});
        // The object as the set-up's double and the show leave it, its
        // position exact; the figure's state shown.
        watch.ExpectChanges(watch.AsLeftWithin({{kFigureObject, kFigureObject + 0x80}}) +
                            std::vector{fentest::At16(kFigureObject + kObjX, 0x134),
                                        fentest::At16(kFigureObject + kObjY, 0xFF70),
                                        fentest::At16(kFigureState, 0x0101)});
        ExpectShowWidths(watch, kFigureObject);
        // The attribute's bit set over the high byte the activation left: a store as the halfword it is.
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == kFigureObject + kObjAttr && (st.value & 0x20) != 0) {
                EXPECT_EQ(st.width, 2u);
            }
        ExpectCallList({{ObjRecSetup_routine.address, {kFigureObject, 0, c.remainder, 32, 13, 0, 1, 0}}});
        EXPECT_EQ(Peek16(kFigureObject + kObjX), 0x134u);
        EXPECT_EQ(Peek16(kFigureObject + kObjY), 0xFF70u);
        EXPECT_NE(Peek16(kFigureObject + kObjAttr) & 0x20, 0u);
        // Over the activation's reset and active flags (0x0201), which stay.
        EXPECT_EQ(Peek16(kFigureObject + kObjAttr), 0x0221u);
        EXPECT_EQ(State(kFigureState), 0x0101u);
    }
    // The pose compares the numbers unchanged; only the set-up gets the remainder.
    struct Pose {
        u32 shown, seqA, seqB, seq, dir;
        bool changes;
    } poses[] = {
        {1, 0, 0, 0, 0, false},
        {1, 0, 0, 1, 0, true},
        {1, 0, 9, 0, 9, false},
        {1, 0, 1, 0, 9, true},
        {0, 0, 0, 5, 5, false},
        {1, 0xFFFF, 0, 0xFFFFFFFF, 0, false},
        {1, 0, 0xFFFF, 0, 0xFFFFFFFF, false},
        {1, 0x0201, 0, 1, 0, true}, // the low bytes alike: each halfword compared whole
        {1, 0, 0x0309, 0, 9, true},
    };
    for (const Pose& p : poses) {
        SCOPED_TRACE(testing::Message() << p.shown << " " << p.seq << " " << p.dir);
        ForgetCalls();
        Put16(kFigureState, p.shown << 8);
        Put16(kFigureObject + kObjSeqA, p.seqA);
        Put16(kFigureObject + kObjSeqB, p.seqB);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1FigureSetPose_routine, {p.seq, p.dir});
        if (p.changes) {
            ExpectCallList({{ObjRecSetup_routine.address, {kFigureObject, p.seq, p.dir % 8, 32, 13, 0, 1, 0}}});
            watch.ExpectChanges({fentest::At8(kFigureState + kIconPending, 1),
                                 fentest::At16(kFigureObject + kObjSeqA, p.seq),
                                 fentest::At16(kFigureObject + kObjSeqB, p.seq)});
        } else {
            ExpectCallList({});
            watch.ExpectUnchanged();
        }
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
        fentest::MemoryWatch hidden = WatchMemory();
        Call(c.hide, {});
        hidden.ExpectUnchanged(); // not shown: nothing
        ExpectCallList({});
        Put16(c.state, 0x0101);
        fentest::MemoryWatch hide = WatchMemory();
        Call(c.hide, {});
        hide.ExpectChanges({fentest::At16(c.state, 0)});
        ExpectCallList({{kOffScreen, {c.object}}});
        ForgetCalls();
        Put16(c.state, 0x0101);
        Put16(c.handle, 0xFEF3);
        fentest::MemoryWatch release = WatchMemory();
        Call(c.release, {});
        release.ExpectChanges({fentest::At16(c.state, 0)});
        // Hidden first; the signed handle given back.
        ExpectCallList({{kOffScreen, {c.object}}, {kReleaseEntry, {kTable, 0xFFFFFEF3u}}});
    }
}

TEST_F(Ov1LinkIconTest, LinkLevelKeepsOneToThreeAndTheIconFollowsItOncePollingIsOn) {
    for (u32 level : {0u, 1u, 2u, 3u, 4u, 0xFFFFu}) {
        LinkLevel(level);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov1LinkLevelGet_routine, {}).r0, level >= 1 && level <= 3 ? level : 0u) << level;
        watch.ExpectUnchanged();
    }
    LiveWork(0);
    Put16(kIconState, 0x0100);
    Put16(kFigureState, 0x0100);
    Put16(kIconObject + kObjSeqB, 2);
    Put16(kFigureObject + kObjSeqA, 0);
    Put16(kFigureObject + kObjSeqB, 0);
    LinkLevel(3);
    Put8(kWork + kXwPolling, 0);
    Put8(kWork + kXwDisconnect, 1); // the flag after it set: polling is read as its byte alone
    ForgetCalls();
    fentest::MemoryWatch off = WatchMemory();
    Call(Ov1LinkIconUpdate_routine, {});
    off.ExpectUnchanged(); // polling off
    ExpectCallList({});
    Put8(kWork + kXwPolling, 1);
    Plant32(kWork + kXwLinkLevel, 0x5A5A5A5A);
    fentest::MemoryWatch on = WatchMemory();
    Call(Ov1LinkIconUpdate_routine, {});
    // The figure already stands at (0, 0): only the icon changes, to level + 2.
    on.ExpectChanges({fentest::At32(kWork + kXwLinkLevel, 3), fentest::At8(kIconState + kIconPending, 1),
                      fentest::At16(kIconObject + kObjSeqA, 5), fentest::At16(kIconObject + kObjSeqB, 5)});
    ExpectCallList({{ObjRecSetup_routine.address, {kIconObject, 5, 0, 0, 12, 0, 1, 0}}});
    LinkLevel(0);
    Put16(kFigureObject + kObjSeqB, 4);
    ForgetCalls();
    Call(Ov1LinkIconUpdate_routine, {});
    ASSERT_EQ(Setups().size(), 2u);
    // (object, animation, second number, value, then the four stack words)
    const auto whole = [](const fentest::Call& c) {
        return std::vector<u32>{c.r0, c.r1, c.r2, c.r3, c.stack[0], c.stack[1], c.stack[2], c.stack[3]};
    };
    EXPECT_EQ(whole(Setups()[0]), (std::vector<u32>{kIconObject, 2, 0, 0, 12, 0, 1, 0}));
    EXPECT_EQ(whole(Setups()[1]), (std::vector<u32>{kFigureObject, 0, 0, 32, 13, 0, 1, 0}));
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
        EXPECT_EQ(CallChanging(Ov1LinkIdLookup_routine, {c.mode}, {}), c.id) << c.byte << " " << c.mode;
    }
}

} // namespace
} // namespace link_icon_test
