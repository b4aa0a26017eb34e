// The forwarders of the second group: each hands the effect to its routine
// with the arguments of its contract and reports 1 whatever that routine
// did. The translated setters, stage, points, position and grid routines run
// for real (the grid routines on their refusal paths: a protected target, a
// grid kind their tests refuse, with the small hit and the grid-kind tests);
// SetStatusBD_Turns, SetStatus119 and SetStatusC4_6 have no translation and
// answer by their contracts. Then the user's mark of 329
// and 252, the roll of 381, 391 on the user, the result of 394 and the
// message of 395.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace handlers_forward_b_test {
namespace {
using namespace effect_fixture;

constexpr u32 kAsReceived = 0xFFFFFFFF;

class ForwardBTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        for (auto [routine, native] : std::initializer_list<std::pair<fen::Routine, void (*)()>>{
                 {SetStatusE0To1_routine, &SetStatusE0To1},
                 {SetStatusD8To3_routine, &SetStatusD8To3},
                 {SetStatusD5To1_routine, &SetStatusD5To1},
                 {RaiseTargetHalfword24_routine, &RaiseTargetHalfword24},
                 {StatusSetterForward_routine, &StatusSetterForward},
                 {MarkKind2AroundEntity_routine, &MarkKind2AroundEntity},
                 {SetStatusD5ToValue_routine, &SetStatusD5ToValue},
                 {SwapEntityPositions_routine, &SwapEntityPositions},
                 {WarpEntityToRandomTile_routine, &WarpEntityToRandomTile},
                 {StreamRandChance_routine, &StreamRandChance},
                 {SetStatusF3To1_routine, &SetStatusF3To1},
                 {SetStatusFA_routine, &SetStatusFA},
                 {SetStatusF9_routine, &SetStatusF9},
                 {RevealWholeGrid_routine, &RevealWholeGrid},
                 {DashEntity_routine, &DashEntity},
                 {GatherDistantObjects_routine, &GatherDistantObjects},
                 {ConvertTerrain2Tiles_routine, &ConvertTerrain2Tiles},
                 {SetStatusEFTo1_routine, &SetStatusEFTo1},
                 {SetModeFlag78D_routine, &SetModeFlag78D},
                 {SetStatusD0To4_routine, &SetStatusD0To4},
                 {LowerEntityGauge_routine, &LowerEntityGauge},
                 {RebuildGridTerrain_routine, &RebuildGridTerrain}})
            Real(routine, native);
        // SetStatusBD_Turns (user, target, turns, message flag), SetStatus119
        // (user, target, report flag, fourth word), SetStatusC4_6 (user,
        // target): no results used.
        for (u32 a : {SetStatusBD_Turns_routine.address, SetStatus119_routine.address, SetStatusC4_6_routine.address})
            Ov29Returns(a, 0);
        // The grid is the fixture's special kind 1, whose fixed-kind entry
        // refuses through both flags; the grid-kind test behind the veneer's
        // word (ROM) refuses too.
        Plant32(0x02344138, kFixedKinds);
        Plant32(0x02344144, kKindTest);
        Ov29Fake(kKindTest, [this](u32* r) {
            EXPECT_EQ(r[0], Ms8(kMsGridKind));
            return 0u;
        });
        // The swap's entity refresh behind CallLiteralEntity0's word (ROM data).
        Fake(PlantPool(0x02321270, 4), [](u32*) {});
        for (u32 pool : {0x0231EDC8u, 0x0231F6D4u, 0x0231FDD4u, 0x0231FBE4u, 0x023176C0u})
            Plant32(pool, kModeStatePointerWord);
        PlantVariable(0x0232C060, 0);      // 343's stage index, apart from its amount 1
        PlantVariable(0x0232CE78, 0xFF80); // -128
        PlantVariable(0x0232CF70, 3);
        Plant32(0x0232C6EC, kRateRecord);
        Put16(kRateRecord, 6);
        Put16(kRateRecord + 2, 6);
        PlantTexts({0x0232CE90, 0x0231EDCC}); // the second: the rebuild's refusal for a special grid
        Put8(user + kEntArea, 0xFF);          // in no room: the marks look around its tile
        SetMs8(kMsDisplay1A23D, 0);           // a sight radius of 0
        Forget();
    }
    static constexpr u32 kRateRecord = 0x02266000, kKindTest = 0x02266100;
};

