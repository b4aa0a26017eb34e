// The redirections of DispatchEffectById's target: the takeover by the
// registered candidate, the two intercept slots (caught, then refused), the
// guard that passes the effect to a neighbour at the cost of the stored
// amount, the first target's swap with an adjacent entity, and the
// bookkeeping every target gets.
#include "game/overlays/ov29/effects/tests/dispatcher_fixture.h"

namespace dispatcher_redirect_test {
namespace {
using namespace dispatcher_fixture;

constexpr u32 kAnimation = SetEntityAnimation_routine.address, kSpin = SpinEntity_routine.address,
              kHeldReaction = ReportTargetHeldRecord_routine.address;
// Text ids: each message word holds its own low halfword.
constexpr u32 kRefusedText = 0xF854; // the dispatcher's refusal of a target
constexpr u32 kTakeoverText = 0xF7DC, kIntercept0Text = 0xF7E0, kIntercept1Text = 0xF7E4, kPaidText = 0xF7F4,
              kPaidTextE1 = 0xF7F0, kNoNeighbourText = 0xF7FC, kNoNeighbourTextE1 = 0xF7F8,
              kRefusedByIntercept0 = 0xF84C, kRefusedByIntercept1 = 0xF850;

class DispatcherRedirectTest : public DispatcherFixture {
protected:
    void SetUp() override {
        DispatcherFixture::SetUp();
        Ov29Through(kAnimation, &SetEntityAnimation);
        Ov29Through(kSpin, &SpinEntity);
    }
    // An actor of list slot `slot` on (x, y).
    u32 Other(u32 slot, s32 x, s32 y) {
        const u32 e = Stand(slot, x, y);
        Actor(slot);
        Put16(Data(e) + kDataPoints, 40);
        return e;
    }
    // The guard's conditions on the target: condition 0x2A and a stored amount.
    void Guarded(u32 whole, u32 thousandths) {
        Condition(target, 0x2A);
        Put16(t + kDataHalf146, whole);
        Put16(t + kDataHalf148, thousandths);
    }
};

TEST_F(DispatcherRedirectTest, TheRegisteredCandidateTakesTheEffectOverAndKeepsTheRestAway) {
    const u32 candidate = Other(6, 20, 20);
    Plant32(Data(candidate) + kDataRecordKey, 0x55);
    Put8(Def(kId) + 17, 1);
    Guarded(5, 0); // a guard that would otherwise apply
    Other(7, kUserX + 2, kUserY);
    // A locked target is not taken over, and its lift state then keeps the
    // effect off it as well.
    struct Case {
        const char* what;
        std::function<void()> set, reset;
        bool takes, locked;
    } cases[] = {
        {"taken over", [] {}, [] {}, true, false},
        {"not of kind 1", [&] { Plant32(candidate + kEntKind, kKindSpecial); },
         [&] { Plant32(candidate + kEntKind, kKindActor); }, false, false},
        {"kind 1 in the kind word's low half only", [&] { Plant32(candidate + kEntKind, 0x10000 | kKindActor); },
         [&] { Plant32(candidate + kEntKind, kKindActor); }, false, false},
        {"another key", [&] { SetMs32(kMsWord1990C, 0x56); }, [&] { SetMs32(kMsWord1990C, 0x55); }, false, false},
        // The keys are whole words: equal low halves do not match.
        {"a key past a halfword", [&] { SetMs32(kMsWord1990C, 0x20055); }, [&] { SetMs32(kMsWord1990C, 0x55); },
         false, false},
        {"the candidate's key past a halfword", [&] { Plant32(Data(candidate) + kDataRecordKey, 0x20055); },
         [&] { Plant32(Data(candidate) + kDataRecordKey, 0x55); }, false, false},
        {"target locked", [&] { Put8(t + kDataLiftMode, 1); }, [&] { Put8(t + kDataLiftMode, 0); }, false, true},
    };
    SetMs32(kMsWord19904, candidate);
    SetMs32(kMsWord1990C, 0x55);
    for (const Case& c : cases) {
        c.set();
        Dispatch(kId);
        EXPECT_EQ(HandledTarget(), c.takes ? candidate : c.locked ? 0 : target) << c.what;
        EXPECT_EQ(Logged(), c.takes    ? std::vector<u32>{kTakeoverText}
                            : c.locked ? std::vector<u32>{kRefusedText}
                                       : std::vector<u32>{})
            << c.what << ": no guard";
        if (c.takes) ExpectLoggedForTarget({kTakeoverText}); // about the target it took over from
        EXPECT_EQ(Peek16(t + kDataHalf146), 5u) << c.what << ": nothing paid";
        c.reset();
    }
    // The user itself is no candidate; without a candidate the guard applies.
    SetMs32(kMsWord19904, user);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), target);
    SetMs32(kMsWord19904, 0);
    Dispatch(kId);
    EXPECT_NE(HandledTarget(), target);
    // Only while the effect's definition asks for it.
    SetMs32(kMsWord19904, candidate);
    Put8(Def(kId) + 17, 0);
    Dispatch(kId);
    EXPECT_NE(HandledTarget(), candidate);
}

