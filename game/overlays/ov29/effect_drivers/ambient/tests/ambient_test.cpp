// The ambient index over its real timers, counters, frame waits and message
// log: the index a carried record 52 hides, the state's reset, the turn's
// choice of the index with its floors, ties and override, the forced first
// update, the counters and their messages; the colour fade toward the
// index's record, the form rules of the third list (a new form's animation
// picked, started and its class byte refreshed for real), the colours applied
// at once, with the real grid state test, and the second background layer's
// kind set for real over its tables.
#include <array>

#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"
#include "game/overlays/ov29/tests/message_state.h"

namespace ambient_test {
namespace {
using namespace effect_drivers_fixture;
using Rows = std::vector<fentest::ChangedBytes>;

constexpr u32 kIndex = 0xCD38, kBase = 0xCD39, kTimers = 0xCD3A, kFloors = 0xCD4A, kCycle = 0xCD5A,
              kCounterA = 0xCD5B, kCounterB = 0xCD5C, kOverride = 0xCD5D, kStoredBase = 0x286B6;
constexpr u32 kFade = AmbientColourFade_routine.address, kLayerKind = LayerObjectBSetKind_routine.address,
              kFrame = ModeWaitFrame_routine.address, kFlag80 = ModeFlag80Set_routine.address,
              kCue = EntityEffect65F4_routine.address, kStart = StartEntityAnimation_routine.address;
constexpr u32 kFadeHeld = 0x0229B000, kFormRows = 0x0229B100;
// The second scrolling layer and its tables: kinds (mode byte), descriptors
// (sprite kind), the descriptor record, the modes' velocities, the sprite
// kinds and the character record.
constexpr u32 kLayerB = 0x022A7000, kKindsB = 0x022A7300, kDescB = 0x022A7380, kDescRecord = 0x022A7400,
              kVelocities = 0x022A7900, kSpriteKinds = 0x022A7980, kCharacterWord = 0x022A7C00,
              kCharacterRecord = 0x022A7C10;

class AmbientTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Plant32(0x022E9A98, 0xFFFF); // DecrementCounterHalf's permanent value
        PlantTexts({0x02335668, 0x0233566C, 0x023354BC, 0x023354C0});
        Plant32(0x0233503C, kFadeHeld);
        Put8(kFadeHeld, 7);
        // The fade's effect wait finds no effect level raised; the log's
        // leader-flag reset finds no button held.
        Put8(PlantPool(0x022E3A3C, 4), 0);
        Put16(PlantPool(0x022F3088, 4), 0);
        Fill(kLayerB, 628, 0);
        Plant32(0x02338AB8, kLayerB);
        Plant32(0x02338AB4, kKindsB);
        Plant32(0x02338ABC, kDescB);
        Plant32(0x02338AC0, kDescRecord);
        for (u32 k = 0; k < 16; k++) {
            Put8(kKindsB + 8 * k, 0x10 + k);
            Plant32(kDescB + 8 * k, (k + 1) % 4);
        }
        Plant32(0x02338D54, kVelocities);
        for (u32 m = 0; m < 0x20; m++) {
            Plant32(kVelocities + 8 * m, m);
            Plant32(kVelocities + 8 * m + 4, 2 * m);
        }
        Plant32(0x02338F08, kSpriteKinds);
        Fill(kSpriteKinds, 20 * 4, 0);
        for (u32 k = 0; k < 4; k++) Plant32(kSpriteKinds + 20 * k + 4, 0x02330000 + (k << 12));
        Plant32(0x02338F0C, kCharacterWord);
        Plant32(kCharacterWord, kCharacterRecord);
        Plant32(kCharacterRecord + 224, 0x06410000);
        Ov29Through(kLayerKind, &LayerObjectBSetKind);
        Ov29Through(kFade, &AmbientColourFade, [this](u32*) { EXPECT_EQ(Peek8(kFadeHeld), 7u); });
        Ov29Through(kFrame, &ModeWaitFrame, [this](u32* r) {
            if (r[0] == 37) heldDuringFade.push_back(Peek8(kFadeHeld));
        });
        Ov29Through(kFlag80, &ModeFlag80Set);
        leader = Healthy(0);
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
        SetMs32(kMsFollowed, 0); // the view follows no one: the leader stands in
        Forget();
        heldDuringFade.clear();
    }
    void Timers(std::array<u32, 8> timers, std::array<u32, 8> floors = {}) {
        for (u32 i = 0; i < 8; i++) {
            SetMs16(kTimers + 2 * i, timers[i]);
            SetMs16(kFloors + 2 * i, floors[i]);
        }
    }
    // Colour record n: entry i's channels at (i + shift) clamped, byte 3 = 0xEE.
    void ColourRecord(u32 n, s32 shift) {
        for (u32 i = 0; i < 256; i++)
            for (u32 c = 0; c < 4; c++) {
                const s32 v = c == 3 ? 0xEE : std::clamp(static_cast<s32>(i) + shift, 0, 255);
                Put8(kColourRecords + 1024 * n + 4 * i + c, static_cast<u32>(v));
            }
    }
    u32 Colour(u32 i, u32 c) { return Ms8(kMsColourMap + 4 * i + c); }
    // What a fade leaves of its own (its tests check it): the colour table,
    // the cue's records, the frame waits' word and the shown levels, the
    // held byte it puts back, the second layer and its descriptor record.
    std::vector<fentest::ChangedBytes> FadeLeft(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{Ms(kMsColourMap), Ms(kMsColourMap) + 1024},
                                   {Ms(kMsRecords618), Ms(kMsRecords618) + 4 * 16},
                                   {Ms(kMsWord1A238), Ms(kMsWord1A238) + 4},
                                   {kShownBlock, kShownBlock + 0x60},
                                   {kFadeHeld, kFadeHeld + 1},
                                   {kLayerB, kLayerB + 628},
                                   {kDescRecord, kDescRecord + 0x500}});
    }
    // What the real message log (its state, the sight test's marks, the text
    // printer's ring) and the generator leave of their own.
    std::vector<fentest::ChangedBytes> LogLeft(fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> own = ov29services::TextScratchRanges();
        for (const auto& range : ov29msg::LogOwnRanges(kHolder, kSecond, Ms(0))) own.push_back(range);
        own.push_back({ov29generator::kState, ov29generator::kState + 0x40});
        return watch.AsLeftWithin(own);
    }
    // The ids logged, each by LogMessageIfSeen about the party's leader.
    std::vector<u32> LoggedByLeader() {
        const auto calls = CallsTo(LogMessageIfSeen_routine.address);
        for (const auto& c : calls) EXPECT_EQ(c.r0, leader) << "about the leader";
        const std::vector<u32> ids = LoggedIds();
        EXPECT_EQ(calls.size(), ids.size()) << "one call a line";
        return ids;
    }
    u32 leader = 0;
    std::vector<u32> heldDuringFade;
};

