// A user applying a game record to a target: the take-over into the target's
// held record and what forbids it, the icon and marked-record step, the
// category gates, the choice of the case by id with the paths that have no
// effect, every case's call, and the finish with the id-list restore of a
// party target. The category veneer, the record list's fullness, the
// condition and status tests, the entity gates, the names, the message log,
// the icon sequences, the sound wrapper, the upkeep after the held record
// changed, the pending points, the duration draw, the side mark, the goal
// note, the points and gauge changes, the damage entry and every translated
// case routine are the real ones (recorded where the dispatch calls them);
// the routines that are not translated answer by their contracts.
#include <algorithm>
#include <map>
#include <vector>

#include "game/overlays/ov29/tests/aiming_message_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace record_apply_test {
namespace {
using namespace aiming_message_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;

constexpr u32 kStateCell = 0x02240F00, kState = 0x02241000, kArray = 0x02242000, kCapacities = 0x02242400;
constexpr u32 kCategoryRoutine = 0x020F0000, kSoundRoutine = 0x020F0010, kDataRoutine = 0x020F0020,
              kVariableRoutine = 0x020F0030;
constexpr u32 kRecord = 0x02243000, kAmounts = 0x02243100, kRestoreList = 0x02243200, kRestoreAmount = 0x02243300,
              kPopup = 0x02243500;
constexpr u32 kTakeBound = 410, kSound = 0x88, kQuietId = 200;
constexpr u32 kTakeText = 0x631, kMarkedText = 0x632, kNoEffectText = 0x633, kText85 = 0x634, kText106 = 0x635,
              kText169 = 0x636, kText180 = 0x637, kFallbackWord = 0x5151, kDamageWord = 0x7777, kDefWord = 0x99,
              kRateWord = 0x02243400, kRefillWord = 0x4242;
// The routine's own text pool words hold their id with a high halfword the
// text lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 Sent(u32 text) { return text >= kTakeText && text <= kText180 ? kIdHigh | text : text; }

#define ROUTINE(name) name##_routine.address
constexpr u32 kPlace = ROUTINE(PlaceObjectNearTile), kShowArg = ROUTINE(ShowMessageArg),
              kSync = ROUTINE(PartyRecordSync), kNote = ROUTINE(NoteGoalObjectIfAllowed),
              kMark9 = ROUTINE(MarkByte9BySide), kDamage = ROUTINE(ApplyAmountOutcome),
              kGauge = ROUTINE(RaiseEntityGauge), kPoints = ROUTINE(AdjustEntityPoints),
              kIconA = ROUTINE(ObjectEffectFromEntityA), kIconB = ROUTINE(ObjectEffectFromEntityB),
              kUpkeep = ROUTINE(EntityTurnUpkeep), kPending = ROUTINE(ApplyPendingPoints),
              kWaitBox = ROUTINE(WaitMessageBoxFree), kDefInstEffect = ROUTINE(ResolveOutcomeAndFinishB),
              kDefInit = ROUTINE(DefInstInit), kCatVeneer = ROUTINE(GameStateVeneerA);

// A damage entry's call as ApplyAmountOutcome sees it: its out-byte, type,
// action id and last three words in the entry's own stacked order.
struct Forward {
    u32 user, target, amount, flag;
    u32 stack[6];
};

class AimRecordApplyTest : public AimingMessageFixture {
protected:
    void SetUp() override {
        AimingMessageFixture::SetUp();
        // Categories by id, through the veneer's literal word.
        Plant32(0x0200CAF8, kCategoryRoutine);
        Fake(kCategoryRoutine, [this](u32* r) {
            const auto it = categories.find(static_cast<s32>(r[0]));
            return it != categories.end() ? it->second : 3u;
        });
        Ov29Through(kCatVeneer, &GameStateVeneerA);
        // The record list: four usable records, the fourth used when the list is full.
        Plant32(0x0200D30C, kStateCell);
        Plant32(kStateCell, kState);
        Plant32(kState + 900, kArray);
        Fill(kArray, 300, 0);
        // GameVar49Get's word: the game-variable getter, (0, 0x49) -> 1.
        Plant32(0x0204C948, kVariableRoutine);
        Fake(kVariableRoutine, [](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[1], 0x49u);
            return 1u;
        });
        Plant32(0x020517F0, kCapacities);
        for (u32 i = 0; i < 8; i++) Plant32(kCapacities + 4 * i, 4);
        Plant32(0x02017C7C, kSoundRoutine);
        // The ROM routine CallWithDataBlock continues at: (data block), nothing used.
        Plant32(0x023021FC, kDataRoutine);
        Fake(kDataRoutine, [](u32*) { return 0u; });
        Fake(kSoundRoutine, [this](u32* r) { sounds.push_back(r[0]); });
        // Every "s16 at P" word: its own amount, 1000 + the pool's offset; the
        // words that hold values of their own are planted over them.
        for (u32 pool = 0x0231C6D0; pool <= 0x0231C764; pool += 4) Amount(pool);
        for (u32 pool = 0x0231CBB0; pool <= 0x0231CBBC; pool += 4) Amount(pool);
        Plant32(0x0231C6C0, kTakeBound);
        Plant32(0x0231C6C4, kSound);
        Plant32(0x0231C6C8, kIdHigh | kTakeText);
        Plant32(0x0231C6CC, kIdHigh | kMarkedText);
        Plant32(0x0231C6D4, kFallbackWord);
        Plant32(0x0231C6DC, kIdHigh | kNoEffectText);
        Plant32(0x0231C6E0, kQuietId);
        const u32 rangeIds[7] = {402, 500, 409, 500, 500, 500, 426};
        for (u32 i = 0; i < 7; i++) Plant32(0x0231C6E4 + 4 * i, rangeIds[i]);
        Plant32(0x0231C700, kDefWord);
        Plant32(0x0231C720, kDamageWord);
        Plant32(0x0231C744, kRateWord);
        Put16(kRateWord, 3);
        Put16(kRateWord + 2, 3);
        Plant32(0x0231C748, kIdHigh | kText85);
        Plant32(0x0231C74C, kRefillWord);
        Plant32(0x0231CBAC, kIdHigh | kText106);
        Plant32(0x0231CBB4, kIdHigh | kText169);
        Plant32(0x0231CBB8, kIdHigh | kText180);
        Plant32(0x0231CBC0, kRestoreList);
        // Ids past a byte (one whose low byte is 0, no end) and past a
        // halfword's sign; 32 past the end.
        Put16(kRestoreList, 30);
        Put16(kRestoreList + 2, 0x0200);
        Put16(kRestoreList + 4, 0x0131);
        Put16(kRestoreList + 6, 0x8123);
        Put16(kRestoreList + 8, 0);
        Put16(kRestoreList + 10, 32);
        Plant32(0x0231CBC4, kRestoreAmount);
        Plant32(kRestoreAmount, 0x12345);

