// Condition bits by side, traits and their cancellation, the walk for
// another entity's trait, class bytes under the mode byte, single-field
// tests, the side relation with its out-of-play rules, the flag rise, and the
// two veneers. The bit tests and the kind-table accessor are the real main
// program's; the outside tests answer by their contracts (condition_fixture.h).
#include "game/overlays/ov29/tests/condition_fixture.h"

namespace trait_predicates_test {
namespace {
using namespace condition_fixture;

class TraitPredicatesTest : public ConditionFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 PutActor(u32 slot, u32 kindId = 1) { return FreshActor(slot, kindId); }
};

TEST_F(TraitPredicatesTest, ConditionBitsHideOnTheFirstSideWhileTheAreaSaysSo) {
    const u32 party = PutActor(1), other = PutActor(6);
    for (u32 n : {1u, 24u, 31u, 32u, 56u, 57u, 67u, 95u}) {
        Condition(1, n);
        Condition(6, n);
    }
    const struct {
        u32 entity, n, area, want;
    } cases[] = {
        {party, 1, 0, 1},  {party, 24, 0, 1}, {party, 31, 0, 1},   {party, 32, 0, 1},
        {party, 95, 0, 1}, {party, 2, 0, 0},  {party, 33, 0, 0},   {party, 64, 0, 0},
        {party, 56, 1, 0}, {party, 1, 7, 0},  {other, 56, 1, 1},   {other, 57, 1, 1},
        {other, 67, 1, 1}, {other, 3, 1, 0},  {party, 1, 0x80, 0}, {other, 56, 0x80, 1},
    };
    Set(6, kDataSide, 0x80); // any non-zero side byte is the second side
    for (const auto& c : cases) {
        SetMs8(kMsAreaProperty012, c.area);
        EXPECT_EQ(CallChanging(EntityHasConditionB_routine, {c.entity, c.n}, {}), c.want) << c.entity << " " << c.n;
    }
}

TEST_F(TraitPredicatesTest, TraitsOfKindOneEntitiesUnlessSuppressed) {
    const u32 e = PutActor(5);
    Traits(5, 24, 107);
    const struct {
        u32 kind, d8, n, want;
    } cases[] = {
        {kKindActor, 0, 24, 1},    {kKindActor, 0, 107, 1},   {kKindActor, 0, 15, 0}, {kKindActor, 0, 0, 0},
        {kKindActor, 4, 24, 0},    {kKindActor, 4, 107, 0},   {kKindActor, 3, 24, 1}, {kKindObject2, 0, 24, 0},
        {kKindSpecial, 0, 107, 0}, {kKindActor, 0x84, 24, 1},
    };
    for (const auto& c : cases) {
        Plant32(e + kEntKind, c.kind);
        Set(5, kDataByteD8, c.d8);
        EXPECT_EQ(CallChanging(EntityHasTrait_routine, {e, c.n}, {}), c.want) << c.kind << " " << c.d8 << " " << c.n;
        EXPECT_EQ(CallChanging(EntityTraitsActive_routine, {e, 0xDEAD}, {}),
                  c.kind == kKindActor && c.d8 != 4 ? 1u : 0u);
    }
    EXPECT_EQ(CallChanging(EntityHasTrait_routine, {0, 24}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityTraitsActive_routine, {0, 0}, {}), 0u);
    // Trait numbers past 0x7F match whole, in either slot.
    Plant32(e + kEntKind, kKindActor);
    Set(5, kDataByteD8, 0);
    Traits(5, 0x90, 0xB0);
    for (u32 n : {0x90u, 0xB0u}) EXPECT_EQ(CallChanging(EntityHasTrait_routine, {e, n}, {}), 1u) << n;
    // Trait number 0 never matches an empty slot.
    Plant32(e + kEntKind, kKindActor);
    Traits(5, 0, 0);
    EXPECT_EQ(CallChanging(EntityHasTrait_routine, {e, 0}, {}), 0u);
}

TEST_F(TraitPredicatesTest, TraitEightyThreeOfTheUserCancelsTheTargetsTrait) {
    const u32 user = PutActor(5), target = PutActor(6);
    Traits(6, 15);
    const struct {
        u32 userTrait, userD8, override, userKind;
        bool self;
        u32 want;
    } cases[] = {
        {83, 0, 1, kKindActor, false, 0},   {83, 0, 0, kKindActor, false, 1},
        {0, 0, 1, kKindActor, false, 1},    {83, 4, 1, kKindActor, false, 1}, // the user's traits are suppressed
        {83, 0, 1, kKindObject3, false, 1}, {83, 0, 1, kKindActor, true, 0},  // on itself: its own trait 15 missing
    };
    for (const auto& c : cases) {
        Traits(5, c.userTrait);
        Set(5, kDataByteD8, c.userD8);
        Plant32(user + kEntKind, c.userKind);
        const u32 t = c.self ? user : target;
        EXPECT_EQ(CallChanging(TargetHasTrait_routine, {user, t, 15, c.override}, {}), c.want)
            << c.userTrait << " " << c.userD8 << " " << c.override << " " << c.userKind << " " << c.self;
    }
    // On itself with both traits the cancellation is never applied.
    Plant32(user + kEntKind, kKindActor);
    Set(5, kDataByteD8, 0);
    Traits(5, 83, 15);
    EXPECT_EQ(CallChanging(TargetHasTrait_routine, {user, user, 15, 1}, {}), 1u);
}

TEST_F(TraitPredicatesTest, TraitFiftyFiveIsOffUnderTheModeByte) {
    const u32 e = PutActor(5);
    Traits(5, 55);
    SetMs8(kMsByte12AFC, 0);
    EXPECT_EQ(CallChanging(EntityHasTrait55_routine, {e}, {}), 1u);
    SetMs8(kMsByte12AFC, 1);
    EXPECT_EQ(CallChanging(EntityHasTrait55_routine, {e}, {}), 0u);
    SetMs8(kMsByte12AFC, 0);
    Traits(5, 54);
    EXPECT_EQ(CallChanging(EntityHasTrait55_routine, {e}, {}), 0u);
}

TEST_F(TraitPredicatesTest, AnotherRelatedThirdListEntityWithTheTrait) {
    // A relation table of zeros: every pair in play is in relation 0, and an
    // entity whose +0x09 is 1 is in relation 2 with anyone.
    constexpr u32 kRelated = EntityCondIs1_routine.address, kRelations = 0x02242000;
    Plant32(0x023018A8, kRelations);
    Fill(kRelations, 32, 0);
    Ov29Through(kRelated, &EntityCondIs1);
    const u32 self = PutActor(5), a = PutActor(6), b = PutActor(7), c = PutActor(8);
    for (u32 slot : {5u, 6u, 7u, 8u}) Traits(slot, 24);
    for (u32 slot : {6u, 7u, 8u}) Set(slot, kDataKeep, 1);
    Third(0, self);
    Third(3, a);
    Third(7, b);
    Third(19, c);
    Free(b);
    // A related live entity with the trait in the word past the list's
    // twenty: no slot of it.
    const u32 past = PutActor(9);
    Traits(9, 24);
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, past);
    EXPECT_EQ(CallChanging(OtherEntityHasTrait_routine, {self, 24}, {}), 0u) << "nobody related";
    // The walk asks the relation test of (self, other) for every live other, in slot order.
    std::vector<u32> asked;
    for (const auto& call : CallsTo(kRelated)) {
        EXPECT_EQ(call.r0, self);
        asked.push_back(call.r1);
    }
    EXPECT_EQ(asked, (std::vector<u32>{a, c}));