TEST_F(AmbientTest, TheIndexIsHiddenByACarriedRecord52UnlessCondition111) {
    SetMs8(kIndex, 0x85); // a byte read with its sign shows
    const u32 e = Healthy(1), d = Data(e);
    EXPECT_EQ(CallChanging(AmbientIndexFor_routine, {0}, {}), 0x85u);
    EXPECT_TRUE(CallsTo(kConditionTest).empty()) << "a null entity is not asked about";
    const struct {
        u32 flags, id;
        bool condition111;
        u32 index;
    } cases[] = {
        {1, 51, false, 0x85}, {1, 53, false, 0x85}, {1, 52, false, 0}, {9, 52, false, 0x85}, // a marked record
        {1, 52, true, 0x85},                                                                 // condition 111 hides it
    };
    for (const auto& c : cases) {
        Put8(d + kDataHeldItem + kGameRecFlags, c.flags);
        Put16(d + kDataHeldItem + kGameRecId, c.id);
        conditions[e] = c.condition111 ? std::set<u32>{111} : std::set<u32>{};
        Forget();
        EXPECT_EQ(CallChanging(AmbientIndexFor_routine, {e}, {}), c.index) << c.flags << " " << c.id;
        ExpectCallsTo(kConditionTest, {{e, 111}});
    }
}

TEST_F(AmbientTest, TheResetClearsTheStateAndMakesTheIdentityTable) {
    Fill(Ms(kMsColourMap), 1024, 0x55);
    Timers({1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1});
    for (u32 f : {kCounterA, kCounterB, kOverride}) SetMs8(f, 3);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(AmbientStateInit_routine, {0x106}).r0, 256u);
    // The base and index from the argument's low byte, the cycle at 9, the
    // counters, the override and all eight timers and floors cleared, and
    // every colour entry the identity but its byte 3.
    std::vector<fentest::ChangedBytes> changes = {
        fentest::At8(Ms(kBase), 6),        fentest::At8(Ms(kIndex), 6),      fentest::At8(Ms(kCycle), 9),
        fentest::At8(Ms(kCounterA), 0),    fentest::At8(Ms(kCounterB), 0),   fentest::At8(Ms(kOverride), 0),
        fentest::ZerosAt(Ms(kTimers), 16), fentest::ZerosAt(Ms(kFloors), 16)};
    for (u32 i = 0; i < 256; i++) changes.push_back({Ms(kMsColourMap) + 4 * i, {u8(i), u8(i), u8(i)}});
    watch.ExpectChanges(changes);
    // The byte fields sit side by side, each cleared in turn: a store too
    // wide leaves the same bytes and shows by its width only.
    watch.ExpectFieldWidths([this](u32 at) -> u32 {
        for (u32 f : {kBase, kIndex, kCycle, kCounterA, kCounterB, kOverride})
            if (at == Ms(f)) return 1;
        return at - Ms(kTimers) < 16 || at - Ms(kFloors) < 16 ? 2 : 0;
    });
}

