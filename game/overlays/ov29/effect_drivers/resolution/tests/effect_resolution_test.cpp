// One use of an effect on the real announcement, resolution mode, target
// list, conditions, names, log and frame waits: the failed and the blocked
// use, the number of passes, the stop flags, the repeat under condition 44,
// the random substitution and the take-over by a listening neighbour, the
// follow-ups (the real status clears and setter), with the real usability
// tests, list reordering, grid index row, once-flag and kind-1 occupant. The
// dispatch (every effect handler behind it), the effect animations and
// overlay 10's animation flag answer by their contracts.
#include <algorithm>

#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"

namespace effect_resolution_test {
namespace {
using namespace effect_drivers_fixture;

constexpr u32 kDispatch = DispatchEffectById_routine.address, kLead = PlayEffectLeadAnimation_routine.address,
              kUse = PlayEffectUseAnimation_routine.address, kClearC4 = ClearStatusC4_routine.address,
              kD0 = SetStatusD0_D_routine.address, kClearD2 = ClearStatusD2_routine.address,
              kAnnounce = AnnounceEffect_routine.address, kMark = MarkActionRecord_routine.address,
              kE0 = ClearStatusE0_routine.address;
constexpr u32 kRunState = 0x0229D000, kSecondary = 0x0229D100, kRandomIndex = 0x0229D140, kRandomTable = 0x0229D200,
              kKindTable = 0x0229D800, kStateTable = 0x0229D180;
constexpr u32 kPlainId = 30, kOtherId = 31;
constexpr u32 kMidTexts[] = {0x02322D24, 0x02322D2C, 0x02322D30, 0x02322D34,
                             0x02322D38, 0x02322D3C, 0x02322D40, 0x02322D5C};

class ResolveEffectMidTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        for (u32 pool : kMidTexts) Plant32(pool, Id(pool));
        Plant32(0x02322D44, kRunState);
        Fill(kRunState, 0x20, 0);
        Plant32(0x02322D58, kSecondary);
        Plant32(kSecondary, 0);
        Plant32(0x02322D1C, kRandomIndex);
        Plant32(0x02322D20, kRandomTable);
        Plant32(0x02322D28, kKindTable);
        Plant32(0x02322D18, 499); // the random substitution's id
        Plant32(0x02322D48, 498); // the double pass's id
        Plant32(0x02322D54, 497);
        Plant32(0x02322D60, 496);
        PlantS16(0x02322D4C, 50);
        PlantS16(0x02322D50, 0);          // no take-over unless a test asks
        Plant32(0x02324618, kStateTable); // the target check's state table: empty
        Put16(kStateTable, 0);
        OpenGrid();
        user = Stand(1, 10, 10, 2);
        u = Data(user);
        CacheLeader(user);
        Def(kPlainId, {{13, 2}}); // two passes by its definition
        Def(kOtherId, {{13, 1}});
        // Target code 0x72: the user itself, accepted; class 0: dispatched.
        for (u32 id : {kPlainId, kOtherId, 498u, 499u, 119u, 137u}) DefCodes(id, 0x72, 0);
        D = kRecords;
        PutInst(D, kPlainId, 1, 4);
        UseDispatcherContracts(user);
        Ov29Through(kAnnounce, &AnnounceEffect);
        Ov29Through(kMark, &MarkActionRecord);
        Ov29Through(kClearD2, &ClearStatusD2);
        // The follow-ups' status routines for real, recorded: their order
        // and arguments are this routine's.
        Ov29Through(kClearC4, &ClearStatusC4);
        Ov29Through(kD0, &SetStatusD0_D);
        Ov29Through(kE0, &ClearStatusE0);
        // The floor lets the user act (no blocked turn, no floor end), and
        // the user holds no status that keeps it from acting.
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsFloorFlag00F, 0);
        PlantZero(u + kDataStatusBD, 1);
        PlantZero(u + kDataByte104, 1);
        // No effective condition but those a test gives (on an area that
        // leaves the party's in force), no use counted yet.
        PlantZero(u + kDataCondEffective, 16);
        SetMs8(kMsAreaProperty012, 0);
        PlantZero(u + 0x15D, 1);
        Forget();
    }
    u32 Run(u32 markUsed, u32 msgValue, u32 relaxed, u32 countUse, u32 inst) {
        Forget();
        dispatched.clear();
        return CallWith(ResolveEffectMid_routine.address, {user, markUsed, msgValue, relaxed}, {countUse, inst}).r0;
    }
    // The display wait's frames (tag 74), apart from the animation wait's.
    u32 DisplayWaits() {
        u32 n = 0;
        for (const auto& c : CallsTo(ModeWaitFrame_routine.address)) n += c.r0 == 74 ? 1 : 0;
        return n;
    }
    u32 user = 0, u = 0, D = 0;
};

