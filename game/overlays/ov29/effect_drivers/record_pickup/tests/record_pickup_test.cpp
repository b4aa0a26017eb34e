// The records a tile gives the party leader and the records an entity
// offers, on the real tile objects, game records, record hand-over, slot
// word, carried-record synchronisation, naming, log and frame waits: the
// value record paid into the slot word, the stack merged up to 99, the free
// carried slot, the leader's own field, the refusals with and without their
// messages; the record store keeping or dropping bit 7; the five exchanges
// with their choices, price and actions. The message prompts and the screen
// sequences (message boxes waiting for the player), the exchange's action
// (a whole effect on the party), the slot animation and the untranslated
// goal and notice routines answer by their contracts; the record capacity is
// the real one over game variable 0x49's row; the ROM's routines behind the
// veneers' words as planted.
#include <string>

#include "game/overlays/ov29/effect_drivers/tests/flight_fixture.h"
#include "game/overlays/ov29/tests/record_capacity.h"

namespace record_pickup_test {
namespace {
using namespace flight_fixture;

constexpr u32 kGoalCheck = GoalSecondObjectUse_routine.address, kNoticeRoutine = ShowHintForId_routine.address;
constexpr u32 kSoundTarget = 0x022C4000, kSound256Target = 0x022C4010, kSlotStore = 0x022C4020,
              kRecordStore = 0x022C4030, kValues = 0x022C4100, kExtra = 0x022C4300, kPos = 0x022C4400,
              kChoiceWords = 0x022C4500, kExchangeWord = 0x022C4600, kFinish = 0x022C4610, kArgTarget = 0x022C4620,
              kBuildTarget = 0x022C4630, kDirections = 0x022C4700;
constexpr u32 kRefused = 0x02345514, kHeld = 0x02345518, kValueText = 0x02345520, kOwnText = 0x0234552C,
              kStoredText = 0x02345530, kNotStored = 0x02345534;
constexpr u32 kPickSound = 0x111, kValueSound = 0x222;

class RecordPickupTest : public FlightFixture, public ov29capacity::WithRecordCapacity<RecordPickupTest> {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        UseRecordRoutines();
        PlantTexts({kRefused, kHeld, kValueText, kOwnText, kStoredText, kNotStored});
        Plant32(0x02345510, kExtra);
        PlantExtraWords(kExtra, 0x44444441);
        Plant32(0x0234551C, kValueSound);
        Plant32(0x02345528, kPickSound);
        Plant32(0x02017C74 + 8, kSoundTarget); // the veneer's word behind its two instructions
        Fake(kSoundTarget, [this](u32* r) { played.push_back(r[0]); });
        Plant32(0x02017C8C, kSound256Target);
        Fake(kSound256Target, [this](u32* r) { played.push_back(r[0]); });
        // The slot word: the store behind GameSlotWordCall's word keeps the new value.
        Plant32(0x0200ED80, kSlotStore);
        Fake(kSlotStore, [this](u32* r) { SetSlotWord(r[0]); });
        SetSlotWord(500);
        // The record store behind GameStateVeneerD's word: `storeTakes`, and the record as it saw it.
        Plant32(0x0200F880, kRecordStore);
        Fake(kRecordStore, [this](u32* r) {
            EXPECT_EQ(r[1], 0u);
            stored.push_back(GetRec(r[0]));
            return storeTakes;
        });
        Plant32(0x0200D8DC, kValues); // GameRecCalc's amounts: value v is worth 1000 + v
        for (u32 v = 0; v < 100; v++) Plant32(kValues + 4 * v, 1000 + v);
        // The pickup's goal check -> `goalCheck`; the notice (s16 id); the
        // record capacity, 50.
        Ov29Fake(kGoalCheck, [this](u32* r) {
            EXPECT_EQ(r[0], leader);
            return goalCheck;
        });
        Ov29Fake(kNoticeRoutine, [this](u32* r) { notices.push_back(static_cast<s16>(r[0])); });
        UseRecordCapacity(50);
        leader = Named(0, 5);
        Stand(0, 10, 10);
        CacheLeader(leader);
        shown.insert(leader);
        D = Peek32(leader + kEntData);
        // Under no status and no condition: nothing keeps the leader from the tile.
        PlantZero(D + kDataStatusBD, kDataBytes119 - kDataStatusBD);
        PlantZero(D + kDataCondEffective, 12);
        SetMs8(kMsAreaProperty012, 0); // an area that hides none of the party's conditions
        Put8(D + 0x4E, 1);
        SetMs8(kMsRunParam09, 1);
        Put16(kPos, 11);
        Put16(kPos + 2, 10);
        IdRecord(5, 0, 1, 1);
        ForgetCalls();
    }
    void SetSlotWord(u32 v) {
        Plant32(kState + gamestate::kSlotWords + 4 * Peek8(kState + gamestate::kCurrentIndex), v);
    }
    u32 SlotWord() { return Peek32(kState + gamestate::kSlotWords + 4 * Peek8(kState + gamestate::kCurrentIndex)); }
    // A tile object on the position carrying `rec`.
    void Lay(Rec rec) {
        PutRec(kScratchRecords, rec);
        ASSERT_EQ(Call(TileEntityPairOpB_routine, {kPos, kScratchRecords, 1}).r0, 1u);
        ForgetCalls();
    }
    Rec Lying() { return RecordOn(11, 10); }
    void PickUp(u32 show = 1) { Call(PickUpTileRecord_routine, {kPos, show}); }
    // A pickup whose effect on the records `within` is `rows` (the tile's
    // object, the log and the sounds are checked apart).
    void PickUpChanging(std::vector<std::pair<u32, u32>> within, std::vector<fentest::ChangedBytes> rows) {
        fentest::MemoryWatch watch = WatchMemory();
        PickUp();
        watch.ExpectChangesWithin(within, rows);
    }
    void ExpectNamed(Rec rec) {
        EXPECT_EQ(ArgWord(0), 0x40000u);
        EXPECT_EQ(SlotRecord(0), rec);
        ExpectSlotExtras(0, 0x44444441);
    }
    static fentest::ChangedBytes R(u32 at, Rec r) {
        const u32 id = static_cast<u32>(r.id);
        return {at,
                {static_cast<u8>(r.flags), static_cast<u8>(r.holder), static_cast<u8>(r.value),
                 static_cast<u8>(r.value >> 8), static_cast<u8>(id), static_cast<u8>(id >> 8)}};
    }
    u32 leader = 0, D = 0, goalCheck = 0, storeTakes = 1;
    std::vector<u32> played;
    std::vector<s32> notices;
    std::vector<Rec> stored;
};

TEST_F(RecordPickupTest, AValueRecordIsPaidIntoTheSlotWordAndDisappears) {
    classes[5] = 6;
    Lay({0x01, 0, 7, 5});
    // Recorded: the removal rounds a position one byte off down to the same pair.
    Ov29Through(TileEntityPairOp_routine.address, &TileEntityPairOp);
    PickUp();
    ExpectCallsTo(TileEntityPairOp_routine, {{kPos, 1}});
    EXPECT_EQ(SlotWord(), 500u + 1007u);
    EXPECT_EQ(ObjectOn(11, 10), 0u);
    EXPECT_EQ(played, (std::vector<u32>{kValueSound}));
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kValueText)}));
    ExpectNamed({0x01, 0, 7, 5});
    EXPECT_EQ(notices, (std::vector<s32>{5}));
    EXPECT_TRUE(stored.empty()) << "never stored";
    // Under condition 0x1B the record is marked first, the byte beside its
    // flags kept.
    Plant32(D + kDataCondEffective, 1u << 0x1B);
    Lay({0x01, 0x3C, 7, 5});
    PickUp();
    EXPECT_EQ(SlotRecord(0), (Rec{0x21, 0x3C, 7, 5}));
    // An object whose kind word holds kind 3 in its low half only carries
    // nothing to take: it stays, the slot word as it was.
    Plant32(D + kDataCondEffective, 0);
    Lay({0x01, 0, 7, 5});
    const u32 object = ObjectOn(11, 10), before = SlotWord();
    Plant32(object + kEntKind, 0x10000 | kKindObject3);
    played.clear();
    PickUp();
    EXPECT_EQ(ObjectOn(11, 10), object);
    EXPECT_EQ(SlotWord(), before);
    EXPECT_TRUE(played.empty());
}