    Set(8, kDataKeep, 0);
    EXPECT_EQ(CallChanging(OtherEntityHasTrait_routine, {self, 24}, {}), 1u) << "the last slot counts";
    EXPECT_EQ(CallChanging(OtherEntityHasTrait_routine, {self, 25}, {}), 0u);
    Set(8, kDataKeep, 1);
    Set(7, kDataKeep, 0);
    EXPECT_EQ(CallChanging(OtherEntityHasTrait_routine, {self, 24}, {}), 0u) << "a freed entity is skipped";
    // The entity's own trait 83 cancels the others'.
    Set(6, kDataKeep, 0);
    Traits(5, 83);
    EXPECT_EQ(CallChanging(OtherEntityHasTrait_routine, {self, 24}, {}), 0u);
    Traits(5, 0);
    EXPECT_EQ(CallChanging(OtherEntityHasTrait_routine, {self, 24}, {}), 1u);
}

TEST_F(TraitPredicatesTest, ClassBytesAndTheModeBoundValue) {
    const u32 e = PutActor(5);
    Set(5, kDataKindBytes, 10);
    Set(5, kDataKindBytes + 1, 4);
    const struct {
        u32 v, mode, is, compare;
    } cases[] = {
        {10, 0, 1, 1}, {10, 1, 1, 0}, {4, 1, 1, 1}, {4, 0, 1, 1}, {7, 0, 0, 0}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SetMs8(kMsByte12AFC, c.mode);
        EXPECT_EQ(CallChanging(EntityByte5EIs_routine, {e, c.v}, {}), c.is) << c.v << " " << c.mode;
        EXPECT_EQ(CallChanging(EntityBytes5ECompare_routine, {e, c.v}, {}), c.compare) << c.v << " " << c.mode;
        EXPECT_EQ(CallChanging(Byte5EValueAllowed_routine, {0, c.v}, {}), c.v == 10 && c.mode ? 0u : 1u);
    }
    // Class bytes with the top bit set are read as bytes, each on its own.
    SetMs8(kMsByte12AFC, 0);
    Set(5, kDataKindBytes, 0x90);
    Set(5, kDataKindBytes + 1, 0xC4);
    for (u32 v : {0x90u, 0xC4u}) {
        EXPECT_EQ(CallChanging(EntityByte5EIs_routine, {e, v}, {}), 1u) << v;
        EXPECT_EQ(CallChanging(EntityBytes5ECompare_routine, {e, v}, {}), 1u) << v;
    }
    // Value 0 matches no empty class byte.
    Set(5, kDataKindBytes + 1, 0);
    EXPECT_EQ(CallChanging(EntityByte5EIs_routine, {e, 0}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityBytes5ECompare_routine, {e, 0}, {}), 0u);
}

