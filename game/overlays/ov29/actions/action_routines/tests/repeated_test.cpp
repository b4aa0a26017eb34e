// Repeated actions: as many repetitions as the tile event allows (two for an
// entity shielded from the action-tile code, else one), asked before each;
// the stops (leader state, the stop flags, the entity gone); the closing
// steps; the blocks and the front tile of the effect repetition. The ambient
// index, the existence test, the grid kind's byte E (fixed-kind table), the
// tile event, the roll before the action with its effect and message, the action
// slots' settling, the chain message, the condition-42 status, the settling
// of the queued points, the naming and the message log run for real over the
// entity's data block, and so do the slot uses and the effect resolution over
// self-effects whose dispatch answers by its contract (effect_use.h); the
// routines without a translation answer by their contracts.
#include <algorithm>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/effect_use.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace repeated_test {
namespace {
using namespace party_area_fixture;
using ov29real::Logged;

constexpr u32 kUseEntry = ResolveSlotEffect_routine.address, kResolve = ResolveEffectMid_routine.address,
              kReveal = ShowObjectsAtPos_routine.address, kSetD0 = SetStatusD0_A_routine.address;
constexpr u32 kGridRefuses = 0x9B0, kBlockedD0 = 0x9B1, kBlockedBF = 0x9B2, kSpecialFailed = 0x9B3;
// The routine's message pool words hold their id with a high halfword the
// text lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000, kLog = LogMessageIfSeen_routine.address;
constexpr u32 kChainTexts[3] = {0x9C0, 0x9C1, 0x9C2}, kRollText = 0x9C3, kRollEffect = 0x77;
// The resolution's use text (3860 + the definition's halfword +0x18) and the
// slot use's text for a use that changed nothing (the dispatch's contract
// changes nothing).
constexpr u32 kUseText = 3860, kUnchangedText = ov29effectuse::TextIdOf(0x02321A6C);
constexpr u32 kResultWord = 0x02232000, kStepX = 0x02232100, kStepY = 0x02232200;
constexpr u32 kDefDescriptor = 0x02232300, kDefRecords = 0x02232400; // the records up to 0x02235800
constexpr u32 kShieldBits = 0x02236000, kRollRate = 0x02236010;
constexpr u32 kItemUseTarget = 0x02236020; // the routine behind ItemUseVeneer's word
constexpr u32 kShieldTrait = 84, kShieldRise = 0x40, kRollCondition = 31, kStatusCondition = 42;
// The chosen entry (2) and the one before it form a group of action slots.
constexpr u32 kChosen = 2;

class RepeatedActionTest : public PartyAreaTest,
                           public ov29generator::WithGenerator<RepeatedActionTest>,
                           public grid_services::WithMessageArgs<RepeatedActionTest>,
                           public ov29conditions::WithConditions<RepeatedActionTest>,
                           public ov29names::WithCreatureNames<RepeatedActionTest>,
                           public ov29steps::WithStepTests<RepeatedActionTest>,
                           public ov29waits::WithEffectWaits<RepeatedActionTest>,
                           public ov29effectuse::WithEffectUse<RepeatedActionTest> {
protected:
    using ov29names::WithCreatureNames<RepeatedActionTest>::SlotText,
        ov29names::WithCreatureNames<RepeatedActionTest>::UseCreatureNames;
    void SetUp() override {
        PartyAreaTest::SetUp();
        UseGenerator();
        UseMessageLog();
        UseCreatureNames();
        // The run's turns go on; the area's property +0x12 is 0.
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsAreaProperty012, 0);
        UseConditionTest();
        UseEffectCues();
        const std::pair<u32, u32> pools[] = {{0x022F6054, kGridRefuses},
                                             {0x022F61F8, kResultWord},
                                             {0x022F61FC, kIdHigh | kBlockedD0},
                                             {0x022F6200, kIdHigh | kBlockedBF},
                                             {0x022F6204, kIdHigh | kSpecialFailed},
                                             {0x022F6208, kStepX},
                                             {0x022F620C, kStepY},
                                             {0x022F3B94, kItemUseTarget},
                                             {0x023000DC, kShieldBits},
                                             {0x0231A874, kRollText},
                                             {0x022E3F1C, kRollEffect}};
        for (const auto& [pool, value] : pools) Plant32(pool, value);
        for (u32 i = 0; i < 3; i++) Plant32(0x022FA5E4 + 4 * i, kChainTexts[i]);
        Ov29Through(kLog, &LogMessageIfSeen);
        Ov29Through(ApplyTileEvent_routine.address, &ApplyTileEvent);
        // The roll's rate: every draw passes.
        Plant32(0x0231A870, kRollRate);
        Plant32(kRollRate, 100);
        Fill(kShieldBits, 16, 0);
        // The definition table DefInstInit counts from and the resolution
        // reads: every record's count 0; one pass of each effect used here,
        // on the user itself (target code 0x72).
        for (u32 pool : {0x02013AC0u, 0x020139E8u, 0x02013860u, 0x02013B2Cu, 0x02013B6Cu})
            Plant32(pool, kDefDescriptor);
        Plant32(kDefDescriptor + 8, kDefRecords);
        Fill(kDefRecords, 26 * 0x200, 0);
        for (u32 id : {0u, 0x40u, 352u}) {
            Put8(kDefRecords + 26 * id + 13, 1);
            Put16(kDefRecords + 26 * id + 4, 0x72);
        }
        // The step tables: direction 2 steps right.
        for (u32 dir = 0; dir < 8; dir++) {
            Put16(kStepX + 4 * dir, dir == 2 ? 1 : 0);
            Put16(kStepY + 4 * dir, dir == 4 ? 0xFFFF : 0);
        }
        e = Leader(0);
        Place(e, 10, 13); // off the diagonal: the front tile takes x and y each from its own
        d = ActorData(0);
        NameActor(0);
        Put8(d + 0x54, kChosen);
        Put8(d + kDataDirection, 2);
        // The bytes after the chosen entry's code and the facing are neither's.
        Put8(d + 0x55, 0x6E), Put8(d + kDataDirection + 1, 0x6D);
        Put8(e + kEntActive, 1);
        shown = {e};
        // Slots 1 and 2 a group; slot 2 used and to be paid for.
        Put8(d + kDataObjects + 8 * 1 + kEeFlags, 0x01);
        Put8(d + kDataObjects + 8 * 1 + kEeUses, 3);
        Put8(d + kDataObjects + 8 * 2 + kEeFlags, 0x03);
        Put8(d + kDataObjects + 8 * 2 + kEeUses, 2);
        // The ambient index (the action-tile code) is 0 on this grid, and
        // every grid kind's byte E allows the action.
        SetMs8(kMsEventByteCD38, 0);
        UseFixedKindTable(1);
        Ov29Returns(ModeGlobalWord20_routine.address, 0);
        Spy(kItemUseTarget);
        Ov29Double(kSetD0);
        // The reveal in front runs for real, recorded (no object lies there).
        Ov29Through(kReveal, &ShowObjectsAtPos);
        // The slot uses and the effect resolution run for real, recorded;
        // each dispatch shows the instance it resolved, raises the stop byte
        // at dispatch `stopAt` and sets the result word when asked.
        UseIdleEffects();
        UseFrameSteps(); // doubles: a real frame step runs the mode's whole frame
        UseSlotEffects(e);
        Ov29Through(kUseEntry, &ResolveSlotEffect);
        onDispatch = [this](u32* r) {
            instances.push_back(
                {Peek8(r[2]), Peek8(r[2] + 6), Peek32(d + 0x18C), CallsTo(kResolve).back().r1, Peek16(r[2] + 4)});
            Plant32(d + 0x18C, 0x12340007); // stale in both halves: cleared as a whole word
            if (dispatched.size() == stopAt) Put8(d + stopByte, 1);
            if (resultSet) Plant32(kResultWord, resultSet); // the word the dispatch sets
            if (freeAtDispatch) {
                Plant32(kLeaderCacheCell, 0);
                Free(e);
            }
        };
        // Translated since the fixture doubled them: the real ones answer.
        UseRealTileLookups(kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
    }
    struct Instance {
        u32 byte0, count, cleared, special, id;
        bool operator==(const Instance&) const = default;
    };
    // Shielded from the tile code (trait 84, no held record, the shield's
    // rise reported before): the tile event allows two repetitions.
    void Shielded(bool on) {
        Put8(d + kDataTraits, on ? kShieldTrait : 0);
        Put16(d + kDataRiseFlags, on ? kShieldRise : 0);
    }
    void Forget() {
        ForgetCalls();
        logged.clear();
        RowsTaken();
        instances.clear();
        dispatched.clear();
        Put16(d + kDataObjects + 8 * 2 + kEeState, 0x0808); // a high bit beside "to be paid for"
        Put8(d + kDataObjects + 8 * 2 + kEeUses, 2);
        SetMs8(kMsFloorFlag00F, 1); // points queued: the settling clears it
    }
    std::vector<Logged> Lines(std::initializer_list<u32> ids) { return Lines(std::vector<u32>(ids)); }
    std::vector<Logged> Lines(const std::vector<u32>& ids) {
        std::vector<Logged> out;
        for (u32 id : ids) out.push_back({e, "T" + std::to_string(id)});
        return out;
    }
    // The texts of `n` slot uses, then `after`.
    static std::vector<u32> SlotUseTexts(u32 n, std::initializer_list<u32> after) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.insert(out.end(), {kUseText, kUnchangedText});
        out.insert(out.end(), after);
        return out;
    }
    // The slot uses and effect resolutions asked for since the last Forget.
    static u32 SlotUses() { return static_cast<u32>(CallsTo(kUseEntry).size()); }
    static u32 Resolutions() { return static_cast<u32>(CallsTo(kResolve).size()); }
    u32 e = 0, d = 0, stopAt = 0, stopByte = 0x23E, resultSet = 0;
    bool freeAtDispatch = false; // the user freed (and no leader cached) during a dispatch
    std::vector<Instance> instances;
};