        // The amount outcome under the damage entry (acting, affected, amount,
        // award flag; stacked out-byte, type byte, category, s16 action id,
        // effect kind, after-effects and display flags): nothing blocks.
        Ov29Fake(kDamage, [this](u32* r) {
            EXPECT_EQ(fen::StackArg(2), 3u) << "the entry's own category";
            Forward fw{r[0], r[1], r[2], r[3], {}};
            const u32 words[6] = {0, 1, 3, 4, 5, 6};
            for (u32 i = 0; i < 6; i++) fw.stack[i] = fen::StackArg(words[i]);
            forwards.push_back(fw);
            if (fen::StackArg(0) != 0) RecompWrite8(fen::StackArg(0), 0);
            return 0u;
        });
        // DropRecordNearPos runs for real; its PlaceObjectNearTile (actor,
        // object, record, own tile first; stacked pixel offset, gate) stays a
        // double, as PartyRecordSync (data block) and
        // ResolveOutcomeAndFinishB (user, target, instance, amount; 256,
        // count) do: the placement runs the tile object's flight, the sync
        // hands the party's records on through the roster, the outcome runs
        // the effect machinery's resolution. The record argument runs for
        // real, recorded.
        Ov29Fake(kPlace, [this](u32* r) {
            placings.push_back({r[0], Peek32(r[1] + kEntKind), Peek16(r[1] + kEntTileX), Peek16(r[1] + kEntTileY),
                                Peek32(r[1] + kEntData), r[2], r[3], fen::StackArg(0), fen::StackArg(1)});
            return 1u;
        });
        for (u32 a : {kSync, kDefInstEffect}) Ov29Double(a);
        UseTextEntries();
        Ov29Through(kShowArg, &ShowMessageArg);
        for (auto [a, fn] : {std::pair{kIconA, &ObjectEffectFromEntityA},
                             {kIconB, &ObjectEffectFromEntityB},
                             {kUpkeep, &EntityTurnUpkeep},
                             {kPending, &ApplyPendingPoints},
                             {kWaitBox, &WaitMessageBoxFree},
                             {kNote, &NoteGoalObjectIfAllowed},
                             {kMark9, &MarkByte9BySide},
                             {kGauge, &RaiseEntityGauge},
                             {kPoints, &AdjustEntityPoints}})
            Ov29Through(a, fn);
        // The point and gauge changes' caps and popup record, no boosts.
        for (u32 pool : {0x023155F4u, 0x023152E0u, 0x02317108u}) Plant32(pool, 999);
        PlantPool(0x023155F0, 4);
        PlantPool(0x02317104, 4);
        Plant32(0x022EA800, kPopup);
        Fill(kPopup, 0x40, 0);
        Plant32(0x022EA808, static_cast<u32>(-10));

        OverlayThrough(kMainProgram, kDefInit, &DefInstInit);
        // In each frame the rows shown so far are taken and the window settles,
        // so that the wait for a free message box ends.
        Ov29Fake(kYield, [](u32*) {
            RecompWrite16(kSecond + kSsRead, RecompRead16(kSecond + kSsWrite));
            RecompWrite32(kSecond + kSsRowState, kRowsIdle);
            RecompWrite16(kSecond + kSsCountdown, 0);
        });
        // EffectTargetCheck (entity, flag) for real: no state makes an effect
        // target.
        UseEffectTargetStates({});
        // The grid kind's ROM routine behind CallWithGridKindTable's word:
        // nonzero, so that the kind's terrain class decides.
        UseGridKindTableTarget(1);
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        user = Healthy(0);
        target = Healthy(5);
        // Both in play under no status or condition, holding no record; a floor that
        // goes on with no amounts queued, in an area that hides no condition.
        for (u32 e : {user, target}) {
            PlantZero(Data(e) + kDataId, 2); // the kind table's first entry
            PlantZero(Data(e) + kDataByteBC, kDataBytes119 - kDataByteBC);
            PlantZero(Data(e) + kDataCondEffective, 12);
            PlantZero(Data(e) + kDataHeldItem, kGameRecBytes);
        }
        for (u32 field : {kMsFloorFlag00F, kMsTurnsBlocked, kMsRestoredNoTurns, kMsAreaProperty012}) SetMs8(field, 0);
        hidden[target] = true; // the icon sequences end at once; the user keeps the log going
        Record(0x01, 30);
        Forget();
    }
    void Amount(u32 pool) {
        const u32 at = kAmounts + (pool & 0xFFF) * 2;
        Plant32(pool, at);
        Put16(at, 1000 + (pool & 0xFFF));
    }
    static u32 AmountOf(u32 pool) { return 1000 + (pool & 0xFFF); }
    void Record(u32 flags, s32 id) {
        Put8(kRecord, flags);
        Put8(kRecord + 1, 0);
        Put16(kRecord + 2, 0x55);
        Put16(kRecord + 4, static_cast<u32>(id));
    }
    void Apply(u32 onTarget, u32 noTake, u32 passed = 0) {
        CallWith(ApplyGameRecToEntity_routine.address, {onTarget, noTake, passed, user}, {target, kRecord});
    }
    // A placement as PlaceObjectNearTile was handed it: the actor, the
    // object's kind, tile and record, the record, the own-tile flag, the
    // stacked offset and gate.
    struct Placing {
        u32 actor, kind, x, y, data, record, ownFirst, offset, gate;
        bool operator==(const Placing&) const = default;
    };
    std::vector<Placing> placings;
    bool Took() {
        return Peek16(Data(target) + kDataHeldItem + kGameRecId) == Peek16(kRecord + 4) && !sounds.empty();
    }
    void ForgetAll() {
        Forget();
        forwards.clear();
        sounds.clear();
        placings.clear();
    }

