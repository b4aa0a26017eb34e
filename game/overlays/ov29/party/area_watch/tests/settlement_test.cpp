// The settlement routines over a planted grid (marked tiles, floor items of
// the class and outside it), the player's records and the third list: the
// offer and its watcher's flags, the payment's outcomes and the flags it
// clears, the percentage scaling, the cancellation and the talk's outcomes.
// The message boxes and the question run for real (message_boxes.h).
#include <tuple>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/message_boxes.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace settlement_test {
namespace {
using namespace party_area_fixture;

constexpr u32 kChoose = ChooseIdByEvenTest_routine.address, kBox = OpenMessageBoxA_routine.address,
              kQuestion = ShowMessageBoxById_routine.address, kCondition = LeaderHasCondition_routine.address,
              kSound = PlaySoundId_routine.address, kPairOp = TileEntityPairOp_routine.address,
              kPairOpB = TileEntityPairOpB_routine.address;
constexpr u32 kClassTable = 0x02232400, kRecsRoutine = 0x02232300;
constexpr u32 kSlotSetter = 0x02001100, kOffered = 0x02232000, kOfferPercent = 0x02232010, kPayPercent = 0x02232020;
// The routine EntityShownCheck1 continues at with (entity, 1): a test address.
constexpr u32 kShownLevel = 0x02232100;
constexpr u32 kSpeaker = 0x3F0;
constexpr u32 kSoundRequest = 0x02001140; // behind the sound entry's far-call word
constexpr u32 kScaledOffer = 0x911, kOfferQuestion = 0x912, kOfferSound = 0x913, kOfferClosing = 0x914;
constexpr u32 kScaledPay = 0x921, kPayQuestion = 0x922, kNotEnough = 0x923, kPaySound = 0x924, kPaid = 0x925;
constexpr u32 kCancelMessage = 0x931, kTalkNotPaid = 0x941;
// Ids past a byte whose low byte is past 0x7F.
constexpr s32 kClassId = 0x1F8, kPlainId = 0x1F9;

class AreaSettlementTest : public PartyAreaTest,
                           public ov29conditions::WithConditions<AreaSettlementTest>,
                           public ov29waits::WithEffectWaits<AreaSettlementTest>,
                           public ov29colours::WithGridColours<AreaSettlementTest>,
                           public ov29boxes::WithMessageBoxes<AreaSettlementTest> {
protected:
    void SetUp() override {
        PartyAreaTest::SetUp();
        PlainAreaScene();
        const std::pair<u32, u32> pools[] = {
            {0x022F69F0, kOffered},       {0x022F69F4, kOfferPercent}, {0x022F69F8, kScaledOffer},
            {0x022F69FC, kOfferQuestion}, {0x022F6A00, kOfferSound},   {0x022F6A08, kOfferClosing},
            {0x022F6C90, kPayPercent},    {0x022F6C94, kScaledPay},    {0x022F6C98, kPayQuestion},
            {0x022F6C9C, kNotEnough},     {0x022F6CA0, kPaySound},     {0x022F6CA8, kPaid},
            {0x022F6E10, kCancelMessage}, {0x022F67CC, kTalkNotPaid},  {0x022F6E14, kGameStateCell},
            {0x022F6CA4, kGameStateCell}, {0x0200ED80, kSlotSetter}};
        for (const auto& [pool, value] : pools) Plant32(pool, value);
        Plant32(kOffered, 0);
        PlantGameRecs({});
        SlotWord(1000);
        ClassId(kClassId);
        Fill(Ms(kMsTiles), kGridRows * kTileRowBytes, 0);
        for (s32 y = 5; y <= 12; y++)
            for (s32 x = 5; x <= 12; x++) Put16(TileAt(x, y), 0x20);
        // The rectangle the offer scans: columns -1..13, rows -2..13, its
        // first column and row left of and above the grid (signed words).
        for (u32 i = 0; i < 4; i++) SetMs32(0xCD14 + 4 * i, i < 2 ? static_cast<u32>(-1 - static_cast<s32>(i)) : 13);
        leader = Leader(0);
        Place(leader, 8, 8);
        // The speaker's id from the floor's parity: both ids are the speaker here.
        Plant32(0x022F7404, kSpeaker), Plant32(0x022F7408, kSpeaker);
        Ov29Through(kChoose, &ChooseIdByEvenTest);
        // The leader's condition 62 scales the amounts: the real tests over the set.
        Ov29Through(kCondition, &LeaderHasCondition);
        RealConditionB(conditions);
        // The boxes and the question run for real over the box's doubled
        // allocation, print and wait (message_boxes.h); the question's box
        // answers `answer`. A box first waits for the log's rows to go idle;
        // the row display runs on the mode's display task, which the test
        // has not: each frame stands for it showing every line the log has
        // kept (the cancel's line among them) and closing.
        UseEffectWaits();
        onFrame = [this] {
            Put16(kSecondState + kSsRead, Peek16(kSecondState + kSsWrite));
            Plant32(kSecondState + kSsRowState, kRowsIdle);
        };
        UseGameHeap();
        UseMessageBoxes();
        UseBoxPortrait();
        // Recorded with their speaker (the record's byte +2 left 0) and the
        // record's own address.
        Ov29Through(kBox, &OpenMessageBoxA, [this](u32* r) {
            EXPECT_EQ(Peek16(r[0]), kSpeaker);
            EXPECT_EQ(Peek8(r[0] + 2), 0u);
            EXPECT_EQ(r[2], 1u);
            boxes.push_back(r[1]);
            boxRecords.push_back(r[0]);
        });
        Ov29Through(kQuestion, &ShowMessageBoxById, [this](u32* r) {
            EXPECT_EQ(Peek16(r[0]), kSpeaker);
            EXPECT_EQ(Peek8(r[0] + 2), 0u);
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            questions.push_back({r[1], r[3], SecondWord(0xCC0, 0), r[0]});
            boxAnswer = answer;
        });
        // The pair operations for real, TileEntityPairOpB recorded: the item
        // taken off its tile and put back as a new object, its value moved
        // between the totals (no grid kind of the class table checks the
        // tile first; the records' call goes to the ROM's roster routine
        // behind GameRecsCall's word).
        Plant32(0x022E03AC, kClassTable);
        Fill(kClassTable, 0x400, 0);
        Plant32(0x0200F38C, kRecsRoutine);
        Spy(kRecsRoutine);
        Ov29Fake(MemberBonusRefresh_routine.address,
                 [](u32* r) { EXPECT_EQ(RecompRead32(r[0] + kEntKind), kKindActor) << "an existing entity"; });
        Ov29Through(kPairOp, &TileEntityPairOp, [](u32* r) { EXPECT_EQ(r[1], 1u); });
        Ov29Through(kPairOpB, &TileEntityPairOpB, [this](u32* r) {
            EXPECT_EQ(r[2], 1u);
            pairOpB.push_back({static_cast<s16>(Peek16(r[0])), static_cast<s16>(Peek16(r[0] + 2)), Peek8(r[1]),
                               static_cast<s16>(Peek16(r[1] + 4))});
        });
        // The real message log: the leader in sight.
        UseMessageLog();
        shown = {leader};
        Plant32(0x022FFF58, kShownLevel);
        Fake(kShownLevel, [](u32* r) { EXPECT_EQ(r[1], 1u) << "the veneer's 1"; });
        Ov29Through(kSound, &PlaySoundId);
        Plant32(0x02017C7C, kSoundRequest);
        Spy(kSoundRequest);
        Spy(kSlotSetter);
    }
    void SlotWord(s32 v) { Plant32(kGameState + gamestate::kSlotWords, static_cast<u32>(v)); }
    void Amounts(s32 bc, s32 c0, s32 c4) {
        SetMs32(kMsWord7BC, static_cast<u32>(bc));
        SetMs32(kMsWord7C0, static_cast<u32>(c0));
        SetMs32(kMsWord7C4, static_cast<u32>(c4));
    }
    // The data block of the object on tile (x, y).
    u32 TileObjectData(s32 x, s32 y) { return Peek32(Peek32(TileAt(x, y) + 0x10) + kEntData); }
    std::vector<u32> SlotCalls() { return Arg(kSlotSetter, 0); }
    void Forget() {
        ForgetCalls();
        boxes.clear();
        boxRecords.clear();
        questions.clear();
        pairOpB.clear();
    }
    // The portrait record lies 8 bytes into the sequence's frame, past its
    // saved registers (seven for the offer, six for the payment) and 40 bytes.
    static constexpr u32 kOfferRecord = kStackTop - 28 - 40 + 8, kPayRecord = kStackTop - 24 - 40 + 8;
    // The offer's tile position, 24 bytes into its frame.
    static constexpr u32 kOfferTile = kStackTop - 28 - 40 + 24;
    struct Question {
        u32 message, fourth, amount, record;
        bool operator==(const Question&) const = default;
    };
    struct Handed {
        s32 x, y;
        u32 flags;
        s32 id;
        bool operator==(const Handed&) const = default;
    };
    u32 leader = 0, answer = 1;
    // The leader's condition 62 scales the amounts.
    Set conditions;
    std::vector<u32> boxes, boxRecords;
    std::vector<Question> questions;
    std::vector<Handed> pairOpB;
    // Where the settlement's own stores go: the offered word, the area's
    // three counters and two end bytes, the entities with their data blocks,
    // the floor items' data and the player's records (the boxes, the log and
    // the sounds keep their own bytes).
    void ExpectSettlement(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChangesWithin({{kOffered, kOffered + 4},
                                   {Ms(kMsWord7BC), Ms(kMsWord7C4) + 4},
                                   {Ms(kMsExtraFloorEnd), Ms(kMsExtraFloorEnd) + 1},
                                   {Ms(kMsByte791), Ms(kMsByte791) + 1},
                                   {Actor(0), Actor(20)},
                                   {ActorData(0), ActorData(20)},
                                   {Ms(kMsKind3Data), Ms(kMsKind3Data) + 64 * kKind3DataBytes},
                                   {kGameRecs, kGameRecs + 0x100}},
                                  rows);
    }
};

TEST_F(AreaSettlementTest, OfferHandsOverTheAreaItems) {
    const u32 classIn = FloorItem(0, 6, 6, 0, kClassId);
    FloorItem(1, 12, 5, 0x10, kPlainId);
    const u32 watched = FloorItem(2, 7, 7, 2, kClassId), unmarked = FloorItem(3, 13, 13, 0, kClassId);
    // A marked tile whose object is of another kind (a word past a halfword,
    // its low half 3): not an item to hand over.
    const u32 other = FloorItem(4, 9, 9, 0, kClassId);
    Plant32(Kind3(4) + kEntKind, 0x10003);
    Put16(classIn + 2, 3);         // three of the class item: its value 3 (one each)
    Put8(classIn + 1, 0x3C);       // beside the flags a byte of its own, carried over whole
    Amounts(0x2FFFE, 40, 0x1FFFE); // whole words: both carry into the high halfword
    Call(AreaOfferSequence_routine, {1});
    EXPECT_EQ(Peek32(kOffered), 40u);
    EXPECT_EQ(questions, (std::vector<Question>{{kOfferQuestion, 0, 40, kOfferRecord}}));
    EXPECT_EQ(Arg(kSoundRequest, 0), std::vector<u32>{kOfferSound});
    EXPECT_EQ(Arg(kSoundRequest, 1), std::vector<u32>{256}) << "at full volume";
    EXPECT_EQ(SlotCalls(), std::vector<u32>{1040});
    // Column by column: (6, 6) before (12, 5); the watched item and the unmarked tile are left.
    EXPECT_EQ(pairOpB, (std::vector<Handed>{{6, 6, 2, kClassId}, {12, 5, 0x10, kPlainId}}));
    ExpectCallsTo(kPairOp, {{kOfferTile, 1}, {kOfferTile, 1}});
    // Each taken off and put back as a new object in the slot it freed: the
    // class item watched, the plain one with bits 4 and 5 cleared.
    EXPECT_EQ(Bytes(TileObjectData(6, 6), 6), (std::vector<u8>{2, 0x3C, 3, 0, kClassId & 0xFF, kClassId >> 8}));
    EXPECT_EQ(TileObjectData(6, 6), classIn);
    EXPECT_EQ(Bytes(TileObjectData(12, 5), 6), (std::vector<u8>{0, 0, 1, 0, kPlainId & 0xFF, kPlainId >> 8}));
    EXPECT_EQ(Peek8(watched), 2u);
    EXPECT_EQ(Peek8(unmarked), 0u);
    EXPECT_EQ(Peek8(other), 0u);
    EXPECT_EQ(Peek32(TileAt(9, 9) + kTrObject), Kind3(4)) << "left on its tile";
    // The class item's value 3 moves from +0x7C0 into +0x7BC, and +0x7C4
    // grows by what +0x7BC gained; the plain item has no value.
    EXPECT_EQ(Ms32(kMsWord7BC), 0x2FFFEu + 3);
    EXPECT_EQ(Ms32(kMsWord7C0), 40u - 3);
    EXPECT_EQ(Ms32(kMsWord7C4), 0x1FFFEu + 3);
    EXPECT_EQ(boxes, std::vector<u32>{kOfferClosing});
    EXPECT_EQ(boxRecords, std::vector<u32>{kOfferRecord});

    // Declined: only the offered amount's word; no go-ahead or nothing offered: not even that.
    // The offered word holds an upper half of its own before; an amount past a halfword is whole.
    for (const auto& [go, c0, ans] :
         std::vector<std::tuple<u32, s32, u32>>{{1, 40, 2}, {0, 40, 1}, {1, 0, 1}, {1, 0x10000, 2}}) {
        Forget();
        Plant32(kOffered, 0xDEAD0000);
        Amounts(50, c0, 60);
        answer = ans;
        fentest::MemoryWatch watch = WatchMemory();
        Call(AreaOfferSequence_routine, {go});
        ExpectSettlement(watch,
                         go && c0 ? std::vector<fentest::ChangedBytes>{fentest::At32(kOffered, static_cast<u32>(c0))}
                                  : std::vector<fentest::ChangedBytes>{});
        EXPECT_TRUE(SlotCalls().empty());
        EXPECT_TRUE(pairOpB.empty());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Ms32(kMsWord7C4), 60u);
    }