TEST_F(AmbientTest, TheHighestRunningTimerDecidesTheIndex) {
    const struct {
        std::array<u32, 8> timers, floors;
        u32 override, index;
        std::array<u32, 8> after;
    } cases[] = {
        {{}, {}, 0, 3, {}},                                             // the base
        {{0, 5, 0, 9, 0, 0, 0, 0}, {}, 0, 3, {0, 4, 0, 8, 0, 0, 0, 0}}, // 8 wins over 4
        {{0, 6, 0, 6, 0, 0, 0, 0}, {}, 0, 1, {0, 5, 0, 5, 0, 0, 0, 0}}, // a tie: the lower index
        {{0, 0, 2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 4}, 0, 7, {0, 0, 1, 0, 0, 0, 0, 4}}, // raised to its floor
        {{0, 0, 0, 0, 0, 1, 0, 0}, {}, 0, 3, {}},                                             // 1 runs out this turn
        {{0, 0, 0, 0, 0, 0, 3, 0}, {0, 0, 0, 0, 0, 0, 3, 0}, 0, 6, {0, 0, 0, 0, 0, 0, 3, 0}}, // at its floor
        {{0, 0, 0, 0, 9, 0, 0, 0}, {}, 1, 0, {0, 0, 0, 0, 8, 0, 0, 0}},                       // the override
        {{0xFFFF, 0, 0, 0, 0, 0, 0, 0}, {}, 0, 0, {0xFFFF, 0, 0, 0, 0, 0, 0, 0}},             // the permanent value
        // Both bytes of a timer: raised to a wide floor, counted down across its byte.
        {{0, 0, 0, 0, 0, 0, 0, 0x0102}, {0, 0, 0, 0, 0, 0, 0, 0x0304}, 0, 7, {0, 0, 0, 0, 0, 0, 0, 0x0304}},
        {{0x0200, 0, 0, 0, 0, 0, 0, 0}, {}, 0, 0, {0x01FF, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (u32 n = 0; n < 8; n++) ColourRecord(n, 0);                 // a fade leaves the identity table as it is
    Ov29Through(AmbientIndexFor_routine.address, &AmbientIndexFor); // recorded on its way
    for (const auto& c : cases) {
        Call(AmbientStateInit_routine, {3});
        Timers(c.timers, c.floors);
        SetMs8(kOverride, c.override);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AmbientTurnUpdate_routine, {0, 0}).r0, c.index != 3 ? 1u : 0u);
        std::vector<fentest::ChangedBytes> rows = {fentest::At8(Ms(kIndex), c.index), fentest::At8(Ms(kCycle), 8)};
        for (u32 i = 0; i < 8; i++) rows.push_back(fentest::At16(Ms(kTimers + 2 * i), c.after[i]));
        watch.ExpectChanges(rows + FadeLeft(watch));
        // The index asked (entity 0: the mode's own) before and after the
        // timers; the update's own calls are the outermost (the fade asks too).
        std::vector<fentest::Call> own;
        u32 sp = 0;
        for (const auto& call : fentest::callLog.calls) sp = std::max(sp, call.sp);
        for (const auto& call : CallsTo(AmbientIndexFor_routine.address))
            if (call.sp == sp) own.push_back(call);
        fentest::detail::CompareCalls(
            own, {{AmbientIndexFor_routine.address, {0}}, {AmbientIndexFor_routine.address, {0}}}, "of the update");
    }
}

TEST_F(AmbientTest, TheFadeRunsOnAChangeOrWhenForced) {
    Call(AmbientStateInit_routine, {2});
    ColourRecord(2, 0);
    ColourRecord(4, 0);
    Forget();
    EXPECT_EQ(Call(AmbientTurnUpdate_routine, {0, 0}).r0, 0u);
    EXPECT_TRUE(CallsTo(kFade).empty());
    EXPECT_EQ(Call(AmbientTurnUpdate_routine, {0, 1}).r0, 1u) << "forced";
    ExpectCallsTo(kFade, {{0}}); // (announce flag): the force flag is not passed on
    Forget();
    Timers({0, 0, 0, 0, 5, 0, 0, 0});
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(AmbientTurnUpdate_routine, {1, 0}).r0, 1u);
    watch.ExpectChanges(
        Rows{fentest::At8(Ms(kIndex), 4), fentest::At16(Ms(kTimers + 8), 4), fentest::At8(Ms(kCycle), 6)} +
        FadeLeft(watch) + LogLeft(watch));
    ExpectCallsTo(kFade, {{1}});      // the announce flag passed on
    ExpectCallsTo(kLayerKind, {{4}}); // (n): the new index
    EXPECT_EQ(Peek8(kLayerB + 576), 0x14u) << "the layer's mode of kind 4";
    EXPECT_EQ(Peek32(kDescRecord + 1252), 1u) << "its descriptor";
    EXPECT_EQ(LoggedIds(), std::vector<u32>{2629 + 4}) << "the index announced near the leader";
}