TEST_F(ResolveEffectMidTest, AFailedUseSaysSoAndLeavesTheRunStateAlone) {
    Unusable(D);
    PlantDistinct(kRunState, 0x20, 6);
    Ov29Through(ModeWaitFrames_routine.address, &ModeWaitFrames); // recorded, so that its tag shows
    for (u32 msgValue : {0u, 7u}) {
        Forget();
        dispatched.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(ResolveEffectMid_routine.address, {user, 1, msgValue, 0}, {0, D}).r0, 0u) << msgValue;
        // Neither the run state nor the user's data nor the entry touched.
        watch.ExpectChangesWithin({{kRunState, kRunState + 0x20}}, {});
        watch.ExpectChangesWithin({{u, u + kDataBytes}}, {});
        watch.ExpectChangesWithin({{D, D + 8}}, {});
        EXPECT_TRUE(dispatched.empty());
        EXPECT_TRUE(CallsTo(kMark).empty()) << "not marked used";
        // The use text (the definition's own, text 3860 + its halfword +0x18,
        // or the one for a value), then the failure.
        EXPECT_EQ(LoggedIds(),
                  (std::vector<u32>{msgValue ? Id(0x02322D34) : 3860, Id(msgValue ? 0x02322D40 : 0x02322D3C)}))
            << msgValue;
        ExpectCallsTo(ModeWaitFrames_routine, {{10, 0x3F}}); // (frames, tag) between the two texts
    }
    // In the effect's prepared state (its row of the state table holds the
    // user's +0xD2): the state's use text, and the lift mode taken down.
    Put16(kStateTable, kPlainId);
    Put8(kStateTable + 2, 0x85);
    Put16(kStateTable + 4, 0);
    Put8(u + kDataStatusD2, 0x85);
    Put8(u + kDataLiftMode, 0x5A);
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallWith(ResolveEffectMid_routine.address, {user, 1, 0, 0}, {0, D}).r0, 0u);
    watch.ExpectChangesWithin({{u, u + kDataBytes}, {kRunState, kRunState + 0x20}, {D, D + 8}},
                              {fentest::At8(u + kDataLiftMode, 0)});
    EXPECT_EQ(LoggedIds(), (std::vector<u32>{Id(0x02322D30), Id(0x02322D3C)}));
    EXPECT_TRUE(CallsTo(kMark).empty());
}

TEST_F(ResolveEffectMidTest, StatusF3BlocksAnEffectWhoseByte18IsSet) {
    Put8(u + kDataStatusF3, 1);
    Def(kPlainId, {{13, 2}, {18, 1}});
    Ov29Through(ModeWaitFrames_routine.address, &ModeWaitFrames);
    EXPECT_EQ(Run(1, 0, 0, 0, D), 0u);
    EXPECT_TRUE(dispatched.empty());
    const auto logged = LoggedIds();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), Id(0x02322D38));
    ExpectCallsTo(ModeWaitFrames_routine, {{10, 0x3F}});
    Def(kPlainId, {{18, 0}});
    EXPECT_EQ(Run(1, 0, 0, 0, D), 1u) << "byte 18 clear: not blocked";
    EXPECT_EQ(dispatched.size(), 2u);
}

TEST_F(ResolveEffectMidTest, ThePassesFollowTheDefinitionConditionsAndTheDoublePass) {
    // Two passes by the definition's byte 13; the first announces with the use text.
    // The run state's words, left by an earlier use, are cleared whole first.
    for (u32 w : {0x08u, 0x0Cu, 0x10u, 0x14u}) Plant32(kRunState + w, 0x5A5A0000 | (0x1234 + w));
    // So is the secondary entity an earlier use left.
    Plant32(kSecondary, user);
    EXPECT_EQ(Run(1, 0, 0, 1, D), 1u);
    EXPECT_EQ(Peek32(kSecondary), 0u);
    ASSERT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(dispatched[0].countUse, 1u);
    EXPECT_EQ(Peek32(kRunState + 0x10), 2u) << "one per dispatched pass";
    for (u32 w : {0x08u, 0x0Cu, 0x14u}) {
        EXPECT_EQ(Peek32(kRunState + w), 0u) << w;
    }
    const auto announced = CallsTo(kAnnounce);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_NE(announced[0].r2, 0u) << "the use text with the first pass";
    EXPECT_EQ(announced[1].r2, 0u);
    EXPECT_EQ(announced[0].stack[1], 1u);
    EXPECT_EQ(announced[1].stack[1], 0u);
    ExpectCallsTo(kMark, {{user, D}});
    // The user named first, in slot 0 of the message block by its data block
    // (no unread text, no style), again with each pass's announcement.
    ExpectCallsTo(FormatCreatureName_routine, std::vector<fentest::ArgList>(2, {kSecond + kSsParams, 0, u, 0, 0}));
    EXPECT_EQ(Peek8(u + 0x15D), 1u) << "the use counter";
    for (auto [before, after] : {std::pair{3u, 4u}, {4u, 4u}}) {
        Put8(u + 0x15D, before);
        Run(1, 0, 0, 1, D);
        EXPECT_EQ(Peek8(u + 0x15D), after) << "the use counter stops at 4";
    }
    // The pass counter is a whole word: one the first pass's handler left
    // past a halfword goes on counting.
    onDispatch = [](u32*) {
        if (RecompRead32(kRunState + 0x10) == 1) RecompWrite32(kRunState + 0x10, 0x0001FFFF);
    };
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(Peek32(kRunState + 0x10), 0x00020000u);
    onDispatch = nullptr;
    // Each pass hands the frame's target list, the user and the instance to
    // the announcement and the dispatch, with the message value and the
    // count flag as given: a value and a flag apart from each other and
    // from the first-pass flag.
    for (auto [msgValue, countUse] : {std::pair{0u, 1u}, {7u, 0u}}) {
        SCOPED_TRACE(msgValue);
        Run(1, msgValue, 0, countUse, D);
        const auto dispatches = CallsTo(kDispatch);
        ASSERT_EQ(dispatches.size(), 2u);
        const u32 list = dispatches[0].r0;
        EXPECT_LT(list, callSp);
        EXPECT_GE(list, callSp - 0x24 - 0x13C) << "the list is in the driver's frame";
        ExpectCallsTo(kDispatch, {{list, user, D, msgValue, countUse}, {list, user, D, msgValue, countUse}});
        const auto said = CallsTo(kAnnounce);
        ASSERT_EQ(said.size(), 2u);
        // The use text: the definition's own without a value, else the value's.
        EXPECT_EQ(String(said[0].r2), msgValue ? "T" + std::to_string(Id(0x02322D34) & 0xFFFF) : "T3860");
        ExpectCallsTo(kAnnounce, {{user, D, said[0].r2, list, msgValue, 1}, {user, D, 0, list, msgValue, 0}});
    }
    Put8(u + 0x15D, 1); // the counter as the first use left it
    // Condition 91 with byte 13 zero: five passes.
    Def(kPlainId, {{13, 0}});
    conditions[user] = {91};
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 5u);
    EXPECT_EQ(Peek8(u + 0x15D), 1u) << "no use counted";
    conditions.clear();
    // The double-pass id with condition 43: two passes, whatever byte 13 says.
    Def(498, {{13, 7}});
    PutInst(D, 498, 1, 4);
    ConditionB(user, 43);
    conditions[user] = {91};
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 2u);
    // With condition 40 instead the double pass takes a draw below the
    // chance (50); at the chance byte 13's seven passes run.
    ConditionB(user, 43, false);
    ConditionB(user, 40);
    for (auto [draw, passes] : {std::pair{49u, 2u}, {50u, 7u}, {0u, 2u}}) {
        PlantDraws({Draw{100, draw}});
        EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
        EXPECT_EQ(dispatched.size(), passes) << draw;
    }
    // The chance is a signed halfword: 0x132 lets 99 through, -206 nothing.
    for (auto [chance, draw, passes] : {std::tuple{0x132u, 99u, 2u}, {0xFF32u, 0u, 7u}}) {
        PlantS16(0x02322D4C, chance);
        PlantDraws({Draw{100, draw}});
        EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
        EXPECT_EQ(dispatched.size(), passes) << std::hex << chance;
    }
    PlantS16(0x02322D4C, 50);
    ConditionB(user, 40, false);
    PlantDraws({Draw{100, 0}});
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 7u) << "neither condition: no double pass";
}