TEST_F(RepeatedActionTest, EntryUsedAsOftenAsTheTileEventAllows) {
    struct Case {
        bool shielded;
        u32 stopAt, stopByte;
        u32 uses;
    };
    const Case cases[] = {{false, 0, 0x23E, 1}, {true, 0, 0x23E, 2}, {true, 1, 0x23E, 1}, {true, 1, 0x163, 1}};
    for (const Case& c : cases) {
        Forget();
        Shielded(c.shielded);
        stopAt = c.stopAt;
        stopByte = c.stopByte;
        Put8(d + 0x163, 0);
        Put8(d + 0x23E, 9);
        held[e] = {kStatusCondition};
        Call(UseEntryRepeatedly_routine, {e});
        EXPECT_EQ(SlotUses(), c.uses) << c.shielded << " " << c.stopAt;
        ExpectCallsTo(kUseEntry, std::vector<fentest::ArgList>(c.uses, {e, kChosen, 1, 0, 0}));
        // (entity, 1) before each use and once more, unless a stop came first.
        if (c.stopAt == 0) ExpectCallsTo(ApplyTileEvent_routine, std::vector<fentest::ArgList>(c.uses + 1, {e, 1}));
        // The used slot paid for (2 uses left, 1 after), so the group's
        // smallest count 1 names the chain message.
        EXPECT_EQ(Peek8(d + kDataObjects + 8 * 2 + kEeUses), 1u);
        EXPECT_EQ(Peek16(d + kDataObjects + 8 * 2 + kEeState), 0x0800u) << "no longer to be paid for";
        EXPECT_EQ(logged, Lines(SlotUseTexts(c.uses, {kChainTexts[1]})));
        // Condition 42: status +0xD0 on itself.
        ExpectCallsTo(kSetD0, {{e, e, 0, 1, 0, 0}});
    }
    // The roll sets the repeat mode: its effect and message, and the used slot is not paid for.
    Forget();
    Shielded(false);
    held[e] = {};
    ov29conditions::SetConditionBit(e, kRollCondition, true);
    Call(UseEntryRepeatedly_routine, {e});
    EXPECT_EQ(Peek8(d + 0x23F), 1u);
    EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{e, kRollEffect}}));
    std::vector<u32> texts{kRollText};
    for (u32 t : SlotUseTexts(1, {kChainTexts[2]})) texts.push_back(t);
    EXPECT_EQ(logged, Lines(texts));
    EXPECT_EQ(SlotText(kLogSecond, 0), "M0") << "the roll names the entity";
    EXPECT_EQ(Peek8(d + kDataObjects + 8 * 2 + kEeUses), 2u);
    EXPECT_TRUE(CallsTo(kSetD0).empty()) << "no condition 42";
}

