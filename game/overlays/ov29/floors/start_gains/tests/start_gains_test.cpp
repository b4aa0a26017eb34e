// The party's floor-start gains: the points gain by bit 72, the counter
// rise (one random short record per member; then a rise of every short
// counter by bit 71), the counter notice, and the direction toward the
// anchor by sign pair. The definition counts, bit tests, seeded draws, the
// points change with its caps, the counters' refill, the naming down to the
// creature names, the message log, the frame waits, leader, mode check and
// grid kind veneer, the effect cues, the directed effect over overlay 10's
// free effect records, the status mask rebuild and the class-15 record
// search (no record planted), the anchor and the record argument of the
// counter notice (record_args.h) run for real; the routines without a
// translation answer by their contracts.
#include <memory>
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/record_args.h"
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/overlays/ov29/tests/class15_records.h"

namespace start_gains_test {
namespace {
using namespace placement_fixture;
using ov29generator::Draw;
using ov29real::Logged;

constexpr u32 kCheck5E = StatusCheck5E_routine.address, kAnchor = GetKeyPos1_routine.address,
              kPlayEffect = PlayEntityEffect_routine.address, kStep = ModeFrameStepPlain_routine.address;

// The ROM routine the grid kind veneer reaches through its pool word.
constexpr u32 kKindRoutine = 0x020F0100, kDirectedParams = 0x020F0180;
constexpr u32 kRiseEffect = 0x0155, kDirectedEffect = 634;
constexpr u32 kCounterStepText = 0xC20, kRefilledText = 0xC30, kNoneRefilledText = 0xC31;

class StartGainsTest : public PlacementTest,
                       public ov29conditions::WithConditions<StartGainsTest>,
                       public fentest::ClibFormat<StartGainsTest>,
                       public ov29services::MainServices<StartGainsTest>,
                       public ov29real::WithMessageLog<StartGainsTest>,
                       public grid_services::WithMessageArgs<StartGainsTest>,
                       public ov29waits::WithEffectWaits<StartGainsTest>,
                       public ov29status::WithStatusServices<StartGainsTest>,
                       public ov29names::WithCreatureNames<StartGainsTest>,
                       public class15_records::WithClass15<StartGainsTest>,
                       public ov29generator::WithGenerator<StartGainsTest>,
                       public ov29recargs::WithRecordArgs<StartGainsTest> {
protected:
    // The party's effective bit of condition n as the condition double would
    // set it, planted before a watch so that its planting shows no change.
    void PlantPartyConditionBits(u32 n) {
        for (u32 slot = 0; slot < 4; slot++)
            if (Peek32(Actor(slot) + kEntKind) == kKindActor)
                ov29conditions::SetConditionBit(Actor(slot), n, conditions.count({Actor(slot), n}) != 0);
    }
    // The real message log's own bytes.
    static std::vector<std::pair<u32, u32>> LogState() {
        std::vector<std::pair<u32, u32>> ranges = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& range : ov29services::TextScratchRanges()) ranges.push_back(range);
        return ranges;
    }
    using ov29names::WithCreatureNames<StartGainsTest>::SlotText,
        ov29names::WithCreatureNames<StartGainsTest>::UseCreatureNames;
    void SetUp() override {
        PlacementTest::SetUp();
        RealConditionB(conditions);
        SetMs8(kMsAreaProperty012, 0); // the area leaves the party's conditions on
        UseGenerator();
        UseMessageLog();
        for (u32 pool : {kMuteAHolderPool, kWordsCC0HolderPool, kWordsCD4HolderPool}) Plant32(pool, kLogHolder);
        UseCreatureNames();
        UseStatusServices();
        UseEffectCues();
        UseEffectWaits();
        // The frame waits' steps, their tags recorded.
        Ov29Through(kStep, &ModeFrameStepPlain, [this](u32* r) { frameTags.push_back(r[0]); });
        Plant32(0x022E49B0, kRiseEffect); // the rise's effect, a literal of its wrapper
        // The points change's caps and boost, the refill's texts.
        for (u32 pool : {0x023155F4u, 0x023152E0u}) Plant32(pool, 999);
        Plant32(0x02317D50, kRefilledText);
        Plant32(0x02317D54, kNoneRefilledText);
        Plant32(0x022E089C, kKindRoutine);
        Fake(kKindRoutine, [this](u32*) { return kindAnswer; });
        Plant32(0x022E0430, kModeStatePointerWord); // the mode check's state
        Ov29Through(kAnchor, &GetKeyPos1);
        UseRecordArgs();
        UseClass15();
        Ov29Through(kCheck5E, &StatusCheck5E);
        for (u32 id = 1; id < 100; id++) Def(id, id % 50 + 1);
        Def(0, 0);
        a = PutActor(0);
        b = PutActor(1);
        SetParty({a, 0, 0, b}); // b in the last slot, every party pass seen to its end
        // The slot after the party's holds a member too: a pass that ran on would take it twice.
        Plant32(Ms(kMsEntityPtrTable) + 4 * kPartySlots, a);
        for (u32 slot : {0u, 1u}) NameActor(slot);
        for (u32 e : {a, b}) {
            Fill(Data(e) + kDataStatsBits, 16, 0);
            for (u32 i = 0; i < 4; i++) {
                SetAction(Data(e), i, 0, 0, 0);
                Put8(Action(Data(e), i) + 7, 0x70 + i); // the byte after each counter, not the counter's
            }
        }
        shown = {a, b};
        // Translated since the fixture doubled them: the real ones answer.
        RemoveRow(EntityFlags62_routine.address);
    }
    void Bit(u32 e, u32 n) {
        Put8(Data(e) + kDataStatsBits + n / 8, Peek8(Data(e) + kDataStatsBits + n / 8) | 1u << (n % 8));
    }
    void Forget() {
        ForgetCalls();
        logged.clear();
        RowsTaken();
        frameTags.clear();
        Fill(kLogSecond + kSsParams + 0x38, 4, 0);
    }
    std::vector<Logged> Line(u32 key, u32 id) { return {{key, "T" + std::to_string(id)}}; }
    // Both members' records.
    std::unique_ptr<ov29watch::RecordWatch> WatchMembers() {
        return std::make_unique<ov29watch::RecordWatch>(
            *nds, std::initializer_list<ov29watch::Span>{
                      {a, kGridEntityBytes}, {Data(a), kDataBytes}, {b, kGridEntityBytes}, {Data(b), kDataBytes}});
    }
    static fentest::ChangedBytes CounterIs(u32 data, u32 i, u32 v) { return fentest::At8(Action(data, i) + 6, v); }