TEST_F(TraitPredicatesTest, SingleFieldTests) {
    const u32 e = PutActor(5);
    // +0xF1 of 3, or the held record's flag 33 unless trait 111 gates it.
    Set(5, kDataByteF1, 3);
    EXPECT_EQ(CallChanging(EntityCond33_routine, {e}, {}), 1u);
    EXPECT_EQ(CallsTo(kFlags62).size(), 0u);
    Set(5, kDataByteF1, 4);
    EXPECT_EQ(CallChanging(EntityCond33_routine, {e}, {}), 0u);
    ExpectCallsTo(kFlags62, {{e, 33}});
    HeldFlag(5, 33);
    EXPECT_EQ(CallChanging(EntityCond33_routine, {e}, {}), 1u);
    Traits(5, 111);
    EXPECT_EQ(CallChanging(EntityCond33_routine, {e}, {}), 0u);

    // +0xF1 of 4 on a live entity.
    EXPECT_EQ(CallChanging(EntityByteF1Is4_routine, {e}, {}), 1u);
    Set(5, kDataByteF1, 2);
    EXPECT_EQ(CallChanging(EntityByteF1Is4_routine, {e}, {}), 0u);
    Set(5, kDataByteF1, 4);
    Plant32(e + kEntKind, kKindObject3);
    EXPECT_EQ(CallChanging(EntityByteF1Is4_routine, {e}, {}), 1u) << "any live kind";
    Free(e);
    EXPECT_EQ(CallChanging(EntityByteF1Is4_routine, {e}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityByteF1Is4_routine, {0}, {}), 0u);

    // +0xA8 against the value; a leader answers whether the value is 1.
    PutActor(5);
    const struct {
        u32 leader, a8, v, want;
    } a8[] = {{0, 6, 6, 1}, {0, 6, 1, 0}, {0, 1, 1, 1}, {1, 6, 6, 0},
              {1, 6, 1, 1}, {2, 0, 1, 1}, {1, 3, 3, 0}, {0, 0x90, 0x90, 1}};
    for (const auto& c : a8) {
        Set(5, kDataLeader, c.leader);
        Set(5, kDataBehaviour, c.a8);
        EXPECT_EQ(CallChanging(EntityByteA8Is_routine, {e, c.v}, {}), c.want)
            << c.leader << " " << c.a8 << " " << c.v;
    }
}

