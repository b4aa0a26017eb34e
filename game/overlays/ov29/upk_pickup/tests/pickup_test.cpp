// Picking up the object on an actor's tile of the grid fixture: the
// refusals, the value object, stacking onto the fullest matching stack, the
// free record or the held slot, and the full list, each with its sound and
// message through the real naming, sound path and log. The player's records
// and their count, the goal tests, the class and amount of a record, the
// condition and status tests, the object's data block and the area-code
// upkeep run for real. Doubled by their contracts: the message argument, the
// tile operation, the records' hand-over to the party, the goal object's own
// use and the record store (not translated); the clear the area-code upkeep
// may start (of the status-clear group), and the routines behind the class,
// slot-word and sound words.
#include <vector>

#include "game/overlays/ov29/tests/upk_class15.h"
#include "game/overlays/ov29/tests/upk_fixture.h"

namespace upk_pickup_test {
namespace {
using namespace upk_fixture;

constexpr u32 kBlockedText = 0x0E01, kValueText = 0x0E02, kListText = 0x0E03, kFullText = 0x0E04,
              kNotStoredText = 0x0E05, kHeldText = 3168;
constexpr u32 kSideSound = 0x101, kValueSound = 0x102, kStackSound = 0x103;
constexpr u32 kObject = 0x02244000, kClassOf = 0x02244100, kSlotSink = 0x02244200, kSoundSink = 0x02244300,
              kAmounts = 0x02244400;
constexpr u32 kArg = ShowMessageArg_routine.address, kTileOp = TileEntityPairOp_routine.address,
              kToParty = GameRecsToParty_routine.address, kGoalUse = GoalSecondObjectUse_routine.address,
              kStore = TryAddGameRecord_routine.address, kRelease = ReleaseSpecialBDNearParty_routine.address;

class UpkPickupTest : public upk_class15::WithClass15<UpkFixture> {
protected:
    void SetUp() override {
        WithClass15::SetUp();
        UseClass15();
        Plant32(0x0230F63C, kModeStatePointerWord);
        Plant32(0x0230F640, kGsCell);
        const std::pair<u32, u32> words[] = {{0x0230F62C, kBlockedText},   {0x0230F638, kValueText},
                                             {0x0230F648, kListText},      {0x0230F64C, kFullText},
                                             {0x0230F650, kNotStoredText}, {0x0230F630, kSideSound},
                                             {0x0230F634, kValueSound},    {0x0230F644, kStackSound}};
        for (auto [pool, value] : words) Plant32(pool, value);
        // The sound path's routine word: (sound id, volume).
        Plant32(0x02017C7C, kSoundSink);
        Fake(kSoundSink, [this](u32* r) { sounds.push_back(r[0]); });
        // GameStateVeneerA's routine: (id) -> the id's class.
        Plant32(0x0200CAF8, kClassOf);
        Fake(kClassOf, [this](u32* r) { return r[0] == kValueId ? 6u : 0u; });
        // The slot word's receiver: (amount plus the current slot word).
        Plant32(0x0200ED80, kSlotSink);
        Spy(kSlotSink);
        Plant32(kGsState + 5012, 1000);
        Plant32(0x0200D8DC, kAmounts);
        for (u32 i = 0; i < 8; i++) Plant32(kAmounts + 4 * i, 100 * (i + 1));
        Ov29Double(kArg);
        Ov29Double(kTileOp);
        Ov29Double(kToParty);
        Ov29Fake(kGoalUse, [this](u32*) { return goalUse; });
        Ov29Fake(kStore, [this](u32*) { return notStored; });
        Ov29Double(kRelease);
        CacheLeader(Named(0, 30));
        Put8(ActorData(0) + kDataLeader, 1);
        e = Named(1, 31);
        d = ActorData(1);
        Stand(1, 10, 10);
        shown = {e};
        // A kind-3 object on the entity's tile.
        Plant32(Kind3(0) + kEntKind, kKindObject3);
        Plant32(Kind3(0) + kEntData, kObject);
        Plant32(Tile(10, 10) + kTrObject, Kind3(0));
        Object(0x01, 5, 3);
        SetMs8(kMsRunParam09, 1);
    }
    void Object(u32 flags, u32 quantity, u32 id) {
        Put8(kObject, flags);
        Put8(kObject + 1, 0);
        Put16(kObject + 2, quantity);
        Put16(kObject + 4, id);
    }
    void Pick() { Call(PickUpTileObject_routine, {e}); }
    std::vector<ov29real::Logged> Said(u32 id) { return {Line(e, id)}; }
    bool Taken() { return CallsTo(kTileOp).size() == 1 && CallsTo(kTileOp)[0].r0 == e + kEntTileX; }