    u32 kindAnswer = 0;
    u32 a = 0, b = 0;
    std::vector<u32> frameTags;
};

TEST_F(StartGainsTest, PointGainByBit72) {
    constexpr u32 kAmount = 25;
    Plant32(0x022FAD48, kAmount);
    for (u32 e : {a, b}) {
        Put16(Data(e) + kDataPoints, 10);
        Put16(Data(e) + kDataBaseMax, 50);
        Put16(Data(e) + kDataBonusMax, 0); // the maximum 50, above the gain
    }
    Bit(b, 72);
    shown.clear(); // no texts, no popup
    Ov29Through(AdjustEntityPoints_routine.address, &AdjustEntityPoints);
    auto watch = WatchMembers();
    Call(PartyPointGainBit72_routine, {1});
    // b's points (its mask rebuilt by the change); a untouched.
    watch->ExpectChanges({fentest::At16(Data(b) + kDataPoints, 35),
                          fentest::At32(Data(b) + kDataStatusMask, Peek32(Data(b) + kDataStatusMask)),
                          fentest::At32(Data(b) + kDataStatusMask + 4, Peek32(Data(b) + kDataStatusMask + 4))});
    // User and target the member, the amount, no maximum raise, the caller's flag stacked.
    ExpectCallsTo(AdjustEntityPoints_routine.address, {{b, b, kAmount, 0, 1}});
    EXPECT_EQ(S16(Data(b) + kDataPoints), 35) << "gained the amount";
    EXPECT_EQ(S16(Data(a) + kDataPoints), 10) << "without the bit";
    EXPECT_EQ(S16(Data(b) + kDataBaseMax), 50);
    // The amount is a whole signed word, handed on as it is (what the points
    // change makes of it is its own).
    Plant32(0x022FAD48, 0x10005);
    Put16(Data(b) + kDataPoints, 10);
    ForgetCalls();
    Call(PartyPointGainBit72_routine, {1});
    ExpectCallsTo(AdjustEntityPoints_routine.address, {{b, b, 0x10005, 0, 1}});
    Put16(Data(b) + kDataPoints, 35);
    Put8(Data(b) + kDataSide, 1);
    Call(PartyPointGainBit72_routine, {0});
    EXPECT_EQ(S16(Data(b) + kDataPoints), 35) << "the other side never has the bit";
    // The member of the first slot with the bit gains too: each slot's own entity is asked.
    Put8(Data(b) + kDataSide, 0);
    Plant32(0x022FAD48, kAmount);
    Bit(a, 72);
    ForgetCalls();
    Call(PartyPointGainBit72_routine, {1});
    ExpectCallsTo(AdjustEntityPoints_routine.address, {{a, a, kAmount, 0, 1}, {b, b, kAmount, 0, 1}});
}

TEST_F(StartGainsTest, CounterStepOneRandomShortRecord) {
    conditions = {{a, 55}, {b, 55}};
    for (u32 e : {a, b}) ov29conditions::SetConditionBit(e, 55, true); // as the condition test leaves them
    // a: records 1 and 3 are short (full counts 11 and 13); b: all full. The
    // draw below 2 picks the candidate.
    const struct { u32 draw, raised, other; } cases[] = {{0, 1, 3}, {1, 3, 1}};
    for (const auto& c : cases) {
        Forget();
        SetAction(Data(a), 0, 0x01, 10, 11);
        SetAction(Data(a), 1, 0x81, 10, 2); // the flags' top bit is not the used bit
        SetAction(Data(a), 2, 0x80, 10, 0);
        SetAction(Data(a), 3, 0x01, 12, 3);
        SetAction(Data(b), 0, 0x01, 10, 11);
        for (u32 i = 1; i < 4; i++) SetAction(Data(b), i, 0x00, 0, 0);
        // Past the four records, one short and in use: no candidate.
        SetAction(Data(a), 4, 0x01, 12, 3);
        Fill(kLogSecond + kSsWordsCAC, 20, 0);
        PlantDraws({{2, c.draw}});
        auto watch = WatchMembers();
        Call(PartyActionCounterStep_routine, {0});
        watch->ExpectChanges({CounterIs(Data(a), c.raised, c.raised == 1 ? 3u : 4u)}); // one counter, one byte
        EXPECT_EQ(DrawsTaken(), 1u) << "one draw for a, none for b";
        EXPECT_EQ(Counter(Data(a), c.raised), c.raised == 1 ? 3u : 4u) << "candidate " << c.draw;
        EXPECT_EQ(Counter(Data(a), c.other), c.other == 1 ? 2u : 3u);
        EXPECT_EQ(Counter(Data(b), 0), 11u);
        EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{a, kRiseEffect}}));
        EXPECT_EQ(SlotText(kLogSecond, 0), ActorName(0)) << "a named";
        EXPECT_EQ(Peek32(kLogSecond + kSsWordsCAC + 4), 55u) << "the condition as number 1";
        EXPECT_EQ(logged, Line(a, kCounterStepText));
        // Condition 55 asked of every member present, in slot order.
        ExpectCallsTo(EntityHasConditionB_routine.address, {{a, 55}, {b, 55}});
    }

    // Every record full but the one past the four: no candidate, no draw.
    Forget();
    SetAction(Data(a), 1, 0x01, 10, 11);
    SetAction(Data(a), 3, 0x01, 12, 13);
    PlantDraws({{2, 0}});
    {
        auto watch = WatchMembers();
        Call(PartyActionCounterStep_routine, {0});
        watch->ExpectUnchanged();
    }
    EXPECT_EQ(DrawsTaken(), 0u);
    EXPECT_TRUE(Cues().empty());

    // A full count taken below zero by its adjustment (3 - 5 = -2) against a
    // counter byte of 0xFE: the byte is read unsigned, so the record is short
    // of its count and b's one candidate.
    Forget();
    Put16(kAdjust, 0xFFFB);
    SetAction(Data(b), 1, 0x01, 2, 0xFE, 0x100);
    PlantDraws({{1, 0}});
    {
        auto watch = WatchMembers();
        Call(PartyActionCounterStep_routine, {0});
        watch->ExpectChanges({CounterIs(Data(b), 1, 0xFF)});
    }
    EXPECT_EQ(DrawsTaken(), 1u);
    EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{b, kRiseEffect}}));
    SetAction(Data(b), 1, 0x00, 0, 0);
    Put16(kAdjust, 0);

    Forget();
    SetAction(Data(a), 1, 0x81, 10, 2);
    SetAction(Data(a), 3, 0x01, 12, 3);
    PlantDraws({{2, 0}});
    Call(PartyActionCounterStep_routine, {1});
    EXPECT_EQ(Cues().size(), 1u) << "the effect even when quiet";
    EXPECT_EQ(SlotText(kLogSecond, 0), "") << "quiet";
    EXPECT_TRUE(logged.empty()) << "quiet";
}