TEST_F(ResolveEffectMidTest, UnderTheOnceFlagTheSixListedIdsGoForwardInstead) {
    constexpr u32 kForwarded = 0x0229B980, kConstant = 0x5A3C1E27;
    Plant32(0x023383B4, kForwarded);
    Plant32(0x023383B8, kConstant);
    Spy(kForwarded);
    const struct {
        u32 flag, id;
        bool forwarded;
    } cases[] = {{1, 497, true},  {1, 204, true},  {1, 205, true},       {1, 206, true},
                 {1, 153, true},  {1, 254, true},  {1, kPlainId, false}, {1, 203, false},
                 {1, 207, false}, {0, 204, false}, {0, 497, false}};
    for (const auto& c : cases) {
        DefCodes(c.id, 0x72, 0);
        Def(c.id, {{13, 1}});
        PutInst(D, c.id, 1, 4);
        SetMs8(kMsByte12AFC, c.flag);
        EXPECT_EQ(Run(0, 0, 0, 0, D), 1u) << c.id;
        EXPECT_EQ(dispatched.size(), c.forwarded ? 0u : 1u) << c.flag << " " << c.id;
        if (c.forwarded)
            ExpectCallsTo(kForwarded, {{user, kConstant}});
        else
            ExpectCallsTo(kForwarded, {});
    }
}

TEST_F(ResolveEffectMidTest, AStopFlagLeftByAnEarlierUseStopsEveryPass) {
    Put8(kRunState + 4, 1);
    Put8(kRunState + 1, 1);
    Put8(kRunState + 5, 1);
    Plant32(kRunState + 0x18, 3);
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_TRUE(dispatched.empty());
    EXPECT_EQ(Peek8(kRunState + 1), 0u) << "cleared before the first pass";
    EXPECT_EQ(Peek8(kRunState + 5), 0u) << "cleared too: no follow-up asked for";
    EXPECT_EQ(Peek8(kRunState + 4), 1u) << "not cleared by the driver";
    EXPECT_EQ(Peek32(kRunState + 0x18), 3u);
    EXPECT_TRUE(CallsTo(kClearC4).empty());
}

TEST_F(ResolveEffectMidTest, AHandlerStopsTheNextPassAndAsksForTheD0FollowUp) {
    onDispatch = [](u32*) {
        RecompWrite8(kRunState + 1, 1);
        RecompWrite8(kRunState + 2, 1);
        RecompWrite8(kRunState + 5, 1);
    };
    PlantZero(u + 0x108, 1); // set only when it was 0
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(OrderOf({kClearC4, kE0, kD0}), (std::vector<u32>{kClearC4, kE0, kD0}));
    ExpectCallsTo(kClearC4, {{user, user, 1}}); // (actor, target, message flag)
    ExpectCallsTo(kE0, {{user, user}});
    ExpectCallsTo(kD0, {{user, user, 0, 0}}); // (user, target, message flag, check only)
    EXPECT_EQ(Peek8(u + 0x108), 1u);
    EXPECT_EQ(Peek8(u + kDataStatusD0), 2u) << "the user lowered to +0xD0 value 2";
}