struct Forward {
    const char* name;
    fen::Routine handler, callee;
    u32 r2, r3; // kAsReceived: the dispatcher's entry or value still in place
};
const Forward kForwards[] = {
    {"329", EffectHandler329_routine, SetStatusE0To1_routine, 1, 0},
    {"334", EffectHandler334_routine, SetStatusD8To3_routine, kAsReceived, kAsReceived},
    {"338", EffectHandler338_routine, SetStatusD5To1_routine, kAsReceived, kAsReceived},
    {"343", EffectHandler343_routine, RaiseTargetHalfword24_routine, 0, 1},
    {"363", EffectHandler363_routine, MarkKind2AroundEntity_routine, kAsReceived, kAsReceived},
    {"365", EffectHandler365_routine, SetStatusD5ToValue_routine, 10, kAsReceived},
    {"252", EffectHandler252_routine, SwapEntityPositions_routine, 1, kAsReceived},
    {"375", EffectHandler375_routine, WarpEntityToRandomTile_routine, 1, 0},
    {"384", EffectHandler384_routine, SetStatusF3To1_routine, 0, kAsReceived},
    {"386", EffectHandler386_routine, SetStatusFA_routine, kAsReceived, kAsReceived},
    {"387", EffectHandler387_routine, SetStatusF9_routine, kAsReceived, kAsReceived},
    {"371", EffectHandler371_routine, SetStatus119_routine, 1, 1},
    {"373", EffectHandler373_routine, RevealWholeGrid_routine, kAsReceived, kAsReceived},
    {"374", EffectHandler374_routine, SetStatusC4_6_routine, kAsReceived, kAsReceived},
    {"376", EffectHandler376_routine, DashEntity_routine, 8, kAsReceived},
    {"377", EffectHandler377_routine, GatherDistantObjects_routine, kAsReceived, kAsReceived},
    {"388", EffectHandler388_routine, ConvertTerrain2Tiles_routine, kAsReceived, kAsReceived},
    {"393", EffectHandler393_routine, SetModeFlag78D_routine, kAsReceived, kAsReceived},
    {"396", EffectHandler396_routine, SetStatusD0To4_routine, 1, 0},
    {"398", EffectHandler398_routine, LowerEntityGauge_routine, 3, 0},
    {"399", EffectHandler399_routine, RebuildGridTerrain_routine, kAsReceived, kAsReceived},
};

TEST_F(ForwardBTest, EachForwarderCallsItsRoutineOnceWithItsArgumentsAndReports1) {
    Condition(target, 14); // the moves refuse a protected target
    Condition(user, 14);   // and the swap an unmovable user
    for (const Forward& row : kForwards) {
        SCOPED_TRACE(row.name);
        Put8(u + kDataUseMark, 0);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(row.handler), 1u);
        // The forwarder's own stores: the user's mark where it marks, nothing
        // else (the real routine's stores are its own).
        const bool marks = row.handler.address == EffectHandler329_routine.address ||
                           row.handler.address == EffectHandler252_routine.address;
        watch.ExpectStores(marks ? std::vector<fentest::BusStore>{{u + kDataUseMark, 1, 1}}
                                 : std::vector<fentest::BusStore>{});
        ExpectCallsTo(row.callee,
                      std::vector<std::vector<u32>>{{user, target, row.r2 == kAsReceived ? kEntry : row.r2,
                                                     row.r3 == kAsReceived ? kPassKeepsId : row.r3}});
    }
}