TEST_F(RecordPickupTest, TheFullestStackBelow99TakesTheRecordUpTo99) {
    PutRec(RecAt(0), {0x01, 0, 40, 5});
    PutRec(RecAt(49), {0x01, 0, 60, 5}); // the last of the fifty
    PutRec(RecAt(2), {0x01, 0, 99, 5});
    PutRec(RecAt(3), {0x09, 0, 80, 5});     // another variant
    PutRec(RecAt(7), {0x01, 0, 95, 0x105}); // another id, of the same low byte
    PutRec(RecAt(8), {0x00, 0, 70, 5});     // fuller, but not in use
    PutRec(RecAt(9), {0x03, 0, 70, 5});     // fuller, but not stackable
    Lay({0x01, 0, 50, 5});
    PickUpChanging({{RecAt(0), RecAt(50)}}, {fentest::At16(RecAt(49) + kGameRecValue, 99)});
    EXPECT_EQ(GetRec(RecAt(0)).value, 40u);
    EXPECT_EQ(GetRec(RecAt(49)).value, 99u) << "the excess is lost";
    EXPECT_EQ(GetRec(RecAt(2)).value, 99u);
    EXPECT_EQ(GetRec(RecAt(3)).value, 80u);
    EXPECT_EQ(ObjectOn(11, 10), 0u);
    EXPECT_EQ(played, (std::vector<u32>{kPickSound}));
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kStoredText)}));
    EXPECT_EQ(notices, (std::vector<s32>{5}));
    EXPECT_TRUE(stored.empty());
    // The counts are unsigned halfwords: those with bit 15 set are the
    // fullest, the larger of two wins, and its sum still caps at 99.
    PutRec(RecAt(4), {0x01, 0, 0x8001, 5});
    PutRec(RecAt(6), {0x01, 0, 0x8003, 5});
    Lay({0x01, 0, 50, 5});
    PickUpChanging({{RecAt(0), RecAt(50)}}, {fentest::At16(RecAt(6) + kGameRecValue, 99)});
    // A record of the variant joins the variant's stack, not the plain ones.
    Lay({0x09, 0, 10, 5});
    PickUpChanging({{RecAt(0), RecAt(50)}}, {fentest::At16(RecAt(3) + kGameRecValue, 90)});
    // An id with bit 15 set is below 11 as a signed id: it joins a stack of the same id.
    PutRec(RecAt(5), {0x01, 0, 20, 0x8005});
    Lay({0x01, 0, 30, 0x8005});
    PickUpChanging({{RecAt(0), RecAt(50)}}, {fentest::At16(RecAt(5) + kGameRecValue, 50)});
    // The first stack the fullest: an emptier one after it does not take its
    // place, and stored record 0 is a stored one.
    IdRecord(6, 0, 1, 1);
    PutRec(RecAt(0), {0x01, 0, 70, 6});
    PutRec(RecAt(1), {0x01, 0, 30, 6});
    Lay({0x01, 0, 5, 6});
    LoggedIdsAbout(leader);
    PickUpChanging({{RecAt(0), RecAt(50)}}, {fentest::At16(RecAt(0) + kGameRecValue, 75)});
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kStoredText)}));
    // The picked-up count is a whole halfword too: 0x101 onto 75 caps at 99.
    Lay({0x01, 0, 0x101, 6});
    PickUpChanging({{RecAt(0), RecAt(50)}}, {fentest::At16(RecAt(0) + kGameRecValue, 99)});
    // And unsigned: 0x8000 onto the 30 stack (the 99 one no longer taken) caps at 99 as well.
    Lay({0x01, 0, 0x8000, 6});
    PickUpChanging({{RecAt(0), RecAt(50)}}, {fentest::At16(RecAt(1) + kGameRecValue, 99)});
}