    // Every category asked of the veneer was the record's id, as a signed halfword.
    void ExpectCategoriesOf(s32 id) {
        const size_t n = CallsTo(kCatVeneer).size();
        EXPECT_GT(n, 0u) << id;
        ExpectCallsTo(kCatVeneer, std::vector<fentest::ArgList>(n, {static_cast<u32>(id)}));
    }

    // Each text logged handed whole to the log, about the user and the target.
    void ExpectLogArgs(const std::vector<u32>& texts) {
        std::vector<u32> sent;
        for (u32 t : texts) sent.push_back(Sent(t));
        ov29log::ExpectLogCalls(sent, user, target);
    }

    std::map<s32, u32> categories;
    std::vector<Forward> forwards;
    std::vector<u32> sounds;
    u32 user = 0, target = 0;
};

TEST_F(AimRecordApplyTest, TakeOverByTheTarget) {
    const u32 d = Data(target);
    // (target side, category, condition 2, +0xC4, held bit, record id, noTake, on target) -> taken
    const struct {
        u32 side, category;
        bool cond2;
        u32 c4, held;
        s32 id;
        u32 noTake, onTarget;
        bool took;
    } cases[] = {
        {1, 3, false, 0, 0, 30, 0, 1, true},   {1, 0, false, 0, 0, 30, 0, 1, false},
        {1, 1, false, 0, 0, 30, 0, 1, false},  {1, 2, false, 0, 0, 30, 0, 1, false},
        {1, 4, false, 0, 0, 400, 0, 1, false}, {1, 4, false, 0, 0, 410, 0, 1, false},
        {1, 4, false, 0, 0, 399, 0, 1, true},  {1, 4, false, 0, 0, 411, 0, 1, true},
        {1, 4, false, 0, 0, -400, 0, 1, true}, // a signed id below the range
        {1, 3, false, 0, 0, 400, 0, 1, true},  {0, 3, true, 0, 0, 30, 0, 1, true},
        {0, 3, false, 0, 0, 30, 0, 1, false},  {0, 2, true, 0, 0, 30, 0, 1, false},
        {1, 3, false, 3, 0, 30, 0, 1, false},  {1, 3, false, 0, 1, 30, 0, 1, false},
        {1, 3, false, 0, 0, 30, 1, 1, false},  {1, 3, false, 0, 0, 30, 0, 0, false},
    };
    SetMs32(kMsHalf1D8, 0xFFFFFFFF); // as the floor starts them: no special +0xBD to release
    SetMs8(kMsByte78B, 0);           // no run flag to pass on while the log waits
    SetMs8(kMsByte78C, 0);
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
    for (const auto& c : cases) {
        ForgetAll();
        categories = {{c.id, c.category}};
        Put8(d + kDataSide, c.side);
        Cond(target, 2, c.cond2);
        Put8(d + kDataStatusC4, c.c4);
        Put8(d + kDataHeldItem + kGameRecFlags, c.held);
        Put8(d + kDataHeldItem + kGameRecOwner, 0x93); // an old owner and value the take-over writes over whole
        Put16(d + kDataHeldItem + kGameRecValue, 0xA5C3);
        Put16(d + kDataHeldItem + kGameRecId, 0);
        Record(0x01, c.id);
        if (c.took) {
            // An owner byte and a count past a byte: the halfwords are copied whole.
            Put8(kRecord + 1, 0x27);
            Put16(kRecord + 2, 0x0155);
        }
        fentest::MemoryWatch watch = WatchMemory();
        Apply(c.onTarget, c.noTake);
        ExpectCategoriesOf(c.id);
        EXPECT_EQ(Took(), c.took) << c.side << " " << c.category << " " << c.cond2 << " " << c.c4 << " " << c.held
                                  << " " << c.id << " " << c.noTake << c.onTarget;
        if (c.took) {
            // The record's three halfwords in the held field, its id noted as
            // handled; the record and the list as they were, nothing else of
            // the mode's block (the names and the log write their own scratch).
            watch.ExpectChangesWithin({{kModeStateBlock, kModeStateBlock + kModeStateMinBytes},
                                       {kRecord, kRecord + kGameRecBytes},
                                       {kArray, kArray + 300}},
                                      {At16(d + kDataHeldItem + kGameRecFlags, 0x2701),
                                       At16(d + kDataHeldItem + kGameRecValue, 0x0155),
                                       At16(d + kDataHeldItem + kGameRecId, static_cast<u32>(c.id)),
                                       At16(d + kDataAreaHandled, static_cast<u32>(c.id)),
                                       // condition 2 as the condition test's stand-in writes it
                                       At8(d + kDataCondEffective, c.cond2 ? 1u << 2 : 0),
                                       // the release near the party and the log's wait, as they were
                                       At32(kModeStateBlock + kMsHalf1D8, 0xFFFFFFFF),
                                       At8(kModeStateBlock + kMsByte78B, 0), At8(kModeStateBlock + kMsByte78C, 0)});
            EXPECT_EQ(sounds, std::vector<u32>{kSound});
            EXPECT_EQ(Logged(), std::vector<u32>{kTakeText});
            ExpectLogArgs(std::vector<u32>{kTakeText});
            EXPECT_EQ(Peek8(d + kDataHeldItem + kGameRecFlags), 0x01u);
            EXPECT_EQ(Peek16(d + kDataHeldItem + kGameRecValue), 0x0155u);
            // The party's records follow.
            ExpectCallsTo(kSync, c.side == 0 ? std::vector<fentest::ArgList>{{d}} : std::vector<fentest::ArgList>{});
            EXPECT_EQ(OrderOf({kShowArg, kUpkeep, kNote, kPending}), (std::vector<u32>{kShowArg, kUpkeep}))
                << "no effect and no finish";
            ExpectCallsTo(kShowArg, {{0, kRecord}});
            ExpectCallsTo(FormatEntityName_routine, {{0, target, 0}}); // the taker's name for the log
        } else {
            EXPECT_EQ(CallsTo(kNote).size(), 1u) << "the effect instead";
            ExpectCallsTo(kNote, {{user, kRecord}});
        }
    }
    // A party target does not take a record while the party's list is full.
    ForgetAll();
    categories.clear();
    Put8(d + kDataSide, 0);
    Put8(d + kDataStatusC4, 0);
    Put8(d + kDataHeldItem + kGameRecFlags, 0);
    Cond(target, 2);
    Put8(kArray + 6 * 3, 1);
    Apply(1, 0);
    EXPECT_FALSE(Took());
}

