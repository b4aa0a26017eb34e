// DispatchEffectById's walk over its target list and its closing, with the
// result handling after each handler: up to 64 targets, absent ones skipped,
// an absent user or a null ending the walk; the result counted, the mark
// given back after a failure, the user's chance step, the reactions; and
// when the walk ends the refusal note, the pair's record, the turn-back and
// the one-shot requests.
#include "game/overlays/ov29/effects/tests/dispatcher_fixture.h"

namespace dispatcher_walk_test {
namespace {
using namespace dispatcher_fixture;

// Id 9 is one of the default handler's: the shared hit alone, 1 when it lands.
constexpr u32 kHitId = 9, kHitHandler = EffectHandlerDefault_routine.address;
constexpr u32 kSlide = SlideEntityOneTile_routine.address, kWarp = WarpEntityToRandomTile_routine.address,
              kRecord = BuildEffectRecord_routine.address, kApplyRecord = ApplyEffectRecord_routine.address,
              kTraits = TraitTransferEffect_routine.address, kKindPair = KindPairFromActionEffect_routine.address,
              kName = FormatEntityName_routine.address;

class DispatcherWalkTest : public DispatcherFixture {
protected:
    void SetUp() override {
        DispatcherFixture::SetUp();
        Real(EffectHandlerDefault_routine, &EffectHandlerDefault);
        Ov29Through(kSlide, &SlideEntityOneTile);
        PlantSteps(0x02320330, 0x02320334);
        Ov29Through(kRecord, &BuildEffectRecord);
        Ov29Double(kApplyRecord);
        Ov29Through(kTraits, &TraitTransferEffect);
        Ov29Through(kKindPair, &KindPairFromActionEffect);
        Ov29Through(kName, &FormatEntityName);
        second = Stand(5, kUserX, kUserY + 1);
        Actor(5);
        Put16(Data(second) + kDataPoints, 40);
    }
    u32 second = 0;
};

TEST_F(DispatcherWalkTest, TheWalkTakesUpTo64PresentTargetsAndStopsAtANullOrAnAbsentUser) {
    // 64 entries, the 65th word never read.
    std::vector<u32> many(64, target);
    many.push_back(second);
    List(many);
    Dispatch(kId);
    EXPECT_EQ(HandledTargets(), std::vector<u32>(64, target));
    // An absent target is passed over, a null ends the list.
    const u32 absent = Actor(6);
    Free(absent);
    List({target, absent, second, 0, target});
    Dispatch(kId);
    EXPECT_EQ(HandledTargets(), (std::vector<u32>{target, second}));
    // Before each present target the user's name goes to slot 0 (r2 handed on as 0); none for the absent one.
    ExpectCallsTo(kName, {{0, user, 0}, {0, user, 0}});
    // A user gone absent ends the walk at the next position.
    RealHandler10([this](u32*) { Free(user); });
    List({target, second});
    Dispatch(kId);
    EXPECT_EQ(HandledTargets(), std::vector<u32>{target});
    Plant32(user + kEntKind, kKindActor);
}

TEST_F(DispatcherWalkTest, NoTargetClearsTheUsersRefusalNoteAndTheEntryWordIsCleared) {
    for (bool empty : {true, false}) {
        Put8(u + kDataRefusedUse, 1);
        Put8(u + kDataRefusedNote, 1);
        Plant32(cleared, 0xFFFFFFFF);
        List(empty ? std::vector<u32>{} : std::vector<u32>{target});
        fentest::MemoryWatch watch = WatchMemory();
        Dispatch(kId);
        if (empty) {
            // The entry word and the user's refusal and note cleared: nothing
            // else of either data block or the globals.
            watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}, {kGlobals, kGlobals + 0x1000}},
                                      {fentest::At32(cleared, 0), fentest::At8(u + kDataRefusedUse, 0),
                                       fentest::At8(u + kDataRefusedNote, 0)});
        }
        EXPECT_EQ(Peek32(cleared), 0u);
        EXPECT_EQ(Peek8(u + kDataRefusedNote), empty ? 0u : 1u) << empty;
    }
    // An absent user keeps it.
    Put8(u + kDataRefusedNote, 1);
    Free(user);
    List({});
    Dispatch(kId);
    EXPECT_EQ(Peek8(u + kDataRefusedNote), 1u);
}