TEST_F(AmbientTest, TheCycleCountsTenTurnsAndTheCountersAreAnnouncedWhenTheyRunOut) {
    Call(AmbientStateInit_routine, {0});
    ColourRecord(0, 0);
    std::vector<u32> cycle;
    for (u32 t = 0; t < 11; t++) {
        Call(AmbientTurnUpdate_routine, {0, 0});
        cycle.push_back(Ms8(kCycle));
    }
    EXPECT_EQ(cycle, (std::vector<u32>{8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8}));
    Forget();
    SetMs8(kCounterA, 1);
    SetMs8(kCounterB, 2);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AmbientTurnUpdate_routine, {0, 0}).r0, 0u);
        watch.ExpectChanges(Rows{fentest::At8(Ms(kCounterA), 0), fentest::At8(Ms(kCounterB), 1),
                                 fentest::At8(Ms(kCycle), 7), fentest::At8(Ms(kIndex), 0)} +
                            LogLeft(watch));
    }
    EXPECT_EQ(LoggedByLeader(), std::vector<u32>{Id(0x02335668)});
    ForgetCalls();
    Call(AmbientTurnUpdate_routine, {0, 0});
    EXPECT_EQ(LoggedByLeader(), std::vector<u32>{Id(0x0233566C)});
    Call(AmbientTurnUpdate_routine, {0, 0});
    EXPECT_TRUE(LoggedIds().empty()) << "a counter at 0 stays silent";
    SetMs8(kCounterA, 127);
    Call(AmbientTurnUpdate_routine, {0, 0});
    EXPECT_EQ(Ms8(kCounterA), 127u) << "127 runs for ever";
}

TEST_F(AmbientTest, ACounterStartsWithADurationFromItsRateAndAMessage) {
    PlantRate(0x023354B4, 0x86);
    const struct {
        u32 which, duration, counter, text;
    } cases[] = {{0, 0x86, kCounterA, 0x023354BC},
                 {1, 0x97, kCounterB, 0x023354C0},
                 {0xFFFFFFFF, 0xA8, kCounterB, 0x023354C0}};
    // The texts' ids past a halfword: the log call takes the whole word (the
    // log's own lookup reads its halfword).
    for (u32 pool : {0x023354BCu, 0x023354C0u}) Plant32(pool, 0x10000 | Id(pool));
    for (const auto& c : cases) {
        SetRate(0x023354B4, c.duration);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(AmbientCounterStart_routine, {c.which});
        watch.ExpectChanges(Rows{fentest::At8(Ms(c.counter), c.duration)} + LogLeft(watch));
        ExpectCallsTo(LogMessageIfSeen_routine.address, {{leader, 0x10000 | Id(c.text)}}); // (entity, text)
        EXPECT_EQ(LoggedByLeader(), std::vector<u32>{Id(c.text)}) << c.which;
    }
}

TEST_F(AmbientTest, TheStartDrawsARandomBaseForTheStoredEightAndForcesTheFirstUpdate) {
    ColourRecord(5, 0);
    SetMs8(kStoredBase, 8);
    PlantDraws({Draw{8, 5}});
    // The condition flags' rebuild has no result: what it leaves in r0 is no
    // announcement flag for the first update.
    Ov29Fake(RefreshConditionFlags_routine.address, [](u32* r) {
        fentest::RunReal(&RefreshConditionFlags);
        r[0] = 0x5A;
    });
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(AmbientStateStart_routine, {});
        // The state reset to base 5, the condition flags' rebuild taken,
        // the first update counting the cycle down; the colours are the fade's.
        watch.ExpectChanges(Rows{fentest::At8(Ms(kMsRebuildRequest), 0), fentest::At8(Ms(kBase), 5),
                                 fentest::At8(Ms(kIndex), 5), fentest::At8(Ms(kCycle), 8),
                                 fentest::At8(Ms(kCounterA), 0), fentest::At8(Ms(kCounterB), 0),
                                 fentest::At8(Ms(kOverride), 0), fentest::ZerosAt(Ms(kTimers), 16),
                                 fentest::ZerosAt(Ms(kFloors), 16)} +
                            FadeLeft(watch) + LogLeft(watch));
    }
    ExpectCallsTo(kFade, {{0}}); // forced without a change, not announced
    EXPECT_TRUE(LoggedIds().empty());
    Forget();
    SetMs8(kStoredBase, 3);
    SetMs8(kIndex, 9);
    SetMs8(kMsGridKind, 113); // the grid state's kinds 112 and 113
    EXPECT_EQ(CallChanging(AmbientStateStart_routine, {}, {}), 1u) << "the grid state's answer, nothing else";
}