    // A rectangle whose last column or last row lies left of or above the
    // grid (signed words past a halfword): no tile of it is on the grid.
    const s32 rects[][4] = {{-3, -2, -1, 13}, {-1, -3, 13, -1}};
    for (const auto& rect : rects) {
        Forget();
        answer = 1;
        SlotWord(1000);
        for (u32 i = 0; i < 4; i++) SetMs32(0xCD14 + 4 * i, static_cast<u32>(rect[i]));
        Put8(classIn, 0);
        Amounts(0, 40, 0);
        Call(AreaOfferSequence_routine, {1});
        EXPECT_EQ(SlotCalls(), std::vector<u32>{1040});
        EXPECT_TRUE(pairOpB.empty()) << rect[2] << ", " << rect[3];
        EXPECT_EQ(Peek8(classIn), 0u);
    }
}

TEST_F(AreaSettlementTest, PercentageScalingRoundsUp) {
    conditions.insert({leader, 62});
    const struct {
        s32 percent, amount;
        u32 want;
    } cases[] = {{50, 10, 5}, {50, 1, 1}, {150, 7, 11}, {100, 1000, 1000}, {33, 3, 1}};
    for (const auto& c : cases) {
        Forget();
        Plant32(kOfferPercent, static_cast<u32>(c.percent));
        Amounts(0, c.amount, 0);
        Call(AreaOfferSequence_routine, {1});
        EXPECT_EQ(Peek32(kOffered), static_cast<u32>(c.amount)) << "stored before scaling";
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].amount, c.want) << c.percent << "% of " << c.amount;
        EXPECT_EQ(questions[0].record, kOfferRecord);
        EXPECT_EQ(boxes.front(), kScaledOffer);
    }
    Forget();
    Plant32(kPayPercent, 50);
    Amounts(0, 0, 10);
    EXPECT_EQ(Call(AreaPaymentSequence_routine, {1}).r0, 0u);
    EXPECT_EQ(questions, (std::vector<Question>{{kPayQuestion, 1, 5, kPayRecord}}));
    EXPECT_EQ(SlotCalls(), std::vector<u32>{995});
    EXPECT_EQ(boxes, (std::vector<u32>{kScaledPay, kPaid}));
    EXPECT_EQ(boxRecords, (std::vector<u32>{kPayRecord, kPayRecord}));
}