TEST_F(AimRecordApplyTest, TileTakesTheRecordInsteadOfTheTarget) {
    const u32 d = Data(target);
    for (auto [field, value] : {std::pair{kDataByteBC, 0x10u}, {kDataKeep, 1u}}) {
        ForgetAll();
        Put8(d + field, value);
        Apply(1, 0);
        // Laid near the target's tile from a temporary object carrying it.
        const u32 x = Peek16(target + kEntTileX), y = Peek16(target + kEntTileY);
        EXPECT_EQ(placings, (std::vector<Placing>{{user, kKindObject3, x, y, kRecord, kRecord, 1, 0, 0}})) << field;
        EXPECT_TRUE(sounds.empty());
        EXPECT_TRUE(Logged().empty());
        EXPECT_EQ(CallsTo(kPending).size(), 0u);
        ExpectCallsTo(kNote, {});
        Put8(d + field, 0);
    }
}

TEST_F(AimRecordApplyTest, IconsAndTheMarkedRecord) {
    Apply(0, 0);
    EXPECT_EQ(OrderOf({kIconA, kMark9, kIconB, kNote}), (std::vector<u32>{kIconB, kNote}));
    ExpectCallsTo(kIconB, {{target, kRecord}});
    EXPECT_EQ(CallsTo(kNote)[0].r0, user);
    EXPECT_EQ(CallsTo(kNote)[0].r1, kRecord);
    ForgetAll();
    Apply(1, 1);
    EXPECT_EQ(OrderOf({kIconA, kMark9, kIconB, kNote}), (std::vector<u32>{kIconA, kMark9, kNote}));
    ExpectCallsTo(kIconA, {{target, kRecord}});
    ExpectCallsTo(kMark9, {{user, target}});
    // Marked, plain use: the text, then the effect all the same.
    ForgetAll();
    Record(0x09, 30);
    Apply(0, 0);
    EXPECT_EQ(Logged(), (std::vector<u32>{kMarkedText, kNoEffectText}));
    ExpectLogArgs(std::vector<u32>{kMarkedText, kNoEffectText});
    ExpectCallsTo(kShowArg, {{0, kRecord}}); // the marked record named
    EXPECT_EQ(CallsTo(kNote).size(), 1u);
    ExpectCallsTo(kNote, {{user, kRecord}});
    // Marked, on target: the text and the forwarder, then only the pending
    // points; a negative amount goes on sign-extended.
    ForgetAll();
    Put16(Peek32(0x0231C6D0), 0xFF9C);
    Apply(1, 1);
    EXPECT_EQ(Logged(), std::vector<u32>{kMarkedText});
    ExpectLogArgs(std::vector<u32>{kMarkedText});
    ASSERT_EQ(forwards.size(), 1u);
    EXPECT_EQ(forwards[0].amount, static_cast<u32>(-100));
    EXPECT_EQ(forwards[0].user, user);
    EXPECT_EQ(forwards[0].target, target);
    EXPECT_EQ(forwards[0].flag, 1u);
    EXPECT_EQ(OrderOf({kNote, kPending, kWaitBox}), std::vector<u32>{kPending});
    ExpectCallsTo(kPending, {{user}});
}

TEST_F(AimRecordApplyTest, CategoryGates) {
    Ov29Through(ROUTINE(SetStatusF1To3), &SetStatusF1To3);
    Ov29Double(ROUTINE(DrawGridView));
    UseOverviewWithoutGlyphs();
    Ov29Through(ROUTINE(RedrawGridArea), &RedrawGridArea);
    Record(0x01, 72);
    categories = {{72, 2}};
    Apply(0, 0);
    ExpectCallsTo(kGauge, {{user, target, 5, 0, 0}}); // no message
    EXPECT_EQ(Peek8(Data(target) + kDataByteF1), 3u) << "the id's case after the gauge";
    EXPECT_EQ(OrderOf({kGauge, ROUTINE(SetStatusF1To3)}), (std::vector<u32>{kGauge, ROUTINE(SetStatusF1To3)}));
    for (u32 category : {5u, 10u}) {
        for (u32 onTarget : {0u, 1u}) {
            ForgetAll();
            categories = {{72, category}};
            Apply(onTarget, 1);
            EXPECT_EQ(CallsTo(ROUTINE(SetStatusF1To3)).size(), 0u) << category;
            EXPECT_EQ(Logged(), onTarget ? std::vector<u32>{} : std::vector<u32>{kNoEffectText});
            ExpectLogArgs(onTarget ? std::vector<u32>{} : std::vector<u32>{kNoEffectText});
            ASSERT_EQ(forwards.size(), onTarget ? 1u : 0u);
            if (onTarget) {
                EXPECT_EQ(forwards[0].amount, AmountOf(0x0231C6D8));
            }
            EXPECT_EQ(CallsTo(kPending).size(), 1u) << "the finish runs";
            ExpectCallsTo(kPending, {{user}});
        }
    }
}