TEST_F(AmbientTest, TheFadeMovesEachChannel10APassAndSnapsWithin9) {
    Call(AmbientStateInit_routine, {1});
    ColourRecord(1, 0);
    Put8(kColourRecords + 1024 + 4 * 10 + 0, 19);                   // 9 away: snaps
    Put8(kColourRecords + 1024 + 4 * 20 + 1, 30);                   // 10 away: one step
    Put8(kColourRecords + 1024 + 4 * 30 + 2, 5);                    // 25 below: 20, 10, then 5
    Fill(Ms(kMsColourMap) + 4 * 40, 4, 0x11);                       // byte 3 of entry 40 stays 0x11
    Ov29Through(AmbientIndexFor_routine.address, &AmbientIndexFor); // recorded on its way
    Ov29Through(FocusEntityCue_routine.address, &FocusEntityCue);   // the index's cue, unannounced
    Forget();
    Call(AmbientColourFade_routine, {0});
    ExpectCallsTo(AmbientIndexFor_routine.address, {{0}, {0}}); // the mode's own index, for the record and the cue
    ExpectCallsTo(FocusEntityCue_routine.address, {{1, 0}});    // (cue index, table flag)
    EXPECT_EQ(Colour(10, 0), 19u);
    EXPECT_EQ(Colour(20, 1), 30u);
    EXPECT_EQ(Colour(30, 2), 5u);
    EXPECT_EQ(Colour(40, 3), 0x11u);
    EXPECT_EQ(Colour(40, 0), 40u);
    // One wait before the passes, one per pass: passes change, change, settle.
    EXPECT_EQ(heldDuringFade, (std::vector<u32>{7, 1, 1, 1})) << "the global byte is 1 during the passes";
    EXPECT_EQ(CallsTo(kFlag80).size(), 3u);
    EXPECT_EQ(Peek8(kFadeHeld), 7u) << "restored";
    ExpectCallsTo(kLayerKind, {{1}}); // (the current index)
    EXPECT_EQ(Peek8(kLayerB + 576), 0x11u);
    EXPECT_EQ(Peek32(kLayerB + 32), 0x02332000u) << "its descriptor's sprite kind 2";
}

TEST_F(AmbientTest, AFullSwingEndsWithinItsPassesAndAnEqualTableTakesOne) {
    Call(AmbientStateInit_routine, {2});
    for (u32 i = 0; i < 256; i++) Put8(Ms(kMsColourMap) + 4 * i, 0);
    for (u32 i = 0; i < 256; i++)
        for (u32 c = 0; c < 3; c++) Put8(kColourRecords + 2048 + 4 * i + c, c == 0 ? 255 : i);
    Call(AmbientColourFade_routine, {0});
    EXPECT_EQ(Colour(0, 0), 255u);
    EXPECT_EQ(CallsTo(kFlag80).size(), 26u) << "25 steps of 10, the last pass snaps and ends it";
    Forget();
    heldDuringFade.clear();
    Ov29Through(AmbientIndexFor_routine.address, &AmbientIndexFor);
    Ov29Through(FocusEntityCue_routine.address, &FocusEntityCue);
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
    Call(AmbientColourFade_routine, {1});                                  // announced
    ExpectCallsTo(LogMessageIfSeen_routine.address, {{leader, 2629 + 2}}); // the view follows no one: the leader
    // The record's, the cue's and the announcement's index: the mode's own.
    ExpectCallsTo(AmbientIndexFor_routine.address, {{0}, {0}, {0}});
    ExpectCallsTo(FocusEntityCue_routine.address, {{2, 1}}); // (cue index, table flag)
    EXPECT_EQ(CallsTo(kFlag80).size(), 1u);
    EXPECT_EQ(heldDuringFade.size(), 2u);
}

TEST_F(AmbientTest, TheColoursAppliedAtOnceIncludeByte3) {
    SetMs8(kIndex, 3);
    ColourRecord(3, 7);
    fentest::MemoryWatch watch = WatchMemory();
    Call(AmbientColourApply_routine, {});
    Rows rows;
    for (u32 i = 0; i < 256; i++) {
        const u8 v = static_cast<u8>(std::min(i + 7, 255u));
        rows.push_back({Ms(kMsColourMap) + 4 * i, {v, v, v, 0xEE}}); // to the table's last entry
    }
    watch.ExpectChanges(rows + watch.AsLeftWithin({{kShownBlock, kShownBlock + 0x60}}));
    ExpectCallsTo(kFlag80, {{}}); // marked for upload
}