TEST_F(AreaSettlementTest, PaymentOutcomes) {
    struct Case {
        const char* what;
        s32 bc, c4;
        u32 go, answer;
        s32 slot;
        u32 result;
        std::vector<u32> boxes, slotCalls;
        size_t questions;
    };
    const Case cases[] = {
        {"nothing owed", 50, 50, 0, 1, 1000, 0, {}, {}, 0},
        {"overpaid", 50, 20, 1, 1, 1000, 0, {}, {}, 0},
        {"not asked", 50, 80, 0, 1, 1000, 1, {}, {}, 0},
        {"one owed, not asked", 50, 51, 0, 1, 1000, 1, {}, {}, 0},
        {"one owed, paid", 50, 51, 1, 1, 1, 0, {kPaid}, {0}, 1},
        {"declined", 50, 80, 1, 2, 1000, 1, {}, {}, 1},
        {"not enough", 50, 80, 1, 1, 29, 2, {kNotEnough}, {}, 1},
        {"exactly enough", 50, 80, 1, 1, 30, 0, {kPaid}, {0}, 1},
        {"exactly enough of large amounts", 0x0101FFF0, 0x0101FFF0 + 30, 1, 1, 30, 0, {kPaid}, {0}, 1},
        {"a slot word below 0: not enough", 50, 80, 1, 1, -1, 2, {kNotEnough}, {}, 1},
    };
    for (const Case& c : cases) {
        Forget();
        Amounts(c.bc, 0, c.c4);
        answer = c.answer;
        SlotWord(c.slot);
        // Paid: +0x7C4 down to +0x7BC, the whole word; otherwise nothing.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AreaPaymentSequence_routine, {c.go}).r0, c.result) << c.what;
        ExpectSettlement(watch, c.slotCalls.empty() ? std::vector<fentest::ChangedBytes>{}
                                                    : std::vector<fentest::ChangedBytes>{
                                                          fentest::At32(Ms(kMsWord7C4), static_cast<u32>(c.bc))});
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_EQ(SlotCalls(), c.slotCalls) << c.what;
        EXPECT_EQ(Arg(kSoundRequest, 0), c.slotCalls.empty() ? std::vector<u32>{} : std::vector<u32>{kPaySound})
            << c.what;
        EXPECT_EQ(questions.size(), c.questions) << c.what;
        EXPECT_EQ(Ms32(kMsWord7C4), static_cast<u32>(c.slotCalls.empty() ? c.c4 : c.bc)) << c.what;
    }
}