TEST_F(RepeatedActionTest, EntryStopsOnLeaderChangeAndRefusedGrid) {
    // The leader gone after the first use: the slots settled, nothing after.
    Forget();
    Shielded(true);
    freeAtDispatch = true;
    Call(UseEntryRepeatedly_routine, {e});
    freeAtDispatch = false;
    EXPECT_EQ(SlotUses(), 1u);
    EXPECT_EQ(Peek8(d + kDataObjects + 8 * 2 + kEeUses), 2u) << "a record gone settles nothing";
    EXPECT_EQ(logged, Lines(SlotUseTexts(1, {}))) << "the use's own texts, no chain message";
    EXPECT_TRUE(CallsTo(kSetD0).empty());

    // A grid kind that refuses: the message before any use.
    Forget();
    e = Leader(0);
    Plant32(e + kEntKind, kKindActor);
    FixedKind(140, kFixedByteE, 0); // only kind 140's byte E refuses: a kind past 0x7F
    SetMs8(kMsGridKind, 140);
    fentest::MemoryWatch watch = WatchMemory();
    Call(UseEntryRepeatedly_routine, {e});
    watch.ExpectChangesWithin({{e, e + kGridEntityBytes}, {ActorData(0), ActorData(0) + kDataBytes}}, {});
    EXPECT_EQ(logged, Lines({kGridRefuses}));
    EXPECT_EQ(SlotUses(), 0u);
}