TEST_F(DispatcherRedirectTest, AnInterceptorCatchesTheEffectAndIsRefused) {
    const u32 interceptor = Other(6, 20, 20);
    Plant32(Data(interceptor) + kDataRecordKey, 0x77);
    Put8(kKinds + 1, 3);
    Put8(Def(kId) + 2, 3); // the effect's type draws it on side 1's half
    const struct {
        u32 half, text, refusal;
    } cases[] = {{0, kIntercept0Text, kRefusedByIntercept0}, {1, kIntercept1Text, kRefusedByIntercept1}};
    for (const auto& c : cases) {
        Put8(kKinds + 0, c.half == 0 ? 3 : 0);
        Fill(kModeStateBlock + kMsPairs198E4, 32, 0);
        Plant32(kModeStateBlock + kMsPairs198E4 + 8 * c.half, interceptor);
        Plant32(kModeStateBlock + kMsPairs198E4 + 8 * c.half + 4, 0x77);
        Dispatch(kId);
        EXPECT_TRUE(HandledTargets().empty()) << c.half << ": an intercepted target is refused";
        const std::vector<u32> logged = Logged();
        ASSERT_GE(logged.size(), 2u) << c.half;
        EXPECT_EQ(logged.front(), c.text) << c.half;
        EXPECT_EQ(logged.back(), c.refusal) << c.half << ": the refusal names the slot";
        // The catch is told of the target, the refusal of the interceptor.
        ExpectCallsTo(LogMessageIfSeen2_routine, {{user, target, c.text}, {user, interceptor, c.refusal}});
        ExpectCallsTo(kTargetAnim, {{user, interceptor, entry, 0}}); // the visual still plays
    }
    // The user's condition 83 lets it through.
    Condition(user, 83);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), target);
}