TEST_F(AreaSettlementTest, PaymentClearsTheFlagsOutsideTheArea) {
    const u32 inside = FloorItem(0, 6, 6, 3, kClassId), outside = FloorItem(1, 30, 20, 3, kClassId);
    const u32 plainOutside = FloorItem(2, 40, 2, 3, kPlainId);
    // A class item's record under an object of another kind (a word past a
    // halfword, its low half 3) is no floor item.
    const u32 notFloorItem = FloorItem(3, 45, 25, 3, kClassId);
    Plant32(Kind3(3) + kEntKind, 0x10003);
    PlantGameRecs({{3, kClassId}, {2, kClassId}, {3, kPlainId}});
    const u32 holder = SecondActor(5), gone = SecondActor(6), plainHolder = SecondActor(7);
    Free(gone);
    for (u32 slot : {5u, 6u}) {
        Put8(ActorData(slot) + 0x62, 3);
        Put16(ActorData(slot) + 0x66, kClassId);
    }
    Put8(ActorData(7) + 0x62, 2); // bit 0 clear: holds nothing
    Put16(ActorData(7) + 0x66, kClassId);
    ThirdList(0, holder), ThirdList(4, gone), ThirdList(9, plainHolder);
    // A holder in the word just past the list is not of it.
    ThirdList(kThirdListSlots, SecondActor(8));
    Put8(ActorData(8) + 0x62, 3);
    Put16(ActorData(8) + 0x66, kClassId);
    Amounts(50, 0, 60);
    // The bytes beside the flags cleared hold values of their own.
    Put8(outside + 1, 0x47), Put8(kGameRecs + 1, 0x48), Put8(ActorData(5) + 0x63, 0x49);
    // Bit 1 off the class items outside the area, their records and their
    // present holders, one byte each; the amount owed paid.
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(AreaPaymentSequence_routine, {1}).r0, 0u);
    ExpectSettlement(watch, {fentest::At8(outside, 1), fentest::At8(kGameRecs, 1),
                             fentest::At8(ActorData(5) + 0x62, 1), fentest::At32(Ms(kMsWord7C4), 50)});
    EXPECT_EQ(Peek8(inside), 3u);
    EXPECT_EQ(Peek8(outside), 1u);
    EXPECT_EQ(Peek8(plainOutside), 3u);
    EXPECT_EQ(Peek8(notFloorItem), 3u);
    EXPECT_EQ(Peek8(kGameRecs), 1u);
    EXPECT_EQ(Peek8(kGameRecs + 6), 2u) << "a record not in use";
    EXPECT_EQ(Peek8(kGameRecs + 12), 3u) << "not of the class";
    EXPECT_EQ(Peek8(ActorData(5) + 0x62), 1u);
    EXPECT_EQ(Peek8(ActorData(6) + 0x62), 3u) << "not present";
    EXPECT_EQ(Peek8(ActorData(7) + 0x62), 2u);
    EXPECT_EQ(Peek8(ActorData(8) + 0x62), 3u) << "past the list";
}