TEST_F(RecordPickupTest, IdsFrom11AndUnstackableRecordsTakeAFreeSlotInstead) {
    const struct {
        const char* what;
        Rec taken;
    } cases[] = {{"id 11", {0x01, 0, 5, 11}}, {"not stackable", {0x03, 0, 5, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IdRecord(11, 0, 1, 1);
        PutRec(RecAt(0), {0x01, 0, 10, c.taken.id});
        Fill(RecAt(1), 6, 0);
        stored.clear();
        notices.clear();
        Lay(c.taken);
        const u32 record = Peek32(ObjectOn(11, 10) + kEntData);
        // The goal's state test and action recorded: the record, and the state the test gave.
        Ov29Through(GoalObjectState_routine.address, &GoalObjectState);
        Ov29Through(GoalObjectAction_routine.address, &GoalObjectAction);
        PickUpChanging({{RecAt(0), RecAt(50)}}, {}); // no merge
        ExpectCallsTo(GoalObjectState_routine.address, {{record}});
        ExpectCallsTo(GoalObjectAction_routine.address, {{record, 0}}); // no goal: state 0
        EXPECT_EQ(notices, (std::vector<s32>{static_cast<s32>(c.taken.id)})) << "the goal action answered 0";
        EXPECT_EQ(GetRec(RecAt(0)).value, 10u);
        EXPECT_EQ(stored, (std::vector<Rec>{c.taken})) << "handed to the store";
        EXPECT_EQ(ObjectOn(11, 10), 0u);
        EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kStoredText)}));
    }
}