TEST_F(DispatcherRedirectTest, AGuardedTargetPassesTheEffectToANeighbourAtTheCostOfItsAmount) {
    // The target at (11, 10) faces direction 0; the scan starts at 1.
    const struct {
        u32 whole, thousandths;
        bool guarded;
        u32 left;
    } amounts[] = {{3, 0, true, 0},    {2, 1, true, 0},  {5, 250, true, 0x00FA0002},
                   {2, 0, false, 0x2}, {0, 1, false, 0}, {0x102, 500, true, 0x01F400FF}, // both halves beyond a byte
                   {2, 768, true, 0}};                          // thousandths past a byte paid off whole
    const u32 neighbour = Other(6, kUserX + 1 + 1, kUserY + 1); // direction 1 from the target
    Ov29Through(DefInstTargetCode_routine.address, &DefInstTargetCode);
    for (const auto& a : amounts) {
        Guarded(a.whole, a.thousandths);
        Put8(t + kDataDirection, 0);
        Dispatch(kId);
        const std::string row = std::to_string(a.whole) + "." + std::to_string(a.thousandths);
        EXPECT_EQ(HandledTarget(), a.guarded ? neighbour : target) << row;
        // The guard reads the effect's target code as the user's, however
        // many times the effect is then looked at.
        const size_t codeReads = CallsTo(DefInstTargetCode_routine.address).size();
        EXPECT_GE(codeReads, 1u) << row;
        ExpectCallsTo(DefInstTargetCode_routine, std::vector<fentest::ArgList>(codeReads, {user, entry, 0}));
        if (!a.guarded) continue;
        EXPECT_EQ(Peek16(t + kDataHalf146) | Peek16(t + kDataHalf148) << 16, a.left) << row;
        EXPECT_EQ(Logged(), std::vector<u32>{kPaidText}) << row;
        ExpectLoggedForTarget(std::vector<u32>{kPaidText});
        // Turned 24 steps and on to direction 1, then back to its own 0 after the handler.
        std::vector<u32> turns;
        for (const auto& c : CallsTo(kAnimation))
            if (c.r0 == target) turns.push_back(c.r1);
        ASSERT_EQ(turns.size(), 24u + 1 + 1 + 1) << row;
        for (u32 i = 0; i < 24; i++) EXPECT_EQ(turns[i], i % 8);
        EXPECT_EQ(turns[24], 0u);
        EXPECT_EQ(turns[25], 1u);
        EXPECT_EQ(turns[26], 0u) << "its own facing again";
    }
    // A cost below zero, compared signed, lets even an empty store pay.
    Put16(Peek32(0x0232F7AC), 0xFFFD);
    Guarded(0, 0);
    Put8(t + kDataDirection, 0);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), neighbour);
    EXPECT_EQ(Peek16(t + kDataHalf146) | Peek16(t + kDataHalf148) << 16, 3u) << "0 less -3 in 16 bits";
}

TEST_F(DispatcherRedirectTest, TheNeighbourScanStartsPastTheTargetsFacingAndEndsAtIt) {
    Guarded(9, 0);
    // Facing 2, the scan's first step is 3: above and to the right, a step
    // up the rows.
    const u32 above = Other(8, kUserX + 2, kUserY - 1);
    Put8(t + kDataDirection, 2);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), above);
    Free(above);
    Plant32(Tile(kUserX + 2, kUserY - 1) + kTileOccupant, 0);
    Put16(t + kDataHalf146, 9); // this swap's price given back
    // Target at (11, 10) facing 6 (left: the user's tile), neighbours at directions 6 and 2.
    const u32 right = Other(6, kUserX + 2, kUserY);
    Put8(t + kDataDirection, 6);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), right) << "7, 0, 1, then 2";
    // At direction 0 an entity whose kind word holds kind 1 in its low half only: passed over.
    const u32 paid = Peek16(t + kDataHalf146), high = Other(7, kUserX + 1, kUserY + 1);
    Plant32(high + kEntKind, 0x10000 | kKindActor);
    Put8(t + kDataDirection, 6);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), right);
    Free(high);
    Plant32(Tile(kUserX + 1, kUserY + 1) + kTileOccupant, 0);
    Put16(t + kDataHalf146, paid); // this swap's price given back
    // Only the user's tile in the ring: the user is taken last.
    Free(right);
    Plant32(Tile(kUserX + 2, kUserY) + kTileOccupant, 0);
    Put8(t + kDataDirection, 6);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), user);
    // Found at its own facing: the 24 spins end there, one step onto it, one back.
    std::vector<u32> turns;
    for (const auto& c : CallsTo(kAnimation))
        if (c.r0 == target) turns.push_back(c.r1);
    std::vector<u32> spins;
    for (u32 i = 0; i < 24; i++) spins.push_back((6 + i) % 8);
    spins.insert(spins.end(), {6, 6});
    EXPECT_EQ(turns, spins);
    // A party-side neighbour held by its keep byte is passed over for a party-side target.
    Put8(t + kDataSide, 0);
    Put8(Data(user) + kDataKeep, 1);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), target);
    EXPECT_EQ(Logged(), std::vector<u32>{kNoNeighbourText});
    ExpectLoggedForTarget(std::vector<u32>{kNoNeighbourText});
    EXPECT_EQ(Peek16(t + kDataHalf146), 9u - 2 * 3) << "paid for the two swaps that took place";
    Dispatch(kE1);
    EXPECT_EQ(Logged().front(), kNoNeighbourTextE1);
    // Either test alone lets the neighbour take it: a keep byte other than 1
    // for a party-side target, a foe-side target whatever the keep byte.
    for (const auto& [side, keep] : {std::pair{0u, 2u}, {1u, 1u}}) {
        Put8(t + kDataSide, side);
        Put8(Data(user) + kDataKeep, keep);
        Put16(t + kDataHalf146, 9);
        Dispatch(kId);
        EXPECT_EQ(HandledTarget(), user) << side << " " << keep;
    }
}

