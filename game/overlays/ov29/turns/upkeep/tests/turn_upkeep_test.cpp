// Turn upkeep on the planted grid: the leader's view refresh on the two
// special area codes, the drains of the two-part value, the handled area
// code, and the pending tile's consequences by terrain code with the two
// warnings. The two-part arithmetic, the kind table, the status-mask
// rebuild (over empty status tables), the condition veneer, the message log
// with the naming, the status clears and the release of the special status
// near the party, the held-record test and the grid's repaint are the real
// routines (recorded, so that their calls show); the condition test behind
// the veneer's word, the status setter and the view, not translated, are
// doubled.
#include <string>
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace turn_upkeep_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kCode2Table = 0x02242000, kDrain = 0x02242100, kStatusTable = 0x02242200;
constexpr u32 kExemptKind = 321, kFirstWarning = 0x0D01, kSecondWarning = 0x0D02;
constexpr u32 kHas = EntityHasCondition_routine.address, kFlags62 = EntityFlags62_routine.address,
              kView = UpdateViewDisplay_routine.address, kRedraw = RedrawGridArea_routine.address,
              kMask = RefreshStatusMask_routine.address, kRelease = ReleaseSpecialBDNearParty_routine.address,
              kClearC4 = ClearStatusC4_routine.address, kClearBF = ClearStatusBF_routine.address,
              kSetBF = SetStatusBF_B_routine.address;

ov29real::Logged Line(u32 key, u32 id) { return {key, "T" + std::to_string(id)}; }

class TurnUpkeepTest : public EntityGridFixture,
                       public ov29conditions::WithConditions<TurnUpkeepTest>,
                       public fentest::ClibFormat<TurnUpkeepTest>,
                       public ov29services::MainServices<TurnUpkeepTest>,
                       public ov29real::WithMessageLog<TurnUpkeepTest>,
                       public ov29names::WithCreatureNames<TurnUpkeepTest>,
                       public grid_services::WithMessageArgs<TurnUpkeepTest> {
protected:
    using ov29names::WithCreatureNames<TurnUpkeepTest>::SlotText,
        ov29names::WithCreatureNames<TurnUpkeepTest>::UseCreatureNames;
    void SetUp() override {
        EntityGridFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        UseMessageLog();
        UseCreatureNames();
        UseEffectCues();
        UseConditionTest();
        Plant32(0x022E163C, GetTilePtr_routine.address);
        Plant32(0x022F9E8C, kCode2Table);
        Plant32(0x022F9E90, kExemptKind);
        Plant32(0x022F9E94, kDrain);
        Plant32(0x022F9E98, kFirstWarning);
        Plant32(0x022F9E9C, kSecondWarning);
        // UpdateViewDisplay (1) and SetStatusBF_B (user, target, 1, 0; 0) are
        // not translated; the grid's repaint runs on the overview map without
        // its glyphs.
        for (u32 a : {kView, kSetBF}) Ov29Double(a);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedraw, &RedrawGridArea);
        Ov29Through(kRelease, &ReleaseSpecialBDNearParty);
        Ov29Through(kClearC4, &ClearStatusC4);
        Ov29Through(kClearBF, &ClearStatusBF);
        for (u32 pool : {0x02306254u, 0x0230624Cu, 0x02306250u, 0x023063BCu}) Plant32(pool, pool & 0xFFFF);
        // The mask rebuild's fifteen status tables (all empty), points cap and state word.
        ov29status::PlantMaskTables([this](u32 a, u32 v) { Plant32(a, v); }, kStatusTable, 0, 8, 999,
                                    ov29status::NoBits);
        Ov29Through(kMask, &RefreshStatusMask);
        Ov29Through(kFlags62, &EntityFlags62);
        e = Stand(5, 4, 4);
        d = ActorData(5);
        Put16(d + kDataId, 12);
        NameActor(5);
        shown = {e};
    }
    // The held record: `id` in use, or none for 0.
    void Holds(u32 id) {
        Put8(d + kDataHeldItem + kGameRecFlags, id != 0 ? 1 : 0);
        Put16(d + kDataHeldItem + kGameRecId, id);
    }
    void Value(u32 whole, u32 thousandths) {
        Put16(d + kDataHalf146, whole);
        Put16(d + kDataHalf148, thousandths);
    }
    std::pair<u32, u32> Value() { return {Peek16(d + kDataHalf146), Peek16(d + kDataHalf148)}; }
    void Areas(u32 now, u32 handled, u32 flags = 1) {
        Put16(d + kDataHeldItem + kGameRecId, now);
        Put16(d + kDataAreaHandled, handled);
        Put8(d + kDataHeldItem + kGameRecFlags, flags);
    }
    u32 e = 0, d = 0;
};