TEST_F(StartGainsTest, CounterRiseByBit71) {
    Plant32(0x022FAC94, 0x0C94);
    SetAction(Data(a), 0, 0x00, 10, 2);    // short, not in use: counts for the test, not raised
    SetAction(Data(a), 1, 0x01, 12, 5);    // short and in use: raised by one
    SetAction(Data(b), 0, 0x01, 10, 0xC8); // 200, past its full count of 11: no counter of b's is short
    SetAction(Data(b), 4, 0x01, 12, 13);   // past the four records, full: b's search ends at the fourth
    Bit(a, 71);
    Bit(b, 71);
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // recorded on its way
    auto watch = WatchMembers();
    Call(PartyActionCounterStep_routine, {0});
    // The in-use short one alone, and a's mask rebuilt by the refill.
    watch->ExpectChanges({CounterIs(Data(a), 1, 6),
                          fentest::At32(Data(a) + kDataStatusMask, Peek32(Data(a) + kDataStatusMask)),
                          fentest::At32(Data(a) + kDataStatusMask + 4, Peek32(Data(a) + kDataStatusMask + 4))});
    EXPECT_EQ(DrawsTaken(), 0u);
    EXPECT_EQ(Counter(Data(a), 0), 2u);
    EXPECT_EQ(Counter(Data(a), 1), 6u);
    EXPECT_EQ(Counter(Data(b), 0), 0xC8u) << "b has nothing short";
    EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{a, kRiseEffect}})) << "the refill's cue";
    EXPECT_EQ(SlotText(kLogSecond, 0), ActorName(0));
    ASSERT_EQ(CallsTo(kCheck5E).size(), 1u);
    ExpectCallsTo(kCheck5E, {{a, 71, CallsTo(kCheck5E)[0].r2}}); // (entity, status number, its record)
    // Argument 1 names a record, left empty by the check, with the first extra block.
    EXPECT_EQ(RecordArgWord(1), 0x40001u);
    EXPECT_EQ(RecordArgHalves(1), std::vector<u32>(3, 0)) << "an argument left empty by the check";
    EXPECT_EQ(RecordArgFlag(1), 1u);
    EXPECT_EQ(RecordArgExtra(1), ExtraWords(kExtraA));
    for (u32 slot : {0u, 2u}) EXPECT_TRUE(RecordArgUnset(slot)) << slot;
    EXPECT_EQ(logged, (std::vector<Logged>{{a, "T3220"}, {a, "T" + std::to_string(kRefilledText)}}));
    // The refilled member named in slot 0, by the refill and again by its message.
    ExpectCallsTo(FormatEntityName_routine.address, {{0, a, 0}, {0, a, 0}});

    // A short counter not in use only: the refill changes nothing and says so.
    Forget();
    SetAction(Data(a), 1, 0x01, 12, 13);
    watch = WatchMembers();
    Call(PartyActionCounterStep_routine, {0});
    watch->ExpectUnchanged();
    EXPECT_TRUE(Cues().empty());
    EXPECT_EQ(logged, (std::vector<Logged>{{a, "T3220"}, {a, "T" + std::to_string(kNoneRefilledText)}}));
}