TEST_F(AreaSettlementTest, CancelClearsEveryWatchersFlag) {
    const u32 inside = FloorItem(0, 6, 6, 3, kClassId), outside = FloorItem(1, 55, 31, 2, kPlainId);
    // Under an object of another kind (a word past a halfword, its low half 3): no floor item, kept.
    FloorItem(4, 20, 20, 3, kClassId);
    Plant32(Kind3(4) + kEntKind, 0x10003);
    PlantGameRecs({{3, kPlainId}, {2, kClassId}});
    const u32 holder = SecondActor(5), plain = SecondActor(7);
    Put8(ActorData(5) + kDataKeep, 1);
    Put8(ActorData(5) + 0x62, 3);
    Put8(ActorData(7) + kDataKeep, 1);
    Put8(ActorData(7) + 0x62, 2);
    ThirdList(2, holder), ThirdList(3, plain);
    const u32 last = SecondActor(19); // in the third list's last entry
    Put8(ActorData(19) + kDataKeep, 1);
    ThirdList(19, last);
    // The bytes beside the keep and flag bytes hold values of their own; the words are past a halfword.
    Put8(ActorData(5) + kDataByte08, 0x21), Put8(ActorData(5) + 0x63, 0x44), Put8(inside + 1, 0x45);
    Put8(kGameRecs + 1, 0x46);
    Amounts(0x10032, 0x20007, 0x3003C);
    fentest::MemoryWatch watch = WatchMemory();
    Call(AreaSettlementCancel_routine, {});
    // Every watcher's keep byte to the last entry's, the watched bits off,
    // the two end bytes and the three words; the cancel's line is the log's.
    ExpectSettlement(watch, std::vector<fentest::ChangedBytes>{
                                fentest::At8(ActorData(5) + kDataKeep, 0), fentest::At8(ActorData(7) + kDataKeep, 0),
                                fentest::At8(ActorData(19) + kDataKeep, 0), fentest::At8(ActorData(5) + 0x62, 1),
                                fentest::At8(inside, 1), fentest::At8(outside, 0), fentest::At8(kGameRecs, 1),
                                fentest::At8(Ms(kMsExtraFloorEnd), 1), fentest::At8(Ms(kMsByte791), 1),
                                fentest::At32(Ms(kMsWord7BC), 0), fentest::At32(Ms(kMsWord7C0), 0),
                                fentest::At32(Ms(kMsWord7C4), 0)});
    EXPECT_EQ(Peek8(ActorData(19) + kDataKeep), 0u) << "the last entry's watcher too";
    EXPECT_EQ(Ms8(kMsExtraFloorEnd), 1u);
    EXPECT_EQ(Ms8(kMsByte791), 1u);
    EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{leader, "T" + std::to_string(kCancelMessage)}}));
    EXPECT_EQ(Peek8(inside), 1u);
    EXPECT_EQ(Peek8(outside), 0u);
    EXPECT_EQ(Peek8(kGameRecs), 1u);
    EXPECT_EQ(Peek8(kGameRecs + 6), 2u);
    EXPECT_EQ(Peek8(ActorData(5) + kDataKeep), 0u);
    EXPECT_EQ(Peek8(ActorData(7) + kDataKeep), 0u);
    EXPECT_EQ(Peek8(ActorData(5) + 0x62), 1u);
    EXPECT_EQ(Peek8(ActorData(7) + 0x62), 2u);
    EXPECT_EQ(Arg(kShownLevel, 0), (std::vector<u32>{holder, plain, last}));
    for (u32 w : {kMsWord7BC, kMsWord7C0, kMsWord7C4}) EXPECT_EQ(Ms32(w), 0u);
}