TEST_F(AimRecordApplyTest, IdsWithoutACaseAndTheRangePath) {
    enum Outcome { kNoEffect, kRange, kQuiet };
    const struct {
        s32 id;
        Outcome outcome;
    } cases[] = {
        {-1, kNoEffect},  {0, kNoEffect},   {11, kNoEffect},  {68, kNoEffect},    {73, kNoEffect},
        {98, kNoEffect},  {105, kNoEffect}, {138, kNoEffect}, {166, kNoEffect},   {173, kNoEffect},
        {178, kNoEffect}, {181, kNoEffect}, {183, kNoEffect}, {kQuietId, kQuiet}, {399, kNoEffect},
        {400, kRange},    {401, kRange},    {402, kRange},    {403, kRange},      {404, kRange},
        {405, kNoEffect}, {407, kNoEffect}, {408, kRange},    {424, kRange},      {425, kRange},
        {426, kRange},    {427, kRange},    {428, kNoEffect}, {1000, kNoEffect},  {-400, kNoEffect},
        {409, kRange},    {410, kRange},    {411, kNoEffect}, // each group of four its own word
    };
    for (const auto& c : cases) {
        ForgetAll();
        Record(0x01, c.id);
        Apply(1, 1);
        ExpectCategoriesOf(c.id);
        const u32 want = c.outcome == kQuiet ? 0u : 1u;
        ASSERT_EQ(forwards.size(), want) << c.id;
        if (want) {
            const Forward& fw = forwards[0];
            EXPECT_EQ(fw.amount, AmountOf(c.outcome == kRange ? 0x0231CBBC : 0x0231C6D8)) << c.id;
            EXPECT_EQ(fw.user, user);
            EXPECT_EQ(fw.target, target);
            EXPECT_EQ(fw.flag, 1u);
            EXPECT_NE(fw.stack[0], 0u) << "a scratch byte";
            EXPECT_EQ((std::vector<u32>{fw.stack[1], fw.stack[2], fw.stack[3], fw.stack[4], fw.stack[5]}),
                      (std::vector<u32>{0, kFallbackWord, 0, 0, 0}));
        }
        EXPECT_EQ(CallsTo(kPending).size(), 1u);
        ExpectCallsTo(kPending, {{user}});
        // Plain use logs the same text on both paths.
        ForgetAll();
        Apply(0, 0);
        EXPECT_EQ(Logged(), c.outcome == kQuiet ? std::vector<u32>{} : std::vector<u32>{kNoEffectText}) << c.id;
        ExpectLogArgs(c.outcome == kQuiet ? std::vector<u32>{} : std::vector<u32>{kNoEffectText});
    }
}

// One row per case that calls a routine of another subsystem with fixed
// words; the routine runs for real where it is translated.
// The words after (user, target): as many as the callee takes, stacked ones last.
struct CaseRow {
    u32 id, callee;
    void (*body)();
    std::vector<u32> rest;
};