TEST_F(StartGainsTest, NoticeNeedsAPositiveCounterAndNoQuiet) {
    constexpr u32 kOffset = 0x1000;
    Plant32(0x022FAFCC, kOffset);
    Plant32(0x022FAFD0, 0x0FD0);
    conditions = {{b, 54}};
    SetMs8(kMsGridKind, 7);
    const struct {
        s32 value;
        u32 quiet, kindAnswer;
        bool shown, member = true;
    } cases[] = {{3, 0, 0, true},        {0x180, 0, 0, true},    {1, 0, 0, true},  {0, 0, 0, false},
                 {-2, 0, 0, false},      {-0x7F00, 0, 0, false}, {3, 1, 0, false}, {3, 0, 1, false},
                 {3, 0, 0, false, false}}; // the last: no member of condition 54
    for (const auto& c : cases) {
        Forget();
        conditions = c.member ? decltype(conditions){{b, 54}} : decltype(conditions){};
        kindAnswer = c.kindAnswer;
        Plant32(kLogSecond + kSsWordsCC0, 0xEEEE);
        SetMs16(kOffset, static_cast<u32>(c.value));
        {
            // Shown: the counter as message word 0 and the log's line (its
            // own bytes); otherwise nothing stored.
            PlantPartyConditionBits(54);
            fentest::MemoryWatch watch = WatchMemory();
            Call(PartyCondition54Notice_routine, {c.quiet});
            watch.ExpectChanges(c.shown ? std::vector<fentest::ChangedBytes>{fentest::At32(
                                              kLogSecond + kSsWordsCC0, static_cast<u32>(c.value))} +
                                              watch.AsLeftWithin(LogState())
                                        : std::vector<fentest::ChangedBytes>{});
        }
        ExpectCallsTo(kKindRoutine, std::vector<std::vector<u32>>{{7}}); // the grid kind
        EXPECT_EQ(Peek32(kLogSecond + kSsWordsCC0), c.shown ? static_cast<u32>(c.value) : 0xEEEEu)
            << "the counter as word 0";
        if (c.shown) {
            EXPECT_EQ(logged, Line(b, 0x0FD0));
            EXPECT_EQ(frameTags, std::vector<u32>(120, 10)) << "120 frames, tag 10";
        } else {
            EXPECT_TRUE(logged.empty()) << c.value << c.quiet << c.kindAnswer;
            EXPECT_TRUE(frameTags.empty());
        }
    }
}