TEST_F(ResolveEffectMidTest, TheRelaxedFlagOrIds25And227PassAnBDHoldBy) {
    // +0xBD of 1 holds the user: no pass, unless the relaxed test (by the
    // flag or by the id) lets +0xBD among 1, 3, 5 through; a +0xC4 hold
    // stops the relaxed test too.
    const struct {
        u32 relaxed, id, bd, c4, passes;
    } cases[] = {{0, kPlainId, 1, 0, 0}, {1, kPlainId, 1, 0, 2}, {0, 25, 1, 0, 1},       {0, 227, 1, 0, 1},
                 {0, 26, 1, 0, 0},       {0, 9, 1, 0, 0},        {1, kPlainId, 6, 0, 2}, {0, kPlainId, 6, 0, 0},
                 {1, kPlainId, 0, 1, 0}, {0, 227, 0, 3, 0}};
    for (const auto& c : cases) {
        if (c.id != kPlainId) {
            DefCodes(c.id, 0x72, 0);
            Def(c.id, {{13, 1}});
        }
        PutInst(D, c.id, 1, 4);
        Put8(u + kDataStatusBD, c.bd);
        Put8(u + kDataStatusC4, c.c4);
        EXPECT_EQ(Run(0, 0, c.relaxed, 0, D), 1u) << c.relaxed << " " << c.id << " " << c.bd;
        EXPECT_EQ(dispatched.size(), c.passes) << c.relaxed << " " << c.id << " " << c.bd;
    }
}

TEST_F(ResolveEffectMidTest, RequestsBesideTheStopFlagsStopNoPass) {
    // The D0 request (+0) and the C4 clear (+5) sit next to the two stop
    // bytes: a handler leaving them set still gets its second pass. Byte +3,
    // beside the D0 follow-up's byte +2, asks for no follow-up.
    onDispatch = [](u32*) {
        RecompWrite8(kRunState + 0, 1);
        RecompWrite8(kRunState + 3, 1);
        RecompWrite8(kRunState + 5, 1);
    };
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(Peek32(kRunState + 0x10), 2u);
    ExpectCallsTo(kD0, {});
}

TEST_F(ResolveEffectMidTest, Condition44RepeatsAPassThatCameToSomething) {
    ConditionB(user, 44);
    Put8(u + kDataStatusD2, 5);                                         // neither 1 nor 11: the repeat holds
    Ov29Through(EffectResolveMode_routine.address, &EffectResolveMode); // recorded: each repeat asks afresh
    u32 passes = 0;
    onDispatch = [&](u32*) {
        if (passes++ < 2) RecompWrite8(u + 0x154, 1); // the first two passes hit
    };
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 4u) << "two repeats, then the two passes of the definition";
    ExpectCallsTo(EffectResolveMode_routine.address, {{user, D, 1}, {user, D, 0}, {user, D, 0}});
    EXPECT_EQ(Peek8(D + kEeUses), 2u) << "the count lowered per repeat";
    EXPECT_EQ(Peek32(kRunState + 0x18), static_cast<u32>(-2));
    ExpectCallsTo(kClearD2, {{user, 0}, {user, 0}}); // the passes that came to nothing
    // A repeat keeps the pass index: it announces as the first pass did,
    // without the use text, which only the very first announcement shows.
    const auto said = CallsTo(kAnnounce);
    ASSERT_EQ(said.size(), 4u);
    const u32 list = said[0].r3;
    ExpectCallsTo(kAnnounce, {{user, D, said[0].r2, list, 0, 1},
                              {user, D, 0, list, 0, 1},
                              {user, D, 0, list, 0, 1},
                              {user, D, 0, list, 0, 0}});
    EXPECT_NE(said[0].r2, 0u);
    // Status +0xD2 value 1 turns the repeat off: the count stays.
    PutInst(D, kPlainId, 1, 1);
    Put8(u + kDataStatusD2, 1);
    passes = 0;
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(Peek8(D + kEeUses), 1u);
}

TEST_F(ResolveEffectMidTest, TheRandomSubstituteIsAnnouncedWithTheOriginalAndDispatched) {
    PutInst(D, 499, 0x11, 3, 0x0104);
    for (u32 k = 0; k < 168; k++) Put16(kRandomTable + 8 * k, 100 + k);
    Def(100 + 37, {{13, 1}, {8, 1}}); // a base count of 1: the substitute is usable
    PlantDraws({Draw{168, 37}});
    Ov29Through(StreamRandBelow_routine.address, &StreamRandBelow); // recorded: the bound asked for
    EXPECT_EQ(Run(1, 0, 0, 0, D), 1u);
    ASSERT_FALSE(CallsTo(StreamRandBelow_routine.address).empty());
    EXPECT_EQ(CallsTo(StreamRandBelow_routine.address)[0].r0, 168u) << "one of the table's 168 entries";
    EXPECT_EQ(Peek32(kRandomIndex), 37u) << "the draw stored";
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].id, 137u);
    const auto announced = CallsTo(kAnnounce);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].r1, D) << "the substitution announced with D";
    EXPECT_EQ(announced[0].r0, user);
    EXPECT_EQ(String(announced[0].r2), "T" + std::to_string(Id(0x02322D24) & 0xFFFF)) << "the substitution's text";
    EXPECT_NE(announced[1].r1, D);
    const u32 sub = announced[1].r1;
    // Both on the frame's list, each the first announcement of its instance.
    const u32 list = CallsTo(kDispatch)[0].r0;
    ExpectCallsTo(kAnnounce, {{user, D, announced[0].r2, list, 0, 1}, {user, sub, announced[1].r2, list, 0, 1}});
    ExpectCallsTo(kDispatch, {{list, user, sub, 0, 0}});
    EXPECT_EQ(Peek8(sub), 0x11u) << "byte +0 from D";
    EXPECT_EQ(Peek16(sub + 2), 0x0104u) << "the flags from D";
    ExpectCallsTo(kMark, {{user, D}}); // D marked, not its substitute
}