class FormsTest : public AmbientTest {
protected:
    static constexpr u32 kK1 = 600, kK2 = 610, kK3 = 470, kK4 = 480, kK5 = 490, kRand16State = 0x0229E000;
    void SetUp() override {
        AmbientTest::SetUp();
        Plant32(0x02335434, kFormRows);
        for (u32 k = 0; k < 8; k++) Put8(kFormRows + 6 * k, 0x40 + k);
        const u32 ks[] = {kK1, kK2, kK3, kK4, kK5};
        for (u32 i = 0; i < 5; i++) Plant32(0x02335438 + 4 * i, ks[i]);
        // The form display values behind ModeTable16B.
        Plant32(0x022F73A0, PlantPool(0x0229B800, 4));
        Plant32(Peek32(0x022F73A0), 0x0229C000);
        Plant32(0x022F73A4, 0);
        for (u32 i = 0; i < 1200; i++) Put16(0x0229C000 + 2 * i, 0x8000 + i);
        // A new form's animation: the pick by status, its start and the
        // class byte refresh for real (recorded); the start's object record
        // set-up (overlay 10's animation files) answers by its contract.
        Ov29Through(kStart, &StartEntityAnimation);
        // The start draws from the 16-bit generator.
        Plant32(0x02002270, kRand16State), Put16(kRand16State, 0x1234);
        Ov29Through(PickEntityAnimation_routine.address, &PickEntityAnimation);
        Ov29Through(RefreshEntityTileClass_routine.address, &RefreshEntityTileClass);
        Ov29Double(ObjRecSetupAndStart_routine.address);
        Plant32(0x022E6640, 286);                        // the cue's row in overlay 10's effect table
        Plant32(0x022E163C, GetTilePtr_routine.address); // the refresh's tile, behind CallWithEntityXY
        Plant32(0x02052854, kKindPointer);               // and its kind's class byte
        e = Healthy(20);
        d = Data(e);
        // Its kind's type bytes not replaced by a status: they come back.
        for (u32 field : {kDataKindReplaced, kDataPairReplaced, kDataStatusD5}) PlantZero(d + field, 1);
        Third(0, e);
        Forget();
    }
    void Form(u32 id, u32 form) {
        Put16(d + kDataId, id);
        Put16(d + kDataKindId, form);
    }
    u32 e = 0, d = 0;
};

TEST_F(FormsTest, UnderCondition37TheTypeBytesFollowTheIndexElseTheKindsComeBack) {
    Form(5, 5);
    Put8(kKinds + kKindEntryBytes * 5 + 20, 0x21);
    Put8(kKinds + kKindEntryBytes * 5 + 21, 0x22);
    SetMs8(kIndex, 3);
    conditions[e] = {37};
    // The index's row byte (the last row's under index 7) and a cleared second byte.
    for (u32 index : {3u, 7u}) {
        SetMs8(kIndex, index);
        Forget();
        CallChanging(EntityAmbientFormUpdate_routine, {e},
                     {fentest::At8(d + kDataKindBytes, 0x40 + index), fentest::At8(d + kDataKindBytes + 1, 0)});
        EXPECT_EQ(effects.size(), 1u) << "a change under condition 37 shows the cue";
    }
    conditions.clear();
    Forget();
    CallChanging(EntityAmbientFormUpdate_routine, {e},
                 {fentest::At8(d + kDataKindBytes, 0x21), fentest::At8(d + kDataKindBytes + 1, 0x22)});
    EXPECT_TRUE(effects.empty()) << "restoring the kind's bytes alone shows nothing";
    Put8(d + kDataKindBytes, 1);
    for (u32 field : {kDataPairReplaced, kDataKindReplaced}) {
        Put8(d + field, 1);
        CallChanging(EntityAmbientFormUpdate_routine, {e}, {}); // a replaced pair is kept
        PlantZero(d + field, 1);
    }
    EXPECT_TRUE(CallsTo(kStart).empty());
}