TEST_F(RecordPickupTest, WithoutAFreeSlotTheRecordStaysAndOnlyShownRefusalsSpeak) {
    Capacity(2);
    PutRec(RecAt(0), {0x01, 0, 10, 7});
    PutRec(RecAt(1), {0x01, 0, 10, 8});
    Lay({0x01, 0, 5, 5});
    const u32 record = Peek32(ObjectOn(11, 10) + kEntData);
    PickUp();
    EXPECT_NE(ObjectOn(11, 10), 0u);
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kRefused)}));
    ExpectNamed({0x01, 0, 5, 5});
    ExpectCallsTo(kGoalCheck, {{leader, record, 1}}); // (leader, record, show) before the refusal
    ForgetCalls();
    PickUp(0);
    EXPECT_TRUE(LoggedIds().empty());
    EXPECT_NE(ObjectOn(11, 10), 0u);
    ExpectCallsTo(kGoalCheck, {{leader, record, 0}});
    // The goal check stops the taking before the message.
    goalCheck = 1;
    PickUp();
    EXPECT_TRUE(LoggedIds().empty());
    EXPECT_TRUE(played.empty());
}

TEST_F(RecordPickupTest, AStoreThatRefusesLeavesTheRecordOnTheTile) {
    storeTakes = 0;
    Lay({0x81, 0, 5, 5});
    PickUp();
    EXPECT_NE(ObjectOn(11, 10), 0u);
    EXPECT_EQ(stored, (std::vector<Rec>{{0x01, 0, 5, 5}})) << "bit 7 hidden from the store";
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kNotStored)}));
    EXPECT_EQ(notices, (std::vector<s32>{5}));
    EXPECT_EQ(played, (std::vector<u32>{kPickSound}));
}

TEST_F(RecordPickupTest, WithoutTheGameRecordsTheLeadersOwnFieldIsTheOnlyCandidate) {
    SetMs8(kMsRunParam09, 0);
    PutRec(D + kDataHeldItem, {0x01, 0, 3, 7});
    Lay({0x01, 0, 5, 5});
    PickUp();
    EXPECT_NE(ObjectOn(11, 10), 0u) << "an occupied field that does not stack blocks it";
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kRefused)}));
    Fill(D + kDataHeldItem, 6, 0);
    PickUpChanging({{D + kDataHeldItem - 2, D + kDataHeldItem + 8}}, {R(D + kDataHeldItem, {0x01, 0, 5, 5})});
    EXPECT_EQ(ObjectOn(11, 10), 0u);
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kOwnText)}));
    // A field of the same id stacks, with the leader's own message.
    PutRec(D + kDataHeldItem, {0x01, 0, 90, 5});
    Lay({0x01, 0, 5, 5});
    PickUpChanging({{D + kDataHeldItem - 2, D + kDataHeldItem + 8}},
                   {fentest::At16(D + kDataHeldItem + kGameRecValue, 95)});
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kOwnText)}));
    // The record copied whole: a value and an id past a byte.
    Fill(D + kDataHeldItem, 6, 0);
    Lay({0x01, 0, 0x105, 0x10B});
    PickUpChanging({{D + kDataHeldItem - 2, D + kDataHeldItem + 8}}, {R(D + kDataHeldItem, {0x01, 0, 0x105, 0x10B})});
    EXPECT_EQ(ObjectOn(11, 10), 0u);
}

TEST_F(RecordPickupTest, ALeaderThatMayNotTakeOrIsHeldRefuses) {
    Lay({0x01, 0, 5, 5});
    Put8(D + 0x4E, 0);
    const u32 object = ObjectOn(11, 10), record = Peek32(object + kEntData);
    // A refusal leaves the record where it lies and the leader, the slot
    // word and the record store as they were: no sound, no notice.
    const auto refused = [&](u32 show) {
        ForgetCalls();
        played.clear();
        stored.clear();
        notices.clear();
        const u32 slot = SlotWord();
        fentest::MemoryWatch watch = WatchMemory();
        PickUp(show);
        watch.ExpectChangesWithin({{D, D + kDataBytes},
                                   {object, object + kGridEntityBytes},
                                   {record, record + kGameRecBytes},
                                   {Tile(11, 10), Tile(11, 10) + 16}},
                                  {});
        EXPECT_EQ(SlotWord(), slot);
        EXPECT_TRUE(played.empty());
        EXPECT_TRUE(stored.empty());
        EXPECT_TRUE(notices.empty());
    };
    refused(1);
    // (leader, record, show) as the pickup was asked.
    ExpectCallsTo(kGoalCheck, {{leader, record, 1}});
    EXPECT_EQ(LoggedIdsAbout(leader), (std::vector<u32>{Id(kRefused)}));
    refused(0);
    ExpectCallsTo(kGoalCheck, {{leader, record, 0}});
    EXPECT_TRUE(LoggedIds().empty());
    PickUp(0);
    EXPECT_TRUE(LoggedIds().empty());
    goalCheck = 2;
    PickUp();
    EXPECT_TRUE(LoggedIds().empty()) << "the goal check's own way";
    goalCheck = 0;
    Put8(D + 0x4E, 1);
    Put8(D + 0x104, 1);
    Put8(D + 0x105, 1);
    PickUp();
    const auto ids = LoggedIds();
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), Id(kHeld)) != ids.end());
    EXPECT_NE(ObjectOn(11, 10), 0u);
    // Nothing on the tile, or no tile object: nothing at all.
    Plant32(Tile(11, 10) + kTrObject, 0);
    PickUp();
    EXPECT_TRUE(LoggedIds().empty());
}