TEST_F(DispatcherWalkTest, TheUserAsItsOwnTargetIsPassedOverForThePairIds) {
    Plant32(0x02014D80, kId); // the pair: kId and kId + 87
    List({user, target});
    Dispatch(kId);
    EXPECT_EQ(HandledTargets(), std::vector<u32>{target});
    Plant32(0x02014D80, 0x7300);
    Dispatch(kId);
    EXPECT_EQ(HandledTargets(), (std::vector<u32>{user, target}));
}

TEST_F(DispatcherWalkTest, APairIdEndsWithTheUsersRecordOfItsPointsLessOne) {
    Plant32(0x02014D80, 100);
    Real(EffectHandler100_routine, &EffectHandler100);
    // The points a signed halfword: above a byte's reach, and 0 giving -1.
    const struct { u32 points, value; } cases[] = {{25, 24}, {200, 199}, {300, 299}, {0, 0xFFFFFFFF}};
    for (const auto& p : cases) {
        Put16(u + kDataPoints, p.points);
        Dispatch(100 + 87);
        ExpectCallsTo(kRecord, {{user, p.value, 0x17, 0x29E0}}); // (entity, value, kind, record)
    }
    Dispatch(kId);
    EXPECT_TRUE(CallsTo(kRecord).empty());
    // A pair past a signed halfword: the entry's id is matched unsigned.
    Plant32(0x02014D80, 0x8100);
    Put16(u + kDataPoints, 25);
    Dispatch(0x8100 + 87);
    ExpectCallsTo(kRecord, {{user, 24, 0x17, 0x29E0}});
}

TEST_F(DispatcherWalkTest, TheUserTurnsBackAfterARefusalOrAFailureOnly) {
    const u32 facing = 2; // facing right: steps back left
    struct Case {
        const char* what;
        u32 result;
        bool refused;
        u32 pass, bd, id;
        bool condition;
        u32 code;
        bool steps;
    } cases[] = {{"failed", 0, false, 0, 0, kHitId, true, 0, true},
                 {"refused", 1, true, 0, 0, kHitId, true, 0, true},
                 {"took place", 1, false, 0, 0, kHitId, true, 0, false},
                 {"pass-through value", 0, false, 9, 0, kHitId, true, 0, false},
                 {"held in place", 0, false, 0, 1, kHitId, true, 0, false},
                 {"other BD", 0, false, 0, 3, kHitId, true, 0, true},
                 {"no condition 0x2D", 0, false, 0, 0, kHitId, false, 0, false},
                 {"code 0x50", 0, false, 0, 0, kHitId, true, 0x53, false},
                 {"code 0x40", 0, false, 0, 0, kHitId, true, 0x40, true},
                 {"id 0xE3", 0, false, 0, 0, 0xE3, true, 0, false}};
    Real(EffectHandler227_routine, &EffectHandler227); // id 0xE3's: a message, and 0
    for (const Case& c : cases) {
        hit = c.result != 0;
        Exclude(target, c.refused);
        Put8(u + kDataStatusBD, c.bd);
        Condition(user, 0x2D, c.condition);
        TargetCode(c.id, c.code);
        Put8(user + kEntFacingRequest, facing);
        Stand(0, kUserX, kUserY, facing);
        Dispatch(c.id, c.pass);
        const auto slides = CallsTo(kSlide);
        ASSERT_EQ(slides.size(), c.steps ? 1u : 0u) << c.what;
        if (c.steps) {
            EXPECT_EQ(slides[0].r0, user);
            EXPECT_EQ(slides[0].r1, 6u) << c.what << ": away from its facing";
            EXPECT_EQ(slides[0].r2, 1u);
            EXPECT_EQ(slides[0].r3, 0x29E4u); // the step itself stays on the closed tile
        }
        TargetCode(c.id, 0);
    }
}