TEST_F(ResolveEffectMidTest, TheGridKindsSubstituteTakesItsTableRow) {
    PutInst(D, 119, 1, 3);
    Put16(kKindTable + 8 * 4, kOtherId);
    Def(kOtherId, {{8, 1}});
    SetMs16(kMsLayoutId, 4); // the grid index row 4
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].id, kOtherId);
    const auto announced = CallsTo(kAnnounce);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ((std::vector<u32>{announced[0].r0, announced[0].r1}), (std::vector<u32>{user, D}));
    EXPECT_EQ(String(announced[0].r2), "T" + std::to_string(Id(0x02322D2C) & 0xFFFF)) << "the substitution's text";
}

TEST_F(ResolveEffectMidTest, AListeningNeighbourMayTakeTheEffectOver) {
    // Target code 0x22: the eight tiles around the user, all accepted.
    DefCodes(kPlainId, 0x22, 0);
    const u32 x = Stand(5, 11, 10);
    const u32 far = Stand(6, 10, 13);
    ConditionB(x, 36);
    ConditionB(far, 36);
    PlantS16(0x02322D50, 0x100); // past a byte: above every draw
    PlantDraws({Draw{100, 10}});
    // The code lookup by its contract (which 0: 0x22, else the code-1 halfword, 0), leaving
    // r2 non-zero: both lookups of the take-over test (the last two) ask for code 0 themselves.
    const u32 kCode = DefInstTargetCode_routine.address;
    Ov29Fake(kCode, [](u32* r) {
        r[0] = r[2] == 0 ? 0x22 : 0;
        r[2] = 1;
    });
    // Recorded: the existence test reads the kind word of a neighbour one byte off as its own.
    Ov29Through(EntityExists_at_02321438_routine.address, &EntityExists);
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // recorded: who is named
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_TRUE(dispatched.empty()) << "taken over";
    {
        // The take-over's message names (slot, entity, style) the neighbour, then the user.
        const auto names = CallsTo(FormatEntityName_routine.address);
        ASSERT_GE(names.size(), 2u);
        const auto& a = names[names.size() - 2];
        const auto& b = names.back();
        EXPECT_EQ((std::vector<u32>{a.r0, a.r1, a.r2, b.r0, b.r1, b.r2}), (std::vector<u32>{0, x, 0, 1, user, 0}));
    }
    // The two target-check tests of the user (usability, use message), the
    // pass's own, then the scan's of its one listed neighbour.
    ExpectCallsTo(EntityExists_at_02321438_routine, {{user}, {user}, {user}, {x}});
    const auto codes = CallsTo(kCode);
    // Every lookup (user, entry, which): the resolution mode's three with which 1, then
    // three with which 0, the last two the take-over test's.
    fentest::detail::CompareCalls(codes,
                                  {{kCode, {user, D, 1}},
                                   {kCode, {user, D, 1}},
                                   {kCode, {user, D, 1}},
                                   {kCode, {user, D, 0}},
                                   {kCode, {user, D, 0}},
                                   {kCode, {user, D, 0}}},
                                  "of the pass");
    const auto logged = LoggedIds();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), Id(0x02322D5C));
    // A chance of 0 or below (a signed halfword) never lets it: both passes
    // dispatch with the neighbour listed, whatever the draw.
    for (u32 chance : {0u, 0xFFFFu, 0x8000u}) {
        SCOPED_TRACE(chance);
        PlantS16(0x02322D50, chance);
        PlantDraws({Draw{100, 10}});
        EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
        ASSERT_EQ(dispatched.size(), 2u);
        EXPECT_EQ(dispatched[0].list, std::vector<u32>{x});
    }
    // Condition 31 of the user keeps the neighbour out of it.
    PlantS16(0x02322D50, 100);
    conditions[user] = {31};
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 2u);
    // The take-over lookups (those after the list's own) answer a code of their own: only
    // the listed groups draw the chance, 0x60 only with a low nibble of 0.
    conditions[user] = {};
    PlantS16(0x02322D50, 0x100);
    const size_t listLookups = codes.size() - 2;
    size_t lookups = 0;
    u32 takeCode = 0;
    Ov29Fake(kCode, [&](u32* r) {
        const bool own = lookups++ < listLookups;
        r[0] = r[2] != 0 ? 0 : own ? 0x22 : takeCode;
        r[2] = 1;
    });
    const struct {
        u32 code;
        bool takes;
    } takeCodes[] = {{0x00, true},  {0x0F, true},  {0x10, true},  {0x2F, true},  {0x40, true},
                     {0x5F, true},  {0x60, true},  {0x7F, true},  {0x8F, true},  {0x90, true},
                     {0x160, true}, {0x30, false}, {0x61, false}, {0x6F, false}, {0xA0, false},
                     {0xB0, false}, {0xC0, false}, {0xD0, false}, {0xE0, false}, {0xF0, false}};
    for (const auto& c : takeCodes) {
        takeCode = c.code;
        lookups = 0;
        PlantDraws({Draw{100, 10}});
        EXPECT_EQ(Run(0, 0, 0, 0, D), 1u) << std::hex << c.code;
        EXPECT_EQ(DrawsTaken(), c.takes ? 1u : 0u) << std::hex << c.code;
        if (c.takes) {
            EXPECT_TRUE(dispatched.empty()) << std::hex << c.code;
        } else {
            ASSERT_FALSE(dispatched.empty()) << std::hex << c.code;
            EXPECT_EQ(dispatched[0].list, std::vector<u32>{x}) << std::hex << c.code;
        }
    }
}