TEST_F(AimRecordApplyTest, CasesCallTheirRoutines) {
    const auto s16At = [](u32 pool) { return AmountOf(pool); };
    const CaseRow rows[] = {
        {70, kPoints, &AdjustEntityPoints, {s16At(0x0231C730), s16At(0x0231C734), 1}},
        {71, kPoints, &AdjustEntityPoints, {s16At(0x0231C738), s16At(0x0231C73C), 1}},
        {72, ROUTINE(SetStatusF1To3), &SetStatusF1To3, {}},
        {74, ROUTINE(SetStatusF1To1), &SetStatusF1To1, {0, 0}},
        {75, ROUTINE(LowerLevelBy), nullptr, {1}},
        {76, ROUTINE(SetStatusF1To2), &SetStatusF1To2, {0}},
        {77, kPoints, &AdjustEntityPoints, {0, s16At(0x0231C740), 1}},
        {78, ROUTINE(ClearStatusBFIfValue1), &ClearStatusBFIfValue1, {}},
        {79, ROUTINE(EmptyEntityGauge), &EmptyEntityGauge, {}},
        {80, ROUTINE(StatusSetterForward), &StatusSetterForward, {0, 1}},
        {81, ROUTINE(ClearStatusBFIfValue2Or3), &ClearStatusBFIfValue2Or3, {}},
        {82, ROUTINE(ClearStatusBFIfValue4), &ClearStatusBFIfValue4, {}},
        {83, ROUTINE(SetStatusD0_D), &SetStatusD0_D, {1, 0}},
        {86, ROUTINE(WarpEntityToRandomTile), &WarpEntityToRandomTile, {0, 0}},
        {88, ROUTINE(RaiseDataEntryByte7), &RaiseDataEntryByte7, {}},
        {89, ROUTINE(RaiseLevelBy), nullptr, {1, 1, 1}},
        {90, ROUTINE(SetStatusBD_A), &SetStatusBD_A, {}},
        {91, ROUTINE(SetStatusC4_6), nullptr, {}},
        {93, ROUTINE(RaiseLevelBy), nullptr, {5, 1, 1}},
        {94, ROUTINE(AdjustTargetHalfword28Pair), &AdjustTargetHalfword28Pair, {}},
        {95, ROUTINE(WarpEntityToRandomTile), &WarpEntityToRandomTile, {4, 0}},
        {96, ROUTINE(StatusSetterWithArgAPair), &StatusSetterWithArgAPair, {}},
        {97, ROUTINE(SetStatusEFTo1), &SetStatusEFTo1, {}},
        {99, ROUTINE(RefillDefInstCounts), &RefillDefInstCounts, {kRefillWord, 0}},
        {100, ROUTINE(RaiseDataByte1A), &RaiseDataByte1A, {s16At(0x0231C750)}},
        {101, ROUTINE(RaiseDataByte1B), &RaiseDataByte1B, {s16At(0x0231C754)}},
        {102, ROUTINE(RaiseDataByte1C), &RaiseDataByte1C, {s16At(0x0231C758)}},
        {104, ROUTINE(SetStatusF1To4), &SetStatusF1To4, {}},
        {107, ROUTINE(WarpTargetWithMessage), &WarpTargetWithMessage, {}},
        {108, ROUTINE(RaiseDataByte1D), &RaiseDataByte1D, {s16At(0x0231C75C)}},
        {109, kGauge, &RaiseEntityGauge, {50, 5, 1}},
        {110, kGauge, &RaiseEntityGauge, {100, 10, 1}},
        {111, ROUTINE(ApplyRandomOfFiveEffects), &ApplyRandomOfFiveEffects, {}},
        {112, kGauge, &RaiseEntityGauge, {999, 10, 1}},
        {113, kGauge, &RaiseEntityGauge, {50, 5, 1}},
        {114, kGauge, &RaiseEntityGauge, {10, 0, 1}},
        {115, kGauge, &RaiseEntityGauge, {999, 50, 1}},
        {116, ROUTINE(ApplyIfId292Or892), &ApplyIfId292Or892, {}},
        {118, ROUTINE(SetModeByte40C8ForSideZero), &SetModeByte40C8ForSideZero, {}},
        {119, ROUTINE(RaiseDataHalfword0E), &RaiseDataHalfword0E, {1, s16At(0x0231C760)}},
        {127, ROUTINE(RaiseDataHalfword0E), &RaiseDataHalfword0E, {9, s16At(0x0231C760)}},
        {135, ROUTINE(RaiseDataHalfword0E), &RaiseDataHalfword0E, {17, s16At(0x0231C760)}},
        {136, ROUTINE(RaiseDataHalfword0E), &RaiseDataHalfword0E, {255, s16At(0x0231C764)}},
        {137, ROUTINE(PointsChangeWithIdFollowUp), &PointsChangeWithIdFollowUp, {}},
        {167, ROUTINE(ReloadGridAppearance), &ReloadGridAppearance, {}},
        {168, ROUTINE(SetStatusF1To1), &SetStatusF1To1, {0, 0}},
        {179, ROUTINE(EntityIdChangeWithMessage), &EntityIdChangeWithMessage, {}},
    };
    for (const auto& row : rows) {
        if (row.body != nullptr)
            Ov29Through(row.callee, row.body);
        else
            Ov29Double(row.callee);
    }
    // What the case routines reach that has no translation, by its contract:
    // the view's redraws, the setters of other groups, the stage adjusters,
    // the routine behind the status veneers' and the +0xEF forward's words;
    // and game variable 0x4E (element 26, the id change's, 0). The
    // action-tile code (none), the grid's repaint, the mode's byte +0x40C8
    // and the grid kind's warp flag (a fixed-layout kind that refuses warps)
    // run for real.
    for (u32 a : {ROUTINE(UpdateViewDisplay), ROUTINE(DrawGridView), ROUTINE(SetStatusBF_A), ROUTINE(SetStatusBF_B),
                  ROUTINE(SetStatusBF_C), ROUTINE(SetStatusC4_A), ROUTINE(AdjustTargetHalfword24),
                  ROUTINE(AdjustTargetHalfword28)})
        Ov29Double(a);
    UseOverviewWithoutGlyphs();
    Ov29Through(ROUTINE(RedrawGridArea), &RedrawGridArea);
    Ov29Through(ROUTINE(SetStatusBD_Turns), &SetStatusBD_Turns); // case 84's, seen apart
    constexpr u32 kEfForward = 0x023D5300, kStatusRoutine = 0x023D5310;
    // The routines behind the status veneers' words: (entity, fixed argument).
    for (u32 pool : {0x022E41D8u, 0x022E41ECu, 0x022E45C4u, 0x022E46CCu}) Plant32(pool, kStatusRoutine);
    Ov29Fake(kStatusRoutine, [this](u32* r) { EXPECT_EQ(r[0], target) << "the status veneers' entity"; });
    Plant32(0x022E4710, kEfForward);
    Ov29Fake(kEfForward, [this](u32* r) {
        EXPECT_EQ(r[0], target) << "the +0xEF forward's entity";
        EXPECT_EQ(r[1], 540u);
    });
    SetMs8(kMsGridKind, 12);
    UseFixedKindTable(1);
    FixedKind(12, kFixedFlagB, 0);
    constexpr u32 kVarTable = 0x023D7000, kVarArea = 0x023D8000, kModeRecord = 0x023D8800;
    for (u32 pool : {0x0204B4E0u, 0x0204B494u, 0x0204B42Cu, 0x0204B2FCu}) Plant32(pool, kVarTable);
    for (u32 pool : {0x0204B4E4u, 0x0204B2F8u}) Plant32(pool, kVarArea);
    for (u32 pool : {0x0204AFCCu, 0x0204B024u, 0x0204AFF4u, 0x0204B014u}) Plant32(pool, kModeRecord);
    Fill(kModeRecord, 16, 0);
    Fill(kVarArea, 0x400, 0);
    Fill(kVarTable + 16 * 0x4E, 16, 0);
    Put16(kVarTable + 16 * 0x4E, 5);
    Put16(kVarTable + 16 * 0x4E + 4, 0x200);
    Put16(kVarTable + 16 * 0x4E + 8, 32);
    for (const auto& row : rows) {
        ForgetAll();
        Record(0x01, static_cast<s32>(row.id));
        Apply(0, 0);
        fentest::ArgList args{user, target};
        args.insert(args.end(), row.rest.begin(), row.rest.end());
        SCOPED_TRACE(row.id);
        ExpectCallsTo(row.callee, {args});
        // Its case ends there: no other case's routine follows from the
        // routine's own frame (the callees' own calls come at a lower SP).
        const auto own = CallsTo(row.callee);
        for (const auto& other : rows)
            for (const auto& c :
                 other.callee != row.callee && !own.empty() ? CallsTo(other.callee) : std::vector<fentest::Call>{})
                EXPECT_NE(c.sp, own[0].sp) << "case " << other.id << "'s routine too";
        for (const auto& c : own.empty() ? std::vector<fentest::Call>{} : CallsTo(ROUTINE(SetStatusBD_Turns)))
            EXPECT_NE(c.sp, own[0].sp) << "case 84's setter too";
        EXPECT_EQ(CallsTo(kPending).size(), 1u) << row.id;
        ExpectCallsTo(kPending, {{user}});
    }
}