TEST_F(DispatcherWalkTest, TheOneShotRequestsRunWhenTheModeGoesOn) {
    Ov29Through(kWarp, &WarpEntityToRandomTile);
    Ov29Through(EntityExists_at_0232E840_routine.address, &EntityExists);
    for (bool ending : {false, true}) {
        Put8(u + kDataWarpRequest, 1);
        Put8(u + kDataStageRequest, 1);
        RealHandler10([this, ending](u32*) {
            if (ending) SetMs8(kMsTurnsBlocked, 1);
        });
        Dispatch(kId);
        SetMs8(kMsTurnsBlocked, 0);
        EXPECT_EQ(Peek8(u + kDataWarpRequest), ending ? 1u : 0u) << ending;
        EXPECT_EQ(Peek8(u + kDataStageRequest), ending ? 1u : 0u) << ending;
        // Who is asked to exist, (entity): the user and the target at the
        // start, the guard's swapped-out one (none), the target after its
        // handler, then the user for the closing and each request; a mode
        // that stops after the handler asks only for the closing.
        ExpectCallsTo(EntityExists_at_0232E840_routine.address,
                      ending
                          ? std::vector<fentest::ArgList>{{user}, {target}, {user}}
                          : std::vector<fentest::ArgList>{{user}, {target}, {0}, {target}, {user}, {user}, {user}});
        ASSERT_EQ(CallsTo(kWarp).size(), ending ? 0u : 1u);
        ASSERT_EQ(CallsTo(kStageDrop).size(), ending ? 0u : 1u);
        if (!ending) {
            const auto w = CallsTo(kWarp)[0];
            EXPECT_EQ(std::vector<u32>({w.r0, w.r1, w.r2, w.r3}), (std::vector<u32>{user, user, 0, 0}));
            const auto s = CallsTo(kStageDrop)[0];
            EXPECT_EQ(std::vector<u32>({s.r0, s.r1, s.r2, s.r3, s.stack[0], s.stack[1]}),
                      (std::vector<u32>{user, user, kArgA, 2, 0, 0}));
        }
    }
    // Byte +0x170 goes for the pooled id only.
    RealHandler10();
    Plant32(0x023329D8, kId);
    Put8(u + kDataByte170, 1);
    Put8(u + kDataByte170 + 1, 0xA7); // beside it, kept
    Dispatch(kId);
    EXPECT_EQ(Peek8(u + kDataByte170), 0u);
    EXPECT_EQ(Peek8(u + kDataByte170 + 1), 0xA7u);
    Put8(u + kDataByte170, 1);
    Plant32(0x023329D8, kId + 1);
    Dispatch(kId);
    EXPECT_EQ(Peek8(u + kDataByte170), 1u);
    // A pooled id past a signed halfword is matched by the entry's unsigned id.
    Plant32(0x023329D8, 0x8100);
    Dispatch(0x8100);
    EXPECT_EQ(Peek8(u + kDataByte170), 0u);
}

TEST_F(DispatcherWalkTest, AResultIsNotedAndAFailureGivesTheMarkBack) {
    const u32 t = Data(target);
    struct Case {
        u32 result, mark, saved, side;
        u32 markAfter;
    } cases[] = {
        {1, 0, 0, 1, 1},                  // marked by this use
        {0, 0, 0, 1, 0},                  // given back
        {1, 1, 0, 1, 2},                  // the driver's mark value
        {0, 1, 0, 1, 0}, {0, 0, 5, 1, 5}, // a mark of its own stays
        {1, 0, 5, 1, 5},                  // a hit does not mark over it
        {1, 0, 0, 0, 0},                  // no marks on the party's side
        {0, 1, 3, 0, 3},
    };
    for (const Case& c : cases) {
        Put8(t + kDataSide, c.side);
        Put8(t + kDataByteD8, c.side == 0 ? 2 : 0); // a party-side target named as the party's are
        Put8(t + kDataUseMark, c.saved);
        Put8(t + kDataUseMark + 1, 0xA5); // the bytes beside the two marks, kept
        Put8(t + kDataAimed + 1, 0xA6);
        Plant32(lastHit, 0);
        hit = c.result != 0;
        Ov29Through(kHitHandler, &EffectHandlerDefault, [this, t](u32*) { Put8(t + kDataAimed, 0); });
        Dispatch(kHitId, 0, c.mark);
        EXPECT_EQ(Peek8(t + kDataUseMark), c.markAfter)
            << c.result << " " << c.mark << " " << c.saved << " " << c.side;
        EXPECT_EQ(Peek32(lastHit), c.result ? target : 0u);
        EXPECT_EQ(Peek8(t + kDataAimed), 1u) << "aimed at again after its handler";
        EXPECT_EQ(Peek8(t + kDataUseMark + 1), 0xA5u);
        EXPECT_EQ(Peek8(t + kDataAimed + 1), 0xA6u);
    }
}