TEST_F(ResolveEffectMidTest, AnEmptyListAfterTheFirstPassEndsThePasses) {
    DefCodes(kPlainId, 0x22, 0);
    const u32 x = Stand(5, 11, 10);
    onDispatch = [&](u32*) { RecompWrite32(Tile(11, 10) + kTrOccupant, 0); };
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].list, std::vector<u32>{x});
}

// The id of the fifth pool word marks the user's byte +0x170 before its
// dispatch; another id leaves it.
TEST_F(ResolveEffectMidTest, TheHiddenDrawIdMarksItsUserBeforeTheDispatch) {
    Def(496, {{13, 1}});
    DefCodes(496, 0x72, 0);
    for (u32 id : {496u, kOtherId}) {
        PutInst(D, id, 1, 4);
        Put8(u + kDataByte170, 0);
        Put8(u + kDataByte170 + 1, 0x5A); // its neighbour kept
        u32 atDispatch = 0xFF;
        onDispatch = [&](u32*) { atDispatch = Peek8(u + kDataByte170); };
        EXPECT_EQ(Run(1, 0, 0, 0, D), 1u) << id;
        ASSERT_EQ(dispatched.size(), 1u) << id;
        EXPECT_EQ(atDispatch, id == 496 ? 1u : 0u) << id;
        EXPECT_EQ(Peek8(u + kDataByte170 + 1), 0x5Au) << id;
    }
}

// Id 9 faces a drawn direction before each pass, and its later pass goes on
// with an empty list.
TEST_F(ResolveEffectMidTest, Id9FacesADrawnDirectionBeforeEachPass) {
    Def(9, {{13, 2}});
    DefCodes(9, 0x22, 0);
    PutInst(D, 9, 1, 4);
    const u32 x = Stand(5, 11, 10); // gone after the first pass
    Put8(u + kDataDirection, 1);
    PlantDraws({Draw{8, 2}, Draw{8, 4}});
    std::vector<u32> facings;
    onDispatch = [&](u32*) {
        facings.push_back(RecompRead8(u + kDataDirection));
        RecompWrite32(Tile(11, 10) + kTrOccupant, 0);
    };
    Ov29Through(ComputeFrontTile_routine.address, &ComputeFrontTile);       // recorded: whose front tile
    Ov29Through(MoveEntityToListEnd_routine.address, &MoveEntityToListEnd); // recorded: whose place in the list
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    {
        // Each pass's list (the one dispatched) with the user put last in it.
        const auto lists = CallsTo(DispatchEffectById_routine.address);
        ASSERT_EQ(lists.size(), 2u);
        ExpectCallsTo(MoveEntityToListEnd_routine.address, {{lists[0].r0, user}, {lists[1].r0, user}});
    }
    ASSERT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(dispatched[0].list, std::vector<u32>{x});
    EXPECT_EQ(dispatched[1].list, std::vector<u32>{});
    EXPECT_EQ(facings, (std::vector<u32>{2, 4}));
    // The user's front tile worked out afresh after each turn.
    ExpectCallsTo(ComputeFrontTile_routine.address, {{user}, {user}});
}

// An entity an effect names as its secondary during a pass (here at the
// announcement) is handed to the leader's check after it; a pass that names
// none hands nothing on, as the word is cleared before each pass.
TEST_F(ResolveEffectMidTest, TheSecondaryEntityOfAPassIsHandedOnAfterItsAnnouncement) {
    const u32 kFocus = FocusViewIfUnseen_routine.address;
    Ov29Double(kFocus); // (entity), its result not used
    const u32 other = Stand(5, 12, 12);
    // A pointer whose low halfword is 0 is an entity all the same.
    for (u32 second : {other, 0x022B0000u}) {
        SCOPED_TRACE(second);
        u32 pass = 0;
        Ov29Through(kAnnounce, &AnnounceEffect, [&, second](u32*) {
            if (pass++ == 0) RecompWrite32(kSecondary, second);
        });
        EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
        EXPECT_EQ(dispatched.size(), 2u);
        ExpectCallsTo(kFocus, {{second}});
        EXPECT_EQ(OrderOf({kAnnounce, kFocus, kDispatch}),
                  (std::vector<u32>{kAnnounce, kFocus, kDispatch, kAnnounce, kDispatch}));
    }
}