TEST_F(RecordPickupTest, TheStoreKeepsOrDropsBitSeven) {
    const struct {
        u32 flags, takes, result, after;
    } cases[] = {{0x81, 1, 0, 0x81}, {0x81, 0, 1, 0x01}, {0x01, 1, 0, 0x01}, {0x01, 0, 1, 0x01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.takes);
        storeTakes = c.takes;
        stored.clear();
        PutRec(kScratchRecords, {c.flags, 0x27, 5, 5}); // a holder byte beside the flags, kept
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TryAddGameRecord_routine, {kScratchRecords}).r0, c.result);
        // The flags byte, stored only around bit 7; a taken record redraws
        // the party, whose own bytes its tests check.
        std::vector<std::pair<u32, u32>> redraw = {{Ms(kMsPartyCond65), Ms(kMsPartyCond65) + 1}};
        for (u32 slot = 0; slot < 4; slot++)
            redraw.insert(redraw.end(), {{ActorData(slot) + kDataPoints, ActorData(slot) + kDataBaseMax + 2},
                                         {ActorData(slot) + 0x13E, ActorData(slot) + 0x140}});
        std::vector<fentest::ChangedBytes> rows;
        if (c.flags & 0x80) rows.push_back(fentest::At8(kScratchRecords, c.after));
        watch.ExpectChanges(rows + watch.AsLeftWithin(redraw));
        EXPECT_EQ(Peek8(kScratchRecords), c.after);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].flags, c.flags & 0x7F);
    }
}