TEST_F(RepeatedActionTest, EffectIdRepeatedWithATenCountInstance) {
    Shielded(true);
    Forget();
    Put8(d + kDataAimed, 0x5C); // the stop flag's odd address: a halfword clear takes this byte
    fentest::MemoryWatch watch = WatchMemory();
    Call(UseEffectIdRepeatedly_routine, {e, 0x40});
    // The initialiser leaves 0 beside the count, so only the width of the
    // count's store tells it from a halfword: each field at its own.
    constexpr u32 kInstance = kStackTop - 40, kFieldWidths[8] = {1, 0, 2, 0, 2, 0, 1, 1};
    for (const fentest::BusStore& st : watch.StackStores())
        if (st.address >= kInstance && st.address < kInstance + 8) {
            EXPECT_EQ(st.width, kFieldWidths[st.address - kInstance]) << "a store at +" << st.address - kInstance;
        }
    EXPECT_EQ(instances.size(), 2u);
    EXPECT_EQ(Peek8(d + kDataAimed), 0x5Cu) << "the stop flag is a byte";
    // DefInstInit's flags 0x05 with 0x0C added, and the count 10 over the definition's.
    for (const Instance& i : instances)
        EXPECT_EQ(i, (Instance{0x0D, 10, 0, 0, 0x40})) << "+0x18C cleared before each";
    EXPECT_EQ(Arg(kItemUseTarget, 0), (std::vector<u32>{e, e})) << "the veneer's routine before each";
    // (entity, special 0, 0, 0; stacked 0 and the instance).
    ExpectCallsTo(kResolve, {{e, 0, 0, 0, 0}, {e, 0, 0, 0, 0}});
    ExpectCallsTo(ApplyTileEvent_routine, {{e, 1}, {e, 1}, {e, 1}}); // before each and once more
    // A 24-byte frame under six saved registers: the instance 8 bytes up it, the tile in front 16.
    for (const auto& c : CallsTo(kResolve)) EXPECT_EQ(c.stack[1], kStackTop - 40);
    ASSERT_EQ(CallsTo(kReveal).size(), 1u);
    EXPECT_EQ(CallsTo(kReveal)[0].r0, kStackTop - 32);
    EXPECT_EQ(Peek16(CallsTo(kReveal)[0].r0), 11u) << "the tile in front";
    EXPECT_EQ(Peek16(CallsTo(kReveal)[0].r0 + 2), 13u);
    EXPECT_EQ(Ms8(kMsFloorFlag00F), 0u) << "the queued points settled";
    ExpectCallsTo(ApplyPendingPoints_routine, {{e}});
    EXPECT_EQ(logged, Lines({kUseText, kUseText})) << "the two uses' own texts";

    // Effect 352: special, never reveals; its message when the result word stays 0.
    // A result word whose low halfword is 0 is still set.
    for (u32 result : {0u, 1u, 0x00010000u}) {
        Forget();
        resultSet = result;
        Call(UseEffectIdRepeatedly_routine, {e, 352});
        EXPECT_EQ(instances[0].special, 1u);
        ExpectCallsTo(kResolve, {{e, 1, 0, 0, 0}, {e, 1, 0, 0, 0}});
        EXPECT_TRUE(CallsTo(kReveal).empty());
        EXPECT_EQ(logged, result ? Lines({kUseText, kUseText}) : Lines({kUseText, kUseText, kSpecialFailed}));
        // The message about the user, its pool word whole, after the uses' own.
        const auto logs = CallsTo(kLog);
        const bool failed = !logs.empty() && logs.back().r1 == (kIdHigh | kSpecialFailed) && logs.back().r0 == e;
        EXPECT_EQ(failed, result == 0) << result;
    }
}