TEST_F(StartGainsTest, DirectionTowardTheAnchor) {
    Plant32(0x022FAF04, 0x0F04);
    PlantZero(Ms(kMsRunKind), 1); // no floor rule: the grid kind decides the mode check
    PlantZero(Ms(kMsGridKind), 1);
    conditions = {{b, 26}};
    CacheLeader(a);
    Put16(a + kEntTileX, 10);
    Put16(a + kEntTileY, 10);
    SetMs16(0xCCE4, 3);
    SetMs16(0xCCE6, 3);
    // The effect's parameter record of the ROM, copied for the call.
    Plant32(0x022E69F8, kDirectedParams);
    for (u32 i = 0; i < 6; i++) Put16(kDirectedParams + 2 * i, 0x8123 + 0x1111 * i);
    std::vector<u32> params;
    Plant32(0x022E69FC, 634);                       // its row in overlay 10's effect table
    Put8(Peek32(0x022BFEB0) + 28 * 634 + 25, 0x87); // the row's anchor
    Ov29Fake(kPlayEffect, [this, &params](u32* r) {
        for (u32 i = 0; i < 6; i++) params.push_back(Peek16(RecompRead32(r[13] + 12) + 2 * i));
        return r[2] != 0 ? ~0u : 0x153Au;
    });
    // The directed effect at the leader, not waited for, at its row's
    // anchor, settled on its tile, the direction its seventh argument.
    const auto directed = [this] {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(kPlayEffect))
            out.push_back({c.r0, c.r1, c.r2, c.r3, c.stack[0], c.stack[1], c.stack[2]});
        return out;
    };
    // The anchor and the leader's tile are signed halfwords: off the grid
    // and past a byte's range, each compared whole.
    const struct {
        s32 x, y;
        u32 direction;
        s32 lx = 10, ly = 10;
    } cases[] = {{10, 12, 0},
                 {12, 12, 1},
                 {12, 10, 2},
                 {12, 8, 3},
                 {10, 8, 4},
                 {8, 8, 5},
                 {8, 10, 6},
                 {8, 12, 7},
                 {10, 10, 0},
                 {0x105, 10, 2},
                 {-2, 10, 6},
                 {10, 0x105, 0},
                 {10, -2, 4},
                 {0, 0x105, 2, -2, 0x105},
                 {0x105, 0, 0, 0x105, -2}};
    for (const auto& c : cases) {
        Forget();
        Put16(a + kEntTileX, static_cast<u32>(c.lx));
        Put16(a + kEntTileY, static_cast<u32>(c.ly));
        SetMs16(kMsAnchorX, static_cast<u32>(c.x));
        SetMs16(kMsAnchorY, static_cast<u32>(c.y));
        PlantPartyConditionBits(26);
        params.clear();
        CallChanging(PartyDirectionHint_routine, {1}, {}); // the effect is its double's
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " from " << c.lx << " " << c.ly);
        // The anchor read into the routine's own frame: x at its SP, y right above.
        ASSERT_EQ(CallsTo(kAnchor).size(), 1u);
        const u32 frame = CallsTo(kAnchor)[0].sp;
        ExpectCallsTo(kAnchor, {{frame, frame + 2}});
        ExpectCallsTo(kPlayEffect, {{a, kDirectedEffect, 0, 0x87, 2, 0, c.direction}});
        // Condition 26 asked of the members in slot order up to the first holding it.
        ExpectCallsTo(EntityHasConditionB_routine.address, {{a, 26}, {b, 26}});
        EXPECT_EQ(params, (std::vector<u32>{0x8123, 0x9234, 0xA345, 0xB456, 0xC567, 0xD678}));
        EXPECT_TRUE(logged.empty()) << "quiet keeps only the log away";
    }
    Put16(a + kEntTileX, 10);
    Put16(a + kEntTileY, 10);
    // (-1, 5) still runs, and so does a -1 beside 0xFF (a byte's -1); only
    // both -1 stop it.
    for (const auto& [x, y] : {std::pair{0xFFu, 0xFFFFu}, {0xFFFFu, 0xFFu}, {0xFFFFu, 5u}}) {
        SetMs16(0xCCE4, x);
        SetMs16(0xCCE6, y);
        Forget();
        Call(PartyDirectionHint_routine, {0});
        EXPECT_EQ(directed().size(), 1u) << x << " " << y;
        EXPECT_EQ(logged, Line(b, 0x0F04));
    }
    SetMs16(0xCCE6, 0xFFFF);
    Forget();
    Call(PartyDirectionHint_routine, {0});
    EXPECT_TRUE(directed().empty());
    // A member in the 217..227 band does not count.
    SetMs16(0xCCE6, 5);
    for (auto [status, counts] : {std::pair{216u, true}, {217u, false}, {227u, false}, {228u, true}}) {
        Put8(Data(b) + kDataStatus, status);
        Forget();
        Call(PartyDirectionHint_routine, {0});
        EXPECT_EQ(directed().size(), counts ? 1u : 0u) << status;
    }
    Put8(Data(b) + kDataStatus, 220);
    Forget();
    Call(PartyDirectionHint_routine, {0});
    EXPECT_TRUE(directed().empty());
    conditions.insert({a, 26});
    Call(PartyDirectionHint_routine, {0});
    EXPECT_EQ(directed().size(), 1u);
    // Not in an ordinary grid kind's mode: nothing.
    SetMs8(kMsGridKind, 5);
    Forget();
    Call(PartyDirectionHint_routine, {0});
    EXPECT_TRUE(directed().empty());
    EXPECT_TRUE(logged.empty());
}

} // namespace
} // namespace start_gains_test