    static constexpr u32 kValueId = 183;
    u32 e = 0, d = 0, goalUse = 0, notStored = 0;
    std::vector<u32> sounds;
};

TEST_F(UpkPickupTest, RefusalsLeaveTheObject) {
    const struct {
        const char* what;
        u32 field, value;
    } cases[] = {{"leader", kDataLeader, 1},
                 {"keep byte 1", 0x09, 1},
                 {"out of play", 0x48, 250},
                 {"byte +0xBC 7", kDataByteBC, 7}};
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(d + c.field, c.value);
        Pick();
        Put8(d + c.field, 0);
        EXPECT_FALSE(Taken()) << c.what;
        EXPECT_TRUE(TakeLogged().empty()) << c.what;
        EXPECT_TRUE(sounds.empty()) << c.what;
    }
    // An object excluded from stacking, and a no-pickup tile for the party side.
    Object(0x03, 5, 3);
    Pick();
    Object(0x01, 5, 3);
    Put16(Tile(10, 10) + kTrFlags, 0x20);
    Pick();
    EXPECT_TRUE(CallsTo(kTileOp).empty());
    EXPECT_TRUE(TakeLogged().empty());
    // No object at all.
    Put16(Tile(10, 10) + kTrFlags, 0);
    Plant32(Tile(10, 10) + kTrObject, 0);
    ForgetCalls();
    Pick();
    EXPECT_TRUE(CallsTo(kArg).empty());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(UpkPickupTest, AnEntityThatCannotTakeThingsSaysSo) {
    Put8(d + 0x104, 1);
    Put8(d + 0x105, 1);
    Pick();
    EXPECT_EQ(TakeLogged(), Said(kBlockedText));
    EXPECT_FALSE(Taken());
    ASSERT_EQ(CallsTo(kArg).size(), 1u);
    EXPECT_EQ(CallsTo(kArg)[0].r1, kObject);
}

TEST_F(UpkPickupTest, ValueObjectGoesToTheSlotWord) {
    Object(0x01, 2, kValueId);
    Pick();
    EXPECT_EQ(sounds, std::vector<u32>{kValueSound});
    ASSERT_EQ(CallsTo(kSlotSink).size(), 1u);
    EXPECT_EQ(CallsTo(kSlotSink)[0].r0, 300u + 1000u) << "amount of value 2 plus the slot word";
    EXPECT_TRUE(Taken());
    EXPECT_EQ(TakeLogged(), Said(kValueText));
    EXPECT_TRUE(CallsTo(kToParty).empty());
    // Condition 27 marks the record, which scales its amount (factor 0).
    ForgetCalls();
    Plant32(0x0200D8E0, 0);
    Plant32(d + kDataCondEffective, 1u << 27);
    Object(0x01, 2, kValueId);
    Pick();
    EXPECT_EQ(Peek8(kObject) & 0x20, 0x20u);
    ASSERT_EQ(CallsTo(kSlotSink).size(), 1u);
    EXPECT_EQ(CallsTo(kSlotSink)[0].r0, 1000u);
}

TEST_F(UpkPickupTest, StacksOntoTheFullestMatchingStack) {
    Record(0, 0x01, 0, 40, 3);
    Record(1, 0x01, 0, 60, 3);
    Record(2, 0x09, 0, 80, 3); // other variant
    Record(3, 0x01, 0, 99, 3); // full
    Record(4, 0x01, 0, 70, 4); // other id
    Record(5, 0x03, 0, 90, 3); // not stackable
    Object(0x01, 50, 3);
    Pick();
    EXPECT_EQ(Peek16(kGsRecords + 6 * 1 + 2), 99u) << "60 + 50, capped";
    EXPECT_EQ(Peek16(kGsRecords + 2), 40u);
    EXPECT_EQ(CallsTo(kToParty).size(), 1u);
    EXPECT_TRUE(Taken());
    EXPECT_EQ(sounds, std::vector<u32>{kStackSound});
    EXPECT_EQ(TakeLogged(), Said(kListText));
    // A variant object stacks only onto the variant stack.
    ForgetCalls();
    Object(0x09, 1, 3);
    Pick();
    EXPECT_EQ(Peek16(kGsRecords + 6 * 2 + 2), 81u);
}

TEST_F(UpkPickupTest, HeldStackWinsOnlyWhenFuller) {
    Put8(d + kDataHeldFlags, 1);
    Put16(d + kDataHeld64, 20);
    Put16(d + kDataHeldId, 3);
    Record(0, 0x01, 0, 10, 3);
    Object(0x01, 2, 3);
    Pick();
    EXPECT_EQ(Peek16(d + kDataHeld64), 22u);
    EXPECT_EQ(Peek16(kGsRecords + 2), 10u);
    EXPECT_EQ(TakeLogged(), Said(kHeldText));
    // Equal stacks: the first, in list order, wins.
    Record(0, 0x01, 0, 22, 3);
    Pick();
    EXPECT_EQ(Peek16(kGsRecords + 2), 24u);
    EXPECT_EQ(TakeLogged(), Said(kListText));
}

TEST_F(UpkPickupTest, IdsFromElevenNeverStack) {
    Record(0, 0x01, 0, 10, 11);
    Object(0x01, 2, 11);
    notStored = 0;
    Pick();
    EXPECT_EQ(Peek16(kGsRecords + 2), 10u);
    ASSERT_EQ(CallsTo(kStore).size(), 1u);
    EXPECT_EQ(CallsTo(kStore)[0].r0, kObject);
    EXPECT_TRUE(Taken());
    EXPECT_EQ(TakeLogged(), Said(kListText));
}

TEST_F(UpkPickupTest, FreeRecordOrFullList) {
    Capacity(2);
    Record(0, 0x01, 0, 1, 20);
    Object(0x01, 1, 21);
    Pick();
    ASSERT_EQ(CallsTo(kStore).size(), 1u) << "record 1 is free";
    EXPECT_EQ(sounds, std::vector<u32>{kStackSound});
    // The store may still refuse: no removal, its own message.
    ForgetCalls();
    TakeLogged();
    notStored = 1;
    Pick();
    EXPECT_FALSE(Taken());
    EXPECT_EQ(TakeLogged(), Said(kNotStoredText));
    // Both usable records in use: the list is full, whatever the held slot.
    ForgetCalls();
    sounds.clear();
    Record(1, 0x01, 0, 1, 22);
    Pick();
    EXPECT_FALSE(Taken());
    EXPECT_TRUE(CallsTo(kStore).empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(TakeLogged(), Said(kFullText));
    // The goal object's own use ends it before anything else.
    ForgetCalls();
    goalUse = 1;
    Pick();
    EXPECT_TRUE(TakeLogged().empty());
    ASSERT_EQ(CallsTo(kGoalUse).size(), 1u);
    EXPECT_EQ(CallsTo(kGoalUse)[0].r0, e);
    EXPECT_EQ(CallsTo(kGoalUse)[0].r1, kObject);
    EXPECT_EQ(CallsTo(kGoalUse)[0].r2, 1u);
}

TEST_F(UpkPickupTest, WithoutTheListOnlyTheHeldSlotCounts) {
    SetMs8(kMsRunParam09, 0);
    Object(0x01, 4, 21);
    Pick();
    EXPECT_EQ(Bytes(d + kDataHeldItem, 6), Bytes(kObject, 6));
    EXPECT_EQ(Peek16(d + 0x68), 21u) << "the held record's upkeep ran";
    EXPECT_TRUE(Taken());
    EXPECT_EQ(TakeLogged(), Said(kHeldText));
    EXPECT_EQ(sounds, std::vector<u32>{kStackSound});
    // A used held slot: the full-list message.
    ForgetCalls();
    Object(0x01, 4, 22);
    Pick();
    EXPECT_FALSE(Taken());
    EXPECT_EQ(TakeLogged(), Said(kFullText));
}

TEST_F(UpkPickupTest, SecondSideUsesItsHeldSlotAndItsSound) {
    const u32 foe = Named(6, 40);
    Stand(6, 12, 12);
    Plant32(Tile(12, 12) + kTrObject, Kind3(0));
    Put16(Tile(12, 12) + kTrFlags, 0x20); // no-pickup tiles stop only the party side
    Object(0x01, 1, 21);
    shown = {foe};
    Call(PickUpTileObject_routine, {foe});
    EXPECT_EQ(Bytes(ActorData(6) + kDataHeldItem, 6), Bytes(kObject, 6));
    EXPECT_EQ(sounds, std::vector<u32>{kSideSound});
    EXPECT_EQ(TakeLogged(), std::vector<ov29real::Logged>{Line(foe, kHeldText)});
}

} // namespace
} // namespace upk_pickup_test