TEST_F(TurnUpkeepTest, LeaderRefreshesTheViewOnTheSpecialAreas) {
    Put8(d + kDataLeader, 0x80); // any non-zero mark leads
    const struct {
        u32 now, handled;
        bool refresh;
    } cases[] = {{24, 0, true},
                 {0, 24, true},
                 {14, 3, true},
                 {3, 14, true},
                 {24, 24, false},
                 {5, 6, false},
                 {24, 14, true},
                 // Areas beyond a byte whose low bytes are 24 and 14 are other areas.
                 {0x118, 0, false},
                 {0, 0x10E, false},
                 // Both past 0x7FFF and alike: no change, no release.
                 {0x8005, 0x8005, false}};
    for (const auto& c : cases) {
        ForgetCalls();
        Areas(c.now, c.handled);
        Call(EntityTurnUpkeep_routine, {e});
        SCOPED_TRACE(testing::Message() << c.now << "/" << c.handled);
        // The view (1), then the repaint and the release, which take nothing.
        const std::vector<fentest::ArgList> once{{}}, none;
        ExpectCallsTo(kHas, {{e, 111}});
        ExpectCallsTo(kView, c.refresh ? std::vector<fentest::ArgList>{{1}} : none);
        if (c.refresh) {
            EXPECT_EQ(CallOrder().back(), c.now != c.handled ? kRelease : kRedraw);
        }
        ExpectCallsTo(kRedraw, c.refresh ? once : none);
        ExpectCallsTo(kRelease, c.now != c.handled ? once : none);
        EXPECT_EQ(Peek16(d + kDataAreaHandled), c.now) << "recorded as handled";
        ExpectCallsTo(kFlags62, {}); // leaders are not drained
    }
}

TEST_F(TurnUpkeepTest, OthersAreDrainedOrEmptiedByAreaCode) {
    const struct {
        u32 match; // the id of the entity's held record, which EntityFlags62 accepts; 0 none
        u32 whole, thousandths, wantWhole, wantThousandths;
    } cases[] = {
        {17, 3, 500, 0, 0},
        {17, 12, 250, 2, 250},
        {50, 10, 0, 0, 0},
        {50, 25, 999, 15, 999},
        {34, 12, 250, 0, 0},
        {0, 12, 250, 12, 250},
        {17, 0x1F4, 250, 0x1EA, 250},   // a whole part past a byte
        {17, 0x8005, 250, 0x7FFB, 250}, // and past 0x7FFF: both halves unsigned
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Value(c.whole, c.thousandths);
        Put16(d + kDataHalf148 + 2, 0xA55A); // the halfwords after the value and before it are not the value's
        Put16(d + kDataHalf146 - 2, 0x5AA5);
        Holds(c.match);
        fentest::MemoryWatch watch = WatchMemory();
        Call(EntityTurnUpkeep_routine, {e});
        // In the entity's data block (its status mask apart, which the mask
        // test sees): the drained value and the area recorded as handled.
        watch.ExpectChangesWithin({{d, d + kDataStatusMask}, {d + kDataStatusMask + 8, d + kDataBytes}},
                                  {fentest::At16(d + kDataHalf146, c.wantWhole),
                                   fentest::At16(d + kDataHalf148, c.wantThousandths),
                                   fentest::At16(d + kDataAreaHandled, c.match)});
        const std::vector<fentest::ArgList> want = c.match == 17 ? std::vector<fentest::ArgList>{{e, 17}}
                                                   : c.match == 50
                                                       ? std::vector<fentest::ArgList>{{e, 17}, {e, 50}}
                                                       : std::vector<fentest::ArgList>{{e, 17}, {e, 50}, {e, 34}};
        ExpectCallsTo(kFlags62, want);
        ExpectCallsTo(kView, {}); // only a leader's view is refreshed
    }
}