TEST_F(DispatcherRedirectTest, TheGuardStopsAtALockedTargetOrAnAskingGridAndNeedsAPlainEffect) {
    const u32 neighbour = Other(6, kUserX + 2, kUserY);
    // A locked target keeps its guard, and its lift state then keeps the
    // effect off it as well.
    const struct {
        const char* what;
        std::function<void()> set, reset;
        bool swap;
        std::vector<u32> texts;
    } cases[] = {
        {"swaps", [] {}, [] {}, true, {kPaidText}},
        {"locked", [&] { Put8(t + kDataLiftMode, 2); }, [&] { Put8(t + kDataLiftMode, 0); }, false, {kRefusedText}},
        {"grid kind", [&] { gridKindRefuses = 1; }, [&] { gridKindRefuses = 0; }, false, {0xEB0}},
        {"C4 status", [&] { Put8(t + kDataStatusC4, 3); }, [&] { Put8(t + kDataStatusC4, 0); }, false, {}},
        {"not plain", [&] { TargetCode(kId, 0x10); }, [&] { TargetCode(kId, 0); }, false, {}},
        {"flag 0x33",
         [&] {
             Condition(target, 0x2A, false);
             Put8(t + kDataHeldItem + kGameRecFlags, 1);
             Put16(t + kDataHeldItem + kGameRecId, 0x33);
         },
         [&] {
             Condition(target, 0x2A);
             Put8(t + kDataHeldItem + kGameRecFlags, 0);
         },
         true,
         {kPaidText}},
        {"flag hidden by 0x6F",
         [&] {
             Condition(target, 0x2A, false);
             Condition(target, 0x6F);
             Put8(t + kDataHeldItem + kGameRecFlags, 1);
             Put16(t + kDataHeldItem + kGameRecId, 0x33);
         },
         [&] {
             Condition(target, 0x2A);
             Condition(target, 0x6F, false);
             Put8(t + kDataHeldItem + kGameRecFlags, 0);
         },
         false,
         {}},
    };
    for (const auto& c : cases) {
        Guarded(4, 0);
        Put8(t + kDataDirection, 0);
        c.set();
        Dispatch(kId);
        const bool excluded = Peek8(t + kDataLiftMode) == 2;
        EXPECT_EQ(HandledTarget(), c.swap ? neighbour : excluded ? 0 : target) << c.what;
        EXPECT_EQ(Logged(), c.texts) << c.what;
        ExpectLoggedForTarget(c.texts);
        EXPECT_EQ(Peek16(t + kDataHalf146), c.swap ? 1u : 4u) << c.what;
        c.reset();
    }
}