TEST_F(RepeatedActionTest, EffectIdBlocksAndStops) {
    const struct { u32 d0, bf, message; } blocks[] = {{1, 0, kBlockedD0}, {1, 4, kBlockedD0}, {0, 4, kBlockedBF}};
    for (const auto& b : blocks) {
        Forget();
        Plant32(kLogSecond + kSsParams + 0x38, 0);
        Put8(d + 0xD0, b.d0);
        Put8(d + 0xBF, b.bf);
        fentest::MemoryWatch watch = WatchMemory();
        Call(UseEffectIdRepeatedly_routine, {e, 0x40});
        // Blocked before anything: the result word cleared, nothing of the
        // user stored (its name and message are the log's).
        watch.ExpectChangesWithin(
            {{e, e + kGridEntityBytes}, {d, d + kDataBytes}, {Ms(kMsFloorFlag00F), Ms(kMsFloorFlag00F) + 1}}, {});
        EXPECT_EQ(logged, Lines({b.message}));
        ExpectCallsTo(kLog, {{e, kIdHigh | b.message}});
        EXPECT_EQ(SlotText(kLogSecond, 0), "M0") << "its name in argument slot 0";
        EXPECT_TRUE(instances.empty());
        EXPECT_EQ(Ms8(kMsFloorFlag00F), 1u) << "no settling";
        ExpectCallsTo(ApplyPendingPoints_routine, {});
    }
    Put8(d + 0xD0, 0);
    Put8(d + 0xBF, 0);
    // The stop flag +0x163 is cleared at the start and ends the loop when raised.
    Forget();
    Shielded(true);
    Put8(d + 0x163, 1);
    stopAt = 1;
    stopByte = 0x163;
    Call(UseEffectIdRepeatedly_routine, {e, 0x40});
    EXPECT_EQ(Resolutions(), 1u);
    // Gone after a use: nothing more.
    Forget();
    stopAt = 0;
    freeAtDispatch = true;
    Call(UseEffectIdRepeatedly_routine, {e, 0x40});
    freeAtDispatch = false;
    EXPECT_EQ(Resolutions(), 1u);
    EXPECT_EQ(Ms8(kMsFloorFlag00F), 1u) << "no settling";
}

} // namespace
} // namespace repeated_test