TEST_F(TraitPredicatesTest, KindFlagOfADataBlock) {
    const u32 d = ActorData(5);
    for (auto [kind, byte26, want] : std::vector<std::tuple<u32, u32, u32>>{
             {40, 0x20, 1}, {40, 0xDF, 0}, {0x128, 0x20, 1}, {41, 0xFF, 1}, {0, 0x20, 1}, {1199, 0x00, 0}}) {
        Put8(KindEntry(kind) + 26, byte26);
        Put16(d + kDataId, kind);
        EXPECT_EQ(CallChanging(KindFlag20Of_routine, {d}, {}), want) << kind;
    }
    // The id is a signed halfword: one past 0x7FFF reaches the kind table
    // sign-extended.
    MainThrough(KindDefFlag26Bit5_routine.address, &KindDefFlag26Bit5);
    Put16(d + kDataId, 0x8123);
    const size_t from = fentest::callLog.calls.size();
    Call(KindFlag20Of_routine, {d});
    ExpectCallsTo(KindDefFlag26Bit5_routine, {{0xFFFF8123u}}, from);
}

TEST_F(TraitPredicatesTest, SideRelationWithItsOutOfPlayRules) {
    const u32 a = PutActor(1), b = PutActor(6), c = PutActor(7);
    EXPECT_EQ(CallChanging(EntityPairRelation_routine, {a, b}, {}), 1u);
    EXPECT_EQ(CallChanging(EntityPairRelation_routine, {b, c}, {}), 0u);
    // The out-of-play test takes the data block, the first entity's first.
    ExpectCallsTo(kOutOfPlay, {{ActorData(1)}, {ActorData(6)}, {ActorData(6)}, {ActorData(7)}});
    // Side bytes past 0x7F, read the same way on both sides: 0x80 and 0x80 are one side (a side read
    // sign-extended on one entity alone would part them).
    const u32 side6 = Peek8(ActorData(6) + kDataSide), side7 = Peek8(ActorData(7) + kDataSide);
    Set(6, kDataSide, 0x80);
    Set(7, kDataSide, 0x80);
    EXPECT_EQ(CallChanging(EntityPairRelation_routine, {b, c}, {}), 0u);
    Set(6, kDataSide, side6);
    Set(7, kDataSide, side7);

    const struct {
        u32 field, value;
    } out[] = {{kDataByteBC, 7}, {kDataStatus, 250}, {kDataStatus, 217}, {kDataStatus, 227},
               {kDataKeep, 1},   {kDataKeep, 2},     {kDataKeep, 4},     {kDataKeep, 255}};
    for (const auto& o : out)
        for (u32 slot : {6u, 7u}) {
            Set(slot, o.field, o.value);
            Set(slot, kDataStatusBD, 0x5A); // the byte after +0xBC: +0xBC is read alone
            EXPECT_EQ(CallChanging(EntityPairRelation_routine, {b, c}, {}), 2u)
                << o.field << "=" << o.value << " " << slot;
            Set(slot, o.field, 0);
        }
    // Still in play: +0x09 of 3, +0x48 next to the out-of-play range, +0xBC other than 7.
    for (const auto& o :
         std::vector<std::pair<u32, u32>>{{kDataKeep, 3}, {kDataStatus, 216}, {kDataStatus, 228}, {kDataByteBC, 6}}) {
        Set(7, o.first, o.second);
        EXPECT_EQ(CallChanging(EntityPairRelation_routine, {b, c}, {}), 0u) << o.first << "=" << o.second;
        Set(7, o.first, 0);
    }
    // a is tested completely before b: an out-of-play a asks nothing of b.
    ForgetCalls();
    Set(6, kDataStatus, 250);
    Call(EntityPairRelation_routine, {b, c});
    ExpectCallsTo(kOutOfPlay, {{ActorData(6)}});
}