TEST_F(FormsTest, TheTwoFormRangesSwitchWithTheIndex) {
    Put8(d + kDataKindReplaced, 1); // the type bytes stay as a status left them
    const struct {
        u32 id, form, index, newForm, k4 = kK4, k2 = kK2, k5 = kK5, k3 = kK3;
    } cases[] = {
        {kK1 + 2, kK1 + 2, 0, kK1}, // range A without the condition: its first form
        {kK2 + 3, kK2, 4, kK2},     // unchanged
        {460, 460, 1, kK3},         // range B, index 1
        // back with another index
        {kK4, kK4, 1, kK4 + 1},
        {kK3, kK3, 0, 460},
        // the second rule of index 1
        {kK4, kK4 + 1, 0, kK4},
        {kK3, 460, 1, kK3},
        {460, kK3, 0, 460},
        {460, 0x200, 0, 460, kK4, kK2, kK5, 0x200}, // the form's high byte changes too
        // K5 inside range B (K4 = 511): its form one below it goes up to K5 at index 1.
        {0x200, 0x1FF, 1, 0x200, 0x1FF, kK2, 0x200},
        {0x200, 0x1FF, 0, 0x1FF, 0x1FF, kK2, 0x200},
        // Each rule's store carrying into the form's high byte.
        {460, 460, 1, 0x200, kK4, kK2, kK5, 0x200},   // 460 up to K3
        {0x1FF, 0x1FF, 1, 0x200, 0x1FF},              // K4 up to K4 + 1
        {0x200, 460, 1, 0x200, kK4, kK2, kK5, 0x200}, // K3's id back from 460
        {0x200, 0x200, 0, 460, kK4, kK2, kK5, 0x200}, // K3 down to 460
        {kK3 + 600, 0x3F0, 0, kK3 + 600, kK3 + 600},  // K4 at the pair step
        {0x1FF, 0x200, 0, 0x1FF, 0x1FF},              // K4 + 1 back to K4
        {300, 300, 1, 300},                           // outside both ranges
        // Range A's two spans end three past their first forms.
        {kK1 + 3, kK1 + 3, 0, kK1},
        {kK1 + 4, kK1 + 4, 0, kK1 + 4},
        {kK2 + 3, kK2 + 1, 0, kK2},
        {kK2 + 4, kK2 + 4, 0, kK2 + 4},
        {461, 0x8123, 0, 0x8123}, // a form with its top bit set, read the same way twice: unchanged
        // Each rule needs both its id and its form.
        {kK4 + 1, kK4 + 1, 0, kK4 + 1},
        {kK4, kK4 + 2, 0, kK4 + 2},
        {461, kK3, 0, kK3},
        {kK4, kK3, 0, kK3},
        {kK3, 461, 1, 461},
        {461, 460, 1, 460},
        // With K4 = K3 + 600, as the pair step makes them, K4's id at another
        // index takes K4 whatever its form.
        {kK3 + 600, kK3 + 605, 0, kK3 + 600, kK3 + 600},
        // K2 is a whole word: one past 0xFFFF names no form id.
        {kK2 + 1, kK2 + 1, 0, kK2 + 1, kK4, 0x00010000 + kK2},
        // So are K3, K4 and K5: past 0xFFFF, their low halves' ids keep their forms.
        {kK3, kK3, 0, kK3, kK4, kK2, kK5, 0x00010000 + kK3},
        {kK4, kK4, 1, kK4, 0x00010000 + kK4},
        {0x200, 0x1FF, 1, 0x1FF, 0x1FF, kK2, 0x00010200},
    };
    for (const auto& c : cases) {
        Plant32(0x02335444, c.k4);
        Plant32(0x0233543C, c.k2);
        Plant32(0x02335448, c.k5);
        Plant32(0x02335440, c.k3);
        Form(c.id, c.form);
        SetMs8(kIndex, c.index);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(EntityAmbientFormUpdate_routine, {e});
        const bool changed = c.newForm != c.form;
        Rows rows = {fentest::At16(d + kDataKindId, c.newForm)};
        if (changed) rows.push_back(fentest::At16(e + kEntGfxResource, 0x8000 + c.newForm));
        // The animation's start and the class refresh leave their own bytes.
        watch.ExpectChanges(rows + watch.AsLeftWithin({{e + kEntAnimStep, e + kEntGfxResource},
                                                       {e + kEntAnimRequest, e + kEntAnimFlag + 1},
                                                       {d + kDataTileClass, d + kDataTileClass + 1},
                                                       {kRand16State, kRand16State + 2}}));
        ASSERT_EQ(CallsTo(kStart).size(), changed ? 1u : 0u) << c.id;
        if (changed) {
            EXPECT_EQ(Peek16(e + kEntGfxResource), 0x8000 + c.newForm) << "the form's display value";
            ExpectCallsTo(kStart, {{e, 7}}); // (entity, the picked animation)
        }
        const bool rangeA = c.id >= kK1 && c.id <= kK2 + 3;
        EXPECT_EQ(CallsTo(RefreshEntityTileClass_routine.address).size(), changed && rangeA ? 1u : 0u);
        EXPECT_EQ(effects.size(), changed ? 1u : 0u);
    }
    // K1 too: past 0xFFFF, the ids of its low half are not of range A.
    Plant32(0x02335444, kK4);
    Plant32(0x0233543C, kK2);
    Plant32(0x02335448, kK5);
    Plant32(0x02335440, kK3);
    Plant32(0x02335438, 0x00010000 + kK1);
    Form(kK1 + 2, kK1 + 2);
    SetMs8(kIndex, 0);
    Forget();
    CallChanging(EntityAmbientFormUpdate_routine, {e}, {});
    EXPECT_EQ(S16(d + kDataKindId), static_cast<s32>(kK1 + 2));
    EXPECT_TRUE(CallsTo(kStart).empty());
}