// The offer sequence: entity B (the one addressed) offers A an exchange.
class OfferTest : public RecordPickupTest {
protected:
    void SetUp() override {
        RecordPickupTest::SetUp();
        // The exchanges' message ids and values: ROM words with no range,
        // each past a halfword.
        for (u32 pool = 0x02344A64; pool <= 0x02344AF4; pool += 4) Plant32(pool, Word(pool));
        Plant32(0x02344A60, kExchangeWord);
        Plant32(0x02344A74, kChoiceWords);
        // The choice words: whole words with nothing to bound them, each past
        // a halfword so that a narrower read hands on another choice.
        for (u32 k = 0; k < 6; k++) Plant32(kChoiceWords + 4 * k, Choice(k));
        Plant32(0x022F0858, kFinish);
        Fake(kFinish, [this](u32* r) { Step("finish", r[0], r[1]); });
        Plant32(0x022F07D4, 0x333);                  // the price's sound
        Plant32(0x0234B0B0, kLogHolder);             // SetSecondWordCC0's holder word
        Fake(PlantPool(0x022F0530, 4), [](u32*) {}); // the marker's release behind its word
        Plant32(0x02344BA4, kArgTarget);
        Fake(kArgTarget, [this](u32* r) { Step("argument", r[0], r[1]); });
        Plant32(0x02344BE0, kBuildTarget); // the record init: (record, id, 0, mode)
        Fake(kBuildTarget, [this](u32* r) {
            Step("build", r[1], r[3]);
            PutRec(r[0], {0x01, 0, r[2], static_cast<s32>(r[1])});
        });
        // The direction between two tiles, by the signs of dy and dx.
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        Plant32(0x022E9088, kDirections);
        for (u32 i = 0; i < 9; i++) Plant32(kDirections + 4 * i, directions[i]);
        const auto say = [this](const char* what) {
            return [this, what](u32* r) {
                EXPECT_EQ(r[1], B);
                EXPECT_EQ(r[2], 0u);
                Step(what, r[0], r[3]);
                return Answer();
            };
        };
        Ov29Fake(MessagePromptA_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], B);
            EXPECT_EQ(r[2], 0u);
            Step("say", r[0]);
        });
        Ov29Fake(MessagePromptCloseSide_routine.address, say("ask"));
        Ov29Fake(MessagePromptB_routine.address, say("ask again"));
        Ov29Fake(ScreenSequenceA_routine.address, [this](u32* r) { Step("screen A", r[0]); });
        Ov29Fake(ScreenSequenceB_routine.address, [this](u32* r) { Step("screen B", r[0]); });
        Ov29Fake(ScreenSequenceC_routine.address, [this](u32*) { Step("screen C"); });
        Ov29Fake(ScreenSequenceD_routine.address, [this](u32* r) { Step("screen D", r[0]); });
        Ov29Fake(SetSlotAnimMode_routine.address, [this](u32* r) { Step("anim", r[0], r[1], r[2]); });
        Ov29Fake(WaitSlotAnim_routine.address, [this](u32* r) { Step("anim wait", r[0]); });
        Ov29Fake(UseDefOnParty_routine.address, [this](u32* r) { Step("act", r[0], r[1], r[2]); });
        Ov29Through(ResetMessageRows_routine.address, &ResetMessageRows); // recorded: its restore flag
        B = Named(5, 7);
        Stand(5, 12, 10);
        SetSlotWord(100);
        SetMs8(kMsByte77E, 0); // the second exchange not run yet
    }
    void Step(const char* what, u32 a = 0, u32 b = 0, u32 c = 0) {
        steps.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                        std::to_string(c));
    }
    // Choice word k of the table.
    static constexpr u32 Choice(u32 k) { return 0x0003A0C0 + k; }
    // The word the literal at `pool` holds.
    static constexpr u32 Word(u32 pool) { return 0x00050000 | Id(pool); }
    static std::string S(const char* what, u32 a = 0, u32 b = 0, u32 c = 0) {
        return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
    }
    u32 Answer() {
        if (answers.empty()) return 1;
        const u32 a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    // Under a watch: both entities with their data, the mode's exchange
    // byte and the slot word change by `rows` only (the prompts, screens and
    // log are their doubles' and the log's).
    void Offer(u32 selector, const std::vector<fentest::ChangedBytes>& rows = {},
               const std::vector<std::pair<u32, u32>>& asLeft = {}) {
        Put8(Peek32(B + kEntData) + kDataByteBC, selector);
        steps.clear();
        offerCalls = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        Call(RunEntityOfferSequence_routine, {leader, B});
        watch.ExpectChangesWithin({{leader, leader + kGridEntityBytes},
                                   {D, D + kDataBytes},
                                   {B, B + kGridEntityBytes},
                                   {Peek32(B + kEntData), Peek32(B + kEntData) + kDataBytes},
                                   {Ms(kMsByte77E), Ms(kMsByte77E) + 4},
                                   {SlotWordAt(), SlotWordAt() + 4}},
                                  watch.AsLeftWithin(asLeft) + rows);
    }
    // What the framing leaves: both entities marked (their animations
    // running, flagged) ...
    std::vector<fentest::ChangedBytes> Framed() {
        return {fentest::At8(D + kDataByte171, 0), fentest::At8(Peek32(B + kEntData) + kDataByte171, 0),
                fentest::At8(leader + kEntAnimFlag, 1), fentest::At8(B + kEntAnimFlag, 1)};
    }
    // ... and an exchange's opening: B turned west toward A, its turn pose asked.
    std::vector<fentest::ChangedBytes> Opened() {
        return Framed() + std::vector{fentest::At8(Peek32(B + kEntData) + kDataDirection, 6),
                                      fentest::At8(B + kEntAnimStep, 0), fentest::At8(B + kEntAnimRequest, 7),
                                      fentest::At8(B + kEntFacingRequest, 6)};
    }
    u32 SlotWordAt() { return kState + gamestate::kSlotWords + 4 * Peek8(kState + gamestate::kCurrentIndex); }
    fentest::ChangedBytes Paid(u32 left) { return fentest::At32(SlotWordAt(), left); }
    // The steps between the opening and the closing.
    std::vector<std::string> Exchange() {
        EXPECT_GE(steps.size(), 3u);
        if (steps.size() < 3) return {};
        EXPECT_EQ(steps.front(), S("screen A", 1));
        EXPECT_EQ(steps[steps.size() - 2], S("screen B", 0));
        EXPECT_EQ(steps.back(), S("finish"));
        // The message rows reset once, with the restore flag, whatever the exchange.
        ExpectCallsTo(ResetMessageRows_routine, {{1}}, offerCalls);
        return {steps.begin() + 1, steps.end() - 2};
    }
    size_t offerCalls = 0;
    u32 B = 0;
    std::vector<u32> answers;
    std::vector<std::string> steps;
};

TEST_F(OfferTest, ANullOrFreeEntityRunsNothingAndOtherSelectorsOnlyFrameTheSequence) {
    // Refused before any step: nothing stored, no double called.
    const auto refused = [&](u32 a, u32 b) { CallDoingNothing(RunEntityOfferSequence_routine, {a, b}); };
    refused(0, B);
    refused(leader, 0);
    Plant32(B + kEntKind, 0);
    refused(leader, B);
    Plant32(B + kEntKind, kKindActor);
    const u32 leaderKind = Peek32(leader + kEntKind);
    Plant32(leader + kEntKind, 0);
    refused(leader, B);
    Plant32(leader + kEntKind, leaderKind);
    Call(RunEntityOfferSequence_routine, {0, B});
    Plant32(B + kEntKind, 0);
    Call(RunEntityOfferSequence_routine, {leader, B});
    EXPECT_TRUE(steps.empty());
    Plant32(B + kEntKind, kKindActor);
    for (u32 selector : {15u, 21u}) {
        SCOPED_TRACE(selector);
        Offer(selector, Framed());
        EXPECT_TRUE(Exchange().empty());
        EXPECT_EQ(SlotWord(), 100u);
    }
}