TEST_F(TraitPredicatesTest, FlagRiseUnderAMask) {
    const u32 d = ActorData(5);
    const struct {
        u32 now, before, mask, flag;
        u32 wantNow, wantBefore, result;
    } cases[] = {
        {0x0000, 0x0000, 4, 1, 0x0004, 0x0000, 1},     // rises from clear
        {0x0004, 0x0000, 4, 1, 0x0004, 0x0004, 0},     // stays set
        {0x0004, 0x0004, 4, 0, 0x0000, 0x0004, 0},     // falls
        {0x0000, 0x0004, 4, 0, 0x0000, 0x0000, 0},     // stays clear, the previous word follows
        {0x0183, 0xFE7B, 4, 1, 0x0187, 0xFE7B, 1},     // other bits kept in both words
        {0x0100, 0x0000, 0x180, 1, 0x0180, 0x0180, 0}, // a set bit of the mask sets all of it before
        {0x0000, 0x0180, 0x180, 1, 0x0180, 0x0000, 1}, {0xFFFF, 0xFFFF, 0x100, 0, 0xFEFF, 0xFFFF, 0},
    };
    for (const auto& c : cases) {
        Put16(d + kDataRiseFlags, c.now);
        Put16(d + kDataRisePrevious, c.before);
        SCOPED_TRACE(::testing::Message() << std::hex << c.now << " " << c.before);
        // Both flag words, nothing else.
        EXPECT_EQ(CallChanging(TrackFlagRise_routine, {d, c.mask, c.flag},
                               {fentest::At16(d + kDataRiseFlags, c.wantNow),
                                fentest::At16(d + kDataRisePrevious, c.wantBefore)}),
                  c.result);
    }
    // Twice in a row with flag 1: a rise, then none.
    Put16(d + kDataRiseFlags, 0);
    Put16(d + kDataRisePrevious, 0);
    EXPECT_EQ(Call(TrackFlagRise_routine, {d, 128, 1}).r0, 1u);
    EXPECT_EQ(Call(TrackFlagRise_routine, {d, 128, 1}).r0, 0u);
}

TEST_F(TraitPredicatesTest, VeneersContinueAtTheirPoolWords) {
    constexpr u32 kTargetA = 0x022E0100, kTargetB = 0x022E0200;
    Plant32(0x02301D80, kTargetA);
    Plant32(0x023021FC, kTargetB);
    Ov29Fake(kTargetA, [](u32* r) { return r[0] + r[1]; });
    Ov29Fake(kTargetB, [](u32* r) { return r[0] ^ r[1]; });
    const u32 e = PutActor(5);
    EXPECT_EQ(CallChanging(EntityHasCondition_routine, {e, 111, 3, 4}, {}), e + 111);
    EXPECT_EQ(CallChanging(CallWithDataBlock_routine, {e, 0x55, 6, 7}, {}), ActorData(5) ^ 0x55);
    const auto a = CallsTo(kTargetA).at(0), b = CallsTo(kTargetB).at(0);
    EXPECT_EQ((std::vector<u32>{a.r0, a.r1, a.r2, a.r3}), (std::vector<u32>{e, 111, 3, 4}));
    EXPECT_EQ((std::vector<u32>{b.r0, b.r1, b.r2, b.r3}), (std::vector<u32>{ActorData(5), 0x55, 6, 7}));
    EXPECT_EQ(a.lr, fentest::kTestReturn) << "a jump: the caller's return address";
    EXPECT_EQ(b.lr, fentest::kTestReturn);
}

TEST_F(TraitPredicatesTest, KindOneTestOfTheStretch) {
    EXPECT_EQ(CallChanging(EntityIsKind1_at_02301A60_routine, {0}, {}), 0u);
    const u32 e = PutActor(5);
    EXPECT_EQ(CallChanging(EntityIsKind1_at_02301A60_routine, {e}, {}), 1u);
    for (u32 kind : {0u, 2u, 3u, 5u, 6u}) {
        Plant32(e + kEntKind, kind);
        EXPECT_EQ(CallChanging(EntityIsKind1_at_02301A60_routine, {e}, {}), 0u) << kind;
    }
}

} // namespace
} // namespace trait_predicates_test