TEST_F(AimRecordApplyTest, CasesThatPassTheirInputsOn) {
    // Id 87: the damage case, on the target with the flag, else on the entity
    // in front of the user (none here: the user, hidden, fires unseen).
    constexpr u32 kGridKindRoutine = 0x023D5320, kDefaultTile = 0x023D5340, kNotSealed = 0x0638;
    Ov29Through(ROUTINE(ApplyToTargetOrFrontEntity), &ApplyToTargetOrFrontEntity);
    // The tile above the user is not sealed: the user is told (id 182).
    Plant32(0x02343D28, kNotSealed);
    Ov29Through(ROUTINE(CheckTileAboveEntity), &CheckTileAboveEntity);
    Plant32(0x022E089C, kGridKindRoutine);
    Ov29Returns(kGridKindRoutine, 0);
    Fill(kDefaultTile, kTileBytes, 0);
    PlantTileLookups(Ms(kMsTiles), kDefaultTile, kDefaultTile + 0x20, kDefaultTile + 0x40);
    hidden[user] = true;
    for (u32 onTarget : {0u, 1u}) {
        ForgetAll();
        Record(0x01, 87);
        Apply(onTarget, 1);
        // (user, target, the on-target flag).
        ExpectCallsTo(ROUTINE(ApplyToTargetOrFrontEntity), {{user, target, onTarget}});
        EXPECT_EQ(forwards.size(), onTarget ? 1u : 0u) << "the target damaged only with the flag";
    }
    hidden[user] = false;
    // Id 69: the passed value goes on as the fourth argument of the status clear.
    Ov29Through(ROUTINE(ApplyStatusSetterA), &ApplyStatusSetterA);
    ForgetAll();
    Record(0x01, 69);
    Apply(1, 1, 0x2B);
    ExpectCallsTo(ROUTINE(ApplyStatusSetterA), {{user, target, 1, 0x2B}});
    ForgetAll();
    Record(0x01, 92);
    Apply(1, 1, 0x2B);
    ExpectCallsTo(ROUTINE(ApplyStatusSetterA), {{user, target, 1, 0}});
    // Id 182 hands only the user on in plain use; on target the forwarder instead.
    ForgetAll();
    Record(0x01, 182);
    Apply(0, 0);
    ExpectCallsTo(ROUTINE(CheckTileAboveEntity), {{user}});
    EXPECT_EQ(Logged(), std::vector<u32>{kNotSealed}) << "no sealed area above the user";
    ForgetAll();
    Apply(1, 1);
    EXPECT_EQ(CallsTo(ROUTINE(CheckTileAboveEntity)).size(), 0u);
    ASSERT_EQ(forwards.size(), 1u);
    EXPECT_EQ(forwards[0].amount, AmountOf(0x0231C6D8));
    // Id 106 logs its text only when the setter refused: +0xEF value 4 is for
    // kinds whose byte 22 is 0 or 4.
    Ov29Through(ROUTINE(SetStatusEFTo4), &SetStatusEFTo4);
    Plant32(0x0205288C, kKindPointer);
    Plant32(0x02317AE8, 0x02243600);
    Put16(0x02243600, 2);
    Put16(0x02243602, 2);
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
    for (u32 byte22 : {7u, 4u}) {
        ForgetAll();
        Put8(kKinds + 22, byte22);
        Put8(Data(target) + kDataHidden, 0);
        Record(0x01, 106);
        Apply(0, 0);
        const bool set = byte22 == 4;
        EXPECT_EQ(Peek8(Data(target) + kDataHidden), set ? 4u : 0u) << byte22;
        if (!set) {
            EXPECT_EQ(Logged(), std::vector<u32>{kText106});
            ExpectLogArgs(std::vector<u32>{kText106});
            ExpectCallsTo(FormatEntityName_routine, {{0, target, 0}});
        }
        if (set) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), "T" + std::to_string(kText106)), 0);
        }
    }
    // Id 84: the turns drawn for the target at the rate record of its word.
    constexpr u32 kRate84 = 0x02243700;
    Plant32(0x0231C744, kRate84);
    // Bounds 6 and 6: the draw is 6, apart from the trailing 1 it is handed on with.
    Fill(kRate84, 8, 0);
    Put16(kRate84, 6), Put16(kRate84 + 2, 6);
    Ov29Through(ROUTINE(StreamRandChance), &StreamRandChance);
    Ov29Double(ROUTINE(SetStatusBD_Turns));
    ForgetAll();
    Record(0x01, 84);
    Apply(0, 0);
    ExpectCallsTo(ROUTINE(StreamRandChance), {{target, kRate84, 1}});
    // SetStatusBD_Turns (user, target, turns, 1).
    ExpectCallsTo(ROUTINE(SetStatusBD_Turns), {{user, target, 6, 1}});
    // Id 103: the target alone, with 10 and 0, to the value +0x0E.
    Ov29Through(ROUTINE(AddToValue0E), &AddToValue0E);
    ForgetAll();
    Record(0x01, 103);
    Apply(0, 0);
    ExpectCallsTo(ROUTINE(AddToValue0E), {{target, 10, 0}});
}