TEST_F(DispatcherRedirectTest, TheFirstTargetSwapsWithAnAdjacentEntityWhenLowOnPoints) {
    // A neighbour of the target's side with condition 0x20.
    const u32 n = Other(6, kUserX + 2, kUserY);
    Condition(n, 0x20);
    Put16(t + kDataPoints, 9); // below a quarter of 40
    List({target, target});
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
    Dispatch(kId);
    EXPECT_EQ(HandledTargets(), (std::vector<u32>{n, target})) << "the second target keeps it";
    // The user in slot 0 for each target; for the first, the target in slot 1
    // and the neighbour in slot 2 for the swap's message: (slot, entity, flag).
    ExpectCallsTo(FormatEntityName_routine, {{0, user, 0}, {1, target, 0}, {2, n, 0}, {0, user, 0}});
    ExpectCallsTo(LogMessageIfSeen2_routine, {{user, n, 0xEC0}}); // (A, B, text)
    ExpectCallsTo(kNeighbour, {{target, 0x20, 1}});               // (entity, condition, mode): the first target only
    ExpectCallsTo(kSpin, {{n, 3}});                               // (entity, turns)
    EXPECT_EQ(Logged().front(), 0xEC0u);
    // Refused by the veto, the neighbour's lock, a code or enough points.
    const struct {
        const char* what;
        std::function<void()> set, reset;
    } refusals[] = {
        {"veto", [&] { veto = 1; }, [&] { veto = 0; }},
        {"locked", [&] { Put8(Data(n) + kDataLiftMode, 1); }, [&] { Put8(Data(n) + kDataLiftMode, 0); }},
        {"code 0x30", [&] { TargetCode(kId, 0x30); }, [&] { TargetCode(kId, 0); }},
        {"points", [&] { Put16(t + kDataPoints, 10); }, [&] { Put16(t + kDataPoints, 9); }},
        {"no neighbour", [&] { Condition(n, 0x20, false); }, [&] { Condition(n, 0x20); }},
    };
    List({target});
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        c.set();
        Dispatch(kId);
        EXPECT_EQ(HandledTarget(), target);
        ExpectCallsTo(kSpin, {});
        ExpectCallsTo(FormatEntityName_routine, {{0, user, 0}}); // no one named for a swap
        c.reset();
    }
    TargetCode(kId, 0x90);
    Dispatch(kId);
    EXPECT_EQ(HandledTarget(), n) << "code 0x90 lets it swap";
}

TEST_F(DispatcherRedirectTest, EveryTargetIsCountedNotedAndTheFirstOneReactedTo) {
    // The request byte and the front tile among distinct neighbours, the
    // counters about to carry into their upper halves.
    PlantDistinct(t + kDataKindRequest - 1, 3, 11);
    Put8(t + kDataKindRequest, 1);
    PlantDistinct(t + kDataFrontX - 2, 8, 12);
    Plant32(counterA, 0x2FFFF);
    Plant32(counterB, 0x1FFFF);
    fentest::MemoryWatch watch = WatchMemory();
    Dispatch(kId);
    watch.ExpectChangesWithin({{t + kDataKindRequest - 1, t + kDataKindRequest + 2}},
                              {fentest::At8(t + kDataKindRequest, 0)});
    // The user's tile noted on a side-1 target.
    watch.ExpectChangesWithin({{t + kDataFrontX - 2, t + kDataFrontY + 4}},
                              {fentest::At16(t + kDataFrontX, static_cast<u32>(kUserX)),
                               fentest::At16(t + kDataFrontY, static_cast<u32>(kUserY))});
    watch.ExpectChangesWithin({{counterA, counterA + 4}, {counterB, counterB + 4}},
                              {fentest::At32(counterA, 0x30000), fentest::At32(counterB, 0x20000)});
    Plant32(counterA, 1);
    // A party-side target notes nothing.
    const u32 ally = Other(1, 12, 12);
    Put16(Data(ally) + kDataFrontX, 0x99);
    List({ally});
    Dispatch(kId);
    EXPECT_EQ(Peek16(Data(ally) + kDataFrontX), 0x99u);
    EXPECT_EQ(Peek32(counterA), 2u);
    // The user's condition 0x52 reacts on the first target of E1 only.
    Ov29Through(kHeldReaction, &ReportTargetHeldRecord);
    Condition(user, 0x52);
    List({target, target});
    Dispatch(kId);
    EXPECT_TRUE(CallsTo(kHeldReaction).empty());
    Dispatch(kE1);
    ExpectCallsTo(kHeldReaction, {{user, target}}); // (user, target)
}

} // namespace
} // namespace dispatcher_redirect_test