// Under condition 37 a form of range A is the one the form resolution gives
// (entity, id); a form outside both ranges is not asked about.
TEST_F(FormsTest, UnderCondition37RangeATakesTheResolvedForm) {
    constexpr u32 kResolve = ResolveFormKindId_routine.address;
    u32 resolved = kK1 + 1;
    Ov29Fake(kResolve, [&resolved](u32*) { return resolved; });
    conditions[e] = {37};
    SetMs8(kIndex, 2);
    Put8(d + kDataKindBytes, 0x11); // the type bytes become the index's row byte and 0
    Put8(d + kDataKindBytes + 1, 0x33);
    Form(kK1 + 2, kK1 + 2);
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    Call(EntityAmbientFormUpdate_routine, {e});
    watch.ExpectChanges(Rows{fentest::At16(d + kDataKindId, kK1 + 1),
                             fentest::At16(e + kEntGfxResource, 0x8000 + kK1 + 1),
                             fentest::At8(d + kDataKindBytes, 0x42), fentest::At8(d + kDataKindBytes + 1, 0)} +
                        watch.AsLeftWithin({{e + kEntAnimStep, e + kEntGfxResource},
                                            {e + kEntAnimRequest, e + kEntAnimFlag + 1},
                                            {d + kDataTileClass, d + kDataTileClass + 1},
                                            {kRand16State, kRand16State + 2}}));
    ExpectCallsTo(kResolve, {{e, kK1 + 2}});
    ExpectCallsTo(kStart, {{e, 7}}); // (entity, the picked animation)
    // A resolved form of another high byte is stored as a whole halfword.
    resolved = 0x412;
    Form(kK1 + 2, kK1 + 2);
    Forget();
    fentest::MemoryWatch high = WatchMemory();
    Call(EntityAmbientFormUpdate_routine, {e});
    high.ExpectChanges(Rows{fentest::At16(d + kDataKindId, 0x412), fentest::At16(e + kEntGfxResource, 0x8412),
                            fentest::At8(d + kDataKindBytes, 0x42)} +
                       high.AsLeftWithin({{e + kEntAnimStep, e + kEntGfxResource},
                                          {e + kEntAnimRequest, e + kEntAnimFlag + 1},
                                          {d + kDataTileClass, d + kDataTileClass + 1},
                                          {d + kDataKindBytes + 1, d + kDataKindBytes + 2},
                                          {kRand16State, kRand16State + 2}}));
    ExpectCallsTo(kResolve, {{e, kK1 + 2}});
    ExpectCallsTo(kStart, {{e, 7}});
    Form(300, 300);
    Forget();
    Call(EntityAmbientFormUpdate_routine, {e});
    EXPECT_TRUE(CallsTo(kResolve).empty());
    EXPECT_EQ(S16(d + kDataKindId), 300);
    // An entity gone: nothing read or changed.
    Plant32(e + kEntKind, 0);
    Form(kK1 + 2, kK1 + 2);
    Forget();
    fentest::MemoryWatch gone = WatchMemory();
    Call(EntityAmbientFormUpdate_routine, {e});
    gone.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kResolve).empty());
}

TEST_F(FormsTest, TheNotificationAnnouncesAndUpdatesEveryThirdListEntity) {
    const u32 other = Healthy(21);
    Third(19, other); // the list's last slot
    Third(4, Healthy(22));
    Free(Peek32(Ms(kMsThirdListPtrs) + 16));
    SetMs8(kIndex, 2);
    Ov29Through(EntityAmbientFormUpdate_routine.address, &EntityAmbientFormUpdate);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(AmbientNotifyEntities_routine, {1});
        // Nothing of its own: the form updates' bytes (their tests check
        // them) and the log's.
        std::vector<std::pair<u32, u32>> updated;
        for (u32 a : {e, other})
            updated.insert(updated.end(), {{a, a + kGridEntityBytes}, {Data(a), Data(a) + kDataBytes}});
        watch.ExpectChanges(watch.AsLeftWithin(updated) + LogLeft(watch));
    }
    ExpectCallsTo(EntityAmbientFormUpdate_routine, {{e}, {other}}); // (entity), in slot order
    EXPECT_EQ(LoggedIds(), std::vector<u32>{2631});
    Forget();
    Call(AmbientNotifyEntities_routine, {0});
    EXPECT_TRUE(LoggedIds().empty());
    ExpectCallsTo(EntityAmbientFormUpdate_routine, {{e}, {other}}); // the same entities, unannounced
}

} // namespace
} // namespace ambient_test