TEST_F(ResolveEffectMidTest, AUserThatVanishesEndsWithoutTheFollowUps) {
    Put8(kRunState + 5, 1);
    onDispatch = [this](u32*) {
        RecompWrite32(user + kEntKind, 0);
        RecompWrite8(kRunState + 5, 1);
        RecompWrite8(kRunState + 2, 1); // the D0 follow-up asked for too
    };
    PlantZero(u + 0x108, 1); // set only when it was 0
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 1u);
    // A vanished user after the dispatch runs them: the C4 clear and its
    // report, not the D0 follow-up of a user that is gone.
    ExpectCallsTo(kClearC4, {{user, user, 1}});
    ExpectCallsTo(kE0, {{user, user}});
    ExpectCallsTo(kD0, {});
    EXPECT_EQ(Peek8(u + 0x108), 0u);
    // The mode ending between passes returns at once.
    Plant32(user + kEntKind, kKindActor);
    onDispatch = [this](u32*) { SetMs8(kMsTurnsBlocked, 1); };
    EXPECT_EQ(Run(0, 0, 0, 0, D), 1u);
    EXPECT_EQ(dispatched.size(), 1u);
    for (u32 followUp : {kClearC4, kE0, kD0}) ExpectCallsTo(followUp, {}); // skipped
}

TEST_F(ResolveEffectMidTest, AKind1UsersBusyDisplayIsAwaitedAfterEachPass) {
    // Frame n of the wait clears the running bit (kStop) or the user's kind
    // (kGone); 0 never.
    enum { kNone, kStop, kGone };
    // A first use moves the status panel to the user, with frames of its own.
    Put8(user + kEntAnimStep, 0);
    Run(0, 0, 0, 0, D);
    // Recorded: the running test rounds a record one byte off down to the user's own.
    Through(ObjRecIsRunning_routine.address, &ObjRecIsRunning);
    const struct {
        u32 step, object, when, what, frames, passes, tests;
    } cases[] = {
        {1, 0x8000, 2, kStop, 2, 2, 3 + 1},
        {1, 0xA000, 0, kNone, 0, 2, 1 + 1}, // finished: no wait
        {1, 0x8000, 0, kNone, 200, 2, 200}, // at most 100 frames a pass
        {0, 0x8000, 0, kNone, 0, 2, 0},
        {1, 0x8000, 2, kGone, 2, 1, 2}, // gone while waiting: no second pass, nor a third test
    };
    for (const auto& c : cases) {
        Plant32(user + kEntKind, kKindActor);
        Put8(user + kEntAnimStep, c.step);
        Put16(user + kEntObject, c.object);
        u32 frames = 0;
        Ov29Through(ModeWaitFrame_routine.address, &ModeWaitFrame, [&, c](u32* r) {
            if (r[0] != 74 || ++frames != c.when) return;
            if (c.what == kStop) RecompWrite16(user + kEntObject, 0xA000);
            if (c.what == kGone) RecompWrite32(user + kEntKind, 0);
        });
        EXPECT_EQ(Run(0, 0, 0, 0, D), 1u) << c.frames;
        EXPECT_EQ(dispatched.size(), c.passes) << c.frames;
        EXPECT_EQ(DisplayWaits(), c.frames);
        // Each test of the user's own object record.
        ExpectCallsTo(ObjRecIsRunning_routine, std::vector<fentest::ArgList>(c.tests, {user + kEntObject}));
    }
    // A user of another kind never waits.
    Plant32(user + kEntKind, 2);
    Put8(user + kEntAnimStep, 1);
    Put16(user + kEntObject, 0x8000);
    Run(0, 0, 0, 0, D);
    EXPECT_EQ(DisplayWaits(), 0u);
}

TEST_F(ResolveEffectMidTest, TheResolutionModeFollowsTheTargetClass) {
    const struct {
        u32 code1, id, mode;
    } cases[] = {
        {0x00, kPlainId, 0}, {0x50, kPlainId, 10}, {0x80, kPlainId, 1}, {0x90, kPlainId, 2},
        {0x90, 8, 0},        {0x70, kPlainId, 0},  {0x90, 0x108, 2}}; // not id 8 of the class map's set, past a byte
    const u32 kCode = DefInstTargetCode_routine.address;
    Ov29Through(kCode, &DefInstTargetCode);
    for (const auto& c : cases) {
        DefCodes(c.id, 0, c.code1);
        PutInst(D, c.id);
        Forget();
        EXPECT_EQ(CallChanging(EffectResolveMode_routine, {user, D, 1}, {}), c.mode)
            << std::hex << c.code1 << " " << c.id;
        // Its lookups (user, entry, code 1), one more for the class map's test.
        const size_t own = c.code1 == 0x90 ? 4 : 3;
        const auto codes = CallsTo(kCode);
        fentest::detail::CompareCalls(codes, std::vector<fentest::CallRow>(own, {kCode, {user, D, 1}}),
                                      "of the mode");
    }
    // The class map's literal id past a signed halfword: matched unsigned.
    Plant32(0x02014CE8, 0x8200);
    DefCodes(0x8200, 0, 0x90);
    PutInst(D, 0x8200);
    EXPECT_EQ(CallChanging(EffectResolveMode_routine, {user, D, 1}, {}), 0u) << "id 0x8200 of the class map's set";
    DefCodes(8, 0, 0x90);
    PutInst(D, 8);
    EXPECT_EQ(CallChanging(EffectResolveMode_routine, {user, D, 0}, {}), 2u) << "the class map only with the flag";
    // Id 151 keeps its mode under ambient index 1 (the mode's ambient byte),
    // before the class map asks.
    DefCodes(151, 0, 0x90);
    PutInst(D, 151);
    for (const auto& [ambient, mode] : {std::pair{1u, 2u}, {2u, 0u}, {0u, 0u}}) {
        SetMs8(kMsEventByteCD38, ambient);
        EXPECT_EQ(CallChanging(EffectResolveMode_routine, {user, D, 1}, {}), mode) << "ambient " << ambient;
    }
    // The ambient index is the user's: its held record 52 makes it 0 under
    // the same byte, and the class map decides.
    const u32 held = u + kDataHeldItem;
    const std::vector<u8> heldWas = Bytes(held, 6);
    SetMs8(kMsEventByteCD38, 1);
    Put16(held + kGameRecId, 52);
    Put8(held + kGameRecFlags, 1);
    EXPECT_EQ(CallChanging(EffectResolveMode_routine, {user, D, 1}, {}), 0u) << "the user holds record 52";
    PlantBytes(held, heldWas);
    PutInst(D, 8);
    // A state-table row of the id with the user's state keeps the mode.
    Put8(u + kDataStatusD2, 0x86);
    for (const auto& [state, mode] : {std::pair{0x86u, 2u}, std::pair{0x87u, 0u}}) {
        Plant32(kStateTable, 8 | state << 16);
        Put16(kStateTable + 4, 0);
        EXPECT_EQ(CallChanging(EffectResolveMode_routine, {user, D, 1}, {}), mode) << state;
    }
}