TEST_F(OfferTest, TheFirstExchangeSaysOneThingAndBTurnsToA) {
    Put8(Peek32(B + kEntData) + kDataDirection, 2);
    Offer(16, Opened());
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344A64))}));
    EXPECT_EQ(Peek8(Peek32(B + kEntData) + kDataDirection), 6u) << "facing west, toward A";
}

TEST_F(OfferTest, TheSecondExchangeRunsOnceForItsPrice) {
    Put8(Peek32(B + kEntData) + kDataDirection, 2);
    Offer(17, Opened() + std::vector{Paid(0), fentest::At8(Ms(kMsByte77E), 1)});
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344A70)), S("ask", Word(0x02344A78), Choice(1)),
                                                    S("say", Word(0x02344A84)), S("screen C"), S("anim", 4, 0x4000),
                                                    S("anim wait"), S("anim", 4, 0x4000), S("anim wait"),
                                                    S("act", B, 0, Word(0x02344A88)), S("screen C"),
                                                    S("screen D", Word(0x02344A8C)), S("say", 0xF50)}));
    EXPECT_EQ(SlotWord(), 0u) << "exactly 100 passes";
    EXPECT_EQ(played, (std::vector<u32>{0x333}));
    EXPECT_EQ(Peek32(kLogSecond + 0xCC0), 100u) << "the price named";
    EXPECT_EQ(Ms8(kMsByte77E), 1u);
    SetSlotWord(500);
    Offer(17, Opened());
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344A6C))})) << "once only";
    EXPECT_EQ(SlotWord(), 500u);
}

TEST_F(OfferTest, ADeclinedChoiceOrTooLittleInTheSlotWordTakesNothing) {
    answers = {0};
    Offer(17, Opened());
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344A70)), S("ask", Word(0x02344A78), Choice(1)),
                                                    S("say", Word(0x02344A7C))}));
    SetSlotWord(99);
    Offer(17, Opened());
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344A70)), S("ask", Word(0x02344A78), Choice(1)),
                                                    S("say", Word(0x02344A80))}));
    EXPECT_EQ(SlotWord(), 99u);
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(Ms8(kMsByte77E), 0u);
    // The slot word is compared signed: a negative one is too little.
    SetSlotWord(0xFFFFFF9C);
    Offer(17, Opened());
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344A70)), S("ask", Word(0x02344A78), Choice(1)),
                                                    S("say", Word(0x02344A80))}));
    EXPECT_EQ(SlotWord(), 0xFFFFFF9Cu);
    EXPECT_TRUE(played.empty());
}

TEST_F(OfferTest, TheThirdExchangeGivesARecordOfId70OrOfTheFourthBlock) {
    PlantDraws({{100, 10}}); // below 50: id 70
    const std::string firstSlot = SlotName(0);
    // The new record's sync recomputes the leader's points and maximum (its tests see them).
    Offer(18, Opened() + std::vector{Paid(0)}, {{D + kDataPoints, D + kDataHalf18}, {D + 0x13E, D + 0x140}});
    EXPECT_EQ(SlotName(1), "K5") << "A, the one served, named into the second slot";
    EXPECT_EQ(SlotName(0), firstSlot);
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344A90)), S("ask", Word(0x02344A94), Choice(2)),
                                                    S("say", Word(0x02344AA4)), S("screen C"), S("argument", 0, 70),
                                                    S("build", 70, 2), S("screen D", Word(0x02344AA8)),
                                                    S("screen D", Word(0x02344AAC)), S("screen D", Word(0x02344AB0)),
                                                    S("say", Word(0x02344AB4))}));
    EXPECT_EQ(stored, (std::vector<Rec>{{0x01, 0, 0, 70}}));
    EXPECT_EQ(SlotWord(), 0u);
    // A draw of 50: the fourth block's pick (its one entry, id 44).
    constexpr u32 kBlockCell = 0x022C4800, kBlocks = 0x022C5000, kBlockBytes = 2832, kEntryOffset = 32;
    Plant32(0x022E7BA8, 100);
    Plant32(0x022E7BAC, kBlockCell);
    Plant32(kBlockCell, kBlocks);
    Plant32(0x022E7BB0, 0);
    Plant32(0x022E7BB4, kEntryOffset);
    Fill(kBlocks + 4 * kBlockBytes, kBlockBytes, 0);
    Put16(kBlocks + 4 * kBlockBytes, 100);
    Put16(kBlocks + 4 * kBlockBytes + kEntryOffset + 2 * 44, 100);
    IdRecord(44, 0, 1, 1);
    SetSlotWord(100);
    stored.clear();
    PlantDraws({{100, 50}});
    Offer(18, Opened() + std::vector{Paid(0)}, {{D + kDataPoints, D + kDataHalf18}, {D + 0x13E, D + 0x140}});
    EXPECT_EQ(stored, (std::vector<Rec>{{0x01, 0, 0, 44}}));
    PutRec(RecAt(1), {0, 0, 0, 0});
    // The last game record in use: full.
    SetSlotWord(100);
    stored.clear();
    PutRec(RecAt(49), {0x01, 0, 1, 5});
    Offer(18, Opened());
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344A90)), S("ask", Word(0x02344A94), Choice(2)),
                                                    S("say", Word(0x02344A9C))}));
    EXPECT_TRUE(stored.empty());
}