TEST_F(DispatcherWalkTest, TheUsersChanceStepFollowsATakenEffectOfItsSetUnlessSuppressed) {
    Plant32(0x023245A0, 138); // the special set: 138, 140, 179 and the fixed ids
    for (auto [routine, native] :
         std::initializer_list<std::pair<fen::Routine, void (*)()>>{{EffectHandler138_routine, &EffectHandler138},
                                                                    {EffectHandler140_routine, &EffectHandler140},
                                                                    {EffectHandler85_routine, &EffectHandler85}})
        Real(routine, native);
    Plant32(PlantPool(0x02327740, 8) + 4, 1); // id 85's stage index: the second word of a record
    const struct {
        u32 id, result;
        bool flagged;
    } cases[] = {{140, 1, true}, {140, 0, false}, {138, 1, false}, {138, 0, false}, {85, 1, false}, {179, 1, true}};
    for (const auto& c : cases) {
        Plant32(userChance, 0x5A5A5A00); // a byte flag: the bytes after it kept
        // 140 and 179 (a default id) hit or miss; 138 takes the target's
        // takeable effect or finds none; 85 always takes place.
        hit = c.result != 0;
        Fill(t + kDataObjects, kObjectEntries * kObjectEntryBytes, 0);
        if (c.id == 138 && c.result != 0) {
            Put8(t + kDataObjects + kEeFlags, 0x11);
            Put16(t + kDataObjects + kEeEffectId, 7);
        }
        Dispatch(c.id);
        EXPECT_EQ(Count(c.id == 138   ? EffectHandler138_routine
                        : c.id == 140 ? EffectHandler140_routine
                        : c.id == 85  ? EffectHandler85_routine
                                      : EffectHandlerDefault_routine),
                  1u)
            << c.id;
        // The set is asked of the use's entry once the handler took place, and not at all otherwise.
        ExpectCallsTo(kSpecialSet,
                      c.result != 0 ? std::vector<fentest::ArgList>{{entry}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek32(userChance), 0x5A5A5A00u | (c.flagged ? 1u : 0u)) << c.id << " " << c.result;
    }
}

TEST_F(DispatcherWalkTest, Id89SkipsTheReactionsAfterItsHandler) {
    Real(EffectHandler137_routine, &EffectHandler137);
    for (u32 id : {kId, 0x89u}) {
        Dispatch(id);
        const u32 n = id == 0x89 ? 0u : 1u;
        ASSERT_EQ(CallsTo(kRequestsA).size(), n) << id;
        ASSERT_EQ(CallsTo(kRequestsB).size(), n) << id;
        EXPECT_EQ(CallsTo(kTraits).size(), n) << id;
        ASSERT_EQ(CallsTo(kKindPair).size(), n) << id;
        if (n) {
            ExpectCallsTo(kRequestsA, {{user}});
            ExpectCallsTo(kRequestsB, {{user, target}});
            ExpectCallsTo(kTraits, {{user, target, entry}}); // (user, target, action record)
            ExpectCallsTo(kKindPair, {{user, target, entry}});
        }
    }
}

} // namespace
} // namespace dispatcher_walk_test