TEST_F(AimRecordApplyTest, TextCasesAndTheirForwarders) {
    std::vector<u32> scratch;
    for (s32 id : {169, 170, 171, 172, 180}) {
        ForgetAll();
        Record(0x01, id);
        Apply(0, 0);
        EXPECT_EQ(Logged(), std::vector<u32>{id == 180 ? kText180 : kText169}) << id;
        ExpectLogArgs(std::vector<u32>{id == 180 ? kText180 : kText169});
        using Names = std::vector<std::pair<u32, u32>>;
        const Names named = id == 180 ? Names{} : Names{{0, Data(target)}};
        EXPECT_EQ(names, named) << "the target's name for 169 to 172";
        ForgetAll();
        Apply(1, 1);
        ASSERT_EQ(forwards.size(), 1u);
        EXPECT_EQ(forwards[0].amount, AmountOf(0x0231C6D8));
        scratch.push_back(forwards[0].stack[0]);
    }
    for (size_t i = 0; i < scratch.size(); i++)
        for (size_t j = i + 1; j < scratch.size(); j++) EXPECT_NE(scratch[i], scratch[j]) << "a byte per case";
    ForgetAll();
    Record(0x01, 85);
    Apply(0, 0);
    EXPECT_EQ(Logged(), std::vector<u32>{kText85});
    ExpectLogArgs(std::vector<u32>{kText85});
}

TEST_F(AimRecordApplyTest, DefinitionAndDamageFamilies) {
    const struct {
        u32 id, pool;
    } defs[] = {{1, 0x0231C704}, {2, 0x0231C708}, {3, 0x0231C70C}, {4, 0x0231C710},
                {5, 0x0231C714}, {6, 0x0231C718}, {9, 0x0231C728}};
    for (const auto& c : defs) {
        ForgetAll();
        Record(0x01, static_cast<s32>(c.id));
        for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0x40 + i;
        Apply(0, 0);
        for (u32 i = 4; i <= 11; i++) EXPECT_EQ(nds->arm9.R[i], 0x40 + i) << "the caller's r" << i << ", id " << c.id;
        // A DefInst of the frame built with the word, then handed on with the id's amount and count.
        ASSERT_EQ(CallsTo(kDefInit).size(), 1u);
        const u32 inst = CallsTo(kDefInit)[0].r0;
        EXPECT_TRUE(inst >= CallsTo(kDefInit)[0].sp && inst + 8 <= kStackTop)
            << std::hex << inst << ": all 8 bytes in the caller's frame";
        ExpectCallsTo(kDefInit, {{inst, kDefWord}});
        ExpectCallsTo(kDefInstEffect, {{user, target, inst, AmountOf(c.pool), 256, c.id}});
        const auto call = CallsTo(kDefInstEffect)[0];
        // Not over the two words stacked for the effect (256 and the count).
        EXPECT_GE(inst, call.sp + 8) << std::hex << inst << " against SP " << call.sp;
        EXPECT_EQ(Peek16(call.r2 + 4), kDefWord);
    }
    const struct {
        u32 id, pool, word;
    } damages[] = {{7, 0x0231C724, kDamageWord},
                   {8, 0x0231C71C, kDamageWord},
                   {10, 0x0231C72C, kDamageWord},
                   {117, 0x0231CBB0, 624}};
    for (const auto& c : damages) {
        ForgetAll();
        Record(0x01, static_cast<s32>(c.id));
        Apply(0, 0);
        ASSERT_EQ(forwards.size(), 1u) << c.id;
        EXPECT_EQ(forwards[0].amount, AmountOf(c.pool)) << c.id;
        EXPECT_EQ(forwards[0].flag, 1u);
        EXPECT_EQ((std::vector<u32>(forwards[0].stack, forwards[0].stack + 6)),
                  (std::vector<u32>{0, 0, c.word, 0, 0, 0}))
            << c.id;
    }
}

TEST_F(AimRecordApplyTest, FinishRestoresPointsForListedIdsOfAPartyTarget) {
    const u32 d = Data(target);
    Put8(d + kDataSide, 0);
    FlagBit(target, 93);
    const struct {
        s32 id;
        u32 side;
        bool bit, valid, restored;
    } cases[] = {
        {30, 0, true, true, true},
        {0x131, 0, true, true, true},
        {32, 0, true, true, false},
        {33, 0, true, true, false},
        {30, 1, true, true, false},
        {30, 0, false, true, false},
        {30, 0, true, false, false},
        {0x31, 0, true, true, false},
        // The s16 id -0x7EDD is no u16 entry 0x8123.
        {-0x7EDD, 0, true, true, false},
    };
    // The target asked for whole: one byte past it still reads a kind.
    Ov29Through(EntityExists_at_0231CBC8_routine.address, &EntityExists);
    for (const auto& c : cases) {
        ForgetAll();
        Put8(d + kDataSide, c.side);
        FlagBit(target, 93, c.bit);
        Plant32(target + kEntKind, c.valid ? kKindActor : 0);
        Record(0x01, c.id);
        Apply(0, 0);
        ExpectCallsTo(EntityExists_at_0231CBC8_routine, {{target}});
        const auto points = CallsTo(kPoints);
        ASSERT_EQ(points.size(), c.restored ? 1u : 0u) << c.id << " " << c.side << c.bit << c.valid;
        if (c.restored) {
            EXPECT_EQ(points[0].r0, user);
            EXPECT_EQ(points[0].r1, target);
            EXPECT_EQ(points[0].r2, 0x12345u);
            EXPECT_EQ(points[0].r3, 0u);
            EXPECT_EQ(points[0].stack[0], 1u);
            EXPECT_EQ(OrderOf({kWaitBox, kPoints, kPending}), (std::vector<u32>{kWaitBox, kPoints, kPending}));
            EXPECT_EQ(CallsTo(kWaitBox)[0].r0, 10u);
        }
        ASSERT_EQ(CallsTo(kPending).size(), 1u);
        EXPECT_EQ(CallsTo(kPending)[0].r0, user);
    }
    Plant32(target + kEntKind, kKindActor);
}

#undef ROUTINE

} // namespace
} // namespace record_apply_test