TEST_F(AreaSettlementTest, TalkOutcomes) {
    struct Case {
        const char* what;
        s32 c4;
        u32 answer;
        s32 slot, x;
        std::vector<u32> boxes;
        bool cancelled;
    };
    const Case cases[] = {
        {"settled", 80, 1, 1000, 8, {kPaid, 0xE50}, false},
        {"nothing owed", 50, 1, 1000, 8, {0xE50}, false},
        {"declined inside", 80, 2, 1000, 8, {kTalkNotPaid}, false},
        {"declined outside", 80, 2, 1000, 20, {}, true},
        {"not enough inside", 80, 1, 0, 8, {kNotEnough}, false},
        {"not enough outside", 80, 1, 0, 20, {kNotEnough}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        Amounts(50, 0, c.c4);
        SetMs8(kMsExtraFloorEnd, 0);
        answer = c.answer;
        SlotWord(c.slot);
        Place(leader, c.x, 8);
        fentest::MemoryWatch watch = WatchMemory();
        Call(AreaSettleByTalk_routine, {});
        // Paid: the amount owed settled; left unpaid outside the area: the
        // settlement cancelled (its end bytes and the three counters cleared).
        std::vector<fentest::ChangedBytes> rows;
        if (c.boxes.size() == 2) rows.push_back(fentest::At32(Ms(kMsWord7C4), 50));
        if (c.cancelled)
            rows = {fentest::At8(Ms(kMsExtraFloorEnd), 1), fentest::At8(Ms(kMsByte791), 1),
                    fentest::At32(Ms(kMsWord7BC), 0), fentest::At32(Ms(kMsWord7C0), 0),
                    fentest::At32(Ms(kMsWord7C4), 0)};
        ExpectSettlement(watch, rows);
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_TRUE(NoBoxOpen()) << c.what;
        EXPECT_EQ(Ms8(kMsExtraFloorEnd), c.cancelled ? 1u : 0u) << c.what;
    }
}

} // namespace
} // namespace settlement_test