// A declined question or too little in the slot word ends the third, fourth
// and fifth exchanges with their own line, nothing paid or stored.
TEST_F(OfferTest, DeclinedOrShortExchangesEndWithTheirLine) {
    PutRec(RecAt(7), {0x09, 0, 1, 5}); // the fourth exchange's flagged record
    const struct {
        u32 selector;
        std::vector<u32> answers;
        u32 slotWord;
        std::vector<std::string> exchange;
    } cases[] = {
        {18,
         {0},
         100,
         {S("say", Word(0x02344A90)), S("ask", Word(0x02344A94), Choice(2)), S("say", Word(0x02344A98))}},
        {18, {}, 99, {S("say", Word(0x02344A90)), S("ask", Word(0x02344A94), Choice(2)), S("say", Word(0x02344AA0))}},
        {19,
         {0},
         100,
         {S("say", Word(0x02344AB8)), S("ask", Word(0x02344ABC), Choice(3)), S("say", Word(0x02344AC0))}},
        {19, {}, 99, {S("say", Word(0x02344AB8)), S("ask", Word(0x02344ABC), Choice(3)), S("say", Word(0x02344AC8))}},
        {20, {0}, 100, {S("say", Word(0x02344ADC)), S("ask", 0xF40, Choice(4)), S("say", Word(0x02344AE0))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector << " " << c.slotWord);
        SetSlotWord(c.slotWord);
        answers = c.answers;
        stored.clear();
        Offer(c.selector, Opened());
        EXPECT_EQ(Exchange(), c.exchange);
        EXPECT_EQ(SlotWord(), c.slotWord);
        EXPECT_TRUE(stored.empty());
        EXPECT_TRUE(played.empty()) << "no price paid";
    }
}

TEST_F(OfferTest, TheFourthExchangeNeedsAFlaggedRecord) {
    Offer(19, Opened());
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344AB8)), S("ask", Word(0x02344ABC), Choice(3)),
                                                    S("say", Word(0x02344AC4))}));
    PutRec(RecAt(7), {0x09, 0, 1, 5});
    Offer(19, Opened() + std::vector{Paid(0)});
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344AB8)), S("ask", Word(0x02344ABC), Choice(3)),
                                                    S("say", Word(0x02344ACC)), S("screen C"),
                                                    S("act", B, leader, Word(0x02344AD0)), S("screen C"),
                                                    S("screen D", Word(0x02344AD4)), S("say", Word(0x02344AD8))}));
    EXPECT_EQ(SlotWord(), 0u);
}

TEST_F(OfferTest, TheFifthExchangeTestsThePriceBeforeItsSecondQuestion) {
    SetSlotWord(99);
    Offer(20, Opened());
    EXPECT_EQ(Exchange(), (std::vector<std::string>{S("say", Word(0x02344ADC)), S("ask", 0xF40, Choice(4)),
                                                    S("say", Word(0x02344AE4))}));
    SetSlotWord(100);
    answers = {1, 0};
    Offer(20, Opened());
    EXPECT_EQ(Exchange(),
              (std::vector<std::string>{S("say", Word(0x02344ADC)), S("ask", 0xF40, Choice(4)),
                                        S("ask again", Word(0x02344AE8), Choice(5)), S("say", Word(0x02344AEC))}));
    EXPECT_EQ(SlotWord(), 100u) << "taken only after both";
    Offer(20, Opened() + std::vector{Paid(0)});
    EXPECT_EQ(Exchange(),
              (std::vector<std::string>{S("say", Word(0x02344ADC)), S("ask", 0xF40, Choice(4)),
                                        S("ask again", Word(0x02344AE8), Choice(5)), S("say", Word(0x02344AF0)),
                                        S("screen C"), S("act", B, leader, Word(0x02344AF4))}));
    EXPECT_EQ(SlotWord(), 0u);
}

} // namespace
} // namespace record_pickup_test