TEST_F(ForwardBTest, TheRealRoutinesDidTheirWork) {
    using fentest::At8;
    const struct {
        const char* name;
        fen::Routine handler;
        u32 field, value;
        std::vector<fentest::ChangedBytes> with; // the counters the setter rolls (one value each: 2) and clears
    } cases[] = {
        {"334: +0xD8 value 3",
         EffectHandler334_routine,
         kDataByteD8,
         3,
         {At8(t + kDataCounterDB, 2), At8(t + kDataByteDC, 0)}},
        {"338: +0xD5 value 1", EffectHandler338_routine, kDataStatusD5, 1, {At8(t + kDataStatusD5 + 1, 2)}},
        {"365: +0xD5 value 10", EffectHandler365_routine, kDataStatusD5, 10, {At8(t + kDataStatusD5 + 1, 2)}},
        {"384: +0xF3 value 1", EffectHandler384_routine, kDataStatusF3, 1, {At8(t + kDataStatusF3 + 1, 2)}},
        {"386: +0xFA", EffectHandler386_routine, kDataFlagFA, 1, {}},
        {"387: +0xF9", EffectHandler387_routine, kDataFlagF9, 1, {}},
        {"396: +0xD0 value 4", EffectHandler396_routine, kDataStatusD0, 4, {At8(t + kDataCounterD1, 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(t + c.field, 0);
        for (const auto& w : c.with) Put8(w.address, 0x5A);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(c.handler), 1u);
        // Both blocks whole but the status masks the real setters rebuild (their tests see them).
        watch.ExpectChangesWithin(BlocksButMasks({u, t}), std::vector{fentest::At8(t + c.field, c.value)} + c.with);
        EXPECT_FALSE(Texts().empty()) << "the setter's own message";
    }
    // 343: the stage, then a stack of the +0x114 counters with its message on.
    fentest::MemoryWatch raised = WatchMemory();
    EXPECT_EQ(Run(EffectHandler343_routine), 1u);
    // The stage, and the stack's own fields as it left them (its tests see them).
    raised.ExpectChangesWithin(BlocksButMasks({u, t}), std::vector{fentest::At16(t + 0x24, 11)} +
                                                           raised.AsLeftWithin({{t + kDataLevel110, t + 0x119}}));
    ExpectCallsTo(StatusSetterForward_routine.address, std::vector<std::vector<u32>>{{user, target, 0, 1}});
    EXPECT_NE(Peek8(t + 0x114), 0u);
    // 393: the mode-wide byte.
    SetMs8(kMsByte78D, 0);
    fentest::MemoryWatch flagged = WatchMemory();
    EXPECT_EQ(Run(EffectHandler393_routine), 1u);
    std::vector<std::pair<u32, u32>> flagRanges = BlocksButMasks({u, t});
    flagRanges.push_back({Ms(kMsByte78D), Ms(kMsByte78D) + 1});
    flagged.ExpectChangesWithin(flagRanges, {fentest::At8(Ms(kMsByte78D), 1)});
    // 373: every tile known, the reveal's message.
    Forget();
    EXPECT_EQ(Run(EffectHandler373_routine), 1u);
    EXPECT_NE(Peek16(Tile(0, 0) + 2) & 1, 0u);
    EXPECT_NE(Peek16(Tile(55, 31) + 2) & 1, 0u);
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(ForwardBTest, TheUserIsMarkedOnlyWhenItHasNoMark) {
    // The mark as each routine finds it: 329 marks after its setter, 252
    // before its swap.
    u32 markSeen = 0;
    const auto seeMark = [&](u32*) { markSeen = Peek8(u + kDataUseMark); };
    Ov29Through(SetStatusE0To1_routine.address, &SetStatusE0To1, seeMark);
    Ov29Through(SwapEntityPositions_routine.address, &SwapEntityPositions, seeMark);
    const struct {
        fen::Routine handler;
        bool markedFirst;
    } handlers[] = {{EffectHandler329_routine, false}, {EffectHandler252_routine, true}};
    for (const auto& h : handlers) {
        for (auto [before, after] : {std::pair<u32, u32>{0, 1}, {1, 1}, {2, 2}}) {
            SCOPED_TRACE(before);
            Put8(u + kDataUseMark, before);
            Put8(t + kDataStatusE0, 0);
            Forget();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(h.handler), 1u);
            // A byte of 1 on the user's mark only (the target's stays 0).
            watch.ExpectStores(before == 0 ? std::vector<fentest::BusStore>{{u + kDataUseMark, 1, 1}}
                                           : std::vector<fentest::BusStore>{});
            EXPECT_EQ(Peek8(u + kDataUseMark), after);
            EXPECT_EQ(markSeen, h.markedFirst ? after : before);
        }
    }
    // 329's status: +0xE0 value 1 on the target.
    Put8(t + kDataStatusE0, 0);
    EXPECT_EQ(Run(EffectHandler329_routine), 1u);
    EXPECT_EQ(Peek8(t + kDataStatusE0), 1u);
}

TEST_F(ForwardBTest, TheRolledTurnsGoToTheSetterWithItsMessage) {
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler381_routine), 1u);
    watch.ExpectStores({});
    const auto roll = Args(StreamRandChance_routine);
    ASSERT_EQ(roll.size(), 1u);
    EXPECT_EQ((std::vector<u32>{roll[0][0], roll[0][1], roll[0][2]}), (std::vector<u32>{target, kRateRecord, 1}));
    const auto set = Args(SetStatusBD_Turns_routine);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0], (std::vector<u32>{user, target, 6, 1}));
}

TEST_F(ForwardBTest, TheUsersOwnStatusWhateverTheTarget) {
    Put8(u + kDataHidden, 0);
    Put8(u + kDataCounterF0, 0x5A);
    Put8(t + kDataHidden, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler391_routine), 1u);
    ExpectCallsTo(SetStatusEFTo1_routine.address, std::vector<std::vector<u32>>{{user, user, kEntry, kPassKeepsId}});
    // The user's byte set, the target's block untouched.
    watch.ExpectStores({});
    watch.ExpectChangesWithin(BlocksButMasks({u, t}),
                              {fentest::At8(u + kDataHidden, 1), fentest::At8(u + kDataCounterF0, 2)});
}

TEST_F(ForwardBTest, AnOutcomeOfAnyAmountCountsAs1) {
    // The count -128 is raised to 1; the matchup makes the amount.
    const struct {
        s32 matchup;
        bool applied;
        u32 result;
    } cases[] = {{0, true, 0}, {1, true, 1}, {5, true, 1}, {300, true, 1}, {5, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.matchup << (c.applied ? "" : " blocked"));
        matchup = c.matchup;
        notApplied = !c.applied;
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler394_routine), c.result);
        watch.ExpectStores({});
        ExpectCallsTo(ResolveOutcomeSmallAndFinish_routine.address,
                      std::vector<std::vector<u32>>{{user, target, kEntry, 0xFFFFFF80, kPassKeepsId}});
    }
}

TEST_F(ForwardBTest, AMessageOnlyEffectReports0) {
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(EffectHandler395_routine), 0u);
    watch.ExpectStores({});
    EXPECT_EQ(Texts(), std::vector<u32>{TextOf(0x0232CE90)});
    ExpectLoggedForTarget(std::vector<u32>{TextOf(0x0232CE90)});
}

} // namespace
} // namespace handlers_forward_b_test