// A mode other than 0 hands the pass to the thrown object with the
// announcement's answer and the effect's overlay word, not to the dispatcher.
TEST_F(ResolveEffectMidTest, ANonZeroModeThrowsTheObjectInsteadOfDispatching) {
    DefCodes(kOtherId, 0x72, 0x80); // mode 1
    PutInst(D, kOtherId, 1, 4);
    OverlayDouble(10, Ov10EffectWord_routine.address, fentest::ReturnsValue(0x99));
    std::vector<u32> listed; // the target list's first word as announced
    Ov29Fake(kAnnounce, [&](u32* r) {
        listed.push_back(RecompRead32(r[3]));
        return 0x5Du;
    });
    std::vector<std::vector<u32>> thrown;
    Ov29Fake(ThrownObjectEffect_routine.address, [&](u32* r) {
        const u32 sp = r[fen::SP];
        thrown.push_back({r[0], r[1], r[2], r[3], RecompRead32(sp), RecompRead32(sp + 4), RecompRead32(sp + 8)});
    });
    Run(1, 7, 0, 1, D);
    EXPECT_TRUE(dispatched.empty());
    ExpectCallsTo(Ov10EffectWord_routine, {{kOtherId}});
    EXPECT_EQ(thrown, (std::vector<std::vector<u32>>{{user, D, 1, 0x5D, 7, 1, 0x99}}))
        << "(user, entry, mode, announced, message value, count use, overlay word)";
    EXPECT_EQ(listed, std::vector<u32>{user}) << "mode 1 builds the target list";
}

TEST_F(ResolveEffectMidTest, TheGuardedConditionTestIsBypassedByTheUsersCondition83) {
    const u32 t = Stand(6, 3, 3);
    conditions[t] = {29};
    EXPECT_EQ(CallChanging(GuardedConditionCheck_routine, {user, t, 29, 1}, {}), 1u);
    conditions[user] = {83};
    EXPECT_EQ(CallChanging(GuardedConditionCheck_routine, {user, t, 29, 1}, {}), 0u);
    EXPECT_EQ(CallChanging(GuardedConditionCheck_routine, {user, t, 29, 0}, {}), 1u) << "flag 0";
    EXPECT_EQ(CallChanging(GuardedConditionCheck_routine, {user, t, 29, 0x100}, {}), 0u) << "any flag but 0";
    // Only a kind-1 entity's condition 83 bypasses the test.
    const u32 kind = Peek32(user + kEntKind);
    Plant32(user + kEntKind, 2);
    EXPECT_EQ(CallChanging(GuardedConditionCheck_routine, {user, t, 29, 1}, {}), 1u) << "kind 2";
    Plant32(user + kEntKind, kind);
    conditions[user] = {83, 29};
    EXPECT_EQ(CallChanging(GuardedConditionCheck_routine, {user, user, 29, 1}, {}), 1u) << "the entity itself";
}

TEST_F(ResolveEffectMidTest, TheTwoEntityVeneersJumpThroughTheirWordsWithTheirFlag) {
    constexpr u32 kTarget = 0x02244000;
    const struct {
        const fen::Routine* veneer;
        u32 word, flag;
    } veneers[] = {{&CallLiteralEntity0_routine, 0x02321270, 0}, {&CallLiteralEntity1_routine, 0x02321284, 1}};
    for (const auto& v : veneers) {
        ForgetCalls();
        const u32 target = kTarget + 0x10 * (v.word & 0xF);
        Plant32(v.word, target);
        // The target returns r0 + r3 (the caller's r3, kept) to the veneer's caller.
        Fake(target, [](u32* r) { return r[0] + r[3]; });
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(*v.veneer, {user, 0x5A5A, 0x6B6B, 40}, {0x55});
        watch.ExpectUnchanged(); // no frame of its own, nothing stored
        EXPECT_EQ(out.r0, user + 40);
        const std::vector<fentest::Call> calls = CallsTo(target);
        ASSERT_EQ(calls.size(), 1u) << v.word;
        // (entity, the veneer's flag, 0)
        EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2}), (std::vector<u32>{user, v.flag, 0}));
        EXPECT_EQ(calls[0].stack[0], 0x55u) << "the stack as the caller left it";
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the target returns to the veneer's caller";
    }
}

} // namespace
} // namespace effect_resolution_test