TEST_F(TurnUpkeepTest, MaskRefreshSwitchAndConditionOneEleven) {
    Holds(17);
    // Any non-zero switch byte rebuilds the mask after the drain.
    for (u32 sw : {0u, 1u, 4u, 0x80u}) {
        SCOPED_TRACE(sw);
        ForgetCalls();
        Value(30, 0);
        SetMs8(kMsByte78D, sw);
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
        Plant32(d + kDataStatusMask + 4, 0xFFFFFFFF);
        Call(EntityTurnUpkeep_routine, {e});
        ExpectCallsTo(kMask, sw != 0 ? std::vector<fentest::ArgList>{{e}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek32(d + kDataStatusMask + 4), sw != 0 ? 0u : 0xFFFFFFFFu) << "rebuilt from the empty tables";
        ExpectCallsTo(kHas, {{e, 111}});
    }

    // With condition 111 nothing is drained, but the area code is settled.
    ForgetCalls();
    Plant32(d + kDataStatusMask + 4, 0xFFFFFFFF);
    held[e] = {111};
    Areas(9, 4, 0);
    Call(EntityTurnUpkeep_routine, {e});
    EXPECT_EQ(Value(), std::make_pair(20u, 0u));
    ExpectCallsTo(kFlags62, {});
    ExpectCallsTo(kMask, {});
    EXPECT_EQ(Peek32(d + kDataStatusMask + 4), 0xFFFFFFFFu) << "not rebuilt";
    ExpectCallsTo(kRelease, {{}});
    EXPECT_EQ(Peek16(d + kDataAreaHandled), 0u) << "untracked: handled again every turn";
}

class PendingTileTest : public TurnUpkeepTest {
protected:
    void Pending(u32 code) {
        Put16(Tile(4, 4), 0x40 | code);
        Put8(d + kDataPendingTile, 1);
    }
    void Run() { Call(EntityStatusC4Event_routine, {e}); }
};

TEST_F(PendingTileTest, NothingWithoutTheFlagOrTheEntity) {
    Put16(Tile(4, 4), 2);
    Put8(kCode2Table, 1);
    Put8(d + kDataStatusC4, 1);
    Put8(d + kDataPendingTile, 0);
    CallChanging(EntityStatusC4Event_routine, {e}, {});
    Free(e);
    Put8(d + kDataPendingTile, 1);
    CallChanging(EntityStatusC4Event_routine, {e}, {});
    EXPECT_TRUE(CallOrder().empty());
}

TEST_F(PendingTileTest, CodeTwoSetsOrClearsTheBFStatus) {
    SetMs16(kMsLayoutId, 0xC3); // the layout's table byte, its id past a signed byte
    const struct {
        u32 tableValue, c4, bf, kind, mobility;
        bool clearC4, setBF, clearBF;
    } cases[] = {
        {1, 1, 0, 12, 0, true, true, false},      {1, 0, 0, 12, 0, false, true, false},
        {1, 1, 1, 12, 0, true, false, false},     {1, 0, 0, kExemptKind, 0, false, false, false},
        {1, 0, 0, 146, 0, false, false, false},   {1, 0, 0, 12, 4, false, false, false},
        {2, 1, 1, 12, 0, false, false, true},     {0, 0, 0, 12, 0, false, false, false},
        {1, 0, 0, 0x10C, 4, false, false, false}, // a kind beyond a byte: its own mobility
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Pending(2);
        Put8(kCode2Table + 0xC3, c.tableValue);
        Put8(d + kDataStatusC4, c.c4);
        Put8(d + kDataStatusC4 + 1, 0x5A); // the byte after it is not the status
        Put8(d + kDataStatusBF, c.bf);
        Put16(d + kDataId, c.kind);
        Put8(KindEntry(c.kind) + 22, c.mobility);
        Run();
        SCOPED_TRACE(testing::Message() << c.tableValue << c.c4 << c.bf << " " << c.kind << " " << c.mobility);
        const std::vector<fentest::ArgList> none;
        // (user, target, 1) and (user, target); the setter's fifth argument on the stack.
        ExpectCallsTo(kClearC4, c.clearC4 ? std::vector<fentest::ArgList>{{e, e, 1}} : none);
        ExpectCallsTo(kSetBF, c.setBF ? std::vector<fentest::ArgList>{{e, e, 1, 0, 0}} : none);
        ExpectCallsTo(kClearBF, c.clearBF ? std::vector<fentest::ArgList>{{e, e}} : none);
        // Status +0xC4 1 cleared with its message about the entity.
        EXPECT_EQ(Peek8(d + kDataStatusC4), c.clearC4 ? 0u : c.c4);
        const auto lines = TakeLogged();
        // Status +0xBF 1 cleared with its message.
        EXPECT_EQ(Peek8(d + kDataStatusBF), c.clearBF ? 0u : c.bf);
        std::vector<ov29real::Logged> want;
        if (c.clearC4) want.push_back(Line(e, 0x63BC));
        if (c.clearBF) want.push_back(Line(e, 0x6254));
        EXPECT_EQ(lines, want) << c.tableValue << c.c4 << c.bf;
        if (c.clearC4 || c.clearBF) {
            EXPECT_EQ(SlotText(kLogSecond, 0), ActorName(5)) << "the entity named";
        }
        EXPECT_EQ(Peek8(d + kDataPendingTile), 0u);
        Put8(KindEntry(c.kind) + 22, 0);
    }
}

TEST_F(PendingTileTest, LeaderOnCodeZeroDrainsWithWarnings) {
    Put8(d + kDataLeader, 0x80); // any non-zero mark leads
    const struct {
        u32 whole, thousandths, drainWhole, drainThousandths;
        std::pair<u32, u32> after;
        u32 text;
    } cases[] = {
        {20, 0, 0, 999, {19, 1}, 0},            // both round up to 20
        {20, 0, 1, 0, {19, 0}, kFirstWarning},  // below 20
        {20, 0, 11, 0, {9, 0}, kSecondWarning}, // below 10 replaces the first
        {10, 0, 0, 1, {9, 999}, 0},             // still 10 rounded up
        {10, 0, 1, 0, {9, 0}, kSecondWarning},
        {19, 500, 0, 600, {18, 900}, kFirstWarning}, // 19.5 rounds up to 20: the value before, rounded too
        {9, 500, 0, 600, {8, 900}, kSecondWarning},
        {9, 0, 1, 0, {8, 0}, 0}, // already below both
        {3, 0, 5, 0, {0, 0}, 0}, // never below (0, 0)
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Pending(0);
        Value(c.whole, c.thousandths);
        Put16(kDrain, c.drainWhole);
        Put16(kDrain + 2, c.drainThousandths);
        Run();
        EXPECT_EQ(Value(), c.after) << c.whole << "-" << c.drainWhole << "." << c.drainThousandths;
        EXPECT_EQ(TakeLogged(), c.text ? std::vector{Line(e, c.text)} : std::vector<ov29real::Logged>{})
            << c.whole << "-" << c.drainWhole;
        EXPECT_EQ(Peek8(d + kDataPendingTile), 0u);
    }
}

TEST_F(PendingTileTest, OtherCodesOnlyLowerTheFlag) {
    for (u32 code : {0u, 1u, 3u}) {
        ForgetCalls();
        Pending(code);
        Value(30, 0);
        Put8(d + kDataStatusBF, 1);
        CallChanging(EntityStatusC4Event_routine, {e}, {fentest::At8(d + kDataPendingTile, 0)});
        EXPECT_EQ(Value(), std::make_pair(30u, 0u)) << code;
        for (u32 a : {kClearC4, kSetBF, kClearBF}) ExpectCallsTo(a, {});
        EXPECT_TRUE(TakeLogged().empty()) << code;
    }
}

} // namespace
} // namespace turn_upkeep_test
